#include "maps/QTV_ImageMap.h"

#include <cstring>

#include "base/QTV_Memory.h"
#include "files/QTV_VirtualMemory.h"

QTV_ImageMap::~QTV_ImageMap() {
  ThreadLockerGuard guard(&lock_);
  if (pagingId_ != 0) QTV_VirtualMemory_Free(pagingId_);
  pagingId_ = 0;
  QTV_Free(pixels_);
  pixels_ = nullptr;
}

void QTV_ImageMap::PageOut() {
  ThreadLockerGuard guard(&lock_);
  if (!pixels_) return;
  void* data = pixels_;
  uint32_t id = 0;
  QTV_VirtualMemory_Store(&data, GetByteCount(), &id, __FILE__, __LINE__);
  if (id == 0) return;  // nothing stored: the pixels stay
  pixels_ = static_cast<uint8_t*>(data);  // null: the store took them over
  pagingId_ = id;
}

uint8_t* QTV_ImageMap::GetPixels() {
  ThreadLockerGuard guard(&lock_);
  touched_ = true;
  if (pagingId_ != 0) {
    QTV_Free(pixels_);
    pixels_ = nullptr;
    void* data = nullptr;
    uint64_t size = 0;
    QTV_VirtualMemory_Retrieve(&data, &size, &pagingId_);
    pixels_ = static_cast<uint8_t*>(data);
    pagingId_ = 0;
  }
  return pixels_;
}

void QTV_ImageMap::SetDimensions(int32_t width, int32_t height, int32_t bytesPerPixel) {
  ThreadLockerGuard guard(&lock_);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (bytesPerPixel < 0) bytesPerPixel = 0;
  if (width == width_ && height == height_ && bytesPerPixel == bytesPerPixel_) return;
  if (pagingId_ != 0) QTV_VirtualMemory_Free(pagingId_);
  pagingId_ = 0;
  QTV_Free(pixels_);
  pixels_ = nullptr;
  width_ = width;
  height_ = height;
  bytesPerPixel_ = static_cast<uint8_t>(bytesPerPixel);
  const uint64_t bytes = GetByteCount();
  // Without memory the sizes stay and the pixels are null.
  if (bytes > 0) pixels_ = static_cast<uint8_t*>(QTV_Malloc(bytes));
  OnWholeMapChanged();
}

void QTV_ImageMap::OnWholeMapChanged() {
  ThreadLockerGuard guard(&lock_);
  changed_ = true;
  ++changeCounter_;
}

void QTV_ImageMap::Copy(QTV_ImageMap& other) {
  if (&other == this) return;
  ThreadLockerGuard guard(&lock_);
  ThreadLockerGuard otherGuard(&other.lock_);
  const uint8_t* source = other.GetPixels();
  SetDimensions(other.width_, other.height_, other.bytesPerPixel_);
  uint8_t* target = GetPixels();
  if (source && target) std::memcpy(target, source, GetByteCount());
  OnWholeMapChanged();
}
