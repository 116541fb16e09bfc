// Detail header of the mesh model: a parallel loop over an index range on the
// thread cruncher. Small ranges run on the calling thread, so small meshes
// pay no hand-over. The body gets contiguous ranges [first, end), several
// per thread, dealt out as the threads come free, and must write only
// entries of its own range.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include "threads/QTV_ThreadCruncher.h"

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
  static const int32_t threads = QTV_CruncherStartupProcessors();
  int32_t run = count / (8 * (threads > 0 ? threads : 1));
  if (run < kMeshParallelMinimum / 4) run = kMeshParallelMinimum / 4;
  QTV_ThreadCrunchDealt(count, run, name, body);
}

// The box of the points point(0) .. point(count - 1) (each three floats), as
// one walk in order gives it: the first point sets it and later ones widen it
// with the same comparisons, so of equal values (0 and -0) the first one met
// stays. Ranges run on the workers and are merged in order. With no points
// lo and hi are left as they are.
template <class Point>
void QTV_MeshParallelBox(int32_t count, const char* name, Point&& point, float lo[3], float hi[3]) {
  struct RangeBox {
    int32_t first;
    float lo[3], hi[3];
  };
  std::vector<RangeBox> boxes;
  std::mutex boxesLock;
  QTV_MeshParallelFor(count, name, [&](int32_t first, int32_t end) {
    const float* f = point(first);
    RangeBox box{first, {f[0], f[1], f[2]}, {f[0], f[1], f[2]}};
    for (int32_t i = first + 1; i < end; ++i) {
      const float* q = point(i);
      for (int k = 0; k < 3; ++k) {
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
      if (boxes[r].lo[k] < lo[k]) lo[k] = boxes[r].lo[k];
      if (boxes[r].hi[k] > hi[k]) hi[k] = boxes[r].hi[k];
    }
}
