// The quick render's options panel: percentages of the render manager's
// fractions and one box per switch, each writing its own setting.
#include <gtest/gtest.h>

#include "gui/panels/settings_panel_scene.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "panels/QTV_ViewportRenderMenuPanel.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_FloatSpinCtrl.h"

using namespace QTV::GUI;

namespace {

// Builds the quick render options panel over the render manager's settings and checks both
// directions: settings shown in the controls, and controls writing back to the settings.
// Settings() refers to one shared object, so tests assign the values they rely on and do so before
// Build. Spin controls are found through the label on their row, check boxes through their own
// label. Panels are children of holder_ and go with the frame in TearDown, unless a test destroys
// them sooner.
class ViewportRenderMenuPanelTest : public SettingsPanelScene {
 protected:
  void SetUp() override {
    SettingsPanelScene::SetUp();
    if (HasFatalFailure()) return;
    host_ = new wxFrame(nullptr, wxID_ANY, "render", wxPoint(0, 0), wxDefaultSize);
    host_->SetClientSize(450, 500);
    holder_ = new wxPanel(host_, wxID_ANY, wxPoint(0, 0), wxSize(450, 500));
    host_->Show();
  }
  void TearDown() override {
    if (host_) host_->Destroy();
    // The frame's destruction is deferred, so pending events are run before the base scene is torn
    // down.
    PumpPending();
    SettingsPanelScene::TearDown();
  }
  ViewportRenderMenuPanel* Build() {
    auto* panel = new ViewportRenderMenuPanel(holder_);
    panel->Refresh();
    return panel;
  }
  // The spin control of the row labelled `label`: the first one right of it.
  static FloatSpinCtrl* SpinOf(wxWindow* panel, const char* label) {
    wxWindow* text = FindLabel(panel, label);
    if (!text) return nullptr;
    for (FloatSpinCtrl* spin : FindAll<FloatSpinCtrl>(panel))
      if (spin->GetPosition().y == text->GetPosition().y) return spin;
    return nullptr;
  }
  static QTV_QuickRenderSettings& Settings() { return QTV_RenderManagerInterface::Get(); }

  wxFrame* host_ = nullptr;
  wxPanel* holder_ = nullptr;
};

}  // namespace

TEST_F(ViewportRenderMenuPanelTest, StrengthsShowAsPercentagesInTheirRanges) {
  // The settings are fractions and the panel shows percentages: 0.8 reads 80, 2.5 reads 250 and
  // -0.5 reads -50. The strength limits of -1000 and 1000 thus stand for -10 and 10.
  Settings().RenderQuality = 0.8f;
  Settings().GlobalDisplacementStrength = 2.5f;
  Settings().GlobalBumpStrength = -0.5f;
  ViewportRenderMenuPanel* panel = Build();
  EXPECT_NE(FindLabel(panel, "Quick Render Options..."), nullptr);
  const struct {
    const char* label;
    float value, minimum, maximum;
  } rows[] = {
      {"Render Quality", 80.0f, 0.0f, 100.0f},
      {"Global Displacement Strength", 250.0f, -1000.0f, 1000.0f},
      {"Global Bump Strength", -50.0f, -1000.0f, 1000.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    FloatSpinCtrl* spin = SpinOf(panel, row.label);
    ASSERT_NE(spin, nullptr);
    // A tolerance is used because 0.8 has no exact float form, so the scaled value may be slightly
    // off 80.
    EXPECT_NEAR(spin->GetValue(), row.value, 1e-3f);
    EXPECT_FLOAT_EQ(spin->GetMin(), row.minimum);
    EXPECT_FLOAT_EQ(spin->GetMax(), row.maximum);
    EXPECT_TRUE(spin->IsEnabled());
  }
}

TEST_F(ViewportRenderMenuPanelTest, AStrengthTypedInIsStoredAsAFraction) {
  Settings().GlobalDisplacementStrength = 2.5f;
  FloatSpinCtrl* spin = SpinOf(Build(), "Global Displacement Strength");
  ASSERT_NE(spin, nullptr);
  // SetValue on a wxTextCtrl sends a text event as typing does. The typed value is the lower
  // limit, which must be accepted and stored as -1000 / 100 = -10.
  spin->GetTextCtrl()->SetValue("-1000");
  // The setting may change only after further events have run, so the test polls for it. Comparing
  // exactly works because -10 is exact in a float.
  ASSERT_TRUE(PumpUntil([] { return Settings().GlobalDisplacementStrength == -10.0f; }))
      << Settings().GlobalDisplacementStrength;
}

// Each map box shows and switches its own setting only.
TEST_F(ViewportRenderMenuPanelTest, EachMapBoxSwitchesItsOwnSetting) {
  const struct {
    const char* label;
    // A pointer to member lets each table row name its setting, which is then read or written with
    // .* on the settings object.
    bool QTV_QuickRenderSettings::*flag;
  } boxes[] = {
      {"Mix material colors with maps", &QTV_QuickRenderSettings::RenderMixColors},
      {"Render double sided", &QTV_QuickRenderSettings::RenderDoubleSided},
      {"Use color maps", &QTV_QuickRenderSettings::RenderColorMaps},
      {"Use bump maps", &QTV_QuickRenderSettings::RenderBumpMaps},
      {"Use transparency maps", &QTV_QuickRenderSettings::RenderTransparencyMaps},
      {"Use displacement maps", &QTV_QuickRenderSettings::RenderDisplacementMaps},
      {"Use specular/glossy maps", &QTV_QuickRenderSettings::RenderSpecularMaps},
      {"Use ambient maps", &QTV_QuickRenderSettings::RenderAmbientMaps},
  };
  // A pattern the boxes must show exactly.
  for (size_t i = 0; i < std::size(boxes); ++i) Settings().*boxes[i].flag = i % 2 == 0;
  for (size_t i = 0; i < std::size(boxes); ++i) {
    SCOPED_TRACE(boxes[i].label);
    // A new panel per pass, built while the full pattern is in place.
    ViewportRenderMenuPanel* panel = Build();
    for (size_t j = 0; j < std::size(boxes); ++j) {
      CheckBox* box = FindCheckBox(panel, boxes[j].label);
      ASSERT_NE(box, nullptr) << boxes[j].label;
      EXPECT_EQ(box->GetValue(), Settings().*boxes[j].flag) << boxes[j].label;
    }
    const bool before = Settings().*boxes[i].flag;
    Toggle(FindCheckBox(panel, boxes[i].label));
    EXPECT_EQ(Settings().*boxes[i].flag, !before);
    for (size_t j = 0; j < std::size(boxes); ++j)
      if (j != i) { EXPECT_EQ(Settings().*boxes[j].flag, j % 2 == 0) << boxes[j].label << " moved"; }
    // Puts the pattern back, as the next pass checks all the boxes against it again.
    Settings().*boxes[i].flag = before;
    panel->Destroy();
  }
}

TEST_F(ViewportRenderMenuPanelTest, TheQuickRenderOptionsWindowHoldsThePanel) {
  QTV::GUI::QuickRenderOptionsWindow* window = App()->GetQuickRenderOptionsWindow();
  ASSERT_NE(window, nullptr);
  window->ShowWindow();
  PumpPending();
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(FindAll<QTV::GUI::ViewportRenderMenuPanel>(window).size(), 1u);
  window->Hide();
  // Leaves the main window enabled for whatever runs next, whether or not showing the options
  // window disabled it.
  App()->GetMainWindow()->Enable(true);
}
