// The front of the import: the kinds of a file by its name, the import
// dialog, the files imported by name or without an options panel, and one
// geometry file turned into objects by its import-source kind.
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_ContentResolver.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SearchPaths.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "events/QTV_InterfaceEvents.h"
#include "fbx/QTV_FbxExchange.h"
#include "figurio/QTV_PropImporter.h"
#include "formats/QTV_ObjReader.h"
#include "import/QTV_ImportSteps.h"
#include "daz/QTV_DazImport.h"
#include "manager/QTV_IOManager.h"
#include "manager/QTV_IOPaths.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "threads/QTV_Workhorse.h"

namespace {

using qtv_io::FileNamePart;
using qtv_io::FolderPart;

constexpr int kUnsupportedExtensionText = 488;
constexpr int kImportingText = 1093;
constexpr int kImportErrorText = 1992;
constexpr size_t kPathCapacity = 1000;  // the engine's path buffers
constexpr const char* kPreviouslyLoaded = "import/temp/previouslyLoaded";
constexpr int32_t kPreviouslyLoadedFlags = 4;  // not saved with the project


const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// A fixed asset's recorded file as the content resolver finds it from the
// file being loaded (a project or template) and the content roots: never a
// file outside them, whatever the recorded text says. A DSON reference keeps
// its "#id" part. The user may be asked to find a file that is not there;
// nothing is reported here (the object says it was left out).
bool ResolveFixedAssetFile(const std::string& recorded, bool dson, const std::string& referring,
                           std::string& resolved) {
  std::string file = recorded;
  std::string fragment;
  if (dson) {
    const size_t hash = file.find_last_of('#');
    if (hash != std::string::npos) {
      fragment = file.substr(hash);
      file.resize(hash);
    }
  }
  const unsigned flags = (dson ? kQTV_DsonReference : 0u) | kQTV_AskForReference | kQTV_QuietReference;
  std::string found;
  if (file.empty() || !QTV_ResolveContentReference(file, referring, found, flags)) return false;
  resolved = found + fragment;
  return true;
}

// The extension of a name, with the name cut at its last '#' first.
std::string SourceExtension(const char* name) {
  std::string text = name ? name : "";
  const size_t hash = text.rfind('#');
  if (hash != std::string::npos) text.resize(hash);
  return QTV_IOManager::GetFileExtension(text.c_str());
}

bool ExtensionIn(const std::string& extension, std::initializer_list<const char*> list) {
  for (const char* entry : list)
    if (StrCmpNoCase(extension.c_str(), entry) == 0) return true;
  return false;
}

// The objects an import made: those in the tree without the mark.
std::vector<QTV_Object*> NewObjects() {
  std::vector<QTV_Object*> created;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return created;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    if (!object->GetCustomPropertyBool(kPreviouslyLoaded)) created.push_back(object);
  }
  return created;
}

// The file kinds read as geometry, and their import-source kinds.
int32_t GeometrySourceKindForFileKind(int32_t fileKind) {
  switch (fileKind) {
    case eFileKind_OBJ:
      return QTV_ImportSource::eImportSource_OBJ;
    case eFileKind_CR2:
      return QTV_ImportSource::eImportSource_CR2;
    case eFileKind_PP2:
      return QTV_ImportSource::eImportSource_PP2;
    case eFileKind_HR2:
      return QTV_ImportSource::eImportSource_HR2;
    case eFileKind_FBX:
      return QTV_ImportSource::eImportSource_FBX;
    case eFileKind_DUF:
      return QTV_IOManager::kImportSourceKind_DUF;
    default:
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Kinds by name

int32_t QTV_IOManager::GetImportSourceKindForFile(const char* name) {
  const std::string extension = SourceExtension(name);
  if (extension.empty()) return 0;
  if (ExtensionIn(extension, {"dsf"})) return QTV_ImportSource::eImportSource_DSF;
  if (ExtensionIn(extension, {"cr2", "crz"})) return QTV_ImportSource::eImportSource_CR2;
  if (ExtensionIn(extension, {"pp2", "ppz"})) return QTV_ImportSource::eImportSource_PP2;
  if (ExtensionIn(extension, {"hr2", "hrz"})) return QTV_ImportSource::eImportSource_HR2;
  // A compressed OBJ is known by both of its spellings.
  if (ExtensionIn(extension, {"obj", "obz", "objz"})) return QTV_ImportSource::eImportSource_OBJ;
  return 0;
}

bool QTV_IOManager::IsFigurioMaterialFile(const char* path) {
  const std::string extension = GetFileExtension(path);
  return !extension.empty() && ExtensionIn(extension, {"cr2", "crz", "pz2", "p2z", "mc6", "mcz", "mc5", "mz5"});
}

// ---------------------------------------------------------------------------
// Marks of an import

void QTV_IOManager::MarkObjectsAsPreviouslyLoaded() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* existing = queue;
    existing->SetCustomPropertyBool(kPreviouslyLoaded, true, kPreviouslyLoadedFlags);
  }
}

void QTV_IOManager::RemoveObjectsOfFailedImport() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  const std::vector<QTV_Object*> created = NewObjects();
  if (created.empty()) return;
  QTV_Object* current = objects->GetCurrentObject();
  for (QTV_Object* object : created)
    if (object == current) objects->SetCurrentObject(nullptr);
  // The background workers read every object (the bindings refresh of the
  // import started the overdraw worker): they stop or pause before any goes.
  struct PauseWorkers {
    PauseWorkers() { QTV_Workhorse::PauseAll(); }
    ~PauseWorkers() { QTV_Workhorse::ResumeAll(); }
  } paused;
  for (QTV_Object* object : created) QTV_TreeGroup::RemoveAndDeleteMember(objects->GetObjectTree(), object);
}

// ---------------------------------------------------------------------------
// OBJ geometry

bool QTV_IOManager::LoadObject(const char* path, QTV_Object* object, bool ignoreInternalNames) {
  QTV_TRACE("QTV_IOManager::LoadObject", 1);
  if (!object || !path) return false;
  // The file is read into a mesh of its own: the object's mesh is replaced
  // only once the read succeeded, so that a failed reload loses nothing.
  QTV_Mesh* mesh = QTV_ObjectManagerInterface::Get().CreateMesh(object);
  if (!mesh) mesh = new QTV_Mesh(object);
  ClearObjLoadWarnings();
  const bool read = LoadObjFile(path, mesh, !ignoreInternalNames);
  ShowObjLoadWarnings();
  if (!read) {
    delete mesh;
    return false;
  }
  object->SetMesh(mesh);
  if (QTV_Engine* engine = QTV_Engine::GetInstance(); engine && engine->loadedFolderSearchPaths)
    engine->loadedFolderSearchPaths->AddFolderOfFile(path);
  return true;
}

void QTV_IOManager::ApplyObjImportOptions(QTV_Mesh* mesh) {
  if (!mesh) return;
  if (FlipUVsHorizontallyOnImport || FlipUVsVerticallyOnImport) {
    float* uv = mesh->GetTextureVertices().GetData();
    for (int32_t i = 0; uv && i < mesh->GetTextureVertexCount(); ++i) {
      if (FlipUVsHorizontallyOnImport) uv[2 * i] = 1.0f - uv[2 * i];
      if (FlipUVsVerticallyOnImport) uv[2 * i + 1] = 1.0f - uv[2 * i + 1];
    }
  }
  if (FlipNormalsOnImport) {
    // The first corner stays; the others run the other way round.
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
      QTV_Polygon* polygon = mesh->GetPolygon(p);
      if (!polygon || !polygon->corners || polygon->cornerCount < 3) continue;
      for (int32_t a = 1, b = polygon->cornerCount - 1; a < b; ++a, --b) {
        const QTV_PolygonCorner kept = polygon->corners[a];
        polygon->corners[a] = polygon->corners[b];
        polygon->corners[b] = kept;
      }
    }
  }
  float* positions = mesh->GetBasePositions().GetData();
  const int32_t vertices = mesh->GetVertexCount();
  if (CenterOnImport && positions && vertices > 0) {
    mesh->CalculateBounds();
    const QTV_MeshBounds& bounds = mesh->GetBounds();
    float centre[3];
    for (int a = 0; a < 3; ++a) centre[a] = 0.5f * (bounds.minimum[a] + bounds.maximum[a]);
    for (int32_t i = 0; i < vertices; ++i)
      for (int a = 0; a < 3; ++a) positions[3 * i + a] -= centre[a];
  }
  if (ScaleOnImport && positions)
    for (int64_t i = 0; i < static_cast<int64_t>(vertices) * 3; ++i) positions[i] *= ScaleFactor;
  if (FlipNormalsOnImport || CenterOnImport || ScaleOnImport) {
    mesh->CalculateBounds();
    mesh->CalculateNormals(false);
  }
}

// ---------------------------------------------------------------------------
// One geometry file

bool QTV_IOManager::ImportGeometryFile(QTV_Object* object, const char* path, int32_t kind, int32_t source) {
  QTV_TRACE("QTV_IOManager::ImportGeometryFile", 1);
  MarkObjectsAsPreviouslyLoaded();
  // A file of many meshes asks about out-of-range texture coordinates once.
  QTV_UVWrapAnswerScope oneWrapAnswer;
  // A project's reload brings the geometry only: the maps and morphs are the
  // project's own. Both options come back however the call ends.
  ImportOptionGuard options(source == eImportSource_FixedAsset ? this : nullptr);
  if (source == eImportSource_FixedAsset) {
    ImportMaps = false;
    ImportMorphs = false;
  }
  QTV_Object* target = nullptr;
  if (source == eImportSource_Raw) {
    if (object) QTV_ThrowError("%s", "preCreatedObject should be NULL for eImportSource_Raw");
  } else if (source == eImportSource_FixedAsset) {
    if (!object) QTV_ThrowError("%s", "A fixed asset is reloaded into its object, and none was given");
    target = object;
  }
  const std::string given = path ? path : "";
  const bool dsf = kind == QTV_ImportSource::eImportSource_DSF || kind == kImportSourceKind_DSFUVSet;
  std::string resolved = given;
  if (source == eImportSource_FixedAsset) {
    if (!ResolveFixedAssetFile(given, dsf, LoadingFilePath, resolved)) return false;
    QTV_Engine* engine = QTV_Engine::GetInstance();
    if (!dsf && engine && engine->loadedFolderSearchPaths)
      engine->loadedFolderSearchPaths->AddFolderOfFile(resolved.c_str());
  } else if (!dsf) {
    if (!qtv_import::ResolveFile(given.c_str(), resolved)) return false;
    if (source == eImportSource_Raw) QTV_OS::PrintMessage(Text(kImportingText), resolved.c_str());
    QTV_Engine* engine = QTV_Engine::GetInstance();
    if (engine && engine->loadedFolderSearchPaths) engine->loadedFolderSearchPaths->AddFolderOfFile(resolved.c_str());
  }

  QTV_Object* created = nullptr;
  bool ok = false;
  bool reported = false;  // the reader told the user itself
  // An FBX file's objects note what their rebuild worked out, and its
  // after-load step keeps the octrees and normals that are still those: a
  // file of many objects builds each octree once.
  const bool keepFits = kind == QTV_ImportSource::eImportSource_FBX && source == eImportSource_Raw;
  std::optional<QTV_Mesh::FitNoteScope> fitNotes;
  if (keepFits) fitNotes.emplace();
  switch (kind) {
    case QTV_ImportSource::eImportSource_CR2:
      ok = source == eImportSource_Raw ? LoadCR2File(resolved.c_str()) : true;
      break;
    case QTV_ImportSource::eImportSource_OBJ: {
      QTV_Object* into = target;
      if (source == eImportSource_Raw) {
        QTV_ImportSource record;
        record.kind = QTV_ImportSource::eImportSource_OBJ;
        record.path = given;
        created = CreateImportedObject(record);
        into = created;
      }
      if (!into) break;
      const bool ignoreInternalNames = !(UseInternalNameforGroups && !GetCustomPropertyBool("INPUT_MESH_FIXED_ASSET"));
      if (!LoadObject(resolved.c_str(), into, ignoreInternalNames)) break;
      // A file that reads but leaves nothing to show is refused like an empty one.
      if (source == eImportSource_Raw && !qtv_import::IsShowableObjMesh(resolved.c_str(), *into->GetMesh())) break;
      // A reloaded object keeps the name the project gave it.
      if (source == eImportSource_Raw) into->SetName(FileNamePart(resolved).c_str());
      into->FileName = resolved.c_str();
      ApplyObjImportOptions(into->GetMesh());
      if (source == eImportSource_Raw) {
        // The object joins the scene before it is set up there.
        if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->GetObjectTree()->AddMember(into);
        created = nullptr;
        RegisterImportedObject(into);
        if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->SetCurrentObject(into);
      } else {
        RegisterImportedObject(into);
      }
      ok = true;
      break;
    }
    case QTV_ImportSource::eImportSource_FBX: {
      if (source != eImportSource_Raw) break;  // a scene never becomes a fixed asset
      QTV_FbxExchange exchange;
      exchange.SetImportTextures(ImportMaps);
      exchange.SetImportMorphs(ImportMorphs);
      exchange.SetUseTransparencyColor(UseTransparencyColor);
      std::string why;
      try {
        ok = exchange.ImportFile(resolved);
        why = exchange.FailureReason();
        if (ok && exchange.CurrentObject)
          if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->SetCurrentObject(exchange.CurrentObject);
      } catch (const std::bad_alloc&) {
        ok = false;
        why = "The file " + resolved + " needs more memory than is free to be read";
      }
      // The warning names the file and says why it was refused.
      if (!ok) {
        const std::string message = QTV_String::Format(Text(kImportErrorText), resolved.c_str()).c_str();
        if (why.empty()) QTV_OS::PrintWarning("%s", message.c_str());
        else QTV_OS::PrintWarning("%s\n%s.", message.c_str(), why.c_str());
        reported = true;
      }
      break;
    }
    case QTV_ImportSource::eImportSource_PP2:
    case QTV_ImportSource::eImportSource_HR2: {
      if (source != eImportSource_Raw && source != eImportSource_FixedAsset) {
        ok = true;
        break;
      }
      PP2FileImporter importer;
      if (source == eImportSource_Raw) {
        ok = importer.LoadProp(resolved.c_str());
      } else {
        importer.keepObjectName = true;
        ok = importer.LoadProp(target, resolved.c_str(),
                               target->GetCustomPropertyString("fixedAsset/originalName").c_str());
      }
      break;
    }
    // DAZ Studio content: DSF geometry, a DSF UV set and DUF scenes.
    case QTV_ImportSource::eImportSource_DSF:
    case kImportSourceKind_DSFUVSet:
    case kImportSourceKind_DUF:
      // A DUF scene makes its objects; DSF geometry and UV sets are read
      // onto the object a project reloads.
      ok = QTV_ImportDazContent(
          *this, kind, kind == kImportSourceKind_DUF || source == eImportSource_FixedAsset ? resolved : given, target);
      reported = true;
      break;
    default:
      break;
  }

  if (!ok) {
    if (!reported) QTV_OS::PrintWarning(Text(kImportErrorText), (dsf ? given : resolved).c_str());
    delete created;
    // Whatever a failed user import made leaves the scene again.
    if (source == eImportSource_Raw) RemoveObjectsOfFailedImport();
    return false;
  }
  if (source == eImportSource_Raw) {
    if (QTV_Engine* engine = QTV_Engine::GetInstance(); engine && !dsf)
      engine->SetTextSetting("ImportPath", FolderPart(resolved).c_str());
    {
      struct KeepFits {
        bool& flag;
        ~KeepFits() { flag = false; }
      } keep{keepMeshFitsAfterLoad = keepFits};
      FinishGeometryImport(resolved.c_str());
    }
    // The after-load step has resolved every shape; the new objects' normals
    // over all their polygons, their octrees and the views follow (normals
    // the after-load step noted as current, and that nothing has changed
    // since, are kept).
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
      for (QTV_Object* made : NewObjects())
        if (made->GetMesh()) objects->OnShapeChanged(made, true, false, true);
      if (QTV_Object* current = objects->GetCurrentObject(); current && !current->GetCustomPropertyBool(kPreviouslyLoaded))
        qtv_import::FrameInEveryViewport(current);
    }
    // The notes served the after-load step and the update above only: an
    // import leaves none (made outside the scope, a note is let go).
    if (keepFits) {
      fitNotes.reset();
      for (QTV_Object* made : NewObjects())
        if (QTV_Mesh* mesh = made->GetMesh()) {
          mesh->NoteNormalsWorkedOut(false);
          mesh->NoteOctreeBuilt();
        }
    }
    QTV_PostEvent(eEventUpdateInterface);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The import command, dropped files and files without options

void QTV_IOManager::ImportFileByKind(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportFileByKind", 1);
  ImportFilePath = path ? path : "";
  if (ImportSetFileByKind(path)) return;  // sets and templates
  const int32_t fileKind = GetFileKindForExtension(path);
  if (fileKind == eFileKind_ImageMap) {
    ImportImageMap(path);  // a picture that gives no map is reported there
    return;
  }
  if (fileKind == eFileKind_DSF) {
    QTV_ImportDazContent(*this, eFileKind_DSF, path);
    return;
  }
  if (const int32_t sourceKind = GeometrySourceKindForFileKind(fileKind); sourceKind != 0) {
    ImportGeometryFile(nullptr, path, sourceKind, eImportSource_Raw);
    return;
  }
  QTV_OS::PrintWarning(Text(kUnsupportedExtensionText), GetFileExtension(path).c_str());
}

void QTV_IOManager::ImportFileByName(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportFileByName", 1);
  SetImportFilePath(path ? path : "");
  const QTV_ImportExportInfo* kind = GetImportExportInfoForFile(path);
  // The options panel needs an import window that shows it; without one the
  // file is imported with the options as they are.
  const bool window = ImportWindowShowsOptions && static_cast<bool>(QTV_GetInterfaceSlots().showImportWindowModal);
  if (kind && kind->hasPanel && window) {
    QTV_PostEvent(eEventShowImportWindowModal);
    return;
  }
  ImportFileByKind(path);
}

void QTV_IOManager::OpenImportFile(const char* path) { ImportFileByName(path); }

void QTV_IOManager::ImportFileWithoutPanel() {
  QTV_TRACE("QTV_IOManager::ImportFileWithoutPanel", 1);
  const std::string path = ImportFilePath;
  switch (GetFileKindForExtension(path.c_str())) {
    case eFileKind_Template:
      ImportTemplate(path.c_str());
      break;
    case eFileKind_DisplayGroupSet:
      ImportDisplayGroupSet(path.c_str());
      break;
    case eFileKind_DSF:
      QTV_ImportDazContent(*this, eFileKind_DSF, path);
      break;
    default:
      break;
  }
}

bool QTV_IOManager::ImportDialog() {
  QTV_TRACE("QTV_IOManager::ImportDialog", 1);
  ImportFilePath.clear();
  const std::string filter = GetImportFileDialogDescription();
  char chosen[kPathCapacity] = "";
  char folder[kPathCapacity] = "";
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && static_cast<size_t>(engine->importFolder.Length()) < kPathCapacity)
    std::strcpy(folder, engine->importFolder.c_str());
  if (!QTV_OS::OpenFileDialog(chosen, folder, filter.c_str(), "", false)) return false;
  const std::string extension = GetFileExtension(chosen);
  int32_t position = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(AllImportKinds.size()) && !extension.empty(); ++i)
    if (StrCmpNoCase(AllImportKinds[i]->extension, extension.c_str()) == 0) {
      position = i;
      break;
    }
  if (position < 0) {
    // A language file whose line lost its "%s" falls back to the built-in text.
    const char* text = Text(kUnsupportedExtensionText);
    if (!VerifyPrintfString(text, "%s")) text = "The extension \"%s\" is not a supported file format.";
    QTV_OS::PrintWarning(text, extension.c_str());
    return false;
  }
  ImportKinds.currentIndex = position < static_cast<int32_t>(ImportKinds.size()) ? position : -1;
  ImportFilePath = chosen;
  return true;
}
