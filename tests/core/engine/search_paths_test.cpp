/*
 * Tests the folder lists in which missing files are looked for, first as bare lists and then
 * through an engine's LocateFile. The fixture builds a small library tree with two files of the
 * same name in different folders, so the path that comes back tells which list or folder gave the
 * answer. The engine holds a saved list and a list of folders that files were loaded from; the
 * tests fix the order of search, what each flag permits, and which list a scene reset empties.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/QTV_OS.h"
#include "engine/QTV_SearchPaths.h"
#include "core/engine/engine_test_support.h"

namespace {

std::vector<std::string> Folders(const QTV_SearchPaths& list) {
  std::vector<std::string> out;
  for (QTV_SearchPath* entry : list) out.push_back(entry->folder.c_str());
  return out;
}

TEST(SearchPaths, EntriesKeepATrailingSeparatorAndTheTextTestIsCaseBlind) {
  QTV_SearchPaths list;
  list.AddSearchPath("/lib/a/");
  list.AddSearchPath("/LIB/A/");  // listed already, ignoring case
  list.AddSearchPath("/lib/b");
  list.AddSearchPath("/lib/b");   // compared as passed: "/lib/b" is not "/lib/b/"
  list.AddSearchPath("");
  list.AddSearchPath(nullptr);
  list.AddFolderOfFile("/lib/c/file.obj");
  list.AddFolderOfFile("/lib/c/other.obj");
  list.AddFolderOfFile("bare.obj");  // no folder part
  // Nine calls leave four entries. "/LIB/A/" matches "/lib/a/"; the second "/lib/b" is compared
  // without a separator and so misses the stored "/lib/b/"; the empty and the null path add
  // nothing; two files in /lib/c/ give one entry; a bare file name gives none.
  EXPECT_EQ(Folders(list), (std::vector<std::string>{"/lib/a/", "/lib/b/", "/lib/b/", "/lib/c/"}));
  EXPECT_TRUE(list.Contains("/Lib/C/"));
  EXPECT_FALSE(list.Contains("/lib/c"));
  EXPECT_EQ(list[0]->GetName(), "QTV_SearchPath");
  list.DeleteAll();
  EXPECT_TRUE(list.empty());
}

// A library tree under a fresh folder: <root>/Library/Runtime/Textures/skin.png.
class SearchPathFiles : public EngineTest {
 protected:
  void SetUp() override {
    // The base sets root_, from which the paths below are built, and its TearDown deletes the
    // engine made here.
    EngineTest::SetUp();
    library_ = root_ + "/Library";
    ASSERT_EQ(system(("mkdir -p '" + library_ + "/Runtime/Textures' '" + root_ + "/Other'").c_str()), 0);
    texture_ = library_ + "/Runtime/Textures/skin.png";
    WriteWholeFile(texture_, "png");
    WriteWholeFile(root_ + "/Other/skin.png", "other");
    engine_ = QTV_Engine::CreateInstance("Ternvale");
  }

  // LocateFile rewrites the path in place, so it gets a buffer with room for a longer one. The
  // text is copied back even when nothing was found, which lets a test check that a failed search
  // left it unchanged.
  bool Locate(std::string& path, int flags, bool* cancelled = nullptr) {
    char buffer[1000];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    const bool found = engine_->LocateFile(buffer, flags, cancelled);
    path = buffer;
    return found;
  }

  std::string library_, texture_;
  QTV_Engine* engine_ = nullptr;
};

TEST_F(SearchPathFiles, ExistingAbsolutePathIsFoundAsIs) {
  std::string path = texture_;
  EXPECT_TRUE(Locate(path, 0));
  EXPECT_EQ(path, texture_);
  // A file found at its own path adds no folder to the saved list.
  EXPECT_TRUE(engine_->savedSearchPaths->empty());
}

TEST_F(SearchPathFiles, ContentPathIsTriedAgainstTheFolderAndItsParents) {
  // The runtime folder itself gives ".../Runtime/Runtime/...", which is not there;
  // the library folder above it holds the file.
  engine_->savedSearchPaths->AddSearchPath((library_ + "/Runtime/").c_str());
  std::string path = "/Runtime/Textures/skin.png";
  EXPECT_TRUE(Locate(path, 0));
  EXPECT_EQ(path, texture_);

  char name[1000] = "Textures/skin.png";  // no leading separator: one is put in between
  EXPECT_TRUE(QTV_SearchPaths::FindFileInFolderOrParents(name, (library_ + "/Runtime").c_str()));
  EXPECT_EQ(std::string(name), texture_);
}

TEST_F(SearchPathFiles, SavedListIsSearchedBeforeTheLoadedFolders) {
  engine_->loadedFolderSearchPaths->AddSearchPath((root_ + "/Other/").c_str());
  engine_->savedSearchPaths->AddSearchPath((library_ + "/Runtime/Textures/").c_str());
  std::string path = "/somewhere/else/skin.png";
  EXPECT_FALSE(Locate(path, 0)) << "without flag 2 the bare name is not looked for";
  EXPECT_EQ(path, "/somewhere/else/skin.png");
  EXPECT_TRUE(Locate(path, QTV_Engine::kLocateByFileName));
  EXPECT_EQ(path, texture_);

  // With the saved list empty the search reaches the loaded folders. The path returned has the
  // spelling on disk, skin.png, not the SKIN.PNG asked for.
  engine_->savedSearchPaths->DeleteAll();
  path = "/somewhere/else/SKIN.PNG";  // the bare name is found without regard to case
  EXPECT_TRUE(Locate(path, QTV_Engine::kLocateByFileName));
  EXPECT_EQ(path, root_ + "/Other/skin.png");
}

TEST_F(SearchPathFiles, MissingFileAsksOnlyWithFlagOne) {
  std::string path = "/nowhere/missing.png";
  EXPECT_FALSE(Locate(path, 0));
  EXPECT_FALSE(Locate(path, QTV_Engine::kLocateByFileName));
  EXPECT_TRUE(script_.Boxes().empty()) << "flags 0 and 2 never ask";

  // Flag 3: the user finds it, and its folder joins the loaded-folder list.
  script_.QueueBoxAnswers({QTV_Box::Yes});
  // Answers are queued before the call because the boxes are answered while LocateFile runs.
  script_.QueueFileAnswer(root_ + "/Other/skin.png");
  EXPECT_TRUE(Locate(path, QTV_Engine::kLocateAsk | QTV_Engine::kLocateByFileName));
  EXPECT_EQ(path, root_ + "/Other/skin.png");
  EXPECT_EQ(Folders(*engine_->loadedFolderSearchPaths), std::vector<std::string>{root_ + "/Other/"});
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, "The file 'missing.png' cannot be found. Do you want to find it now?");

  // Flag 1: asked, declined.
  path = "/nowhere/missing.png";
  // The path was set back above, since the successful search had replaced it with the file's real
  // place.
  script_.QueueBoxAnswers({QTV_Box::No});
  EXPECT_FALSE(Locate(path, QTV_Engine::kLocateAsk));
  EXPECT_EQ(script_.Boxes().size(), 2u);
}

TEST_F(SearchPathFiles, SceneResetEmptiesOnlyTheLoadedFolders) {
  engine_->savedSearchPaths->AddSearchPath("/kept/");
  // Only the folder part is listed, "/loaded/"; the reset has to remove it and leave "/kept/".
  engine_->loadedFolderSearchPaths->AddFolderOfFile("/loaded/mesh.obj");
  engine_->ResetScene();
  EXPECT_EQ(Folders(*engine_->savedSearchPaths), std::vector<std::string>{"/kept/"});
  EXPECT_TRUE(engine_->loadedFolderSearchPaths->empty());
}

}  // namespace
