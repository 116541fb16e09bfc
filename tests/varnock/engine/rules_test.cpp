/*
 * Feeds small rule files to the engine and checks the map groups, copied materials, forced
 * strengths and bleed groups that result. ReadMapGroups replaces the groups of the previous read,
 * so one engine serves several cases in a loop. Forced strengths live outside the engine, in a map
 * reached through QTV_VarnockForcedChannelStrengths, and bleed groups are stored as custom
 * properties on the mesh's materials.
 */
#include <gtest/gtest.h>

#include "engine/QTV_VarnockTransferEngine.h"
#include "varnock/engine/engine_fixture.h"

namespace {

using varnock_fixture::EngineTest;
using varnock_fixture::Warnings;

class RulesTest : public EngineTest {};

// Keywords come in mixed case on purpose. "mat Early" precedes any group, and "group Bad 5" lacks
// a height, so it opens no group and the "mat" lines after it still belong to Body.
const char kRules[] =
    "mat Early\nGROUP Body 1023 2047\ngroup Bad 5\nmat Skin\nmat Nope\nIGNORE_CHANNEL Specular\n"
    "FORCE_CHANNEL_STRENGTH Skin_Bump\nDISABLE_MANUAL_BLEED\n";

TEST_F(RulesTest, AuthoringReadsGroupsReducedByTheOutputSize) {
  QTV_Mesh* dest = MeshWithMaterials("Figure", {"Early", "Skin"});
  WriteConfigFile("DestMapGroups.txt", kRules);
  // Output size 0 quarters the sizes, rounding down: 1023 / 4 gives 255 and 2047 / 4 gives 511.
  engine_.outputSize = 0;
  ASSERT_TRUE(engine_.ReadMapGroups(dest, "DestMapGroups.txt"));
  ASSERT_EQ(engine_.mapGroups.size(), 1u);
  const MapGroupInfo& group = *engine_.mapGroups[0];
  EXPECT_EQ(group.name, "Body");
  EXPECT_EQ(group.width, 255);
  EXPECT_EQ(group.height, 511);
  ASSERT_EQ(group.materials.size(), 1u);
  EXPECT_EQ(group.materials[0]->GetName(), "Skin");
  EXPECT_EQ(group.ignoredChannels, (std::map<std::string, std::string>{{"Specular", "Specular"}}));
  EXPECT_EQ(QTV_VarnockForcedChannelStrengths(), (std::map<std::string, float>{{"Skin_Bump", 1.0f}}));
  EXPECT_TRUE(engine_.manualBleedDisabled);
  // The exact list also shows that Early and the incomplete group are passed over without a
  // warning.
  EXPECT_EQ(Warnings(), std::vector<std::string>{"The material Nope was not found in the object Figure"});
}

TEST_F(RulesTest, SizesFollowTheModeAndTheOutputSize) {
  WriteConfigFile("DestMapGroups.txt", "group Body 1023 2047\n");
  // Size 1 halves, size 2 keeps the written size, and client mode ignores the output size: with
  // size 0 it still gives 1023 x 2047.
  struct Case {
    bool client;
    int outputSize, width, height;
  } cases[] = {{false, 0, 255, 511}, {false, 1, 511, 1023}, {false, 2, 1023, 2047}, {true, 0, 1023, 2047}};
  for (const Case& c : cases) {
    engine_.clientMode = c.client;
    engine_.outputSize = c.outputSize;
    ASSERT_TRUE(engine_.ReadMapGroups(nullptr, "DestMapGroups.txt"));
    ASSERT_EQ(engine_.mapGroups.size(), 1u);
    EXPECT_EQ(engine_.mapGroups[0]->width, c.width);
    EXPECT_EQ(engine_.mapGroups[0]->height, c.height);
  }
}

// Group names become parts of output paths and sizes become table sizes.
TEST_F(RulesTest, GroupsThatCouldNotBeWrittenAreIgnoredWithAWarning) {
  const char* bad[] = {"group ../x 64 64", "group a/b 64 64", "group a\\b 64 64", "group c:d 64 64",
                       "group .. 64 64",   "group . 64 64",   "group Big 30000 8", "group Zero 0 8",
                       "group Neg 8 -1",   "group Huge 99999999999999999999 8"};
  // A good group follows each bad line, so the reader must drop one line and go on. Its width of
  // 20000 is accepted while 30000 is refused.
  for (const char* line : bad) {
    Warnings().clear();
    WriteConfigFile("DestMapGroups.txt", std::string(line) + "\ngroup Good 20000 1\n");
    engine_.clientMode = true;
    ASSERT_TRUE(engine_.ReadMapGroups(nullptr, "DestMapGroups.txt"));
    ASSERT_EQ(engine_.mapGroups.size(), 1u) << line;
    EXPECT_EQ(engine_.mapGroups[0]->name, "Good");
    ASSERT_EQ(Warnings().size(), 1u) << line;
    EXPECT_NE(Warnings()[0].find(configuration_.folder + "DestMapGroups.txt"), std::string::npos) << Warnings()[0];
  }
}

TEST_F(RulesTest, MissingFileLeavesNoGroupsAndNoForcedStrengths) {
  // A strength left by an earlier read must not survive, even when the new file is missing.
  QTV_VarnockForcedChannelStrengths()["Old_Bump"] = 1.0f;
  EXPECT_FALSE(engine_.ReadMapGroups(nullptr, "DestMapGroups.txt"));
  EXPECT_TRUE(engine_.mapGroups.empty());
  EXPECT_TRUE(QTV_VarnockForcedChannelStrengths().empty());
}

TEST_F(RulesTest, CopiedMaterialsKeepTheirNameAndLoseTheirMaps) {
  QTV_Mesh* source = MeshWithMaterials("Source", {"BodySkin"});
  QTV_Mesh* dest = MeshWithMaterials("Dest", {"Skin"});
  source->FindMaterial("BodySkin")->FindChannelByName("Glossy")->Strength = 0.75f;
  dest->FindMaterial("Skin")->FindChannelByName("Color")->bindingID = 1234;
  // The first name is the destination material, the second the source. A line with one name is
  // still recorded, hence two entries below.
  WriteConfigFile("DestMapGroups.txt", "copyMat Skin BodySkin\ncopyMat Lonely\n");
  engine_.SetUp(&configuration_, source, dest, (root_ + "out").c_str(), "", "png", 2);
  EXPECT_EQ(engine_.outputFolder, root_ + "out/");
  ASSERT_EQ(engine_.copyMaterials.size(), 2u);
  QTV_Material* skin = dest->FindMaterial("Skin");
  ASSERT_NE(skin, nullptr);
  EXPECT_FLOAT_EQ(skin->FindChannelByName("Glossy")->Strength, 0.75f);
  // The copy brings over channel values such as Glossy, but the image binding of the old material
  // is cleared to 0.
  EXPECT_EQ(skin->FindChannelByName("Color")->bindingID, 0);
  EXPECT_FALSE(engine_.hasMapGroups);
}

TEST_F(RulesTest, BleedIndicesKeepTheLowByte) {
  QTV_Mesh* mesh = MeshWithMaterials("Figure", {"Skin", "Lips", "Eyes", "Nails"});
  // 300 is 256 + 44, so 44 is stored; -1 becomes 255, and text without digits reads as 0. A
  // material the mesh lacks does not make the read fail.
  WriteConfigFile("SourceBleedIndices.txt", "Skin 300\nLips -1\nEyes abc\nUnknown 5\n");
  mesh->FindMaterial("Nails")->SetCustomPropertyInt("bleedGroup", 9);
  EXPECT_TRUE(engine_.ReadBleedGroups(mesh, "SourceBleedIndices.txt"));
  EXPECT_EQ(mesh->FindMaterial("Skin")->GetCustomPropertyInt("bleedGroup"), 44);
  EXPECT_EQ(mesh->FindMaterial("Lips")->GetCustomPropertyInt("bleedGroup"), 255);
  EXPECT_EQ(mesh->FindMaterial("Eyes")->GetCustomPropertyInt("bleedGroup"), 0);
  // Nails is not listed in the file, so its earlier value stays.
  EXPECT_EQ(mesh->FindMaterial("Nails")->GetCustomPropertyInt("bleedGroup"), 9);
  EXPECT_FALSE(engine_.ReadBleedGroups(mesh, "DestBleedIndices.txt"));
}

}  // namespace
