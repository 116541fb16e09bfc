// Image maps written as image files: the proposal, the extension settled,
// the map named after its file, the current layer's copy, the mask as alpha
// and a write that cannot finish.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/export/export_scene.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_MaterialMapSource.h"

namespace fs = std::filesystem;

namespace {

class ImageExportTest : public ExportScene {
 protected:
  ImageExportTest() : ExportScene("image_export") {}
  void TearDown() override {
    QTV_IOManager::SetPreferredExportKind(-1);
    ExportScene::TearDown();
  }
  QTV_MaterialMapSource* PaintedMap(const char* name, bool withMask) {
    QTV_MaterialMapSource* map = AddMap(name, 8, 8);
    if (!map) return nullptr;
    uint8_t* pixels = map->GetPixels();
    for (int i = 0; i < 8 * 8 * 3; ++i) pixels[i] = static_cast<uint8_t>(i * 3);
    if (withMask) {
      map->GetMask().SetDimensions(8, 8, 1);
      uint8_t* mask = map->GetMaskPixels();
      for (int i = 0; i < 64; ++i) mask[i] = static_cast<uint8_t>(i * 4);
    }
    return map;
  }
  // The colour type of a PNG file: 2 colour, 6 colour with alpha.
  int PngColourType(const std::string& path) {
    const std::string bytes = ReadFile(path);
    return bytes.size() > 25 && bytes.compare(1, 3, "PNG") == 0 ? static_cast<unsigned char>(bytes[25]) : -1;
  }
};

TEST_F(ImageExportTest, ProposalFromTheMapsNameAndTheMapNamedAfterItsFile) {
  QTV_OSScript script;
  const struct {
    const char* name;
    const char* proposed;
  } cases[] = {{"Skin", "Skin.PNG"}, {"Skin.psd", "Skin.psd.PNG"}, {"Map.PNG", "Map.PNG"}};
  for (const auto& c : cases) {
    QTV_MaterialMapSource* map = PaintedMap(c.name, false);
    ASSERT_NE(map, nullptr);
    io_->ExportImageMaps(map);  // cancelled
    ASSERT_FALSE(script.FileDialogs().empty());
    EXPECT_EQ(script.FileDialogs().back().defaultFileName, c.proposed) << c.name;
  }
  EXPECT_EQ(script.FileDialogs().back().wildcard.rfind("PNG Files|", 0), 0u);

  QTV_MaterialMapSource* skin = PaintedMap("Skin", true);
  ASSERT_NE(skin, nullptr);
  const std::string final = root_ + "/Skin_final.PNG";
  script.QueueFileAnswer(final);
  io_->ExportImageMaps(skin);
  ASSERT_TRUE(fs::exists(final)) << Warnings();
  EXPECT_EQ(skin->GetName(), "Skin_final.PNG");
  EXPECT_EQ(skin->GetMapFileName(), final);
  EXPECT_EQ(PngColourType(final), 6) << "the mask as alpha";
  for (const std::string& name : ListFolder(root_)) EXPECT_EQ(name.find(".~ternvale-"), std::string::npos) << name;

  QTV_MaterialMapSource* plain = PaintedMap("Plain", false);
  script.QueueFileAnswer(root_ + "/plain.png");
  io_->ExportImageMaps(plain);
  EXPECT_EQ(PngColourType(root_ + "/plain.png"), 2) << "no mask, no alpha";
  EXPECT_EQ(plain->GetFileFormat(), "PNG");
}

// A path without a known kind is written as PNG, asking first when that file
// exists; a known kind is written as it is and becomes the map's format.
TEST_F(ImageExportTest, ExtensionIsSettledAndAChangedNameIsAskedAbout) {
  QTV_OSScript script;
  QTV_MaterialMapSource* detail = PaintedMap("Detail", false);
  ASSERT_NE(detail, nullptr);
  script.QueueFileAnswer(root_ + "/Detail");
  io_->ExportImageMaps(detail);
  EXPECT_TRUE(fs::exists(root_ + "/Detail.PNG"));
  EXPECT_TRUE(script.Boxes().empty());

  const std::string before = ReadFile(root_ + "/Detail.PNG");
  QTV_MaterialMapSource* again = PaintedMap("Again", false);
  again->GetPixels()[0] = 1;
  script.QueueFileAnswer(root_ + "/Detail.psd");
  io_->ExportImageMaps(again);  // the question is answered No
  ASSERT_EQ(script.Boxes().size(), 1u);
  EXPECT_EQ(script.Boxes()[0].text,
            "The file " + root_ + "/Detail.PNG exists.\n\nDo you want to overwrite it?");
  EXPECT_EQ(ReadFile(root_ + "/Detail.PNG"), before);
  EXPECT_EQ(again->GetName(), "Again");

  script.QueueFileAnswer(root_ + "/Detail.tga");
  io_->ExportImageMaps(again);
  EXPECT_TRUE(fs::exists(root_ + "/Detail.tga"));
  EXPECT_EQ(again->GetFileFormat(), "TGA");
  EXPECT_EQ(again->GetName(), "Detail.tga");
  // Exporting the map named Detail.tga puts its kind first in every filter,
  // the layer export's too.
  io_->ExportImageMaps(again);  // cancelled
  EXPECT_EQ(script.FileDialogs().back().wildcard.rfind("TGA Files|", 0), 0u) << script.FileDialogs().back().wildcard;
  EXPECT_EQ(script.FileDialogs().back().defaultFileName, "Detail.tga");
  QTV_MaterialMapSource* other = PaintedMap("Other", false);
  io_->ExportImageMapLayer(other);  // cancelled
  EXPECT_EQ(script.FileDialogs().back().wildcard.rfind("TGA Files|", 0), 0u) << script.FileDialogs().back().wildcard;
}

TEST_F(ImageExportTest, BaseLayerHasNoDataOfItsOwn) {
  QTV_OSScript script;
  QTV_MaterialMapSource* map = PaintedMap("Skin", false);
  ASSERT_NE(map, nullptr);
  script.QueueFileAnswer(root_ + "/layer.PNG");
  io_->ExportImageMapLayer(map);
  EXPECT_TRUE(WarnedWith("There is no data in the current layer for this map.")) << Warnings();
  EXPECT_FALSE(fs::exists(root_ + "/layer.PNG"));
  EXPECT_EQ(map->GetName(), "Skin");
}

// A write that fails half way keeps the previous file and the map's name,
// and warns 1020 naming the file and the write's reason.
TEST_F(ImageExportTest, FailedWriteKeepsThePreviousFileAndTheName) {
  QTV_MaterialMapSource* map = AddMap("Big", 256, 256);
  ASSERT_NE(map, nullptr);
  uint8_t* pixels = map->GetPixels();
  uint32_t noise = 12345;  // pixels that do not compress
  for (int i = 0; i < 256 * 256 * 3; ++i) pixels[i] = static_cast<uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
  const std::string path = root_ + "/Big.PNG";
  const std::string previous = "the previous picture";
  std::ofstream(path, std::ios::binary) << previous;
  const int report = RunWithFileSizeLimit(16384, [&] {
    QTV_OSScript script;
    script.QueueFileAnswer(path);
    io_->ExportImageMaps(map);
    return (map->GetName() == "Big" ? 1 : 0) | (WarnedCannotCreateBecause(path, "a write failed: File too large") ? 2 : 0);
  });
  EXPECT_EQ(report, 3) << "name kept, warning 1020 naming the file and the reason";
  EXPECT_EQ(ReadFile(path), previous);
  for (const std::string& name : ListFolder(root_)) EXPECT_EQ(name.find(".~ternvale-"), std::string::npos) << name;
}

}  // namespace
