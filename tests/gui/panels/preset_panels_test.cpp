// The preset panels the item panel factory makes for the three preset kinds:
// the heading, the tool line of a single tool preset, and the store options
// greyed by what the current tool can use.
#include <gtest/gtest.h>

#include <memory>

#include "gui/panels/settings_panel_scene.h"
#include "gui/widgets/widget_test_support.h"
#include "menus/QTV_ItemPanelFactory.h"
#include "navigation/QTV_ViewportPresetB.h"
#include "panels/QTV_PresetPanels.h"
#include "presets/QTV_PresetManager.h"
#include "presets/QTV_ToolPreset.h"
#include "tiles/QTV_BrushTilePreset.h"
#include "widgets/QTV_Controls.h"

using namespace QTV::GUI;

namespace {

// Checks the panels that CreateItemPanel returns for tool, brush tile and viewport presets by
// building them in a bare frame and searching their controls by label. Each test creates its items
// through Own, picks a current tool where the options matter, then calls Build and inspects that
// one panel. The stored option flags live in the active preset manager, which the tests write
// directly, so a test sets the flags it depends on before building. Frames go first at the end,
// then the items, then the base scene.
class PresetPanelsTest : public SettingsPanelScene {
 protected:
  void SetUp() override {
    SettingsPanelScene::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the setup would go on over a half-made scene.
    if (HasFatalFailure()) return;
    host_ = std::make_unique<WidgetFrame>(wxSize(330, 460));
    holder_ = host_->host;
    presets_ = QTV_PresetManager::GetActive();
    ASSERT_NE(presets_, nullptr);
  }
  void TearDown() override {
    // The frame goes before the items, so no panel outlives the preset it was built for. After an
    // early return from SetUp, host_ is null and owned_ empty, and both steps do nothing.
    host_.reset();
    for (QTV_BaseClass* item : owned_) delete item;
    SettingsPanelScene::TearDown();
  }
  // The factory's panel for the item, built for `count` inspected items.
  BaseWindowUtilitiesPanel* Build(QTV_BaseClass* item, int count) {
    BaseWindowUtilitiesPanel* panel = CreateItemPanel(item, holder_);
    if (!panel) return nullptr;
    panel->SetSize(330, 460);
    // The count has to be in place before BuildForItem and Refresh, since the heading and the tool
    // line depend on it.
    panel->inspectedCount = count;
    panel->BuildForItem(item);
    panel->Refresh();
    return panel;
  }
  template <class T>
  T* Own(T* item, const char* name) {
    // The name is passed as an argument to "%s", so a percent sign in it stays plain text.
    item->SetName("%s", name);
    owned_.push_back(item);
    return item;
  }
  QTV_ToolPreset* ToolPreset(const char* name, const char* toolName) {
    auto* preset = Own(new QTV_ToolPreset, name);
    preset->toolName = toolName;
    return preset;
  }

  std::unique_ptr<WidgetFrame> host_;
  wxPanel* holder_ = nullptr;
  QTV_PresetManager* presets_ = nullptr;
  std::vector<QTV_BaseClass*> owned_;
};

// The order matters: enabled[i] and stored[i] in the options test belong to kOptions[i].
const char* const kOptions[] = {"Fade By Angle", "Hidden Surface Removal", "Lock Alpha Mask"};

}  // namespace

TEST_F(PresetPanelsTest, FactoryMakesThePanelOfEachPresetKind) {
  // Build returns null when the factory makes no panel, and a dynamic_cast of null is null, so a
  // missing panel fails here just as one of the wrong type does.
  EXPECT_NE(dynamic_cast<ToolPresetPanel*>(Build(ToolPreset("Soft", "Smooth"), 1)), nullptr);
  EXPECT_NE(dynamic_cast<BrushTilePresetPanel*>(Build(Own(new QTV_BrushTilePreset, "Tiles"), 1)), nullptr);
  EXPECT_NE(dynamic_cast<ViewportPresetPanel*>(Build(Own(new QTV_ViewportPresetB, "Views"), 1)), nullptr);
}

TEST_F(PresetPanelsTest, BrushTileAndViewportPresetsShowOnlyTheHeadingAndALine) {
  for (QTV_BaseClass* item : std::vector<QTV_BaseClass*>{Own(new QTV_BrushTilePreset, "Tiles"),
                                                         Own(new QTV_ViewportPresetB, "Views")}) {
    SCOPED_TRACE(item->GetName());
    BaseWindowUtilitiesPanel* panel = Build(item, 1);
    ASSERT_NE(panel, nullptr);
    const std::vector<wxWindow*> children = ShownChildren(panel);
    // Fatal, because the next lines index both children.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->GetLabel().utf8_string(), item->GetName());
    EXPECT_NE(dynamic_cast<wxStaticLine*>(children[1]), nullptr);
  }
}

TEST_F(PresetPanelsTest, OneToolPresetNamesItsToolAndTwoShowTheMultipleHeading) {
  QTV_ToolPreset* preset = ToolPreset("Soft", "Smooth");
  BaseWindowUtilitiesPanel* single = Build(preset, 1);
  EXPECT_NE(FindLabel(single, "Soft"), nullptr);
  EXPECT_NE(FindLabel(single, "Tool: Smooth"), nullptr);
  EXPECT_NE(FindLabel(single, "Addition options to store"), nullptr);

  // The same preset is built again with only the count changed. The first panel still exists, but
  // the search starts below `two`, so its "Tool: Smooth" line cannot be found by mistake.
  BaseWindowUtilitiesPanel* two = Build(preset, 2);
  EXPECT_NE(FindLabel(two, "Soft ( Multiple Selected )"), nullptr);
  EXPECT_EQ(FindLabel(two, "Tool: Smooth"), nullptr);
  for (const char* option : kOptions) EXPECT_NE(FindCheckBox(two, option), nullptr) << option;
}

// Each option is enabled only when the current tool can use its setting, and
// always shows the stored value.
TEST_F(PresetPanelsTest, OptionsFollowWhatTheCurrentToolCanUse) {
  // The stored pattern true, false, true equals none of the enabled rows below, so a box that took
  // its value from its enabled state would fail in every case.
  presets_->storeFadeByAngle = true;
  presets_->storeHiddenSurfaceRemoval = false;
  presets_->storeLockAlpha = true;
  const struct {
    uint32_t flags;
    bool paintBrush;
    bool enabled[3];
  } cases[] = {
      {0, false, {false, false, false}},
      {QTV_Tool::kFadeByAngle, false, {true, false, false}},
      {QTV_Tool::kHiddenSurfaceRemoval, false, {false, true, false}},
      {QTV_Tool::kFadeByAngle | QTV_Tool::kHiddenSurfaceRemoval, true, {true, true, true}},
  };
  QTV_ToolPreset* preset = ToolPreset("Soft", "Smooth");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " paint brush " << c.paintBrush);
    // The tool has no rows of its own. Its paintBrush member is set after it becomes current but
    // before Build, so the panel is built with both the flags and the brush kind of this case.
    RowTool* tool = UseRowTool(nullptr, c.flags);
    tool->paintBrush = c.paintBrush;
    BaseWindowUtilitiesPanel* panel = Build(preset, 1);
    const bool stored[3] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
      CheckBox* box = FindCheckBox(panel, kOptions[i]);
      ASSERT_NE(box, nullptr) << kOptions[i];
      EXPECT_EQ(box->IsEnabled(), c.enabled[i]) << kOptions[i];
      EXPECT_EQ(box->GetValue(), stored[i]) << kOptions[i];
    }
  }
}

TEST_F(PresetPanelsTest, ADeformerShowsLockAlphaGreyedWithItsStoredValue) {
  // Takes the first deformation tool that is not a paint brush, a tool of the program itself
  // rather than a RowTool.
  QTV_Tool* deformer = FirstTool(tools_->DeformationTools, [](QTV_Tool* t) { return !t->IsPaintBrush(); });
  ASSERT_NE(deformer, nullptr);
  Use(deformer);
  presets_->storeLockAlpha = true;
  CheckBox* lock = FindCheckBox(Build(ToolPreset("Soft", "Smooth"), 1), "Lock Alpha Mask");
  ASSERT_NE(lock, nullptr);
  // Greyed must not mean cleared: the box is disabled yet still shows the stored true.
  EXPECT_FALSE(lock->IsEnabled());
  EXPECT_TRUE(lock->GetValue());
}

TEST_F(PresetPanelsTest, AnOptionBoxStoresItsOptionInThePresetManager) {
  // The flag makes this the option that the current tool can use, so the box is enabled when it is
  // pressed.
  UseRowTool(nullptr, QTV_Tool::kHiddenSurfaceRemoval);
  presets_->storeHiddenSurfaceRemoval = false;
  CheckBox* box = FindCheckBox(Build(ToolPreset("Soft", "Smooth"), 1), "Hidden Surface Removal");
  // Toggle flips the value, so starting from false gives true. If the box is not found, Toggle
  // fails and returns, and the option stays false.
  Toggle(box);
  EXPECT_TRUE(presets_->storeHiddenSurfaceRemoval);
}
