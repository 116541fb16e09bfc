// A plain two-dimensional array of per-pixel samples (depth or coverage), of
// four-byte floats or one-byte values. The buffer knows nothing of what its
// samples mean; its owners size it and read and write the samples directly.
//
// Samples are stored row by row: column x of row y is at y * width + x. When
// `samples` is not null it holds exactly width * height * GetBytesPerSample()
// bytes. Every resize frees first and allocates afterwards, so contents are
// never kept and a new block is not initialised (call Clear for zeros). No
// operation locks, traces or logs: the owner keeps resizes away from readers.
#pragma once

#include <cstdint>

#include "object/QTV_BaseClass.h"

constexpr int32_t QTV_DEPTH_FLOAT = 0;  // four-byte float samples
constexpr int32_t QTV_DEPTH_UC = 1;     // one-byte samples

class QTV_DepthBuffer : public virtual QTV_BaseClass {
 public:
  QTV_DepthBuffer() = default;  // empty: no samples, 0 x 0, type QTV_DEPTH_FLOAT
  ~QTV_DepthBuffer() override;

  // Nothing happens when width and height are the current ones; otherwise the
  // block is replaced (none for a zero area). A failed allocation leaves
  // samples null with the new size stored.
  void SetSize(int32_t newWidth, int32_t newHeight);
  // As SetSize; nothing happens only when all three values are the current ones.
  void SetSizeAndType(int32_t newWidth, int32_t newHeight, int32_t newType);
  // Nothing happens for the current type; otherwise the block is freed and,
  // for a non-empty size, a block of the new sample size allocated.
  void SetType(int32_t newType);
  // Zero bytes over the whole block (0.0 for floats); nothing without a block.
  void Clear();
  // 4 for QTV_DEPTH_FLOAT, 1 for QTV_DEPTH_UC; any other type raises "Unknown depth buffer type".
  int32_t GetBytesPerSample() const;

  // Typed readers; a buffer of the other type raises "Wrong type in QTV_DepthBuffer::<name>()".
  void* GetData() const;
  float* GetDataFloat() const;
  unsigned char* GetDataUC() const;

  void* samples = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t type = QTV_DEPTH_FLOAT;

 private:
  void Reallocate();
};
