/*
 * Checks how a wanted name is turned into one that is not in use. A rule object is given the
 * wanted name, is shown the existing names one after another, and then yields either the wanted
 * name itself or a numbered form of it. The helpers tested after it apply such checks to lists, to
 * trees of groups, to names of copies and to map files, whose extension is handled apart from the
 * rest of the name. The tests run with the error throw mode switched on, and the mode found before
 * is put back afterwards.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "objects/QTV_TreeGroup.h"
#include "objects/QTV_UniqueNames.h"

namespace {

// Named objects in a list; the list deletes them.
struct Named {
  explicit Named(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      auto* item = new QTV_BaseClass();
      // The name is passed as an argument and not as the format, so a percent sign in it stays an
      // ordinary character.
      item->SetName("%s", name);
      list.push_back(item);
    }
  }
  // The list holds plain pointers, so an item fetched from it, such as maps.list[0], is valid only
  // while its Named object lives.
  ~Named() {
    for (QTV_BaseClass* item : list) delete item;
  }
  QTV_List<QTV_BaseClass*> list;
};

std::string Rule(const char* wanted, std::initializer_list<const char*> existing) {
  QTV_UniqueNameRule rule(wanted);
  for (const char* name : existing) rule.Consider(name);
  // The text is copied into a std::string before the local rule goes away, and EXPECT_EQ then
  // compares characters and not pointers.
  return rule.Result().c_str();
}

class UniqueNamesTest : public testing::Test {
 protected:
  // Setting the mode returns the one before it, which TearDown needs so that the change does not
  // leak into other tests.
  void SetUp() override { previousMode_ = QTV_SetErrorThrowMode(true); }
  void TearDown() override { QTV_SetErrorThrowMode(previousMode_); }
  bool previousMode_ = false;
};

}  // namespace

// Numbers matter only once the plain name is taken; the result is then one above the highest
// number seen, so gaps stay unfilled: 2 and 7 give 8. Comparison ignores case and the amount of
// white space, while the result keeps the spelling of the wanted name. Zero, negative numbers and
// text in the parentheses do not raise the number, and "Heads (9)" belongs to another name.
TEST_F(UniqueNamesTest, NumberingRule) {
  struct Case {
    const char* wanted;
    std::initializer_list<const char*> existing;
    const char* result;
  };
  const Case cases[] = {
      {"Head", {}, "Head"},
      {"Head", {"Arm", "Leg"}, "Head"},
      {"Head", {"Head"}, "Head (1)"},
      {"Head", {"Head", "Head (2)", "Head (7)"}, "Head (8)"},
      {"Head", {"Head (3)"}, "Head"},                         // no plain Head: free
      {"Head", {"Head", "Head (0)", "Head (-5)"}, "Head (1)"},
      {"Head", {"Head", "Head(4)"}, "Head (5)"},
      {"Head", {"Head", "Head (4) old"}, "Head (5)"},
      {"Head", {"Head", "Head  (  6)"}, "Head (7)"},
      {"Head", {"Head", "Head (x)", "Head ()", "Heads (9)"}, "Head (1)"},
      {"head", {"Head"}, "head (1)"},
      {"Left Arm", {"Left Arm", "Left  Arm (2)"}, "Left Arm (3)"},
      {"100%", {"100%", "100% (2)"}, "100% (3)"},             // '%' is an ordinary character
      {"%s %d", {"%s %d"}, "%s %d (1)"},
      {"Head", {"Head", "Head (99999999999)"}, "Head (100000000000)"},
      // The result is never a name in use, whatever the order and the case:
      {"Head", {"Head (1)", "Head"}, "Head (2)"},
      {"Head", {"head", "head (4)"}, "Head (5)"},
      {"Head", {"HEAD", "head (1)"}, "Head (2)"},
      // No number above the largest 64-bit one: the smallest free number.
      {"Head", {"Head", "Head (9223372036854775807)"}, "Head (1)"},
      {"Head", {"Head", "Head (1)", "head (9223372036854775807)", "Head (3)"}, "Head (2)"},
      {"Head", {"Head", "Head (99999999999999999999)"}, "Head (1)"},
  };
  for (const Case& c : cases) {
    // All cases fail at the same line, so the trace tells which wanted name was being tried.
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(Rule(c.wanted, c.existing), c.result);
  }
}

// Taken and the highest number run across several lists (meshes, groups).
TEST_F(UniqueNamesTest, RuleRunsAcrossLists) {
  // The number is seen before the plain name is known to be taken, so the rule has to remember it:
  // 4 from the first list gives 5.
  Named first{"Arm (4)"};
  Named second{"Arm", "Hand"};
  QTV_UniqueNameRule rule("Arm");
  rule.Consider(first.list);
  rule.Consider(second.list);
  EXPECT_TRUE(rule.IsTaken());
  EXPECT_STREQ(rule.Result().c_str(), "Arm (5)");
  EXPECT_STREQ(QTV_UniqueNames::MakeUniqueName("Hand", second.list).c_str(), "Hand (1)");
}

// A name holds at most 999 characters, so the base gives way to the suffix: 995 letters plus the
// four characters of " (1)". Cutting off the end instead would return the wanted name, which is in
// use.
TEST_F(UniqueNamesTest, LongNamesKeepTheirNumber) {
  const std::string wanted(999, 'n');
  const std::string result = Rule(wanted.c_str(), {wanted.c_str()});
  EXPECT_EQ(result.size(), 999u);
  EXPECT_EQ(result.substr(result.size() - 4), " (1)");
  EXPECT_NE(result, wanted);
  // The shortened numbered name may itself be in use.
  const std::string shortenedInUse = std::string(995, 'n') + " (1)";
  EXPECT_EQ(Rule(wanted.c_str(), {wanted.c_str(), shortenedInUse.c_str()}), std::string(995, 'n') + " (2)");

  const std::string copy = QTV_UniqueNames::MakeCopyName(wanted.c_str()).c_str();
  EXPECT_EQ(copy.size(), 999u);
  // " Copy" takes five characters, which leaves 994 letters of the base.
  EXPECT_EQ(copy.substr(copy.size() - 5), " Copy");
}

TEST_F(UniqueNamesTest, NodeNamesSearchTheGroupAndItsChildren) {
  QTV_TopTreeGroup* top = new QTV_TopTreeGroup();
  QTV_TreeGroup* folder = new QTV_TreeGroup();
  QTV_TreeGroup* sibling = new QTV_TreeGroup();
  QTV_TreeGroup* inner = new QTV_TreeGroup();
  top->AddChild(folder);
  top->AddChild(sibling);
  folder->AddChild(inner);
  auto add = [](QTV_TreeGroup* group, const char* name) {
    auto* item = new QTV_BaseClass();
    item->SetName("%s", name);
    group->AddMember(item);
  };
  add(top, "Preset");
  add(inner, "Preset (3)");
  add(sibling, "Preset (9)");
  add(sibling, "Other");
  // A null member must not stop the search.
  top->AddMember(nullptr);
  EXPECT_STREQ(QTV_UniqueNames::MakeUniqueNodeName(top, "Preset").c_str(), "Preset (10)");
  EXPECT_STREQ(QTV_UniqueNames::MakeUniqueNodeName(top, "New").c_str(), "New");
  // The start group's siblings are not searched.
  EXPECT_STREQ(QTV_UniqueNames::MakeUniqueNodeName(folder, "Other").c_str(), "Other");
  // Without a start group there are no names to collide with, so the wanted name comes back
  // unchanged.
  EXPECT_STREQ(QTV_UniqueNames::MakeUniqueNodeName(nullptr, "Other").c_str(), "Other");

  // The preset check compares the result byte for byte: an item's own name is not free.
  EXPECT_FALSE(QTV_UniqueNames::IsNodeNameAvailable(top, "Preset"));
  // Case is ignored when matching, so "preset" comes back with a number and differs from what was
  // asked.
  EXPECT_FALSE(QTV_UniqueNames::IsNodeNameAvailable(top, "preset"));
  EXPECT_TRUE(QTV_UniqueNames::IsNodeNameAvailable(top, "Preset (4)"));
  delete top;
}

// A parenthesised ending is dropped before " Copy" is added, and a name that already ends in "
// Copy", in either case shown, does not get a second one. "(x)" has nothing in front of the
// parenthesis and is kept whole, as is "a (b) c", where the parentheses are not at the end.
TEST_F(UniqueNamesTest, CopyNames) {
  struct Case {
    const char* name;
    const char* copy;
  };
  const Case cases[] = {
      {"Arm", "Arm Copy"},         {"Arm (2)", "Arm Copy"},   {"Arm (left)", "Arm Copy"},
      {"Arm Copy", "Arm Copy"},    {"arm copy", "arm copy"},  {"Copy", "Copy Copy"},
      {"(x)", "(x) Copy"},         {"Arm(", "Arm Copy"},      {"Arm Copy (3)", "Arm Copy"},
      {"A", "A Copy"},             {"", " Copy"},             {"a (b) c", "a (b) c Copy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(QTV_UniqueNames::MakeCopyName(c.name).c_str(), c.copy);
  }
  Named morphs{"Smile Copy", "Smile Copy (1)"};
  // The maker is applied to the finished copy name: "Smile (1)" becomes "Smile Copy", which is
  // taken along with number 1, so the result has number 2.
  auto maker = [&](const char* name) { return QTV_UniqueNames::MakeUniqueName(name, morphs.list); };
  EXPECT_STREQ(QTV_UniqueNames::MakeCopyName("Smile (1)", maker).c_str(), "Smile Copy (2)");
  EXPECT_STREQ(QTV_UniqueNames::MakeCopyName("Frown", maker).c_str(), "Frown Copy");
}

TEST_F(UniqueNamesTest, ItemChecksLeaveTheItemOut) {
  Named items{"Head", "Arm"};
  QTV_BaseClass* head = items.list[0];
  QTV_BaseClass* arm = items.list[1];
  EXPECT_TRUE(QTV_UniqueNames::IsNameAvailable("Head", head, items.list));
  EXPECT_TRUE(QTV_UniqueNames::IsNameAvailable("HEAD", head, items.list));  // a change of case only
  EXPECT_FALSE(QTV_UniqueNames::IsNameAvailable("head", arm, items.list));
  EXPECT_TRUE(QTV_UniqueNames::IsNameAvailable("Leg", arm, items.list));
  // With null no item is left out, so the name of any item in the list counts as taken.
  EXPECT_FALSE(QTV_UniqueNames::IsNameAvailable("Arm", nullptr, items.list));
}

// Names collide without regard to their extensions, so "Skin.jpg" blocks "Skin.png". Only the part
// after the last dot is the extension; a supported one keeps its spelling, while a missing or
// unsupported one becomes "PNG".
TEST_F(UniqueNamesTest, MapFileNames) {
  Named maps{"Skin.jpg", "Eyes.png", "Eyes (2).tga", "Body"};
  struct Case {
    const char* wanted;
    const char* result;
  };
  const Case cases[] = {
      {"Skin.png", "Skin (1).png"}, {"skin.png", "skin (1).png"}, {"Face.png", "Face.png"},
      {"Face.psd", "Face.PNG"},     {"Skin.psd", "Skin (1).PNG"}, {"Eyes.bmp", "Eyes (3).bmp"},
      {"Body.tif", "Body (1).tif"}, {"Face", "Face.PNG"},         {"Face.tar.tga", "Face.tar.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_STREQ(QTV_UniqueNames::MakeUniqueMapFileName(c.wanted, maps.list, nullptr).c_str(), c.result);
  }
  // The map being renamed does not collide with itself.
  EXPECT_STREQ(QTV_UniqueNames::MakeUniqueMapFileName("Skin.png", maps.list, maps.list[0]).c_str(), "Skin.png");
}

TEST_F(UniqueNamesTest, MapNameChecks) {
  Named maps{"Skin.jpg", "Eyes.png"};
  EXPECT_FALSE(QTV_UniqueNames::IsMapNameAvailable("skin.png", maps.list, nullptr, nullptr));
  EXPECT_TRUE(QTV_UniqueNames::IsMapNameAvailable("skin.png", maps.list, maps.list[0], nullptr));
  EXPECT_TRUE(QTV_UniqueNames::IsMapNameAvailable("Face.TGA", maps.list, nullptr, nullptr));

  QTV_String message;
  // "Skin" is in use as well, but the message reports the extension.
  EXPECT_FALSE(QTV_UniqueNames::IsMapNameAvailable("Skin.psd", maps.list, nullptr, &message));
  EXPECT_STREQ(message.c_str(),
               "The extension \"psd\" is not a supported file format. Please choose one of the following...\n"
               "PNG, BMP, JPG, TGA, TIF");
  // An extension typed by the user is never read as a format.
  EXPECT_FALSE(QTV_UniqueNames::IsMapNameAvailable("Skin.%s%n", maps.list, nullptr, &message));
  EXPECT_NE(std::string(message.c_str()).find("\"%s%n\""), std::string::npos);

  for (const char* known : {"PNG", "bmp", "Jpg", "tga", "TIF"}) EXPECT_TRUE(QTV_UniqueNames::IsKnownMapExtension(known));
  // The whole extension has to match, so neither the beginning "PN" nor the longer spellings
  // "jpeg" and "tiff" are accepted.
  for (const char* unknown : {"", "psd", "jpeg", "tiff", "PN"}) EXPECT_FALSE(QTV_UniqueNames::IsKnownMapExtension(unknown));
  EXPECT_FALSE(QTV_UniqueNames::IsKnownMapExtension(nullptr));
}
