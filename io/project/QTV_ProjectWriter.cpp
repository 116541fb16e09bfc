// The project file's text: header, general settings and every section, as
// the section switches (the manager's OUTPUT_* properties) choose. The save
// operation opens the file, runs the writer and writes the last "}" line.
#include "manager/QTV_IOManager.h"

#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Trace.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "morphs/QTV_MorphManager.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "presets/QTV_PresetManager.h"
#include "presets/QTV_ToolPreset.h"
#include "project/QTV_ProjectSettings.h"
#include "selections/QTV_SelectionManager.h"
#include "tiles/QTV_BrushTilePreset.h"
#include "navigation/QTV_ViewportPresetB.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr const char* kHeaderLine = "Ternvale-8.0 Project File";
constexpr const char* kDashLine = "---------------------------\n";

// Writes `depth` tabs and the text.
void WriteIndented(FILE* file, const char* text) {
  QTV_WriteTextBlockIndent(file);
  std::fputs(text, file);
}

// Every preset of the group's member list that is a T, in list order, writes its own block.
template <class T>
void WritePresets(FILE* file, QTV_TopTreeGroup* group) {
  if (!group) return;
  for (auto queue = group->GetMembers().GetParsingQueue<T>(); !queue.empty(); queue.pop_front()) {
    T* preset = queue;
    preset->SaveToStream_Text(file, true);
  }
}

}  // namespace

bool QTV_IOManager::WriteProject(FILE* file, bool /*withBlock*/) {
  QTV_TRACE("QTV_IOManager::WriteProject", 1);

  // 1, 2: the header, unindented, and the outer brace at the depth found.
  const QTV_String version = QTV_UtilityManagerInterface::Get().GetVersionString(false);
  std::fprintf(file, "%s\n", kHeaderLine);
  std::fprintf(file, "Version %s\n", version.c_str());
  std::fputs(kDashLine, file);
  WriteIndented(file, "{\n");
  ++QTV_TextBlockDepth;

  // 3: the log's tail for support, once an exception was logged.
  if (QTV_ExceptionWasLogged()) {
    std::fputs("\tDebugInfo\n", file);
    std::fputs("\t{\n", file);
    QTV_AppendLogTail(file);
    std::fputs("\t}\n", file);
  }

  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  // 4: the viewport layout.
  if (GetCustomPropertyBool("OUTPUT_GENERAL_PROJECT"))
    QTV_WriteKeyInt(file, "ViewportConfiguration", viewports ? viewports->GetViewportConfiguration() : 5);

  // 5: the four viewports.
  if (GetCustomPropertyBool("OUTPUT_VIEWPORTS") && viewports)
    for (int32_t n = 0; n < QTV_ViewportManager::kViewportCount; ++n)
      if (QTV_Viewport* viewport = viewports->GetViewport(n)) viewport->SaveToStream_Text(file, true);

  // 6: the manager's own saved properties and the global settings.
  if (GetCustomPropertyBool("OUTPUT_GENERAL_PROJECT")) {
    {
      TStartTextFileBlock block("IO_Properties", "", file, true);
      QTV_CustomPropertyContainer::SaveToStream_Text(file, false);
    }
    QTV_WriteProjectSettings(file, *this);
  }

  // 7: the display groups.
  if (GetCustomPropertyBool("OUTPUT_DISPLAY_GROUPS"))
    QTV_LayerManagerInterface::Get().WriteDisplayGroupBlocks(file, GetCustomPropertyBool("OUTPUTTING_TEMPLATE"));

  QTV_MapManager* maps = QTV_GetMapManager();
  // 8: the image-map layers.
  if (GetCustomPropertyBool("OUTPUT_MAP_LAYERS") && maps)
    if (QTV_LayerGroup* layers = maps->GetImageLayerGroup()) {
      layers->blockKeyword = "mapLayers";
      layers->SaveToStream_Text(file, true);
    }

  // 9: the map sources that are written, numbered as they come, as the
  // materials' "TextureIndex" numbers them.
  if (GetCustomPropertyBool("OUTPUT_MAPS")) {
    std::vector<QTV_MaterialMapSource*> sources;
    QTV_GetWrittenMapSources(sources);
    for (size_t n = 0; n < sources.size(); ++n) {
      QTV_MaterialMapSource* source = sources[n];
      const QTV_String number = QTV_String::Format("%d", static_cast<int32_t>(n));
      TStartTextFileBlock block("map", number.c_str(), file, true);
      source->SaveToStream_Text(file, false);
    }
  }

  // 10 to 12: the object, morph and selection trees.
  if (GetCustomPropertyBool("OUTPUT_OBJECTS"))
    if (QTV_ObjectManager* objects = QTV_GetObjectManager())
      if (QTV_ObjectTreeGroup* tree = objects->GetObjectTree()) {
        tree->blockKeyword = "objects";
        tree->SaveToStream_Text(file, true);
      }
  if (GetCustomPropertyBool("OUTPUT_MORPHS"))
    if (QTV_MorphManager* morphs = QTV_GetMorphManager()) {
      morphs->GetUnionTree()->blockKeyword = "morphs";
      morphs->GetUnionTree()->SaveToStream_Text(file, true);
    }
  if (GetCustomPropertyBool("OUTPUT_SELECTIONS"))
    if (QTV_SelectionManager* selections = QTV_GetSelectionManager()) {
      selections->GetPresetTree()->blockKeyword = "selections";
      selections->GetPresetTree()->SaveToStream_Text(file, true);
    }

  // 13 to 15: the presets, tool presets first.
  if (QTV_PresetManager* presets = QTV_PresetManager::GetActive()) {
    if (GetCustomPropertyBool("OUTPUT_PRESETS_TOOLS")) WritePresets<QTV_ToolPreset>(file, presets->GetToolPresets());
    if (GetCustomPropertyBool("OUTPUT_PRESETS_BRUSH_TILE"))
      WritePresets<QTV_BrushTilePreset>(file, presets->GetBrushTilePresets());
    if (GetCustomPropertyBool("OUTPUT_PRESETS_VIEWPORTS"))
      WritePresets<QTV_ViewportPresetB>(file, presets->GetViewportPresets());
  }

  // 16: the settings of every tool, only when asked for.
  if (GetCustomPropertyBool("OUTPUT_ALL_TOOL_SETTINGS"))
    if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->AllTools.SaveToStream_Text(file, true);

  return true;
}

void QTV_IOManager::SetNormalSaveFlags() {
  // Set without the save flag: the switches never reach the IO_Properties block.
  static constexpr struct {
    const char* name;
    bool on;
  } kSwitches[] = {
      {"OUTPUTTING_TEMPLATE", false},    {"OUTPUT_OBJECTS", true},
      {"OUTPUT_OBJECTS_FORCE_REFERENCE", false}, {"OUTPUT_OBJECTS_REFERENCE", false},
      {"OUTPUT_MATERIALS", true},        {"OUTPUT_MAPS", true},
      {"OUTPUT_MAP_LAYERS", true},       {"OUTPUT_MORPHS", true},
      {"OUTPUT_SELECTIONS", true},       {"OUTPUT_GROUPS", true},
      {"OUTPUT_DISPLAY_GROUPS", true},   {"OUTPUT_PRESETS_TOOLS", true},
      {"OUTPUT_PRESETS_BRUSH_TILE", true}, {"OUTPUT_PRESETS_VIEWPORTS", true},
      {"OUTPUT_VIEWPORTS", true},        {"OUTPUT_GENERAL_PROJECT", true},
  };
  for (const auto& entry : kSwitches) SetCustomPropertyBool(entry.name, entry.on, 0);
}
