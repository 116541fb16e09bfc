// The interface graphics pack: entries become named textures; damaged packs
// keep what came before the damage; failures show their boxes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/mstream.h>

#include "graphics/QTV_GL_Textures.h"
#include "engine/QTV_GraphicsData.h"
#include "graphics/QTV_ImageSaver.h"
#include "platform/QTV_OS.h"
#include "qtv_os_script.h"

namespace {

namespace fs = std::filesystem;

// A PNG file of width x height pixels, opaque red.
std::string PngBytes(int width, int height) {
  // wxImage writes a format only when a handler for it is registered, so this has to come before
  // SaveFile.
  QTV_InitImageHandlers();
  wxImage image(width, height);
  // The image has no alpha channel of its own, so the opaque alpha that the tests expect in a
  // texture is supplied on loading.
  image.SetRGB(wxRect(0, 0, width, height), 255, 0, 0);
  wxMemoryOutputStream stream;
  EXPECT_TRUE(image.SaveFile(stream, wxBITMAP_TYPE_PNG));
  std::string bytes(stream.GetSize(), '\0');
  stream.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

// One entry: the name in a 256-byte field (zero-padded unless `terminated` is
// false), the size, the data.
std::string Entry(const std::string& name, const std::string& data, bool terminated = true) {
  // With 'x' as the filler no zero byte is left in the field: "Bad" becomes "Bad" followed by 253
  // times 'x', a name without an end.
  std::string field(256, terminated ? '\0' : 'x');
  // As many characters are overwritten as are put in, so the field stays 256 bytes long. The name
  // has to be shorter than that, or no terminator remains.
  field.replace(0, name.size(), name);
  const uint32_t size = static_cast<uint32_t>(data.size());
  std::string bytes = field;
  // Lowest byte first, whatever the byte order of the machine: a size of 300 (0x12C) gives 2C 01
  // 00 00.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((size >> (8 * i)) & 0xFF);
  return bytes + data;
}

// Gives each test a pack file and an empty folder to unpack into, both below one root. The
// temporary folder lies a level below the root, so a file that leaves it by "../" lands where a
// test can still look for it. Textures are held outside the fixture, so they are set up and
// deleted around each test.
class GraphicsDataTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    // The process id keeps test programs running at the same time apart. A folder left by an
    // earlier process with the same id is removed first, as FilesInTemp counts whatever lies
    // there.
    root_ = fs::path(tmp && *tmp ? tmp : "/tmp") / ("graphics_data_test_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "temp");
    // The separator at the end matters, because file names are appended to this text directly.
    tempFolder_ = (root_ / "temp").string() + "/";
    packPath_ = (root_ / "Graphics.dat").string();
    QTV_GL_InitTextures();
  }
  void TearDown() override {
    QTV_GL_DeleteAllTextures();
    fs::remove_all(root_);
  }

  QTV_GraphicsLoadResult Load(const std::string& bytes, int* count = nullptr) {
    // The stream is a temporary object: it is destroyed at the end of this statement, which
    // flushes and closes the file before the loader opens it.
    std::ofstream(packPath_, std::ios::binary | std::ios::trunc) << bytes;
    return QTV_LoadGraphicsData(packPath_.c_str(), tempFolder_.c_str(), count);
  }

  size_t FilesInTemp() const {
    // Counts directory entries without following them, so a dangling link counts as one.
    return static_cast<size_t>(std::distance(fs::directory_iterator(root_ / "temp"), fs::directory_iterator()));
  }

  QTV_OSScript script_;  // image errors go to its boxes
  fs::path root_;
  std::string tempFolder_, packPath_;
};

TEST_F(GraphicsDataTest, EntriesBecomeTexturesNamedWithoutExtension) {
  int count = 0;
  // The four names cover one extension, two dots and no dot at all, and the differing sizes show
  // that each image keeps its own dimensions.
  const std::string pack = Entry("BrushTileTool.png", PngBytes(8, 4)) + Entry("Lock.png", PngBytes(3, 5)) +
                           Entry("arrow.down.png", PngBytes(2, 2)) + Entry("Plain", PngBytes(2, 2));
  EXPECT_EQ(Load(pack, &count), QTV_GraphicsLoadResult::Loaded);
  EXPECT_EQ(count, 4);
  QTV_GL_Texture* tile = QTV_GL_FindTexture("brushtiletool");  // names compare without case
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->GetName(), "BrushTileTool");
  EXPECT_EQ(tile->width, 8);
  EXPECT_EQ(tile->height, 4);
  EXPECT_TRUE(tile->hasAlpha);
  ASSERT_NE(tile->pixels, nullptr);
  EXPECT_EQ(tile->pixels[0], 255);  // red, opaque
  EXPECT_EQ(tile->pixels[3], 255);
  EXPECT_NE(QTV_GL_FindTexture("Lock"), nullptr);
  EXPECT_NE(QTV_GL_FindTexture("arrow.down"), nullptr);  // only the last extension goes
  EXPECT_NE(QTV_GL_FindTexture("Plain"), nullptr);       // no extension: the whole name
  EXPECT_EQ(FilesInTemp(), 0u);                          // every unpacked file deleted
  EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(GraphicsDataTest, PacksWithoutTheRequiredTextureAreObsolete) {
  struct Case {
    const char* what;
    std::string pack;
    int textures;
  };
  // The number in each row is how many textures were made before reading stopped. In the third row
  // Lock is loaded, the name without an end stops the reading, and the required entry behind it is
  // never reached. In the fourth, 256 bytes of name and 4 of size leave only 40 of the 300 bytes
  // for data.
  const std::vector<Case> cases = {
      {"empty file", "", 0},
      {"other textures only", Entry("Lock.png", PngBytes(2, 2)), 1},
      {"required entry after an unterminated name",
       Entry("Lock.png", PngBytes(2, 2)) + Entry("Bad", "", false) + Entry("BrushTileTool.png", PngBytes(2, 2)), 1},
      {"required entry cut short", Entry("BrushTileTool.png", PngBytes(2, 2)).substr(0, 300), 0},
      {"name field cut short", std::string(100, 'a'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The total is compared below, so textures of the previous row must be gone.
    QTV_GL_DeleteAllTextures();
    QTV_GL_InitTextures();
    // Starting at -1 shows that the loader sets the count even when it is 0.
    int count = -1;
    EXPECT_EQ(Load(c.pack, &count), QTV_GraphicsLoadResult::Obsolete);
    EXPECT_EQ(count, c.textures);
    EXPECT_EQ(QTV_GL_TextureCount(), c.textures);
  }
}

TEST_F(GraphicsDataTest, EntriesThatAreNotImagesAreSkippedAndDeleted) {
  int count = 0;
  const std::string pack = Entry("Empty.png", "") + Entry("Text.png", "not an image") +
                           Entry("BrushTileTool.png", PngBytes(2, 2));
  EXPECT_EQ(Load(pack, &count), QTV_GraphicsLoadResult::Loaded);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(QTV_GL_FindTexture("Empty"), nullptr);
  EXPECT_EQ(QTV_GL_FindTexture("Text"), nullptr);
  EXPECT_EQ(FilesInTemp(), 0u);
  EXPECT_EQ(script_.Boxes().size(), 2u);  // the image loader names each bad file
}

TEST_F(GraphicsDataTest, TakenTemporaryNamesAreLeftAlone) {
  std::ofstream(tempFolder_ + "0BrushTileTool.png") << "someone else's";
  // Opening this name for writing in the plain way would follow the link and create outside.png in
  // the root folder.
  fs::create_symlink(root_ / "outside.png", tempFolder_ + "1BrushTileTool.png");  // a dangling link
  EXPECT_EQ(Load(Entry("BrushTileTool.png", PngBytes(2, 2))), QTV_GraphicsLoadResult::Loaded);
  std::ifstream kept(tempFolder_ + "0BrushTileTool.png");
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(text, "someone else's");
  EXPECT_FALSE(fs::exists(root_ / "outside.png"));  // nothing written through the link
  EXPECT_EQ(FilesInTemp(), 2u);                     // the two that were there
}

TEST_F(GraphicsDataTest, EntryNamesStayInTheTemporaryFolder) {
  int count = 0;
  // Joined to the temporary folder, "../Escape.png" would lie in the root folder, which is the one
  // listed below. The result is still Loaded because the required texture came before the bad
  // name.
  const std::string pack = Entry("BrushTileTool.png", PngBytes(2, 2)) + Entry("../Escape.png", PngBytes(2, 2)) +
                           Entry("Later.png", PngBytes(2, 2));
  EXPECT_EQ(Load(pack, &count), QTV_GraphicsLoadResult::Loaded);
  EXPECT_EQ(count, 1);  // reading stops at the bad name
  EXPECT_EQ(QTV_GL_FindTexture("Later"), nullptr);
  for (const auto& entry : fs::directory_iterator(root_)) EXPECT_EQ(entry.path().filename().string().find("Escape"), std::string::npos);
}

TEST_F(GraphicsDataTest, EntriesDifferingInExtensionGiveTwoTexturesOfOneName) {
  int count = 0;
  // The second entry holds PNG data under a .bmp name and is loaded all the same. Widths 2 and 4
  // tell the two textures apart.
  EXPECT_EQ(Load(Entry("BrushTileTool.png", PngBytes(2, 2)) + Entry("BrushTileTool.bmp", PngBytes(4, 4)), &count),
            QTV_GraphicsLoadResult::Loaded);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(QTV_GL_TextureCount(), 2);
  EXPECT_EQ(QTV_GL_FindTexture("BrushTileTool")->width, 2);  // the first one registered
}

TEST_F(GraphicsDataTest, MissingPackCannotBeOpened) {
  EXPECT_EQ(QTV_LoadGraphicsData((root_ / "none.dat").string().c_str(), tempFolder_.c_str()),
            QTV_GraphicsLoadResult::CannotOpen);
  EXPECT_EQ(QTV_LoadGraphicsData(nullptr, tempFolder_.c_str()), QTV_GraphicsLoadResult::CannotOpen);
}

TEST(GraphicsDataReportTest, FailuresShowTheirBoxes) {
  QTV_OSScript script;
  EXPECT_TRUE(QTV_ReportGraphicsLoadResult(QTV_GraphicsLoadResult::Loaded, "/x/Data/Graphics.dat"));
  EXPECT_TRUE(script.Boxes().empty());

  EXPECT_FALSE(QTV_ReportGraphicsLoadResult(QTV_GraphicsLoadResult::CannotOpen, "/x/Data/Graphics.dat"));
  EXPECT_FALSE(QTV_ReportGraphicsLoadResult(QTV_GraphicsLoadResult::Obsolete, "/x/Data/Graphics.dat"));
  ASSERT_EQ(script.Boxes().size(), 2u);
  EXPECT_EQ(script.Boxes()[0].caption, "Error...");
  EXPECT_EQ(script.Boxes()[0].text, "Cannot open the file /x/Data/Graphics.dat");
  EXPECT_EQ(script.Boxes()[1].caption, "Message...");
  // This box names the pack in the program's own folder, not the path passed in, unlike the box
  // for a file that cannot be opened.
  const std::string expected = std::string("The file...\n\n") + QTV_OS::GetProgramFolder().GetData() +
                               "Data/Graphics.dat\n\nis obsolete. Please either perform a full installation of this "
                               "software, or if you are installing a patch, please make sure that all of the "
                               "supporting data files have been placed in their proper locations.";
  EXPECT_EQ(script.Boxes()[1].text, expected);
}

TEST(GraphicsDataPathTest, PackLiesInTheDataFolder) {
  const std::string path = QTV_GetGraphicsDataPath().GetData();
  const std::string suffix = "Data/Graphics.dat";
  // The sizes are unsigned: with a path shorter than the suffix the subtraction below would wrap
  // around.
  ASSERT_GE(path.size(), suffix.size());
  EXPECT_EQ(path.substr(path.size() - suffix.size()), suffix);
}

}  // namespace
