// Brush tile presets: capture and apply against the brush tile manager, the
// brush image they restore by name, and the "BrushTilePreset" text block.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_TreeGroup.h"
#include "qtv_process_scope.h"
#include "qtv_test_managers.h"
#include "tiles/QTV_BrushTileManager.h"
#include "tiles/QTV_BrushTilePreset.h"
#include "qtv_test_text_file.h"

namespace {

using TextFile = QTV_TestTextFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An input/output manager that records the brush image loads.
class RecordingIOManager : public QTV_IOManagerInterface {
 public:
  bool SetBrushImageFromFile(const char* path) override {
    // The path is recorded before the outcome is decided, so failed attempts count too. A failed
    // load also clears the current name.
    files.push_back(path);
    brushImageName_ = fileLoads ? path : "";
    return fileLoads;
  }
  bool SetBrushImageFromMapSource(QTV_MaterialMapSource* source) override {
    sources.push_back(source);
    // The source is dereferenced for its name, so it must not be null here.
    brushImageName_ = source->GetName();
    return true;
  }
  // Makes an image current without recording a load, so a test can set up the "already loaded"
  // case.
  void SetName(const char* name) { brushImageName_ = name; }
  bool fileLoads = true;
  std::vector<std::string> files;
  std::vector<QTV_MaterialMapSource*> sources;
};

class MapTreeManager : public QTV_MapManagerInterface {
 public:
  QTV_TreeGroup* GetMapTree() override { return tree.get(); }
  std::unique_ptr<QTV_TreeGroup> tree = std::make_unique<QTV_TreeGroup>();
};

// Members are destroyed in reverse order, so the slots, which take the managers' addresses, go
// before the managers, and processState_ outlives them all. Keep that order when adding a manager.
class BrushTilePresets : public testing::Test {
 protected:
  std::string Write(QTV_BrushTilePreset& preset) {
    TextFile file;
    EXPECT_TRUE(preset.SaveToStream_Text(file.get(), true));
    return file.Text();
  }
  // Hands one key line to the preset's key handler.
  bool Line(QTV_BrushTilePreset& preset, const char* key, const char* value) {
    // The stream is null, so this suits only keys whose whole value stands on the line. True means
    // the key was recognised, not that its value was accepted.
    return preset.LoadFromStream_Text_ConsiderCommand(nullptr, QTV_String(key), QTV_String(value));
  }

  QTV_ProcessStateScope processState_;
  QTV_BrushTileManager tiles;
  RecordingIOManager io;
  MapTreeManager maps;
  StandaloneManager tileSlot{QTV_Managers::eBrushTile, &tiles};
  StandaloneManager ioSlot{QTV_Managers::eIO, &io};
  StandaloneManager mapSlot{QTV_Managers::eMap, &maps};
};

TEST_F(BrushTilePresets, DefaultPresetWritesItsEightLines) {
  const int32_t depth = QTV_TextBlockDepth;
  // Indentation follows this global depth, so it is zeroed to get an unindented header and one tab
  // per member. It is put back before the first ASSERT, which would leave the function early.
  QTV_TextBlockDepth = 0;
  QTV_BrushTilePreset preset;
  preset.SetName("%s", "Tiles");
  const std::vector<std::string> lines = Lines(Write(preset));
  QTV_TextBlockDepth = depth;
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[0], "BrushTilePreset\tTiles");
  EXPECT_EQ(lines[1], "{");
  EXPECT_EQ(lines[2], "\tName\tTiles");
  // Eight member lines and the closing brace. Lines between Name and Style are deliberately not
  // compared here.
  const std::vector<std::string> last(lines.end() - 9, lines.end());
  const std::vector<std::string> expected = {
      "\tStyle\t0",
      "\tTileRotationMatrix\t1.00000000 0.00000000 0.00000000 0.00000000 0.00000000 1.00000000 0.00000000 "
      "0.00000000 0.00000000 0.00000000 1.00000000 0.00000000 0.00000000 0.00000000 0.00000000 1.00000000 ",
      "\tTileCentre\t0.00000000 0.00000000 0.00000000",
      "\tTileWidth\t1.00000000",
      "\tTileHeight\t1.00000000",
      "\tTileRepeat\t1.00000000",
      "\tAutoAlignTilingWithViewport\t0",
      "\tbrushImageFileName\t",
      "}"};
  EXPECT_EQ(last, expected);

  // Without the block flag no opening or closing line is written.
  TextFile bare;
  ASSERT_TRUE(preset.SaveToStream_Text(bare.get(), false));
  // rfind limited to position 0 can match only at the start, so this is a starts-with check: Name
  // comes first, with no tab.
  EXPECT_EQ(Lines(bare.Text())[0].rfind("Name\t", 0), 0u);

  // The property wins over the block flag: saving returns false and not even the header is
  // written.
  preset.SetCustomPropertyBool("excludeFromSaving", true);
  TextFile excluded;
  EXPECT_FALSE(preset.SaveToStream_Text(excluded.get(), true));
  EXPECT_EQ(excluded.Text(), "");
}

TEST_F(BrushTilePresets, KeysAreReadIgnoringCaseAndBadValuesAreIgnored) {
  QTV_BrushTilePreset preset;
  // The rows run in order on one preset, so a refused value shows as the one before it: "2" is
  // taken, "7" and "-1" leave 2, then "3" and "0" are taken.
  const struct {
    const char* key;
    const char* value;
    int32_t style;
  } styles[] = {{"style", "2", 2}, {"Style", "7", 2}, {"STYLE", "-1", 2}, {"Style", "3", 3}, {"Style", "0", 0}};
  for (const auto& c : styles) {
    EXPECT_TRUE(Line(preset, c.key, c.value));
    EXPECT_EQ(preset.Style, c.style) << c.value;
  }
  // Two numbers are too few for a centre. The first element staying 0 rather than 1 shows that
  // nothing is stored from a short list.
  EXPECT_TRUE(Line(preset, "TileCentre", "1 2"));
  EXPECT_EQ(preset.TileCentre[0], 0.0f);
  EXPECT_TRUE(Line(preset, "tilecentre", "1 2 3"));
  EXPECT_EQ(preset.TileCentre[2], 3.0f);
  // Eleven numbers instead of sixteen: m[0] keeps the identity's 1 instead of becoming 2.
  EXPECT_TRUE(Line(preset, "TileRotationMatrix", "2 0 0 0 0 2 0 0 0 0 2"));
  EXPECT_EQ(preset.TileRotationMatrix.m[0], 1.0f);
  EXPECT_TRUE(Line(preset, "tileWidth", "2.5"));
  EXPECT_TRUE(Line(preset, "AutoAlignTilingWithViewport", "5"));
  EXPECT_TRUE(Line(preset, "BRUSHIMAGEFILENAME", "Skin.png"));
  EXPECT_EQ(preset.TileWidth, 2.5f);
  EXPECT_TRUE(preset.AutoAlignTilingWithViewport);
  EXPECT_EQ(preset.brushImageFileName, "Skin.png");
  EXPECT_FALSE(Line(preset, "SomethingElse", "1"));
}

TEST_F(BrushTilePresets, WrittenBlockReadsBackEveryMember) {
  QTV_BrushTilePreset preset;
  preset.SetName("%s", "Round trip");
  preset.Style = 2;
  // Runs from -0.5 to 1.375 in steps of 0.125. These values, like 0.00390625 below, are exact in
  // binary and need at most eight decimals, so the written text loses nothing and exact comparison
  // holds.
  for (int i = 0; i < 16; ++i) preset.TileRotationMatrix.m[i] = 0.125f * static_cast<float>(i) - 0.5f;
  preset.TileCentre[0] = -1.25f;
  preset.TileCentre[1] = 3.5f;
  preset.TileCentre[2] = 0.00390625f;
  preset.TileWidth = 2.75f;
  preset.TileHeight = 0.5f;
  preset.TileRepeat = 4.0f;
  preset.AutoAlignTilingWithViewport = true;
  // The space in the path, as in the preset's name, checks that a value is read to the end of its
  // line.
  preset.brushImageFileName = "/pictures/brush one.png";
  TextFile file(Write(preset));
  QTV_BrushTilePreset read;
  ASSERT_TRUE(read.LoadFromStream_Text(file.get(), false));
  EXPECT_EQ(read.GetName(), "Round trip");
  EXPECT_EQ(read.Style, 2);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(read.TileRotationMatrix.m[i], preset.TileRotationMatrix.m[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read.TileCentre[i], preset.TileCentre[i]) << i;
  EXPECT_EQ(read.TileWidth, 2.75f);
  EXPECT_EQ(read.TileHeight, 0.5f);
  EXPECT_EQ(read.TileRepeat, 4.0f);
  EXPECT_TRUE(read.AutoAlignTilingWithViewport);
  EXPECT_EQ(read.brushImageFileName, "/pictures/brush one.png");
}

TEST_F(BrushTilePresets, CaptureAndApplyCopyTheTiling) {
  tiles.SetStyle(1);
  tiles.TileRotationMatrix.At(0, 1) = 0.5f;
  tiles.TileCentre[2] = 7.0f;
  tiles.SetTileWidth(4.0f);
  tiles.SetTileHeight(8.0f);
  tiles.TileRepeat = 3.0f;
  tiles.AutoAlignTilingWithViewport = true;
  io.SetName("brush.png");
  QTV_BrushTilePreset preset;
  preset.Capture();
  EXPECT_EQ(preset.Style, 1);
  EXPECT_EQ(preset.TileRotationMatrix.At(0, 1), 0.5f);
  EXPECT_EQ(preset.TileCentre[2], 7.0f);
  EXPECT_EQ(preset.TileWidth, 4.0f);
  EXPECT_EQ(preset.TileHeight, 8.0f);
  EXPECT_EQ(preset.TileRepeat, 3.0f);
  EXPECT_TRUE(preset.AutoAlignTilingWithViewport);
  EXPECT_EQ(preset.brushImageFileName, "brush.png");

  // Resets the tile manager only. The input/output manager still names brush.png as current, so
  // Apply has to restore the tiling but has no image to load.
  tiles.ResetToDefaults();
  preset.Apply();
  EXPECT_EQ(tiles.GetStyle(), 1);
  EXPECT_EQ(tiles.TileRotationMatrix.At(0, 1), 0.5f);
  EXPECT_EQ(tiles.TileCentre[2], 7.0f);
  // The manager exposes reciprocals: width 4 gives 0.25 and height 8 gives 0.125, both exact in a
  // float.
  EXPECT_EQ(tiles.GetInverseTileWidth(), 0.25f);
  EXPECT_EQ(tiles.GetInverseTileHeight(), 0.125f);
  EXPECT_EQ(tiles.TileRepeat, 3.0f);
  EXPECT_TRUE(tiles.AutoAlignTilingWithViewport);
  // The image of that name is loaded already.
  EXPECT_TRUE(io.files.empty());
}

TEST_F(BrushTilePresets, ApplyLoadsTheBrushImageByName) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "brush_tile_presets";
  // Creates a directory that bears an image's name, for the folder case below.
  std::filesystem::create_directories(folder / "Skin.png");
  const std::string file = (folder / "brush.png").string();
  // An empty file is enough: it has to exist on disk, but the recording manager never reads it.
  if (FILE* f = std::fopen(file.c_str(), "wb")) std::fclose(f);
  auto* source = new QTV_MaterialMapSource();
  source->SetName("%s", "skin-map.PNG");
  // A source without the wanted name goes in first, so the search has to pass over a member that
  // does not match.
  maps.tree->AddMember(new QTV_MaterialMapSource());
  maps.tree->AddMember(source);

  QTV_BrushTilePreset preset;
  // A name differing only in case from the current image's: nothing reloads.
  io.SetName(file.c_str());
  preset.brushImageFileName = (folder / "BRUSH.png").string();
  preset.Apply();
  EXPECT_TRUE(io.files.empty());
  EXPECT_TRUE(io.sources.empty());

  // A regular file is loaded from the file.
  io.SetName("");
  preset.brushImageFileName = file;
  preset.Apply();
  EXPECT_EQ(io.files, std::vector<std::string>{file});

  // A folder is never opened: it counts as a failed load.
  const uint8_t pixel[4] = {1, 2, 3, 4};
  // An image is loaded first, so that finding none afterwards proves the failed Apply removed it.
  ASSERT_TRUE(tiles.SetBrushImagePixels(pixel, 1, 1, 4));
  io.files.clear();
  io.SetName("");
  preset.brushImageFileName = (folder / "Skin.png").string();
  preset.Apply();
  EXPECT_TRUE(io.files.empty());
  EXPECT_TRUE(io.sources.empty());
  EXPECT_FALSE(tiles.IsBrushImageLoaded());

  // No such file: the map source of that name (any case) is taken.
  preset.brushImageFileName = "SKIN-MAP.png";
  preset.Apply();
  EXPECT_TRUE(io.files.empty());
  ASSERT_EQ(io.sources.size(), 1u);
  EXPECT_EQ(io.sources[0], source);

  // A file that does not load falls back to the map sources; none matches: no image.
  io.sources.clear();
  // Clears the name left by the map source. With fileLoads off, the file is tried once, and its
  // full path matches no source name.
  io.SetName("");
  io.fileLoads = false;
  preset.brushImageFileName = file;
  preset.Apply();
  EXPECT_EQ(io.files.size(), 1u);
  EXPECT_TRUE(io.sources.empty());
  EXPECT_EQ(io.GetBrushImageName(), "");
  std::filesystem::remove_all(folder);
}

TEST_F(BrushTilePresets, NeutralInputOutputManagerLoadsThroughTheBrushTileManager) {
  // The interface class itself, with no overrides, so its own loading code runs and passes the
  // pixels on to the fixture's tile manager.
  QTV_IOManagerInterface neutral;
  StandaloneManager slot{QTV_Managers::eIO, &neutral};
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "brush_tile_io";
  std::filesystem::create_directories(folder);
  // 32 bytes: 4 by 2 pixels with four channels.
  std::vector<uint8_t> pixels(4 * 4 * 2, 128);
  QTV_ImageMap picture;
  picture.CreateWithPixelData(pixels.data(), 4, 2, 4, false);
  const std::string png = (folder / "b.png").string();
  ASSERT_TRUE(picture.SaveToFile(png.c_str()));

  EXPECT_TRUE(neutral.SetBrushImageFromFile(png.c_str()));
  EXPECT_EQ(neutral.GetBrushImageName(), png);
  EXPECT_TRUE(tiles.IsBrushImageLoaded());
  // A failed load drops the previous image as well as its name, so the two never disagree.
  EXPECT_FALSE(neutral.SetBrushImageFromFile((folder / "none.png").c_str()));
  EXPECT_EQ(neutral.GetBrushImageName(), "");
  EXPECT_FALSE(tiles.IsBrushImageLoaded());

  QTV_MaterialMapSource source;
  source.SetName("%s", "Map one");
  source.SetDimensions(2, 2, 3);
  // 2 by 2 pixels with three channels make 12 bytes.
  std::memset(source.GetPixels(), 7, 12);
  EXPECT_TRUE(neutral.SetBrushImageFromMapSource(&source));
  EXPECT_EQ(neutral.GetBrushImageName(), "Map one");
  // The source has no alpha and every byte is 7, so 255 in the fourth byte shows the brush image
  // is stored with an added opaque alpha. Three-channel storage would give 7 here.
  EXPECT_EQ(tiles.GetBrushImage()->GetPixels()[3], 255);
  EXPECT_FALSE(neutral.SetBrushImageFromMapSource(nullptr));
  std::filesystem::remove_all(folder);
}

}  // namespace
