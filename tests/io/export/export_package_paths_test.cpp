// The checks of a content-package export's entries: sub-paths and file names
// that would lead out of the content folder are refused, by name, with no
// key changed; accepted ones are stored and join inside the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "export/QTV_ExportPackagePaths.h"
#include "object/QTV_BaseClass.h"

namespace {

// Checks the guard between the entries of an export window and the disk. Two predicates judge
// sub-paths and file names, a join function builds the final path from accepted parts, and a store
// function applies the checks to a list of entries before it writes them to an object's custom
// properties. Storing is all or nothing, which the last test proves by placing the bad entry at
// different positions in the list.
TEST(ExportPackagePaths, SubPathsAndFileNamesThatLeaveTheFolderAreRefused) {
  struct Case {
    const char* text;
    bool subPath, fileName;
  } cases[] = {
      {"/MyVendorName/MyProduct/", true, false},
      {"MyVendorName\\MyProduct", true, false},
      {"/../../etc", false, false},
      {"a/./..", false, false},
      {"C:/Windows", false, false},
      {"/C:/Windows", false, false},
      {"..", false, false},
      {".", true, false},
      {"", true, true},
      {"MyCR2File", true, true},
      {"a/b", true, false},
      {"a\\b", true, false},
      {"tab\there", false, false},
      {"my..file", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QTV_IsExportSubPathAllowed(c.text), c.subPath);
    EXPECT_EQ(QTV_IsExportFileNameAllowed(c.text), c.fileName);
  }
}

TEST(ExportPackagePaths, JoinedPathsLieInsideTheFolder) {
  EXPECT_EQ(QTV_JoinExportPath("/content/", "/People/Me/", "Skin"), "/content/People/Me/Skin");
  // Backslashes become slashes, the single dot drops out, and an empty file name leaves no
  // trailing slash.
  EXPECT_EQ(QTV_JoinExportPath("/content", "a\\.\\b", ""), "/content/a/b");
  EXPECT_EQ(QTV_JoinExportPath("/content", "", "f"), "/content/f");
}

TEST(ExportPackagePaths, ARefusalNamesTheEntryAndChangesNoKey) {
  const std::string folder = (std::filesystem::temp_directory_path() / "export_package_paths_test").string();
  // The accepted case needs a content folder that exists; the first refused case names a missing
  // folder below it.
  std::filesystem::create_directories(folder);
  std::unique_ptr<QTV_BaseClass> owner(new QTV_BaseClass());
  // The keys start with a known value, so a refused call that wrote even one of them would show.
  owner->SetCustomPropertyString("k/folder", "old");
  owner->SetCustomPropertyString("k/sub", "old");
  owner->SetCustomPropertyString("k/name", "old");
  // Each case spoils one entry: the folder, the sub-path, then the file name. In the last, the two
  // entries before the bad one are valid, so storing while checking would already have changed
  // their keys.
  struct Case {
    std::string folder, sub, name, refusal;
  } cases[] = {
      {folder + "/missing", "/a/", "n", "Please sepecify a valid content directory"},
      {folder, "/../x", "n", "The Preset Subpath \"/../x\""},
      {folder, "/a/", "x/y", "The Filename \"x/y\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    std::string refusal;
    EXPECT_FALSE(QTV_StoreExportEntries(*owner,
                                        {{"k/folder", "Content Path", c.folder, QTV_ExportEntryKind::ContentFolder},
                                         {"k/sub", "Preset Subpath", c.sub, QTV_ExportEntryKind::SubPath},
                                         {"k/name", "Filename", c.name, QTV_ExportEntryKind::FileName}},
                                        refusal));
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // refusal begins with the expected text.
    EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
    for (const char* key : {"k/folder", "k/sub", "k/name"}) EXPECT_EQ(owner->GetCustomPropertyString(key), "old");
  }
  std::string refusal;
  EXPECT_TRUE(QTV_StoreExportEntries(*owner,
                                     {{"k/folder", "Content Path", folder, QTV_ExportEntryKind::ContentFolder},
                                      {"k/sub", "Preset Subpath", "/a/", QTV_ExportEntryKind::SubPath}},
                                     refusal));
  EXPECT_EQ(owner->GetCustomPropertyString("k/folder"), folder);
  EXPECT_EQ(owner->GetCustomPropertyString("k/sub"), "/a/");
  // Storing must also leave the property marked as saved. The lookup cannot be null, because the
  // key was set at the start of the test.
  EXPECT_NE(owner->FindCustomProperty("k/sub")->Flags & CustomPropertyFlag_Saved, 0);
}

}  // namespace
