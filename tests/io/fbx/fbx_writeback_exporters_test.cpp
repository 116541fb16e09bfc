// FBX write-back into scenes as other programs write them: Maya's
// namespaced nodes, 3ds Max instances, faces of more corners than a polygon
// holds, several UV sets, and textures of ASCII files written in binary.
// Each scene is imported as an opened file is, changed (or not), written back
// through the export and read again by assimp and by our importer.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxExchange.h"
#include "fbx/QTV_FbxScene.h"
#include "io/fbx/fbx_exporter_fixtures.h"
#include "io/fbx/fbx_record_compare.h"
#include "io/fbx/fbx_writeback_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "qtv_test_data.h"

namespace {

constexpr const char* kBinary = "FBX binary (*.fbx)";
constexpr const char* kAscii = "FBX ascii (*.fbx)";

// The nodes of an assimp scene that hold meshes, by name, with the number of
// blend shapes of their first mesh.
std::map<std::string, unsigned> AssimpMeshNodes(const aiScene* scene) {
  std::map<std::string, unsigned> nodes;
  std::vector<const aiNode*> stack{scene->mRootNode};
  while (!stack.empty()) {
    const aiNode* node = stack.back();
    stack.pop_back();
    if (node->mNumMeshes > 0) nodes[node->mName.C_Str()] = scene->mMeshes[node->mMeshes[0]]->mNumAnimMeshes;
    for (unsigned i = 0; i < node->mNumChildren; ++i) stack.push_back(node->mChildren[i]);
  }
  return nodes;
}

class FbxExportersWriteBack : public FbxWriteBackScene {
 protected:
  FbxExportersWriteBack() : FbxWriteBackScene("fbx_exporters_writeback") {}
  void SetUp() override {
    FbxWriteBackScene::SetUp();
    if (io_) io_->ImportMorphs = true;
  }
  QTV_Object* Named(const std::string& name) {
    for (QTV_Object* object : Meshes())
      if (name == object->GetName().c_str()) return object;
    return nullptr;
  }
  bool Export(const std::string& path, const char* format, bool inject = true) {
    QTV_FbxExchange exchange;
    exchange.SetWriterFormat(format);
    exchange.SetExportTextures(true);
    exchange.SetExportMorphs(true);
    exchange.SetUseTransparencyColorForExport(io_->UseTransparencyColor);
    exchange.SetInjectIntoOriginalFile(inject);
    return exchange.ExportToOriginalFile(path);
  }
  static QTV_FbxScene Reread(const std::string& path) {
    QTV_FbxScene scene;
    std::string error;
    EXPECT_TRUE(scene.document.Read(path, error)) << error;
    scene.Index();
    return scene;
  }
  static std::vector<const QTV_FbxNode*> Records(const QTV_FbxScene& scene, const char* record) {
    std::vector<const QTV_FbxNode*> list;
    if (const QTV_FbxNode* objects = scene.document.Root().Find("Objects"))
      for (const QTV_FbxNode& object : objects->children)
        if (object.name == record) list.push_back(&object);
    return list;
  }
  // The mesh nodes of a written scene (models with a mesh geometry).
  static std::vector<std::string> MeshNodes(const QTV_FbxScene& scene) {
    std::vector<std::string> names;
    for (const QTV_FbxNode* model : Records(scene, "Model"))
      if (!scene.ChildrenOf(model->properties[0].AsInt(), "Geometry", "Mesh").empty())
        names.push_back(QTV_FbxScene::NameOf(*model));
    return names;
  }
  static int64_t GeometryOf(const QTV_FbxScene& scene, int64_t model) {
    const auto geometries = scene.ChildrenOf(model, "Geometry", "Mesh");
    return geometries.empty() ? 0 : geometries.front().first;
  }
  // The blend channels' names on a geometry.
  static std::vector<std::string> Channels(const QTV_FbxScene& scene, int64_t geometry) {
    std::vector<std::string> names;
    for (const auto& [deformer, node] : scene.ChildrenOf(geometry, "Deformer", "BlendShape"))
      for (const auto& [channel, record] : scene.ChildrenOf(deformer, "Deformer", "BlendShapeChannel"))
        names.push_back(QTV_FbxScene::NameOf(*record));
    return names;
  }
  static void AddMorph(QTV_Object* object, const char* name, float lift) {
    QTV_MeshMorphContainer& morphs = object->GetMesh()->GetMorphContainer();
    QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
    morph->SetName("%s", name);
    morphs.BeginUsingMorph(morph);
    morph->GetVertex(0)[1] = lift;
    morph->MarkDeltasChanged();
    morphs.EndUsingMorph(morph);
  }
  bool Messaged(const std::string& text) const {
    for (const std::string& m : log_.messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Messages() const {
    std::string all;
    for (const std::string& m : log_.messages) all += m + "\n";
    return all;
  }
};

// ---- Maya's namespaces ----

// Maya writes "Namespace:Node"; the objects are called "Namespace_Node". Each
// goes back into its own node (and its material into the file's), whether it
// changed, and whatever it is called now: the scene keeps two mesh nodes and
// one material, for assimp and for our importer.
TEST_F(FbxExportersWriteBack, NamespacedNodesAreWrittenIntoTheirOwnNodes) {
  const std::string original = WriteFile("slime.fbx", fbx_fixtures::MayaNamespaces());
  std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), root_ + "/slime.png");
  struct Case {
    const char* what;
    const char* format;
    bool glossy, rename;
  } const cases[] = {
      {"unchanged, binary", kBinary, false, false}, {"unchanged, ASCII", kAscii, false, false},
      {"glossier, binary", kBinary, true, false},   {"glossier, ASCII", kAscii, true, false},
      {"renamed, binary", kBinary, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    log_.warnings.clear();
    ASSERT_TRUE(io_->ImportFbxFile(original.c_str())) << Warnings();
    ASSERT_EQ(Meshes().size(), 2u);
    QTV_Object* body = Named("Slime_002_Body");
    ASSERT_NE(body, nullptr) << "the object's name is the node's as object names are kept";
    ASSERT_NE(Named("Slime_002_Eyes"), nullptr);
    if (c.glossy) body->GetMesh()->GetMaterialContainer().GetMaterialAt(0)->Glossy->Strength = 0.8f;
    if (c.rename) body->SetName("Slime body");
    const std::string out = root_ + "/written.fbx";
    ASSERT_TRUE(Export(out, c.format)) << Warnings();
    EXPECT_FALSE(WarnedWith("Did not find a match")) << Warnings();
    EXPECT_FALSE(WarnedWith("Could not find a match for the material")) << Warnings();

    const QTV_FbxScene written = Reread(out);
    EXPECT_EQ(MeshNodes(written), (std::vector<std::string>{"Slime_002:Body", "Slime_002:Eyes"}));
    EXPECT_EQ(Records(written, "Geometry").size(), 2u);
    ASSERT_EQ(Records(written, "Material").size(), 1u);
    std::vector<double> exponent;
    ASSERT_TRUE(QTV_FbxScene::Property(*Records(written, "Material")[0], "ShininessExponent", exponent));
    EXPECT_EQ(exponent[0], c.glossy ? 256.0 : 20.0);

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(out, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    const auto nodes = AssimpMeshNodes(scene);
    EXPECT_EQ(nodes.size(), 2u);
    EXPECT_TRUE(nodes.count("Slime_002:Body") && nodes.count("Slime_002:Eyes"));
    EXPECT_EQ(scene->mNumMaterials, 1u);

    Clear();
    ASSERT_TRUE(io_->ImportFbxFile(out.c_str())) << Warnings();
    EXPECT_EQ(Meshes().size(), 2u);
  }
}

// ---- Textures of an ASCII original written in binary ----

// Maya's ASCII files give a texture's placement as "ModelUVTranslation: 0,0";
// written back in binary, the texture must still be one that other readers
// take: assimp finds the texture on the written material as on the original,
// the picture beside the file or not, and the material keeps the file's own
// texture on its diffuse colour.
TEST_F(FbxExportersWriteBack, AWrittenMaterialKeepsItsTextureForOtherReaders) {
  const std::string original = WriteFile("slime.fbx", fbx_fixtures::MayaNamespaces());
  // The diffuse texture assimp finds on the material `material` of a file.
  const auto textureOf = [](const std::string& path, const char* material = "Slime_002:lambert2") {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    std::string file;
    for (unsigned m = 0; scene && m < scene->mNumMaterials; ++m) {
      aiString name, texture;
      scene->mMaterials[m]->Get(AI_MATKEY_NAME, name);
      if (std::string(name.C_Str()) == material &&
          scene->mMaterials[m]->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == aiReturn_SUCCESS)
        file = texture.C_Str();
    }
    return file;
  };
  ASSERT_NE(textureOf(original), "");
  struct Case {
    const char* what;
    const char* format;
    bool picture;
  } const cases[] = {{"binary, picture beside", kBinary, true},
                     {"ASCII, picture beside", kAscii, true},
                     {"binary, no picture", kBinary, false},
                     {"ASCII, no picture", kAscii, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    std::filesystem::remove(root_ + "/slime.png");
    if (c.picture) std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), root_ + "/slime.png");
    ASSERT_TRUE(io_->ImportFbxFile(original.c_str())) << Warnings();
    const std::string out = root_ + "/written.fbx";
    ASSERT_TRUE(Export(out, c.format)) << Warnings();
    EXPECT_NE(textureOf(out), "") << "assimp finds no texture on the written material";
    const QTV_FbxScene written = Reread(out);
    EXPECT_EQ(written.Linked(3001, "DiffuseColor"), std::vector<int64_t>{4001});
    // A plain export of the textured object has one as well (on its
    // material as the program names it).
    if (c.picture) {
      ASSERT_TRUE(Export(root_ + "/plain.fbx", c.format, false)) << Warnings();
      EXPECT_NE(textureOf(root_ + "/plain.fbx", "Slime_002_lambert2"), "");
    }
  }
}

// ---- Instances ----

// Three nodes of 3ds Max use one geometry; the program holds three objects.
// A morph added to some of them reaches only those: objects that changed
// the geometry alike share a geometry still (the file's, when every node
// changed it alike, or when no node is left unchanged), the others get one of
// their own; the export says which it did. assimp and our importer see the
// blend shape on the changed nodes only.
TEST_F(FbxExportersWriteBack, AChangeToOneInstanceReachesOnlyThatNode) {
  const std::string original = WriteFile("instances.fbx", fbx_fixtures::MaxInstances(3));
  const QTV_FbxScene before = Reread(original);
  struct Case {
    const char* what;
    std::vector<float> lift;  // the morph "Grow" of each object: 0 for none
    const char* format;
    std::vector<int> geometry;  // which written geometry each node has: 0 the file's, 1 and on the copies in order
    const char* message;
    int uvObject = -1;  // the object whose first texture coordinate moves
  } const cases[] = {
      {"one object", {0.5f, 0, 0}, kBinary, {1, 0, 0}, "'Box001' shared its mesh with other nodes"},
      {"one object, ASCII", {0, 0, 0.5f}, kAscii, {0, 0, 1}, "'Box003' shared its mesh with other nodes"},
      {"two alike", {0.5f, 0.5f, 0}, kBinary, {1, 1, 0}, "'Box001' and 'Box002' shared their mesh"},
      {"all alike", {0.5f, 0.5f, 0.5f}, kBinary, {0, 0, 0}, "the change is written once"},
      {"all changed, two ways", {0.5f, 0.5f, 0.25f}, kBinary, {0, 0, 1}, "'Box003' shared its mesh"},
      {"a UV layout", {0, 0, 0}, kBinary, {0, 1, 0}, "'Box002' shared its mesh", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    log_.messages.clear();
    ASSERT_TRUE(io_->ImportFbxFile(original.c_str())) << Warnings();
    const std::vector<QTV_Object*> boxes = Meshes();
    ASSERT_EQ(boxes.size(), 3u);
    for (size_t i = 0; i < boxes.size(); ++i)
      if (c.lift[i] != 0) AddMorph(boxes[i], "Grow", c.lift[i]);
    if (c.uvObject >= 0) boxes[c.uvObject]->GetMesh()->GetTextureVertices().GetData()[0] = 0.375f;
    const std::string out = root_ + "/written.fbx";
    ASSERT_TRUE(Export(out, c.format)) << Warnings();
    EXPECT_TRUE(Messaged(c.message)) << Messages();
    EXPECT_FALSE(WarnedWith("Did not find a match")) << Warnings();

    const QTV_FbxScene written = Reread(out);
    EXPECT_EQ(MeshNodes(written), (std::vector<std::string>{"Box001", "Box002", "Box003"}));
    std::vector<int64_t> copies;
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const int64_t geometry = GeometryOf(written, 1001 + i);
      if (c.geometry[i] == 0) {
        EXPECT_EQ(geometry, 2001);
      } else {
        EXPECT_NE(geometry, 2001);
        if (copies.size() < static_cast<size_t>(c.geometry[i])) copies.push_back(geometry);
        EXPECT_EQ(geometry, copies[c.geometry[i] - 1]);
      }
      EXPECT_EQ(Channels(written, geometry), c.lift[i] != 0 ? std::vector<std::string>{"Grow"} : std::vector<std::string>{});
      EXPECT_EQ(static_cast<bool>(fbx_compare::SameRecord(
                    *QTV_FbxScene::Elements(*written.Object(geometry), "LayerElementUV")[0],
                    *QTV_FbxScene::Elements(*before.Object(2001), "LayerElementUV")[0], "")),
                i != c.uvObject)
          << "the UV layout";
    }
    std::set<int> morphed;  // the geometries with the channel, each with its shape
    for (int i = 0; i < 3; ++i)
      if (c.lift[i] != 0) morphed.insert(c.geometry[i]);
    EXPECT_EQ(Records(written, "Geometry").size(), 1 + copies.size() + morphed.size()) << "the geometries and the shapes";

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(out, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    const auto nodes = AssimpMeshNodes(scene);
    ASSERT_EQ(nodes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const std::string name = "Box00" + std::to_string(i + 1);
      ASSERT_TRUE(nodes.count(name)) << name;
      EXPECT_EQ(nodes.at(name), c.lift[i] != 0 ? 1u : 0u) << name;
    }

    Clear();
    ASSERT_TRUE(io_->ImportFbxFile(out.c_str())) << Warnings();
    const std::vector<QTV_Object*> again = Meshes();
    ASSERT_EQ(again.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(MorphOf(again[i], "Grow") != nullptr, c.lift[i] != 0) << i;
  }
}

// ---- Files the import changed on the way in ----

// The import takes the object as it makes it of `path`: when it does not
// (`taken` false: a face it does not cut, a UV set it does not take), from
// `form`, the scene as the import makes it, which the object then names as
// its original file.
class FbxImportedForms : public FbxExportersWriteBack {
 protected:
  template <class Taken>
  QTV_Object* ImportAsTheImportMakesIt(const std::string& path, const std::string& form, Taken taken) {
    Clear();
    EXPECT_TRUE(io_->ImportFbxFile(path.c_str())) << Warnings();
    if (Meshes().size() == 1 && taken(Meshes()[0])) return Meshes()[0];
    Clear();
    const std::string made = WriteFile("as_imported.fbx", form);
    EXPECT_TRUE(io_->ImportFbxFile(made.c_str())) << Warnings();
    if (Meshes().size() != 1) return nullptr;
    Meshes()[0]->SetCustomPropertyString("ORIGINAL_FBX_FILE", path.c_str(), 0);
    return Meshes()[0];
  }
};

// A disc of 1,200 corners between a quad and a triangle: the import cuts the
// disc into pieces a polygon holds. Written back unchanged the file keeps its
// face records and its one node; a changed texture coordinate of the disc
// reaches the disc's corner in the file.
TEST_F(FbxImportedForms, AFaceCutIntoPiecesGoesBackAsTheFilesFace) {
  constexpr int kSides = 1200;
  const std::string original = WriteFile("disc.fbx", fbx_fixtures::Disc(kSides, 0));
  const QTV_FbxScene before = Reread(original);
  Assimp::Importer theirs;
  const aiScene* theirScene = theirs.ReadFile(original, 0);
  ASSERT_NE(theirScene, nullptr) << theirs.GetErrorString();
  ASSERT_EQ(theirScene->mNumMeshes, 1u);
  const unsigned faces = theirScene->mMeshes[0]->mNumFaces;
  struct Case {
    const char* what;
    int pieces;  // the most corners of a piece, as the import may cut
    bool changeUV;
    const char* format;
  } const cases[] = {{"unchanged", 999, false, kBinary},
                     {"unchanged, smaller pieces, ASCII", 400, false, kAscii},
                     {"a texture coordinate changed", 999, true, kBinary},
                     {"a texture coordinate changed, smaller pieces", 400, true, kAscii}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.warnings.clear();
    QTV_Object* disc = ImportAsTheImportMakesIt(original, fbx_fixtures::Disc(kSides, c.pieces),
                                                [](QTV_Object* o) { return o->GetMesh()->GetPolygonCount() > 3; });
    ASSERT_NE(disc, nullptr);
    ASSERT_GT(disc->GetMesh()->GetPolygonCount(), 3);
    if (c.changeUV) disc->GetMesh()->GetTextureVertices().GetData()[2 * 7] = 0.125f;  // the disc's corner 7
    const std::string out = root_ + "/written.fbx";
    ASSERT_TRUE(Export(out, c.format)) << Warnings();
    EXPECT_FALSE(WarnedWith("no longer has the vertices and polygons")) << Warnings();
    EXPECT_FALSE(WarnedWith("Did not find a match")) << Warnings();

    const QTV_FbxScene written = Reread(out);
    EXPECT_EQ(MeshNodes(written), std::vector<std::string>{"Disc"});
    ASSERT_NE(written.Object(2001), nullptr);
    if (!c.changeUV) {
      EXPECT_TRUE(fbx_compare::SameRecord(*written.Object(2001), *before.Object(2001), ""));
    } else {
      EXPECT_TRUE(fbx_compare::SameRecord(*written.Object(2001)->Find("PolygonVertexIndex"),
                             *before.Object(2001)->Find("PolygonVertexIndex"), ""));
      const auto sets = QTV_FbxScene::Elements(*written.Object(2001), "LayerElementUV");
      ASSERT_EQ(sets.size(), 1u);
      std::vector<double> uv;
      std::vector<int64_t> index, corners;
      QTV_FbxScene::Doubles(*sets[0], "UV", uv);
      QTV_FbxScene::Ints(*sets[0], "UVIndex", index);
      QTV_FbxScene::Ints(*written.Object(2001), "PolygonVertexIndex", corners);
      ASSERT_EQ(index.size(), corners.size());
      // The disc's corner 7 is the file's corner 4 + 7.
      ASSERT_LT(static_cast<size_t>(2 * index[4 + 7]), uv.size());
      EXPECT_FLOAT_EQ(static_cast<float>(uv[2 * index[4 + 7]]), 0.125f);
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(out, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, faces);
  }
}

// A box with a second UV set (a lightmap): the import takes one set (the
// first, or the one the material's texture names); written back, the others
// stay as they were, and a changed layout goes into the set it came from,
// under its own name.
TEST_F(FbxImportedForms, FurtherUVSetsStayAsTheyWere) {
  struct Case {
    const char* what;
    std::vector<std::string> sets;
    std::string textured;
    size_t used;
    bool change;
    const char* format;
    bool recorded = false;  // the object records the set it took (as the import does)
  } const cases[] = {
      {"unchanged", {"map1", "lightmap"}, "map1", 0, false, kBinary},
      {"changed", {"map1", "lightmap"}, "map1", 0, true, kBinary},
      {"changed, ASCII", {"map1", "lightmap"}, "map1", 0, true, kAscii},
      {"the texture's set changed", {"map1", "detail"}, "detail", 1, true, kBinary},
      {"the recorded set changed", {"map1", "lightmap"}, "map1", 1, true, kBinary, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.warnings.clear();
    const std::string original = WriteFile("uvsets.fbx", fbx_fixtures::BoxWithUVSets(c.sets, c.textured));
    const QTV_FbxScene before = Reread(original);
    const auto beforeSets = QTV_FbxScene::Elements(*before.Object(2001), "LayerElementUV");
    ASSERT_EQ(beforeSets.size(), c.sets.size());
    QTV_Object* box = ImportAsTheImportMakesIt(original, fbx_fixtures::BoxWithUVSets(c.sets, c.textured, c.used),
                                               [](QTV_Object* o) { return o->GetMesh()->GetTextureVertexCount() > 0; });
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetMesh()->GetTextureVertexCount(), 14);
    if (c.recorded) box->SetCustomPropertyString("ORIGINAL_FBX_UV_SET", std::to_string(c.used).c_str(), 0);
    if (c.change) box->GetMesh()->GetTextureVertices().GetData()[0] = 0.375f;
    const std::string out = root_ + "/written.fbx";
    ASSERT_TRUE(Export(out, c.format)) << Warnings();
    const QTV_FbxScene written = Reread(out);
    EXPECT_EQ(MeshNodes(written), std::vector<std::string>{"Box"});
    const QTV_FbxNode* geometry = written.Object(2001);
    ASSERT_NE(geometry, nullptr);
    if (!c.change) {
      EXPECT_TRUE(fbx_compare::SameRecord(*geometry, *before.Object(2001), ""));
    } else {
      const auto sets = QTV_FbxScene::Elements(*geometry, "LayerElementUV");
      ASSERT_EQ(sets.size(), c.sets.size());
      for (size_t s = 0; s < sets.size(); ++s) {
        SCOPED_TRACE(c.sets[s]);
        EXPECT_EQ(QTV_FbxScene::Text(*sets[s], "Name"), c.sets[s]);
        if (s != c.used) {
          EXPECT_TRUE(fbx_compare::SameRecord(*sets[s], *beforeSets[s], ""));
          continue;
        }
        std::vector<double> uv;
        QTV_FbxScene::Doubles(*sets[s], "UV", uv);
        ASSERT_FALSE(uv.empty());
        EXPECT_EQ(uv[0], 0.375);
      }
      for (const char* layer : {"Layer"})
        for (size_t i = 0, j = 0; i < geometry->children.size(); ++i)
          if (geometry->children[i].name == layer) {
            while (j < before.Object(2001)->children.size() && before.Object(2001)->children[j].name != layer) ++j;
            ASSERT_LT(j, before.Object(2001)->children.size());
            EXPECT_TRUE(fbx_compare::SameRecord(geometry->children[i], before.Object(2001)->children[j++], ""));
          }
    }
    Assimp::Importer theirs, again;
    const aiScene* theirOriginal = theirs.ReadFile(original, 0);
    const aiScene* theirWritten = again.ReadFile(out, 0);
    ASSERT_NE(theirOriginal, nullptr) << theirs.GetErrorString();
    ASSERT_NE(theirWritten, nullptr) << again.GetErrorString();
    ASSERT_EQ(theirWritten->mNumMeshes, 1u);
    EXPECT_EQ(theirWritten->mMeshes[0]->GetNumUVChannels(), theirOriginal->mMeshes[0]->GetNumUVChannels());
    EXPECT_EQ(theirWritten->mMeshes[0]->GetNumUVChannels(), 2u);
  }
}

}  // namespace
