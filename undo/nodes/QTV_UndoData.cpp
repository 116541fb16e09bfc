/*
 * Moves captured polygon values and display-group bits between memory and the paging store, and
 * owns the material copies of a mesh. A paging id of 0 means that the data is in memory; any other
 * id means that the store holds it. PageIn has to run before the data is read: GetValues does this
 * itself, while the public flag bits need an explicit call.
 */
#include "nodes/QTV_UndoData.h"

#include <cstring>

#include "base/QTV_Memory.h"
#include "files/QTV_VirtualMemory.h"
#include "maps/QTV_Material.h"

// ---- QTV_UintArrayNode ----

QTV_UintArrayNode::QTV_UintArrayNode(int32_t count) : count_(count > 0 ? count : 0) {
  if (count_ > 0) {
    values_ = static_cast<uint32_t*>(QTV_Malloc(uint64_t(count_) * 4));
    // A failed allocation becomes an empty array, so the count never promises values that are not
    // there.
    if (!values_) count_ = 0;
    else std::memset(values_, 0, size_t(count_) * 4);
  }
}

QTV_UintArrayNode::~QTV_UintArrayNode() {
  QTV_Free(values_);
  QTV_VirtualMemory_Free(pagingId_);
}

uint32_t* QTV_UintArrayNode::GetValues() {
  PageIn();
  return values_;
}

void QTV_UintArrayNode::PageOut() {
  // Skips values already in the store, so that a second call cannot overwrite the id of the first
  // block.
  if (pagingId_ != 0 || !values_) return;
  void* data = values_;
  QTV_VirtualMemory_Store(&data, uint64_t(count_) * 4, &pagingId_, __FILE__, __LINE__);
  values_ = static_cast<uint32_t*>(data);
}

void QTV_UintArrayNode::PageIn() {
  if (pagingId_ == 0) return;
  void* data = nullptr;
  uint64_t size = 0;
  QTV_VirtualMemory_Retrieve(&data, &size, &pagingId_);
  values_ = static_cast<uint32_t*>(data);
  // With a count of 5 the block must have 20 bytes.
  if (size != uint64_t(count_) * 4) {
    // A block of another size cannot hold these values: keep none.
    QTV_Free(values_);
    values_ = nullptr;
    count_ = 0;
  }
}

// ---- QTV_MaterialStateUndoNode ----

QTV_MaterialStateUndoNode::QTV_MaterialStateUndoNode(int32_t count) {
  for (int32_t i = 0; i < count; ++i) materials.push_back(new QTV_Material);
}

QTV_MaterialStateUndoNode::~QTV_MaterialStateUndoNode() {
  for (QTV_Material* material : materials) delete material;
}

// ---- QTV_DisplayGroupAssignment_UndoNode ----

QTV_DisplayGroupAssignment_UndoNode::~QTV_DisplayGroupAssignment_UndoNode() { QTV_VirtualMemory_Free(pagingId); }

void QTV_DisplayGroupAssignment_UndoNode::PageOut() {
  char* bytes = nullptr;
  int byteCount = 0;
  if (pagingId != 0 || !flags.GetData(&bytes, &byteCount) || byteCount <= 0) return;
  void* data = QTV_Malloc(uint64_t(byteCount));
  if (!data) return;
  std::memcpy(data, bytes, size_t(byteCount));
  QTV_VirtualMemory_Store(&data, uint64_t(byteCount), &pagingId, __FILE__, __LINE__);
  if (data) {  // the store kept nothing: the bits stay in memory
    QTV_Free(data);
    return;
  }
  // The sizes must be read before Allocate(0, 0) drops them, because PageIn rebuilds the array
  // from them.
  pagedBitsPerRow = flags.GetWidth();
  pagedRows = flags.GetRowCount();
  pagedBytes = byteCount;
  flags.Allocate(0, 0);
}

bool QTV_DisplayGroupAssignment_UndoNode::PageIn() {
  if (pagingId == 0) return true;
  void* data = nullptr;
  uint64_t size = 0;
  QTV_VirtualMemory_Retrieve(&data, &size, &pagingId);
  flags.Allocate(pagedBitsPerRow, pagedRows);
  const bool ok = data && size == uint64_t(pagedBytes) && flags.SetData(data, pagedBytes);
  if (!ok) flags.Clear();
  QTV_Free(data);
  return ok;
}

// ---- QTV_MapSourceUndoCopy ----

uint32_t QTV_MapSourceUndoCopy::GetMemorySize() const {
  // The products are taken in 64 bits: 40000 x 40000 pixels at 3 bytes are 4800000000, which is
  // reported as 0xffffffff instead of wrapping.
  uint64_t bytes = uint64_t(GetWidth()) * uint64_t(GetHeight()) * uint64_t(GetBytesPerPixel());
  const QTV_ImageMap& mask = const_cast<QTV_MapSourceUndoCopy*>(this)->GetMask();
  bytes += uint64_t(mask.GetWidth()) * uint64_t(mask.GetHeight()) * uint64_t(mask.GetBytesPerPixel());
  return bytes > 0xffffffffull ? 0xffffffffu : uint32_t(bytes);
}
