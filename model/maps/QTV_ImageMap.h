// The pixel buffer of the program: width x height pixels of 1 (grey), 3 (RGB)
// or 4 (RGBA) bytes, rows bottom-up without gaps, kept behind the map's own
// re-entrant lock. Pixels may be handed to the paging store and come back on
// the next access. Textures, resized copies and file loading come with the
// image-map operations.
#pragma once

#include <cstdint>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Locks.h"

class QTV_ImageMap : public virtual QTV_BaseClass {
 public:
  QTV_ImageMap() = default;
  // Discards a paged block and frees the pixels.
  ~QTV_ImageMap() override;

  // ---- The map's own operations (slot order kept) ----
  virtual void ClearTouched() { touched_ = false; }
  // True once the pixels were fetched since the last ClearTouched.
  virtual bool IsTouched() const { return touched_; }
  // Under the lock, when pixels are present: hands them to the paging store,
  // keeping the block's id with the map.
  virtual void PageOut();
  // Under the lock: sets touched, brings paged pixels back; null for an empty map.
  virtual uint8_t* GetPixels();
  // Under the lock: when any value differs, replaces the buffer (contents not
  // cleared) and marks the whole map changed. Negative sizes count as 0.
  virtual void SetDimensions(int32_t width, int32_t height, int32_t bytesPerPixel);
  // Under the lock: marks changed and counts the change.
  virtual void OnWholeMapChanged();

  // Makes this map a copy of the other's pixels, width, height and depth,
  // under both maps' locks. Copying a map onto itself changes nothing.
  void Copy(QTV_ImageMap& other);

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetBytesPerPixel() const { return bytesPerPixel_; }
  uint64_t GetByteCount() const {
    return static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) * bytesPerPixel_;
  }
  uint32_t GetPagingID() const { return pagingId_; }
  bool IsChanged() const { return changed_; }
  int32_t GetChangeCounter() const { return changeCounter_; }
  ThreadLocker& GetLock() { return lock_; }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t* pixels_ = nullptr;  // from QTV_Malloc; null while empty or paged out
  uint8_t bytesPerPixel_ = 0;
  bool touched_ = false;
  ThreadLocker lock_;
  bool changed_ = true;
  int32_t changeCounter_ = 0;
  uint32_t pagingId_ = 0;  // paging-store block holding the pixels; 0 while in memory
};
