// The image map's picture files: loading, grey loading and saving through the
// toolkit's image handlers, in a private folder of the test's temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "maps/QTV_ImageMap.h"
#include "qtv_os_script.h"
#include "qtv_process_scope.h"

namespace {

// Gives each test a folder of its own and a list of the files to delete. TearDown removes only
// what Path handed out, and rmdir takes only an empty folder, so a test that writes a file under a
// name not obtained from Path leaves the folder behind.
class ImageMapFiles : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps test processes running side by side apart. An unset or empty TMPDIR
    // falls back to /tmp, and the closing slash lets Path simply append a name.
    folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/map-files-" + std::to_string(getpid()) + "/";
    mkdir(folder_.c_str(), 0700);
  }
  void TearDown() override {
    // Files go before the folder. A name that was registered but never written just makes remove
    // fail, which is harmless here.
    for (const std::string& file : files_) std::remove(file.c_str());
    rmdir(folder_.c_str());
  }
  // Registers the name before the file exists and returns a copy, so later growth of files_ cannot
  // disturb a path a test still holds.
  std::string Path(const char* name) {
    files_.push_back(folder_ + name);
    return files_.back();
  }
  // A map whose pixel bytes follow a pattern that no row or column repeats.
  static void Pattern(QTV_ImageMap& map, int32_t width, int32_t height, int32_t depth) {
    // The dimensions come first because they create the buffer that GetPixels returns. Values wrap
    // at 256: byte 7 is 7 * 37 + 1 = 260, stored as 4.
    map.SetDimensions(width, height, depth);
    uint8_t* p = map.GetPixels();
    for (uint64_t i = 0; i < map.GetByteCount(); ++i) p[i] = static_cast<uint8_t>(i * 37 + i / 7);
  }
  static std::vector<uint8_t> Bytes(QTV_ImageMap& map) {
    const uint8_t* p = map.GetPixels();
    return p ? std::vector<uint8_t>(p, p + map.GetByteCount()) : std::vector<uint8_t>();
  }

  QTV_ProcessStateScope processState_;
  QTV_OSScript script_;
  std::string folder_;
  std::vector<std::string> files_;
};

}  // namespace

TEST_F(ImageMapFiles, LosslessRoundTripsAreByteIdentical) {
  struct Case {
    const char* name;
    int32_t depth;
  };
  // Seven RGB pixels make a 21-byte row, which a BMP file pads to 24. Padding or a wrong row order
  // carried into the map would therefore show up in the byte comparison.
  for (const Case& c : {Case{"rgb.png", 3}, Case{"rgba.png", 4}, Case{"rgb.bmp", 3}}) {
    QTV_ImageMap map, back;
    Pattern(map, 7, 5, c.depth);
    const std::string path = Path(c.name);
    ASSERT_TRUE(map.SaveToFile(path.c_str())) << c.name;
    ASSERT_TRUE(back.LoadFromFile(path.c_str())) << c.name;
    EXPECT_EQ(back.GetWidth(), 7);
    EXPECT_EQ(back.GetHeight(), 5);
    EXPECT_EQ(back.GetBytesPerPixel(), c.depth) << c.name;
    EXPECT_EQ(Bytes(back), Bytes(map)) << c.name;
  }
}

TEST_F(ImageMapFiles, JpegLoadsAsRGBWithTheTopRowLast) {
  QTV_ImageMap map;
  map.SetDimensions(16, 16, 3);
  map.ClearToColorBytes(0, 0, 0, 255);
  uint8_t* p = map.GetPixels();
  // Rows are stored bottom first, so the top four are rows 12 to 15: 192 bytes from offset 576 of
  // 768.
  std::memset(p + 12 * 16 * 3, 255, 4 * 16 * 3);  // the top four rows white
  const std::string path = Path("top.jpg");
  ASSERT_TRUE(map.SaveToFile(path.c_str()));
  QTV_ImageMap back;
  ASSERT_TRUE(back.LoadFromFile(path.c_str()));
  EXPECT_EQ(back.GetBytesPerPixel(), 3);
  const uint8_t* top = back.GetPixels() + 15 * 16 * 3;  // the file's top-left pixel
  const uint8_t* bottom = back.GetPixels();
  // JPEG is lossy, so white and black are tested by brightness instead of equality: a sum over 600
  // of 765 for white, under 180 for black.
  EXPECT_GT(top[0] + top[1] + top[2], 3 * 200);
  EXPECT_LT(bottom[0] + bottom[1] + bottom[2], 3 * 60);
}

TEST_F(ImageMapFiles, GreyMapsSaveAsGreyAndLoadAsGrey) {
  QTV_ImageMap grey;
  Pattern(grey, 5, 3, 1);
  const std::string path = Path("grey.png");
  ASSERT_TRUE(grey.SaveToFile(path.c_str()));
  QTV_ImageMap rgb;
  ASSERT_TRUE(rgb.LoadFromFile(path.c_str()));
  ASSERT_EQ(rgb.GetBytesPerPixel(), 3);
  const uint8_t* p = rgb.GetPixels();
  // Only the middle byte of each RGB pixel is compared with the grey value, for all 5 * 3 = 15
  // pixels.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(p[i * 3 + 1], grey.GetPixels()[i]) << i;
  QTV_ImageMap back;
  ASSERT_TRUE(back.LoadFromFileAsGrey(path.c_str()));
  EXPECT_EQ(back.GetBytesPerPixel(), 1);
  EXPECT_EQ(Bytes(back), Bytes(grey));

  // (R + G + B) / 3 truncated; alpha is ignored.
  QTV_ImageMap colour;
  colour.SetDimensions(1, 1, 4);
  // 61 / 3 gives 20. Alpha is 0, so a loader that weighted the colour by alpha would return 0
  // instead.
  colour.ClearToColorBytes(10, 20, 31, 0);
  const std::string rgba = Path("colour.png");
  ASSERT_TRUE(colour.SaveToFile(rgba.c_str()));
  ASSERT_TRUE(back.LoadFromFileAsGrey(rgba.c_str()));
  EXPECT_EQ(Bytes(back), std::vector<uint8_t>{20});
}

TEST_F(ImageMapFiles, LoadingAnEqualPictureSendsNoChangeNotice) {
  QTV_ImageMap map;
  Pattern(map, 4, 4, 3);
  const std::string path = Path("same.png");
  ASSERT_TRUE(map.SaveToFile(path.c_str()));
  // Read after the save, so that only the load can move the counter. PNG is lossless, so the file
  // decodes to the bytes the map already holds.
  const int32_t before = map.GetChangeCounter();
  ASSERT_TRUE(map.LoadFromFile(path.c_str()));
  EXPECT_EQ(map.GetChangeCounter(), before);
}

TEST_F(ImageMapFiles, UnreadablePicturesLeaveTheMapAlone) {
  QTV_ImageMap map;
  Pattern(map, 2, 2, 3);
  const std::vector<uint8_t> before = Bytes(map);
  const std::string garbage = Path("garbage.png");
  FILE* f = std::fopen(garbage.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The file starts with the PNG signature but continues with plain text, so recognising the type
  // is not enough to load it.
  std::fputs("\x89PNG\r\n\x1a\nnot really", f);
  std::fclose(f);
  for (const std::string& path : {Path("missing.png"), garbage}) {
    EXPECT_FALSE(map.LoadFromFile(path.c_str())) << path;
    EXPECT_FALSE(map.LoadFromFileAsGrey(path.c_str())) << path;
    EXPECT_EQ(map.GetBytesPerPixel(), 3);
    EXPECT_EQ(Bytes(map), before);
  }
  // Two paths through two loaders make four boxes. The count is taken before the failing saves
  // below.
  EXPECT_EQ(script_.Boxes().size(), 4u);  // each failure names the file in a box

  QTV_ImageMap empty;
  EXPECT_FALSE(empty.SaveToFile(Path("empty.png").c_str()));
  // This map does hold pixels, so the refusal comes from the file type and not from an empty map
  // as in the line before.
  EXPECT_FALSE(map.SaveToFile(Path("no-type.qqq").c_str()));
}
