#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_scene.h"

namespace {

std::vector<std::string> Names(const std::vector<QTV_DisplayGroup*>& groups) {
  std::vector<std::string> names;
  for (QTV_DisplayGroup* group : groups) names.push_back(group->GetName());
  return names;
}

}  // namespace

TEST_F(LayerScene, FixedGroupsComeFirstAndOnlyAllPolygonsIsShown) {
  ASSERT_EQ(layers_->GetDisplayGroupCount(), 3);
  const char* names[] = {"All Polygons", "Hidden Layer", "Locked Layer"};
  for (int i = 0; i < 3; ++i) {
    QTV_DisplayGroup* group = layers_->GetDisplayGroupByIndex(i);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetName(), names[i]);
    EXPECT_EQ(group->Number, i);
    EXPECT_TRUE(group->IsFixed);
  }
  EXPECT_TRUE(layers_->GetHiddenGroup()->IsHidden());
  EXPECT_TRUE(layers_->GetLockedGroup()->IsLocked());
  std::vector<QTV_DisplayGroup*> shown, user;
  layers_->GetShownDisplayGroups(shown);
  layers_->GetUserDisplayGroups(user);
  EXPECT_EQ(Names(shown), std::vector<std::string>{"All Polygons"});
  EXPECT_TRUE(user.empty());
  EXPECT_EQ(layers_->GetCurrentDisplayGroup(), layers_->GetAllPolygonsGroup());
  EXPECT_EQ(&QTV_LayerManagerInterface::Get(), layers_);

  AddUserGroups(2);
  layers_->GetShownDisplayGroups(shown);
  layers_->GetUserDisplayGroups(user);
  EXPECT_EQ(Names(shown), (std::vector<std::string>{"All Polygons", "G3", "G4"}));
  EXPECT_EQ(Names(user), (std::vector<std::string>{"G3", "G4"}));
  EXPECT_EQ(user[1]->Number, 4);
  // Already current: no change, the group highlighted, nothing posted.
  EXPECT_FALSE(layers_->SetCurrentDisplayGroup(nullptr, true));
  EXPECT_TRUE(layers_->GetAllPolygonsGroup()->IsHighlighted());
  EXPECT_TRUE(PumpEvents({eEventRebuildLayerRows}).empty());
  EXPECT_TRUE(layers_->SetCurrentDisplayGroup(user[0], true));
  EXPECT_EQ(layers_->GetCurrentDisplayGroup(), user[0]);
  EXPECT_EQ(PumpEvents({eEventRebuildLayerRows}), std::vector<int32_t>{eEventRebuildLayerRows});
}

TEST_F(LayerScene, PolygonColourGroupPrefersLockedThenCurrentThenLater) {
  QTV_Mesh* mesh = AddStrip("Body", 2);
  AddUserGroups(2);
  QTV_DisplayGroup* earlier = layers_->GetDisplayGroupByIndex(3);
  QTV_DisplayGroup* later = layers_->GetDisplayGroupByIndex(4);
  Flags(mesh).SetFlag(0, 3, true);
  Flags(mesh).SetFlag(0, 4, true);

  // Neither locked nor current: the later group.
  EXPECT_EQ(layers_->GetDisplayGroupOfPolygon(mesh, 0), later);
  // The earlier one current.
  layers_->SetCurrentDisplayGroup(earlier, false);
  EXPECT_EQ(layers_->GetDisplayGroupOfPolygon(mesh, 0), earlier);
  // The earlier one locked beats the later current one.
  earlier->Lock();
  layers_->SetCurrentDisplayGroup(later, false);
  EXPECT_EQ(layers_->GetDisplayGroupOfPolygon(mesh, 0), earlier);
  // A polygon in no group: "All Polygons".
  EXPECT_EQ(layers_->GetDisplayGroupOfPolygon(mesh, 1), layers_->GetAllPolygonsGroup());
  EXPECT_TRUE(layers_->IsPolygonInUserDisplayGroup(mesh, 0));
  EXPECT_FALSE(layers_->IsPolygonInUserDisplayGroup(mesh, 1));
}

// The same rule over rows wider than one machine word: groups on both sides
// of columns 64 and 128, and the fixed groups' columns never chosen.
TEST_F(LayerScene, PolygonColourGroupRuleHoldsAcrossWideRows) {
  QTV_Mesh* mesh = AddStrip("Body", 1);
  AddUserGroups(135);  // columns 3..137
  ASSERT_EQ(Flags(mesh).GetWidth(), 138);
  struct Case {
    std::vector<int> columns;
    std::vector<int> locked;
    int current;  // 0: "All Polygons"
    int expected;
  };
  const Case cases[] = {
      {{5, 70}, {}, 0, 70},            // the later group
      {{5, 70, 130}, {}, 70, 70},      // the current one
      {{5, 70, 130}, {5}, 130, 5},     // a locked one beats the current
      {{5, 63, 64, 137}, {63, 64}, 0, 64},  // the latest locked one
      {{1, 2}, {}, 0, 0},              // the hidden and locked groups: "All Polygons"
      {{2, 66}, {}, 2, 2},             // ... except as the current group
      {{}, {}, 100, 0},                // in no group
      {{137}, {137}, 0, 137},
  };
  for (const Case& c : cases) {
    for (int column = 0; column < 138; ++column) {
      Flags(mesh).SetFlag(0, column, false);
      if (column >= 3) layers_->GetDisplayGroupByIndex(column)->SetState(0);
    }
    for (int column : c.columns) Flags(mesh).SetFlag(0, column, true);
    for (int column : c.locked) layers_->GetDisplayGroupByIndex(column)->Lock();
    layers_->SetCurrentDisplayGroup(layers_->GetDisplayGroupByIndex(c.current), false);
    EXPECT_EQ(layers_->GetDisplayGroupOfPolygon(mesh, 0), layers_->GetDisplayGroupByIndex(c.expected))
        << "expected column " << c.expected;
  }
}

TEST(UniqueLayerName, NumbersCountFromTheFirstExactName) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    const char* expected;
  } cases[] = {
      {"Layer", {"Layer", "Layer (2)"}, "Layer (3)"},
      {"Layer", {"Layer (2)"}, "Layer"},
      {"Layer", {"Layer (2)", "Layer"}, "Layer (1)"},
      {"Layer", {"LAYER"}, "Layer (1)"},
      {"Layer", {}, "Layer"},
      // A '%' in a name is only a character.
      {"50% grey", {"50% grey", "50% grey (4)"}, "50% grey (5)"},
      {"%d", {"%d", "%d (7)", "5 (9)"}, "%d (8)"},
  };
  for (const Case& c : cases) EXPECT_EQ(QTV_MakeUniqueLayerName(c.name, c.existing), c.expected) << c.name;
}

// ---------------------------------------------------------------------------
// The saved form

TEST_F(LayerScene, LayerFlagsPayloadIsTheBitRows) {
  QTV_Mesh* mesh = AddStrip("Body", 10);
  for (int p = 0; p < 10; ++p) Flags(mesh).SetFlag(p, 0, true);
  Flags(mesh).SetFlag(4, 2, true);
  std::string payload = SavedPayload(mesh);
  ASSERT_EQ(payload.size(), 10u);
  EXPECT_EQ(payload[4], 0x05);
  EXPECT_EQ(payload[3], 0x01);

  AddUserGroups(6);  // 9 groups: two bytes a row
  Flags(mesh).SetFlag(7, 8, true);
  payload = SavedPayload(mesh);
  ASSERT_EQ(payload.size(), 20u);
  EXPECT_EQ(payload[15], 0x01);  // group 8: bit 0 of row 7's second byte
  EXPECT_EQ(payload[14], 0x01);
}

TEST_F(LayerScene, LoadingWithAnOffsetMovesTheUserColumnsUp) {
  QTV_Mesh* mesh = AddStrip("Body", 2);
  AddUserGroups(4);  // 7 groups
  // A file of two user groups: 3 blocks, 5 columns; offset 2.
  SetInput(3, 2);
  // Row 0: hidden, locked, groups 3 and 4; row 1: group 4 only.
  const std::string payload = {static_cast<char>(0x1E), static_cast<char>(0x10)};
  ASSERT_TRUE(LoadPayload(mesh, payload));
  EXPECT_EQ(Columns(mesh, 0), (std::vector<int>{0, 5, 6}));
  EXPECT_EQ(Columns(mesh, 1), (std::vector<int>{0, 6}));

  // Offset 0 keeps every column, the hidden and locked ones included.
  QTV_Mesh* other = AddStrip("Other", 2);
  SetInput(5, 0);
  ASSERT_TRUE(LoadPayload(other, payload));
  EXPECT_EQ(Columns(other, 0), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(LayerScene, LayerFlagsOfTheWrongSizeWarnAndMergeNothing) {
  QTV_Mesh* mesh = AddStrip("Body", 2);
  SetInput(1, 0);
  EXPECT_FALSE(LoadPayload(mesh, std::string(5, '\x01')));
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "Error loading layer data for object 'Body'");
  EXPECT_TRUE(Columns(mesh, 0).empty());
}

// A group left out of the file takes its column with it: the groups after it
// come back in their own columns.
TEST_F(LayerScene, ExcludedGroupsLeaveTheirColumnsOutOfTheFile) {
  QTV_Mesh* mesh = AddStrip("Body", 1);
  AddUserGroups(3);
  layers_->GetDisplayGroupByIndex(4)->SetCustomPropertyBool("excludeFromSaving", true, 0);
  Flags(mesh).SetFlag(0, 4, true);
  Flags(mesh).SetFlag(0, 5, true);
  const std::string blocks = Written([&](FILE* file) { layers_->WriteDisplayGroupBlocks(file, false); });
  EXPECT_EQ(blocks.find("G4"), std::string::npos);
  const std::string payload = SavedPayload(mesh);
  ASSERT_EQ(payload.size(), 1u);
  // Columns 0..3 and the old column 5, now 4.
  EXPECT_EQ(payload[0], 0x10);
}

TEST_F(LayerScene, LegacyWordsGiveOneBitToEachOfTheFirstThirtyTwoGroups) {
  QTV_Mesh* mesh = AddStrip("Body", 1);
  AddUserGroups(33);  // 36 groups
  EXPECT_TRUE(LoadLegacyWord(mesh, 1u | 1u << 29));
  // Groups 32 and up have no bit of their own: 35 is not read from bit 0.
  EXPECT_EQ(Columns(mesh, 0), (std::vector<int>{0, 1, 3}));
}

TEST_F(LayerScene, LoadedBlocksResolveByVersion) {
  SetInput(0, 0, 5);
  EXPECT_EQ(layers_->ResolveLoadedDisplayGroup(0), layers_->GetAllPolygonsGroup());
  EXPECT_EQ(layers_->ResolveLoadedDisplayGroup(30), layers_->GetHiddenGroup());
  EXPECT_EQ(layers_->ResolveLoadedDisplayGroup(31), layers_->GetLockedGroup());
  QTV_DisplayGroup* added = layers_->ResolveLoadedDisplayGroup(1);
  ASSERT_NE(added, nullptr);
  EXPECT_FALSE(added->IsFixed);
  SetInput(0, 0, 6);
  QTV_DisplayGroup* user = layers_->ResolveLoadedDisplayGroup(30);
  EXPECT_NE(user, layers_->GetHiddenGroup());
  EXPECT_EQ(layers_->GetDisplayGroupCount(), 5);
}

// An empty list gets its fixed groups before block 0 resolves: otherwise block
// 0 would be skipped and every later block would land one place early.
TEST_F(LayerScene, FirstBlockOnAnEmptyListResolvesToAFreshAllPolygons) {
  QTV_DisplayGroupGroup& group = layers_->GetDisplayGroupGroup();
  std::vector<QTV_BaseClass*> members(group.GetMembers().begin(), group.GetMembers().end());
  group.GetMembers().clear();
  for (QTV_BaseClass* member : members) delete member;
  SetInput(0, 0, 6);
  QTV_DisplayGroup* first = layers_->ResolveLoadedDisplayGroup(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, layers_->GetAllPolygonsGroup());
  EXPECT_EQ(layers_->GetDisplayGroupCount(), 3);
}

TEST_F(LayerScene, BlocksPastTheGroupLimitResolveToNothing) {
  SetInput(0, 0, 6);
  while (layers_->GetDisplayGroupCount() < QTV_LayerManager::kMaxDisplayGroups)
    ASSERT_NE(layers_->ResolveLoadedDisplayGroup(layers_->GetDisplayGroupCount()), nullptr);
  EXPECT_EQ(layers_->ResolveLoadedDisplayGroup(layers_->GetDisplayGroupCount()), nullptr);
  EXPECT_EQ(layers_->GetDisplayGroupCount(), QTV_LayerManager::kMaxDisplayGroups);
}

// Of equally named groups the last stays, holding the memberships of the
// ones deleted.
TEST_F(LayerScene, DuplicateNamesLeaveTheLastGroupWithEveryMembership) {
  QTV_Mesh* mesh = AddStrip("Body", 3);
  AddUserGroups(3);
  layers_->GetDisplayGroupByIndex(3)->SetName("Arm");
  layers_->GetDisplayGroupByIndex(4)->SetName("arm");
  layers_->GetDisplayGroupByIndex(5)->SetName("Leg");
  Flags(mesh).SetFlag(0, 3, true);
  Flags(mesh).SetFlag(1, 4, true);
  Flags(mesh).SetFlag(2, 5, true);
  layers_->RemoveDuplicateDisplayGroups();
  std::vector<QTV_DisplayGroup*> user;
  layers_->GetUserDisplayGroups(user);
  EXPECT_EQ(Names(user), (std::vector<std::string>{"arm", "Leg"}));
  EXPECT_EQ(Columns(mesh, 0), std::vector<int>{3});
  EXPECT_EQ(Columns(mesh, 1), std::vector<int>{3});
  EXPECT_EQ(Columns(mesh, 2), std::vector<int>{4});
  EXPECT_EQ(layers_->GetCurrentDisplayGroup(), layers_->GetAllPolygonsGroup());
}

TEST_F(LayerScene, DefaultGroupsReplaceAndDeleteTheOldOnes) {
  AddUserGroups(2);
  QTV_SafePtr<QTV_DisplayGroup> old(layers_->GetDisplayGroupByIndex(3));
  const uint32_t id = old->GetID();
  layers_->CreateDefaultDisplayGroups();
  EXPECT_EQ(layers_->GetDisplayGroupCount(), 3);
  EXPECT_EQ(QTV_DisplayGroup::FromID(id), nullptr);
}

TEST_F(LayerScene, DeletingGroupsRemovesTheirColumnsHighestFirst) {
  QTV_Mesh* mesh = AddStrip("Body", 1);
  AddUserGroups(5);  // 3..7
  Flags(mesh).SetFlag(0, 4, true);
  Flags(mesh).SetFlag(0, 7, true);
  layers_->GetDisplayGroupByIndex(3)->SetHighlighted(true);
  layers_->GetDisplayGroupByIndex(5)->SetHighlighted(true);
  layers_->SetCurrentDisplayGroup(layers_->GetDisplayGroupByIndex(6), false);
  layers_->DeleteDisplayGroups(true);
  std::vector<QTV_DisplayGroup*> user;
  layers_->GetUserDisplayGroups(user);
  EXPECT_EQ(Names(user), (std::vector<std::string>{"G4", "G7"}));
  EXPECT_EQ(Columns(mesh, 0), (std::vector<int>{3, 4}));
  EXPECT_EQ(layers_->GetCurrentDisplayGroup(), layers_->GetAllPolygonsGroup());

  layers_->SetCurrentDisplayGroup(layers_->GetHiddenGroup(), false);
  layers_->DeleteDisplayGroups(true);
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "Cannot delete this Display Group");
  EXPECT_EQ(layers_->GetDisplayGroupCount(), 5);
}

TEST_F(LayerScene, BitsPastTheLastColumnOfALoadedRowStayClear) {
  QTV_Mesh* mesh = AddStrip("Body", 2);
  SetInput(1, 0);  // 3 columns, as the scene has
  ASSERT_TRUE(LoadPayload(mesh, std::string(2, '\xFF')));
  EXPECT_EQ(Columns(mesh, 0), (std::vector<int>{0, 1, 2}));
  char* data = nullptr;
  int bytes = 0;
  ASSERT_TRUE(static_cast<BigFlagArray&>(Flags(mesh)).GetData(&data, &bytes));
  EXPECT_EQ(static_cast<unsigned char>(data[0]), 0x07);
}

TEST_F(LayerScene, RowsTakeTheColumnsOfGroupsAddedSinceEvenWhenThePolygonBlockIsRefused) {
  QTV_Mesh* mesh = AddStrip("Body", 2);
  const int32_t before = layers_->GetDisplayGroupCount();
  Flags(mesh).Resize(before, mesh->GetPolygonCount());
  Flags(mesh).SetFlag(1, 0, true);
  // A group read from a file: the rows are not sized for it yet.
  layers_->AddNewDisplayGroup()->SetName("G%d", before);
  layers_->RebuildLayerLists();
  ASSERT_EQ(Flags(mesh).GetWidth(), before);
  // One word for a mesh of two polygons: the block is passed over.
  EXPECT_TRUE(LoadLegacyWord(mesh, 1u));
  EXPECT_EQ(Flags(mesh).GetWidth(), layers_->GetDisplayGroupCount());
  EXPECT_EQ(Flags(mesh).GetWidth(), before + 1);
  EXPECT_EQ(Flags(mesh).GetRowCount(), mesh->GetPolygonCount());
  EXPECT_TRUE(Flags(mesh).GetFlag(1, 0));
}
