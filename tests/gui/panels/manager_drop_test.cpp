// Moving items in the manager tree by drag and drop. Real drags cannot be
// scripted under Xvfb: the drop is handed to the panel at an item's position,
// and the drag-start conditions are tested on their own.
#include <gtest/gtest.h>

#include "events/QTV_EventIds.h"
#include "gui/panels/manager_tree_scene.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"

using namespace QTV::GUI;

namespace {

class ManagerDropTest : public ManagerTreeSceneBase {
 protected:
  void SetUp() override {
    ManagerTreeSceneBase::SetUp();
    if (HasFatalFailure()) return;
    for (QTV_TreeGroup* tree : {static_cast<QTV_TreeGroup*>(objects_->GetObjectTree()),
                                static_cast<QTV_TreeGroup*>(maps_->GetImageLayerGroup()),
                                static_cast<QTV_TreeGroup*>(QTV_GetMorphManager()->GetUnionTree())})
      tree->SetCollapsed(false);
  }
  // The items highlighted (the rebuild selects them), then dropped onto `target`.
  void Drop(std::initializer_list<QTV_BaseClass*> dragged, QTV_BaseClass* target,
            ManagerTreePanel::DropKind kind = ManagerTreePanel::DropKind::kManagerItems) {
    for (QTV_BaseClass* item : dragged) item->SetHighlighted(true);
    ASSERT_NO_FATAL_FAILURE(Rebuild());
    QTV_ClearEventQueues();
    const wxPoint at = PointOf(ItemOf(target));
    Panel()->HandleDrop(at.x, at.y, kind);
  }
  bool PostedUpdate() {
    const std::vector<int32_t> ids = PumpEvents({eEventUpdateInterface});
    return std::count(ids.begin(), ids.end(), eEventUpdateInterface) > 0;
  }
  QTV_Object* InFolder(QTV_TreeGroup* folder, const char* name) {
    QTV_Object* object = AddSelectedQuad(name);
    objects_->GetObjectTree()->RemoveMember(object);
    folder->AddMember(object);
    return object;
  }
};

}  // namespace

// The layer list A, B, C (shown C, B, A) with A dropped onto B becomes B, A, C.
TEST_F(ManagerDropTest, LayerDroppedOnALayerTakesItsPlace) {
  QTV_MapLayer* a = AddLayer("A");
  QTV_MapLayer* b = AddLayer("B");
  AddLayer("C");
  Drop({a}, b);
  EXPECT_EQ(MemberNames(maps_->GetImageLayerGroup()), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_TRUE(PostedUpdate());
  EXPECT_EQ(beeps_, 0);
}

TEST_F(ManagerDropTest, ObjectsDroppedOnAFolderAreAppendedToIt) {
  QTV_TreeGroup* folder = AddFolder(objects_->GetObjectTree(), "Folder");
  InFolder(folder, "inside");
  QTV_Object* x = AddSelectedQuad("x");
  QTV_Object* y = AddSelectedQuad("y");
  Drop({x, y}, folder);
  EXPECT_EQ(MemberNames(folder), (std::vector<std::string>{"inside", "x", "y"}));
  EXPECT_TRUE(MemberNames(objects_->GetObjectTree()).empty());
  EXPECT_TRUE(PostedUpdate());
}

// A folder dropped into its own subfolder beeps and moves nothing, also the
// items dragged with it that come before it.
TEST_F(ManagerDropTest, FolderIntoItsOwnSubfolderMovesNothing) {
  QTV_TreeGroup* top = objects_->GetObjectTree();
  QTV_TreeGroup* outer = AddFolder(top, "Outer");
  QTV_TreeGroup* inner = AddFolder(outer, "Inner");
  inner->SetCollapsed(false);
  outer->SetCollapsed(false);
  InFolder(inner, "deep");
  // Listed, and so reported, before the folder.
  QTV_TreeGroup* first = AddFolder(top, "A First");
  first->SetCollapsed(false);
  QTV_Object* loose = InFolder(first, "loose");
  Drop({loose, outer}, inner);
  EXPECT_EQ(beeps_, 1);
  EXPECT_EQ(MemberNames(first), std::vector<std::string>{"loose"});
  EXPECT_EQ(MemberNames(inner), std::vector<std::string>{"deep"});
  EXPECT_EQ(outer->GetParent(), top);
  EXPECT_EQ(inner->GetParent(), outer);
  EXPECT_FALSE(PostedUpdate());
}

TEST_F(ManagerDropTest, LayerOnAMorphBeeps) {
  QTV_MapLayer* layer = AddLayer("Layer");
  auto* morph = new QTV_MorphUnion;
  morph->SetName("%s", "Smile");
  QTV_GetMorphManager()->GetUnionTree()->AddMember(morph);
  Drop({layer}, morph);
  EXPECT_EQ(beeps_, 1);
  EXPECT_EQ(MemberNames(maps_->GetImageLayerGroup()), std::vector<std::string>{"Layer"});
  EXPECT_FALSE(PostedUpdate());
}

// Maps accept no moves; files from outside only update the interface.
TEST_F(ManagerDropTest, UnmovableTreesBeepAndFilesOnlyUpdate) {
  QTV_MaterialMapSource* a = AddMap("A.PNG");
  QTV_MaterialMapSource* b = AddMap("B.PNG");
  maps_->GetMapTree()->SetCollapsed(false);
  Drop({a}, b);
  EXPECT_EQ(beeps_, 1);
  EXPECT_FALSE(PostedUpdate());

  QTV_Object* x = AddSelectedQuad("x");
  QTV_TreeGroup* folder = AddFolder(objects_->GetObjectTree(), "Folder");
  a->SetHighlighted(false);
  Drop({x}, folder, ManagerTreePanel::DropKind::kFiles);
  EXPECT_TRUE(MemberNames(folder).empty());
  EXPECT_TRUE(PostedUpdate());

  ManagerDropTarget target(Panel());
  EXPECT_FALSE(target.OnDropFiles(0, 0, wxArrayString()));
  wxArrayString names;
  names.Add("/tmp/picture.png");
  const wxPoint at = PointOf(ItemOf(folder));
  EXPECT_TRUE(target.OnDropFiles(at.x, at.y, names));
  EXPECT_TRUE(MemberNames(folder).empty());
}

// A drag starts only 0.05 s after the press and with no modifier key held.
TEST_F(ManagerDropTest, DragStartsOnlyLateEnoughAndWithoutModifiers) {
  QTV_Timer& stopwatch = Panel()->GetDragStopwatch();
  stopwatch.Start();
  stopwatch.SetElapsed(0.01f);
  EXPECT_FALSE(Panel()->CanBeginDrag());
  stopwatch.SetElapsed(0.2f);
  EXPECT_TRUE(Panel()->CanBeginDrag());
  for (QTV_Key key : {QTV_Key::Alt, QTV_Key::Control, QTV_Key::Shift}) {
    script_.SetKeyDown(key, true);
    EXPECT_FALSE(Panel()->CanBeginDrag());
    script_.SetKeyDown(key, false);
  }
  EXPECT_TRUE(Panel()->CanBeginDrag());
}
