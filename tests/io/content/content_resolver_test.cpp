// The content resolver: every reference a content file makes is found only
// inside the content library, whatever form it takes (drive path, colon
// path, "..", percent escapes, an absolute path, a link leading out), and a
// reference that is not found is a warning naming it and the file that made it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "content/QTV_ContentPaths.h"
#include "content/QTV_ContentResolver.h"
#include "io/content/content_fixture.h"

namespace {

class ContentResolverTest : public ContentFolderTest {
 protected:
  void SetUp() override {
    ContentFolderTest::SetUp();
    scene_ = Write("lib/data/People/scene.duf", "{\n}\n");
    inside_ = Write("lib/data/Geo/quad.dsf", "{\n}\n");
    skin_ = Write("lib/Runtime/Textures/Skin.PNG", "png");
    outside_ = Write("outside/quad.dsf", "{\n}\n");
    Write("outside/skin.png", "secret");
    ASSERT_EQ(symlink(outside_.c_str(), Path("lib/data/Geo/link.dsf").c_str()), 0);
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("lib/data/out").c_str()), 0);
  }
  std::string scene_, inside_, skin_, outside_;
};

// The escapes, as each kind of reference writes them: every one stays unresolved.
TEST_F(ContentResolverTest, EscapesAreNeverResolvedAndAreReportedWithTheirFile) {
  const std::string escapes[] = {
      "C:/../outside/quad.dsf",
      "C:\\..\\..\\outside\\quad.dsf",
      "/C:/../../outside/quad.dsf",
      ":Runtime:..:..:outside:quad.dsf",
      "::..:..:outside:quad.dsf",
      "../../../outside/quad.dsf",
      "/../../../outside/quad.dsf",
      "/%2e%2e/%2e%2e/%2e%2e/outside/quad.dsf",
      "%2E%2E/%2e%2e/%2e%2e/outside/quad.dsf",
      "data/..%2f..%2f..%2foutside/quad.dsf",
      outside_,
      Path("outside/skin.png"),
      "/data/Geo/link.dsf",
      "/data/out/quad.dsf",
      ":Runtime:..:..:outside:skin.png",
  };
  for (const unsigned flags : {0u, static_cast<unsigned>(kQTV_DsonReference)}) {
    for (const std::string& reference : escapes) {
      SCOPED_TRACE(reference + (flags ? " (DSON)" : ""));
      Warnings().clear();
      std::string found = "untouched";
      EXPECT_FALSE(QTV_ResolveContentReference(reference, scene_, found, flags));
      EXPECT_TRUE(found.empty()) << found;
      ASSERT_EQ(Warnings().size(), 1u);
      EXPECT_NE(Warnings()[0].find("Cannot locate the file"), std::string::npos) << Warnings()[0];
      EXPECT_NE(Warnings()[0].find("named in " + scene_), std::string::npos) << Warnings()[0];
      const std::string name = reference.substr(reference.find_last_of("/\\:") + 1);
      EXPECT_NE(Warnings()[0].find(name), std::string::npos) << Warnings()[0];
      // Quiet: the caller reports, nothing here.
      Warnings().clear();
      EXPECT_FALSE(QTV_ResolveContentReference(reference, scene_, found, flags | kQTV_QuietReference));
      EXPECT_TRUE(Warnings().empty());
    }
  }
}

TEST_F(ContentResolverTest, ReferencesInsideTheLibraryStillResolve) {
  const struct {
    std::string reference;
    unsigned flags;
    std::string expected;
  } cases[] = {
      {"/data/Geo/quad.dsf", kQTV_DsonReference, inside_},
      {"/DATA/geo/QUAD.dsf", kQTV_DsonReference, inside_},
      {"/data/Geo/qu%61d.dsf", kQTV_DsonReference, inside_},
      {"/C:/Users/Someone/My Library/data/Geo/quad.dsf", kQTV_DsonReference, inside_},
      {"C:\\Users\\Someone\\My Library\\data\\Geo\\quad.dsf", 0, inside_},
      {"/home/someone/library/data/Geo/quad.dsf", 0, inside_},
      {"../Geo/quad.dsf", 0, ""},  // a climb is refused even where it would stay inside
      {"/Runtime/Textures/skin.png", kQTV_DsonReference, skin_},
      {":Runtime:Textures:skin.png", 0, skin_},
      {"\"runtime\\textures\\SKIN.png\"", 0, skin_},
      {"Geo/quad.dsf", 0, inside_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    std::string found;
    EXPECT_EQ(QTV_ResolveContentReference(c.reference, scene_, found, c.flags | kQTV_QuietReference),
              !c.expected.empty());
    EXPECT_EQ(found, c.expected);
  }
  // From a folder as well as from a file in it.
  std::string found;
  EXPECT_TRUE(QTV_ResolveContentReference("/data/Geo/quad.dsf", Path("lib/data/People"), found, kQTV_DsonReference));
  EXPECT_EQ(found, inside_);
  EXPECT_EQ(QTV_ReferringFolder(scene_), Path("lib/data/People/"));
}

// A folder named "data" above a file makes no library of its own: a preset
// downloaded into a home folder that also holds unrelated "data" and
// "Pictures" folders reaches neither, and each reference it makes is refused
// with a warning naming it. The same preset inside a library (its path runs
// through the library's "data" or "Runtime" folder, or through one of its
// top folders such as "People" beside them, or the library is one the user
// listed) still finds its pictures.
TEST_F(ContentResolverTest, AFolderNamedDataAboveAFileMakesNoLibrary) {
  const std::string homeData = Write("home/data/x.png", "mine");
  Write("home/data/Figure/base.dsf", "{\n}\n");
  const std::string picture = Write("home/Pictures/private.png", "secret");
  const std::string download = Write("home/Downloads/preset.duf", "{\n}\n");
  const std::string downloadPeople = Write("home/Downloads/People/Figure/preset.duf", "{\n}\n");
  const std::string beside = Write("home/Downloads/Textures/beside.png", "png");
  const std::string libraryPicture = Write("home/Library/Pictures/private.png", "png");
  const std::string libraryTexture = Write("home/Library/Runtime/Textures/skin.png", "png");
  const std::string libraryData = Write("home/Library/data/x.png", "png");
  const std::string inData = Write("home/Library/data/Vendor/Materials/preset.duf", "{\n}\n");
  const std::string inRuntime = Write("home/Library/Runtime/Libraries/Materials/preset.duf", "{\n}\n");
  const std::string inPeople = Write("home/Library/People/Figure/Materials/preset.duf", "{\n}\n");
  const std::string inLightPresets = Write("home/Library/LIGHT PRESETS/Studio/preset.duf", "{\n}\n");
  // A folder of the library that is no top folder of one lies outside it.
  const std::string inOther = Write("home/Library/Unsorted/preset.duf", "{\n}\n");

  const struct {
    const char* folder;
    const char* root;
    bool whole;
  } roots[] = {
      {"home/Downloads", "home/Downloads/", true},
      {"home/Downloads/People/Figure", "home/Downloads/People/Figure/", true},
      {"home", "home/", true},
      {"home/Library/data/Vendor/Materials", "home/Library/", true},
      {"home/Library/Runtime/Libraries/Materials/", "home/Library/", true},
      {"home/Library/Runtime", "home/Library/", true},
      {"home/Library/People/Figure/Materials", "home/Library/", false},
      {"home/Library/people", "home/Library/", false},
      {"home/Library/LIGHT PRESETS/Studio", "home/Library/", false},
      {"home/Library/Presets/Materials/Vendor", "home/Library/", false},
      {"home/Library/Unsorted", "home/Library/Unsorted/", true},
      {"home/Library/Runtime/Textures/data/x", "home/Library/Runtime/Textures/", true},  // the nearest
  };
  for (const auto& r : roots) {
    bool whole = !r.whole;
    EXPECT_EQ(QTV_ContentLibraryRoot(Path(r.folder), &whole), Path(r.root)) << r.folder;
    EXPECT_EQ(whole, r.whole) << r.folder;
  }

  const struct {
    std::string referring;
    std::string reference;
    unsigned flags;
    std::string expected;
  } cases[] = {
      {download, "/data/x.png", kQTV_DsonReference, ""},
      {download, "data/x.png", 0, ""},
      {download, "/data/Figure/base.dsf", kQTV_DsonReference, ""},
      {download, "C:\\Users\\me\\data\\x.png", 0, ""},
      {download, "/Pictures/private.png", kQTV_DsonReference, ""},
      {download, "Pictures/private.png", 0, ""},
      {download, "C:\\Users\\me\\Pictures\\private.png", 0, ""},
      {download, "private.png", 0, ""},
      {downloadPeople, "/data/x.png", kQTV_DsonReference, ""},
      {downloadPeople, "/Pictures/private.png", kQTV_DsonReference, ""},
      {download, "Textures/beside.png", 0, beside},
      {download, "/Textures/beside.png", kQTV_DsonReference, beside},
      {inOther, "/data/x.png", kQTV_DsonReference, ""},
      {inData, "/Pictures/private.png", kQTV_DsonReference, libraryPicture},
      {inData, "/Runtime/Textures/skin.png", kQTV_DsonReference, libraryTexture},
      {inData, "/data/x.png", kQTV_DsonReference, libraryData},
      {inRuntime, "/Runtime/Textures/skin.png", kQTV_DsonReference, libraryTexture},
      {inRuntime, ":Runtime:Textures:skin.png", 0, libraryTexture},
      {inPeople, "/Runtime/Textures/skin.png", kQTV_DsonReference, libraryTexture},
      {inPeople, "/data/x.png", kQTV_DsonReference, libraryData},
      {inPeople, "C:\\Users\\me\\Library\\data\\x.png", 0, libraryData},
      {inLightPresets, "/data/x.png", kQTV_DsonReference, libraryData},
      {inPeople, "/Pictures/private.png", kQTV_DsonReference, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.referring + " " + c.reference);
    Warnings().clear();
    std::string found = "untouched";
    EXPECT_EQ(QTV_ResolveContentReference(c.reference, c.referring, found, c.flags), !c.expected.empty());
    EXPECT_EQ(found, c.expected);
    if (c.expected.empty()) {
      // Refused, and said so, naming the reference and the file that made it.
      ASSERT_EQ(Warnings().size(), 1u);
      EXPECT_NE(Warnings()[0].find("Cannot locate the file"), std::string::npos) << Warnings()[0];
      EXPECT_NE(Warnings()[0].find("named in " + c.referring), std::string::npos) << Warnings()[0];
    } else {
      EXPECT_TRUE(Warnings().empty());
    }
  }
  // A listed library counts whole, from its own root, and a listed home
  // folder lends a download what the user listed.
  std::string found;
  EXPECT_TRUE(QTV_FindContentFile("Pictures/private.png", QTV_ReferringFolder(inPeople), {Path("home/Library")},
                                  found));
  EXPECT_EQ(found, libraryPicture);
  EXPECT_TRUE(QTV_FindContentFile("/data/x.png", QTV_ReferringFolder(download), {Path("home")}, found));
  EXPECT_EQ(found, homeData);
  EXPECT_TRUE(QTV_FindContentFile("/data/x.png", QTV_ReferringFolder(download), {Path("home/Library/")}, found));
  EXPECT_EQ(found, libraryData);

  const struct {
    std::string file;
    std::string referring;
    bool inside;
  } inside[] = {
      {homeData, download, false},       {picture, download, false},       {beside, download, true},
      {homeData, downloadPeople, false}, {libraryPicture, inData, true},   {libraryData, inPeople, true},
      {libraryPicture, inPeople, false}, {libraryData, inOther, false},
  };
  for (const auto& c : inside)
    EXPECT_EQ(QTV_IsInsideContentRoots(c.file, QTV_ReferringFolder(c.referring), {}), c.inside)
        << c.file << " from " << c.referring;
  EXPECT_TRUE(QTV_IsInsideContentRoots(homeData, QTV_ReferringFolder(download), {Path("home/data")}));
}

}  // namespace
