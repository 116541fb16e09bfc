#include "manager/QTV_IOManager.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SearchPaths.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "formats/QTV_MtlReader.h"
#include "formats/QTV_ObjReader.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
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

constexpr int kUnsupportedExtensionText = 488;
constexpr int kImportingText = 1093;
constexpr int kImportErrorText = 1992;
constexpr int kMapRenamedText = 1221;
constexpr const char* kFixedAssetPath = "fixedAsset/path";
constexpr int32_t kSavedProperty = 2;  // custom-property flag: written with the project
constexpr size_t kPathCapacity = 1000;  // the engine's path buffers
constexpr const char* kPreviouslyLoaded = "import/temp/previouslyLoaded";

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// The importable kinds in the order of the import dialog's filter: the
// geometry and set kinds, then the image kinds.
constexpr QTV_ImportExportInfo kImportKinds[] = {
    {eFileKind_OBJ, "OBJ", "OBJ", "OBJ File", true},
    {eFileKind_Template, "qtvTemplate", "qtvTemplate", "Ternvale Template", false},
    {eFileKind_SelSet, "SelSet", "SelSet", "Selection Set", true},
    {eFileKind_MorSet, "MorSet", "MorSet", "Morph Set", true},
    {eFileKind_DisplayGroupSet, "DisplayGroupSet", "DisplayGroupSet", "Display Group Set", false},
    {eFileKind_CR2, "CR2", "CR2", "CR2 File", true},
    {eFileKind_CR2, "CRZ", "CRZ", "Compressed CR2 File", true},
    {eFileKind_PP2, "PP2", "PP2", "PP2 File", true},
    {eFileKind_PP2, "PPZ", "PPZ", "Compressed PP2 File", true},
    {eFileKind_HR2, "HR2", "HR2", "HR2 File", true},
    {eFileKind_HR2, "hrz", "hrz", "Compressed HR2 File", true},
    {eFileKind_DUF, "DUF", "DUF", "DUF File", true},
    {eFileKind_DSF, "DSF", "DSF", "DSF Morph", false},
    {eFileKind_FBX, "FBX", "FBX", "FBX File", true},
    {eFileKind_ImageMap, "PNG", "PNG", "PNG", true},
    {eFileKind_ImageMap, "BMP", "BMP", "BMP", true},
    {eFileKind_ImageMap, "JPG", "JPG", "JPG", true},
    {eFileKind_ImageMap, "JPEG", "JPEG", "JPEG", true},
    {eFileKind_ImageMap, "TGA", "TGA", "TGA", true},
    {eFileKind_ImageMap, "TIF", "TIF", "TIF", true},
    {eFileKind_ImageMap, "TIFF", "TIFF", "TIFF", true},
};

// The extension map: extension (without case) to file kind.
struct KindByExtension {
  const char* extension;
  int32_t kind;
};
constexpr KindByExtension kKindByExtension[] = {
    {"obj", eFileKind_OBJ},         {"objz", eFileKind_OBJ},   {"qtvTemplate", eFileKind_Template},
    {"selset", eFileKind_SelSet},   {"morset", eFileKind_MorSet}, {"displaygroupset", eFileKind_DisplayGroupSet},
    {"cr2", eFileKind_CR2},         {"crz", eFileKind_CR2},    {"pp2", eFileKind_PP2},
    {"ppz", eFileKind_PP2},         {"hr2", eFileKind_HR2},    {"hrz", eFileKind_HR2},
    {"duf", eFileKind_DUF},         {"dsf", eFileKind_DSF},    {"fbx", eFileKind_FBX},
    {"png", eFileKind_ImageMap},    {"bmp", eFileKind_ImageMap}, {"jpg", eFileKind_ImageMap},
    {"jpeg", eFileKind_ImageMap},   {"tga", eFileKind_ImageMap}, {"tif", eFileKind_ImageMap},
    {"tiff", eFileKind_ImageMap},
};

bool IsProjectExtension(const std::string& extension) {
  return StrCmpNoCase(extension.c_str(), "ternvale") == 0 || StrCmpNoCase(extension.c_str(), "Quellor") == 0;
}

// The part of a path after its last separator.
std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part of a path up to and including its last separator.
std::string FolderPart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name without its extension (the text up to the last '.' of the part
// after the last separator).
std::string BaseName(const std::string& name) {
  const std::string file = FileNamePart(name);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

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

QTV_Manager* CreateIOManager(QTV_Managers& registry) {
  QTV_IOManager* manager = new QTV_IOManager;  // the managed-object allocation: null when memory ran out
  registry.ioManager = manager;
  return manager;
}

}  // namespace

void QTV_RegisterIOManager() { QTV_Managers::SetFactory(QTV_Managers::eIO, &CreateIOManager); }

QTV_IOManager::QTV_IOManager() {
  SetName("%s", "QTV_IOManager");
  InitializeFileKinds();
  SetCustomPropertyBool("INPUT_MESH_FIXED_ASSET", false, 0);
  SetCustomPropertyBool("INPUT_MORPHS_FIXED_ASSET", false, 0);
  SetCustomPropertyBool("INPUT_TEXTURES_FIXED_ASSET", false, 0);
}

QTV_IOManager::~QTV_IOManager() = default;

void QTV_IOManager::InitializeFileKinds() {}

std::vector<QTV_SafePtr<QTV_MaterialMapSource>>& QTV_IOManager::LoadOrderMapSources() {
  static std::vector<QTV_SafePtr<QTV_MaterialMapSource>> sources;
  return sources;
}

void QTV_IOManager::PrepareForLoad() {
  DisplayGroupLoadIndex = 0;
  LoadOrderMapSources().clear();
  SetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION", 4, 4);
}

QTV_IOManager::ImportOptionGuard::ImportOptionGuard(QTV_IOManager* manager) : manager_(manager) {
  if (!manager_) return;
  importMaps_ = manager_->ImportMaps;
  importMorphs_ = manager_->ImportMorphs;
}

QTV_IOManager::ImportOptionGuard::~ImportOptionGuard() {
  if (!manager_) return;
  manager_->ImportMaps = importMaps_;
  manager_->ImportMorphs = importMorphs_;
}

// ---------------------------------------------------------------------------
// File kinds

std::string QTV_IOManager::GetFileExtension(const char* path) {
  if (!path) return std::string();
  const std::string text(path);
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos || text.find_first_of("/\\", dot) != std::string::npos) return std::string();
  return text.substr(dot + 1);
}

const QTV_ImportExportInfo* QTV_IOManager::GetImportExportInfoForFile(const char* path) {
  const std::string extension = GetFileExtension(path);
  for (const QTV_ImportExportInfo& info : kImportKinds)
    if (StrCmpNoCase(info.extension, extension.c_str()) == 0) return &info;
  return nullptr;
}

int32_t QTV_IOManager::GetFileKindForExtension(const char* path) {
  const std::string extension = GetFileExtension(path);
  for (const KindByExtension& entry : kKindByExtension)
    if (StrCmpNoCase(entry.extension, extension.c_str()) == 0) return entry.kind;
  return -1;
}

std::string QTV_IOManager::GetAnyCasePattern(const char* extension) {
  std::string pattern = "*.";
  for (const char* c = extension ? extension : ""; *c; ++c) {
    const unsigned char letter = static_cast<unsigned char>(*c);
    if (!std::isalpha(letter)) {
      pattern += *c;
      continue;
    }
    pattern += '[';
    pattern += static_cast<char>(std::tolower(letter));
    pattern += static_cast<char>(std::toupper(letter));
    pattern += ']';
  }
  return pattern;
}

std::string QTV_IOManager::GetImportFileDialogDescription() {
  std::string filter = "All Supported Files|";
  for (const QTV_ImportExportInfo& info : kImportKinds) filter += GetAnyCasePattern(info.extension) + ";";
  for (const QTV_ImportExportInfo& info : kImportKinds)
    filter += std::string("|") + info.description + " Files|" + GetAnyCasePattern(info.extension);
  return filter;
}

std::string QTV_IOManager::GetImageFileDialogDescription() {
  std::string heading = "All Image Files|";
  std::string kinds;
  for (const QTV_ImportExportInfo& info : kImportKinds) {
    if (info.kind != eFileKind_ImageMap) continue;
    heading += GetAnyCasePattern(info.extension) + ";";
    kinds += std::string("|") + info.description + " Files|" + GetAnyCasePattern(info.extension);
  }
  return heading + kinds;
}

// ---------------------------------------------------------------------------
// Image maps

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

  // Only a regular file is read: a device or a folder named by a material
  // file would never end or never be a picture.
  if (!QTV_OS::FileExists(file.c_str())) return nullptr;

  // The source joins the tree only once the picture is in it.
  const std::string name = FileNamePart(file);
  auto* source = new QTV_MaterialMapSource(false);  // the managed-object allocation: null when memory ran out
  if (!source) return nullptr;
  source->SetName("%s", name.c_str());
  source->SetLayerGroup(maps->GetImageLayerGroup());
  if (!source->LoadFromImageFile(file.c_str())) {
    delete source;
    return nullptr;
  }
  std::string stored = file;
  SlashesToBackslashes(stored);
  source->SetCustomPropertyString(kFixedAssetPath, stored.c_str(), kSavedProperty);

  // Without image layers a map's alpha is neither shown nor painted, and
  // creating the layer it needs is not offered yet: the mask goes, as when
  // the user declines that layer.
  QTV_LayerGroup* layers = maps->GetImageLayerGroup();
  QTV_MapLayer* firstLayer = layers ? QTV_LayerGroup::GetFirstMapLayer(layers) : nullptr;
  if (!firstLayer) source->GetMask().SetDimensions(0, 0, 1);

  const std::string unique = maps->MakeUniqueMapFileName(name.c_str(), source);
  source->SetName("%s", unique.c_str());
  // Only a name in use changes the base name; an extension the program does
  // not write changing to its own is no renaming to report.
  if (StrCmpNoCase(BaseName(unique).c_str(), BaseName(name).c_str()) != 0)
    QTV_OS::PrintWarning(Text(kMapRenamedText), name.c_str(), unique.c_str());
  source->SetMapFileName(file.c_str());
  tree->AddMember(source);

  // With image layers the first layer's copy starts as the picture.
  if (firstLayer) {
    QTV_MaterialMapSource* copy = source->GetLayerData(firstLayer, true);
    if (copy && copy != source) {
      copy->CopyFrom(*source);
      copy->GetMask().Copy(source->GetMask());
    }
  }
  source->ResetTileGrid();

  if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->ClearHighlightsExcept(nullptr);
  tree->SelectItem(source->GetID(), false, false);
  QTV_PostEvent(eEventShowMapsPage);
  QTV_PostEvent(eEventUpdateInterface);
  return source;
}

// ---------------------------------------------------------------------------
// Opening and importing

void QTV_IOManager::ImportFileByKind(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportFileByKind", 1);
  ImportFilePath = path ? path : "";
  if (GetFileKindForExtension(path) == eFileKind_OBJ) {
    ImportObjFile(path);
    return;
  }
  QTV_OS::PrintWarning("The file %s cannot be imported yet.", ImportFilePath.c_str());
}

bool QTV_IOManager::ImportDialog() {
  QTV_TRACE("QTV_IOManager::ImportDialog", 1);
  ImportFilePath.clear();
  const std::string filter = GetImportFileDialogDescription();
  char chosen[kPathCapacity] = "";
  char folder[kPathCapacity] = "";
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && static_cast<size_t>(engine->importFolder.Length()) < kPathCapacity) std::strcpy(folder, engine->importFolder.c_str());
  if (!QTV_OS::OpenFileDialog(chosen, folder, filter.c_str(), "", false)) return false;
  if (!GetImportExportInfoForFile(chosen)) {
    QTV_OS::PrintWarning(Text(kUnsupportedExtensionText), GetFileExtension(chosen).c_str());
    return false;
  }
  ImportFilePath = chosen;
  return true;
}

namespace {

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

QTV_Object* QTV_IOManager::ImportObjFile(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportObjFile", 1);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) {
    QTV_OS::PrintWarning(Text(kImportErrorText), path ? path : "");
    return nullptr;
  }
  // The objects that exist now; the after-import step leaves them alone.
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* existing = queue;
    existing->SetCustomPropertyBool(kPreviouslyLoaded, true, 4);
  }

  std::string resolved;
  if (!ResolveFile(path, resolved)) return nullptr;
  QTV_OS::PrintMessage(Text(kImportingText), resolved.c_str());
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->loadedFolderSearchPaths) engine->loadedFolderSearchPaths->AddFolderOfFile(resolved.c_str());

  // The object belongs to the import until it has been read: it joins the
  // scene only then.
  auto* object = new QTV_Object();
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
  if (!RegisterImportedObject(object)) object->UpdateShape(true);
  objects->GetObjectTree()->AddMember(object);
  objects->SetCurrentObject(object);
  if (engine) engine->SetTextSetting("ImportPath", FolderPart(resolved).c_str());

  mesh->GetMaterialContainer().ImportMapsAfterImportObject();
  ProcessAfterLoad();
  objects->OnShapeChanged(object, true, true, true);
  FrameInEveryViewport(object);
  QTV_PostEvent(eEventUpdateInterface);
  return object;
}
