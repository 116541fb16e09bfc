// The projection brush: the info file written beside a snapshot (five lines,
// written through a temporary file and a rename), its reader (keys in any
// order, extra lines, any line ends; a missing or incomplete key or an
// overlong line refused naming the file and the key), and Reload Snapshot,
// which reads the info file before it changes anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/QTV_Math.h"
#include "brushes/QTV_ProjectionBrush.h"
#include "brushes/QTV_ProjectionInfo.h"
#include "engine/QTV_Engine.h"
#include "graphics/QTV_ImageSaver.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_Managers.h"
#include "nodes/QTV_UndoNode.h"
#include "qtv_engine_scene.h"
#include "qtv_test_managers.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"
#include "viewports/QTV_Viewport.h"

namespace {

// Each number here is exact both in binary and in eight decimals, so it survives the trip through
// text bit for bit. The memcmp checks in the tests below rely on that; a value such as 0.1f could
// come back exact or not depending on the digits written.
QTV_ProjectionInfo SampleInfo() {
  QTV_ProjectionInfo info;
  const float m[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  std::memcpy(info.rotationMatrix, m, sizeof(m));
  info.tileCentre[0] = 1.0f, info.tileCentre[1] = 2.5f, info.tileCentre[2] = -3.0f;
  info.zoom = 0.5f;
  info.tileWidth = 1.0f;
  info.tileHeight = 0.75f;
  return info;
}

// Binary mode keeps the line ends as they are on disk, so comparisons are byte for byte. A file
// that cannot be opened yields an empty string, not a failure.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The path is never created here: the text is handed over directly, and the path serves as the
// name the refusal message has to carry.
bool Parse(const std::string& text, QTV_ProjectionInfo& info, std::string& problem) {
  return QTV_ParseProjectionInfo(text.data(), text.size(), "/snaps/p.projectionInfo", info, problem);
}

TEST(ProjectionInfo, TheFileIsFiveLinesAsWritten) {
  EXPECT_EQ(QTV_ProjectionInfoPath("/a/b.c/Projection.png"), "/a/b.c/Projection.projectionInfo");
  // With no extension to replace, the new one is appended. The dot in the folder "b.c" must not be
  // taken for the start of an extension, or the result would be cut inside the folder name.
  EXPECT_EQ(QTV_ProjectionInfoPath("/a/b.c/Projection"), "/a/b.c/Projection.projectionInfo");
  // The comparison covers every byte: a tab after each key, eight decimals, and a space after the
  // last matrix number that the tileCentre line does not have.
  EXPECT_EQ(QTV_FormatProjectionInfo(SampleInfo()),
            "rotationMatrix\t0.00000000 0.00000000 -1.00000000 0.00000000 0.00000000 1.00000000 0.00000000 "
            "0.00000000 1.00000000 0.00000000 0.00000000 0.00000000 0.00000000 0.00000000 0.00000000 1.00000000 \n"
            "tileCentre\t1.00000000 2.50000000 -3.00000000\n"
            "zoom\t0.50000000\n"
            "tileWidth\t1.00000000\n"
            "tileHeight\t0.75000000\n");
}

TEST(ProjectionInfo, KeysInAnyOrderExtraLinesAndAnyLineEndsReadAlike) {
  const std::string written = QTV_FormatProjectionInfo(SampleInfo());
  std::vector<std::string> lines;
  // Splitting at each newline gives lines[0] rotationMatrix, [1] tileCentre, [2] zoom, [3]
  // tileWidth and [4] tileHeight. The loop keeps only text that ends in a newline, which holds for
  // all five.
  for (size_t start = 0, end; (end = written.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(written.substr(start, end - start));
  // The keys arrive as tileHeight, zoom, rotationMatrix, tileWidth, tileCentre. Between them stand
  // CRLF, a lone CR and LF, the zoom line is indented, and the last line has no end at all. The
  // line of 999 characters is the longest one accepted; the next test refuses 1000.
  const std::string shuffled = "# made elsewhere\r\n" + lines[4] + "\r\n  " + lines[2] + "\r" + lines[0] +
                               "\r\nexposure\t2\n" + std::string(999, 'x') + "\n" + lines[3] + "\n" + lines[1];
  QTV_ProjectionInfo read;
  std::string problem;
  ASSERT_TRUE(Parse(shuffled, read, problem)) << problem;
  const QTV_ProjectionInfo expected = SampleInfo();
  EXPECT_EQ(std::memcmp(read.rotationMatrix, expected.rotationMatrix, sizeof(read.rotationMatrix)), 0);
  EXPECT_EQ(std::memcmp(read.tileCentre, expected.tileCentre, sizeof(read.tileCentre)), 0);
  EXPECT_EQ(read.zoom, 0.5f);
  EXPECT_EQ(read.tileWidth, 1.0f);
  EXPECT_EQ(read.tileHeight, 0.75f);
}

TEST(ProjectionInfo, MissingOrIncompleteKeysAndOverlongLinesAreRefusedByName) {
  const std::string good = QTV_FormatProjectionInfo(SampleInfo());
  // Copies the good text minus one line. The comparison takes in the tab after the key, so for
  // "zoom" it covers five characters and matches the whole key only.
  auto without = [&](const char* key) {
    std::string text;
    for (size_t start = 0, end; (end = good.find('\n', start)) != std::string::npos; start = end + 1)
      if (good.compare(start, std::strlen(key) + 1, std::string(key) + "\t") != 0)
        text += good.substr(start, end - start + 1);
    return text;
  };
  // Each text is paired with a fragment its refusal must contain. The incomplete cases first drop
  // the good line, so the short one (15 matrix numbers, two centre coordinates, no zoom value) is
  // the only line with that key. The overlong line follows five good ones, which shows that it is
  // refused even when every key has been supplied.
  struct Case {
    std::string text;
    const char* named;
  } cases[] = {
      {without("rotationMatrix"), "\"rotationMatrix\""},
      {without("tileCentre"), "\"tileCentre\""},
      {without("zoom"), "\"zoom\""},
      {without("tileWidth"), "\"tileWidth\""},
      {without("tileHeight"), "\"tileHeight\""},
      {without("rotationMatrix") + "rotationMatrix\t1 0 0 0 0 1 0 0 0 0 1 0 0 0 0\n", "\"rotationMatrix\""},
      {without("tileCentre") + "tileCentre\t1 2\n", "\"tileCentre\""},
      {without("zoom") + "zoom\n", "\"zoom\""},
      {good + std::string(1000, '1') + "\n", "longer than 999"},
      {"", "\"rotationMatrix\""},
  };
  for (const Case& c : cases) {
    QTV_ProjectionInfo info;
    // 42 occurs in none of the texts, so finding it unchanged after the call shows that a refused
    // parse did not write its partial result into the caller's zoom.
    info.zoom = 42.0f;
    std::string problem;
    EXPECT_FALSE(Parse(c.text, info, problem)) << c.named;
    EXPECT_NE(problem.find("/snaps/p.projectionInfo"), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
    EXPECT_EQ(info.zoom, 42.0f) << c.named;
  }
}

TEST(ProjectionInfo, AFailedWriteKeepsThePreviousFile) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "projection_info_write";
  // Leftovers of an interrupted run must go first: a remaining ".writing" folder would make the
  // first write fail as well.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "Projection.projectionInfo").string();
  std::string problem;
  ASSERT_TRUE(QTV_WriteProjectionInfoFile(path.c_str(), SampleInfo(), problem)) << problem;
  const std::string first = ReadAll(path);
  EXPECT_EQ(first, QTV_FormatProjectionInfo(SampleInfo()));
  // The temporary file cannot be made (a folder holds its name).
  std::filesystem::create_directories(path + ".writing");
  // The zoom differs from the first file's, so a replaced file could not pass for the kept one in
  // the comparison below.
  QTV_ProjectionInfo other = SampleInfo();
  other.zoom = 9.0f;
  EXPECT_FALSE(QTV_WriteProjectionInfoFile(path.c_str(), other, problem));
  EXPECT_NE(problem.find(path), std::string::npos) << problem;
  EXPECT_EQ(ReadAll(path), first);
  // A missing file reads as a problem naming it.
  QTV_ProjectionInfo info;
  EXPECT_FALSE(QTV_ReadProjectionInfoFile((folder / "none.projectionInfo").string().c_str(), info, problem));
  EXPECT_NE(problem.find("none.projectionInfo"), std::string::npos);
  std::filesystem::remove_all(folder);
}

// ---- Reload Snapshot in an engine ----

class ProjectionReloadTest : public EngineScene {
 protected:
  ProjectionReloadTest() : EngineScene("projection_reload") {}
  // SetUp looks up the tile and undo managers as soon as the base SetUp returns, so they have to
  // be registered by then.
  void RegisterManagers() override {
    QTV_RegisterBrushTileManager();
    QTV_RegisterBrushShapeManager();
    QTV_RegisterUndoManager();
  }
  void SetUp() override {
    EngineScene::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function. Without this check the code
    // below would go on to use an engine that may not exist.
    if (HasFatalFailure()) return;
    if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
    // The cast gives null for a missing manager or one of another type, and the assertions below
    // then stop the test before the pointers are used.
    tiles_ = dynamic_cast<QTV_BrushTileManager*>(engine_->managers->brushTileManager);
    undo_ = dynamic_cast<QTV_UndoManager*>(engine_->managers->undoManager);
    ASSERT_NE(tiles_, nullptr);
    ASSERT_NE(undo_, nullptr);
    viewports_.current = &viewport_;
    viewport_.SetScreenRect(0, 0, 200, 100);
    // A 6 x 4 grey snapshot, corners black.
    picture_ = root_ + "/snap.png";
    // Every byte starts at 128, then each alpha becomes 255. In a picture 6 wide and 4 high the
    // corners are pixels 0, 5, 3 * 6 = 18 and 23. They are black but opaque in this buffer, so the
    // transparency checked after a reload comes from the reload.
    std::vector<uint8_t> rgba(6 * 4 * 4, 128);
    for (int i = 0; i < 24; ++i) rgba[i * 4 + 3] = 255;
    for (int i : {0, 5, 18, 23}) rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 0;
    ASSERT_TRUE(SaveMapToFile(picture_.c_str(), rgba.data(), 6, 4, true));
  }
  void WriteInfo(const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // following Reload sees the full text. Earlier content is replaced.
    std::ofstream(QTV_ProjectionInfoPath(picture_), std::ios::binary) << text;
  }
  bool Reload() {
    QTV_ProjectionBrush brush;
    // The answer has to be queued before the call, because ReloadSnapshot asks for the file while
    // it runs. The brush is new each time, so nothing carries over in it between reloads.
    script_.QueueFileAnswer(picture_);
    return brush.ReloadSnapshot();
  }

  TestViewportManager viewports_;
  // Holds the address of viewports_, so it is declared after it: members are destroyed in reverse
  // order, and the slot goes before the manager it points to.
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  QTV_Viewport viewport_;
  QTV_BrushTileManager* tiles_ = nullptr;
  QTV_UndoManager* undo_ = nullptr;
  std::string picture_;
};

TEST_F(ProjectionReloadTest, AnUnusableInfoFileChangesNothing) {
  const std::string good = QTV_FormatProjectionInfo(SampleInfo());
  // The empty string stands for no info file at all. The second text stops before "zoom" and so
  // lacks the last three keys. The third has all five keys and then a line of 1201 characters.
  const std::string cases[] = {"", good.substr(0, good.find("zoom")), good + std::string(1200, ' ') + "x\n"};
  bool first = true;
  for (const std::string& text : cases) {
    if (first)
      std::filesystem::remove(QTV_ProjectionInfoPath(picture_));
    else
      WriteInfo(text);
    first = false;
    // Cleared for each case so that exactly one warning can be demanded, and so that after the
    // loop the log holds just the overlong line's warning.
    log_ = LineReportLog();
    const int32_t nodes = undo_->GetNodeCount(QTV_UndoManager::eUndoList);
    EXPECT_FALSE(Reload());
    EXPECT_FALSE(tiles_->IsBrushImageLoaded());
    EXPECT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodes);
    EXPECT_EQ(tiles_->GetStyle(), 0);
    ASSERT_EQ(log_.warnings.size(), 1u);
    EXPECT_NE(log_.warnings[0].find(QTV_ProjectionInfoPath(picture_)), std::string::npos) << log_.warnings[0];
  }
  EXPECT_NE(log_.warnings[0].find("999"), std::string::npos) << log_.warnings[0];
}

TEST_F(ProjectionReloadTest, ReloadTilesAndTurnsTheViewToTheSnapshotCamera) {
  const std::string written = QTV_FormatProjectionInfo(SampleInfo());
  const size_t zoomLine = written.find("zoom");
  // Puts zoom, tileWidth and tileHeight ahead of rotationMatrix and tileCentre, behind an unknown
  // key, so the reload also has to cope with a reordered file.
  WriteInfo("extra\t1\n" + written.substr(zoomLine) + written.substr(0, zoomLine));
  const int32_t nodes = undo_->GetNodeCount(QTV_UndoManager::eUndoList);
  ASSERT_TRUE(Reload());
  ASSERT_EQ(script_.FileDialogs().size(), 1u);
  EXPECT_EQ(script_.FileDialogs()[0].message, "Open");
  // The brush image, its black corners transparent.
  ASSERT_TRUE(tiles_->IsBrushImageLoaded());
  QTV_ImageMap& picture = tiles_->GetBrushPicture();
  ASSERT_EQ(picture.GetWidth(), 6);
  ASSERT_EQ(picture.GetBytesPerPixel(), 4);
  for (int i : {0, 5, 18, 23}) EXPECT_EQ(picture.GetPixels()[i * 4 + 3], 0) << i;
  // Pixel 7 is column 1 of row 1, a grey one inside the border, which must stay opaque.
  EXPECT_EQ(picture.GetPixels()[7 * 4 + 3], 255);
  // One "Tiling Setup" step; the tiling and the camera of the file.
  ASSERT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodes + 1);
  EXPECT_EQ(std::string(undo_->GetLastUndoNode()->message.c_str()), QTV_UITextTable::GetText(1480));
  const QTV_ProjectionInfo info = SampleInfo();
  EXPECT_EQ(tiles_->GetStyle(), 1);
  EXPECT_EQ(std::memcmp(tiles_->TileRotationMatrix.m, info.rotationMatrix, sizeof(info.rotationMatrix)), 0);
  EXPECT_EQ(std::memcmp(tiles_->TileCentre, info.tileCentre, sizeof(info.tileCentre)), 0);
  EXPECT_EQ(tiles_->GetTileWidth(), 1.0f);
  EXPECT_EQ(tiles_->GetTileHeight(), 0.75f);
  EXPECT_TRUE(tiles_->TileBrushTexture);
  EXPECT_EQ(std::memcmp(viewport_.RotationMatrix, info.rotationMatrix, sizeof(info.rotationMatrix)), 0);
  EXPECT_EQ(viewport_.GetZoom(), 0.5f);
  // The view looks at the file's tileCentre, whose second coordinate is 2.5: one point serves as
  // both the centre of the tiling and the camera's target.
  EXPECT_EQ(viewport_.LookAt[1], 2.5f);
  EXPECT_GE(viewports_.allViewportsChanged, 1);
}

}  // namespace

// ---- Take Snapshot with the touch-up renderer ----

#include "graphics/QTV_ImageLoader.h"
#include "renderer/QTV_RenderManager.h"
#include "strokes/QTV_TouchupRenderManager.h"
#include "tools/framework/test_tool_manager.h"
#include "touchup/QTV_TouchupBrush.h"

namespace {

class ProjectionSnapshotTest : public ProjectionReloadTest {
 protected:
  void RegisterManagers() override {
    ProjectionReloadTest::RegisterManagers();
    using M = QTV_Managers;
    QTV_RegisterRenderManager();
    // The factory table is static and outlives this test, which is why TearDown sets this entry
    // and the tool entry back to null.
    M::SetFactory(M::eTouchupRender, &M::Create<QTV_TouchupRenderManager, &M::touchupRenderManager>);
    M::SetFactory(M::eTool, [](QTV_Managers&) -> QTV_Manager* { return new TestToolManager; });
  }
  void SetUp() override {
    ProjectionReloadTest::SetUp();
    if (HasFatalFailure()) return;
    engine_->managers->touchupRenderManager->Initialize();
    ASSERT_NE(GetTouchupRenderer(), nullptr);
    // At 40 x 20 with the resolution setting of 2, the expected picture is 80 x 40.
    viewport_.SetScreenRect(0, 0, 40, 20);
    viewport_.LookAt[0] = 0.25f;
    viewport_.Zoom = 1.5f;
    QTV_TouchupResolutionSetting() = 2.0f;
  }
  void TearDown() override {
    // The setting is shared by the whole process, so leaving it at 2 would change the picture size
    // in later tests.
    QTV_TouchupResolutionSetting() = 1.0f;
    ProjectionReloadTest::TearDown();
    QTV_Managers::SetFactory(QTV_Managers::eTool, nullptr);
    QTV_Managers::SetFactory(QTV_Managers::eTouchupRender, nullptr);
  }
  bool Take(const std::string& path) {
    QTV_ProjectionBrush brush;
    script_.QueueFileAnswer(path);
    return brush.TakeSnapshot();
  }
};

TEST_F(ProjectionSnapshotTest, TheSnapshotIsResolutionTimesTheViewWithBlackCornersAndTheTilingFollows) {
  const std::string path = root_ + "/Projection.png";
  const int32_t nodes = undo_->GetNodeCount(QTV_UndoManager::eUndoList);
  ASSERT_TRUE(Take(path));
  ASSERT_EQ(script_.FileDialogs().size(), 1u);
  EXPECT_EQ(script_.FileDialogs()[0].defaultFileName, "Projection.png");
  EXPECT_NE(script_.FileDialogs()[0].wildcard.find("*.png;*.PNG"), std::string::npos);
  QTV_ImageFileData image;
  ASSERT_TRUE(QTV_ReadImageFile(path.c_str(), image, true));
  EXPECT_EQ(image.width, 80);
  EXPECT_EQ(image.height, 40);
  // The corners of an 80 x 40 picture: 0, 79, 39 * 80 = 3120 and 3199.
  for (int corner : {0, 79, 39 * 80, 39 * 80 + 79}) {
    // Bytes cannot be negative, so a sum of zero means all three channels are zero.
    EXPECT_EQ(image.rgb[corner * 3] + image.rgb[corner * 3 + 1] + image.rgb[corner * 3 + 2], 0) << corner;
    if (image.alpha) { EXPECT_EQ(image.alpha[corner], 255) << corner; }
  }
  // Info file: the view's camera.
  QTV_ProjectionInfo info;
  std::string problem;
  ASSERT_TRUE(QTV_ReadProjectionInfoFile(QTV_ProjectionInfoPath(path).c_str(), info, problem)) << problem;
  EXPECT_EQ(info.zoom, 1.5f);
  // The width is twice the zoom, 2 * 1.5 = 3; the height scales that by the view's 20 / 40.
  EXPECT_EQ(info.tileWidth, 3.0f);
  EXPECT_EQ(info.tileHeight, 1.5f);  // 2 x zoom x 20 / 40
  EXPECT_EQ(info.tileCentre[0], 0.25f);
  const std::string text = ReadAll(QTV_ProjectionInfoPath(path));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  // One "Tiling Setup" step, the fixed plane of the view.
  EXPECT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodes + 1);
  EXPECT_EQ(tiles_->GetStyle(), 1);
  EXPECT_EQ(tiles_->GetTileWidth(), 3.0f);
  EXPECT_EQ(tiles_->TileCentre[0], 0.25f);

  // A snapshot that cannot be written warns naming it, keeps the old files and tiles nothing.
  const std::string before = ReadAll(path);
  // A folder occupying the temporary file's name keeps the picture from being written there, so
  // the save fails before the existing file is touched.
  std::filesystem::create_directories(root_ + "/.Projection.png.writing.png");
  // The failing save puts up a message box, which needs an answer ready.
  script_.QueueBoxAnswers({QTV_Box::Ok});
  log_ = LineReportLog();
  // The first snapshot left the style at 1. Setting it back to 0 lets the check below tell whether
  // the failed one turned tiling on.
  tiles_->SetStyle(0);
  EXPECT_FALSE(Take(path));
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(tiles_->GetStyle(), 0);
  EXPECT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodes + 1);
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_NE(log_.warnings.back().find(path), std::string::npos) << log_.warnings.back();
}

}  // namespace
