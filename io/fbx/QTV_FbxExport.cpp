// FBX export: the project's changes written back into the scene of the file
// its objects came from (texture coordinates, materials, blend shapes), with
// everything else of that file kept; or a new scene of every object.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxExchange.h"
#include "fbx/QTV_FbxScene.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_SafeFileNames.h"
#include "files/QTV_SafeFileWriter.h"
#include "manager/QTV_IOManager.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"
#include "morphs/QTV_Morph.h"
#include "object/QTV_BaseClassA.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr const char* kBinaryWriter = "FBX binary (*.fbx)";
constexpr const char* kAsciiWriter = "FBX ascii (*.fbx)";
constexpr float kTiny = 1.1920929e-07f;
constexpr int kLocateOriginalText = 1896;

std::vector<QTV_Object*> AllObjects() {
  std::vector<QTV_Object*> all;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) all.push_back(queue);
  return all;
}

std::vector<QTV_Material*> MaterialsOf(QTV_Mesh* mesh) {
  std::vector<QTV_Material*> list;
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  for (int32_t i = 0; i < materials.GetMaterialListCount(); ++i)
    if (QTV_Material* material = materials.GetMaterialAt(i)) list.push_back(material);
  return list;
}

std::vector<QTV_Morph*> MorphsOf(QTV_Mesh* mesh) {
  std::vector<QTV_Morph*> list;
  for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) list.push_back(queue);
  return list;
}

// A texture's placement on the surface is two doubles in the binary form
// (readers take nothing else there); the ASCII form writes 0 for 0.0, which
// the document reads as an integer. Without this a scene read from an ASCII
// file and written in binary has textures other readers pass over.
void SettleTextureNumbers(QTV_FbxDocument& document) {
  QTV_FbxNode* objects = document.Root().Find("Objects");
  if (!objects) return;
  auto toDoubles = [](QTV_FbxNode& record) {
    for (QTV_FbxProperty& p : record.properties) {
      if (p.IsInteger() && p.Type() != 'C') p = QTV_FbxProperty::Double(static_cast<double>(p.AsInt()));
      if (p.Type() == 'i' || p.Type() == 'l') {
        std::vector<double> values;
        p.GetDoubles(values);
        p = QTV_FbxProperty::Doubles(values, false);
      }
    }
  };
  for (QTV_FbxNode& object : objects->children) {
    if (object.name != "Texture" && object.name != "LayeredTexture") continue;
    for (QTV_FbxNode& record : object.children)
      if (record.name == "ModelUVTranslation" || record.name == "ModelUVScaling" || record.name == "Alphas")
        toDoubles(record);
  }
}

bool IsPhongOrLambert(const QTV_FbxNode& material, bool& phong) {
  std::string model = QTV_FbxScene::Text(material, "ShadingModel");
  for (char& c : model) c = static_cast<char>(ToLowerChar(static_cast<unsigned char>(c)));
  phong = model == "phong";
  return phong || model == "lambert";
}

}  // namespace

void QTV_FbxExchange::ListWriterFormats(std::vector<std::string>& list) {
  list.push_back(kBinaryWriter);
  list.push_back(kAsciiWriter);
}

// ---- The export ----

std::string QTV_FbxExchange::FindOriginalFile() {
  std::string original;
  for (QTV_Object* object : AllObjects()) {
    const std::string path = object->GetCustomPropertyString("ORIGINAL_FBX_FILE");
    if (path.empty()) continue;
    if (original.empty()) {
      original = path;
    } else if (StrCmpNoCase(original.c_str(), path.c_str()) != 0) {
      QTV_OS::PrintWarning("%s", "Project contains references to multiple FBX files");
      original.clear();
      break;
    }
  }
  if (QTV_OS::FileExists(original.c_str())) return original;
  original.clear();
  if (QTV_OS::ConfirmOkCancel("%s", QTV_UITextTable::GetText(kLocateOriginalText))) {
    char chosen[4096] = "";
    char folder[4096] = "";
    if (QTV_Engine* engine = QTV_Engine::GetInstance(); engine && engine->importFolder.Length() < 4000)
      std::strcpy(folder, engine->importFolder.c_str());
    if (QTV_OS::OpenFileDialogForExtension(chosen, folder, "FBX Files", "FBX", "", false)) original = chosen;
  }
  return original;
}

void QTV_FbxExchange::WriteTextures(const std::string& exportPath) {
  const size_t cut = exportPath.find_last_of('/');
  const std::string folder = (cut == std::string::npos ? std::string() : exportPath.substr(0, cut + 1)) + "Textures/";
  if (!QTV_DirectoryExists(folder.c_str()) && !QTV_CreateFolder(folder.c_str(), false)) {
    QTV_OS::PrintWarning("Could not create the folder '%s'", folder.c_str());
    return;
  }
  QTV_MapManager* maps = QTV_GetMapManager();
  if (!maps) return;
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(maps->GetMapTree(), sources, false);
  for (; !sources.empty(); sources.pop_front()) {
    QTV_MaterialMapSource* source = sources;
    const std::string name = source->GetName().c_str();
    const std::string path = folder + name;
    // Only a saved map is pointed at its new file; a name that is no file
    // name of this folder is not saved at all.
    if (!QTV_IsSafeFileName(name.c_str()) ||
        !QTV_IOManagerInterface::Get().SaveMapSourceToFile(source, path.c_str(), false)) {
      QTV_OS::PrintWarning("Could not save the file '%s'", path.c_str());
      continue;
    }
    copiedFrom_[path] = source->GetMapFileName();
    source->SetMapFileName(path.c_str());
  }
}

bool QTV_FbxExchange::ExportToOriginalFile(const std::string& exportPath) {
  Scene = std::make_unique<QTV_FbxScene>();
  textures_.clear();
  copiedFrom_.clear();
  std::string original;
  if (InjectIntoOriginalFile) original = FindOriginalFile();
  if (ExportTextures) WriteTextures(exportPath);
  bool ok = true;
  if (InjectIntoOriginalFile && QTV_OS::FileExists(original.c_str())) {
    if (!LoadScene(original)) {
      std::printf("Call to LoadScene() failed.\n");
      // The reader's reason names the file and says what is wrong with it.
      QTV_OS::PrintWarning("Cannot write the changes into the original file %s. %s.", original.c_str(),
                           FailureReason().c_str());
      Scene.reset();
      return false;
    }
    FbxFileName = original;
    // An original of the 6.1 form is read as the form of 7.x: the changes
    // go into a 7.4 file, which every reader of 7.x opens.
    if (Scene->document.Version() < 7000)
      QTV_OS::PrintMessage("The original file %s is an FBX %u.%u file: %s is written as an FBX 7.4 file",
                           original.c_str(), Scene->document.Version() / 1000, Scene->document.Version() / 100 % 10,
                           exportPath.c_str());
    WriteBackObjects();
  } else {
    Scene->MakeEmpty();
    for (QTV_Object* object : AllObjects()) AddObjectToScene(object);
  }
  const bool ascii = WriterFormat == kAsciiWriter;
  if (!ascii) {
    SettleTextureNumbers(Scene->document);
    Scene->document.SetVersion(7400);
  }
  const std::string bytes = ascii ? Scene->document.ToAscii() : Scene->document.ToBinary();
  // The original is read whole above, so the export may replace it.
  QTV_SafeFileWriter writer(exportPath.c_str());
  if (!writer.File()) {
    std::printf("Call to FbxExporter::Initialize() failed.\nError returned: %s\n\n", writer.Error().c_str());
    ok = false;
  } else {
    std::printf("FBX file format version 7.4.0\n\n");
    std::fwrite(bytes.data(), 1, bytes.size(), writer.File());
    ok = writer.Commit();
  }
  if (!ok) {
    const std::string& why = writer.Error();
    QTV_OS::PrintWarning("Cannot create the file %s%s%s", exportPath.c_str(), why.empty() ? "" : ": ", why.c_str());
  }
  Scene.reset();
  return ok;
}

// ---- Objects into the scene ----

void QTV_FbxExchange::SetCurrentObject(QTV_Object* object) {
  CurrentObject = object;
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  ControlPointCount = mesh ? mesh->GetVertexCount() : 0;
  TextureVertexCount = mesh ? mesh->GetTextureVertexCount() : 0;
  PolygonCount = mesh ? mesh->GetPolygonCount() : 0;
}

bool QTV_FbxExchange::FindMeshNodeByName(int64_t model, const std::string& name, int depth, int64_t& foundModel,
                                         int64_t& foundGeometry) {
  const QTV_FbxNode* node = Scene->Object(model);
  if (!node || node->name != "Model" || depth > 1024) return false;
  const auto geometries = Scene->ChildrenOf(model, "Geometry", "Mesh");
  if (!geometries.empty() && QTV_FbxScene::NameOf(*node) == name) {
    foundModel = model;
    foundGeometry = geometries.front().first;
    return true;
  }
  if (Scene->ChildrenOf(model, "Geometry", "").empty() && Scene->ChildrenOf(model, "NodeAttribute", "").empty())
    std::printf("NULL Node Attribute\n\n");
  const std::vector<int64_t> children = Scene->Children(model);
  for (int64_t child : children)
    if (FindMeshNodeByName(child, name, depth + 1, foundModel, foundGeometry)) return true;
  return false;
}

namespace {

constexpr const char* kOriginalNode = "ORIGINAL_FBX_NODE";

// A polygon of the file: its first corner in "PolygonVertexIndex" and one
// past its last (a negative entry ends one; corners after the last end form
// one more).
std::vector<std::pair<size_t, size_t>> FilePolygons(const std::vector<int64_t>& corners) {
  std::vector<std::pair<size_t, size_t>> list;
  for (size_t start = 0; start < corners.size();) {
    size_t end = start;
    while (end < corners.size() && corners[end] >= 0) ++end;
    if (end < corners.size()) ++end;
    list.emplace_back(start, end);
    start = end;
  }
  return list;
}

int64_t VertexOf(int64_t entry) { return entry < 0 ? ~entry : entry; }

// Whether a morph moves any vertex.
bool HasDeltas(QTV_Morph* morph, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const float* d = morph->GetVertex(i);
    if (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f) return true;
  }
  return false;
}

// How the object's polygons stand for the file's. Each polygon of the file is
// one polygon of the object with as many corners, or, for a face of more
// corners than a polygon holds, the run of polygons the import cut from it:
// pieces on the face's own corners whose corner counts less two add up to
// the face's less two (any cut along its diagonals). Gives the file's corner
// each corner of the object stands for, the object's corners counted in
// polygon order; false when the polygons are not the file's.
bool MatchPolygons(const std::vector<int64_t>& corners, QTV_Mesh* mesh, std::vector<int64_t>& fileCorner) {
  fileCorner.clear();
  const int32_t polygons = mesh->GetPolygonCount();
  int32_t p = 0;
  for (const auto& [start, end] : FilePolygons(corners)) {
    const int64_t n = static_cast<int64_t>(end - start);
    if (n <= QTV_Polygon::MaxCorners) {
      if (p >= polygons || mesh->GetPolygonCornerCount(p) != n) return false;
      for (size_t k = start; k < end; ++k) fileCorner.push_back(static_cast<int64_t>(k));
      ++p;
      continue;
    }
    std::unordered_map<int64_t, int64_t> cornerOf;  // a vertex of the face -> its first corner
    for (size_t k = start; k < end; ++k) cornerOf.emplace(VertexOf(corners[k]), static_cast<int64_t>(k));
    int64_t covered = 0;
    while (covered < n - 2) {
      if (p >= polygons) return false;
      const int32_t count = mesh->GetPolygonCornerCount(p);
      if (count < 3 || count > QTV_Polygon::MaxCorners) return false;
      for (int32_t c = 0; c < count; ++c) {
        const auto found = cornerOf.find(mesh->GetPolygonCornerVertex(p, c));
        if (found == cornerOf.end()) return false;
        fileCorner.push_back(found->second);
      }
      covered += count - 2;
      ++p;
    }
    if (covered != n - 2) return false;
  }
  return p == polygons;
}

// Whether the object is the mesh of the file: its control points and its
// polygons (MatchPolygons).
bool MeshMatches(const QTV_FbxNode& geometry, QTV_Mesh* mesh) {
  int64_t points = 0;
  if (const QTV_FbxNode* vertices = geometry.Find("Vertices"); vertices && !vertices->properties.empty())
    points = vertices->properties[0].IsArray() ? vertices->properties[0].ArrayCount() / 3 : 0;
  if (points != mesh->GetVertexCount()) return false;
  std::vector<int64_t> corners, fileCorner;
  QTV_FbxScene::Ints(geometry, "PolygonVertexIndex", corners);
  return MatchPolygons(corners, mesh, fileCorner);
}

// Every mesh node in the subtree of `model` whose name the object's name
// stands for (object names hold no ':', '\', '/' or '%': those turned into
// '_'), depth first, a node before its children (the order in which the
// first one is met).
void CollectMeshNodes(const QTV_FbxScene& scene, int64_t model, const std::string& name, int depth,
                      std::vector<std::pair<int64_t, int64_t>>& out) {
  const QTV_FbxNode* node = scene.Object(model);
  if (!node || node->name != "Model" || depth > 1024) return;
  const auto geometries = scene.ChildrenOf(model, "Geometry", "Mesh");
  if (!geometries.empty() && QTV_BaseClassA::StoredName(QTV_FbxScene::NameOf(*node).c_str()) == name)
    out.emplace_back(model, geometries.front().first);
  if (scene.ChildrenOf(model, "Geometry", "").empty() && scene.ChildrenOf(model, "NodeAttribute", "").empty())
    std::printf("NULL Node Attribute\n\n");
  for (int64_t child : scene.Children(model)) CollectMeshNodes(scene, child, name, depth + 1, out);
}

// An object's record of its node: the node's id, or 0 without one.
int64_t RecordedNode(QTV_Object* object) {
  const std::string text = object->GetCustomPropertyString(kOriginalNode);
  if (text.empty()) return 0;
  char* end = nullptr;
  const long long id = std::strtoll(text.c_str(), &end, 10);
  return end && *end == '\0' ? static_cast<int64_t>(id) : 0;
}

// The model nodes a geometry is connected to, in connection order.
std::map<int64_t, std::vector<int64_t>> ModelsOfGeometries(const QTV_FbxScene& scene) {
  std::map<int64_t, std::vector<int64_t>> models;
  if (const QTV_FbxNode* connections = scene.document.Root().Find("Connections"))
    for (const QTV_FbxNode& c : connections->children) {
      if (c.name != "C" || c.properties.size() < 3 || c.properties[0].AsText() != "OO") continue;
      const int64_t child = c.properties[1].AsInt(), parent = c.properties[2].AsInt();
      const QTV_FbxNode* geometry = scene.Object(child);
      const QTV_FbxNode* model = scene.Object(parent);
      if (geometry && model && geometry->name == "Geometry" && model->name == "Model" &&
          QTV_FbxScene::SubType(*geometry) == "Mesh")
        models[child].push_back(parent);
    }
  return models;
}

std::string Names(const std::vector<QTV_Object*>& objects) {
  std::string text;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (i) text += i + 1 == objects.size() ? " and " : ", ";
    text += "'" + std::string(objects[i]->GetName().c_str()) + "'";
  }
  return text;
}

}  // namespace

// What writing an object into a geometry would change there: its UV layout
// (when it is not the file's) and the morphs that are new or whose shape
// changed, with their deltas.
struct QTV_FbxExchange::GeometryChange {
  bool uvs = false;
  std::vector<float> textureVertices;
  std::vector<int32_t> cornerUVs;
  std::vector<std::pair<std::string, std::vector<float>>> morphs;
  bool Empty() const { return !uvs && morphs.empty(); }
  bool operator==(const GeometryChange&) const = default;
};

QTV_FbxExchange::GeometryChange QTV_FbxExchange::ChangeOf(QTV_Object* object, int64_t model, int64_t geometryId) {
  GeometryChange change;
  SetCurrentObject(object);
  QTV_Mesh* mesh = object->GetMesh();
  writtenModel_ = model;
  if (TextureVertexCount > 0 && !UVsUnchanged(*Scene->Object(geometryId))) {
    change.uvs = true;
    const float* uv = mesh->GetTextureVertices().GetData();
    change.textureVertices.assign(uv, uv + 2 * static_cast<size_t>(TextureVertexCount));
    for (int32_t p = 0; p < PolygonCount; ++p)
      for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c)
        change.cornerUVs.push_back(mesh->GetPolygonCornerTextureVertex(p, c));
  }
  if (!ExportMorphs) return change;
  std::vector<double> base;
  QTV_FbxScene::Doubles(*Scene->Object(geometryId), "Vertices", base);
  for (QTV_Morph* morph : MorphsOf(mesh)) {
    mesh->GetMorphContainer().BeginUsingMorph(morph);
    int64_t blendShape = 0, channel = 0;
    const bool known = FindBlendShapeChannel(geometryId, morph->GetName().c_str(), blendShape, channel);
    if (known ? !IsShapeUnchanged(channel, morph, base) : HasDeltas(morph, ControlPointCount)) {
      std::vector<float> deltas;
      for (int32_t i = 0; i < ControlPointCount; ++i) {
        const float* d = morph->GetVertex(i);
        deltas.insert(deltas.end(), d, d + 3);
      }
      change.morphs.emplace_back(morph->GetName().c_str(), std::move(deltas));
    }
    mesh->GetMorphContainer().EndUsingMorph(morph);
  }
  return change;
}

int64_t QTV_FbxExchange::CopyGeometry(int64_t geometryId, const std::vector<int64_t>& models) {
  // The geometry with its deformers, their channels or clusters and shapes;
  // the objects these link to (a cluster's bone, a channel's animation) are
  // linked to the copies as well.
  std::vector<int64_t> members{geometryId};
  std::set<int64_t> inCopy{geometryId};
  for (size_t i = 0; i < members.size(); ++i)
    for (int64_t child : Scene->Children(members[i]))
      if (const QTV_FbxNode* node = Scene->Object(child);
          node && (node->name == "Deformer" || node->name == "Geometry") && inCopy.insert(child).second)
        members.push_back(child);
  std::map<int64_t, int64_t> copyOf;
  for (int64_t id : members) {
    QTV_FbxNode record = *Scene->Object(id);
    const int64_t copy = Scene->AddObject(record.name.c_str(), "", "", "");
    record.properties[0] = QTV_FbxProperty::Int64(copy);
    *Scene->Object(copy) = std::move(record);
    copyOf[id] = copy;
  }
  QTV_FbxNode* connections = Scene->document.Root().Find("Connections");
  std::vector<QTV_FbxNode> added;
  const std::set<int64_t> moving(models.begin(), models.end());
  for (QTV_FbxNode& c : connections->children) {
    if (c.name != "C" || c.properties.size() < 3) continue;
    const int64_t child = c.properties[1].AsInt(), parent = c.properties[2].AsInt();
    const bool childIn = inCopy.count(child) != 0, parentIn = inCopy.count(parent) != 0;
    if (!childIn && !parentIn) continue;
    // The geometry's own link to a node that takes the copy moves to the copy.
    if (child == geometryId && !parentIn) {
      if (moving.count(parent)) c.properties[1] = QTV_FbxProperty::Int64(copyOf[child]);
      continue;
    }
    QTV_FbxNode link = c;
    if (childIn) link.properties[1] = QTV_FbxProperty::Int64(copyOf[child]);
    if (parentIn) link.properties[2] = QTV_FbxProperty::Int64(copyOf[parent]);
    added.push_back(std::move(link));
  }
  for (QTV_FbxNode& link : added) connections->children.push_back(std::move(link));
  Scene->Index();
  return copyOf[geometryId];
}

void QTV_FbxExchange::SeparateSharedGeometries(std::vector<Placement>& placed) {
  // A geometry that several model nodes use (instances) shows every change
  // in all of them, while the program holds each as an object of its own:
  // instances whose objects changed it alike share it still; others get a
  // geometry of their own.
  for (const auto& [geometry, models] : ModelsOfGeometries(*Scene)) {
    if (models.size() < 2) continue;
    struct Kind {
      GeometryChange change;
      std::vector<int64_t> models;
      std::vector<QTV_Object*> objects;
      std::vector<size_t> placements;
    };
    Kind unchanged;
    std::vector<Kind> changed;
    std::set<int64_t> taken;
    for (size_t i = 0; i < placed.size(); ++i) {
      if (placed[i].geometry != geometry) continue;
      taken.insert(placed[i].model);
      GeometryChange change = ChangeOf(placed[i].object, placed[i].model, geometry);
      Kind* kind = &unchanged;
      if (!change.Empty()) {
        kind = nullptr;
        for (Kind& k : changed)
          if (k.change == change) kind = &k;
        if (!kind) {
          changed.push_back({std::move(change), {}, {}, {}});
          kind = &changed.back();
        }
      }
      kind->models.push_back(placed[i].model);
      kind->objects.push_back(placed[i].object);
      kind->placements.push_back(i);
    }
    if (changed.empty()) continue;
    // Nodes no object went into keep the file's geometry.
    for (int64_t model : models)
      if (!taken.count(model)) unchanged.models.push_back(model);
    if (unchanged.models.empty() && changed.size() == 1) {
      QTV_OS::PrintMessage("%s share one mesh in the original file and changed it alike: the change is written once, "
                           "into that mesh",
                           Names(changed.front().objects).c_str());
      continue;
    }
    // The first kind of change keeps the file's geometry when every node changed it.
    const size_t first = unchanged.models.empty() ? 1 : 0;
    for (size_t k = first; k < changed.size(); ++k) {
      const int64_t copy = CopyGeometry(geometry, changed[k].models);
      for (size_t i : changed[k].placements) placed[i].geometry = copy;
      const bool one = changed[k].objects.size() == 1;
      QTV_OS::PrintMessage("%s shared %s mesh with other nodes in the original file: %s changes are written into a "
                           "mesh of %s own",
                           Names(changed[k].objects).c_str(), one ? "its" : "their", one ? "its" : "their",
                           one ? "its" : "their");
    }
  }
}

bool QTV_FbxExchange::WriteBackObjects() {
  // Each object goes into one node: the node it came from when the object
  // remembers it (whatever it is called now), else the first mesh node of
  // its name not yet written; a node whose mesh is not the object's is never
  // written. The changes follow once every object has found its node, so
  // that a geometry that several nodes share takes them as the objects
  // differ, and a material shared by several nodes takes the changes of all
  // of them.
  std::set<int64_t> written;
  std::vector<Placement> placed;
  for (QTV_Object* object : AllObjects()) {
    if (!object->GetMesh()) continue;
    SetCurrentObject(object);
    const std::string name = object->GetName().c_str();
    std::vector<std::pair<int64_t, int64_t>> candidates;  // model, geometry
    if (const int64_t recorded = RecordedNode(object)) {
      const QTV_FbxNode* node = Scene->Object(recorded);
      if (node && node->name == "Model") {
        const auto geometries = Scene->ChildrenOf(recorded, "Geometry", "Mesh");
        if (!geometries.empty()) candidates.emplace_back(recorded, geometries.front().first);
      }
    }
    if (candidates.empty())
      for (int64_t child : Scene->Children(0)) CollectMeshNodes(*Scene, child, name, 0, candidates);
    int64_t model = 0, geometry = 0;
    bool differs = false;
    for (const auto& [m, g] : candidates) {
      if (written.count(m)) continue;
      if (!MeshMatches(*Scene->Object(g), object->GetMesh())) {
        differs = true;
        continue;
      }
      model = m;
      geometry = g;
      break;
    }
    if (!model) {
      if (differs)
        QTV_OS::PrintWarning(
            "The object '%s' no longer has the vertices and polygons of its node in the original file; it is written "
            "as a new node",
            name.c_str());
      else
        QTV_OS::PrintWarning("Did not find a match for the object '%s'", name.c_str());
      AddObjectToScene(object);
      continue;
    }
    written.insert(model);
    placed.push_back({object, model, geometry});
  }
  SeparateSharedGeometries(placed);
  std::map<int64_t, std::vector<MaterialUse>> materialUses;
  std::vector<int64_t> materialOrder;
  std::set<int64_t> changedOnce;  // a shared geometry that one object wrote for all of its nodes
  for (const Placement& p : placed) {
    SetCurrentObject(p.object);
    writtenModel_ = p.model;
    if (changedOnce.insert(p.geometry).second) {
      WriteUVs(p.geometry);
      if (ExportMorphs) WriteMorphs(p.geometry);
    }
    if (!ExportTextures) continue;
    CollectMaterialUses(p.model, materialUses, materialOrder);
  }
  writtenModel_ = 0;
  for (int64_t id : materialOrder) WriteSharedMaterial(id, materialUses[id]);
  return true;
}

namespace {

// The layer 0 entry naming an element, added when missing.
void EnsureLayerEntry(QTV_FbxNode& geometry, const char* type) {
  QTV_FbxNode* layer = nullptr;
  for (QTV_FbxNode& child : geometry.children)
    if (child.name == "Layer" && !child.properties.empty() && child.properties[0].AsInt() == 0) layer = &child;
  if (!layer) {
    layer = &geometry.Add("Layer");
    layer->properties = {QTV_FbxProperty::Int32(0)};
    QTV_FbxScene::SetChild(*layer, "Version", QTV_FbxProperty::Int32(100));
  }
  for (const QTV_FbxNode& entry : layer->children)
    if (entry.name == "LayerElement" && QTV_FbxScene::Text(entry, "Type") == type) return;
  QTV_FbxNode& entry = layer->Add("LayerElement");
  QTV_FbxScene::SetChild(entry, "Type", QTV_FbxProperty::String(type));
  QTV_FbxScene::SetChild(entry, "TypedIndex", QTV_FbxProperty::Int32(0));
}

QTV_FbxNode& AddElement(QTV_FbxNode& geometry, const char* record, const char* name, const char* mapping,
                        const char* reference) {
  QTV_FbxNode& element = geometry.Add(record);
  element.properties = {QTV_FbxProperty::Int32(0)};
  QTV_FbxScene::SetChild(element, "Version", QTV_FbxProperty::Int32(101));
  QTV_FbxScene::SetChild(element, "Name", QTV_FbxProperty::String(name));
  QTV_FbxScene::SetChild(element, "MappingInformationType", QTV_FbxProperty::String(mapping));
  QTV_FbxScene::SetChild(element, "ReferenceInformationType", QTV_FbxProperty::String(reference));
  return element;
}

}  // namespace

void QTV_FbxExchange::CreateUVElement(QTV_FbxNode& geometry, const std::vector<int32_t>& cornerIndices) {
  QTV_Mesh* mesh = CurrentObject->GetMesh();
  QTV_FbxNode& element = AddElement(geometry, "LayerElementUV", "UVMap", "ByPolygonVertex", "IndexToDirect");
  const float* uv = TextureVertexCount > 0 ? mesh->GetTextureVertices().GetData() : nullptr;
  std::vector<double> values(uv ? uv : static_cast<const float*>(nullptr), uv ? uv + 2 * TextureVertexCount : nullptr);
  QTV_FbxScene::SetChild(element, "UV", QTV_FbxProperty::Doubles(values, true));
  QTV_FbxScene::SetChild(element, "UVIndex", QTV_FbxProperty::Int32s(cornerIndices, true));
  EnsureLayerEntry(geometry, "LayerElementUV");
}

namespace {

// The texture-coordinate sets of a geometry: its UV elements that hold coordinates.
std::vector<const QTV_FbxNode*> UVSets(const QTV_FbxNode& geometry) {
  std::vector<const QTV_FbxNode*> sets = QTV_FbxScene::Elements(geometry, "LayerElementUV");
  sets.erase(std::remove_if(sets.begin(), sets.end(), [](const QTV_FbxNode* set) { return !set->Find("UV"); }),
             sets.end());
  return sets;
}

// Whether the mesh's texture vertices and corners are what the import made
// of the set `set`; `fileCorner` is the file's corner of each of the
// object's corners (MatchPolygons).
bool SameUVLayout(const QTV_FbxNode& set, const std::vector<int64_t>& corners, const std::vector<int64_t>& fileCorner,
                  QTV_Mesh* mesh) {
  const std::string mapping = QTV_FbxScene::Text(set, "MappingInformationType");
  const std::string reference = QTV_FbxScene::Text(set, "ReferenceInformationType");
  const bool byVertex = mapping == "ByVertice" || mapping == "ByVertex";
  const bool byCorner = mapping == "ByPolygonVertex";
  const bool direct = byCorner && reference == "Direct";
  const bool indexed = byCorner && !direct && (reference == "IndexToDirect" || reference == "Index");
  if (!byVertex && !direct && !indexed) return false;
  std::vector<double> uvs;
  std::vector<int64_t> uvIndex;
  QTV_FbxScene::Doubles(set, "UV", uvs);
  if (indexed) QTV_FbxScene::Ints(set, "UVIndex", uvIndex);
  const int64_t count = byVertex ? mesh->GetVertexCount() : static_cast<int64_t>(uvs.size() / 2);
  if (count != mesh->GetTextureVertexCount()) return false;
  const float* texture = count > 0 ? mesh->GetTextureVertices().GetData() : nullptr;
  for (int64_t i = 0; i < count; ++i) {
    const bool has = 2 * static_cast<size_t>(i) + 1 < uvs.size();
    if (texture[2 * i] != (has ? static_cast<float>(uvs[2 * i]) : 0.0f) ||
        texture[2 * i + 1] != (has ? static_cast<float>(uvs[2 * i + 1]) : 0.0f))
      return false;
  }
  size_t g = 0;
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c, ++g) {
      if (g >= fileCorner.size()) return false;
      const int64_t k = fileCorner[g];
      const size_t at = static_cast<size_t>(k);
      int64_t uv = byVertex ? VertexOf(corners[at]) : direct ? k : at < uvIndex.size() ? uvIndex[at] : -1;
      if (uv >= count || uv < 0) uv = -1;
      if (mesh->GetPolygonCornerTextureVertex(p, c) != uv) return false;
    }
  return g == fileCorner.size();
}

// The set the import took of several: the one the node's first material's
// texture names (its "UVSet"), else the first.
size_t UsedUVSet(const QTV_FbxScene& scene, int64_t model, const std::vector<const QTV_FbxNode*>& sets) {
  const auto materials = scene.ChildrenOf(model, "Material", "");
  const QTV_FbxNode* connections = scene.document.Root().Find("Connections");
  if (materials.empty() || !connections) return 0;
  for (const QTV_FbxNode& c : connections->children) {
    if (c.name != "C" || c.properties.size() < 4 || c.properties[0].AsText() != "OP" ||
        c.properties[2].AsInt() != materials.front().first)
      continue;
    const QTV_FbxNode* texture = scene.Object(c.properties[1].AsInt());
    if (!texture || texture->name != "Texture") continue;
    const std::string named = QTV_FbxScene::PropertyText(*texture, "UVSet");
    for (size_t i = 0; i < sets.size(); ++i)
      if (!named.empty() && QTV_FbxScene::Text(*sets[i], "Name") == named) return i;
  }
  return 0;
}

// The set the import recorded that it took ("ORIGINAL_FBX_UV_SET": its
// position among the mesh's UV elements); null without a record or when the
// mesh has no such set.
const QTV_FbxNode* RecordedUVSet(const QTV_FbxNode& geometry, QTV_Object* object) {
  const std::string text = object->GetCustomPropertyString("ORIGINAL_FBX_UV_SET");
  if (text.empty()) return nullptr;
  char* end = nullptr;
  const long long position = std::strtoll(text.c_str(), &end, 10);
  const auto elements = QTV_FbxScene::Elements(geometry, "LayerElementUV");
  if (!end || *end != '\0' || position < 0 || static_cast<size_t>(position) >= elements.size()) return nullptr;
  const QTV_FbxNode* set = elements[static_cast<size_t>(position)];
  return set->Find("UV") ? set : nullptr;
}

}  // namespace

bool QTV_FbxExchange::UVsUnchanged(const QTV_FbxNode& geometry) {
  std::vector<int64_t> corners, fileCorner;
  QTV_FbxScene::Ints(geometry, "PolygonVertexIndex", corners);
  QTV_Mesh* mesh = CurrentObject->GetMesh();
  if (!MatchPolygons(corners, mesh, fileCorner)) return false;
  // Of several sets the import took one; the others stay as they are.
  for (const QTV_FbxNode* set : UVSets(geometry))
    if (SameUVLayout(*set, corners, fileCorner, mesh)) return true;
  return false;
}

bool QTV_FbxExchange::WriteUVs(int64_t geometryId) {
  if (TextureVertexCount == 0) return false;
  QTV_FbxNode* geometry = Scene->Object(geometryId);
  if (!geometry) return false;
  QTV_Mesh* mesh = CurrentObject->GetMesh();
  // A layout as the file has it stays as it is, with its set's name and form.
  if (UVsUnchanged(*geometry)) return false;
  std::vector<int64_t> file, fileCorner;
  QTV_FbxScene::Ints(*geometry, "PolygonVertexIndex", file);
  if (!MatchPolygons(file, mesh, fileCorner)) return false;
  // One index per corner of the file's polygons: the texture vertex of the
  // object's first corner that stands for it.
  std::vector<int32_t> indices(file.size(), 0);
  std::vector<uint8_t> set(file.size(), 0);
  size_t g = 0;
  for (int32_t polygon = 0; polygon < PolygonCount; ++polygon)
    for (int32_t corner = 0; corner < mesh->GetPolygonCornerCount(polygon); ++corner, ++g) {
      const size_t k = static_cast<size_t>(fileCorner[g]);
      if (set[k]) continue;
      set[k] = 1;
      const int32_t t = mesh->GetPolygonCornerTextureVertex(polygon, corner);
      indices[k] = t >= 0 ? t : 0;
    }
  const std::vector<const QTV_FbxNode*> sets = UVSets(*geometry);
  if (sets.size() >= 2) {
    // The set the import took takes the layout, under its own name and
    // place; the file's other sets stay as they were.
    const QTV_FbxNode* used = RecordedUVSet(*geometry, CurrentObject);
    if (!used) used = sets[UsedUVSet(*Scene, writtenModel_, sets)];
    for (QTV_FbxNode& element : geometry->children) {
      if (&element != used) continue;
      const float* uv = mesh->GetTextureVertices().GetData();
      QTV_FbxScene::SetChild(element, "MappingInformationType", QTV_FbxProperty::String("ByPolygonVertex"));
      QTV_FbxScene::SetChild(element, "ReferenceInformationType", QTV_FbxProperty::String("IndexToDirect"));
      QTV_FbxScene::SetChild(element, "UV",
                             QTV_FbxProperty::Doubles(std::vector<double>(uv, uv + 2 * static_cast<size_t>(TextureVertexCount)), true));
      QTV_FbxScene::SetChild(element, "UVIndex", QTV_FbxProperty::Int32s(indices, true));
    }
    return true;
  }
  auto& children = geometry->children;
  children.erase(std::remove_if(children.begin(), children.end(),
                                [](const QTV_FbxNode& c) { return c.name == "LayerElementUV"; }),
                 children.end());
  // Layer entries of the texture sets that are gone go too.
  for (QTV_FbxNode& layer : children)
    if (layer.name == "Layer")
      layer.children.erase(std::remove_if(layer.children.begin(), layer.children.end(),
                                          [](const QTV_FbxNode& e) {
                                            return e.name == "LayerElement" &&
                                                   QTV_FbxScene::Text(e, "Type") == "LayerElementUV";
                                          }),
                           layer.children.end());
  CreateUVElement(*geometry, indices);
  return true;
}

void QTV_FbxExchange::AddObjectToScene(QTV_Object* object) {
  SetCurrentObject(nullptr);
  SetCurrentObject(object);
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh) return;
  const std::string name = object->GetName().c_str();
  const int64_t model = Scene->AddObject("Model", name, "Model", "Mesh");
  {
    QTV_FbxNode& node = *Scene->Object(model);
    QTV_FbxScene::SetChild(node, "Version", QTV_FbxProperty::Int32(232));
    QTV_FbxScene::SetChild(node, "Shading", QTV_FbxProperty::Bool(true));
    QTV_FbxScene::SetChild(node, "Culling", QTV_FbxProperty::String("CullingOff"));
  }
  Scene->Connect(model, 0);
  const int64_t geometryId = Scene->AddObject("Geometry", name, "Geometry", "Mesh");
  Scene->Connect(geometryId, model);
  QTV_FbxNode& geometry = *Scene->Object(geometryId);
  const float* positions = mesh->GetBasePositions().GetData();
  std::vector<double> points(positions, positions + 3 * static_cast<size_t>(ControlPointCount));
  QTV_FbxScene::SetChild(geometry, "Vertices", QTV_FbxProperty::Doubles(points, true));
  std::vector<int32_t> corners, uvIndices;
  std::vector<int32_t> materials;
  for (int32_t p = 0; p < PolygonCount; ++p) {
    const int32_t count = mesh->GetPolygonCornerCount(p);
    for (int32_t c = 0; c < count; ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      corners.push_back(c == count - 1 ? ~v : v);
      const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
      uvIndices.push_back(t >= 0 ? t : 0);
    }
    materials.push_back(std::max(0, mesh->GetPolygonMaterial(p)));
  }
  QTV_FbxScene::SetChild(geometry, "PolygonVertexIndex", QTV_FbxProperty::Int32s(corners, true));
  QTV_FbxScene::SetChild(geometry, "GeometryVersion", QTV_FbxProperty::Int32(124));
  QTV_FbxNode& normals = AddElement(geometry, "LayerElementNormal", "", "ByVertice", "Direct");
  const float* n = ControlPointCount > 0 ? mesh->GetVertexNormals().GetData() : nullptr;
  QTV_FbxScene::SetChild(normals, "Normals",
                         QTV_FbxProperty::Doubles(std::vector<double>(n, n ? n + 3 * static_cast<size_t>(ControlPointCount) : n), true));
  EnsureLayerEntry(geometry, "LayerElementNormal");
  CreateUVElement(geometry, uvIndices);
  AddMaterials(model, geometryId, materials);
  if (ExportMorphs) AddMorphs(geometryId);
}

// ---- Materials ----

int64_t QTV_FbxExchange::ChannelTexture(QTV_MaterialChannel* channel) {
  const std::string file = channel ? channel->GetMapFileName() : std::string();
  if (file.empty()) return 0;
  // One texture object per file in one export.
  if (const auto found = textures_.find(file); found != textures_.end()) return found->second;
  const int64_t id = Scene->AddObject("Texture", "Texture", "Texture", "");
  QTV_FbxNode& texture = *Scene->Object(id);
  QTV_FbxScene::SetChild(texture, "Type", QTV_FbxProperty::String("TextureVideoClip"));
  QTV_FbxScene::SetChild(texture, "Version", QTV_FbxProperty::Int32(202));
  QTV_FbxScene::SetChild(texture, "TextureName", QTV_FbxProperty::String(std::string("Texture\0\1Texture", 15)));
  QTV_FbxNode& table = texture.Add("Properties70");
  table.nullRecord = true;
  QTV_FbxNode& uvSet = table.Add("P");
  uvSet.properties = {QTV_FbxProperty::String("UVSet"), QTV_FbxProperty::String("KString"),
                      QTV_FbxProperty::String(""), QTV_FbxProperty::String(""), QTV_FbxProperty::String("UVMap")};
  QTV_FbxScene::SetChild(texture, "FileName", QTV_FbxProperty::String(file));
  QTV_FbxScene::SetChild(texture, "RelativeFilename", QTV_FbxProperty::String(file));
  QTV_FbxNode& translation = texture.Add("ModelUVTranslation");
  translation.properties = {QTV_FbxProperty::Double(0), QTV_FbxProperty::Double(0)};
  QTV_FbxNode& scaling = texture.Add("ModelUVScaling");
  scaling.properties = {QTV_FbxProperty::Double(1), QTV_FbxProperty::Double(1)};
  textures_.emplace(file, id);
  return id;
}

namespace {

std::string NameOfPath(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Whether `map` is the picture the import took for the texture `node` of the
// file `original`: the file the texture names, the file of that name beside
// the original, or the copy of the media the file embeds (made in a private
// "fbx_media_" folder of the temporary files).
bool IsImportedPicture(const QTV_FbxNode& node, const std::string& map, const std::string& original) {
  const std::string named = QTV_FbxScene::Text(node, "FileName");
  if (named.empty()) return false;
  if (map == named) return true;
  const std::string name = NameOfPath(named);
  if (name.empty() || NameOfPath(map) != name) return false;
  const size_t cut = original.find_last_of('/');
  if (cut != std::string::npos && map == original.substr(0, cut + 1) + name) return true;
  const size_t folderEnd = map.find_last_of('/');
  const size_t folderStart = folderEnd == std::string::npos ? std::string::npos : map.find_last_of('/', folderEnd - 1);
  return folderStart != std::string::npos && map.compare(folderStart + 1, 10, "fbx_media_") == 0;
}

}  // namespace

void QTV_FbxExchange::ConnectChannelTexture(QTV_MaterialChannel* channel, int64_t material, const char* property) {
  // A map that is still the picture the import took from the texture on this
  // property keeps that texture; a copy of it in the texture folder only
  // points the texture at the copy.
  if (channel && !channel->GetMapFileName().empty()) {
    const std::string map = channel->GetMapFileName();
    const auto copied = copiedFrom_.find(map);
    const std::string before = copied == copiedFrom_.end() ? map : copied->second;
    for (int64_t id : Scene->Linked(material, property)) {
      QTV_FbxNode* node = Scene->Object(id);
      if (!node || node->name != "Texture" || !IsImportedPicture(*node, before, FbxFileName)) continue;
      if (map != before) {
        QTV_FbxScene::SetChild(*node, "FileName", QTV_FbxProperty::String(map));
        QTV_FbxScene::SetChild(*node, "RelativeFilename", QTV_FbxProperty::String(map));
      }
      return;
    }
  }
  const int64_t texture = ChannelTexture(channel);
  if (!texture) return;
  // The property's earlier textures are replaced, so exports do not pile them up.
  Scene->DisconnectProperty(material, property);
  Scene->ConnectProperty(texture, material, property);
}

namespace {

// One material property as the write-back sets it: its values, the type texts
// it is created with, and the channel whose map is connected to it.
struct PropertyValue {
  const char* channel;  // the program's channel that feeds it
  const char* name;
  const char* type;
  const char* label;
  std::vector<double> values;
  QTV_MaterialChannel* texture;
};

// What a material's channels give the file's properties (Phong; a Lambert
// material has no specular colour and no shininess).
std::vector<PropertyValue> PropertyValues(QTV_Material* material, bool phong, bool transparencyColour) {
  std::vector<PropertyValue> list;
  auto colour = [](QTV_MaterialChannel* c) {
    return std::vector<double>{c->color[0], c->color[1], c->color[2]};
  };
  list.push_back({"Color", "DiffuseColor", "Color", "", colour(material->Color), material->Color});
  if (phong) list.push_back({"Specular", "SpecularColor", "Color", "", colour(material->Specular), material->Specular});
  list.push_back({"Ambient", "AmbientColor", "Color", "", colour(material->Ambient), material->Ambient});
  const float s = material->Transparency->Strength;
  if (transparencyColour) {
    list.push_back({"Transparency", "TransparentColor", "Color", "", {s, s, s}, material->Transparency});
    list.push_back({"Transparency", "TransparencyFactor", "Number", "", {s < kTiny ? 0.0 : 1.0}, nullptr});
  } else {
    list.push_back({"Transparency", "TransparentColor", "Color", "", {1.0, 1.0, 1.0}, material->Transparency});
    list.push_back({"Transparency", "TransparencyFactor", "Number", "", {s}, nullptr});
  }
  list.push_back({"Bump", "Bump", "Vector3D", "Vector", {1.0, 1.0, 1.0}, material->Bump});
  list.push_back({"Bump", "BumpFactor", "double", "Number", {material->Bump->Strength}, nullptr});
  list.push_back({"Displacement", "DisplacementColor", "ColorRGB", "Color", {1.0, 1.0, 1.0}, material->Displacement});
  list.push_back({"Displacement", "DisplacementFactor", "double", "Number", {material->Displacement->Strength}, nullptr});
  if (phong) {
    float exponent = std::pow(2.0f, std::fmax(1.0f, 10.0f * material->Glossy->Strength));
    exponent = std::fmin(std::fmax(exponent, 1.0f), 1024.0f);
    list.push_back({"Glossy", "ShininessExponent", "Number", "", {exponent}, material->Glossy});
  }
  return list;
}

// The channels the import makes of a material of the file (its rules for
// Phong and Lambert materials; values the file does not hold stay at a new
// material's).
void AsImported(const QTV_FbxNode& node, bool phong, bool transparencyColour, QTV_Material& material) {
  auto number = [&](const char* name, float& out) {
    std::vector<double> values;
    if (QTV_FbxScene::Property(node, name, values) && !values.empty()) out = static_cast<float>(values[0]);
  };
  auto colour = [&](const char* name, QTV_MaterialChannel* channel) {
    std::vector<double> values;
    if (QTV_FbxScene::Property(node, name, values) && values.size() >= 3)
      for (int i = 0; i < 3; ++i) channel->color[i] = static_cast<float>(values[i]);
  };
  colour("DiffuseColor", material.Color);
  colour("AmbientColor", material.Ambient);
  if (!phong) {
    number("TransparencyFactor", material.Transparency->Strength);
    return;
  }
  colour("SpecularColor", material.Specular);
  number("DisplacementFactor", material.Displacement->Strength);
  number("BumpFactor", material.Bump->Strength);
  if (transparencyColour) {
    std::vector<double> values;
    if (QTV_FbxScene::Property(node, "TransparentColor", values) && values.size() >= 3) {
      float sum = 0.0f;
      for (int i = 0; i < 3; ++i) sum += static_cast<float>(values[i]);
      material.Transparency->Strength = sum / 3.0f;
    }
  } else {
    number("TransparencyFactor", material.Transparency->Strength);
  }
  float exponent = 0.0f;
  std::vector<double> values;
  if (QTV_FbxScene::Property(node, "ShininessExponent", values) && !values.empty()) {
    exponent = std::fmin(std::fmax(static_cast<float>(values[0]), 1.0f), 1024.0f);
    material.Glossy->Strength = std::log(exponent) / std::log(2.0f) * 0.1f;
  }
}

void SetPropertyValues(QTV_FbxNode& node, const char* name, const char* type, const char* label,
                       const std::vector<double>& v) {
  if (v.size() >= 3) QTV_FbxScene::SetProperty(node, name, type, label, {v[0], v[1], v[2]});
  else if (!v.empty()) QTV_FbxScene::SetProperty(node, name, type, label, {v[0]});
}

bool HasMap(QTV_MaterialChannel* channel) { return channel && !channel->GetMapFileName().empty(); }

// A material that carries the derived "Opacity" (one minus the transparent
// colour's mean times the factor) keeps it in step with the two it follows:
// readers that take the opacity as given would otherwise keep the file's old
// transparency. A material without it gets none.
void FollowOpacity(QTV_FbxNode& node) {
  std::vector<double> opacity, colour, factor;
  if (!QTV_FbxScene::Property(node, "Opacity", opacity) || opacity.empty()) return;
  if (!QTV_FbxScene::Property(node, "TransparentColor", colour) || colour.size() < 3) return;
  if (!QTV_FbxScene::Property(node, "TransparencyFactor", factor) || factor.empty()) return;
  const double transparency = (colour[0] + colour[1] + colour[2]) / 3.0 * factor[0];
  QTV_FbxScene::SetProperty(node, "Opacity", "double", "Number", {1.0 - transparency});
}

}  // namespace

struct QTV_FbxExchange::MaterialUse {
  QTV_Object* object;
  QTV_Material* material;
  bool phong;
};

void QTV_FbxExchange::WriteChannelColor(QTV_MaterialChannel* channel, int64_t material, const char* property) {
  if (!channel) return;
  QTV_FbxScene::SetProperty(*Scene->Object(material), property, "Color", "", {channel->color[0], channel->color[1], channel->color[2]});
  ConnectChannelTexture(channel, material, property);
}

void QTV_FbxExchange::WriteTransparency(QTV_MaterialChannel* channel, int64_t material) {
  if (!channel) return;
  ConnectChannelTexture(channel, material, "TransparentColor");
  const float s = channel->Strength;
  QTV_FbxNode& node = *Scene->Object(material);
  if (UseTransparencyColorForExport) {
    QTV_FbxScene::SetProperty(node, "TransparentColor", "Color", "", {s, s, s});
    QTV_FbxScene::SetProperty(node, "TransparencyFactor", "Number", "", {s < kTiny ? 0.0 : 1.0});
  } else {
    QTV_FbxScene::SetProperty(node, "TransparentColor", "Color", "", {1.0, 1.0, 1.0});
    QTV_FbxScene::SetProperty(node, "TransparencyFactor", "Number", "", {s});
  }
}

void QTV_FbxExchange::WritePhong(int64_t id, QTV_Material* material, bool phong) {
  for (const PropertyValue& value : PropertyValues(material, phong, UseTransparencyColorForExport)) {
    SetPropertyValues(*Scene->Object(id), value.name, value.type, value.label, value.values);
    if (value.texture) ConnectChannelTexture(value.texture, id, value.name);
  }
}

void QTV_FbxExchange::CollectMaterialUses(int64_t model, std::map<int64_t, std::vector<MaterialUse>>& uses,
                                          std::vector<int64_t>& order) {
  for (QTV_Material* material : MaterialsOf(CurrentObject->GetMesh())) {
    const std::string name = material->GetName().c_str();
    int64_t match = 0;
    // Material names are kept as object names are (QTV_BaseClassA::StoredName).
    for (const auto& [id, node] : Scene->ChildrenOf(model, "Material", ""))
      if (QTV_BaseClassA::StoredName(QTV_FbxScene::NameOf(*node).c_str()) == name) {
        match = id;
        break;
      }
    if (!match) {
      QTV_OS::PrintWarning("Could not find a match for the material '%s'", name.c_str());
      continue;
    }
    bool phong = false;
    if (!IsPhongOrLambert(*Scene->Object(match), phong) || IsShaderMaterialId(match)) {
      QTV_OS::PrintWarning(
          "Material '%s' is not Phong or Lambert. Cannot inject the material changes. Please change the material to "
          "Phong in the original host application, resave the original file and try again.",
          name.c_str());
      continue;
    }
    if (!uses.count(match)) order.push_back(match);
    uses[match].push_back({CurrentObject, material, phong});
  }
}

void QTV_FbxExchange::WriteSharedMaterial(int64_t id, const std::vector<MaterialUse>& uses) {
  // A value is written when some object changed it since the import (its
  // value is no longer what the import made of the file's) and every object
  // that changed it agrees; objects that left it alone do not count.
  if (uses.empty() || !Scene->Object(id)) return;
  const bool phong = uses.front().phong;
  QTV_Material imported;
  AsImported(*Scene->Object(id), phong, UseTransparencyColorForExport, imported);
  const std::vector<PropertyValue> before = PropertyValues(&imported, phong, UseTransparencyColorForExport);
  std::vector<std::vector<PropertyValue>> now;
  for (const MaterialUse& use : uses) now.push_back(PropertyValues(use.material, phong, UseTransparencyColorForExport));
  const std::string name = QTV_FbxScene::NameOf(*Scene->Object(id));
  // Channel by channel (a channel's properties go together, such as the
  // transparent colour and factor).
  for (size_t first = 0; first < before.size();) {
    size_t end = first;
    while (end < before.size() && std::strcmp(before[end].channel, before[first].channel) == 0) ++end;
    auto valuesOf = [&](const std::vector<PropertyValue>& list) {
      std::vector<double> all;
      for (size_t k = first; k < end; ++k) all.insert(all.end(), list[k].values.begin(), list[k].values.end());
      return all;
    };
    const std::vector<double> imported = valuesOf(before);
    std::vector<double> value;
    size_t by = 0;
    bool changed = false, conflict = false;
    for (size_t u = 0; u < uses.size() && !conflict; ++u) {
      const std::vector<double> mine = valuesOf(now[u]);
      if (mine == imported) continue;
      if (!changed) {
        value = mine;
        by = u;
        changed = true;
      } else if (value != mine) {
        conflict = true;
        QTV_OS::PrintWarning(
            "The objects '%s' and '%s' changed the %s channel of the shared material '%s' differently; the file keeps "
            "its values",
            uses[by].object->GetName().c_str(), uses[u].object->GetName().c_str(), before[first].channel, name.c_str());
      }
    }
    for (size_t k = first; k < end; ++k) {
      if (changed && !conflict)
        SetPropertyValues(*Scene->Object(id), before[k].name, before[k].type, before[k].label, now[by][k].values);
      // A map goes onto the property (the saved copy of the texture folder).
      for (size_t u = 0; u < uses.size(); ++u)
        if (HasMap(now[u][k].texture)) {
          ConnectChannelTexture(now[u][k].texture, id, before[k].name);
          break;
        }
    }
    if (changed && !conflict && std::strcmp(before[first].channel, "Transparency") == 0) FollowOpacity(*Scene->Object(id));
    first = end;
  }
}

void QTV_FbxExchange::WriteMaterials(int64_t model) {
  std::map<int64_t, std::vector<MaterialUse>> uses;
  std::vector<int64_t> order;
  CollectMaterialUses(model, uses, order);
  for (int64_t id : order) WriteSharedMaterial(id, uses[id]);
}

void QTV_FbxExchange::AddMaterials(int64_t model, int64_t geometryId, const std::vector<int32_t>& polygonMaterials) {
  QTV_FbxNode& element =
      AddElement(*Scene->Object(geometryId), "LayerElementMaterial", "MaterialIndices", "ByPolygon", "IndexToDirect");
  QTV_FbxScene::SetChild(element, "Materials", QTV_FbxProperty::Int32s(polygonMaterials, true));
  EnsureLayerEntry(*Scene->Object(geometryId), "LayerElementMaterial");
  for (QTV_Material* material : MaterialsOf(CurrentObject->GetMesh())) {
    const int64_t id = Scene->AddObject("Material", material->GetName().c_str(), "Material", "");
    QTV_FbxNode& node = *Scene->Object(id);
    QTV_FbxScene::SetChild(node, "Version", QTV_FbxProperty::Int32(102));
    QTV_FbxScene::SetChild(node, "ShadingModel", QTV_FbxProperty::String("phong"));
    QTV_FbxScene::SetChild(node, "MultiLayer", QTV_FbxProperty::Int32(0));
    WritePhong(id, material, true);
    Scene->Connect(id, model);
  }
}

// ---- Blend shapes ----

namespace {

// The shape's points as indexed deltas against the file's base points: only
// points that move are listed.
void FillShape(QTV_FbxNode& shape, const std::vector<double>& base, const float* positions, QTV_Morph* morph,
               int32_t count) {
  std::vector<int32_t> indexes;
  std::vector<double> deltas;
  for (int32_t i = 0; i < count; ++i) {
    const float* d = morph->GetVertex(i);
    double moved[3];
    bool moves = false;
    for (int a = 0; a < 3; ++a) {
      const double point = static_cast<double>(positions[3 * i + a] + d[a]);
      const double from = 3 * static_cast<size_t>(i) + a < base.size() ? base[3 * i + a] : positions[3 * i + a];
      moved[a] = point - from;
      moves = moves || moved[a] != 0.0;
    }
    if (!moves) continue;
    indexes.push_back(i);
    deltas.insert(deltas.end(), moved, moved + 3);
  }
  QTV_FbxScene::SetChild(shape, "Version", QTV_FbxProperty::Int32(100));
  QTV_FbxScene::SetChild(shape, "Indexes", QTV_FbxProperty::Int32s(indexes, true));
  QTV_FbxScene::SetChild(shape, "Vertices", QTV_FbxProperty::Doubles(deltas, true));
  QTV_FbxScene::SetChild(shape, "Normals", QTV_FbxProperty::Doubles(std::vector<double>(deltas.size(), 0.0), true));
}

}  // namespace

bool QTV_FbxExchange::FindBlendShapeChannel(int64_t geometryId, const std::string& name, int64_t& blendShape,
                                            int64_t& channel) {
  blendShape = channel = 0;
  for (const auto& [deformer, node] : Scene->ChildrenOf(geometryId, "Deformer", "BlendShape")) {
    if (!blendShape) blendShape = deformer;
    for (const auto& [id, object] : Scene->ChildrenOf(deformer, "Deformer", "BlendShapeChannel"))
      if (QTV_FbxScene::NameOf(*object) == name) {
        blendShape = deformer;
        channel = id;
        return true;
      }
  }
  return false;
}

bool QTV_FbxExchange::IsShapeUnchanged(int64_t channel, QTV_Morph* morph, const std::vector<double>& base) {
  const auto shapes = Scene->ChildrenOf(channel, "Geometry", "Shape");
  if (shapes.empty()) return true;
  if (static_cast<int64_t>(base.size() / 3) != ControlPointCount) return false;
  std::vector<double> full(base);
  std::vector<int64_t> indexes;
  std::vector<double> deltas;
  QTV_FbxScene::Ints(*shapes.front().second, "Indexes", indexes);
  QTV_FbxScene::Doubles(*shapes.front().second, "Vertices", deltas);
  for (size_t k = 0; k < indexes.size() && 3 * k + 2 < deltas.size(); ++k)
    if (indexes[k] >= 0 && indexes[k] < ControlPointCount)
      for (int a = 0; a < 3; ++a) full[3 * indexes[k] + a] += deltas[3 * k + a];
  const float* positions = CurrentObject->GetMesh()->GetBasePositions().GetData();
  for (int32_t i = 0; i < ControlPointCount; ++i) {
    const float* d = morph->GetVertex(i);
    for (int a = 0; a < 3; ++a)
      if (std::fabs(static_cast<float>(full[3 * i + a]) - positions[3 * i + a] - d[a]) >= kTiny) return false;
  }
  return true;
}

int64_t QTV_FbxExchange::AddChannelShape(int64_t channel, QTV_Morph* morph, const std::vector<double>& base) {
  const std::string name = morph->GetName().c_str();
  const int64_t shape = Scene->AddObject("Geometry", name, "Geometry", "Shape");
  FillShape(*Scene->Object(shape), base, CurrentObject->GetMesh()->GetBasePositions().GetData(), morph,
            ControlPointCount);
  Scene->Connect(shape, channel);
  QTV_FbxNode& node = *Scene->Object(channel);
  QTV_FbxScene::SetChild(node, "DeformPercent", QTV_FbxProperty::Double(static_cast<double>(morph->Strength * 100.0f)));
  QTV_FbxScene::SetChild(node, "FullWeights", QTV_FbxProperty::Doubles({100.0}, false));
  return shape;
}

int64_t QTV_FbxExchange::AddChannel(int64_t blendShape, QTV_Morph* morph, const std::vector<double>& base) {
  const int64_t channel = Scene->AddObject("Deformer", morph->GetName().c_str(), "SubDeformer", "BlendShapeChannel");
  QTV_FbxScene::SetChild(*Scene->Object(channel), "Version", QTV_FbxProperty::Int32(100));
  AddChannelShape(channel, morph, base);
  Scene->Connect(channel, blendShape);
  return channel;
}

int64_t QTV_FbxExchange::AddMorpher(int64_t geometryId) {
  const int64_t blendShape = Scene->AddObject("Deformer", "Morpher", "Deformer", "BlendShape");
  QTV_FbxScene::SetChild(*Scene->Object(blendShape), "Version", QTV_FbxProperty::Int32(100));
  Scene->Connect(blendShape, geometryId);
  return blendShape;
}

bool QTV_FbxExchange::WriteMorphs(int64_t geometryId) {
  QTV_Mesh* mesh = CurrentObject->GetMesh();
  std::vector<double> base;
  QTV_FbxScene::Doubles(*Scene->Object(geometryId), "Vertices", base);
  for (QTV_Morph* morph : MorphsOf(mesh)) {
    mesh->GetMorphContainer().BeginUsingMorph(morph);
    int64_t blendShape = 0, channel = 0;
    if (FindBlendShapeChannel(geometryId, morph->GetName().c_str(), blendShape, channel)) {
      if (!IsShapeUnchanged(channel, morph, base)) {
        for (const auto& [shape, node] : Scene->ChildrenOf(channel, "Geometry", "Shape")) Scene->RemoveObject(shape);
        AddChannelShape(channel, morph, base);
      }
    } else if (HasDeltas(morph, ControlPointCount)) {
      // A morph that moves nothing and came from no channel of the file
      // (the object's own default morph) adds nothing to it.
      if (!blendShape) blendShape = AddMorpher(geometryId);
      AddChannel(blendShape, morph, base);
    }
    mesh->GetMorphContainer().EndUsingMorph(morph);
  }
  return true;
}

void QTV_FbxExchange::AddMorphs(int64_t geometryId) {
  QTV_Mesh* mesh = CurrentObject->GetMesh();
  std::vector<double> base;
  QTV_FbxScene::Doubles(*Scene->Object(geometryId), "Vertices", base);
  // Only morphs that move something become channels; without any the mesh
  // gets no blend shape.
  int64_t blendShape = 0;
  for (QTV_Morph* morph : MorphsOf(mesh)) {
    mesh->GetMorphContainer().BeginUsingMorph(morph);
    if (HasDeltas(morph, ControlPointCount)) {
      if (!blendShape) blendShape = AddMorpher(geometryId);
      AddChannel(blendShape, morph, base);
    }
    mesh->GetMorphContainer().EndUsingMorph(morph);
  }
}

// ---- The manager's FBX export dialog ----

bool QTV_IOManager::ExportFbx() {
  char path[4096] = "";
  char folder[4096] = "";
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->exportFolder.Length() < 4000) std::strcpy(folder, engine->exportFolder.c_str());
  if (!QTV_OS::SaveFileDialogForExtension(path, folder, "FBX Files", "FBX", "", true)) return false;
  QTV_FbxExchange exchange;
  exchange.SetWriterFormat(FbxWriterFormat);
  exchange.SetExportTextures(ExportTextures);
  exchange.SetExportMorphs(ExportMorphs);
  // The panel's "Use TransparencyColor" is the export's transparency rule.
  exchange.SetUseTransparencyColorForExport(UseTransparencyColor);
  exchange.SetInjectIntoOriginalFile(InjectIntoOriginalFile);
  return exchange.ExportToOriginalFile(path);
}
