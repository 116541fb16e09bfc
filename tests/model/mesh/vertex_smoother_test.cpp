#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_VertexSmoother.h"
#include "model/mesh/mesh_fixture.h"

namespace {

// A 3 × 3 vertex grid (four quads) with its centre vertex 4 at height z.
std::unique_ptr<QTV_Mesh> GridWithCentreAt(float z) {
  MeshData data = QuadGrid(3);
  data.positions[4][2] = z;
  auto mesh = std::make_unique<QTV_Mesh>();
  BuildMesh(mesh.get(), data);
  mesh->CalculateNormals(false);
  return mesh;
}

struct Move {
  float x, y, z;
};

Move Smoothed(const QTV_VertexSmoother& smoother, const QTV_Mesh* mesh, int32_t v, float strength,
              const float* positions = nullptr) {
  float d[3] = {9.0f, 9.0f, 9.0f};
  smoother.ComputeSmoothedPosition(d, mesh, v, strength, positions);
  return {d[0], d[1], d[2]};
}

}  // namespace

TEST(VertexSmoother, DefaultsOfThePlainAndThePostSmoother) {
  QTV_VertexSmoother plain;
  EXPECT_FALSE(plain.preventSpreading);
  EXPECT_FALSE(plain.preventShrinking);
  EXPECT_TRUE(plain.reduceOpenEdgeShrinking);
  QTV_PostVertexSmoother post;
  EXPECT_FALSE(post.preventSpreading);
  EXPECT_TRUE(post.preventShrinking);
  EXPECT_TRUE(post.reduceOpenEdgeShrinking);
}

TEST(VertexSmoother, QuadCornersCountWithEdgeNeighboursTwice) {
  // Raise the centre and shift one diagonal corner: the diagonal corners
  // enter the mean once, the edge neighbours twice, over 12 corners.
  MeshData data = QuadGrid(3);
  data.positions[4][2] = 1.0f;
  data.positions[8][0] += 1.2f;  // diagonal corner (2, 2)
  data.positions[5][0] += 1.2f;  // edge neighbour (2, 1)
  QTV_Mesh mesh;
  BuildMesh(&mesh, data);
  mesh.CalculateNormals(false);
  QTV_VertexSmoother smoother;
  const Move m = Smoothed(smoother, &mesh, 4, 1.0f);
  EXPECT_NEAR(m.x, (1.2f + 2.0f * 1.2f) / 12.0f, 1e-6f);
  EXPECT_NEAR(m.y, 0.0f, 1e-6f);
  EXPECT_NEAR(m.z, -1.0f, 1e-6f);
}

TEST(VertexSmoother, StrengthIsClampedToZeroToOne) {
  auto mesh = GridWithCentreAt(1.0f);
  QTV_VertexSmoother smoother;
  const struct {
    float strength, z;
  } cases[] = {{0.5f, -0.5f}, {1.0f, -1.0f}, {3.0f, -1.0f}, {-2.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(Smoothed(smoother, mesh.get(), 4, c.strength).z, c.z, 1e-6f) << c.strength;
}

TEST(VertexSmoother, IsolatedOrUnknownVertexGetsNoMove) {
  QTV_Mesh* mesh = MakeMesh(5, {{0, 1, 2, 3}});  // vertex 4 in no polygon
  QTV_VertexSmoother smoother;
  for (int32_t v : {4, -1, 5}) {
    const Move m = Smoothed(smoother, mesh, v, 1.0f);
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.y, 0.0f);
    EXPECT_EQ(m.z, 0.0f);
  }
  delete mesh;
}

TEST(VertexSmoother, SwitchesShapeTheMoveAgainstTheNormal) {
  // The grid faces +z. A raised centre moves down (inward), a sunk one up.
  struct Case {
    bool spreading, shrinking;
    float centreZ;
    float expectZ;
  } cases[] = {
      {false, false, 1.0f, -1.0f},  // plain
      {false, true, 1.0f, 0.0f},    // shrinking: the inward part is dropped
      {false, true, -1.0f, 1.0f},   // outward moves stay
      {true, true, 1.0f, -1.0f},    // spreading wins: inward along the normal stays
  };
  for (const Case& c : cases) {
    auto mesh = GridWithCentreAt(c.centreZ);
    // Keep the normal of the centre at +z whatever its height.
    float* n = mesh->GetVertexNormals()[4];
    n[0] = n[1] = 0.0f;
    n[2] = 1.0f;
    QTV_VertexSmoother smoother;
    smoother.preventSpreading = c.spreading;
    smoother.preventShrinking = c.shrinking;
    EXPECT_NEAR(Smoothed(smoother, mesh.get(), 4, 1.0f).z, c.expectZ, 1e-6f) << c.spreading << c.shrinking << c.centreZ;
  }

  // Prevent Spreading keeps only the normal part of a sideways move.
  MeshData data = QuadGrid(3);
  data.positions[4][0] = 1.5f;
  QTV_Mesh mesh;
  BuildMesh(&mesh, data);
  mesh.CalculateNormals(false);
  QTV_VertexSmoother smoother;
  smoother.preventSpreading = true;
  const Move m = Smoothed(smoother, &mesh, 4, 1.0f);
  EXPECT_NEAR(m.x, 0.0f, 1e-6f);
}

TEST(VertexSmoother, OpenEdgeVertexAveragesOnlyAlongOpenEdges) {
  auto mesh = GridWithCentreAt(0.0f);
  mesh->GetLookupsContainer().BuildPolygonEdges();
  mesh->GetLookupsContainer().CalculateOpenEdges();
  ASSERT_TRUE(mesh->GetFlagsContainer().IsVertexFlagSet(0, eVertexFlag_OpenEdge));
  QTV_VertexSmoother smoother;
  // Corner 0 of the grid: its open-edge neighbours 1 and 3 only.
  Move m = Smoothed(smoother, mesh.get(), 0, 1.0f);
  EXPECT_NEAR(m.x, 0.5f, 1e-6f);
  EXPECT_NEAR(m.y, 0.5f, 1e-6f);
  // Without the switch the diagonal (1, 1) joins in.
  smoother.reduceOpenEdgeShrinking = false;
  m = Smoothed(smoother, mesh.get(), 0, 1.0f);
  EXPECT_NEAR(m.x, 2.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(m.y, 2.0f / 3.0f, 1e-6f);
}

TEST(VertexSmoother, GivenPositionsReplaceTheMeshPositions) {
  auto mesh = GridWithCentreAt(0.0f);
  std::vector<float> positions(mesh->GetDisplayedPositions().GetData(),
                               mesh->GetDisplayedPositions().GetData() + 27);
  positions[4 * 3 + 2] = 2.0f;
  QTV_VertexSmoother smoother;
  EXPECT_NEAR(Smoothed(smoother, mesh.get(), 4, 1.0f, positions.data()).z, -2.0f, 1e-6f);
  EXPECT_NEAR(Smoothed(smoother, mesh.get(), 4, 1.0f).z, 0.0f, 1e-6f);
}
