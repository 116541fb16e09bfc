// The first sculpt, as a new user does it, in the assembled program's main
// window with the mouse and the keys alone: Spot opened as the program opens
// the file it is started with (its UV question answered No), a new morph made
// from the manager tree's context menu, Bulge Chisel chosen among the tool
// icons, a drag across Spot, then Ctrl+Z and Ctrl+Shift+Z.
#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/QTV_SidePanels.h"
#include "framework/QTV_ToolList.h"
#include "gui/actions/app_windows_scene.h"
#include "gui/panels/panel_scene.h"
#include "manager/QTV_UndoManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "panels/QTV_ManagerTree.h"
#include "platform/QTV_OS.h"
#include "qtv_test_data.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_ImagePanel.h"

using namespace QTV::GUI;

namespace {

class FirstSculptScene : public KeyboardAppScene {
 protected:
  void SetUp() override {
    EnsureTexture("Attention_Icon");  // the tool icons' stand-in picture
    KeyboardAppScene::SetUp();
    if (HasFatalFailure()) return;
    viewports_->SetCurrentViewportIndex(0);
    TakeKeys();
    // The floating windows back above the main window (the side panels'
    // holders among them): the test display has no window manager that keeps
    // them above their parent.
    RestoreOverlays();
    RaiseFloatingWindows();
    for (int i = 0; i < QTV_OS::GetArgumentCount(); ++i) arguments_.emplace_back(QTV_OS::GetArgument(i));
  }
  void TearDown() override {
    input_.MouseMove(wxPoint(5, 5));
    // The test run's own arguments again.
    std::vector<const char*> pointers;
    for (const std::string& a : arguments_) pointers.push_back(a.c_str());
    int count = 0;
    if (!pointers.empty()) QTV_OS::BuildArgumentList(static_cast<int>(pointers.size()), pointers.data(), count);
    KeyboardAppScene::TearDown();
  }

  void RaiseFloatingWindows() {
    for (int32_t i = 0; i < GetOverlayWindowCount(); ++i)
      if (OverlayWindow* overlay = GetOverlayWindowAt(i); overlay && overlay->IsShown()) overlay->Raise();
    PumpPending();
  }

  // The program's start with the file as its first argument.
  void StartWith(const std::string& path) {
    const char* argv[] = {"ternvale", path.c_str()};
    int count = 0;
    QTV_OS::BuildArgumentList(2, argv, count);
    app_->OpenFileOfFirstArgument();
  }

  // The engine's queue and the toolkit run until the interface is rebuilt and nothing is pending.
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      QTV_ProcessEvents();
      app_->ThawAllWindows();
      PumpPending();
    }
  }

  // A left click at the screen point.
  void ClickAt(const wxPoint& at) {
    input_.MouseMove(at);
    PumpPending();
    input_.MouseDown();
    PumpPending();
    input_.MouseUp();
    PumpPending();
  }

  // Clicks the notebook's tab of the page (the toolkit places the tabs itself).
  bool ClickTab(wxNotebook* book, int page) {
    RaiseFloatingWindows();
    const wxSize size = book->GetSize();
    for (int y = 2; y < std::min(size.y, 60); y += 3)
      for (int x = 2; x < size.x; x += 3)
        if (book->HitTest(wxPoint(x, y)) == page) {
          const wxPoint at = book->ClientToScreen(wxPoint(x + 4, y + 4));
          wxWindow* under = wxFindWindowAtPoint(at);
          EXPECT_TRUE(under == book || book->IsDescendant(under)) << "a window lies over the tab";
          ClickAt(at);
          Settle();
          return book->GetSelection() == page;
        }
    return false;
  }

  QTV_Mesh* SpotMesh() {
    QTV_Object* spot = objects_->GetCurrentObject();
    return spot ? spot->GetMesh() : nullptr;
  }
  static std::vector<float> Positions(QTV_Mesh* mesh) {
    QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
    const float* data = reinterpret_cast<const float*>(positions.GetData());
    return std::vector<float>(data, data + 3 * static_cast<size_t>(positions.GetCount()));
  }
  static bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
  }
  static int CountMoved(const std::vector<float>& a, const std::vector<float>& b) {
    int moved = 0;
    for (size_t v = 0; v + 2 < a.size() && v + 2 < b.size(); v += 3)
      moved += std::memcmp(&a[v], &b[v], 3 * sizeof(float)) != 0;
    return moved;
  }
  // The deltas of the union's morphs, in member order.
  static std::vector<float> Deltas(QTV_MorphUnion* morphUnion) {
    std::vector<float> out;
    for (uint32_t id : morphUnion->members) {
      auto* morph = dynamic_cast<QTV_Morph*>(QTV_BaseClassA::GetByID(id));
      if (!morph) continue;
      int32_t index = 0;
      float* delta = nullptr;
      for (bool more = morph->GetFirstDelta(index, delta); more; more = morph->GetNextDelta(index, delta))
        out.insert(out.end(), delta, delta + 3);
    }
    return out;
  }
  static float LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float largest = a.size() == b.size() ? 0.0f : 1e30f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
  }
  // The largest delta of the union's morphs.
  static float LargestDelta(QTV_MorphUnion* morphUnion) {
    float largest = 0.0f;
    for (uint32_t id : morphUnion->members) {
      auto* morph = dynamic_cast<QTV_Morph*>(QTV_BaseClassA::GetByID(id));
      if (!morph) continue;
      int32_t index = 0;
      float* delta = nullptr;
      for (bool more = morph->GetFirstDelta(index, delta); more; more = morph->GetNextDelta(index, delta))
        for (int k = 0; k < 3; ++k) largest = std::max(largest, std::fabs(delta[k]));
    }
    return largest;
  }

  std::vector<std::string> arguments_;
};

// Presses keys into whatever holds the pointer and keyboard a little later:
// the popup menu's own loop runs while the right click's handler waits.
class LaterKeys : public wxTimer {
 public:
  LaterKeys(wxUIActionSimulator& input, std::vector<int> keys) : input_(input), keys_(std::move(keys)) {}
  void Notify() override {
    for (int key : keys_) {
      input_.Char(key);
      wxMilliSleep(40);
    }
    done = true;
  }
  bool done = false;

 private:
  wxUIActionSimulator& input_;
  std::vector<int> keys_;
};

}  // namespace

TEST_F(FirstSculptScene, BulgeChiselStrokeOnANewMorphUndoesAndRedoesBitForBit) {
  // Spot, its coordinates left as they are.
  // Spot with the import window's options as they are: its OK button.
  StartWith(QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
  ImportWindow* import = app_->GetImportWindow();
  ASSERT_NE(import, nullptr);
  ASSERT_TRUE(PumpEngineUntil([&] { return import->IsShownOnScreen(); })) << "the import window opens";
  PumpPending();
  wxButton* ok = nullptr;
  for (wxButton* button : FindAll<wxButton>(import))
    if (button->GetLabel() == "OK") ok = button;
  ASSERT_NE(ok, nullptr);
  script_.QueueBoxAnswers({QTV_Box::No});
  const wxRect okRect = ok->GetScreenRect();
  ClickAt(wxPoint(okRect.x + okRect.width / 2, okRect.y + okRect.height / 2));
  ASSERT_TRUE(PumpEngineUntil([&] { return CountObjects() == 1; })) << "Spot is imported";
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_NE(script_.Boxes()[0].text.find("The UV coordinates in this object are out of the {0..1} range."),
            std::string::npos);
  ASSERT_EQ(CountObjects(), 1);
  QTV_Mesh* mesh = SpotMesh();
  ASSERT_NE(mesh, nullptr);
  Settle();

  // The manager page, then "Create New Morph" from the morph section's menu.
  RightPanel* right = frame_->GetRightPanel();
  ASSERT_TRUE(ClickTab(right->GetUpperNotebook(), 1)) << "the Manager tab";
  TreeCtrl* tree = right->GetManagerPage()->GetTree();
  ASSERT_NE(tree, nullptr);
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  ASSERT_NE(morphs, nullptr);
  const wxTreeItemId section = tree->GetItemForId(static_cast<int>(morphs->GetUnionTree()->GetID()));
  ASSERT_TRUE(section.IsOk());
  tree->EnsureVisible(section);
  RaiseFloatingWindows();
  wxRect rect;
  ASSERT_TRUE(tree->GetBoundingRect(section, rect, true));
  input_.MouseMove(tree->ClientToScreen(wxPoint(rect.x + std::min(rect.width / 2, 12), rect.y + rect.height / 2)));
  PumpPending();
  LaterKeys keys(input_, {WXK_DOWN, WXK_RETURN});
  keys.StartOnce(400);
  input_.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return keys.done; }));
  QTV_MorphUnion* created = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    QTV_ProcessEvents();
    created = dynamic_cast<QTV_MorphUnion*>(QTV_BaseClassA::GetByID(morphs->GetCurrentMorphUnionID()));
    return created != nullptr;
  })) << "a new morph is current";
  EXPECT_EQ(created->GetName(), "New Morph");
  Settle();

  // Bulge Chisel among the icons of the sculpting tools.
  QTV_ToolList* sculpting = tools_->DeformationTools;
  ASSERT_NE(sculpting, nullptr);
  ASSERT_TRUE(ClickTab(frame_->GetTopPanel()->GetModeNotebook(), 1));
  ASSERT_EQ(app_->GetToolGroup(), 1);
  std::vector<ToolIconPanel*> groups = FindAll<ToolIconPanel>(frame_->GetLeftPanel()->GetToolIcons());
  ASSERT_EQ(groups.size(), 4u);
  std::vector<ImagePanel*> icons = FindAll<ImagePanel>(groups[3]);
  QTV_Tool* chisel = Tool("Bulge Chisel");
  ASSERT_NE(chisel, nullptr);
  size_t index = 0;
  for (QTV_Tool* tool : *sculpting) {
    if (tool == chisel) break;
    if (tool) ++index;
  }
  ASSERT_LT(index, icons.size());
  ASSERT_TRUE(icons[index]->IsShownOnScreen());
  RaiseFloatingWindows();
  const wxRect icon = icons[index]->GetScreenRect();
  ClickAt(wxPoint(icon.x + icon.width / 2, icon.y + icon.height / 2));
  Settle();
  ASSERT_EQ(tools_->GetCurrentTool(), chisel) << tools_->GetCurrentTool()->GetName() << " icons " << icons.size() << " index " << index;

  // A drag across Spot in the main view.
  const std::vector<float> before = Positions(mesh);
  const QTV_Viewport* v = viewports_->GetViewport(0);
  const int x = v->ScreenWidth / 2 - 40, y = v->ScreenHeight / 2;
  for (int32_t i = 0; i < GetOverlayWindowCount(); ++i) {
    OverlayWindow* overlay = GetOverlayWindowAt(i);
    if (!overlay || !overlay->IsShown()) continue;
    for (const wxPoint& p : {ScreenPointIn(0, x, y), ScreenPointIn(0, x + 80, y + 16)}) {
      ASSERT_FALSE(overlay->GetScreenRect().Contains(p)) << "the drag runs clear of the floating windows";
    }
  }
  input_.MouseMove(ScreenPointIn(0, x, y));
  PumpPending();
  input_.MouseDown();
  PumpPending();
  for (int step = 1; step <= 8; ++step) {
    input_.MouseMove(ScreenPointIn(0, x + 10 * step, y + 2 * step));
    PumpPending();
  }
  input_.MouseUp();
  PumpPending();
  EXPECT_TRUE(PumpUntil([&] { return canvas()->IsIdle(); }));
  Settle();
  const std::vector<float> stroke = Positions(mesh);
  const int moved = CountMoved(before, stroke);
  EXPECT_GT(moved, 0) << "the vertices under the brush move";
  EXPECT_LT(moved, mesh->GetVertexCount() / 2) << "the others stay";
  EXPECT_GT(LargestDelta(created), 0.0f) << "the new morph holds the stroke";
  const std::vector<float> strokeDeltas = Deltas(created);

  // Ctrl+Z: every position as it was; Ctrl+Shift+Z: the stroke again.
  ++engine_->repaintCounter;  // the step ends with the next repaint
  CtrlKey('Z');
  EXPECT_TRUE(PumpEngineUntil([&] { return SameBits(Positions(mesh), before); })) << CountMoved(before, Positions(mesh));
  ++engine_->repaintCounter;
  CtrlKey('Z', true);
  EXPECT_TRUE(PumpEngineUntil([&] { return SameBits(Deltas(created), strokeDeltas); })) << "the stroke's deltas again";
  // The positions are computed from them afresh: equal to the stroke's up to rounding.
  EXPECT_LT(LargestDifference(Positions(mesh), stroke), 1e-6f);
  EXPECT_EQ(CountMoved(before, Positions(mesh)), moved);
}
