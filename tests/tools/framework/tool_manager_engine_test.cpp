// The engine's calls that the tool manager answers: the idle pass ends a
// selection stroke still marked, and the stale-stroke check clears a stroke
// mark that a tool which is no paint brush left behind.
#include "tools/framework/tool_manager_scene.h"

namespace {

using ToolManagerInTheEngine = ToolManagerScene;

TEST_F(ToolManagerInTheEngine, TheIdlePassEndsASelectionStrokeStillMarked) {
  engine_->OnIdleOrPassive();
  EXPECT_FALSE(tools_->IsSelecting()) << "nothing to end";

  tools_->SetSelecting(true);
  engine_->OnIdleOrPassive();
  EXPECT_FALSE(tools_->IsSelecting());
}

TEST_F(ToolManagerInTheEngine, AStrokeMarkLeftByAToolThatIsNoPaintBrushIsCleared) {
  ASSERT_NE(tools_->GetCurrentTool(), nullptr);
  ASSERT_FALSE(tools_->IsPaintBrushCurrent());
  tools_->SetStrokeInProgress(true);
  tools_->SetSelecting(true);
  engine_->EndStaleStroke();
  EXPECT_FALSE(tools_->IsStrokeInProgress());
  EXPECT_TRUE(tools_->IsSelecting()) << "the selection stroke is the idle pass's";
}

}  // namespace
