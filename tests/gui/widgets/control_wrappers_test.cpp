// Control wrappers: engine ids in the window name, the factories' toolkit
// names and fonts, label fitting, the tree's item maps and bound commands.
#include <gtest/gtest.h>
#include <wx/imaglist.h>
#include <wx/uiaction.h>

#include <memory>
#include <vector>

#include "object/QTV_BaseClass.h"
#include "gui/widgets/widget_test_support.h"
#include "widgets/QTV_Controls.h"

using namespace QTV::GUI;

// One button is carried through every step, so each expectation builds on the state left by the
// step before it.
TEST(EngineIds, SetAndReadInTheWindowNameOrTheWindowId) {
  WidgetFrame holder;
  Button* button = CreateButton(holder.host, wxID_ANY, "OK", wxPoint(0, 0), wxSize(80, 26));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetName(), "button");
  EXPECT_EQ(button->GetQTVID(), -1);
  const int toolkitId = button->GetId();

  // An id of -1 means none: neither the toolkit's window id nor the name changes.
  button->SetQTVID(-1);
  EXPECT_EQ(button->GetId(), toolkitId);
  EXPECT_EQ(button->GetName(), "button");
  // A small id becomes the toolkit's own window id. The name gets no entry, so GetQTVID still
  // answers -1.
  button->SetQTVID(5);
  EXPECT_EQ(button->GetId(), 5);
  EXPECT_EQ(button->GetName(), "button");
  EXPECT_EQ(button->GetQTVID(), -1);
  // wxWidgets window ids have to fit in 16 signed bits, so 70000 cannot be one. It goes into the
  // name as an extra word, and the window id stays at the 5 set above.
  button->SetQTVID(70000);
  EXPECT_EQ(button->GetName(), "button QTV_ID=70000");
  EXPECT_EQ(button->GetQTVID(), 70000);
  EXPECT_EQ(button->GetId(), 5);
  // A second large id replaces the word in the name. If it were appended instead, the name would
  // carry two QTV_ID entries.
  button->SetQTVID(70001);
  EXPECT_EQ(button->GetName(), "button QTV_ID=70001");
  EXPECT_EQ(button->GetQTVID(), 70001);
}

TEST(EngineIds, WordListKeysAreFoundWithoutCase) {
  const struct {
    const char* name;
    int value;
  } reads[] = {
      {"button", -1},           {"button QTV_ID=70005", 70005}, {"text qtv_id=70007 x=3", 70007},
      {"button QTV_ID", -1},    {"", -1},                       {"panel  QTV_ID=70002  ", 70002},
  };
  // A key without "=value" reads as -1, just like a missing key. Extra spaces around the entry do
  // not matter.
  for (const auto& r : reads) EXPECT_EQ(GetWordListValue(r.name, "QTV_ID"), r.value) << r.name;

  const struct {
    const char* before;
    int value;
    const char* after;
  } writes[] = {
      {"button", 70000, "button QTV_ID=70000"},
      {"text qtv_id=70001 x=3", 70002, "text QTV_ID=70002 x=3"},
      {"", 70003, "QTV_ID=70003"},
      {"panel  a=1", 70004, "panel a=1 QTV_ID=70004"},
  };
  // An entry found in any case is replaced where it stands and takes the caller's spelling, so
  // "qtv_id=70001" becomes "QTV_ID=70002" ahead of "x=3". A missing key goes at the end. Runs of
  // spaces shrink to one, and an empty list gets no leading space.
  for (const auto& w : writes) EXPECT_EQ(SetWordListValue(w.before, "QTV_ID", w.value), w.after) << w.before;
}

// The checks after the loop pick controls out of the table by index, 3 for the spin button and 5
// for the static text. A row added or moved must keep those two casts on the right types.
TEST(ControlWrappers, FactoriesNameTheControlsAndAttachTheCommonPart) {
  WidgetFrame holder;
  wxWindow* parent = holder.host;
  const wxPoint at(4, 6);
  const struct {
    wxWindow* window;
    const char* name;
  } made[] = {
      {CreateButton(parent, wxID_ANY, "Button", at, wxSize(80, 26)), "button"},
      {CreateListBox(parent, wxID_ANY, at, wxSize(80, 60), 0), "listBox"},
      {CreateNotebook(parent, wxID_ANY, at, wxSize(80, 60)), "notebook"},
      {CreateSpinButton(parent, wxID_ANY, at, wxDefaultSize), "wxSpinButton"},
      {CreateStaticLine(parent, wxID_ANY, at, wxSize(80, -1), wxLI_HORIZONTAL), "staticLine"},
      {CreateStaticText(parent, wxID_ANY, "caf\xC3\xA9", at, wxDefaultSize), "staticText"},
      {CreateTextCtrl(parent, wxID_ANY, "value", at, wxDefaultSize, 0), "text"},
      {CreateTreeCtrl(parent, wxID_ANY, at, wxSize(80, 60), wxTR_DEFAULT_STYLE), "treeCtrl"},
  };
  for (const auto& m : made) {
    ASSERT_NE(m.window, nullptr) << m.name;
    EXPECT_EQ(m.window->GetName(), m.name);
    // The common part is found from a plain wxWindow pointer, and it has to lead back to the same
    // window.
    BaseWindowCommon* common = GetWindowProperties(m.window);
    ASSERT_NE(common, nullptr) << m.name;
    EXPECT_EQ(common->GetWindow(), m.window);
    EXPECT_EQ(m.window->GetParent(), parent);
    EXPECT_EQ(m.window->GetPosition(), at) << m.name;
    // The tree uses a 13 pixel font and the other factories 15. The std::string makes this a
    // comparison of text, not of pointers.
    const int expectedFont = std::string(m.name) == "treeCtrl" ? 13 : 15;
    EXPECT_EQ(m.window->GetFont().GetPixelSize().y, expectedFont) << m.name;
  }
  // The factory was given the UTF-8 bytes C3 A9, which have to arrive as the single character
  // U+00E9.
  EXPECT_EQ(static_cast<wxStaticText*>(made[5].window)->GetLabel(), wxString(L"caf\u00E9"));
  auto* spin = static_cast<SpinButton*>(made[3].window);
  EXPECT_EQ(spin->GetMin(), 0);
  EXPECT_EQ(spin->GetMax(), 100);
  EXPECT_TRUE(spin->HasFlag(wxSP_VERTICAL | wxSP_ARROW_KEYS));

  // A control made directly with the toolkit has no common part. The lookup answers null for it,
  // and for a null window too, so callers have to check the result.
  auto* plain = new wxButton(parent, wxID_ANY, "plain");
  EXPECT_EQ(GetWindowProperties(plain), nullptr);
  EXPECT_EQ(GetWindowProperties(nullptr), nullptr);
}

TEST(ControlWrappers, CommonPartFieldsAndWindowFlags) {
  WidgetFrame holder;
  StaticText* text = CreateStaticText(holder.host, wxID_ANY, "x", wxPoint(0, 0), wxSize(50, 20));
  EXPECT_EQ(text->GetActivationStamp(), 1);
  EXPECT_FALSE(text->IsDragSource());
  EXPECT_TRUE(text->GetDragText().empty());
  EXPECT_TRUE(text->GetCommandName().empty());
  text->StampActivation();
  // The exact first stamp is left open, only that it lies above the initial 1. The next stamp on
  // the same control is exactly one higher.
  const int first = text->GetActivationStamp();
  text->StampActivation();
  EXPECT_GT(first, 1);
  EXPECT_EQ(text->GetActivationStamp(), first + 1);

  EXPECT_FALSE(text->GetWindowFlag(kFlagFrozen));
  text->SetWindowFlag(kFlagFrozen, true);
  EXPECT_TRUE(text->GetWindowFlag(kFlagFrozen));
  // The flag can also be read as the custom property "FROZEN", and setting it leaves the other
  // flag off.
  EXPECT_TRUE(text->GetCustomPropertyBool("FROZEN"));
  EXPECT_FALSE(text->GetWindowFlag(kFlagHiddenByMainWindow));

  text->SetWidth(120);
  EXPECT_EQ(text->GetSize(), wxSize(120, 20));
}

TEST(ControlWrappers, ButtonLabelsShrinkToFitNeverBelowFourPixels) {
  WidgetFrame holder;
  Button* roomy = CreateButton(holder.host, wxID_ANY, "OK", wxPoint(0, 0), wxSize(200, 26));
  EXPECT_EQ(roomy->GetFont().GetPixelSize().y, 15);
  Button* narrow =
      CreateButton(holder.host, wxID_ANY, "A rather long label for a button", wxPoint(0, 30), wxSize(60, 26));
  // The exact size depends on the font's metrics, so only the bounds are checked: smaller than the
  // usual 15 pixels, but not under 4.
  const int shrunk = narrow->GetFont().GetPixelSize().y;
  EXPECT_LT(shrunk, 15);
  EXPECT_GE(shrunk, 4);
  Button* tiny = CreateButton(holder.host, wxID_ANY, "An impossibly long label that cannot fit at all anywhere",
                              wxPoint(0, 60), wxSize(8, 26));
  // No font size fits this label into 8 pixels, so the shrinking has to stop exactly at its lower
  // bound.
  EXPECT_EQ(tiny->GetFont().GetPixelSize().y, 4);
}

TEST(TreeControl, ItemMapsIconsAndOrder) {
  WidgetFrame holder;
  TreeCtrl* tree = CreateTreeCtrl(holder.host, wxID_ANY, wxPoint(0, 0), wxSize(200, 200), wxTR_DEFAULT_STYLE);
  wxImageList* icons = tree->GetImageList();
  ASSERT_NE(icons, nullptr);
  // The image indexes run from 0 to 17, and the icon checks below use the last of them.
  EXPECT_EQ(icons->GetImageCount(), 18);
  int w = 0, h = 0;
  icons->GetSize(0, w, h);
  EXPECT_EQ(wxSize(w, h), wxSize(16, 16));

  auto first = std::make_unique<QTV_BaseClass>();
  auto second = std::make_unique<QTV_BaseClass>();
  const wxTreeItemId root = tree->AddRoot("root");
  const wxTreeItemId b = tree->AppendItem(root, "beta");
  const wxTreeItemId a = tree->AppendItem(root, "Alpha");
  tree->LinkItem(b, first.get());
  tree->LinkItem(a, second.get());
  EXPECT_TRUE(tree->GetItemForId(static_cast<int>(first->GetID())) == b);
  EXPECT_EQ(tree->GetIdForItem(a), static_cast<int>(second->GetID()));
  // Item a was linked to the second object. It now answers for the first one, whose id moves here
  // from item b.
  tree->LinkItem(a, first.get());  // overwrites
  EXPECT_TRUE(tree->GetItemForId(static_cast<int>(first->GetID())) == a);
  EXPECT_FALSE(tree->GetItemForId(12345).IsOk());

  // "Alpha" was appended after "beta", so only the sort can bring it to the front.
  tree->SortChildren(root);
  wxTreeItemIdValue cookie;
  EXPECT_EQ(tree->GetItemText(tree->GetFirstChild(root, cookie)), "Alpha");  // case-sensitive: 'A' < 'b'

  // Each of these helpers sets the item's one normal image, so a later call replaces the icon
  // chosen by the one before.
  tree->SetItemCheckIcon(a, true);
  EXPECT_EQ(tree->GetItemImage(a), 14);
  tree->SetItemCheckIcon(a, false);
  EXPECT_EQ(tree->GetItemImage(a), 15);
  tree->SetItemBoxIcon(a, true);
  EXPECT_EQ(tree->GetItemImage(a), 4);
  tree->SetItemMarkIcon(a, false);
  EXPECT_EQ(tree->GetItemImage(a), 17);

  // Clearing the tree has to empty the id lookup as well, or it would hand out items that no
  // longer exist.
  tree->DeleteAllItems();
  EXPECT_FALSE(tree->GetItemForId(static_cast<int>(first->GetID())).IsOk());
  EXPECT_FALSE(tree->GetItemForId(static_cast<int>(second->GetID())).IsOk());
}

TEST(TreeControl, LookupsFindEachIdsLatestItemAcrossRelinksAndClears) {
  WidgetFrame holder;
  TreeCtrl* tree = CreateTreeCtrl(holder.host, wxID_ANY, wxPoint(0, 0), wxSize(200, 200), wxTR_DEFAULT_STYLE);
  std::vector<std::unique_ptr<QTV_BaseClass>> objects;
  for (int i = 0; i < 40; ++i) objects.push_back(std::make_unique<QTV_BaseClass>());
  auto idOf = [&](size_t i) { return static_cast<int>(objects[i]->GetID()); };
  // Two rounds, each after a clear, with more lookups than a few: every
  // object linked to one item, then half of them linked again to others
  // (the second round looks every id up in between as well).
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    tree->DeleteAllItems();
    const wxTreeItemId root = tree->AddRoot("root");
    std::vector<wxTreeItemId> items, later;
    for (size_t i = 0; i < objects.size(); ++i) {
      items.push_back(tree->AppendItem(root, wxString::Format("item %zu", i)));
      tree->LinkItem(items.back(), objects[i].get());
    }
    // Round 0 relinks before any lookup was made, round 1 after every id has been looked up. A
    // remembered answer that is not refreshed by the relinking would show in round 1.
    if (round == 1) {
      for (size_t i = 0; i < objects.size(); ++i) EXPECT_TRUE(tree->GetItemForId(idOf(i)) == items[i]) << i; }
    // Only even indexes are linked again, so object i has its newer item at later[i / 2]: object 6
    // is at later[3].
    for (size_t i = 0; i < objects.size(); i += 2) {
      later.push_back(tree->AppendItem(root, wxString::Format("again %zu", i)));
      tree->LinkItem(later.back(), objects[i].get());
    }
    for (size_t i = 0; i < objects.size(); ++i)
      EXPECT_TRUE(tree->GetItemForId(idOf(i)) == (i % 2 == 0 ? later[i / 2] : items[i])) << i;
    EXPECT_EQ(tree->GetIdForItem(items[0]), idOf(0));  // the item keeps its own link
    EXPECT_FALSE(tree->GetItemForId(0).IsOk());
  }
  // Links made again and again without a clear: still each id's latest item.
  const wxTreeItemId root = tree->GetRootItem();
  const wxTreeItemId a = tree->AppendItem(root, "a");
  const wxTreeItemId b = tree->AppendItem(root, "b");
  // This makes 140,000 links to only two ids, so the latest link has to win however many earlier
  // ones there were.
  for (int i = 0; i < 70000; ++i) {
    tree->LinkItem(a, objects[0].get());
    tree->LinkItem(b, objects[1].get());
  }
  EXPECT_TRUE(tree->GetItemForId(idOf(0)) == a);
  EXPECT_TRUE(tree->GetItemForId(idOf(1)) == b);
  EXPECT_TRUE(tree->GetItemForId(idOf(3)).IsOk());  // an earlier item of its id, not deleted
  tree->DeleteAllItems();
  // Indexes 0 to 5 cover objects that were linked again and objects that were linked once in the
  // last round.
  for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(tree->GetItemForId(idOf(i)).IsOk()) << i;
}

TEST(BoundCommands, APressRunsTheCommandAndLargeIdsGoIntoTheName) {
  WidgetFrame holder;
  CommandRecorder recorder;
  Button* button = CreateButton(holder.host, wxID_ANY, "Run", wxPoint(20, 20), wxSize(100, 30));
  // With true as the last argument the command's id is stored on the button. 70042 is a large id,
  // so it goes into the name.
  button->BindCommand(wxEVT_LEFT_DOWN, recorder.Command(70042), true);
  EXPECT_EQ(button->GetQTVID(), 70042);
  EXPECT_EQ(button->GetCommandName(), "OnCommand");

  Button* idle = CreateButton(holder.host, wxID_ANY, "Idle", wxPoint(20, 80), wxSize(100, 30));
  QTV::GUI::EventCommand empty;
  empty.id = 70043;
  idle->BindCommand(wxEVT_LEFT_DOWN, empty, true);
  EXPECT_EQ(idle->GetQTVID(), 70043);  // stored although nothing is bound
  EXPECT_TRUE(idle->GetCommandName().empty());
  Button* small = CreateButton(holder.host, wxID_ANY, "Small", wxPoint(20, 140), wxSize(100, 30));
  small->BindCommand(wxEVT_LEFT_DOWN, recorder.Command(7), false);
  EXPECT_EQ(small->GetQTVID(), -1);  // a small id is left alone
  PumpPending();

  wxUIActionSimulator sim;
  // The offset (50, 15) is the centre of a 100 by 30 button. Both buttons are clicked, and the
  // single record expected below shows that the idle one ran nothing.
  for (Button* target : {button, idle}) {
    sim.MouseMove(target->GetScreenPosition() + wxPoint(50, 15));
    PumpPending();
    sim.MouseClick();
    PumpPending();
  }
  ASSERT_TRUE(PumpUntil([&] { return !recorder.received.empty(); }));
  // Pumping once more lets a second, unwanted command arrive before the records are counted.
  PumpPending();
  ASSERT_EQ(recorder.received.size(), 1u);
  EXPECT_EQ(recorder.received[0].source, button);
  // The command receives the button's toolkit id, not the 70042 stored in its name.
  EXPECT_EQ(recorder.received[0].id, button->GetId());
}
