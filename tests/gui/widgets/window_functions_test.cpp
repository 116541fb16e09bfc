// Window functions of the panels: collecting a group tree's items, the item
// behind an event, the secondary menu of no tool and fitting a label's font.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gui/widgets/widget_test_support.h"
#include "objects/QTV_TreeGroup.h"
#include "widgets/QTV_Controls.h"

using namespace QTV::GUI;

namespace {

QTV_BaseClass* AddNamedMember(QTV_TreeGroup* group, const char* name, bool highlighted) {
  auto* member = new QTV_BaseClass();
  member->SetName("%s", name);
  member->SetHighlighted(highlighted);
  group->AddMember(member);
  return member;
}

std::vector<std::string> Names(QTV_RootClassQueue<QTV_BaseClass*>& items) {
  std::vector<std::string> names;
  for (; !items.empty(); items.pop_front()) names.push_back(items->GetName());
  return names;
}

}  // namespace

TEST(WindowFunctions, CollectTreeItemsWalksMembersBeforeChildrenThenSiblings) {
  auto* top = new QTV_TreeGroup();
  auto* a = new QTV_TreeGroup();
  auto* a1 = new QTV_TreeGroup();
  auto* b = new QTV_TreeGroup();
  top->AddChild(a);
  top->AddChild(b);
  a->AddChild(a1);
  AddNamedMember(a, "a.first", false);
  AddNamedMember(a, "a.second", true);
  AddNamedMember(a1, "a1.only", true);
  AddNamedMember(b, "b.only", false);

  QTV_RootClassQueue<QTV_BaseClass*> all;
  CollectTreeItems(a, 0, all, false);
  EXPECT_EQ(Names(all), (std::vector<std::string>{"a.first", "a.second", "a1.only", "b.only"}));
  QTV_RootClassQueue<QTV_BaseClass*> highlighted;
  CollectTreeItems(a, 0, highlighted, true);
  EXPECT_EQ(Names(highlighted), (std::vector<std::string>{"a.second", "a1.only"}));
  QTV_RootClassQueue<QTV_BaseClass*> none;
  CollectTreeItems(nullptr, 0, none, false);
  EXPECT_TRUE(none.empty());
  delete top;
}

TEST(WindowFunctions, ItemFromEventAndSecondaryMenuWithoutTools) {
  auto* item = new QTV_BaseClass();
  wxCommandEvent named(wxEVT_NULL, static_cast<int>(item->GetID()));
  EXPECT_EQ(GetItemFromEvent(named), item);
  wxCommandEvent zero(wxEVT_NULL, 0);
  EXPECT_EQ(GetItemFromEvent(zero), nullptr);
  delete item;
  EXPECT_EQ(GetItemFromEvent(named), nullptr);  // the id names nothing any more
  EXPECT_EQ(GetSecondaryMenuForCurrentTool(), 1000);
}

TEST(WindowFunctions, LabelFontsShrinkUntilTheTextFits) {
  WidgetFrame holder;
  StaticText* roomy = CreateStaticText(holder.host, wxID_ANY, "Short", wxPoint(0, 0), wxSize(300, 20));
  FitFontToWidth(roomy);
  EXPECT_EQ(roomy->GetFont().GetPixelSize().y, 15);
  StaticText* narrow =
      CreateStaticText(holder.host, wxID_ANY, "A label much wider than its box", wxPoint(0, 30), wxSize(120, 20));
  narrow->SetSize(120, 20);
  FitFontToWidth(narrow);
  const int pixels = narrow->GetFont().GetPixelSize().y;
  EXPECT_LT(pixels, 15);
  EXPECT_GE(pixels, 4);
  EXPECT_TRUE(pixels == 4 || narrow->GetBestSize().x <= narrow->GetSize().x);
}

// The fonts at a pixel height are kept once found: each window must still get
// what the toolkit answers for its own font, whatever fonts were asked before.
TEST(WindowFunctions, PixelHeightsFollowEachWindowsOwnFont) {
  WidgetFrame holder;
  const wxFont normal = *wxNORMAL_FONT;
  const std::pair<const char*, wxFont> fonts[] = {
      {"normal", normal},
      {"bold", normal.Bold()},
      {"italic", normal.Italic()},
      {"underlined", normal.Underlined()},
      {"struck", normal.Strikethrough()},
      {"larger", normal.Scaled(1.5f)},
  };
  // Twice over, so that the second round meets every answer kept by the first.
  for (int round = 0; round < 2; ++round)
    for (const auto& [name, font] : fonts)
      for (int pixels : {15, 12, 9}) {
        StaticText* text = CreateStaticText(holder.host, wxID_ANY, "Label", wxPoint(0, 0), wxSize(100, 20));
        text->SetFont(font);
        SetFontPixelHeight(text, pixels);
        wxFont expected = font;
        expected.SetPixelSize(wxSize(0, pixels));
        EXPECT_TRUE(text->GetFont() == expected) << name << " at " << pixels << " pixels, round " << round;
        EXPECT_EQ(text->GetFont().GetWeight(), font.GetWeight()) << name;
        EXPECT_EQ(text->GetFont().GetUnderlined(), font.GetUnderlined()) << name;
        EXPECT_EQ(text->GetFont().GetStrikethrough(), font.GetStrikethrough()) << name;
        text->Destroy();
      }
}
