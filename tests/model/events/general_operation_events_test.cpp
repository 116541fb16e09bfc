// The general-operation event handler (1000-1028) with a scripted viewport
// and recording service slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/QTV_GeneralOperationEvents.h"
#include "model/objects/object_fixture.h"

namespace {

class ScriptedViewport : public QTV_EventViewport {
 public:
  bool IsViewLocked() override { return locked; }
  void SetViewLocked() override { locked = true; }
  void ClearViewLocked() override { locked = false; }
  bool MayRecentre() override { return mayRecentre; }
  void SetToStandardView(Orientation o, bool autoView) override {
    orientation = o;
    autoOn = autoView;
    linkedTo = nullptr;
  }
  void LinkToViewport(QTV_EventViewport* main, bool autoView) override {
    linkedTo = main;
    autoOn = autoView;
  }
  bool locked = false, mayRecentre = false, autoOn = false;
  int orientation = -1;
  QTV_EventViewport* linkedTo = nullptr;
};

class GeneralOperationEventsTest : public ObjectSceneTest {
 protected:
  void SetUp() override {
    ObjectSceneTest::SetUp();
    main_ = new ScriptedViewport();
    main_->SetName("Main");
    current_ = new ScriptedViewport();
    current_->SetName("Current");
    other_ = new ScriptedViewport();
    other_->SetName("Other");
    QTV_GeneralOperationServices& s = QTV_GetGeneralOperationServices();
    saved_ = s;
    s = QTV_GeneralOperationServices();
    s.getHoverViewport = [this]() -> QTV_EventViewport* { return hover_; };
    s.getCurrentViewport = [this]() -> QTV_EventViewport* { return current_; };
    s.getViewport = [this](int32_t i) -> QTV_EventViewport* { return i == 0 ? main_ : nullptr; };
    s.saveCameraForUndo = [this](QTV_EventViewport*) { calls_.push_back("undo"); };
    s.onViewportChanged = [this](QTV_EventViewport* v) { calls_.push_back("changed " + v->GetName()); };
    s.refreshCurrentViewport = [this](bool r) { calls_.push_back(r ? "refresh recentre" : "refresh"); };
    s.setCurrentViewport = [this](QTV_EventViewport* v) { calls_.push_back("current " + v->GetName()); };
    s.clearSelection = [this] { calls_.push_back("clear selection"); };
    s.weldVertices = [this](bool permanent) { calls_.push_back(permanent ? "weld permanently" : "weld"); };
    s.unweldVertices = [this] { calls_.push_back("unweld"); };
    s.onSymmetrySettingsChanged = [this](bool) { calls_.push_back("symmetry"); };
    s.onSelectionsChanged = [this](bool, bool) { calls_.push_back("selections"); };
  }
  void TearDown() override {
    QTV_GetGeneralOperationServices() = saved_;
    delete main_;
    delete current_;
    delete other_;
    ObjectSceneTest::TearDown();
  }
  bool Run(int32_t id, int32_t objectId = 0, int32_t a0 = 0) {
    QTVEvent event(objectId, id);
    event.A[0] = a0;
    return QTV_HandleGeneralOperationEvent(event);
  }
  static int32_t Id(QTV_BaseClass* object) { return static_cast<int32_t>(object->GetID()); }

  ScriptedViewport *main_ = nullptr, *current_ = nullptr, *other_ = nullptr;
  QTV_EventViewport* hover_ = nullptr;
  std::vector<std::string> calls_;
  QTV_GeneralOperationServices saved_;
};

TEST_F(GeneralOperationEventsTest, OrientationActsOnTheNamedOrCurrentViewport) {
  struct Case {
    int32_t id;
    bool named;
    int32_t a0;
    int orientation;
    bool autoOn;
  } cases[] = {{1001, false, 0, QTV_EventViewport::eFront, false},
               {1003, true, 1, QTV_EventViewport::eLeft, true},
               {1006, true, 0, QTV_EventViewport::eBottom, false}};
  for (const Case& c : cases) {
    calls_.clear();
    ScriptedViewport* target = c.named ? other_ : current_;
    EXPECT_TRUE(Run(c.id, c.named ? Id(other_) : 0, c.a0)) << c.id;
    EXPECT_EQ(target->orientation, c.orientation) << c.id;
    EXPECT_EQ(target->autoOn, c.autoOn) << c.id;
    EXPECT_EQ(calls_, (std::vector<std::string>{"undo", "changed " + target->GetName(), "refresh"})) << c.id;
  }
  EXPECT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), "Setting the viewport to \"bottom\"");
}

TEST_F(GeneralOperationEventsTest, RefusalsLeaveTheCameraAlone) {
  // A held mouse button in a viewport.
  hover_ = other_;
  EXPECT_FALSE(Run(1001));
  EXPECT_FALSE(Run(1028));
  hover_ = nullptr;
  // A viewport that may recentre.
  current_->mayRecentre = true;
  EXPECT_FALSE(Run(1002));
  EXPECT_FALSE(Run(1007));
  current_->mayRecentre = false;
  // A locked viewport: warning and the 1008 notice.
  current_->locked = true;
  EXPECT_FALSE(Run(1004));
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "The viewport \"Current\" is locked.");
  EXPECT_TRUE(QTV_IsEventPending(1008));
  EXPECT_EQ(current_->orientation, -1);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(GeneralOperationEventsTest, CopyMainLinksEvenALockedViewport) {
  other_->locked = true;
  EXPECT_TRUE(Run(1007, Id(other_), 1));
  EXPECT_EQ(other_->linkedTo, main_);
  EXPECT_TRUE(other_->autoOn);
  EXPECT_EQ(calls_, (std::vector<std::string>{"undo", "changed Other", "refresh recentre"}));
  EXPECT_TRUE(QTV_IsEventPending(1008));
}

TEST_F(GeneralOperationEventsTest, LockToggleAndObjectIdsOfOtherClasses) {
  QTV_Object* object = AddObject("Box", Quad());
  EXPECT_TRUE(Run(1028, Id(object)));  // not a viewport: the current one
  EXPECT_TRUE(current_->locked);
  EXPECT_TRUE(Run(1028, Id(object)));
  EXPECT_FALSE(current_->locked);
  EXPECT_TRUE(Run(1011, Id(object)));
  EXPECT_TRUE(Run(1014, Id(object)));
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(Run(1011, Id(other_)));
  EXPECT_EQ(calls_, std::vector<std::string>{"current Other"});
}

TEST_F(GeneralOperationEventsTest, SimpleIdsAndSlots) {
  for (int32_t id : {1000, 1008, 1018, 1019, 1020}) EXPECT_TRUE(Run(id)) << id;
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(Run(1009));  // no tool manager slot: no previous tool
  const size_t before = log_.messages.size();
  EXPECT_TRUE(Run(1016, 0, 1));  // quiet
  EXPECT_EQ(log_.messages.size(), before);
  EXPECT_TRUE(Run(1016));
  EXPECT_EQ(log_.messages.back(), "Clearing the current selection");
  EXPECT_TRUE(Run(1022));
  EXPECT_TRUE(Run(1023));
  EXPECT_TRUE(Run(1024));
  EXPECT_TRUE(Run(1027));
  EXPECT_EQ(calls_, (std::vector<std::string>{"clear selection", "clear selection", "weld", "weld permanently", "unweld",
                                              "symmetry", "selections"}));
  EXPECT_EQ(log_.messages.back(), "Refreshing the display for all viewports");
}

TEST_F(GeneralOperationEventsTest, UnweldWithoutTheWeldToolWarnsWithoutASelection) {
  QTV_GetGeneralOperationServices().unweldVertices = nullptr;
  AddObject("Box", Quad());
  EXPECT_TRUE(Run(1024));
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "Please select at least one object in the viewport");
}

}  // namespace
