// Touch-up strokes drawn with the pointer in the main window over Spot with
// its texture on the Color channel: for every effect the touch-up kinds
// offer, the tool is chosen by its named action and the effect through the
// Type list's callback, then a left drag across Spot paints it. The canvas
// shows the stroke while the button is held; the release changes the map's
// texels only inside the stroke's UV box, and Undo gives every byte back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/QTV_OS.h"
#include "actions/QTV_WX_EventDispatch.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "gui/frame/main_window_scene.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "qtv_test_data.h"
#include "texts/QTV_UITextTable.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_TouchupBrush.h"

namespace {

class TouchupStrokeTest : public MainWindowScene {
 protected:
  void SetUp() override {
    MainWindowScene::SetUp();
    if (HasFatalFailure()) return;
    ShowFirstViewportAlone();
    undo_ = QTV_UndoManager::GetInstance();
    ASSERT_NE(undo_, nullptr);
  }
  void TearDown() override {
    input_.MouseMove(wxPoint(5, 5));
    RestoreOverlays();
    viewports_->RestoreViewportLayout(false);
    TOverlay_Workhorse::Get().StopAndReleaseBuffers();
    // The modifiers the strokes held are the process's: the tests after this
    // one start with none held, whichever key release the toolkit saw last.
    QTV_OS::SetAltPressed(false);
    QTV_OS::SetShiftPressed(false);
    QTV_OS::SetControlPressed(false);
    MainWindowScene::TearDown();
  }

  // Spot with its material library and texture, opened as the program opens
  // a file; answers the map on its Color channel.
  QTV_MaterialMapSource* OpenTexturedSpot() {
    QTV_IOManagerInterface::Get().OpenFile(WriteTexturedSpot().c_str());
    if (CountObjects() != 1) return nullptr;
    QTV_Object* object = objects_->GetCurrentObject();
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh || mesh->GetMaterialCount() < 1) return nullptr;
    QTV_Material* material = mesh->GetMaterial(0);
    QTV_MaterialMapBinding* binding = material ? material->Color->GetBinding() : nullptr;
    return binding ? binding->ResolveMapSource() : nullptr;
  }

  static std::vector<uint8_t> Bytes(QTV_ImageMap* map) {
    return std::vector<uint8_t>(map->GetPixels(), map->GetPixels() + map->GetByteCount());
  }

  // The pixels of viewport 0 as the canvas shows them now.
  std::vector<uint8_t> ViewPixels() {
    const wxImage image = CanvasScreenshot();
    const QTV_Viewport* v = viewports_->GetViewport(0);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < v->ScreenHeight; ++y) {
      const uint8_t* row = image.GetData() + 3 * ((v->ScreenY + y) * image.GetWidth() + v->ScreenX);
      pixels.insert(pixels.end(), row, row + 3 * v->ScreenWidth);
    }
    return pixels;
  }

  // Chooses position `p` of the current tool's Type list as its callback does.
  static bool ChooseType(QTV_Tool* tool, int32_t p) {
    for (QTV_Parameter* row : tool->GetParameters()) {
      if (!row || row->callback != &QTV_TouchupBrush::OnBlendModeListEvent) continue;
      QTVEvent event;
      event.InitWithCallback(&QTV_TouchupBrush::OnBlendModeListEvent, static_cast<int32_t>(row->GetID()), 3);
      event.SetIntValue(p);
      return event.Dispatch();
    }
    return false;
  }
  static int32_t TypeCount(QTV_Tool* tool) {
    for (QTV_Parameter* row : tool->GetParameters()) {
      if (!row || row->callback != &QTV_TouchupBrush::OnBlendModeListEvent) continue;
      QTVEvent event;
      event.InitWithCallback(&QTV_TouchupBrush::OnBlendModeListEvent, static_cast<int32_t>(row->GetID()), 4);
      return event.Dispatch() ? event.GetIntValue() : 0;
    }
    return 0;
  }

  // A left drag across the middle of viewport 0 with `keys` held; the view
  // while the button is held is stored in `during`.
  void Drag(std::initializer_list<int> keys, std::vector<uint8_t>& during) {
    const QTV_Viewport* v = viewports_->GetViewport(0);
    const int x = v->ScreenWidth / 2 - 40, y = v->ScreenHeight / 2;
    PumpFor(500);  // not a double click of the last stroke's release
    input_.MouseMove(ScreenPointIn(0, x, y));
    PumpPending();
    for (int key : keys) input_.KeyDown(key);
    PumpPending();
    input_.MouseDown();
    PumpPending();
    for (int step = 1; step <= 8; ++step) {
      input_.MouseMove(ScreenPointIn(0, x + 10 * step, y + 2 * step));
      PumpPending();
    }
    during = ViewPixels();
    input_.MouseUp();
    PumpPending();
    for (int key : keys) input_.KeyUp(key);
    EXPECT_TRUE(PumpUntil([&] { return canvas()->IsIdle(); }));
    PumpPending();
  }

  QTV_UndoManager* undo_ = nullptr;
  QTV::GUI::EventDispatch actions_;
};

TEST_F(TouchupStrokeTest, EveryEffectPaintsInsideItsStrokeAndUndoesExactly) {
  QTV_MaterialMapSource* map = OpenTexturedSpot();
  ASSERT_NE(map, nullptr);
  ASSERT_GT(map->GetWidth(), 0);
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->SetDisplayMode(3);
  v->MaterialChannelName = "Color";
  v->ClearViewLocked();
  v->FrameObjects(nullptr, 2);
  viewports_->OnAllViewportsChanged();
  PumpPending();
  // A brush colour that no colour rule leaves the texture alone with (black
  // screens, shifts and drifts by nothing).
  const float orange[4] = {0.9f, 0.45f, 0.1f, 1.0f};
  std::copy(orange, orange + 4, engine_->primaryPaintColour);

  // The kinds by their palette names; -1: the kind's one effect, else the
  // positions of its Type list (all of them when none are listed).
  struct Kind {
    int32_t nameText;
    std::vector<int32_t> positions;
  };
  const Kind kinds[] = {{871, {-1}}, {784, {-1}}, {1837, {}}, {1620, {}}, {1622, {}}, {1835, {2}}};
  struct Stroke {
    std::string what;
    QTV_Tool* tool;
    int32_t position;
    std::initializer_list<int> keys;
  };
  std::vector<Stroke> strokes;
  for (const Kind& kind : kinds) {
    QTV_Tool* tool = tools_->FindTool(QTV_UITextTable::GetText(kind.nameText));
    ASSERT_NE(tool, nullptr) << QTV_UITextTable::GetText(kind.nameText);
    std::vector<int32_t> positions = kind.positions;
    if (positions.empty()) {
      ASSERT_TRUE(actions_.RunActionByName("SetCurrentTool", static_cast<int32_t>(tool->GetID())));
      for (int32_t p = 0, n = TypeCount(tool); p < n; ++p) positions.push_back(p);
      ASSERT_FALSE(positions.empty()) << tool->GetName();
    }
    for (int32_t p : positions) strokes.push_back({std::string(tool->GetName()) + " #" + std::to_string(p), tool, p, {}});
  }
  // The opposite effects, once each: Hue Up-Down with Alt, and with Alt and Shift.
  QTV_Tool* colour = tools_->FindTool(QTV_UITextTable::GetText(1837));
  strokes.push_back({"Hue Up-Down with Alt", colour, 6, {WXK_ALT}});
  strokes.push_back({"Hue Up-Down with Alt and Shift", colour, 6, {WXK_ALT, WXK_SHIFT}});

  for (const Stroke& s : strokes) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(actions_.RunActionByName("SetCurrentTool", static_cast<int32_t>(s.tool->GetID())));
    ASSERT_EQ(tools_->GetCurrentTool(), s.tool);
    if (s.position >= 0) {
      ASSERT_TRUE(ChooseType(s.tool, s.position));
    }
    auto* brush = dynamic_cast<QTV_TouchupBrush*>(s.tool);
    ASSERT_NE(brush, nullptr);
    brush->SetSize(0.15f);
    brush->SetStrength(1.0f);
    PumpPending();
    const std::vector<uint8_t> before = Bytes(map);
    const std::vector<uint8_t> viewBefore = ViewPixels();
    const int32_t steps = undo_->GetNodeCount(QTV_UndoManager::eUndoList);

    std::vector<uint8_t> during;
    Drag(s.keys, during);
    EXPECT_NE(during, viewBefore) << "the canvas shows the stroke while the button is held";

    const std::vector<uint8_t> after = Bytes(map);
    const int32_t W = map->GetWidth(), H = map->GetHeight(), bpp = map->GetBytesPerPixel();
    // The stroke's UV box, one texel wider for the seams' edge texels.
    const int32_t x0 = static_cast<int32_t>(brush->AffectedUVMin[0] * W) - 1;
    const int32_t y0 = static_cast<int32_t>(brush->AffectedUVMin[1] * H) - 1;
    const int32_t x1 = static_cast<int32_t>(brush->AffectedUVMax[0] * W) + 1;
    const int32_t y1 = static_cast<int32_t>(brush->AffectedUVMax[1] * H) + 1;
    int32_t changed = 0, outside = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const size_t i = (static_cast<size_t>(y) * W + x) * bpp;
        if (std::memcmp(&after[i], &before[i], bpp) == 0) continue;
        ++changed;
        if (x < x0 || x > x1 || y < y0 || y > y1) ++outside;
      }
    EXPECT_GT(changed, 0) << "effect " << brush->GetEffectiveBlendMode();
    EXPECT_EQ(outside, 0);
    ASSERT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), steps + 1);
    undo_->Undo();
    EXPECT_TRUE(Bytes(map) == before) << "Undo gives the map back byte for byte";
  }
}

}  // namespace
