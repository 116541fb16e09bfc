// The paint brushes of the palette in the real main window, on Spot with its
// texture in the textured view: the clone brush, a bleed stroke and the bleed
// button, the colour picker, the texture picker followed by a Paint stroke
// with the picked picture, a projection snapshot and its reload (the file
// dialogs answered through the QTV_OS slots) and a texture transfer from a
// Spot copy with mirrored UVs. Each reads the map bytes, the colour, the
// picture or the tiling back, and Undo gives the map back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "brushes/QTV_BleedBrush.h"
#include "brushes/QTV_CloneBrush.h"
#include "brushes/QTV_ColorGrabberBrush.h"
#include "brushes/QTV_ProjectionBrush.h"
#include "brushes/QTV_ProjectionInfo.h"
#include "brushes/QTV_TextureGrabberBrush.h"
#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_ImageSaver.h"
#include "gui/frame/main_window_scene.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_spot_coverage.h"
#include "qtv_test_data.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "tiles/QTV_BrushTileManager.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_TouchupBrush.h"

namespace {

class PaintBrushesTest : public MainWindowScene {
 protected:
  void SetUp() override {
    MainWindowScene::SetUp();
    if (HasFatalFailure()) return;
    ShowFirstViewportAlone();
    QTV_GetCloneState() = QTV_CloneState();
    QTV_IOManagerInterface::Get().OpenFile(WriteSpot("spot", false).c_str());
    ASSERT_EQ(CountObjects(), 1);
    spot_ = objects_->GetObjectQueue(0);
    map_ = MapOf(spot_);
    ASSERT_NE(map_, nullptr);
    undo_ = dynamic_cast<QTV_UndoManager*>(engine_->managers->undoManager);
    tiles_ = dynamic_cast<QTV_BrushTileManager*>(engine_->managers->brushTileManager);
    ASSERT_NE(undo_, nullptr);
    ASSERT_NE(tiles_, nullptr);
    view_ = viewports_->GetViewport(0);
    view_->SetDisplayMode(3);
    view_->MaterialChannelName = "Color";
    Redraw();
  }
  void TearDown() override {
    QTV_OS::SetAltPressed(false);
    TOverlay_Workhorse::Get().StopAndReleaseBuffers();
    QTV_GetCloneState() = QTV_CloneState();
    RestoreOverlays();
    viewports_->RestoreViewportLayout(false);
    MainWindowScene::TearDown();
  }

  // Spot in its own folder, its library naming its texture; `copy`: moved
  // three units along x, its UVs mirrored (u to 1 - u) and a texture red in
  // the left half, blue in the right. Answers the OBJ's path.
  std::string WriteSpot(const std::string& name, bool copy) {
    const std::string folder = root_ + "/" + name + "/";
    std::filesystem::create_directories(folder);
    std::ifstream in(QTV_TestDataFile("/models/spot/spot_triangulated.obj"), std::ios::binary);
    std::ostringstream obj;
    obj << "mtllib " << name << ".mtl\nusemtl " << name << "\n";
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string key;
      fields >> key;
      if (copy && key == "v") {
        float x, y, z;
        fields >> x >> y >> z;
        obj << "v " << x + 3.0f << " " << y << " " << z << "\n";
      } else if (copy && key == "vt") {
        float u, v;
        fields >> u >> v;
        obj << "vt " << 1.0f - u << " " << v << "\n";
      } else {
        obj << line << "\n";
      }
    }
    std::ofstream(folder + name + ".obj", std::ios::binary) << obj.str();
    std::ofstream(folder + name + ".mtl", std::ios::binary)
        << "newmtl " << name << "\nKd 1 1 1\nmap_Kd " << name << "_texture.png\n";
    if (copy) {
      std::vector<uint8_t> rgb(256 * 256 * 3, 0);
      for (int i = 0; i < 256 * 256; ++i) rgb[i * 3 + ((i % 256) < 128 ? 0 : 2)] = 255;
      EXPECT_TRUE(SaveMapToFile((folder + name + "_texture.png").c_str(), rgb.data(), 256, 256, false));
    } else {
      std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), folder + name + "_texture.png");
    }
    return folder + name + ".obj";
  }
  static QTV_MaterialMapSource* MapOf(QTV_Object* object) {
    for (QTV_MaterialMapBinding* binding : object->GetMesh()->GetMaterialContainer().GetMapList())
      if (binding)
        if (QTV_MaterialMapSource* source = binding->ResolveMapSource()) return source;
    return nullptr;
  }
  // The view drawn again (the textured view's software render fills the
  // unlit picture and the depth the tools read).
  void Redraw() {
    viewports_->OnAllViewportsChanged();
    CanvasScreenshot();
  }
  static std::vector<uint8_t> Bytes(QTV_ImageMap* map) {
    return std::vector<uint8_t>(map->GetPixels(), map->GetPixels() + map->GetByteCount());
  }
  static int32_t Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int32_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  }
  // A normalised point of the view that shows `object` (searched outward from the centre).
  bool PointOn(QTV_Object* object, float& x, float& y) {
    for (int ring = 0; ring < 20; ++ring)
      for (int i = -ring; i <= ring; ++i)
        for (int j = -ring; j <= ring; ++j) {
          if (std::max(std::abs(i), std::abs(j)) != ring) continue;
          const float px = 0.04f * float(i), py = 0.04f * float(j);
          QTV_Mesh* mesh = nullptr;
          int32_t polygon = -1;
          if (QTV_ViewportManagerInterface::Get().PickSurfacePoint(view_, px, py, &mesh, &polygon) &&
              mesh == object->GetMesh()) {
            x = px, y = py;
            return true;
          }
        }
    return false;
  }
  // A short stroke from (x, y) to the right with the current tool.
  void Stroke(QTV_Tool* brush, float x, float y) {
    brush->BeforeMouseDown();
    brush->RecordPressKeys();
    brush->OnMouse(view_, 0, 0, x, y);
    for (int i = 1; i <= 4; ++i) brush->OnMotion(view_, x + 0.01f * float(i), y);
    brush->OnMouse(view_, 0, 1, x + 0.04f, y);
  }
  // Presses a button row of the tool as the tool page does: the row's
  // callback runs on the next pass of the engine queue.
  void PressButton(QTV_Tool* tool, const char* label) {
    QTV_Parameter* row = tool->FindParameterByName(label);
    ASSERT_NE(row, nullptr) << label;
    auto* press = new QTVEvent();
    press->InitWithCallback(row->callback, static_cast<int32_t>(row->GetID()), row->userValue);
    QTV_PostEventObject(press);
    QTV_ProcessEvents();
  }
  // Undo until the map holds `bytes` again (at most `steps` steps).
  void UndoUntil(const std::vector<uint8_t>& bytes, int steps) {
    for (int i = 0; i < steps && Bytes(map_) != bytes; ++i) undo_->Undo();
    EXPECT_EQ(Changed(Bytes(map_), bytes), 0);
  }

  QTV_Object* spot_ = nullptr;
  QTV_MaterialMapSource* map_ = nullptr;
  QTV_UndoManager* undo_ = nullptr;
  QTV_BrushTileManager* tiles_ = nullptr;
  QTV_Viewport* view_ = nullptr;
};

TEST_F(PaintBrushesTest, ColorPickerTakesTheUnlitPixelUnderTheRelease) {
  QTV_Tool* picker = Tool("Color Picker");
  ASSERT_NE(picker, nullptr);
  Use(picker);
  float x = 0, y = 0;
  ASSERT_TRUE(PointOn(spot_, x, y));
  QTV_ImageMap& unlit = view_->r4s->UnlitRenderedPixels;
  ASSERT_GT(unlit.GetWidth(), 0);
  const int32_t column = int32_t((x + 1.0f) * 0.5f * float(unlit.GetWidth()));
  const int32_t row = int32_t((y + 1.0f) * 0.5f * float(unlit.GetHeight()));
  const uint8_t* p = unlit.GetPixels() + (int64_t(row) * unlit.GetWidth() + column) * 3;
  picker->OnMouse(view_, 0, 0, x, y);
  ASSERT_TRUE(picker->OnMouse(view_, 0, 1, x, y));
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(engine_->primaryPaintColour[c], float(p[c]) / 255.0f) << c;
  EXPECT_EQ(engine_->primaryPaintColour[3], 1.0f);
}

TEST_F(PaintBrushesTest, TexturePickerPictureThenPaintsWithTheBrush) {
  QTV_Tool* picker = Tool("Texture Picker");
  ASSERT_NE(picker, nullptr);
  Use(picker);
  float x = 0, y = 0;
  ASSERT_TRUE(PointOn(spot_, x, y));
  picker->OnMouse(view_, 0, 0, x - 0.05f, y - 0.05f);
  picker->OnMotion(view_, x, y);
  ASSERT_TRUE(picker->OnMouse(view_, 0, 1, x + 0.05f, y + 0.05f));
  ASSERT_TRUE(tiles_->IsBrushImageLoaded());
  QTV_ImageMap& picture = tiles_->GetBrushPicture();
  EXPECT_NEAR(picture.GetWidth(), int(0.05f * float(view_->ScreenWidth)) + 1, 2);
  EXPECT_NEAR(picture.GetHeight(), int(0.05f * float(view_->ScreenHeight)) + 1, 2);

  // The Paint Brush lays the picked picture on.
  QTV_Tool* paint = Tool("Paint Brush");
  ASSERT_NE(paint, nullptr);
  Use(paint);
  paint->SetSize(0.3f);
  paint->SetStrength(1.0f);
  Redraw();
  const std::vector<uint8_t> before = Bytes(map_);
  Stroke(paint, x, y);
  EXPECT_GT(Changed(before, Bytes(map_)), 0);
  UndoUntil(before, 1);
}

TEST_F(PaintBrushesTest, CloneCopiesTheReferencePlaceAndUndoes) {
  QTV_Tool* clone = Tool("Clone Brush");
  ASSERT_NE(clone, nullptr);
  Use(clone);
  clone->SetSize(0.1f);
  clone->SetStrength(1.0f);
  float x = 0, y = 0;
  ASSERT_TRUE(PointOn(spot_, x, y));
  const std::vector<uint8_t> before = Bytes(map_);
  // A stroke before the reference: warning 410, nothing painted.
  Stroke(clone, x, y);
  EXPECT_EQ(Changed(before, Bytes(map_)), 0);
  // Alt-click the reference, then paint beside it.
  QTV_OS::SetAltPressed(true);
  clone->OnMouse(view_, 0, 0, x + 0.1f, y + 0.05f);
  clone->OnMouse(view_, 0, 1, x + 0.1f, y + 0.05f);
  QTV_OS::SetAltPressed(false);
  EXPECT_EQ(Changed(before, Bytes(map_)), 0);
  Stroke(clone, x, y);
  EXPECT_GT(Changed(before, Bytes(map_)), 0);
  UndoUntil(before, 1);
}

TEST_F(PaintBrushesTest, BleedStrokeAndButtonChangeOnlyTexelsOutsideTheLayout) {
  QTV_Tool* tool = Tool("Bleed UV Seams Brush");
  auto* bleed = dynamic_cast<QTV_BleedBrush*>(tool);
  ASSERT_NE(bleed, nullptr);
  Use(bleed);
  bleed->SetSize(0.5f);
  // Spot's UVs reach past the map, so the overdraw pass counts every texel
  // covered: the layout the bleed reads is put in as the pass would draw it.
  QTV_OverdrawBuffer& overdraw = map_->GetOverdrawBuffer();
  ASSERT_EQ(overdraw.GetWidth(), map_->GetWidth());
  ASSERT_EQ(map_->GetWidth(), map_->GetHeight());
  const std::vector<uint8_t> layout =
      SpotCoverage(map_->GetWidth(), QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
  ASSERT_EQ(layout.size(), size_t(overdraw.GetByteCount()));
  std::copy(layout.begin(), layout.end(), overdraw.GetPixels());
  // The texels outside the layout magenta, so that a bleed shows.
  ASSERT_EQ(map_->GetBytesPerPixel(), 3);
  for (size_t i = 0; i < layout.size(); ++i)
    if (layout[i] != 0xFF) {
      uint8_t* p = map_->GetPixels() + i * 3;
      p[0] = 255, p[1] = 0, p[2] = 255;
    }
  map_->OnWholeMapChanged();
  map_->SetHighlighted(false);
  Redraw();
  const std::vector<uint8_t> before = Bytes(map_);
  auto changedInside = [&] {
    int32_t inside = 0;
    const std::vector<uint8_t> now = Bytes(map_);
    for (size_t i = 0; i < layout.size(); ++i)
      if (layout[i] == 0xFF && std::memcmp(&now[i * 3], &before[i * 3], 3) != 0) ++inside;
    return inside;
  };
  float x = 0, y = 0;
  ASSERT_TRUE(PointOn(spot_, x, y));
  Stroke(bleed, x, y);
  EXPECT_GT(Changed(before, Bytes(map_)), 0);
  EXPECT_EQ(changedInside(), 0);
  UndoUntil(before, 1);

  // The button with nothing highlighted: warning 1541, no step.
  const int32_t nodes = undo_->GetNodeCount(QTV_UndoManager::eUndoList);
  PressButton(bleed, "Bleed Highlighted Maps");
  EXPECT_EQ(undo_->GetNodeCount(QTV_UndoManager::eUndoList), nodes);
  EXPECT_EQ(Changed(before, Bytes(map_)), 0);
  // Highlighted: the whole map bleeds into its empty texels, one step.
  map_->SetHighlighted(true);
  log_ = LineReportLog();
  PressButton(bleed, "Bleed Highlighted Maps");
  map_->SetHighlighted(false);
  EXPECT_NE(std::find(log_.messages.begin(), log_.messages.end(), "Bled the texture seams for 1 maps"),
            log_.messages.end());
  EXPECT_GT(Changed(before, Bytes(map_)), 0);
  EXPECT_EQ(changedInside(), 0);
  UndoUntil(before, 1);
}

TEST_F(PaintBrushesTest, SnapshotAndReloadSetTheTilingThroughTheSnapshotCamera) {
  QTV_Tool* tool = Tool("Projection Brush");
  auto* projection = dynamic_cast<QTV_ProjectionBrush*>(tool);
  ASSERT_NE(projection, nullptr);
  Use(projection);
  projection->BuildInterface();
  const std::string path = root_ + "/Projection.png";
  script_.QueueFileAnswer(path);
  PressButton(projection, "Take Snapshot");
  QTV_ImageFileData image;
  ASSERT_TRUE(QTV_ReadImageFile(path.c_str(), image, true));
  EXPECT_EQ(image.width, view_->ScreenWidth);
  EXPECT_EQ(image.height, view_->ScreenHeight);
  std::ifstream info(QTV_ProjectionInfoPath(path), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
  EXPECT_EQ(tiles_->GetStyle(), 1);
  EXPECT_FLOAT_EQ(tiles_->GetTileWidth(), 2.0f * view_->GetZoom());

  // The view turned away and back by the reload.
  float turned[16];
  std::memcpy(turned, view_->RotationMatrix, sizeof(turned));
  const float zoom = view_->GetZoom();
  view_->SetZoom(zoom * 2.0f);
  tiles_->SetStyle(0);
  script_.QueueFileAnswer(path);
  PressButton(projection, "Reload Snapshot");
  EXPECT_EQ(tiles_->GetStyle(), 1);
  EXPECT_FLOAT_EQ(view_->GetZoom(), zoom);
  ASSERT_TRUE(tiles_->IsBrushImageLoaded());
  QTV_ImageMap& picture = tiles_->GetBrushPicture();
  EXPECT_EQ(picture.GetPixels()[3], 0);  // a corner, transparent
  EXPECT_EQ(std::memcmp(view_->RotationMatrix, turned, sizeof(turned)), 0);
}

TEST_F(PaintBrushesTest, TransferPaintsSpotFromAMirroredCopy) {
  QTV_IOManagerInterface::Get().ImportFileByKind(WriteSpot("copy", true).c_str());
  ASSERT_EQ(CountObjects(), 2);
  QTV_Object* copy = nullptr;
  for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front())
    if (static_cast<QTV_Object*>(queue) != spot_) copy = queue;
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(MapOf(copy), map_);
  view_->SetDisplayMode(3);
  view_->MaterialChannelName = "Color";
  view_->FrameObjects(spot_, 0);
  Redraw();
  QTV_Tool* transfer = Tool("Texture Transfer Brush");
  ASSERT_NE(transfer, nullptr);
  Use(transfer);
  transfer->SetSize(0.2f);
  transfer->SetStrength(1.0f);
  float x = 0, y = 0;
  ASSERT_TRUE(PointOn(spot_, x, y));
  const std::vector<uint8_t> before = Bytes(map_);
  Stroke(transfer, x, y);
  const std::vector<uint8_t> after = Bytes(map_);
  // Painted texels took the copy's colour through its mirrored UVs: red or
  // blue, the blue ones in the map's left half (the copy's right half).
  const int32_t w = map_->GetWidth();
  int32_t pure = 0, wrongSide = 0;
  for (size_t i = 0; i + 2 < after.size(); i += 3) {
    if (std::memcmp(&after[i], &before[i], 3) == 0) continue;
    const bool red = after[i] > 200 && after[i + 1] < 40 && after[i + 2] < 40;
    const bool blue = after[i] < 40 && after[i + 1] < 40 && after[i + 2] > 200;
    if (!red && !blue) continue;
    ++pure;
    const int32_t column = int32_t((i / 3) % size_t(w));
    if ((blue && column > w / 2 + 2) || (red && column < w / 2 - 2)) ++wrongSide;
  }
  EXPECT_GT(pure, 50);
  EXPECT_EQ(wrongSide, 0);
  UndoUntil(before, 2);
}

}  // namespace
