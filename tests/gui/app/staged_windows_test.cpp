// The windows a panel's rebuilds stage for deletion go at the next pump tick.
// Many rebuilds with no layout between them (a run of undos from the menu)
// leave many windows staged; destroying them stays linear in their number:
// no window's destruction walks a list of every other staged window.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glib.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <cstdint>

#include "gui/frame/main_window_scene.h"

namespace {

// The list cells the toolkit walks removing windows from its own lists, while
// a test counts them.
bool g_countWalks = false;
uint64_t g_cellsWalked = 0;

}  // namespace

// Observes the toolkit's calls and passes each on unchanged.
extern "C" GList* g_list_remove_all(GList* list, gconstpointer data) {
  using Remove = GList* (*)(GList*, gconstpointer);
  static const Remove next = reinterpret_cast<Remove>(dlsym(RTLD_NEXT, "g_list_remove_all"));
  if (g_countWalks) g_cellsWalked += g_list_length(list);
  return next(list, data);
}

namespace {

class StagedWindowsTest : public OwnMainWindowScene {
 protected:
  void TearDown() override {
    g_countWalks = false;
    OwnMainWindowScene::TearDown();
  }
};

constexpr int kRowsPerRebuild = 64;

// A rebuild as the side panels make one: the old rows staged, new ones made,
// given their place and shown.
void Rebuild(QTV::GUI::App* app, wxWindow* panel) {
  app->StageChildrenForDeletion(panel);
  for (int i = 0; i < kRowsPerRebuild; ++i) {
    auto* row = new wxPanel(panel, wxID_ANY, wxPoint(0, 20 * i), wxSize(200, 18));
    row->SetBackgroundColour(wxColour(60, 60, 60));
    auto* text = new wxStaticText(row, wxID_ANY, "row", wxPoint(2, 2));
    text->SetForegroundColour(wxColour(220, 220, 220));
    text->SetFont(wxFont(wxFontInfo(9)));
    row->SetSize(200, 18);
    row->Show();
  }
}

// The cells walked per window destroyed, destroying the rows of `rebuilds`
// rebuilds made with no pump tick between them.
double CellsPerDestroyedWindow(QTV::GUI::App* app, wxWindow* panel, int rebuilds) {
  for (int k = 0; k < rebuilds; ++k) Rebuild(app, panel);
  app->StageChildrenForDeletion(panel);
  const size_t before = panel->GetChildren().size();
  g_cellsWalked = 0;
  g_countWalks = true;
  app->DestroyStagedWindows();
  g_countWalks = false;
  const size_t destroyed = (before - panel->GetChildren().size()) * 2;  // each row and its text
  return destroyed ? static_cast<double>(g_cellsWalked) / static_cast<double>(destroyed) : 0.0;
}

TEST_F(StagedWindowsTest, DestroyingManyStagedWindowsWalksNoLongerPerWindowThanDestroyingFew) {
  auto* panel = new wxPanel(frame_, wxID_ANY, wxPoint(0, 0), wxSize(240, 400));
  PumpPending();
  app_->DestroyStagedWindows();

  const double few = CellsPerDestroyedWindow(QTV::GUI::App::Get(), panel, 1);
  const double many = CellsPerDestroyedWindow(QTV::GUI::App::Get(), panel, 60);
  ASSERT_EQ(panel->GetChildren().size(), 0u);
  // 60 rebuilds stage 60 times as many windows as one: walking a list of the
  // staged windows for each would walk about 60 times as far per window.
  EXPECT_LT(many, few * 4 + 64) << "one rebuild " << few << " cells a window, 60 rebuilds " << many;
  panel->Destroy();
  PumpPending();
}

}  // namespace
