// Loading image files into bottom-up buffers, and the two resamplers.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_ImageSaver.h"
#include "base/QTV_Memory.h"
#include "qtv_os_script.h"
#include "qtv_test_data.h"

namespace fs = std::filesystem;

namespace {

// Each test works in its own temporary folder, named in root_ with a closing slash so that a file
// name can be added directly. SavePng makes the input files, Load runs the loader and hands back a
// plain copy of the result, and TearDown removes the folder with what the test left in it.
class ImageLoader : public testing::Test {
 protected:
  // The handlers come first because the tests save and load through the toolkit. mkdtemp replaces
  // the XXXXXX in place, so the pattern must be a writable string, and root_ is taken from it only
  // afterwards. If the folder cannot be made, the fatal assertion keeps the test body from running
  // and root_ stays empty.
  void SetUp() override {
    QTV_InitImageHandlers();
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folder would be made at the file system's
    // root.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/image_loader_test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern + "/";
  }
  void TearDown() override {
    // With an error code passed in, a failed removal does not throw out of TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Saves a toolkit image (top-down, as the toolkit keeps it) as a PNG in the test folder.
  std::string SavePng(const wxImage& image, const char* name) {
    const std::string path = root_ + name;
    // A fatal assertion cannot be used in a function that returns a value, so a failed save is
    // only recorded here and shows again when the caller loads the path.
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
    return path;
  }
  // The starting values are ones that no successful load gives, so a result that was never filled
  // in cannot pass for a real one.
  struct Loaded {
    bool ok = false;
    int width = -1, height = -1;
    float aspect = -1.0f;
    std::vector<unsigned char> pixels;
  };
  // Copies the loader's buffer into a vector and releases it with QTV_Free, so the tests own no
  // raw memory. After a failed load nothing is copied or freed, and pixels stays empty.
  static Loaded Load(const std::string& path, bool rgbOnly) {
    Loaded result;
    unsigned char* pixels = nullptr;
    result.ok = QTV_LoadImageFile(path.c_str(), &pixels, &result.width, &result.height, &result.aspect, rgbOnly);
    if (result.ok) {
      // The rows are packed without padding: 3 bytes a pixel for RGB, 4 with alpha. The cast comes
      // first so that the whole product is computed as size_t.
      const size_t size = static_cast<size_t>(result.width) * result.height * (rgbOnly ? 3 : 4);
      result.pixels.assign(pixels, pixels + size);
      QTV_Free(pixels);
    }
    return result;
  }
  std::string root_;
};

TEST_F(ImageLoader, RowsComeBottomUpWithOpaqueAlpha) {
  // 2 x 3, top row red/green, middle blue/white, bottom black/grey.
  wxImage image(2, 3);
  const unsigned char top[] = {255, 0, 0, 0, 255, 0}, middle[] = {0, 0, 255, 255, 255, 255},
                      bottom[] = {0, 0, 0, 128, 128, 128};
  // SetRGB counts rows from the top, so y = 2 is the row that must come first in the loaded
  // buffer.
  for (int x = 0; x < 2; ++x) {
    image.SetRGB(x, 0, top[x * 3], top[x * 3 + 1], top[x * 3 + 2]);
    image.SetRGB(x, 1, middle[x * 3], middle[x * 3 + 1], middle[x * 3 + 2]);
    image.SetRGB(x, 2, bottom[x * 3], bottom[x * 3 + 1], bottom[x * 3 + 2]);
  }
  const std::string path = SavePng(image, "rows.png");

  const Loaded rgba = Load(path, false);
  ASSERT_TRUE(rgba.ok);
  EXPECT_EQ(rgba.width, 2);
  EXPECT_EQ(rgba.height, 3);
  // The aspect is width over height.
  EXPECT_FLOAT_EQ(rgba.aspect, 2.0f / 3.0f);
  // The black and grey bottom row leads and the red and green top row ends the buffer. The file
  // holds no alpha, so the loader supplies 255.
  EXPECT_EQ(rgba.pixels, (std::vector<unsigned char>{0, 0, 0, 255, 128, 128, 128, 255,  //
                                                     0, 0, 255, 255, 255, 255, 255, 255,  //
                                                     255, 0, 0, 255, 0, 255, 0, 255}));
  const Loaded rgb = Load(path, true);
  ASSERT_TRUE(rgb.ok);
  // A row of two pixels takes exactly 6 bytes, not 8, which would show any padding of rows to 4
  // bytes.
  EXPECT_EQ(rgb.pixels, (std::vector<unsigned char>{0, 0, 0, 128, 128, 128, 0, 0, 255, 255, 255, 255, 255, 0, 0,
                                                    0, 255, 0}));
}

TEST_F(ImageLoader, AlphaChannelIsKeptOrDropped) {
  wxImage image(2, 2);
  image.SetRGB(wxRect(0, 0, 2, 2), 10, 20, 30);
  // Called without arguments, this creates the alpha channel; it has to exist before single pixels
  // can be given a value.
  image.SetAlpha();
  image.SetAlpha(0, 0, 7);    // top left
  image.SetAlpha(1, 0, 128);  // top right
  image.SetAlpha(0, 1, 255);
  image.SetAlpha(1, 1, 200);
  const std::string path = SavePng(image, "alpha.png");
  const Loaded rgba = Load(path, false);
  ASSERT_TRUE(rgba.ok);
  // Alpha moves with its row: 255 and 200 of the lower row come first, then 7 and 128 of the upper
  // one.
  EXPECT_EQ(rgba.pixels, (std::vector<unsigned char>{10, 20, 30, 255, 10, 20, 30, 200, 10, 20, 30, 7, 10, 20, 30, 128}));
  const Loaded rgb = Load(path, true);
  ASSERT_TRUE(rgb.ok);
  // Dropping alpha does not blend the colours: the pixel with alpha 7 is still 10, 20, 30.
  EXPECT_EQ(rgb.pixels, (std::vector<unsigned char>{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));
}

TEST_F(ImageLoader, MaskColourBecomesTransparent) {
  // An image without alpha but with a mask colour (the XPM handler keeps masks).
  wxImage image(3, 2);
  image.SetRGB(wxRect(0, 0, 3, 2), 50, 60, 70);
  image.SetMaskColour(1, 2, 3);
  // A chessboard: pixels with an odd x + y take the mask colour, here (1, 0), (0, 1) and (2, 1).
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      if ((x + y) % 2) image.SetRGB(x, y, 1, 2, 3);
  const std::string path = root_ + "mask.xpm";
  ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_XPM));
  // Reading the file back with the toolkit proves that it carries a mask and no alpha. Otherwise
  // the transparency checked below could come from an alpha channel instead.
  wxImage check(wxString::FromUTF8(path.c_str()));
  ASSERT_TRUE(check.HasMask());
  ASSERT_FALSE(check.HasAlpha());

  const Loaded rgba = Load(path, false);
  ASSERT_TRUE(rgba.ok);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // Buffer row 0 is image row 1, so the first pixel in the buffer has 0 + 1 = 1, an odd sum,
      // and must be transparent.
      const int imageRow = 1 - y;  // bottom-up
      const unsigned char* p = &rgba.pixels[static_cast<size_t>((y * 3 + x) * 4)];
      EXPECT_EQ(p[3], (x + imageRow) % 2 ? 0 : 255) << x << "," << y;
      // Only opaque pixels have their colour compared; what a transparent one holds is left open.
      if (p[3] == 255) {
        // Packs the three channels into one number, so one comparison covers them all.
        EXPECT_EQ(p[0] + p[1] * 256 + p[2] * 65536, 50 + 60 * 256 + 70 * 65536);
      }
    }
}

// QTV_LoadImageFile brings a side of 1 up to 2 and one of 25000 down to 20000, resampling the
// picture to fit.
TEST_F(ImageLoader, SizesAreBoundedAndResampled) {
  wxImage one(1, 1);
  one.SetRGB(0, 0, 9, 8, 7);
  const Loaded small = Load(SavePng(one, "one.png"), false);
  ASSERT_TRUE(small.ok);
  EXPECT_EQ(small.width, 2);
  EXPECT_EQ(small.height, 2);
  EXPECT_FLOAT_EQ(small.aspect, 1.0f);
  // Enlarging a single pixel has no neighbour to blend with, so all four pixels repeat it.
  EXPECT_EQ(small.pixels, (std::vector<unsigned char>{9, 8, 7, 255, 9, 8, 7, 255, 9, 8, 7, 255, 9, 8, 7, 255}));

  wxImage wide(25000, 1, true);
  const Loaded bounded = Load(SavePng(wide, "wide.png"), true);
  ASSERT_TRUE(bounded.ok);
  EXPECT_EQ(bounded.width, 20000);
  EXPECT_EQ(bounded.height, 2);
  // The aspect belongs to the bounded size, 20000 / 2 = 10000, not to the 25000 x 1 of the file.
  EXPECT_FLOAT_EQ(bounded.aspect, 10000.0f);
  EXPECT_EQ(bounded.pixels.size(), 20000u * 2 * 3);
}

TEST_F(ImageLoader, RealTexture) {
  const Loaded spot = Load(QTV_TestDataFile("/models/spot/spot_texture.png"), true);
  ASSERT_TRUE(spot.ok);
  EXPECT_EQ(spot.width, 1024);
  EXPECT_EQ(spot.height, 1024);
}

TEST_F(ImageLoader, UnreadableFilesAreReportedNotLoaded) {
  // The 8 signature bytes mark the file as a PNG, but with the text it has only 23 bytes, too few
  // for the size fields and the rest of IHDR. It is therefore refused as cut short, not as an
  // unknown type.
  std::ofstream(root_ + "garbage.png", std::ios::binary) << "\x89PNG\r\n\x1a\n but not really";
  // Opening the temporary stream is enough to create a file of zero bytes.
  std::ofstream(root_ + "empty.png", std::ios::binary);
  // A folder gets the same reason as a missing path, even with a picture's name.
  fs::create_directory(root_ + "folder.png");
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {root_ + "missing.png", "the file does not exist"},
      {root_ + "folder.png", "the file does not exist"},
      {root_ + "garbage.png", "its PNG header is cut short"},
      {root_ + "empty.png", "it is not an image of a known type, or it is damaged"},
      {"", "the file does not exist"},
  };
  for (const Case& c : cases) {
    QTV_OSScript script;
    // The pointer is a marker that is never followed. With -5 and -6 it shows that a failed load
    // leaves the caller's variables as they were, so a caller must test the result before using or
    // freeing the pixels.
    unsigned char* pixels = reinterpret_cast<unsigned char*>(0x1);
    int width = -5, height = -6;
    EXPECT_FALSE(QTV_LoadImageFile(c.path.c_str(), &pixels, &width, &height, nullptr, false)) << c.path;
    EXPECT_EQ(pixels, reinterpret_cast<unsigned char*>(0x1));
    EXPECT_EQ(width, -5);
    EXPECT_EQ(height, -6);
    const auto boxes = script.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.path;
    EXPECT_EQ(boxes[0].text, "The image file '" + c.path + "' cannot be loaded: " + c.reason + ".");
  }
}

// ---- Resampling ----

TEST(ResizeImage, WorkedExamples) {
  const unsigned char grey[] = {10, 20};
  unsigned char wide[4] = {};
  // Column j reads source position j / 4 * 2, that is 0, 0.5, 1 and 1.5. The second lies halfway
  // between 10 and 20 and gives 15; the last is clamped to column 1 and gives 20 again.
  ASSERT_TRUE(ResizeImage(wide, 4, 1, grey, 2, 1, 1));
  EXPECT_EQ(std::vector<unsigned char>(wide, wide + 4), (std::vector<unsigned char>{10, 15, 20, 20}));

  // Rows blend the same way as columns (1 x 2 to 1 x 4).
  unsigned char tall[4] = {};
  ASSERT_TRUE(ResizeImage(tall, 1, 4, grey, 1, 2, 1));
  EXPECT_EQ(std::vector<unsigned char>(tall, tall + 4), (std::vector<unsigned char>{10, 15, 20, 20}));

  // Both directions at once: 2 x 2 (0, 100 / 200, 40) to 4 x 4; worked by hand for the inner pixel (1, 1).
  const unsigned char square[] = {0, 100, 200, 40};
  unsigned char big[16] = {};
  ASSERT_TRUE(ResizeImage(big, 4, 4, square, 2, 2, 1));
  EXPECT_EQ(big[0], 0);
  EXPECT_EQ(big[1], 50);
  EXPECT_EQ(big[4], 100);
  EXPECT_EQ(big[5], 85);  // (100 * .5 + 0 * .5) * .5 + (200 * .5 + 40 * .5) * .5 = 85
  // The last pixel is clamped in both directions and so equals the source's last one.
  EXPECT_EQ(big[15], 40);

  const unsigned char four[] = {1, 2, 3, 4};
  unsigned char two[2] = {};
  // Columns 0 and 1 read source positions 0 / 2 * 4 = 0 and 1 / 2 * 4 = 2, so the values 1 and 3
  // are taken over unblended.
  ASSERT_TRUE(ResizeImageNearest(two, 2, 1, four, 4, 1, 1));
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 3);
}

TEST(ResizeImage, ChannelsAreResampledAlike) {
  // A 3 x 2 image with different ramps per channel, to 5 x 3 and 2 x 1, at 1, 3 and 4 bytes per pixel:
  // every channel of the wide formats equals the grey result of that channel alone.
  const int sw = 3, sh = 2;
  std::vector<unsigned char> rgba(static_cast<size_t>(sw * sh * 4));
  // The 24 bytes all differ, starting 11, 48, 85, 122, so a mixed-up channel or pixel shows as a
  // wrong value.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>((i * 37 + 11) % 256);
  // The sizes enlarge both sides, shrink both, and enlarge to a square.
  for (auto [dw, dh] : {std::pair{5, 3}, std::pair{2, 1}, std::pair{7, 7}}) {
    for (int bpp : {3, 4}) {
      std::vector<unsigned char> src(static_cast<size_t>(sw * sh * bpp));
      for (int p = 0; p < sw * sh; ++p)
        for (int c = 0; c < bpp; ++c) src[static_cast<size_t>(p * bpp + c)] = rgba[static_cast<size_t>(p * 4 + c)];
      std::vector<unsigned char> smooth(static_cast<size_t>(dw * dh * bpp)), nearest(smooth.size());
      ASSERT_TRUE(ResizeImage(smooth.data(), dw, dh, src.data(), sw, sh, bpp));
      ASSERT_TRUE(ResizeImageNearest(nearest.data(), dw, dh, src.data(), sw, sh, bpp));
      for (int c = 0; c < bpp; ++c) {
        std::vector<unsigned char> grey(static_cast<size_t>(sw * sh)), g1(static_cast<size_t>(dw * dh)), g2(g1.size());
        // Takes channel c out as a grey picture, whose result is then the reference for that
        // channel.
        for (int p = 0; p < sw * sh; ++p) grey[static_cast<size_t>(p)] = src[static_cast<size_t>(p * bpp + c)];
        ASSERT_TRUE(ResizeImage(g1.data(), dw, dh, grey.data(), sw, sh, 1));
        ASSERT_TRUE(ResizeImageNearest(g2.data(), dw, dh, grey.data(), sw, sh, 1));
        for (int p = 0; p < dw * dh; ++p) {
          EXPECT_EQ(smooth[static_cast<size_t>(p * bpp + c)], g1[static_cast<size_t>(p)]) << dw << "x" << dh;
          EXPECT_EQ(nearest[static_cast<size_t>(p * bpp + c)], g2[static_cast<size_t>(p)]) << dw << "x" << dh;
        }
      }
      if (bpp == 3) {
        // The single-sample form gives the same pixels.
        for (int i = 0; i < dh; ++i)
          for (int j = 0; j < dw; ++j) {
            unsigned char sample[3];
            // The position is given as a fraction of the source: column 1 of 5 is 0.2, which is
            // source column 0.6 of 3.
            SampleBilinearRGB(sample, src.data(), sw, sh, static_cast<float>(j) / static_cast<float>(dw),
                              static_cast<float>(i) / static_cast<float>(dh));
            for (int c = 0; c < 3; ++c) EXPECT_EQ(sample[c], smooth[static_cast<size_t>((i * dw + j) * 3 + c)]);
          }
      }
    }
  }
}

// The resampling recipe written out per pixel, the slow way.
unsigned char RecipePixel(const std::vector<unsigned char>& src, int sw, int sh, int bpp, int dw, int dh, int i, int j,
                          int c) {
  // The division comes before the multiplication on purpose. Results are compared exactly, and
  // another order can round differently in float, which the final cut to a whole number may turn
  // into a difference of 1.
  float sy = static_cast<float>(i) / static_cast<float>(dh) * static_cast<float>(sh);
  // Clamps to the last row: for i = 49 of 50 over 23 rows, 22.54 becomes 22.
  sy = std::min(std::max(sy, 0.0f), static_cast<float>(sh - 1));
  // On the last row y1 stays at y0, so nothing past the source is read; the clamp has made fy 0
  // there.
  const int y0 = static_cast<int>(std::floor(sy)), y1 = y0 < sh - 1 ? y0 + 1 : y0;
  const float fy = sy - static_cast<float>(y0);
  float sx = static_cast<float>(j) / static_cast<float>(dw) * static_cast<float>(sw);
  sx = std::min(std::max(sx, 0.0f), static_cast<float>(sw - 1));
  const int x0 = static_cast<int>(std::floor(sx)), x1 = x0 < sw - 1 ? x0 + 1 : x0;
  const float fx = sx - static_cast<float>(x0);
  auto p = [&](int x, int y) { return static_cast<float>(src[static_cast<size_t>((y * sw + x) * bpp + c)]); };
  const float value = (p(x1, y0) * fx + p(x0, y0) * (1 - fx)) * (1 - fy) + (p(x0, y1) * (1 - fx) + p(x1, y1) * fx) * fy;
  // The value is cut, not rounded: 84.9 gives 84.
  return static_cast<unsigned char>(static_cast<int>(value));
}

TEST(ResizeImage, MatchesTheRecipeOnNoise) {
  const int sw = 37, sh = 23;
  std::vector<unsigned char> src(static_cast<size_t>(sw * sh * 4));
  // A fixed seed gives the same noise on each run, so a failure can be repeated. The unsigned
  // product wraps at 32 bits by definition.
  uint32_t seed = 99;
  for (unsigned char& v : src) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after a short period.
    v = static_cast<unsigned char>(seed >> 24);
  }
  // The sizes widen while lowering, narrow while heightening, keep the size, and shrink strongly.
  for (auto [dw, dh] : {std::pair{101, 7}, std::pair{13, 50}, std::pair{37, 23}, std::pair{2, 2}}) {
    std::vector<unsigned char> dst(static_cast<size_t>(dw * dh * 4));
    ASSERT_TRUE(ResizeImage(dst.data(), dw, dh, src.data(), sw, sh, 4));
    // Counting gives one message per size instead of up to 2828 for 101 x 7 alone.
    int mismatches = 0;
    for (int i = 0; i < dh; ++i)
      for (int j = 0; j < dw; ++j)
        for (int c = 0; c < 4; ++c)
          mismatches += dst[static_cast<size_t>((i * dw + j) * 4 + c)] != RecipePixel(src, sw, sh, 4, dw, dh, i, j, c);
    EXPECT_EQ(mismatches, 0) << dw << "x" << dh;
  }
}

TEST(ResizeImage, UnsupportedDepthIsReported) {
  // Depths around the supported 1, 3 and 4.
  for (int bpp : {0, 2, 5}) {
    QTV_OSScript script;
    const unsigned char src[16] = {};
    unsigned char dst[16];
    // The fill shows that a refused call has not written to the start of the target.
    memset(dst, 0xAB, sizeof dst);
    EXPECT_FALSE(ResizeImage(dst, 2, 1, src, 2, 1, bpp));
    EXPECT_FALSE(ResizeImageNearest(dst, 2, 1, src, 2, 1, bpp));
    EXPECT_EQ(dst[0], 0xAB);
    const auto boxes = script.Boxes();
    // One box from each of the two functions, with the same text.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Error...");
    EXPECT_EQ(boxes[0].text, "The color depth " + std::to_string(bpp) + " is not supported by ResizeImage()");
    EXPECT_EQ(boxes[1].text, boxes[0].text);
  }
  QTV_OSScript script;
  unsigned char dst[4];
  // A width of 0 and a null source are refused too, each with its own report, although the depth
  // of 1 is supported.
  EXPECT_FALSE(ResizeImage(dst, 0, 1, dst, 2, 1, 1));
  EXPECT_FALSE(ResizeImage(dst, 2, 1, nullptr, 2, 1, 1));
  EXPECT_EQ(script.Boxes().size(), 2u);
}

}  // namespace

TEST_F(ImageLoader, PicturesAreReadAsTheFileHoldsThem) {
  // 1 x 1 stays 1 x 1; colour and a separate alpha plane come back bottom-up.
  const unsigned char rgb[2 * 1 * 3] = {10, 20, 30, 40, 50, 60};
  const unsigned char alpha[2] = {0, 200};
  const std::string withAlpha = root_ + "plane.png";
  // Writer and reader agree on the row order, so the planes come back byte for byte. The pixel
  // with alpha 0 keeps its colour 10, 20, 30.
  ASSERT_TRUE(QTV_WriteImageFile(withAlpha.c_str(), rgb, alpha, 1, 2));
  QTV_ImageFileData data;
  ASSERT_TRUE(QTV_ReadImageFile(withAlpha.c_str(), data));
  EXPECT_EQ(data.width, 1);
  EXPECT_EQ(data.height, 2);
  ASSERT_NE(data.alpha, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(data.rgb, data.rgb + 6), std::vector<unsigned char>(rgb, rgb + 6));
  EXPECT_EQ(std::vector<unsigned char>(data.alpha, data.alpha + 2), std::vector<unsigned char>(alpha, alpha + 2));
  EXPECT_FALSE(data.hasMaskColour);

  const std::string opaque = root_ + "opaque.png";
  ASSERT_TRUE(QTV_WriteImageFile(opaque.c_str(), rgb, nullptr, 2, 1));
  ASSERT_TRUE(QTV_ReadImageFile(opaque.c_str(), data));  // reading again replaces the data
  EXPECT_EQ(data.width, 2);
  // The plane of the previous picture must be gone: a file without alpha gives a null pointer, not
  // a plane of 255.
  EXPECT_EQ(data.alpha, nullptr);

  // A mask colour is reported, not applied.
  wxImage image(2, 1);
  image.SetRGB(wxRect(0, 0, 2, 1), 50, 60, 70);
  image.SetRGB(1, 0, 1, 2, 3);
  image.SetMaskColour(1, 2, 3);
  const std::string masked = root_ + "mask.xpm";
  ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(masked.c_str()), wxBITMAP_TYPE_XPM));
  ASSERT_TRUE(QTV_ReadImageFile(masked.c_str(), data));
  // Unlike QTV_LoadImageFile, which turns the mask into alpha 0, this reader leaves that to its
  // caller.
  EXPECT_TRUE(data.hasMaskColour);
  // The handler picks the colour that stands for transparency; the pixel keeps it.
  EXPECT_EQ(std::vector<unsigned char>(data.rgb + 3, data.rgb + 6),
            std::vector<unsigned char>(data.maskColour, data.maskColour + 3));
  EXPECT_EQ(std::vector<unsigned char>(data.rgb, data.rgb + 3), (std::vector<unsigned char>{50, 60, 70}));

  QTV_OSScript script;
  // A failed read empties data, although it still held the masked picture, while QTV_LoadImageFile
  // leaves its outputs alone.
  EXPECT_FALSE(QTV_ReadImageFile((root_ + "missing.png").c_str(), data, false));
  EXPECT_EQ(data.rgb, nullptr);
  EXPECT_EQ(data.width, 0);
  EXPECT_TRUE(script.Boxes().empty());  // asked to stay quiet
  EXPECT_FALSE(QTV_ReadImageFile((root_ + "missing.png").c_str(), data));
  // The one box comes from the second call, which left out the third argument and so reports.
  EXPECT_EQ(script.Boxes().size(), 1u);
}
