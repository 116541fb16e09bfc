// Saving bottom-up buffers as image files, and the grey form.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_ImageSaver.h"
#include "base/QTV_Memory.h"
#include "qtv_os_script.h"

namespace fs = std::filesystem;

namespace {

// Saves small pixel buffers with SaveMapToFile and SaveGreyMapToFile, then reads the files back
// through wxImage. wxImage counts rows from the top while the buffers begin with the bottom row,
// so buffer row 0 has to come back as the last image row. SetUp registers the image handlers and
// makes a fresh temporary folder before each test, and TearDown removes it. Failed saves are
// judged by the boxes a QTV_OSScript collects. One test loads through QTV_LoadImageFile instead,
// to compare whole buffers byte for byte.
class ImageSaver : public testing::Test {
 protected:
  void SetUp() override {
    QTV_InitImageHandlers();
    // An empty TMPDIR counts as unset; otherwise the pattern would begin at the root folder.
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/image_saver_test-XXXXXX";
    // mkdtemp writes the real name over the X's, so pattern must be writable and holds the
    // folder's path from here on.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern + "/";
  }
  void TearDown() override {
    // With an error_code remove_all reports failures instead of throwing, so a failed cleanup
    // cannot break a test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static wxImage Read(const std::string& path) { return wxImage(wxString::FromUTF8(path.c_str())); }
  std::string root_;
};

// First buffer row red (the bottom), second blue (the top).
const unsigned char kRedThenBlue[] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};

TEST_F(ImageSaver, BufferComesOutRightSideUp) {
  // The upper-case name checks that the extension is matched without regard to case.
  for (const char* name : {"map.png", "map.bmp", "map.tif", "MAP.PNG"}) {
    // A new script for each name, so the check for no boxes at the end covers this save alone.
    QTV_OSScript script;
    const std::string path = root_ + name;
    ASSERT_TRUE(SaveMapToFile(path.c_str(), kRedThenBlue, 2, 2, false)) << name;
    const wxImage image = Read(path);
    ASSERT_TRUE(image.IsOk()) << name;
    ASSERT_EQ(image.GetWidth(), 2);
    ASSERT_EQ(image.GetHeight(), 2);
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(image.GetRed(x, 0), 0) << name;  // top row blue
      EXPECT_EQ(image.GetBlue(x, 0), 255) << name;
      EXPECT_EQ(image.GetRed(x, 1), 255) << name;  // bottom row red
      EXPECT_EQ(image.GetBlue(x, 1), 0) << name;
    }
    EXPECT_TRUE(script.Boxes().empty());
  }
}

TEST_F(ImageSaver, AlphaRowsAndRoundTrip) {
  // 3 x 2 RGBA, bottom row transparent, top row opaque, every colour different.
  std::vector<unsigned char> rgba;
  // Pixel (2, 1) becomes 12, 21, 32, 255. Row y = 0 is the bottom one and gets alpha 0, which is
  // why image row 1 is the transparent one below.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) rgba.insert(rgba.end(), {static_cast<unsigned char>(10 + x), static_cast<unsigned char>(20 + y),
                                                          static_cast<unsigned char>(30 + x * y), static_cast<unsigned char>(y ? 255 : 0)});
  const std::string path = root_ + "alpha.png";
  ASSERT_TRUE(SaveMapToFile(path.c_str(), rgba.data(), 3, 2, true));
  const wxImage image = Read(path);
  ASSERT_TRUE(image.IsOk());
  for (int x = 0; x < 3; ++x) {
    EXPECT_FALSE(image.IsTransparent(x, 0));
    EXPECT_TRUE(image.IsTransparent(x, 1));
  }

  // Partial alpha survives unchanged: saving then loading gives the buffer back.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = static_cast<unsigned char>(i * 9);
  // The alphas are now 27, 63, 99, 135, 171 and 207: all different, none fully transparent or
  // opaque, and none cut off by the cast.
  ASSERT_TRUE(SaveMapToFile(path.c_str(), rgba.data(), 3, 2, true));
  unsigned char* loaded = nullptr;
  int width = 0, height = 0;
  ASSERT_TRUE(QTV_LoadImageFile(path.c_str(), &loaded, &width, &height, nullptr, false));
  ASSERT_EQ(width, 3);
  ASSERT_EQ(height, 2);
  // Equality needs the loader to return four channels and the bottom row first, the same layout
  // the saver takes.
  EXPECT_EQ(std::vector<unsigned char>(loaded, loaded + rgba.size()), rgba);
  QTV_Free(loaded);
}

TEST_F(ImageSaver, JpegAtFullQuality) {
  std::vector<unsigned char> rgb(16 * 16 * 3);
  // One flat colour, (200, 40, 40), leaves no edges for the compression to blur.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i % 3 == 0 ? 200 : 40);
  const std::string path = root_ + "photo.jpg";
  ASSERT_TRUE(SaveMapToFile(path.c_str(), rgb.data(), 16, 16, false));
  const wxImage image = Read(path);
  ASSERT_TRUE(image.IsOk());
  // JPEG is lossy even at high quality, so a few levels of difference are allowed.
  EXPECT_NEAR(image.GetRed(8, 8), 200, 3);
  EXPECT_NEAR(image.GetGreen(8, 8), 40, 3);
}

TEST_F(ImageSaver, FailuresWriteNothingAndSaySo) {
  struct Case {
    std::string path;
    const unsigned char* pixels;
    int width, height;
    std::string text;
  };
  const std::string unknown = root_ + "map.xyz", bare = root_ + "map", folderless = root_ + "no/such/map.png";
  // The first two cases fail on the extension, the third on opening the file, the last three on
  // the pixels or the size. The huge case passes a buffer of only 12 bytes, so the size has to be
  // refused before any pixel is read.
  const Case cases[] = {
      {unknown, kRedThenBlue, 2, 2,
       "The image file '" + unknown + "' cannot be saved: no image type is known for the extension 'xyz'."},
      {bare, kRedThenBlue, 2, 2, "The image file '" + bare + "' cannot be saved: no image type is known for the extension ''."},
      {folderless, kRedThenBlue, 2, 2, "The image file '" + folderless + "' cannot be written."},
      {root_ + "null.png", nullptr, 2, 2,
       "The image file '" + root_ + "null.png' cannot be saved: an image of 2 x 2 pixels is not valid."},
      {root_ + "empty.png", kRedThenBlue, 0, 2,
       "The image file '" + root_ + "empty.png' cannot be saved: an image of 0 x 2 pixels is not valid."},
      {root_ + "huge.png", kRedThenBlue, 50000, 50000,
       "The image file '" + root_ + "huge.png' cannot be saved: an image of 50000 x 50000 pixels is not valid."},
  };
  for (const Case& c : cases) {
    // A script for each case lets the count below demand exactly one box per failure.
    QTV_OSScript script;
    EXPECT_FALSE(SaveMapToFile(c.path.c_str(), c.pixels, c.width, c.height, false)) << c.path;
    EXPECT_FALSE(fs::exists(c.path)) << c.path;
    const auto boxes = script.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.path;
    EXPECT_EQ(boxes[0].text, c.text);
  }
}

TEST_F(ImageSaver, GreyMaps) {
  const std::string path = root_ + "grey.png";
  EXPECT_FALSE(SaveGreyMapToFile(path.c_str(), nullptr, 2, 2));
  EXPECT_FALSE(fs::exists(path));

  // The first three values are the bottom row: column 0 must read 0 in image row 1 and 150, which
  // is grey[3], in image row 0.
  const unsigned char grey[] = {0, 50, 100, 150, 200, 250};  // 3 x 2, bottom row first
  ASSERT_TRUE(SaveGreyMapToFile(path.c_str(), grey, 3, 2));
  const wxImage image = Read(path);
  ASSERT_TRUE(image.IsOk());
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(image.GetRed(x, 1), grey[x]);
    EXPECT_EQ(image.GetGreen(x, 1), grey[x]);
    EXPECT_EQ(image.GetBlue(x, 0), grey[3 + x]);
  }
}

}  // namespace
