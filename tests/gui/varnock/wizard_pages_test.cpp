// The wizard's pages: the ring and its titles, where "Back" shows, the choice
// of the configuration, the opening through the engine's event with its
// question, and the reuse of the pages.
#include <wx/stattext.h>

#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "gui/varnock/wizard_scene.h"
#include "texts/QTV_UITextTable.h"
#include "widgets/QTV_ComboBox.h"

namespace {

using namespace QTV::GUI;

// Fixture for tests that walk the pages or choose a configuration; packs are made on request, so a
// test can also run without them.
class WizardPagesTest : public WizardScene {
 protected:
  // Writes two readable packs described as "First conversion" and "Second conversion". The
  // descriptions differ from the file names, which shows that the page lists and looks up
  // descriptions.
  void MakePacks() {
    for (const char* name : {"First", "Second"})
      WriteFile(root_ + "/VarnockData/" + name + ".VKPack",
                zip_fixture::Build({{"settings.ini", std::string("description ") + name + " conversion\n"}}));
    // Has to follow the writes, since the packs are found when the configurations are loaded.
    LoadConfigurations();
  }
};

TEST_F(WizardPagesTest, ThePagesFormARingWithTheirTitlesAndBackWhereItBelongs) {
  const std::vector<std::string> titles = {"Getting Started...", "Set Conversion...",      "Locate Source...",
                                           "Locate Destination...", "Locate Output Folder...", "Output Options...",
                                           "Final Step...",      "Success!"};
  ASSERT_EQ(wizard_->GetPages().size(), titles.size());
  WizardWindow* page = wizard_;
  // Walks the links of the pages and the vector side by side, so a page inserted in only one of
  // them fails at its own title.
  for (size_t i = 0; i < titles.size(); ++i) {
    SCOPED_TRACE(titles[i]);
    EXPECT_EQ(page, wizard_->GetPages()[i]);
    EXPECT_EQ(page->GetPageTitle(), titles[i]);
    ShowOnly(page);
    EXPECT_EQ(page->GetTitle().utf8_string(), "Ternvale-v8.0.0.0 - " + titles[i]);
    // With eight pages, Back is hidden at index 0 and index 7 and shown from 1 to 6.
    const bool back = i != 0 && i != titles.size() - 1;
    EXPECT_EQ(page->GetBackButton()->IsShown(), back);
    EXPECT_EQ(page->GetNextButton()->IsShown(), titles[i] != "Final Step...");
    ASSERT_NE(page->GetNextPage(), nullptr);
    // Checks the link in both directions; a wrong previous page would send Back to another page
    // than the one just left.
    EXPECT_EQ(page->GetNextPage()->GetPreviousPage(), page);
    page = page->GetNextPage();
  }
  EXPECT_EQ(page, wizard_) << "AfterTransformation leads back to Main";
  auto* final = Get<VarnockWizardWindow_Final>();
  ASSERT_NE(final->GetTransformButton(), nullptr);
  // Transform takes the exact place of Next, which is hidden on this page, so the two must never
  // be shown together.
  EXPECT_EQ(final->GetTransformButton()->GetRect(), final->GetNextButton()->GetRect());
  EXPECT_FALSE(wizard_->GetSettingsButton()->IsShown()) << "Ternvale hides the Settings button";
}

TEST_F(WizardPagesTest, AConfigurationIsChosenByItsDescription) {
  MakePacks();
  auto* set = Get<VarnockWizardWindow_SetConversion>();
  ShowOnly(set);
  ComboBox* box = set->GetConfigurationBox();
  EXPECT_EQ(box->GetItems().size(), 2u);
  EXPECT_EQ(box->GetValue(), "First conversion") << "the current configuration is shown";
  box->SetValue("Second conversion");
  Click(set->GetNextButton());
  EXPECT_EQ(Shown(), Get<VarnockWizardWindow_LocateSource>());
  ASSERT_NE(Job().currentConfiguration, nullptr);
  EXPECT_EQ(Job().currentConfiguration->description, "Second conversion");
  EXPECT_TRUE(TakeBoxes().empty());

  ShowOnly(set);
  // No loaded pack has this description. The lookup fails, the box comes up and the page stays,
  // where the valid choice above moved on.
  box->SetValue("Third conversion");
  Click(set->GetNextButton());
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Error setting configuration"});
  EXPECT_EQ(Shown(), set);
}

// A pack cut short is not silently missing from the list: the page says
// once which pack it is and what is wrong with it, and "Error setting
// configuration" says it again.
TEST_F(WizardPagesTest, APackThatCannotBeReadIsNamedWithWhatIsWrong) {
  MakePacks();
  const std::string whole = zip_fixture::Build({{"settings.ini", "description Cut conversion\n"}});
  // A zip file ends with a directory record of at least 22 bytes. Cutting off 10 leaves that
  // record incomplete, so the reader finds no directory although the member's data is still there.
  WriteFile(root_ + "/VarnockData/Cut.VKPack", whole.substr(0, whole.size() - 10));
  LoadConfigurations();
  const std::string problem = "The conversion pack " + root_ +
                              "/VarnockData/Cut.VKPack cannot be read: no end-of-central-directory record. It may be "
                              "incomplete: install it again.";
  auto* set = Get<VarnockWizardWindow_SetConversion>();
  ShowOnly(set);
  // The two whole packs are still offered: one broken pack must not keep the others from loading.
  EXPECT_EQ(set->GetConfigurationBox()->GetItems().size(), 2u);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{problem + "\n\nThe list of transformations leaves it out."});
  ShowOnly(set);
  EXPECT_TRUE(TakeBoxes().empty()) << "once per load";
  // Typing the description of the broken pack fails like any unknown one, but here the message
  // also carries the load problem, which must therefore be kept after its first showing.
  set->GetConfigurationBox()->SetValue("Cut conversion");
  Click(set->GetNextButton());
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Error setting configuration\n\n" + problem});
  EXPECT_EQ(Shown(), set);
}

TEST_F(WizardPagesTest, TheNotesOfTheChosenConfigurationFollowOnTheLocatePages) {
  WriteFile(root_ + "/VarnockData/N.VKPack",
            zip_fixture::Build({{"settings.ini", "description Notes\nsourceNotes From here\ndestNotes To there\n"}}));
  LoadConfigurations();
  auto* source = Get<VarnockWizardWindow_LocateSource>();
  ShowOnly(source);
  // The note is searched for within the label, since the page has text of its own around it. No
  // configuration is picked here: the only pack loaded becomes the current one.
  EXPECT_NE(source->GetTextLabel()->GetLabel().utf8_string().find("From here"), std::string::npos);
  auto* destination = Get<VarnockWizardWindow_LocateDestination>();
  ShowOnly(destination);
  EXPECT_NE(destination->GetTextLabel()->GetLabel().utf8_string().find("To there"), std::string::npos);
}

TEST_F(WizardPagesTest, TheEventAsksOnlyWithAFilledSceneAndReusesThePages) {
  // Connects the handlers of the engine's events; without them the pumped event would not open the
  // wizard.
  app_->ConnectInterfaceSlots();
  // Starts from the opposite state, pages hidden and main frame shown, so that the checks below
  // can only pass if the event swapped them.
  for (WizardWindow* page : wizard_->GetPages()) page->Hide();
  frame_->Show();
  Pump(eEventOpenConversionWizard);
  EXPECT_TRUE(TakeBoxes().empty()) << "an empty scene asks nothing";
  EXPECT_EQ(GetConversionWizard(), wizard_) << "the same pages again";
  EXPECT_TRUE(wizard_->IsShown());
  EXPECT_FALSE(frame_->IsShown());

  wizard_->Hide();
  frame_->Show();
  AddSelectedQuad("Quad");
  // Queued before the event is pumped, because the question is answered while the event is
  // handled.
  script_.QueueBoxAnswers({QTV_Box::No});
  Pump(eEventOpenConversionWizard);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{QTV_UITextTable::GetText(1792)});
  EXPECT_FALSE(wizard_->IsShown()) << "No leaves everything as it was";
  EXPECT_TRUE(frame_->IsShown());
  // The quad survives the No, so the scene is still filled and the next event has to ask again
  // without a new object being added.
  EXPECT_EQ(CountObjects(), 1);

  script_.QueueBoxAnswers({QTV_Box::Yes});
  Pump(eEventOpenConversionWizard);
  EXPECT_EQ(TakeBoxes().size(), 1u);
  EXPECT_TRUE(wizard_->IsShown());
  EXPECT_EQ(GetConversionWizard(), wizard_);
}

}  // namespace
