// What a save or a template leaves out ("excludeFromSaving" marks), their
// removal, the save flags and the two filters of the material exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "object/QTV_CustomProperties.h"
#include "objects/QTV_Object.h"
#include "selections/QTV_Selection.h"
#include "selections/QTV_SelectionUnion.h"
#include "io/project/project_scene.h"

namespace {

// The mark that MarkItemsForSaving works out anew on each run, as opposed to the tick below, which
// is the user's choice and its input.
constexpr const char* kExclude = "excludeFromSaving";
constexpr const char* kTick = "export/Template/doExport";

// A layer manager with one display group, ticked or not for the template.
class OneDisplayGroup : public QTV_LayerManagerInterface {
 public:
  bool HasDisplayGroupIncludedInSave() override { return ticked; }
  // Static because the factory creates the manager and the tests keep no pointer to it. It
  // therefore outlives a test and is reset in TearDown.
  static inline bool ticked = false;
};

// Builds a project scene whose layer manager answers from one switch. A test sets ticks and save
// flags, lets `io_` mark the items, then reads the marks with the helpers below.
class ExportMarkingTest : public ProjectScene {
 protected:
  ExportMarkingTest() : ProjectScene("export_marking") {}
  void RegisterManagers() override {
    ProjectScene::RegisterManagers();
    // The lambda captures nothing, so it converts to a plain function pointer. The assignment
    // fills the registry's slot and its value is the pointer returned.
    QTV_Managers::SetFactory(QTV_Managers::eLayer,
                             [](QTV_Managers& r) -> QTV_Manager* { return r.layerManager = new OneDisplayGroup; });
  }
  void TearDown() override {
    ProjectScene::TearDown();
    // The factory is set on the class, so it would stay for later tests. It is removed after the
    // base class has taken the scene down.
    QTV_Managers::SetFactory(QTV_Managers::eLayer, nullptr);
    OneDisplayGroup::ticked = false;
  }
  static bool Excluded(QTV_BaseClass* item) { return item->GetCustomPropertyBool(kExclude); }
  // Returns the flags of the mark, or -1 when the item has none. Excluded() alone can't tell a
  // mark set to false from a missing one.
  static int32_t ExcludeFlags(QTV_BaseClass* item) {
    // Held until the function returns, because `mark` points into the item's own properties.
    ThreadLockerGuard lock(&item->GetPropertyLock());
    const QTV_CustomProperty* mark = item->FindCustomProperty(kExclude);
    return mark ? mark->Flags : -1;
  }
  void TemplateFlags(bool maps, bool morphs, bool selections, bool displayGroups) {
    // Clears the choices of the previous case first; the lines below then set the template flag
    // and the four kinds under test.
    io_->ClearSaveFlags();
    io_->SetCustomPropertyBool("OUTPUTTING_TEMPLATE", true);
    io_->SetCustomPropertyBool("OUTPUT_MAPS", maps);
    io_->SetCustomPropertyBool("OUTPUT_MORPHS", morphs);
    io_->SetCustomPropertyBool("OUTPUT_SELECTIONS", selections);
    io_->SetCustomPropertyBool("OUTPUT_DISPLAY_GROUPS", displayGroups);
  }
};

TEST_F(ExportMarkingTest, OrdinarySaveIncludesEverythingAgain) {
  QTV_Object* quad = ImportQuad();
  ASSERT_NE(quad, nullptr);
  QTV_MaterialMapSource* map = AddMap("face.png");
  ASSERT_NE(map, nullptr);
  // What a template export left out, and an item the user unticked.
  quad->SetCustomPropertyBool(kExclude, true, CustomPropertyFlag_Temporary);
  map->SetCustomPropertyBool(kTick, false);

  // With the save flags cleared this is no template, so the ticks don't count: the unticked map is
  // included like everything else.
  io_->ClearSaveFlags();
  io_->MarkItemsForSaving();
  std::vector<QTV_BaseClass*> all;
  QTV_BaseClassA::CollectAllObjects(all);
  for (QTV_BaseClass* item : all) {
    EXPECT_FALSE(Excluded(item)) << item->GetName();
    // The mark is set to false, not removed, and it stays temporary. ClearTemporaryProperties
    // relies on that to take it away afterwards.
    EXPECT_EQ(ExcludeFlags(item), CustomPropertyFlag_Temporary) << item->GetName();
  }
  io_->ClearTemporaryProperties();
  QTV_BaseClassA::CollectAllObjects(all);
  for (QTV_BaseClass* item : all) EXPECT_FALSE(item->HasCustomProperty(kExclude)) << item->GetName();
  EXPECT_FALSE(map->GetCustomPropertyBool(kTick)) << "the user's tick is no temporary mark";
}

TEST_F(ExportMarkingTest, UntickedObjectComesBackWithTickedContents) {
  QTV_Object* quad = ImportQuad();
  ASSERT_NE(quad, nullptr);
  QTV_Mesh* mesh = quad->GetMesh();
  QTV_Morph* morph = mesh->CreateMorph(mesh->GetMorphGroup());
  ASSERT_NE(morph, nullptr);
  auto* selection = new QTV_Selection(mesh->GetVertexCount(), static_cast<int32_t>(static_cast<QTV_MeshRoot*>(mesh)->GetID()));
  dynamic_cast<QTV_TreeGroup*>(mesh->GetSelectionGroup())->AddMember(selection);
  QTV_MaterialMapSource* map = AddMap("face.png");
  ASSERT_NE(map, nullptr);
  // The binding ties the map to the mesh; through it the map counts among the object's contents.
  ASSERT_NE(QTV_GetMapManager()->CreateMapBinding(mesh, map), nullptr);

  struct Case {
    const char* what;
    bool mapTicked, morphTicked, selectionTicked, groupTicked;  // the contents
    bool maps, morphs, selections, groups;                      // chosen for the template
    bool included;
  };
  // A ticked item brings the object back only if its own kind is chosen. In the third row maps,
  // selections and groups are chosen, but the ticked item is a morph, so the object stays out.
  const Case cases[] = {
      {"nothing ticked", false, false, false, false, true, true, true, true, false},
      {"morph ticked, morphs chosen", false, true, false, false, false, true, false, false, true},
      {"morph ticked, morphs not chosen", false, true, false, false, true, false, true, true, false},
      {"map ticked, maps chosen", true, false, false, false, true, false, false, false, true},
      {"map ticked, maps not chosen", true, false, false, false, false, true, true, true, false},
      {"selection ticked, selections chosen", false, false, true, false, false, false, true, false, true},
      {"selection ticked, selections not chosen", false, false, true, false, true, true, false, true, false},
      {"any display group ticked, groups chosen", false, false, false, true, false, false, false, true, true},
      {"display group ticked, groups not chosen", false, false, false, true, true, true, true, false, false},
  };
  quad->SetCustomPropertyBool(kTick, false);  // the user unticked the object
  for (const Case& c : cases) {
    map->SetCustomPropertyBool(kTick, c.mapTicked);
    morph->SetCustomPropertyBool(kTick, c.morphTicked);
    selection->SetCustomPropertyBool(kTick, c.selectionTicked);
    OneDisplayGroup::ticked = c.groupTicked;
    TemplateFlags(c.maps, c.morphs, c.selections, c.groups);
    io_->MarkItemsForSaving();
    EXPECT_EQ(Excluded(quad), !c.included) << c.what;
    EXPECT_EQ(ExcludeFlags(quad), CustomPropertyFlag_Temporary) << c.what;
    // Morphs and maps follow their own tick alone. A ticked morph is not excluded even where
    // morphs aren't chosen; the choice matters here for the object.
    EXPECT_EQ(Excluded(morph), !c.morphTicked) << c.what;
    EXPECT_EQ(Excluded(map), !c.mapTicked) << c.what;
    // Removes the marks, so that the next case can't pass on a result left over from this one.
    io_->ClearTemporaryProperties();
    EXPECT_FALSE(quad->HasCustomProperty(kExclude)) << c.what;
  }

  // A ticked object is written whatever its contents; an item without a tick
  // of its own (a morph) and none among the defaults is left out.
  quad->SetCustomPropertyBool(kTick, true);
  morph->RemoveCustomProperty(kTick);
  TemplateFlags(true, true, true, true);
  io_->MarkItemsForSaving();
  EXPECT_FALSE(Excluded(quad));
  EXPECT_TRUE(Excluded(morph));
  io_->ClearTemporaryProperties();
}

TEST_F(ExportMarkingTest, ClearSaveFlagsClearsTheSixteenAndNothingElse) {
  const char* flags[] = {
      "OUTPUTTING_TEMPLATE", "OUTPUT_OBJECTS", "OUTPUT_OBJECTS_FORCE_REFERENCE", "OUTPUT_OBJECTS_REFERENCE",
      "OUTPUT_MATERIALS", "OUTPUT_MAPS", "OUTPUT_MAP_LAYERS", "OUTPUT_MORPHS", "OUTPUT_SELECTIONS", "OUTPUT_GROUPS",
      "OUTPUT_DISPLAY_GROUPS", "OUTPUT_PRESETS_TOOLS", "OUTPUT_PRESETS_BRUSH_TILE", "OUTPUT_PRESETS_VIEWPORTS",
      "OUTPUT_VIEWPORTS", "OUTPUT_GENERAL_PROJECT",
  };
  QTV_IOManager io;
  // The one flag that exists beforehand, and with the Saved flag on it. Clearing must turn its
  // value to false and leave its property flags alone.
  io.SetCustomPropertyBool("OUTPUT_MAPS", true, CustomPropertyFlag_Saved);
  // Has a similar name but isn't among the sixteen, so it must still be true at the end.
  io.SetCustomPropertyBool("OUTPUT_ALL_TOOL_SETTINGS", true);
  io.ClearSaveFlags();
  ThreadLockerGuard lock(&io.GetPropertyLock());
  for (const char* flag : flags) {
    const QTV_CustomProperty* p = io.FindCustomProperty(flag);
    // Fifteen of the flags were not set on this new manager, so finding them shows that clearing
    // creates the missing ones, as false and with flags 0.
    ASSERT_NE(p, nullptr) << flag;
    EXPECT_EQ(p->Type, CustomPropertyType_Bool) << flag;
    EXPECT_FALSE(p->BoolValue) << flag;
    EXPECT_EQ(p->Flags, std::string(flag) == "OUTPUT_MAPS" ? CustomPropertyFlag_Saved : 0) << flag;
  }
  EXPECT_TRUE(io.FindCustomProperty("OUTPUT_ALL_TOOL_SETTINGS")->BoolValue);
}

TEST_F(ExportMarkingTest, MaterialExportFilters) {
  QTV_Object* quad = ImportQuad();
  ASSERT_NE(quad, nullptr);
  QTV_MaterialMapSource* tagged = AddMap("tagged.png");
  QTV_MaterialMapSource* plain = AddMap("plain.png");
  ASSERT_TRUE(tagged && plain);
  tagged->SetCustomPropertyBool("utility/tagItem", true);
  QTV_Mesh* mesh = quad->GetMesh();
  QTV_MaterialMapBinding* toTagged = QTV_GetMapManager()->CreateMapBinding(mesh, tagged);
  QTV_MaterialMapBinding* toPlain = QTV_GetMapManager()->CreateMapBinding(mesh, plain);
  ASSERT_TRUE(toTagged && toPlain);
  // A binding that was given no map. It passes when every map counts, but has no map that could
  // carry the tag when only tagged ones do.
  QTV_MaterialMapBinding unbound;

  struct Case {
    QTV_MaterialMapBinding* binding;
    bool taggedOnly, included;
    const char* what;
  };
  const Case cases[] = {
      {nullptr, false, false, "no binding"},           {toPlain, false, true, "every map counts"},
      {&unbound, false, true, "every binding counts"}, {toTagged, true, true, "a tagged map"},
      {toPlain, true, false, "an untagged map"},       {&unbound, true, false, "a binding without a map"},
  };
  for (const Case& c : cases) {
    io_->SetCustomPropertyBool("export/VK/exportTaggedMapsOnly", c.taggedOnly);
    EXPECT_EQ(io_->IsMapIncludedInExport(c.binding), c.included) << c.what;
  }

  // The default (true) holds for a channel without a flag of its own.
  io_->SetDefaultExportProperties();
  QTV_MaterialChannel fresh("Color"), unticked("Bump");
  // The channel's own false takes precedence over the default of true. The result is then null,
  // whereas an exported channel comes back as the same pointer.
  unticked.SetCustomPropertyBool("export/Mat/doExport", false);
  EXPECT_EQ(io_->GetChannelIfExported(&fresh), &fresh);
  EXPECT_EQ(io_->GetChannelIfExported(&unticked), nullptr);
  EXPECT_EQ(io_->GetChannelIfExported(nullptr), nullptr);
}

}  // namespace
