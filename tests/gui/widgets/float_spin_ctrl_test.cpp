// The float spin control in a real window: typing, committing, stepping with
// the arrows, the float events it posts and its context menu.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/spinbutt.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <cmath>
#include <vector>

#include "widgets/QTV_Controls.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "host_frame.h"

using QTV::GUI::FloatSpinCtrl;
using QTV::GUI::FloatSpinText;

namespace {

struct Received {
  int id;
  float value;
  wxObject* source;
};

class FloatSpinCtrlTest : public HostFrameTest {
 protected:
  FloatSpinCtrl* Make(float value, float minimum, float maximum, int engineId = -1) {
    auto* spin = new FloatSpinCtrl(panel, engineId, value, minimum, maximum, wxPoint(10, 10), wxSize(120, 22));
    spin->Bind(QTVwxEVT_FLOAT, [this](QTVwxFloatEvent& event) {
      received.push_back({event.GetId(), event.GetValue(), event.GetEventObject()});
    });
    return spin;
  }
  wxString Text(FloatSpinCtrl* spin) { return Field(spin)->GetValue(); }
  static wxTextCtrl* Field(FloatSpinCtrl* spin) { return spin->GetTextCtrl(); }
  void Spin(FloatSpinCtrl* spin, bool up) {
    wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, spin->GetSpinButton()->GetId());
    event.SetEventObject(spin->GetSpinButton());
    spin->GetSpinButton()->GetEventHandler()->ProcessEvent(event);
  }
  void Enter(FloatSpinCtrl* spin) {
    wxCommandEvent event(wxEVT_TEXT_ENTER, spin->GetTextCtrl()->GetId());
    event.SetEventObject(spin->GetTextCtrl());
    spin->GetTextCtrl()->GetEventHandler()->ProcessEvent(event);
  }

  // The controls go before `received` does: a float event still queued for
  // one of them would otherwise reach the recording handler after it is gone.
  void TearDown() override {
    panel->DestroyChildren();
    PumpPending();
  }

  std::vector<Received> received;
};

TEST(FloatSpinText, ShowsAboutSixDigitsWithoutTrailingZerosOrSeparators) {
  const struct {
    float value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.5f, 4, "0.5"},          {2.0f, 4, "2"},       {123.456f, 4, "123.456"}, {1234.5678f, 4, "1234.57"},
      {-1234.5f, 4, "-1234.5"},  {1234567.0f, 2, "1234567"}, {0.0f, 3, "0"},    {35.0f, 4, "35"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatSpinText(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST_F(FloatSpinCtrlTest, LaysOutFieldAndArrowsAndShowsTheClampedValue) {
  FloatSpinCtrl* spin = Make(1234.5678f, -10000.0f, 10000.0f);
  EXPECT_EQ(spin->GetSize(), wxSize(120, 22));
  // The arrows take what their two buttons need side by side, at least the
  // control's height, and GTK's buttons fit in the control's height.
  const int arrows = spin->GetSpinButton()->GetSize().GetWidth();
  EXPECT_GE(arrows, 22);
  EXPECT_LT(arrows, 60);
  EXPECT_EQ(spin->GetTextCtrl()->GetRect(), wxRect(0, 0, 120 - arrows, 22));
  EXPECT_EQ(spin->GetSpinButton()->GetPosition(), wxPoint(120 - arrows, 0));
  GtkWidget* widget = spin->GetSpinButton()->GetHandle();
  gint requestedWidth = -1, requestedHeight = -1, width = 0, height = 0, natural = 0;
  gtk_widget_get_size_request(widget, &requestedWidth, &requestedHeight);
  gtk_widget_set_size_request(widget, -1, -1);
  gtk_widget_get_preferred_width(widget, &width, &natural);
  gtk_widget_get_preferred_height(widget, &height, &natural);
  gtk_widget_set_size_request(widget, requestedWidth, requestedHeight);
  EXPECT_LE(width, arrows) << "both buttons are wide enough to be seen";
  EXPECT_LE(height, 22) << "both buttons are whole within the control";
  EXPECT_EQ(Text(spin), "1234.57");
  EXPECT_EQ(spin->GetDigits(), 4);

  FloatSpinCtrl* clamped = Make(250.0f, 0.0f, 100.0f);
  EXPECT_EQ(clamped->GetValue(), 100.0f);
  EXPECT_EQ(Text(clamped), "100");
}

TEST_F(FloatSpinCtrlTest, TypingStoresTheLeadingNumberAndEnterShowsIt) {
  FloatSpinCtrl* spin = Make(5.0f, -100.0f, 100.0f);
  ASSERT_TRUE(Focus(spin->GetTextCtrl()));
  Field(spin)->SelectAll();
  wxUIActionSimulator simulator;
  simulator.Text("12abc");
  ASSERT_TRUE(PumpUntil([&] { return Text(spin) == "12abc"; })) << Text(spin);
  EXPECT_EQ(spin->GetValue(), 12.0f);
  ASSERT_TRUE(PumpUntil([&] { return !received.empty() && received.back().value == 12.0f; }));

  simulator.Char(WXK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return Text(spin) == "12"; })) << Text(spin);
  EXPECT_EQ(spin->GetValue(), 12.0f);
}

TEST_F(FloatSpinCtrlTest, TypedValuesAreClampedAndUnreadableEntriesKeepTheValue) {
  FloatSpinCtrl* spin = Make(5.0f, 0.0f, 100.0f);
  Field(spin)->SetValue("500");
  EXPECT_EQ(spin->GetValue(), 100.0f);
  EXPECT_EQ(Text(spin), "500");  // as typed until committed
  Enter(spin);
  EXPECT_EQ(Text(spin), "100");

  const char* unreadable[] = {"", "-", "abc", " , "};
  for (const char* text : unreadable) {
    Field(spin)->SetValue(text);
    EXPECT_EQ(spin->GetValue(), 100.0f) << "'" << text << "'";
    Enter(spin);
    EXPECT_EQ(Text(spin), "100") << "'" << text << "'";
  }
  Field(spin)->SetValue("-7");
  EXPECT_EQ(spin->GetValue(), 0.0f);
}

// Typing reports each readable number as it is typed; Enter or the focus
// leaving the field reports only a value that differs from the last one. A
// focus passing through an untouched field reports nothing: a tool page
// rebuilt for such a report gave its new field the focus and took it away
// again, and the program never came to rest.
TEST_F(FloatSpinCtrlTest, ACommitReportsOnlyAValueThatDiffersFromTheLastOne) {
  auto* other = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(10, 60), wxSize(120, 26));
  const struct {
    const char* name;
    const char* typed;    // set as typed (a text event), or nullptr
    const char* changed;  // set without a text event, or nullptr
    bool byFocus;         // committed by the focus leaving, else by Enter
    std::vector<float> reported;
    const char* shown;
  } cases[] = {
      {"untouched, focus leaves", nullptr, nullptr, true, {}, "10"},
      {"untouched, Enter", nullptr, nullptr, false, {}, "10"},
      {"typed, focus leaves", "7", nullptr, true, {7.0f}, "7"},
      {"typed, Enter", "7", nullptr, false, {7.0f}, "7"},
      {"typed past the maximum", "500", nullptr, true, {100.0f}, "100"},
      {"typed the same number", "10.0", nullptr, false, {10.0f}, "10"},
      {"unreadable", "abc", nullptr, true, {}, "10"},
      {"changed without a text event", nullptr, "8", false, {8.0f}, "8"},
  };
  for (const auto& c : cases) {
    FloatSpinCtrl* spin = Make(10.0f, -100.0f, 100.0f);
    ASSERT_TRUE(Focus(Field(spin))) << c.name;
    PumpPending();
    received.clear();
    if (c.typed) Field(spin)->SetValue(c.typed);
    if (c.changed) Field(spin)->ChangeValue(c.changed);
    if (c.byFocus)
      ASSERT_TRUE(Focus(other)) << c.name;
    else
      Enter(spin);
    PumpPending();
    std::vector<float> values;
    for (const Received& r : received) values.push_back(r.value);
    EXPECT_EQ(values, c.reported) << c.name;
    EXPECT_EQ(Text(spin), c.shown) << c.name;
    spin->Destroy();
    PumpPending();
  }
  // A value of minus zero differs from plus zero bit for bit and is reported.
  FloatSpinCtrl* zero = Make(0.0f, -1.0f, 1.0f);
  received.clear();
  Field(zero)->ChangeValue("-0");
  Enter(zero);
  PumpPending();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(std::signbit(received[0].value));
}

TEST_F(FloatSpinCtrlTest, ArrowsStepToWholeNumbersByTheEventType) {
  const struct {
    float start;
    bool up;
    float expected;
  } cases[] = {{2.4f, true, 3.0f}, {-2.6f, false, -4.0f}, {0.5f, true, 2.0f}, {10.0f, true, 10.0f}, {-10.0f, false, -10.0f}};
  for (const auto& c : cases) {
    FloatSpinCtrl* spin = Make(c.start, -10.0f, 10.0f);
    received.clear();
    Spin(spin, c.up);
    EXPECT_EQ(spin->GetValue(), c.expected) << c.start << (c.up ? " up" : " down");
    EXPECT_EQ(Text(spin), FloatSpinText(c.expected, 4));
    // Posted, not sent: it arrives from the event loop, also at a limit.
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.back().value, c.expected);
    spin->Destroy();
  }
}

TEST_F(FloatSpinCtrlTest, FloatEventCarriesTheEngineIdAndTheControl) {
  FloatSpinCtrl* withId = Make(1.0f, 0.0f, 10.0f, 70123);
  FloatSpinCtrl* withoutId = Make(1.0f, 0.0f, 10.0f);
  Spin(withId, true);
  Spin(withoutId, true);
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(received[0].id, 70123);
  EXPECT_EQ(received[0].source, withId);
  EXPECT_EQ(received[1].id, -1);
  EXPECT_EQ(received[1].source, withoutId);
  EXPECT_EQ(withId->GetTextCtrl()->GetQTVID(), 70123);
  EXPECT_EQ(withId->GetSpinButton()->GetQTVID(), 70123);
}

TEST_F(FloatSpinCtrlTest, RangeAndDigitsAreStoredWithoutTouchingTheValue) {
  FloatSpinCtrl* spin = Make(50.0f, 0.0f, 100.0f);
  spin->SetRange(60.0f, 80.0f);
  EXPECT_EQ(spin->GetValue(), 50.0f);
  EXPECT_EQ(spin->GetMin(), 60.0f);
  EXPECT_EQ(spin->GetMax(), 80.0f);
  Spin(spin, true);  // the next user change clamps
  EXPECT_EQ(spin->GetValue(), 60.0f);

  const int digits[][2] = {{12, 10}, {-1, 0}, {2, 2}};
  for (const auto& d : digits) {
    spin->SetDigits(d[0]);
    EXPECT_EQ(spin->GetDigits(), d[1]) << d[0];
  }
  spin->SetDigits(0);
  EXPECT_EQ(Text(spin), "60");  // not rewritten by SetDigits
  spin->SetRange(0.0f, 100.0f);
  Field(spin)->SetValue("33.7");
  Enter(spin);
  EXPECT_EQ(Text(spin), "34");
}

// Real clicks on the arrows: the right ("+") half steps up, the left ("-")
// half down, each click once.
TEST_F(FloatSpinCtrlTest, ClicksOnTheArrowsStepTheValue) {
  FloatSpinCtrl* spin = Make(2.4f, -10.0f, 10.0f);
  PumpPending();
  wxRect rect = spin->GetSpinButton()->GetScreenRect();
  rect.height = spin->GetSize().GetHeight();  // the part the control shows
  // "-" on the left, "+" on the right.
  const struct {
    int x;
    float expected;
  } clicks[] = {{rect.width - 3, 3.0f}, {rect.width / 2 + 2, 4.0f}, {rect.width / 2 - 2, 3.0f}, {3, 2.0f}};
  wxUIActionSimulator simulator;
  for (const auto& click : clicks) {
    received.clear();
    simulator.MouseMove(rect.x + click.x, rect.y + rect.height / 2);
    PumpPending();
    simulator.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return !received.empty(); })) << "x " << click.x;
    PumpPending();
    EXPECT_EQ(spin->GetValue(), click.expected) << "x " << click.x;
    EXPECT_EQ(received.size(), 1u) << "x " << click.x;
    EXPECT_EQ(Text(spin), FloatSpinText(click.expected, 4));
  }
}

// The context menu opens on a right press in the field; its items are checked
// while it is open and it is then dismissed with Escape.
TEST_F(FloatSpinCtrlTest, ContextMenuDisablesTheAdjustItemsWithoutACommand) {
  FloatSpinCtrl* spin = Make(1.0f, 0.0f, 10.0f);
  std::vector<std::pair<wxString, bool>> items;
  bool opened = false;
  spin->GetTextCtrl()->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    wxMenu* menu = event.GetMenu();
    if (!menu || opened) return;
    opened = true;
    for (wxMenuItem* item : menu->GetMenuItems())
      items.emplace_back(item->IsSeparator() ? wxString("-") : item->GetItemLabelText(), item->IsEnabled());
    wxTheApp->CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
  });
  ASSERT_TRUE(Focus(spin->GetTextCtrl()));
  Field(spin)->SetInsertionPointEnd();  // focusing selected the text
  wxUIActionSimulator simulator;
  const wxRect rect = spin->GetTextCtrl()->GetScreenRect();
  simulator.MouseMove(rect.x + 10, rect.y + rect.height / 2);
  PumpPending();
  simulator.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return opened; }));
  PumpPending();

  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].first, "Cut");
  EXPECT_EQ(items[2].first, "Paste");
  EXPECT_EQ(items[3], std::make_pair(wxString("Delete"), false));  // nothing selected
  EXPECT_EQ(items[4].first, "-");
  EXPECT_EQ(items[5], std::make_pair(wxString("Adjust Visually in Viewport"), false));
  EXPECT_EQ(items[6], std::make_pair(wxString("Assign Hotkey"), false));
}

// With an adjust command both items are enabled; "Adjust Visually in
// Viewport", chosen with the keyboard, runs the command with its id.
TEST_F(FloatSpinCtrlTest, ContextMenuRunsTheAdjustCommand) {
  FloatSpinCtrl* spin = Make(1.0f, 0.0f, 10.0f);
  CommandRecorder recorder;
  spin->SetAdjustCommand(recorder.Command(42));
  std::vector<bool> enabled;
  spin->GetTextCtrl()->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    wxMenu* menu = event.GetMenu();
    if (!menu || !enabled.empty()) return;
    for (wxMenuItem* item : menu->GetMenuItems()) enabled.push_back(item->IsEnabled());
    wxTheApp->CallAfter([] {
      wxUIActionSimulator simulator;
      simulator.Char(WXK_UP);  // the last item, "Assign Hotkey"
      simulator.Char(WXK_UP);
      simulator.Char(WXK_RETURN);
    });
  });
  ASSERT_TRUE(Focus(spin->GetTextCtrl()));
  wxUIActionSimulator simulator;
  const wxRect rect = spin->GetTextCtrl()->GetScreenRect();
  simulator.MouseMove(rect.x + 10, rect.y + rect.height / 2);
  PumpPending();
  simulator.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return !recorder.received.empty(); }));
  ASSERT_EQ(enabled.size(), 7u);
  EXPECT_TRUE(enabled[5]);
  EXPECT_TRUE(enabled[6]);
  EXPECT_EQ(recorder.received[0].id, 42);
}

}  // namespace
