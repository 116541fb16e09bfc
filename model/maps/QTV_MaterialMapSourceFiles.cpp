// The map source's pictures and GL texture: a picture is read into the map and
// its transparency into the mask, the map is written with the mask as alpha,
// and the viewport texture shows the layer composite.
#include <algorithm>
#include <cstring>

#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_ImageSaver.h"
#include "maps/QTV_MaterialMapSource.h"
#include "platform/QTV_OS.h"

bool QTV_MaterialMapSource::LoadFromImageFile(const char* path) {
  QTV_ImageFileData picture;
  if (!path || !QTV_ReadImageFile(path, picture, false) || !picture.rgb) return false;
  const int32_t width = picture.width;
  const int32_t height = picture.height;
  if (width < 1 || height < 1) return false;
  {
    ThreadLockerGuard guard(&GetLock());
    SetDimensions(width, height, 3);
    const bool hasMask = picture.alpha || picture.hasMaskColour;
    if (hasMask) mask_.SetDimensions(width, height, 1);
    uint8_t* pixels = QTV_ImageMap::GetPixels();
    uint8_t* mask = hasMask ? mask_.GetPixels() : nullptr;
    if (!pixels || (hasMask && !mask)) {
      QTV_OS::PrintWarning("The map '%s' cannot hold the picture '%s': there is not enough memory for %d x %d pixels",
                           GetName().c_str(), path, width, height);
      return false;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Both are bottom-up: the picture's last row is already row 0.
    std::memcpy(pixels, picture.rgb, count * 3);
    if (picture.alpha) {
      std::memcpy(mask, picture.alpha, count);
    } else if (picture.hasMaskColour) {
      const uint8_t* key = picture.maskColour;
      const uint8_t* p = pixels;
      for (size_t i = 0; i < count; ++i, p += 3) mask[i] = (p[0] == key[0] && p[1] == key[1] && p[2] == key[2]) ? 0 : 255;
    }
    aspectRatio_ = static_cast<float>(width) / static_cast<float>(height);
  }
  if (width > kMaxMapSize || height > kMaxMapSize)
    ResizeMap(std::min(width, kMaxMapSize), std::min(height, kMaxMapSize));
  return true;
}

bool QTV_MaterialMapSource::SaveToFile(const char* path) {
  bool saved = false;
  {
    ThreadLockerGuard guard(&GetLock());
    const uint8_t* pixels = GetPixels();
    const uint8_t* mask = GetMaskPixels();
    if (mask && (mask_.GetWidth() != GetWidth() || mask_.GetHeight() != GetHeight())) mask = nullptr;
    if (pixels && GetBytesPerPixel() == 3) saved = QTV_WriteImageFile(path, pixels, mask, GetWidth(), GetHeight());
  }
  ResetTileGrid();
  return saved;
}

void QTV_MaterialMapSource::UpdateGLTexture() {
  if (!IsChanged() && !IsTextureFromEndedContext()) return;
  ThreadLockerGuard guard(&GetLock());
  const uint8_t* pixels = GetResolvedPixels();
  // An empty map stays changed: the upload is tried again at the next draw.
  if (!pixels || GetBytesPerPixel() != 3) return;
  UploadMainTexture(pixels, 3);
  ClearTouched();
}
