/*
 * Builds conversion packs and loose folders under a temporary root and checks what the loader, the
 * settings reader and the pack file functions make of them. Load runs the loader on the shared job
 * and returns the folders found; the tests then look at the job's current configuration and its
 * list of pack problems. Other tests read a settings file straight into a configuration, or open
 * single pack members with a size limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/QTV_FileHandling.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "packs/QTV_VarnockPackFiles.h"
#include "packs/QTV_VarnockTextLines.h"
#include "varnock/varnock_fixture.h"

namespace {

namespace zf = zip_fixture;
using varnock_fixture::VarnockTest;

class ConfigurationTest : public VarnockTest {
 protected:
  std::string Data() { return root_ + "VarnockData/"; }
  // Every call replaces the configurations of the one before, so a test can load twice and
  // compare. A pack's folder is its path with a slash added, as if the archive were a directory.
  std::vector<std::string> Load(bool authoring) {
    QTV_LoadVarnockConfigurationsFrom(job_, authoring, Data().c_str());
    std::vector<std::string> folders;
    for (auto& c : job_.configurations) folders.push_back(c->folder);
    return folders;
  }
  VarnockConversionJob job_;
};

TEST_F(ConfigurationTest, PacksAndLooseFoldersAreFoundInTheirOwnForm) {
  // The directory entry named like the settings file must not be mistaken for it, and the real
  // member is found whatever its case.
  MakePack(Data() + "T.VKPack", {{"settings.ini/", "", 0}, {"Settings.INI", "description Packed\n"}});
  // A pack in a subfolder of the data folder is not picked up.
  MakePack(Data() + "sub/Deep.VKPack", {{"settings.ini", "description Deep\n"}});
  WriteFile(Data() + "NotAZip.VKPack", "plain text, no archive");
  WriteFile(Data() + "Loose/settings.ini", "description Loose\n");

  EXPECT_EQ(Load(false), std::vector<std::string>{Data() + "T.VKPack/"});
  ASSERT_NE(job_.currentConfiguration, nullptr);
  EXPECT_EQ(job_.currentConfiguration->description, "Packed");

  // Authoring mode lists loose folders and leaves packs out; the load above did the reverse.
  EXPECT_EQ(Load(true), std::vector<std::string>{Data() + "Loose/"});
  EXPECT_EQ(job_.currentConfiguration->description, "Loose");
}

// A pack that gives no configuration is not silently missing from the list:
// the job keeps, for each, the pack and what is wrong with it, and the
// message line says so too.
TEST_F(ConfigurationTest, APackThatGivesNoConfigurationSaysWhy) {
  const std::string whole = zf::Build({{"settings.ini", "description Whole\n"}, {"_S2D_Body.raw", std::string(600, 'x')}});
  zf::Layout layout;
  // The settings member itself is intact here, yet damage to another member's header is enough to
  // refuse the pack.
  std::string broken = zf::Build({{"_S2D_Body.raw", std::string(600, 'x'), 0}, {"settings.ini", "description B\n"}}, "",
                                 &layout);
  broken[layout.localHeaders[0]] = 'X';  // the first member's local header is broken
  WriteFile(Data() + "A.VKPack", whole);
  // Half the archive loses the end-of-central-directory record, which a zip keeps at its end.
  WriteFile(Data() + "Cut.VKPack", whole.substr(0, whole.size() / 2));
  WriteFile(Data() + "Broken.VKPack", broken);
  MakePack(Data() + "Empty.VKPack", {{"readme.txt", "no settings here"}});
  EXPECT_EQ(Load(false), std::vector<std::string>{Data() + "A.VKPack/"});
  std::vector<std::string> problems = job_.packProblems;
  // Directory order is not fixed, so the messages are sorted before they are compared.
  std::sort(problems.begin(), problems.end());
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "The conversion pack " + Data() + "Broken.VKPack cannot be read: local header of "
                          "'_S2D_Body.raw' is broken. It may be incomplete: install it again.",
                          "The conversion pack " + Data() + "Cut.VKPack cannot be read: no end-of-central-directory "
                          "record. It may be incomplete: install it again.",
                          "The conversion pack " + Data() + "Empty.VKPack holds no settings.ini."}));
  for (const std::string& problem : job_.packProblems)
    EXPECT_NE(std::find(Warnings().begin(), Warnings().end(), problem), Warnings().end()) << problem;
  EXPECT_FALSE(job_.packProblemsShown);
  // A load finds them again from nothing.
  job_.packProblemsShown = true;
  std::filesystem::remove(Data() + "Cut.VKPack");
  std::filesystem::remove(Data() + "Broken.VKPack");
  std::filesystem::remove(Data() + "Empty.VKPack");
  Load(false);
  EXPECT_TRUE(job_.packProblems.empty());
  EXPECT_FALSE(job_.packProblemsShown);
}

TEST_F(ConfigurationTest, MembersThatClimbOutOfThePackDefineNothing) {
  // "x/../settings.ini" would resolve to the pack's root, but such a member is skipped rather than
  // normalized. A settings file in a plain subfolder counts, and that subfolder becomes part of
  // the configuration's folder.
  MakePack(Data() + "Bad.VKPack", {{"x/../settings.ini", "description Escaped\n"},
                                   {"/settings.ini", "description Absolute\n"},
                                   {"sub/settings.ini", "description Inside\n"}});
  EXPECT_EQ(Load(false), std::vector<std::string>{Data() + "Bad.VKPack/sub/"});
  EXPECT_EQ(job_.currentConfiguration->description, "Inside");
}

TEST_F(ConfigurationTest, NothingToLoadLeavesNoneCurrent) {
  EXPECT_TRUE(Load(false).empty());
  EXPECT_EQ(job_.currentConfiguration, nullptr);
}

TEST_F(ConfigurationTest, SettingsLinesAreReadAsTheFileGivesThem) {
  // The keyword and its space take 12 characters, so this line has 300 in all. The reader keeps
  // the first 254, which leaves 254 - 12 = 242 letters of the value.
  const std::string longLine = "description " + std::string(300 - 12, 'a');
  // Blanks around a value are dropped, CRLF endings are accepted, and a repeated keyword
  // overwrites the earlier value.
  struct Case {
    std::string text;
    // In notes, a backslash followed by n becomes a line break even inside a path: C:\new\x turns
    // into "C:", a break, then "ew\x". Other backslashes stay.
    std::string description, sourceNotes;
    // The dummy object is on by default. Flags read as numbers: 2 counts as true, and "no" has no
    // digits, so it gives false.
    bool useDummy, secondMaterial;
  } cases[] = {
      {"DESCRIPTION   My Conv  \n", "My Conv", "", true, false},
      {"sourceNotes a\\nb\n", "", "a\nb", true, false},
      {"sourceNotes C:\\new\\x\n", "", "C:\new\\x", true, false},
      {"useDummySourceObject 0\n", "", "", false, false},
      {"useDummySourceObject no\n", "", "", false, false},
      {"useDummySourceObject 1\nsecondMaterialFileSupported 2\n", "", "", true, true},
      {"description one\r\ndescription two\r\n", "two", "", true, false},
      {longLine + "\n", std::string(254 - 12, 'a'), "", true, false},
  };
  for (const Case& c : cases) {
    WriteFile(root_ + "c/settings.ini", c.text);
    VarnockConfiguration configuration;
    configuration.ReadSettings((root_ + "c/settings.ini").c_str());
    SCOPED_TRACE(c.text);
    EXPECT_EQ(configuration.description, c.description);
    EXPECT_EQ(configuration.sourceNotes, c.sourceNotes);
    EXPECT_EQ(configuration.useDummySourceObject, c.useDummy);
    EXPECT_EQ(configuration.secondMaterialFileSupported, c.secondMaterial);
  }
}

TEST_F(ConfigurationTest, ObjectPatternsMatchWithoutCase) {
  WriteFile(root_ + "c/settings.ini", "sourceObj *.obj\nsourceObj V4?.cr2\ndestObj Genesis*\n");
  VarnockConfiguration configuration;
  configuration.ReadSettings((root_ + "c/settings.ini").c_str());
  EXPECT_EQ(configuration.sourceObjPatterns.size(), 2u);
  EXPECT_TRUE(configuration.MatchesSourceObject("Body.OBJ"));
  EXPECT_TRUE(configuration.MatchesSourceObject("v4a.CR2"));
  // The ? stands for exactly one character, so "v4.cr2" without one fails, while "v4a.CR2"
  // matches.
  EXPECT_FALSE(configuration.MatchesSourceObject("v4.cr2"));
  EXPECT_TRUE(configuration.MatchesDestObject("genesis8.duf"));
  // A configuration without patterns matches nothing, rather than everything.
  EXPECT_FALSE(VarnockConfiguration().MatchesDestObject("anything"));
}

TEST_F(ConfigurationTest, SelectingAndSizeNames) {
  MakePack(Data() + "A.VKPack", {{"settings.ini", "description First\n"}});
  Load(false);
  // A failed selection clears the current configuration that the load had set, instead of keeping
  // it.
  EXPECT_FALSE(job_.SelectConfiguration(-1));
  EXPECT_EQ(job_.currentConfiguration, nullptr);
  EXPECT_FALSE(job_.SelectConfiguration(1));
  EXPECT_TRUE(job_.SelectConfiguration(0));
  // Descriptions are compared with case, unlike object patterns, and a miss clears the selection
  // too.
  EXPECT_FALSE(job_.SelectConfigurationByDescription("first"));
  EXPECT_EQ(job_.currentConfiguration, nullptr);
  EXPECT_TRUE(job_.SelectConfigurationByDescription("First"));
  EXPECT_STREQ(VarnockConversionJob::GetOutputSizeName(0), "Low ( typically 1000x1000 max size )");
  EXPECT_STREQ(VarnockConversionJob::GetOutputSizeName(2), "High ( typically 4000x4000 max size )");
  EXPECT_STREQ(VarnockConversionJob::GetOutputSizeName(3), "ERROR");
}

TEST_F(ConfigurationTest, ResetRestoresTheOptions) {
  job_.outputSize = 0;
  job_.imageFormat = "jpg";
  job_.materialFormat = 14;
  job_.sourceName = "kept";
  // Reset puts the options back to their defaults but leaves the source name alone.
  job_.Reset();
  EXPECT_EQ(job_.outputSize, 2);
  EXPECT_EQ(job_.imageFormat, "PNG");
  EXPECT_EQ(job_.materialFormat, 9);
  EXPECT_EQ(job_.sourceName, "kept");
}

// Members are opened by their file name, never past the reader's limit, and
// their copies are gone once closed.
TEST_F(ConfigurationTest, PackMembersOpenByFileNameWithinTheirLimit) {
  QTV_AddZipExtension("VKPack");
  MakePack(Data() + "M.VKPack", {{"sub/Rules.TXT", "group Body 4 4\n"},
                                 {"../evil.txt", "outside"},
                                 {"big.raw", std::string(100, 'x')}});
  const std::string pack = Data() + "M.VKPack/";
  // The member lies in sub/ and is spelled differently, yet it opens: folder and case are ignored
  // in the lookup.
  FILE* f = QTV_VarnockOpenFile((pack + "rules.txt").c_str(), "r", 1024);
  ASSERT_NE(f, nullptr);
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "group Body 4 4\n");
  // Closing through QTV_fclose matters, because that is when the unpacked copy goes away; the
  // count below checks it.
  QTV_fclose(f);
  EXPECT_EQ(TempFileCount(), 0u);

  // A member whose stored path climbs out of the pack is not found, even by its bare file name.
  EXPECT_EQ(QTV_VarnockOpenFile((pack + "evil.txt").c_str(), "r", 1024), nullptr);
  // The limit is inclusive: the member has 100 bytes, so 99 refuses it and 100 opens it.
  EXPECT_EQ(QTV_VarnockOpenFile((pack + "big.raw").c_str(), "rb", 99), nullptr);
  f = QTV_VarnockOpenFile((pack + "big.raw").c_str(), "rb", 100);
  ASSERT_NE(f, nullptr);
  QTV_fclose(f);
  // The existence check applies the same limit, so a member too big to open counts as absent.
  EXPECT_TRUE(QTV_VarnockFileExists((pack + "BIG.raw").c_str(), 100));
  EXPECT_FALSE(QTV_VarnockFileExists((pack + "big.raw").c_str(), 99));
  EXPECT_EQ(TempFileCount(), 0u);
}

TEST_F(ConfigurationTest, IntegersReadLikeTheFilesWriteThem) {
  // Leading blanks and a sign are accepted and reading stops at the first non-digit. Without
  // digits the result is 0, and a number too large is held at INT64_MAX instead of wrapping.
  EXPECT_EQ(QTV_ParseVarnockInteger("  -12abc"), -12);
  EXPECT_EQ(QTV_ParseVarnockInteger("+7"), 7);
  EXPECT_EQ(QTV_ParseVarnockInteger("abc"), 0);
  EXPECT_EQ(QTV_ParseVarnockInteger("99999999999999999999999"), INT64_MAX);
}

}  // namespace
