// The navigation manager: camera undo and redo by frame stamp, and the camera clipboards.
#include <gtest/gtest.h>

#include "render/viewports/navigation_scene.h"

namespace {

// Runs the real navigation manager on four viewports and reads the results back from each camera's
// LookAt and Zoom. Place puts a camera at a known spot, a manager call records or restores
// cameras, and Paint moves the frame counter on so that the next call belongs to a new undo step.
// Leaving out a Paint could merge two steps into one and change what a single undo brings back.
class NavigationManagerTest : public NavigationScene {
 protected:
  static void Place(QTV_Viewport* v, float x, float zoom) {
    const float p[3] = {x, 0.0f, 0.0f};
    v->MoveLookAt(p);
    v->SetZoom(zoom);
  }
};

TEST_F(NavigationManagerTest, UndoAndRedoStepThroughSavedCameras) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  Place(v, 1.0f, 2.0f);
  // The camera is saved before the move, so the undo returns to 1 and 2. The position 5 and 3 is
  // never saved by the test itself; the redo can reach it only because the undo keeps the camera
  // it replaces.
  navigation_->BeginNavigation(v);
  Place(v, 5.0f, 3.0f);
  Paint();
  navigation_->UndoNavigation();
  EXPECT_EQ(v->LookAt[0], 1.0f);
  EXPECT_EQ(v->Zoom, 2.0f);
  EXPECT_TRUE(navigation_->CanRedo());
  EXPECT_FALSE(navigation_->CanUndo());
  Paint();
  navigation_->RedoNavigation();
  EXPECT_EQ(v->LookAt[0], 5.0f);
  EXPECT_EQ(v->Zoom, 3.0f);
  EXPECT_TRUE(navigation_->CanUndoNavigation());

  // A new drag empties the redo list; framing (a plain save) does not.
  Paint();
  navigation_->UndoNavigation();
  navigation_->SaveCameraForUndo(v);
  EXPECT_TRUE(navigation_->CanRedo());
  navigation_->BeginNavigation(v);
  EXPECT_FALSE(navigation_->CanRedo());
}

TEST_F(NavigationManagerTest, UndoWithNothingRecordedStillReports) {
  navigation_->UndoNavigation();
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), "Undoing Navigation");
  navigation_->RedoNavigation();
  EXPECT_EQ(log_.messages.back(), "Redoing Navigation");
}

TEST_F(NavigationManagerTest, PasteOfAllCamerasIsOneStepAndKeepsMaximisedState) {
  for (int i = 0; i < 4; ++i) Place(viewports_->GetViewport(i), static_cast<float>(i), 1.0f);
  navigation_->CopyAllViewportCameras();
  Paint();
  for (int i = 0; i < 4; ++i) Place(viewports_->GetViewport(i), 10.0f + static_cast<float>(i), 4.0f);
  const bool maximised = viewports_->GetViewport(2)->Maximized;
  Paint();
  navigation_->PasteAllViewportCameras();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(viewports_->GetViewport(i)->LookAt[0], static_cast<float>(i));
  Paint();
  navigation_->UndoNavigation();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(viewports_->GetViewport(i)->LookAt[0], 10.0f + static_cast<float>(i));
  // One undo took the cameras from 0..3 back to 10..13, and nothing is left to undo, so the four
  // pastes were recorded together.
  EXPECT_FALSE(navigation_->CanUndo());
  EXPECT_EQ(viewports_->GetViewport(2)->Maximized, maximised);
}

TEST_F(NavigationManagerTest, OneCameraPastesIntoTheCurrentViewport) {
  // Paste before any copy does nothing.
  navigation_->PasteViewportCamera();
  EXPECT_FALSE(navigation_->CanUndo());
  Place(viewports_->GetViewport(0), 7.0f, 2.5f);
  viewports_->SetCurrentViewportIndex(0);
  navigation_->CopyViewportCamera();
  // Copy reads the current viewport and paste writes to it, so the index has to change between the
  // two.
  viewports_->SetCurrentViewportIndex(2);
  QTV_Viewport* target = viewports_->GetViewport(2);
  Place(target, -3.0f, 1.0f);
  Paint();
  navigation_->PasteViewportCamera();
  EXPECT_EQ(target->LookAt[0], 7.0f);
  EXPECT_EQ(target->Zoom, 2.5f);
  Paint();
  navigation_->UndoNavigation();
  EXPECT_EQ(target->LookAt[0], -3.0f);

  // Loading a project clears the history but keeps the copy.
  navigation_->ResetToDefaults();
  EXPECT_FALSE(navigation_->CanUndo());
  EXPECT_FALSE(navigation_->CanRedo());
  // The undo left the target at -3, so the 7 can come only from the copy made before the reset.
  navigation_->PasteViewportCamera();
  EXPECT_EQ(target->LookAt[0], 7.0f);
}

}  // namespace
