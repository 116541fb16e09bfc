#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

namespace {

// The move from a sum as its definition reads: the mean minus p, projected
// on the normal or without its inward part, then scaled.
void PlainMoveFromSum(float d[3], const float* p, const float sum[3], int32_t count, float strength, const float* n,
                      bool preventSpreading) {
  if (count == 0) return;
  const float inverse = 1.0f / static_cast<float>(count);
  float m[3];
  for (int k = 0; k < 3; ++k) m[k] = sum[k] * inverse - p[k];
  if (n) {
    const float s = m[0] * n[0] + m[1] * n[1] + m[2] * n[2];
    if (preventSpreading) {
      for (int k = 0; k < 3; ++k) m[k] = s * n[k];
    } else if (s < 0.0f) {
      for (int k = 0; k < 3; ++k) m[k] -= s * n[k];
    }
  }
  const float u = strength < 0.0f ? 0.0f : (strength > 1.0f ? 1.0f : strength);
  for (int k = 0; k < 3; ++k) d[k] = u * m[k];
}

uint32_t BitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

}  // namespace

// The move from a sum, which the post smoothing runs entry after entry,
// equals its plain definition bit for bit: inward and outward moves, moves
// along the surface (the dot product 0 or -0), values that are not numbers
// or infinite, signed zeros, no normal, spreading prevented, strengths
// clamped, no neighbours (the move untouched), and many moves drawn from a
// fixed sequence with such values mixed in.
TEST(VertexSmoother, MoveFromSumEqualsItsDefinition) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float p[3], sum[3];
    int32_t count;
    float strength, n[3];
    bool normal, spreading;
  };
  const Case cases[] = {
      {"inward", {0, 0, 1}, {0, 0, 0}, 4, 1.0f, {0, 0, 1}, true, false},
      {"outward", {0, 0, -1}, {0.5f, 0, 0}, 4, 1.0f, {0, 0, 1}, true, false},
      {"along the surface", {0, 0, 0}, {1, 2, 0}, 3, 1.0f, {0, 0, 1}, true, false},
      {"along the surface, negative zeros", {0, 0, 0}, {-1, 2, -0.0f}, 3, 1.0f, {0, 0, -1}, true, false},
      {"negative zero move", {0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, 2, 1.0f, {0.6f, 0, 0.8f}, true, false},
      {"a sum that is not a number", {0, 0, 1}, {nan, 0, 0}, 4, 1.0f, {0, 0, 1}, true, false},
      {"a normal that is not a number", {0, 0, 1}, {0, 0, 0}, 4, 1.0f, {nan, 0, 1}, true, false},
      {"an infinite sum", {0, 0, 1}, {inf, 0, -inf}, 4, 1.0f, {0, 0, 1}, true, false},
      {"an infinite normal", {0, 0, 1}, {0, 0, 0}, 4, 1.0f, {0, -inf, 1}, true, false},
      {"an infinite position", {0, -inf, 1}, {1, 0, 0}, 4, 1.0f, {0, 0.6f, 0.8f}, true, false},
      {"no normal", {0, 0, 1}, {1, 2, 3}, 4, 1.0f, {}, false, false},
      {"spreading prevented", {0, 0, 1}, {1, 2, 3}, 4, 1.0f, {0, 0.6f, 0.8f}, true, true},
      {"spreading prevented, not a number", {0, 0, 1}, {1, nan, 3}, 4, 1.0f, {0, 0.6f, 0.8f}, true, true},
      {"half strength", {0, 0, 1}, {1, 2, -3}, 5, 0.5f, {0, 0.6f, 0.8f}, true, false},
      {"strength above one", {0, 0, 1}, {1, 2, -3}, 5, 7.0f, {0, 0.6f, 0.8f}, true, false},
      {"negative strength", {0, 0, 1}, {1, 2, -3}, 5, -1.0f, {0, 0.6f, 0.8f}, true, false},
      {"no neighbours", {0, 0, 1}, {0, 0, 0}, 0, 1.0f, {0, 0, 1}, true, false},
  };
  auto expectSame = [](const char* name, int index, const float* p, const float* sum, int32_t count, float strength,
                       const float* n, bool spreading) {
    float fast[3] = {9.0f, -9.0f, 9.0f}, plain[3] = {9.0f, -9.0f, 9.0f};
    QTV_VertexSmoother::SmoothedMoveFromSum(fast, p, sum, count, strength, n, spreading);
    PlainMoveFromSum(plain, p, sum, count, strength, n, spreading);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(BitsOf(fast[k]), BitsOf(plain[k])) << name << " " << index << ", axis " << k;
  };
  for (const Case& c : cases) expectSame(c.name, 0, c.p, c.sum, c.count, c.strength, c.normal ? c.n : nullptr, c.spreading);

  // Drawn moves: about half inward, with a special value now and then.
  const float specials[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-38f, -3e38f};
  uint32_t state = 12345u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  auto value = [&] {
    const uint32_t r = next();
    if (r % 29 == 0) return specials[(r >> 8) % 7];
    return static_cast<float>(static_cast<int32_t>(r >> 8) - (1 << 23)) / static_cast<float>(1 << 21);
  };
  for (int i = 0; i < 20000; ++i) {
    float p[3], sum[3], n[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = value();
      sum[k] = value();
      n[k] = value();
    }
    const int32_t count = static_cast<int32_t>(next() % 13);
    const bool spreading = next() % 5 == 0;
    const bool normal = next() % 7 != 0;
    expectSame("drawn", i, p, sum, count, i % 3 == 0 ? 1.0f : value(), normal ? n : nullptr, spreading);
  }
}
