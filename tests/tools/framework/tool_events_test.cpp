// The general-operation events that reach the tool manager, with the model and
// tools libraries registered as the program registers them: 1021 goes back to
// the previous tool, 1009 to the last tool that is not a view tool (answering
// what the tool manager decides), and the weld tool's buttons 1022-1024 run
// over the chosen objects' meshes.
#include <map>
#include <string>

#include "QTV_ModelLibrary.h"
#include "QTV_ToolsLibrary.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Tools.h"
#include "tools/framework/tool_manager_scene.h"

namespace {

class ToolEventsTest : public ToolManagerScene {
 protected:
  void SetUp() override {
    QTV_RegisterModelLibrary();
    QTV_RegisterToolsLibrary();
    // The range binding the program's start-up makes.
    for (int32_t id = kFirst; id < kEnd; ++id) previous_[id] = QTV_GetEventHandler(id);
    QTV_RegisterEventHandler(kFirst, kEnd, &QTV_Events_UnorganizedCB);
    ToolManagerScene::SetUp();
  }
  void TearDown() override {
    ToolManagerScene::TearDown();
    QTV_Managers::SetFactory(QTV_Managers::ePreset, nullptr);
    QTV_SetGeneralOperationsHandler(nullptr);
    QTV_SetMapEventsHandler(nullptr);
    for (auto& [id, handler] : previous_) QTV_RegisterEventHandler(id, id + 1, handler);
  }

  // Posts the event and runs the queue once, as the interface's pump does.
  static void Pump(int32_t id) {
    QTV_PostEvent(id);
    QTV_ProcessEvents();
  }
  // The handler's answer to the event, run at once.
  static bool Answer(int32_t id) { return QTV_DispatchEventNow(nullptr, 0, id); }
  // Messages, first and repeated, in one list.
  static bool Reported(const std::string& text) {
    for (const auto* list : {&log_.messages, &log_.repeats})
      for (const std::string& line : *list)
        if (line == text) return true;
    return false;
  }

  static constexpr int32_t kFirst = 1000, kEnd = 1029;
  std::map<int32_t, QTV_EventHandler> previous_;
};

TEST_F(ToolEventsTest, PreviousToolEventReturnsToTheToolChosenBefore) {
  QTV_Tool* first = tools_->CurrentTool;
  ASSERT_NE(first, nullptr);  // the picker, made current at start
  ASSERT_TRUE(tools_->SetCurrentToolByIndex(tools_->SelectionTools, 1));
  QTV_Tool* second = tools_->CurrentTool;
  ASSERT_NE(second, first);

  Pump(1021);
  EXPECT_EQ(tools_->CurrentTool, first);
  EXPECT_TRUE(Reported("Using the previous tool \"" + first->GetName() + "\"."));
  Pump(1021);
  EXPECT_EQ(tools_->CurrentTool, second);
}

TEST_F(ToolEventsTest, LastRealToolEventAnswersWhatTheToolManagerDecides) {
  QTV_Tool* picker = tools_->CurrentTool;
  ASSERT_NE(picker, nullptr);
  // Nothing chosen before the picker: refused, nothing changes.
  EXPECT_FALSE(Answer(1009));
  EXPECT_EQ(tools_->CurrentTool, picker);

  // From a view tool back to the picker; once there, the answer stays yes.
  ASSERT_TRUE(tools_->SetCurrentToolByIndex(tools_->NavigateAndTransformTools, 1));
  ASSERT_TRUE(tools_->CurrentTool->IsNavigator());
  EXPECT_TRUE(Answer(1009));
  EXPECT_EQ(tools_->CurrentTool, picker);
  EXPECT_TRUE(Answer(1009));
  EXPECT_EQ(tools_->CurrentTool, picker);
}

TEST_F(ToolEventsTest, WeldButtonsRunOverTheChosenMeshes) {
  QTV_Object* chosen = AddQuadObject("Chosen", true);
  QTV_Object* other = AddQuadObject("Other", false, 1.0f);

  Pump(1022);
  EXPECT_TRUE(chosen->GetMesh()->GetWeldContainer().IsWelded());
  EXPECT_FALSE(other->GetMesh()->GetWeldContainer().IsWelded());
  EXPECT_TRUE(Reported("Welded the vertices in (1) object(s)"));

  Pump(1024);
  EXPECT_FALSE(chosen->GetMesh()->GetWeldContainer().IsWelded());
  EXPECT_TRUE(Reported("Unwelded the vertices in (1) object(s)"));
}

}  // namespace
