// The preset manager's two searches of a preset group tree: by highlight and
// by name, a group's own members before any child group, a child's whole
// subtree before the next child.
#include "objects/QTV_TreeGroup.h"
#include "presets/QTV_PresetManager.h"

namespace {

// Builds small preset trees by hand and checks which preset the two static searches return when
// several could match. Each test fills the fixture's top group through Add and AddChild, then
// searches by highlight, by name or both. Matches are placed so that the order of creation and the
// order of the search disagree, which makes a wrong walk return the wrong pointer.
class PresetSearch : public ::testing::Test {
 protected:
  // A preset named `name` appended to `group` (the group owns it).
  QTV_BaseClass* Add(QTV_TreeGroup* group, const char* name) {
    auto* preset = new QTV_BaseClass;
    preset->SetName(name);
    group->AddMember(preset);
    return preset;
  }
  QTV_TreeGroup* AddChild(QTV_TreeGroup* parent) {
    auto* child = new QTV_TreeGroup;
    parent->AddChild(child);
    return child;
  }

  QTV_TopTreeGroup top;
};

TEST_F(PresetSearch, EmptyTreeAndNoGroupGiveNull) {
  AddChild(&top);
  EXPECT_EQ(QTV_PresetManager::FindHighlightedPreset(&top), nullptr);
  EXPECT_EQ(QTV_PresetManager::FindPresetByName(&top, "Fine"), nullptr);
  EXPECT_EQ(QTV_PresetManager::FindHighlightedPreset(nullptr), nullptr);
  EXPECT_EQ(QTV_PresetManager::FindPresetByName(nullptr, "Fine"), nullptr);
}

TEST_F(PresetSearch, TopGroupMembersComeBeforeAChildGroups) {
  QTV_TreeGroup* child = AddChild(&top);
  QTV_BaseClass* inChild = Add(child, "Soft");
  Add(&top, "Plain");
  QTV_BaseClass* inTop = Add(&top, "soft");
  inChild->SetHighlighted(true);
  // The child's preset is the only highlighted one here, so the search has to go down past the top
  // group's own members.
  EXPECT_EQ(QTV_PresetManager::FindHighlightedPreset(&top), inChild);
  inTop->SetHighlighted(true);
  EXPECT_EQ(QTV_PresetManager::FindHighlightedPreset(&top), inTop);
  // The child's "Soft" was created first, yet the top group's member wins.
  EXPECT_EQ(QTV_PresetManager::FindPresetByName(&top, "SOFT"), inTop);
}

TEST_F(PresetSearch, NamesCompareWithoutCaseAndTheFirstListedWins) {
  QTV_BaseClass* first = Add(&top, "Fine");
  Add(&top, "fine");
  EXPECT_EQ(QTV_PresetManager::FindPresetByName(&top, "FINE"), first);
  // The whole name has to match; a prefix is not enough.
  EXPECT_EQ(QTV_PresetManager::FindPresetByName(&top, "Fin"), nullptr);
}

TEST_F(PresetSearch, FirstChildSubtreeIsSearchedBeforeTheSecondChild) {
  QTV_TreeGroup* firstChild = AddChild(&top);
  QTV_TreeGroup* secondChild = AddChild(&top);
  QTV_TreeGroup* grandChild = AddChild(firstChild);
  QTV_BaseClass* second = Add(secondChild, "Wide");
  // The first child's subtree holds no presets yet, so the search must move on to the second
  // child.
  EXPECT_EQ(QTV_PresetManager::FindPresetByName(&top, "wide"), second);
  second->SetHighlighted(true);
  EXPECT_EQ(QTV_PresetManager::FindHighlightedPreset(&top), second);

  // Created last and one level deeper, this preset still takes over both searches, because its
  // group hangs under the first child.
  QTV_BaseClass* deep = Add(grandChild, "WIDE");
  deep->SetHighlighted(true);
  EXPECT_EQ(QTV_PresetManager::FindPresetByName(&top, "wide"), deep);
  EXPECT_EQ(QTV_PresetManager::FindHighlightedPreset(&top), deep);
}

}  // namespace
