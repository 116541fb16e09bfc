#include "mesh/containers/QTV_MeshFlagsContainer.h"

#include <cstring>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"

QTV_MeshFlagsContainer::~QTV_MeshFlagsContainer() {
  QTV_Free(vertices_.data);
  QTV_Free(textureVertices_.data);
  QTV_Free(polygons_.data);
}

void QTV_MeshFlagsContainer::Resize(Words& words, int32_t oldCount, int32_t count) {
  if (words.external) QTV_ThrowError("ExternalDataNotAllowed");
  if (count < 0) count = 0;
  const int32_t previous = words.count;
  // Words the array held before this call; a new block's other words are
  // zero from the allocator, without a write.
  int32_t held = words.capacity;
  if (count > words.capacity) {
    // Exactly the count asked for: the mesh grows its counts rarely.
    auto* block = static_cast<uint32_t*>(QTV_Calloc(static_cast<uint64_t>(count) * sizeof(uint32_t)));
    if (!block) QTV_ThrowError("Cannot allocate %d flag words", count);
    const int32_t kept = words.count < count ? words.count : count;
    if (kept > 0) std::memcpy(block, words.data, static_cast<size_t>(kept) * sizeof(uint32_t));
    QTV_Free(words.data);
    words.data = block;
    words.capacity = count;
    held = kept;
  }
  words.count = count;
  // New elements start with no flags. A shrink clears nothing; the words the
  // array keeps beyond its count are cleared when the count grows again.
  // A word the array never held counts as new whatever the caller's old count.
  int32_t first = oldCount < 0 ? 0 : oldCount;
  if (first > previous) first = previous;
  const int32_t last = count < held ? count : held;
  if (first < last) std::memset(words.data + first, 0, static_cast<size_t>(last - first) * sizeof(uint32_t));
}

namespace {

void TouchWordPages(const QTV_MeshFlagsContainer::Words& words, int32_t first, int32_t count) {
  if (first < 0 || count <= 0 || first >= words.count) return;
  if (count > words.count - first) count = words.count - first;
  QTV_TouchPages(words.data + first, static_cast<size_t>(count) * sizeof(uint32_t), QTV_PageTouchThreads::kCallingThread);
}

}  // namespace

void QTV_MeshFlagsContainer::TouchVertexFlagPages(int32_t first, int32_t count) { TouchWordPages(vertices_, first, count); }

void QTV_MeshFlagsContainer::TouchPolygonFlagPages(int32_t first, int32_t count) {
  TouchWordPages(polygons_, first, count);
}

void QTV_MeshFlagsContainer::OnSetVertexCount(int32_t oldCount, int32_t newCount) {
  Resize(vertices_, oldCount, newCount);
}

void QTV_MeshFlagsContainer::OnSetTextureVertexCount(int32_t oldCount, int32_t newCount) {
  Resize(textureVertices_, oldCount, newCount);
}

void QTV_MeshFlagsContainer::OnSetPolygonCount(int32_t oldCount, int32_t newCount) {
  Resize(polygons_, oldCount, newCount);
}

namespace {

void UpdateWord(uint32_t& target, uint32_t clearMask, uint32_t setMask, std::memory_order order) {
  std::atomic_ref<uint32_t> word(target);
  uint32_t current = word.load(order);
  while (!word.compare_exchange_weak(current, (current & ~clearMask) | setMask, order, order)) {
  }
}

}  // namespace

void QTV_MeshFlagsContainer::UpdateVertexFlags(int32_t vertex, uint32_t clearMask, uint32_t setMask) {
  UpdateWord(vertices_.data[vertex], clearMask, setMask, kOrder);
}

void QTV_MeshFlagsContainer::UpdatePolygonFlags(int32_t polygon, uint32_t clearMask, uint32_t setMask) {
  UpdateWord(polygons_.data[polygon], clearMask, setMask, kOrder);
}
