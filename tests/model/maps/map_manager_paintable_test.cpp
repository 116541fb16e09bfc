/*
 * Checks which map channels may be painted, given the paint switches, the channel the viewport
 * shows and whether the current tool depends on the viewport. The fixture binds four maps to one
 * material of a quad. Each test scripts those inputs first, then asks the map manager about single
 * bindings or lets it mark the paintable ones, because the answer depends on the inputs at the
 * time of the call.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/maps/map_manager_scene.h"

namespace {

const char* const kSwitchNames[] = {"Current", "Color", "Bump", "Transparency", "Displacement", "Ambient", "Specular"};

class MapPaintableTest : public MapManagerScene {
 protected:
  void SetUp() override {
    MapManagerScene::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this test the code
    // below would go on with managers that may be null.
    if (HasFatalFailure()) return;
    object_ = AddObject("quad", Quad());
    material_ = AddMaterial(object_, "skin");
    for (const char* channel : {"Color", "Bump", "Glossy", "Specular"})
      bindings_[channel] = Bind(object_, material_, NewMap((std::string(channel) + ".png").c_str()), channel);
  }
  // Only the named switches on.
  void SetSwitches(const std::set<std::string>& on) {
    // The position in kSwitchNames is the enum value, so the names must keep the enum's order. All
    // seven switches are written, which also turns off those left on by the case before.
    for (int i = 0; i < 7; ++i) tools_->SetPaintChannel(static_cast<QTV_PaintChannel>(i), on.count(kSwitchNames[i]) > 0);
  }
  std::set<std::string> Painted() {
    std::set<std::string> painted;
    for (auto& [channel, binding] : bindings_)
      if (maps_->IsMapPaintable(binding, object_->GetMesh(), TestViewport(0))) painted.insert(channel);
    return painted;
  }
  static void ForgetReports() {
    QTV_OS::PrintHint("%s", "");
    // Replaced after the hint, so that whatever that call records is dropped as well.
    log_ = LineReportLog();
  }

  QTV_Object* object_ = nullptr;
  QTV_Material* material_ = nullptr;
  std::map<std::string, QTV_MaterialMapBinding*> bindings_;
};

TEST_F(MapPaintableTest, ChannelsFollowTheSwitchesTheViewportAndTheBrush) {
  struct Case {
    const char* name;
    bool viewportDependent;
    std::set<std::string> switches;
    const char* shown;
    std::set<std::string> painted;
    std::vector<std::string> warned;  // the channel names of warning 463
  };
  const Case cases[] = {
      {"Current paints the shown channel and the switched ones", false, {"Current", "Color"}, "Bump", {"Bump", "Color"}, {}},
      {"without Current only the switched ones", false, {"Color"}, "Bump", {"Color"}, {}},
      {"Glossy through Current", false, {"Current"}, "Glossy", {"Glossy"}, {}},
      {"Glossy has no switch", false, {"Color", "Bump", "Specular"}, "Glossy", {"Bump", "Color", "Specular"}, {}},
      {"viewport shows no channel", false, {"Current"}, nullptr, {}, {}},
      {"blur on the shown switched channel", true, {"Color"}, "Color", {"Color"}, {}},
      {"blur on another channel paints nothing", true, {"Color"}, "Bump", {}, {"Color"}},
      {"blur with Current paints only the shown one", true, {"Current", "Color", "Specular"}, "Bump", {"Bump"},
       {"Color", "Specular"}},
  };
  for (const Case& c : cases) {
    tools_->viewportDependent = c.viewportDependent;
    SetSwitches(c.switches);
    Viewports().shownChannel = c.shown;
    ForgetReports();
    EXPECT_EQ(Painted(), c.painted) << c.name;
    // Compared as sets: neither the order of the warnings nor a repeated one matters, but an
    // unexpected text fails the case.
    std::set<std::string> expected;
    for (const std::string& channel : c.warned)
      expected.insert("Cannot paint on the \"" + channel +
                      "\" channel since the touch-up \"Type\" of this brush depends on the contents of the current "
                      "viewport.");
    const std::vector<std::string> warnings = Warnings();
    EXPECT_EQ(std::set<std::string>(warnings.begin(), warnings.end()), expected) << c.name;
  }
}

TEST_F(MapPaintableTest, UnusedBindingsAndMeshesWithoutMaterialsAreNotPainted) {
  SetSwitches({"Current", "Color"});
  Viewports().shownChannel = "Color";
  QTV_MaterialMapSource* loose = NewMap("Loose.png");
  // The binding is on the mesh, but no channel of its material refers to it. Color is switched on
  // and shown, so only the missing use can make the answer false.
  QTV_MaterialMapBinding* unused = maps_->FindMapBinding(object_->GetMesh(), loose, true);
  EXPECT_FALSE(maps_->IsMapPaintable(unused, object_->GetMesh(), TestViewport(0)));
  // No material is added here, so there is no channel through which the binding could be used.
  QTV_Object* bare = AddObject("bare", Quad(1.0f));
  QTV_MaterialMapBinding* bareBinding = maps_->FindMapBinding(bare->GetMesh(), loose, true);
  EXPECT_FALSE(maps_->IsMapPaintable(bareBinding, bare->GetMesh(), TestViewport(0)));
  EXPECT_FALSE(maps_->IsMapPaintable(nullptr, object_->GetMesh(), TestViewport(0)));
  EXPECT_FALSE(maps_->IsMapPaintable(bindings_["Color"], nullptr, TestViewport(0)));
}

TEST_F(MapPaintableTest, MarkingSetsExactlyThePaintedBindingsAndTheirMaps) {
  QTV_MaterialMapSource* idle = NewMap("Idle.png");
  // Both marks are set beforehand on maps that must not be painted, so the test also shows that
  // marking clears old marks, even on a map without a binding.
  idle->SetPaintTarget(true);
  bindings_["Bump"]->paintable = true;
  SetSwitches({"Color"});
  Viewports().shownChannel = "Bump";
  maps_->MarkMapsForPainting(TestViewport(0));
  for (auto& [channel, binding] : bindings_) {
    EXPECT_EQ(binding->paintable, channel == "Color") << channel;
    EXPECT_EQ(binding->ResolveMapSource()->IsPaintTarget(), channel == "Color") << channel;
  }
  EXPECT_FALSE(idle->IsPaintTarget());
}

}  // namespace
