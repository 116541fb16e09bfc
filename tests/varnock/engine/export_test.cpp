// Destination maps made, reduced and written in a scene with the map,
// material and input/output managers.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/QTV_VarnockTransferEngine.h"
#include "graphics/QTV_ImageLoader.h"
#include "io/manager/io_manager_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "packs/QTV_VarnockConfiguration.h"

namespace {

class ExportTest : public IOManagerScene {
 protected:
  ExportTest() : IOManagerScene("varnock_export") {}
  void SetUp() override {
    IOManagerScene::SetUp();
    if (HasFatalFailure()) return;
    const std::string path = WriteFile("quad.obj",
                                       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                       "f 1/1 2/2 3/3 4/4\n");
    QTV_Object* object = io_->ImportObjFile(path.c_str());
    ASSERT_NE(object, nullptr);
    dest_ = object->GetMesh();
    configuration_.folder = root_ + "/Config/";
    engine_.configuration = &configuration_;
    engine_.destMesh = dest_;
    engine_.clientMode = true;
    engine_.outputFolder = root_ + "/Content/";
    engine_.imageExtension = "png";
    engine_.sourceName = "Skin";
    engine_.textureFilesPath = "/MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%";
    engine_.materialFilePath = "/MyConversion/VK-%SOURCE%";
    engine_.manualBleedDisabled = true;
  }
  void TearDown() override {
    engine_.destMaps.clear();
    engine_.mapGroups.clear();
    IOManagerScene::TearDown();
  }
  MapGroupInfo* Group(int w, int h) {
    auto group = std::make_unique<MapGroupInfo>();
    group->name = "Body";
    group->width = w;
    group->height = h;
    group->materials.emplace_back(dest_->GetMaterialAt(0));
    engine_.mapGroups.push_back(std::move(group));
    return engine_.mapGroups.back().get();
  }
  QTV_MaterialMapSource* Made(MapGroupInfo* group, const char* channel) {
    auto tile = std::make_unique<QTV_DestMapInfo>();
    tile->mapGroup = group;
    tile->channel = channel;
    engine_.CreateDestMap(tile.get());
    QTV_MaterialMapSource* map = tile->mapSource;
    engine_.destMaps.push_back(std::move(tile));
    return map;
  }
  std::string TexturePath(const char* channel) const {
    return root_ + "/Content/Runtime/Textures/MyConversion/VK-" + engine_.sourceName + "-Body-" + channel + ".png";
  }
  static std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static int SizeOfPicture(const std::string& path, int& height) {
    QTV_ImageFileData picture;
    if (!QTV_ReadImageFile(path.c_str(), picture, false)) return height = -1;
    height = picture.height;
    return picture.width;
  }

  QTV_Mesh* dest_ = nullptr;
  VarnockConfiguration configuration_;
  QTV_VarnockTransferEngine engine_;
};

TEST_F(ExportTest, NewMapsStartWhiteOrMidGreyAndAreBound) {
  MapGroupInfo* group = Group(8, 8);
  QTV_MaterialMapSource* color = Made(group, "Color");
  QTV_MaterialMapSource* bump = Made(group, "Bump");
  ASSERT_NE(color, nullptr);
  ASSERT_NE(bump, nullptr);
  EXPECT_EQ(Made(group, "Color"), color);  // one map per group and channel
  EXPECT_EQ(color->GetPixels()[0], 255);
  EXPECT_NEAR(bump->GetPixels()[0], 128, 1);
  EXPECT_EQ(color->GetMapFileName(), TexturePath("Color"));
  EXPECT_EQ(dest_->GetMaterialAt(0)->FindChannelByName("Color")->GetMapSource(), color);
  EXPECT_EQ(engine_.GetError(), 0);
}

TEST_F(ExportTest, ClientMapsAreWrittenReducedByTheOutputSize) {
  struct Case {
    int outputSize, side, written;
  } cases[] = {{0, 4096, 1024}, {1, 1025, 512}, {2, 64, 64}};
  for (const Case& c : cases) {
    engine_.mapGroups.clear();
    engine_.destMaps.clear();
    engine_.askBeforeOverwrite = false;
    engine_.outputSize = c.outputSize;
    engine_.sourceName = "Size" + std::to_string(c.outputSize);
    Made(Group(c.side, c.side), "Color");
    engine_.ExportResults();
    int height = 0;
    EXPECT_EQ(SizeOfPicture(TexturePath("Color"), height), c.written) << c.outputSize;
    EXPECT_EQ(height, c.written);
    EXPECT_EQ(engine_.GetError(), 0);
  }
  // The material file goes through the input/output manager (not available here: nothing written).
  EXPECT_FALSE(std::filesystem::exists(root_ + "/Content/People/MyConversion/VK-Skin.DUF"));
}

TEST_F(ExportTest, RefusingTheFirstOverwriteWritesNothingFurther) {
  MapGroupInfo* group = Group(8, 8);
  Made(group, "Bump");
  Made(group, "Color");
  std::filesystem::create_directories(std::filesystem::path(TexturePath("Bump")).parent_path());
  std::ofstream(TexturePath("Bump")) << "old";
  script_.QueueBoxAnswers({QTV_Box::No});
  engine_.ExportResults();
  EXPECT_TRUE(engine_.cancelled);
  EXPECT_EQ(ReadFileText(TexturePath("Bump")), "old");
  EXPECT_FALSE(std::filesystem::exists(TexturePath("Color")));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/Content/People"));
}

TEST_F(ExportTest, ATemplateWithoutItsTokensMakesNoMap) {
  MapGroupInfo* group = Group(8, 8);
  engine_.textureFilesPath = "/MyConversion/plain";
  EXPECT_EQ(Made(group, "Color"), nullptr);
  EXPECT_EQ(engine_.GetError(), 5);
  EXPECT_TRUE(group->channelMaps.empty());
  EXPECT_EQ(dest_->GetMaterialAt(0)->FindChannelByName("Color")->GetMapSource(), nullptr);
}

TEST_F(ExportTest, MapsNoSourceReachedAreUnboundAndDeleted) {
  MapGroupInfo* group = Group(8, 8);
  QTV_MaterialMapSource* color = Made(group, "Color");
  QTV_MaterialMapSource* transparency = Made(group, "Transparency");
  ASSERT_NE(transparency, nullptr);
  QTV_MaterialChannel* channel = dest_->GetMaterialAt(0)->FindChannelByName("Transparency");
  EXPECT_FLOAT_EQ(channel->Strength, 1.0f);
  color->SetCustomPropertyBool("touchedSourcePixels", true);
  engine_.RemoveUntouchedMaps();
  EXPECT_EQ(group->channelMaps.size(), 1u);
  EXPECT_EQ(group->channelMaps.count("Color"), 1u);
  EXPECT_EQ(channel->GetMapSource(), nullptr);
  EXPECT_FLOAT_EQ(channel->Strength, 0.0f);
  EXPECT_EQ(dest_->GetMaterialAt(0)->FindChannelByName("Color")->GetMapSource(), color);
}

TEST_F(ExportTest, BumpStrengthIsSetUnlessForced) {
  QTV_Material* material = dest_->GetMaterialAt(0);
  QTV_VarnockForcedChannelStrengths().clear();
  engine_.ApplyChannelStrengths();
  EXPECT_FLOAT_EQ(material->FindChannelByName("Bump")->Strength, 0.018f);
  QTV_VarnockForcedChannelStrengths()[material->GetName() + "_Bump"] = 1.0f;
  engine_.ApplyChannelStrengths();
  EXPECT_FLOAT_EQ(material->FindChannelByName("Bump")->Strength, 1.0f);
  QTV_VarnockForcedChannelStrengths().clear();
}

}  // namespace
