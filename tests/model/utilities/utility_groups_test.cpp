// The utility manager's group operations: creating, assigning and deleting
// polygon groups from the selection, the per-object folders of the groups
// and material trees, and new folders in the manager trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/utilities/utility_scene.h"
#include "utilities/QTV_UtilityDetail.h"

namespace {

// The tests run the group operations on small scenes of triangles that share no vertices, so three
// vertex weights select one polygon without touching its neighbours. Results are read back as
// group names, as the group index of each polygon, and as the undo steps, log lines and events the
// operation left behind. The tree tests change objects, materials or groups and then call
// RebuildObjectGroups, which brings both manager trees up to date. Those trees only list materials
// and groups that belong to the meshes, so a rebuild or a deleted folder must leave the listed
// items alive.
class UtilityGroupsTest : public UtilitySceneTest {
 protected:
  // Three separate triangles (vertices 3p .. 3p+2 for polygon p).
  static MeshData Triangles(int count) {
    MeshData data;
    for (int p = 0; p < count; ++p) {
      // Each triangle is one unit wide and starts two units after the last, so they neither touch
      // nor overlap.
      const float x = static_cast<float>(2 * p);
      data.positions.push_back({x, 0, 0});
      data.positions.push_back({x + 1, 0, 0});
      data.positions.push_back({x, 1, 0});
      data.polygons.push_back({3 * p, 3 * p + 1, 3 * p + 2});
    }
    return data;
  }
  static std::vector<std::string> GroupNames(QTV_Mesh* mesh) {
    std::vector<std::string> names;
    for (QTV_Group2* group : qtv_utility::LiveGroups(mesh)) names.push_back(group->GetName());
    return names;
  }
  // A polygon stores the index of its group in the mesh's list, so removing a group has to shift
  // every higher index down.
  static std::vector<int32_t> PolygonGroups(QTV_Mesh* mesh) {
    std::vector<int32_t> groups;
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) groups.push_back(mesh->GetPolygonGroup(p));
    return groups;
  }
  // Appends groups named after `names` and puts polygon i into group i.
  static void AddGroups(QTV_Mesh* mesh, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      auto* group = new QTV_Group2();
      // SetName takes a format string; passing the name through "%s" keeps any percent sign in it
      // literal.
      group->SetName("%s", name);
      mesh->GetGroupList().AddMember(group);
    }
    // This needs at least as many groups as polygons. A mesh of three triangles starts with
    // "default", so adding "B" and "C" makes indices 0 to 2 valid.
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonGroup(p, p);
  }
  static QTV_Group2* Group(QTV_Mesh* mesh, int32_t index) { return mesh->GetGroupContainer().GetGroup(index); }
  static std::vector<std::string> Members(QTV_TreeGroup* group) {
    std::vector<std::string> names;
    for (QTV_BaseClass* member : group->GetMemberSnapshot()) names.push_back(member->GetName());
    return names;
  }
  // Needs every child of the root to be a tree group, since the result of the cast is used
  // directly.
  static std::vector<std::string> Folders(QTV_TreeGroup* root) {
    std::vector<std::string> names;
    for (QTV_TreeNode* node = root->GetFirstChild(); node; node = node->GetNextSibling())
      names.push_back(dynamic_cast<QTV_TreeGroup*>(node)->GetName());
    return names;
  }
};

TEST_F(UtilityGroupsTest, NewGroupTakesThePolygonsWhoseCornersAreAllSelected) {
  QTV_Object* object = AddObject("Body", Triangles(2));
  // Set beforehand so that the later false shows the operation cleared it.
  object->SetCustomPropertyBool("isFixedAsset", true);
  QTV_Mesh* mesh = object->GetMesh();
  // Polygon 0 has one corner at 0.299 and is left out; polygon 1 has all three at 0.3 and is
  // taken. One corner below the limit is enough to exclude a polygon.
  SelectVertices(mesh, {1.0f, 1.0f, 0.299f, 0.3f, 0.3f, 0.3f});
  utility_->CreateNewGroup();
  EXPECT_FALSE(object->GetCustomPropertyBool("isFixedAsset"));  // the polygon-group step reports it
  EXPECT_EQ(GroupNames(mesh), (std::vector<std::string>{"default", "New Group"}));
  EXPECT_EQ(PolygonGroups(mesh), (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(Group(mesh, 1)->IsHighlighted());
  EXPECT_EQ(undo_.steps, (std::vector<TestUndoManager::Step>{{"Body", 1016, "Create New Group..."},
                                                             {"Body", 1015, "(none)"}}));
  EXPECT_EQ(PumpEvents({3002, 3010}), (std::vector<int32_t>{3002, 3010}));

  // The name is made unique; the earlier group loses its highlight.
  utility_->CreateNewGroup();
  EXPECT_EQ(GroupNames(mesh), (std::vector<std::string>{"default", "New Group", "New Group (1)"}));
  EXPECT_FALSE(Group(mesh, 1)->IsHighlighted());
  // Polygon 1 is still the selected one, so it moves on from group 1 to group 2. The first "New
  // Group" stays in the list although it now has no polygon.
  EXPECT_EQ(PolygonGroups(mesh), (std::vector<int32_t>{0, 2}));
}

TEST_F(UtilityGroupsTest, NewGroupWithoutSelectionOnlyWarns) {
  QTV_Mesh* mesh = AddObject("Body", Triangles(1))->GetMesh();
  utility_->CreateNewGroup();
  EXPECT_EQ(GroupNames(mesh), (std::vector<std::string>{"default"}));
  // The selection is checked before anything changes, so neither a group nor an undo step is left
  // behind.
  EXPECT_TRUE(undo_.steps.empty());
  EXPECT_EQ(log_.warnings,
            (std::vector<std::string>{"Please select at least one polygon to assign to the newly created group."}));
}

TEST_F(UtilityGroupsTest, AssignMovesSelectedPolygonsToTheOneHighlightedGroup) {
  QTV_Mesh* mesh = AddObject("Body", Triangles(3))->GetMesh();
  AddGroups(mesh, {"B", "C"});
  Group(mesh, 2)->SetHighlighted(true);
  // Selects polygons 0 and 2. Polygon 0 moves from group 0 to 2, polygon 2 is in group 2 already,
  // and polygon 1 keeps its group.
  SelectVertices(mesh, {1, 1, 1, 0, 0, 0, 1, 1, 1});
  utility_->AssignGroupToSelection();
  EXPECT_EQ(PolygonGroups(mesh), (std::vector<int32_t>{2, 1, 2}));
  EXPECT_EQ(undo_.steps, (std::vector<TestUndoManager::Step>{{"Body", 1015, "Assign Selected Polygons To Group"}}));
  EXPECT_EQ(log_.messages, (std::vector<std::string>{"Assign Selected Polygons To Group"}));
  // Two triangles with no shared vertex give 2 * 3 = 6 vertices. A count from before the move
  // would be 3.
  EXPECT_EQ(Group(mesh, 2)->GetVertexCount(), 6);  // the group vertex maps follow

  // Nothing selected: the warning.
  SelectVertices(mesh, {});
  utility_->AssignGroupToSelection();
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "Please select at least one polygon in the viewport");
}

TEST_F(UtilityGroupsTest, AssignWithTwoHighlightedGroupsOnlyWarns) {
  QTV_Mesh* first = AddObject("A", Triangles(1))->GetMesh();
  QTV_Mesh* second = AddObject("B", Triangles(1))->GetMesh();
  SelectAll(first);
  Group(first, 0)->SetHighlighted(true);
  // One highlight in each mesh: the groups are counted over all objects, since either mesh alone
  // would pass as having exactly one.
  Group(second, 0)->SetHighlighted(true);
  AddGroups(first, {"Other"});
  // AddGroups put the polygon into group 0, the highlighted one. Moving it to group 1 makes a
  // wrong assignment visible as {0}.
  first->SetPolygonGroup(0, 1);
  utility_->AssignGroupToSelection();
  EXPECT_EQ(PolygonGroups(first), (std::vector<int32_t>{1}));
  EXPECT_TRUE(undo_.steps.empty());
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"Please highlight one group in the manager."}));
  // PumpEvents answers those of the listed events that were raised. Event 1013, which a deletion
  // raises, is missing here because no group was changed.
  EXPECT_EQ(PumpEvents({3002, 1013}), (std::vector<int32_t>{3002}));
}

TEST_F(UtilityGroupsTest, DeletingTheMiddleGroupRenumbersThePolygons) {
  QTV_Mesh* mesh = AddObject("Body", Triangles(3))->GetMesh();
  AddGroups(mesh, {"B", "C"});
  Group(mesh, 1)->SetHighlighted(true);
  utility_->RebuildObjectGroups();  // the groups tree lists the group that goes
  utility_->DeleteGroups();
  EXPECT_EQ(GroupNames(mesh), (std::vector<std::string>{"default", "C"}));
  // Polygon 1 loses its group and falls back to group 0. Polygon 2 stays in "C", whose index drops
  // from 2 to 1.
  EXPECT_EQ(PolygonGroups(mesh), (std::vector<int32_t>{0, 0, 1}));
  // The tree lists the mesh's own group objects, so an entry left over for "B" would point to a
  // deleted object.
  EXPECT_EQ(Members(&utility_->groupsTree), (std::vector<std::string>{"default", "C"}));
  EXPECT_EQ(log_.messages, (std::vector<std::string>{"Deleted 1 group(s)"}));
  EXPECT_EQ(undo_.steps, (std::vector<TestUndoManager::Step>{{"Body", 1016, "Delete Group(s)"},
                                                             {"Body", 1015, "(none)"}}));
  EXPECT_EQ(PumpEvents({1013, 3010}), (std::vector<int32_t>{1013, 3010}));
}

TEST_F(UtilityGroupsTest, DeletingTheOnlyGroupLeavesADefaultGroup) {
  QTV_Mesh* mesh = AddObject("Body", Triangles(2))->GetMesh();
  // Both polygons are put into the only group, so deleting it leaves neither with a group of its
  // own to stay in.
  mesh->SetPolygonGroup(1, 0);
  // The new name tells the groups apart afterwards: "default" can then only be a newly made group,
  // not the old one left in place.
  Group(mesh, 0)->SetName("%s", "Only");
  Group(mesh, 0)->SetHighlighted(true);
  utility_->DeleteGroups();
  EXPECT_EQ(GroupNames(mesh), (std::vector<std::string>{"default"}));
  EXPECT_EQ(PolygonGroups(mesh), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(log_.warnings,
            (std::vector<std::string>{"A default group has been created since at least one is required."}));
}

TEST_F(UtilityGroupsTest, DeletingWithoutHighlightOnlyWarns) {
  QTV_Mesh* mesh = AddObject("Body", Triangles(1))->GetMesh();
  utility_->DeleteGroups();
  EXPECT_EQ(GroupNames(mesh), (std::vector<std::string>{"default"}));
  EXPECT_TRUE(undo_.steps.empty());
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"Please highlight at least one group in the Manager."}));
}

TEST_F(UtilityGroupsTest, TreesAreFlatForOneObjectAndFolderedForSeveral) {
  QTV_Object* first = AddObject("Head", Triangles(1));
  QTV_TopTreeGroup& materials = QTV_GetMaterialManager()->GetMaterialsGroup();
  // A folder that stands for no object; a rebuild has to remove it, also when the scene has a
  // single object and needs no folders.
  auto* userFolder = new QTV_TreeGroup();
  materials.AddChild(userFolder);
  utility_->RebuildObjectGroups();
  EXPECT_TRUE(Folders(&utility_->groupsTree).empty());
  EXPECT_EQ(Members(&utility_->groupsTree), (std::vector<std::string>{"default"}));
  EXPECT_TRUE(Folders(&materials).empty());  // the user's folder is gone
  EXPECT_EQ(Members(&materials), (std::vector<std::string>{"default"}));

  QTV_Object* second = AddObject("Body", Triangles(1));
  AddGroups(second->GetMesh(), {"Arms"});
  auto* userGroupFolder = new QTV_TreeGroup();
  utility_->groupsTree.AddChild(userGroupFolder);
  utility_->RebuildObjectGroups();
  EXPECT_EQ(Folders(&utility_->groupsTree), (std::vector<std::string>{"Head", "Body"}));
  // With two objects the root lists nothing itself; each object's groups move into its folder.
  EXPECT_TRUE(Members(&utility_->groupsTree).empty());
  auto* headFolder = dynamic_cast<QTV_TreeGroup*>(utility_->groupsTree.GetFirstChild());
  auto* bodyFolder = dynamic_cast<QTV_TreeGroup*>(headFolder->GetNextSibling());
  EXPECT_EQ(Members(headFolder), (std::vector<std::string>{"default"}));
  EXPECT_EQ(Members(bodyFolder), (std::vector<std::string>{"default", "Arms"}));
  // The folder is tied to its object by ID, not by name, so it can still be matched once the
  // object is renamed.
  EXPECT_EQ(headFolder->GetCustomPropertyInt("GROUP_OBJECT_ID"), static_cast<int32_t>(first->GetID()));
  EXPECT_TRUE(headFolder->GetCustomPropertyBool("manager/noRename"));
  EXPECT_EQ(Folders(&materials), (std::vector<std::string>{"Head", "Body"}));

  // A renamed object renames its folder; the folder of a deleted object goes.
  first->SetName("Skull");
  utility_->RebuildObjectGroups();
  EXPECT_EQ(Folders(&utility_->groupsTree), (std::vector<std::string>{"Skull", "Body"}));
  // Deleted without telling the utility manager. The next rebuild has to notice it, and with one
  // object left the folders go and the groups return to the root.
  delete second;
  utility_->RebuildObjectGroups();
  EXPECT_TRUE(Folders(&utility_->groupsTree).empty());
  EXPECT_EQ(Members(&utility_->groupsTree), (std::vector<std::string>{"default"}));
}

// What a tree holds: per folder its name and members, the root's members first.
using TreeShape = std::vector<std::pair<std::string, std::vector<const QTV_BaseClass*>>>;
// Members are compared by pointer. Several meshes have a group named "default", and by name one
// could stand in for another unnoticed.
TreeShape ShapeOf(QTV_TreeGroup* root) {
  TreeShape shape;
  auto add = [&](const std::string& name, QTV_TreeGroup* group) {
    std::vector<const QTV_BaseClass*> members(group->GetMembers().begin(), group->GetMembers().end());
    shape.emplace_back(name, members);
  };
  // The root is always the first entry, so a shape of size 1 means a tree without folders.
  add("<root>", root);
  for (QTV_TreeNode* node = root->GetFirstChild(); node; node = node->GetNextSibling())
    if (auto* folder = dynamic_cast<QTV_TreeGroup*>(node)) add(folder->GetName(), folder);
  return shape;
}

// The rebuild passes over its work when nothing it reads changed: after a
// change of each kind the trees are exactly what the folder and member
// passes make when run outright.
TEST_F(UtilityGroupsTest, EveryKindOfChangeShowsAfterTheNextRebuild) {
  // The changes build on one another and must run in the listed order: "Tail" has to exist before
  // it is deleted, the material before it is removed, and `body` is deleted last because earlier
  // steps use it.
  QTV_TopTreeGroup& materials = QTV_GetMaterialManager()->GetMaterialsGroup();
  QTV_Object* head = AddObject("Head", Triangles(2));
  QTV_Object* body = AddObject("Body", Triangles(2));
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // Shared by two of the changes below through capture by reference: one sets it, a later one
  // deletes the object and resets it.
  QTV_Object* extra = nullptr;
  const std::vector<Change> changes = {
      {"an object added", [&] { extra = AddObject("Tail", Triangles(1)); }},
      {"an object renamed", [&] { head->SetName("Skull"); }},
      {"an object deleted", [&] { delete extra; extra = nullptr; }},
      {"a material added", [&] {
         auto* material = new QTV_Material();
         material->SetName("Skin");
         body->GetMesh()->GetMaterialContainer().AppendMaterial(material);
       }},
      {"a material removed", [&] {
         QTV_MaterialList& list = body->GetMesh()->GetMaterialContainer().GetMaterialList();
         QTV_BaseClass* last = list.GetMembers().back();
         // Taken out of the list before it is deleted, so the mesh never lists a dead material.
         // The last member is the "Skin" added one step earlier.
         list.RemoveMember(last);
         delete last;
       }},
      {"a polygon group added", [&] { AddGroups(head->GetMesh(), {"Ears"}); }},
      {"the polygon groups reordered", [&] {
         QTV_List<QTV_BaseClass*>& groups = head->GetMesh()->GetGroupList().GetMembers();
         // The same groups in the same number, only in another order, so a rebuild that compared
         // counts or an unordered set would miss it.
         std::reverse(groups.begin(), groups.end());
       }},
      {"a polygon group deleted", [&] {
         // After the reversal index 0 is "Ears", so "default" is the group that remains.
         Group(head->GetMesh(), 0)->SetHighlighted(true);
         utility_->DeleteGroups();
       }},
      {"a folder added by hand", [&] { materials.AddChild(new QTV_TreeGroup()); }},
      {"a folder renamed by hand", [&] {
         dynamic_cast<QTV_TreeGroup*>(utility_->groupsTree.GetFirstChild())->SetName("%s", "Mine");
       }},
      {"a member taken out of a folder", [&] {
         // The folder itself stays and keeps its name; only its contents differ from what the last
         // rebuild left.
         auto* folder = dynamic_cast<QTV_TreeGroup*>(utility_->groupsTree.GetFirstChild());
         folder->RemoveMember(folder->GetMembers().front());
       }},
      {"a member put into the root", [&] { materials.AddMember(Group(head->GetMesh(), 0)); }},
      {"a folder deleted by hand", [&] {
         QTV_TreeNode* folder = materials.GetFirstChild();
         dynamic_cast<QTV_TreeGroup*>(folder)->Detach();
         // The listed items belong to the mesh, so the folder is emptied before it is deleted and
         // cannot take them with it.
         QTV_TreeGroup::ClearMembersRecursive(folder);
         delete folder;
       }},
      {"down to one object", [&] { delete body; body = nullptr; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // The first rebuild absorbs what the previous round left behind, the second finds nothing to
    // do. The change is then the only reason for the third to do any work.
    utility_->RebuildObjectGroups();
    utility_->RebuildObjectGroups();  // settled: the next rebuild may pass over its work
    change.apply();
    utility_->RebuildObjectGroups();
    // Recorded before the direct passes below, which write to the same trees.
    const TreeShape groups = ShapeOf(&utility_->groupsTree), materialTree = ShapeOf(&materials);
    // Folders come before members in both trees, because the fill pass puts each member into its
    // object's folder.
    utility_->RebuildObjectFolders(&utility_->groupsTree);
    utility_->FillPolygonGroupTree(&utility_->groupsTree);
    utility_->RebuildObjectFolders(&materials);
    utility_->FillMaterialTree(&materials);
    EXPECT_EQ(groups, ShapeOf(&utility_->groupsTree));
    EXPECT_EQ(materialTree, ShapeOf(&materials));
  }
  // Only "Head", by now named "Skull", is left after the last change.
  EXPECT_EQ(ShapeOf(&utility_->groupsTree).size(), 1u) << "one object: no folders";
}

TEST_F(UtilityGroupsTest, TheTreesNeverDeleteTheGroupsTheyList) {
  QTV_Mesh* mesh = AddObject("Head", Triangles(1))->GetMesh();
  AddObject("Body", Triangles(1));
  utility_->RebuildObjectGroups();
  // Kept outside the tree so that the group itself can be checked after the tree has let go of it.
  QTV_Group2* group = Group(mesh, 0);
  utility_->RebuildObjectFolders(&utility_->groupsTree);  // folders rebuilt: the members were dropped first
  utility_->EmptyGroupTree();
  EXPECT_TRUE(group->IsIntact());
  EXPECT_EQ(GroupNames(mesh), (std::vector<std::string>{"default"}));
}

TEST_F(UtilityGroupsTest, NewFolderGoesIntoThePickedItemsGroup) {
  QTV_ObjectTreeGroup* tree = manager_->GetObjectTree();
  QTV_TreeGroup* folder = AddFolder(tree, "Figures");
  // Both levels start collapsed, so the test shows that a new folder opens the whole chain above
  // it and not just its direct parent.
  folder->SetCollapsed(true);
  tree->SetCollapsed(true);
  QTV_Object* inner = AddObject("Inner", Triangles(1), folder);
  QTV_Object* outer = AddObject("Outer", Triangles(1));

  utility_->AddInspectedItem(inner->GetID());
  utility_->AddInspectedItem(0);            // ignored
  utility_->AddInspectedItem(0x7ffffff0u);  // no such item: ignored
  EXPECT_EQ(utility_->inspectedItemIDs, (std::vector<uint32_t>{inner->GetID()}));
  QTV_TreeGroup* created = utility_->CreateNewFolder(tree);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetParent(), folder);
  EXPECT_EQ(created->GetName(), "New Folder");
  EXPECT_TRUE(created->IsHighlighted());
  EXPECT_FALSE(folder->IsCollapsed());
  EXPECT_FALSE(tree->IsCollapsed());

  // Two picked items: the top group.
  utility_->AddInspectedItem(outer->GetID());
  QTV_TreeGroup* top = utility_->CreateNewFolder(tree);
  // The picked items lie in different groups, one in "Figures" and one in the root, so the new
  // folder goes to the top of the tree.
  EXPECT_EQ(top->GetParent(), tree);
  EXPECT_TRUE(top->IsHighlighted());
  utility_->ClearInspectedItems();
  EXPECT_TRUE(utility_->inspectedItemIDs.empty());
}

TEST_F(UtilityGroupsTest, CountingPickedItemsSkipsThoseThatAreGone) {
  QTV_TreeGroup* folder = AddFolder(manager_->GetObjectTree(), "Figures");
  QTV_Object* gone = AddObject("Gone", Triangles(1));
  QTV_Object* kept = AddObject("Kept", Triangles(1));
  utility_->AddInspectedItem(gone->GetID());
  utility_->AddInspectedItem(folder->GetID());
  utility_->AddInspectedItem(kept->GetID());
  // The item goes but its ID stays in the picked list, so counting has to look up every ID and
  // pass over those without an item.
  delete gone;
  int32_t others = 0, groups = 0, total = 0;
  // Three IDs are picked and two still have an item: one group and one other. The result is the
  // folder, the first picked item that still exists.
  EXPECT_EQ(utility_->CountInspectedItems(others, groups, total), static_cast<QTV_BaseClass*>(folder));
  EXPECT_EQ(others, 1);
  EXPECT_EQ(groups, 1);
  EXPECT_EQ(total, 2);
  // Counting does not prune the list; the ID of the deleted object is still in it.
  EXPECT_EQ(utility_->GetSelectedItemIDs().size(), 3u);

  utility_->ClearInspectedItems();
  // 5 rather than 0, so that counters left untouched can be told from counters reset to zero.
  others = groups = total = 5;
  EXPECT_EQ(utility_->CountInspectedItems(others, groups, total), nullptr);
  EXPECT_EQ(total, 5);  // the counters are left as they were
}

}  // namespace
