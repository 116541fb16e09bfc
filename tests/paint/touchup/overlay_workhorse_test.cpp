// The overlay worker: dabs stamped along the stroke, the first point stamped,
// smoothing and auto pressure holding the overlay back until the stop, the
// auto-pressure profile, the idle worker sleeping instead of cycling, and a
// run whose buffers cannot be had being skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "qtv_engine_scene.h"
#include "qtv_test_managers.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_PaintShapeManager.h"
#include "touchup/QTV_TouchupBrush.h"

namespace {

constexpr int32_t kBrushSide = 5;

class OverlayWorkhorseTest : public EngineScene {
 protected:
  OverlayWorkhorseTest() : EngineScene("overlay_workhorse") {}
  void RegisterManagers() override { QTV_RegisterBrushShapeManager(); }
  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    QTV_ResetPaintFamilySettings();
    QTV_GetOverlayStrokeSettings() = QTV_OverlayStrokeSettings();
    TOverlay_Workhorse::allocationLimitForTests = 0;
    viewports_.info.width = 64;
    viewports_.info.height = 32;
    viewports_.info.aspect = 0.5f;
    shapes_ = dynamic_cast<QTV_BrushShapeManager*>(engine_->managers->brushShapeManager);
    ASSERT_NE(shapes_, nullptr);
    // A 5 x 5 dab with a zero in each corner.
    shapes_->BrushShapeImage.SetDimensions(kBrushSide, kBrushSide, 1);
    uint8_t* p = shapes_->BrushShapeImage.GetPixels();
    for (int32_t i = 0; i < kBrushSide * kBrushSide; ++i) p[i] = static_cast<uint8_t>(100 + i);
    for (int32_t i : {0, kBrushSide - 1, kBrushSide * (kBrushSide - 1), kBrushSide * kBrushSide - 1}) p[i] = 0;
  }
  void TearDown() override {
    TOverlay_Workhorse::Get().StopAndReleaseBuffers();
    TOverlay_Workhorse::allocationLimitForTests = 0;
    QTV_GetOverlayStrokeSettings() = QTV_OverlayStrokeSettings();
    EngineScene::TearDown();
  }
  std::vector<uint8_t> Overlay() {
    QTV_ImageMap out;
    TOverlay_Workhorse::Get().GetOverlayAlpha(&out, nullptr, nullptr, nullptr, nullptr, true);
    return out.GetPixels() ? std::vector<uint8_t>(out.GetPixels(), out.GetPixels() + out.GetByteCount())
                           : std::vector<uint8_t>();
  }
  static int32_t NonZero(const std::vector<uint8_t>& v) {
    int32_t n = 0;
    for (uint8_t b : v) n += b != 0;
    return n;
  }
  // Waits (yielding) until the worker has run `cycles` cycles.
  static void AwaitCycles(int64_t cycles) {
    while (TOverlay_Workhorse::Get().GetCycleCount() < cycles) std::this_thread::yield();
  }

  TestViewportManager viewports_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  QTV_BrushShapeManager* shapes_ = nullptr;
};

TEST_F(OverlayWorkhorseTest, StencilFollowsTheBrushSize) {
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  struct Case {
    float size;
    int32_t width;
  } cases[] = {{0.0f, 8192}, {1.0f, 1920}};
  for (const Case& c : cases) {
    QTV_TouchupBrush brush;
    brush.SetSize(c.size);
    ASSERT_TRUE(worker.Start(&brush, TestViewport(0)));
    worker.FinishAndWait();
    QTV_ImageMap out;
    worker.GetOverlayAlpha(&out, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(out.GetWidth(), c.width) << c.size;
    EXPECT_EQ(out.GetHeight(), c.width / 2) << c.size;
  }
}

TEST_F(OverlayWorkhorseTest, FullDensityStampsEveryBrushPixelOfTheFirstPoint) {
  viewports_.info.width = 64;
  QTV_TouchupBrush brush;
  brush.SetSize(1.0f);  // 1920 x 960 stencil
  brush.SetDensity(1.0f);
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  ASSERT_TRUE(worker.Start(&brush, TestViewport(0)));
  QTV_GetTouchupStrokeFlags().effectivePointCount = 0;
  worker.AddPoint(&brush, QTV_OverlayPoint{0.0f, 0.0f, 1.0f, 0});
  worker.FinishAndWait();
  EXPECT_EQ(QTV_GetTouchupStrokeFlags().effectivePointCount.load(), 1);
  const std::vector<uint8_t> overlay = Overlay();
  ASSERT_EQ(overlay.size(), size_t{1920} * 960);
  // The dab is centred on pixel (960, 480): every nonzero brush pixel written.
  EXPECT_EQ(NonZero(overlay), kBrushSide * kBrushSide - 4);
  const uint8_t* brushPixels = shapes_->BrushShapeImage.GetPixels();
  for (int32_t j = 0; j < kBrushSide; ++j)
    for (int32_t i = 0; i < kBrushSide; ++i)
      EXPECT_EQ(overlay[(480 - 2 + j) * 1920 + 960 - 2 + i] != 0, brushPixels[j * kBrushSide + i] != 0) << i << "," << j;
  float bounds[4];
  worker.GetBounds(bounds);
  EXPECT_FLOAT_EQ(bounds[0], 0.0f);
  EXPECT_FLOAT_EQ(bounds[2], 0.0f);
}

// A dab large enough to be stamped on all threads writes what a small one
// writes for each brush value, also in a second stroke that reuses the first
// one's sum tiles.
TEST_F(OverlayWorkhorseTest, LargeDabsWriteWhatSmallDabsWriteForEachBrushValue) {
  QTV_TouchupBrush brush;
  brush.SetSize(1.0f);  // 1920 x 960 stencil
  brush.SetDensity(1.0f);
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  auto stamp = [&](int32_t side, auto value) {
    shapes_->BrushShapeImage.SetDimensions(side, side, 1);
    uint8_t* p = shapes_->BrushShapeImage.GetPixels();
    for (int32_t j = 0; j < side; ++j)
      for (int32_t i = 0; i < side; ++i) p[j * side + i] = value(i, j);
    EXPECT_TRUE(worker.Start(&brush, TestViewport(0)));
    worker.AddPoint(&brush, QTV_OverlayPoint{0.0f, 0.0f, 1.0f, 0});
    worker.FinishAndWait();
    return Overlay();
  };
  // Every brush value once, in a dab stamped on the calling thread.
  const std::vector<uint8_t> small = stamp(16, [](int32_t i, int32_t j) { return static_cast<uint8_t>(j * 16 + i); });
  ASSERT_EQ(small.size(), size_t{1920} * 960);
  uint8_t written[256];
  for (int32_t b = 0; b < 256; ++b) written[b] = small[(480 - 8 + b / 16) * 1920 + 960 - 8 + b % 16];
  for (int pass = 0; pass < 2; ++pass) {
    const auto value = [pass](int32_t i, int32_t j) { return static_cast<uint8_t>((i * 7 + j * 13 + pass * 5) % 256); };
    const std::vector<uint8_t> large = stamp(400, value);
    ASSERT_EQ(large.size(), size_t{1920} * 960);
    int32_t mismatches = 0;
    for (int32_t j = 0; j < 400; ++j)
      for (int32_t i = 0; i < 400; ++i)
        mismatches += large[(480 - 200 + j) * 1920 + 960 - 200 + i] != written[value(i, j)];
    EXPECT_EQ(mismatches, 0) << "pass " << pass;
    EXPECT_EQ(NonZero(large), NonZero(std::vector<uint8_t>(large.begin() + (480 - 200) * 1920,
                                                            large.begin() + (480 + 200) * 1920)))
        << "nothing outside the dab's rows, pass " << pass;
  }
}

// Two dabs of a run, the second overlapping the first for the larger brush:
// each pixel holds the sum of the dab weights (soft brush: value / 255) that
// reach it, clamped to 1, whether the dab keeps its sums for later dabs (the
// first) or is the run's last (the second), stamped here or on all threads.
TEST_F(OverlayWorkhorseTest, EachPixelHoldsTheSumOfTheDabsOfTheRun) {
  for (const int32_t side : {120, 400}) {
    QTV_TouchupBrush brush;
    brush.SetSize(1.0f);  // 1920 x 960 stencil
    brush.SetDensity(1.0f);
    brush.SetHardness(0.0f);
    brush.SetSpacing(0.1f);  // a dab 0.2 of the view's width after the first
    shapes_->BrushShapeImage.SetDimensions(side, side, 1);
    uint8_t* p = shapes_->BrushShapeImage.GetPixels();
    for (int32_t j = 0; j < side; ++j)
      for (int32_t i = 0; i < side; ++i) p[j * side + i] = static_cast<uint8_t>((i * 5 + j * 3) % 200 + 20 * ((i + j) % 2));
    TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
    ASSERT_TRUE(worker.Start(&brush, TestViewport(0)));
    worker.AddPoint(&brush, QTV_OverlayPoint{0.0f, 0.0f, 1.0f, 0});
    worker.AddPoint(&brush, QTV_OverlayPoint{0.3f, 0.0f, 1.0f, 1});
    worker.FinishAndWait();
    const std::vector<uint8_t> overlay = Overlay();
    ASSERT_EQ(overlay.size(), size_t{1920} * 960);
    float bounds[4];
    worker.GetBounds(bounds);
    ASSERT_FLOAT_EQ(bounds[0], 0.0f);
    ASSERT_GT(bounds[2], 0.2f);
    ASSERT_LT(bounds[2], 0.3f);
    std::vector<float> sum(overlay.size(), 0.0f);
    std::vector<uint8_t> expected(overlay.size(), 0);
    for (const float x : {bounds[0], bounds[2]}) {
      const int32_t left = static_cast<int32_t>((x + 1.0f) * 0.5f * 1920.0f - static_cast<float>(side / 2));
      const int32_t bottom = static_cast<int32_t>(0.5f * 960.0f - static_cast<float>(side / 2));
      for (int32_t j = 0; j < side; ++j)
        for (int32_t i = 0; i < side; ++i) {
          const uint8_t b = p[j * side + i];
          const size_t k = static_cast<size_t>(bottom + j) * 1920 + static_cast<size_t>(left + i);
          if (b == 0 || left + i >= 1920 || expected[k] == 255) continue;
          sum[k] += static_cast<float>(b) / 255.0f;
          expected[k] = static_cast<uint8_t>(std::min(sum[k], 1.0f) * 255.0f);
        }
    }
    int32_t mismatches = 0, overlapping = 0;
    for (size_t k = 0; k < overlay.size(); ++k) {
      mismatches += overlay[k] != expected[k];
      overlapping += sum[k] > 0.0f && sum[k] > 1.0f;
    }
    EXPECT_EQ(mismatches, 0) << side;
    EXPECT_EQ(overlapping > 0, side == 400) << side;
  }
}

// A stroke starts from an empty overlay and the brush shape as it is now,
// whether the last stroke's dab was large (cleared and copied in runs on all
// threads) or small, of the same shape size or another.
TEST_F(OverlayWorkhorseTest, EachStrokeStartsEmptyWithTheCurrentShape) {
  QTV_TouchupBrush brush;
  brush.SetSize(1.0f);  // 1920 x 960 stencil
  brush.SetDensity(1.0f);
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  auto stroke = [&](int32_t side, int32_t seed, float x) {
    shapes_->BrushShapeImage.SetDimensions(side, side, 1);
    uint8_t* p = shapes_->BrushShapeImage.GetPixels();
    for (int32_t j = 0; j < side; ++j)
      for (int32_t i = 0; i < side; ++i) p[j * side + i] = static_cast<uint8_t>((i * 3 + j * seed) % 251 + 1);
    EXPECT_TRUE(worker.Start(&brush, TestViewport(0)));
    worker.AddPoint(&brush, QTV_OverlayPoint{x, 0.0f, 1.0f, 0});
    worker.FinishAndWait();
    return Overlay();
  };
  const std::vector<uint8_t> first = stroke(800, 5, 0.0f);
  ASSERT_EQ(first.size(), size_t{1920} * 960);
  EXPECT_EQ(NonZero(first), 800 * 800);
  const std::vector<uint8_t> second = stroke(800, 11, 0.0f);  // the same size: copied and cleared in runs
  EXPECT_NE(second, first);
  EXPECT_EQ(NonZero(second), 800 * 800);
  const std::vector<uint8_t> small = stroke(16, 7, 0.6f);
  EXPECT_EQ(NonZero(small), 16 * 16);
  for (int32_t j = 0; j < 16; ++j)
    for (int32_t i = 0; i < 16; ++i) EXPECT_NE(small[(480 - 8 + j) * 1920 + 1536 - 8 + i], 0) << i << "," << j;
  EXPECT_EQ(stroke(800, 11, 0.0f), second) << "after a small stroke, the shape copied whole";
}

TEST_F(OverlayWorkhorseTest, SmoothingAndAutoPressureHoldTheOverlayUntilTheStop) {
  for (int variant = 0; variant < 2; ++variant) {
    QTV_GetOverlayStrokeSettings() = QTV_OverlayStrokeSettings();
    if (variant == 0)
      QTV_GetOverlayStrokeSettings().strokeSmoothing = 0.5f;
    else
      QTV_GetOverlayStrokeSettings().useAutoPressure = true;
    QTV_TouchupBrush brush;
    brush.SetSize(1.0f);
    TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
    ASSERT_TRUE(worker.Start(&brush, TestViewport(0)));
    for (int i = 0; i < 4; ++i) worker.AddPoint(&brush, QTV_OverlayPoint{-0.5f + 0.3f * i, 0.0f, 1.0f, i});
    AwaitCycles(1);
    EXPECT_EQ(NonZero(Overlay()), 0) << variant;
    worker.FinishAndWait();
    EXPECT_GT(NonZero(Overlay()), 0) << variant;
  }
}

TEST_F(OverlayWorkhorseTest, OutOfSyncTargetsWarnOncePerStroke) {
  QTV_TouchupBrush brush;
  brush.SetSize(1.0f);
  brush.AlphaMaskBrushImage.SetDimensions(4, 4, 1);
  std::fill(brush.AlphaMaskBrushImage.GetPixels(), brush.AlphaMaskBrushImage.GetPixels() + 16, uint8_t{9});
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  ASSERT_TRUE(worker.Start(&brush, TestViewport(0)));
  QTV_ImageMap wrong;
  wrong.SetDimensions(3, 3, 1);
  std::fill(wrong.GetPixels(), wrong.GetPixels() + 9, uint8_t{1});
  QTV_ImageMap right;
  right.SetDimensions(4, 4, 1);
  log_.warnings.clear();
  for (int refresh = 0; refresh < 3; ++refresh) {
    EXPECT_TRUE(worker.GetOverlayAlpha(nullptr, &wrong, nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(worker.GetOverlayAlpha(nullptr, &right, nullptr, nullptr, nullptr, false));
  }
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0],
            "AlphaMaskBrushImage in the overlay workhorse is out of sync dest = {3, 3} , workhorse = {4, 4}");
  EXPECT_EQ(wrong.GetPixels()[0], 1);  // left alone
  EXPECT_EQ(right.GetPixels()[0], 9);  // copied
  worker.FinishAndWait();
  // The next stroke warns again.
  ASSERT_TRUE(worker.Start(&brush, TestViewport(0)));
  worker.GetOverlayAlpha(nullptr, &wrong, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(log_.warnings.size(), 2u);
  worker.FinishAndWait();
}

TEST(OverlayAutoPressure, MidpointZeroFadesFromOneToOneOverN) {
  std::vector<QTV_OverlayPoint> points(4);
  TOverlay_Workhorse::ApplyAutoPressure(points, 0.0f);
  const float expected[4] = {1.0f, 0.75f, 0.5f, 0.25f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(points[i].pressure, expected[i]) << i;
  std::vector<QTV_OverlayPoint> rising(4);
  TOverlay_Workhorse::ApplyAutoPressure(rising, 1.0f);
  EXPECT_FLOAT_EQ(rising[0].pressure, 0.0f);
  EXPECT_FLOAT_EQ(rising[2].pressure, 0.5f);
}

TEST_F(OverlayWorkhorseTest, IdleWorkerSleepsInsteadOfCycling) {
  QTV_TouchupBrush brush;
  brush.SetSize(1.0f);
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  ASSERT_TRUE(worker.Start(&brush, TestViewport(0)));
  for (int i = 0; i < 3; ++i) {
    worker.AddPoint(&brush, QTV_OverlayPoint{0.1f * i, 0.0f, 1.0f, i});
    AwaitCycles(i + 1);
  }
  // Only the points and the stop wake it: one cycle each.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_EQ(worker.GetCycleCount(), 3);
  worker.FinishAndWait();
  EXPECT_EQ(worker.GetCycleCount(), 4);
  EXPECT_FALSE(worker.IsRunning());
}

TEST_F(OverlayWorkhorseTest, BuffersThatCannotBeHadSkipTheRun) {
  TOverlay_Workhorse::allocationLimitForTests = 1000;
  QTV_TouchupBrush brush;
  brush.SetSize(1.0f);
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  EXPECT_FALSE(worker.Start(&brush, TestViewport(0)));
  EXPECT_FALSE(worker.IsRunning());
  worker.AddPoint(&brush, QTV_OverlayPoint{});
  worker.FinishAndWait();  // returns: nothing runs
  ASSERT_FALSE(log_.repeats.empty() && log_.warnings.empty());
  const std::string warning = log_.warnings.empty() ? log_.repeats.back() : log_.warnings.back();
  EXPECT_NE(warning.find("could not be allocated"), std::string::npos);
  EXPECT_TRUE(Overlay().empty());
}

// The painting program's brush shape manager takes the exit sequence's
// release of the overlay worker: a running worker stops and its stencil goes.
class PaintShapeManagerTest : public OverlayWorkhorseTest {
 protected:
  void RegisterManagers() override { QTV_RegisterPaintShapeManager(); }
};

TEST_F(PaintShapeManagerTest, ExitReleaseStopsTheOverlayWorkerAndFreesItsStencil) {
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  QTV_TouchupBrush brush;
  brush.SetSize(1.0f);
  ASSERT_TRUE(worker.Start(&brush, TestViewport(0)));
  ASSERT_TRUE(worker.IsRunning());
  ASSERT_FALSE(Overlay().empty());
  QTV_BrushShapeManagerInterface::Get().ReleaseOverlayWorker();
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_TRUE(Overlay().empty());
}

}  // namespace
