// The tools that read the view's last render: the colour picker, the texture
// picker and the clone brush's source image. Each reads the unlit picture,
// the lit picture and the depth at their own sizes (a view drawn by OpenGL
// leaves them empty or of another size) and does nothing without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QTV_PaintLibrary.h"
#include "base/QTV_Math.h"
#include "framework/QTV_ToolCatalogue.h"
#include "brushes/QTV_CloneBrush.h"
#include "brushes/QTV_ColorGrabberBrush.h"
#include "brushes/QTV_TextureGrabberBrush.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "platform/QTV_OS.h"
#include "qtv_engine_scene.h"
#include "qtv_test_managers.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"
#include "touchup/QTV_MousePointWorkhorse.h"
#include "viewports/QTV_Viewport.h"

namespace {

class ViewPickersTest : public EngineScene {
 protected:
  ViewPickersTest() : EngineScene("view_pickers") {}
  void RegisterManagers() override { QTV_RegisterBrushTileManager(); }
  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
    QTV_ResetPaintFamilySettings();
    QTV_GetCloneState() = QTV_CloneState();
    QTV_OS::SetAltPressed(false);
    viewports_.info = QTV_ViewportInfo{kW, kH, float(kH) / float(kW), 1.0f};
    viewports_.current = &viewport_;
    viewport_.SetScreenRect(0, 0, kW, kH);
    viewport_.SetDisplayMode(3);
    viewport_.r4s = &render_;
    // Lit: pixel (x, y) = (x, y, 7, 255), alpha 0 in column 0. Unlit: (x, y, 9).
    FillPictures(kW, kH);
    tiles_ = dynamic_cast<QTV_BrushTileManager*>(engine_->managers->brushTileManager);
    ASSERT_NE(tiles_, nullptr);
  }
  void TearDown() override {
    QTV_MousePointWorkhorse::Get().StopAndWait();
    QTV_OS::SetAltPressed(false);
    viewport_.r4s = nullptr;
    QTV_GetCloneState() = QTV_CloneState();
    EngineScene::TearDown();
  }
  void FillPictures(int32_t w, int32_t h) {
    render_.RenderedPixels.SetDimensions(w, h, 4);
    render_.UnlitRenderedPixels.SetDimensions(w, h, 3);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* lit = render_.RenderedPixels.GetPixels() + (y * w + x) * 4;
        lit[0] = uint8_t(x), lit[1] = uint8_t(y), lit[2] = 7, lit[3] = x == 0 ? 0 : 255;
        uint8_t* unlit = render_.UnlitRenderedPixels.GetPixels() + (y * w + x) * 3;
        unlit[0] = uint8_t(x), unlit[1] = uint8_t(y), unlit[2] = 9;
      }
  }
  // Normalised coordinate of the centre of pixel i of n.
  static float At(int32_t i, int32_t n) { return (float(i) + 0.5f) / float(n) * 2.0f - 1.0f; }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  static constexpr int32_t kW = 200, kH = 100;
  TestViewportManager viewports_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  QTV_ViewportRenderData render_;
  QTV_Viewport viewport_;
  QTV_BrushTileManager* tiles_ = nullptr;
};

TEST_F(ViewPickersTest, PaintLibraryRegistersTheBrushesUnderTheirCatalogueNames) {
  QTV_RegisterPaintLibrary();
  struct Row {
    const char* className;
    const char* name;
  } rows[] = {{"QTV_CloneBrush", "Clone Brush"},
              {"QTV_BleedBrush", "Bleed UV Seams Brush"},
              {"QTV_ColorGrabberBrush", "Color Picker"},
              {"QTV_TextureGrabberBrush", "Texture Picker"},
              {"QTV_ProjectionBrush", "Projection Brush"},
              {"QTV_TextureTransferBrush", "Texture Transfer Brush"}};
  for (const Row& row : rows) {
    QTV_ToolMaker maker = QTV_FindToolClass(row.className);
    ASSERT_NE(maker, nullptr) << row.className;
    std::unique_ptr<QTV_Tool> tool(maker());
    EXPECT_EQ(tool->GetName(), row.name);
  }
}

// ---- Colour picker ----

TEST_F(ViewPickersTest, ColorPickerTakesTheReleasePixelIntoThePrimaryOrWithAltTheSecondaryColour) {
  QTV_ColorGrabberBrush picker;
  EXPECT_FALSE(picker.HasFlag(0x4));
  EXPECT_FALSE(picker.HasFlag(0x10));
  ASSERT_EQ(picker.GetParameters().size(), 0u);
  picker.AddToolParameters();
  ASSERT_EQ(picker.GetParameters().size(), 1u);
  EXPECT_EQ(picker.GetParameters().front()->GetName(), "Pick Unlit Colors");

  // The press picks nothing; the release picks the pixel under it.
  EXPECT_TRUE(picker.OnMouse(&viewport_, 0, 0, At(3, kW), At(4, kH)));
  EXPECT_EQ(engine_->primaryPaintColour[0], 0.0f);
  PumpEvents({3005, 3006});
  EXPECT_TRUE(picker.OnMouse(&viewport_, 0, 1, At(50, kW), At(20, kH)));
  EXPECT_FLOAT_EQ(engine_->primaryPaintColour[0], 50.0f / 255.0f);
  EXPECT_FLOAT_EQ(engine_->primaryPaintColour[1], 20.0f / 255.0f);
  EXPECT_FLOAT_EQ(engine_->primaryPaintColour[2], 9.0f / 255.0f);  // unlit
  EXPECT_FLOAT_EQ(engine_->primaryPaintColour[3], 1.0f);
  EXPECT_EQ(PumpEvents({3005, 3006}), (std::vector<int32_t>{3006, 3005}));

  // Alt at the release: the secondary colour, from the lit picture when asked.
  picker.PickUnlitColors = false;
  QTV_OS::SetAltPressed(true);
  EXPECT_TRUE(picker.OnMouse(&viewport_, 0, 1, At(60, kW), At(30, kH)));
  EXPECT_FLOAT_EQ(engine_->secondaryPaintColour[0], 60.0f / 255.0f);
  EXPECT_FLOAT_EQ(engine_->secondaryPaintColour[2], 7.0f / 255.0f);
  EXPECT_FLOAT_EQ(engine_->secondaryPaintColour[3], 1.0f);
  EXPECT_FLOAT_EQ(engine_->primaryPaintColour[0], 50.0f / 255.0f);
}

TEST_F(ViewPickersTest, ColorPickerOutsideTheTexturedModeWarnsOnceAndPicksNothing) {
  QTV_ColorGrabberBrush picker;
  viewport_.SetDisplayMode(2);
  EXPECT_FALSE(picker.OnMouse(&viewport_, 0, 0, 0.0f, 0.0f));
  EXPECT_FALSE(picker.OnMouse(&viewport_, 0, 1, 0.0f, 0.0f));
  EXPECT_FALSE(picker.OnMouse(&viewport_, 0, 0, 0.0f, 0.0f));
  EXPECT_EQ(std::count(log_.warnings.begin(), log_.warnings.end(), QTV_UITextTable::GetText(1075)), 1);
  EXPECT_EQ(engine_->primaryPaintColour[0], 0.0f);
  EXPECT_TRUE(PumpEvents({3005, 3006}).empty());
}

TEST_F(ViewPickersTest, ColorPickerReadsThePicturesAtTheirOwnSizeAndNothingWithoutThem) {
  QTV_ColorGrabberBrush picker;
  // A render at half the view's size: the view's right edge is the
  // picture's last column, not a read past its end.
  FillPictures(kW / 2, kH / 2);
  EXPECT_TRUE(picker.OnMouse(&viewport_, 0, 1, At(kW - 1, kW), At(kH - 1, kH)));
  EXPECT_FLOAT_EQ(engine_->primaryPaintColour[0], float(kW / 2 - 1) / 255.0f);
  EXPECT_FLOAT_EQ(engine_->primaryPaintColour[1], float(kH / 2 - 1) / 255.0f);
  // No unlit picture (a view drawn by OpenGL): nothing is picked.
  render_.UnlitRenderedPixels.SetDimensions(0, 0, 3);
  engine_->primaryPaintColour[0] = 0.5f;
  EXPECT_FALSE(picker.OnMouse(&viewport_, 0, 1, 0.0f, 0.0f));
  EXPECT_EQ(engine_->primaryPaintColour[0], 0.5f);
}

// ---- Texture picker ----

TEST_F(ViewPickersTest, TexturePickerRowsAndFlags) {
  QTV_TextureGrabberBrush picker;
  EXPECT_EQ(picker.GetName(), "Texture Picker");
  EXPECT_FALSE(picker.HasFlag(0x4));
  EXPECT_FALSE(picker.HasFlag(0x10));
  EXPECT_FALSE(picker.IsPaintBrush());
  picker.AddToolParameters();
  std::vector<std::string> names;
  for (QTV_Parameter* row : picker.GetParameters()) names.push_back(row->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Feather", "Freehand", "Pick Unlit Colors"}));
}

// Drags from pixel (x0, y0) to (x1, y1) (rows from the bottom) with the picker.
bool Drag(QTV_TextureGrabberBrush& picker, QTV_Viewport* v, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
          int32_t w, int32_t h) {
  auto nx = [&](int32_t x) { return (float(x) + 0.25f) / float(w) * 2.0f - 1.0f; };
  auto ny = [&](int32_t y) { return (float(y) + 0.25f) / float(h) * 2.0f - 1.0f; };
  picker.OnMouse(v, 0, 0, nx(x0), ny(y0));
  return picker.OnMouse(v, 0, 1, nx(x1), ny(y1));
}

TEST_F(ViewPickersTest, TexturePickerBoxEitherWayFeatheredByItsPassCount) {
  EXPECT_EQ(QTV_TexturePickerFeatherPasses(100, 50, 0.1f), 11);
  EXPECT_EQ(QTV_TexturePickerFeatherPasses(100, 50, 0.0f), 0);
  QTV_TextureGrabberBrush picker;
  picker.Feather = 0.0f;
  // 101 x 51 pixels, the box dragged from its top right to its bottom left.
  ASSERT_TRUE(Drag(picker, &viewport_, 110, 60, 10, 10, kW, kH));
  QTV_ImageMap& picture = tiles_->GetBrushPicture();
  ASSERT_EQ(picture.GetWidth(), 101);
  ASSERT_EQ(picture.GetHeight(), 51);
  const std::vector<uint8_t> hard(picture.GetPixels(), picture.GetPixels() + picture.GetByteCount());
  // Pixel (0, 0) of the picture is view pixel (10, 10), unlit colours, lit alpha.
  EXPECT_EQ(hard[0], 10);
  EXPECT_EQ(hard[1], 10);
  EXPECT_EQ(hard[2], 9);
  EXPECT_EQ(hard[3], 255);
  // The reverse drag picks the same box.
  ASSERT_TRUE(Drag(picker, &viewport_, 10, 10, 110, 60, kW, kH));
  EXPECT_EQ(std::vector<uint8_t>(picture.GetPixels(), picture.GetPixels() + picture.GetByteCount()), hard);

  // Feather 0.1: 11 bleed passes and 11 blur passes of the hard picture.
  picker.Feather = 0.1f;
  ASSERT_TRUE(Drag(picker, &viewport_, 10, 10, 110, 60, kW, kH));
  QTV_ImageMap expected;
  expected.SetDimensions(101, 51, 4);
  std::copy(hard.begin(), hard.end(), expected.GetPixels());
  expected.BleedColorIntoTransparency(11);
  expected.BlurAlpha(11);
  EXPECT_TRUE(std::equal(expected.GetPixels(), expected.GetPixels() + expected.GetByteCount(), picture.GetPixels()));
  EXPECT_LT(picture.GetPixels()[3], 255);  // the border fades
}

TEST_F(ViewPickersTest, TexturePickerRefusesSmallRegionsAndPicturesSmallerThanTheRegion) {
  QTV_TextureGrabberBrush picker;
  picker.Feather = 0.0f;
  ASSERT_TRUE(Drag(picker, &viewport_, 10, 10, 20, 20, kW, kH));
  const int32_t width = tiles_->GetBrushPicture().GetWidth();
  // One pixel wide: nothing.
  EXPECT_FALSE(Drag(picker, &viewport_, 30, 10, 30, 40, kW, kH));
  EXPECT_EQ(tiles_->GetBrushPicture().GetWidth(), width);
  // A render of half the view's size holds no region reaching past it:
  // nothing, and no read past its end.
  FillPictures(kW / 2, kH / 2);
  EXPECT_FALSE(Drag(picker, &viewport_, 90, 10, 150, 40, kW, kH));
  EXPECT_EQ(tiles_->GetBrushPicture().GetWidth(), width);
  EXPECT_TRUE(Drag(picker, &viewport_, 10, 10, 40, 40, kW, kH));
  EXPECT_EQ(tiles_->GetBrushPicture().GetWidth(), 31);
}

TEST_F(ViewPickersTest, TexturePickerFreehandLoopClearsTheOutside) {
  QTV_TextureGrabberBrush picker;
  picker.Feather = 0.0f;
  picker.Freehand = true;
  // A triangle loop over pixels (20, 20), (80, 20), (20, 80); the press lies outside its box.
  auto nx = [](float x) { return (x + 0.25f) / float(kW) * 2.0f - 1.0f; };
  auto ny = [](float y) { return (y + 0.25f) / float(kH) * 2.0f - 1.0f; };
  viewport_.SetScreenRect(0, 0, kW, kH);
  picker.OnMouse(&viewport_, 0, 0, nx(150), ny(90));
  picker.OnMotion(&viewport_, nx(20), ny(20));
  picker.OnMotion(&viewport_, nx(80), ny(20));
  picker.OnMotion(&viewport_, nx(20), ny(80));
  ASSERT_TRUE(picker.OnMouse(&viewport_, 0, 1, nx(150), ny(90)));
  QTV_ImageMap& picture = tiles_->GetBrushPicture();
  ASSERT_EQ(picture.GetWidth(), 61);
  ASSERT_EQ(picture.GetHeight(), 61);
  auto alpha = [&](int32_t x, int32_t y) { return picture.GetPixels()[(y * 61 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(5, 5), 255);    // inside the loop
  EXPECT_EQ(alpha(55, 55), 0);    // beyond the long edge
  EXPECT_EQ(alpha(40, 40), 0);
}

// ---- Clone brush ----

TEST_F(ViewPickersTest, CloneShiftWrapsNegativeOffsets) {
  struct Case {
    float offset;
    int32_t size, shift;
  } cases[] = {{0.0f, 200, 0}, {0.5f, 200, 50}, {-0.5f, 200, 150}, {-1.0f, 200, 100}, {1.999f, 200, 199},
               {2.0f, 200, 199}};
  for (const Case& c : cases) EXPECT_EQ(QTV_CloneShift(c.offset, c.size), c.shift) << c.offset;
}

TEST_F(ViewPickersTest, CloneImageIsTheShiftedUnlitViewWithAlphaWhereBothPlacesShowSurface) {
  QTV_CloneBrush clone;
  clone.offset[0] = -0.5f;  // W + offset x W / 2 = 3 columns of 4
  clone.offset[1] = 0.0f;
  // 4 x 2 picture, depth 0 in column 1 of the bottom row.
  render_.UnlitRenderedPixels.SetDimensions(4, 2, 3);
  for (int32_t i = 0; i < 8; ++i)
    for (int c = 0; c < 3; ++c) render_.UnlitRenderedPixels.GetPixels()[i * 3 + c] = uint8_t(10 * i + c);
  render_.DepthBuffer.SetSizeAndType(4, 2, QTV_DEPTH_FLOAT);
  for (int32_t i = 0; i < 8; ++i) render_.DepthBuffer.GetDataFloat()[i] = i == 1 ? 0.0f : 0.5f;
  clone.GenerateCloneImage(&viewport_);
  QTV_ImageMap& image = clone.TouchupImage;
  ASSERT_EQ(image.GetWidth(), 4);
  ASSERT_EQ(image.GetHeight(), 2);
  ASSERT_EQ(image.GetBytesPerPixel(), 4);
  const int32_t expectedSource[8] = {3, 0, 1, 2, 7, 4, 5, 6};
  for (int32_t i = 0; i < 8; ++i) {
    const uint8_t* p = image.GetPixels() + i * 4;
    EXPECT_EQ(p[0], 10 * expectedSource[i]) << i;
    EXPECT_EQ(p[2], 10 * expectedSource[i] + 2) << i;
    const bool surface = i != 1 && expectedSource[i] != 1;
    EXPECT_EQ(p[3], surface ? 255 : 0) << i;
  }
  // Without a depth of the picture's size there is no clone image.
  render_.DepthBuffer.SetSizeAndType(3, 2, QTV_DEPTH_FLOAT);
  QTV_CloneBrush other;
  other.GenerateCloneImage(&viewport_);
  EXPECT_EQ(other.TouchupImage.GetWidth(), 0);
}

TEST_F(ViewPickersTest, ClonePressBeforeAReferenceWarnsAndTheAltClickEndsNothing) {
  QTV_CloneBrush clone;
  EXPECT_EQ(clone.GetName(), "Clone Brush");
  EXPECT_EQ(clone.GetBlendMode(), 44);
  clone.AddToolParameters();
  EXPECT_EQ(clone.GetParameter(QTV_UITextTable::GetText(837)), nullptr);  // no Type row
  EXPECT_NE(clone.GetParameter(QTV_UITextTable::GetText(1651)), nullptr);

  EXPECT_FALSE(clone.OnMouse(&viewport_, 0, 0, 0.2f, 0.1f));
  EXPECT_TRUE(Has(log_.warnings, QTV_UITextTable::GetText(410)));
  EXPECT_FALSE(QTV_GetCloneState().referenceSet);

  // The Alt-click chooses the reference; its release ends nothing.
  QTV_OS::SetAltPressed(true);
  EXPECT_FALSE(clone.OnMouse(&viewport_, 0, 0, 0.5f, 0.25f));
  QTV_OS::SetAltPressed(false);
  EXPECT_TRUE(QTV_GetCloneState().referenceSet);
  EXPECT_TRUE(QTV_GetCloneState().referencePress);
  EXPECT_FALSE(clone.OnMouse(&viewport_, 0, 1, 0.5f, 0.25f));
  EXPECT_FALSE(clone.strokeStarted);

  // The first ordinary press fixes the offset (the press itself is refused
  // here: the view shows no texture channel), and later presses keep it.
  clone.OnMouse(&viewport_, 0, 0, -0.25f, 0.0f);
  EXPECT_TRUE(QTV_GetCloneState().offsetFixed);
  EXPECT_FLOAT_EQ(clone.offset[0], 0.75f);
  EXPECT_FLOAT_EQ(clone.offset[1], 0.25f);
  clone.OnMouse(&viewport_, 0, 0, 0.9f, 0.9f);
  EXPECT_FLOAT_EQ(clone.offset[0], 0.75f);
  EXPECT_FLOAT_EQ(clone.SourceOffset[0], 0.75f);
}

}  // namespace
