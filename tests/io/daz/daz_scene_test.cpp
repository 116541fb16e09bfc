// DUF scenes through the DAZ import entry (kind 8): objects named, placed,
// with their materials, one UV set and the scene's morphs; a scene that fails
// takes back every object it made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daz/QTV_DazImport.h"
#include "io/daz/daz_scene.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"

namespace {

// Drives the DAZ import from files on disk to objects in the project. Each fixture test builds DUF
// text from templates, ImportScene writes it into a library folder that already holds quad.dsf,
// and the checks then read the object manager and the log's warnings. Geometry, node and material
// refer to one another by ids such as geo-3, where the number after the dash selects an instance,
// so a test decides what belongs together by the ids it substitutes. The closing table test checks
// on its own the function that splits such ids.
class DazSceneTest : public DazScene {
 protected:
  DazSceneTest() : DazScene("daz_scene") {}
  void SetUp() override {
    DazScene::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so the failure has to
    // be asked for here before the library folder is used.
    if (HasFatalFailure()) return;
    WriteLibraryFile("data/quad/quad.dsf", QuadDsf());
  }
  // Warnings are cleared before the import, so Warnings() afterwards speaks of this scene alone.
  // Repeated calls overwrite the same scene.duf.
  bool ImportScene(const std::string& duf) {
    log_.warnings.clear();
    return QTV_ImportDazContent(*io_, 8, WriteLibraryFile("People/scene.duf", duf));
  }
  std::vector<QTV_Object*> Objects() {
    std::vector<QTV_Object*> out;
    // The queue converts to the object at its front, so pushing the queue itself stores a pointer;
    // pop_front then moves on to the next object.
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) out.push_back(queue);
    return out;
  }
};

TEST_F(DazSceneTest, ANodeBecomesANamedPlacedObjectWithItsMaterialAndUVSet) {
  // Node and material both name geo-3, which is what joins them; the third argument, 12.5, is
  // expected as the x translation below.
  const std::string duf = SceneDuf(QuadNode("\"label\" : \"Body\",", "geo-3", "12.5"),
                                   Replaced(kQuadMaterial, {{"@GEO@", "geo-3"}, {"@UVSET@", ""}}));
  ASSERT_TRUE(ImportScene(duf)) << Warnings();
  const std::vector<QTV_Object*> objects = Objects();
  ASSERT_EQ(objects.size(), 1u);
  QTV_Object* object = objects[0];
  EXPECT_STREQ(object->GetName().c_str(), "Body");
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetTransformContainer().translation[0], 12.5f);
  EXPECT_EQ(mesh->GetTransformContainer().translation[1], 0.0f);
  // The one UV set: the geometry's default, with its override.
  EXPECT_EQ(mesh->GetTextureVertexCount(), 4);
  // Without the override, corner 3 would use texture vertex 3, as the next test shows; the
  // override turns it into 1.
  EXPECT_EQ(mesh->GetPolygonCornerTextureVertex(0, 3), 1);
  EXPECT_EQ(object->GetCustomPropertyString("fixedAsset/uvset/path"), "#uvs");
  // The material of instance 3: its colour and its opacity made a transparency.
  QTV_Material* m = mesh->GetMaterialContainer().GetMaterialAt(0);
  ASSERT_NE(m, nullptr);
  m->CacheChannels();
  EXPECT_FLOAT_EQ(m->Color->color[0], 0.8f);
  EXPECT_FLOAT_EQ(m->Color->color[2], 0.6f);
  // The material's opacity is 0.25, so the transparency is 1 - 0.25 = 0.75.
  EXPECT_FLOAT_EQ(m->Transparency->Strength, 0.75f);
  EXPECT_FALSE(m->Transparency->GetCustomPropertyBool("NEEDS_INVERSION_ADJUSTMENT"));
}

TEST_F(DazSceneTest, AUVSetWithoutOverridesAndAnOpacityWithAnImage) {
  // Replaces the geometry file from SetUp and so must come before the import. The overrides text
  // now holds just an unrelated member, which leaves polygon_vertex_indices missing.
  WriteLibraryFile("data/quad/quad.dsf", QuadDsf({{"@OVERRIDES@", "\t\t\t\"other\" : 1"}}));
  WriteLibraryFile("Runtime/Textures/cutout.png", "png");
  // Changing m-3 to m moves the material to the unnumbered instance that geo refers to. The second
  // replacement keeps the opacity at 0.25 and adds an image beside it.
  const std::string material = Replaced(kQuadMaterial, {{"@GEO@", "geo"}, {"@UVSET@", ""}, {"m-3", "m"},
                                                        {"\"current_value\" : 0.25", "\"current_value\" : 0.25,\n\"image_file\" : \"/Runtime/Textures/cutout.png\""}});
  ASSERT_TRUE(ImportScene(SceneDuf(QuadNode("", "geo", "0"), material))) << Warnings();
  // The UV set's own failure is its importer's warning; the object stays.
  EXPECT_NE(Warnings().find("Cannot find polygon_vertex_indices in "), std::string::npos) << Warnings();
  ASSERT_EQ(Objects().size(), 1u);
  QTV_Object* object = Objects()[0];
  QTV_Mesh* mesh = object->GetMesh();
  EXPECT_EQ(mesh->GetPolygonCornerTextureVertex(0, 3), 3);
  {
    // The property lock is held for as long as the property pointer is in use, and the block
    // releases it before the material is examined.
    ThreadLockerGuard guard(&object->GetPropertyLock());
    QTV_CustomProperty* property = object->FindCustomProperty("fixedAsset/uvset/path");
    ASSERT_NE(property, nullptr);
    EXPECT_NE(property->Flags & 2, 0);
  }
  QTV_Material* m = mesh->GetMaterialContainer().GetMaterialAt(0);
  m->CacheChannels();
  EXPECT_EQ(m->Transparency->GetImportMapFileName(), library_ + "/Runtime/Textures/cutout.png");
  // With an image present the strength is 1, not the 0.75 that the same opacity of 0.25 gives
  // without one.
  EXPECT_FLOAT_EQ(m->Transparency->Strength, 1.0f);
}

TEST_F(DazSceneTest, WithoutALabelTheNameAndMaterialsOfOtherInstancesPassOver) {
  // The node uses geo, which carries no instance number, while the material is for geo-3. It must
  // not be applied, so red stays at 1.0 instead of becoming the material's 0.8.
  const std::string duf = SceneDuf(QuadNode("", "geo", "-1"),
                                   Replaced(kQuadMaterial, {{"@GEO@", "geo-3"}, {"@UVSET@", ""}}));
  ASSERT_TRUE(ImportScene(duf)) << Warnings();
  ASSERT_EQ(Objects().size(), 1u);
  QTV_Object* object = Objects()[0];
  EXPECT_STREQ(object->GetName().c_str(), "body_1");
  QTV_Material* m = object->GetMesh()->GetMaterialContainer().GetMaterialAt(0);
  m->CacheChannels();
  EXPECT_FLOAT_EQ(m->Color->color[0], 1.0f);
}

TEST_F(DazSceneTest, ScenesWithoutObjects) {
  // A material preset is no scene.
  log_.warnings.clear();
  // Written and imported without ImportScene because the expected warning ends with the preset's
  // own path.
  const std::string preset = WriteLibraryFile("People/preset.duf", "{\n\t\"scene\" : {\n\t\t\"animations\" : [\n\t\t]\n\t}\n}\n");
  EXPECT_FALSE(QTV_ImportDazContent(*io_, 8, preset));
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], "DUF Importer : Cannot find 'nodes' in " + preset);
  // Cameras only: nothing to import, and nothing wrong.
  EXPECT_TRUE(ImportScene(SceneDuf("\t\t\t{\n\t\t\t\t\"id\" : \"Camera\",\n\t\t\t\t\"url\" : \"#cam\"\n\t\t\t}")));
  EXPECT_TRUE(Objects().empty());
  EXPECT_TRUE(log_.warnings.empty());
}

TEST_F(DazSceneTest, AFailingNodeTakesBackTheWholeScene) {
  // The template writes the dot of quad.dsf as %2E, and the scenes that import show that it is
  // decoded. Here the whole reference is swapped for a file the library does not have.
  const std::string broken = Replaced(QuadNode("\"label\" : \"Broken\",", "geo", "0"), {{"quad%2Edsf#geo-1", "none.dsf#geo"}});
  // The good node stands before the broken one, so there is an object to take back when the second
  // node fails; in the reverse order an empty list would prove little.
  EXPECT_FALSE(ImportScene(SceneDuf(QuadNode("\"label\" : \"First\",", "geo", "1") + ",\n" + broken)));
  EXPECT_TRUE(Objects().empty());
  EXPECT_NE(Warnings().find("Cannot locate the file"), std::string::npos) << Warnings();
}

TEST_F(DazSceneTest, AnOverlongReferenceIsNotCutIntoAnotherFile) {
  // Cut at the reader's line length, the reference would name quad.dsf#geo.
  const std::string node = Replaced(QuadNode("", "geo", "0"), {{"quad%2Edsf#geo-1", "quad.dsf#geo-" + std::string(1000, '1')}});
  // The file part, quad.dsf, does exist, so a shortened reference would import successfully and
  // this check would catch it.
  EXPECT_FALSE(ImportScene(SceneDuf(node)));
  EXPECT_TRUE(Objects().empty());
  EXPECT_NE(Warnings().find("Cannot locate the file"), std::string::npos) << Warnings();
}

TEST_F(DazSceneTest, TwoUVSetReferencesKeepTheDefaultSet) {
  // Both materials belong to the same geometry but name different UV set files, which makes the
  // count in the warning 2. No other.dsf is written, and the import succeeds all the same.
  const std::string materials =
      Replaced(kQuadMaterial, {{"@GEO@", "geo"}, {"@UVSET@", "\"uv_set\" : \"/data/quad/quad.dsf#uvs\","}}) + ",\n" +
      Replaced(kQuadMaterial, {{"@GEO@", "geo"}, {"@UVSET@", "\"uv_set\" : \"/data/quad/other.dsf#uvs\","}});
  // The replacement runs over the joined text, so both materials move to the unnumbered instance;
  // changing just one would leave the other on instance 3.
  ASSERT_TRUE(ImportScene(SceneDuf(QuadNode("", "geo", "0"), Replaced(materials, {{"m-3", "m"}}))));
  EXPECT_NE(Warnings().find("This object contains 2 UV sets and is not supported.\nOnly one UV set per object is supported."),
            std::string::npos)
      << Warnings();
  ASSERT_EQ(Objects().size(), 1u);
  EXPECT_EQ(Objects()[0]->GetCustomPropertyString("fixedAsset/uvset/path"), "#uvs");
  EXPECT_EQ(Objects()[0]->GetMesh()->GetTextureVertexCount(), 4);
}

TEST_F(DazSceneTest, TheScenesMorphsWithTheirStrengths) {
  // Has to be set before ImportScene, since the import is what creates the morph unions read
  // below.
  io_->ImportMorphs = true;
  const std::string modifiers = R"(			{
				"id" : "smile-2",
				"url" : "/data/quad/quad.dsf#smile-2",
				"channel" : {
					"id" : "value",
					"current_value" : 0.4
				}
			},
			{
				"id" : "smile-x",
				"url" : "/data/quad/quad.dsf#smile-x"
			})";
  ASSERT_TRUE(ImportScene(SceneDuf(QuadNode("", "geo", "0"), "", modifiers))) << Warnings();
  QTV_List<QTV_MorphUnion*> unions;
  QTV_CollectMorphUnions(QTV_GetMorphManager()->GetUnionTree(), false, unions);
  // Two modifiers go in and one union comes out: smile-2 loses its number and becomes smile with
  // strength 0.4. The entry smile-x, with no instance number and no channel, adds no union and
  // does not fail the scene.
  ASSERT_EQ(unions.size(), 1u);
  EXPECT_STREQ(unions[0]->GetName().c_str(), "smile");
  EXPECT_FLOAT_EQ(unions[0]->Strength, 0.4f);
}

TEST(DazInstanceNumber, ANonZeroNumberAfterTheLastDashIsTheInstance) {
  // The field cut asks for the number to be removed from the id, and after is the id expected once
  // the call returns. Left-Arm-12 gives 12 and Left-Arm, because the last dash counts; base-0
  // gives 0 and stays whole even with cut set.
  struct Case {
    const char* id;
    bool cut;
    int32_t number;
    const char* after;
  };
  const Case cases[] = {
      {"base-1", true, 1, "base"},          {"smile-2", true, 2, "smile"},     {"smile-x", true, 0, "smile-x"},
      {"Figure-3", false, 3, "Figure-3"},   {"Figure", false, 0, "Figure"},    {"Figure-x", false, 0, "Figure-x"},
      {"Left-Arm-12", true, 12, "Left-Arm"}, {"base-0", true, 0, "base-0"},
  };
  for (const Case& c : cases) {
    // The function may shorten its argument in place, so each case works on its own string.
    std::string id = c.id;
    EXPECT_EQ(QTV_DazInstanceNumber(id, c.cut), c.number) << c.id;
    EXPECT_EQ(id, c.after) << c.id;
  }
}

}  // namespace
