#include "QTV_Morph.h"

#include <cstring>

#include "QTV_Errors.h"
#include "QTV_Memory.h"
#include "QTV_VirtualMemory.h"

QTV_Morph::QTV_Morph(int32_t vertexCount, int32_t owningMeshID) : owningMeshID(owningMeshID) {
  const int32_t n = vertexCount < 0 ? 0 : vertexCount;
  deltas_.SetCount(n, false, true);
  vertexCount_ = n;
}

// The delta map frees its array, or its block in the paging store.
QTV_Morph::~QTV_Morph() = default;

uint32_t QTV_Morph::GetMemorySize() const { return static_cast<uint32_t>(vertexCount_) * 12u; }

void QTV_Morph::SetVertexCount(int32_t count) {
  if (count < 0) count = 0;
  if (count == vertexCount_) return;
  // A paged-out map holds no array: resizing it would start from zeros and
  // orphan the stored block.
  PageInChecked("QTV_Morph::SetVertexCount");
  deltas_.SetCount(count, true, true);  // the tail beyond the old count is zero
  vertexCount_ = count;
  if (cursor_ > count) cursor_ = count;
}

void QTV_Morph::PageInChecked(const char* accessor) {
  if (deltas_.GetPageHandle() == 0) return;
  PageIn(accessor);
  if (deltas_.GetPageHandle() != 0) QTV_ThrowError("Error retreiving morph data in %s", accessor);
}

float* QTV_Morph::GetVertex(int32_t i) {
  PageInChecked("QTV_Morph::GetVertex(int i)");
  if (!deltas_.GetData()) QTV_ThrowError("vertices == NULL in *QTV_Morph::GetVertex(int i)");
  return deltas_[i];
}

QTV_VertexMap3D& QTV_Morph::GetDeltaMap() {
  PageInChecked("QTV_Morph::GetDeltaMap()");
  return deltas_;
}

float* QTV_Morph::GetPointerToExpandedArray() {
  if (vertexCount_ <= 0) return nullptr;
  if (IsPagedOut()) QTV_ThrowError("QTV_Morph::GetPointerToExpandedArray()");
  return deltas_.GetData();
}

bool QTV_Morph::GetFirstDelta(int32_t& index, float*& delta) {
  PageInChecked("QTV_Morph::GetFirstDelta()");
  if (vertexCount_ <= 0) return false;
  cursor_ = 0;
  if (deltas_.GetCount() <= 0 || !deltas_.GetData()) return false;
  index = 0;
  delta = deltas_[0];
  return true;
}

bool QTV_Morph::GetNextDelta(int32_t& index, float*& delta) {
  if (vertexCount_ <= 0) return false;
  if (cursor_ < vertexCount_) ++cursor_;
  // A map that holds fewer entries, or none (paged out), ends the walk.
  if (cursor_ >= vertexCount_ || cursor_ >= deltas_.GetCount() || !deltas_.GetData()) return false;
  index = cursor_;
  delta = deltas_[cursor_];
  return true;
}

void QTV_Morph::Clear() {
  if (vertexCount_ <= 0) return;
  if (!deltas_.GetData()) QTV_FatalError("vertices == NULL in QTV_Morph::Clear()");
  std::memset(deltas_.GetData(), 0, static_cast<size_t>(deltas_.GetCount()) * 3 * sizeof(float));
}

void QTV_Morph::PageIn(const char*) {
  uint32_t handle = static_cast<uint32_t>(deltas_.GetPageHandle());
  if (handle == 0) return;
  void* block = nullptr;
  uint64_t size = 0;
  QTV_VirtualMemory_Retrieve(&block, &size, &handle);
  if (handle != 0 || !block) return;  // still stored: nothing is lost
  deltas_.AttachData(static_cast<float*>(block));
  deltas_.SetPageHandle(0);
}

void QTV_Morph::PageOut(const char*) {
  if (deltas_.GetPageHandle() != 0 || !deltas_.GetData() || deltas_.GetCount() <= 0) return;
  // Without a running store the deltas stay where they are.
  if (!QTV_VirtualMemory_GetInfo().initialized) return;
  void* block = deltas_.DetachData();
  uint32_t handle = 0;
  QTV_VirtualMemory_Store(&block, static_cast<uint64_t>(deltas_.GetCount()) * 12u, &handle, __FILE__, __LINE__);
  if (handle == 0) {
    // Not stored: the array stays with the map.
    deltas_.AttachData(static_cast<float*>(block));
    return;
  }
  deltas_.SetPageHandle(static_cast<int32_t>(handle));
}

QTV_MorphTreeGroup::QTV_MorphTreeGroup(void* owner, const char* name, const char* blockKind) {
  SetOwner(owner);
  SetName("%s", name);
  blockKeyword = blockKind;
}
