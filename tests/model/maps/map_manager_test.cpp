/*
 * Tests the map manager's upkeep of the map tree, the image layers, and the bindings that join a
 * mesh's material channels to map sources. The tests build a small scene through the fixture's
 * helpers, call the manager, and read the result back from the tree, the mesh's material container
 * or the posted events. Map sources sit in the tree, whereas bindings sit in each mesh's container
 * and resolve to a source, so several tests check both ends. The last test covers paging out
 * pixels, where a source and its layer copies count as one family.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "events/QTV_EventIds.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "model/maps/map_manager_scene.h"
#include "qtv_error_text.h"

namespace {

using MapManagerTest = MapManagerScene;

TEST_F(MapManagerTest, TreesAreNamedAndLockedAgainstRenaming) {
  QTV_TreeGroup* tree = maps_->GetMapTree();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetName(), "Image Maps");
  EXPECT_TRUE(tree->GetCustomPropertyBool("manager/noRename"));
  QTV_LayerGroup* layers = maps_->GetImageLayerGroup();
  ASSERT_NE(layers, nullptr);
  EXPECT_EQ(layers->GetName(), "Image Map Layers");
  EXPECT_TRUE(layers->GetCustomPropertyBool("manager/noRename"));
  EXPECT_TRUE(layers->GetCustomPropertyBool("DISPLAY_REVERSED"));
  // Lower code reaches the same trees through the interface.
  EXPECT_EQ(QTV_MapManagerInterface::Get().GetMapTree(), tree);
  EXPECT_EQ(QTV_MapManagerInterface::Get().GetImageLayerGroup(), layers);
}

TEST_F(MapManagerTest, NewMapSourcesAreWhiteSquaresListedInCreationOrder) {
  QTV_MaterialMapSource* first = maps_->CreateMapSource();
  QTV_MaterialMapSource* second = maps_->CreateMapSource();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Creating a source also lists it at the end of the top group; nothing here adds it by hand.
  EXPECT_EQ(TopMembers(), (std::vector<QTV_BaseClass*>{first, second}));
  for (QTV_MaterialMapSource* source : {first, second}) {
    EXPECT_EQ(source->GetName(), "New Map.PNG");
    EXPECT_EQ(source->GetWidth(), 2048);
    EXPECT_EQ(source->GetHeight(), 2048);
    EXPECT_EQ(source->GetBytesPerPixel(), 3);
    EXPECT_FALSE(source->IsLayerData());
    EXPECT_EQ(source->GetMapFileName(), "");
    EXPECT_EQ(source->GetLayerGroup(), maps_->GetImageLayerGroup());
    // The tile grid is 64 x 64 whatever the map's size, so 4096 means that the whole of a new map
    // still waits to be composited.
    EXPECT_EQ(source->GetPendingTileCount(), 4096);
    const uint8_t* pixels = source->GetPixels();
    ASSERT_NE(pixels, nullptr);
    // Looks at each byte of the 2048 x 2048 x 3 = 12,582,912, so one stray byte anywhere fails.
    EXPECT_TRUE(std::all_of(pixels, pixels + source->GetByteCount(), [](uint8_t b) { return b == 255; }));
  }
}

TEST_F(MapManagerTest, CreateNewImageMapRefusesANameInUse) {
  QTV_MaterialMapSource* skin = maps_->CreateNewImageMap("Skin.png", 64, 32);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->GetName(), "Skin.png");
  EXPECT_EQ(skin->GetWidth(), 64);
  EXPECT_EQ(skin->GetHeight(), 32);
  EXPECT_NE(skin->GetPagingID(), 0u) << "the new map's pixels are paged out";
  EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>{eEventUpdateInterface});
  // Its pixels come back filled with its default colour.
  const uint8_t* pixels = skin->GetPixels();
  ASSERT_NE(pixels, nullptr);
  EXPECT_TRUE(std::all_of(pixels, pixels + skin->GetByteCount(), [](uint8_t b) { return b == 255; }));

  QTV_MaterialMapSource* face = maps_->CreateNewImageMap("Face.png", 8, 8);
  ASSERT_NE(face, nullptr);
  // The new map is the only highlighted item.
  EXPECT_TRUE(face->IsHighlighted());
  EXPECT_FALSE(skin->IsHighlighted());
  // Counts highlighted nodes over the whole tree; together with the two checks above it leaves no
  // room for another highlighted item.
  EXPECT_EQ(QTV_TreeGroup::CountNodes(maps_->GetMapTree(), true, true), 1u);

  const std::vector<QTV_BaseClass*> before = TopMembers();
  // Drops the events the two successful creations posted, so that the last check of this test sees
  // only what the refused call posts.
  PumpEvents({});
  // Differs from Skin.png in case alone. A refusal must leave the tree, the highlight and the
  // event queue as they were, and show one message box.
  EXPECT_EQ(maps_->CreateNewImageMap("skin.PNG", 8, 8), nullptr);
  EXPECT_EQ(TopMembers(), before);
  EXPECT_TRUE(face->IsHighlighted());
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, "The name \"skin.PNG\" is already in use. Please choose a unique name.");
  EXPECT_TRUE(PumpEvents({eEventUpdateInterface}).empty());
}

TEST_F(MapManagerTest, NamesAreCheckedAgainstEveryMapOfTheTree) {
  QTV_MaterialMapSource* skin = NewMap("Skin.png");
  auto* folder = new QTV_TreeGroup;
  maps_->GetMapTree()->AddChild(folder);
  folder->AddMember(skin);
  // NewMap had listed the map in the top group too. With that list emptied, the map can be found
  // only by descending into the folder.
  maps_->GetMapTree()->GetMembers().clear();
  // Differs from Skin.png in case and in extension, so the refusal shows that neither makes a name
  // unique.
  EXPECT_FALSE(maps_->IsMapNameAvailable("SKIN.tga"));
  EXPECT_TRUE(maps_->IsMapNameAvailable("Other.png"));
}

TEST_F(MapManagerTest, MapListVisitsTheTopGroupBeforeItsFolders) {
  QTV_MaterialMapSource* top = NewMap("Top.png");
  QTV_MaterialMapSource* inner = NewMap("Inner.png");
  QTV_MaterialMapSource* last = NewMap("Last.png");
  auto* folder = new QTV_TreeGroup;
  maps_->GetMapTree()->AddChild(folder);
  // Taken out of the middle of the top list. By creation order the result would be top, inner,
  // last; with the folder visited after the whole top group it is top, last, inner.
  maps_->GetMapTree()->RemoveMember(inner);
  folder->AddMember(inner);
  // The caller owns the returned list, hence the unique_ptr.
  std::unique_ptr<QTV_List<QTV_SafePtr<QTV_MaterialMapSource>>> list(maps_->GetMapListFromObjects());
  std::vector<QTV_MaterialMapSource*> names;
  for (QTV_MaterialMapSource* source : *list) names.push_back(source);
  EXPECT_EQ(names, (std::vector<QTV_MaterialMapSource*>{top, last, inner}));
}

TEST_F(MapManagerTest, BindingsAreFoundOrMadeOncePerMeshAndSource) {
  QTV_Object* object = AddObject("quad", Quad());
  QTV_Mesh* mesh = object->GetMesh();
  QTV_MaterialMapSource* source = NewMap("A.png");
  // With false as the last argument the call only looks up: it returns null and leaves the mesh's
  // binding list empty.
  QTV_MaterialMapBinding* none = maps_->FindMapBinding(mesh, source, false);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(mesh->GetMaterialContainer().GetMapList().size(), 0u);
  QTV_MaterialMapBinding* made = maps_->FindMapBinding(mesh, source, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ResolveMapSource(), source);
  // Asking again with creation allowed gives back the same binding, so the list stays at one
  // entry. Code that holds a binding can rely on there being no second one for the pair.
  EXPECT_EQ(maps_->FindMapBinding(mesh, source, true), made);
  EXPECT_EQ(mesh->GetMaterialContainer().GetMapList().size(), 1u);
  // A missing source or mesh gives null even though creation is allowed; unlike CreateMapBinding
  // below, this call makes no new map for a null source.
  EXPECT_EQ(maps_->FindMapBinding(mesh, nullptr, true), nullptr);
  EXPECT_EQ(maps_->FindMapBinding(nullptr, source, true), nullptr);

  // A binding made without a source brings a new map into the tree.
  const size_t maps = TopMembers().size();
  QTV_MaterialMapBinding* fresh = maps_->CreateMapBinding(mesh, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(TopMembers().size(), maps + 1);
  // The new map is the last top member, as with any other newly created source.
  EXPECT_EQ(fresh->ResolveMapSource(), TopMembers().back());
  EXPECT_EQ(maps_->CreateMapBinding(nullptr, source), nullptr);
}

TEST_F(MapManagerTest, AssigningAMapFindsTheChannelWithoutCase) {
  QTV_Object* object = AddObject("quad", Quad());
  QTV_Material* material = AddMaterial(object, "skin");
  QTV_MaterialMapSource* source = NewMap("A.png");
  maps_->AssignMapToMaterialChannel(object->GetMesh(), source, material, "color");
  QTV_MaterialChannel* color = material->FindChannelByName("Color");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->GetBoundMapSource(), source);
  // Kept to show that neither the second assignment nor the calls with null arguments change this
  // channel's binding.
  const int32_t bound = color->bindingID;

  // AddMaterial points the polygons at the new material, so from here on no polygon uses the first
  // one. Assigning maps to it works all the same.
  QTV_Material* other = AddMaterial(object, "other");
  // An unknown channel name is reported as an error; the manager does not add a channel of that
  // name.
  EXPECT_EQ(ErrorText([&] { maps_->AssignMapToMaterialChannel(object->GetMesh(), source, other, "Shininess"); }),
            "Channel == NULL in AssignMapToMaterialChannel");
  // The same source on another channel shares the mesh's binding.
  maps_->AssignMapToMaterialChannel(object->GetMesh(), source, material, "BUMP");
  EXPECT_EQ(material->FindChannelByName("Bump")->bindingID, bound);
  EXPECT_EQ(object->GetMesh()->GetMaterialContainer().GetMapList().size(), 1u);
  // Null arguments change nothing.
  maps_->AssignMapToMaterialChannel(object->GetMesh(), nullptr, material, "Color");
  maps_->AssignMapToMaterialChannel(object->GetMesh(), source, nullptr, "Color");
  EXPECT_EQ(color->bindingID, bound);
}

TEST_F(MapManagerTest, HairStrandMarksFollowTheMaterials) {
  QTV_Object* object = AddObject("hair", Quad());
  QTV_Material* strands = AddMaterial(object, "strands");
  strands->SetCustomPropertyBool("hair/isStrand", true);
  QTV_MaterialMapSource* used = NewMap("Strands.png");
  QTV_MaterialMapSource* stale = NewMap("Old.png");
  // A mark left on a map that no strand material uses. The update has to work both ways: set the
  // mark on the used map and take it off this one.
  stale->SetCustomPropertyBool("hair/isStrand", true);
  Bind(object, strands, used, "Transparency");
  maps_->UpdateHairStrandMaps();
  EXPECT_TRUE(used->GetCustomPropertyBool("hair/isStrand"));
  EXPECT_FALSE(stale->GetCustomPropertyBool("hair/isStrand"));
}

TEST_F(MapManagerTest, BaseLayerIsTheFirstMarkedOne) {
  EXPECT_EQ(maps_->GetBaseMapLayer(), nullptr);
  auto* plain = new QTV_MapLayer;
  auto* base = new QTV_MapLayer;
  auto* later = new QTV_MapLayer;
  // Two layers carry the mark, and the one added earlier must win. The unmarked layer in front
  // shows that the search does not simply take the first layer.
  base->IsBase = later->IsBase = true;
  for (QTV_MapLayer* layer : {plain, base, later}) maps_->GetImageLayerGroup()->AddMember(layer);
  EXPECT_EQ(maps_->GetBaseMapLayer(), base);
}

TEST_F(MapManagerTest, DeletingAllMapsKeepsFoldersAndDropsTheirBindings) {
  QTV_Object* object = AddObject("quad", Quad());
  QTV_Material* material = AddMaterial(object, "skin");
  QTV_MaterialMapSource* source = NewMap("A.png");
  Bind(object, material, source, "Color");
  auto* folder = new QTV_TreeGroup;
  maps_->GetMapTree()->AddChild(folder);
  maps_->DeleteAllMapSources();
  EXPECT_TRUE(TopMembers().empty());
  // Only the maps go. The empty folder is still the tree's first child.
  EXPECT_EQ(maps_->GetMapTree()->GetFirstChild(), folder);
  EXPECT_TRUE(object->GetMesh()->GetMaterialContainer().GetMapList().empty());
  // The channel itself survives on the material and must resolve to null, not to the deleted map.
  EXPECT_EQ(material->FindChannelByName("Color")->GetBoundMapSource(), nullptr);
}

TEST_F(MapManagerTest, MaterialSetsMatchNothingWhenNoneAreLoaded) {
  QTV_Object* object = AddObject("quad", Quad());
  AddMaterial(object, "Torso");
  AddMaterial(object, "Head");
  EXPECT_FALSE(maps_->ApplyMaterialSetsToMesh(object->GetMesh()));
  EXPECT_FALSE(maps_->ApplyMaterialSetsToMesh(nullptr));
  // A call that applied nothing must not leave the mesh marked as loaded.
  EXPECT_FALSE(object->GetMesh()->GetCustomPropertyBool("MATERIAL_SET_LOADED"));
}

}  // namespace

namespace {

// Memory relief through the manager's slot: a family with a touched member
// (a stroke paints its layer copy) keeps all its pixels, in a folder too;
// untouched families are paged out.
TEST_F(MapManagerTest, MemoryReliefPagesOutOnlyUntouchedFamilies) {
  auto* base = new QTV_MapLayer;
  base->SetName("%s", "Base");
  // Added to the group first, since the layer copy made below belongs to this layer.
  maps_->GetImageLayerGroup()->AddMember(base);

  QTV_MaterialMapSource* painted = NewMap("Painted.png", 8);
  QTV_MaterialMapSource* idle = NewMap("Idle.png", 8);
  auto* folder = new QTV_TreeGroup;
  maps_->GetMapTree()->AddChild(folder);
  QTV_MaterialMapSource* nested = maps_->CreateMapSource();
  // CreateMapSource has just appended the new map to the top group, so popping the last entry
  // removes exactly that one, and the folder becomes its only place in the tree.
  maps_->GetMapTree()->GetMembers().pop_back();
  folder->AddMember(nested);
  nested->SetDimensions(8, 8, 3);

  idle->ClearToColorBytes(1, 2, 3, 255);
  // A copy of the bytes, not the pointer, because the map's own buffer is paged out later.
  const std::vector<uint8_t> idleBytes(idle->GetPixels(), idle->GetPixels() + idle->GetByteCount());
  // Creating and filling the maps touches them, and a touched map is not paged out. Naming the
  // base class calls its own version, which deals with the source's flag alone.
  for (QTV_MaterialMapSource* source : {painted, idle, nested}) source->QTV_ImageMap::ClearTouched();
  // Made after the clearing, so the new copy is the one touched member of its family. The two
  // checks below make sure of this starting point; without it the test would prove nothing.
  QTV_MaterialMapSource* stroke = painted->GetLayerData(base, true);
  ASSERT_NE(stroke, nullptr);
  ASSERT_TRUE(stroke->IsTouched());
  ASSERT_FALSE(painted->QTV_ImageMap::IsTouched());

  QTV_MapManagerInterface::Get().PageOutUntouchedMaps();
  EXPECT_EQ(painted->GetPagingID(), 0u) << "a family is never paged out while a member is touched";
  EXPECT_EQ(stroke->GetPagingID(), 0u);
  EXPECT_NE(idle->GetPagingID(), 0u);
  EXPECT_NE(nested->GetPagingID(), 0u);

  // Once the stroke let go, the family goes too.
  stroke->QTV_ImageMap::ClearTouched();
  // The mask keeps a touched flag of its own. Both it and the copy's flag are cleared before the
  // family counts as untouched.
  stroke->GetMask().ClearTouched();
  QTV_MapManagerInterface::Get().PageOutUntouchedMaps();
  EXPECT_NE(painted->GetPagingID(), 0u);
  EXPECT_NE(stroke->GetPagingID(), 0u);
  // Paged-out pixels come back unchanged.
  const uint8_t* pixels = idle->GetPixels();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + idle->GetByteCount()), idleBytes);
}

}  // namespace
