#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "deformers/QTV_Deformer_Unwarper.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "strokes/QTV_AffectedList.h"

namespace {

namespace AL = QTV_AffectedList;

// An unwarp base that counts how often the passes ask for an entry's weight.
class CountingUnwarper : public QTV_Deformer_Unwarper_Base {
 public:
  float GetUnwarpWeight(float weight) override {
    ++weightCalls;
    return weight;
  }
  int weightCalls = 0;
};

// A tool that carries the unwarp base, so the Type row finds it.
class UnwarpTool : public QTV_Tool, public QTV_Deformer_Unwarper_Base {};

class UnwarpBaseTest : public testing::Test {
 protected:
  void SetUp() override { QTV_Deformer_Unwarper_Base::postUnwarp = 1.0f; }
  void TearDown() override {
    QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
    for (int axis = 0; axis < 3; ++axis) *QTV_ToolManagerInterface::Get().LockSwitch(axis) = false;
    AL::Release();
  }

  // A 5 × 5 grid (side 1) whose positions are its base positions.
  std::unique_ptr<QTV_Mesh> Grid() {
    auto mesh = std::make_unique<QTV_Mesh>();
    BuildMesh(mesh.get(), QuadGrid(5));
    mesh->CalculateNormals(false);
    return mesh;
  }
  float* Position(QTV_Mesh* mesh, int v) { return mesh->GetDisplayedPositions()[v]; }
  void Affect(QTV_Mesh* mesh, std::initializer_list<int> vertices, float weight = 1.0f) {
    AL::Begin(mesh);
    for (int v : vertices) AL::AddVertex(v, weight);
  }
  std::vector<float> Deltas(QTV_Mesh* mesh) { return std::vector<float>(3 * mesh->GetVertexCount(), 0.0f); }
};

constexpr int kCentre = 12;  // (2, 2) of the 5 × 5 grid

}  // namespace

TEST(UnwarpPasses, AmountSplitsIntoWholePassesAndAFraction) {
  const struct {
    float amount;
    int count;
    std::vector<float> fractions;
  } cases[] = {{2.5f, 3, {1, 1, 0.5f}}, {3.0f, 4, {1, 1, 1, 0}}, {0.05f, 1, {0.05f}}, {3.5f, 4, {1, 1, 1, 0.5f}}};
  for (const auto& c : cases) {
    ASSERT_EQ(QTV_PassCount(c.amount), c.count) << c.amount;
    for (int p = 0; p < c.count; ++p) EXPECT_FLOAT_EQ(QTV_PassFraction(c.amount, p, c.count), c.fractions[p]);
  }
}

TEST_F(UnwarpBaseTest, ConstructionValuesAndAnswers) {
  QTV_Deformer_Unwarper_Base base;
  EXPECT_EQ(base.vertexScales.Count(), 0);
  EXPECT_EQ(base.vertexScales.Capacity(), 0);
  EXPECT_EQ(base.retainShape, 0.0f);
  EXPECT_TRUE(base.keepOpenEdges);
  EXPECT_FALSE(base.ignoreVertexScales);
  EXPECT_EQ(base.GetUnwarpMode(), 1);
  EXPECT_EQ(base.PostUnwarpValue(), &QTV_Deformer_Unwarper_Base::postUnwarp);
  EXPECT_TRUE(base.UsesPostUnwarp());
  EXPECT_TRUE(base.HasPostUnwarpRow());
  EXPECT_TRUE(base.HasRetainShapeRow());
  EXPECT_FALSE(base.IsRetainShapeActive());
  base.retainShape = 0.5f;
  EXPECT_TRUE(base.IsRetainShapeActive());
  base.SetUnwarpMode(7);
  EXPECT_FALSE(base.IsRetainShapeActive());
  EXPECT_FALSE(base.HasRetainShapeRow());
}

TEST_F(UnwarpBaseTest, AbsolutePassesFollowTheAmount) {
  // An isolated vertex moved by 1 along x with weight 0.5: a pass of
  // fraction f takes (f · 0.5)² of the remaining offset.
  const struct {
    float amount;
    double remaining;
  } cases[] = {{1.0f, 0.75}, {2.5f, 0.75 * 0.75 * (1 - 0.0625)}, {3.0f, 0.75 * 0.75 * 0.75}};
  for (const auto& c : cases) {
    std::unique_ptr<QTV_Mesh> mesh(MakeMesh(2, {{0, 0, 0}}));
    mesh->GetDisplayedPositions()[1][0] += 1.0f;
    Affect(mesh.get(), {1}, 0.5f);
    CountingUnwarper base;
    base.SetUnwarpMode(0);
    std::vector<float> deltas = Deltas(mesh.get());
    base.ApplyPostUnwarp(mesh.get(), deltas.data(), c.amount, nullptr, true);
    EXPECT_NEAR(Position(mesh.get(), 1)[0], c.remaining, 1e-6) << c.amount;
    EXPECT_NEAR(deltas[3], c.remaining - 1.0, 1e-6) << c.amount;
  }
}

TEST_F(UnwarpBaseTest, IsolatedVertexReturnsToBaseInAbsolute) {
  std::unique_ptr<QTV_Mesh> mesh(MakeMesh(2, {{0, 0, 0}}));
  mesh->GetDisplayedPositions()[1][0] += 1.0f;
  Affect(mesh.get(), {1});
  QTV_Deformer_Unwarper_Base base;
  base.SetUnwarpMode(0);
  std::vector<float> deltas = Deltas(mesh.get());
  base.ApplyPostUnwarp(mesh.get(), deltas.data(), 1.0f, nullptr, true);
  EXPECT_FLOAT_EQ(Position(mesh.get(), 1)[0], 0.0f);
  EXPECT_FLOAT_EQ(deltas[3], -1.0f);

  // Keep positions off: only the deltas keep the change.
  mesh->GetDisplayedPositions()[1][0] = 1.0f;
  std::vector<float> second = Deltas(mesh.get());
  base.ApplyPostUnwarp(mesh.get(), second.data(), 1.0f, nullptr, false);
  EXPECT_FLOAT_EQ(Position(mesh.get(), 1)[0], 1.0f);
  EXPECT_FLOAT_EQ(second[3], -1.0f);
}

TEST_F(UnwarpBaseTest, PassesWithoutKeptPositionsLeaveEveryPositionAsItWas) {
  // The middle 3 × 3 block of the grid raised unevenly and relaxed over
  // several passes in both modes: with keepPositions off every position comes
  // back bit for bit, and the deltas are those of a run that keeps them.
  for (int mode : {0, 1}) {
    std::unique_ptr<QTV_Mesh> mesh = Grid();
    const std::initializer_list<int> block = {6, 7, 8, 11, 12, 13, 16, 17, 18};
    for (int v : block) Position(mesh.get(), v)[2] += 0.1f * static_cast<float>(v % 4);
    const float* data = mesh->GetDisplayedPositions().GetData();
    const std::vector<float> before(data, data + 3 * mesh->GetVertexCount());
    QTV_Deformer_Unwarper_Base base;
    base.SetUnwarpMode(mode);
    Affect(mesh.get(), block, 0.8f);
    std::vector<float> restored = Deltas(mesh.get());
    base.ApplyPostUnwarp(mesh.get(), restored.data(), 0.25f, nullptr, false);
    EXPECT_EQ(std::vector<float>(data, data + 3 * mesh->GetVertexCount()), before) << mode;
    std::vector<float> kept = Deltas(mesh.get());
    base.ApplyPostUnwarp(mesh.get(), kept.data(), 0.25f, nullptr, true);
    EXPECT_EQ(restored, kept) << mode;
    EXPECT_NE(std::vector<float>(data, data + 3 * mesh->GetVertexCount()), before) << mode;
  }
}

TEST_F(UnwarpBaseTest, RelativeMultipliesTheAmountByTen) {
  // A centre pulled far up converges slowly with a small weight: 0.35 gives
  // four passes (three whole, one of 0.5), each asking every weight twice.
  auto mesh = Grid();
  Position(mesh.get(), kCentre)[2] = 3.0f;
  Affect(mesh.get(), {kCentre}, 0.2f);
  CountingUnwarper base;
  std::vector<float> deltas = Deltas(mesh.get());
  base.ApplyPostUnwarp(mesh.get(), deltas.data(), 0.35f, nullptr, true);
  EXPECT_EQ(base.weightCalls, 4 * 2);
  EXPECT_LT(Position(mesh.get(), kCentre)[2], 3.0f);
  EXPECT_FLOAT_EQ(Position(mesh.get(), kCentre)[2], 3.0f + deltas[3 * kCentre + 2]);

  // 0.05 in Relative: one pass of 0.5.
  CountingUnwarper once;
  once.ApplyPostUnwarp(mesh.get(), deltas.data(), 0.05f, nullptr, true);
  EXPECT_EQ(once.weightCalls, 2);
}

TEST_F(UnwarpBaseTest, NothingMovesWithoutAmountOrWithoutChange) {
  for (int mode : {0, 1}) {
    auto mesh = Grid();
    Affect(mesh.get(), {6, 7, 8, 11, kCentre, 13});
    CountingUnwarper base;
    base.SetUnwarpMode(mode);
    std::vector<float> deltas = Deltas(mesh.get());
    base.ApplyPostUnwarp(mesh.get(), deltas.data(), 1.0f, nullptr, true);
    for (float d : deltas) EXPECT_EQ(d, 0.0f) << mode;
    EXPECT_EQ(base.weightCalls, 2 * 6) << mode;  // one pass, then the passes stop

    // Post Unwarp 0: the step returns at once.
    QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
    Position(mesh.get(), kCentre)[2] = 1.0f;
    base.weightCalls = 0;
    base.ApplyPostUnwarp(mesh.get(), deltas.data(), 1.0f, nullptr, true);
    EXPECT_EQ(base.weightCalls, 0);
    EXPECT_EQ(Position(mesh.get(), kCentre)[2], 1.0f);
    QTV_Deformer_Unwarper_Base::postUnwarp = 1.0f;
  }
}

TEST_F(UnwarpBaseTest, UniformScalingIsKeptByRelativeAndRelaxedByAbsolute) {
  auto mesh = Grid();
  for (int v = 0; v < mesh->GetVertexCount(); ++v)
    for (int k = 0; k < 3; ++k) Position(mesh.get(), v)[k] *= 2.0f;
  Affect(mesh.get(), {6, 7, 8, 11, kCentre, 13, 16, 17, 18});
  QTV_Deformer_Unwarper_Base relative;
  relative.CalculatePerVertexScales(mesh.get());
  EXPECT_NEAR(relative.vertexScales[kCentre], 2.0f, 1e-6f);
  float d[3];
  relative.UnwarpVertex(mesh.get(), kCentre, 1.0f, d, nullptr);
  EXPECT_NEAR(std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]), 0.0f, 1e-5f);

  // Absolute: u · ((C - c) - (B - b)). The scaled centre sits at the mean
  // of its neighbourhood as in the base shape: no move. Shifted by 0.5, the
  // mean of the 16 corners (the centre itself 4 times) follows by a quarter.
  QTV_Deformer_Unwarper_Base absolute;
  absolute.SetUnwarpMode(0);
  absolute.UnwarpVertex(mesh.get(), kCentre, 1.0f, d, nullptr);
  EXPECT_NEAR(std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]), 0.0f, 1e-5f);
  Position(mesh.get(), kCentre)[0] += 0.5f;  // centre (4, 4) -> (4.5, 4)
  absolute.UnwarpVertex(mesh.get(), kCentre, 1.0f, d, nullptr);
  EXPECT_NEAR(d[0], -0.375f, 1e-5f);
  EXPECT_NEAR(d[1], 0.0f, 1e-5f);
}

TEST_F(UnwarpBaseTest, LockedAxisNeverChanges) {
  std::unique_ptr<QTV_Mesh> mesh(MakeMesh(2, {{0, 0, 0}}));
  float* p = mesh->GetDisplayedPositions()[1];
  p[0] = p[1] = p[2] = 1.0f;
  Affect(mesh.get(), {1});
  *QTV_ToolManagerInterface::Get().LockSwitch(0) = true;
  QTV_Deformer_Unwarper_Base base;
  base.SetUnwarpMode(0);
  std::vector<float> deltas = Deltas(mesh.get());
  base.ApplyPostUnwarp(mesh.get(), deltas.data(), 1.0f, nullptr, true);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(deltas[3], 0.0f);
  EXPECT_FLOAT_EQ(p[1], 0.0f);
  EXPECT_FLOAT_EQ(deltas[4], -1.0f);
}

TEST_F(UnwarpBaseTest, RetainShapeRemovesThePartAlongTheDirection) {
  std::unique_ptr<QTV_Mesh> mesh(MakeMesh(2, {{0, 0, 0}}));
  float* p = mesh->GetDisplayedPositions()[1];
  p[0] = p[2] = 1.0f;
  QTV_Deformer_Unwarper_Base base;
  base.SetUnwarpMode(0);
  base.retainShape = 1.0f;
  const float up[3] = {0.0f, 0.0f, 1.0f};
  float d[3];
  base.UnwarpVertex(mesh.get(), 1, 1.0f, d, up);
  EXPECT_FLOAT_EQ(d[0], -1.0f);
  EXPECT_FLOAT_EQ(d[2], 0.0f);
  // A vertex outside the mesh gets no Absolute displacement.
  d[0] = d[1] = d[2] = 5.0f;
  base.UnwarpVertexAbsolute(mesh.get(), 2, 1.0f, d, up);
  EXPECT_EQ(d[0], 5.0f);
}

TEST_F(UnwarpBaseTest, OpenEdgeVertexUsesOnlyItsOpenEdgeNeighbours) {
  auto mesh = Grid();
  mesh->GetLookupsContainer().BuildPolygonEdges();
  mesh->GetLookupsContainer().CalculateOpenEdges();
  // Corner 0 moved up; its open-edge neighbours are 1 and 5 (the diagonal 6
  // and the vertex itself do not count).
  Position(mesh.get(), 0)[2] = 1.0f;
  Position(mesh.get(), 6)[2] = 5.0f;
  QTV_Deformer_Unwarper_Base base;
  base.SetUnwarpMode(0);
  float d[3];
  base.UnwarpVertex(mesh.get(), 0, 1.0f, d, nullptr);
  EXPECT_NEAR(d[2], -1.0f, 1e-6f);
  base.keepOpenEdges = false;  // the diagonal and the vertex itself join: mean z = (1 + 0 + 5 + 0) / 4
  base.UnwarpVertex(mesh.get(), 0, 1.0f, d, nullptr);
  EXPECT_NEAR(d[2], 1.5f - 1.0f, 1e-6f);
}

TEST_F(UnwarpBaseTest, DeltasInMeshSpaceResolveToTheShownPositions) {
  // Rotated 90° about z and scaled (2, 1, 1): what goes into a delta is
  // carried through the exact inverse of S·R.
  auto mesh = Grid();
  QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
  const float rotation[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(rotation, rotation + 16, transform.rotation);
  transform.scale[0] = 2.0f;
  transform.UpdateMatrices();
  for (int v = 0; v < mesh->GetVertexCount(); ++v) {
    float p[3];
    const float* b = mesh->GetBasePositions()[v];
    const float* f = transform.forward;
    for (int k = 0; k < 3; ++k) p[k] = f[k] * b[0] + f[4 + k] * b[1] + f[8 + k] * b[2] + f[12 + k];
    std::copy(p, p + 3, Position(mesh.get(), v));
  }
  Position(mesh.get(), kCentre)[2] += 1.0f;
  Position(mesh.get(), kCentre)[0] += 0.3f;
  std::vector<float> deltas = Deltas(mesh.get());
  deltas[3 * kCentre + 2] = 1.0f;  // what the shown move of the centre came from
  const QTV_DeltaSpace space(mesh.get());
  float moved[3] = {0.3f, 0.0f, 0.0f}, back[3];
  space.ToMeshSpace(moved, back);
  for (int k = 0; k < 3; ++k) deltas[3 * kCentre + k] += back[k];
  Affect(mesh.get(), {6, 7, 8, 11, kCentre, 13, 16, 17, 18});
  for (int mode : {0, 1}) {
    QTV_Deformer_Unwarper_Base base;
    base.SetUnwarpMode(mode);
    base.ApplyPostUnwarp(mesh.get(), deltas.data(), 0.5f, nullptr, true, true);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
      const float* b = mesh->GetBasePositions()[v];
      const float* f = transform.forward;
      float m[3];
      for (int k = 0; k < 3; ++k) m[k] = b[k] + deltas[3 * v + k];
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(f[k] * m[0] + f[4 + k] * m[1] + f[8 + k] * m[2] + f[12 + k], Position(mesh.get(), v)[k], 1e-5f)
            << mode << " " << v;
    }
  }
}

TEST_F(UnwarpBaseTest, TypeRowAnswersItsRequests) {
  UnwarpTool tool;
  QTV_Parameter* row = tool.AddChoiceParameter("Type", "", &QTV_Deformer_Unwarper_Base::UnwarpTypeCallback, true);
  ASSERT_NE(row, nullptr);
  auto ask = [&](int32_t request, int32_t value, std::string* text) {
    QTVEvent event;
    event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), request);
    event.SetIntValue(value);
    const bool answered = QTV_Deformer_Unwarper_Base::UnwarpTypeCallback(event);
    if (text) *text = event.GetStringParameter(0) ? event.GetStringParameter(0) : "";
    return answered ? event.GetIntValue() : -99;
  };
  std::string text;
  const struct {
    int32_t request, index;
    const char* text;
  } texts[] = {{0, 0, "Absolute"},
               {0, 1, "Relative"},
               {0, 2, "ERROR"},
               {1, 0, "Absolute\n\nRetains sharper details but does not work well with rotated geometry."},
               {1, 1, "Relative\n\nWorks well with rotated geometry."},
               {1, 2, ""}};
  for (const auto& t : texts) {
    ask(t.request, t.index, &text);
    EXPECT_EQ(text, t.text) << t.request << " " << t.index;
  }
  EXPECT_EQ(ask(4, 0, nullptr), 2);
  EXPECT_EQ(ask(2, 0, nullptr), 1);
  QTV_ClearEventQueues();
  ask(3, 0, nullptr);
  EXPECT_EQ(tool.unwarpMode, 0);
  EXPECT_TRUE(QTV_IsEventPending(3005));
  QTV_ClearEventQueues();
  EXPECT_EQ(ask(9, 0, nullptr), -99);

  // A row of a tool without the unwarp base is declined.
  QTV_Tool plain;
  QTV_Parameter* other = plain.AddChoiceParameter("Type", "", &QTV_Deformer_Unwarper_Base::UnwarpTypeCallback, true);
  QTVEvent event;
  event.InitWithCallback(nullptr, static_cast<int32_t>(other->GetID()), 4);
  EXPECT_FALSE(QTV_Deformer_Unwarper_Base::UnwarpTypeCallback(event));
}
