// The paint setup wizard: map sizes, the grid image, and runs that find
// nothing to set up keep the undo history.
#include <string>
#include <vector>

#include "framework/QTV_Parameter.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "tools/wizard/paint_wizard_scene.h"

namespace {

// The two halves, 256.5 and 2048.5, lie just above an even number, so rounding halves to even
// would give 256 and 2048. The expected 257 and 2049 tell the two rules apart.
TEST(PaintWizardSizes, HalvesRoundAwayFromZero) {
  struct Case {
    float size;
    int pixels;
  } cases[] = {{256.4f, 256}, {256.5f, 257}, {2048.4f, 2048}, {2048.5f, 2049}, {2.0f, 2}};
  for (const Case& c : cases) EXPECT_EQ(QTV_PaintWizard::RoundSize(c.size), c.pixels) << c.size;
}

TEST(PaintWizardGrid, LinesCheckersAndGradients) {
  // The sides differ by one, so a writer that takes the height for the row stride shifts its rows
  // and misses the values below.
  const int w = 256, h = 257;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  QTV_PaintWizard::WriteGrid(pixels.data(), w, h);
  auto at = [&](int i, int j, int k) { return pixels[(static_cast<size_t>(i) * w + j) * 3 + k]; };
  EXPECT_EQ(at(0, 0, 0), 101);  // a grid line: halved, checker 0.8
  EXPECT_EQ(at(0, 0, 1), 0);
  EXPECT_EQ(at(0, 0, 2), 0);
  // Off the lines: first byte falls, second rises to the right, third rises with the row.
  EXPECT_GT(at(9, 9, 0), at(9, 57, 0));
  // Columns 9 and 57 in row 9 have the sums 18 and 66, both even, so the parity part of the
  // checker is the same and the comparison shows the gradient. The rows in the next check are
  // paired the same way.
  EXPECT_LT(at(9, 9, 1), at(9, 57, 1));
  EXPECT_LT(at(9, 9, 2), at(57, 9, 2));
  // Checker factors: even cell and odd parity 1, even cell and even parity 0.8.
  EXPECT_EQ(at(1, 2, 1), static_cast<uint8_t>(255.0f * 1.0f * (2.0f / w)));
  EXPECT_EQ(at(2, 2, 1), static_cast<uint8_t>(255.0f * 0.8f * (2.0f / w)));
  // The cast drops the fraction: 255 * 0.64 * 10 / 256 is about 6.4 and gives 6, where the bare
  // gradient would give 9.
  EXPECT_EQ(at(1, 10, 1), static_cast<uint8_t>(255.0f * 0.64f * (10.0f / w)));
}

class PaintWizardRuns : public PaintWizardScene {
 protected:
  // Runs the wizard as a click on its Execute row would: rebuilds the rows, then calls the row's
  // callback directly and returns its result. Fields set on the wizard beforehand, such as width,
  // are expected to survive the rebuild.
  bool Execute() {
    wizard->ClearParameters();
    wizard->BuildInterface();
    QTV_Parameter* row = wizard->FindParameterByName("Execute");
    EXPECT_NE(row, nullptr);
    // EXPECT_NE records the failure but does not stop, so the null row must be left here before it
    // is read.
    if (!row) return false;
    QTVEvent event(static_cast<int32_t>(row->GetID()), row->userValue);
    return row->callback(event);
  }
};

// No box answer is queued because the run must end before it asks anything. Finding nothing still
// counts as handled, so the callback returns true.
TEST_F(PaintWizardRuns, EmptySceneKeepsTheUndoHistory) {
  EXPECT_TRUE(Execute());
  EXPECT_TRUE(script_.Boxes().empty());
  EXPECT_EQ(undo_.undoAndRedoClears, 0);
  EXPECT_FALSE(undo_.undoListCleared);
  std::string reports;
  // The report may land in either log, so both are joined before the search.
  for (const std::string& line : log_.warnings) reports += line;
  for (const std::string& line : log_.repeats) reports += line;
  EXPECT_NE(reports.find("Cannot setup any of the objects"), std::string::npos) << reports;
}

TEST_F(PaintWizardRuns, ObjectWithoutVisiblePolygonsKeepsTheUndoHistory) {
  QTV_Object* object = AddQuadObject("A", true);
  QTV_Mesh* mesh = object->GetMesh();
  // Flag 1 goes on every polygon, so the object exists but offers nothing to set up.
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonFlag(p, 1);
  script_.QueueBoxAnswers({QTV_Box::Ok});
  EXPECT_TRUE(Execute());
  // The question comes before the wizard finds that no polygon is usable, hence one box here and
  // none in the empty scene.
  EXPECT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(undo_.undoAndRedoClears, 0);
  EXPECT_FALSE(undo_.undoListCleared);
}

TEST_F(PaintWizardRuns, CancelChangesNothing) {
  AddQuadObject("A", true);
  script_.QueueBoxAnswers({QTV_Box::Cancel});
  // Only the cancelled run among these returns false, and it ends without a report.
  EXPECT_FALSE(Execute());
  EXPECT_EQ(undo_.undoAndRedoClears, 0);
  EXPECT_TRUE(log_.repeats.empty());
  EXPECT_TRUE(log_.warnings.empty());
}

TEST_F(PaintWizardRuns, RowsInOrder) {
  wizard->ClearParameters();
  wizard->BuildInterface();
  std::vector<std::string> labels;
  for (QTV_Parameter* row : wizard->GetParameters()) labels.push_back(row->GetName());
  // This must stop the test when rows are missing, since end() - 15 would otherwise point before
  // the first label.
  ASSERT_GE(labels.size(), 15u);
  // Just the last 15 rows are compared, so rows placed ahead of them do not shift the indices.
  const std::vector<std::string> tail(labels.end() - 15, labels.end());
  EXPECT_EQ(tail[0], "Create and assign these maps....");
  EXPECT_EQ(tail[3], "Width");
  EXPECT_EQ(tail[4], "Height");
  EXPECT_EQ(tail[7], "Quality");
  EXPECT_EQ(tail[8], "Selection Magnifier");
  EXPECT_EQ(tail[14], "Execute");
}

}  // namespace

namespace {

// The same scene with the model's own map manager, which makes the maps.
class PaintWizardMaps : public PaintWizardRuns {
 protected:
  void RegisterManagers() override {
    PaintWizardRuns::RegisterManagers();
    QTV_RegisterMapManager();
  }
  // A 2 x 2-quad plane object, fully selected.
  QTV_Mesh* AddPlane() {
    // QuadGrid(3) has 3 vertices a side: 9 vertices and 4 quads, the 9 that the texture vertex
    // count is compared with later.
    QTV_Mesh* mesh = AddMeshObject("Plane", QuadGrid(3));
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonSelection(p, 1.0f);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVertexSelection(v, 1.0f);
    return mesh;
  }
};

TEST_F(PaintWizardMaps, PlaneGetsAColorMapWithTheGrid) {
  QTV_Mesh* mesh = AddPlane();
  wizard->width = 256.4f;
  wizard->height = 256.5f;
  wizard->makeGrid = true;
  script_.QueueBoxAnswers({QTV_Box::Ok});
  ASSERT_TRUE(Execute());
  EXPECT_EQ(wizard->objectsSetUp, 1);
  // A run that sets up an object must clear the history, the opposite of the runs above.
  EXPECT_GE(undo_.undoAndRedoClears, 1);
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), "\"Paint Setup Wizard\" complete");
  QTV_Material* material = mesh->GetMaterialAt(0);
  ASSERT_NE(material, nullptr);
  EXPECT_TRUE(material->GetCustomPropertyBool("ApplyMapToThisMaterialAfterAutoUVMap"));
  QTV_MaterialMapSource* source = QTV_MaterialMapBinding::ResolveMapSource(material->FindChannelByName("Color"));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetName(), "Color.PNG");
  EXPECT_EQ(source->GetWidth(), 256);
  EXPECT_EQ(source->GetHeight(), 257);
  const uint8_t* pixels = source->GetFirstLayerData(true)->GetPixels();
  ASSERT_NE(pixels, nullptr);
  // The map is 256 x 257 like the buffer in the grid test, so its first pixel must be the same
  // 101, 0, 0.
  EXPECT_EQ(pixels[0], 101);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[2], 0);
  // The flat plane is laid out as one chart inside the square.
  for (int t = 0; t < mesh->GetTextureVertexCount(); ++t)
    for (int k = 0; k < 2; ++k) {
      EXPECT_GE(mesh->GetTextureVertices()[t][k], 0.0f);
      EXPECT_LE(mesh->GetTextureVertices()[t][k], 1.0f);
    }
  EXPECT_EQ(mesh->GetTextureVertexCount(), 9);  // one chart: one texture vertex per vertex
}

}  // namespace
