// The utility manager's unique names: the makers of polygon-group,
// display-group and copy names, and the rename checks of every kind of named
// item, over the model's object, morph, map and material managers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_PresetManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/containers/QTV_MeshGroupContainer.h"
#include "model/utilities/utility_scene.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"

namespace {

// Display groups as the layer manager lists them.
class NamedDisplayGroups : public QTV_LayerManagerInterface {
 public:
  // The assignment replaces whatever the caller had in `out`, so names from an earlier call do not
  // pile up.
  void GetDisplayGroupNames(std::vector<QTV_DisplayGroupName>& out) override { out = groups; }
  std::vector<QTV_DisplayGroupName> groups;
};

// The three preset trees, owned here.
class NamedPresetTrees : public QTV_PresetManagerInterface {
 public:
  // Answers null for a kind outside 0 to 2 instead of reading past the array.
  QTV_TopTreeGroup* GetPresetTree(int32_t kind) override { return kind >= 0 && kind < 3 ? &trees[kind] : nullptr; }
  // Index 0 holds the brush tile presets, 1 the viewport presets and 2 the tool presets, as the
  // preset rows of the rename test use them.
  QTV_TopTreeGroup trees[3];
};

class UtilityNamesTest : public UtilitySceneTest {
 protected:
  void RegisterManagers() override {
    UtilitySceneTest::RegisterManagers();
    QTV_RegisterMorphManager();
    QTV_RegisterMapManager();
    // The factory also stores the manager in the registry's layerManager field, so that both ways
    // of reaching it give the same object.
    QTV_Managers::SetFactory(QTV_Managers::eLayer,
                             [](QTV_Managers& r) -> QTV_Manager* { return r.layerManager = new NamedDisplayGroups; });
    QTV_Managers::SetFactory(QTV_Managers::ePreset, [](QTV_Managers&) -> QTV_Manager* { return new NamedPresetTrees; });
  }
  void SetUp() override {
    UtilitySceneTest::SetUp();
    // A fatal assertion leaves only the function it is in. Without this check the lookups below
    // would run on a scene that was not fully set up.
    if (HasFatalFailure()) return;
    // The cast gives null if another layer manager was created, which the assertions below turn
    // into a clear failure.
    layers_ = dynamic_cast<NamedDisplayGroups*>(QTV_Managers::Find(QTV_Managers::eLayer));
    presets_ = dynamic_cast<NamedPresetTrees*>(QTV_Managers::Find(QTV_Managers::ePreset));
    ASSERT_NE(layers_, nullptr);
    ASSERT_NE(presets_, nullptr);
    ASSERT_NE(QTV_GetMorphManager(), nullptr);
    ASSERT_NE(QTV_GetMapManager(), nullptr);
  }
  void TearDown() override {
    for (QTV_BaseClass* item : loose_) delete item;
    UtilitySceneTest::TearDown();
    QTV_Managers::SetFactory(QTV_Managers::eLayer, nullptr);
    QTV_Managers::SetFactory(QTV_Managers::ePreset, nullptr);
  }

  // Returns the item with its own type, so that creating, naming and adding it fit into one
  // expression.
  template <class T>
  static T* Named(T* item, const char* name) {
    item->SetName("%s", name);
    return item;
  }
  // The fixture deletes these in TearDown, so an item made here must not also be put into a
  // container that deletes its members.
  QTV_BaseClass* Loose(const char* name) {
    loose_.push_back(Named(new QTV_BaseClass(), name));
    return loose_.back();
  }
  static QTV_Material* AddMaterial(QTV_Mesh* mesh, const char* name) {
    auto* material = Named(new QTV_Material(), name);
    mesh->GetMaterialContainer().AppendMaterial(material);
    return material;
  }
  static QTV_Group2* AddGroup(QTV_Mesh* mesh, const char* name) {
    auto* group = Named(new QTV_Group2(), name);
    mesh->GetGroupList().AddMember(group);
    return group;
  }

  NamedDisplayGroups* layers_ = nullptr;
  NamedPresetTrees* presets_ = nullptr;
  std::vector<QTV_BaseClass*> loose_;  // items no manager owns
};

// For each kind: the item being renamed ("Mine") and another of its kind
// ("a_b"); a check for a name against the item.
TEST_F(UtilityNamesTest, EveryKindChecksTheNameAsItWillBeStored) {
  QTV_UtilityManagerInterface& utility = QTV_UtilityManagerInterface::Get();
  // The checks below go through the interface; this makes sure they reach the utility manager
  // under test and not the neutral one, which calls every name free.
  ASSERT_EQ(&utility, utility_);
  QTV_Mesh* first = AddObject("Figure", Quad())->GetMesh();
  QTV_Mesh* second = AddObject("Prop", Quad())->GetMesh();
  QTV_MapManager* maps = QTV_GetMapManager();

  using Check = std::function<bool(const char* name, QTV_BaseClass* item)>;
  struct Kind {
    const char* kind;
    std::function<QTV_BaseClass*()> make;  // adds "a_b", answers the item "Mine"
    Check check;
    // False for the presets, whose checks take only a name. They cannot tell which item is being
    // renamed, so its own name counts as taken.
    bool ownNameFree;
  };
  // Makes the row for one preset tree. The three rows differ only in the tree's index and in the
  // member function that checks it.
  auto preset = [&](int32_t tree, bool (QTV_UtilityManagerInterface::*check)(const char*)) {
    return Kind{"preset tree",
                [this, tree] {
                  presets_->trees[tree].AddMember(Named(new QTV_BaseClass(), "a_b"));
                  QTV_BaseClass* mine = Named(new QTV_BaseClass(), "Mine");
                  presets_->trees[tree].AddMember(mine);
                  return mine;
                },
                [&utility, check](const char* name, QTV_BaseClass*) { return (utility.*check)(name); }, false};
  };
  std::vector<Kind> kinds = {
      {"object",
       [&] {
         AddObject("a_b", Quad());
         return AddObject("Mine", Quad());
       },
       [&](const char* n, QTV_BaseClass* i) { return utility.IsObjectNameAvailable(n, i); }, true},
      {"morph",
       [&] {
         QTV_GetMorphManager()->GetUnionTree()->AddMember(Named(new QTV_MorphUnion(), "a_b"));
         QTV_MorphUnion* mine = Named(new QTV_MorphUnion(), "Mine");
         QTV_GetMorphManager()->GetUnionTree()->AddMember(mine);
         return mine;
       },
       [&](const char* n, QTV_BaseClass* i) { return utility.IsMorphNameAvailable(n, i); }, true},
      {"selection",
       [&] {
         // The two selections sit on different meshes, so the clash is found only if the check
         // covers every object.
         Named(AddSelection(first, 0, first->GetVertexCount()), "a_b");
         return Named(AddSelection(second, 0, second->GetVertexCount()), "Mine");
       },
       [&](const char* n, QTV_BaseClass* i) { return utility.IsSelectionNameAvailable(n, i); }, true},
      {"material",
       [&] {
         AddMaterial(first, "a_b");
         QTV_Material* mine = AddMaterial(first, "Mine");
         // The highlight is needed: without it this mesh would be left out of the check and "a_b"
         // would look free.
         mine->SetHighlighted(true);
         return mine;
       },
       [&](const char* n, QTV_BaseClass* i) { return utility.IsMaterialNameAvailable(n, i); }, true},
      {"polygon group",
       [&] {
         AddGroup(first, "a_b");
         QTV_Group2* mine = AddGroup(first, "Mine");
         // Needed for the same reason as for the materials.
         mine->SetHighlighted(true);
         return mine;
       },
       [&](const char* n, QTV_BaseClass* i) { return utility.IsGroupNameAvailable(n, i); }, true},
      {"map layer",
       [&] {
         maps->GetImageLayerGroup()->AddMember(Named(new QTV_MapLayer(), "a_b"));
         QTV_MapLayer* mine = Named(new QTV_MapLayer(), "Mine");
         maps->GetImageLayerGroup()->AddMember(mine);
         return mine;
       },
       [&](const char* n, QTV_BaseClass* i) { return utility.IsMapLayerNameAvailable(n, i); }, true},
      {"display group",
       [&] {
         QTV_BaseClass* other = Loose("a_b");
         QTV_BaseClass* mine = Loose("Mine");
         // The entries carry the IDs of two loose items, which is how the check can tell the entry
         // of the item being renamed from the others.
         layers_->groups = {{other->GetID(), other->GetName()}, {mine->GetID(), mine->GetName()}};
         return mine;
       },
       [&](const char* n, QTV_BaseClass* i) { return utility.IsDisplayGroupNameAvailable(n, i); }, true},
      {"image map",
       [&] {
         maps->CreateMapSource()->SetName("%s", "a_b.png");
         QTV_MaterialMapSource* mine = maps->CreateMapSource();
         mine->SetName("%s", "Mine.png");
         return mine;
       },
       [&](const char* n, QTV_BaseClass* i) {
         // Map names carry an extension, so every tried name gets ".png". "a:b" is checked as
         // "a:b.png" and meets the stored "a_b.png".
         return utility.IsMapNameAvailable((std::string(n) + ".png").c_str(), i, nullptr);
       },
       true},
  };
  kinds.push_back(preset(0, &QTV_UtilityManagerInterface::IsBrushTilePresetNameAvailable));
  kinds.push_back(preset(1, &QTV_UtilityManagerInterface::IsViewportPresetNameAvailable));
  kinds.push_back(preset(2, &QTV_UtilityManagerInterface::IsToolPresetNameAvailable));
  ASSERT_EQ(kinds.size(), 11u);

  // The row number goes into the trace because the three preset rows share one label.
  for (size_t k = 0; k < kinds.size(); ++k) {
    const Kind& kind = kinds[k];
    SCOPED_TRACE(std::string(kind.kind) + " (row " + std::to_string(k) + ")");
    // All rows fill the same scene, so items from earlier rows remain. Each kind is compared with
    // its own kind only, and a row reuses "a_b" and "Mine" without meeting those of another.
    QTV_BaseClass* mine = kind.make();
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(kind.check("a_b", mine)) << "held by another item";
    EXPECT_FALSE(kind.check("A_B", mine)) << "names compare without case";
    EXPECT_FALSE(kind.check("a:b", mine)) << "stored as a_b";
    EXPECT_FALSE(kind.check("a/b", mine)) << "stored as a_b";
    EXPECT_EQ(kind.check("Mine", mine), kind.ownNameFree) << "the item's own name";
    EXPECT_TRUE(kind.check("Free", mine));
  }
}

TEST_F(UtilityNamesTest, ObjectNamesCompareWithoutCase) {
  AddObject("Spot", Quad());
  QTV_Object* other = AddObject("Other", Quad());
  EXPECT_FALSE(utility_->IsObjectNameAvailable("spot", other));
  // "Spot" is only the start of "spots", so this shows that whole names are compared.
  EXPECT_TRUE(utility_->IsObjectNameAvailable("spots", other));
}

// Materials and polygon groups are checked only within the meshes whose
// items of that kind the user has highlighted.
TEST_F(UtilityNamesTest, MaterialsAndGroupsAreCheckedInMeshesWithAHighlight) {
  QTV_Mesh* first = AddObject("Figure", Quad())->GetMesh();
  QTV_Mesh* second = AddObject("Prop", Quad())->GetMesh();
  AddMaterial(first, "Skin");
  AddGroup(first, "Head");
  QTV_Material* material = AddMaterial(second, "Metal");
  QTV_Group2* group = AddGroup(second, "Handle");
  // "Skin" exists in the first mesh, but nothing there is highlighted yet, so that mesh is not
  // searched.
  EXPECT_TRUE(utility_->IsMaterialNameAvailable("Skin", material));
  EXPECT_TRUE(utility_->IsGroupNameAvailable("Head", group));
  // The highlighted item is not the one that clashes. Any highlighted material brings in all the
  // materials of its mesh, and so "Skin" becomes taken.
  AddMaterial(first, "Eyes")->SetHighlighted(true);
  AddGroup(first, "Body")->SetHighlighted(true);
  EXPECT_FALSE(utility_->IsMaterialNameAvailable("Skin", material));
  EXPECT_FALSE(utility_->IsGroupNameAvailable("Head", group));
}

TEST_F(UtilityNamesTest, AnUnknownMapExtensionIsRefusedWithTheSupportedOnes) {
  QTV_String message;
  EXPECT_FALSE(utility_->IsMapNameAvailable("Skin.psd", nullptr, &message));
  const std::string text = message.c_str();
  const std::string tail = "PNG, BMP, JPG, TGA, TIF";
  // Must hold before the next line: with a shorter text the unsigned subtraction would wrap round
  // and substr would throw.
  ASSERT_GE(text.size(), tail.size()) << text;
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_NE(text.find("psd"), std::string::npos) << text;
  // The message is optional; an unknown extension is refused without one too.
  EXPECT_FALSE(utility_->IsMapNameAvailable("Skin.psd", nullptr, nullptr));
  EXPECT_TRUE(utility_->IsMapNameAvailable("Skin.png", nullptr, nullptr));
}

TEST_F(UtilityNamesTest, MakersNumberOnFromTheHighestNumberAfterTheName) {
  // Polygon groups count in the meshes with a selected polygon only.
  QTV_Mesh* mesh = AddObject("Figure", Quad())->GetMesh();
  for (const char* name : {"Head", "Head (2)", "Head (7)"}) AddGroup(mesh, name);
  EXPECT_STREQ(utility_->MakeUniqueGroupName("Head").c_str(), "Head") << "no mesh has a selected polygon";
  SelectAll(mesh);
  // Makes sure the selection reached the polygons; otherwise the next check would fail for a
  // reason that has nothing to do with names.
  ASSERT_GT(mesh->GetHotSelectionContainer().GetSelectedPolygonCount(), 0);
  // One more than the highest number in use, 7 + 1 = 8. The gap between 2 and 7 is not filled.
  EXPECT_STREQ(utility_->MakeUniqueGroupName("Head").c_str(), "Head (8)");
  EXPECT_STREQ(utility_->MakeUniqueGroupName("Hand").c_str(), "Hand");
  // The search ignores case, but the new name keeps the spelling it was given.
  EXPECT_STREQ(utility_->MakeUniqueGroupName("head").c_str(), "head (8)");

  EXPECT_STREQ(utility_->MakeUniqueDisplayGroupName("Head").c_str(), "Head") << "no display groups";
  layers_->groups = {{1, "Head"}, {2, "Head (2)"}, {3, "Head (7)"}};
  EXPECT_STREQ(utility_->MakeUniqueDisplayGroupName("Head").c_str(), "Head (8)");
  // The number in the given name is part of the name here, not a counter to raise. No "Head (2)
  // (n)" exists yet, so counting starts at 1.
  EXPECT_STREQ(utility_->MakeUniqueDisplayGroupName("Head (2)").c_str(), "Head (2) (1)");
  layers_->groups = {{1, "a_b"}};
  EXPECT_STREQ(utility_->MakeUniqueDisplayGroupName("a:b").c_str(), "a_b (1)") << "the name as it will be stored";
}

TEST_F(UtilityNamesTest, CopyNamesDropATrailingGroupAndEndInCopy) {
  // A trailing group in brackets goes whatever it holds, and an existing " Copy" is not doubled.
  // "Copy" and "(x)" are kept whole, since removing the ending would leave no name.
  const struct {
    const char* name;
    const char* copy;
  } cases[] = {
      {"Arm", "Arm Copy"}, {"Arm (2)", "Arm Copy"}, {"Arm (left)", "Arm Copy"}, {"Arm Copy", "Arm Copy"},
      {"Copy", "Copy Copy"}, {"(x)", "(x) Copy"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(utility_->MakeCopyName(c.name, QTV_NameMaker::eNone).c_str(), c.copy) << c.name;

  // Through a maker: the copy name made unique among the items of its kind.
  layers_->groups = {{1, "Arm Copy"}};
  // First "(2)" is dropped and " Copy" added, which gives "Arm Copy". That name is taken, so the
  // maker numbers it.
  EXPECT_STREQ(utility_->MakeCopyName("Arm (2)", QTV_NameMaker::eDisplayGroup).c_str(), "Arm Copy (1)");
  QTV_GetMorphManager()->GetUnionTree()->AddMember(Named(new QTV_MorphUnion(), "Smile Copy"));
  EXPECT_STREQ(utility_->MakeCopyName("Smile", QTV_NameMaker::eMorph).c_str(), "Smile Copy (1)");
  EXPECT_STREQ(utility_->MakeCopyName("Frown", QTV_NameMaker::eMorph).c_str(), "Frown Copy");
}

// Without the utility library every name is free.
TEST(UtilityManagerInterfaceNames, TheNeutralAnswerIsFree) {
  // The interface class itself, with no scene or manager behind it, so these are the answers
  // callers get from its default methods.
  QTV_UtilityManagerInterface neutral;
  EXPECT_TRUE(neutral.IsObjectNameAvailable("Spot", nullptr));
  EXPECT_TRUE(neutral.IsToolPresetNameAvailable("Preset"));
  EXPECT_TRUE(neutral.IsMapNameAvailable("Skin.png", nullptr, nullptr));
  EXPECT_STREQ(neutral.MakeUniqueGroupName("Head").c_str(), "Head");
  EXPECT_STREQ(neutral.MakeUniqueDisplayGroupName("Head").c_str(), "Head");
  QTV_LayerManagerInterface layers;
  // Starts with one entry, so the test shows that the default method empties the list and does not
  // merely leave it alone.
  std::vector<QTV_DisplayGroupName> names = {{1, "x"}};
  layers.GetDisplayGroupNames(names);
  EXPECT_TRUE(names.empty());
}

}  // namespace
