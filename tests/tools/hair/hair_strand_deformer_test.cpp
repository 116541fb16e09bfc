// The strand deformers: the strand vertex filter over a bound root-distance
// map, the unwarp weight, fine control, the panels' rows and the Selection
// Origin row's requests, the strand frame, and the Curl, Widen-Narrow and
// Move steps on a strand running along +y.
#include <cmath>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "framework/QTV_Parameter.h"
#include "hair/QTV_HairRootDistances.h"
#include "hair/QTV_HairStrandDeformers.h"
#include "stencil/QTV_StrokeStencil.h"
#include "tools/hair/hair_strand_scene.h"

namespace {

// A vertex index is row * kColumns + column, so the strand has 15 vertices and 8 quads. Vertex 8
// is row 2, column 2 and lies at (1, 2, 0). The tests below rely on this numbering when they name
// vertices.
constexpr int kColumns = 3, kRows = 5;

// A strand of kColumns x kRows vertices at (column - 1, row, 0), quads
// between them; root distance row / (kRows - 1) unless `distances` is given.
class StrandDeformerTest : public HairStrandScene {
 protected:
  // `distances` is taken by value so that an empty one can be filled with the default here. A
  // caller's own list needs one entry per vertex, kRows * kColumns, in index order, because its
  // size becomes the length of the stored map.
  QTV_Mesh* AddStrand(std::vector<float> distances = {}) {
    MeshData data;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) data.positions.push_back({static_cast<float>(c - 1), static_cast<float>(r), 0});
    for (int r = 0; r + 1 < kRows; ++r)
      for (int c = 0; c + 1 < kColumns; ++c) {
        const int v = r * kColumns + c;
        // The corners run counterclockwise seen from +z: the first quad is 0, 1, 4, 3.
        data.polygons.push_back({v, v + 1, v + kColumns + 1, v + kColumns});
      }
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, data);
    mesh->CalculateBounds();
    object->SetName("Strand");
    objects_->GetObjectTree()->AddMember(object);
    // The integer division v / kColumns yields the row before the float division: vertex 7 is in
    // row 2 and gets 2 / 4 = 0.5. Row 0 is the root with 0 and row 4 the tip with 1.
    if (distances.empty())
      for (int v = 0; v < kRows * kColumns; ++v) distances.push_back(static_cast<float>(v / kColumns) / (kRows - 1));
    // The property owns its array.
    auto* map = static_cast<float*>(QTV_Malloc(distances.size() * sizeof(float)));
    // The vector dies when this function returns, so the mesh gets a separate allocation rather
    // than a pointer into the vector.
    std::copy(distances.begin(), distances.end(), map);
    mesh->SetCustomPropertyFloatArray(kHairRootDistanceMap, map, static_cast<int32_t>(distances.size()), 8);
    mesh->SetCustomPropertyBool(kHairRootDistanceMapValid, true, 8);
    return mesh;
  }
  // Gives the 15 vertices full weight, then announces the change once after the loop instead of
  // per vertex. The drag tests call it before the first preparation.
  static void SelectWholeStrand(QTV_Mesh* mesh) {
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    for (int v = 0; v < kRows * kColumns; ++v) hot.SetVertexSelection(v, 1.0f);
    hot.OnSelectionChanged();
  }
  // Returns null when the tool is of another type. The check is an EXPECT because gtest's ASSERT
  // macros can't be used in a function that returns a value, so the failure is recorded and the
  // caller goes on with the null.
  template <class T>
  T* Strand(const char* name) {
    T* tool = dynamic_cast<T*>(tools_->FindTool(name));
    EXPECT_NE(tool, nullptr) << name;
    return tool;
  }
  // Rebuilds the panel and returns its labels in order, passing over null entries. Row() searches
  // the list this leaves behind, so call this first, and again after a change that should show in
  // the rows.
  static std::vector<std::string> RowLabels(QTV_Tool* tool) {
    tool->ClearParameters();
    tool->BuildInterface();
    std::vector<std::string> labels;
    for (QTV_Parameter* row : tool->GetParameters())
      if (row) labels.push_back(row->GetName().c_str());
    return labels;
  }
  // The label must match exactly, so "Origin" does not find "Selection Origin". Null means no such
  // row in the panel as last built.
  static QTV_Parameter* Row(QTV_Tool* tool, const char* label) {
    for (QTV_Parameter* row : tool->GetParameters())
      if (row && std::string(row->GetName().c_str()) == label) return row;
    return nullptr;
  }
  // The answer of a choice row's callback; "(declined)" when it declines.
  static std::string Ask(QTV_Parameter* row, QTV_EventHandler callback, int32_t request, int32_t index,
                         int32_t* value = nullptr) {
    QTVEvent event;
    event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), request);
    // The event's integer works both ways: it carries the index, or the new choice for
    // QTV_CHOICE_SET, into the callback, and is read back below as the answer. `value` is left
    // untouched when the callback declines.
    event.SetIntValue(index);
    if (!callback(event)) return "(declined)";
    if (value) *value = event.GetIntValue();
    const char* text = event.GetStringParameter(0);
    return text ? text : "";
  }
};

const char* const kStrandTools[] = {"Strand Move",    "Strand Rotate", "Strand Curl",         "Strand Straightener",
                                    "Strand Restore", "Strand Waver",  "Strand Widen-Narrow", "Strand Volumizer"};

TEST_F(StrandDeformerTest, OnlyVerticesWithARootDistanceAreEnabledOnceTheMapIsBound) {
  std::vector<float> distances(kRows * kColumns, 0.5f);
  distances[0] = -1.0f;
  // Slightly below zero still counts as having a distance, while the -1 of vertex 0 does not, so
  // the filter can't be a plain d >= 0.
  distances[1] = -0.001f;
  // Ordered comparisons with NaN are false. A filter that accepts by comparison would drop this
  // vertex, yet it is expected to stay enabled.
  distances[2] = std::nanf("");
  QTV_Mesh* mesh = AddStrand(distances);
  for (const char* name : kStrandTools) {
    auto* tool = Strand<QTV_Deformer>(name);
    ASSERT_NE(tool, nullptr);
    // Nothing is enabled before a preparation has bound the map.
    EXPECT_FALSE(tool->IsVertexEnabled(mesh, 3)) << name;
    ASSERT_TRUE(tool->PrepareRigidness(mesh, false)) << name;
    EXPECT_FALSE(tool->IsVertexEnabled(mesh, 0)) << name;
    EXPECT_TRUE(tool->IsVertexEnabled(mesh, 1)) << name;
    EXPECT_TRUE(tool->IsVertexEnabled(mesh, 2)) << name;
    // The same vertex was refused before the preparation, so the binding is what makes the
    // difference.
    EXPECT_TRUE(tool->IsVertexEnabled(mesh, 3)) << name;
    EXPECT_FALSE(tool->AllowsFineControl()) << name << ": Alt never scales the drag";
    // The weight is not simply the argument: 0.25 gives 0.5, as a square root would.
    EXPECT_FLOAT_EQ(tool->GetUnwarpWeight(0.25f), 0.5f) << name;
  }
  // A mesh without a map or growth material binds nothing.
  QTV_Mesh* bare = AddScalp("Bare", 1, false)->GetMesh();
  auto* move = Strand<QTV_Deformer>("Strand Move");
  EXPECT_FALSE(move->PrepareRigidness(bare, false));
  EXPECT_FALSE(move->IsVertexEnabled(bare, 0));
}

TEST_F(StrandDeformerTest, SettersStoreTheToolsOwnSizeStrengthAndHardness) {
  auto* curl = Strand<QTV_HairStrandCurl>("Strand Curl");
  auto* move = Strand<QTV_HairStrandMove>("Strand Move");
  curl->SetSize(0.7f);
  curl->SetStrength(2.0f);
  curl->SetHardness(0.4f);
  EXPECT_EQ(curl->size, 0.7f);
  EXPECT_EQ(curl->strength, 2.0f);
  EXPECT_EQ(curl->hardness, 0.4f);
  // The pointer must lead to this tool's own field, so that a write through it changes this tool.
  EXPECT_EQ(curl->SizeValue(), &curl->size);
  EXPECT_EQ(move->size, 0.3f) << "another strand tool keeps its own";
}

TEST_F(StrandDeformerTest, PanelsEndInTheAutoSelectionRowsAndRestoreHasNoPostUnwarp) {
  const std::vector<std::string> strand = {"Auto-Selection", "Selection Origin", "Origin", "Size", "Hardness",
                                           "Root Stiffness"};
  for (const char* name : kStrandTools) {
    const std::vector<std::string> labels = RowLabels(Strand<QTV_Tool>(name));
    // The search needs the six labels side by side and in this order; rows before or after them
    // don't matter.
    auto at = std::search(labels.begin(), labels.end(), strand.begin(), strand.end());
    EXPECT_NE(at, labels.end()) << name;
    const bool postUnwarp = std::find(labels.begin(), labels.end(), "Post Unwarp") != labels.end();
    EXPECT_EQ(postUnwarp, std::string(name) != "Strand Restore") << name;
  }
}

TEST_F(StrandDeformerTest, SelectionOriginRowAnswersAndChoosingVariableEnablesOrigin) {
  auto* curl = Strand<QTV_HairStrandCurl>("Strand Curl");
  auto* widen = Strand<QTV_HairStrandWidenNarrow>("Strand Widen-Narrow");
  auto* move = Strand<QTV_HairStrandMove>("Strand Move");
  RowLabels(widen);
  QTV_Parameter* origin = Row(widen, "Origin");
  ASSERT_NE(origin, nullptr);
  EXPECT_FALSE(origin->enabled);
  EXPECT_EQ(widen->variableOrigin, 0.5f);
  EXPECT_EQ(widen->rootStiffness, 0.0f);
  QTV_Parameter* choice = Row(widen, "Selection Origin");
  ASSERT_NE(choice, nullptr);
  QTV_EventHandler callback = choice->callback;
  // No choice has the value -1, so a callback that leaves the event unanswered can't pass by
  // accident.
  int32_t value = -1;
  Ask(choice, callback, QTV_CHOICE_CURRENT, 0, &value);
  EXPECT_EQ(value, eHairOrigin_ClickedPoint);
  EXPECT_EQ(curl->selectionOrigin, eHairOrigin_Tip);
  const char* labels[] = {"Clicked Point", "Root", "Tip", "Variable"};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Ask(choice, callback, QTV_CHOICE_LABEL, i), labels[i]);
    EXPECT_EQ(Ask(choice, callback, QTV_CHOICE_DESCRIPTION, i), labels[i]);
  }
  // Index 4 is one past the last choice. The label request answers it with a text, the description
  // request with an empty one.
  EXPECT_EQ(Ask(choice, callback, QTV_CHOICE_LABEL, 4), "ERROR");
  EXPECT_EQ(Ask(choice, callback, QTV_CHOICE_DESCRIPTION, 4), "");
  Ask(choice, callback, QTV_CHOICE_COUNT, 0, &value);
  EXPECT_EQ(value, 4);

  Ask(choice, callback, QTV_CHOICE_SET, eHairOrigin_Variable);
  EXPECT_EQ(widen->selectionOrigin, eHairOrigin_Variable);
  EXPECT_EQ(PumpEvents({3005}), std::vector<int32_t>{3005});
  // The enabled state is read from freshly built rows, so the earlier `origin` pointer is not used
  // again after this.
  RowLabels(widen);
  EXPECT_TRUE(Row(widen, "Origin")->enabled);
  EXPECT_EQ(curl->selectionOrigin, eHairOrigin_Tip) << "each tool keeps its own";

  // Size and Hardness redraw the brush outline; Origin does not.
  EXPECT_TRUE(Row(widen, "Size")->refreshBrushOutline);
  EXPECT_TRUE(Row(widen, "Hardness")->refreshBrushOutline);
  EXPECT_FALSE(Row(widen, "Origin")->refreshBrushOutline);

  // A row of a tool of another instance is refused and left alone.
  RowLabels(move);
  QTV_Parameter* moveChoice = Row(move, "Selection Origin");
  ASSERT_NE(moveChoice, nullptr);
  // The callback comes from the Widen-Narrow row, but Ask() puts the ID of the Move row in the
  // event. Root differs from Move's current Clicked Point, so a wrongly accepted request would
  // show in the next check.
  EXPECT_EQ(Ask(moveChoice, callback, QTV_CHOICE_SET, eHairOrigin_Root), "(declined)");
  EXPECT_EQ(move->selectionOrigin, eHairOrigin_ClickedPoint);
}

TEST_F(StrandDeformerTest, StrandFrameIsTheRowCentreAndTheDirectionTowardTheTip) {
  QTV_Mesh* mesh = AddStrand();
  QTV_SimpleArray<float> distances;
  ASSERT_TRUE(GetRootDistanceMap(distances, *mesh, false));
  QTV_StrandFrameScratch scratch;
  // The cases take a corner of the root row, the last column of the middle row (vertex 8) and the
  // middle of the tip row (vertex 13). The end rows have a neighbouring row on one side only, yet
  // must give the same direction.
  struct Case {
    int32_t vertex;
    float centreY;
  } cases[] = {{0, 0.0f}, {kColumns * 2 + 2, 2.0f}, {kColumns * (kRows - 1) + 1, kRows - 1.0f}};
  for (const Case& c : cases) {
    float centre[3], direction[3];
    QTV_GetStrandFrame(*mesh, c.vertex, distances.Data(), centre, direction, scratch);
    // The columns lie at x = -1, 0 and 1, so the centre is at 0 whichever vertex of the row is
    // asked for.
    EXPECT_NEAR(centre[0], 0.0f, 1e-5f) << c.vertex;
    EXPECT_NEAR(centre[1], c.centreY, 1e-5f) << c.vertex;
    EXPECT_NEAR(direction[1], 1.0f, 1e-3f) << c.vertex << ": the root and tip rows both point toward the tip";
  }
}

// A recursive walk would need a stack frame per vertex and could overflow the stack on a row this
// long.
TEST_F(StrandDeformerTest, ARowOfTwoHundredThousandVerticesIsWalkedWithoutRecursion) {
  constexpr int kLong = 200000;
  MeshData data;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < kLong; ++c) data.positions.push_back({static_cast<float>(c), static_cast<float>(r), 0});
  for (int c = 0; c + 1 < kLong; ++c) data.polygons.push_back({c, c + 1, kLong + c + 1, kLong + c});
  // This mesh never joins the object tree, unlike those of AddStrand(), so the test deletes it
  // itself.
  auto* mesh = new QTV_Mesh(FakeOwner());
  BuildMesh(mesh, data);
  std::vector<float> distances(2 * kLong, 0.0f);
  std::fill(distances.begin() + kLong, distances.end(), 1.0f);
  QTV_StrandFrameScratch scratch;
  float centre[3], direction[3];
  QTV_GetStrandFrame(*mesh, kLong / 2, distances.data(), centre, direction, scratch);
  // The exact centre is 99999.5. The wide tolerance leaves room for float rounding, since a sum of
  // about 2e10 is far beyond the range in which floats hold whole numbers exactly.
  EXPECT_NEAR(centre[0], (kLong - 1) / 2.0f, 1.0f);
  EXPECT_NEAR(direction[1], 1.0f, 1e-3f);
  delete mesh;
}

// During a drag the tool keeps each selected vertex's row between steps and
// works the frames out again from every step's positions: they match a fresh
// walk at each step.
TEST_F(StrandDeformerTest, FramesOfADragFollowEachStepsPositions) {
  QTV_Mesh* mesh = AddStrand();
  SelectWholeStrand(mesh);
  QTV_SimpleArray<float> distances;
  ASSERT_TRUE(GetRootDistanceMap(distances, *mesh, false));
  QTV_StrandFrameScratch scratch;
  for (const char* name : {"Strand Curl", "Strand Widen-Narrow"}) {
    // The cast goes to the base both tools share, which gives access to GetStrandFrame() without
    // naming either class.
    auto* tool = Strand<QTV_HairStrandDeformer<QTV_Deformer>>(name);
    ASSERT_NE(tool, nullptr);
    for (int step = 0; step < 3; ++step) {
      // Positions changed at the end of the previous step, so the tool must be prepared again
      // before its frames are compared with a fresh walk.
      ASSERT_TRUE(tool->PrepareRigidness(mesh, false)) << name;
      for (int v = 0; v < kRows * kColumns; ++v) {
        float centre[3], direction[3], walkedCentre[3], walkedDirection[3];
        tool->GetStrandFrame(mesh, v, centre, direction);
        QTV_GetStrandFrame(*mesh, v, distances.Data(), walkedCentre, walkedDirection, scratch);
        for (int e = 0; e < 3; ++e) {
          EXPECT_NEAR(centre[e], walkedCentre[e], 1e-5f) << name << " step " << step << " vertex " << v;
          EXPECT_NEAR(direction[e], walkedDirection[e], 1e-5f) << name << " step " << step << " vertex " << v;
        }
      }
      // The next step's positions: the rows widen and the strand leans back.
      float* p = mesh->GetDisplayedPositions().GetData();
      for (int v = 0; v < kRows * kColumns; ++v) {
        // Widening keeps the row centres at x = 0; the lean in z is what moves them, by -1.2 per
        // step for row 4. The mesh is not reset between the tools, so the second one starts from
        // the shape the first one left.
        p[3 * v] *= 1.5f;
        p[3 * v + 2] -= 0.3f * static_cast<float>(v / kColumns);
      }
    }
  }
}

TEST_F(StrandDeformerTest, CurlTurnsARowVertexAboutTheStrandAndIgnoresVerticalDrag) {
  QTV_Mesh* mesh = AddStrand();
  auto* curl = Strand<QTV_HairStrandCurl>("Strand Curl");
  ASSERT_TRUE(curl->PrepareRigidness(mesh, false));
  // Asking for the vertical axis must have no effect: it still reads as off below.
  curl->SetVerticalOn(true);
  EXPECT_TRUE(curl->IsHorizontalOn());
  EXPECT_FALSE(curl->IsVerticalOn());
  EXPECT_FALSE(curl->IsDepthOn());
  // 90 degrees about +y through the row centre (0, 2, 0): (1, 2, 0) -> (0, 2, -1).
  const float drag[3] = {90.0f, 0.0f, 0.0f}, zero[3] = {0.0f, 0.0f, 0.0f};
  float out[3];
  // The output is a displacement, not a position: (0, 2, -1) minus (1, 2, 0) gives the (-1, 0, -1)
  // checked below. The first drag component is the angle in degrees.
  curl->DeformVertex(mesh, TestViewport(0), kColumns * 2 + 2, drag, 1.0f, zero, zero, out);
  EXPECT_NEAR(out[0], -1.0f, 1e-3f);
  EXPECT_NEAR(out[1], 0.0f, 1e-3f);
  EXPECT_NEAR(out[2], -1.0f, 1e-3f);
}

// Curl turns every vertex about its own row's frame of the step, also when
// neighbouring rows turn by the same angle: on a strand that leans in x the
// rows' centres lie on a slanted line, and over two steps with new positions.
TEST_F(StrandDeformerTest, CurlTurnsEachVertexAboutItsOwnRowAtEveryStep) {
  QTV_Mesh* mesh = AddStrand();
  SelectWholeStrand(mesh);
  QTV_SimpleArray<float> distances;
  ASSERT_TRUE(GetRootDistanceMap(distances, *mesh, false));
  auto* curl = Strand<QTV_HairStrandCurl>("Strand Curl");
  QTV_StrandFrameScratch scratch;
  const float drag[3] = {60.0f, 0.0f, 0.0f}, zero[3] = {0.0f, 0.0f, 0.0f};
  float* p = mesh->GetDisplayedPositions().GetData();
  for (int step = 0; step < 2; ++step) {
    // Each step the strand leans further (rows shift in x by their height).
    for (int v = 0; v < kRows * kColumns; ++v) p[3 * v] += 0.5f * static_cast<float>(v / kColumns);
    // Prepare only after the shift, so that the frames belong to the positions the expected values
    // are worked out from.
    ASSERT_TRUE(curl->PrepareRigidness(mesh, false));
    for (int v = 0; v < kRows * kColumns; ++v) {
      float out[3];
      curl->DeformVertex(mesh, TestViewport(0), v, drag, 1.0f, zero, zero, out);
      float centre[3], axis[3], turn[16];
      QTV_GetStrandFrame(*mesh, v, distances.Data(), centre, axis, scratch);
      QTV_MakeRotationAboutPoint(turn, drag[0], axis, centre);
      const float* q = p + 3 * v;
      for (int e = 0; e < 3; ++e) {
        // The matrix is stored by columns, with the translation in elements 12 to 14. Subtracting
        // q turns the rotated position into the displacement that DeformVertex() returns.
        const float expected = turn[e] * q[0] + turn[4 + e] * q[1] + turn[8 + e] * q[2] + turn[12 + e] - q[e];
        EXPECT_NEAR(out[e], expected, 1e-4f) << "step " << step << " vertex " << v << " axis " << e;
      }
    }
  }
}

TEST_F(StrandDeformerTest, WidenNarrowAtMinusOneLandsOnTheRowCentre) {
  QTV_Mesh* mesh = AddStrand();
  auto* widen = Strand<QTV_HairStrandWidenNarrow>("Strand Widen-Narrow");
  ASSERT_TRUE(widen->PrepareRigidness(mesh, false));
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  for (float amount : {-1.0f, 0.5f}) {
    const float drag[3] = {amount, 0.0f, 0.0f};
    float out[3];
    // Vertex 5 lies at (1, 1, 0), one unit from its row centre. The displacement is that offset
    // times the amount: -1 brings it to x = 0, and 0.5 takes it out to x = 1.5.
    widen->DeformVertex(mesh, TestViewport(0), kColumns + 2, drag, 1.0f, zero, zero, out);
    EXPECT_NEAR(out[0], amount, 1e-5f);  // the vertex at x = 1, its row centre at x = 0
    EXPECT_NEAR(out[1], 0.0f, 1e-5f);
  }
}

TEST_F(StrandDeformerTest, MoveAddsUpToAQuarterNearTheTipWhenPickedAtTheTip) {
  // Vertices 0 to 2 share a row but get different distances, so the factors must come from the map
  // entry of the vertex and not from its place on the strand.
  std::vector<float> distances(kRows * kColumns, 0.0f);
  distances[0] = 1.0f;
  distances[1] = 0.975f;
  distances[2] = 0.95f;
  distances[3] = 0.5f;
  QTV_Mesh* mesh = AddStrand(distances);
  auto* move = Strand<QTV_HairStrandMove>("Strand Move");
  ASSERT_TRUE(move->PrepareRigidness(mesh, false));
  // Set here so that the expected factors don't depend on the tool's default.
  move->postUnwarp = 1.0f;
  // With the origin at the tip, the factor climbs from 1 at distance 0.95 to 1.25 at distance 1.
  // Halfway, at 0.975, it is 1 + 0.25 * 0.5 = 1.125. With the origin at the root, even the tip
  // vertex keeps the plain drag.
  struct Case {
    float origin;
    int32_t vertex;
    float factor;
  } cases[] = {{1.0f, 0, 1.25f}, {1.0f, 1, 1.125f}, {1.0f, 2, 1.0f}, {1.0f, 3, 1.0f}, {0.0f, 0, 1.0f}};
  const float drag[3] = {0.2f, -0.4f, 0.1f}, zero[3] = {0.0f, 0.0f, 0.0f};
  for (const Case& c : cases) {
    move->origin = c.origin;
    float out[3];
    move->DeformVertex(mesh, TestViewport(0), c.vertex, drag, 1.0f, zero, zero, out);
    // The three components scale alike, so the direction of the drag is kept: at factor 1.25 the
    // result is (0.25, -0.5, 0.125).
    for (int e = 0; e < 3; ++e) EXPECT_NEAR(out[e], drag[e] * c.factor, 1e-5f) << c.origin << " " << c.vertex;
  }
}

}  // namespace
