// "Export Morph": a dialog per morph union, each union's morph of the
// current object at full strength, in the object's own coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "io/export/export_scene.h"
#include "manager/QTV_IOManager.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_ObjectManager.h"

namespace fs = std::filesystem;

namespace {

// Three corners and one face, all with base z 0, so any z in an exported file comes from a morph
// or from a placement that was not undone.
constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\ng Body\nf 1/1 2/2 3/3\n";

// All three morphs move the same vertex along the same axis by different amounts, so the z written
// for vertex 2 tells which morph was applied, or whether several were added up.
class MorphExportTest : public ExportScene {
 protected:
  MorphExportTest() : ExportScene("morph_export") {}
  // Three morphs on the object, vertex 2 lifted by 1, 2 and 3 in z; their unions.
  QTV_Object* ObjectWithThreeMorphs() {
    QTV_Object* object = ImportText("tri", kTriangle);
    if (!object) return nullptr;
    QTV_MeshMorphContainer& morphs = object->GetMesh()->GetMorphContainer();
    const char* names[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
      QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
      morph->SetName("%s", names[i]);
      // The value is an offset from the base position, not a position: Three stores 3, and the
      // export gives base z 0 + 3 = 3.
      morph->GetVertex(2)[2] = static_cast<float>(i + 1);
    }
    // Has to follow the naming, because Union() and the dialogs' default file names go by the
    // morphs' names.
    QTV_GetMorphManager()->RebuildMorphUnions();
    objects_->SetCurrentObject(object);
    return object;
  }
  QTV_MorphUnion* Union(const char* name) {
    return QTV_MorphUnionGroup::FindMorphUnionByName(QTV_GetMorphManager()->GetUnionTree(), name);
  }
  // The "v" lines of a file as numbers.
  std::vector<std::array<float, 3>> Positions(const std::string& path) {
    std::vector<std::array<float, 3>> out;
    for (const std::string& line : LinesStartingWith(ReadFile(path), "v ")) {
      // Zeroed first, so a line that does not parse yields zeros instead of leftover values. File
      // order is kept, so index 2 is vertex 2.
      std::array<float, 3> p{};
      std::sscanf(line.c_str(), "v %f %f %f", &p[0], &p[1], &p[2]);
      out.push_back(p);
    }
    return out;
  }
};

TEST_F(MorphExportTest, EveryUnionGetsItsDialogAndACancelledOneIsPassedOver) {
  QTV_Object* object = ObjectWithThreeMorphs();
  ASSERT_NE(object, nullptr);
  QTV_OSScript script;
  // Answers are used up in dialog order, and nullopt cancels. The first goes to the default
  // morph's dialog, so one.obj belongs to One and the second nullopt to Two.
  script.QueueFileAnswer(std::nullopt);
  script.QueueFileAnswer(root_ + "/one.obj");
  script.QueueFileAnswer(std::nullopt);
  script.QueueFileAnswer(root_ + "/three.obj");
  io_->ExportMorph();
  const auto dialogs = script.FileDialogs();
  // Every mesh starts with its default morph: its union comes first.
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_EQ(dialogs[0].defaultFileName, "Default Morph");
  EXPECT_EQ(dialogs[1].defaultFileName, "One");
  EXPECT_EQ(dialogs[2].defaultFileName, "Two");
  EXPECT_EQ(dialogs[3].defaultFileName, "Three");
  EXPECT_EQ(dialogs[0].wildcard, "OBJ Files|*.[oO][bB][jJ]");
  EXPECT_TRUE(fs::exists(root_ + "/one.obj"));
  EXPECT_TRUE(fs::exists(root_ + "/three.obj"));
  EXPECT_FALSE(fs::exists(root_ + "/two.obj"));
  // Exactly 3 shows that Three was written alone; all three morphs together would give 1 + 2 + 3 =
  // 6.
  EXPECT_FLOAT_EQ(Positions(root_ + "/three.obj").at(2)[2], 3.0f);
  EXPECT_NE(ReadFile(root_ + "/three.obj").find("\ng Body\n"), std::string::npos);

  // Without a current object nothing is asked.
  objects_->SetCurrentObject(nullptr);
  io_->ExportMorph();
  // Still the four dialogs from the first call.
  EXPECT_EQ(script.FileDialogs().size(), 4u);
}

// A union at strength 0 is written at full strength, on a placed object in
// the object's own coordinates; the displayed shape comes back.
TEST_F(MorphExportTest, MorphIsWrittenAtFullStrengthInTheObjectsOwnCoordinates) {
  QTV_Object* object = ObjectWithThreeMorphs();
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  QTV_MorphUnion* two = Union("Two");
  ASSERT_NE(two, nullptr);
  for (const char* name : {"One", "Two", "Three"}) {
    // One stays half on while Two is exported, so its 0.5 lift must not reach the file: vertex 2
    // should get z 2, not 2.5.
    Union(name)->Strength = name == std::string("One") ? 0.5f : 0.0f;
    Union(name)->ApplyStrengthToMorphs();
  }
  QTV_TransformMeshContainer& placement = mesh->GetTransformContainer();
  placement.translation[0] = 2.0f;
  placement.translation[2] = -1.0f;
  for (float& s : placement.scale) s = 2.0f;
  const float rotation[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};  // a quarter turn about y
  std::copy(rotation, rotation + 16, placement.rotation);
  // Follows the translation, scale and rotation, since the matrices are derived from them.
  placement.UpdateMatrices();
  objects_->OnShapeChanged(object, false, true, true);
  // A copy of 3 vertices x 3 floats, taken after the shape update and before the export, so the
  // last loop compares against values the export cannot change.
  const std::vector<float> shown(mesh->GetDisplayedPositions()[0], mesh->GetDisplayedPositions()[0] + 9);

  const std::string path = root_ + "/two.obj";
  io_->ExportMorphAsObject(path.c_str(), two);
  const auto written = Positions(path);
  ASSERT_EQ(written.size(), 3u);
  for (int v = 0; v < 3; ++v)
    for (int k = 0; k < 3; ++k) {
      // Only vertex 2 differs from the base, by 2 in z. With the scale of 2 left in, that lift
      // would be 4.
      const float expected = mesh->GetBasePositions()[v][k] + (v == 2 && k == 2 ? 2.0f : 0.0f);
      EXPECT_NEAR(written[v][k], expected, 1e-5) << "vertex " << v << " axis " << k;
    }
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(mesh->GetDisplayedPositions()[0][i], shown[i]) << i;
}

TEST_F(MorphExportTest, MissingCurrentObjectOrMorphIsReportedInABox) {
  QTV_Object* object = ObjectWithThreeMorphs();
  ASSERT_NE(object, nullptr);
  QTV_Object* other = ImportText("other", kTriangle);
  ASSERT_NE(other, nullptr);
  QTV_OSScript script;
  // This object was given no morphs, so the union One has nothing for it, although the union
  // itself exists.
  objects_->SetCurrentObject(other);
  io_->ExportMorphAsObject((root_ + "/x.obj").c_str(), Union("One"));
  objects_->SetCurrentObject(nullptr);
  io_->ExportMorphAsObject((root_ + "/y.obj").c_str(), Union("One"));
  const auto boxes = script.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Please select a current morph");
  EXPECT_EQ(boxes[1].text, "Please select a current object");
  EXPECT_FALSE(fs::exists(root_ + "/x.obj"));
  EXPECT_FALSE(fs::exists(root_ + "/y.obj"));
}

}  // namespace
