// Image files as image maps: unique names, the recorded origin, each map's
// own file name, the transparency question without an image layer, and a
// file loaded into a map's current layer copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "io/manager/io_manager_scene.h"
#include "maps/QTV_ImageMap.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"

namespace fs = std::filesystem;

namespace {

class ImageMapImportScene : public IOManagerScene {
 protected:
  ImageMapImportScene() : IOManagerScene("image_map_import") {}
  void TearDown() override {
    io_->ImageImportFileNames.clear();
    IOManagerScene::TearDown();
  }
  // A side x side RGBA picture, every texel of alpha `alpha`.
  std::string Png(const std::string& name, uint8_t alpha, int side = 4) {
    const std::string path = root_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    QTV_ImageMap image;
    image.SetDimensions(side, side, 4);
    uint8_t* pixels = image.GetPixels();
    for (int i = 0; i < side * side; ++i) {
      pixels[4 * i] = 200;
      pixels[4 * i + 1] = 100;
      pixels[4 * i + 2] = 50;
      pixels[4 * i + 3] = alpha;
    }
    EXPECT_TRUE(image.SaveToFile(path.c_str()));
    return path;
  }
  QTV_LayerGroup* Layers() { return QTV_GetMapManager()->GetImageLayerGroup(); }
};

TEST_F(ImageMapImportScene, NamesOriginsAndFileNames) {
  const std::string first = Png("a/skin.png", 255);
  const std::string second = Png("Content/Runtime/Textures/skin.png", 255);
  QTV_MaterialMapSource* one = io_->ImportImageMap(first.c_str());
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetCustomPropertyString("fixedAsset/path"), first) << "outside a Runtime folder: the whole path";
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();
  QTV_MaterialMapSource* two = io_->ImportImageMap(second.c_str());
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->GetCustomPropertyString("fixedAsset/path"), "/Runtime/Textures/skin.png");
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_NE(log_.warnings[0].find("\"skin.png\""), std::string::npos) << log_.warnings[0];
  EXPECT_NE(log_.warnings[0].find(std::string("\"") + two->GetName().c_str() + "\""), std::string::npos);
  EXPECT_STRNE(two->GetName().c_str(), "skin.png");

  // Files dropped together: the unreadable first is passed over, and every
  // map keeps its own file's name.
  const std::string bad = root_ + "/bad.png";
  std::ofstream(bad) << "not a picture";
  const std::string b = Png("b.png", 255), c = Png("c.png", 255);
  io_->ImageImportFileNames.push_back(bad);
  io_->ImageImportFileNames.push_back(b);
  io_->ImageImportFileNames.push_back(c);
  QTV_MaterialMapSource* result = io_->ImportImageMap(bad.c_str());
  io_->ImageImportFileNames.clear();
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result->GetName().c_str(), "b.png");
  EXPECT_EQ(result->GetMapFileName(), b);
}

TEST_F(ImageMapImportScene, TransparencyWithoutAnImageLayer) {
  if (QTV_LayerGroup::GetFirstMapLayer(Layers())) GTEST_SKIP() << "the scene starts with an image layer";
  // Opaque: no question, the mask goes.
  QTV_MaterialMapSource* opaque = io_->ImportImageMap(Png("opaque.png", 255).c_str());
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(opaque->GetMask().GetWidth(), 0);
  EXPECT_EQ(opaque->GetMask().GetHeight(), 0);
  EXPECT_TRUE(script_.Boxes().empty());

  // Transparent, No: the mask goes as well.
  script_.QueueBoxAnswers({QTV_Box::No});
  QTV_MaterialMapSource* declined = io_->ImportImageMap(Png("declined.png", 128).c_str());
  ASSERT_NE(declined, nullptr);
  EXPECT_EQ(declined->GetMask().GetWidth(), 0);
  EXPECT_EQ(QTV_LayerGroup::GetFirstMapLayer(Layers()), nullptr);

  // Yes: a layer "Background", the mask kept.
  script_.QueueBoxAnswers({QTV_Box::Yes});
  QTV_MaterialMapSource* kept = io_->ImportImageMap(Png("kept.png", 128).c_str());
  ASSERT_NE(kept, nullptr);
  QTV_MapLayer* layer = QTV_LayerGroup::GetFirstMapLayer(Layers());
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(layer->GetName().c_str(), "Background");
  EXPECT_EQ(kept->GetMask().GetWidth(), 4);
}

// Files imported together (a drop of several pictures) are one import: one
// question for all the see-through ones, its answer for every mask, and the
// pending list left as it was found.
TEST_F(ImageMapImportScene, PicturesImportedTogetherAskOnceForAll) {
  if (QTV_LayerGroup::GetFirstMapLayer(Layers())) GTEST_SKIP() << "the scene starts with an image layer";
  const std::vector<std::string> files = {Png("one.png", 255), Png("two.png", 0), Png("three.png", 100)};
  script_.QueueBoxAnswers({QTV_Box::No, QTV_Box::No, QTV_Box::No});
  QTV_MaterialMapSource* first = io_->ImportImageMaps(files);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetName().c_str(), "one.png");
  EXPECT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(QTV_LayerGroup::GetFirstMapLayer(Layers()), nullptr);
  EXPECT_TRUE(io_->ImageImportFileNames.empty());
  QTV_RootClassQueue<QTV_MaterialMapSource*> maps;
  QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), maps, false);
  int count = 0;
  for (; !maps.empty(); maps.pop_front(), ++count) {
    QTV_MaterialMapSource* map = maps;
    EXPECT_EQ(map->GetMask().GetWidth(), 0) << map->GetName().c_str();
    EXPECT_EQ(map->GetMapFileName(), files[count]) << "each map keeps its own file's name";
  }
  EXPECT_EQ(count, 3);
}

// A picture that gives no map (missing, not a picture, a folder) is reported
// once, by name, on every way in: the import itself, pictures imported
// together, and the import by the file's kind.
TEST_F(ImageMapImportScene, APictureThatCannotBeReadIsReportedOnceByName) {
  const std::string missing = root_ + "/gone.png";
  const std::string garbage = root_ + "/garbage.png";
  std::ofstream(garbage) << "not a picture";
  const std::string folder = root_ + "/folder.png";
  fs::create_directories(folder);
  int fresh = 0;  // a new name for each readable picture: a name in use would be reported as renamed
  const struct {
    const char* way;
    std::function<void(const std::string&)> import;
  } ways[] = {
      {"import", [&](const std::string& path) { EXPECT_EQ(io_->ImportImageMap(path.c_str()), nullptr); }},
      {"together",
       [&](const std::string& path) {
         const std::string good = Png("good" + std::to_string(++fresh) + ".png", 255);
         EXPECT_NE(io_->ImportImageMaps({path, good}), nullptr);
       }},
      {"by kind", [&](const std::string& path) { io_->ImportFileByKind(path.c_str()); }},
  };
  for (const auto& way : ways)
    for (const std::string& path : {missing, garbage, folder}) {
      SCOPED_TRACE(std::string(way.way) + " " + path);
      log_.warnings.clear();
      way.import(path);
      EXPECT_EQ(log_.warnings, std::vector<std::string>{"Error importing the file " + path});
    }
}

TEST_F(ImageMapImportScene, AFileIntoTheCurrentLayersCopy) {
  QTV_MaterialMapSource* map = io_->ImportImageMap(Png("base.png", 255).c_str());
  ASSERT_NE(map, nullptr);
  const std::string larger = Png("larger.png", 255, 8);
  if (!QTV_LayerGroup::GetFirstMapLayer(Layers())) {
    // Without image layers the map itself takes the file, as it is.
    io_->ImportMapIntoLayer(map, larger.c_str());
    EXPECT_EQ(map->GetWidth(), 8);
    ASSERT_NE(Layers()->CreateLayer(), nullptr);
  }
  QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(Layers());
  ASSERT_NE(layer, nullptr);
  const int width = map->GetWidth();
  io_->ImportMapIntoLayer(map, Png("small.png", 255, 2).c_str());
  QTV_MaterialMapSource* copy = map->GetLayerData(layer, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), width) << "resampled to the map's size";
  log_.warnings.clear();
  io_->ImportMapIntoLayer(map, (root_ + "/none.png").c_str());
  EXPECT_TRUE(WarnedWith(root_ + "/none.png")) << Warnings();
}

}  // namespace
