// Image files as image maps: one file (or the files dropped together) as new
// map sources named after their files without clashing, their origin
// recorded, and what becomes of their transparency without an image layer;
// and an image file loaded into a map's copy for the current image layer.
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SceneChanges.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "manager/QTV_IOManager.h"
#include "manager/QTV_IOPaths.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

using qtv_io::BaseName;
using qtv_io::FileNamePart;

constexpr int kMapRenamedText = 1221;
constexpr int kCreateLayerText = 1643;
constexpr int kImportErrorText = 1992;  // "Error importing the file %s"
constexpr const char* kFixedAssetPath = "fixedAsset/path";
constexpr int32_t kSavedProperty = 2;  // custom-property flag: written with the project
constexpr size_t kPathCapacity = 1000;  // the engine's path buffers

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// Whether the map's mask holds a texel below full opacity.
bool ShowsTransparency(QTV_MaterialMapSource* source) {
  QTV_ImageMap& mask = source->GetMask();
  const uint8_t* texels = mask.GetPixels();
  const int64_t count = static_cast<int64_t>(mask.GetWidth()) * mask.GetHeight();
  for (int64_t i = 0; texels && i < count; ++i)
    if (texels[i] < 255) return true;
  return false;
}

}  // namespace

QTV_MaterialMapSource* QTV_IOManager::ImportImageMap(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportImageMap", 1);
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_TreeGroup* tree = maps ? maps->GetMapTree() : nullptr;
  if (!tree) return nullptr;
  std::string file = path ? path : "";
  if (file.empty()) {
    char chosen[kPathCapacity] = "";
    char folder[kPathCapacity] = "";
    QTV_Engine* engine = QTV_Engine::GetInstance();
    if (engine && static_cast<size_t>(engine->importFolder.Length()) < kPathCapacity)
      std::strcpy(folder, engine->importFolder.c_str());
    if (!QTV_OS::OpenFileDialog(chosen, folder, GetImageFileDialogDescription().c_str(), "", false)) return nullptr;
    file = chosen;
  }
  // Files dropped together come as the pending list; otherwise the one file.
  std::vector<std::string> files(ImageImportFileNames.begin(), ImageImportFileNames.end());
  if (files.empty()) files.push_back(file);

  std::vector<QTV_MaterialMapSource*> loaded;
  bool transparency = false;
  for (const std::string& each : files) {
    // Only a regular file is read: a device or a folder named by a material
    // file would never end or never be a picture. Every file that gives no
    // map is reported here, by name, whoever asked for it.
    if (!QTV_OS::FileExists(each.c_str())) {
      QTV_OS::PrintWarning(Text(kImportErrorText), each.c_str());
      continue;
    }
    const std::string name = FileNamePart(each);
    auto* source = new QTV_MaterialMapSource(false);  // the managed-object allocation: null when memory ran out
    if (!source) {
      QTV_OS::PrintWarning(Text(kImportErrorText), each.c_str());
      continue;
    }
    source->SetName("%s", name.c_str());
    source->SetLayerGroup(maps->GetImageLayerGroup());
    if (!source->LoadFromImageFile(each.c_str())) {
      delete source;
      QTV_OS::PrintWarning(Text(kImportErrorText), each.c_str());
      continue;
    }
    // Where it came from: from its Runtime folder on when it has one.
    QTV_String recorded;
    GetRuntimeRelativePath(recorded, QTV_String(each.c_str()));
    // A '\\' is a letter of a name here: the path is kept as read.
    source->SetCustomPropertyString(kFixedAssetPath, recorded.c_str(), kSavedProperty);
    transparency = transparency || ShowsTransparency(source);
    const std::string unique = maps->MakeUniqueMapFileName(name.c_str(), source);
    source->SetName("%s", unique.c_str());
    // Only a name in use changes the base name; an extension the program
    // does not write changing to its own is no renaming to report.
    if (StrCmpNoCase(BaseName(unique).c_str(), BaseName(name).c_str()) != 0)
      QTV_OS::PrintWarning(Text(kMapRenamedText), name.c_str(), unique.c_str());
    // Each map keeps the name of the file it was read from.
    source->SetMapFileName(each.c_str());
    tree->AddMember(source);
    loaded.push_back(source);
  }
  if (loaded.empty()) return nullptr;
  QTV_MaterialMapSource* result = loaded.front();
  QTV_SceneChanges::Note();

  // A map's alpha is shown and painted only with an image layer: without
  // one the user may create it, else the masks go.
  QTV_LayerGroup* layers = maps->GetImageLayerGroup();
  QTV_MapLayer* firstLayer = layers ? QTV_LayerGroup::GetFirstMapLayer(layers) : nullptr;
  if (!firstLayer) {
    QTV_LayerDefinition* created = nullptr;
    if (transparency && layers && QTV_OS::Confirm("%s", Text(kCreateLayerText))) created = layers->CreateLayer();
    if (created) {
      created->SetName("%s", "Background");
      QTV_LayerGroup::SetCurrentLayer(layers, created);
      maps->OnImageLayersChanged();
      QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
      QTV_PostEvent(eEventRebuildLayerRows);
      firstLayer = QTV_LayerGroup::GetFirstMapLayer(layers);
    } else {
      for (QTV_MaterialMapSource* source : loaded) source->GetMask().SetDimensions(0, 0, 1);
    }
  }

  // With image layers the first layer's copy starts as the picture.
  if (firstLayer) {
    QTV_MaterialMapSource* copy = result->GetLayerData(firstLayer, true);
    if (copy && copy != result) {
      copy->CopyFrom(*result);
      copy->GetMask().Copy(result->GetMask());
    }
  }
  result->ResetTileGrid();

  if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->ClearHighlightsExcept(nullptr);
  tree->SelectItem(result->GetID(), false, false);
  QTV_PostEvent(eEventShowMapsPage);
  QTV_PostEvent(eEventUpdateInterface);
  return result;
}

QTV_MaterialMapSource* QTV_IOManager::ImportImageMaps(const std::vector<std::string>& paths) {
  if (paths.empty()) return nullptr;
  // The pending list belongs to whoever filled it: only an empty one is filled and emptied here.
  const bool fill = ImageImportFileNames.empty();
  if (fill)
    for (const std::string& path : paths) ImageImportFileNames.push_back(path);
  QTV_MaterialMapSource* result = ImportImageMap(paths.front().c_str());
  if (fill) ImageImportFileNames.clear();
  return result;
}

void QTV_IOManager::ImportMapIntoLayer(QTV_MaterialMapSource* source, const char* path) {
  QTV_TRACE("QTV_IOManager::ImportMapIntoLayer", 1);
  QTV_MapManager* maps = QTV_GetMapManager();
  if (!source || !path || !*path || !maps) return;
  QTV_LayerGroup* layers = maps->GetImageLayerGroup();
  QTV_MapLayer* layer = layers ? QTV_LayerGroup::GetCurrentMapLayer(layers) : nullptr;
  QTV_MaterialMapSource* target = source;
  if (layer) {
    target = source->GetLayerData(layer, false);
    if (target && target != source)
      QTV_UndoManagerInterface::Get().AddMapSourceUndo(target, false);
    else
      target = source->GetLayerData(layer, true);
    if (!target) return;
  }
  if (!QTV_OS::FileExists(path) || !target->LoadFromImageFile(path)) {
    QTV_OS::PrintWarning(Text(kImportErrorText), path);
    return;
  }
  if (target != source && (target->GetWidth() != source->GetWidth() || target->GetHeight() != source->GetHeight()))
    target->ResizeMap(source->GetWidth(), source->GetHeight());
  source->ResetTileGrid();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  QTV_PostEvent(eEventUpdateInterface);
}
