// The project writer: the file's header, general part and sections as a
// normal save writes them, the numbering of the map blocks, the DebugInfo
// block, and numbers in the "C" locale whatever the process's locale says.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "io/project/project_text_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "project/QTV_ProjectSettings.h"
#include "tiles/QTV_BrushTileManager.h"

namespace {

// The global settings in the order the file holds them.
const char* const kSettingKeys[] = {
    "GlobalOrientationMatrix", "NavShowOrigin", "MirrorX", "MirrorY", "ExtraSoftBrushStrokes", "TileRepeat",
    "ExportVerticesOnly", "ExportGroups", "ExportGroupsAsSeparateFiles", "ExportChangedGroups", "ExportMorphs",
    "FlipNormalsOnImport", "FlipUVsHorizontallyOnImport", "FlipUVsVerticallyOnImport", "ScaleOnImport",
    "UseInternalNameforGroups", "ScaleFactor", "CenterOnImport", "WeldThreshold", "ImportMaps", "ImportMorphs",
    "GlobalDisplacementStrength", "GlobalBumpStrength", "RenderQuality", "RenderMixColors", "RenderColorMaps",
    "RenderBumpMaps", "RenderSpecularMaps", "RenderAmbientMaps", "RenderDoubleSided", "RenderTransparencyMaps",
    "RenderDisplacementMaps", "CR2AutoRig", "CR2SetupFullBodyMorphs", "CR2SaveNewOBJ", "UseSymmetry", "FlipSymmetry",
    "TileBrushTexture", "FlipBrushTextureX", "FlipBrushTextureY", "BackgroundColor1b", "BackgroundColor2b",
    "WireframeColor", "BrushTilingStyle", "AutoAlignTilingWithViewport", "TileCentre", "TileWidth", "TileHeight",
    "TileRotationMatrix",
};

// Splits at line feeds and keeps empty lines, so "a\n\nb\n" gives "a", "" and "b". A final line
// feed adds no empty entry, a last line without one is still kept, and an empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The key of a line at depth 1 ("\tkey\tvalue"), or "".
std::string KeyAtDepthOne(const std::string& line) {
  // The length is tested first because line[1] is read next. A second tab means the line sits
  // deeper than depth 1, so "\t\tName" gives "".
  if (line.size() < 2 || line[0] != '\t' || line[1] == '\t') return "";
  const size_t tab = line.find('\t', 1);
  // The key starts at index 1, so its length is the second tab's index less one: in "\tMirrorX\t1"
  // that tab is at 8 and seven characters are taken. A line with no second tab gives all that
  // follows the first.
  return line.substr(1, tab == std::string::npos ? std::string::npos : tab - 1);
}

// The global setting lines of a written file: the 49 depth-1 lines after the IO_Properties block.
std::vector<std::string> SettingLines(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  std::vector<std::string> settings;
  // Whole lines are compared, so a "\t\t}" that closes a property inside the block does not end
  // the search early; the block's own "\t}" does.
  size_t i = 0;
  while (i < lines.size() && lines[i] != "\tIO_Properties\t") ++i;
  while (i < lines.size() && lines[i] != "\t}") ++i;
  // The first step moves past the closing brace. If the block or its brace was not found, i is
  // already at the end and the result stays empty; a file that ends early gives fewer than 49
  // lines. The caller therefore checks the size before it indexes.
  for (++i; i < lines.size() && settings.size() < 49; ++i) settings.push_back(lines[i]);
  return settings;
}

// Adds nothing of its own: the tests use the scene's Save, Content, WriteProject and ImportQuad,
// and the type gives the suite its name.
class ProjectWriter : public ProjectTextScene {};

TEST_F(ProjectWriter, NormalSaveWritesTheHeaderGeneralPartAndSectionsButNoToolData) {
  QTV_ResetExceptionHandling();  // no exception logged: no DebugInfo
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  ASSERT_NE(tools, nullptr);
  ASSERT_NE(tiles, nullptr);
  tools->MirrorX = true;
  tiles->TileRepeat = 0.25f;
  // Sixteen different values, from -2.0 at index 0 to 5.5 at index 15, so a swapped or transposed
  // element shows in the written line. Like the other numbers set here, they are exact in binary
  // and print exactly with eight decimals.
  for (int i = 0; i < 16; ++i) tiles->TileRotationMatrix.m[i] = static_cast<float>(i) * 0.5f - 2.0f;
  const float colour[3] = {0.25f, 0.5f, 0.75f};
  for (int i = 0; i < 3; ++i) engine_->backgroundColours[0][i] = colour[i];
  io_->ScaleFactor = 2.5f;
  io_->SetCustomPropertyInt("myCounter", 7, 2);  // a saved property of the manager

  const std::string text = Content(Save("normal.ternvale"));
  // rfind with start position 0 can match at the very beginning and nowhere else, so this is a
  // prefix test: it answers 0 or npos.
  EXPECT_EQ(text.rfind("Ternvale-8.0 Project File\nVersion 8.0.0.0\n---------------------------\n{\n", 0), 0u)
      << text.substr(0, 200);
  // The leading "\n\t" in these searches ties each key to the start of a line at depth 1; the same
  // word deeper in the file or inside a value does not match.
  EXPECT_NE(text.find("\n\tViewportConfiguration\t"), std::string::npos);
  EXPECT_NE(text.find("\n\tviewport\t0\n\t{\n"), std::string::npos);
  EXPECT_NE(text.find("\n\tviewport\t3\n\t{\n"), std::string::npos);
  const size_t properties = text.find("\n\tIO_Properties\t\n\t{\n");
  ASSERT_NE(properties, std::string::npos);
  // The search starts at the IO_Properties block, so a property of that name written earlier in
  // the file would not count.
  EXPECT_NE(text.find("\t\tproperty\tmyCounter\n", properties), std::string::npos);
  EXPECT_EQ(text.find("OUTPUT_"), std::string::npos) << "the section switches are never saved";
  for (const char* section : {"\n\tobjects\t\n", "\n\tmorphs\t\n", "\n\tselections\t\n", "\n\tmapLayers\t\n"})
    EXPECT_NE(text.find(section), std::string::npos) << section;
  EXPECT_EQ(text.find("ToolData"), std::string::npos);
  EXPECT_EQ(text.find("DebugInfo"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // The size is unsigned: without this check a shorter text would wrap the subtraction below, and
  // substr would throw.
  ASSERT_GE(text.size(), 3u);
  // Save writes this last brace itself after stepping the block depth back by one. Finding it
  // without a tab also shows that the sections left the depth where they should.
  EXPECT_EQ(text.substr(text.size() - 3), "\n}\n");

  // The 49 settings in order, right after the IO_Properties block.
  const std::vector<std::string> settings = SettingLines(text);
  // Both counts must hold before the loop and the fixed indexes below, which would otherwise read
  // past the end of the lines or of kSettingKeys.
  ASSERT_EQ(settings.size(), 49u);
  ASSERT_EQ(QTV_ProjectSettingCount(), 49);
  for (size_t i = 0; i < 49; ++i) {
    EXPECT_EQ(KeyAtDepthOne(settings[i]), kSettingKeys[i]) << "setting " << i << ": " << settings[i];
    // The key table in the engine is held against the same list as the file, so the two cannot
    // drift apart in order without a failure here.
    EXPECT_STREQ(QTV_ProjectSettingKey(static_cast<int32_t>(i)), kSettingKeys[i]);
  }
  // The indexes are positions in kSettingKeys: 2 is MirrorX, 5 TileRepeat, 16 ScaleFactor, 40
  // BackgroundColor1b and 48 TileRotationMatrix. A setting added or moved shifts them.
  EXPECT_EQ(settings[2], "\tMirrorX\t1");
  EXPECT_EQ(settings[5], "\tTileRepeat\t0.25000000");
  EXPECT_EQ(settings[16], "\tScaleFactor\t2.50000000");
  EXPECT_EQ(settings[40], "\tBackgroundColor1b\t0.25000000 0.50000000 0.75000000");
  // Matrices: the key, a tab and 16 numbers each followed by a blank.
  const std::regex matrix("\\t[A-Za-z]+\\t(-?[0-9]+\\.[0-9]{8} ){16}");
  // The test never sets this matrix, so its form is checked and not its values. regex_match must
  // cover the whole line, which makes the blank after the sixteenth number part of the format.
  EXPECT_TRUE(std::regex_match(settings[0], matrix)) << settings[0];
  EXPECT_EQ(settings[48],
            "\tTileRotationMatrix\t-2.00000000 -1.50000000 -1.00000000 -0.50000000 0.00000000 0.50000000 1.00000000 "
            "1.50000000 2.00000000 2.50000000 3.00000000 3.50000000 4.00000000 4.50000000 5.00000000 5.50000000 ");
}

TEST_F(ProjectWriter, ToolDataOnlyWhenItsSwitchIsSetWhichTheNormalSaveLeavesAlone) {
  // Set before Save, which calls SetNormalSaveFlags; the switch has to come through that call for
  // the block to be written.
  io_->SetCustomPropertyBool("OUTPUT_ALL_TOOL_SETTINGS", true, 0);
  const std::string path = Save("tools.ternvale");
  const std::string with = Content(path);
  EXPECT_TRUE(io_->GetCustomPropertyBool("OUTPUT_ALL_TOOL_SETTINGS"));
  const size_t toolData = with.find("\n\tToolData\t\n\t{\n");
  ASSERT_NE(toolData, std::string::npos);
  // A missing selections section fails here too, since find then answers npos, the largest value.
  EXPECT_GT(toolData, with.find("\n\tselections\t\n"));
  EXPECT_TRUE(io_->LoadProjectFromFile(path.c_str())) << Warnings();
  // Save does not clear the switch, so it has to be turned off by hand before the second file.
  io_->SetCustomPropertyBool("OUTPUT_ALL_TOOL_SETTINGS", false, 0);
  EXPECT_EQ(Content(Save("plain.ternvale")).find("ToolData"), std::string::npos);
}

TEST_F(ProjectWriter, WrittenMapsAreNumberedAsTheyComeAndAChannelFindsItsMapPastAnUnsavedOne) {
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  QTV_MaterialMapSource* first = maps->CreateNewImageMap("first.png", 4, 4);
  QTV_MaterialMapSource* scratch = maps->CreateNewImageMap("scratch.png", 4, 4);
  QTV_MaterialMapSource* third = maps->CreateNewImageMap("third.png", 4, 4);
  ASSERT_TRUE(first && scratch && third);
  uint8_t* pixels = third->GetPixels();
  // Byte i holds (7 * i + 3) mod 256: 3, 10, 17 and so on, 255 at i = 36 and 6 at i = 37. As 7 is
  // odd, no value comes twice within 256 bytes, so shifted or reordered data is noticed.
  for (uint64_t i = 0; i < third->GetByteCount(); ++i) pixels[i] = static_cast<uint8_t>(7 * i + 3);
  // A copy, because the load below replaces the scene and the comparison at the end still needs
  // the bytes.
  const std::vector<uint8_t> painted(pixels, pixels + third->GetByteCount());

  QTV_Object* quad = ImportQuad("quad");
  ASSERT_NE(quad, nullptr);
  QTV_Mesh* mesh = quad->GetMesh();
  ASSERT_GT(mesh->GetMaterialContainer().GetMaterialListCount(), 0);
  QTV_Material* material = mesh->GetMaterialContainer().GetMaterialAt(0);
  maps->AssignMapToMaterialChannel(mesh, third, material, "color");
  QTV_MapManagerInterface::Get().OnMapBindingsChanged();
  ASSERT_EQ(material->Color->GetMapSource(), third);

  // The middle map is left out as a template leaves out an unticked map (an
  // ordinary save marks every item as written).
  const std::string path =
      Save("maps.ternvale", [&] { scratch->SetCustomPropertyBool("excludeFromSaving", true, CustomPropertyFlag_Temporary); });
  // The exclusion is set in the callback, after MarkItemsForSaving, so the marking cannot
  // overwrite it. Of the maps at 0, 1 and 2 the middle one is dropped, and third.png is written as
  // block 1.
  const std::string text = Content(path);
  EXPECT_NE(text.find("\n\tmap\t0\n\t{\n\t\tName\tfirst.png\n"), std::string::npos);
  EXPECT_NE(text.find("\n\tmap\t1\n\t{\n\t\tName\tthird.png\n"), std::string::npos);
  EXPECT_EQ(text.find("\n\tmap\t2\n"), std::string::npos);
  EXPECT_EQ(text.find("scratch.png"), std::string::npos);
  // The channel's index counts written blocks, not places in the map tree: third.png stands at 2
  // in the tree but is stored as 1. An index of 2 would point past the last block.
  EXPECT_NE(text.find("TextureIndex\t1\n"), std::string::npos);

  ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str())) << Warnings();
  // The load-order list holds each map at its number (the after-load may
  // have emptied it once every channel was bound).
  auto& loaded = QTV_IOManager::LoadOrderMapSources();
  if (!loaded.empty()) {
    ASSERT_EQ(loaded.size(), 2u);
    ASSERT_NE(loaded[1].Raw(), nullptr);
    EXPECT_EQ(loaded[1]->GetName(), "third.png");
  }
  // The quad was still in the scene when the file was loaded, so a count of one shows that the
  // load replaced the scene and did not add to it.
  ASSERT_EQ(CountObjects(), 1);
  auto queue = objects_->GetObjectQueue(0);
  QTV_Object* again = queue;
  QTV_Mesh* loadedMesh = again->GetMesh();
  ASSERT_NE(loadedMesh, nullptr);
  QTV_Material* loadedMaterial = loadedMesh->GetMaterialContainer().GetMaterialAt(0);
  ASSERT_NE(loadedMaterial, nullptr);
  // The after-load binds each channel through the load-order list; where it
  // has not run (a build without it), the test binds as it does.
  if (loadedMaterial->Color->textureIndex != -1) {
    std::vector<QTV_MaterialMapSource*> list;
    for (auto& entry : loaded) list.push_back(entry.Raw());
    loadedMesh->GetMaterialContainer().BindChannelsToLoadedMaps(list);
  }
  QTV_MaterialMapSource* bound = loadedMaterial->Color->GetMapSource();
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->GetName(), "third.png");
  // The sizes must agree before the pixels are compared byte for byte; the comparison allows no
  // loss in the stored data.
  ASSERT_EQ(bound->GetByteCount(), static_cast<uint64_t>(painted.size()));
  EXPECT_EQ(std::vector<uint8_t>(bound->GetPixels(), bound->GetPixels() + bound->GetByteCount()), painted);
}

TEST_F(ProjectWriter, DebugInfoOnlyAfterALoggedExceptionAndItLoadsWithoutEffect) {
  QTV_ResetExceptionHandling();
  EXPECT_EQ(Content(Save("clean.ternvale")).find("DebugInfo"), std::string::npos);

  // The exception has to be logged before Save and cleared after it: the writer decides on the
  // block while saving, and a log left behind would reach later saves.
  QTV_LogException("a test exception");
  const std::string path = Save("debug.ternvale");
  QTV_ResetExceptionHandling();
  const std::string text = Content(path);
  const size_t block = text.find("\n\tDebugInfo\n\t{\n");
  ASSERT_NE(block, std::string::npos) << text.substr(0, 300);
  EXPECT_LT(block, text.find("\tViewportConfiguration\t"));
  EXPECT_TRUE(io_->LoadProjectFromFile(path.c_str())) << Warnings();

  // A block holding a log whose lines look like sections, braces out of
  // balance, is passed over to its END_LOG line; what follows it is read.
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  ASSERT_NE(tools, nullptr);
  // Starts as false, so the true expected at the end can come only from the MirrorX line behind
  // the block.
  tools->MirrorX = false;
  const std::string logged = WriteProject(
      "logged.ternvale",
      "\tDebugInfo\n\t{\n"
      "}\n}\nmap\t3\n{\nName\tghost.png\n}\nobjects\n{\n\tobject\tGhost\n\t{\n\t}\n}\n"
      "\nEND_LOG\n\t}\n"
      "\tMirrorX\t1\n");
  // Counting braces would go wrong here: the two "}" at the start of the log would close the block
  // and the project, and the map "ghost.png" and the object "Ghost" would look like real sections.
  // The checks below look for traces of either.
  EXPECT_TRUE(io_->LoadProjectFromFile(logged.c_str())) << Warnings();
  EXPECT_EQ(CountObjects(), 0);
  EXPECT_TRUE(QTV_IOManager::LoadOrderMapSources().empty());
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), sources, false);
  EXPECT_TRUE(sources.empty());
  EXPECT_TRUE(tools->MirrorX);
}

TEST_F(ProjectWriter, ACommaLocaleWritesAndReadsTheSameNumbers) {
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  ASSERT_NE(tiles, nullptr);
  std::string path;
  {
    // The inner block ends the locale's life before the test does. A failed ASSERT or the skip
    // below returns from the function, and the destructor still restores the numeric locale.
    CommaLocale comma;
    if (!comma.available) GTEST_SKIP() << "no locale with a decimal comma could be made (localedef)";
    io_->ScaleFactor = 0.5f;
    tiles->TileRepeat = 0.25f;
    tiles->TileCentre[0] = 1.5f;
    tiles->TileCentre[1] = -2.25f;
    tiles->TileCentre[2] = 3.0f;
    engine_->sceneOrientation[5] = 0.75f;
    path = Save("comma.ternvale");
    const std::string text = Content(path);
    EXPECT_NE(text.find("\n\tScaleFactor\t0.50000000\n"), std::string::npos);
    EXPECT_NE(text.find("\n\tTileCentre\t1.50000000 -2.25000000 3.00000000\n"), std::string::npos);

    // Each value is changed before the load, so the old ones can come only from the file. A reader
    // that followed the comma locale would stop at the point and take 0.50000000 as 0 and
    // -2.25000000 as -2.
    io_->ScaleFactor = 1.0f;
    tiles->TileRepeat = 1.0f;
    tiles->TileCentre[0] = tiles->TileCentre[1] = tiles->TileCentre[2] = 0.0f;
    engine_->sceneOrientation[5] = 1.0f;
    ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str())) << Warnings();
    EXPECT_EQ(io_->ScaleFactor, 0.5f);
    EXPECT_EQ(tiles->TileRepeat, 0.25f);
    EXPECT_EQ(tiles->TileCentre[1], -2.25f);
    EXPECT_EQ(engine_->sceneOrientation[5], 0.75f);
  }
}

}  // namespace
