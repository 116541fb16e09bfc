// Objects made by the importers: where they came from, whether they stay tied
// to their file, and how they are fitted into the scene.
#include "manager/QTV_IOManager.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Trace.h"
#include "manager/QTV_IOPaths.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SceneChanges.h"
#include "engine/QTV_SearchPaths.h"
#include "fbx/QTV_FbxExchange.h"
#include "import/QTV_ImportSteps.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "figurio/QTV_FigurioMaterials.h"
#include "formats/QTV_MtlReader.h"
#include "formats/QTV_ObjReader.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {


constexpr const char* kPreviouslyLoaded = "import/temp/previouslyLoaded";
constexpr const char* kFixedAssetPath = "fixedAsset/path";
constexpr const char* kIsFixedAsset = "isFixedAsset";
constexpr const char* kMeshFixedAsset = "INPUT_MESH_FIXED_ASSET";
constexpr int32_t kSavedProperty = 2;  // custom-property flag: written with the project
constexpr int kAllPolygonsLockedText = 761;
constexpr int kAllPolygonsHiddenText = 762;

// OBJ geometry, prop, hair and DSF files can stay tied to their file; figure
// files, FBX scenes and other sources never do.
bool CanBecomeFixedAsset(int32_t kind) {
  return kind == QTV_ImportSource::eImportSource_OBJ || kind == QTV_ImportSource::eImportSource_PP2 ||
         kind == QTV_ImportSource::eImportSource_HR2 || kind == QTV_ImportSource::eImportSource_DSF;
}

// The path without the quotes and blanks around it.
std::string TrimQuotesAndBlanks(const std::string& path) {
  const char* const strip = " \t\r\n\"'";
  const size_t first = path.find_first_not_of(strip);
  if (first == std::string::npos) return std::string();
  return path.substr(first, path.find_last_not_of(strip) - first + 1);
}

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

}  // namespace

QTV_Object* QTV_IOManager::ImportObjFile(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportObjFile", 1);
  if (!ImportGeometryFile(nullptr, path, QTV_ImportSource::eImportSource_OBJ, eImportSource_Raw)) return nullptr;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  return objects ? objects->GetCurrentObject() : nullptr;
}

bool QTV_IOManager::ImportFbxFile(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportFbxFile", 1);
  return ImportGeometryFile(nullptr, path, QTV_ImportSource::eImportSource_FBX, eImportSource_Raw);
}

// ---------------------------------------------------------------------------
// Creating and registering imported objects

QTV_Object* QTV_IOManager::CreateImportedObject(const QTV_ImportSource& source) {
  auto* object = new QTV_Object();  // "New Object", in no tree until the importer files it
  SetFixedAssetPath(object, source.path.c_str(), source.kind);
  const bool fixed = CanBecomeFixedAsset(source.kind) && GetCustomPropertyBool(kMeshFixedAsset);
  object->SetCustomPropertyBool(kIsFixedAsset, fixed, kSavedProperty);
  return object;
}

void QTV_IOManager::SetFixedAssetPath(QTV_Object* object, const char* path, int32_t kind) {
  if (!object) return;
  std::string stored = path ? path : "";
  // Figure and prop files name their content loosely: the content resolver
  // makes the path a file of the content roots where it finds one there, and
  // leaves it as written (without quotes and blanks) where it does not.
  if (kind == QTV_ImportSource::eImportSource_CR2 || kind == QTV_ImportSource::eImportSource_PP2) {
    stored = TrimQuotesAndBlanks(stored);
    QTV_ResolveContentText(stored, "");
  }
  for (char& c : stored)
    if (c == '\\') c = '/';
  object->SetCustomPropertyString(kFixedAssetPath, stored.c_str(), kSavedProperty);
}

bool QTV_IOManager::RegisterImportedObject(QTV_Object* object) { return RegisterImported(object, false); }

bool QTV_IOManager::RegisterImportedObjectMadeCurrent(QTV_Object* object) { return RegisterImported(object, true); }

void QTV_IOManager::BeginRegisteringObjects() { ++registeringObjects_; }

void QTV_IOManager::EndRegisteringObjects() {
  if (registeringObjects_ > 0 && --registeringObjects_ == 0 && objectGroupsPending_) {
    objectGroupsPending_ = false;
    QTV_UtilityManagerInterface::Get().RebuildObjectGroups();
  }
}

bool QTV_IOManager::RegisterImported(QTV_Object* object, bool shapeWorkedOut) {
  QTV_TRACE("QTV_IOManager::RegisterImportedObject", 1);
  // Rebuilt over every object: with many objects of one file, once at the end.
  if (registeringObjects_ > 0)
    objectGroupsPending_ = true;
  else
    QTV_UtilityManagerInterface::Get().RebuildObjectGroups();
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh) return false;
  if (QTV_MapManager* maps = QTV_GetMapManager()) maps->ApplyMaterialSetsToMesh(mesh);

  // "All Polygons" leads the display groups: a new object shares its state.
  std::vector<QTV_DisplayGroupState> groups;
  QTV_LayerManagerInterface::Get().GetDisplayGroups(groups);
  if (!groups.empty() && groups.front().hidden)
    QTV_OS::PrintWarning("%s", Text(kAllPolygonsHiddenText));
  else if (!groups.empty() && groups.front().locked)
    QTV_OS::PrintWarning("%s", Text(kAllPolygonsLockedText));

  // The steps above change neither positions, morphs, polygons nor what is
  // hidden: a shape worked out before them stands.
  if (!shapeWorkedOut) {
    mesh->GetMorphContainer().InvalidateResolvedMorphs();
    object->UpdateShape(true);
    mesh->CalculateNormals(false);
  }
  QTV_SymmetryManagerInterface::Get().RefreshMeshSymmetry(mesh, true);
  QTV_SelectionManagerInterface::Get().OnSelectionsChanged(false, false);
  QTV_SceneChanges::Note();
  return true;
}

void QTV_IOManager::FinishGeometryImport(const char* fileName) {
  QTV_TRACE("QTV_IOManager::FinishGeometryImport", 1);
  (void)fileName;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  // Only the objects this import made load and bind the maps their materials
  // name, and only with "Import Textures".
  if (objects && ImportMaps) {
    std::vector<QTV_Object*> added;
    for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      if (object->GetMesh() && !object->GetCustomPropertyBool(kPreviouslyLoaded)) added.push_back(object);
    }
    for (QTV_Object* object : added)
      if (QTV_IsLive(object) && object->GetMesh())
        object->GetMesh()->GetMaterialContainer().ImportMapsAfterImportObject();
  }
  ProcessAfterLoad();
}
