// The image map's whole-map pixel passes: resampling, colour-depth
// conversion, resized preview copies and the two alpha filters.
//
// Every pass is a plain loop over contiguous bytes, specialised per depth, so
// that a 4096 x 4096 map converts at about the speed of copying it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/QTV_Memory.h"
#include "graphics/QTV_ImageLoader.h"
#include "maps/QTV_ImageMap.h"
#include "platform/QTV_OS.h"

namespace {

// Rewrites a map's pixel bytes as a whole, for a new size, a new depth or a filtered alpha. The
// map methods take lock_ first and then read the pixels through GetPixels(). Size and depth
// changes build a new buffer and hand it to CreateWithPixelData(), while ResizeFrom() and the two
// alpha filters write into the pixels already there. ResizeImageClosest() takes no lock itself, so
// its caller has to keep both buffers stable; ResizeFrom() does so by holding the locks of both
// maps.
template <int BPP>
void CopyClosest(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src, int32_t srcWidth,
                 int32_t srcHeight, int32_t* columns) {
  // Column offsets are worked out once and reused for every row, so columns needs room for
  // dstWidth entries. The division rounds down: 5 source columns on 3 give 0, 1 and 3, and the
  // last j still lands below srcWidth. The product is 64-bit because two large sides can exceed 32
  // bits.
  for (int32_t j = 0; j < dstWidth; ++j)
    columns[j] = static_cast<int32_t>(static_cast<int64_t>(j) * srcWidth / dstWidth) * BPP;
  const size_t srcStride = static_cast<size_t>(srcWidth) * BPP;
  for (int32_t i = 0; i < dstHeight; ++i) {
    const uint8_t* row = src + static_cast<size_t>(static_cast<int64_t>(i) * srcHeight / dstHeight) * srcStride;
    uint8_t* out = dst + static_cast<size_t>(i) * dstWidth * BPP;
    for (int32_t j = 0; j < dstWidth; ++j, out += BPP) {
      const uint8_t* in = row + columns[j];
      if constexpr (BPP == 4) {
        std::memcpy(out, in, 4);
      } else {
        for (int c = 0; c < BPP; ++c) out[c] = in[c];
      }
    }
  }
}

// The colour-depth conversions, one pixel loop each.
void Convert3To1(uint8_t* dst, const uint8_t* src, size_t count) {
  // Unweighted mean, rounded down: 10, 20 and 31 give 61 / 3 = 20. LoadFromFileAsGrey() uses the
  // same formula, so changing only one of them makes the two ways to grey differ.
  for (size_t i = 0; i < count; ++i, src += 3)
    dst[i] = static_cast<uint8_t>((static_cast<uint32_t>(src[0]) + src[1] + src[2]) / 3);
}
void Convert4To1(uint8_t* dst, const uint8_t* src, size_t count) {
  // Alpha is skipped, so a fully transparent pixel still yields the grey of its hidden colour.
  for (size_t i = 0; i < count; ++i, src += 4)
    dst[i] = static_cast<uint8_t>((static_cast<uint32_t>(src[0]) + src[1] + src[2]) / 3);
}
// The widening conversions work on four pixels at a time with 32-bit words
// (little-endian byte order: the first byte is the lowest); the rest pixel by pixel.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// memcpy allows any address; the byte pointers passed in need not be aligned for a 32-bit read
// through a cast pointer.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void Convert1To3(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  if constexpr (kLittleEndian) {
    for (; i + 4 <= count; i += 4, dst += 12) {
      const uint32_t g0 = src[i], g1 = src[i + 1], g2 = src[i + 2], g3 = src[i + 3];
      // Four greys a, b, c, d become the bytes aaab bbcc cddd. Multiplying repeats a byte (0x20 *
      // 0x010101 = 0x202020), and the parts do not overlap, so OR joins them.
      Store32(dst, g0 * 0x010101u | g1 << 24);
      Store32(dst + 4, g1 * 0x0101u | g2 * 0x01010000u);
      Store32(dst + 8, g2 | g3 * 0x01010100u);
    }
  }
  for (; i < count; ++i, dst += 3) dst[0] = dst[1] = dst[2] = src[i];
}
void Convert1To4(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4) {
    if constexpr (kLittleEndian) {
      // The highest byte is stored last, which makes it the alpha: every converted grey pixel is
      // opaque.
      Store32(dst, src[i] * 0x010101u | 0xFF000000u);
    } else {
      dst[0] = dst[1] = dst[2] = src[i];
      dst[3] = 255;
    }
  }
}
void Convert3To4(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  if constexpr (kLittleEndian) {
    for (; i + 4 <= count; i += 4, src += 12, dst += 16) {
      const uint32_t a = Load32(src), b = Load32(src + 4), c = Load32(src + 8);
      // The top byte of a is already the first byte of the second pixel. OR with 0xFF turns it
      // into alpha 255 here, and the next store fetches it again with a >> 24.
      Store32(dst, a | 0xFF000000u);
      Store32(dst + 4, a >> 24 | b << 8 | 0xFF000000u);
      Store32(dst + 8, b >> 16 | c << 16 | 0xFF000000u);
      Store32(dst + 12, c >> 8 | 0xFF000000u);
    }
  }
  for (; i < count; ++i, src += 3, dst += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 255;
  }
}
void Convert4To3(uint8_t* dst, const uint8_t* src, size_t count) {
  size_t i = 0;
  if constexpr (kLittleEndian) {
    for (; i + 4 <= count; i += 4, src += 16, dst += 12) {
      const uint32_t p0 = Load32(src), p1 = Load32(src + 4), p2 = Load32(src + 8), p3 = Load32(src + 12);
      // The four alphas are dropped by masks and shifts; that of p3 leaves the word through p3 <<
      // 8. Sixteen bytes shrink to exactly twelve, so nothing is written past the block.
      Store32(dst, (p0 & 0xFFFFFFu) | p1 << 24);
      Store32(dst + 4, (p1 >> 8 & 0xFFFFu) | p2 << 16);
      Store32(dst + 8, (p2 >> 16 & 0xFFu) | p3 << 8);
    }
  }
  for (; i < count; ++i, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

// x / 255 truncated toward zero, for -65025..65025.
inline int DivideBy255(int x) { return x / 255; }

}  // namespace

bool ResizeImageClosest(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src, int32_t srcWidth,
                        int32_t srcHeight, int32_t bytesPerPixel) {
  if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) {
    QTV_OS::ShowError("The color depth %d is not supported by ResizeImageClosest()", bytesPerPixel);
    return false;
  }
  if (!dst || !src || dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return false;
  int32_t* columns = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(dstWidth) * sizeof(int32_t)));
  if (!columns) return false;
  switch (bytesPerPixel) {
    case 1: CopyClosest<1>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, columns); break;
    case 3: CopyClosest<3>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, columns); break;
    default: CopyClosest<4>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, columns); break;
  }
  QTV_Free(columns);
  return true;
}

// Mode 0 uses ResizeImage() and mode 1 ResizeImageNearest(). With another mode, without source
// pixels or after a failed resize the new map is all zero. Negative sides are clamped before the
// comparison, so -5 counts as 0. A zero side or a failed allocation passes on a null buffer
// together with the new size.
void QTV_ImageMap::Rescale(int32_t width, int32_t height, int32_t mode) {
  ThreadLockerGuard guard(&lock_);
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  const uint8_t* source = GetPixels();
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytesPerPixel_;
  uint8_t* resized = bytes > 0 ? static_cast<uint8_t*>(QTV_Malloc(bytes)) : nullptr;
  if (resized) {
    bool done = false;
    if (source && width_ > 0 && height_ > 0) {
      if (mode == 0)
        done = ResizeImage(resized, width, height, source, width_, height_, bytesPerPixel_);
      else if (mode == 1)
        done = ResizeImageNearest(resized, width, height, source, width_, height_, bytesPerPixel_);
    }
    if (!done) std::memset(resized, 0, bytes);
  }
  // This comes last because source points into the old pixels until the resize is done. The new
  // buffer is handed over and not freed here.
  CreateWithPixelData(resized, width, height, bytesPerPixel_, true);
}

// Fills this map at its present size, so only the contents change. The depths must match, since
// one bytesPerPixel_ describes both buffers to the resize functions.
void QTV_ImageMap::ResizeFrom(QTV_ImageMap& source, bool closest) {
  if (&source == this) return;
  ThreadLockerGuard guard(&lock_);
  if (source.GetBytesPerPixel() != bytesPerPixel_) return;
  ThreadLockerGuard sourceGuard(&source.GetLock());
  const uint8_t* from = source.GetPixels();
  uint8_t* to = GetPixels();
  if (!from || !to || width_ <= 0 || height_ <= 0 || source.GetWidth() <= 0 || source.GetHeight() <= 0) return;
  if (closest)
    ResizeImageClosest(to, width_, height_, from, source.GetWidth(), source.GetHeight(), bytesPerPixel_);
  else
    ResizeImage(to, width_, height_, from, source.GetWidth(), source.GetHeight(), bytesPerPixel_);
}

// An unsupported depth or a failed allocation returns before anything is replaced, leaving the map
// with its old pixels and depth.
void QTV_ImageMap::SetColorDepth(int32_t bytesPerPixel) {
  ThreadLockerGuard guard(&lock_);
  const int32_t from = bytesPerPixel_;
  if (bytesPerPixel == from) return;
  auto supported = [](int32_t d) { return d == 1 || d == 3 || d == 4; };
  if (!supported(bytesPerPixel) || !supported(from)) {
    QTV_OS::PrintWarning("Case not yet supported in SetColorDepth, %d %d", from, bytesPerPixel);
    return;
  }
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  const uint8_t* source = GetPixels();
  uint8_t* converted = nullptr;
  if (source && count > 0) {
    converted = static_cast<uint8_t*>(QTV_Malloc(static_cast<uint64_t>(count) * bytesPerPixel));
    if (!converted) {
      QTV_OS::PrintWarning("Not enough memory to convert a %d x %d map from %d to %d bytes per pixel", width_, height_,
                           from, bytesPerPixel);
      return;
    }
    // The key is the old depth times ten plus the new one, so 3 to 4 is 34. Equal and unsupported
    // depths have returned above, which leaves only 43 for the default.
    switch (from * 10 + bytesPerPixel) {
      case 31: Convert3To1(converted, source, count); break;
      case 41: Convert4To1(converted, source, count); break;
      case 13: Convert1To3(converted, source, count); break;
      case 14: Convert1To4(converted, source, count); break;
      case 34: Convert3To4(converted, source, count); break;
      default: Convert4To3(converted, source, count); break;
    }
  }
  // A map without pixels keeps none; only its depth changes.
  CreateWithPixelData(converted, width_, height_, bytesPerPixel, true);
}

// The copy has 3 bytes per pixel when the map has 1, and the map's own depth otherwise. A source
// that can't be resized gives zero bytes, which the curve below turns white for a grey map.
QTV_ImageMap* QTV_ImageMap::CreateResizedCopy(int32_t width, int32_t height) {
  ThreadLockerGuard guard(&lock_);
  auto* copy = new QTV_ImageMap();
  if (!copy) return nullptr;
  const int32_t depth = bytesPerPixel_;
  const uint8_t* source = GetPixels();
  const size_t count = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  uint8_t* resized = count > 0 && depth > 0 ? static_cast<uint8_t*>(QTV_Malloc(count * depth)) : nullptr;
  if (resized) {
    if (!source || width_ <= 0 || height_ <= 0 ||
        !ResizeImage(resized, width, height, source, width_, height_, depth))
      std::memset(resized, 0, count * depth);
  }
  if (depth == 1 && resized) {
    // Preview tone curve: dark strokes of a brush shape show dark on light.
    uint8_t curve[256];
    // The curve inverts and bends the greys: 0 becomes 255, 64 becomes 255 - 127 = 128, and 255
    // becomes 0.
    for (int v = 0; v < 256; ++v)
      curve[v] = static_cast<uint8_t>(255 - static_cast<int>(std::sqrt(static_cast<float>(v) / 255.0f) * 255.0f));
    auto* rgb = static_cast<uint8_t*>(QTV_Malloc(count * 3));
    if (rgb)
      for (size_t i = 0; i < count; ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = curve[resized[i]];
    QTV_Free(resized);
    copy->CreateWithPixelData(rgb, width, height, 3, true);
  } else {
    copy->CreateWithPixelData(resized, width, height, depth == 1 ? 3 : depth, true);
  }
  // The list and the caller share this one object, so whatever is done to it through one pointer
  // shows through the other.
  resizedCopies_.push_back(copy);
  return copy;
}

// Spreads the colour of visible pixels into transparent neighbours, about one pixel further per
// pass, and leaves the alpha as it was. Opaque pixels keep their colour.
void QTV_ImageMap::BleedColorIntoTransparency(int32_t passes) {
  ThreadLockerGuard guard(&lock_);
  if (bytesPerPixel_ != 4 || passes <= 0) return;
  uint8_t* pixels = GetPixels();
  if (!pixels || width_ <= 0 || height_ <= 0) return;
  const size_t w = static_cast<size_t>(width_), h = static_cast<size_t>(height_);
  const size_t count = w * h;
  auto* alpha = static_cast<uint8_t*>(QTV_Malloc(count));
  auto* next = static_cast<uint8_t*>(QTV_Malloc(count * 4));
  if (!alpha || !next) {
    QTV_Free(alpha);
    QTV_Free(next);
    return;
  }
  // The passes overwrite alpha as a working value, so the original is saved here and put back at
  // the end.
  for (size_t i = 0; i < count; ++i) alpha[i] = pixels[i * 4 + 3];
  for (int32_t pass = 0; pass < passes; ++pass) {
    for (size_t y = 0; y < h; ++y) {
      const size_t y0 = y > 0 ? y - 1 : y, y1 = y + 1 < h ? y + 1 : y;
      for (size_t x = 0; x < w; ++x) {
        const size_t x0 = x > 0 ? x - 1 : x, x1 = x + 1 < w ? x + 1 : x;
        int sum[4] = {0, 0, 0, 0};
        int n = 0;
        for (size_t yy = y0; yy <= y1; ++yy)
          for (size_t xx = x0; xx <= x1; ++xx) {
            const uint8_t* p = pixels + (yy * w + xx) * 4;
            // Fully transparent neighbours have no say in the mean. A pixel filled in one pass
            // gets a working alpha of at least 1 and so serves as a source in the next.
            if (p[3] == 0) continue;
            for (int c = 0; c < 4; ++c) sum[c] += p[c];
            ++n;
          }
        const uint8_t* own = pixels + (y * w + x) * 4;
        uint8_t* out = next + (y * w + x) * 4;
        if (n == 0) {
          std::memcpy(out, own, 4);
          continue;
        }
        const int a = own[3];
        for (int c = 0; c < 4; ++c) {
          const int mean = sum[c] / n;
          // Own alpha weighs own value against the mean: with own 200, mean 100 and alpha 128 the
          // result is 100 + 12800 / 255 = 150. Alpha 0 takes the mean, alpha 255 keeps the pixel.
          // Truncation toward zero keeps the result between the two values.
          out[c] = static_cast<uint8_t>(mean + DivideBy255((own[c] - mean) * a));
        }
      }
    }
    // Results go to next first, so that a pass reads only values from before it; writing in place
    // would smear colour along the scan direction.
    std::memcpy(pixels, next, count * 4);
  }
  for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = alpha[i];
  QTV_Free(alpha);
  QTV_Free(next);
}

// Each pass replaces alpha by a 3 x 3 box average and leaves colour alone; more passes widen the
// blur.
void QTV_ImageMap::BlurAlpha(int32_t passes) {
  ThreadLockerGuard guard(&lock_);
  if (bytesPerPixel_ != 4 || passes <= 0) return;
  uint8_t* pixels = GetPixels();
  if (!pixels || width_ <= 0 || height_ <= 0) return;
  const size_t w = static_cast<size_t>(width_), h = static_cast<size_t>(height_);
  auto* plane = static_cast<uint8_t*>(QTV_Malloc(w * h));
  if (!plane) return;
  for (int32_t pass = 0; pass < passes; ++pass) {
    for (size_t y = 0; y < h; ++y) {
      const size_t y0 = y > 0 ? y - 1 : y, y1 = y + 1 < h ? y + 1 : y;
      for (size_t x = 0; x < w; ++x) {
        const size_t x0 = x > 0 ? x - 1 : x, x1 = x + 1 < w ? x + 1 : x;
        int sum = 0;
        for (size_t yy = y0; yy <= y1; ++yy)
          for (size_t xx = x0; xx <= x1; ++xx) sum += pixels[(yy * w + xx) * 4 + 3];
        // The divisor stays 9 at the borders, so places outside the map count as alpha 0: a corner
        // of an opaque map becomes 4 * 255 / 9 = 113.
        plane[y * w + x] = static_cast<uint8_t>(sum / 9);
      }
    }
    for (size_t i = 0; i < w * h; ++i) pixels[i * 4 + 3] = plane[i];
  }
  QTV_Free(plane);
}
