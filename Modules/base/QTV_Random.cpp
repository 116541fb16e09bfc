// The shared random generator: Mitchell and Moore's additive lagged Fibonacci
// generator, x[n] = (x[n-55] + x[n-24]) mod 2^30, on a table of 55 words.
// Also the point, segment and box tests and the small memory utilities.
#include "base/QTV_Random.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>

#include "base/QTV_Locks.h"
#include "base/QTV_Memory.h"

namespace {

constexpr uint32_t kWordMask = (1u << 30) - 1;
constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23

// k stays 31 places ahead of j around the table, so table[j] is the oldest word, x[n-55], and
// table[k] is x[n-24].
struct Generator {
  uint32_t table[55];
  int32_t j;
  int32_t k;
  bool seeded;
};

constinit Generator g_generator{};
constinit QTV_SpinLock g_generatorLock;
std::atomic<uint32_t> g_seedCount{0};

// Caller holds the lock.
void SeedLocked(int32_t seed) {
  Generator& g = g_generator;
  g.j = 0;
  g.k = 31;
  // Seeds that agree in their low 30 bits start the same sequence. The fixed 1 that follows keeps
  // an odd word in the table, so the lowest bit cannot stay zero for ever. Seed 5 fills the table
  // with 5, 1, 6, 7, 13 and so on.
  g.table[0] = static_cast<uint32_t>(seed) & kWordMask;
  g.table[1] = 1;
  for (int i = 2; i < 55; ++i) g.table[i] = (g.table[i - 2] + g.table[i - 1]) & kWordMask;
  g.seeded = true;
  g_seedCount.fetch_add(1, std::memory_order_release);
}

// Caller holds the lock. Replaces table[j] by table[j] + table[k] and advances both.
uint32_t StepLocked() {
  Generator& g = g_generator;
  // Both words are below 2^30, so the sum stays below 2^31 and cannot wrap before it is masked.
  const uint32_t word = (g.table[g.j] + g.table[g.k]) & kWordMask;
  g.table[g.j] = word;
  g.j = g.j == 54 ? 0 : g.j + 1;
  g.k = g.k == 54 ? 0 : g.k + 1;
  return word;
}

float Length3(const float v[3]) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

void QTV_RandomSeed(int32_t seed) {
  g_generatorLock.Lock();
  SeedLocked(seed);
  g_generatorLock.Unlock();
}

int32_t QTV_RandomInt(int32_t n) {
  g_generatorLock.Lock();
  // Comes before the test of n, so a first call with n <= 1 still seeds and raises the seed count.
  if (!g_generator.seeded) SeedLocked(static_cast<int32_t>(std::time(nullptr)));
  if (n <= 1) {
    g_generatorLock.Unlock();
    return 0;
  }
  // Grows to the smallest power of two, from 2 up, that is not below n, then loses one. For n = 6
  // that gives 7, and draws of 6 or 7 are repeated; taking a remainder would favour the low values
  // instead.
  uint32_t mask = 2;
  while (mask < static_cast<uint32_t>(n)) mask <<= 1;
  --mask;
  uint32_t r;
  do {
    r = (StepLocked() >> 6) & mask;
  } while (r >= static_cast<uint32_t>(n));
  g_generatorLock.Unlock();
  return static_cast<int32_t>(r);
}

void QTV_RandomBytes(uint8_t* bytes, int64_t count) {
  if (!bytes || count <= 0) return;
  g_generatorLock.Lock();
  if (!g_generator.seeded) SeedLocked(static_cast<int32_t>(std::time(nullptr)));
  // The mask of 256 is 255: every step gives a byte, none is drawn again.
  for (int64_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((StepLocked() >> 6) & 255u);
  g_generatorLock.Unlock();
}

uint32_t QTV_RandomSeedCount() { return g_seedCount.load(std::memory_order_acquire); }

float QTV_PointSegmentDistance(const float p[3], const float a[3], const float b[3], float closest[3]) {
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float pa[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const float pb[3] = {p[0] - b[0], p[1] - b[1], p[2] - b[2]};
  const float length = Length3(d);
  const float da = Length3(pa);
  // Guards the divisions by length below; a segment this short counts as the point a.
  if (length < kEpsilon) return da;
  if (da < kEpsilon) return 0.0f;
  const float db = Length3(pb);
  if (db < kEpsilon) return 0.0f;

  // Position of the foot of the perpendicular along the segment, 0 at a and 1 at b.
  const float t = (d[0] * pa[0] + d[1] * pa[1] + d[2] * pa[2]) / length / length;
  // With a = (0,0,0), b = (4,0,0) and p = (1,3,0), t is 4 / 16 = 0.25, closest becomes (1,0,0),
  // and the cross product's length 12 over 4 gives 3.
  if (t > 0.0f && t < 1.0f) {
    if (closest)
      for (int i = 0; i < 3; ++i) closest[i] = a[i] + t * d[i];
    const float cross[3] = {pa[1] * d[2] - pa[2] * d[1], pa[2] * d[0] - pa[0] * d[2], pa[0] * d[1] - pa[1] * d[0]};
    return Length3(cross) / length;
  }
  // The foot falls on or beyond an end, so the nearer end is the closest point.
  const float* end = db <= da ? b : a;
  if (closest)
    for (int i = 0; i < 3; ++i) closest[i] = end[i];
  return db <= da ? db : da;
}

bool QTV_BoxesOverlap3D(const float minA[3], const float maxA[3], const float minB[3], const float maxB[3]) {
  for (int i = 0; i < 3; ++i)
    if (minA[i] > maxB[i] || minB[i] > maxA[i]) return false;
  return true;
}

bool QTV_RectanglesOverlap(const float minA[2], const float maxA[2], const float minB[2], const float maxB[2]) {
  for (int i = 0; i < 2; ++i)
    if (minA[i] > maxB[i] || minB[i] > maxA[i]) return false;
  return true;
}

bool QTV_RectanglesOverlapWithMargin(const float minA[2], const float maxA[2], const float minB[2],
                                     const float maxB[2], float mx, float my) {
  const float margin[2] = {mx, my};
  // An A reaching to 10 and a B starting at 12 overlap with a margin of 2, since 12 > 12 is false.
  for (int i = 0; i < 2; ++i)
    if (minA[i] - margin[i] > maxB[i] || minB[i] > maxA[i] + margin[i]) return false;
  return true;
}

bool QTV_PointInBox(const float p[3], const float min[3], const float max[3]) {
  // Negating the accepted range puts a NaN coordinate outside the box.
  for (int i = 0; i < 3; ++i)
    if (!(min[i] - kEpsilon <= p[i] && p[i] <= max[i] + kEpsilon)) return false;
  return true;
}

bool QTV_PointInRectangle(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return left <= x && x <= right && top <= y && y <= bottom;
}

namespace {
std::atomic<QTV_StockNameSource> g_stockNames{nullptr};
}

void QTV_SetStockNameSource(QTV_StockNameSource source) { g_stockNames.store(source, std::memory_order_release); }

void GetStringRes(char* buffer, int table, int index) {
  // Pairs with the release in the setter: what was written before the source was installed is
  // visible when it is called.
  QTV_StockNameSource source = g_stockNames.load(std::memory_order_acquire);
  const char* name = source ? source(table, index) : nullptr;
  if (!buffer || !name || !*name) return;
  const size_t length = strnlen(name, 255);
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
}

void FreeBufferPair(QTV_BufferPair& record) {
  // The two must be different blocks, or one would be freed twice. With the pointers cleared, a
  // repeated call does nothing.
  if (record.first) QTV_Free(record.first);
  if (record.second) QTV_Free(record.second);
  record.first = nullptr;
  record.second = nullptr;
}

void QTV_MemCopy(void* destination, const void* source, int32_t count) {
  // Tested while still signed, because -1 cast to size_t would be an enormous length. The two
  // ranges must not overlap.
  if (count > 0) std::memcpy(destination, source, static_cast<size_t>(count));
}

void QTV_MemSet(void* destination, int value, int32_t count) {
  if (count > 0) std::memset(destination, value, static_cast<size_t>(count));
}
