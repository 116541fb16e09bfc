#include "mesh/QTV_VertexMap.h"

#include <cstring>

#include "base/QTV_Check.h"
#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "object/QTV_TextBlock.h"
#include "files/QTV_VirtualMemory.h"

namespace {

// Bytes of `count` elements of `dimension` floats; 0 for counts below 1.
uint64_t ByteSize(int32_t count, int dimension) {
  return count > 0 ? static_cast<uint64_t>(count) * static_cast<uint64_t>(dimension) * sizeof(float) : 0;
}

}  // namespace

template <class T, int N>
QTV_VertexMap<T, N>::~QTV_VertexMap() {
  ReleaseArray();
  if (pageHandle_ != 0) QTV_VirtualMemory_Free(static_cast<uint32_t>(pageHandle_));
}

template <class T, int N>
void QTV_VertexMap<T, N>::ReleaseArray() {
  if (!external_) QTV_Free(data_);
  data_ = nullptr;
  external_ = false;
  externalCapacity_ = 0;
}

template <class T, int N>
void QTV_VertexMap<T, N>::SetCount(int32_t count, bool keep, bool zero) {
  if (count < 0) count = 0;
  if (external_) {
    if (count > externalCapacity_) QTV_ThrowError("Cannot grow and external array to be larger than the original");
    count_ = count;
    return;
  }
  if (count == count_) return;
  const uint64_t newBytes = ByteSize(count, N);
  const uint64_t oldBytes = keep && data_ ? ByteSize(count_, N) : 0;
  const uint64_t keptBytes = oldBytes < newBytes ? oldBytes : newBytes;
  T* block = nullptr;
  if (newBytes > 0) {
    // Zeros come from the allocator: the pages of a new large block are
    // zero already and are first written by whoever fills the map.
    const bool zeroTail = zero && newBytes > keptBytes;
    block = static_cast<T*>(zeroTail ? QTV_Calloc(newBytes) : QTV_Malloc(newBytes));
    if (!block) QTV_ThrowError("Cannot allocate %d elements for a vertex map", count);
    if (keptBytes > 0) std::memcpy(block, data_, static_cast<size_t>(keptBytes));
  }
  QTV_Free(data_);
  data_ = block;
  count_ = count;
}

template <class T, int N>
void QTV_VertexMap<T, N>::UseExternalData(T* array, int32_t count) {
  ReleaseArray();
  data_ = array;
  count_ = count < 0 ? 0 : count;
  external_ = true;
  externalCapacity_ = count_;
}

template <class T, int N>
void QTV_VertexMap<T, N>::CopyFrom(const QTV_VertexMap& other) {
  if (&other == this) return;
  if (external_) {
    // A borrowed array stays with its lender; the copy gets an array of its own.
    ReleaseArray();
    count_ = 0;
  }
  QTV_DCHECK(other.data_ || other.count_ == 0);  // the other map is not paged out
  SetCount(other.count_, false, false);
  if (count_ > 0) std::memcpy(data_, other.data_, static_cast<size_t>(ByteSize(count_, N)));
}

template <class T, int N>
bool QTV_VertexMap<T, N>::SaveToStream_Text(FILE* file, bool) {
  QTV_DCHECK(data_ || count_ == 0);  // not paged out
  QTV_WriteKeyInt(file, "Count", count_);
  QTV_WriteKeyInt(file, "dim", N);
  QTV_WriteBinaryTextBlock(file, data_, static_cast<int32_t>(ByteSize(count_, N)), "data");
  return true;
}

template <class T, int N>
bool QTV_VertexMap<T, N>::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("Count")) {
    int32_t count = 0;
    line.GetInt(count);
    readCount_ = count < 0 ? 0 : count;
  } else if (line.IsKey("dim")) {
    // The dimension is the map's own; the stored one is not used.
  } else if (line.IsKey("data")) {
    int32_t length = 0;
    char* block = QTV_ReadBinaryTextBlock(file, &length);
    const int32_t count = readCount_ >= 0 ? readCount_ : count_;
    readCount_ = -1;
    if (length < 0 || static_cast<uint64_t>(length) != ByteSize(count, N)) {
      // A payload that does not hold the announced count: the block is
      // refused, and the map keeps its count and its storage.
      QTV_Free(block);
      QTV_ThrowError("Invalid data in file");
    }
    ReleaseArray();  // a borrowed array stays with its lender
    if (count > 0) {
      data_ = reinterpret_cast<T*>(block);
      block = nullptr;
    }
    count_ = count;
    QTV_Free(block);
  }
  return line.WasHandled();
}

template class QTV_VertexMap<float, 1>;
template class QTV_VertexMap<float, 2>;
template class QTV_VertexMap<float, 3>;
template class QTV_VertexMap<float, 4>;
