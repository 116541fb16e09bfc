// Image loading through the toolkit's image class, and bilinear and nearest
// resampling of bottom-up pixel buffers.
//
// The resamplers follow one fixed recipe so that results are the same on
// every machine: positions in single-precision floats, i / dstHeight * srcHeight
// without a half-pixel offset, bounded to the last source row and column, and
// the blend (p10 * fx + p00 * (1 - fx)) * (1 - fy) + (p01 * (1 - fx) + p11 * fx) * fy
// truncated. The column terms are worked out once per call, the row terms once
// per row; each pixel then evaluates exactly that expression.
#include "graphics/QTV_ImageLoader.h"

#include <sys/stat.h>
#include <wx/image.h>
#include <wx/log.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/QTV_ImageHeader.h"
#include "graphics/QTV_ImageSaver.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"

namespace {

// Errors go to a box on the interface thread and to the warning line elsewhere,
// where a box would be dropped.
void ReportImageError(const QTV_String& text) {
  // The text is passed as an argument to "%s" because it can hold a file name, and a percent sign
  // in the name would otherwise be read as a format directive.
  if (QTV_OS::IsOffInterfaceThread())
    QTV_OS::PrintWarning("%s", text);
  else
    QTV_OS::ShowError("%s", text);
}

// Gate shared by ResizeImage and ResizeImageNearest; it reports the problem itself, so they just
// return false. Buffer lengths can't be checked here: the caller must supply width * height *
// bytesPerPixel bytes on both sides, with no padding between rows.
bool CheckResizeArguments(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                          int srcHeight, int bytesPerPixel) {
  // The switches in the two callers rely on this test: once 1 and 3 are ruled out, their default
  // case can only mean 4.
  if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) {
    ReportImageError(QTV_String::Format("The color depth %d is not supported by ResizeImage()", bytesPerPixel));
    return false;
  }
  // The tap arithmetic divides by the destination size and clamps to srcSize - 1, so a zero on
  // either side would give a division by zero or a clamp whose upper bound lies below its lower
  // one.
  if (!dst || !src || dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) {
    ReportImageError(QTV_String::Format("ResizeImage() cannot resize a %d x %d image to %d x %d pixels", srcWidth,
                                        srcHeight, dstWidth, dstHeight));
    return false;
  }
  return true;
}

// The source position of destination index `d` along an axis, bounded to the
// last source index, split into the two neighbours and the weight of the second.
struct Tap {
  // Both are valid source indices, equal only at the last one; there f is 0, so the doubled
  // neighbour adds nothing.
  int lo, hi;
  float f;
};

// Enlarging 2 pixels to 4 gives positions 0, 0.5, 1 and 1.5. The second becomes lo 0, hi 1, f 0.5;
// the last is bounded to 1, so it becomes lo 1, hi 1, f 0 and repeats the edge pixel.
Tap MakeTap(int d, int dstSize, int srcSize) {
  // Divide first, then multiply: the other order can round differently in single precision and
  // shift a weight, and with it an output byte.
  float s = static_cast<float>(d) / static_cast<float>(dstSize) * static_cast<float>(srcSize);
  s = std::clamp(s, 0.0f, static_cast<float>(srcSize - 1));
  Tap tap;
  tap.lo = static_cast<int>(std::floor(s));
  // At the last index the second neighbour falls back on the first, which keeps the callers from
  // reading one row or column past the source.
  tap.hi = tap.lo < srcSize - 1 ? tap.lo + 1 : tap.lo;
  tap.f = s - static_cast<float>(tap.lo);
  return tap;
}

// In the names the first digit is the column and the second the row, so p10 is the right neighbour
// in the first row. With 10, 20, 30, 40 for p00, p10, p01, p11 and both weights 0.5, the rows give
// 15 and 35 and the result is 25.
inline unsigned char Blend(float p00, float p10, float p01, float p11, float fx, float fy) {
  const float value = (p10 * fx + p00 * (1.0f - fx)) * (1.0f - fy) + (p01 * (1.0f - fx) + p11 * fx) * fy;
  // The cast through int drops the fraction: halfway between 0 and 255 is 127.5, stored as 127.
  // Rounding here would change the output and part from Blend4.
  return static_cast<unsigned char>(static_cast<int>(value));
}

#if defined(__SSE2__)
// The blend of Blend for the four channels of one pixel at once: the same
// single-precision operations in the same order, so the bytes are the same.
inline void Blend4(unsigned char* out, const unsigned char* p00, const unsigned char* p10, const unsigned char* p01,
                   const unsigned char* p11, __m128 fx, __m128 gx, __m128 fy, __m128 gy) {
  const __m128i zero = _mm_setzero_si128();
  // Widens four bytes to 16 and then 32 bits by interleaving with zeros, then converts them to
  // floats. memcpy is used because a pixel address need not be aligned for an int.
  auto load = [zero](const unsigned char* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero));
  };
  // gx and gy are 1 - fx and 1 - fy, worked out by the caller. The terms are multiplied and added
  // as in Blend; regrouping them could change the rounding.
  const __m128 top = _mm_add_ps(_mm_mul_ps(load(p10), fx), _mm_mul_ps(load(p00), gx));
  const __m128 bottom = _mm_add_ps(_mm_mul_ps(load(p01), gx), _mm_mul_ps(load(p11), fx));
  const __m128 value = _mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(bottom, fy));
  // The truncating conversion matches the int cast in Blend; the variant without the extra t would
  // round to nearest by default and give other bytes.
  const __m128i bytes = _mm_cvttps_epi32(value);
  // Narrows 32 to 16 to 8 bits with saturation. The blended values already lie within 0 to 255, so
  // saturation changes none of them, and the four channels end up in the low 32 bits.
  const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(bytes, zero), zero));
  memcpy(out, &packed, 4);
}
#endif

// Source and destination must not overlap, as rows are written while later source rows are still
// to be read. At most two source pixels per axis feed a result, so strong shrinking skips pixels:
// from 8 columns to 2 the positions are 0 and 4, both with weight 0, and the other six columns
// have no effect.
template <int BPP>
void ResizeBilinear(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                    int srcHeight) {
  // The column taps are the same for every row, so they are stored once instead of being
  // recomputed for each pixel.
  std::vector<Tap> columns(static_cast<size_t>(dstWidth));
  for (int j = 0; j < dstWidth; ++j) columns[static_cast<size_t>(j)] = MakeTap(j, dstWidth, srcWidth);
  const size_t srcStride = static_cast<size_t>(srcWidth) * BPP;
  const size_t dstStride = static_cast<size_t>(dstWidth) * BPP;
  QTV_OS::UpdateBusy();
  for (int i = 0; i < dstHeight; ++i) {
    QTV_OS::UpdateBusy();
    const Tap row = MakeTap(i, dstHeight, srcHeight);
    const unsigned char* r0 = src + static_cast<size_t>(row.lo) * srcStride;
    // On the last source row this equals r0, because MakeTap doubles the index there.
    const unsigned char* r1 = src + static_cast<size_t>(row.hi) * srcStride;
    unsigned char* out = dst + static_cast<size_t>(i) * dstStride;
#if defined(__SSE2__)
    // Only the 4-byte format may take this path: Blend4 loads and stores four bytes per pixel,
    // which with 3-byte pixels would run past the end of the last one.
    if constexpr (BPP == 4) {
      const __m128 fy = _mm_set1_ps(row.f), gy = _mm_set1_ps(1.0f - row.f);
      for (int j = 0; j < dstWidth; ++j, out += 4) {
        const Tap& col = columns[static_cast<size_t>(j)];
        const size_t lo = static_cast<size_t>(col.lo) * 4, hi = static_cast<size_t>(col.hi) * 4;
        Blend4(out, r0 + lo, r0 + hi, r1 + lo, r1 + hi, _mm_set1_ps(col.f), _mm_set1_ps(1.0f - col.f), fy, gy);
      }
      // The row is finished, so the scalar loop below is skipped. That loop still has to handle 4
      // bytes per pixel for builds without SSE2.
      continue;
    }
#endif
    for (int j = 0; j < dstWidth; ++j, out += BPP) {
      const Tap& col = columns[static_cast<size_t>(j)];
      const unsigned char* a0 = r0 + static_cast<size_t>(col.lo) * BPP;
      const unsigned char* b0 = r0 + static_cast<size_t>(col.hi) * BPP;
      const unsigned char* a1 = r1 + static_cast<size_t>(col.lo) * BPP;
      const unsigned char* b1 = r1 + static_cast<size_t>(col.hi) * BPP;
      for (int c = 0; c < BPP; ++c) out[c] = Blend(a0[c], b0[c], a1[c], b1[c], col.f, row.f);
    }
  }
}

// Takes the source pixel at or before each position, without blending. From 4 columns to 2 it
// picks 0 and 2; from 2 to 4 it picks 0, 0, 1, 1. As with the bilinear version, the buffers must
// not overlap.
template <int BPP>
void ResizeNearest(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                   int srcHeight) {
  auto index = [](int d, int dstSize, int srcSize) {
    const float s = static_cast<float>(d) / static_cast<float>(dstSize) * static_cast<float>(srcSize);
    // Positions are not negative, so the cast rounds down. As d is below dstSize, the position can
    // reach srcSize only through float rounding, and the clamp catches that.
    return std::clamp(static_cast<int>(s), 0, srcSize - 1);
  };
  std::vector<int> columns(static_cast<size_t>(dstWidth));
  for (int j = 0; j < dstWidth; ++j) columns[static_cast<size_t>(j)] = index(j, dstWidth, srcWidth);
  const size_t srcStride = static_cast<size_t>(srcWidth) * BPP;
  QTV_OS::UpdateBusy();
  for (int i = 0; i < dstHeight; ++i) {
    QTV_OS::UpdateBusy();
    const unsigned char* row = src + static_cast<size_t>(index(i, dstHeight, srcHeight)) * srcStride;
    unsigned char* out = dst + static_cast<size_t>(i) * dstWidth * BPP;
    for (int j = 0; j < dstWidth; ++j, out += BPP) memcpy(out, row + static_cast<size_t>(columns[static_cast<size_t>(j)]) * BPP, BPP);
  }
}

// Copies the toolkit image (top-down RGB, optional alpha or mask) into a new
// bottom-up buffer of 3 or 4 bytes per pixel; null when memory runs out.
unsigned char* BuildBuffer(const wxImage& image, bool rgbOnly) {
  // Sizes are widened before they are multiplied, so the byte count is not formed in int. The
  // caller has already made sure both are positive, and it owns the returned buffer, to be
  // released with QTV_Free.
  const size_t width = static_cast<size_t>(image.GetWidth());
  const size_t height = static_cast<size_t>(image.GetHeight());
  const size_t bpp = rgbOnly ? 3 : 4;
  auto* buffer = static_cast<unsigned char*>(QTV_Malloc(width * height * bpp));
  if (!buffer) return nullptr;
  const unsigned char* rgb = image.GetData();
  // Alpha takes precedence: when the image has it, the mask colour is not looked at.
  const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
  const bool hasMask = image.HasMask();
  const unsigned char mr = image.GetMaskRed(), mg = image.GetMaskGreen(), mb = image.GetMaskBlue();
  for (size_t y = 0; y < height; ++y) {
    // With 3 rows, output row 0 reads source row 2 and output row 2 reads source row 0.
    const size_t srcRow = height - 1 - y;  // bottom row first
    const unsigned char* in = rgb + srcRow * width * 3;
    unsigned char* out = buffer + y * width * bpp;
    // Without a fourth channel, alpha and mask are dropped; masked pixels keep the mask colour as
    // ordinary colour.
    if (rgbOnly) {
      memcpy(out, in, width * 3);
      continue;
    }
    const unsigned char* a = alpha ? alpha + srcRow * width : nullptr;
    for (size_t x = 0; x < width; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      if (a)
        out[3] = a[x];
      else
        out[3] = (hasMask && in[0] == mr && in[1] == mg && in[2] == mb) ? 0 : 255;
    }
  }
  return buffer;
}

// The toolkit's type for a kind whose header passed: the file goes to that
// decoder only, never to one that guesses from the name or the bytes again.
wxBitmapType ToolkitType(QTV_ImageKind kind) {
  switch (kind) {
    case QTV_ImageKind::PNG: return wxBITMAP_TYPE_PNG;
    case QTV_ImageKind::JPEG: return wxBITMAP_TYPE_JPEG;
    case QTV_ImageKind::BMP: return wxBITMAP_TYPE_BMP;
    case QTV_ImageKind::GIF: return wxBITMAP_TYPE_GIF;
    case QTV_ImageKind::PCX: return wxBITMAP_TYPE_PCX;
    case QTV_ImageKind::PNM: return wxBITMAP_TYPE_PNM;
    case QTV_ImageKind::TIFF: return wxBITMAP_TYPE_TIFF;
    case QTV_ImageKind::TGA: return wxBITMAP_TYPE_TGA;
    case QTV_ImageKind::IFF: return wxBITMAP_TYPE_IFF;
    case QTV_ImageKind::ICO: return wxBITMAP_TYPE_ICO;
    case QTV_ImageKind::CUR: return wxBITMAP_TYPE_CUR;
    case QTV_ImageKind::ANI: return wxBITMAP_TYPE_ANI;
    case QTV_ImageKind::XPM: return wxBITMAP_TYPE_XPM;
    case QTV_ImageKind::Unknown: break;
  }
  return wxBITMAP_TYPE_INVALID;
}

// Reads and checks the picture's header before any decoder sees the file:
// the kind from its bytes, a header the decoder can be given, at most
// `maxSide` pixels a side and `maxPixels` in all. False with `message` (the
// report naming the file) when the picture is refused.
bool CheckPicture(const char* name, int64_t maxSide, int64_t maxPixels, wxBitmapType& type, QTV_String& message) {
  QTV_ImageHeader header;
  const QTV_ImageHeaderResult result = QTV_ReadImageHeader(name, header);
  // Fetched before the result is examined because the messages for a short or damaged header name
  // the kind too.
  const char* kind = QTV_ImageKindName(header.kind);
  switch (result) {
    case QTV_ImageHeaderResult::Ok:
      break;
    case QTV_ImageHeaderResult::NotAPicture:
      message = QTV_String::Format(
          "The image file '%s' cannot be loaded: it is not an image of a known type, or it is damaged.", name);
      return false;
    case QTV_ImageHeaderResult::CutShort:
      message = QTV_String::Format("The image file '%s' cannot be loaded: its %s header is cut short.", name, kind);
      return false;
    case QTV_ImageHeaderResult::Damaged:
      message = QTV_String::Format("The image file '%s' cannot be loaded: its %s header is damaged: %s.", name, kind,
                                   header.detail.c_str());
      return false;
  }
  // The 64-bit sizes enter the messages as strings, so the formats need no length modifier that
  // depends on how int64_t is defined.
  const std::string size = std::to_string(header.width) + " x " + std::to_string(header.height);
  // This test must come before the product below: both callers pass at most 2^20 as the side, so
  // the product stays within 2^40 and fits in 64 bits.
  if (header.width > maxSide || header.height > maxSide) {
    message = QTV_String::Format(
        "The image file '%s' cannot be loaded: its %s header gives %s pixels, more than the %s pixels a side "
        "allowed here.",
        name, kind, size.c_str(), std::to_string(maxSide).c_str());
    return false;
  }
  // The side limit alone would let through a picture of 2^20 x 2^20 pixels, so the total is
  // bounded separately.
  if (header.width * header.height > maxPixels) {
    message = QTV_String::Format(
        "The image file '%s' cannot be loaded: its %s header gives %s pixels, more than the %s pixels in all "
        "allowed here.",
        name, kind, size.c_str(), std::to_string(maxPixels).c_str());
    return false;
  }
  // Set only on success; after a refusal the caller's type stays as it was.
  type = ToolkitType(header.kind);
  return true;
}

// The most pixels any picture is decoded with: the largest picture the
// bounded size allows, whose RGB bytes the toolkit still counts in an int.
constexpr int64_t kMaxDecodedPixels = static_cast<int64_t>(QTV_MAX_IMAGE_SIZE) * QTV_MAX_IMAGE_SIZE;
// A side longer than this is resampled by QTV_LoadImageFile, never decoded.
constexpr int64_t kMaxDecodedSide = 1 << 20;

}  // namespace

// The steps run from file test to header check, decoding, a bottom-up copy and, if needed,
// resampling. The outputs are written only at the very end, so a failure leaves them untouched. On
// success the caller owns *pixels, which comes from QTV_Malloc.
bool QTV_LoadImageFile(const char* path, unsigned char** pixels, int* width, int* height, float* aspect,
                       bool rgbOnly) {
  QTV_TRACE("QTV_LoadImageFile", 1);
  // The one failure that isn't reported. aspect is missing from the test because it is optional.
  if (!pixels || !width || !height) return false;
  const char* name = path ? path : "";
  struct stat info;
  // stat follows links, so a link to a regular file passes, while directories, pipes and devices
  // are refused before anything opens them.
  if (!*name || stat(name, &info) != 0 || !S_ISREG(info.st_mode)) {
    ReportImageError(QTV_String::Format("The image file '%s' cannot be loaded: the file does not exist.", name));
    return false;
  }
  wxBitmapType type = wxBITMAP_TYPE_INVALID;
  QTV_String refused;
  if (!CheckPicture(name, kMaxDecodedSide, kMaxDecodedPixels, type, refused)) {
    ReportImageError(refused);
    return false;
  }
  // Must precede LoadFile, since wxImage can decode only the types whose handlers have been
  // registered.
  QTV_InitImageHandlers();

  unsigned char* buffer = nullptr;
  // Declared outside the try block so that the memory message can name the size; they are still 0
  // if the exception came before decoding ended.
  int w = 0, h = 0;
  try {
    wxImage image;
    {
      wxLogNull quiet;  // the reason is reported below, once, through QTV_OS
      const wxString fileName = wxString::FromUTF8(name);
      // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so a name that stat
      // accepted can still be refused here.
      if (fileName.empty() || !image.LoadFile(fileName, type) || !image.IsOk()) {
        ReportImageError(QTV_String::Format(
            "The image file '%s' cannot be loaded: it is not an image of a known type, or it is damaged.", name));
        return false;
      }
    }
    w = image.GetWidth();
    h = image.GetHeight();
    if (w <= 0 || h <= 0) {
      ReportImageError(QTV_String::Format("The image file '%s' cannot be loaded: it has no pixels.", name));
      return false;
    }
    buffer = BuildBuffer(image, rgbOnly);
  } catch (...) {
    buffer = nullptr;
  }
  // A failed allocation in BuildBuffer and an exception from the decoder both arrive here as a
  // null buffer and share one report.
  if (!buffer) {
    ReportImageError(QTV_String::Format("The image file '%s' cannot be loaded: not enough memory for %d x %d pixels.",
                                        name, w, h));
    return false;
  }

  // Bound the size, resampling when it changes.
  const int bpp = rgbOnly ? 3 : 4;
  // Each axis is bounded on its own, so proportions can change: a 1 x 10 picture becomes 2 x 10.
  const int newWidth = std::clamp(w, 2, QTV_MAX_IMAGE_SIZE);
  const int newHeight = std::clamp(h, 2, QTV_MAX_IMAGE_SIZE);
  if (newWidth != w || newHeight != h) {
    auto* resized = static_cast<unsigned char*>(
        QTV_Malloc(static_cast<uint64_t>(newWidth) * static_cast<uint64_t>(newHeight) * static_cast<uint64_t>(bpp)));
    if (!resized) {
      QTV_Free(buffer);
      ReportImageError(QTV_String::Format(
          "The image file '%s' cannot be loaded: not enough memory for %d x %d pixels.", name, newWidth, newHeight));
      return false;
    }
    // The result needs no test: sizes are positive, both buffers exist and bpp is 3 or 4, which is
    // all that ResizeImage checks.
    ResizeImage(resized, newWidth, newHeight, buffer, w, h, bpp);
    QTV_Free(buffer);
    buffer = resized;
  }

  *pixels = buffer;
  *width = newWidth;
  *height = newHeight;
  // Taken from the bounded size, not from the file's: the 1 x 10 picture stored as 2 x 10 reports
  // 0.2, not 0.1.
  if (aspect) *aspect = static_cast<float>(newWidth) / static_cast<float>(newHeight);
  return true;
}

// The object owns both planes, so whatever is stored in them must come from QTV_Malloc, and a
// plane handed on elsewhere must be set to null here first.
QTV_ImageFileData::~QTV_ImageFileData() {
  QTV_Free(rgb);
  QTV_Free(alpha);
}

// Unlike QTV_LoadImageFile this keeps the picture's own size, puts colour and alpha in separate
// planes and hands the mask back as a colour. With report false, failures show only in the return
// value. A positive maxSide refuses larger pictures instead of shrinking them.
bool QTV_ReadImageFile(const char* path, QTV_ImageFileData& data, bool report, int maxSide) {
  QTV_TRACE("QTV_ReadImageFile", 1);
  QTV_Free(data.rgb);
  QTV_Free(data.alpha);
  // Cleared right after the release, so that an early call of fail does not free the old planes a
  // second time.
  data.rgb = data.alpha = nullptr;
  data.width = data.height = 0;
  data.hasMaskColour = false;
  // Releases whatever has been allocated so far and leaves the data empty. It returns false so
  // that each failing step can end with a single return statement.
  auto fail = [&](const QTV_String& text) {
    if (report) ReportImageError(text);
    QTV_Free(data.rgb);
    QTV_Free(data.alpha);
    data.rgb = data.alpha = nullptr;
    data.width = data.height = 0;
    return false;
  };
  const char* name = path ? path : "";
  struct stat info;
  if (!*name || stat(name, &info) != 0 || !S_ISREG(info.st_mode))
    return fail(QTV_String::Format("The image file '%s' cannot be loaded: the file does not exist.", name));
  wxBitmapType type = wxBITMAP_TYPE_INVALID;
  QTV_String refused;
  // A maxSide of 0 or less means the general limit. With 256 the picture may have up to 256 pixels
  // a side and 65,536 in all; the square cannot overflow, as the side is at most 2^20.
  const int64_t side = maxSide > 0 ? std::min<int64_t>(maxSide, kMaxDecodedSide) : kMaxDecodedSide;
  if (!CheckPicture(name, side, std::min(side * side, kMaxDecodedPixels), type, refused)) return fail(refused);
  QTV_InitImageHandlers();
  try {
    wxImage image;
    {
      wxLogNull quiet;  // the reason is reported below, once, through QTV_OS
      const wxString fileName = wxString::FromUTF8(name);
      if (fileName.empty() || !image.LoadFile(fileName, type) || !image.IsOk())
        return fail(QTV_String::Format(
            "The image file '%s' cannot be loaded: it is not an image of a known type, or it is damaged.", name));
    }
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w <= 0 || h <= 0)
      return fail(QTV_String::Format("The image file '%s' cannot be loaded: it has no pixels.", name));
    const size_t width = static_cast<size_t>(w), height = static_cast<size_t>(h);
    data.rgb = static_cast<unsigned char*>(QTV_Malloc(width * height * 3));
    if (image.HasAlpha()) data.alpha = static_cast<unsigned char*>(QTV_Malloc(width * height));
    // If only one of the two planes could be allocated, fail frees it again.
    if (!data.rgb || (image.HasAlpha() && !data.alpha))
      return fail(QTV_String::Format("The image file '%s' cannot be loaded: not enough memory for %d x %d pixels.",
                                     name, w, h));
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = data.alpha ? image.GetAlpha() : nullptr;
    for (size_t y = 0; y < height; ++y) {
      const size_t srcRow = height - 1 - y;  // bottom row first
      memcpy(data.rgb + y * width * 3, rgb + srcRow * width * 3, width * 3);
      if (alpha) memcpy(data.alpha + y * width, alpha + srcRow * width, width);
    }
    // The size is recorded once both planes are filled, so a nonzero size goes with complete
    // pixels.
    data.width = w;
    data.height = h;
    // The mask is not merged into the alpha plane; the caller has to compare colours itself.
    // maskColour is written only if there is a mask, so its content counts only while this flag is
    // set.
    data.hasMaskColour = image.HasMask();
    if (data.hasMaskColour) {
      data.maskColour[0] = image.GetMaskRed();
      data.maskColour[1] = image.GetMaskGreen();
      data.maskColour[2] = image.GetMaskBlue();
    }
  } catch (...) {
    return fail(QTV_String::Format("The image file '%s' cannot be loaded: not enough memory.", name));
  }
  return true;
}

// Bilinear resampling into a buffer the caller has allocated. Row order is kept, so it works for
// bottom-up and top-down pictures alike.
bool ResizeImage(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                 int srcHeight, int bytesPerPixel) {
  if (!CheckResizeArguments(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, bytesPerPixel)) return false;
  switch (bytesPerPixel) {
    case 1: ResizeBilinear<1>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight); break;
    case 3: ResizeBilinear<3>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight); break;
    default: ResizeBilinear<4>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight); break;
  }
  return true;
}

// Each result is a copy of one source pixel, so no value appears that the source lacks, whereas
// ResizeImage can create in-between ones.
bool ResizeImageNearest(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                        int srcHeight, int bytesPerPixel) {
  if (!CheckResizeArguments(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, bytesPerPixel)) return false;
  switch (bytesPerPixel) {
    case 1: ResizeNearest<1>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight); break;
    case 3: ResizeNearest<3>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight); break;
    default: ResizeNearest<4>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight); break;
  }
  return true;
}

// Samples a single point and writes three bytes. Nothing is checked, so the pointers must be valid
// and both sizes at least 1. Row 0 is the first row in memory, which means v = 0 is the bottom of
// a bottom-up picture.
void SampleBilinearRGB(unsigned char* dst, const unsigned char* src, int srcWidth, int srcHeight, float u, float v) {
  // u and v are fractions of the size: the same taps as MakeTap with d / dstSize = u.
  auto tap = [](float fraction, int srcSize) {
    // Fractions outside 0 to 1 land on the edge. With 4 columns, u = 0.5 gives position 2, and u =
    // 1 gives 4, bounded to 3.
    const float s = std::clamp(fraction * static_cast<float>(srcSize), 0.0f, static_cast<float>(srcSize - 1));
    Tap t;
    t.lo = static_cast<int>(std::floor(s));
    t.hi = t.lo < srcSize - 1 ? t.lo + 1 : t.lo;
    t.f = s - static_cast<float>(t.lo);
    return t;
  };
  const Tap col = tap(u, srcWidth), row = tap(v, srcHeight);
  const size_t stride = static_cast<size_t>(srcWidth) * 3;
  // The letter is the column, a for lo and b for hi; the digit is the row, 0 for lo and 1 for hi.
  const unsigned char* a0 = src + static_cast<size_t>(row.lo) * stride + static_cast<size_t>(col.lo) * 3;
  const unsigned char* b0 = src + static_cast<size_t>(row.lo) * stride + static_cast<size_t>(col.hi) * 3;
  const unsigned char* a1 = src + static_cast<size_t>(row.hi) * stride + static_cast<size_t>(col.lo) * 3;
  const unsigned char* b1 = src + static_cast<size_t>(row.hi) * stride + static_cast<size_t>(col.hi) * 3;
  for (int c = 0; c < 3; ++c) dst[c] = Blend(a0[c], b0[c], a1[c], b1[c], col.f, row.f);
}

// Saves one-byte grey pixels by expanding them into a temporary RGB copy, which takes three times
// the memory of the source.
bool SaveGreyMapToFile(const char* path, const unsigned char* grey, int width, int height) {
  QTV_TRACE("SaveGreyMapToFile", 1);
  if (!grey) return false;
  // Has to come before the casts below, where a negative size would turn into a huge count.
  if (width <= 0 || height <= 0) return SaveMapToFile(path, nullptr, width, height, false);  // reports the error
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* rgb = static_cast<unsigned char*>(QTV_Malloc(count * 3));
  if (!rgb) {
    ReportImageError(QTV_String::Format("The image file '%s' cannot be saved: not enough memory for %d x %d pixels.",
                                        path ? path : "", width, height));
    return false;
  }
  // Equal channels give grey: a byte of 200 becomes 200, 200, 200.
  for (size_t i = 0; i < count; ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = grey[i];
  const bool saved = SaveMapToFile(path, rgb, width, height, false);
  // The copy is released whether or not saving worked, which is why the result is held until
  // afterwards.
  QTV_Free(rgb);
  return saved;
}
