#include "engine/QTV_DepthBuffer.h"

#include <cstring>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"

QTV_DepthBuffer::~QTV_DepthBuffer() {
  QTV_Free(samples);
  samples = nullptr;
}

int32_t QTV_DepthBuffer::GetBytesPerSample() const {
  switch (type) {
    case QTV_DEPTH_FLOAT: return 4;
    case QTV_DEPTH_UC: return 1;
    default: QTV_ThrowError("Unknown depth buffer type");
  }
}

// Frees the block and allocates one for the stored size and type. The byte
// count is computed in 64 bits so that a negative or huge size cannot wrap
// into a small block; such sizes get no block.
void QTV_DepthBuffer::Reallocate() {
  const int64_t bytesPerSample = GetBytesPerSample();
  QTV_Free(samples);
  samples = nullptr;
  if (width <= 0 || height <= 0) return;
  const int64_t bytes = int64_t(width) * int64_t(height) * bytesPerSample;
  if (bytes >= (int64_t(1) << 31)) return;
  samples = QTV_Malloc(uint64_t(bytes));
}

void QTV_DepthBuffer::SetSize(int32_t newWidth, int32_t newHeight) {
  if (newWidth == width && newHeight == height) return;
  width = newWidth;
  height = newHeight;
  Reallocate();
}

void QTV_DepthBuffer::SetSizeAndType(int32_t newWidth, int32_t newHeight, int32_t newType) {
  if (newWidth == width && newHeight == height && newType == type) return;
  width = newWidth;
  height = newHeight;
  type = newType;
  Reallocate();
}

void QTV_DepthBuffer::SetType(int32_t newType) {
  if (newType == type) return;
  type = newType;
  QTV_Free(samples);
  samples = nullptr;
  if (width != 0 && height != 0) Reallocate();
}

void QTV_DepthBuffer::Clear() {
  const int32_t bytesPerSample = GetBytesPerSample();
  if (!samples) return;  // a failed allocation leaves nothing to clear
  std::memset(samples, 0, size_t(width) * size_t(height) * size_t(bytesPerSample));
}

void* QTV_DepthBuffer::GetData() const {
  if (type != QTV_DEPTH_FLOAT) QTV_ThrowError("Wrong type in QTV_DepthBuffer::GetData()");
  return samples;
}

float* QTV_DepthBuffer::GetDataFloat() const {
  if (type != QTV_DEPTH_FLOAT) QTV_ThrowError("Wrong type in QTV_DepthBuffer::GetDataFloat()");
  return static_cast<float*>(samples);
}

unsigned char* QTV_DepthBuffer::GetDataUC() const {
  if (type != QTV_DEPTH_UC) QTV_ThrowError("Wrong type in QTV_DepthBuffer::GetDataUC()");
  return static_cast<unsigned char*>(samples);
}
