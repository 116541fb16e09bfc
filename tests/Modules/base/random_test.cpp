/*
 * Exercises the shared random generator, the segment, box and rectangle geometry, and a few name
 * and memory helpers. The random tests reseed the global generator and compare whole sequences, so
 * an extra or missing draw shows up as a shift. The geometry tests use tables and hand-placed
 * shapes, with attention to touching edges and clamped ends. The utility tests fill buffers with
 * known characters first, so that untouched bytes can be told from written ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "base/QTV_Random.h"

namespace {

// Reseeds before drawing, so two calls with the same arguments must agree whatever ran earlier.
// The generator is left just after the last draw.
std::vector<int> Draw(int seed, int n, int count) {
  QTV_RandomSeed(seed);
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(QTV_RandomInt(n));
  return values;
}

TEST(Random, FirstValuesAfterSeedZero) {
  // Seed 0 fills the table with Fibonacci numbers; the first step adds
  // table[0] = 0 and table[31] = 1346269, the second table[1] = 1 and
  // table[32] = 2178309. Shifted right by 6 and masked with 1023: 555, 244.
  EXPECT_EQ(Draw(0, 1024, 2), (std::vector<int>{555, 244}));
}

TEST(Random, SameSeedGivesSameSequence) {
  for (int seed : {0, 1, 12345, -1}) {
    const std::vector<int> first = Draw(seed, 1000, 200);
    EXPECT_EQ(Draw(seed, 1000, 200), first) << "seed " << seed;
    for (int v : first) {
      EXPECT_GE(v, 0);
      EXPECT_LT(v, 1000);
    }
  }
  // Guards against a generator that ignores its seed, which would pass the repeatability checks
  // above.
  EXPECT_NE(Draw(1, 1000, 50), Draw(2, 1000, 50));
}

// A range of 1 or less has only one possible answer, so the generator must not advance. Three such
// calls before each real draw would otherwise shift the interleaved sequence away from the plain
// one.
TEST(Random, SmallRangesGiveZeroWithoutDrawing) {
  const std::vector<int> plain = Draw(77, 500, 20);
  QTV_RandomSeed(77);
  std::vector<int> interleaved;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(QTV_RandomInt(1), 0);
    EXPECT_EQ(QTV_RandomInt(0), 0);
    EXPECT_EQ(QTV_RandomInt(-4), 0);
    interleaved.push_back(QTV_RandomInt(500));
  }
  EXPECT_EQ(interleaved, plain);
}

TEST(Random, RangeOfThreeRedrawsTheThree) {
  // n = 4 and n = 3 share the mask 3: the n = 3 sequence is the n = 4 one without its 3s.
  std::vector<int> masked = Draw(4242, 4, 400);
  std::vector<int> expected;
  for (int v : masked)
    if (v != 3) expected.push_back(v);
  // Draws only as many values as survived the filter, so the redraws consume no more of the stream
  // than the 400 masked draws covered.
  const std::vector<int> three = Draw(4242, 3, static_cast<int>(expected.size()));
  EXPECT_EQ(three, expected);
  EXPECT_EQ(std::set<int>(three.begin(), three.end()), (std::set<int>{0, 1, 2}));
}

// A range of 256 fills its mask exactly, so nothing is redrawn and one byte matches one draw.
// Splitting the bulk call into 250, 0 and 50 must make no difference, and the empty call must not
// advance the generator.
TEST(Random, BytesInBulkAreTheSingleDrawsOf256) {
  const std::vector<int> single = Draw(991, 256, 300);
  QTV_RandomSeed(991);
  std::vector<uint8_t> bulk(300);
  QTV_RandomBytes(bulk.data(), 250);
  QTV_RandomBytes(bulk.data() + 250, 0);
  QTV_RandomBytes(bulk.data() + 250, 50);
  EXPECT_EQ(std::vector<int>(bulk.begin(), bulk.end()), single);
  // The generator goes on where the bulk draw left it.
  QTV_RandomSeed(991);
  QTV_RandomBytes(bulk.data(), 299);
  // After 299 bytes the next single draw must be the 300th value of the sequence.
  EXPECT_EQ(QTV_RandomInt(256), single.back());
}

TEST(Random, UnseededGeneratorSeedsItself) {
  // Whatever ran before, a draw is in range.
  const int v = QTV_RandomInt(10);
  EXPECT_GE(v, 0);
  EXPECT_LT(v, 10);
}

// ---- Geometry ----

struct SegmentCase {
  // When writesClosest is false, the function must leave the caller's closest point as it was, and
  // the closest field here is not used.
  float p[3], a[3], b[3];
  float distance;
  bool writesClosest;
  float closest[3];
};

TEST(Geometry, PointSegmentDistance) {
  const float s2 = std::sqrt(2.0f);
  // Feet beyond an end are clamped to it: (2,1,0) projects past x = 1, so the closest point is
  // (1,0,0) and the distance is the root of 1 + 1. On the diagonal the parameter is 1.2 / 2 = 0.6,
  // giving (0.6, 0.6, 0).
  const SegmentCase cases[] = {
      {{0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, 1.0f, true, {0, 0, 0}},
      {{2, 1, 0}, {-1, 0, 0}, {1, 0, 0}, s2, true, {1, 0, 0}},
      {{-3, 0, 4}, {-1, 0, 0}, {1, 0, 0}, std::sqrt(20.0f), true, {-1, 0, 0}},
      // Diagonal segment: the foot of the perpendicular lies inside it.
      {{1.2f, 0, 0}, {0, 0, 0}, {1, 1, 0}, 1.2f / s2, true, {0.6f, 0.6f, 0}},
      // Point on an end, and a segment of no length: no closest point written.
      {{1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 0.0f, false, {}},
      {{-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 0.0f, false, {}},
      {{0, 3, 4}, {0, 0, 0}, {0, 0, 0}, 5.0f, false, {}},
  };
  for (const SegmentCase& c : cases) {
    // 99 is a marker far from every expected coordinate, so a write that should not happen is
    // noticed.
    float closest[3] = {99, 99, 99};
    EXPECT_NEAR(QTV_PointSegmentDistance(c.p, c.a, c.b, closest), c.distance, 1e-5f);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(closest[i], c.writesClosest ? c.closest[i] : 99.0f, 1e-5f) << "axis " << i;
  }
  const float p[3] = {0, 1, 0}, a[3] = {-1, 0, 0}, b[3] = {1, 0, 0};
  // The closest point is optional; null asks for the distance alone.
  EXPECT_FLOAT_EQ(QTV_PointSegmentDistance(p, a, b, nullptr), 1.0f);
}

TEST(Geometry, BoxAndRectangleOverlap) {
  const float minA[3] = {0, 0, 0}, maxA[3] = {1, 1, 1};
  // Shares only the face x = 1 with the unit box, which counts as overlap.
  const float touching[2][3] = {{1, 0, 0}, {2, 1, 1}};
  const float apart[2][3] = {{1.001f, 0, 0}, {2, 1, 1}};
  const float inside[2][3] = {{0.2f, 0.2f, 0.2f}, {0.4f, 0.4f, 0.4f}};
  EXPECT_TRUE(QTV_BoxesOverlap3D(minA, maxA, touching[0], touching[1]));
  EXPECT_FALSE(QTV_BoxesOverlap3D(minA, maxA, apart[0], apart[1]));
  EXPECT_TRUE(QTV_BoxesOverlap3D(minA, maxA, inside[0], inside[1]));
  EXPECT_TRUE(QTV_BoxesOverlap3D(inside[0], inside[1], minA, maxA));

  EXPECT_TRUE(QTV_RectanglesOverlap(minA, maxA, touching[0], touching[1]));
  EXPECT_FALSE(QTV_RectanglesOverlap(minA, maxA, apart[0], apart[1]));
  // The gap in x is 0.001, so an x margin of 0.01 bridges it, while a y margin of any size cannot
  // help.
  EXPECT_TRUE(QTV_RectanglesOverlapWithMargin(minA, maxA, apart[0], apart[1], 0.01f, 0.0f));
  EXPECT_FALSE(QTV_RectanglesOverlapWithMargin(minA, maxA, apart[0], apart[1], 0.0f, 0.5f));
  // Lies 0.1 under the box in y: a margin of 0.05 falls short and 0.2 reaches. The corners hold
  // two floats each, so the rectangle test must not read a third.
  const float below[2][2] = {{0, -0.5f}, {1, -0.1f}};
  EXPECT_FALSE(QTV_RectanglesOverlapWithMargin(minA, maxA, below[0], below[1], 0.0f, 0.05f));
  EXPECT_TRUE(QTV_RectanglesOverlapWithMargin(minA, maxA, below[0], below[1], 0.0f, 0.2f));
}

TEST(Geometry, PointInBoxAndRectangle) {
  const float min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
  // The spacing of floats just above 1 is about 1.2e-7, so adding 1e-8 rounds back to 1 and this
  // point sits on the face itself.
  const float edge[3] = {1.0f + 1e-8f, 0.5f, 0.5f}, outside[3] = {1.001f, 0.5f, 0.5f};
  EXPECT_TRUE(QTV_PointInBox(max, min, max));
  EXPECT_TRUE(QTV_PointInBox(edge, min, max));
  EXPECT_FALSE(QTV_PointInBox(outside, min, max));
  EXPECT_TRUE(QTV_PointInRectangle(0, 0, 0, 0, 10, 5));
  EXPECT_TRUE(QTV_PointInRectangle(10, 5, 0, 0, 10, 5));
  EXPECT_FALSE(QTV_PointInRectangle(11, 5, 0, 0, 10, 5));
  EXPECT_FALSE(QTV_PointInRectangle(3, -1, 0, 0, 10, 5));
}

// ---- Small utilities ----

TEST(SmallUtilities, StockNamesAreCutTo255Characters) {
  QTV_SetStockNameSource([](int table, int index) -> const char* {
    // Static, so the pointer handed back stays valid after the callback returns.
    static const std::string longName(300, 'n');
    if (table == 1 && index == 2) return longName.c_str();
    if (table == 1 && index == 3) return "Genesis";
    return "";
  });
  char buffer[300];
  // Leaves no terminator anywhere in the buffer, so a length of 255 proves that the copy wrote its
  // own.
  std::memset(buffer, 'x', sizeof(buffer));
  GetStringRes(buffer, 1, 2);
  EXPECT_EQ(std::strlen(buffer), 255u);
  GetStringRes(buffer, 1, 3);
  EXPECT_STREQ(buffer, "Genesis");
  GetStringRes(buffer, 9, 9);  // empty name: buffer untouched
  EXPECT_STREQ(buffer, "Genesis");
  // The source is global state. Clearing it keeps later tests from seeing these names, and a
  // lookup without a source must leave the buffer alone.
  QTV_SetStockNameSource(nullptr);
  GetStringRes(buffer, 1, 3);
  EXPECT_STREQ(buffer, "Genesis");
}

TEST(SmallUtilities, BufferPairAndMemoryHelpers) {
  QTV_BufferPair pair;
  pair.first = QTV_Malloc(8);
  FreeBufferPair(pair);
  EXPECT_EQ(pair.first, nullptr);
  EXPECT_EQ(pair.second, nullptr);
  // Freeing again must be harmless, because the first call set both pointers to null.
  FreeBufferPair(pair);

  char source[6] = "abcde", destination[6] = "-----";
  QTV_MemCopy(destination, source, 3);
  EXPECT_STREQ(destination, "abc--");
  QTV_MemSet(destination, 'z', 2);
  EXPECT_STREQ(destination, "zzc--");
  // Zero and negative counts copy or set nothing.
  QTV_MemCopy(destination, source, -5);
  QTV_MemSet(destination, 'q', 0);
  EXPECT_STREQ(destination, "zzc--");
}

}  // namespace
