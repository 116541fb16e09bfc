// The wizard's page frame: the fixed layout, the caption, moves that keep the
// window where it stands, the "Locate" chooser's list and remembered filter,
// and the close box.
#include <wx/panel.h>
#include <wx/stattext.h>

#include "gui/varnock/wizard_scene.h"

namespace {

using namespace QTV::GUI;

// These tests drive wizard pages through real button clicks and then read back the widgets, the
// page's stored values and the file dialog requests that were recorded. The fixture adds nothing
// to WizardScene, so the tests share its wizard_, script_, root_ and frame_. Most of them bring
// one page up with ShowOnly, or walk there with Next and Back, and check which page Shown()
// reports. Dialog answers have to be set up before the click that opens the dialog. The last test
// builds its own small pages instead of using the wizard's.
class WizardFrameTest : public WizardScene {};

TEST_F(WizardFrameTest, EveryPageHasTheFixedLayout) {
  for (WizardWindow* page : wizard_->GetPages()) {
    SCOPED_TRACE(page->GetPageTitle());
    EXPECT_EQ(page->GetSize(), wxSize(600, 350));
    const wxSize client = page->GetClientSize();
    const int w = client.GetWidth(), h = client.GetHeight();
    EXPECT_EQ(page->GetTitle().utf8_string(), "Ternvale-v8.0.0.0 - " + page->GetPageTitle());
    EXPECT_EQ(page->GetTextLabel()->GetPosition(), wxPoint(8, 20));
    // For these two pages only the label's position is checked, not its size.
    if (!dynamic_cast<VarnockWizardWindow_LocateSource*>(page) &&
        !dynamic_cast<VarnockWizardWindow_AdditionalOptions*>(page)) {
      EXPECT_EQ(page->GetTextLabel()->GetSize(), wxSize(w - 16, 230)); }
    // The buttons hang from the client area's bottom edge and end 4 pixels above it (34 - 30).
    // Back starts 16 pixels from the left and Next ends 16 pixels from the right (116 - 100).
    EXPECT_EQ(page->GetBackButton()->GetRect(), wxRect(16, h - 34, 100, 30));
    EXPECT_EQ(page->GetNextButton()->GetRect(), wxRect(w - 116, h - 34, 100, 30));
    EXPECT_EQ(page->GetNextButton()->GetLabel(), "Next");
    if (page->HasLocateButton()) {
      ASSERT_NE(page->GetPathField(), nullptr);
      // The field ends at x = 458 and the button starts at 462, which leaves a gap of 4 pixels.
      EXPECT_EQ(page->GetPathField()->GetRect(), wxRect(8, 250, 450, 30));
      EXPECT_EQ(page->GetLocateButton()->GetRect(), wxRect(462, 250, 120, 30));
      EXPECT_EQ(page->GetLocateButton()->GetLabel(), "Locate");
    } else {
      EXPECT_EQ(page->GetPathField(), nullptr);
      EXPECT_EQ(page->GetLocateButton(), nullptr);
    }
  }
}

TEST_F(WizardFrameTest, NextAndBackPlaceTheNewPageWhereTheOldOneStood) {
  EXPECT_EQ(Shown(), wizard_);
  wizard_->Move(37, 61);
  PumpPending();
  Click(wizard_->GetNextButton());
  auto* set = Get<VarnockWizardWindow_SetConversion>();
  ASSERT_EQ(Shown(), set);
  EXPECT_EQ(set->GetPosition(), wxPoint(37, 61));
  // The second page is moved before Back is clicked, so the first page must take over the new
  // place (140, 90) and not return to its own old one (37, 61).
  set->Move(140, 90);
  PumpPending();
  Click(set->GetBackButton());
  ASSERT_EQ(Shown(), wizard_);
  EXPECT_EQ(wizard_->GetPosition(), wxPoint(140, 90));
}

TEST_F(WizardFrameTest, LocateAddsOnlyNewFilesAndShowsTheFirstNewOne) {
  auto* destination = Get<VarnockWizardWindow_LocateDestination>();
  ShowOnly(destination);
  // An answer is a list of paths, each ended by a newline.
  script_.QueueFileAnswer(root_ + "/a/one.cr2\n");
  Click(destination->GetLocateButton());
  // The second answer repeats one.cr2. It must not be listed twice, and the path shown is two.cr2,
  // the first new entry, rather than the first or last of the answer.
  script_.QueueFileAnswer(root_ + "/a/one.cr2\n" + root_ + "/b/two.cr2\n" + root_ + "/b/three.cr2\n");
  Click(destination->GetLocateButton());
  EXPECT_EQ(destination->GetLocatedPaths(),
            (std::vector<std::string>{root_ + "/a/one.cr2", root_ + "/b/two.cr2", root_ + "/b/three.cr2"}));
  EXPECT_EQ(destination->GetPathText(), root_ + "/b/two.cr2");
  EXPECT_EQ(destination->GetPathField()->GetValue().utf8_string(), root_ + "/b/two.cr2");
  EXPECT_EQ(destination->GetLastFolder(), root_ + "/b/");

  // All known: nothing changes.
  script_.QueueFileAnswer(root_ + "/a/one.cr2\n" + root_ + "/b/three.cr2\n");
  Click(destination->GetLocateButton());
  EXPECT_EQ(destination->GetLocatedPaths().size(), 3u);
  EXPECT_EQ(destination->GetPathText(), root_ + "/b/two.cr2");
  EXPECT_EQ(destination->GetLastFolder(), root_ + "/b/");

  const auto dialogs = script_.FileDialogs();
  // The refused duplicates still opened a dialog, hence three requests. The second one, at index
  // 1, was opened while one.cr2 was the shown path, so its folder and default name come from the
  // first answer.
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[1].message, "Open");
  EXPECT_EQ(dialogs[1].folder, root_ + "/a/");
  EXPECT_EQ(dialogs[1].defaultFileName, root_ + "/a/one.cr2");
  EXPECT_NE(dialogs[1].wildcard.find("CR2 files (*.CR2)|*.CR2|CRZ files compressed (*.CRZ)|*.CRZ"),
            std::string::npos);
  EXPECT_TRUE(dialogs[1].style & kWizardFileDialogMultiple);
  EXPECT_TRUE(dialogs[1].style & QTV_FileDialogStyle::FileMustExist);
}

// A file dialog that confirms with filter 4 and records the filter it was opened with.
std::vector<int> g_openedWithFilter;
bool ConfirmWithFilterFour(const QTV_FileDialogRequest& request, QTV_String& out) {
  g_openedWithFilter.push_back(request.filterIndex);
  // The index is set before returning, so the caller can read it as soon as the dialog reports
  // success.
  SetLastFileDialogFilterIndex(4);
  out = "/nowhere/file.duf\n";
  return true;
}

TEST_F(WizardFrameTest, TheConfirmedFilterIsPreselectedInTheNextPagesDialog) {
  // The remembered index is shared by the pages and outlives a page, so it is set to -1 here and
  // again at the end to keep tests independent.
  SetWizardFilterIndex(-1);
  g_openedWithFilter.clear();
  QTV_OS::SetFileDialogHandler(&ConfirmWithFilterFour);  // the scene's script restores the slot
  auto* source = Get<VarnockWizardWindow_LocateSource>();
  ShowOnly(source);
  Click(source->GetAddButton());
  auto* destination = Get<VarnockWizardWindow_LocateDestination>();
  ShowOnly(destination);
  Click(destination->GetLocateButton());
  // The first dialog opens with -1 and confirms 4; the other page's dialog then opens with 4.
  EXPECT_EQ(g_openedWithFilter, (std::vector<int>{-1, 4}));
  EXPECT_EQ(GetWizardFilterIndex(), 4);

  // A cancelled dialog remembers nothing.
  QTV_OSScript cancelling;
  // The new script has no queued answer, so its dialog is cancelled. Starting from 2 makes a
  // wrongly stored 4 from the earlier dialogs visible.
  SetWizardFilterIndex(2);
  Click(destination->GetLocateButton());
  EXPECT_EQ(GetWizardFilterIndex(), 2);
  ASSERT_EQ(cancelling.FileDialogs().size(), 1u);
  EXPECT_EQ(cancelling.FileDialogs()[0].filterIndex, 2);
  SetWizardFilterIndex(-1);
}

TEST_F(WizardFrameTest, TheCloseBoxHidesThePageAndShowsTheMainWindow) {
  EXPECT_FALSE(frame_->IsShown()) << "the wizard hides the main window";
  auto* source = Get<VarnockWizardWindow_LocateSource>();
  ShowOnly(source);
  EXPECT_FALSE(source->Close());  // vetoed: the page lives on
  PumpPending();
  EXPECT_FALSE(source->IsShown());
  EXPECT_TRUE(frame_->IsShown());
  EXPECT_EQ(Shown(), nullptr);
  // Closing hides the page but leaves it in the wizard's list, at the same index.
  EXPECT_EQ(wizard_->GetPages()[2], source);
}

TEST_F(WizardFrameTest, ATypedPathIsShownTrimmedAndTheOutputFolderComesFromTheJob) {
  auto* output = Get<VarnockWizardWindow_LocateOutputFolder>();
  ShowOnly(output);
  output->GetPathField()->ChangeValue("  " + wxString::FromUTF8(root_.c_str()) + "/missing  ");
  Click(output->GetNextButton());
  EXPECT_EQ(Shown(), output);
  EXPECT_EQ(output->GetPathField()->GetValue().utf8_string(), root_ + "/missing") << "the trimmed path is shown";
  Click(output->GetBackButton());
  auto* destination = Get<VarnockWizardWindow_LocateDestination>();
  ASSERT_EQ(Shown(), destination);
  // With an empty destination path Next still moves on to the output page.
  destination->GetPathField()->ChangeValue("");
  Click(destination->GetNextButton());
  ASSERT_EQ(Shown(), output);
  EXPECT_EQ(output->GetPathField()->GetValue().utf8_string(), "") << "ShowPage refills it from the job";
}

// Pages of the frame alone: one without a path field, one whose path field
// has no "Locate" button and whose check trims the path and refuses "bad".
class PlainPage : public WizardWindow {
 public:
  // Counts the call, then leaves the decision to the base class.
  bool ValidatePath(std::string& path) override {
    ++checks;
    return WizardWindow::ValidatePath(path);
  }
  int checks = 0;
};
class FieldPage : public PlainPage {
 public:
  bool HasPathField() override { return true; }
  // This override does not call PlainPage's version, so it counts for itself and each check adds
  // one. The path is trimmed in place even when it is refused: "  bad " becomes "bad" and the
  // result is false.
  bool ValidatePath(std::string& path) override {
    ++checks;
    path.erase(0, path.find_first_not_of(' '));
    // For a path of spaces only, the line above has already emptied the string; here npos + 1
    // wraps to 0 and the erase does nothing.
    path.erase(path.find_last_not_of(' ') + 1);
    return path != "bad";
  }
};

TEST_F(WizardFrameTest, AFieldWithoutLocateSpansThePageAndNextShowsTheCheckedPath) {
  auto* plain = new PlainPage();
  auto* field = new FieldPage();
  auto* last = new PlainPage();
  plain->SetNextPage(field);
  field->SetNextPage(last);
  // The casts give the list a single element type; PlainPage* and FieldPage* together could not be
  // deduced.
  for (WizardWindow* page : {static_cast<WizardWindow*>(plain), static_cast<WizardWindow*>(field),
                             static_cast<WizardWindow*>(last)})
    page->BuildContents();
  const wxSize client = field->GetClientSize();
  ASSERT_NE(field->GetPathField(), nullptr);
  EXPECT_EQ(field->GetPathField()->GetRect(), wxRect(8, 250, client.GetWidth() - 16, 30));
  EXPECT_EQ(field->GetLocateButton(), nullptr);
  EXPECT_EQ(plain->GetPathField(), nullptr);

  plain->ShowPage();
  Click(plain->GetNextButton());
  EXPECT_EQ(plain->checks, 0) << "a page without a path field checks nothing";
  EXPECT_TRUE(field->IsShown());
  EXPECT_FALSE(plain->IsShown());

  field->GetPathField()->ChangeValue("  bad ");
  Click(field->GetNextButton());
  EXPECT_EQ(field->checks, 1);
  EXPECT_TRUE(field->IsShown()) << "a refused path keeps the page";
  // The refused text is written back in its trimmed form.
  EXPECT_EQ(field->GetPathField()->GetValue(), "bad");

  field->GetPathField()->ChangeValue(" /typed/path  ");
  Click(field->GetNextButton());
  EXPECT_TRUE(last->IsShown());
  Click(last->GetBackButton());
  EXPECT_TRUE(field->IsShown());
  EXPECT_EQ(field->GetPathField()->GetValue(), "/typed/path") << "the checked path is what comes back";
  EXPECT_EQ(field->GetPathText(), "/typed/path");
  // These pages were created by the test, so it destroys them itself; pumping events afterwards
  // lets any deferred deletion run.
  for (WizardWindow* page : {static_cast<WizardWindow*>(plain), static_cast<WizardWindow*>(field),
                             static_cast<WizardWindow*>(last)})
    page->Destroy();
  PumpPending();
}

}  // namespace
