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
#include "engine/QTV_SearchPaths.h"
#include "fbx/QTV_FbxExchange.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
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

using qtv_io::FileNamePart;
using qtv_io::FolderPart;

constexpr int kImportingText = 1093;
constexpr int kImportErrorText = 1992;
constexpr size_t kPathCapacity = 1000;  // the engine's path buffers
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

// The file as the engine finds it (asking the user where it has moved); false
// when it is not found or the user cancelled.
bool ResolveFile(const char* path, std::string& resolved) {
  if (!path || !*path || std::strlen(path) >= kPathCapacity) return false;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) {
    resolved = path;
    return QTV_OS::FileExists(path);
  }
  char buffer[kPathCapacity];
  std::strcpy(buffer, path);
  bool cancelled = false;
  if (!engine->LocateFile(buffer, QTV_Engine::kLocateAsk, &cancelled) || cancelled) return false;
  resolved = buffer;
  return true;
}

// Frames `object` in each of the four viewports that is not locked; the
// locked ones that follow the main viewport (AutoView) follow it again.
void FrameInEveryViewport(QTV_Object* object) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    QTV_Viewport* viewport = viewports->GetViewport(i);
    if (viewport && !viewport->IsViewLocked()) viewport->FrameObjects(object, 0);
  }
  viewports->RefreshCurrentViewport(false);
  viewports->OnAllViewportsChanged();
}

// The largest coordinate an imported mesh may hold. The geometry works in
// float: the squares of edges and distances (normals, bounds, framing) must
// stay finite, and 1e18 leaves room for three of them summed.
constexpr double kLargestCoordinate = 1e18;

// Whether the mesh holds a polygon the viewports can draw: three corners or
// more on at least three different vertices of the mesh.
bool HasDrawablePolygon(QTV_Mesh& mesh) {
  const int32_t vertices = mesh.GetVertexCount();
  for (int32_t p = 0; p < mesh.GetPolygonCount(); ++p) {
    const QTV_Polygon* polygon = mesh.GetPolygon(p);
    if (!polygon->corners || polygon->cornerCount < 3) continue;
    int32_t distinct[3], found = 0;
    for (int32_t c = 0; c < polygon->cornerCount && found < 3; ++c) {
      const int32_t v = polygon->corners[c].vertex;
      if (v < 0 || v >= vertices) continue;
      bool seen = false;
      for (int32_t k = 0; k < found; ++k) seen = seen || distinct[k] == v;
      if (!seen) distinct[found++] = v;
    }
    if (found == 3) return true;
  }
  return false;
}

// A freshly read mesh the viewports can show: a drawable polygon, and
// coordinates within the engine's range (else a warning names the file and
// the range it holds).
bool IsShowableObjMesh(const char* path, QTV_Mesh& mesh) {
  if (!HasDrawablePolygon(mesh)) return false;
  const float* p = mesh.GetBasePositions().GetData();
  double lowest = 0.0, highest = 0.0;
  bool inRange = true;
  for (int64_t i = 0; i < static_cast<int64_t>(mesh.GetVertexCount()) * 3; ++i) {
    const double c = p[i];
    lowest = i == 0 ? c : std::fmin(lowest, c);
    highest = i == 0 ? c : std::fmax(highest, c);
    inRange = inRange && std::isfinite(c) && std::fabs(c) <= kLargestCoordinate;
  }
  if (inRange) return true;
  QTV_OS::PrintWarning("The file %s holds coordinates from %g to %g, beyond the %g this program can show.", path,
                       lowest, highest, kLargestCoordinate);
  return false;
}

}  // namespace

namespace {

// The start of every geometry import: the objects that exist now are marked
// (the after-import step leaves them alone) and the file is found. False when
// there is no object manager (a warning naming the file) or no file.
bool BeginGeometryImport(const char* path, std::string& resolved) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) {
    QTV_OS::PrintWarning(Text(kImportErrorText), path ? path : "");
    return false;
  }
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* existing = queue;
    existing->SetCustomPropertyBool(kPreviouslyLoaded, true, 4);
  }
  if (!ResolveFile(path, resolved)) return false;
  QTV_OS::PrintMessage(Text(kImportingText), resolved.c_str());
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->loadedFolderSearchPaths) engine->loadedFolderSearchPaths->AddFolderOfFile(resolved.c_str());
  return true;
}

}  // namespace

QTV_Object* QTV_IOManager::ImportObjFile(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportObjFile", 1);
  std::string resolved;
  if (!BeginGeometryImport(path, resolved)) return nullptr;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Engine* engine = QTV_Engine::GetInstance();

  // The object belongs to the import until it has been read: it joins the
  // scene only then.
  QTV_ImportSource source;
  source.kind = QTV_ImportSource::eImportSource_OBJ;
  source.path = resolved;
  QTV_Object* object = CreateImportedObject(source);
  auto* mesh = new QTV_Mesh(object);
  object->SetMesh(mesh);
  ClearObjLoadWarnings();
  // The library reader takes the option for this read only.
  const bool readerImportMaps = GetMtlImportMaps();
  SetMtlImportMaps(ImportMaps);
  const bool read = LoadObjFile(resolved.c_str(), mesh, false);
  SetMtlImportMaps(readerImportMaps);
  ShowObjLoadWarnings();
  // A file that reads but leaves nothing to show is refused like an empty one.
  if (!read || !IsShowableObjMesh(resolved.c_str(), *mesh)) {
    QTV_OS::PrintWarning(Text(kImportErrorText), resolved.c_str());
    delete object;
    return nullptr;
  }
  object->SetName(FileNamePart(resolved).c_str());
  object->FileName = resolved.c_str();
  objects->GetObjectTree()->AddMember(object);
  RegisterImportedObject(object);
  objects->SetCurrentObject(object);
  if (engine) engine->SetTextSetting("ImportPath", FolderPart(resolved).c_str());

  FinishGeometryImport(resolved.c_str());
  // The after-load step has resolved every shape; the object's normals over
  // all its polygons (that step takes the visible ones), its octree and the
  // views follow.
  objects->OnShapeChanged(object, true, false, true);
  FrameInEveryViewport(object);
  QTV_PostEvent(eEventUpdateInterface);
  return object;
}

bool QTV_IOManager::ImportFbxFile(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportFbxFile", 1);
  std::string resolved;
  if (!BeginGeometryImport(path, resolved)) return false;
  QTV_FbxExchange exchange;
  exchange.SetImportTextures(ImportMaps);
  exchange.SetImportMorphs(ImportMorphs);
  exchange.SetUseTransparencyColor(UseTransparencyColor);
  if (!exchange.ImportFile(resolved)) {
    QTV_OS::PrintWarning(Text(kImportErrorText), resolved.c_str());
    return false;
  }
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->SetTextSetting("ImportPath", FolderPart(resolved).c_str());
  // One after-load step for the whole file; the last mesh's object ends current.
  FinishGeometryImport(resolved.c_str());
  if (QTV_ObjectManager* objects = QTV_GetObjectManager(); objects && exchange.CurrentObject) {
    // As for an OBJ: each object's normals over all its polygons, its octree and the views.
    for (QTV_Object* object : exchange.CreatedObjects())
      if (QTV_IsLive(object)) objects->OnShapeChanged(object, true, false, true);
    objects->SetCurrentObject(exchange.CurrentObject);
    FrameInEveryViewport(exchange.CurrentObject);
  }
  QTV_PostEvent(eEventUpdateInterface);
  return true;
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
  // Figure and prop files name their content loosely; the content-path
  // resolver of the figure-content helpers is not built yet, so only the
  // quotes and blanks around the path are dropped.
  if (kind == QTV_ImportSource::eImportSource_CR2 || kind == QTV_ImportSource::eImportSource_PP2)
    stored = TrimQuotesAndBlanks(stored);
  for (char& c : stored)
    if (c == '\\') c = '/';
  object->SetCustomPropertyString(kFixedAssetPath, stored.c_str(), kSavedProperty);
}

bool QTV_IOManager::RegisterImportedObject(QTV_Object* object) {
  QTV_TRACE("QTV_IOManager::RegisterImportedObject", 1);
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

  mesh->GetMorphContainer().InvalidateResolvedMorphs();
  object->UpdateShape(true);
  mesh->CalculateNormals(false);
  QTV_SymmetryManagerInterface::Get().RefreshMeshSymmetry(mesh, true);
  QTV_SelectionManagerInterface::Get().OnSelectionsChanged(false, false);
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
