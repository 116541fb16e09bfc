/*
 * Runs both forms of the map bleed, which fills uncovered texels from covered ones, and compares
 * the resulting bytes. Texels owns the buffers and Job lends them to a run, which writes colour
 * and value in place, so a comparison needs a fresh map or a copy taken beforehand. The first
 * tests hold both forms to hand-worked results for distance, ties, idle maps and stopping. The
 * later ones take the window search as the reference for the fast form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "maps/QTV_MapBleed.h"
#include "maps/QTV_MapManager.h"
#include "qtv_os_script.h"
#include "qtv_spot_coverage.h"
#include "qtv_test_data.h"

namespace {

// A map to bleed: coverage, colour and value bytes, row-major.
struct Texels {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> overdraw, colour, value;

  Texels(int32_t w, int32_t h) : width(w), height(h), overdraw(w * h, 0), colour(w * h * 3, 0), value(w * h, 0) {}
  // Covers the texel with a colour derived from its position and the value byte.
  void Cover(int32_t x, int32_t y, uint8_t v) {
    const int32_t i = y * width + x;
    overdraw[i] = 255;
    colour[i * 3] = static_cast<uint8_t>(x * 7 + 1);
    colour[i * 3 + 1] = static_cast<uint8_t>(y * 11 + 2);
    colour[i * 3 + 2] = v;
    value[i] = v;
  }
  uint8_t Value(int32_t x, int32_t y) const { return value[y * width + x]; }
  // The job holds raw pointers into this object's vectors, so the Texels must outlive the run and
  // keep its vectors' size. A false flag passes null, which leaves that map out. The escape flag
  // and cancel query are left for the caller to set.
  QTV_BleedJob Job(float inner, float outer, bool withColour = true, bool withValue = true) {
    QTV_BleedJob job;
    job.overdraw = overdraw.data();
    job.colour = withColour ? colour.data() : nullptr;
    job.value = withValue ? value.data() : nullptr;
    job.width = width;
    job.height = height;
    job.innerDistance = inner;
    job.outerDistance = outer;
    return job;
  }
};

// The two forms of the bleed, which must agree byte for byte.
using BleedForm = bool (*)(const QTV_BleedJob&);
struct Form {
  const char* name;
  BleedForm run;
};
const Form kForms[] = {{"fast", &QTV_BleedMap}, {"window search", &QTV_BleedMapByWindowSearch}};

// The value bytes of a 5 x 5 map as rows of digits: 1 where the value is the
// centre's, 0 elsewhere (row 0 first).
std::string Filled(const Texels& t) {
  std::string rows;
  for (int32_t y = 0; y < t.height; ++y) {
    for (int32_t x = 0; x < t.width; ++x) rows += t.Value(x, y) == 200 ? '1' : '0';
    rows += y + 1 < t.height ? "/" : "";
  }
  return rows;
}

TEST(MapBleed, CentreTexelReachesItsNeighboursByDistance) {
  struct Case {
    float inner, outer;
    const char* filled;
  };
  // The outer distance, rounded, is the half-width of a square window, while the inner one is a
  // straight-line distance that a source must exceed. With inner 1.5 and outer 2, the diagonal
  // neighbour at d^2 = 2 stays empty, but the window corner at d^2 = 8 is filled although it lies
  // farther than 2.
  const Case cases[] = {
      {0.0f, 1.0f, "00000/01110/01110/01110/00000"},  // all 8 neighbours
      {1.0f, 1.0f, "00000/01010/00100/01010/00000"},  // only the diagonal ones (d^2 = 2 > 1)
      {0.0f, 0.0f, "00000/00000/00100/00000/00000"},  // the window is the texel itself
      {0.0f, 0.5f, "00000/01110/01110/01110/00000"},  // one half rounds up
      {0.0f, 0.49f, "00000/00000/00100/00000/00000"},
      {0.0f, 2.0f, "11111/11111/11111/11111/11111"},
      {1.5f, 2.0f, "11111/10001/10101/10001/11111"},  // only d^2 > 2.25
  };
  for (const Form& form : kForms)
    for (const Case& c : cases) {
      Texels t(5, 5);
      t.Cover(2, 2, 200);
      EXPECT_TRUE(form.run(t.Job(c.inner, c.outer)));
      EXPECT_EQ(Filled(t), c.filled) << form.name << " inner " << c.inner << " outer " << c.outer;
      // The colour travels with the value.
      for (int32_t i = 0; i < 25; ++i)
        EXPECT_TRUE(t.value[i] != 200 || std::memcmp(&t.colour[i * 3], &t.colour[12 * 3], 3) == 0) << form.name;
    }
}

TEST(MapBleed, TiesGoToTheFirstTexelInScanOrderAndDirectNeighboursWin) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> covered;  // in order, values 1, 2, ...
    float outer;
    uint8_t expectedAtCentre;
  };
  // Distance decides first, scan order second. {0, 2} and {4, 2} are both at d^2 = 4 from the
  // centre, so the smaller x wins; {2, 0} beats {2, 4} because row 0 is scanned first. {3, 2} at
  // d^2 = 1 beats {1, 1} at 2 although it comes later in the scan.
  const Case cases[] = {
      {"left before right", {{0, 2}, {4, 2}}, 2.0f, 1},
      {"right listed first, left still wins", {{4, 2}, {0, 2}}, 2.0f, 2},
      {"lower row before upper", {{2, 4}, {2, 0}}, 2.0f, 2},
      {"direct neighbour over an earlier diagonal", {{1, 1}, {3, 2}}, 1.0f, 2},
      {"window corner counts", {{0, 0}}, 2.0f, 1},
  };
  for (const Form& form : kForms)
    for (const Case& c : cases) {
      Texels t(5, 5);
      uint8_t v = 1;
      for (auto [x, y] : c.covered) t.Cover(x, y, v++);
      EXPECT_TRUE(form.run(t.Job(0.0f, c.outer)));
      EXPECT_EQ(t.Value(2, 2), c.expectedAtCentre) << form.name << ": " << c.name;
    }
}

TEST(MapBleed, MapsWithNothingToDoStayAsTheyWere) {
  for (const Form& form : kForms) {
    Texels full(7, 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 7; ++x) full.Cover(x, y, static_cast<uint8_t>(x + y));
    const Texels fullBefore = full;
    EXPECT_TRUE(form.run(full.Job(0.0f, 16.0f)));
    EXPECT_EQ(full.colour, fullBefore.colour) << form.name;
    EXPECT_EQ(full.value, fullBefore.value) << form.name;

    Texels empty(7, 4);
    std::fill(empty.colour.begin(), empty.colour.end(), 9);
    const Texels emptyBefore = empty;
    EXPECT_TRUE(form.run(empty.Job(0.0f, 16.0f)));
    EXPECT_EQ(empty.colour, emptyBefore.colour) << form.name;

    Texels neither(5, 5);
    neither.Cover(2, 2, 200);
    const Texels neitherBefore = neither;
    EXPECT_TRUE(form.run(neither.Job(0.0f, 1.0f, false, false)));
    EXPECT_EQ(neither.colour, neitherBefore.colour) << form.name;
    EXPECT_EQ(neither.value, neitherBefore.value) << form.name;

    // Only the value map: the colour stays.
    Texels valueOnly(5, 5);
    valueOnly.Cover(2, 2, 200);
    const std::vector<uint8_t> colourBefore = valueOnly.colour;
    EXPECT_TRUE(form.run(valueOnly.Job(0.0f, 1.0f, false, true)));
    EXPECT_EQ(valueOnly.colour, colourBefore) << form.name;
    EXPECT_EQ(valueOnly.Value(1, 1), 200) << form.name;
  }
}

// Asked by every slice of the bleed, each on its own thread.
class StopAtOnce : public QTV_BleedCancelQuery {
 public:
  bool ShouldStop() override {
    // Slices ask concurrently, so the counter has to be atomic. Relaxed order is enough, since the
    // count guards no other data and is read after the run returns.
    asked.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  std::atomic<int> asked{0};
};

// The return value tells the two stops apart: Escape makes the run return false, while a cancel
// query ends it early with true. So true alone does not prove that the map was filled.
TEST(MapBleed, EscapeCancelsAndACancelQueryOnlyStops) {
  for (const Form& form : kForms) {
    {
      QTV_OSScript script;
      script.SetKeyDown(QTV_Key::Escape, true);
      Texels t(5, 5);
      t.Cover(2, 2, 200);
      QTV_BleedJob job = t.Job(0.0f, 1.0f);
      job.escape = true;
      // Other slices may finish the row they are in.
      EXPECT_FALSE(form.run(job)) << form.name;
      // Without the Escape flag the key is not looked at.
      job.escape = false;
      EXPECT_TRUE(form.run(job)) << form.name;
      EXPECT_EQ(Filled(t), "00000/01110/01110/01110/00000") << form.name;
    }
    StopAtOnce stop;
    Texels t(5, 5);
    t.Cover(2, 2, 200);
    QTV_BleedJob job = t.Job(0.0f, 1.0f);
    job.cancelQuery = &stop;
    EXPECT_TRUE(form.run(job)) << form.name;
    EXPECT_GT(stop.asked.load(), 0) << form.name;
    // Only the covered centre is set, so a slice has to ask before its first write.
    EXPECT_EQ(Filled(t), "00000/00000/00100/00000/00000") << form.name;
  }
}

TEST(MapBleed, TheManagerOperationIsTheBleed) {
  Texels t(5, 5);
  t.Cover(2, 2, 200);
  EXPECT_TRUE(QTV_MapManager::BleedRGBMapBasedOnOverdrawBuffer(t.overdraw.data(), t.colour.data(), t.value.data(), 5,
                                                                5, 1.0f, 1.0f, false, nullptr));
  EXPECT_EQ(Filled(t), "00000/01010/00100/01010/00000");
}

// ---- The fast form gives the window search's bytes ----

// Scattered coverage with islands and single texels.
Texels Scattered(int32_t w, int32_t h, uint32_t seed) {
  Texels t(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // Islands are tiles of 13 x 9 texels: x = 13, y = 18 gives 1 + 2 = 3 and is inside, x = 13,
      // y = 0 gives 1 and is not. The top four bits punch a hole in about one texel of 16. A speck
      // needs a top byte of 7, about one in 256, and can land outside the islands.
      const bool island = ((x / 13 + y / 9) % 3 == 0) && (seed >> 28) != 0;
      const bool speck = (seed >> 24) == 7;
      if (island || speck) t.Cover(x, y, static_cast<uint8_t>(seed >> 16));
    }
  return t;
}

// The map is taken by value and copied again before either run, because both forms write in place
// and must start from the same bytes.
void ExpectFormsAgree(Texels t, float inner, float outer, const std::string& what) {
  Texels reference = t;
  EXPECT_TRUE(QTV_BleedMapByWindowSearch(reference.Job(inner, outer)));
  EXPECT_TRUE(QTV_BleedMap(t.Job(inner, outer)));
  EXPECT_TRUE(t.colour == reference.colour) << what;
  EXPECT_TRUE(t.value == reference.value) << what;
}

TEST(MapBleed, FastFormGivesTheWindowSearchBytes) {
  struct Size {
    int32_t w, h;
  };
  const Size sizes[] = {{97, 61}, {1, 40}, {40, 1}, {64, 64}, {33, 95}};
  const float outers[] = {1.0f, 1.5f, 2.0f, 3.0f, 5.0f, 16.0f, 40.0f, 300.0f};
  // Inner 2.5 with outer 1 leaves nothing to fill, as the window's corner is at d^2 = 2 and 6.25
  // must be exceeded. With outer 1.5, rounded to 2, the corner at d^2 = 8 passes.
  const float inners[] = {0.0f, 1.0f, 2.5f};
  uint32_t seed = 12345;
  for (const Size& size : sizes)
    for (float outer : outers)
      for (float inner : inners)
        ExpectFormsAgree(Scattered(size.w, size.h, seed++), inner, outer,
                         std::to_string(size.w) + "x" + std::to_string(size.h) + " inner " + std::to_string(inner) +
                             " outer " + std::to_string(outer));
}

TEST(MapBleed, FastFormGivesTheWindowSearchBytesOnSpotsLayout) {
  const int32_t side = 512;
  const std::vector<uint8_t> coverage = SpotCoverage(side, QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
  // Empty coverage would let the two forms agree without bleeding anything, so the test stops here
  // unless more than 26214 of the 262144 texels are covered.
  ASSERT_GT(std::count(coverage.begin(), coverage.end(), 255), side * side / 10) << "Spot's UV layout was not read";
  Texels t(side, side);
  // Neighbours in a row get different value bytes. A column shares one, as 512 x 31 is a multiple
  // of 256; there the colour's row byte tells the sources apart.
  for (int32_t i = 0; i < side * side; ++i)
    if (coverage[i] == 255) t.Cover(i % side, i / side, static_cast<uint8_t>(i * 31));
  for (float outer : {1.0f, 16.0f})
    for (float inner : {0.0f, 1.0f}) ExpectFormsAgree(t, inner, outer, "Spot, outer " + std::to_string(outer));
}

}  // namespace
