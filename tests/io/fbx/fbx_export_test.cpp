// FBX export: the box fixture imported, changed and written back into its
// own scene, and new scenes of the project's objects.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxExchange.h"
#include "fbx/QTV_FbxScene.h"
#include "io/fbx/fbx_record_compare.h"
#include "io/fbx/fbx_writeback_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "qtv_os_script.h"
#include "qtv_test_data.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

testing::AssertionResult SameRecord(const QTV_FbxNode& a, const QTV_FbxNode& b) {
  return fbx_compare::SameRecord(a, b, "");
}

class FbxExportScene : public FbxWriteBackScene {
 protected:
  FbxExportScene() : FbxWriteBackScene("fbx_export") {}

  // The box fixture copied into the test's folder and imported from there.
  QTV_Object* ImportBox(const std::string& name = "box.fbx") {
    original_ = WriteFile(name, ReadAll(QTV_TestDataFile("/models/fbx/box.fbx")));
    io_->ImportMorphs = true;
    EXPECT_TRUE(io_->ImportFbxFile(original_.c_str())) << Warnings();
    return box();
  }
  QTV_Object* box() {
    const std::vector<QTV_Object*> meshes = Meshes();
    return meshes.empty() ? nullptr : meshes.front();
  }
  static void SetDelta(QTV_Object* object, const char* name, int vertex, float x, float y, float z) {
    QTV_Mesh* mesh = object->GetMesh();
    QTV_Morph* morph = MorphOf(object, name);
    ASSERT_NE(morph, nullptr);
    mesh->GetMorphContainer().BeginUsingMorph(morph);
    float* d = morph->GetVertex(vertex);
    d[0] = x, d[1] = y, d[2] = z;
    mesh->GetMorphContainer().EndUsingMorph(morph);
  }
  bool Export(const std::string& path, bool inject = true, bool textures = true, const std::string& format = "") {
    QTV_FbxExchange exchange;
    exchange.SetWriterFormat(format);
    exchange.SetExportTextures(textures);
    exchange.SetExportMorphs(true);
    exchange.SetUseTransparencyColorForExport(transparencyColour_);
    exchange.SetInjectIntoOriginalFile(inject);
    return exchange.ExportToOriginalFile(path);
  }
  // The written file read back as a scene.
  QTV_FbxScene Reread(const std::string& path) {
    QTV_FbxScene scene;
    std::string error;
    EXPECT_TRUE(scene.document.Read(path, error)) << error;
    scene.Index();
    return scene;
  }
  static const QTV_FbxNode* Named(const QTV_FbxScene& scene, const char* record, const std::string& name,
                                  int64_t* id = nullptr) {
    const QTV_FbxNode* objects = scene.document.Root().Find("Objects");
    for (const QTV_FbxNode& object : objects->children)
      if (object.name == record && QTV_FbxScene::NameOf(object) == name) {
        if (id) *id = object.properties[0].AsInt();
        return &object;
      }
    return nullptr;
  }
  static double PropertyValue(const QTV_FbxNode& object, const char* name, size_t index = 0) {
    std::vector<double> values;
    EXPECT_TRUE(QTV_FbxScene::Property(object, name, values)) << name;
    return index < values.size() ? values[index] : -1.0;
  }

  // The box fixture with a second mesh node "Box" (model 41, geometry 31, a
  // copy of geometry 30) as the last child of the scene's root.
  static std::string TwoBoxes(std::string text) {
    const size_t from = text.find("\tGeometry: 30,"), to = text.find("\tModel: 40,");
    std::string second = text.substr(from, to - from);
    second = Replaced(second, "Geometry: 30,", "Geometry: 31,");
    text = Replaced(text, "\tNodeAttribute: 10,",
                    second + "\tModel: 41, \"Model::Box\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n\tNodeAttribute: 10,");
    return Replaced(text, "\tC: \"OO\",90,80", "\tC: \"OO\",90,80\n\tC: \"OO\",41,0\n\tC: \"OO\",31,41");
  }
  static std::vector<double> UVsOf(const QTV_FbxScene& scene, int64_t geometry) {
    std::vector<double> uvs;
    const auto sets = QTV_FbxScene::Elements(*scene.Object(geometry), "LayerElementUV");
    if (!sets.empty()) QTV_FbxScene::Doubles(*sets[0], "UV", uvs);
    return uvs;
  }

  std::string original_;
  bool transparencyColour_ = false;
};

TEST_F(FbxExportScene, ChangesAreWrittenIntoTheOriginalSceneAndTheRestIsKept) {
  QTV_Object* object = ImportBox();
  ASSERT_NE(object, nullptr);
  object->GetMesh()->GetMaterialContainer().GetMaterialAt(0)->Glossy->Strength = 1.0f;
  SetDelta(object, "Lift", 0, 0, 0, 2);
  const std::string out = root_ + "/out.fbx";
  ASSERT_TRUE(Export(out, true, true)) << Warnings();

  QTV_FbxScene written = Reread(out);
  QTV_FbxScene before = Reread(original_);
  // What the program does not edit is as it was: the unknown record, the
  // skeleton node and its attribute with every property and nested record,
  // and the skeleton node's place in the tree.
  for (const char* record : {"Ternvale_Custom", "Objects", "Connections"})
    ASSERT_NE(written.document.Root().Find(record), nullptr) << record;
  EXPECT_TRUE(
      SameRecord(*written.document.Root().Find("Ternvale_Custom"), *before.document.Root().Find("Ternvale_Custom")));
  int64_t root = 0, rootBefore = 0;
  for (const char* record : {"Model", "NodeAttribute"}) {
    SCOPED_TRACE(record);
    const QTV_FbxNode* kept = Named(written, record, "Root", &root);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(SameRecord(*kept, *Named(before, record, "Root", &rootBefore)));
  }
  EXPECT_EQ(written.Children(root), before.Children(rootBefore));
  EXPECT_EQ(written.Children(0), before.Children(0));
  // One texture set, "UVMap", by corner through indices.
  const QTV_FbxNode* geometry = Named(written, "Geometry", "Box");
  ASSERT_NE(geometry, nullptr);
  const auto sets = QTV_FbxScene::Elements(*geometry, "LayerElementUV");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(QTV_FbxScene::Text(*sets[0], "Name"), "UVMap");
  EXPECT_EQ(QTV_FbxScene::Text(*sets[0], "ReferenceInformationType"), "IndexToDirect");
  std::vector<int64_t> uvIndex;
  ASSERT_TRUE(QTV_FbxScene::Ints(*sets[0], "UVIndex", uvIndex));
  EXPECT_EQ(uvIndex, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 4, 8, 10, 11, 9, 10, 12, 13, 11, 1, 0, 4, 7}));
  const QTV_FbxNode* skin = Named(written, "Material", "Skin");
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(PropertyValue(*skin, "ShininessExponent"), 1024.0);
  // "Lift" holds one shape: base + (0, 0, 2) at point 0.
  int64_t lift = 0;
  ASSERT_NE(Named(written, "Deformer", "Lift", &lift), nullptr);
  const auto shapes = written.ChildrenOf(lift, "Geometry", "Shape");
  ASSERT_EQ(shapes.size(), 1u);
  std::vector<int64_t> indexes;
  std::vector<double> deltas;
  QTV_FbxScene::Ints(*shapes[0].second, "Indexes", indexes);
  QTV_FbxScene::Doubles(*shapes[0].second, "Vertices", deltas);
  EXPECT_EQ(indexes, (std::vector<int64_t>{0}));
  EXPECT_EQ(deltas, (std::vector<double>{0, 0, 2}));

  // Exported again without a change: the channel is left as it is.
  const std::string again = root_ + "/again.fbx";
  ASSERT_TRUE(Export(again, true, true));
  QTV_FbxScene unchanged = Reread(again);
  int64_t liftAgain = 0;
  ASSERT_NE(Named(unchanged, "Deformer", "Lift", &liftAgain), nullptr);
  // The original's shape (id 90) is still the one; it moved point 0 by 1, the morph now by 2: changed.
  EXPECT_EQ(unchanged.ChildrenOf(liftAgain, "Geometry", "Shape").size(), 1u);
}

TEST_F(FbxExportScene, UnchangedMorphsKeepTheirShapesAndPercent) {
  QTV_Object* object = ImportBox();
  ASSERT_NE(object, nullptr);
  MorphOf(object, "Lift")->Strength = 0.9f;  // the strength alone does not count as a change
  const std::string out = root_ + "/out.fbx";
  ASSERT_TRUE(Export(out));
  QTV_FbxScene written = Reread(out);
  int64_t lift = 0;
  const QTV_FbxNode* channel = Named(written, "Deformer", "Lift", &lift);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->Find("DeformPercent")->properties[0].AsDouble(), 50.0);
  const auto shapes = written.ChildrenOf(lift, "Geometry", "Shape");
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].first, 90);
}

// A renamed object goes back into the node it came from, which keeps its
// name; without the record of its node (a project of an older version) an
// object whose name no mesh node has exactly (letter case counts) gets a
// node of its own, and the original node is left as it was.
TEST_F(FbxExportScene, ARenamedObjectKeepsItsNode) {
  QTV_Object* object = ImportBox();
  ASSERT_NE(object, nullptr);
  const QTV_FbxScene before = Reread(original_);
  for (const bool recorded : {true, false})
    for (const char* name : {"Box2", "box", "BOX"}) {
      SCOPED_TRACE(name);
      SCOPED_TRACE(recorded ? "the node recorded" : "no record");
      log_.warnings.clear();
      if (!recorded) object->RemoveCustomProperty("ORIGINAL_FBX_NODE");
      object->SetName(name);
      object->GetMesh()->GetMaterialContainer().GetMaterialAt(0)->Glossy->Strength = 1.0f;
      const std::string out = root_ + "/out.fbx";
      ASSERT_TRUE(Export(out));
      EXPECT_EQ(WarnedWith(std::string("Did not find a match for the object '") + name + "'"), !recorded) << Warnings();
      QTV_FbxScene written = Reread(out);
      int64_t original = 0, model = 0;
      ASSERT_NE(Named(written, "Model", "Box", &original), nullptr) << "the original node stays";
      const auto geometries = written.ChildrenOf(original, "Geometry", "Mesh");
      ASSERT_EQ(geometries.size(), 1u);
      EXPECT_TRUE(SameRecord(*geometries[0].second, *Named(before, "Geometry", "Box")));
      EXPECT_EQ(PropertyValue(*Named(written, "Material", "Skin"), "ShininessExponent"), recorded ? 1024.0 : 32.0);
      if (recorded) {
        EXPECT_EQ(Named(written, "Model", name), nullptr) << "no new node";
        EXPECT_EQ(written.ChildrenOf(original, "Material", "").size(), 1u);
        continue;
      }
      ASSERT_NE(Named(written, "Model", name, &model), nullptr);
      const auto made = written.ChildrenOf(model, "Geometry", "Mesh");
      ASSERT_EQ(made.size(), 1u);
      std::vector<double> points;
      ASSERT_TRUE(QTV_FbxScene::Doubles(*made[0].second, "Vertices", points));
      EXPECT_EQ(points.size(), 24u);
      EXPECT_EQ(written.ChildrenOf(model, "Material", "").size(), 1u);
    }
}

// Of two mesh nodes of the object's name the first in the tree (depth first,
// in connection order) takes the changes: here the one under "Root", though
// the other is a child of the scene's root and comes first among the objects.
TEST_F(FbxExportScene, OfTwoMeshNodesOfOneNameTheFirstInTheTreeIsWritten) {
  QTV_Object* object = ImportBox();
  ASSERT_NE(object, nullptr);
  std::string text = ReadAll(original_);
  text = Replaced(text, "\t\t\tName: \"UVMap\"", "\t\t\tName: \"FromFile\"");
  const size_t from = text.find("\tGeometry: 30,"), to = text.find("\tModel: 40,");
  std::string second = text.substr(from, to - from);
  second = Replaced(second, "Geometry: 30,", "Geometry: 31,");
  text = Replaced(text, "\tNodeAttribute: 10,",
                  second + "\tModel: 41, \"Model::Box\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n\tNodeAttribute: 10,");
  text = Replaced(text, "\tC: \"OO\",90,80", "\tC: \"OO\",90,80\n\tC: \"OO\",41,0\n\tC: \"OO\",31,41");
  WriteFile("box.fbx", text);
  const QTV_FbxScene before = Reread(original_);
  ASSERT_NE(before.Object(41), nullptr);
  object->RemoveCustomProperty("ORIGINAL_FBX_NODE");  // found by its name
  object->GetMesh()->GetTextureVertices().GetData()[0] = 0.125f;  // a layout that differs from the file's

  const std::string out = root_ + "/out.fbx";
  ASSERT_TRUE(Export(out)) << Warnings();
  EXPECT_FALSE(WarnedWith("Did not find a match")) << Warnings();
  QTV_FbxScene written = Reread(out);
  ASSERT_NE(written.Object(30), nullptr);
  const auto sets = QTV_FbxScene::Elements(*written.Object(30), "LayerElementUV");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(QTV_FbxScene::Text(*sets[0], "Name"), "UVMap");
  ASSERT_NE(written.Object(31), nullptr);
  EXPECT_TRUE(SameRecord(*written.Object(31), *before.Object(31)));
  EXPECT_TRUE(SameRecord(*written.Object(41), *before.Object(41)));
  int boxes = 0;
  for (const QTV_FbxNode& o : written.document.Root().Find("Objects")->children)
    if (o.name == "Model" && QTV_FbxScene::NameOf(o) == "Box") ++boxes;
  EXPECT_EQ(boxes, 2) << "no new node";
}

// Two objects of one name each go into the node they were imported from,
// after a save and an open of the project as well; without that record the
// second finds the node of its name that the first did not take. A node
// whose counts are no longer the object's is not written.
TEST_F(FbxExportScene, ObjectsOfOneNameGoIntoTheirOwnNodes) {
  original_ = WriteFile("boxes.fbx", TwoBoxes(ReadAll(QTV_TestDataFile("/models/fbx/box.fbx"))));
  ASSERT_TRUE(io_->ImportFbxFile(original_.c_str())) << Warnings();
  ASSERT_EQ(Meshes().size(), 2u);
  EXPECT_EQ(Meshes()[0]->GetCustomPropertyString("ORIGINAL_FBX_NODE"), "40");
  EXPECT_EQ(Meshes()[1]->GetCustomPropertyString("ORIGINAL_FBX_NODE"), "41");
  const std::string project = root_ + "/boxes.tvp";
  ASSERT_TRUE(io_->SaveProjectToFile(project.c_str())) << Warnings();
  objects_->RemoveAllObjects();
  ASSERT_TRUE(io_->LoadProjectFromFile(project.c_str())) << Warnings();
  ASSERT_EQ(Meshes().size(), 2u);
  ASSERT_EQ(Meshes()[1]->GetCustomPropertyString("ORIGINAL_FBX_NODE"), "41") << "the record is saved with the project";
  const QTV_FbxScene before = Reread(original_);
  struct Case {
    const char* what;
    bool keepRecords;
  } const cases[] = {{"recorded nodes", true}, {"by name, each node once", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.warnings.clear();
    if (!c.keepRecords)
      for (QTV_Object* object : Meshes()) object->RemoveCustomProperty("ORIGINAL_FBX_NODE");
    // The second object's layout changes; the first one's stays the file's.
    Meshes()[1]->GetMesh()->GetTextureVertices().GetData()[0] = 0.125f;
    const std::string out = root_ + "/out.fbx";
    ASSERT_TRUE(Export(out)) << Warnings();
    EXPECT_FALSE(WarnedWith("Did not find a match")) << Warnings();
    QTV_FbxScene written = Reread(out);
    EXPECT_TRUE(SameRecord(*written.Object(30), *before.Object(30)));
    const std::vector<double> uvs = UVsOf(written, 31);
    ASSERT_FALSE(uvs.empty());
    EXPECT_EQ(uvs[0], 0.125);
    int boxes = 0;
    for (const QTV_FbxNode& o : written.document.Root().Find("Objects")->children)
      if (o.name == "Model" && QTV_FbxScene::NameOf(o) == "Box") ++boxes;
    EXPECT_EQ(boxes, 2) << "no new node";
  }
  // The second node holds one more control point in the file now: the
  // object is not written into it, but becomes a node of its own.
  WriteFile("boxes.fbx", Replaced(ReadAll(original_), "\tGeometry: 31, \"Geometry::Box\", \"Mesh\" {\n\t\tVertices: *24 {\n\t\t\ta: ",
                                  "\tGeometry: 31, \"Geometry::Box\", \"Mesh\" {\n\t\tVertices: *27 {\n\t\t\ta: 0,0,0,"));
  for (QTV_Object* object : Meshes()) object->SetCustomPropertyString("ORIGINAL_FBX_NODE", object == Meshes()[0] ? "40" : "41");
  log_.warnings.clear();
  const QTV_FbxScene changed = Reread(original_);
  const std::string out = root_ + "/out.fbx";
  ASSERT_TRUE(Export(out)) << Warnings();
  EXPECT_TRUE(WarnedWith("The object 'Box' no longer has the vertices and polygons of its node")) << Warnings();
  QTV_FbxScene written = Reread(out);
  EXPECT_TRUE(SameRecord(*written.Object(31), *changed.Object(31)));
  int boxes = 0;
  for (const QTV_FbxNode& o : written.document.Root().Find("Objects")->children)
    if (o.name == "Model" && QTV_FbxScene::NameOf(o) == "Box") ++boxes;
  EXPECT_EQ(boxes, 3);
}

// A material that several nodes share: the value one object changed is
// written, whatever the others hold; two objects that changed it
// differently leave the file's value, with a warning.
TEST_F(FbxExportScene, ASharedMaterialTakesTheChangeOfOneObject) {
  const std::string spider = "/usr/share/assimp/models/FBX/spider.fbx";
  ASSERT_TRUE(std::filesystem::exists(spider)) << "the package assimp-testmodels is not installed";
  original_ = WriteFile("spider.fbx", ReadAll(spider));
  ASSERT_TRUE(io_->ImportFbxFile(original_.c_str())) << Warnings();
  // The objects whose material is "BeinTex".
  std::vector<QTV_Material*> shared;
  std::vector<QTV_Object*> owners;
  for (QTV_Object* object : Meshes())
    for (int32_t i = 0; i < object->GetMesh()->GetMaterialContainer().GetMaterialListCount(); ++i)
      if (QTV_Material* m = object->GetMesh()->GetMaterialContainer().GetMaterialAt(i); std::string(m->GetName().c_str()) == "BeinTex") {
        shared.push_back(m);
        owners.push_back(object);
      }
  ASSERT_GE(shared.size(), 3u);
  const QTV_FbxScene before = Reread(original_);
  const QTV_FbxNode* file = Named(before, "Material", "BeinTex");
  ASSERT_NE(file, nullptr);
  const double exponent = PropertyValue(*file, "ShininessExponent");
  struct Case {
    size_t changed;  // which object changes it (the first, a middle one, the last)
    bool second;     // another one changes it to something else too
    double expected;
  } const cases[] = {{0, false, 1024.0}, {1, false, 1024.0}, {shared.size() - 1, false, 1024.0}, {0, true, exponent}};
  const float importedGlossy = shared[0]->Glossy->Strength;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed);
    log_.warnings.clear();
    for (QTV_Material* m : shared) m->Glossy->Strength = importedGlossy;
    shared[c.changed]->Glossy->Strength = 1.0f;
    if (c.second) shared[c.changed + 1]->Glossy->Strength = 0.5f;
    const std::string out = root_ + "/out.fbx";
    ASSERT_TRUE(Export(out)) << Warnings();
    QTV_FbxScene written = Reread(out);
    EXPECT_EQ(PropertyValue(*Named(written, "Material", "BeinTex"), "ShininessExponent"), c.expected);
    EXPECT_EQ(WarnedWith("changed the Glossy channel of the shared material 'BeinTex' differently"), c.second) << Warnings();
  }
}

// Exported without a change, the file's morphs and materials are as they
// were: no channel for the object's own empty morph, and an exponent below 2
// that no object touched stays.
TEST_F(FbxExportScene, AnUnchangedExportAddsNoMorphAndKeepsTheMaterials) {
  original_ = WriteFile("box.fbx", Replaced(ReadAll(QTV_TestDataFile("/models/fbx/box.fbx")),
                                            "P: \"ShininessExponent\", \"Number\", \"\", \"A\",32",
                                            "P: \"ShininessExponent\", \"Number\", \"\", \"A\",1.5"));
  ASSERT_TRUE(io_->ImportFbxFile(original_.c_str())) << Warnings();
  ASSERT_NE(box(), nullptr);
  ASSERT_NE(MorphOf(box(), "Default Morph"), nullptr);
  const QTV_FbxScene before = Reread(original_);
  for (const bool newScene : {false, true}) {
    SCOPED_TRACE(newScene ? "new scene" : "written back");
    const std::string out = root_ + "/out.fbx";
    ASSERT_TRUE(Export(out, !newScene)) << Warnings();
    QTV_FbxScene written = Reread(out);
    EXPECT_EQ(Named(written, "Deformer", "Default Morph"), nullptr);
    EXPECT_EQ(Named(written, "Geometry", "Default Morph"), nullptr);
    if (newScene) continue;
    EXPECT_TRUE(SameRecord(*written.document.Root().Find("Objects"), *before.document.Root().Find("Objects")));
    EXPECT_TRUE(SameRecord(*written.document.Root().Find("Connections"), *before.document.Root().Find("Connections")));
    EXPECT_EQ(PropertyValue(*Named(written, "Material", "Skin"), "ShininessExponent"), 1.5);
  }
}

// The reasons of a failed export reach the user's warning: the system's
// reason a file cannot be made, and why the original cannot be read.
TEST_F(FbxExportScene, AFailedExportSaysWhy) {
  ImportBox();
  ASSERT_FALSE(Export(root_ + "/no such folder/out.fbx"));
  EXPECT_TRUE(WarnedWith("Cannot create the file " + root_ + "/no such folder/out.fbx: ")) << Warnings();
  EXPECT_TRUE(WarnedWith("No such file or directory")) << Warnings();
  log_.warnings.clear();
  WriteFile("box.fbx", "; FBX 7.4.0 project file\nObjects: {\n\tModel: 40, \"Model::Box\"");
  const std::string out = root_ + "/out.fbx";
  ASSERT_FALSE(Export(out));
  EXPECT_TRUE(WarnedWith(original_)) << "the warning names the original: " << Warnings();
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A disk that fills up while the file is written (here: a file-size limit)
// gives the system's reason too, and leaves no file behind.
using FbxExportSceneDeathTest = FbxExportScene;
TEST_F(FbxExportSceneDeathTest, AFullDiskSaysWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ImportBox();
  const std::string out = root_ + "/full.fbx";
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 256;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
        const bool exported = Export(out, true, false);
        const bool said = WarnedWith("Cannot create the file " + out + ": ") && WarnedWith(std::strerror(EFBIG));
        if (exported || !said || std::filesystem::exists(out)) {
          std::fprintf(stderr, "answer %d, warnings:\n%s", exported, Warnings().c_str());
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(FbxExportScene, GlossAndTransparencyRules) {
  struct Case {
    float glossy;
    double exponent;
    bool colour;
    float transparency;
    double red, factor;
  } const cases[] = {
      {0.5f, 32.0, false, 0.25f, 1.0, 0.25}, {2.0f, 1024.0, false, 0.0f, 1.0, 0.0},
      {0.0f, 2.0, true, 0.0f, 0.0, 0.0},     {0.5f, 32.0, true, 1e-8f, 1e-8, 0.0},
      {0.5f, 32.0, true, 0.6f, 0.6, 1.0},
  };
  QTV_Object* object = ImportBox();
  ASSERT_NE(object, nullptr);
  QTV_Material* material = object->GetMesh()->GetMaterialContainer().GetMaterialAt(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glossy);
    SCOPED_TRACE(c.transparency);
    material->Glossy->Strength = c.glossy;
    material->Transparency->Strength = c.transparency;
    transparencyColour_ = c.colour;
    const std::string out = root_ + "/out.fbx";
    ASSERT_TRUE(Export(out));
    QTV_FbxScene written = Reread(out);
    const QTV_FbxNode* skin = Named(written, "Material", "Skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(PropertyValue(*skin, "ShininessExponent"), c.exponent);
    EXPECT_FLOAT_EQ(static_cast<float>(PropertyValue(*skin, "TransparentColor")), static_cast<float>(c.red));
    EXPECT_FLOAT_EQ(static_cast<float>(PropertyValue(*skin, "TransparencyFactor")), static_cast<float>(c.factor));
  }
}

TEST_F(FbxExportScene, ObjectsFromTwoFilesAskForTheOriginal) {
  ImportBox("first.fbx");
  const std::string second = WriteFile("second.fbx", ReadAll(QTV_TestDataFile("/models/fbx/box.fbx")));
  ASSERT_TRUE(io_->ImportFbxFile(second.c_str()));
  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Cancel});
  const std::string out = root_ + "/out.fbx";
  ASSERT_TRUE(Export(out));
  EXPECT_TRUE(WarnedWith("Project contains references to multiple FBX files")) << Warnings();
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_NE(script.Boxes()[0].text.find("Please locate the original FBX file"), std::string::npos);
  // Cancel: a new scene of both objects.
  QTV_FbxScene written = Reread(out);
  int boxes = 0;
  for (const QTV_FbxNode& o : written.document.Root().Find("Objects")->children)
    if (o.name == "Model" && QTV_FbxScene::NameOf(o) == "Box") ++boxes;
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(Named(written, "Model", "Root"), nullptr);
}

TEST_F(FbxExportScene, TexturesAreSavedBesideTheExportOncePerProperty) {
  const std::string texture = QTV_TestDataFile("/models/spot/spot_texture.png");
  original_ = WriteFile("box.fbx", [&] {
    std::string text = ReadAll(QTV_TestDataFile("/models/fbx/box.fbx"));
    const std::string from = "FileName: \"skin.png\"";
    text.replace(text.find(from), from.size(), "FileName: \"" + texture + "\"");
    return text;
  }());
  ASSERT_TRUE(io_->ImportFbxFile(original_.c_str())) << Warnings();
  const std::string out = root_ + "/export/out.fbx";
  std::filesystem::create_directories(root_ + "/export");
  ASSERT_TRUE(Export(out));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/export/Textures/spot_texture.png")) << Warnings();
  ASSERT_TRUE(Export(out));  // twice: still one texture on the property
  QTV_FbxScene written = Reread(out);
  int64_t skin = 0;
  ASSERT_NE(Named(written, "Material", "Skin", &skin), nullptr);
  const auto& linked = written.Linked(skin, "DiffuseColor");
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(QTV_FbxScene::Text(*written.Object(linked[0]), "FileName"), root_ + "/export/Textures/spot_texture.png");
  objects_->RemoveAllObjects();
  QTV_GetMapManager()->DeleteAllMapSources();
}

TEST_F(FbxExportScene, AMapThatCannotBeSavedKeepsItsFile) {
  ImportBox();
  QTV_MaterialMapSource* map = io_->ImportImageMap(QTV_TestDataFile("/models/spot/spot_texture.png").c_str());
  ASSERT_NE(map, nullptr);
  map->SetName("%s", "..");  // no file name of the texture folder
  const std::string before = map->GetMapFileName();
  ASSERT_TRUE(Export(root_ + "/out.fbx"));
  EXPECT_TRUE(WarnedWith("Could not save the file '")) << Warnings();
  EXPECT_EQ(map->GetMapFileName(), before);
  objects_->RemoveAllObjects();
  QTV_GetMapManager()->DeleteAllMapSources();
}

TEST_F(FbxExportScene, NewScenesInBothFormatsAreReadByAnotherReader) {
  io_->ImportFileByKind(QTV_TestDataFile("/models/spot/spot_quadrangulated.obj").c_str());
  QTV_Object* spot = box();
  ASSERT_NE(spot, nullptr);
  std::vector<std::string> formats;
  QTV_FbxExchange::ListWriterFormats(formats);
  ASSERT_EQ(formats, (std::vector<std::string>{"FBX binary (*.fbx)", "FBX ascii (*.fbx)"}));
  // A few polygons' corners: position and texture coordinate.
  struct Corner {
    float position[3], uv[2];
  };
  const int polygons[] = {0, 1, 1463, 2927};
  std::vector<std::vector<Corner>> expected;
  {
    QTV_Mesh* mesh = spot->GetMesh();
    ASSERT_EQ(mesh->GetPolygonCount(), 2928);
    ASSERT_GT(mesh->GetTextureVertexCount(), 0);
    for (int p : polygons) {
      expected.emplace_back();
      for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
        const float* at = mesh->GetBasePositions().GetData() + 3 * mesh->GetPolygonCornerVertex(p, c);
        const int t = mesh->GetPolygonCornerTextureVertex(p, c);
        ASSERT_GE(t, 0);
        const float* uv = mesh->GetTextureVertices().GetData() + 2 * t;
        expected.back().push_back({{at[0], at[1], at[2]}, {uv[0], uv[1]}});
      }
    }
  }
  const std::string name = spot->GetName().c_str();
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    const std::string out = root_ + "/spot.fbx";
    ASSERT_TRUE(Export(out, false, false, format)) << Warnings();
    const std::string bytes = ReadAll(out);
    EXPECT_EQ(QTV_IsBinaryFbx(bytes.data(), bytes.size()), format == formats[0]);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(out, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_GE(scene->mNumMeshes, 1u);
    unsigned vertices = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      EXPECT_TRUE(scene->mMeshes[m]->HasTextureCoords(0));
      vertices += scene->mMeshes[m]->mNumVertices;
    }
    EXPECT_GT(vertices, 0u);
    EXPECT_NE(scene->mRootNode->FindNode(name.c_str()), nullptr);
    // One material: one mesh, its faces in the polygons' order.
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh* read = scene->mMeshes[0];
    ASSERT_EQ(read->mNumFaces, 2928u);
    for (size_t i = 0; i < expected.size(); ++i) {
      const aiFace& face = read->mFaces[polygons[i]];
      ASSERT_EQ(face.mNumIndices, expected[i].size()) << polygons[i];
      for (size_t c = 0; c < expected[i].size(); ++c) {
        SCOPED_TRACE(testing::Message() << "polygon " << polygons[i] << " corner " << c);
        const aiVector3D& at = read->mVertices[face.mIndices[c]];
        const aiVector3D& uv = read->mTextureCoords[0][face.mIndices[c]];
        EXPECT_FLOAT_EQ(at.x, expected[i][c].position[0]);
        EXPECT_FLOAT_EQ(at.y, expected[i][c].position[1]);
        EXPECT_FLOAT_EQ(at.z, expected[i][c].position[2]);
        EXPECT_FLOAT_EQ(uv.x, expected[i][c].uv[0]);
        EXPECT_FLOAT_EQ(uv.y, expected[i][c].uv[1]);
      }
    }
    // Our own reader takes the export back with the same counts.
    objects_->RemoveAllObjects();
    ASSERT_TRUE(io_->ImportFbxFile(out.c_str())) << Warnings();
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->GetMesh()->GetVertexCount(), 2930);
    EXPECT_EQ(box()->GetMesh()->GetPolygonCount(), 2928);
    spot = box();
  }
}

}  // namespace
