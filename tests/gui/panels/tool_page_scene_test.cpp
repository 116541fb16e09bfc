// The tool page in the assembled program, driven by real clicks: a tool icon
// of the left panel, a brush-control check box and a section header.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "frame/QTV_MainWindow.h"
#include "frame/QTV_SidePanels.h"
#include "gui/panels/panel_scene.h"
#include "panels/QTV_ToolPanel.h"
#include "widgets/QTV_CollapsiblePanel.h"
#include "widgets/QTV_ImagePanel.h"

using namespace QTV::GUI;

namespace {

class ToolPageScene : public PanelScene {
 protected:
  void SetUp() override {
    PanelScene::SetUp();
    if (HasFatalFailure()) return;
    ToolPanel::SectionState(ToolPanel::kTabletSection) = true;
    frame_->RebuildPanels();
    frame_->LayoutPanels();
    PumpPending();
  }
  // Clicks the middle of `window` once its place on the screen has settled (a
  // rebuilt panel may still be moving when the test asks for it).
  void Click(wxWindow* window) {
    wxGetTopLevelParent(window)->Raise();
    wxRect rect = window->GetScreenRect();
    PumpUntil([&] {
      PumpPending();
      const wxRect now = window->GetScreenRect();
      const bool settled = now == rect && window->IsShownOnScreen();
      rect = now;
      return settled;
    });
    wxUIActionSimulator simulator;
    simulator.MouseMove(rect.x + rect.width / 2, rect.y - 3);
    PumpPending();
    simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    PumpPending();
    simulator.MouseClick();
    PumpPending();
  }
  // Clicks until `done()` holds: a click the display server dropped on a busy
  // machine is given again, one that was taken is never repeated.
  template <typename Pred>
  bool ClickUntil(wxWindow* window, Pred done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      Click(window);
      if (PumpUntil(done, 8000)) return true;
    }
    return false;
  }
  // The pump runs the interface update the actions ask for.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      frame_->RunPumpTick();
      PumpPending();
    }
  }
  ImagePanel* IconOf(QTV_Tool* tool) {
    for (ImagePanel* image : FindAll<ImagePanel>(frame_->GetLeftPanel()->GetToolIcons()))
      if (image->GetLabel() == wxString::FromUTF8(tool->GetName().c_str())) return image;
    return nullptr;
  }
  ToolPanel* Page() { return frame_->GetRightPanel()->GetToolPage(); }
};

}  // namespace

TEST_F(ToolPageScene, IconExtraSoftAndTabletHeaderByClicks) {
  QTV_Tool* brush = AnyTool([](QTV_Tool* t) {
    return QTV_IsSelectionBrushTool(t) && (t->flags & QTV_Tool::kExtraSoft) &&
           (t->flags & QTV_Tool::kHiddenSurfaceRemoval) && t->IsEnabled();
  });
  ASSERT_NE(brush, nullptr);
  QTV_Tool* other = AnyTool([&](QTV_Tool* t) { return t != brush && t->IsEnabled() && !QTV_IsSelectionBrushTool(t); });
  ASSERT_NE(other, nullptr);
  Use(other);
  frame_->RebuildPanels();
  PumpPending();

  ImagePanel* icon = IconOf(brush);
  ASSERT_NE(icon, nullptr) << brush->GetName();
  ASSERT_TRUE(icon->IsShownOnScreen());
  ASSERT_TRUE(ClickUntil(icon, [&] {
    Settle();
    return tools_->GetCurrentTool() == brush;
  }));
  Settle();
  ASSERT_NE(FindLabel(Page(), brush->GetName()), nullptr) << "the page shows the tool";

  wxWindow* extraSoft = FindLabel(Page(), "Extra Soft");
  ASSERT_NE(extraSoft, nullptr);
  const bool before = tools_->ExtraSoftBrushStrokes;
  ASSERT_TRUE(ClickUntil(extraSoft, [&] { return tools_->ExtraSoftBrushStrokes != before; }));
  Settle();

  wxWindow* tablet = FindLabel(Page(), "Tablet");
  ASSERT_NE(tablet, nullptr);
  ASSERT_TRUE(ClickUntil(tablet, [&] {
    Settle();
    return !ToolPanel::SectionState(ToolPanel::kTabletSection);
  }));
  Use(other);
  frame_->RebuildPanels();
  PumpPending();
  wxWindow* title = FindLabel(Page(), "Tablet");
  ASSERT_NE(title, nullptr);
  auto* section = dynamic_cast<CollapsiblePanel*>(title->GetParent()->GetParent());
  ASSERT_NE(section, nullptr);
  EXPECT_FALSE(section->IsCollapsed()) << "it stays expanded after choosing another tool";
  EXPECT_GT(section->GetSize().y, 36);
  tools_->ExtraSoftBrushStrokes = before;
  ToolPanel::SectionState(ToolPanel::kTabletSection) = true;
}
