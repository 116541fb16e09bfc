// The image map's picture files, read and written through the image files of
// Modules (the toolkit's image handlers): the picture's top row is the map's
// last row.
#include <cstring>

#include "base/QTV_Memory.h"
#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_ImageSaver.h"
#include "maps/QTV_ImageMap.h"

bool QTV_ImageMap::LoadFromFile(const char* path, int32_t maxSide) {
  QTV_ImageFileData picture;
  if (!QTV_ReadImageFile(path, picture, true, maxSide)) return false;
  ThreadLockerGuard guard(&lock_);
  const int32_t depth = picture.alpha ? 4 : 3;
  // SetDimensions announces a change only when size or depth differ.
  SetDimensions(picture.width, picture.height, depth);
  uint8_t* pixels = GetPixels();
  if (!pixels) return false;  // no memory for the new size
  const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  if (depth == 3) {
    std::memcpy(pixels, picture.rgb, count * 3);
  } else {
    const uint8_t* rgb = picture.rgb;
    const uint8_t* alpha = picture.alpha;
    for (size_t i = 0; i < count; ++i, rgb += 3, pixels += 4) {
      pixels[0] = rgb[0];
      pixels[1] = rgb[1];
      pixels[2] = rgb[2];
      pixels[3] = alpha[i];
    }
  }
  return true;
}

bool QTV_ImageMap::LoadFromFileAsGrey(const char* path, int32_t maxSide) {
  QTV_ImageFileData picture;
  if (!QTV_ReadImageFile(path, picture, true, maxSide)) return false;
  ThreadLockerGuard guard(&lock_);
  SetDimensions(picture.width, picture.height, 1);
  uint8_t* pixels = GetPixels();
  if (!pixels) return false;
  const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  const uint8_t* rgb = picture.rgb;
  for (size_t i = 0; i < count; ++i, rgb += 3)
    pixels[i] = static_cast<uint8_t>((static_cast<uint32_t>(rgb[0]) + rgb[1] + rgb[2]) / 3);
  return true;
}

bool QTV_ImageMap::SaveToFile(const char* path) {
  ThreadLockerGuard guard(&lock_);
  const uint8_t* pixels = GetPixels();
  switch (bytesPerPixel_) {
    case 3:
      return SaveMapToFile(path, pixels, width_, height_, false);
    case 4:
      return SaveMapToFile(path, pixels, width_, height_, true);
    case 1:
      return SaveGreyMapToFile(path, pixels, width_, height_);
    default: {
      // Another depth is written black.
      const size_t bytes = static_cast<size_t>(width_ > 0 ? width_ : 0) * static_cast<size_t>(height_ > 0 ? height_ : 0) * 3;
      uint8_t* black = bytes > 0 ? static_cast<uint8_t*>(QTV_Malloc(bytes)) : nullptr;
      if (black) std::memset(black, 0, bytes);
      const bool saved = SaveMapToFile(path, black, width_, height_, false);
      QTV_Free(black);
      return saved;
    }
  }
}
