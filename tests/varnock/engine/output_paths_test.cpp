/*
 * Checks how the transfer engine turns templates, names and a format number into the paths it
 * writes. SetUp fills one engine, map group and tile; each path test then changes a few engine
 * fields and calls the builders again. A failed build returns false and leaves error 5 in the
 * engine, so errorCode is set back to 0 between failing cases.
 */
#include <gtest/gtest.h>

#include "engine/QTV_VarnockTransferEngine.h"
#include "varnock/engine/engine_fixture.h"

namespace {

using varnock_fixture::EngineTest;

class OutputPathsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    group_.name = "Body";
    // The tile holds a plain pointer to group_, so both are members and live equally long.
    tile_.mapGroup = &group_;
    tile_.channel = "Color";
    engine_.outputFolder = root_ + "X/";
    engine_.sourceName = "Skin";
    engine_.imageExtension = "png";
    engine_.textureFilesPath = "/MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%";
    engine_.materialFilePath = "/MyConversion/VK-%SOURCE%";
  }
  MapGroupInfo group_;
  QTV_DestMapInfo tile_;
};

TEST_F(OutputPathsTest, TemplatesJoinTheOutputFolderWithOneSeparator) {
  std::string path;
  ASSERT_TRUE(engine_.BuildTexturePath(path, &tile_));
  EXPECT_EQ(path, root_ + "X/Runtime/Textures/MyConversion/VK-Skin-Body-Color.png");
  // The format number picks both the library folder and the extension; the template supplies the
  // rest.
  struct Case {
    int format;
    std::string expected;
  } cases[] = {{9, "X/People/MyConversion/VK-Skin.DUF"},
               {14, "X/Runtime/Libraries/Pose/MyConversion/VK-Skin.PZ2"},
               {15, "X/Runtime/Libraries/Materials/MyConversion/VK-Skin.MC6"}};
  for (const Case& c : cases) {
    engine_.materialFormat = c.format;
    ASSERT_TRUE(engine_.BuildMaterialFilePath(path));
    EXPECT_EQ(path, root_ + c.expected);
  }
  // Simple names bypass the template and the source name: prefix, group and channel are joined
  // directly, and the slash in the prefix still makes a subfolder.
  engine_.simpleFileNames = true;
  engine_.filePrefix = "pre/fix_";
  ASSERT_TRUE(engine_.BuildTexturePath(path, &tile_));
  EXPECT_EQ(path, root_ + "X/pre/fix_Body_Color.png");
  EXPECT_EQ(engine_.GetError(), 0);
}

TEST_F(OutputPathsTest, ATemplateWithoutItsTokensIsError5) {
  struct Case {
    const char* templ;
    const char* token;
  } cases[] = {{"/MyConversion/plain", "%GROUP%"}, {"/%SOURCE%", "%GROUP%"}, {"/%GROUP%", "%CHANNEL%"}};
  for (const Case& c : cases) {
    engine_.errorCode = 0;
    engine_.textureFilesPath = c.templ;
    std::string path = "old";
    EXPECT_FALSE(engine_.BuildTexturePath(path, &tile_));
    EXPECT_EQ(engine_.GetError(), 5);
    ASSERT_GE(script_.Boxes().size(), 2u);
    // The token message is the last but one box, as another box follows it. With both tokens
    // absent, %GROUP% is the one reported.
    EXPECT_EQ(script_.Boxes()[script_.Boxes().size() - 2].text,
              std::string("The token ") + c.token + " is required in the Texture Files path");
  }
}

// Names from the pack and the wizard never lead the export out of its folder.
TEST_F(OutputPathsTest, PathsOutsideTheOutputFolderAreError5) {
  std::string path;
  engine_.textureFilesPath = "/../../%GROUP%-%CHANNEL%";
  EXPECT_FALSE(engine_.BuildTexturePath(path, &tile_));
  EXPECT_EQ(engine_.GetError(), 5);
  engine_.errorCode = 0;
  engine_.textureFilesPath = "/MyConversion/%GROUP%-%CHANNEL%";
  // The template looks harmless until the name is filled in: four ".." steps climb out even from
  // the three levels of Runtime/Libraries/Materials.
  engine_.sourceName = "..";
  engine_.materialFilePath = "/%SOURCE%/%SOURCE%/%SOURCE%/%SOURCE%/x";
  EXPECT_FALSE(engine_.BuildMaterialFilePath(path));
  EXPECT_EQ(engine_.GetError(), 5);
  engine_.errorCode = 0;
  engine_.filePrefix = "../";
  engine_.simpleFileNames = true;
  EXPECT_FALSE(engine_.BuildTexturePath(path, &tile_));
  EXPECT_EQ(engine_.GetError(), 5);
}

TEST_F(OutputPathsTest, AccessorsOfThePackWriter) {
  configuration_.folder = "/packs/A/";
  auto group = std::make_unique<MapGroupInfo>();
  group->name = "Head";
  engine_.mapGroups.push_back(std::move(group));
  EXPECT_EQ(engine_.GetMapGroupCount(), 1);
  // Indices just outside 0 to count - 1 give null.
  EXPECT_EQ(engine_.GetMapGroup(-1), nullptr);
  EXPECT_EQ(engine_.GetMapGroup(1), nullptr);
  EXPECT_EQ(engine_.GetMapGroupName(engine_.GetMapGroup(0)), "Head");
  EXPECT_EQ(engine_.GetCompressedLookupPath(engine_.GetMapGroup(0)), "/packs/A/S2D_Head");
}

}  // namespace
