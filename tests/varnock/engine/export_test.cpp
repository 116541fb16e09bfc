// Destination maps made, reduced and written in a scene with the map,
// material and input/output managers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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

// Sets the engine's fields directly instead of calling its SetUp, so each test can make groups and
// maps by hand and then call one export step on its own.
class ExportTest : public IOManagerScene {
 protected:
  ExportTest() : IOManagerScene("varnock_export") {}
  void SetUp() override {
    IOManagerScene::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked here
    // before io_ is used.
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
    // With source "Skin", group "Body" and channel "Color" this becomes
    // /MyConversion/VK-Skin-Body-Color; TexturePath builds the same path independently, with the
    // client folders and the extension added.
    engine_.textureFilesPath = "/MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%";
    engine_.materialFilePath = "/MyConversion/VK-%SOURCE%";
    engine_.manualBleedDisabled = true;
  }
  void TearDown() override {
    // The tiles hold a plain pointer to their group, so they go first, and both go before the base
    // class takes the scene down.
    engine_.destMaps.clear();
    engine_.mapGroups.clear();
    IOManagerScene::TearDown();
  }
  // The engine owns the group; the returned pointer holds until mapGroups is cleared. The name is
  // fixed, so maps from different groups differ in path only by source name and channel.
  MapGroupInfo* Group(int w, int h) {
    auto group = std::make_unique<MapGroupInfo>();
    group->name = "Body";
    group->width = w;
    group->height = h;
    group->materials.emplace_back(dest_->GetMaterialAt(0));
    engine_.mapGroups.push_back(std::move(group));
    return engine_.mapGroups.back().get();
  }
  // Runs the engine's own map creation for one tile and returns the map, or null when creation
  // fails. The tile is handed to the engine in both cases.
  QTV_MaterialMapSource* Made(MapGroupInfo* group, const char* channel) {
    auto tile = std::make_unique<QTV_DestMapInfo>();
    tile->mapGroup = group;
    tile->channel = channel;
    engine_.CreateDestMap(tile.get());
    // Read before the move below, which leaves the local tile pointer empty.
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
    // An unreadable picture gives -1 for both width and height, so a missing file fails the size
    // checks instead of leaving an old height in place.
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
  // Half of 255 is 127.5, so the tolerance accepts rounding either way.
  EXPECT_NEAR(bump->GetPixels()[0], 128, 1);
  // The map carries its full output path from creation on, before anything is written.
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
    // Has to be set before Made, because the map takes its path from the source name when it is
    // created.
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
  // An output stream does not create folders, so the parent must exist before the old file can be
  // placed.
  std::filesystem::create_directories(std::filesystem::path(TexturePath("Bump")).parent_path());
  std::ofstream(TexturePath("Bump")) << "old";
  // A single No is queued for Bump, the first map made. It must end the whole export, not just
  // skip that file.
  script_.QueueBoxAnswers({QTV_Box::No});
  engine_.ExportResults();
  EXPECT_TRUE(engine_.cancelled);
  EXPECT_EQ(ReadFileText(TexturePath("Bump")), "old");
  EXPECT_FALSE(std::filesystem::exists(TexturePath("Color")));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/Content/People"));
}

// A map or the material file that cannot be written (a folder stands where
// the file should go, as a folder the user may not write to keeps it out)
// fails the export naming the file; the other maps are still written, but no
// material file that would name a map that is not there.
TEST_F(ExportTest, AFileThatCannotBeWrittenFailsTheExportAndNamesIt) {
  const struct {
    const char* name;
    const char* blocked;  // the file made a folder: "Bump", "preset" or none
    // Listed in the order of writing, since it is compared with writtenFiles element by element:
    // the maps first, the material file last.
    std::vector<std::string> written;
  } cases[] = {
      {"all", nullptr, {"Bump", "Color", "preset"}},
      {"map", "Bump", {"Color"}},
      {"preset", "preset", {"Bump", "Color"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.mapGroups.clear();
    engine_.destMaps.clear();
    // The engine keeps its last error, so a failed case would otherwise show up in the next one.
    engine_.errorCode = 0;
    engine_.askBeforeOverwrite = false;
    engine_.sourceName = std::string("Blocked-") + c.name;  // map names are the scene's: one set per case
    const std::string preset = root_ + "/Content/People/MyConversion/VK-" + engine_.sourceName + ".DUF";
    // Captures by reference and builds the path from the current source name, so it is valid only
    // for the case being run.
    auto file = [&](const std::string& which) { return which == "preset" ? preset : TexturePath(which.c_str()); };
    MapGroupInfo* group = Group(8, 8);
    ASSERT_NE(Made(group, "Bump"), nullptr);
    ASSERT_NE(Made(group, "Color"), nullptr);
    // This creates the parents too, and leaves a folder under the very name the file should have.
    if (c.blocked) std::filesystem::create_directories(file(c.blocked));
    // The script collects boxes over all cases; counting first lets each case compare just its
    // own.
    const size_t before = script_.Boxes().size();
    engine_.ExportResults();
    std::vector<std::string> written, boxes;
    for (const std::string& which : c.written) written.push_back(file(which));
    for (size_t i = before; i < script_.Boxes().size(); ++i) boxes.push_back(script_.Boxes()[i].text);
    EXPECT_EQ(engine_.writtenFiles, written);
    EXPECT_FALSE(engine_.cancelled);
    // The blocking folder exists under the file's name, so only a test for a regular file tells it
    // from a written one.
    for (const char* which : {"Bump", "Color", "preset"})
      EXPECT_EQ(std::filesystem::is_regular_file(file(which)),
                std::find(c.written.begin(), c.written.end(), which) != c.written.end())
          << which;
    if (!c.blocked) {
      EXPECT_EQ(engine_.GetError(), 0);
      EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
    } else if (std::string(c.blocked) == "preset") {
      EXPECT_EQ(engine_.GetError(), 8);
      EXPECT_EQ(boxes, std::vector<std::string>{"Error exporting the file...\n\n" + preset + "\n\nError 8"});
    } else {
      // Both failures end in code 8 and differ in their boxes. A blocked map gives two: one naming
      // the map at once, and a closing one that names the skipped material file, lists the missing
      // maps and carries the code.
      EXPECT_EQ(engine_.GetError(), 8);
      EXPECT_EQ(boxes, (std::vector<std::string>{
                           "Error exporting the file...\n\n" + TexturePath("Bump"),
                           "The material file " + preset + " was not written: it would name maps that could not be "
                           "written:\n" + TexturePath("Bump") + "\n\nError 8"}));
    }
  }
}

// Cancel in the progress dialog while the files are written: the export
// stops before the next file, keeps the ones written and writes no material
// file.
TEST_F(ExportTest, CancelStopsTheExportBetweenTwoFiles) {
  class CancelOnceWritten : public QTV_VarnockProgress {
   public:
    explicit CancelOnceWritten(std::string file) : file_(std::move(file)) {}
    // Tying the answer to the file on disk instead of a percentage makes the cancel fall right
    // after that file, however progress is spread over the export.
    bool OnProgress(int) override { return !std::filesystem::exists(file_); }

   private:
    std::string file_;
  };
  // Cancelling after Bump must keep Color from being written; cancelling after Color leaves both
  // maps, but still no material file.
  for (const char* after : {"Bump", "Color"}) {
    SCOPED_TRACE(after);
    engine_.sourceName = std::string("Cancel-") + after;
    const std::string preset = root_ + "/Content/People/MyConversion/VK-" + engine_.sourceName + ".DUF";
    engine_.mapGroups.clear();
    engine_.destMaps.clear();
    // Cancelling is permanent for an engine, so the flag has to be reset by hand before the second
    // round.
    engine_.cancelled = false;
    engine_.askBeforeOverwrite = false;
    MapGroupInfo* group = Group(8, 8);
    Made(group, "Bump");
    Made(group, "Color");
    CancelOnceWritten progress(TexturePath(after));
    engine_.SetProgressCallback(&progress);
    engine_.ExportResults();
    // The callback object lives for one round only, so it is detached before it goes out of scope.
    engine_.SetProgressCallback(nullptr);
    EXPECT_TRUE(engine_.cancelled);
    EXPECT_TRUE(engine_.cancelledWhileWriting);
    // A cancel is not an error: the code stays 0 and, as checked after the loop, no box is shown.
    EXPECT_EQ(engine_.GetError(), 0);
    const std::vector<std::string> written =
        std::string(after) == "Bump" ? std::vector<std::string>{TexturePath("Bump")}
                                     : std::vector<std::string>{TexturePath("Bump"), TexturePath("Color")};
    EXPECT_EQ(engine_.writtenFiles, written);
    EXPECT_EQ(std::filesystem::exists(TexturePath("Color")), written.size() == 2);
    EXPECT_FALSE(std::filesystem::exists(preset));
  }
  EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(ExportTest, ATemplateWithoutItsTokensMakesNoMap) {
  MapGroupInfo* group = Group(8, 8);
  // Without tokens every map would get the same path. Creation must fail as a whole: an error
  // code, no entry in the group and no binding on the material.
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
  // Confirms the strength starts at 1, so the 0 found later must come from the removal.
  EXPECT_FLOAT_EQ(channel->Strength, 1.0f);
  // Only Color is marked as having received source pixels; Transparency lacks the mark and is
  // therefore the one to go.
  color->SetCustomPropertyBool("touchedSourcePixels", true);
  engine_.RemoveUntouchedMaps();
  EXPECT_EQ(group->channelMaps.size(), 1u);
  EXPECT_EQ(group->channelMaps.count("Color"), 1u);
  // Checked through the channel, fetched beforehand, because the transparency pointer must not be
  // followed once its map is deleted.
  EXPECT_EQ(channel->GetMapSource(), nullptr);
  EXPECT_FLOAT_EQ(channel->Strength, 0.0f);
  EXPECT_EQ(dest_->GetMaterialAt(0)->FindChannelByName("Color")->GetMapSource(), color);
}

TEST_F(ExportTest, BumpStrengthIsSetUnlessForced) {
  QTV_Material* material = dest_->GetMaterialAt(0);
  // The table of forced strengths is shared by the whole program, so it is emptied before the test
  // and again at its end to keep entries from leaking between tests.
  QTV_VarnockForcedChannelStrengths().clear();
  engine_.ApplyChannelStrengths();
  EXPECT_FLOAT_EQ(material->FindChannelByName("Bump")->Strength, 0.018f);
  // The key is the material name, an underscore and the channel name; a forced value replaces the
  // default of 0.018 on the next call.
  QTV_VarnockForcedChannelStrengths()[material->GetName() + "_Bump"] = 1.0f;
  engine_.ApplyChannelStrengths();
  EXPECT_FLOAT_EQ(material->FindChannelByName("Bump")->Strength, 1.0f);
  QTV_VarnockForcedChannelStrengths().clear();
}

}  // namespace
