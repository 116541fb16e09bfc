// FBX write-back on files other programs wrote (Debian's assimp-testmodels):
// each file the importer takes is imported as an opened file is, changed (a
// material's Glossy, a new morph on one vertex), written back into its own
// scene in both forms and read again by assimp and by our importer. The
// written scene must hold the original's nodes, faces, materials and UV
// layouts, show the change, and differ from the original in no other record.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxExchange.h"
#include "fbx/QTV_FbxScene.h"
#include "io/fbx/fbx_record_compare.h"
#include "io/fbx/fbx_writeback_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"

namespace {

using fbx_compare::SameRecord;

// Runs one parameterised test over a list of sample scenes, once for binary output and once for
// ASCII. Each case keeps three views of the source file: assimp's summary, our importer's summary
// and the raw record tree. It then edits the imported objects in memory and exports them to a
// scratch folder. The written file goes through the same three views, and each is compared with
// its earlier counterpart. The summaries hold copied strings and numbers, so the earlier ones stay
// valid once the scene is cleared for the second import; they have to be taken before the edit.
constexpr const char* kCorpus = "/usr/share/assimp/models/FBX/";
constexpr const char* kPackage = "assimp-testmodels";
constexpr const char* kMorph = "Corpus Check";
constexpr float kGlossy = 0.7f;            // written as the exponent 2^7
// The two values move together: 0.7 gives 2^(10 * 0.7) = 128. Changing kGlossy means working this
// out again, since assimp's value is compared with it exactly.
constexpr double kExponent = 128.0;
constexpr float kLift = 0.25f;

// Paths are relative to kCorpus. They also become test names through CaseName, so two entries may
// not differ in punctuation alone.
const char* const kFiles[] = {
    "animation_with_skeleton.fbx",
    "box.fbx",
    "boxWithCompressedCTypeArray.FBX",
    "boxWithUncompressedCTypeArray.FBX",
    "box_orphant_embedded_texture.fbx",
    "close_to_identity_transforms.fbx",
    "cubes_nonames.fbx",
    "cubes_with_mirroring_and_pivot.fbx",
    "cubes_with_names.fbx",
    "cubes_with_outofrange_float.fbx",
    "embedded_ascii/box.FBX",
    "embedded_ascii/box_embedded_texture_fragmented.fbx",
    "global_settings.fbx",
    "huesitos.fbx",
    "maxPbrMaterial_metalRough.fbx",
    "maxPbrMaterial_specGloss.fbx",
    "phong_cube.fbx",
    "spider.fbx",
    "transparentTest.fbx",
};

// An object's id is the first property of its record. A record without an integer there gives 0,
// the value the test also uses for "none found".
int64_t IdOf(const QTV_FbxNode& object) {
  return !object.properties.empty() && object.properties[0].IsInteger() ? object.properties[0].AsInt() : 0;
}

// ---- What a reader makes of a file ----

struct ObjectSummary {
  // The defaulted comparison covers each member, and the lists by position, so materials or morphs
  // that come back in another order count as a difference.
  std::string name;
  int32_t vertices = 0, textureVertices = 0, polygons = 0;
  std::vector<std::string> materials, morphs;
  bool operator==(const ObjectSummary&) const = default;
};

// Used for failure messages, so that a mismatch shows both summaries in words.
std::string Shown(const ObjectSummary& o) {
  std::string text = o.name + ": " + std::to_string(o.vertices) + " vertices, " + std::to_string(o.textureVertices) +
                     " texture vertices, " + std::to_string(o.polygons) + " polygons; materials";
  for (const std::string& m : o.materials) text += " " + m;
  text += "; morphs";
  for (const std::string& m : o.morphs) text += " " + m;
  return text;
}

// The per-mesh lists run in parallel: entry m of each belongs to mesh m of the scene.
struct AssimpSummary {
  std::vector<std::string> nodes;  // depth first, with their depth
  std::vector<unsigned> faces, vertices, uvChannels;
  // Flat pairs: vertex 3 has its u at index 6 and its v at 7. A mesh without a first channel has
  // an empty list.
  std::vector<std::vector<float>> uvs;                // the first channel's (u, v) of each mesh
  std::vector<std::vector<std::string>> animMeshes;  // the names of each mesh's blend shapes
  std::vector<std::string> materials;
};

// The indent makes the flat list stand for the hierarchy. A node "Body" under the root is stored
// as " Body"; moved one level down it becomes "  Body", and the comparison of the lists fails even
// though the names are the same.
void CollectNodes(const aiNode* node, int depth, std::vector<std::string>& out) {
  out.push_back(std::string(static_cast<size_t>(depth), ' ') + node->mName.C_Str());
  for (unsigned i = 0; i < node->mNumChildren; ++i) CollectNodes(node->mChildren[i], depth + 1, out);
}

// Needs a scene that was read, as the root node is used unchecked. Everything is copied out, so
// the summary does not depend on the importer that owns the scene.
AssimpSummary SummariseScene(const aiScene* scene) {
  AssimpSummary s;
  CollectNodes(scene->mRootNode, 0, s.nodes);
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    s.faces.push_back(mesh->mNumFaces);
    s.vertices.push_back(mesh->mNumVertices);
    s.uvChannels.push_back(mesh->GetNumUVChannels());
    // Added before the test for coordinates, so a mesh without them still takes up its place and
    // the later ones keep their index.
    s.uvs.emplace_back();
    if (mesh->HasTextureCoords(0))
      for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        s.uvs.back().push_back(mesh->mTextureCoords[0][v].x);
        s.uvs.back().push_back(mesh->mTextureCoords[0][v].y);
      }
    s.animMeshes.emplace_back();
    for (unsigned a = 0; a < mesh->mNumAnimMeshes; ++a) s.animMeshes.back().push_back(mesh->mAnimMeshes[a]->mName.C_Str());
  }
  for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
    aiString name;
    // A material without a name leaves the string empty, and so still has its entry in the list.
    scene->mMaterials[m]->Get(AI_MATKEY_NAME, name);
    s.materials.push_back(name.C_Str());
  }
  return s;
}

class FbxWriteBackCorpus : public FbxWriteBackScene, public testing::WithParamInterface<std::tuple<const char*, bool>> {
 protected:
  FbxWriteBackCorpus() : FbxWriteBackScene("fbx_writeback_corpus") {}

  // Lists the objects in the order Meshes() gives them; the test compares two such lists by
  // position.
  std::vector<ObjectSummary> Summarise() {
    std::vector<ObjectSummary> list;
    for (QTV_Object* object : Meshes()) {
      QTV_Mesh* mesh = object->GetMesh();
      ObjectSummary o;
      o.name = object->GetName().c_str();
      o.vertices = mesh->GetVertexCount();
      o.textureVertices = mesh->GetTextureVertexCount();
      o.polygons = mesh->GetPolygonCount();
      for (int32_t i = 0; i < mesh->GetMaterialContainer().GetMaterialListCount(); ++i)
        o.materials.push_back(mesh->GetMaterialContainer().GetMaterialAt(i)->GetName().c_str());
      for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
        // The queue itself converts to the morph at its front, and pop_front moves on to the next.
        QTV_Morph* morph = queue;
        o.morphs.push_back(morph->GetName().c_str());
      }
      list.push_back(o);
    }
    return list;
  }
};

// A missing package or file fails the case, while a file our importer makes no mesh objects of
// skips it. Most later checks are EXPECTs, so one run reports as many differences as it can;
// ASSERT stands where the following lines would use a null pointer or an index out of range.
TEST_P(FbxWriteBackCorpus, OnlyTheChangeIsDifferent) {
  const auto [file, ascii] = GetParam();
  ASSERT_TRUE(std::filesystem::is_directory(kCorpus)) << "the package " << kPackage << " is not installed (" << kCorpus
                                                      << " is missing)";
  const std::string path = std::string(kCorpus) + file;
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing: the package " << kPackage << " is incomplete";

  Assimp::Importer theirs;
  // The result is not checked yet: a file that our importer cannot read either is to be skipped,
  // not failed. Flags of 0 ask for no post-processing, so the summaries show the file's own
  // meshes.
  const aiScene* theirScene = theirs.ReadFile(path, 0);
  // Set before the import so that the file's own morphs are in the first summary; the second
  // import below relies on it too.
  io_->ImportMorphs = true;
  io_->ImportFileByKind(path.c_str());
  std::vector<QTV_Object*> objects = Meshes();
  if (objects.empty()) GTEST_SKIP() << "our importer does not read " << path << ": " << Warnings();
  ASSERT_NE(theirScene, nullptr) << "assimp refuses " << path << " which we read: " << theirs.GetErrorString();
  const AssimpSummary before = SummariseScene(theirScene);
  // Taken before the edit; the new morph's name is added to it by hand before the final
  // comparison.
  std::vector<ObjectSummary> ours = Summarise();

  QTV_FbxScene original;
  {
    std::string error;
    ASSERT_TRUE(original.document.Read(path, error)) << error;
    original.Index();
  }
  // The change: Glossy of the first material that the file holds as Phong,
  // and a new morph lifting vertex 0 of the first object.
  std::string changedMaterial;
  int64_t changedMaterialId = 0;
  for (QTV_Object* object : objects) {
    QTV_Mesh* mesh = object->GetMesh();
    // Stops at the first match. When no material qualifies, changedMaterial stays empty, the gloss
    // checks further down are left out and the morph alone is tested.
    for (int32_t i = 0; i < mesh->GetMaterialContainer().GetMaterialListCount() && changedMaterial.empty(); ++i) {
      QTV_Material* material = mesh->GetMaterialContainer().GetMaterialAt(i);
      const std::string name = material->GetName().c_str();
      for (const QTV_FbxNode& o : original.document.Root().Find("Objects")->children)
        if (o.name == "Material" && QTV_FbxScene::NameOf(o) == name && QTV_FbxScene::Text(o, "ShadingModel") == "phong") {
          changedMaterial = name;
          changedMaterialId = IdOf(o);
          material->Glossy->Strength = kGlossy;
          break;
        }
    }
    if (!changedMaterial.empty()) break;
  }
  QTV_Object* morphed = objects.front();
  {
    QTV_MeshMorphContainer& morphs = morphed->GetMesh()->GetMorphContainer();
    QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
    morph->SetName("%s", kMorph);
    // The deltas are read and written between BeginUsingMorph and EndUsingMorph, here and in the
    // check at the end, and the edit is marked before the morph is released.
    morphs.BeginUsingMorph(morph);
    morph->GetVertex(0)[1] = kLift;
    morph->MarkDeltasChanged();
    morphs.EndUsingMorph(morph);
  }

  const std::string out = root_ + (ascii ? "/written_ascii.fbx" : "/written_binary.fbx");
  {
    QTV_FbxExchange exchange;
    exchange.SetWriterFormat(ascii ? "FBX ascii (*.fbx)" : "FBX binary (*.fbx)");
    exchange.SetExportTextures(true);
    exchange.SetExportMorphs(true);
    // Follows the setting the import ran with, so that both directions treat transparency alike.
    exchange.SetUseTransparencyColorForExport(io_->UseTransparencyColor);
    exchange.SetInjectIntoOriginalFile(true);
    ASSERT_TRUE(exchange.ExportToOriginalFile(out)) << Warnings();
  }

  // ---- The written tree against the original, record by record ----
  QTV_FbxScene written;
  {
    std::string error;
    ASSERT_TRUE(written.document.Read(out, error)) << error;
    written.Index();
  }
  const auto& top = original.document.Root().children;
  const auto& writtenTop = written.document.Root().children;
  ASSERT_EQ(top.size(), writtenTop.size());
  for (size_t i = 0; i < top.size(); ++i) {
    // These two sections gain records and are compared item by item below; the others must match
    // at the same position.
    if (top[i].name != "Objects" && top[i].name != "Connections") {
      EXPECT_TRUE(SameRecord(top[i], writtenTop[i], ""));
    }
  }
  // The objects: every original one is there and alike (the changed
  // material but for its exponent); the new ones are the morph's channel,
  // its shape and (for a mesh without blend shapes) their deformer.
  std::map<int64_t, const QTV_FbxNode*> before_, after_;
  // Keyed by id, so the order of the records within the section does not matter. The pointers lead
  // into the two documents, which have to outlive the maps.
  for (const QTV_FbxNode& o : original.document.Root().Find("Objects")->children) before_[IdOf(o)] = &o;
  for (const QTV_FbxNode& o : written.document.Root().Find("Objects")->children) after_[IdOf(o)] = &o;
  for (const auto& [id, node] : before_) {
    const auto found = after_.find(id);
    if (found == after_.end()) {
      ADD_FAILURE() << "the object " << id << " (" << node->name << " " << QTV_FbxScene::NameOf(*node) << ") is gone";
      continue;
    }
    // A texture whose picture was copied into the export's texture folder
    // names the copy; the rest of it is as it was.
    if (node->name == "Texture") {
      const std::string named = QTV_FbxScene::Text(*found->second, "FileName");
      const std::string folder = root_ + "/Textures/";
      if (named != QTV_FbxScene::Text(*node, "FileName")) {
        // A result of 0 means that the name begins with the folder, as in root_ +
        // "/Textures/wood.png".
        EXPECT_EQ(named.rfind(folder, 0), 0u) << "the texture names " << named;
        EXPECT_EQ(QTV_FbxScene::Text(*found->second, "RelativeFilename"), named);
        // Copies, because the two name fields are cut out before the rest is compared, and the
        // documents themselves must stay whole.
        QTV_FbxNode a = *node, b = *found->second;
        for (QTV_FbxNode* n : {&a, &b})
          n->children.erase(std::remove_if(n->children.begin(), n->children.end(),
                                           [](const QTV_FbxNode& c) {
                                             return c.name == "FileName" || c.name == "RelativeFilename";
                                           }),
                            n->children.end());
        EXPECT_TRUE(SameRecord(a, b, "Objects")) << QTV_FbxScene::NameOf(*node);
        continue;
      }
    }
    // The last argument names the one property that may differ; it is empty for every object but
    // the changed material.
    EXPECT_TRUE(SameRecord(*node, *found->second, "Objects", id == changedMaterialId ? "ShininessExponent" : ""))
        << QTV_FbxScene::NameOf(*node);
  }
  std::set<int64_t> added;
  for (const auto& [id, node] : after_)
    if (!before_.count(id)) added.insert(id);
  std::set<int64_t> expectedAdded;
  int64_t channel = 0;
  // Looks among the new objects only, so a channel of the same name already in the file is not
  // mistaken for it.
  for (int64_t id : added) {
    const QTV_FbxNode& node = *after_[id];
    if (node.name == "Deformer" && QTV_FbxScene::SubType(node) == "BlendShapeChannel" &&
        QTV_FbxScene::NameOf(node) == kMorph)
      channel = id;
  }
  ASSERT_NE(channel, 0) << "no blend channel " << kMorph << " was written";
  expectedAdded.insert(channel);
  for (const auto& [shape, node] : written.ChildrenOf(channel, "Geometry", "Shape")) expectedAdded.insert(shape);
  for (int64_t id : added)
    if (const QTV_FbxNode& node = *after_[id]; node.name == "Deformer" && QTV_FbxScene::SubType(node) == "BlendShape") {
      // A new deformer is accepted only if the new channel hangs below it; any other one is
      // reported as unexpected.
      const auto& below = written.Children(id);
      if (std::find(below.begin(), below.end(), channel) != below.end()) expectedAdded.insert(id);
    }
  for (int64_t id : added)
    EXPECT_TRUE(expectedAdded.count(id)) << "a new object " << id << " (" << after_[id]->name << " "
                                         << QTV_FbxScene::NameOf(*after_[id]) << ")";
  // The connections: the original's in their order, and more only to and from the new objects.
  std::vector<const QTV_FbxNode*> links, writtenLinks;
  for (const QTV_FbxNode& c : original.document.Root().Find("Connections")->children) links.push_back(&c);
  for (const QTV_FbxNode& c : written.document.Root().Find("Connections")->children) {
    // Properties 1 and 2 of a connection are the ids of its two ends. A shorter record is not
    // indexed and counts as one of the original's.
    const bool touchesNew = c.properties.size() >= 3 && (added.count(c.properties[1].AsInt()) ||
                                                         added.count(c.properties[2].AsInt()));
    if (!touchesNew) writtenLinks.push_back(&c);
  }
  ASSERT_EQ(links.size(), writtenLinks.size()) << "connections between the original objects";
  for (size_t i = 0; i < links.size(); ++i) EXPECT_TRUE(SameRecord(*links[i], *writtenLinks[i], "Connections"));

  // ---- assimp's reading: the same scene with the change ----
  Assimp::Importer again;
  const aiScene* theirWritten = again.ReadFile(out, 0);
  ASSERT_NE(theirWritten, nullptr) << "assimp refuses the written " << out << ": " << again.GetErrorString();
  const AssimpSummary after = SummariseScene(theirWritten);
  EXPECT_EQ(after.nodes, before.nodes);
  EXPECT_EQ(after.faces, before.faces);
  EXPECT_EQ(after.vertices, before.vertices);
  EXPECT_EQ(after.uvChannels, before.uvChannels);
  EXPECT_EQ(after.materials, before.materials);
  ASSERT_EQ(after.uvs.size(), before.uvs.size());
  for (size_t m = 0; m < before.uvs.size(); ++m) EXPECT_TRUE(after.uvs[m] == before.uvs[m]) << "the UV layout of mesh " << m;
  // The blend shapes: the original's, and the new one.
  ASSERT_EQ(after.animMeshes.size(), before.animMeshes.size());
  size_t newShapes = 0;
  for (size_t m = 0; m < before.animMeshes.size(); ++m) {
    // One entry is erased for each original name, so repeated names are counted: {A, A} before and
    // {A, A, Corpus Check} after leaves just the new one.
    std::vector<std::string> added = after.animMeshes[m];
    for (const std::string& name : before.animMeshes[m])
      if (auto at = std::find(added.begin(), added.end(), name); at != added.end()) added.erase(at);
      else ADD_FAILURE() << "mesh " << m << " lost the blend shape " << name;
    for (const std::string& name : added) {
      EXPECT_NE(name.find(kMorph), std::string::npos) << "mesh " << m << " gained the blend shape " << name;
      ++newShapes;
    }
  }
  // At least one, not exactly one: assimp splits a geometry by material, so a single morph can
  // show up on several of its meshes.
  EXPECT_GE(newShapes, 1u) << "assimp sees no new blend shape";
  if (!changedMaterial.empty())
    for (unsigned m = 0; m < theirWritten->mNumMaterials; ++m) {
      aiString name;
      theirWritten->mMaterials[m]->Get(AI_MATKEY_NAME, name);
      if (changedMaterial != name.C_Str()) continue;
      float shininess = 0.0f;
      EXPECT_EQ(theirWritten->mMaterials[m]->Get(AI_MATKEY_SHININESS, shininess), aiReturn_SUCCESS);
      EXPECT_EQ(shininess, kExponent) << changedMaterial;
    }

  // ---- Our reading: the same objects, with the change ----
  objects_->RemoveAllObjects();
  io_->ImportFileByKind(out.c_str());
  const std::vector<ObjectSummary> reread = Summarise();
  // The morph was created last, so its name is expected at the end of the list.
  ours.front().morphs.push_back(kMorph);  // the first object is the morphed one
  ASSERT_EQ(reread.size(), ours.size()) << Warnings();
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_TRUE(reread[i] == ours[i]) << Shown(reread[i]) << "\nagainst\n" << Shown(ours[i]);
  objects = Meshes();
  ASSERT_FALSE(objects.empty());
  QTV_Morph* morph = MorphOf(objects.front(), kMorph);
  ASSERT_NE(morph, nullptr);
  objects.front()->GetMesh()->GetMorphContainer().BeginUsingMorph(morph);
  EXPECT_NEAR(morph->GetVertex(0)[1], kLift, 1e-5);
  objects.front()->GetMesh()->GetMorphContainer().EndUsingMorph(morph);
  if (!changedMaterial.empty()) {
    // Guards against a loop that finds no material of that name and so checks nothing.
    bool seen = false;
    for (QTV_Object* object : objects)
      for (int32_t i = 0; i < object->GetMesh()->GetMaterialContainer().GetMaterialListCount(); ++i)
        if (QTV_Material* material = object->GetMesh()->GetMaterialContainer().GetMaterialAt(i);
            changedMaterial == material->GetName().c_str()) {
          // The exponent 128 has to come back as 0.7, within rounding.
          EXPECT_NEAR(material->Glossy->Strength, kGlossy, 1e-5) << object->GetName().c_str();
          seen = true;
        }
    EXPECT_TRUE(seen) << changedMaterial;
  }
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique.
// "embedded_ascii/box.FBX" with true becomes "embedded_ascii_box_FBX_ascii". The cast is needed
// because isalnum is undefined for negative char values.
std::string CaseName(const testing::TestParamInfo<std::tuple<const char*, bool>>& info) {
  std::string name = std::get<0>(info.param);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + (std::get<1>(info.param) ? "_ascii" : "_binary");
}

// Bool() supplies the ASCII flag, so the 19 files make 38 cases.
INSTANTIATE_TEST_SUITE_P(Corpus, FbxWriteBackCorpus, testing::Combine(testing::ValuesIn(kFiles), testing::Bool()),
                         CaseName);

}  // namespace
