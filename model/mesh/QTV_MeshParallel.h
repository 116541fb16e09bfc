// Detail header of the mesh model: a parallel loop over an index range on the
// thread cruncher. Small ranges run on the calling thread, so small meshes
// pay no hand-over. The body gets contiguous ranges [first, end), several
// per thread, dealt out as the threads come free, and must write only
// entries of its own range.
#pragma once

#include <cstdint>
#include <type_traits>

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
