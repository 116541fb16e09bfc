// The progress dialog's run: the application's timer-work flag saved by the
// first start and restored by the stop, updates, cancelling and the title.
#include "frame/QTV_ProgressDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/progdlg.h>

#include "app/QTV_App.h"
#include "gui/frame/main_window_scene.h"  // ApplicationObjectScope
#include "gui/gui_test_support.h"

using namespace QTV::GUI;

namespace {

class ProgressDialogTest : public testing::Test {
 protected:
  void TearDown() override {
    Progress_Stop();
    PumpPending();
  }
  ApplicationObjectScope app_;
  // The program's main loop. Without an active loop the dialog makes its own
  // and frees it when destroyed, which would pull it away under a running yield.
  wxGUIEventLoop loop_;
  wxEventLoopActivator activeLoop_{&loop_};
};

TEST_F(ProgressDialogTest, StopRestoresTheTimerWorkFlagOfTheFirstStart) {
  for (bool before : {true, false}) {
    app_->SetTimerWorkEnabled(before);
    Progress_Start("Run", "Working");
    ASSERT_NE(Progress_GetDialog(), nullptr);
    EXPECT_FALSE(app_->IsTimerWorkEnabled()) << "the pump rests while the dialog is up";
    Progress_Stop();
    EXPECT_EQ(Progress_GetDialog(), nullptr);
    EXPECT_FALSE(Progress_IsActive());
    EXPECT_EQ(app_->IsTimerWorkEnabled(), before);
  }
}

TEST_F(ProgressDialogTest, SecondStartKeepsTheDialogAndTheSavedFlag) {
  app_->SetTimerWorkEnabled(true);
  Progress_Start("First", "one");
  wxProgressDialog* dialog = Progress_GetDialog();
  Progress_Start("Second", "two");
  EXPECT_EQ(Progress_GetDialog(), dialog);
  EXPECT_EQ(dialog->GetTitle(), "First");
  Progress_Stop();
  EXPECT_TRUE(app_->IsTimerWorkEnabled()) << "Start, Start, Stop leaves the timer work on";
}

TEST_F(ProgressDialogTest, StopWithoutADialogLeavesTheFlagAlone) {
  app_->SetTimerWorkEnabled(false);
  Progress_Stop();
  EXPECT_FALSE(app_->IsTimerWorkEnabled());
  app_->SetTimerWorkEnabled(true);
  Progress_Stop();
  EXPECT_TRUE(app_->IsTimerWorkEnabled());
}

TEST_F(ProgressDialogTest, UpdateAnswersFalseWithoutARunAndAfterCancel) {
  EXPECT_FALSE(Progress_Update(10));
  Progress_Start("Run", "Working");
  EXPECT_TRUE(Progress_Update(40));
  EXPECT_EQ(Progress_GetDialog()->GetValue(), 40);

  auto* cancel = wxDynamicCast(Progress_GetDialog()->FindWindow(wxID_CANCEL), wxButton);
  ASSERT_NE(cancel, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
  click.SetEventObject(cancel);
  cancel->GetEventHandler()->ProcessEvent(click);
  EXPECT_FALSE(Progress_Update(50));
}

TEST_F(ProgressDialogTest, TitleTakesTheSystemCodePageAndResumeShowsTheLastValue) {
  Progress_SetTitle("no dialog");  // nothing to retitle
  Progress_Start("Run", "Working");
  Progress_SetTitle("Caf\xE9");
  EXPECT_EQ(Progress_GetDialog()->GetTitle(), wxString::FromUTF8("Caf\xC3\xA9"));

  Progress_Update(70);
  Progress_Pause();
  Progress_Resume();
  EXPECT_EQ(Progress_GetDialog()->GetValue(), 70);
  EXPECT_TRUE(Progress_GetDialog()->IsShown());
}

}  // namespace
