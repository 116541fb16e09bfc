#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_OverdrawBuffer.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_MapManagerInterface.h"
#include "model/mesh/mesh_fixture.h"
#include "overdraw/QTV_RenderLibraryManager.h"
#include "render/overdraw/overdraw_scene.h"
#include "stencil/QTV_StrokeStencil.h"
#include "strokes/QTV_AffectedList.h"

namespace {

// Appends to `data` a triangle whose first UV corner is (u, 0.5).
void AddTriangleWithCorner(MeshData& data, float u) {
  const int v = static_cast<int>(data.positions.size());
  const int t = static_cast<int>(data.uvs.size());
  data.positions.push_back({0, 0, 1});
  data.positions.push_back({1, 0, 1});
  data.positions.push_back({0, 1, 1});
  data.uvs.push_back({u, 0.5f});
  data.uvs.push_back({0.9f, 0.5f});
  data.uvs.push_back({0.9f, 0.9f});
  data.polygons.push_back({v, v + 1, v + 2});
  data.polygonUVs.push_back({t, t + 1, t + 2});
}

// The overdraw worker fed by the map manager's bindings refresh.
class OverdrawWorkerTest : public OverdrawScene {
 protected:
  static void RefreshBindings() { QTV_MapManagerInterface::Get().OnMapBindingsChanged(); }
  static std::vector<uint8_t> Columns(int32_t first, int32_t last) {
    std::vector<uint8_t> expected(kMapSize * kMapSize, 0);
    for (int32_t y = 0; y < kMapSize; ++y)
      for (int32_t x = first; x <= last; ++x) expected[y * kMapSize + x] = 255;
    return expected;
  }
  static std::vector<uint8_t> All(uint8_t value) { return std::vector<uint8_t>(kMapSize * kMapSize, value); }
};

TEST_F(OverdrawWorkerTest, CoverageMarksExactlyTheTexelsOfTheLayout) {
  struct Case {
    const char* name;
    MeshData data;
    std::vector<uint8_t> expected;
  };
  MeshData outsideRight = UVStrip(0.0f, 0.5f), outsideLeft = UVStrip(0.0f, 0.5f);
  AddTriangleWithCorner(outsideRight, 1.5f);
  AddTriangleWithCorner(outsideLeft, -0.001f);
  const Case cases[] = {
      {"left half", UVStrip(0.0f, 0.5f), Columns(0, 7)},
      {"u = 1.0 is in range", UVStrip(0.5f, 1.0f), Columns(8, 15)},
      {"a corner at u = 1.5", outsideRight, All(255)},
      {"a corner at u = -0.001", outsideLeft, All(255)},
  };
  for (const Case& c : cases) {
    manager_->RemoveAllObjects();
    QTV_MaterialMapSource* source = NewSource();
    BindToEveryPolygon(AddObject(c.name, c.data), source);
    RefreshBindings();
    EXPECT_EQ(Coverage(source), c.expected) << c.name;
    QTV_OverdrawBuffer& buffer = source->GetOverdrawBuffer();
    EXPECT_TRUE(buffer.GetCustomPropertyBool(kOverdrawFullyProcessed)) << c.name;
    EXPECT_FALSE(buffer.GetCustomPropertyBool(kOverdrawRequested)) << c.name;
    EXPECT_TRUE(buffer.GetCustomPropertyBool(kOverdrawMapRendered)) << c.name;
    EXPECT_FALSE(buffer.GetCustomPropertyBool(kOverdrawBeingSetUp)) << c.name;
    render_->StopOverdrawWorker();
  }
}

// A UV triangle whose middle corner (in u) lies in the first half of column
// 0: texel (0, 5), whose centre is 0.137 texels inside, is covered, and so
// is every texel whose centre lies inside by more than a thousandth.
TEST_F(OverdrawWorkerTest, AMiddleCornerInTheFirstHalfOfColumnZeroCoversItsTexels) {
  const float corners[3][2] = {{0.2265f, 5.4776f}, {0.1505f, 2.6998f}, {14.0117f, 14.9982f}};
  MeshData data;
  for (const auto& corner : corners) {
    data.positions.push_back({corner[0], corner[1], 0.0f});
    data.uvs.push_back({corner[0] / kMapSize, corner[1] / kMapSize});
  }
  data.polygons.push_back({0, 1, 2});
  data.polygonUVs.push_back({0, 1, 2});
  QTV_MaterialMapSource* source = NewSource();
  BindToEveryPolygon(AddObject("sliver", data), source);
  RefreshBindings();
  const std::vector<uint8_t> coverage = Coverage(source);
  ASSERT_EQ(coverage.size(), static_cast<size_t>(kMapSize * kMapSize));
  EXPECT_EQ(coverage[5 * kMapSize + 0], 255);
  int covered = 0;
  for (int32_t y = 0; y < kMapSize; ++y)
    for (int32_t x = 0; x < kMapSize; ++x) {
      // The centre's least distance to the edge lines of this counter-clockwise triangle.
      double least = 1e300;
      for (int i = 0; i < 3; ++i) {
        const double ax = corners[i][0], ay = corners[i][1];
        const double bx = corners[(i + 1) % 3][0], by = corners[(i + 1) % 3][1];
        const double d = ((bx - ax) * (y + 0.5 - ay) - (by - ay) * (x + 0.5 - ax)) / std::hypot(bx - ax, by - ay);
        least = std::min(least, d);
      }
      if (least > 1e-3) {
        EXPECT_EQ(coverage[y * kMapSize + x], 255) << x << "," << y;
        ++covered;
      }
    }
  EXPECT_GT(covered, 10);
}

TEST_F(OverdrawWorkerTest, OverlapTestSwitchedOffCoversEverything) {
  QTV_MaterialMapSource* source = NewSource();
  BindToEveryPolygon(AddObject("strip", UVStrip(0.0f, 0.25f)), source);
  QTV_MapManagerInterface::Get().SetOverlapTestEnabled(false);
  RefreshBindings();
  EXPECT_EQ(Coverage(source), All(255));
  EXPECT_TRUE(source->GetOverdrawBuffer().GetCustomPropertyBool(kOverdrawFullyProcessed));
  EXPECT_FALSE(source->GetOverdrawBuffer().GetCustomPropertyBool(kOverdrawMapRendered));
  QTV_MapManagerInterface::Get().SetOverlapTestEnabled(true);
}

TEST_F(OverdrawWorkerTest, AMapOnTwoMeshesGetsTheUnionOfTheirLayouts) {
  QTV_MaterialMapSource* shared = NewSource();
  QTV_MaterialMapSource* unbound = NewSource();
  BindToEveryPolygon(AddObject("left", UVStrip(0.0f, 0.25f)), shared);
  BindToEveryPolygon(AddObject("right", UVStrip(0.75f, 1.0f)), shared);
  RefreshBindings();
  std::vector<uint8_t> expected = Columns(0, 3);
  for (int32_t y = 0; y < kMapSize; ++y)
    for (int32_t x = 12; x < kMapSize; ++x) expected[y * kMapSize + x] = 255;
  EXPECT_EQ(Coverage(shared), expected);
  EXPECT_TRUE(shared->GetOverdrawBuffer().GetCustomPropertyBool(kOverdrawFullyProcessed));
  EXPECT_FALSE(shared->GetOverdrawBuffer().GetCustomPropertyBool(kOverdrawRequested));
  // A map of the tree bound to no mesh is reset but never visited: all 0,
  // unfinished, and its readers stop waiting when the pass ends.
  EXPECT_EQ(Coverage(unbound), All(0));
  EXPECT_FALSE(unbound->GetOverdrawBuffer().GetCustomPropertyBool(kOverdrawFullyProcessed));
}

TEST_F(OverdrawWorkerTest, WaitingEndsDuringSetUpAndWhenTheWorkerStops) {
  QTV_OverdrawBufferWorkhorse& worker = render_->GetOverdrawWorker();
  QTV_MaterialMapSource* first = NewSource();
  QTV_MaterialMapSource* second = NewSource();
  BindToEveryPolygon(AddObject("first", UVStrip(0.0f, 0.5f)), first);
  BindToEveryPolygon(AddObject("second", UVStrip(0.0f, 0.5f)), second);
  // Not started: at once.
  worker.WaitUntilFullyProcessed(&first->GetOverdrawBuffer());

  // The pass cannot draw the first map while the test holds its lock.
  ThreadLocker& lock = first->GetOverdrawBuffer().GetLock();
  lock.Lock();
  RefreshBindings();
  EXPECT_TRUE(worker.IsStarted());
  QTV_OverdrawBuffer& pending = second->GetOverdrawBuffer();
  pending.SetCustomPropertyBool(kOverdrawBeingSetUp, true);
  worker.WaitUntilFullyProcessed(&pending);  // being set up: at once
  pending.SetCustomPropertyBool(kOverdrawBeingSetUp, false);

  // Pausing all workers stops this one.
  std::thread pauser([] { QTV_Workhorse::PauseAll(); });
  while (!worker.IsStopRequested()) std::this_thread::yield();
  lock.Unlock();
  pauser.join();
  EXPECT_FALSE(worker.IsStarted());
  for (QTV_MaterialMapSource* source : {first, second}) {
    EXPECT_FALSE(source->GetOverdrawBuffer().GetCustomPropertyBool(kOverdrawFullyProcessed));
    EXPECT_NE(source->GetOverdrawBuffer().GetPixels(), nullptr);  // returns at once
  }
  EXPECT_EQ(Coverage(second), All(0));
}

}  // namespace

namespace {

// The engine's release of the shared buffers frees the affected-point list.
TEST_F(OverdrawWorkerTest, ReleasingTheSharedBuffersFreesTheAffectedList) {
  QTV_Mesh* mesh = MakeMesh(4, {{0, 1, 2, 3}});
  QTV_AffectedList::Begin(mesh);
  QTV_AffectedList::AddVertex(2, 1.0f);
  render_->ReleaseSharedBuffers();
  EXPECT_EQ(QTV_AffectedList::GetMesh(), nullptr);
  EXPECT_EQ(QTV_AffectedList::Vertices().Capacity(), 0);
  EXPECT_EQ(QTV_AffectedList::Polygons().Capacity(), 0);
  delete mesh;
}

// The culling manager's stroke stencil record comes from the render library,
// set up as a fresh projection.
TEST_F(OverdrawWorkerTest, TheCullingManagersStencilRecordIsAFreshProjection) {
  QTV_StrokeStencil* record = QTV_CullingManager::Get().GetStencilProjection();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->overlayScale, 1.0f);
  EXPECT_EQ(record->pickedPolygon, -1);
  EXPECT_EQ(record->mesh, nullptr);
  EXPECT_TRUE(record->backFaceTest);
}

}  // namespace
