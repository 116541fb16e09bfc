// The export tree: its items over the scene's group trees, the export marks
// switched by a press on an item's icon, the context menu's commands and the
// expanded state kept on the groups.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/QTV_Errors.h"
#include "gui/importexport/import_export_scene.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

using namespace QTV::GUI;

namespace {

// The tests read and write the marks on the scene's objects under these names, so the tree must be
// given the same two strings.
constexpr char kSelected[] = "export/Test/doExport";
constexpr char kExpanded[] = "export/Test/groupExpanded";

// Fixture with a small scene: the top group holds A and Folder, Folder holds B and Inner, Inner
// holds C. SetUp names the properties but leaves Update to the tests, which first set the marks
// and expanded states they need.
class ExportTreeTest : public ImportExportScene {
 protected:
  void SetUp() override {
    ImportExportScene::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this test the
    // code below would run on a half-built scene.
    if (HasFatalFailure()) return;
    host_ = new wxFrame(frame_, wxID_ANY, "tree", wxPoint(0, 0), wxSize(420, 300));
    tree_ = new ExportTreeCtrl(host_, -1, wxPoint(0, 0), wxSize(400, 280));
    host_->Show();
    ASSERT_TRUE(PumpUntil([&] { return host_->IsShownOnScreen(); }));
    top_ = objects_->GetObjectTree();
    a_ = Object("A", top_);
    folder_ = AddFolder(top_, "Folder");
    b_ = Object("B", folder_);
    inner_ = AddFolder(folder_, "Inner");
    c_ = Object("C", inner_);
    // Only the top group is stored as expanded here; the tests decide about Folder and Inner.
    top_->SetCustomPropertyBool(kExpanded, true);
    tree_->AddRootNode(top_);
    tree_->SetSelectedPropertyName(kSelected);
    tree_->SetExpandedPropertyName(kExpanded);
  }
  void TearDown() override {
    // The frame is null if SetUp stopped early. Destroying it takes its child, the tree control,
    // along, and the pump lets the toolkit finish that before the scene is torn down.
    if (host_) host_->Destroy();
    PumpPending();
    ImportExportScene::TearDown();
  }
  static QTV_Object* Object(const char* name, QTV_TreeGroup* into) {
    auto* object = new QTV_Object();
    object->SetName(name);
    into->AddMember(object);
    return object;
  }
  // Items are found by the object's ID. An object without an item gives an id whose IsOk() is
  // false. Look the item up again after an Update, which rebuilds the items.
  wxTreeItemId ItemFor(QTV_BaseClass* object) const { return tree_->GetItemForId(static_cast<int>(object->GetID())); }
  // A press at the item's icon (or its label), as the user's.
  bool Press(const wxTreeItemId& item, bool onIcon) {
    // The toolkit gives no rectangle for an item outside the visible part, so the item is scrolled
    // into view first.
    tree_->EnsureVisible(item);
    wxRect rect;
    // With true the rectangle covers the label alone, so the icon lies left of rect.x. For a label
    // starting at 60, the press lands at 50 for the icon and at 64 for the label.
    EXPECT_TRUE(tree_->GetBoundingRect(item, rect, true));
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(onIcon ? rect.x - 10 : rect.x + 4, rect.y + rect.height / 2));
    press.SetEventObject(tree_);
    tree_->OnLeftDown(press);
    // True means the handler passed the press on to the toolkit, false that it dealt with the
    // press itself.
    return press.GetSkipped();
  }
  // Answers -1 when the object has no property of that name.
  static int32_t Flags(QTV_BaseClass* object, const char* name) {
    QTV_CustomProperty* property = object->FindCustomProperty(name);
    return property ? property->Flags : -1;
  }

  wxFrame* host_ = nullptr;
  ExportTreeCtrl* tree_ = nullptr;
  QTV_TreeGroup* top_ = nullptr;
  QTV_TreeGroup* folder_ = nullptr;
  QTV_TreeGroup* inner_ = nullptr;
  QTV_Object *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
};

}  // namespace

TEST_F(ExportTreeTest, APressOnTheIconSwitchesTheMarkAndAPressOnTheLabelOnlySelects) {
  tree_->Update();
  const wxTreeItemId item = ItemFor(a_);
  ASSERT_TRUE(item.IsOk());
  EXPECT_EQ(tree_->GetItemImage(item), 15);
  // Image 15 is the unmarked item and 14 the marked one. The same item id serves for all the
  // presses, since no Update comes between them.
  EXPECT_FALSE(Press(item, true));
  EXPECT_TRUE(a_->GetCustomPropertyBool(kSelected));
  // Masked, because the property may carry other flags too.
  EXPECT_EQ(Flags(a_, kSelected) & CustomPropertyFlag_Saved, CustomPropertyFlag_Saved);
  EXPECT_EQ(tree_->GetItemImage(item), 14);
  EXPECT_FALSE(Press(item, true));
  EXPECT_FALSE(a_->GetCustomPropertyBool(kSelected));
  EXPECT_EQ(tree_->GetItemImage(item), 15);
  EXPECT_TRUE(Press(item, false));  // passed on to the toolkit, which selects
  EXPECT_FALSE(a_->GetCustomPropertyBool(kSelected));
}

TEST_F(ExportTreeTest, CheckAllSubitemsMarksTheGroupAndEverythingBelow) {
  folder_->SetCustomPropertyBool(kExpanded, true);
  tree_->Update();
  const wxTreeItemId folderItem = ItemFor(folder_);
  ASSERT_TRUE(folderItem.IsOk());
  // The command works on the context item, so it is set by hand here in place of opening the menu.
  tree_->SetContextItem(folderItem);
  wxCommandEvent event;
  tree_->CheckAllSubItems(event);
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (QTV_BaseClass* object : {static_cast<QTV_BaseClass*>(folder_), static_cast<QTV_BaseClass*>(b_),
                                static_cast<QTV_BaseClass*>(inner_), static_cast<QTV_BaseClass*>(c_)})
    EXPECT_TRUE(object->GetCustomPropertyBool(kSelected)) << object->GetName();
  // A is a sibling of Folder, not below it, so its mark must stay off.
  EXPECT_FALSE(a_->GetCustomPropertyBool(kSelected));
  EXPECT_EQ(tree_->GetItemImage(ItemFor(c_)), 14);
  // Groups below the top keep their folder icons.
  const int innerIcon = tree_->GetItemImage(ItemFor(inner_));
  EXPECT_TRUE(innerIcon == 2 || innerIcon == 4) << innerIcon;
  // Uses the context item set above. C lies two levels down, so its cleared mark shows that the
  // command goes deeper than the direct members.
  tree_->UncheckAllSubItems(event);
  EXPECT_FALSE(c_->GetCustomPropertyBool(kSelected));
}

TEST_F(ExportTreeTest, ItemsHiddenFromTheManagerAreLeftOut) {
  a_->SetCustomPropertyBool("HIDDEN_FROM_MANAGER", true);
  tree_->Update();
  EXPECT_FALSE(ItemFor(a_).IsOk());
  EXPECT_TRUE(ItemFor(b_).IsOk());
  // Members come before the child groups.
  const wxTreeItemId folderItem = ItemFor(folder_);
  wxTreeItemIdValue cookie;
  EXPECT_EQ(tree_->GetFirstChild(folderItem, cookie), ItemFor(b_));

  // A hidden item goes with its children: a material and its channels.
  QTV_TopTreeGroup& materials = QTV_GetMaterialManager()->GetMaterialsGroup();
  auto* shown = new QTV_Material();
  auto* hidden = new QTV_Material();
  shown->SetName("%s", "Skin");
  hidden->SetName("%s", "Scales");
  hidden->SetCustomPropertyBool("HIDDEN_FROM_MANAGER", true);
  materials.AddMember(shown);
  materials.AddMember(hidden);
  tree_->AddRootNode(&materials);
  tree_->Update();
  ASSERT_TRUE(ItemFor(shown).IsOk());
  // With false only direct children are counted: one item for each channel.
  EXPECT_EQ(tree_->GetChildrenCount(ItemFor(shown), false), static_cast<size_t>(QTV_Material::kChannelCount));
  EXPECT_FALSE(ItemFor(hidden).IsOk());
  // Without children the loop below would pass with nothing checked.
  ASSERT_EQ(hidden->GetChildCount(), QTV_Material::kChannelCount);
  for (int32_t i = 0; i < hidden->GetChildCount(); ++i)
    EXPECT_FALSE(ItemFor(hidden->GetChild(i).Raw()).IsOk()) << hidden->GetChild(i)->GetName();
  // The items go first, then the materials leave the manager's group, and only then are they
  // deleted, so neither the tree nor the group is left with a deleted object.
  tree_->DeleteAllItems();
  materials.RemoveMember(shown);
  materials.RemoveMember(hidden);
  delete shown;
  delete hidden;
}

TEST_F(ExportTreeTest, AGroupWhoseExpandedPropertyIsSetOpensAfterEveryRebuild) {
  folder_->SetCustomPropertyBool(kExpanded, true);
  inner_->SetCustomPropertyBool(kExpanded, false);
  // The second round shows that the state comes back from the groups' properties when the items
  // are made anew.
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    SCOPED_TRACE(rebuild);
    tree_->Update();
    EXPECT_TRUE(tree_->IsExpanded(ItemFor(folder_)));
    EXPECT_FALSE(tree_->IsExpanded(ItemFor(inner_)));
  }
  // Collapsing by hand is stored on the group.
  tree_->Collapse(ItemFor(folder_));
  EXPECT_FALSE(folder_->GetCustomPropertyBool(kExpanded));
  tree_->Update();
  EXPECT_FALSE(tree_->IsExpanded(ItemFor(folder_)));
}

TEST_F(ExportTreeTest, ATreeWithoutPropertyNamesIsAnInternalError) {
  // In this mode an internal error arrives as an exception the test can catch. The former mode is
  // put back at the end for the tests that follow.
  const bool previous = QTV_SetErrorThrowMode(true);
  ExportTreeCtrl* bare = new ExportTreeCtrl(host_, -1, wxPoint(0, 0), wxSize(100, 100));
  try {
    bare->Update();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("selectedPropertyName not set in ExportTreeCtrl"), std::string::npos)
        << error.what();
  }
  // With the first name given, the same call must now complain about the second: Update checks the
  // selected name before the expanded one.
  bare->SetSelectedPropertyName(kSelected);
  try {
    bare->Update();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("expandedPropertyName not set in ExportTreeCtrl"), std::string::npos)
        << error.what();
  }
  QTV_SetErrorThrowMode(previous);
}

TEST_F(ExportTreeTest, TheTemplateTreeListsTheNineAssetTreesWithMarksOnTheTopGroups) {
  auto* panel = ShowExport<ExportPanel_Template>(2);
  ASSERT_NE(panel, nullptr);
  ExportTreeCtrl* tree = panel->GetExportTree();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetRoots().size(), 9u);
  EXPECT_EQ(tree->GetSelectedPropertyName(), "export/Template/doExport");
  const wxTreeItemId objectTree = tree->GetItemForId(static_cast<int>(top_->GetID()));
  ASSERT_TRUE(objectTree.IsOk());
  // Either mark state will do; what counts is that the top group shows one of these two images and
  // not a folder icon (2 or 4).
  const int icon = tree->GetItemImage(objectTree);
  EXPECT_TRUE(icon == 16 || icon == 17) << icon;
}
