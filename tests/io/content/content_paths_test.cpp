// Runtime-relative content paths, and references kept inside the content
// roots: a reference that climbs, names an absolute or drive path outside,
// or reaches out through a link is not found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "QTV_IOLibrary.h"
#include "content/QTV_ContentPaths.h"
#include "io/content/content_fixture.h"
#include "manager/QTV_IOManager.h"

namespace {

// RuntimeRelativeForms only rewrites strings, while the other two tests build a small library on
// disk and look references up from a folder deep inside it. Those lookups go through Resolve, and
// the escape test also calls QTV_FindContentFile directly, so both entry points must refuse the
// same input. Each test gets its own temporary folder from the base fixture, so files and links do
// not carry over.
class ContentPathsTest : public ContentFolderTest {
 protected:
  // The lookup edits its buffer in place, and the text is returned even on failure so that tests
  // can check what is left in it. A reference longer than 999 characters is cut by snprintf before
  // the lookup sees it.
  static std::string Resolve(const std::string& reference, const std::string& folder, bool* found = nullptr) {
    char buffer[1000];
    std::snprintf(buffer, sizeof buffer, "%s", reference.c_str());
    const bool ok = QTV_IOManager::ResolveContentFilePath(buffer, folder.c_str());
    if (found) *found = ok;
    return buffer;
  }
};

TEST_F(ContentPathsTest, RuntimeRelativeForms) {
  struct Case {
    const char* path;
    char separator;
    bool changed;
    const char* result;
  };
  // The cut falls at the first Runtime folder, so /a/Runtime/b/Runtime/c.obj keeps both. The
  // folder matches in any case but keeps its spelling, and a path that merely ends in Runtime
  // stays unchanged.
  const Case cases[] = {
      {"/t/Content/Runtime/Geometries/Figure/body.obj", '/', true, "/Runtime/Geometries/Figure/body.obj"},
      {"/t/Content/Runtime/Geometries/Figure/body.obj", ':', true, ":Runtime:Geometries:Figure:body.obj"},
      {"C:\\Content\\Runtime\\Geometries\\Figure\\body.obj", ':', true, ":Runtime:Geometries:Figure:body.obj"},
      {"/d/Lib/RUNTIME/textures/skin.jpg", ':', true, ":RUNTIME:textures:skin.jpg"},
      {"/a/Runtime/b/Runtime/c.obj", ':', true, ":Runtime:b:Runtime:c.obj"},
      {"/t/Content/Geometries/body.obj", ':', false, "/t/Content/Geometries/body.obj"},
      {"/t/Content/Runtime", ':', false, "/t/Content/Runtime"},
  };
  for (const Case& c : cases) {
    char buffer[1000];
    // The call writes into its argument, so it needs a writable copy rather than the literal.
    std::strcpy(buffer, c.path);
    EXPECT_EQ(MakeFileNameRuntimeRelative(buffer, c.separator), c.changed) << c.path;
    EXPECT_STREQ(buffer, c.result);
  }
}

TEST_F(ContentPathsTest, ReferencesResolveInsideTheLibrary) {
  QTV_RegisterIOLibrary();  // stock names
  const std::string skin = Write("lib/Runtime/Textures/skin.png", "png");
  const std::string stock = Write("lib/Runtime/Geometries/StockFigure/stockfigure.obj", "obj");
  const std::string beside = Write("lib/Runtime/Libraries/Character/beside.png", "png");
  const std::string folder = Path("lib/Runtime/Libraries/Character");
  EXPECT_EQ(QTV_ContentLibraryRoot(folder), Path("lib/"));
  // With no library above it, a folder is its own root.
  EXPECT_EQ(QTV_ContentLibraryRoot(Path("")), Path(""));
  struct Case {
    const char* reference;
    std::string expected;
    bool found;
  };
  const Case cases[] = {
      {"\":Runtime:Textures:skin.png\"", skin, true},
      {"  :runtime:Textures:skin.png\t", skin, true},
      {"Runtime\\Textures\\skin.png", skin, true},
      {"C:\\Program Files\\Host\\Runtime\\Textures\\skin.png", skin, true},
      {"beside.png", beside, true},
      {"Textures/skin.png", skin, true},  // from the Runtime folder, between the file and its root
      {"Geometries/skin.png", "", false},
      {"textures\\SKIN.PNG", skin, true},
      {"GetStringRes(1052,24)", stock, true},
      {"\"No_Map\"", "", false},
      {"NO_MAP", "", false},
  };
  for (const Case& c : cases) {
    bool found = false;
    const std::string result = Resolve(c.reference, folder, &found);
    EXPECT_EQ(found, c.found) << c.reference << " gave " << result;
    if (c.found) {
      // The expected path has the spelling on disk, so textures\SKIN.PNG must come back as
      // Textures/skin.png.
      EXPECT_EQ(result, c.expected) << c.reference;
    }
    // Only the Geometries/skin.png row gets past this filter; the no-map rows leave no name to
    // report.
    if (!c.found && c.expected.empty() && std::string(c.reference).find("NO_MAP") == std::string::npos &&
        std::string(c.reference).find("No_Map") == std::string::npos) {
      EXPECT_EQ(result, "skin.png") << c.reference;  // the name alone, to report
    }
  }
  EXPECT_EQ(Resolve("\"No_Map\"", folder), "");
}

TEST_F(ContentPathsTest, ReferencesThatEscapeTheLibraryAreNotFound) {
  Write("lib/Runtime/Textures/skin.png", "png");
  const std::string outside = Write("outside.png", "secret");
  const std::string folder = Path("lib/Runtime/Libraries/Character");
  std::filesystem::create_directories(folder);
  // Both links are spelled without any climb: link.png points at the outside file and loop at the
  // folder above the library. Creation is asserted because a missing link would also be "not
  // found" and prove nothing.
  ASSERT_EQ(symlink(outside.c_str(), Path("lib/Runtime/Textures/link.png").c_str()), 0);
  ASSERT_EQ(symlink(Path("").c_str(), Path("lib/Runtime/loop").c_str()), 0);
  // Four climbs from Character lead exactly to the real outside.png, so that row fails only if the
  // bounds are enforced.
  const std::string cases[] = {
      "../../outside.png",
      "../../../../outside.png",
      ":Runtime:..:..:outside.png",
      outside,
      "C:\\outside.png",
      "C:\\Runtime\\..\\outside.png",
      ":Runtime:Textures:link.png",
      "Runtime/loop/outside.png",
      std::string(1200, 'a') + "/outside.png",
  };
  for (const std::string& reference : cases) {
    SCOPED_TRACE(reference.substr(0, 80));
    std::string found;
    EXPECT_FALSE(QTV_FindContentFile(reference, folder, {}, found));
    EXPECT_TRUE(found.empty());
    bool ok = true;
    const std::string resolved = Resolve(reference, folder, &ok);
    EXPECT_FALSE(ok);
    // No slash may remain, so a refused reference cannot leave a usable path in the buffer.
    EXPECT_EQ(resolved.find('/'), std::string::npos) << resolved;
    EXPECT_NE(resolved, "ERROR");
  }
  // A root the user listed is searched, inside its own bounds.
  std::string found;
  // The same file and starting folder as above; only the listed root differs.
  EXPECT_TRUE(QTV_FindContentFile("outside.png", folder, {Path("")}, found));
  EXPECT_EQ(found, outside);
}

}  // namespace
