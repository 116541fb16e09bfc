// The project reader: which first lines it accepts, that a refused file
// leaves the scene as it was, the bookkeeping of a load (version, import
// options, scale), the keys whose values need care, the blocks it passes
// over, and where "map" and preset blocks go.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/QTV_Errors.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "io/project/project_text_scene.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_TreeGroup.h"
#include "presets/QTV_PresetManager.h"
#include "presets/QTV_ToolPreset.h"
#include "tiles/QTV_BrushTileManager.h"

namespace {

// The tests write a small project file with WriteProject, giving the file name, the body and,
// where the first lines matter, the header, then load it and look at the managers and the log. A
// body line is a key, a tab and a value, and a block stands in braces after its key. Settings
// often get an unusual value before the load, so that a value taken from the file can be told from
// one left alone.
class ProjectReader : public ProjectTextScene {
 protected:
  // Counts afresh from the map tree, not from LoadOrderMapSources, which may already be emptied
  // when a load returns.
  int32_t MapSourceCount() {
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), sources, false);
    return static_cast<int32_t>(sources.size());
  }
};

TEST_F(ProjectReader, FirstLineDecidesAndARefusedFileLeavesTheSceneAsItWas) {
  struct Case {
    const char* header;
    bool loads;
  };
  // Letter case and text after "Project File" do not matter, and the version may be missing. A
  // version that is there must be joined by a hyphen: "Ternvale-8.0 Project File" loads, "Ternvale
  // 8.0 Project File" does not. The name and version without the words "Project File" are not
  // enough.
  const Case cases[] = {
      {"Ternvale-8.0 Project File\n", true},
      {"ternvale-8.0 project file\n", true},
      {"Ternvale-8.0 Project File (copy)\n", true},
      {"Ternvale-5.1 Project File\n", true},
      {"QUELLOR PROJECT FILE\n", true},
      {"Ternvale Project File\n", true},
      {"Ternvale 8.0 Project File\n", false},
      {"Ternvale-8.0\n", false},
      {"\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // Set up anew for each row, since a row that loads takes the quad away.
    objects_->RemoveAllObjects();
    ASSERT_NE(ImportQuad("kept"), nullptr);
    // 3 differs from the 0.5 in the file, so a value still at 3 after a refusal shows that the
    // body was not applied.
    io_->ScaleFactor = 3.0f;
    log_.warnings.clear();
    const std::string path = WriteProject("header.ternvale", "\tScaleFactor\t0.5\n", c.header);
    EXPECT_EQ(io_->LoadProjectFromFile(path.c_str()), c.loads) << Warnings();
    if (c.loads) {
      EXPECT_EQ(io_->ScaleFactor, 0.5f);
      // The body holds no objects, so zero means that the old scene was cleared.
      EXPECT_EQ(CountObjects(), 0);
      EXPECT_EQ(io_->ProjectFileName, path);
    } else {
      EXPECT_TRUE(WarnedWith("The file " + path + " is not a project file.")) << Warnings();
      EXPECT_EQ(io_->ScaleFactor, 3.0f);
      EXPECT_EQ(CountObjects(), 1);
    }
  }

  // A file that is not there, or a folder, is refused before anything goes.
  objects_->RemoveAllObjects();
  ASSERT_NE(ImportQuad("kept"), nullptr);
  // root_ is a folder: it exists, so a test for existence alone would let it through.
  for (const std::string& path : {root_ + "/missing.ternvale", root_}) {
    log_.warnings.clear();
    EXPECT_FALSE(io_->LoadProjectFromFile(path.c_str()));
    EXPECT_TRUE(WarnedWith("Cannot open the file " + path)) << Warnings();
    EXPECT_EQ(CountObjects(), 1);
  }
}

TEST_F(ProjectReader, LoadBookkeepingVersionImportOptionsAndScale) {
  const std::string v8 = WriteProject("v8.ternvale", "");
  ASSERT_TRUE(io_->LoadProject_v2(v8.c_str()));
  EXPECT_EQ(io_->GetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION"), 8);
  // A version line without four numbers leaves the version a load starts with.
  for (const char* version : {"Version\t8.0\n", "Version\tv8.0.0.0\n", "Version\t\n"}) {
    SCOPED_TRACE(version);
    // Loaded again in each round to put the version back to 8. The 4 found afterwards is then the
    // next load's own starting value, and it also shows that the 8.0 in the first line does not
    // set this property.
    ASSERT_TRUE(io_->LoadProject_v2(v8.c_str()));
    const std::string other = WriteProject("version.ternvale", "", std::string("Ternvale-8.0 Project File\n") + version);
    ASSERT_TRUE(io_->LoadProject_v2(other.c_str()));
    EXPECT_EQ(io_->GetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION"), 4);
  }

  // "ImportMaps" and "ImportMorphs" hold only while the file is read.
  for (bool before : {false, true}) {
    io_->ImportMaps = before;
    io_->ImportMorphs = before;
    // The file asks for the opposite of what is set: with before true it writes 0, and the option
    // must be true again when the load is over.
    const std::string path = WriteProject("options.ternvale", before ? "\tImportMaps\t0\n\tImportMorphs\t0\n"
                                                                     : "\tImportMaps\t1\n\tImportMorphs\t1\n");
    ASSERT_TRUE(io_->LoadProject_v2(path.c_str()));
    EXPECT_EQ(io_->ImportMaps, before);
    EXPECT_EQ(io_->ImportMorphs, before);
  }

  // The manager's saved properties come back; the load's own bookkeeping is not the file's to set.
  io_->SetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET", 0, 0);
  // myNote sits in the same block as the two bookkeeping names. That it arrives shows the block
  // was read, so the other two were turned down by name.
  const std::string state = WriteProject(
      "state.ternvale",
      "\tIO_Properties\t\n\t{\n"
      "\t\tproperty\tINPUT_MAP_INDEX_OFFSET\n\t\t{\n\t\t\tpropertyType\tint\n\t\t\tvalue\t5\n\t\t}\n"
      "\t\tproperty\tOUTPUT_ALL_TOOL_SETTINGS\n\t\t{\n\t\t\tpropertyType\tbool\n\t\t\tvalue\t1\n\t\t}\n"
      "\t\tproperty\tmyNote\n\t\t{\n\t\t\tpropertyType\tstring\n\t\t\tvalue\tkept\n\t\t}\n\t}\n");
  ASSERT_TRUE(io_->LoadProject_v2(state.c_str()));
  EXPECT_EQ(io_->GetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET"), 0);
  EXPECT_FALSE(io_->GetCustomPropertyBool("OUTPUT_ALL_TOOL_SETTINGS"));
  EXPECT_EQ(io_->GetCustomPropertyString("myNote"), "kept");

  struct Scale {
    const char* line;
    float scale;
  };
  for (const Scale& s : {Scale{"\tScaleFactor\t-2\n", 1.0f}, Scale{"\tScaleFactor\t0\n", 1.0f},
                         Scale{"\tScaleFactor\tnone\n", 1.0f}, Scale{"\tScaleFactor\t0.5\n", 0.5f}}) {
    SCOPED_TRACE(s.line);
    // A ScaleFactor line with a bad value does not keep this 3 but gives 1. A file without such a
    // line does keep it, as BlocksNobodyTakesArePassedOverWhole checks.
    io_->ScaleFactor = 3.0f;
    ASSERT_TRUE(io_->LoadProject_v2(WriteProject("scale.ternvale", s.line).c_str()));
    EXPECT_EQ(io_->ScaleFactor, s.scale);
  }
}

TEST_F(ProjectReader, ValuesThatDoNotFitLeaveTheirSettingAsItWas) {
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  ASSERT_NE(tiles, nullptr);
  // The tile manager and the engine outlive each load, so what one row sets would still be there
  // for the next. The values put in here differ from the accepted ones in the table, so a refused
  // line is seen by its 2, 9 or 0.
  auto reset = [&] {
    tiles->TileRepeat = 2.0f;
    for (int i = 0; i < 16; ++i) tiles->TileRotationMatrix.m[i] = 9.0f;
    tiles->TileCentre[0] = tiles->TileCentre[1] = tiles->TileCentre[2] = 9.0f;
    for (float& c : engine_->backgroundColours[0]) c = 0.0f;
  };
  const std::string sixteen = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
  const std::string fifteen = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14";
  // matrix15 and centre2 are the last elements of their lists, the ones a list that is too short
  // has no number for.
  struct Case {
    std::string line;
    float repeat, matrix15, centre2, colour0, colour1;
  };
  // TileSize is stored as its reciprocal, so 4 gives a TileRepeat of 0.25, and 0 or a negative
  // size is refused. The matrix needs all sixteen numbers and the centre all three, while a colour
  // takes what is there: 0.5 alone sets the first channel and leaves the second at 0.
  const Case cases[] = {
      {"\tTileSize\t4\n", 0.25f, 9, 9, 0, 0},
      {"\tTileSize\t0\n", 2.0f, 9, 9, 0, 0},
      {"\ttilesize\t-1\n", 2.0f, 9, 9, 0, 0},
      {"\tTileRotationMatrix\t" + fifteen + "\n", 2.0f, 9, 9, 0, 0},
      {"\tTileRotationMatrix\t" + sixteen + " \n", 2.0f, 15, 9, 0, 0},
      {"\tTILEROTATIONMATRIX\t" + sixteen + "\n", 2.0f, 15, 9, 0, 0},
      {"\tTileCentre\t1 2\n", 2.0f, 9, 9, 0, 0},
      {"\tTileCentre\t1 2 3\n", 2.0f, 9, 3, 0, 0},
      {"\tBackgroundColor1b\t0.5\n", 2.0f, 9, 9, 0.5f, 0},
      {"\tBackgroundColor1b\t0.5 0.25 1\n", 2.0f, 9, 9, 0.5f, 0.25f},
      {"\tTileRepeat\tnan\n", 2.0f, 9, 9, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset();
    ASSERT_TRUE(io_->LoadProject_v2(WriteProject("values.ternvale", c.line).c_str()));
    EXPECT_EQ(tiles->TileRepeat, c.repeat);
    EXPECT_EQ(tiles->TileRotationMatrix.m[15], c.matrix15);
    EXPECT_EQ(tiles->TileCentre[2], c.centre2);
    EXPECT_EQ(engine_->backgroundColours[0][0], c.colour0);
    EXPECT_EQ(engine_->backgroundColours[0][1], c.colour1);
  }
}

TEST_F(ProjectReader, BlocksNobodyTakesArePassedOverWhole) {
  io_->ScaleFactor = 3.0f;
  // Cleared first, so that the true found below was set by this load: a viewport block is noted
  // even though the ScaleFactor in it is not taken.
  io_->SetCustomPropertyBool("import/viewportsRead", false, 0);
  // ScaleFactor is a key the reader would take at the top level. The 8 stands after the inner
  // block closes, so a skip that stopped at the first closing brace would pick it up.
  // CenterOnImport comes last to show that reading goes on after the blocks.
  const std::string path = WriteProject(
      "blocks.ternvale",
      "\tviewport\t7\n\t{\n\t\tScaleFactor\t5\n\t\tZoom\t3\n\t}\n"
      "\tFutureSection\t\n\t{\n\t\tScaleFactor\t6\n\t\tinner\t\n\t\t{\n\t\t\tScaleFactor\t7\n\t\t}\n"
      "\t\tScaleFactor\t8\n\t}\n"
      "\tDebugInfo\n\t{\n\t}\n"
      "\tCenterOnImport\t1\n");
  io_->CenterOnImport = false;
  ASSERT_TRUE(io_->LoadProject_v2(path.c_str()));
  EXPECT_TRUE(io_->GetCustomPropertyBool("import/viewportsRead"));
  EXPECT_EQ(io_->ScaleFactor, 3.0f);
  EXPECT_TRUE(io_->CenterOnImport);
}

TEST_F(ProjectReader, OpeningAProjectTwiceKeepsOneOfEachMorphFolder) {
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  ASSERT_NE(morphs, nullptr);
  const std::string path =
      WriteProject("folders.ternvale", "\tmorphs\t\n\t{\n\t\tgroup\tFace\n\t\t{\n\t\t}\n\t}\n");
  // The first round makes the folder and the second meets whatever the first left; either way one
  // folder must be there, neither doubled nor lost.
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str())) << Warnings();
    int folders = 0;
    // Counts the top level alone: the walk goes from sibling to sibling and not down into the
    // folders.
    for (QTV_TreeNode* node = morphs->GetUnionTree()->GetFirstChild(); node; node = node->GetNextSibling()) ++folders;
    EXPECT_EQ(folders, 1);
  }
}

TEST_F(ProjectReader, AMapAttachesToTheSourceOfItsNameWithoutExtensionOrCase) {
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  // The name differs from the file's Skin.png in case and extension, and the size of 4 x 4 from
  // its 2 x 2, so the width tells whether the block reached this source.
  QTV_MaterialMapSource* skin = maps->CreateNewImageMap("skin.jpg", 4, 4);
  ASSERT_NE(skin, nullptr);
  io_->SetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET", 1, 0);
  const std::string path = WriteProject("skin.ternvale",
                                        "\tmap\t0\n\t{\n\t\tName\tSkin.png\n\t\tWidth\t2\n\t\tHeight\t2\n\t}\n"
                                        "\tmap\t2\n\t{\n\t\tName\teyes.png\n\t}\n");
  ASSERT_TRUE(io_->LoadProject_v2(path.c_str()));
  // Put back before the checks, because an ASSERT that fails leaves the test at once and would
  // skip a later reset.
  io_->SetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET", 0, 0);
  // skin plus the new eyes.png; a third would mean that Skin.png had got a source of its own.
  EXPECT_EQ(MapSourceCount(), 2);
  EXPECT_EQ(skin->GetWidth(), 2);  // the block was read into it
  // Each map at the offset plus its number (the after-load may have emptied
  // the list once every channel was bound).
  const auto& loaded = QTV_IOManager::LoadOrderMapSources();
  if (!loaded.empty()) {
    // With the offset of 1, map 0 goes to index 1 and map 2 to index 3, so the list is 4 long.
    // Index 2 stays null because the file has no map 1.
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[1].Raw(), skin);
    EXPECT_EQ(loaded[2].Raw(), nullptr);
    ASSERT_NE(loaded[3].Raw(), nullptr);
    EXPECT_EQ(loaded[3]->GetName(), "eyes.png");
  }
}

TEST_F(ProjectReader, AKnownPresetIsReadIntoAndAnUnknownOneAdded) {
  QTV_PresetManager* presets = QTV_PresetManager::GetActive();
  ASSERT_NE(presets, nullptr);
  auto* fine = dynamic_cast<QTV_ToolPreset*>(presets->FindOrAddPresetForLoading(QTV_PresetManager::eTool, "Fine"));
  ASSERT_NE(fine, nullptr);
  fine->toolName = "Old Tool";
  const size_t before = presets->GetToolPresets()->GetMembers().size();
  // FINE finds the preset Fine whatever the case, and the key may be spelt toolPreset or
  // ToolPreset. Coarse is not known yet, so it accounts for the one extra member expected at the
  // end.
  const std::string path = WriteProject("presets.ternvale",
                                        "\ttoolPreset\tFINE\n\t{\n\t\tName\tFine\n\t\ttoolName\tNew Tool\n\t}\n"
                                        "\tToolPreset\tCoarse\n\t{\n\t\tName\tCoarse\n\t\ttoolName\tOther\n\t}\n");
  ASSERT_TRUE(io_->LoadProject_v2(path.c_str()));
  // The pointer was fetched before the load and is read after it, so the load has to write into
  // the existing preset and must not replace it.
  EXPECT_EQ(fine->toolName, "New Tool");
  // FINE after the key serves to find the preset and does not rename it.
  EXPECT_EQ(fine->GetName(), "Fine");
  EXPECT_EQ(presets->GetToolPresets()->GetMembers().size(), before + 1);
}

TEST_F(ProjectReader, DamagedDataEndsTheLoadWithAWarningNamingTheFile) {
  // The damage is in the data block, after a good first line and well-formed Name, Width and
  // Height lines, so the load fails midway and not at the header.
  const std::string path = WriteProject(
      "damaged.ternvale",
      "\tmap\t0\n\t{\n\t\tName\tbad.png\n\t\tWidth\t2\n\t\tHeight\t2\n\t\tdata\t\n\t\t{\n\t\t\tSize\t8\n"
      "\t\t\t!!!!!!!!\n\t\t}\n\t}\n");
  // The setter returns the mode that was set before. It is put back right after the load and ahead
  // of the checks, so that the change does not carry over to later tests.
  const bool throwMode = QTV_SetErrorThrowMode(true);
  const bool read = io_->LoadProjectFromFile(path.c_str());
  QTV_SetErrorThrowMode(throwMode);
  EXPECT_FALSE(read);
  EXPECT_TRUE(WarnedWith(path)) << Warnings();
  // A load that fails does not take over the file's path, whereas an accepted file does become
  // ProjectFileName.
  EXPECT_NE(io_->ProjectFileName, path);
}

}  // namespace

// Every "layer" block widens every mesh's membership rows: past the display
// group limit the further blocks are skipped, with one warning naming the
// file, and still counted for the width of the rows the file holds.
TEST_F(ProjectReader, LayerBlocksPastTheDisplayGroupLimitAreSkippedWithOneWarning) {
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
  std::string body;
  // Four more than the 4096 groups the manager ends with, so the limit is passed by a few blocks.
  const int blocks = 4100;
  for (int i = 0; i < blocks; ++i)
    body += "\tlayer\tG" + std::to_string(i) + "\n\t{\n\t\tName\tG" + std::to_string(i) + "\n\t}\n";
  const std::string path = WriteProject("many_groups.ternvale", body);
  ASSERT_TRUE(io_->LoadProject_v2(path.c_str()));
  EXPECT_EQ(layers.GetDisplayGroupCount(), 4096);
  // The two counts are meant to differ: the manager stops at 4096 while this one goes on to 4100.
  EXPECT_EQ(io_->GetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT"), blocks);
  // Other warnings may be in the log, so those about the limit are picked out by their words. One
  // is expected for all the skipped blocks together, not one for each.
  int limitWarnings = 0;
  for (const std::string& warning : log_.warnings)
    if (warning.find("display groups") != std::string::npos) {
      ++limitWarnings;
      EXPECT_NE(warning.find(path), std::string::npos) << warning;
    }
  EXPECT_EQ(limitWarnings, 1);
}
