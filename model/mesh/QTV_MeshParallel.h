// Detail header of the mesh model: a parallel loop over an index range on the
// thread cruncher. Small ranges run on the calling thread, so small meshes
// pay no hand-over. The body gets contiguous ranges [first, end), several
// per thread, dealt out as the threads come free, and must write only
// entries of its own range.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include "threads/QTV_ThreadCruncher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Ranges below this size run on the calling thread.
constexpr int32_t kMeshParallelMinimum = 16384;

template <class Body>
void QTV_MeshParallelFor(int32_t count, const char* name, Body&& body) {
  if (count <= 0) return;
  if (count < kMeshParallelMinimum) {
    body(0, count);
    return;
  }
  // Runs of about an eighth of a thread's share, dealt one at a time: a
  // thread that starts late or is held up on a busy machine leaves its
  // runs to the others instead of holding up the whole pass.
  const int32_t threads = QTV_CruncherSlotsInScope();
  int32_t run = count / (8 * (threads > 0 ? threads : 1));
  if (run < kMeshParallelMinimum / 4) run = kMeshParallelMinimum / 4;
  QTV_ThreadCrunchDealt(count, run, name, body);
}

// The box of the points point(0) .. point(count - 1) (each three floats), as
// one walk in order gives it: the first point sets it and later ones widen it
// with the same comparisons, so of equal values (0 and -0) the first one met
// stays, and a NaN never widens it (one at the very first point stays).
// Ranges run on the workers and are merged in order; a range after the first
// takes, per coordinate, its first value that is not NaN as its start. With
// no points lo and hi are left as they are.
template <class Point>
void QTV_MeshParallelBox(int32_t count, const char* name, Point&& point, float lo[3], float hi[3]) {
  struct RangeBox {
    int32_t first;
    float lo[3], hi[3];
    bool set[3];
  };
  std::vector<RangeBox> boxes;
  std::mutex boxesLock;
  QTV_MeshParallelFor(count, name, [&](int32_t first, int32_t end) {
    const float* f = point(first);
    RangeBox box{first, {f[0], f[1], f[2]}, {f[0], f[1], f[2]}, {true, true, true}};
    // The walk's first point starts the box whatever it holds; a later
    // range's NaN start is no value of the walk's box.
    if (first > 0)
      for (int k = 0; k < 3; ++k) box.set[k] = f[k] == f[k];
    for (int32_t i = first + 1; i < end; ++i) {
      const float* q = point(i);
      for (int k = 0; k < 3; ++k) {
        if (!box.set[k]) {
          if (q[k] == q[k]) box.lo[k] = box.hi[k] = q[k], box.set[k] = true;
          continue;
        }
        if (q[k] < box.lo[k]) box.lo[k] = q[k];
        if (q[k] > box.hi[k]) box.hi[k] = q[k];
      }
    }
    std::lock_guard<std::mutex> guard(boxesLock);
    boxes.push_back(box);
  });
  if (boxes.empty()) return;
  std::sort(boxes.begin(), boxes.end(), [](const RangeBox& a, const RangeBox& b) { return a.first < b.first; });
  for (int k = 0; k < 3; ++k) lo[k] = boxes[0].lo[k], hi[k] = boxes[0].hi[k];
  for (size_t r = 1; r < boxes.size(); ++r)
    for (int k = 0; k < 3; ++k) {
      if (!boxes[r].set[k]) continue;
      if (boxes[r].lo[k] < lo[k]) lo[k] = boxes[r].lo[k];
      if (boxes[r].hi[k] > hi[k]) hi[k] = boxes[r].hi[k];
    }
}

// The same box as QTV_MeshParallelBox, of the points point(0) .. point(count
// - 1) (each three floats that may end an array), the ranges widening four
// lanes at a time where SSE2 is there: a minimum taken as (q < lo ? q : lo)
// and a maximum as (q > hi ? q : hi) are the walk's comparisons, NaN and
// equal values alike. A range after the first starts from +inf and -inf,
// which its first value that is not NaN replaces (an infinity stands for
// itself), and which widen nothing where no such value comes.
template <class Point>
void QTV_MeshParallelPointBox(int32_t count, const char* name, Point&& point, float lo[3], float hi[3]) {
#if defined(__SSE2__)
  if (count <= 0) return;
  // Three floats as a vector, without reading past the point.
  auto load = [&point](int32_t i) {
    const float* q = point(i);
    const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(q)));
    return _mm_movelh_ps(xy, _mm_load_ss(q + 2));
  };
  struct RangeBox {
    int32_t first;
    alignas(16) float lo[4], hi[4];
  };
  std::vector<RangeBox> boxes;
  std::mutex boxesLock;
  QTV_MeshParallelFor(count, name, [&](int32_t first, int32_t end) {
    __m128 l = _mm_set1_ps(INFINITY), h = _mm_set1_ps(-INFINITY);
    if (first == 0) l = h = load(0);
    for (int32_t i = first == 0 ? 1 : first; i < end; ++i) {
      const __m128 q = load(i);
      l = _mm_min_ps(q, l);
      h = _mm_max_ps(q, h);
    }
    RangeBox box;
    box.first = first;
    _mm_store_ps(box.lo, l);
    _mm_store_ps(box.hi, h);
    std::lock_guard<std::mutex> guard(boxesLock);
    boxes.push_back(box);
  });
  std::sort(boxes.begin(), boxes.end(), [](const RangeBox& a, const RangeBox& b) { return a.first < b.first; });
  for (int k = 0; k < 3; ++k) lo[k] = boxes[0].lo[k], hi[k] = boxes[0].hi[k];
  for (size_t r = 1; r < boxes.size(); ++r)
    for (int k = 0; k < 3; ++k) {
      if (boxes[r].lo[k] < lo[k]) lo[k] = boxes[r].lo[k];
      if (boxes[r].hi[k] > hi[k]) hi[k] = boxes[r].hi[k];
    }
#else
  QTV_MeshParallelBox(count, name, point, lo, hi);
#endif
}

// Lays out rows one after another: row v (0 <= v < count) of size(v) starts
// where the rows before it end. Once the sizes are summed, ready(total) is
// called on the calling thread (it may make room, or throw); then
// place(v, start) once for each row, in order within blocks of rows. Answers
// where the last row ends.
// Blocks of rows run on the workers: each sums its rows' sizes, then places
// them from the sum of the blocks before it, so the starts are those of one
// walk in order whatever the threads. size(v) is read before place(v, ...),
// which may clear what it read.
template <class Size, class Ready, class Place>
int64_t QTV_MeshParallelLayout(int32_t count, const char* name, Size&& size, Ready&& ready, Place&& place) {
  if (count <= 0) {
    ready(int64_t(0));
    return 0;
  }
  constexpr int32_t kBlock = 65536;
  const int32_t blocks = static_cast<int32_t>((static_cast<int64_t>(count) + kBlock - 1) / kBlock);
  std::vector<int64_t> blockStart(static_cast<size_t>(blocks) + 1, 0);
  auto blockEnd = [count, blocks](int32_t b) { return b + 1 == blocks ? count : (b + 1) * kBlock; };
  QTV_ThreadCrunchDealt(blocks, 1, name, [&](int32_t firstBlock, int32_t endBlock) {
    for (int32_t b = firstBlock; b < endBlock; ++b) {
      int64_t total = 0;
      for (int32_t v = b * kBlock, end = blockEnd(b); v < end; ++v) total += size(v);
      blockStart[static_cast<size_t>(b) + 1] = total;
    }
  });
  for (int32_t b = 0; b < blocks; ++b) blockStart[static_cast<size_t>(b) + 1] += blockStart[static_cast<size_t>(b)];
  ready(blockStart[static_cast<size_t>(blocks)]);
  QTV_ThreadCrunchDealt(blocks, 1, name, [&](int32_t firstBlock, int32_t endBlock) {
    for (int32_t b = firstBlock; b < endBlock; ++b) {
      int64_t at = blockStart[static_cast<size_t>(b)];
      for (int32_t v = b * kBlock, end = blockEnd(b); v < end; ++v) {
        const int64_t rowSize = size(v);
        place(v, at);
        at += rowSize;
      }
    }
  });
  return blockStart[static_cast<size_t>(blocks)];
}

// Sorts [first, last) ascending: a short run by insertion (the rows of a
// mesh mostly hold a handful of entries), a longer one by std::sort.
inline void QTV_MeshSortRun(int32_t* first, int32_t* last, ptrdiff_t insertionLimit) {
  if (last - first < 2) return;
  if (last - first > insertionLimit) {
    std::sort(first, last);
    return;
  }
  for (int32_t* i = first + 1; i < last; ++i) {
    const int32_t v = *i;
    int32_t* j = i;
    while (j > first && j[-1] > v) {
      *j = j[-1];
      --j;
    }
    *j = v;
  }
}
