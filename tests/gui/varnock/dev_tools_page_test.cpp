// The tool page of the "Varnock Development Tools": no tooltip window opens
// over the rows (the hints go to the help line as the pointer enters a
// control), the buttons stay enabled, and a press that comes while another
// press works is refused, never run beside it.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/QTV_VarnockDev.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "gui/panels/panel_scene.h"
#include "panels/QTV_ToolPanel.h"
#include "platform/QTV_OS.h"

using namespace QTV::GUI;

namespace {

std::vector<std::string> g_hints, g_messages, g_boxes;
QTV_Parameter* g_pressAgain = nullptr;
bool g_busyDuringWork = false, g_enabledDuringWork = false;
wxWindow* g_button = nullptr;

void CaptureHint(const QTV_String& text) { g_hints.emplace_back(text.GetData()); }
void CaptureMessage(const QTV_String& text) { g_messages.emplace_back(text.GetData()); }

bool Press(QTV_Parameter* row) {
  QTVEvent event;
  event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), row->userValue);
  return row->callback(event);
}

// A box the work shows; the first one presses the row again from inside it,
// as a click that the box's own event loop delivers.
long AnswerBox(const QTV_String& text, const char*, long) {
  g_boxes.emplace_back(text.GetData());
  if (g_boxes.size() == 1 && g_pressAgain) {
    g_busyDuringWork = wxIsBusy();
    g_enabledDuringWork = g_button && g_button->IsEnabled();
    Press(g_pressAgain);
  }
  return 0;
}

class DevToolsPageTest : public PanelScene {
 protected:
  void SetUp() override {
    PanelScene::SetUp();
    if (HasFatalFailure()) return;
    saved_ = QTV_OS::GetHandlers();
    g_hints.clear();
    g_messages.clear();
    g_boxes.clear();
    g_pressAgain = nullptr;
    g_button = nullptr;
    // The program's own handlers (its busy cursor among them); the help
    // line, the message line and the boxes are read by the test.
    QTV_SetupOSfunctions();
    QTV_OS::SetHintHandler(&CaptureHint);
    QTV_OS::SetMessageHandler(&CaptureMessage);
    QTV_OS::SetBoxHandler(&AnswerBox);
    App::Get()->SetShowHoverHints(true);
    host_ = new wxFrame(nullptr, wxID_ANY, "tool page", wxPoint(0, 0), wxDefaultSize);
    host_->SetClientSize(300, 900);
    host_->Show();
    PumpUntil([&] { return host_->IsShownOnScreen(); });
    tool_ = new QTV_VarnockDev();
    tools_->AddToolToList(tool_, tools_->UtilityTools);
    Use(tool_);
    page_ = new ToolPanel(host_);
    page_->SetSize(300, 900);
    page_->BuildForItem(nullptr);
    PumpPending();
  }
  void TearDown() override {
    QTV_OS::SetHandlers(saved_);
    if (host_) host_->Destroy();
    PumpPending();
    PanelScene::TearDown();
  }
  QTV_Parameter* Row(const char* label) {
    for (QTV_Parameter* row : tool_->GetParameters())
      if (row->GetName() == label) return row;
    ADD_FAILURE() << "no row " << label;
    return nullptr;
  }

  QTV_OS::Handlers saved_;
  wxFrame* host_ = nullptr;
  ToolPanel* page_ = nullptr;
  QTV_VarnockDev* tool_ = nullptr;
};

TEST_F(DevToolsPageTest, HintsGoToTheHelpLineWithoutATooltipOverTheRows) {
  std::vector<wxWindow*> all;
  CollectWindows(page_, all);
  ASSERT_FALSE(all.empty());
  for (wxWindow* window : all) EXPECT_EQ(window->GetToolTip(), nullptr) << window->GetLabel().utf8_string();

  // The pointer entering each button: the toolkit's notice of it, as the
  // button gets it.
  for (const char* label : {"Perform Transform", "Create Client Package", "Bleed Lookup Maps"}) {
    SCOPED_TRACE(label);
    auto* button = dynamic_cast<wxButton*>(FindLabel(page_, label));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsEnabled());
    g_hints.clear();
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    enter.SetEventObject(button);
    enter.SetId(button->GetId());
    button->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(g_hints, std::vector<std::string>{label}) << "the help line did not show the button's hint";
  }
}

TEST_F(DevToolsPageTest, APressWhileAnotherWorksIsRefusedAndTheButtonsStayEnabled) {
  // No configuration is installed: the work ends in the box "Error setting
  // configuration", from inside which the same button is pressed again.
  for (const char* label : {"Perform Transform", "Create Client Package", "Bleed Lookup Maps"}) {
    SCOPED_TRACE(label);
    g_boxes.clear();
    g_messages.clear();
    g_pressAgain = Row(label);
    ASSERT_NE(g_pressAgain, nullptr);
    g_button = FindLabel(page_, label);
    ASSERT_NE(g_button, nullptr);
    Press(g_pressAgain);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Error setting configuration"}) << "the second press ran as well";
    EXPECT_NE(std::find(g_messages.begin(), g_messages.end(), "Still working: \"" + std::string(label) +
                                                                  "\" was not started"),
              g_messages.end());
    EXPECT_TRUE(g_enabledDuringWork) << "the button looked disabled while it worked";
    EXPECT_TRUE(g_busyDuringWork) << "no busy cursor while the press worked";
    EXPECT_FALSE(wxIsBusy()) << "the busy cursor stayed after the work";
    // Once the work is done, the next press works again.
    g_pressAgain = nullptr;
    g_boxes.clear();
    Press(Row(label));
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Error setting configuration"});
  }
}

}  // namespace
