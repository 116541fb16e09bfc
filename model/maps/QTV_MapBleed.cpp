// The seam bleed. Two forms give the same bytes:
//
// - The window search visits every empty texel's (2R + 1)^2 window, rows
//   interleaved over the threads.
// - QTV_BleedMap finds the same texel with far less work. Blocks of 32 x 32
//   texels are classed once (no covered texel, some, all covered); a block
//   whose texels' windows reach no covered block, or that has no empty texel,
//   is skipped whole. For the rest, bands of block rows go to the threads as
//   they come free; each band first tabulates, for every row its windows reach, the
//   distance from each column to the nearest covered texel on either side.
//   The best texel of one window row lies at that distance, on the left when
//   the texel there is covered (a tie goes left, as the column scan meets it
//   first), and the
//   window's best is the least (distance^2, row) over its rows, searched
//   outward from the texel's own row until the row distance alone exceeds
//   the best so far. A count per column, slid down the band, of the window
//   rows that hold a covered texel within reach passes over the texels whose
//   window holds none.
//
// Both compare squared distances as the window search defines them (whole
// numbers compared as floats); radii whose squared distances a float no longer
// holds exactly, and radii beyond the tables' byte range, use the window
// search itself.
#include "maps/QTV_MapBleed.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/QTV_OS.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr float kNoTexel = 1.0e30f;
constexpr float kFoundBelow = 1.0e29f;
constexpr int32_t kBlock = 32;
// Row tables hold distances in bytes; 255 stands for "none within 254".
constexpr int32_t kTableRadiusLimit = 254;
// Beyond this radius 2R^2 exceeds 2^24 and floats no longer compare exactly.
constexpr int32_t kExactRadiusLimit = 2896;

// The run's shared state beside the caller's record.
struct BleedRun {
  const QTV_BleedJob* job = nullptr;
  int32_t radius = 0;
  float inner2 = 0.0f;
  std::atomic<bool> cancelled{false};
  // Block classes of the fast form (0 none covered, 1 some, 2 all).
  int32_t blocksX = 0, blocksY = 0;
  std::vector<uint8_t> blockClass;
  // The next band a slice of the fast form takes.
  std::atomic<int32_t> nextBand{0};
};

// The checks before a row: Escape on the interface thread's slice, the
// cancelled flag, the cancel query. True: the slice ends.
bool StopBeforeRow(BleedRun& run, bool pollsEscape) {
  const QTV_BleedJob& job = *run.job;
  if (job.escape) {
    if (pollsEscape && QTV_OS::IsEscapeKeyDown()) run.cancelled.store(true, std::memory_order_relaxed);
    if (run.cancelled.load(std::memory_order_relaxed)) return true;
  }
  return job.cancelQuery && job.cancelQuery->ShouldStop();
}

bool SlicePollsEscape(const QTV_BleedJob& job, const TThreadCruncherChunk* chunk) {
  return job.escape && chunk->slotIndex == 0 && !QTV_OS::IsOffInterfaceThread();
}

inline void CopyTexel(const QTV_BleedJob& job, int64_t to, int64_t from) {
  if (job.colour) {
    uint8_t* c = job.colour;
    c[to * 3] = c[from * 3];
    c[to * 3 + 1] = c[from * 3 + 1];
    c[to * 3 + 2] = c[from * 3 + 2];
  }
  if (job.value) job.value[to] = job.value[from];
}

// One row of the window search.
void WindowSearchRow(const BleedRun& run, int32_t y) {
  const QTV_BleedJob& job = *run.job;
  const int32_t w = job.width, h = job.height, R = run.radius;
  const uint8_t* cov = job.overdraw;
  const int32_t row0 = std::max(0, y - R), row1 = std::min(h - 1, y + R);
  for (int32_t x = 0; x < w; ++x) {
    if (cov[static_cast<int64_t>(y) * w + x] == 255) continue;
    const int32_t col0 = std::max(0, x - R), col1 = std::min(w - 1, x + R);
    float best = kNoTexel;
    int64_t bestIndex = -1;
    for (int32_t r = row0; r <= row1; ++r) {
      const uint8_t* line = cov + static_cast<int64_t>(r) * w;
      for (int32_t c = col0; c <= col1; ++c) {
        if (line[c] != 255) continue;
        const int64_t dx = x - c, dy = y - r;
        const int64_t d2 = dx * dx + dy * dy;
        if (static_cast<float>(d2) < best) {
          best = static_cast<float>(d2);
          bestIndex = static_cast<int64_t>(r) * w + c;
        }
      }
    }
    if (run.inner2 < best && best < kFoundBelow) CopyTexel(job, static_cast<int64_t>(y) * w + x, bestIndex);
  }
}

int WindowSearchSlice(TThreadCruncherChunk* chunk) {
  BleedRun& run = *static_cast<BleedRun*>(chunk->data);
  const bool pollsEscape = SlicePollsEscape(*run.job, chunk);
  for (int32_t y = chunk->slotIndex; y < run.job->height; y += chunk->slotCount) {
    if (StopBeforeRow(run, pollsEscape)) break;
    WindowSearchRow(run, y);
  }
  return 0;
}

// ---- The fast form ----

int ClassifyBlockRows(TThreadCruncherChunk* chunk) {
  BleedRun& run = *static_cast<BleedRun*>(chunk->data);
  const QTV_BleedJob& job = *run.job;
  const int32_t w = job.width, h = job.height;
  for (int32_t by = chunk->first; by < chunk->end; ++by) {
    const int32_t y0 = by * kBlock, y1 = std::min(h, y0 + kBlock);
    for (int32_t bx = 0; bx < run.blocksX; ++bx) {
      const int32_t x0 = bx * kBlock, x1 = std::min(w, x0 + kBlock);
      int32_t covered = 0;
      for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* line = job.overdraw + static_cast<int64_t>(y) * w;
        for (int32_t x = x0; x < x1; ++x) covered += line[x] == 255;
      }
      const int32_t all = (y1 - y0) * (x1 - x0);
      run.blockClass[static_cast<size_t>(by) * run.blocksX + bx] = covered == 0 ? 0 : covered == all ? 2 : 1;
    }
  }
  return 0;
}

// Whether some texel of the block has a covered block within its window.
bool BlockReachesCover(const BleedRun& run, int32_t bx, int32_t by) {
  const QTV_BleedJob& job = *run.job;
  const int32_t R = run.radius;
  const int32_t x0 = std::max(0, bx * kBlock - R), x1 = std::min(job.width - 1, bx * kBlock + kBlock - 1 + R);
  const int32_t y0 = std::max(0, by * kBlock - R), y1 = std::min(job.height - 1, by * kBlock + kBlock - 1 + R);
  for (int32_t cy = y0 / kBlock; cy <= y1 / kBlock; ++cy)
    for (int32_t cx = x0 / kBlock; cx <= x1 / kBlock; ++cx)
      if (run.blockClass[static_cast<size_t>(cy) * run.blocksX + cx] != 0) return true;
  return false;
}

// For the columns [c0, c1) of one row: the distance to the nearest covered
// texel on either side (`nearest`, every step bytes), 255 for none within
// kTableRadiusLimit; `left` (contiguous, the caller's) holds the left
// distances meanwhile. The scans start R + 1 columns outside the range,
// since farther texels are out of every window.
void TabulateRow(const uint8_t* line, int32_t w, int32_t c0, int32_t c1, int32_t R, uint8_t* left, uint8_t* nearest,
                 int64_t step) {
  int32_t last = -1000;
  for (int32_t x = std::max(0, c0 - R - 1); x < c1; ++x) {
    if (line[x] == 255) last = x;
    if (x >= c0) left[x] = static_cast<uint8_t>(std::min(x - last, 255));
  }
  last = w + 1000;
  for (int32_t x = std::min(w - 1, c1 + R); x >= c0; --x) {
    if (line[x] == 255) last = x;
    if (x < c1) nearest[x * step] = static_cast<uint8_t>(std::min<int32_t>(std::min(last - x, 255), left[x]));
  }
}

// A band's working storage: the row tables of the rows its windows reach,
// stored by column so that a texel's window rows lie side by side (nearest
// distances at column x x table rows + row), one row of left distances, the
// number of those rows within each column's window that have a covered
// texel within R columns, and which blocks of the band need work.
struct BandScratch {
  uint8_t* tables = nullptr;
  uint8_t* left = nullptr;
  uint16_t* reach = nullptr;
  std::vector<uint8_t> work;  // per block row of the band, per block column
  std::vector<std::pair<int32_t, int32_t>> runs;  // column ranges of the band's work blocks
};

inline int32_t RowReaches(const uint8_t* nearest, int32_t x, int64_t step, int32_t R) { return nearest[x * step] <= R; }

// Searches the empty texels of row y whose window holds a covered texel.
void SearchBandRow(const BleedRun& run, int32_t y, const uint8_t* tables, int32_t tableRow0, int32_t tableRows,
                   const uint16_t* reach, const uint8_t* work) {
  const QTV_BleedJob& job = *run.job;
  const int32_t w = job.width, h = job.height, R = run.radius;
  const uint8_t* cov = job.overdraw + static_cast<int64_t>(y) * w;
  const int64_t step = tableRows;
  for (int32_t bx = 0; bx < run.blocksX; ++bx) {
    if (!work[bx]) continue;
    const int32_t x1 = std::min(w, bx * kBlock + kBlock);
    for (int32_t x = bx * kBlock; x < x1; ++x) {
      if (cov[x] == 255 || reach[x] == 0) continue;
      // Rows outward from y, the lower row of each pair first: a lower row
      // wins a tie with every row before it, a higher row with none.
      const uint8_t* nearest = tables + x * step - tableRow0;
      int32_t best = 0x7fffffff, bestRow = 0;
      for (int32_t dy = 0; dy <= R; ++dy) {
        const int32_t dy2 = dy * dy;
        if (dy2 > best) break;
        const int32_t below = y - dy, above = y + dy;
        if (below >= 0) {
          const int32_t dx = nearest[below];
          if (dx <= R && dx * dx + dy2 <= best) {
            best = dx * dx + dy2;
            bestRow = below;
          }
        }
        if (dy > 0 && above < h) {
          const int32_t dx = nearest[above];
          if (dx <= R && dx * dx + dy2 < best) {
            best = dx * dx + dy2;
            bestRow = above;
          }
        }
      }
      if (best == 0x7fffffff || !(run.inner2 < static_cast<float>(best))) continue;
      // The column: the left one when it is as near as the right one, that
      // is when the texel dx to the left is covered.
      const int32_t dx = tables[x * step + (bestRow - tableRow0)];
      const uint8_t* bestLine = job.overdraw + static_cast<int64_t>(bestRow) * w;
      const int32_t bestCol = x - dx >= 0 && bestLine[x - dx] == 255 ? x - dx : x + dx;
      CopyTexel(job, static_cast<int64_t>(y) * w + x, static_cast<int64_t>(bestRow) * w + bestCol);
    }
  }
}

// The rows of a band per block row: taller for larger radii, so that the rows
// tabulated beyond the band stay a small share.
int32_t BandBlocks(int32_t radius) { return std::clamp((4 * radius + kBlock - 1) / kBlock, 1, 8); }

int FastSlice(TThreadCruncherChunk* chunk) {
  BleedRun& run = *static_cast<BleedRun*>(chunk->data);
  const QTV_BleedJob& job = *run.job;
  const bool pollsEscape = SlicePollsEscape(job, chunk);
  // The interface thread's slice looks at Escape once even when the other
  // slices have taken every band before it starts.
  if (pollsEscape && QTV_OS::IsEscapeKeyDown()) run.cancelled.store(true, std::memory_order_relaxed);
  const int32_t w = job.width, h = job.height, R = run.radius;
  const int32_t bandBlocks = BandBlocks(R);
  const int32_t bandRows = bandBlocks * kBlock;
  const int32_t bands = (h + bandRows - 1) / bandRows;
  const int32_t tableRows = bandRows + 2 * R;
  const int64_t step = tableRows;
  // A failed allocation leaves the slice's bands to the window search.
  BandScratch scratch;
  scratch.tables = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(tableRows) * static_cast<size_t>(w)));
  scratch.left = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w)));
  scratch.reach = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(w) * sizeof(uint16_t)));
  scratch.work.assign(static_cast<size_t>(bandBlocks) * run.blocksX, 0);
  const bool tabulate = scratch.tables && scratch.left && scratch.reach;
  bool stop = false;
  // Bands are taken in turn from a shared counter, so that a slice held up
  // by other work takes fewer of them.
  for (int32_t band = run.nextBand.fetch_add(1); band < bands && !stop; band = run.nextBand.fetch_add(1)) {
    const int32_t y0 = band * bandRows, y1 = std::min(h, y0 + bandRows);
    bool any = false;
    for (int32_t k = 0; k < bandBlocks; ++k) {
      const int32_t by = band * bandBlocks + k;
      uint8_t* work = &scratch.work[static_cast<size_t>(k) * run.blocksX];
      for (int32_t bx = 0; bx < run.blocksX; ++bx) {
        work[bx] = by < run.blocksY && run.blockClass[static_cast<size_t>(by) * run.blocksX + bx] != 2 &&
                   BlockReachesCover(run, bx, by);
        any = any || work[bx];
      }
    }
    if (!any || !tabulate) {
      // Nothing to fill, or no tables: the rows still answer Escape and the
      // cancel query.
      for (int32_t y = y0; y < y1 && !stop; ++y)
        if (!(stop = StopBeforeRow(run, pollsEscape)) && any) WindowSearchRow(run, y);
      continue;
    }
    // The column ranges of the blocks that need work in some block row.
    scratch.runs.clear();
    for (int32_t bx = 0; bx < run.blocksX; ++bx) {
      bool needed = false;
      for (int32_t k = 0; k < bandBlocks && !needed; ++k) needed = scratch.work[static_cast<size_t>(k) * run.blocksX + bx];
      if (!needed) continue;
      const int32_t c0 = bx * kBlock, c1 = std::min(w, c0 + kBlock);
      if (!scratch.runs.empty() && scratch.runs.back().second == c0)
        scratch.runs.back().second = c1;
      else
        scratch.runs.emplace_back(c0, c1);
    }
    const int32_t t0 = std::max(0, y0 - R), t1 = std::min(h, y1 + R);
    for (int32_t r = t0; r < t1; ++r) {
      uint8_t* nearest = scratch.tables + (r - t0);
      for (auto [c0, c1] : scratch.runs)
        TabulateRow(job.overdraw + static_cast<int64_t>(r) * w, w, c0, c1, R, scratch.left, nearest, step);
    }
    // The reach counts of row y0's windows, then slid down row by row.
    const auto addRow = [&](int32_t r, int sign) {
      const uint8_t* nearest = scratch.tables + (r - t0);
      for (auto [c0, c1] : scratch.runs)
        for (int32_t x = c0; x < c1; ++x)
          scratch.reach[x] = static_cast<uint16_t>(scratch.reach[x] + sign * RowReaches(nearest, x, step, R));
    };
    for (auto [c0, c1] : scratch.runs) std::memset(scratch.reach + c0, 0, static_cast<size_t>(c1 - c0) * sizeof(uint16_t));
    for (int32_t r = t0; r <= std::min(h - 1, y0 + R); ++r) addRow(r, 1);
    for (int32_t y = y0; y < y1; ++y) {
      if ((stop = StopBeforeRow(run, pollsEscape))) break;
      if (y > y0) {
        if (y + R < h) addRow(y + R, 1);
        if (y - R - 1 >= t0) addRow(y - R - 1, -1);
      }
      const uint8_t* work = &scratch.work[static_cast<size_t>((y - y0) / kBlock) * run.blocksX];
      SearchBandRow(run, y, scratch.tables, t0, tableRows, scratch.reach, work);
    }
  }
  std::free(scratch.tables);
  std::free(scratch.left);
  std::free(scratch.reach);
  return 0;
}

bool NothingToDo(const QTV_BleedJob& job, int32_t radius) {
  return !job.overdraw || job.width <= 0 || job.height <= 0 || radius <= 0 || (!job.colour && !job.value);
}

}  // namespace

int32_t QTV_BleedRadius(float outerDistance) {
  const double r = std::floor(static_cast<double>(outerDistance) + 0.5);
  if (!(r > -2147483648.0)) return -2147483647;  // also NaN
  return r < 2147483647.0 ? static_cast<int32_t>(r) : 2147483647;
}

bool QTV_BleedMapByWindowSearch(const QTV_BleedJob& job) {
  BleedRun run;
  run.job = &job;
  run.radius = QTV_BleedRadius(job.outerDistance);
  if (NothingToDo(job, run.radius)) return true;
  // A window wider than the map is the map.
  run.radius = std::min(run.radius, std::max(job.width, job.height));
  run.inner2 = job.innerDistance * job.innerDistance;
  QTV_ThreadCrunchWide(0, &WindowSearchSlice, &run, "BleedRGBMapBasedOnOverdrawBuffer_ThreadFunc");
  return !run.cancelled.load();
}

bool QTV_BleedMap(const QTV_BleedJob& job) {
  const int32_t radius = QTV_BleedRadius(job.outerDistance);
  if (NothingToDo(job, radius)) return true;
  const int32_t clipped = std::min(radius, std::max(job.width, job.height));
  if (clipped > kTableRadiusLimit || clipped > kExactRadiusLimit) return QTV_BleedMapByWindowSearch(job);
  BleedRun run;
  run.job = &job;
  run.radius = clipped;
  run.inner2 = job.innerDistance * job.innerDistance;
  run.blocksX = (job.width + kBlock - 1) / kBlock;
  run.blocksY = (job.height + kBlock - 1) / kBlock;
  run.blockClass.assign(static_cast<size_t>(run.blocksX) * run.blocksY, 0);
  QTV_ThreadCrunch(run.blocksY, &ClassifyBlockRows, &run, "BleedRGBMapBasedOnOverdrawBuffer_Classify", 100);
  QTV_ThreadCrunchWide(0, &FastSlice, &run, "BleedRGBMapBasedOnOverdrawBuffer_ThreadFunc");
  return !run.cancelled.load();
}
