// Detail header of the mesh model: a parallel loop over an index range on the
// thread cruncher. Small ranges run on the calling thread, so small meshes
// pay no hand-over. The body gets contiguous ranges [first, end) and must
// write only entries of its own range.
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
  using BodyType = typename std::remove_reference<Body>::type;
  QTV_ThreadCrunch(
      count,
      [](TThreadCruncherChunk* chunk) -> int {
        (*static_cast<BodyType*>(chunk->data))(chunk->first, chunk->end);
        return 0;
      },
      const_cast<void*>(static_cast<const void*>(&body)), name, 100);
}
