// Saving a project again after a change: what did not change is copied from
// the file of the last save, and what changed is written anew.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "object/QTV_BinaryDataBlock.h"
#include "objects/QTV_TreeGroup.h"
#include "io/project/project_scene.h"
#include "qtv_os_script.h"

namespace {

// The record of reusable pieces is reached through static calls and outlives a test, so it is
// forgotten before and after each one. Otherwise a save could copy pieces that another test
// recorded.
class ProjectResaveTest : public ProjectScene {
 protected:
  ProjectResaveTest() : ProjectScene("project_resave") {}
  void SetUp() override {
    ProjectScene::SetUp();
    QTV_ReusedDataBlocks::Forget();
  }
  void TearDown() override {
    QTV_ReusedDataBlocks::Forget();
    ProjectScene::TearDown();
  }

  // The pixels of every map of the scene, by name.
  static std::map<std::string, std::vector<uint8_t>> Pixels() {
    // Keyed by name, so the maps of a scene need distinct names. A map without pixels still gets
    // an entry, an empty one, and so still counts in the size comparison.
    std::map<std::string, std::vector<uint8_t>> out;
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), sources, false);
    for (; !sources.empty(); sources.pop_front()) {
      QTV_MaterialMapSource* map = sources;
      const uint8_t* pixels = map->GetPixels();
      const size_t bytes = static_cast<size_t>(map->GetWidth()) * static_cast<size_t>(map->GetHeight()) * 3;
      out[map->GetName().c_str()] = pixels ? std::vector<uint8_t>(pixels, pixels + bytes) : std::vector<uint8_t>();
    }
    return out;
  }
  static QTV_MaterialMapSource* FindMap(const char* name) {
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), sources, false);
    for (; !sources.empty(); sources.pop_front()) {
      QTV_MaterialMapSource* map = sources;
      if (map->GetName() == name) return map;
    }
    return nullptr;
  }
};

// Two maps of 3 MiB each; one texel of one changes between the saves, in
// the middle of a piece and at a piece's first byte.
TEST_F(ProjectResaveTest, ATexelChangedAfterASaveIsInTheFileOfTheNextSave) {
  // At 3 bytes a texel, 716805 starts at byte 2150415. Texel 699050 starts at byte 2097150, so its
  // first two bytes lie before the 2 MiB mark and its third exactly on it.
  for (const size_t texel : {size_t(700 * 1024 + 5), size_t(1 << 20) / 3 * 2}) {
    SCOPED_TRACE(texel);
    io_->NewProject();
    ASSERT_NE(ImportQuad(), nullptr);
    for (const char* name : {"skin.png", "bump.png"}) {
      QTV_MaterialMapSource* map = AddMap(name, 1024, 1024);
      ASSERT_NE(map, nullptr);
      uint8_t* pixels = map->GetPixels();
      ASSERT_NE(pixels, nullptr);
      for (size_t i = 0; i < size_t(1024) * 1024 * 3; ++i)
        pixels[i] = static_cast<uint8_t>((i / 3) % 1024 / 8 + (name[0] == 'b' ? 100 : 0));
    }
    const std::string path = root_ + "/resave.ternvale";
    ASSERT_TRUE(io_->SaveProjectToFile(path.c_str())) << Warnings();
    // Without recorded pieces the second save would have nothing to copy, and the test would pass
    // without exercising the reuse.
    ASSERT_GT(QTV_ReusedDataBlocks::RecordedPieces(), 0);

    QTV_MaterialMapSource* bump = FindMap("bump.png");
    ASSERT_NE(bump, nullptr);
    uint8_t* texelBytes = bump->GetPixels() + texel * 3;
    // The fill gives bump.png values from 100 to 227 only (1023 / 8 + 100 = 227), so 255, 1 and 77
    // each differ from the byte they replace.
    texelBytes[0] = 255;
    texelBytes[1] = 1;
    texelBytes[2] = 77;
    bump->OnWholeMapChanged();
    // Taken after the edit, so the comparison expects the new texel in bump.png and the untouched
    // bytes of skin.png.
    const auto saved = Pixels();
    ASSERT_TRUE(io_->SaveProjectToFile(path.c_str())) << Warnings();

    QTV_OSScript script;
    script.QueueBoxAnswers({QTV_Box::Yes});
    io_->NewProject();
    // Proves the scene is empty; otherwise the pixels compared below could be those still in
    // memory rather than those of the file.
    ASSERT_EQ(FindMap("bump.png"), nullptr);
    ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str())) << Warnings();
    const auto loaded = Pixels();
    ASSERT_EQ(loaded.size(), saved.size());
    for (const auto& [name, pixels] : saved) {
      ASSERT_EQ(loaded.count(name), 1u) << name;
      EXPECT_TRUE(loaded.at(name) == pixels) << name;
    }
    QTV_MaterialMapSource* reopened = FindMap("bump.png");
    ASSERT_NE(reopened, nullptr);
    const uint8_t* at = reopened->GetPixels() + texel * 3;
    EXPECT_EQ(at[0], 255);
    EXPECT_EQ(at[1], 1);
    EXPECT_EQ(at[2], 77);
  }
}

}  // namespace
