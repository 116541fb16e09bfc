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

// A home folder that holds an unrelated "data" folder lends a preset
// downloaded into it nothing but that folder: the rest of the home folder is
// out of reach. The same preset inside a library (its path runs through the
// library's "data" or "Runtime" folder, it lies beside them in the usual
// layout, or the library is one the user listed) still finds its pictures.
TEST_F(ContentResolverTest, AFolderNamedDataAboveAFileLendsItNothingElse) {
  Write("home/data/notes.txt", "mine");
  const std::string picture = Write("home/Pictures/private.png", "secret");
  const std::string download = Write("home/Downloads/preset.duf", "{\n}\n");
  const std::string beside = Write("home/Downloads/Textures/beside.png", "png");
  const std::string libraryPicture = Write("home/Library/Pictures/private.png", "png");
  const std::string libraryTexture = Write("home/Library/Runtime/Textures/skin.png", "png");
  const std::string inData = Write("home/Library/data/Vendor/Materials/preset.duf", "{\n}\n");
  const std::string inRuntime = Write("home/Library/Runtime/Libraries/Materials/preset.duf", "{\n}\n");
  const std::string inPeople = Write("home/Library/People/Figure/Materials/preset.duf", "{\n}\n");

  const struct {
    const char* folder;
    const char* root;
    bool whole;
  } roots[] = {
      {"home/Downloads", "home/", false},
      {"home", "home/", true},
      {"home/Library/data/Vendor/Materials", "home/Library/", true},
      {"home/Library/Runtime/Libraries/Materials/", "home/Library/", true},
      {"home/Library/Runtime", "home/Library/", true},
      {"home/Library/People/Figure/Materials", "home/Library/", false},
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
      {download, "/Pictures/private.png", kQTV_DsonReference, ""},
      {download, "Pictures/private.png", 0, ""},
      {download, "C:\\Users\\me\\Pictures\\private.png", 0, ""},
      {download, "private.png", 0, ""},
      {download, "Textures/beside.png", 0, beside},
      {download, "/Textures/beside.png", kQTV_DsonReference, beside},
      {inData, "/Pictures/private.png", kQTV_DsonReference, libraryPicture},
      {inData, "/Runtime/Textures/skin.png", kQTV_DsonReference, libraryTexture},
      {inRuntime, "/Runtime/Textures/skin.png", kQTV_DsonReference, libraryTexture},
      {inRuntime, ":Runtime:Textures:skin.png", 0, libraryTexture},
      {inPeople, "/Runtime/Textures/skin.png", kQTV_DsonReference, libraryTexture},
      {inPeople, "/Pictures/private.png", kQTV_DsonReference, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.referring + " " + c.reference);
    std::string found;
    EXPECT_EQ(QTV_ResolveContentReference(c.reference, c.referring, found, c.flags | kQTV_QuietReference),
              !c.expected.empty());
    EXPECT_EQ(found, c.expected);
  }
  // A listed library counts whole, from its own root.
  std::string found;
  EXPECT_TRUE(QTV_FindContentFile("Pictures/private.png", QTV_ReferringFolder(inPeople), {Path("home/Library")},
                                  found));
  EXPECT_EQ(found, libraryPicture);
  EXPECT_FALSE(QTV_IsInsideContentRoots(picture, QTV_ReferringFolder(download), {}));
  EXPECT_TRUE(QTV_IsInsideContentRoots(beside, QTV_ReferringFolder(download), {}));
  EXPECT_TRUE(QTV_IsInsideContentRoots(libraryPicture, QTV_ReferringFolder(inData), {}));
  EXPECT_FALSE(QTV_IsInsideContentRoots(libraryPicture, QTV_ReferringFolder(inPeople), {}));
}

}  // namespace
