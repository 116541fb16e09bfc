// A picture a project keeps as a fixed asset comes back on load only from the
// project's own folder or the content roots: a recorded path elsewhere (an
// absolute one, one that climbs) is looked up there by its name and, when it
// is not found, reported with the project that named it; the file outside is
// never read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/project/project_text_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"
#include "qtv_test_data.h"

namespace fs = std::filesystem;

namespace {

class ContentProjectAssetsTest : public ProjectTextScene {
 protected:
  std::vector<QTV_MaterialMapSource*> MapSources() {
    QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
    QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), queue, false);
    std::vector<QTV_MaterialMapSource*> out;
    for (; !queue.empty(); queue.pop_front()) out.push_back(queue);
    return out;
  }
  void RemoveMapSources() {
    for (QTV_MaterialMapSource* source : MapSources())
      QTV_TreeGroup::RemoveAndDeleteMember(QTV_GetMapManager()->GetMapTree(), source);
  }
};

TEST_F(ContentProjectAssetsTest, AFixedAssetPictureComesBackOnlyFromInsideTheRoots) {
  fs::create_directories(root_ + "/project");
  fs::create_directories(root_ + "/elsewhere");
  const std::string picture = QTV_TestDataFile("/models/spot/spot_texture.png");
  const std::string beside = root_ + "/project/skin.png";
  fs::copy_file(picture, beside);
  fs::copy_file(picture, root_ + "/elsewhere/far.png");

  QTV_MaterialMapSource* source = io_->ImportImageMap(beside.c_str());
  ASSERT_NE(source, nullptr) << Warnings();
  source->SetCustomPropertyBool("isFixedAsset", true, 2);
  const std::string saved = Content(Save("project/p.ternvale"));
  ASSERT_NE(saved.find(beside), std::string::npos) << saved;

  const struct {
    std::string recorded;
    std::string loaded;  // the picture read, empty: none
  } cases[] = {
      {root_ + "/elsewhere/far.png", ""},
      {root_ + "/project/../elsewhere/far.png", ""},
      {"../elsewhere/far.png", ""},
      {"C:\\Users\\Someone\\Pictures\\far.png", ""},
      {"/somewhere/else/skin.png", beside},  // by its name, beside the project
      {beside, beside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recorded);
    RemoveMapSources();
    std::string text = saved;
    text.replace(text.find(beside), beside.size(), c.recorded);
    const std::string path = WriteFile("project/p.ternvale", text);
    log_.warnings.clear();
    QTV_OSScript script;  // asked to find the picture, the user declines
    ASSERT_TRUE(io_->LoadProject_v2(path.c_str())) << Warnings();
    std::vector<std::string> read;
    for (QTV_MaterialMapSource* s : MapSources())
      if (!s->GetMapFileName().empty()) read.push_back(s->GetMapFileName().c_str());
    if (c.loaded.empty()) {
      EXPECT_TRUE(read.empty()) << read.front();
      EXPECT_TRUE(WarnedWith("Cannot locate the file")) << Warnings();
      EXPECT_TRUE(WarnedWith("named in " + path)) << Warnings();
    } else {
      ASSERT_EQ(read.size(), 1u);
      EXPECT_EQ(read[0], c.loaded);
    }
  }
}

}  // namespace
