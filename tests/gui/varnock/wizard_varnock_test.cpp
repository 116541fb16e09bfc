// The wizard as Varnock makes it, chosen at run time by the program name:
// its caption, a ring without the destination page and a visible "Settings"
// button; a completed run shows no box.
#include "gui/varnock/wizard_scene.h"

namespace {

using namespace QTV::GUI;

class WizardVarnockTest : public WizardScene {};

TEST_F(WizardVarnockTest, VarnockHasItsCaptionNoDestinationPageAndItsSettingsButton) {
  ProgramNameScope varnock("Varnock");
  ASSERT_TRUE(QTV_IsVarnockProgram());
  auto* main = new VarnockWizardWindow_Main();
  main->BuildContents();
  const std::vector<std::string> titles = {"Getting Started...", "Set Conversion...",      "Locate Source...",
                                           "Locate Output Folder...", "Output Options...", "Final Step...",
                                           "Success!"};
  ASSERT_EQ(main->GetPages().size(), titles.size());
  WizardWindow* page = main;
  for (const std::string& title : titles) {
    SCOPED_TRACE(title);
    EXPECT_EQ(page->GetPageTitle(), title);
    page->UpdateCaption();
    EXPECT_EQ(page->GetTitle().utf8_string(), "Varnock-v8.0.0.0 - " + title);
    EXPECT_EQ(dynamic_cast<VarnockWizardWindow_LocateDestination*>(page), nullptr);
    page = page->GetNextPage();
  }
  EXPECT_EQ(page, main);
  ASSERT_NE(main->GetSettingsButton(), nullptr);
  EXPECT_TRUE(main->GetSettingsButton()->IsShown());
  const wxSize client = main->GetClientSize();
  EXPECT_EQ(main->GetSettingsButton()->GetRect(), wxRect((client.GetWidth() - 100) / 2, client.GetHeight() - 34, 100, 30));
  for (WizardWindow* p : main->GetPages()) p->Destroy();
  PumpPending();
}

TEST_F(WizardVarnockTest, TernvalesWizardKeepsItsOwnForm) {
  EXPECT_FALSE(QTV_IsVarnockProgram());
  EXPECT_EQ(wizard_->GetPages().size(), 8u);
  EXPECT_EQ(wizard_->GetCaption(), "Ternvale-v8.0.0.0");
  ProgramNameScope varnock("Varnock");
  EXPECT_EQ(wizard_->GetCaption(), "Varnock-v8.0.0.0") << "the caption follows the running program";
}

}  // namespace
