// The manager tree page: its sections, groups, labels, selection, icons and
// label editing, built in the real right panel.
#include <gtest/gtest.h>

#include "gui/panels/manager_tree_scene.h"
#include "hotkeys/QTV_HotkeyManager.h"
#include "layers/QTV_DisplayGroup.h"
#include "layers/QTV_LayerManager.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

using namespace QTV::GUI;

namespace {

class ManagerTreeTest : public ManagerTreeSceneBase {
 protected:
  // A press on the item as the user's (the flag the selection handler reads),
  // then the item selected as the tree control selects it.
  void UserSelect(const wxTreeItemId& item) {
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(PointOf(item));
    Panel()->OnLeftDown(press);
    Tree()->SelectItem(item, true);
    PumpPending();
  }
  // The label edit of the item ending with `label`; whether it was allowed.
  bool EndEdit(const wxTreeItemId& item, const std::string& label) {
    wxTreeEvent event(wxEVT_TREE_END_LABEL_EDIT, Tree(), item);
    event.SetLabel(wxString::FromUTF8(label));
    Panel()->OnEndLabelEdit(event);
    return event.IsAllowed();
  }
  int BoxesWith(const std::string& text) {
    int n = 0;
    for (const auto& box : script_.Boxes())
      if (box.text.find(text) != std::string::npos) ++n;
    return n;
  }
};

}  // namespace

TEST_F(ManagerTreeTest, SectionsComeInOrderWithFourBoldSeparatorsAndATrailingBlank) {
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  const ManagerTrees trees = GetManagerTrees();
  ASSERT_NE(trees.displayGroups, nullptr) << "the layer manager's display groups";
  const std::string sep = ManagerTreePanel::kSeparatorText;
  ASSERT_EQ(sep.size(), 38u);
  std::vector<std::string> expected = {trees.objects->GetName(), trees.materials->GetName(), trees.maps->GetName(),
                                       sep, trees.imageLayers->GetName(), trees.displayGroups->GetName(), sep,
                                       trees.morphs->GetName(),
                                       trees.groups->GetName(), sep, trees.selections->GetName(),
                                       trees.brushTilePresets->GetName(), trees.viewportPresets->GetName(),
                                       trees.toolPresets->GetName(), sep, trees.hotkeys->GetName(), sep, ""};
  const wxTreeItemId root = Tree()->GetRootItem();
  EXPECT_EQ(ChildLabels(root), expected);
  int bold = 0, plain = 0;
  for (const wxTreeItemId& item : Children(root))
    if (Label(item) == sep) (Tree()->IsBold(item) ? bold : plain)++;
  EXPECT_EQ(bold, 4);
  EXPECT_EQ(plain, 1);
  EXPECT_FALSE(Tree()->IsBold(Children(root).back()));
}

// A group with nothing listed, or only members hidden from the manager, shows "( empty )".
TEST_F(ManagerTreeTest, GroupsWithoutListedMembersShowThePlaceholder) {
  QTV_TreeGroup* objects = objects_->GetObjectTree();
  QTV_TreeGroup* bare = AddFolder(objects, "Bare");
  QTV_TreeGroup* hiding = AddFolder(objects, "Hiding");
  QTV_Object* hidden = AddSelectedQuad("Hidden");
  objects->RemoveMember(hidden);
  hiding->AddMember(hidden);
  hidden->SetCustomPropertyBool("HIDDEN_FROM_MANAGER", true);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  for (QTV_TreeGroup* group : {bare, hiding}) {
    SCOPED_TRACE(group->GetName());
    const wxTreeItemId item = ItemOf(group);
    ASSERT_TRUE(item.IsOk());
    EXPECT_EQ(ChildLabels(item), std::vector<std::string>{"( empty )"});
    EXPECT_EQ(Panel()->GetItemObject(Children(item)[0]), nullptr);
  }
}

// The image-layer tree lists its members last first and before its child
// groups; every label reads as UTF-8, the reversed tree's too.
TEST_F(ManagerTreeTest, ReversedTreeListsMembersLastFirstBeforeChildGroupsInUtf8) {
  QTV_TreeGroup* layers = maps_->GetImageLayerGroup();
  ASSERT_TRUE(layers->HasCustomProperty("DISPLAY_REVERSED"));
  AddFolder(layers, "Sub");
  for (const char* name : {"A", "B", "C"}) AddLayer(name);
  const std::string accented = "Ébauche ñ ü";
  QTV_MapLayer* named = AddLayer(accented.c_str(), AddFolder(layers, "Other"));
  QTV_Object* object = AddSelectedQuad(accented.c_str());
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  EXPECT_EQ(ChildLabels(ItemOf(layers)), (std::vector<std::string>{"C", "B", "A", "Sub", "Other"}));
  EXPECT_EQ(Label(ItemOf(named)), accented);
  EXPECT_EQ(Label(ItemOf(object)), accented);
}

// A flagged member loses the flag at the next rebuild, which scrolls to the
// item above it; without a flag the rebuild keeps the first visible item.
TEST_F(ManagerTreeTest, EnsureVisibleIsReadOnceAndScrollsAboveTheMember) {
  QTV_TreeGroup* folder = AddFolder(objects_->GetObjectTree(), "Many");
  folder->SetCollapsed(false);
  objects_->GetObjectTree()->SetCollapsed(false);
  std::vector<QTV_Object*> made;
  for (int i = 0; i < 60; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "o%02d", i);
    made.push_back(AddSelectedQuad(name));
    objects_->GetObjectTree()->RemoveMember(made.back());
    folder->AddMember(made.back());
  }
  QTV_Object* flagged = made[50];
  flagged->SetCustomPropertyBool("manager/ensureVisible", true);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  EXPECT_FALSE(flagged->HasCustomProperty("manager/ensureVisible"));
  const wxTreeItemId above = ItemOf(made[49]);
  ASSERT_EQ(Tree()->GetPrevSibling(ItemOf(flagged)), above);
  EXPECT_TRUE(Tree()->IsVisible(above));
  EXPECT_FALSE(Tree()->IsVisible(ItemOf(made[0])));
  // The next rebuild brings the item that was first visible into view again.
  QTV_BaseClass* first = Panel()->GetItemObject(Tree()->GetFirstVisibleItem());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, made[0]);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  EXPECT_TRUE(Tree()->IsVisible(ItemOf(first))) << first->GetName();
}

// One section at a time; only a single selection makes an object current.
TEST_F(ManagerTreeTest, SelectionStaysInOneSectionAndASingleOneMakesTheObjectCurrent) {
  QTV_Object* a = AddSelectedQuad("a");
  QTV_Object* b = AddSelectedQuad("b");
  QTV_MapLayer* layer = AddLayer("Layer");
  objects_->SetCurrentObject(a);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  UserSelect(ItemOf(layer));
  EXPECT_TRUE(layer->IsHighlighted());
  UserSelect(ItemOf(b));
  EXPECT_FALSE(layer->IsHighlighted()) << "the layer's section was deselected";
  EXPECT_FALSE(Tree()->IsSelected(ItemOf(layer)));
  EXPECT_TRUE(b->IsHighlighted());
  EXPECT_EQ(objects_->GetCurrentObjectID(), b->GetID());
  EXPECT_EQ(Tree()->GetItemImage(ItemOf(b)), 5);
  EXPECT_EQ(Tree()->GetItemImage(ItemOf(a)), 0);
  // A second selected item: both highlighted, the current object stays.
  UserSelect(ItemOf(a));
  EXPECT_TRUE(a->IsHighlighted());
  EXPECT_TRUE(b->IsHighlighted());
  EXPECT_EQ(objects_->GetCurrentObjectID(), b->GetID());
  std::vector<uint32_t> inspected = QTV_UtilityManagerInterface::Get().GetSelectedItemIDs();
  EXPECT_EQ(inspected.size(), 2u);
}

// A press on a layer's icon cycles visible, locked, hidden, visible and leaves the selection.
TEST_F(ManagerTreeTest, PressOnALayerIconCyclesItsStateWithoutSelecting) {
  QTV_MapLayer* layer = AddLayer("Layer");
  maps_->GetImageLayerGroup()->SetCollapsed(false);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  const wxTreeItemId item = ItemOf(layer);
  wxRect rect;
  ASSERT_TRUE(Tree()->GetBoundingRect(item, rect, true));
  const wxPoint icon(rect.x - 8, rect.y + rect.height / 2);

  int flags = 0;
  ASSERT_EQ(Tree()->HitTest(icon, flags), item);
  ASSERT_TRUE(flags & wxTREE_HITTEST_ONITEMICON);
  const int expected[] = {1, 2, 0};
  const int icons[] = {9, 10, 8};
  for (int i = 0; i < 3; ++i) {
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(icon);
    Panel()->OnLeftDown(press);
    EXPECT_FALSE(press.GetSkipped()) << "the press goes no further";
    EXPECT_EQ(layer->State, expected[i]);
    // The only layer is the current one: 3 more.
    EXPECT_EQ(Tree()->GetItemImage(item), icons[i] + 3);
  }
  EXPECT_FALSE(layer->IsHighlighted());
  EXPECT_FALSE(Tree()->IsSelected(item));
}

// The display-group section lists the layer manager's groups ("Hidden Layer"
// and "Locked Layer" stay out of it); a press on a group's icon cycles its
// state through the layer manager, a single selection makes it current.
TEST_F(ManagerTreeTest, DisplayGroupSectionShowsTheRealGroupsAndTheirStates) {
  QTV_LayerManager* layers = QTV_LayerManager::GetActive();
  ASSERT_NE(layers, nullptr);
  auto* arm = dynamic_cast<QTV_DisplayGroup*>(layers->CreateNewDisplayGroup("Arm", false, false));
  auto* leg = dynamic_cast<QTV_DisplayGroup*>(layers->CreateNewDisplayGroup("Leg", false, false));
  ASSERT_NE(arm, nullptr);
  ASSERT_NE(leg, nullptr);
  layers->SelectAllPolygonsGroup();
  leg->SetHighlighted(false);
  layers->GetDisplayGroupGroup().SetCollapsed(false);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  const ManagerTrees trees = GetManagerTrees();
  wxTreeItemId section;
  for (const wxTreeItemId& item : Children(Tree()->GetRootItem()))
    if (Label(item) == trees.displayGroups->GetName()) section = item;
  ASSERT_TRUE(section.IsOk());
  EXPECT_EQ(ChildLabels(section), (std::vector<std::string>{"All Polygons", "Arm", "Leg"}));

  // "All Polygons" current: its icon carries the current mark.
  EXPECT_EQ(Tree()->GetItemImage(ItemOf(layers->GetAllPolygonsGroup())), 8 + 3);
  const wxTreeItemId item = ItemOf(arm);
  wxRect rect;
  ASSERT_TRUE(Tree()->GetBoundingRect(item, rect, true));
  const wxPoint icon(rect.x - 8, rect.y + rect.height / 2);
  const int expected[] = {1, 2, 0};
  const int icons[] = {9, 10, 8};
  for (int i = 0; i < 3; ++i) {
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(icon);
    Panel()->OnLeftDown(press);
    EXPECT_FALSE(press.GetSkipped());
    EXPECT_EQ(arm->GetState(), expected[i]);
    EXPECT_EQ(Tree()->GetItemImage(item), icons[i]);
  }
  EXPECT_EQ(leg->GetState(), 0);

  // "Leg" selected alone becomes the current group.
  UserSelect(ItemOf(leg));
  EXPECT_TRUE(leg->IsHighlighted());
  EXPECT_EQ(layers->GetCurrentDisplayGroup(), leg);
  EXPECT_EQ(Tree()->GetItemImage(ItemOf(leg)), 8 + 3);
}

// Expanding a material lists its channels and clears its collapsed flag.
TEST_F(ManagerTreeTest, ExpandingAMaterialClearsItsCollapsedFlag) {
  QTV_Object* object = AddSelectedQuad("Quad");
  auto* material = new QTV_Material();
  material->SetName("%s", "Skin");
  material->SetCollapsed(true);
  object->GetMesh()->GetMaterialContainer().AppendMaterial(material);
  QTV_GetMaterialManager()->GetMaterialsGroup().SetCollapsed(false);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  const wxTreeItemId item = ItemOf(material);
  ASSERT_TRUE(item.IsOk());
  EXPECT_EQ(Tree()->GetItemImage(item), 6);
  EXPECT_EQ(ChildLabels(item).size(), static_cast<size_t>(QTV_Material::kChannelCount));
  Tree()->Expand(item);
  PumpPending();
  EXPECT_FALSE(material->IsCollapsed());
  EXPECT_EQ(Tree()->GetItemImage(item), 7);
}

// ---- Label edits ----

TEST_F(ManagerTreeTest, LabelEditsAreCheckedPerKindAndStoredAsTyped) {
  QTV_Object* spot = AddSelectedQuad("Spot");
  QTV_Object* cube = AddSelectedQuad("cube");
  QTV_MaterialMapSource* a = AddMap("A.PNG");
  QTV_MaterialMapSource* b = AddMap("B.PNG");
  ASSERT_NO_FATAL_FAILURE(Rebuild());

  // Another map's name: refused with text 1215, the old name stays.
  EXPECT_FALSE(EndEdit(ItemOf(b), "A.PNG"));
  EXPECT_EQ(b->GetName(), "B.PNG");
  EXPECT_EQ(BoxesWith("is already in use"), 1);
  (void)a;
  // Another object's name in other letter case: refused too.
  EXPECT_FALSE(EndEdit(ItemOf(cube), "SPOT"));
  EXPECT_EQ(cube->GetName(), "cube");
  EXPECT_EQ(BoxesWith("\"SPOT\""), 1);
  // Empty (or cancelled): vetoed without a box.
  EXPECT_FALSE(EndEdit(ItemOf(cube), ""));
  EXPECT_EQ(BoxesWith("is already in use"), 2);

  // Names are stored by SetName's rule, never read as formats.
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {{"a:b", "a_b"}, {"50%d", "50_d"}, {"%s%n%x", "_s_n_x"}, {"100%%", "100__"}, {"Ünïcode", "Ünïcode"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_TRUE(EndEdit(ItemOf(spot), c.typed));
    EXPECT_EQ(spot->GetName(), c.stored);
    EXPECT_EQ(spot->GetName().find("FMT_ERROR"), std::string::npos);
  }
}

TEST_F(ManagerTreeTest, NoRenameVetoesTheLabelEdit) {
  QTV_Object* cube = AddSelectedQuad("cube");
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  for (bool locked : {false, true}) {
    cube->SetCustomPropertyBool("manager/noRename", locked);
    wxTreeEvent event(wxEVT_TREE_BEGIN_LABEL_EDIT, Tree(), ItemOf(cube));
    Panel()->OnBeginLabelEdit(event);
    EXPECT_EQ(event.IsAllowed(), !locked);
  }
}

TEST_F(ManagerTreeTest, NameChecksBelongToTheItemsKind) {
  QTV_Object* cube = AddSelectedQuad("cube");
  QTV_TreeGroup* folder = AddFolder(objects_->GetObjectTree(), "Folder");
  QTV_MapLayer* layer = AddLayer("Layer");
  QTV_MaterialMapSource* map = AddMap("M.PNG");
  auto* material = new QTV_Material();
  cube->GetMesh()->GetMaterialContainer().AppendMaterial(material);
  QTV_BaseClass* channel = material->GetChannels().front().Raw();
  auto* hotkeys = dynamic_cast<QTV_HotkeyManager*>(&QTV_HotkeyManagerInterface::Get());
  ASSERT_NE(hotkeys, nullptr);
  hotkeys->UpdateManagerGroup();
  HotkeyInfo* hotkey = hotkeys->hotkeyTable.empty() ? nullptr : hotkeys->hotkeyTable.begin()->second;
  ASSERT_NE(hotkey, nullptr);

  const ManagerTrees trees = GetManagerTrees();
  const struct {
    const char* what;
    QTV_BaseClass* item;
    bool has;
    NameCheck check;
  } cases[] = {
      {"object", cube, true, NameCheck::kObject},
      {"object folder", folder, true, NameCheck::kObject},
      {"layer", layer, true, NameCheck::kMapLayer},
      {"map", map, true, NameCheck::kMap},
      {"material", material, true, NameCheck::kMaterial},
      {"channel", channel, false, NameCheck::kNone},
      {"hotkey", hotkey, false, NameCheck::kNone},
      {"hotkey folder", hotkeys->GetReservedGroup(), false, NameCheck::kNone},
      {"object top", trees.objects, false, NameCheck::kNone},
      {"map top", trees.maps, false, NameCheck::kNone},
      {"layer top", trees.imageLayers, false, NameCheck::kNone},
      {"morph top", trees.morphs, false, NameCheck::kNone},
      {"hotkey top", trees.hotkeys, false, NameCheck::kNone},
      {"none", nullptr, false, NameCheck::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NameCheck check = NameCheck::kObject;
    EXPECT_EQ(GetNameCheckForItem(c.item, check), c.has);
    EXPECT_EQ(check, c.check);
  }
}
