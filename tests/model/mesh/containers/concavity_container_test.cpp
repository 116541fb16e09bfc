#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "mesh/containers/QTV_MeshConcaveContainer.h"
#include "model/mesh/mesh_fixture.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A fan of six triangles around vertex 0 at the origin, the ring at height
// `ringHeight`, wound so that vertex 0's normal points up (+z); vertex 7
// belongs to no polygon.
QTV_Mesh* MakeFan(float ringHeight) {
  MeshData data;
  data.positions.push_back({0, 0, 0});
  for (int i = 0; i < 6; ++i) {
    const float angle = 2.0f * kPi * static_cast<float>(i) / 6.0f;
    data.positions.push_back({std::cos(angle), std::sin(angle), ringHeight});
  }
  data.positions.push_back({5, 5, 5});
  for (int i = 0; i < 6; ++i) data.polygons.push_back({0, 1 + i, 1 + (i + 1) % 6});
  auto* mesh = new QTV_Mesh();
  BuildMesh(mesh, data);
  return mesh;
}

bool Cached(QTV_Mesh* mesh, int vertex) {
  return mesh->GetFlagsContainer().IsVertexFlagSet(vertex, eVertexFlag_ConcavityCached);
}

}  // namespace

TEST(ConcavityContainer, ZeroUntilTheCacheIsStarted) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeFan(1.0f));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_MeshConcaveContainer& concave = mesh->GetConcaveContainer();
  EXPECT_FALSE(concave.IsEnabled());
  for (int v = 0; v < 8; ++v) EXPECT_EQ(concave.GetConcavity(v), 0.0f) << "vertex " << v;
  EXPECT_FALSE(Cached(mesh, 0));
}

TEST(ConcavityContainer, BowlBottomIsPositiveConeApexNegativeFlatZero) {
  struct Case {
    float ringHeight;
    float low, high;
  };
  // Polygon centres lie at 2/3 of the ring height; the direction to them has
  // the z component h' / sqrt(h'^2 + r'^2) with r' = |(1 + cos 60) / 3, sin 60 / 3|.
  const float r = std::sqrt(0.25f + 1.0f / 12.0f);
  auto expected = [r](float h) { return (2.0f * h / 3.0f) / std::sqrt(4.0f * h * h / 9.0f + r * r); };
  const Case cases[] = {{1.0f, expected(1.0f) - 3e-3f, expected(1.0f) + 3e-3f},
                        {-1.0f, expected(-1.0f) - 3e-3f, expected(-1.0f) + 3e-3f},
                        {0.0f, -1e-6f, 1e-6f}};
  for (const Case& c : cases) {
    QTV_Mesh* mesh = MakeFan(c.ringHeight);
    QTV_MeshConcaveContainer& concave = mesh->GetConcaveContainer();
    // Vertex 0's normal: straight up.
    EXPECT_NEAR(mesh->GetVertexNormals()[0][2], 1.0f, 2e-3f);
    concave.InvalidateAll();
    const float value = concave.GetConcavity(0);
    EXPECT_GE(value, c.low) << "ring height " << c.ringHeight;
    EXPECT_LE(value, c.high) << "ring height " << c.ringHeight;
    EXPECT_TRUE(Cached(mesh, 0));
    // The vertex without polygons.
    EXPECT_EQ(concave.GetConcavity(7), 0.0f);
    delete mesh;
  }
}

TEST(ConcavityContainer, SecondInvalidateAllKeepsCachedValues) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeFan(1.0f));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_MeshConcaveContainer& concave = mesh->GetConcaveContainer();
  concave.InvalidateAll();
  const float before = concave.GetConcavity(0);
  ASSERT_GT(before, 0.0f);
  // Turn the bowl into a cone without telling the cache.
  for (int v = 1; v <= 6; ++v) mesh->GetDisplayedPositions()[v][2] = -1.0f;
  concave.InvalidateAll();
  EXPECT_EQ(concave.GetConcavity(0), before);
  // A shape change turns the cache off; starting it again recomputes.
  concave.SetEnabled(false);
  EXPECT_EQ(concave.GetConcavity(0), 0.0f);
  concave.InvalidateAll();
  EXPECT_LT(concave.GetConcavity(0), 0.0f);
}

TEST(ConcavityContainer, VertexCountChangeTurnsTheCacheOff) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeFan(1.0f));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_MeshConcaveContainer& concave = mesh->GetConcaveContainer();
  concave.InvalidateAll();
  EXPECT_GT(concave.GetConcavity(0), 0.0f);
  mesh->SetVertexCount(9);
  EXPECT_FALSE(concave.IsEnabled());
  EXPECT_EQ(concave.GetConcavityMap().GetCount(), 9);
  for (int v = 0; v < 9; ++v) EXPECT_EQ(concave.GetConcavity(v), 0.0f) << "vertex " << v;
  concave.InvalidateAll();
  EXPECT_GT(concave.GetConcavity(0), 0.0f);
  EXPECT_EQ(concave.GetConcavity(8), 0.0f);  // new since the rebuild: no polygons yet
}

TEST(ConcavityContainer, MovingAVertexClearsItsPolygonsMarks) {
  // A strip of quads 0-1-2 / 3-4-5 and a separate triangle 6-7-8.
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
  data.polygons = {{0, 1, 4, 3}, {1, 2, 5, 4}, {6, 7, 8}};
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  BuildMesh(mesh, data);
  QTV_MeshConcaveContainer& concave = mesh->GetConcaveContainer();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  concave.InvalidateAll();
  for (int v = 0; v < 9; ++v) concave.GetConcavity(v);
  const uint32_t openWord = flags.GetVertexFlags(0) & ~uint32_t{eVertexFlag_ConcavityCached};
  concave.InvalidateVertex(0);
  std::vector<int> cleared;
  for (int v = 0; v < 9; ++v)
    if (!Cached(mesh, v)) cleared.push_back(v);
  EXPECT_EQ(cleared, (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(flags.GetVertexFlags(0), openWord);  // other bits kept
}

// The chisels clear marks around the vertices they move from several threads;
// neighbours of one thread's vertices belong to another's range.
TEST(ConcavityContainer, ThreadedInvalidationKeepsTheOtherBits) {
  const int kSide = 64;
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  BuildMesh(mesh, QuadGrid(kSide));
  QTV_MeshConcaveContainer& concave = mesh->GetConcaveContainer();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const int vertices = mesh->GetVertexCount();
  for (int round = 0; round < 20; ++round) {
    concave.SetEnabled(false);
    concave.InvalidateAll();
    for (int v = 0; v < vertices; ++v) concave.GetConcavity(v);
    std::vector<uint32_t> expected(vertices);
    for (int v = 0; v < vertices; ++v) expected[v] = flags.GetVertexFlags(v) & ~uint32_t{eVertexFlag_ConcavityCached};
    // Another thread sets a working bit on every vertex meanwhile.
    std::vector<std::thread> threads;
    const int kThreads = 4;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int v = t; v < vertices; v += kThreads) concave.InvalidateVertex(v);
      });
    threads.emplace_back([&] {
      for (int v = 0; v < vertices; ++v) flags.SetVertexFlag(v, eVertexFlag_WorkingMark);
    });
    for (std::thread& thread : threads) thread.join();
    for (int v = 0; v < vertices; ++v)
      ASSERT_EQ(flags.GetVertexFlags(v), expected[v] | eVertexFlag_WorkingMark) << "round " << round << " vertex " << v;
    for (int v = 0; v < vertices; ++v) flags.ClearVertexFlag(v, eVertexFlag_WorkingMark);
  }
}
