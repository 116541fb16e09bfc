/*
 * Tests what the manager refreshes after bindings, layers, pixels or map sizes change. A bindings
 * refresh resets each map's overdraw buffer, requests new ones for the bound maps and marks the
 * paintable maps; a layer refresh numbers the layers and picks a current one; a resize changes the
 * highlighted maps, records undo steps and ends in a bindings refresh. Most tests first plant
 * stale values, since a refresh that did nothing would otherwise pass. Posted events are drained
 * before a call whose own events are checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/QTV_EventIds.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_OverdrawBuffer.h"
#include "model/maps/map_manager_scene.h"

namespace {

class MapRefreshTest : public MapManagerScene {
 protected:
  // The pass states are properties of the overdraw buffer. kOverdrawCannotBePainted is different:
  // it sits on the map source itself and is read there.
  static bool Flag(QTV_MaterialMapSource* source, const char* name) {
    return source->GetOverdrawBuffer().GetCustomPropertyBool(name);
  }
  // Appends, so the order of the calls is the order the layers are numbered in.
  QTV_MapLayer* AddLayer(bool base) {
    auto* layer = new QTV_MapLayer;
    layer->IsBase = base;
    maps_->GetImageLayerGroup()->AddMember(layer);
    return layer;
  }
};

TEST_F(MapRefreshTest, EveryBufferIsResetToItsMapAndTheBoundOnesRequested) {
  QTV_Object* object = AddObject("strip", UVStrip(0.0f, 0.5f));
  QTV_Material* material = AddMaterial(object, "skin");
  QTV_MaterialMapSource* bound = NewMap("Bound.png", 16);
  QTV_MaterialMapSource* loose = NewMap("Loose.png", 8);
  Bind(object, material, bound, "Color");
  // Stale states from an earlier pass.
  for (QTV_MaterialMapSource* source : {bound, loose}) {
    // 3 x 3 filled with 255 fits neither the 16 nor the 8 pixel map, so a buffer the refresh
    // skipped would fail on size and on content.
    source->GetOverdrawBuffer().Reset(3, 3, 255);
    source->GetOverdrawBuffer().SetCustomPropertyBool(kOverdrawFullyProcessed, true);
    source->SetCustomPropertyBool(kOverdrawCannotBePainted, true);
  }
  maps_->SetTestForOverlapDefault(false);
  maps_->OnMapBindingsChanged();

  for (QTV_MaterialMapSource* source : {bound, loose}) {
    const std::string name = source->GetName();
    QTV_OverdrawBuffer& buffer = source->GetOverdrawBuffer();
    EXPECT_EQ(buffer.GetWidth(), source->GetWidth()) << name;
    EXPECT_EQ(buffer.GetHeight(), source->GetHeight()) << name;
    EXPECT_EQ(buffer.GetBytesPerPixel(), 1) << name;
    const uint8_t* pixels = buffer.GetPixelsNoWait();
    ASSERT_NE(pixels, nullptr) << name;
    // ASSERT rather than EXPECT, so a bad buffer gives one failure instead of one per byte.
    for (uint64_t i = 0; i < buffer.GetByteCount(); ++i) ASSERT_EQ(pixels[i], 0) << name;
    EXPECT_FALSE(Flag(source, kOverdrawBeingSetUp)) << name;
    EXPECT_FALSE(Flag(source, kOverdrawFullyProcessed)) << name;
    // The loose map is reset like the bound one, but as no mesh uses it nothing is requested for
    // it.
    EXPECT_EQ(Flag(source, kOverdrawRequested), source == bound) << name;
    EXPECT_EQ(Flag(source, kOverdrawMapRendered), source == bound) << name;
    EXPECT_FALSE(source->GetCustomPropertyBool(kOverdrawCannotBePainted)) << name;
  }
  // The refresh copies the default to the mesh. It is tried with false and then true, so a value
  // that merely stayed on the mesh cannot pass both checks.
  EXPECT_FALSE(object->GetMesh()->GetCustomPropertyBool(kOverdrawTestForOverlap));
  maps_->SetTestForOverlapDefault(true);
  maps_->OnMapBindingsChanged();
  EXPECT_TRUE(object->GetMesh()->GetCustomPropertyBool(kOverdrawTestForOverlap));
}

TEST_F(MapRefreshTest, WithTheOverlapTestOffNothingIsRequested) {
  QTV_Object* object = AddObject("strip", UVStrip(0.0f, 0.5f));
  QTV_MaterialMapSource* bound = NewMap("Bound.png");
  Bind(object, AddMaterial(object, "skin"), bound, "Color");
  maps_->SetOverlapTestEnabled(false);
  maps_->OnMapBindingsChanged();
  // Turned back on before the checks: the flags were decided during the refresh, and changing the
  // setting afterwards does not raise them.
  maps_->SetOverlapTestEnabled(true);
  EXPECT_FALSE(Flag(bound, kOverdrawRequested));
  EXPECT_FALSE(Flag(bound, kOverdrawMapRendered));
}

TEST_F(MapRefreshTest, RefreshMarksThePaintedMapsOfTheCurrentViewport) {
  QTV_Object* object = AddObject("strip", UVStrip(0.0f, 0.5f));
  QTV_MaterialMapSource* bound = NewMap("Bound.png");
  QTV_MaterialMapBinding* binding = Bind(object, AddMaterial(object, "skin"), bound, "Color");
  Viewports().shownChannel = "Color";
  maps_->OnMapBindingsChanged();
  EXPECT_FALSE(binding->paintable) << "no current viewport: nothing marked";
  // Marking needs a viewport to tell which channel is shown. The same call now marks both the
  // binding and its map.
  Viewports().current = TestViewport(0);
  maps_->OnMapBindingsChanged();
  EXPECT_TRUE(binding->paintable);
  EXPECT_TRUE(bound->IsPaintTarget());
}

TEST_F(MapRefreshTest, ImageLayersGetTheBaseLayerCurrentAndTheirOrder) {
  struct Case {
    const char* name;
    bool hasBase;
    bool hasCurrent;
  };
  const Case cases[] = {{"no current, a base", true, false}, {"a current", true, true}, {"no base", false, false}};
  for (const Case& c : cases) {
    QTV_LayerGroup* group = maps_->GetImageLayerGroup();
    // The cases share one group, so the layers and the current layer of the case before are
    // removed first.
    group->DeleteChildren();
    QTV_LayerGroup::SetCurrentLayer(group, nullptr);
    QTV_MapLayer* first = AddLayer(false);
    // In the "no base" case this is an ordinary layer, but it keeps its middle place, so the
    // expected numbers are the same in each case.
    QTV_MapLayer* base = AddLayer(c.hasBase);
    QTV_MapLayer* third = AddLayer(false);
    // Equal numbers on purpose: the new ones must come from the place in the group, giving 0, 1,
    // 2, not from sorting the old ones.
    first->OrderNumber = 7;
    third->OrderNumber = 7;
    if (c.hasCurrent) QTV_LayerGroup::SetCurrentLayer(group, third);
    PumpEvents({});
    maps_->OnImageLayersChanged();
    const std::vector<int32_t> posted = PumpEvents({eEventRebuildLayerRows});
    if (c.hasCurrent) {
      // A current layer that is already set is kept, although it is not the base, and no rebuild
      // of the rows is posted.
      EXPECT_EQ(group->CurrentLayerID, static_cast<int32_t>(third->GetID())) << c.name;
      EXPECT_TRUE(posted.empty()) << c.name;
    } else if (c.hasBase) {
      EXPECT_EQ(group->CurrentLayerID, static_cast<int32_t>(base->GetID())) << c.name;
      EXPECT_TRUE(base->Current) << c.name;
      EXPECT_EQ(posted, std::vector<int32_t>{eEventRebuildLayerRows}) << c.name;
    } else {
      // Zero stands for no current layer. Without a base the refresh does not fall back on another
      // layer.
      EXPECT_EQ(group->CurrentLayerID, 0) << c.name;
      EXPECT_TRUE(posted.empty()) << c.name;
    }
    EXPECT_EQ(first->OrderNumber, 0) << c.name;
    EXPECT_EQ(base->OrderNumber, 1) << c.name;
    EXPECT_EQ(third->OrderNumber, 2) << c.name;
  }
}

TEST_F(MapRefreshTest, MapChangesCountAndRedrawTheViewports) {
  QTV_MaterialMapSource* source = NewMap("A.png");
  const int32_t counter = source->GetChangeCounter();
  const int redraws = Viewports().allViewportsChanged;
  // Null is refused without a redraw: after both calls the redraw count has gone up by one, not
  // two.
  EXPECT_FALSE(maps_->OnMapChanged(nullptr));
  EXPECT_TRUE(maps_->OnMapChanged(source));
  EXPECT_EQ(source->GetChangeCounter(), counter + 1);
  EXPECT_EQ(Viewports().allViewportsChanged, redraws + 1);
}

TEST_F(MapRefreshTest, ResizingWithoutHighlightedMapsWarns) {
  NewMap("A.png");
  EXPECT_FALSE(maps_->ResizeHighlightedMaps(32, 32));
  const std::vector<std::string> warnings = Warnings();
  // Must stop the test on failure, because the next line reads the first entry.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Please highlight at least one map in the map manager.");
  // Besides the warning, the user is taken to the maps page.
  EXPECT_EQ(PumpEvents({eEventShowMapsPage}), std::vector<int32_t>{eEventShowMapsPage});
  EXPECT_TRUE(undo_->sources.empty());
}

TEST_F(MapRefreshTest, ResizingReportsTheMapsThatChanged) {
  struct Case {
    const char* name;
    std::vector<int32_t> sides;  // of the highlighted maps
    int32_t target;
    const char* message;  // null: none
    size_t undoSteps;
  };
  // In the first case the 16 and the 8 pixel map change while the 32 pixel one already fits, so
  // the message and the undo steps count 2, not 3.
  const Case cases[] = {
      {"two of three", {16, 32, 8}, 32, "Resized 2 maps to 32x32", 2},
      {"one", {16}, 32, "Resized the map to 32x32", 1},
      {"none needed", {32, 32}, 32, nullptr, 0},
  };
  for (const Case& c : cases) {
    // Maps, undo records and messages would otherwise add up over the cases.
    maps_->DeleteAllMapSources();
    undo_->sources.clear();
    log_ = LineReportLog();
    std::vector<QTV_MaterialMapSource*> sources;
    for (int32_t side : c.sides) {
      sources.push_back(NewMap(("M" + std::to_string(sources.size()) + ".png").c_str(), side));
      sources.back()->SetHighlighted(true);
    }
    QTV_MaterialMapSource* other = NewMap("Other.png", 8);
    // A map that is not highlighted gets a 1 x 1 buffer for its 8 x 8 pixels. Its own size must
    // stay, so the buffer can only grow to 8 through the refresh that follows the resize.
    other->GetOverdrawBuffer().Reset(1, 1, 255);
    PumpEvents({});
    // True also when no map needed a change; false is the answer when nothing is highlighted.
    EXPECT_TRUE(maps_->ResizeHighlightedMaps(c.target, c.target)) << c.name;
    for (QTV_MaterialMapSource* source : sources) {
      EXPECT_EQ(source->GetWidth(), c.target) << c.name;
      EXPECT_EQ(source->GetHeight(), c.target) << c.name;
    }
    EXPECT_EQ(other->GetWidth(), 8) << c.name;
    EXPECT_EQ(undo_->sources.size(), c.undoSteps) << c.name;
    const std::vector<std::string> expected = c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
    EXPECT_EQ(log_.messages, expected) << c.name;
    // The bindings refresh ran: every buffer has its map's size again.
    EXPECT_EQ(other->GetOverdrawBuffer().GetWidth(), 8) << c.name;
    const std::vector<int32_t> posted = PumpEvents({eEventRebuildItemInspector});
    // Posted once per call, whether two maps changed or none.
    EXPECT_EQ(posted, std::vector<int32_t>{eEventRebuildItemInspector}) << c.name;
  }
}

TEST_F(MapRefreshTest, ResizingRecordsTheLayerCopiesToo) {
  QTV_MapLayer* layer = AddLayer(false);
  QTV_MaterialMapSource* source = NewMap("A.png", 16);
  QTV_MaterialMapSource* copy = source->GetLayerData(layer, true);
  ASSERT_NE(copy, nullptr);
  source->SetHighlighted(true);
  EXPECT_TRUE(maps_->ResizeHighlightedMaps(8, 8));
  // The source comes first, then its layer copy. The copy has pixels of its own, so undoing the
  // resize needs a record of it as well.
  EXPECT_EQ(undo_->sources, (std::vector<QTV_MaterialMapSource*>{source, copy}));
}

}  // namespace
