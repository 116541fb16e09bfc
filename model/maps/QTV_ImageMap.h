// The pixel buffer of the program: width x height pixels of 1 (grey), 3 (RGB)
// or 4 (RGBA) bytes, rows bottom-up without gaps (row 0 is the picture's
// bottom row), kept behind the map's own re-entrant lock. A map shows in the
// viewports through its main GL texture (each side a power of two, at most
// 1024), may carry a second "overlay" texture for brush previews and cursors,
// keeps resampled copies of itself for previews, counts its changes, and may
// hand its pixels to the paging store until the next access.
//
// Pixels: QTV_ImageMap.cpp; resampling, depth and alpha filters:
// QTV_ImageMapPixels.cpp; GL textures: QTV_ImageMapTextures.cpp; picture
// files: QTV_ImageMapFiles.cpp.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"
#include "base/QTV_Locks.h"
#include "object/QTV_BaseClass.h"

class QTV_ImageMap : public virtual QTV_BaseClass {
 public:
  QTV_ImageMap();
  // Under the lock: deletes both GL textures, discards a paged block, frees the
  // pixels and the overlay pixels, deletes every resized copy.
  ~QTV_ImageMap() override;
  QTV_ImageMap(const QTV_ImageMap&) = delete;
  QTV_ImageMap& operator=(const QTV_ImageMap&) = delete;

  // ---- The map's own operations, in table order ----
  // Appends this map to the list.
  virtual void AppendToList(QTV_List<QTV_ImageMap*>& list);
  virtual void ClearTouched();
  // True once the pixels were fetched since the last ClearTouched.
  virtual bool IsTouched() const;
  // When changed and pixels exist: uploads the main texture (RGB, nearest,
  // clamp-to-edge, modulate; 4-byte maps over the checkerboard, 1-byte maps
  // white) and clears the changed flag. Interface thread (GL context) only.
  virtual void UpdateGLTexture();
  // Under the lock, when pixels are present: hands them to the paging store,
  // keeping the block's id with the map.
  virtual void PageOut();
  // Under the lock: sets touched, brings paged pixels back; null for an empty map.
  virtual uint8_t* GetPixels();
  // The base map's own pixels (QTV_ImageMap::GetPixels); `create` is for map
  // sources, which answer their current layer's copy.
  virtual uint8_t* GetRawPixels(bool create);
  // Under the lock: when any value differs, replaces the buffer (contents not
  // cleared) and marks the whole map changed. Negative sizes count as 0.
  virtual void SetDimensions(int32_t width, int32_t height, int32_t bytesPerPixel);
  // Resamples to a new size, mode 0 bilinear, 1 nearest (another mode gives
  // zeros); the same size changes nothing.
  virtual void Rescale(int32_t width, int32_t height, int32_t mode);
  // Under the lock: marks changed and counts the change.
  virtual void OnWholeMapChanged();
  // The changed rectangle in texture coordinates (0..1); the base map treats
  // it as a whole-map change.
  virtual void OnPartialMapChanged(const float corner[2], const float oppositeCorner[2]);
  // Reads any picture the toolkit reads: 4 bytes per pixel with alpha, else 3;
  // the picture's top row becomes the last row. False (map unchanged) on
  // failure, a picture wider or higher than a positive `maxSide` included,
  // refused from its header with the reason.
  virtual bool LoadFromFile(const char* path, int32_t maxSide = 0);
  // Writes the map upright in the type the extension names (1-byte maps as
  // grey, 4-byte maps with alpha, JPEG at quality 100); the writer's result.
  virtual bool SaveToFile(const char* path);
  // Reads a picture into 1 byte per pixel, (R + G + B) / 3; `maxSide` as above.
  virtual bool LoadFromFileAsGrey(const char* path, int32_t maxSide = 0);

  // ---- Buffer ownership ----
  // Makes this map a copy of the other. Equal size and depth: the bytes are
  // copied into the existing buffer without a change notice; otherwise the
  // map is re-created (and marked changed). A map onto itself changes nothing.
  void Copy(QTV_ImageMap& other);
  // Under the lock: discards the paged block and the pixels, stores the size,
  // adopts `pixels` (takeOwnership: a QTV_Malloc buffer the map now frees) or
  // copies them, then OnWholeMapChanged. Null pixels leave the map empty at
  // that size.
  void CreateWithPixelData(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                           bool takeOwnership);
  // Takes over the other map's buffer, size and depth; the other map is left
  // with no pixels and width and height 0.
  void AssumeOwnershipOfPixelData(QTV_ImageMap& other);
  // Under the lock: forgets the pixels (not freed: someone took them over) and
  // sets width and height to 0.
  void ReleasePixelData();
  // Under the lock, when a paged block exists: takes the pixels back.
  void PageIn();
  bool HasVirtualMemoryBlock() const { return pagingId_ != 0; }

  // ---- Pixel operations (under the lock) ----
  // count 3 or 4 floats in 0..1 (clamped; 3 gives alpha 255); any other count
  // throws "color depth %d not supported in QTV_ImageMap::ClearToColor()".
  void ClearToColor(const float* values, int32_t count);
  void ClearToColorRGBA(float red, float green, float blue, float alpha);
  // Every pixel takes the colour's first bytes-per-pixel bytes; then OnWholeMapChanged.
  void ClearToColorBytes(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  // Every byte the value; then OnWholeMapChanged.
  void Fill(uint8_t value);
  // Every byte, alpha included, becomes 255 minus it; no change notice.
  void Invert();
  // Converts 3 -> 1 ((R + G + B) / 3), 1 -> 3, 3 -> 4 (alpha 255), 4 -> 3
  // (alpha dropped), 4 -> 1 (grey of R, G, B), 1 -> 4 (alpha 255). A depth
  // other than 1, 3 and 4 warns "Case not yet supported in SetColorDepth, %d %d"
  // and changes nothing; the same depth changes nothing.
  void SetColorDepth(int32_t bytesPerPixel);
  // Resamples the source into this map's current size when both have the same
  // depth (closest: nearest pixel, else bilinear); no change notice.
  void ResizeFrom(QTV_ImageMap& source, bool closest);

  // ---- Resized copies (previews) ----
  // The first kept copy of that width and height; with create a new one
  // (CreateResizedCopy) when none is kept, else null.
  QTV_ImageMap* FindResizedCopy(int32_t width, int32_t height, bool create);
  // A bilinear copy at that size, kept with the map. A 1-byte map's copy is
  // RGB with the preview tone curve 255 - truncate(sqrt(v / 255) * 255).
  QTV_ImageMap* CreateResizedCopy(int32_t width, int32_t height);
  void ClearResizedCopies();

  // ---- Alpha filters of 4-byte maps (other depths unchanged; no change notice) ----
  // Spreads colour into transparent pixels by one pixel per pass; alpha is kept.
  void BleedColorIntoTransparency(int32_t passes);
  // 3 x 3 box blur of alpha, always divided by 9 (the rim darkens).
  void BlurAlpha(int32_t passes);

  // ---- Overlay texture (interface thread) ----
  // Each side NextPowerOfTwo(side) capped by the maximum; the pixels resampled
  // bilinearly (grey spread to RGB) and uploaded under a new name (RGBA for
  // 4-byte maps, RGB otherwise), which replaces a previous overlay texture.
  // Other depths: nothing.
  void CreateOverlayTexture(int32_t maxWidth, int32_t maxHeight);
  // 1-byte maps only: white with the resampled grey as alpha, uploaded as RGBA.
  void CreateAlphaOverlayTexture(int32_t maxWidth, int32_t maxHeight);
  void DeleteOverlayTexture();

  // The main texture's side for a map side: under 256 the next power of two,
  // from 256 on the nearest (a tie goes up), at most 1024; 0 for 0.
  static int32_t TextureSideFor(int32_t side);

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
  uint32_t GetTextureName() const { return textureName_; }
  // Whether the main texture was made in a GL context that has ended (it is
  // made again by the next UpdateGLTexture).
  bool IsTextureFromEndedContext() const;
  int32_t GetTextureWidth() const { return textureWidth_; }
  int32_t GetTextureHeight() const { return textureHeight_; }
  // 0 when none, or when it was made in a GL context that has ended.
  uint32_t GetOverlayTextureName() const;
  int32_t GetOverlayTextureWidth() const { return overlayWidth_; }
  int32_t GetOverlayTextureHeight() const { return overlayHeight_; }
  // The converted pixels the overlay texture was uploaded from (null when none).
  const uint8_t* GetOverlayPixels() const { return overlayPixels_; }
  const QTV_List<QTV_ImageMap*>& GetResizedCopies() const { return resizedCopies_; }

 protected:
  // Uploads `pixels` (this map's size, 1, 3 or 4 bytes per pixel) as the main
  // texture by the rule of UpdateGLTexture and clears the changed flag; for
  // the uploads of derived maps (a map source shows its composite).
  void UploadMainTexture(const uint8_t* pixels, int32_t bytesPerPixel);
  // Marks the texture stale without counting a change (a tile-grid reset).
  void SetChangedFlag() { changed_ = true; }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t* pixels_ = nullptr;  // from QTV_Malloc; null while empty or paged out
  uint8_t bytesPerPixel_ = 0;
  uint32_t overlayTextureName_ = 0;
  uint32_t overlayTextureEpoch_ = 0;  // the GL context epoch of overlayTextureName_
  int32_t overlayWidth_ = 0;
  int32_t overlayHeight_ = 0;
  uint8_t* overlayPixels_ = nullptr;  // QTV_Malloc
  QTV_List<QTV_ImageMap*> resizedCopies_;  // owned
  bool touched_ = false;
  ThreadLocker lock_;
  uint32_t textureName_ = 0;
  uint32_t textureEpoch_ = 0;  // the GL context epoch of textureName_
  int32_t textureWidth_ = 1024;
  int32_t textureHeight_ = 1024;
  bool changed_ = true;
  int32_t changeCounter_ = 0;
  uint32_t pagingId_ = 0;  // paging-store block holding the pixels; 0 while in memory

  // Frees the pixels and discards a paged block (lock held).
  void DropPixels();
  // Starts a new overlay: frees the previous overlay buffer and answers the
  // pixels to show with the overlay's size (the next powers of two within the
  // maximum); null, nothing freed, when there are no pixels or no size.
  const uint8_t* StartOverlay(int32_t maxWidth, int32_t maxHeight, int32_t& width, int32_t& height);
  // Takes the buffer (QTV_Malloc, RGB or RGBA) as the overlay and uploads it
  // under a new texture name.
  void UploadOverlay(uint8_t* pixels, int32_t width, int32_t height, bool withAlpha);
};

// Nearest-pixel resampling: destination row i, column j take source row
// i * srcHeight / dstHeight and column j * srcWidth / dstWidth (integers,
// truncated). Depths 1, 3 and 4; another depth shows the error "The color
// depth %d is not supported by ResizeImageClosest()" and answers false.
bool ResizeImageClosest(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src, int32_t srcWidth,
                        int32_t srcHeight, int32_t bytesPerPixel);
