// Material sets: reading set files, the folder scan and matching sets
// against a mesh's material names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialSets.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "base/String_Functions.h"
#include "qtv_test_config_home.h"

namespace {

// Reads `text` as a set file named `name` into the tree.
QTV_MaterialSet* ReadSetText(QTV_MaterialSets& sets, const std::string& text, const char* name = "test.qtvMaterialSet") {
  // The rewind is needed because writing leaves the position at the end, and C asks for a
  // reposition between writing to and reading from one stream. tmpfile() removes the file once it
  // is closed, so there is nothing to clean up.
  FILE* file = tmpfile();
  fputs(text.c_str(), file);
  rewind(file);
  // The tree counts the set as its own, so callers use the pointer while `sets` lives and do not
  // delete it.
  QTV_MaterialSet* set = sets.ReadSet(file, name);
  fclose(file);
  return set;
}

// A set file with one block per subset: {name, {materials}}.
std::string SetText(const std::vector<std::pair<std::string, std::vector<std::string>>>& subsets) {
  // "Figure" is only header text. No "name" key is written, so a set built here goes by the file
  // name it was read under.
  std::string text = "materialSet\tFigure\n{\n";
  for (const auto& [name, materials] : subsets) {
    text += "\tmaterialSubset\t" + name + "\n\t{\n";
    for (const std::string& material : materials) text += "\t\tmaterial\t" + material + "\n";
    text += "\t}\n";
  }
  return text + "}\n";
}

// The materials are handed to the mesh as raw pointers and not deleted here. Names go through "%s"
// so that a percent sign in one could not act as a format.
std::unique_ptr<QTV_Mesh> MeshWith(const std::vector<std::string>& names) {
  auto mesh = std::make_unique<QTV_Mesh>();
  for (const std::string& name : names) {
    auto* material = new QTV_Material();
    material->SetName("%s", name.c_str());
    mesh->AppendMaterial(material);
  }
  return mesh;
}

// The subset names the mesh's materials carry ("-" for none).
std::vector<std::string> SubsetNames(QTV_Mesh* mesh) {
  // The names come in material list order, so a test can compare them by position. An unset
  // property and an empty one both show as "-".
  std::vector<std::string> names;
  for (int32_t m = 0; m < mesh->GetMaterialListCount(); ++m) {
    QTV_Material* material = mesh->GetMaterialAt(m);
    const std::string name = material->GetCustomPropertyString("MATERIAL_SUBSET_NAME");
    names.push_back(name.empty() ? "-" : name);
  }
  return names;
}

using Subsets = std::vector<std::pair<std::string, std::vector<std::string>>>;

}  // namespace

TEST(MaterialSets, ReadsSubsetsAndPassesOverWhatItDoesNotKnow) {
  QTV_MaterialSets sets;
  // "Inner" sits in the block of an unknown key and "After" follows the closing brace. Of the four
  // materialSubset lines, two therefore become subsets.
  QTV_MaterialSet* set = ReadSetText(sets,
                                     "materialSet\tignored header\n"
                                     "not yet in the block\n"
                                     "{\n"
                                     "\tname\tHuman Figure\n"
                                     "\tsomething\telse\n\t{\n\t\tmaterialSubset\tInner\n\t\t{\n\t\t}\n\t}\n"
                                     "\tmaterialSubset\tArm/Leg\n"
                                     "\t{\n"
                                     "\t\tmaterial\tSkin\n"
                                     "\t\tmaterial\tskin\n"
                                     "\t\tmaterial\tLeft Arm  \n"
                                     "\t\tmaterial\tNails\n\t\t{\n\t\t\tmaterial\tHidden\n\t\t}\n"
                                     "\t}\n"
                                     "\tmaterialSubset\tHead\n"
                                     "\t{\n\t\tname\tFace\n\t\tmaterial\tLips\n\t}\n"
                                     "}\n"
                                     "materialSubset\tAfter\n{\n}\n");
  ASSERT_NE(set, nullptr);
  // The "name" key inside the block replaces the file name; the words before the first "{" leave
  // no trace.
  EXPECT_EQ(set->GetName(), "Human Figure");
  ASSERT_EQ(set->GetSubsetCount(), 2);
  QTV_MaterialSubset* limbs = set->GetSubset(0);
  EXPECT_EQ(limbs->GetName(), "Arm_Leg");
  EXPECT_EQ(limbs->GetMaterialNameCount(), 3);  // Skin and skin are one entry
  EXPECT_TRUE(limbs->Lists("SKIN"));
  // The file has two spaces after "Left Arm", so the match depends on trailing blanks being
  // dropped as well as on ignoring case.
  EXPECT_TRUE(limbs->Lists("left arm"));
  // "Hidden" stands in a block below the "Nails" line. That block is passed over whole, while
  // "Nails" itself counts as the third name.
  EXPECT_FALSE(limbs->Lists("Hidden"));
  // A "name" key inside a subset wins over the word on its heading line, here "Face" over "Head".
  EXPECT_EQ(set->GetSubset(1)->GetName(), "Face");
  // An index equal to the count gives null, so callers can test the result instead of the range.
  EXPECT_EQ(set->GetSubset(2), nullptr);
  EXPECT_EQ(set->FindSubsetListing("lips"), set->GetSubset(1));
  EXPECT_EQ(sets.GetSetCount(), 1);

  // Without any "{" the set keeps its file name and has no subsets.
  QTV_MaterialSet* empty = ReadSetText(sets, "materialSubset\tA\nmaterial\tSkin\n", "empty.qtvMaterialSet");
  EXPECT_EQ(empty->GetName(), "empty.qtvMaterialSet");
  EXPECT_EQ(empty->GetSubsetCount(), 0);
  EXPECT_EQ(sets.GetSetCount(), 2);
}

TEST(MaterialSets, MatchMarksOnlyAMeshWhoseMaterialsAreAllListed) {
  // `sets` is in reading order, `marked` is both the return value and the mesh property, and
  // `subsetNames` has one entry per material.
  struct Case {
    const char* what;
    std::vector<Subsets> sets;
    std::vector<std::string> materials;
    bool marked;
    std::vector<std::string> subsetNames;
  };
  const Subsets figure = {{"A", {"Torso", "Head"}}, {"B", {"Eyes"}}};
  // A lone material is not marked even though it is listed. In the duplicate case the subsets hold
  // three entries for three materials, but only Torso and Eyes are found: two of three, so
  // counting entries instead of materials would wrongly give a match. In the better set case
  // "Part" lists one of two materials and `figure` both, so the later set wins.
  const Case cases[] = {
      {"every material listed, names without case", {figure}, {"torso", "HEAD", "Eyes"}, true, {"A", "A", "B"}},
      {"one of four unlisted", {figure}, {"Torso", "Head", "Eyes", "Lashes"}, false, {"-", "-", "-", "-"}},
      {"a single material", {figure}, {"Torso"}, false, {"-"}},
      {"no subset names any", {figure}, {"Hair", "Teeth"}, false, {"-", "-"}},
      {"a duplicate never makes up for a missing one",
       {{{"A", {"Torso"}}, {"B", {"Torso", "Eyes"}}}},
       {"Torso", "Eyes", "Lashes"},
       false,
       {"-", "-", "-"}},
      {"listed twice: the earlier subset names it",
       {{{"A", {"Torso"}}, {"B", {"Torso", "Eyes"}}}},
       {"Torso", "Eyes"},
       true,
       {"A", "B"}},
      {"equal scores: the set read first",
       {{{"First", {"Torso", "Eyes"}}}, {{"Second", {"Torso", "Eyes"}}}},
       {"Torso", "Eyes"},
       true,
       {"First", "First"}},
      {"the better set wins", {{{"Part", {"Torso"}}}, figure}, {"Torso", "Eyes"}, true, {"A", "B"}},
      {"a subset name with a slash", {{{"Arm/Leg", {"Arm", "Leg"}}}}, {"Arm", "Leg"}, true, {"Arm_Leg", "Arm_Leg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTV_MaterialSets sets;
    // The sets are read in the order of the case, which decides the winner when scores are equal.
    for (const Subsets& set : c.sets) ReadSetText(sets, SetText(set));
    auto mesh = MeshWith(c.materials);
    EXPECT_EQ(sets.ApplyBestMatch(mesh.get()), c.marked);
    EXPECT_EQ(mesh->GetCustomPropertyBool("MATERIAL_SET_LOADED"), c.marked);
    EXPECT_EQ(SubsetNames(mesh.get()), c.subsetNames);
    // Matching again leaves the same marks.
    sets.ApplyBestMatch(mesh.get());
    EXPECT_EQ(SubsetNames(mesh.get()), c.subsetNames);
  }
}

// The two meshes stand on either side of the limit: 100 of 101 listed, about 99.01%, is a match,
// while 99 of 100, exactly 99%, is not.
TEST(MaterialSets, OneUnlistedMaterialOfMoreThanAHundredStillMatches) {
  std::vector<std::string> listed, materials;
  for (int i = 0; i < 100; ++i) listed.push_back("M" + std::to_string(i));
  materials = listed;
  materials.push_back("Extra");
  QTV_MaterialSets sets;
  ReadSetText(sets, SetText({{"All", listed}}));
  auto mesh = MeshWith(materials);
  EXPECT_TRUE(sets.ApplyBestMatch(mesh.get()));
  EXPECT_EQ(mesh->GetMaterialAt(0)->GetCustomPropertyString("MATERIAL_SUBSET_NAME"), "All");
  // Index 100 is "Extra". A match of the mesh as a whole gives an unlisted material no subset
  // name.
  EXPECT_EQ(mesh->GetMaterialAt(100)->GetCustomPropertyString("MATERIAL_SUBSET_NAME"), "");

  // Starting one further drops M0, which leaves M1 to M99 and "Extra".
  auto hundred = MeshWith(std::vector<std::string>(materials.begin() + 1, materials.end()));
  EXPECT_FALSE(sets.ApplyBestMatch(hundred.get()));  // 99 of 100
}

TEST(MaterialSets, FolderScanReadsEverySetFileOnce) {
  QTV_TestConfigHome home("material_sets");
  const std::string folder = home.Root() + "/Library/MaterialSets/";
  // This creates the parents too, so the set folder itself comes into being here along with its
  // subfolder.
  std::filesystem::create_directories(folder + "deeper");
  // The ASSERT needs a function returning void, and on failure it leaves the lambda only, not the
  // test.
  auto write = [](const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(text.c_str(), file);
    fclose(file);
  };
  write(folder + "b.qtvMaterialSet", SetText({{"B", {"Eyes"}}}));
  // The capital extension must be accepted, and the first line need not say "materialSet".
  write(folder + "A.QTVMATERIALSET", "header\n{\n\tmaterialSubset\tA\n\t{\n\t\tmaterial\tSkin\n\t}\n}\n");
  // The text is a valid set, so the extension alone keeps this file out. The next one has the
  // right extension but lies in a subfolder, which the scan does not enter.
  write(folder + "notes.txt", SetText({{"N", {"Skin"}}}));
  write(folder + "deeper/c.qtvMaterialSet", SetText({{"C", {"Skin"}}}));

  QTV_MaterialSets sets;
  EXPECT_EQ(sets.LoadFromFolder(folder.c_str()), 2);
  ASSERT_EQ(sets.GetSetCount(), 2);
  // "A" comes first although "b" was written first, so the order of the sets does not follow the
  // order of writing.
  EXPECT_EQ(sets.GetSet(0)->GetName(), "A.QTVMATERIALSET");
  EXPECT_EQ(sets.GetSet(1)->GetName(), "b.qtvMaterialSet");
  EXPECT_EQ(sets.GetSet(1)->GetSubset(0)->GetName(), "B");

  // A second scan starts from an empty tree; a missing folder leaves it empty.
  EXPECT_EQ(sets.LoadFromFolder(folder.c_str()), 2);
  EXPECT_EQ(sets.GetSetCount(), 2);
  EXPECT_EQ(sets.LoadFromFolder((home.Root() + "/none/").c_str()), 0);
  EXPECT_EQ(sets.GetSetCount(), 0);
}

TEST(MaterialSets, DefaultFolderIsInTheProgramFolder) {
  const std::string folder = QTV_MaterialSets::GetDefaultFolder();
  const std::string tail = "Library/MaterialSets/";
  // This must hold before the substr below: with a shorter folder the unsigned subtraction would
  // wrap and substr would throw.
  ASSERT_GE(folder.size(), tail.size());
  EXPECT_EQ(StrCmpNoCase(folder.substr(folder.size() - tail.size()).c_str(), tail.c_str()), 0) << folder;
}
