/*
 * Drives the stencil worker through whole runs and checks when a map's stencil counts as valid.
 * The fixture hands the worker a tree, AddMap puts paint targets into it, and RunOnce starts a run
 * and waits for its end, so the checks after it see a settled state. No test supplies a usable
 * depth buffer; the stencils that do become valid belong to a map flagged as overlapping.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/QTV_Errors.h"
#include "culling/QTV_PerPixelCullingStencil.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"

namespace {

class StencilWorkerTest : public testing::Test {
 protected:
  // The previous error mode is kept so that TearDown can put it back for the tests that follow.
  void SetUp() override {
    previousMode_ = QTV_SetErrorThrowMode(true);
    worker.SetSourceTrees(tree.get(), nullptr);
  }
  void TearDown() override {
    worker.RequestStop(true);
    QTV_SetErrorThrowMode(previousMode_);
  }
  QTV_MaterialMapSource* AddMap(int width, int height, bool overlapping) {
    auto* source = new QTV_MaterialMapSource();
    source->SetDimensions(width, height, 3);
    source->SetPaintTarget(true);
    if (overlapping) source->SetCustomPropertyBool("utility/cannotBePaintedDueToExcessiveUVOverlapping", true);
    tree->AddMember(source);
    return source;
  }
  void RunOnce() {
    worker.StartProcessing();
    worker.FinishWorkIfNecessary();
  }

  // Members are destroyed in reverse order, so the worker, declared after the tree it reads, goes
  // first.
  std::unique_ptr<QTV_TreeGroup> tree = std::make_unique<QTV_TreeGroup>();
  PerPixelCullingStencilMap worker;
  bool previousMode_ = false;
};

}  // namespace

TEST_F(StencilWorkerTest, WithoutPaintTargetsEverythingIsValidAndARunEndsAtOnce) {
  EXPECT_TRUE(worker.IsAllDataValid());
  EXPECT_FALSE(worker.NeedsProcessing());
  RunOnce();
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_TRUE(worker.IsAllDataValid());
}

TEST_F(StencilWorkerTest, OverlappingMapIsVisibleEverywhereAtItsSize) {
  QTV_MaterialMapSource* map = AddMap(7, 5, true);
  EXPECT_EQ(worker.GetStencil(map, false), nullptr);  // no stencil before a run
  EXPECT_FALSE(worker.IsAllDataValid());
  RunOnce();
  ASSERT_TRUE(worker.IsAllDataValid());
  QTV_ImageMap* stencil = worker.FindValidStencilImage(map);
  ASSERT_NE(stencil, nullptr);
  // Unequal sides would expose a swapped width and height; the loop below covers all 7 * 5 = 35
  // bytes.
  ASSERT_EQ(stencil->GetWidth(), 7);
  ASSERT_EQ(stencil->GetHeight(), 5);
  ASSERT_EQ(stencil->GetBytesPerPixel(), 1);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(stencil->GetPixels()[i], 255) << i;

  // An invalidation leaves the stencil stale until the next run.
  worker.InvalidateAll();
  EXPECT_EQ(worker.FindValidStencilImage(map), nullptr);
  EXPECT_TRUE(worker.NeedsProcessing());
  RunOnce();
  EXPECT_NE(worker.FindValidStencilImage(map), nullptr);

  // A resized map counts as stale and is recomputed at its new size.
  map->SetDimensions(4, 4, 3);
  EXPECT_FALSE(worker.IsAllDataValid());
  RunOnce();
  ASSERT_NE(worker.FindValidStencilImage(map), nullptr);
  EXPECT_EQ(worker.FindValidStencilImage(map)->GetWidth(), 4);
}

TEST_F(StencilWorkerTest, WithoutToolOrDepthTheStencilStaysStale) {
  QTV_MaterialMapSource* map = AddMap(8, 8, false);
  // Without the overlap flag the map depends on real visibility data, and an empty depth buffer
  // offers none. The run still ends, but the map is not marked valid, so processing remains due.
  worker.SetDepthForTesting({}, 0, 0);
  RunOnce();
  EXPECT_EQ(worker.FindValidStencilImage(map), nullptr);
  EXPECT_FALSE(worker.IsAllDataValid());
  EXPECT_TRUE(worker.NeedsProcessing());
}
