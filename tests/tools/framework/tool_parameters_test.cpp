// Tool rows: builders, the standard rows, internal names, lookups, greying,
// percent rows and the value setters the panel actions and presets use.
#include <cmath>

#include "texts/QTV_UITextTable.h"
#include "tools/framework/tool_test_support.h"

namespace {

class ToolRows : public ToolTest {
 protected:
  void SetUp() override {
    // Runs first so that leftover events and pressed keys are gone before the rows are built.
    ToolTest::SetUp();
    tool.BuildInterface();
  }
  // Gives top-level rows in display order. Children of a group are not listed, and a row without a
  // caption gives an empty string.
  std::vector<std::string> Labels() {
    std::vector<std::string> labels;
    for (QTV_Parameter* row : tool.GetParameters()) labels.push_back(row->GetName());
    return labels;
  }
  TestTool tool;
};

TEST_F(ToolRows, BuildsTheDirectionRowThenTheToolsRows) {
  // The first empty label is the separator after Direction, the last one the unnamed checkbox
  // group.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Direction", "", "Amount", "Softness", "Keep", "Reset", "Mode", ""}));
  QTV_Parameter* direction = tool.GetParameters()[0];
  EXPECT_EQ(direction->kind, QTV_PARAMETER_CHECKBOX_GROUP);
  ASSERT_EQ(direction->children.size(), 3u);
  EXPECT_EQ(direction->children[0]->value, tool.HorizontalFlag());
  EXPECT_EQ(direction->children[2]->GetName(), "Depth");
  EXPECT_EQ(direction->children[1]->parent, direction);
  EXPECT_EQ(tool.GetParameters()[1]->kind, QTV_PARAMETER_SEPARATOR);
  // Index 2 is the place just behind the Direction row (0) and its separator (1), where rows asked
  // to the top are inserted.
  EXPECT_EQ(tool.rowInsertionIndex, 2);
  EXPECT_EQ(direction->GetCustomPropertyString("INTERNAL_PARAMETER_NAME"), "DirectionHorizVertDepth");
  // A row added without a user value holds -1, while the Reset button keeps the 7 passed to it.
  EXPECT_EQ(tool.GetParameters()[2]->userValue, -1);
  EXPECT_EQ(tool.GetParameters()[5]->userValue, 7);

  // Rebuilding starts from scratch.
  tool.ClearParameters();
  tool.BuildInterface();
  EXPECT_EQ(tool.GetParameters().size(), 8u);
}

TEST_F(ToolRows, ChoicesAskedToTheTopGoRightAfterTheDirectionRow) {
  tool.AddChoiceParameter("First", "", &TestChoiceCallback, true);
  // Both calls insert at index 2, so the later row pushes the earlier one down to index 3. Rows
  // asked to the top therefore end up in reverse order of their calls.
  tool.AddChoiceParameter("Second", "", &TestChoiceCallback, true);
  const std::vector<std::string> labels = Labels();
  ASSERT_GE(labels.size(), 4u);
  EXPECT_EQ(labels[2], "Second");
  EXPECT_EQ(labels[3], "First");
}

TEST_F(ToolRows, LookupsByLabelInternalNameAndAddress) {
  QTV_Parameter* direction = tool.GetParameters()[0];
  // GetParameter ignores case and accepts either the label or the internal name.
  // FindParameterByName below needs the exact case of the label.
  EXPECT_EQ(tool.GetParameter("direction"), direction);
  EXPECT_EQ(tool.GetParameter("DIRECTIONHORIZVERTDEPTH"), direction);
  EXPECT_EQ(tool.FindParameterByName("direction"), nullptr);
  EXPECT_EQ(tool.FindParameterByName("Direction"), direction);
  EXPECT_EQ(tool.FindParameterByValue(&tool.amount)->GetName(), "Amount");
  EXPECT_EQ(tool.GetParameterByValue(&tool.keep)->GetName(), "Keep");
  // A null address must match nothing, although rows such as the Reset button are added without
  // any value address.
  EXPECT_EQ(tool.FindParameterByValue(nullptr), nullptr);
  EXPECT_EQ(tool.GetParameter("nothing"), nullptr);
  EXPECT_FALSE(tool.HasSizeParameter());
  // The row is bound to the address from SizeValue(), and from then on the tool reports a size
  // row.
  tool.AddFloatParameter("Size", "", tool.SizeValue(), 0, 1);
  EXPECT_TRUE(tool.HasSizeParameter());
  EXPECT_EQ(tool.SizeParameter()->GetName(), "Size");
}

TEST_F(ToolRows, RemovingByCallback) {
  tool.RemoveParameterByCallback(&TestChoiceCallback);
  EXPECT_EQ(tool.GetParameter("Mode"), nullptr);
  const size_t count = tool.GetParameters().size();
  // This callback belongs to no row, so the call must leave the list as it is.
  tool.RemoveParameterByCallback([](QTVEvent&) { return false; });
  EXPECT_EQ(tool.GetParameters().size(), count);
}

TEST_F(ToolRows, GreyingFollowsDepthAndTheParent) {
  QTV_Parameter* direction = tool.GetParameters()[0];
  QTV_Parameter* horizontal = direction->children[0];
  QTV_Parameter* depth = direction->children[2];
  EXPECT_FALSE(tool.IsParameterDisabled(horizontal));
  // Depth excludes the other two directions: their checkboxes grey out while Depth itself stays
  // usable, so it can be switched off again.
  tool.SetDepthOn(true);
  EXPECT_TRUE(tool.IsParameterDisabled(horizontal));
  EXPECT_TRUE(tool.IsParameterDisabled(direction->children[1]));
  EXPECT_FALSE(tool.IsParameterDisabled(depth));
  tool.SetDepthOn(false);
  // Depth is off and its own checkbox is enabled, so only the disabled group can be the cause of
  // the greying.
  direction->enabled = false;
  depth->enabled = true;
  EXPECT_TRUE(tool.IsParameterDisabled(depth));  // the group greys its children
}

TEST_F(ToolRows, PercentRowsShowAndTakePercentages) {
  QTV_Parameter* softness = tool.GetParameter("Softness");
  ASSERT_NE(softness, nullptr);
  EXPECT_TRUE(softness->percent);
  EXPECT_NEAR(softness->GetDisplayMinimum(), 1.0, 1e-5);
  EXPECT_NEAR(softness->GetDisplayMaximum(), 100.0, 1e-5);
  EXPECT_NEAR(softness->GetDisplayValue(), 30.0, 1e-5);
  // Typed values are divided by 100 and then clamped to the stored range 0.01 to 1. So 150 becomes
  // 1.5 and is cut to 1, 50 becomes 0.5, and both 0 and -20 end at 0.01.
  const struct {
    double typed;
    float stored;
  } cases[] = {{150.0, 1.0f}, {50.0, 0.5f}, {0.0, 0.01f}, {-20.0, 0.01f}};
  for (const auto& c : cases) {
    // A clamped value still counts as taken: the result is true for input outside the range too.
    EXPECT_TRUE(softness->SetFloatFromDisplay(c.typed));
    EXPECT_FLOAT_EQ(tool.softness, c.stored) << c.typed;
  }
  QTV_Parameter* amount = tool.GetParameter("Amount");
  // Amount is no percent row, so 1.5 is stored as typed, within its range of -1 to 2.
  EXPECT_TRUE(amount->SetFloatFromDisplay(1.5));
  EXPECT_FLOAT_EQ(tool.amount, 1.5f);
  // NaN compares false with both limits, so a plain comparison could let it through. The row
  // stores its minimum, -1, instead.
  EXPECT_TRUE(amount->SetFloatClamped(std::nanf("")));
  EXPECT_FLOAT_EQ(tool.amount, -1.0f);
  EXPECT_FALSE(tool.GetParameter("Keep")->SetFloatClamped(1.0f));  // not a number row
}

TEST_F(ToolRows, ChoicesTakeOnlyIndicesOfTheirList) {
  QTV_Parameter* mode = tool.GetParameter("Mode");
  // The record is a static shared by all tests in the process, so sets from earlier tests must be
  // dropped first.
  TestChoiceSets().clear();
  EXPECT_EQ(mode->GetChoiceCount(), 3);
  EXPECT_TRUE(mode->SetChoiceIndex(2));
  EXPECT_FALSE(mode->SetChoiceIndex(3));
  EXPECT_FALSE(mode->SetChoiceIndex(-1));
  // Only index 2 reached the callback. With three items, 3 and -1 are refused before any set
  // request is sent.
  EXPECT_EQ(TestChoiceSets(), (std::vector<int32_t>{2}));
}

TEST_F(ToolRows, GroupsGetAChildPerGivenEntry) {
  bool a = false;
  // B and C have no value address, so they get no checkbox and the group ends up with one child.
  QTV_Parameter* boxes = tool.AddCheckBoxGroupParameter("One", "", "A", "", &a, "B", "", nullptr, "C", "", nullptr);
  ASSERT_EQ(boxes->children.size(), 1u);
  EXPECT_EQ(boxes->children[0]->GetBoolValue(), &a);
  EXPECT_EQ(boxes->userValue, 0);
  QTV_Parameter* buttons = tool.AddButtonGroupParameter("Buttons", "", "X", "", &TestButtonCallback, 1, "Y", "",
                                                        nullptr, 2, "Z", "", &TestButtonCallback, 3);
  ASSERT_EQ(buttons->children.size(), 2u);
  // Y has no callback and is skipped, so Z is child 1 but keeps its user value 3. A button is
  // identified by its user value, not by its position.
  EXPECT_EQ(buttons->children[1]->userValue, 3);
  EXPECT_EQ(tool.AddSeparator()->GetName(), "");
  EXPECT_EQ(tool.AddSeparator("Caption")->GetName(), "Caption");
}

TEST_F(ToolRows, ParameterChangesReachTheDirectionRule) {
  QTV_Parameter* direction = tool.GetParameters()[0];
  // With both directions off, reporting a change of the first checkbox must leave horizontal on,
  // so a stroke is never left without a direction.
  tool.SetVerticalOn(false);
  tool.SetHorizontalOn(false);
  tool.OnParameterChanged(direction->children[0]);
  EXPECT_TRUE(tool.IsHorizontalOn());
}

TEST_F(ToolRows, LockAndSnapRows) {
  class LockTool : public QTV_Tool {
   public:
    // BuildInterface decides on the lock row from this flag, so it is set in the constructor,
    // before the rows are built.
    LockTool() { SetFlag(kAxisLocks, true); }
  } lockTool;
  lockTool.BuildInterface();
  ASSERT_EQ(lockTool.GetParameters().size(), 2u);
  QTV_Parameter* lock = lockTool.GetParameters()[1];
  EXPECT_STREQ(lock->GetName().c_str(), QTV_UITextTable::GetText(797));
  ASSERT_EQ(lock->children.size(), 3u);
  // The checkboxes point at the manager's switches, not at members of the tool, so the lock state
  // does not belong to one tool.
  EXPECT_EQ(lock->children[2]->GetBoolValue(), toolManager.LockSwitch(2));

  // A plain tool has neither the lock flag nor a Direction row, so it builds no rows at all.
  QTV_Tool plain;
  plain.BuildInterface();
  EXPECT_TRUE(plain.GetParameters().empty());
}

}  // namespace
