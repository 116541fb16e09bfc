// Brush sets of outside painting programs: the three readers on hand-made
// byte streams, and the import's folder, dialog, warnings and clean-up on
// small ABR files built here.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_String.h"
#include "brushes/QTV_AbrBrushSet.h"
#include "import/QTV_ImportSteps.h"
#include "managers/QTV_IOManagerInterface.h"
#include "platform/QTV_OS.h"
#include "qtv_process_scope.h"
#include "qtv_test_managers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An open stream over the bytes, closed when it goes.
class Stream {
 public:
  // The copy keeps the bytes alive for as long as the stream is open: the stream reads straight
  // from bytes_, so the vector must not grow or shrink after the constructor.
  explicit Stream(const Bytes& bytes) : bytes_(bytes) {
    bytes_.push_back(0);  // fmemopen refuses an empty buffer
    // The length comes from the argument and not from the padded copy, so the extra zero lies
    // outside the stream and a reader meets the end where the caller's bytes end.
    file_ = fmemopen(bytes_.data(), bytes.size(), "rb");
    if (bytes.empty()) std::fgetc(file_);  // an empty stream: at its end
  }
  ~Stream() { std::fclose(file_); }
  FILE* get() const { return file_; }
  // How many bytes a reader has consumed, for the checks that it stops at the right place.
  long Position() const { return std::ftell(file_); }

 private:
  Bytes bytes_;
  FILE* file_;
};

// Turns the reader's outcome into text: an empty string for success, otherwise the message.
// `value` is assigned only when nothing was thrown, and any other kind of exception passes through
// and fails the test.
std::string ErrorOf7Bit(const Bytes& bytes, int32_t& value) {
  Stream stream(bytes);
  try {
    value = QTV_Read7BitEncodedInt(stream.get());
  } catch (const QTV_AbrReadError& error) {
    return error.what();
  }
  return "";
}

TEST(AbrReaders, SevenBitEncodedIntegers) {
  struct Case {
    Bytes bytes;
    int32_t value;
    const char* error;
  };
  // Each byte gives seven bits, lowest group first, and its top bit says that another follows. So
  // FF 01 is 127 + (1 << 7) = 255. Four bytes of FF fill bits 0 to 27 and the fifth supplies the
  // rest: 07 ends at 0x7FFFFFFF, while 0F sets the sign bit too and gives -1.
  const Case cases[] = {
      {{0x00}, 0, ""},
      {{0x7F}, 127, ""},
      {{0x80, 0x01}, 128, ""},
      {{0xFF, 0x01}, 255, ""},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x07}, 0x7FFFFFFF, ""},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, -1, ""},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, -1, ""},  // bits beyond bit 31 are lost
      {{0x80, 0x80, 0x80, 0x80, 0x80}, 0, "Invalid 7-bit encoded integer in stream."},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, "Invalid 7-bit encoded integer in stream."},
      {{}, 0, "end of stream"},
      {{0x80}, 0, "end of stream"},
  };
  for (const Case& test : cases) {
    int32_t value = 0;
    EXPECT_EQ(ErrorOf7Bit(test.bytes, value), test.error) << test.bytes.size() << " bytes";
    // A failing case leaves the initial 0 in place, so the value says something only when no error
    // is expected.
    if (!*test.error) {
      EXPECT_EQ(value, test.value) << test.bytes.size() << " bytes";
    }
  }
  // At most five bytes are read.
  Stream stream({0x80, 0x80, 0x80, 0x80, 0x80, 0x01});
  EXPECT_THROW(QTV_Read7BitEncodedInt(stream.get()), QTV_AbrReadError);
  // The fifth byte still asks for another one, which is the error; the 01 after it must stay
  // unread.
  EXPECT_EQ(stream.Position(), 5);
}

TEST(AbrReaders, BigEndianIntegers) {
  struct Case {
    Bytes bytes;
    int32_t value;
  };
  // The highest byte comes first: 0, 0, 1, 2 is 1 * 256 + 2 = 258. Unlike the 7-bit reader, this
  // one answers a short or empty stream with 0 and throws nothing.
  const Case cases[] = {{{0, 0, 1, 2}, 258}, {{0xFF, 0xFF, 0xFF, 0xFE}, -2}, {{0x12, 0x34, 0x56, 0x78}, 0x12345678},
                        {{1, 2}, 0},         {{}, 0}};
  for (const Case& test : cases) {
    Stream stream(test.bytes);
    EXPECT_EQ(QTV_ReadBigEndianInt32(stream.get()), test.value) << test.bytes.size() << " bytes";
  }
}

TEST(AbrReaders, PackBitsRowsStayInsideTheirBuffer) {
  struct Case {
    const char* what;
    int32_t rows, width;
    Bytes bytes;
    Bytes expected;     // rows x width bytes
    const char* error;  // empty: none
  };
  const char* scanLine =
      "Negative or zero value for scanLineLength detected. May be an issue with BigEndian conversion";
  // A table of 16-bit row lengths, highest byte first, precedes the rows. In a row a header n is a
  // signed byte: 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats the next byte 1 - n
  // times, and -128 does nothing. So FE (-2) gives three 'x', F0 (-16) gives 17 'z' of which a row
  // of 2 keeps two, and 81 (-127) gives 128 'w' of which three are kept. The length 80 00 reads as
  // -32768.
  const Case cases[] = {
      {"a literal run", 1, 3, {0, 4, 0x02, 'a', 'b', 'c'}, {'a', 'b', 'c'}, ""},
      {"a repeat run", 1, 3, {0, 2, 0xFE, 'x'}, {'x', 'x', 'x'}, ""},
      {"-128 consumes one byte", 1, 2, {0, 3, 0x80, 0x00, 'q'}, {'q', 0}, ""},
      {"two rows, each in its own row", 2, 2, {0, 2, 0, 2, 0xFF, 'a', 0xFF, 'b'}, {'a', 'a', 'b', 'b'}, ""},
      {"a run beyond the row is dropped", 2, 2, {0, 2, 0, 2, 0xF0, 'z', 0xFF, 'b'}, {'z', 'z', 'b', 'b'}, ""},
      {"a literal beyond the row is dropped", 1, 2, {0, 5, 0x03, 1, 2, 3, 4}, {1, 2}, ""},
      {"a run beyond the last row", 1, 3, {0, 2, 0x81, 'w'}, {'w', 'w', 'w'}, ""},
      {"a cut row writes zeros", 1, 3, {0, 4, 0x02, 'a'}, {'a', 0, 0}, ""},
      {"a zero row length", 1, 2, {0, 0}, {0, 0}, scanLine},
      {"a negative row length", 1, 2, {0x80, 0x00, 0x00, 'a'}, {0, 0}, scanLine},
      {"a missing table", 2, 2, {}, {0, 0, 0, 0}, scanLine},
  };
  for (const Case& test : cases) {
    // Guard bytes after the rows must stay as they are.
    const size_t size = static_cast<size_t>(test.rows) * test.width;
    // The rows start as zeros, which is what the cases with a refused row length expect to find
    // afterwards.
    Bytes out(size + 16, 0);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(size), out.end(), 0xEE);
    Stream stream(test.bytes);
    std::string error;
    try {
      QTV_ReadPackBitsRows(stream.get(), out.data(), test.rows, test.width);
    } catch (const QTV_AbrReadError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, test.error) << test.what;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)), test.expected) << test.what;
    // ASSERT ends the test at the first changed guard byte; later cases mean little once memory
    // outside the rows was written.
    for (size_t i = size; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << test.what << " wrote past the buffer";
  }
  // The -128 header is one byte: the next header follows it at once.
  Stream stream({0, 2, 0x80, 0x80, 0x55});
  uint8_t one = 0;
  QTV_ReadPackBitsRows(stream.get(), &one, 1, 1);
  // Two bytes of table and two headers of -128 make 4. The row declares a length of 2, so the 55
  // behind it is not touched.
  EXPECT_EQ(stream.Position(), 4);
}

// ---- The import ----

// ABR bytes built by hand: version 6, sub-version 1 or 2, one sampled-brush
// section.
struct AbrWriter {
  Bytes bytes;
  void U8(uint8_t v) { bytes.push_back(v); }
  // Highest byte first, as the readers expect: 258 is written as 01 02. Bits above the sixteenth
  // are dropped by the casts.
  void U16(uint32_t v) {
    U8(static_cast<uint8_t>(v >> 8));
    U8(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Text(const char* t) {
    while (*t) U8(static_cast<uint8_t>(*t++));
  }

  // One sample of w x h pixels of `depth` bits; packed rows give each row
  // as one repeat run of its row number + 1 (row lengths from rowLength).
  static Bytes Sample(int32_t subVersion, int32_t w, int32_t h, int32_t depth, bool packed, int32_t rowLength = 2) {
    AbrWriter s;
    s.U8(3);
    s.Text("abc");
    // Any sub-version but 1 gets the long filler. The samples for sub-versions 0 and 3 are thus
    // laid out like those of 2, and the number in the file's head is all that sets them apart.
    for (int32_t i = 0; i < (subVersion == 1 ? 10 : 264); ++i) s.U8(0);
    s.U32(0);  // top
    s.U32(0);  // left
    // The rectangle is top, left, bottom, right; with the first two at 0, bottom equals the height
    // and right the width.
    s.U32(static_cast<uint32_t>(h));
    s.U32(static_cast<uint32_t>(w));
    s.U16(static_cast<uint32_t>(depth));
    s.U8(packed ? 1 : 0);
    const int32_t rowBytes = w * depth / 8;
    if (packed) {
      // A packed row below is always two bytes, a header and a value, so 2 is the true length.
      // Another rowLength changes the table alone, which is how a test gets a zero length in front
      // of intact data.
      for (int32_t y = 0; y < h; ++y) s.U16(static_cast<uint32_t>(rowLength));
      for (int32_t y = 0; y < h; ++y) {
        // A row of 4 bytes gets the header 1 - 4 = -3 (FD), which repeats the next byte four
        // times. One run covers a row of 1 to 128 bytes; wider rows would need several.
        s.U8(static_cast<uint8_t>(1 - rowBytes));
        s.U8(static_cast<uint8_t>(40 * (y + 1)));
      }
    } else {
      for (int32_t i = 0; i < rowBytes * h; ++i) s.U8(static_cast<uint8_t>(200));
    }
    return s.bytes;
  }
  // Each record is the sample's length, its body and zeros up to a multiple of 4. The length
  // leaves the zeros out, but the section's length counts them. A raw 3 x 2 sample of sub-version
  // 2 has 287 + 6 = 293 bytes; with its length field that is 297, padded to 300.
  static Bytes Set(int32_t subVersion, const std::vector<Bytes>& samples) {
    AbrWriter a;
    a.U16(6);
    a.U16(static_cast<uint32_t>(subVersion));
    a.Text("8BIMsamp");
    Bytes section;
    for (const Bytes& sample : samples) {
      AbrWriter record;
      record.U32(static_cast<uint32_t>(sample.size()));
      record.bytes.insert(record.bytes.end(), sample.begin(), sample.end());
      while (record.bytes.size() % 4) record.U8(0);
      section.insert(section.end(), record.bytes.begin(), record.bytes.end());
    }
    a.U32(static_cast<uint32_t>(section.size()));
    a.bytes.insert(a.bytes.end(), section.begin(), section.end());
    return a.bytes;
  }
};

// The brush shape loader's stand-in: what it was handed, whether the file
// was there, and the error mode while the import ran.
class RecordingIO : public QTV_IOManagerInterface {
 public:
  bool LoadBrushShape(const char* path) override {
    loaded.push_back(path ? path : "");
    // This has to be looked up during the call, because the import's folder is gone once the
    // import returns.
    loadedFileExisted = std::filesystem::is_regular_file(path);
    // Setting the mode is what returns the former one, so it is read by a set and then put back at
    // once.
    throwModeDuringImport = QTV_SetErrorThrowMode(false);
    QTV_SetErrorThrowMode(throwModeDuringImport);
    return true;
  }
  std::string GetImageFileDialogDescription() override { return "All Image Files|*.png;|PNG Files|*.png"; }
  std::vector<std::string> loaded;
  // Both flags start at the opposite of what a good import leaves, so a load that never happened
  // cannot pass the checks.
  bool loadedFileExisted = false;
  bool throwModeDuringImport = true;
};

class AbrImportTest : public testing::Test {
 protected:
  // The handlers carry no state of their own and reach the running test through the static
  // pointers. Each test has a new fixture object, so the pointers are set again here, before any
  // import can call a handler.
  void SetUp() override {
    warnings_ = &warnings;
    QTV_OS::SetWarningHandler([](const QTV_String& t) { warnings_->push_back(t.c_str()); });
    QTV_OS::SetFileDialogHandler(&OnDialog);
    dialogs_ = &dialogs;
    pick_ = &pick;
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps test processes that run side by side out of each other's folder.
    folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("abr_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = (folder / name).string();
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the path is returned. Writing to the same name again replaces the old content.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The import folders left under the program's temporary folder.
  static std::vector<std::string> LeftOverFolders() {
    QTV_String temp;
    std::vector<std::string> found;
    if (!QTV_OS::GetTempFolder(temp)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(temp.c_str()))
      if (entry.path().filename().string().rfind("abr_", 0) == 0) found.push_back(entry.path().string());
    return found;
  }

  struct Dialog {
    std::string folder;
    std::vector<std::string> pictures;  // the files in it, sorted
  };
  // Lists the folder the dialog opens on and picks the named file there.
  static bool OnDialog(const QTV_FileDialogRequest& request, QTV_String& outPath) {
    // The pictures are listed while the dialog is open, since the import removes them later; they
    // are sorted because a directory is walked in no fixed order.
    Dialog dialog{request.folder, {}};
    for (const auto& entry : std::filesystem::directory_iterator(request.folder))
      dialog.pictures.push_back(entry.path().filename().string());
    std::sort(dialog.pictures.begin(), dialog.pictures.end());
    dialogs_->push_back(dialog);
    // No pick stands for a dialog closed by the user.
    if (!*pick_) return false;
    // The name is appended without a separator, so the requested folder must already end in one.
    outPath = (std::string(request.folder) + **pick_).c_str();
    return true;
  }

  // The order of these members matters: processState_ is built first and destroyed last, around
  // everything else, and io must exist before ioSlot takes its address and outlive it.
  QTV_ProcessStateScope processState_;
  RecordingIO io;
  StandaloneManager ioSlot{QTV_Managers::eIO, &io};
  std::vector<std::string> warnings;
  std::vector<Dialog> dialogs;
  std::optional<std::string> pick;
  std::filesystem::path folder;
  static inline std::vector<std::string>* warnings_ = nullptr;
  static inline std::vector<Dialog>* dialogs_ = nullptr;
  static inline std::optional<std::string>* pick_ = nullptr;
};

constexpr const char* kNoShapes =
    "This ABR file does not have any supported brush shapes. Only bitmap shapes from ABR files v6.1 and v6.2 are "
    "supported";

TEST_F(AbrImportTest, OtherVersionsAndSetsWithoutSamplesHaveNoShapes) {
  const Bytes other[] = {{0x00, 0x01, 0x00, 0x02}, {0x00, 0x02}, {0x00, 0x0A, 1, 2, 3}, {0x00}, {},
                         {0x00, 0x06, 0x00, 0x01, '8', 'B', 'I', 'M', 'p', 'a', 't', 't'}};
  for (const Bytes& bytes : other) {
    warnings.clear();
    // A readable file without usable shapes still counts as handled: the result is true, with
    // exactly one warning.
    EXPECT_TRUE(QTV_ImportAbrBrushSet(Write("other.abr", bytes).c_str())) << bytes.size();
    EXPECT_EQ(warnings, std::vector<std::string>{kNoShapes}) << bytes.size();
  }
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(io.loaded.empty());
  EXPECT_TRUE(LeftOverFolders().empty());

  // A file that cannot be opened: false, no message.
  warnings.clear();
  EXPECT_FALSE(QTV_ImportAbrBrushSet((folder / "missing.abr").c_str()));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(AbrImportTest, ThePickedPictureIsLoadedAndEveryImportShowsOnlyItsOwnPictures) {
  // Sub-version 2: a raw 8-bit sample, a 16-bit one (counted, no picture), a
  // packed 8-bit one.
  const Bytes first = AbrWriter::Set(2, {AbrWriter::Sample(2, 3, 2, 8, false), AbrWriter::Sample(2, 2, 2, 16, false),
                                         AbrWriter::Sample(2, 4, 3, 8, true)});
  pick = "Brush_2.png";
  EXPECT_TRUE(QTV_ImportAbrBrushSet(Write("first.abr", first).c_str())) << ::testing::PrintToString(warnings);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  ASSERT_EQ(dialogs.size(), 1u);
  // The number in a name is the sample's position in the set, so the 16-bit sample uses up 1 and
  // leaves a gap.
  EXPECT_EQ(dialogs[0].pictures, (std::vector<std::string>{"Brush_0.png", "Brush_2.png"}));
  ASSERT_EQ(io.loaded.size(), 1u);
  EXPECT_EQ(io.loaded[0], dialogs[0].folder + "Brush_2.png");
  EXPECT_TRUE(io.loadedFileExisted);
  EXPECT_FALSE(io.throwModeDuringImport);  // errors elsewhere are still reported while it runs
  EXPECT_FALSE(std::filesystem::exists(dialogs[0].folder));

  // Sub-version 1, one sample: the second dialog never sees the first set's pictures.
  const Bytes second = AbrWriter::Set(1, {AbrWriter::Sample(1, 5, 5, 8, true)});
  pick = std::nullopt;  // closed without a pick
  EXPECT_FALSE(QTV_ImportAbrBrushSet(Write("second.abr", second).c_str()));
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].pictures, std::vector<std::string>{"Brush_0.png"});
  EXPECT_NE(dialogs[1].folder, dialogs[0].folder);
  // Still the one load of the first import: closing the dialog loads nothing.
  EXPECT_EQ(io.loaded.size(), 1u);
  EXPECT_TRUE(LeftOverFolders().empty());

  // Only 16-bit samples: the dialog opens on a folder without pictures.
  pick = std::nullopt;
  EXPECT_FALSE(QTV_ImportAbrBrushSet(Write("deep.abr", AbrWriter::Set(2, {AbrWriter::Sample(2, 2, 2, 16, true, 2)})).c_str()));
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_TRUE(dialogs[2].pictures.empty());
}

TEST_F(AbrImportTest, AReadingErrorIsWarnedAndLeavesNoPicture) {
  const std::string scanLine =
      "Error in ABR import : Negative or zero value for scanLineLength detected. May be an issue with BigEndian "
      "conversion";
  struct Case {
    const char* what;
    Bytes bytes;
    std::string warning;
  };
  Bytes cut = AbrWriter::Set(2, {AbrWriter::Sample(2, 3, 2, 8, false)});
  // Of these six bytes three are padding and three are pixels, so the sample ends halfway through
  // its 3 x 2 pixels.
  cut.resize(cut.size() - 6);
  Bytes huge = AbrWriter::Set(2, {AbrWriter::Sample(2, 3, 2, 8, false)});
  // Byte 15 is the lowest byte of the section's length, after 4 bytes of versions and 8 of text.
  // The length 300 (0x012C) becomes 0x017F = 383.
  huge[15] = 0x7F;  // the section claims more bytes than the file holds
  const Case cases[] = {
      // A good first sample is written before the second one fails.
      {"a zero row length",
       AbrWriter::Set(2, {AbrWriter::Sample(2, 3, 2, 8, false), AbrWriter::Sample(2, 3, 2, 8, true, 0)}), scanLine},
      {"a cut file", cut, "Error in ABR import : "},
      {"a section longer than the file", huge, "Error in ABR import : "},
      {"a sample of no pixels", AbrWriter::Set(2, {AbrWriter::Sample(2, 0, 2, 8, false)}), "Error in ABR import : "},
      {"a depth of 4 bits", AbrWriter::Set(2, {AbrWriter::Sample(2, 4, 2, 4, false)}), "Error in ABR import : "},
      // Sides beyond 20000 are refused with every pixel byte there.
      {"a width of 20001", AbrWriter::Set(2, {AbrWriter::Sample(2, 20001, 1, 8, false)}), "Error in ABR import : "},
      {"a height of 20001", AbrWriter::Set(2, {AbrWriter::Sample(2, 1, 20001, 8, false)}), "Error in ABR import : "},
      {"sub-version 3", AbrWriter::Set(3, {AbrWriter::Sample(3, 3, 2, 8, false)}), "Error in ABR import : "},
      {"sub-version 0", AbrWriter::Set(0, {AbrWriter::Sample(0, 3, 2, 8, false)}), "Error in ABR import : "},
  };
  for (const Case& test : cases) {
    warnings.clear();
    const std::string path = Write("bad.abr", test.bytes);
    EXPECT_FALSE(QTV_ImportAbrBrushSet(path.c_str())) << test.what;
    ASSERT_EQ(warnings.size(), 1u) << test.what;
    // Found at position 0 means that the warning starts with the expected text; what follows the
    // prefix is left open, except for the row length error below.
    EXPECT_EQ(warnings[0].rfind(test.warning, 0), 0u) << test.what << ": " << warnings[0];
    // The warning names the user's file.
    EXPECT_NE(warnings[0].find("(" + path + ")"), std::string::npos) << test.what << ": " << warnings[0];
    if (test.warning == scanLine) {
      EXPECT_EQ(warnings[0], scanLine + " (" + path + ")");
    }
    EXPECT_TRUE(LeftOverFolders().empty()) << test.what;
    // The call returns the mode that the import left behind, and also sets it to false for the
    // next case.
    EXPECT_FALSE(QTV_SetErrorThrowMode(false)) << test.what;  // the mode stays as it was
  }
  // No failing set gets as far as the dialog, not even the one whose first sample was good.
  EXPECT_TRUE(dialogs.empty());
}

TEST_F(AbrImportTest, EverySampleIsCountedAndEach8BitOneWritten) {
  // Sub-version 2 (the 6.2 sets): three 8-bit samples, then a 16-bit one in the middle.
  struct Case {
    const char* what;
    Bytes set;
    std::vector<std::string> pictures;
  };
  const Case cases[] = {
      {"three 8-bit samples",
       AbrWriter::Set(2, {AbrWriter::Sample(2, 3, 2, 8, false), AbrWriter::Sample(2, 4, 3, 8, true),
                          AbrWriter::Sample(2, 2, 2, 8, false)}),
       {"Brush_0.png", "Brush_1.png", "Brush_2.png"}},
      {"a 16-bit sample in the middle",
       AbrWriter::Set(2, {AbrWriter::Sample(2, 3, 2, 8, false), AbrWriter::Sample(2, 2, 2, 16, false),
                          AbrWriter::Sample(2, 2, 2, 8, false)}),
       {"Brush_0.png", "Brush_2.png"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::filesystem::path out = folder / "out";
    // Emptied for each case, or the pictures of the one before would be listed again.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    FILE* file = std::fopen(Write("set.abr", test.set).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // These two reads also move the file on to the sub-version, where ReadABRSampleBrushes has to
    // start.
    ASSERT_EQ(std::fgetc(file), 0);  // the version, 6, is the caller's
    ASSERT_EQ(std::fgetc(file), 6);
    // Starts at a value no count can have, so the 3 below must come from the call.
    int32_t count = -1;
    std::vector<std::string> written;
    // The slash is added because picture names are put directly behind the folder's text. The file
    // stays the caller's to close.
    EXPECT_TRUE(ReadABRSampleBrushes(file, out.string() + "/", count, written));
    std::fclose(file);
    // Both sets hold three samples; the count includes the 16-bit one, while `written` lists only
    // the pictures made.
    EXPECT_EQ(count, 3);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, test.pictures);
    EXPECT_EQ(written.size(), test.pictures.size());
  }
}

}  // namespace
