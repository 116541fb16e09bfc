// The object delete command with the model's map manager: the maps offered
// with the deleted objects are those bound to them and to no object that
// stays. A map the user highlighted in the map tree for something else is
// neither counted nor deleted, whether the user is asked or not (the texture
// conversion deletes without asking).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/maps/map_manager_scene.h"

namespace {

using ObjectDeleteMapsTest = MapManagerScene;

TEST_F(ObjectDeleteMapsTest, OnlyMapsOfTheDeletedObjectsAloneAreOfferedAndDeleted) {
  for (bool ask : {true, false}) {
    SCOPED_TRACE(ask ? "asked" : "not asked");
    manager_->RemoveAllObjects();
    maps_->DeleteAllMapSources();

    QTV_Object* doomed = AddObject("doomed", Quad());
    QTV_Object* kept = AddObject("kept", Quad(1));
    QTV_Material* doomedSkin = AddMaterial(doomed, "skin");
    QTV_Material* keptSkin = AddMaterial(kept, "skin");
    QTV_MaterialMapSource* a = NewMap("A.png");  // bound only to the deleted object
    QTV_MaterialMapSource* b = NewMap("B.png");  // bound to it and to the kept one
    QTV_MaterialMapSource* c = NewMap("C.png");  // bound to nothing, highlighted by the user
    Bind(doomed, doomedSkin, a, "Color");
    Bind(doomed, doomedSkin, b, "Bump");
    Bind(kept, keptSkin, b, "Color");
    c->SetHighlighted(true);
    doomed->SetHighlighted(true);

    const size_t boxesBefore = script_.Boxes().size();
    if (ask) script_.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes});
    manager_->DeleteHighlighted(ask);

    const std::vector<QTV_OSScript::Box> all = script_.Boxes();
    const std::vector<QTV_OSScript::Box> boxes(all.begin() + static_cast<long>(boxesBefore), all.end());
    if (ask) {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].text,
                "Would you like to delete the 1 maps associated with this object (and not associated with any other "
                "objects)?");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(manager_->GetObjectCount(), 1);
    EXPECT_TRUE(kept->IsIntact());
    std::vector<QTV_BaseClass*> left = TopMembers();
    ASSERT_EQ(left, (std::vector<QTV_BaseClass*>{b, c}));
    EXPECT_FALSE(b->IsHighlighted());
    EXPECT_FALSE(c->IsHighlighted());
    EXPECT_NE(maps_->FindMapBinding(kept->GetMesh(), b, false), nullptr);
  }
}

TEST_F(ObjectDeleteMapsTest, AHighlightedMapFolderStaysWithItsMaps) {
  QTV_Object* doomed = AddObject("doomed", Quad());
  QTV_MaterialMapSource* a = NewMap("A.png");
  Bind(doomed, AddMaterial(doomed, "skin"), a, "Color");
  auto* folder = new QTV_TreeGroup;
  folder->SetName("%s", "set aside");
  maps_->GetMapTree()->AddChild(folder);
  QTV_MaterialMapSource* inFolder = NewMap("D.png");
  maps_->GetMapTree()->RemoveMember(inFolder);
  folder->AddMember(inFolder);
  folder->SetHighlighted(true);
  doomed->SetHighlighted(true);

  manager_->DeleteHighlighted(false);
  EXPECT_EQ(manager_->GetObjectCount(), 0);
  EXPECT_TRUE(TopMembers().empty());
  ASSERT_EQ(maps_->GetMapTree()->GetFirstChild(), folder);
  EXPECT_FALSE(folder->IsHighlighted());
  EXPECT_EQ(folder->GetMembers().size(), 1u);
}

}  // namespace
