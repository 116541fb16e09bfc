// The help and support pages and the help search: every address goes to the
// browser through QTV_OS::OpenURL, which the test replaces.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "gui/actions/action_scene.h"
#include "gui/gui_test_support.h"
#include "texts/QTV_UITextTable.h"
#include "widgets/QTV_Controls.h"

namespace {

class HelpActions : public ActionScene {
 protected:
  void SetUp() override {
    ActionScene::SetUp();
    if (HasFatalFailure()) return;
    opened_.clear();
    messagesAtOpen_.clear();
    QTV_OS::SetOpenUrlHandler([](const char* address) {
      opened_.push_back(address);
      messagesAtOpen_.push_back(log_.messages.size());
      return true;
    });
  }
  static bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
  static inline std::vector<std::string> opened_;
  static inline std::vector<size_t> messagesAtOpen_;
};

// One message line, then the browser; the tutorial page the same way.
TEST_F(HelpActions, HelpLinkPrintsOneLineThenOpensTheSupportPage) {
  EXPECT_TRUE(actions_.RunActionByName("HelpLink", -1));
  const std::string support = QTV_UITextTable::GetText(251);
  ASSERT_EQ(opened_, std::vector<std::string>{support});
  EXPECT_EQ(messagesAtOpen_, std::vector<size_t>{1u});
  EXPECT_EQ(log_.messages, std::vector<std::string>{"Launching the 'Help' page at " + support});
  EXPECT_TRUE(actions_.RunActionByName("TutorialsLink", -1));
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[1], QTV_UITextTable::GetText(498));
  EXPECT_EQ(log_.messages.size(), 2u);
}

// The query is the tool's name, or the label and the command name, each
// percent-encoded with a space as '+'; neither gives the plain support page.
TEST_F(HelpActions, HelpSearchQueriesAreEncoded) {
  QTV_Tool* chisel = Tool("Bulge Chisel");
  ASSERT_NE(chisel, nullptr);
  struct Case {
    std::string command, label;
    int32_t id;
    std::string tail;
  };
  const Case cases[] = {
      {"", "", static_cast<int32_t>(chisel->GetID()), "?s=Bulge+Chisel"},
      {"SetCurrentTool", "Bulge", static_cast<int32_t>(chisel->GetID()), "?s=Bulge+Chisel"},
      {"GrowSelection", "Grow", -1, "?s=Grow+GrowSelection"},
      {"GrowSelection", "Grow", 0, "?s=Grow+GrowSelection"},
      // A label from a language file may hold any character: '&', '#', '?', quotes, accents.
      {"GrowSelection", "R&D #1", -1, "?s=R%26D+%231+GrowSelection"},
      {"Undo", "Say \"a?b=c\"", -1, "?s=Say+%22a%3Fb%3Dc%22+Undo"},
      {"Undo", "Gr\xC3\xB6\xC3\x9F" "e", -1, "?s=Gr%C3%B6%C3%9Fe+Undo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    opened_.clear();
    QTV::GUI::SearchForHelpOnItem(c.command, c.label, c.id);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(EndsWith(opened_[0], c.tail)) << opened_[0];
    EXPECT_EQ(opened_[0].rfind("https://", 0), 0u);
    EXPECT_EQ(opened_[0].find(' '), std::string::npos);
    EXPECT_EQ(opened_[0].find('#'), std::string::npos);
  }
  opened_.clear();
  QTV::GUI::SearchForHelpOnItem("", "Label", -1);
  EXPECT_EQ(opened_, std::vector<std::string>{QTV_UITextTable::GetText(251)});
}

// From a control: its label, its command name and its engine id.
TEST_F(HelpActions, HelpSearchFromAControl) {
  wxFrame frame(nullptr, wxID_ANY, "help");
  QTV::GUI::Button* grow = QTV::GUI::CreateButton(&frame, wxID_ANY, "Grow", wxDefaultPosition, wxDefaultSize);
  ASSERT_NE(grow, nullptr);
  grow->SetCommandName("GrowSelection");
  QTV::GUI::SearchForHelpFromWindow(grow);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_TRUE(EndsWith(opened_[0], "?s=Grow+GrowSelection")) << opened_[0];
}

}  // namespace
