// Dialog windows in real windows on the bare test display (no window
// manager): hidden on close, rebuilt on every showing, and a modal showing
// that keeps every other frame disabled until the dialog hides.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <set>
#include <vector>

#include "app/QTV_App.h"
#include "widgets/QTV_GenericDialogWindow.h"
#include "widgets/QTV_PanelBase.h"
#include "host_frame.h"

using QTV::GUI::GenericDialogWindow;

namespace {

// A dialog with one button; counts its builds and can report no content.
class CountingDialog : public GenericDialogWindow {
 public:
  int builds = 0;
  bool content = true;
  wxButton* button = nullptr;

 protected:
  bool BuildContents() override {
    ++builds;
    button = new wxButton(GetPanel(), wxID_ANY, "press", wxPoint(10, 10), wxSize(120, 30));
    return content;
  }
};

class GenericDialogWindowTest : public HostFrameTest {
 protected:
  void SetUp() override {
    HostFrameTest::SetUp();
    mainButton = new wxButton(panel, wxID_ANY, "main", wxPoint(20, 20), wxSize(120, 40));
    mainButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++mainClicks; });
  }
  void TearDown() override {
    for (CountingDialog* dialog : dialogs) dialog->Destroy();
    HostFrameTest::TearDown();
  }
  CountingDialog* MakeDialog() {
    dialogs.push_back(new CountingDialog());
    return dialogs.back();
  }
  bool Shown(wxWindow* window) {
    return PumpUntil([&] { return window->IsShownOnScreen(); });
  }

  std::vector<CountingDialog*> dialogs;
  wxButton* mainButton = nullptr;
  int mainClicks = 0;
};

TEST_F(GenericDialogWindowTest, ModalShowingDisablesOtherFramesUntilItHides) {
  CountingDialog* dialog = MakeDialog();
  CountingDialog* other = MakeDialog();
  other->ShowWindow();
  ASSERT_TRUE(Shown(other));

  dialog->ShowModalWindow();
  ASSERT_TRUE(Shown(dialog));
  EXPECT_TRUE(dialog->IsModal());
  EXPECT_TRUE(dialog->IsEnabled());
  EXPECT_FALSE(frame->IsEnabled());
  EXPECT_FALSE(other->IsEnabled());

  // A real click on the main frame's button does nothing while the dialog shows.
  dialog->Move(900, 600);
  PumpPending();
  ClickCentre(mainButton);
  PumpPending();
  EXPECT_EQ(mainClicks, 0);

  // Deactivation (the user switching to another program) leaves the frames
  // disabled: without a window manager activation may never come back.
  wxActivateEvent deactivate(wxEVT_ACTIVATE, false, dialog->GetId());
  deactivate.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(deactivate);
  EXPECT_FALSE(frame->IsEnabled());
  EXPECT_TRUE(dialog->IsModal());

  QTV::GUI::HideWindow(dialog);
  EXPECT_FALSE(dialog->IsModal());
  EXPECT_TRUE(frame->IsEnabled());
  EXPECT_TRUE(other->IsEnabled());
  PumpPending();
  ClickCentre(mainButton);
  EXPECT_TRUE(PumpUntil([&] { return mainClicks == 1; }));
}

TEST_F(GenericDialogWindowTest, FramesDisabledBeforeStayDisabledAndCloseRestoresOnce) {
  CountingDialog* dialog = MakeDialog();
  auto* disabled = new wxFrame(nullptr, wxID_ANY, "disabled", wxPoint(500, 50), wxSize(200, 100));
  disabled->Show();
  disabled->Enable(false);

  dialog->ShowModalWindow();
  ASSERT_TRUE(Shown(dialog));
  EXPECT_FALSE(frame->IsEnabled());

  // The close box hides the window; it stays alive and can show again.
  dialog->Close();
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_TRUE(frame->IsEnabled());
  EXPECT_FALSE(disabled->IsEnabled());

  // A second way out after the first changes nothing.
  frame->Enable(false);
  wxActivateEvent deactivate(wxEVT_ACTIVATE, false, dialog->GetId());
  dialog->GetEventHandler()->ProcessEvent(deactivate);
  QTV::GUI::HideWindow(dialog);
  EXPECT_FALSE(frame->IsEnabled());
  frame->Enable(true);

  dialog->ShowModalWindow();
  ASSERT_TRUE(Shown(dialog));
  EXPECT_EQ(dialog->builds, 2);
  EXPECT_FALSE(frame->IsEnabled());
  dialog->ShowWindow();  // a modeless showing ends the modal one
  EXPECT_FALSE(dialog->IsModal());
  EXPECT_TRUE(frame->IsEnabled());
  EXPECT_FALSE(disabled->IsEnabled());
  disabled->Destroy();
}

TEST_F(GenericDialogWindowTest, ModalDialogDestroyedWhileShownFreesTheFrames) {
  CountingDialog* dialog = new CountingDialog();
  auto* doomed = new wxFrame(nullptr, wxID_ANY, "doomed", wxPoint(500, 50), wxSize(200, 100));
  doomed->Show();
  dialog->ShowModalWindow();
  ASSERT_FALSE(frame->IsEnabled());
  delete doomed;  // a frame going away meanwhile is skipped
  delete dialog;
  EXPECT_TRUE(frame->IsEnabled());
}

TEST_F(GenericDialogWindowTest, WithoutContentTheWindowStaysHiddenAndFramesUntouched) {
  CountingDialog* dialog = MakeDialog();
  dialog->content = false;
  dialog->ShowModalWindow();
  PumpPending();
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_FALSE(dialog->IsModal());
  EXPECT_TRUE(frame->IsEnabled());
  EXPECT_EQ(dialog->builds, 1);
}

TEST_F(GenericDialogWindowTest, FirstShowingCentresLaterShowingsKeepThePlace) {
  CountingDialog* dialog = MakeDialog();
  dialog->ShowWindow();
  ASSERT_TRUE(Shown(dialog));
  const wxRect screen = wxDisplay(0u).GetGeometry();
  const wxRect rect = dialog->GetRect();
  EXPECT_NEAR(rect.x + rect.width / 2, screen.width / 2, 2);
  EXPECT_NEAR(rect.y + rect.height / 2, screen.height / 2, 2);
  // Sized to fit its contents: the button plus the panel's fit margins.
  EXPECT_EQ(dialog->GetClientSize(), wxSize(140, 50));

  dialog->Move(100, 120);
  PumpPending();
  dialog->ShowWindow();
  ASSERT_TRUE(Shown(dialog));
  EXPECT_EQ(dialog->GetPosition(), wxPoint(100, 120));
  EXPECT_EQ(dialog->builds, 2);
}

TEST_F(GenericDialogWindowTest, RebuildReplacesTheContents) {
  CountingDialog* dialog = MakeDialog();
  dialog->ShowWindow();
  ASSERT_TRUE(Shown(dialog));
  wxButton* first = dialog->button;
  wxWeakRef<wxButton> firstRef(first);

  dialog->Update();  // the toolkit's Update rebuilds a dialog window
  EXPECT_EQ(dialog->builds, 2);
  EXPECT_NE(dialog->button, first);
  EXPECT_TRUE(firstRef && !firstRef->IsShown());  // hidden at once, freed later
  EXPECT_TRUE(PumpUntil([&] { return !firstRef; }));

  QTV::GUI::RebuildDialogWindowOf(dialog->button);
  EXPECT_EQ(dialog->builds, 3);
}

TEST_F(GenericDialogWindowTest, TheSetListsEveryWindowAndRebuildsOnlyShownOnes) {
  std::set<GenericDialogWindow*> before;
  for (GenericDialogWindow* w = GenericDialogWindow::GetFirstOpenWindow(); w; w = GenericDialogWindow::GetNextOpenWindow())
    before.insert(w);
  if (before.empty()) {
    EXPECT_EQ(GenericDialogWindow::GetFirstOpenWindow(), nullptr);
  }

  CountingDialog* shown = MakeDialog();
  CountingDialog* hidden = MakeDialog();
  shown->ShowWindow();
  ASSERT_TRUE(Shown(shown));

  std::set<GenericDialogWindow*> listed;
  for (GenericDialogWindow* w = GenericDialogWindow::GetFirstOpenWindow(); w; w = GenericDialogWindow::GetNextOpenWindow())
    listed.insert(w);
  EXPECT_EQ(listed.size(), before.size() + 2);
  EXPECT_TRUE(listed.count(shown));
  EXPECT_TRUE(listed.count(hidden));

  GenericDialogWindow::RebuildAllShownWindows();
  EXPECT_EQ(shown->builds, 2);
  EXPECT_EQ(hidden->builds, 0);

  // A window destroyed in the middle of a walk does not break it.
  size_t walked = 0;
  for (GenericDialogWindow* w = GenericDialogWindow::GetFirstOpenWindow(); w; w = GenericDialogWindow::GetNextOpenWindow()) {
    ++walked;
    if (w == hidden) {
      dialogs.erase(std::find(dialogs.begin(), dialogs.end(), hidden));
      delete hidden;
    }
  }
  EXPECT_EQ(walked, listed.size());
}

}  // namespace
