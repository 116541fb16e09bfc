// The application's event filter stops the pick trees being built ahead in
// the background when an event may start an edit (a press, a key, a menu
// item, a button), before the edit reads or changes a mesh; other events
// leave the pass running.
#include <gtest/gtest.h>

#include <wx/event.h>

#include <memory>

#include "gui/frame/main_window_scene.h"
#include "mesh/QTV_Mesh.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "spatial/QTV_PickTreesAhead.h"

namespace {

class InputStopsPickTreesTest : public OwnMainWindowScene {
 protected:
  void TearDown() override {
    QTV_PickTreesAhead& ahead = QTV_PickTreesAhead::Get();
    ahead.Resume();
    QTV_PickTreesAhead::Stop();
    ahead.Resume();
    OwnMainWindowScene::TearDown();
  }
};

std::unique_ptr<wxEvent> MakeEvent(wxEventType type) {
  if (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) {
    auto key = std::make_unique<wxKeyEvent>(type);
    key->m_keyCode = WXK_SHIFT;  // a modifier: no hotkey runs
    return key;
  }
  if (type == wxEVT_MENU || type == wxEVT_BUTTON) return std::make_unique<wxCommandEvent>(type);
  return std::make_unique<wxMouseEvent>(type);
}

TEST_F(InputStopsPickTreesTest, PressesKeysMenusAndButtonsStopThePass) {
  struct Case {
    const char* what;
    wxEventType type;
    bool stops;
  };
  const Case cases[] = {
      {"a left press", wxEVT_LEFT_DOWN, true},   {"a right press", wxEVT_RIGHT_DOWN, true},
      {"a middle press", wxEVT_MIDDLE_DOWN, true}, {"a double click", wxEVT_LEFT_DCLICK, true},
      {"a key", wxEVT_KEY_DOWN, true},            {"a menu item", wxEVT_MENU, true},
      {"a button", wxEVT_BUTTON, true},           {"a motion", wxEVT_MOTION, false},
      {"a key's release", wxEVT_KEY_UP, false},   {"a release", wxEVT_LEFT_UP, false},
  };
  auto* mesh = new QTV_Mesh();
  mesh->BuildUnitQuad(0.0f, 0.0f, false);
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  ASSERT_TRUE(octree.ArePickTreesPending());
  QTV_PickTreesAhead& ahead = QTV_PickTreesAhead::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Held at its first check point, the pass runs until something stops it.
    ahead.RequestPause();
    ASSERT_TRUE(ahead.Start({&octree}));
    ASSERT_TRUE(ahead.IsBusy());
    const std::unique_ptr<wxEvent> event = MakeEvent(c.type);
    app_->FilterEvent(*event);
    EXPECT_EQ(ahead.IsBusy(), !c.stops);
    QTV_PickTreesAhead::Stop();
    ahead.Resume();
    EXPECT_FALSE(ahead.IsBusy());
    EXPECT_TRUE(octree.ArePickTreesPending());
  }
  delete mesh;
}

}  // namespace
