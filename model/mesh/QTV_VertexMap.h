// Vertex maps: N floats for every vertex (or texture vertex) of a mesh, kept
// in step with the mesh's counts. Element i lies at floats i*N .. i*N+N-1.
//
// A map owns its array, or borrows another owner's array (UseExternalData),
// which it then never frees or reallocates and may not grow past the
// borrowed capacity. The count handlers of the mesh model resize with keep
// and zero set, so old elements keep their values and new ones start at 0.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/QTV_Check.h"
#include "object/QTV_BaseClass.h"

template <class T, int N>
class QTV_VertexMap : public virtual QTV_BaseClass {
  static_assert(N >= 1 && N <= 4, "vertex maps hold 1 to 4 values per element");

 public:
  static constexpr int kDimension = N;

  QTV_VertexMap() = default;
  // Frees the array unless it is borrowed, then releases the paging block.
  ~QTV_VertexMap() override;

  // Resizes to `count` elements. keep: the first min(old, count) elements
  // stay; zero: new elements (all of them when not kept) are set to 0. The
  // current count does nothing. A borrowed map only changes its count and
  // raises "Cannot grow and external array to be larger than the original"
  // past its capacity. An allocation that fails raises an error and leaves
  // the map as it was.
  void SetCount(int32_t count, bool keep = true, bool zero = true);
  // Borrows `count` elements at `array` (the own array is freed first).
  void UseExternalData(T* array, int32_t count);

  // Writes "Count", "dim" and the "data" block into the block the caller
  // opened (no block lines, no common keys); true.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // Common keys and property blocks first, then "Count", "dim" and "data".
  // A "data" block is taken only when it holds exactly Count elements; one of
  // another size raises "Invalid data in file" and leaves the map as it was.
  // A "Count" without a data block changes nothing, so the count always
  // matches the array. A map that borrowed its array owns the array it read.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  int32_t GetCount() const { return count_; }
  T* GetData() { return data_; }
  const T* GetData() const { return data_; }
  // Pointer to the N values of element i (0 <= i < count, not paged out).
  T* operator[](int32_t i) {
    QTV_DCHECK_INDEX(i, data_ ? count_ : 0);
    return data_ + static_cast<int64_t>(i) * N;
  }
  const T* operator[](int32_t i) const {
    QTV_DCHECK_INDEX(i, data_ ? count_ : 0);
    return data_ + static_cast<int64_t>(i) * N;
  }
  bool IsExternal() const { return external_; }
  int32_t GetExternalCapacity() const { return externalCapacity_; }
  // The paging store's block id while the data is paged out; 0 for none.
  int32_t GetPageHandle() const { return pageHandle_; }
  void SetPageHandle(int32_t handle) { pageHandle_ = handle; }
  // Copies the other map's count and values into an owned array.
  void CopyFrom(const QTV_VertexMap& other);
  // Paging: hands the owned array to the caller, keeping the count (null for
  // a borrowed array), and takes an array of the current count back.
  T* DetachData() {
    if (external_) return nullptr;
    T* array = data_;
    data_ = nullptr;
    return array;
  }
  void AttachData(T* array) {
    ReleaseArray();
    data_ = array;
  }

 private:
  void ReleaseArray();

  T* data_ = nullptr;
  int32_t count_ = 0;
  int32_t pageHandle_ = 0;
  bool external_ = false;
  int32_t externalCapacity_ = 0;
  int32_t readCount_ = -1;  // a "Count" line read, waiting for its data block
};

// One float per element (concavity cache, selection weights).
class QTV_VertexMap1D : public QTV_VertexMap<float, 1> {};
// u, v per texture vertex.
class QTV_VertexMap2D : public QTV_VertexMap<float, 2> {};
// Positions, normals, morph deltas.
using QTV_VertexMap3D = QTV_VertexMap<float, 3>;
using QTV_VertexMap4D = QTV_VertexMap<float, 4>;

extern template class QTV_VertexMap<float, 1>;
extern template class QTV_VertexMap<float, 2>;
extern template class QTV_VertexMap<float, 3>;
extern template class QTV_VertexMap<float, 4>;
