// The image map's buffer: ownership, paging, change state, clearing and
// filling, and the kept resized copies.
#include "maps/QTV_ImageMap.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "files/QTV_VirtualMemory.h"
#include "graphics/QTV_GL_Draw.h"

// Keeps one pixel buffer that sits either in memory (pixels_) or in the virtual-memory store
// (pagingId_ not 0); GetPixels brings it back from the store when needed. Sizing, adopting and
// clearing end in OnWholeMapChanged, which raises the change counter, while fetching the pixels
// sets only the touched mark. Methods call each other with lock_ already held, so the lock must
// let the same thread enter again.
QTV_ImageMap::QTV_ImageMap() = default;

QTV_ImageMap::~QTV_ImageMap() {
  ThreadLockerGuard guard(&lock_);
  // Names of an ended GL context are forgotten, not deleted.
  if (QTV_GL_IsCurrentEpoch(textureEpoch_)) QTV_GL_DeleteTextureDeferred(textureName_);
  textureName_ = 0;
  if (QTV_GL_IsCurrentEpoch(overlayTextureEpoch_)) QTV_GL_DeleteTextureDeferred(overlayTextureName_);
  overlayTextureName_ = 0;
  DropPixels();
  QTV_Free(overlayPixels_);
  overlayPixels_ = nullptr;
  for (QTV_ImageMap* copy : resizedCopies_) delete copy;
  resizedCopies_.clear();
}

// Gives up the stored copy and the memory copy but leaves the sizes alone. It takes no lock
// itself; its callers already hold it.
void QTV_ImageMap::DropPixels() {
  if (pagingId_ != 0) QTV_VirtualMemory_Free(pagingId_);
  pagingId_ = 0;
  QTV_Free(pixels_);
  pixels_ = nullptr;
}

void QTV_ImageMap::AppendToList(QTV_List<QTV_ImageMap*>& list) { list.push_back(this); }

void QTV_ImageMap::ClearTouched() { touched_ = false; }

bool QTV_ImageMap::IsTouched() const { return touched_; }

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

void QTV_ImageMap::PageIn() {
  ThreadLockerGuard guard(&lock_);
  if (pagingId_ == 0) return;
  // Frees a memory copy that the store may have left in place; overwriting the pointer would leak
  // it.
  QTV_Free(pixels_);
  pixels_ = nullptr;
  void* data = nullptr;
  uint64_t size = 0;
  QTV_VirtualMemory_Retrieve(&data, &size, &pagingId_);
  pixels_ = static_cast<uint8_t*>(data);
  pagingId_ = 0;
}

// The pointer outlives the lock taken here, so it is good only until the buffer is paged out,
// resized or replaced.
uint8_t* QTV_ImageMap::GetPixels() {
  ThreadLockerGuard guard(&lock_);
  touched_ = true;
  if (pagingId_ != 0) PageIn();
  return pixels_;
}

// The qualified call runs this class's GetPixels, even on an object whose class overrides it.
uint8_t* QTV_ImageMap::GetRawPixels(bool /*create*/) { return QTV_ImageMap::GetPixels(); }

void QTV_ImageMap::SetDimensions(int32_t width, int32_t height, int32_t bytesPerPixel) {
  ThreadLockerGuard guard(&lock_);
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The field is one byte: 300 becomes 255 here, where a bare cast would give 44.
  bytesPerPixel = std::clamp(bytesPerPixel, 0, 255);
  // Unchanged sizes keep the pixels and do not count as a change.
  if (width == width_ && height == height_ && bytesPerPixel == bytesPerPixel_) return;
  DropPixels();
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

void QTV_ImageMap::OnPartialMapChanged(const float* /*corner*/, const float* /*oppositeCorner*/) {
  QTV_ImageMap::OnWholeMapChanged();
}

// With takeOwnership the buffer is later released through QTV_Free, so it must come from the
// matching allocator. Otherwise the bytes are copied and the caller keeps its own; null pixels
// then set the sizes only.
void QTV_ImageMap::CreateWithPixelData(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                                       bool takeOwnership) {
  ThreadLockerGuard guard(&lock_);
  if (pixels && pixels == pixels_ && takeOwnership) pixels_ = nullptr;  // adopting our own buffer
  DropPixels();
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  bytesPerPixel_ = static_cast<uint8_t>(std::clamp(bytesPerPixel, 0, 255));
  const uint64_t bytes = GetByteCount();
  if (takeOwnership) {
    pixels_ = pixels;
  } else if (pixels && bytes > 0) {
    pixels_ = static_cast<uint8_t*>(QTV_Malloc(bytes));
    if (pixels_) std::memcpy(pixels_, pixels, bytes);
  }
  OnWholeMapChanged();
}

namespace {

// Holds the locks of two maps, always taken in one order (the lower address
// first) whichever map is the caller: two threads working on the same pair in
// opposite roles (paint set-up copies one way, paint-undo replay the other)
// then never wait for each other's second lock.
class PairGuard {
 public:
  // std::less orders unrelated pointers consistently, which a plain < does not promise.
  PairGuard(ThreadLocker* a, ThreadLocker* b)
      : first_(std::less<ThreadLocker*>()(a, b) ? a : b), second_(first_ == a ? b : a) {}

 private:
  ThreadLocker* first_;
  ThreadLocker* second_;
  // Members are initialised in declaration order, so the guards must stay below the two pointers
  // they lock.
  ThreadLockerGuard firstGuard_{first_};
  ThreadLockerGuard secondGuard_{second_};
};

}  // namespace

void QTV_ImageMap::AssumeOwnershipOfPixelData(QTV_ImageMap& other) {
  if (&other == this) return;
  PairGuard guard(&lock_, &other.lock_);
  // Pages the other map in first, so that its buffer is in memory and no stored copy remains
  // behind.
  uint8_t* pixels = other.GetPixels();
  CreateWithPixelData(pixels, other.width_, other.height_, other.bytesPerPixel_, true);
  other.ReleasePixelData();
}

// Forgets the buffer without freeing it; by now it belongs to someone else.
void QTV_ImageMap::ReleasePixelData() {
  ThreadLockerGuard guard(&lock_);
  pixels_ = nullptr;
  width_ = 0;
  height_ = 0;
}

void QTV_ImageMap::Copy(QTV_ImageMap& other) {
  if (&other == this) return;
  PairGuard guard(&lock_, &other.lock_);
  uint8_t* source = other.GetPixels();
  const int32_t width = other.width_, height = other.height_, depth = other.bytesPerPixel_;
  // With the same shape the existing buffer is overwritten, sparing an allocation.
  if (width == width_ && height == height_ && depth == bytesPerPixel_) {
    uint8_t* target = GetPixels();
    if (source && target) std::memcpy(target, source, GetByteCount());
    return;
  }
  CreateWithPixelData(source, width, height, depth, false);
}

void QTV_ImageMap::ClearToColor(const float* values, int32_t count) {
  if (count != 3 && count != 4)
    QTV_ThrowError("color depth %d not supported in QTV_ImageMap::ClearToColor()", count);
  if (!values) return;
  ClearToColorRGBA(values[0], values[1], values[2], count == 4 ? values[3] : 1.0f);
}

namespace {

// clamp(truncate(v * 255), 0, 255); NaN counts as 0.
uint8_t UnitToByte(float v) {
  const float scaled = v * 255.0f;
  // Written as a negated test because every comparison with NaN is false; "scaled <= 0" would let
  // NaN reach the integer cast, which is undefined. For ordinary values, 0.5 gives 127.5 and so
  // 127.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int>(scaled));
}

}  // namespace

void QTV_ImageMap::ClearToColorRGBA(float red, float green, float blue, float alpha) {
  ClearToColorBytes(UnitToByte(red), UnitToByte(green), UnitToByte(blue), UnitToByte(alpha));
}

void QTV_ImageMap::ClearToColorBytes(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  ThreadLockerGuard guard(&lock_);
  uint8_t* pixels = GetPixels();
  const uint64_t count = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
  if (pixels && count > 0) {
    const uint8_t colour[4] = {red, green, blue, alpha};
    switch (bytesPerPixel_) {
      case 1:
        std::memset(pixels, red, count);
        break;
      case 3:
      case 4: {
        // One row written pixel by pixel, the others copied from it.
        const size_t bpp = bytesPerPixel_;
        // At 100 pixels of 3 bytes a row is 300 bytes, so row 2 starts at byte 600; the fourth
        // colour byte is never written.
        const size_t rowBytes = static_cast<size_t>(width_) * bpp;
        for (size_t x = 0; x < static_cast<size_t>(width_); ++x) std::memcpy(pixels + x * bpp, colour, bpp);
        for (size_t y = 1; y < static_cast<size_t>(height_); ++y) std::memcpy(pixels + y * rowBytes, pixels, rowBytes);
        break;
      }
      default:
        // Two bytes per pixel take red and green; bytes past the fourth repeat alpha.
        for (uint64_t i = 0; i < count; ++i)
          for (uint32_t c = 0; c < bytesPerPixel_; ++c) pixels[i * bytesPerPixel_ + c] = colour[c < 4 ? c : 3];
        break;
    }
  }
  OnWholeMapChanged();
}

void QTV_ImageMap::Fill(uint8_t value) {
  ThreadLockerGuard guard(&lock_);
  if (uint8_t* pixels = GetPixels()) std::memset(pixels, value, GetByteCount());
  OnWholeMapChanged();
}

// Mirrors every byte, alpha included: 200 becomes 55.
void QTV_ImageMap::Invert() {
  ThreadLockerGuard guard(&lock_);
  uint8_t* pixels = GetPixels();
  if (!pixels) return;
  const uint64_t n = GetByteCount();
  for (uint64_t i = 0; i < n; ++i) pixels[i] = static_cast<uint8_t>(255 - pixels[i]);
}

// Only an exact size matches. The copy stays owned by this map, so callers must not delete it, and
// it dies in ClearResizedCopies or with the map.
QTV_ImageMap* QTV_ImageMap::FindResizedCopy(int32_t width, int32_t height, bool create) {
  ThreadLockerGuard guard(&lock_);
  for (QTV_ImageMap* copy : resizedCopies_)
    if (copy && copy->width_ == width && copy->height_ == height) return copy;
  return create ? CreateResizedCopy(width, height) : nullptr;
}

void QTV_ImageMap::ClearResizedCopies() {
  ThreadLockerGuard guard(&lock_);
  for (QTV_ImageMap* copy : resizedCopies_) delete copy;
  resizedCopies_.clear();
}
