#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "mesh/QTV_MeshRepair.h"

namespace mesh_repair_test {

constexpr float kLow = -1.1920929e-7f;
constexpr float kHigh = 1.0000001f;

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// The odd values the scans must tell apart, each put alone into a run of
// ordinary ones: every non-finite kind, the largest finite values, the
// smallest ones and the coordinates just inside and just outside the range.
struct OddValue {
  const char* name;
  float value;
  bool nonFinite;
};
const OddValue kOddValues[] = {
    {"quiet NaN", std::numeric_limits<float>::quiet_NaN(), true},
    {"negative NaN", -std::numeric_limits<float>::quiet_NaN(), true},
    {"signalling NaN bits", FromBits(0x7F800001u), true},
    {"NaN with every bit", FromBits(0xFFFFFFFFu), true},
    {"infinity", INFINITY, true},
    {"minus infinity", -INFINITY, true},
    {"largest", std::numeric_limits<float>::max(), false},
    {"lowest", std::numeric_limits<float>::lowest(), false},
    {"denormal", std::numeric_limits<float>::denorm_min(), false},
    {"minus zero", -0.0f, false},
    {"just below the range", -2.4e-7f, false},
    {"lowest in range", kLow, false},
    {"highest in range", kHigh, false},
    {"just above the range", 1.0000002f, false},
    {"two", 2.0f, false},
};

// The plain tests, value by value.
bool PlainAnyNonFinite(const std::vector<float>& v, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (!std::isfinite(v[i])) return true;
  return false;
}
bool PlainOutside(const std::vector<float>& v, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (v[i] < kLow || v[i] > kHigh) return true;
  return false;
}

}  // namespace mesh_repair_test

using namespace mesh_repair_test;

// Every odd value at every place of runs of several lengths and starts (the
// scans' steps, their tails and unaligned starts) gives the plain answers;
// so do the runs without it.
TEST(MeshRepairScans, AnswerAsThePlainTestsWhereverTheValueLies) {
  const size_t lengths[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 70};
  for (const OddValue& odd : kOddValues) {
    SCOPED_TRACE(odd.name);
    for (const size_t length : lengths)
      for (size_t start = 0; start < 4; ++start) {
        std::vector<float> values(start + length + 4, 0.5f);
        for (size_t i = 0; i < values.size(); ++i) values[i] = 0.25f + 0.5f * static_cast<float>(i % 3) / 3.0f;
        // The padding around the run holds the odd value too: it must not be read.
        for (size_t i = 0; i < start; ++i) values[i] = odd.value;
        for (size_t i = start + length; i < values.size(); ++i) values[i] = odd.value;
        for (size_t at = start; at <= start + length; ++at) {
          std::vector<float> v = values;
          if (at < start + length) v[at] = odd.value;
          SCOPED_TRACE(::testing::Message() << "length " << length << " start " << start << " at " << at);
          const bool plainNonFinite = PlainAnyNonFinite(v, start, start + length);
          EXPECT_EQ(QTV_AnyNonFinite(v.data() + start, static_cast<int64_t>(length)), plainNonFinite);
          const QTV_CoordinateScan scan = QTV_ScanCoordinates(v.data() + start, static_cast<int64_t>(length), kLow, kHigh);
          EXPECT_EQ(scan.nonFinite, plainNonFinite);
          EXPECT_EQ(scan.outside, PlainOutside(v, start, start + length));
          if (at < start + length) {
            EXPECT_EQ(plainNonFinite, odd.nonFinite);
          }
        }
      }
  }
}

// A polygon needs the repair exactly when the plain walk would change one of
// its corners: a corner naming no vertex, or a texture vertex out of range
// other than the one the walk writes (0 with texture vertices, -1 without).
TEST(MeshRepairScans, CornersNeedRepairWhenThePlainWalkWouldChangeThem) {
  struct Case {
    const char* name;
    std::vector<QTV_PolygonCorner> corners;
    int32_t textureVertices;
  } cases[] = {
      {"all in range", {{0, 0, -1}, {1, 1, -1}, {2, 2, -1}, {3, 3, -1}}, 4},
      {"vertex past the end", {{0, 0, -1}, {4, 1, -1}, {2, 2, -1}}, 4},
      {"negative vertex", {{0, 0, -1}, {1, 1, -1}, {-1, 2, -1}, {3, 3, -1}}, 4},
      {"texture vertex past the end", {{0, 0, -1}, {1, 4, -1}, {2, 2, -1}}, 4},
      {"unset texture vertex with texture vertices", {{0, 0, -1}, {1, -1, -1}, {2, 2, -1}}, 4},
      {"negative texture vertex", {{0, 0, -1}, {1, -7, -1}, {2, 2, -1}}, 4},
      {"unset texture vertices without any", {{0, -1, -1}, {1, -1, -1}, {2, -1, -1}}, 0},
      {"texture vertex 0 without any", {{0, -1, -1}, {1, 0, -1}, {2, -1, -1}}, 0},
      {"last corner wrong", {{0, 0, 5}, {1, 1, 5}, {2, 2, 5}, {3, 3, 5}, {9, 3, 5}}, 4},
      {"largest indices in range", {{7, 3, -1}, {6, 2, -1}, {5, 1, -1}}, 4},
      {"most negative vertex", {{INT32_MIN, 0, -1}, {1, 1, -1}, {2, 2, -1}}, 4},
  };
  constexpr uint32_t kVertices = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t unset = c.textureVertices > 0 ? 0 : -1;
    // The plain walk's changes, on a copy.
    bool changed = false;
    for (const QTV_PolygonCorner& corner : c.corners) {
      if (static_cast<uint32_t>(corner.vertex) >= kVertices) {
        changed = true;
        continue;
      }
      if ((corner.textureVertex < 0 || corner.textureVertex >= c.textureVertices) && corner.textureVertex != unset)
        changed = true;
    }
    for (int32_t n = 0; n <= static_cast<int32_t>(c.corners.size()); ++n) {
      bool changedHere = false;
      for (int32_t k = 0; k < n; ++k) {
        const QTV_PolygonCorner& corner = c.corners[static_cast<size_t>(k)];
        changedHere |= static_cast<uint32_t>(corner.vertex) >= kVertices ||
                       ((corner.textureVertex < 0 || corner.textureVertex >= c.textureVertices) &&
                        corner.textureVertex != unset);
      }
      EXPECT_EQ(QTV_CornersNeedRepair(c.corners.data(), n, kVertices, static_cast<uint32_t>(c.textureVertices), unset),
                changedHere)
          << n << " corners";
    }
    EXPECT_EQ(QTV_CornersNeedRepair(c.corners.data(), static_cast<int32_t>(c.corners.size()), kVertices,
                                    static_cast<uint32_t>(c.textureVertices), unset),
              changed);
  }
}

// Each value a corner field can hold, at each corner of triangles and quads
// (the quads' lanes are tested all at once), with and without vertices and
// texture vertices: the answer is the plain walk's.
TEST(MeshRepairScans, EveryCornerFieldOfTrianglesAndQuadsAsThePlainWalk) {
  const int32_t vertexValues[] = {0, 1, 7, 8, 9, -1, -2, INT32_MIN, INT32_MAX};
  const int32_t textureValues[] = {0, 3, 4, 5, -1, -2, INT32_MIN, INT32_MAX};
  const int32_t normalValues[] = {-1, 0, INT32_MIN, 12345};
  struct Counts {
    uint32_t vertices;
    int32_t textureVertices;
  } counts[] = {{8, 4}, {8, 0}, {0, 4}, {0, 0}, {1, 1}};
  enum Field { kVertex, kTexture, kNormal };
  for (const Counts& count : counts)
    for (const int32_t n : {3, 4})
      for (int32_t k = 0; k < n; ++k)
        for (const Field field : {kVertex, kTexture, kNormal}) {
          const int32_t* values = field == kVertex ? vertexValues : field == kTexture ? textureValues : normalValues;
          const size_t valueCount = field == kVertex    ? std::size(vertexValues)
                                    : field == kTexture ? std::size(textureValues)
                                                        : std::size(normalValues);
          const int32_t unset = count.textureVertices > 0 ? 0 : -1;
          for (size_t i = 0; i < valueCount; ++i) {
            // The other corners hold values the walk leaves as they are
            // (where the counts allow any).
            std::vector<QTV_PolygonCorner> corners(static_cast<size_t>(n), QTV_PolygonCorner{0, unset, -1});
            QTV_PolygonCorner& odd = corners[static_cast<size_t>(k)];
            (field == kVertex ? odd.vertex : field == kTexture ? odd.textureVertex : odd.normal) = values[i];
            bool plain = false;
            for (const QTV_PolygonCorner& corner : corners)
              plain |= static_cast<uint32_t>(corner.vertex) >= count.vertices ||
                       ((corner.textureVertex < 0 || corner.textureVertex >= count.textureVertices) &&
                        corner.textureVertex != unset);
            EXPECT_EQ(QTV_CornersNeedRepair(corners.data(), n, count.vertices,
                                            static_cast<uint32_t>(count.textureVertices), unset),
                      plain)
                << count.vertices << " vertices, " << count.textureVertices << " texture vertices, " << n
                << " corners, corner " << k << " field " << field << " value " << values[i];
          }
        }
}
