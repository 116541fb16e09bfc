// The template: the project save with its sections switched by the export
// marks of the managers' top groups, into a "qtvTemplate" file.
#include <cstring>
#include <string>

#include "base/QTV_Trace.h"
#include "export/QTV_ObjExport.h"
#include "manager/QTV_IOManager.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialManager.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "presets/QTV_PresetManager.h"
#include "selections/QTV_SelectionManager.h"

namespace {

// Ticked reads this property and ObjectTreeWritten overwrites it for the time of a save, so both
// have to go by the same key.
constexpr const char* kTick = "export/Template/doExport";
constexpr size_t kPathCapacity = 1000;

// A null group counts as unmarked, so the callers below can pass nullptr for a manager that is not
// there.
bool Ticked(QTV_BaseClass* group) { return group && group->GetCustomPropertyBool(kTick); }

// The objects are always written, in full or as references: for the save the
// object tree counts as ticked (the save leaves out what is not), and gets
// its own mark back afterwards.
class ObjectTreeWritten {
 public:
  // The members are initialised in the order they are declared, so both the presence of the mark
  // and its value are taken before the body overwrites it. `had_` is needed because Ticked alone
  // does not tell a mark set to false from no mark.
  explicit ObjectTreeWritten(QTV_BaseClass* tree)
      : tree_(tree), had_(tree && tree->HasCustomProperty(kTick)), old_(Ticked(tree)) {
    if (tree_) tree_->SetCustomPropertyBool(kTick, true, 0);
  }
  ~ObjectTreeWritten() {
    if (!tree_) return;
    // A tree that had no mark loses the property again instead of keeping a false one, so the
    // export leaves nothing new on it.
    if (had_)
      tree_->SetCustomPropertyBool(kTick, old_, 0);
    else
      tree_->RemoveCustomProperty(kTick);
  }
  // A copy would put the mark back a second time, perhaps after someone changed it.
  ObjectTreeWritten(const ObjectTreeWritten&) = delete;
  ObjectTreeWritten& operator=(const ObjectTreeWritten&) = delete;

 private:
  QTV_BaseClass* tree_;
  bool had_;
  bool old_;
};

}  // namespace

std::string& QTV_IOManager::TemplateFolder() {
  // One string for the whole process, handed out by reference so that the dialog below can both
  // read and replace it.
  static std::string folder;
  return folder;
}

bool QTV_IOManager::ExportTemplateDialog() {
  QTV_TRACE("QTV_IOManager::ExportTemplateDialog", 1);
  char chosen[kPathCapacity] = "";
  char folder[kPathCapacity] = "";
  std::string& remembered = TemplateFolder();
  // A folder of 999 characters and its NUL just fill the buffer; a longer one is not copied and
  // the dialog starts with an empty folder.
  if (remembered.size() < kPathCapacity) std::strcpy(folder, remembered.c_str());
  if (!QTV_OS::SaveFileDialogForExtension(chosen, folder, "Template Files", "qtvTemplate", nullptr, true)) return false;
  // Reached only when the dialog was accepted, so a cancelled one leaves the remembered folder as
  // it was.
  remembered = folder;
  return ExportTemplate(chosen);
}

bool QTV_IOManager::ExportTemplate(const char* path) {
  QTV_TRACE("QTV_IOManager::ExportTemplate", 1);
  if (!path || !*path) return false;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_MaterialManager* materials = QTV_GetMaterialManager();
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  QTV_SelectionManager* selections = QTV_GetSelectionManager();
  QTV_PresetManager* presets = QTV_PresetManager::GetActive();

  // Read before ObjectTreeWritten sets the mark on the same tree: read later it would be true each
  // time, and the objects would never go out as references.
  const bool objectsTick = Ticked(objects ? objects->GetObjectTree() : nullptr);
  const bool materialsTick = Ticked(materials ? &materials->GetMaterialsGroup() : nullptr);
  const bool mapsTick = Ticked(maps ? maps->GetMapTree() : nullptr);
  const bool morphsTick = Ticked(morphs ? morphs->GetUnionTree() : nullptr);
  const bool selectionsTick = Ticked(selections ? selections->GetPresetTree() : nullptr);
  // The layer manager answers for its "Display Groups" top group.
  const bool displayGroupsTick = Ticked(&QTV_LayerManagerInterface::Get());
  const bool toolPresetsTick = Ticked(presets ? presets->GetToolPresets() : nullptr);
  const bool brushTilePresetsTick = Ticked(presets ? presets->GetBrushTilePresets() : nullptr);
  const bool viewportPresetsTick = Ticked(presets ? presets->GetViewportPresets() : nullptr);

  ClearSaveFlags();
  // The object mark does not decide whether objects are written but how: marked gives
  // OUTPUT_OBJECTS_REFERENCE false, unmarked gives true. The one mark of the map tree switches
  // both the maps and their layers.
  const std::pair<const char*, bool> switches[] = {
      {"OUTPUTTING_TEMPLATE", true},
      {"OUTPUT_OBJECTS", true},
      {"OUTPUT_MATERIALS", materialsTick},
      {"OUTPUT_MAPS", mapsTick},
      {"OUTPUT_MAP_LAYERS", mapsTick},
      {"OUTPUT_MORPHS", morphsTick},
      {"OUTPUT_SELECTIONS", selectionsTick},
      {"OUTPUT_DISPLAY_GROUPS", displayGroupsTick},
      {"OUTPUT_PRESETS_TOOLS", toolPresetsTick},
      {"OUTPUT_PRESETS_BRUSH_TILE", brushTilePresetsTick},
      {"OUTPUT_PRESETS_VIEWPORTS", viewportPresetsTick},
      {"OUTPUT_OBJECTS_REFERENCE", !objectsTick},
  };
  for (const auto& [name, value] : switches) SetCustomPropertyBool(name, value, 0);

  bool saved;
  {
    // The block ends right after the save, so the tree has its own mark back before the flags are
    // reset and a warning can appear.
    ObjectTreeWritten written(objects ? objects->GetObjectTree() : nullptr);
    saved = SaveProject_v2(path, false);
  }
  // Whatever comes next saves a whole project again.
  SetNormalSaveFlags();
  if (!saved) qtv_export::WarnCannotCreate(path, GetLastSaveError());
  return saved;
}
