// DUF scenes: every scene node with geometry becomes an object whose mesh is
// built from the DSF geometry it refers to, placed by the node's translation,
// with its materials, one UV set and optionally the scene's morphs. A scene
// that fails takes back every object and morph union it created.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_ContentResolver.h"
#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazNumbers.h"
#include "daz/QTV_DazText.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"

namespace {

// Turns a parsed scene into objects, one node at a time. LoadScene sets the scene and library
// nodes that later steps read, then calls LoadSceneNode for each node, which loads geometry,
// places the mesh, has LoadUVSets add materials and UVs, and finally adds morphs. Members such as
// geometryFilePath and defaultUVSet carry the current node's state into LoadUVSets, so they must
// be set before that call. Until an object is handed out through created, LoadSceneNode deletes it
// on failure; after that, LoadScene's rollback is responsible for it.
constexpr const char* kSceneInversionMarker = "NEEDS_INVERSION_ADJUSTMENT";
constexpr const char* kUVSetPath = "fixedAsset/uvset/path";
constexpr int32_t kSavedProperty = 2;

const QTV_CR2TreeNode* Child(const QTV_CR2TreeNode* node, const char* name) {
  return node ? QTV_CR2TreeNode::FindChild(node, name, nullptr, 0) : nullptr;
}

// The text is copied into a writable, zero-terminated buffer because DecodePercentEscapes works in
// place.
std::string Decoded(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  DecodePercentEscapes(buffer.data());
  return buffer.data();
}

// "file#fragment" at its last '#'; no '#': all file, no fragment.
void SplitReference(const std::string& reference, std::string& file, std::string& fragment) {
  // "data/a.dsf#body" gives "data/a.dsf" and "body"; "#body" gives an empty file, which
  // LocateDazFile takes as the referring file.
  const size_t hash = reference.find_last_of('#');
  file = hash == std::string::npos ? reference : reference.substr(0, hash);
  fragment = hash == std::string::npos ? std::string() : reference.substr(hash + 1);
}

// The file a reference's file part names, as the content resolver finds it
// (the user may be asked); an empty file part is the referring file itself,
// as in DSON URLs. False when it stays missing.
bool LocateDazFile(std::string& file, const std::string& referring) {
  if (file.empty()) {
    file = referring;
    return !file.empty();
  }
  std::string found;
  if (!QTV_ResolveContentReference(file, referring, found,
                                   kQTV_DsonReference | kQTV_AskForReference | kQTV_QuietReference))
    return false;
  file = found;
  return true;
}

std::set<uint32_t> UnionIds() {
  std::set<uint32_t> ids;
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) {
    QTV_List<QTV_MorphUnion*> unions;
    QTV_CollectMorphUnions(morphs->GetUnionTree(), false, unions);
    for (QTV_MorphUnion* u : unions) ids.insert(u->GetID());
  }
  return ids;
}

}  // namespace

bool DufFileImporter::LoadScene(const char* path) {
  QTV_TRACE("DufFileImporter::LoadScene", 1);
  if (!ImportTree(path)) return false;
  const std::string duf = path ? path : "";
  // Points into this importer's own tree, so it is valid only until the next ImportTree on the
  // same importer. LoadSceneNode looks up the modifiers through it.
  sceneNode = Child(GetRoot(), "scene");
  if (!sceneNode) return ReportError(kDazText.noScene, duf.c_str());
  materialLibraryNode = Child(GetRoot(), "material_library");
  const QTV_CR2TreeNode* nodes = Child(sceneNode, "nodes");
  if (!nodes) return ReportError(kDazText.noNodes, duf.c_str());

  // Must be taken before the first node loads: the rollback deletes every union whose ID is not in
  // this set, so one made earlier would be kept.
  const std::set<uint32_t> unionsBefore = UnionIds();
  std::vector<QTV_Object*> created;
  for (const QTV_CR2TreeNode* node = nodes->FirstChild(); node; node = node->NextSibling()) {
    QTV_Object* object = nullptr;
    const bool ok = LoadSceneNode(duf.c_str(), node, object);
    if (object) created.push_back(object);
    if (ok) continue;
    // The scene is taken back whole: its objects and the unions its morphs made.
    QTV_ObjectManager* objects = QTV_GetObjectManager();
    for (QTV_Object* o : created) {
      // The pointer may be used only while the object is live, so this test comes before its ID is
      // read.
      if (!QTV_IsLive(o)) continue;
      // The current object is cleared before it is deleted, so that the manager does not go on
      // naming an object that is gone.
      if (objects && objects->GetCurrentObjectID() == o->GetID()) objects->SetCurrentObject(nullptr);
      if (objects) QTV_TreeGroup::RemoveAndDeleteMember(objects->GetObjectTree(), o);
    }
    if (QTV_MorphManager* morphs = QTV_GetMorphManager()) {
      // The unions are gathered into a list first, so the tree is not being walked while members
      // are removed from it.
      QTV_List<QTV_MorphUnion*> unions;
      QTV_CollectMorphUnions(morphs->GetUnionTree(), false, unions);
      for (QTV_MorphUnion* u : unions)
        if (!unionsBefore.count(u->GetID())) QTV_TreeGroup::RemoveAndDeleteMember(morphs->GetUnionTree(), u);
    }
    return false;
  }
  return true;
}

bool DufFileImporter::LoadSceneNode(const char* path, const QTV_CR2TreeNode* node, QTV_Object*& created) {
  created = nullptr;
  const QTV_CR2TreeNode* geometries = Child(node, "geometries");
  const QTV_CR2TreeNode* url = Child(node, "url");
  const QTV_CR2TreeNode* name = Child(node, "name");
  const QTV_CR2TreeNode* label = Child(node, "label");
  // A node without geometry or URL is skipped as a success; returning false would take back the
  // whole scene.
  if (!geometries || !url) return true;
  const QTV_CR2TreeNode* first = geometries->FirstChild();
  const QTV_CR2TreeNode* idNode = Child(first, "id");
  // Child passes null through, so an empty "geometries" block, which has no first child, also ends
  // here. Only the first geometry of a node is read.
  if (!idNode) return ReportError(kDazText.noGeometryId, path);
  const QTV_CR2TreeNode* urlNode = Child(first, "url");
  if (!urlNode) return ReportError(kDazText.noGeometryUrl, path);

  const std::string instanceId = idNode->GetValue();
  std::string numbered = instanceId;
  // The number is read without cutting, and instanceId keeps its suffix, because LoadUVSets later
  // matches materials by the full id, such as "body-1".
  geometryInstanceNumber = QTV_DazInstanceNumber(numbered, false);
  const std::string reference = Decoded(urlNode->GetValue());
  // Split as written: an escaped '#' belongs to the file's name.
  std::string file, geometryId;
  SplitReference(urlNode->GetValue(), file, geometryId);
  geometryId = Decoded(geometryId);
  if (const size_t dash = geometryId.find_last_of('-'); dash != std::string::npos) geometryId.erase(dash);

  // "#id" is this file; a URL without any part (or one too long to be
  // trusted, which the reader empties) names nothing.
  const std::string written = Decoded(file);
  if (!*urlNode->GetValue() || !LocateDazFile(file, path))
    return ReportError(kDazText.cannotLocate, *urlNode->GetValue() ? written.c_str() : "(none)", path);
  geometryFilePath = file;
  // The trailing slash is kept: "/lib/data/a.dsf" gives "/lib/data/". Without a slash, npos + 1
  // wraps to 0 and the folder is empty.
  geometryFolder = file.substr(0, file.find_last_of('/') + 1);

  QTV_ImportSource source;
  source.kind = QTV_ImportSource::eImportSource_DSF;
  source.path = reference;
  QTV_Object* object = QTV_IOManagerInterface::Get().CreateImportedObject(source);
  if (!object) object = new QTV_Object();
  if (label)
    object->SetName(label->GetValue());
  else if (name)
    object->SetName(name->GetValue());

  auto geometry = std::make_unique<DsfFileImporter>();
  if (!geometry->LoadGeometry(file.c_str(), geometryId.c_str(), object)) {
    ReportError("%s", kDazText.geometryFailed);
    // The importer that was filling the object is destroyed first, then the object; created is
    // still null, so LoadScene has nothing of this node to take back.
    geometry.reset();
    delete object;
    return false;
  }
  QTV_Mesh* mesh = object->GetMesh();
  float translation[3] = {0.0f, 0.0f, 0.0f};
  if (const QTV_CR2TreeNode* t = Child(node, "translation")) {
    for (const QTV_CR2TreeNode* c = t->FirstChild(); c; c = c->NextSibling()) {
      const QTV_CR2TreeNode* axis = Child(c, "id");
      const QTV_CR2TreeNode* value = Child(c, "current_value");
      if (!axis || !value) continue;
      // An id other than x, y or z gives -1 and its value is ignored; an axis that is not listed
      // stays at 0.
      const int index = StrCmpNoCase(axis->GetValue(), "x") == 0   ? 0
                        : StrCmpNoCase(axis->GetValue(), "y") == 0 ? 1
                        : StrCmpNoCase(axis->GetValue(), "z") == 0 ? 2
                                                                   : -1;
      double number = 0.0;
      // ParseNumbers writes only what it converts, so text that is no number leaves 0.0.
      qtv_daz::ParseNumbers(value->GetValue(), &number, 1);
      if (index >= 0) translation[index] = static_cast<float>(number);
    }
  }
  for (int i = 0; i < 3; ++i) mesh->GetTransformContainer().translation[i] = translation[i];
  defaultUVSet = geometry->GetDefaultUVSet();
  if (!LoadUVSets(mesh, instanceId.c_str())) {
    ReportError(kDazText.materialsFailed, instanceId.c_str(), path);
    geometry.reset();
    delete object;
    return false;
  }
  mesh->GetTransformContainer().UpdateMatrices();
  // From here on no path returns false: a morph that cannot be found or loaded does not cost the
  // scene its object.
  created = object;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->GetObjectTree()->AddMember(object);

  if (loadMorphs_) {
    const QTV_CR2TreeNode* modifiers = Child(sceneNode, "modifiers");
    // The modifiers belong to the scene, not to this node, so the whole list is tried on each
    // object. LoadMorphs turns away a morph whose vertex count differs from the mesh's, and its
    // result is not needed here.
    for (const QTV_CR2TreeNode* m = modifiers ? modifiers->FirstChild() : nullptr; m; m = m->NextSibling()) {
      double strength = 0.0;
      if (const QTV_CR2TreeNode* value = Child(Child(m, "channel"), "current_value"))
        qtv_daz::ParseNumbers(value->GetValue(), &strength, 1);
      const QTV_CR2TreeNode* morphUrl = Child(m, "url");
      if (!morphUrl) continue;
      std::string morphFile, morphId;
      SplitReference(morphUrl->GetValue(), morphFile, morphId);
      morphId = Decoded(morphId);
      // "smile-1" becomes "smile", the form compared with the library entries, while "smile-left"
      // stays whole because its suffix is no number.
      QTV_DazInstanceNumber(morphId, true);
      const std::string writtenMorph = Decoded(morphFile);
      // An empty URL has to be skipped before LocateDazFile, which would take the empty file part
      // as the scene file itself.
      if (!*morphUrl->GetValue()) continue;
      if (!LocateDazFile(morphFile, path)) {
        // The object stands without that morph; the scene says which it missed.
        ReportError(kDazText.cannotLocate, writtenMorph.c_str(), path);
        continue;
      }
      // A separate importer for each morph file, since importing with this one would destroy the
      // scene tree that m is walking.
      DsfFileImporter morphs;
      morphs.LoadMorphs(mesh, morphFile.c_str(), morphId.c_str(), static_cast<float>(strength));
    }
  }
  QTV_IOManagerInterface::Get().RegisterImportedObject(object);
  return true;
}

bool DufFileImporter::LoadUVSets(QTV_Mesh* mesh, const char* geometryId) {
  if (!mesh) return false;
  // Cleared for each object, so that references gathered for the previous one do not count in the
  // choice made after the material steps.
  uvSetReferences.clear();
  ImportMaterialLibrary(mesh);
  MatchMaterialsToGeometry(mesh, geometryId);
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  for (int32_t m = 0; m < materials.GetMaterialListCount(); ++m)
    AdjustTransparencyInversion(materials.GetMaterialAt(m), kSceneInversionMarker);

  // The geometry's default holds when the materials name no UV set. One reference replaces it; two
  // or more only bring a warning and the default stays.
  std::string reference = defaultUVSet;
  if (uvSetReferences.size() > 1)
    QTV_OS::PrintWarning(kDazText.severalUVSets, static_cast<int>(uvSetReferences.size()));
  else if (uvSetReferences.size() == 1)
    reference = uvSetReferences.begin()->first;
  if (QTV_Object* object = mesh->GetUtilitiesContainer().GetObject())
    object->SetCustomPropertyString(kUVSetPath, reference.c_str(), kSavedProperty);

  std::string file, uvSetId;
  SplitReference(reference, file, uvSetId);
  if (file.empty()) {
    // A reference such as "#uv" means the geometry's file, not the scene file, because the default
    // set comes from the geometry.
    file = geometryFilePath;
  } else {
    const std::string written = file;
    if (!LocateDazFile(file, geometryFilePath.empty() ? geometryFolder : geometryFilePath)) {
      ReportError(kDazText.cannotLocate, written.c_str(), geometryFilePath.c_str());
      return false;
    }
  }
  {
    // The inner block ends the UV importer, and with it the parsed file, before the mesh is
    // completed.
    DsfFileImporter uvSet;
    uvSet.LoadUVSet(mesh, file.c_str(), uvSetId.c_str());
  }
  mesh->AfterRawBuild();
  return true;
}
