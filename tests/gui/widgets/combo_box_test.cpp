// The combo box in a real window: a left press opens a plain menu of its
// items, choosing one sets the text and sends the selection.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <vector>

#include "widgets/QTV_ComboBox.h"
#include "host_frame.h"

using QTV::GUI::ComboBox;

namespace {

struct MenuEntry {
  int id;
  wxString label;
};

class ComboBoxTest : public HostFrameTest {
 protected:
  void SetUp() override {
    HostFrameTest::SetUp();
    box = QTV::GUI::CreateComboBox(panel, -1, wxPoint(20, 20), wxSize(150, -1));
    box->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
      selections.push_back(event.GetInt());
      sources.push_back(event.GetEventObject());
    });
    box->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
      ++textEvents;
      event.Skip();
    });
    // Records the menu while it is open, then works it with the keyboard.
    box->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
      wxMenu* menu = event.GetMenu();
      if (!menu) return;
      ++menusOpened;
      entries.clear();
      for (wxMenuItem* item : menu->GetMenuItems())
        entries.push_back({item->GetId(), item->IsSeparator() ? wxString("-") : item->GetItemLabelText()});
      const std::vector<int> keys = keysInMenu;
      wxTheApp->CallAfter([keys] {
        wxUIActionSimulator simulator;
        for (int key : keys) simulator.Char(key);
      });
    });
  }
  // A left click on the box, then pumping until its menu has opened and
  // closed and the double-click time has passed (a second press within it
  // would be a double click, which the box swallows).
  bool ClickAndWork() {
    const int before = menusOpened;
    ClickCentre(box);
    if (!PumpUntil([&] { return menusOpened > before; })) return false;
    PumpFor(700);
    return true;
  }

  ComboBox* box = nullptr;
  std::vector<int> selections;
  std::vector<wxObject*> sources;
  std::vector<MenuEntry> entries;
  std::vector<int> keysInMenu{WXK_ESCAPE};
  int menusOpened = 0;
  int textEvents = 0;
};

TEST_F(ComboBoxTest, MenuListsItemsWithSeparatorsAndChoosingSendsTheSelection) {
  for (const char* item : {"A", "-", "B"}) box->AppendItem(item);
  keysInMenu = {WXK_DOWN, WXK_DOWN, WXK_RETURN};
  ASSERT_TRUE(ClickAndWork());

  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, 2);
  EXPECT_EQ(entries[0].label, "A");
  EXPECT_EQ(entries[1].label, "-");
  EXPECT_EQ(entries[2].id, 3);
  EXPECT_EQ(entries[2].label, "B");

  ASSERT_TRUE(PumpUntil([&] { return !selections.empty(); }));
  EXPECT_EQ(selections, std::vector<int>{1});
  EXPECT_EQ(sources[0], box);
  EXPECT_EQ(box->GetValue(), "B");
}

TEST_F(ComboBoxTest, EscapeOrAnEmptyListSendsNothing) {
  box->AppendItem("only");
  ASSERT_TRUE(ClickAndWork());
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_TRUE(selections.empty());
  EXPECT_EQ(box->GetValue(), "");

  box->Clear();
  ClickCentre(box);
  PumpPending();
  wxUIActionSimulator().Char(WXK_ESCAPE);  // in case the empty menu did show
  PumpPending();
  EXPECT_TRUE(selections.empty());
}

TEST_F(ComboBoxTest, DoubleClickOpensTheMenuOnlyOnce) {
  box->AppendItem("A");
  const wxRect rect = box->GetScreenRect();
  wxUIActionSimulator simulator;
  simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
  PumpPending();
  simulator.MouseDblClick();
  ASSERT_TRUE(PumpUntil([&] { return menusOpened > 0; }));
  PumpPending();
  EXPECT_EQ(menusOpened, 1);  // the second press is swallowed as part of the double click
  EXPECT_TRUE(selections.empty());
}

TEST_F(ComboBoxTest, SetItemsAndValueTouchesOnlyWhatChanged) {
  wxArrayString items;
  items.Add("one");
  items.Add("two");
  box->SetItemsAndValue(items, "two");
  EXPECT_EQ(box->GetItems(), items);
  EXPECT_EQ(box->GetValue(), "two");
  const int textsAfterFirst = textEvents;

  box->SetItemsAndValue(items, "two");
  EXPECT_EQ(textEvents, textsAfterFirst);

  wxArrayString other;
  other.Add("one");
  other.Add("three");
  box->SetItemsAndValue(other, "two");
  EXPECT_EQ(box->GetItems(), other);
  EXPECT_EQ(textEvents, textsAfterFirst);
  EXPECT_TRUE(selections.empty());

  box->Clear();
  EXPECT_TRUE(box->GetItems().empty());
  EXPECT_EQ(box->GetValue(), "two");  // the shown text stays
}

TEST_F(ComboBoxTest, ItemsAppendedLaterShowAtTheNextPress) {
  box->AppendItem("first");
  keysInMenu = {WXK_DOWN, WXK_RETURN};
  ASSERT_TRUE(ClickAndWork());
  EXPECT_EQ(entries.size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return box->GetValue() == "first"; }));
  box->AppendItem(wxString::FromUTF8("caf\xc3\xa9"));
  keysInMenu = {WXK_DOWN, WXK_DOWN, WXK_RETURN};
  ASSERT_TRUE(ClickAndWork());
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_TRUE(PumpUntil([&] { return !selections.empty(); }));
  EXPECT_EQ(selections.back(), 1);
  EXPECT_EQ(box->GetValue(), wxString::FromUTF8("caf\xc3\xa9"));
}

}  // namespace
