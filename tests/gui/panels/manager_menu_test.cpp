// The manager tree's context menu, read from the built menu.
#include <gtest/gtest.h>
#include <wx/menu.h>

#include "gui/panels/manager_tree_scene.h"
#include "hotkeys/QTV_HotkeyManager.h"
#include "layers/QTV_DisplayGroup.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "panels/QTV_ManagerMenu.h"
#include "panels/QTV_PanelSupport.h"

using namespace QTV::GUI;

namespace {

// One line of a menu: its label (a separator "-"), enabled and ticked.
struct Line {
  std::string label;
  bool enabled = true;
  bool checked = false;
  // Borrowed from the menu item, so it is valid only while the menu that was read is still alive;
  // the other fields are copies.
  wxMenu* submenu = nullptr;
};

// Flattens one level of a menu into values that the tests can index and search, in menu order.
// Submenus are not descended into: a test calls this again on a line's `submenu`.
std::vector<Line> Lines(wxMenu* menu) {
  std::vector<Line> out;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    Line line;
    // GetItemLabelText gives the label without mnemonic marks and accelerator text, so the tests
    // can compare plain words. Separators have no useful label and are written as "-", which lets
    // a test check their position too.
    line.label = item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string();
    line.enabled = item->IsEnabled();
    // wxWidgets allows IsChecked only on checkable items, so IsCheckable has to be asked first; a
    // plain item reads as not ticked.
    line.checked = item->IsCheckable() && item->IsChecked();
    line.submenu = item->GetSubMenu();
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> Labels(wxMenu* menu) {
  std::vector<std::string> out;
  for (const Line& line : Lines(menu)) out.push_back(line.label);
  return out;
}

// Returns the first line with exactly this label, or null. The pointer leads into `lines`, so the
// vector must outlive it; on a temporary vector the result may only be compared with null within
// the same expression.
const Line* Find(const std::vector<Line>& lines, const std::string& label) {
  for (const Line& line : lines)
    if (line.label == label) return &line;
  return nullptr;
}

class ManagerMenuTest : public ManagerTreeSceneBase {
 protected:
  void TearDown() override {
    // Capture is a setting outside the fixture, so it is switched off after every test, also after
    // one that failed halfway, and before the windows are torn down.
    SetManagerMenuCapture(false);
    ManagerTreeSceneBase::TearDown();
  }
  // Builds the menu without showing it and hands it to the caller. A missing menu is recorded as a
  // failure but does not stop the test, because a function that returns a value cannot use ASSERT.
  std::unique_ptr<wxMenu> Menu(QTV_BaseClass* item) {
    std::unique_ptr<wxMenu> menu = BuildManagerContextMenu(item);
    EXPECT_NE(menu, nullptr);
    return menu;
  }
};

}  // namespace

TEST_F(ManagerMenuTest, NoRenameGreysRename) {
  QTV_Object* cube = AddSelectedQuad("cube");
  for (bool locked : {false, true}) {
    // The unlocked pass comes first and shows that the item is enabled by default; the locked pass
    // then shows that the property alone greys it.
    cube->SetCustomPropertyBool("manager/noRename", locked);
    auto menu = Menu(cube);
    const std::vector<Line> lines = Lines(menu.get());
    ASSERT_NE(Find(lines, "Rename"), nullptr);
    EXPECT_EQ(Find(lines, "Rename")->enabled, !locked);
  }
}

TEST_F(ManagerMenuTest, MorphMenuBakesBetweenSpawnAndTheSymmetricItems) {
  auto* morph = new QTV_MorphUnion;
  morph->SetName("%s", "Smile");
  QTV_GetMorphManager()->GetUnionTree()->AddMember(morph);
  auto menu = Menu(morph);
  const std::vector<std::string> labels = Labels(menu.get());
  const auto spawn = std::find(labels.begin(), labels.end(), "Spawn");
  ASSERT_NE(spawn, labels.end());
  // Makes sure that three more entries follow "Spawn" before they are read through the iterator.
  ASSERT_LT(spawn + 3, labels.end());
  // The entry is compared with the text table and with the literal word, so the test fails if
  // either the index or the wording behind it changes.
  EXPECT_EQ(*(spawn + 1), UIText(951));
  EXPECT_EQ(*(spawn + 1), "Bake");
  EXPECT_EQ(*(spawn + 2), "-");
  EXPECT_EQ(*(spawn + 3), "Make Symmetric - Right To Left");
}

// Without a highlighted map only creating, importing and renaming are offered.
TEST_F(ManagerMenuTest, MapMenuGreysTheMapCommandsWithoutAHighlightedMap) {
  QTV_MaterialMapSource* map = AddMap("A.PNG");
  const char* greyed[] = {"Export...", "Export Current Layer", "Resize...", "Clear",
                          "Delete",    "Invert Colors",        "Normalize", "Convert To Greyscale"};
  // Both passes require every listed command to be present. Only the pass without a highlight also
  // checks the enabled state; with a highlight the test leaves that state open.
  for (bool highlighted : {false, true}) {
    SCOPED_TRACE(highlighted);
    map->SetHighlighted(highlighted);
    auto menu = Menu(map);
    const std::vector<Line> lines = Lines(menu.get());
    for (const char* label : greyed) {
      const Line* line = Find(lines, label);
      ASSERT_NE(line, nullptr) << label;
      if (!highlighted) { EXPECT_FALSE(line->enabled) << label; }
    }
    EXPECT_TRUE(Find(lines, "Create New Map...")->enabled);
    EXPECT_TRUE(Find(lines, "Rename")->enabled);
  }
  // The folder of the maps: the same menu, without template options.
  map->SetHighlighted(false);
  // Built from the group that holds the maps, not from a map, and with no map highlighted.
  auto menu = Menu(GetManagerTrees().maps);
  EXPECT_EQ(Find(Lines(menu.get()), "Template Options"), nullptr);
  EXPECT_NE(Find(Lines(menu.get()), "Create New Map..."), nullptr);
}

TEST_F(ManagerMenuTest, ReservedHotkeysCannotBeDeleted) {
  auto* hotkeys = dynamic_cast<QTV_HotkeyManager*>(&QTV_HotkeyManagerInterface::Get());
  ASSERT_NE(hotkeys, nullptr);
  HotkeyInfo* reserved = nullptr;
  HotkeyInfo* editable = nullptr;
  // The conditional picks which of the two pointers is assigned, so each ends up at the last
  // hotkey of its kind in the table. A pointer stays null if the table has none of that kind.
  for (auto& [key, hotkey] : hotkeys->hotkeyTable) (hotkey->reserved ? reserved : editable) = hotkey;
  ASSERT_NE(reserved, nullptr);
  for (HotkeyInfo* hotkey : {reserved, editable}) {
    // A table without editable hotkeys is accepted; the reserved one was required above.
    if (!hotkey) continue;
    auto menu = Menu(hotkey);
    const std::vector<Line> lines = Lines(menu.get());
    // The whole list is compared, so an added, missing or reordered entry fails here.
    EXPECT_EQ(Labels(menu.get()), (std::vector<std::string>{"Delete", "-", "Reset All To Default"}));
    EXPECT_EQ(Find(lines, "Delete")->enabled, !hotkey->reserved);
    EXPECT_TRUE(Find(lines, "Reset All To Default")->enabled);
  }
}

// The hair options close a material's menu; the strand items wait for "Hair Strand".
TEST_F(ManagerMenuTest, MaterialMenuEndsWithHairOptions) {
  QTV_Object* cube = AddSelectedQuad("cube");
  auto* material = new QTV_Material();
  // The material is put into the cube's mesh before its menu is built, and the test does not
  // delete it afterwards.
  cube->GetMesh()->GetMaterialContainer().AppendMaterial(material);
  for (bool strand : {false, true}) {
    SCOPED_TRACE(strand);
    material->SetCustomPropertyBool("hair/isStrand", strand);
    auto menu = Menu(material);
    const std::vector<Line> lines = Lines(menu.get());
    // Guards the index `size() - 2` used below, which would wrap around on a shorter list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back().label, "-");
    // The menu closes with a separator, so the hair submenu is the last entry but one.
    const Line& hair = lines[lines.size() - 2];
    EXPECT_EQ(hair.label, "Hair Options");
    ASSERT_NE(hair.submenu, nullptr);
    const std::vector<Line> options = Lines(hair.submenu);
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options[1].label, "Hair Strand");
    EXPECT_EQ(options[1].checked, strand);
    // Entry 0 is enabled in both passes and entry 1 is the "Hair Strand" tick itself; entries 2 to
    // 4 are enabled only while that tick is set.
    for (int i : {2, 3, 4}) EXPECT_EQ(options[i].enabled, strand) << options[i].label;
    EXPECT_TRUE(options[0].enabled);
  }
}

// A layer offers "Exportable To Template" itself and in its template options.
TEST_F(ManagerMenuTest, LayerMenuShowsExportableToTemplateTwice) {
  QTV_MapLayer* layer = AddLayer("Layer");
  // One property drives both ticks: the entry in the menu itself and the one in the submenu must
  // both read it.
  layer->SetCustomPropertyBool("export/Template/doExport", true);
  auto menu = Menu(layer);
  const std::vector<Line> lines = Lines(menu.get());
  const Line* direct = Find(lines, "Exportable To Template");
  ASSERT_NE(direct, nullptr);
  EXPECT_TRUE(direct->checked);
  const Line* options = Find(lines, "Template Options");
  ASSERT_NE(options, nullptr);
  ASSERT_NE(options->submenu, nullptr);
  // The lines stay while the line found among them is read.
  const std::vector<Line> optionLines = Lines(options->submenu);
  const Line* nested = Find(optionLines, "Exportable To Template");
  ASSERT_NE(nested, nullptr);
  EXPECT_TRUE(nested->checked);
  EXPECT_NE(Find(optionLines, "Fixed Asset"), nullptr);
  // The layer manager carries out new layers; deleting and merging them wait.
  EXPECT_TRUE(Find(lines, "Create New Layer")->enabled);
}

TEST_F(ManagerMenuTest, ChannelsGetAnEmptyMenuAndUnknownItemsNone) {
  auto* material = new QTV_Material();
  auto menu = Menu(material->GetChannels().front().Raw());
  // A channel yields a menu object with no entries, whereas null and a group outside the managers'
  // trees yield no menu at all. Callers have to tell the two results apart.
  EXPECT_EQ(menu->GetMenuItemCount(), 0u);
  EXPECT_EQ(BuildManagerContextMenu(nullptr), nullptr);
  QTV_TreeGroup loose;
  EXPECT_EQ(BuildManagerContextMenu(&loose), nullptr) << "a group of no manager's tree";
  // This material was never added to a mesh, so the test frees it itself.
  delete material;
}

// A right press on a tree item opens that item's menu; beside the items only
// the tab's negative position opens the first inspected item's.
TEST_F(ManagerMenuTest, RightPressOpensTheItemsMenu) {
  QTV_Object* cube = AddSelectedQuad("cube");
  // The folder must be open and the interface rebuilt before the cube has a visible row whose
  // position PointOf can measure.
  objects_->GetObjectTree()->SetCollapsed(false);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  // From here on the menu opened by a right press is kept for TakeCapturedManagerMenu, so the test
  // can read it.
  SetManagerMenuCapture(true);
  wxMouseEvent press(wxEVT_RIGHT_DOWN);
  press.SetPosition(PointOf(ItemOf(cube)));
  Panel()->OnRightDown(press);
  auto menu = TakeCapturedManagerMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(Find(Lines(menu.get()), "Create Object Folder..."), nullptr);

  // Far outside the tree's client area, so no item can lie under the press.
  press.SetPosition(wxPoint(-1000, -1000));
  Panel()->OnRightDown(press);
  EXPECT_EQ(TakeCapturedManagerMenu(), nullptr) << "nothing inspected";
  // The same event is sent again at the same negative position; only the inspected item is new, so
  // the menu must come from it.
  QTV_UtilityManagerInterface::Get().AddInspectedItem(cube->GetID());
  Panel()->OnRightDown(press);
  EXPECT_NE(TakeCapturedManagerMenu(), nullptr);
}

// A display group's menu: the editing commands offered while a user's group
// is current, greyed while "All Polygons" is, or the current group is read-only.
TEST_F(ManagerMenuTest, DisplayGroupMenuOffersEditingWhileAUserGroupIsCurrent) {
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
  auto* arm = dynamic_cast<QTV_DisplayGroup*>(layers.CreateNewDisplayGroup("Arm", false, false));
  ASSERT_NE(arm, nullptr);
  const char* editing[] = {UIText(703), UIText(705), UIText(707), UIText(709)};
  // The rows are: a user's group that can be edited, "All Polygons" as current group, and a
  // read-only user's group. `editable` stands for the four commands above and `rigidEdges` for
  // entry 1934, which differ only in the third row: read-only greys the four but leaves 1934
  // enabled.
  const struct {
    bool allPolygons, readOnly, editable, rigidEdges;
  } cases[] = {{false, false, true, true}, {true, false, false, false}, {false, true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.allPolygons << c.readOnly);
    // A null current group stands for "All Polygons". The menu is still built for `arm`, so in
    // that row the greying follows the current group and not the clicked one.
    layers.SetCurrentDisplayGroup(c.allPolygons ? nullptr : arm, false);
    arm->SetCustomPropertyBool("utility/readOnly", c.readOnly);
    auto menu = Menu(arm);
    const std::vector<Line> lines = Lines(menu.get());
    for (const char* label : editing) {
      const Line* line = Find(lines, label);
      ASSERT_NE(line, nullptr) << label;
      EXPECT_EQ(line->enabled, c.editable) << label;
    }
    ASSERT_NE(Find(lines, UIText(1934)), nullptr);
    EXPECT_EQ(Find(lines, UIText(1934))->enabled, c.rigidEdges);
    // These two entries stay enabled in all three rows.
    EXPECT_TRUE(Find(lines, UIText(1332))->enabled);
    EXPECT_TRUE(Find(lines, UIText(711))->enabled);
  }
  // Display groups are renamed under the display-group name check.
  NameCheck check = NameCheck::kNone;
  // The call returns whether the item has a name check and writes its kind into `check`; starting
  // from kNone makes an unwritten result visible.
  EXPECT_TRUE(GetNameCheckForItem(arm, check));
  EXPECT_EQ(check, NameCheck::kDisplayGroup);
}
