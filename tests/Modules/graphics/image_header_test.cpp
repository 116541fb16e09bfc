// Picture headers are read before the toolkit decodes anything: the kind from
// the bytes, damaged headers and sizes beyond the limit refused with the
// reason and the file's name, real pictures read under any name.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "graphics/QTV_ImageHeader.h"
#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_ImageSaver.h"
#include "qtv_os_script.h"

namespace fs = std::filesystem;

namespace {

std::string LE16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string LE32(uint32_t v) { return LE16(v & 0xFFFF) + LE16(v >> 16); }
std::string BE16(uint32_t v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string BE32(uint32_t v) { return BE16(v >> 16) + BE16(v & 0xFFFF); }
std::string Zeros(size_t n) { return std::string(n, '\0'); }

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);
// A PNG up to its IHDR chunk (CRC included, not checked here).
std::string PngHeader(uint32_t w, uint32_t h, int depth = 8, int colour = 2) {
  return kPngSignature + BE32(13) + "IHDR" + BE32(w) + BE32(h) + static_cast<char>(depth) +
         static_cast<char>(colour) + Zeros(3) + Zeros(4);
}
// A BMP file header and a 40-byte bitmap header.
std::string BmpHeader(int32_t w, int32_t h, int planes, int bpp, uint32_t compression = 0, uint32_t colours = 0) {
  return "BM" + LE32(0) + LE32(0) + LE32(54) + LE32(40) + LE32(static_cast<uint32_t>(w)) +
         LE32(static_cast<uint32_t>(h)) + LE16(planes) + LE16(bpp) + LE32(compression) + LE32(0) + LE32(0) +
         LE32(0) + LE32(colours) + LE32(0);
}
std::string PcxHeader(int xmax, int ymax, int lineBytes) {
  std::string b = std::string("\x0A\x05\x01\x08", 4) + LE16(0) + LE16(0) + LE16(xmax) + LE16(ymax);
  b += Zeros(65 - b.size());
  b += std::string("\x01", 1) + LE16(lineBytes);
  return b + Zeros(128 - b.size());
}
std::string TgaHeader(int type, int w, int h, int bpp) {
  return std::string(1, '\0') + std::string(1, '\0') + static_cast<char>(type) + Zeros(9) + LE16(w) + LE16(h) +
         static_cast<char>(bpp) + std::string(1, '\0');
}
std::string TiffHeader(uint32_t w, uint32_t h) {
  return std::string("II*\0", 4) + LE32(8) + LE16(2) + LE16(256) + LE16(4) + LE32(1) + LE32(w) + LE16(257) +
         LE16(4) + LE32(1) + LE32(h) + LE32(0);
}
std::string GifHeader(int screenW, int screenH, int frameW, int frameH) {
  return std::string("GIF89a") + LE16(screenW) + LE16(screenH) + std::string(3, '\0') + "\x2C" + LE16(0) + LE16(0) +
         LE16(frameW) + LE16(frameH) + std::string(1, '\0') + "\x02\x02\x44\x01" + std::string(1, '\0') + ";";
}
// An icon directory of one entry whose picture starts at `offset`.
std::string IcoHeader(uint32_t offset, const std::string& picture) {
  return std::string("\0\0\1\0", 4) + LE16(1) + std::string("\x10\x10\0\0", 4) + LE16(1) + LE16(32) +
         LE32(static_cast<uint32_t>(picture.size())) + LE32(offset) + picture;
}
std::string DibHeader(int32_t w, int32_t h) {
  return LE32(40) + LE32(static_cast<uint32_t>(w)) + LE32(static_cast<uint32_t>(h)) + LE16(1) + LE16(32) +
         Zeros(24);
}

// A real GIF of one colour (the toolkit writes no GIF without a palette):
// 3-bit LZW codes, a clear code before every two pixels so that the code
// size never grows.
std::string OneColourGif(int w, int h) {
  std::string bits;
  std::vector<int> codes;
  for (int i = 0; i < w * h; i += 2) {
    codes.push_back(4);  // clear
    codes.push_back(0);
    if (i + 1 < w * h) codes.push_back(0);
  }
  codes.push_back(5);  // end of information
  std::string data;
  uint32_t buffer = 0;
  int count = 0;
  for (int code : codes) {
    buffer |= static_cast<uint32_t>(code) << count;
    count += 3;
    while (count >= 8) {
      data += static_cast<char>(buffer & 0xFF);
      buffer >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data += static_cast<char>(buffer & 0xFF);
  std::string gif = "GIF89a" + LE16(w) + LE16(h) + std::string("\x80\0\0", 3) + std::string("\x0A\x14\x1E\0\0\0", 6) +
                    "\x2C" + LE16(0) + LE16(0) + LE16(w) + LE16(h) + std::string(1, '\0') + "\x02";
  for (size_t at = 0; at < data.size(); at += 255) {
    const std::string part = data.substr(at, 255);
    gif += static_cast<char>(part.size()) + part;
  }
  return gif + std::string(1, '\0') + ";";
}

class ImageHeader : public testing::Test {
 protected:
  void SetUp() override {
    QTV_InitImageHandlers();
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/image_header_test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern + "/";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = root_ + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Both loaders refuse the file, each with the one report "The image file
  // '<path>' cannot be loaded: <reason>", the reader with no pixels.
  static void ExpectBothLoadersRefuse(const std::string& path, const std::string& reason) {
    const std::string expected = "The image file '" + path + "' cannot be loaded: " + reason;
    {
      QTV_OSScript script;
      QTV_ImageFileData data;
      EXPECT_FALSE(QTV_ReadImageFile(path.c_str(), data));
      EXPECT_EQ(data.rgb, nullptr);
      const auto boxes = script.Boxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, expected);
    }
    QTV_OSScript script;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    EXPECT_FALSE(QTV_LoadImageFile(path.c_str(), &pixels, &width, &height, nullptr, false));
    const auto boxes = script.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, expected);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string root_;
};

// Every crafted header is refused by both loaders, with one report that
// names the file and the reason; nothing is decoded and nothing crashes.
TEST_F(ImageHeader, DamagedOrOversizedHeadersAreRefusedNamingTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;  // the report after "cannot be loaded: "
  };
  const std::string pnmZero = "P5\n3 2\n0\n" + std::string(6, '\x7F');
  const Case cases[] = {
      // The 45-byte picture that ended the program: maximum value 0, under a PNG name.
      {"maxval0.png", "P5\n# made to divide by zero\n4 2\n0\n" + std::string(8, '\x7F'),
       "its PNM header is damaged: the maximum value is 0; it must be 1 to 65535."},
      {"maxval0.ppm", "P3\n1 1\n0\n1 2 3\n", "its PNM header is damaged: the maximum value is 0; it must be 1 to 65535."},
      // The decoder keeps 16 bits of it: 65536 would become 0.
      {"maxval65536.pgm", "P6\n1 1\n65536\n" + std::string(3, '\1'),
       "its PNM header is damaged: the maximum value is 65536; it must be 1 to 65535."},
      {"comment.pnm", "P5\n3 2\n# the decoder would read this as the maximum value\n255\n" + std::string(6, '\1'),
       "its PNM header is damaged: the maximum value is not a number."},
      {"bitmap.pbm", "P4\n8 1\n\xFF", "its PNM header is damaged: type P4 is not read (P2, P3, P5 and P6 are)."},
      {"cut.pnm", "P5\n3 2", "its PNM header is cut short."},
      {"huge.pnm", "P6\n70000 70000\n255\n" + std::string(16, '\0'),
       "its PNM header gives 70000 x 70000 pixels, more than the 400000000 pixels in all allowed here."},
      {"long.pnm", "P5\n2000000 1\n255\n" + std::string(16, '\0'),
       "its PNM header gives 2000000 x 1 pixels, more than the 1048576 pixels a side allowed here."},
      // Wrong names for real headers, cut or damaged.
      {"cut.jpg", PngHeader(16, 16).substr(0, 20), "its PNG header is cut short."},
      {"zero.bmp", PngHeader(0, 16), "its PNG header is damaged: the size 0 x 16 is not valid."},
      {"depth.png", PngHeader(4, 4, 3, 2), "its PNG header is damaged: colour type 2 with 3 bits a sample is not valid."},
      {"huge.png", PngHeader(100000, 100000),
       "its PNG header gives 100000 x 100000 pixels, more than the 400000000 pixels in all allowed here."},
      {"cut.png", std::string("\xFF\xD8\xFF\xE0", 4) + BE16(16) + "JFIF", "its JPEG header is cut short."},
      {"noframe.jpg", std::string("\xFF\xD8\xFF\xDA", 4) + BE16(8) + Zeros(6),
       "its JPEG header is damaged: the picture data begins before its frame header."},
      {"zero.jpg", std::string("\xFF\xD8\xFF\xC0", 4) + BE16(17) + "\x08" + BE16(0) + BE16(8) + "\x03" + Zeros(9),
       "its JPEG header is damaged: the size 8 x 0 is not valid."},
      {"planes.bmp", BmpHeader(4, 4, 0, 24), "its BMP header is damaged: 0 planes are not valid (1 is)."},
      {"palette.bmp", BmpHeader(4, 4, 1, 8, 0, 100000), "its BMP header is damaged: a palette of 100000 colours is more than 256."},
      {"cut.bmp", BmpHeader(4, 4, 1, 24).substr(0, 30), "its BMP header is cut short."},
      {"huge.tif", TiffHeader(30000, 30000),
       "its TIFF header gives 30000 x 30000 pixels, more than the 400000000 pixels in all allowed here."},
      {"cut.tiff", TiffHeader(4, 4).substr(0, 20), "its TIFF header is cut short."},
      {"frame.gif", GifHeader(10, 10, 30000, 30000),
       "its GIF header gives 30000 x 30000 pixels, more than the 400000000 pixels in all allowed here."},
      {"lines.pcx", PcxHeader(99, 9, 10), "its PCX header is damaged: its lines of 10 bytes are shorter than its width of 100 pixels."},
      {"zero.tga", TgaHeader(2, 0, 5, 24), "its TGA header is damaged: the size 0 x 5 is not valid."},
      {"outside.ico", IcoHeader(5000, DibHeader(16, 32)), "its icon header is damaged: picture 1 lies outside the file."},
      {"entry.ico", IcoHeader(22, DibHeader(16, 0)), "its icon header is damaged: the size 16 x 0 is not valid."},
      {"values.xpm", "/* XPM */\nstatic char *x[] = {\n\"4 4 0 1\",\n};\n", "its XPM header is damaged: 0 colours are not valid."},
      {"nobody.iff", "FORM" + BE32(32) + "ILBM" + "BMHD" + BE32(20) + BE16(4) + BE16(4) + Zeros(16),
       "its IFF header is damaged: the picture body is missing."},
      {"frames.ani", "RIFF" + LE32(4 + 8 + 36) + "ACON" + "anih" + LE32(36) + LE32(36) + LE32(2) + LE32(2) + Zeros(24),
       "its animated cursor header is damaged: it holds no icon."},
      // Nothing a decoder takes.
      {"text.png", "just some text", "it is not an image of a known type, or it is damaged."},
      {"empty.jpg", "", "it is not an image of a known type, or it is damaged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBothLoadersRefuse(Write(c.name, c.bytes), c.reason);
  }
}

// A caller's own limit is told in the report; at the limit the picture reads.
TEST_F(ImageHeader, TheCallersLimitIsCheckedFromTheHeader) {
  wxImage image(40, 10);
  const std::string path = root_ + "wide.png";
  ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
  QTV_OSScript script;
  QTV_ImageFileData data;
  EXPECT_FALSE(QTV_ReadImageFile(path.c_str(), data, true, 39));
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(script.Boxes()[0].text, "The image file '" + path +
                                        "' cannot be loaded: its PNG header gives 40 x 10 pixels, more than the 39 "
                                        "pixels a side allowed here.");
  EXPECT_TRUE(QTV_ReadImageFile(path.c_str(), data, true, 40));
  EXPECT_EQ(data.width, 40);
}

// Every kind the toolkit writes is found from its bytes under a wrong name,
// with the size its header gives, and loads.
TEST_F(ImageHeader, RealPicturesLoadUnderAnyName) {
  struct Case {
    wxBitmapType type;
    const char* name;  // deliberately not the kind's own extension
    QTV_ImageKind kind;
  };
  const Case cases[] = {
      {wxBITMAP_TYPE_PNG, "png.jpg", QTV_ImageKind::PNG},   {wxBITMAP_TYPE_JPEG, "jpeg.png", QTV_ImageKind::JPEG},
      {wxBITMAP_TYPE_BMP, "bmp.tga", QTV_ImageKind::BMP},   {wxBITMAP_TYPE_TIFF, "tiff.bmp", QTV_ImageKind::TIFF},
      {wxBITMAP_TYPE_TGA, "tga.dat", QTV_ImageKind::TGA},   {wxBITMAP_TYPE_PNM, "pnm.png", QTV_ImageKind::PNM},
      {wxBITMAP_TYPE_XPM, "xpm.txt", QTV_ImageKind::XPM},   {wxBITMAP_TYPE_PCX, "pcx.png", QTV_ImageKind::PCX},
      {wxBITMAP_TYPE_ICO, "ico.png", QTV_ImageKind::ICO},   {wxBITMAP_TYPE_CUR, "cur.png", QTV_ImageKind::CUR},
      {wxBITMAP_TYPE_GIF, "gif.png", QTV_ImageKind::GIF},
  };
  wxImage image(24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) image.SetRGB(x, y, static_cast<unsigned char>(x * 10), static_cast<unsigned char>(y * 15), 40);
  for (const Case& c : cases) {
    const std::string path = root_ + c.name;
    if (c.type == wxBITMAP_TYPE_GIF)
      Write(c.name, OneColourGif(24, 16));
    else
      ASSERT_TRUE(image.Copy().SaveFile(wxString::FromUTF8(path.c_str()), c.type)) << c.name;
    QTV_ImageHeader header;
    ASSERT_EQ(QTV_ReadImageHeader(path.c_str(), header), QTV_ImageHeaderResult::Ok) << c.name << ": " << header.detail;
    EXPECT_EQ(header.kind, c.kind) << c.name;
    EXPECT_EQ(header.width, 24) << c.name;
    EXPECT_EQ(header.height, 16) << c.name;

    QTV_OSScript script;
    QTV_ImageFileData data;
    ASSERT_TRUE(QTV_ReadImageFile(path.c_str(), data)) << c.name;
    EXPECT_EQ(data.width, 24) << c.name;
    EXPECT_EQ(data.height, 16) << c.name;
    EXPECT_TRUE(script.Boxes().empty()) << c.name;
  }
}

// Every prefix of real headers, and single-byte changes of them, are read
// without a read past the end; the loaders refuse or read each cleanly.
TEST_F(ImageHeader, PrefixesAndDamageOfRealHeadersAreReadSafely) {
  wxImage image(5, 3);
  image.SetRGB(wxRect(0, 0, 5, 3), 9, 8, 7);
  for (wxBitmapType type : {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_TIFF,
                            wxBITMAP_TYPE_TGA, wxBITMAP_TYPE_PNM, wxBITMAP_TYPE_PCX, wxBITMAP_TYPE_ICO,
                            wxBITMAP_TYPE_XPM, wxBITMAP_TYPE_GIF}) {
    const std::string path = root_ + "whole";
    if (type == wxBITMAP_TYPE_GIF)
      Write("whole", OneColourGif(5, 3));
    else
      ASSERT_TRUE(image.Copy().SaveFile(wxString::FromUTF8(path.c_str()), type)) << type;
    const std::string bytes = Read(path);
    const size_t reach = std::min<size_t>(bytes.size(), 160);
    QTV_ImageHeader header;
    for (size_t n = 0; n < bytes.size(); ++n) {
      const std::string prefix = bytes.substr(0, n);
      // Exactly-sized copies, so that an address checker sees any read past the end.
      const std::vector<char> exact(prefix.begin(), prefix.end());
      const auto result = QTV_ReadImageHeader(exact.data(), exact.size(), header);
      if (result == QTV_ImageHeaderResult::Ok) {
        EXPECT_LE(header.width * header.height, 15) << type << " " << n;
      }
    }
    QTV_OSScript script;
    for (size_t n = 0; n < reach; n += 7) {
      const std::string cut = Write("cut", bytes.substr(0, n));
      QTV_ImageFileData data;
      if (QTV_ReadImageFile(cut.c_str(), data)) {
        EXPECT_EQ(data.width * data.height, 15) << type << " " << n;
      }
    }
    for (size_t at = 0; at < reach; ++at) {
      for (char value : {'\0', '\xFF', '\x7F'}) {
        std::string damaged = bytes;
        damaged[at] = value;
        const std::vector<char> exact(damaged.begin(), damaged.end());
        QTV_ReadImageHeader(exact.data(), exact.size(), header);
      }
    }
  }
}

}  // namespace

namespace {

// A 3 x 2 XPM of two colours, with comments between its lines as the
// toolkit's and other writers' files have them.
const std::string kXpmHead = "/* XPM */\nstatic const char *picture[] = {\n/* columns rows colors chars-per-pixel */\n";
const std::string kXpmValues = "\"3 2 2 1 \",\n";
const std::string kXpmColours = "\"a c #FF0000\",\n\"b c None\",\n/* pixels */\n";
const std::string kXpmPixels = "\"aba\",\n\"bab\"\n";
const std::string kXpmTail = "};\n";
const std::string kXpm = kXpmHead + kXpmValues + kXpmColours + kXpmPixels + kXpmTail;

}  // namespace

// The toolkit's XPM decoder runs past its buffer on a line or comment that
// never closes and reads lines by the counts of the values line: a cut-off or
// lying XPM is refused by both loaders, naming the file and what is wrong,
// before the toolkit sees it; a whole one still reads.
TEST_F(ImageHeader, CutOffAndLyingXpmFilesAreRefusedNamingTheFile) {
  const std::string damaged = "its XPM header is damaged: ";
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;  // the report after "cannot be loaded: "
  };
  const size_t inPixels = kXpm.find("\"bab") + 2;
  const size_t afterLast = kXpm.find("\"\n};") + 1;
  const Case cases[] = {
      {"in-values.xpm", kXpmHead + "\"3 2", "its XPM header is cut short."},
      {"in-pixels.xpm", kXpm.substr(0, inPixels), damaged + "the file ends inside a quoted line."},
      {"after-quote.xpm", kXpm.substr(0, afterLast),
       damaged + "the file ends at a closing quote, without the end of its list of lines."},
      {"in-comment.xpm", kXpmHead + kXpmValues + "\"a c #FF0000\",\n/* pix", damaged + "the file ends inside a comment."},
      {"end-comment.xpm", kXpmHead + kXpmValues + kXpmColours + kXpmPixels + "/* end */",
       damaged + "the file ends with a comment, without the end of its list of lines."},
      {"apostrophe.xpm", kXpmHead + kXpmValues + kXpmColours + kXpmPixels + "}; /* it's */ '\n",
       damaged + "the file ends inside a quoted character."},
      {"colours.xpm", kXpmHead + "\"3 2 9 1\",\n" + kXpmColours + kXpmPixels + kXpmTail,
       damaged + "its values give 9 colours and 2 rows of pixels, 12 lines, but the file holds 5."},
      {"rows.xpm", kXpmHead + "\"3 40 2 1\",\n" + kXpmColours + kXpmPixels + kXpmTail,
       damaged + "its values give 2 colours and 40 rows of pixels, 43 lines, but the file holds 5."},
      {"width.xpm", kXpmHead + "\"30 2 2 1\",\n" + kXpmColours + kXpmPixels + kXpmTail,
       damaged + "its line 4 holds 3 characters, fewer than the 30 of a row of 30 pixels."},
      {"code.xpm", kXpmHead + "\"1 2 2 9\",\n" + kXpmColours + kXpmPixels + kXpmTail,
       damaged + "its colour line 2 is too short."},
      {"nocolour.xpm", kXpmHead + kXpmValues + "\"a   #FF0000\",\n\"b c None\",\n" + kXpmPixels + kXpmTail,
       damaged + "its colour line 2 gives no colour."},
      {"twice.xpm", kXpmHead + kXpmValues + "\"a c #FF0000\",\n\"a c None\",\n" + kXpmPixels + kXpmTail,
       damaged + "its colour line 3 repeats the code of an earlier colour."},
      {"unknown.xpm", kXpmHead + kXpmValues + kXpmColours + "\"aba\",\n\"bzb\"\n" + kXpmTail,
       damaged + "its line 5 holds a pixel whose code the colour table does not give."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBothLoadersRefuse(Write(c.name, c.bytes), c.reason);
  }

  // The whole file, and the same with codes of two characters and a
  // commented line break inside the list, read with their colours.
  const std::string wide = kXpmHead + "\"3 2 2 2\",\n\"aa c #FF0000\",\n\"b. c None\",\n/* a\n\"x\" */\n" +
                           "\"aab.aa\",\n\"b.aab.\"\n" + kXpmTail;
  for (const std::string& bytes : {kXpm, wide}) {
    const std::string path = Write("whole.xpm", bytes);
    QTV_OSScript script;
    QTV_ImageFileData data;
    ASSERT_TRUE(QTV_ReadImageFile(path.c_str(), data)) << bytes;
    EXPECT_TRUE(script.Boxes().empty()) << bytes;
    ASSERT_EQ(data.width, 3);
    ASSERT_EQ(data.height, 2);
    // Rows bottom up: the middle of the lower row and the start of the upper
    // one are the red of "a"; "b" is the mask colour.
    for (int at : {3, 9}) {
      EXPECT_EQ(data.rgb[at], 255) << at;
      EXPECT_EQ(data.rgb[at + 1], 0) << at;
      EXPECT_EQ(data.rgb[at + 2], 0) << at;
    }
    EXPECT_TRUE(data.hasMaskColour);
  }
}
