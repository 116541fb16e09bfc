// The DAZ Studio imports of the input/output manager: scenes, geometry and UV
// sets by kind, morphs and material presets onto the current object.
#include "daz/QTV_DazImport.h"

#include <cstring>

#include "base/QTV_Trace.h"
#include "content/QTV_ContentResolver.h"
#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazText.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int32_t kKindDsfGeometry = 6;
constexpr int32_t kKindDsfUVSet = 7;
constexpr int32_t kKindDufScene = 8;
constexpr int32_t kKindDsfMorphs = 10;

QTV_Mesh* CurrentMesh() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  return objects ? objects->GetCurrentMesh() : nullptr;
}

// "file#id-n": the file and the id without what follows its last '-'.
bool SplitDsfReference(const std::string& reference, std::string& file, std::string& id) {
  const size_t hash = reference.find_last_of('#');
  file = hash == std::string::npos ? reference : reference.substr(0, hash);
  id = hash == std::string::npos ? std::string() : reference.substr(hash + 1);
  if (const size_t dash = id.find_last_of('-'); dash != std::string::npos) id.erase(dash);
  if (file.empty() || file.size() >= static_cast<size_t>(QTV_String::kMaxLength)) return false;
  // A whole path to an existing file is the file chosen; anything else is a
  // library reference, found only inside the content roots (never from the
  // program's folder or the current one).
  if (file[0] == '/' && QTV_OS::FileExists(file.c_str())) return true;
  std::string found;
  if (!QTV_ResolveContentReference(file, "", found, kQTV_DsonReference | kQTV_AskForReference)) return false;
  file = found;
  return true;
}

}  // namespace

bool QTV_ImportDazContent(QTV_IOManager& io, int32_t kind, const std::string& path, QTV_Object* object) {
  QTV_TRACE("QTV_ImportDazContent", 1);
  switch (kind) {
    case kKindDufScene: {
      DufFileImporter importer;
      importer.SetLoadImageFiles(io.ImportMaps);
      importer.SetLoadMorphs(io.ImportMorphs);
      return importer.LoadScene(path.c_str());
    }
    case kKindDsfGeometry:
    case kKindDsfUVSet: {
      std::string file, id;
      if (!object || !SplitDsfReference(path, file, id)) return false;
      DsfFileImporter importer;
      if (kind == kKindDsfGeometry) return importer.LoadGeometry(file.c_str(), id.c_str(), object);
      return object->GetMesh() && importer.LoadUVSet(object->GetMesh(), file.c_str(), id.c_str());
    }
    case kKindDsfMorphs:
      return io.ImportDsfMorphs(path.c_str());
    default:
      return false;
  }
}

bool QTV_IOManager::ImportDsfMorphs(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportDsfMorphs", 1);
  QTV_Mesh* mesh = CurrentMesh();
  if (!mesh) {
    QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kDazNoCurrentObjectText));
    return false;
  }
  bool loaded = false;
  {
    DsfFileImporter importer;
    importer.AddOptionFlags(1);
    loaded = importer.LoadMorphs(mesh, path, nullptr, 0.0f);
    // The importer shows its text once, as it goes; a file that held no
    // loadable morph says so rather than leaving an empty line.
    if (!loaded && importer.GetErrorText().empty()) importer.ReportError(kDazText.noMorphLoaded, path ? path : "");
  }
  ProcessAfterLoad();
  return loaded;
}

bool QTV_IOManager::ImportDufMaterials(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportDufMaterials", 1);
  QTV_Mesh* mesh = CurrentMesh();
  if (!mesh) {
    QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kDazNoCurrentObjectText));
    return false;
  }
  bool applied = false;
  {
    DufFileImporter importer;
    importer.SetLoadImageFiles(true);
    importer.presetPath = path ? path : "";
    if (!importer.ImportTree(path)) return false;  // the importer shows why
    applied = importer.ImportMaterials(mesh);
  }
  if (applied) ProcessAfterLoad();
  return applied;
}
