// Image panel: pixels from bottom-up rows, drawing at the panel's size (read
// back from the screen), the pressed look and the commands of both buttons;
// and the image row of the placement cursor.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <vector>

#include "base/QTV_Memory.h"
#include "graphics/QTV_GL_Textures.h"
#include "gui/widgets/widget_test_support.h"
#include "widgets/QTV_Rows.h"

using namespace QTV::GUI;

namespace {

// A width x height picture, rows bottom-up: the bottom half red, the top half
// blue, with alpha 255 when asked.
std::vector<unsigned char> TwoBandPixels(int width, int height, bool alpha) {
  const int channels = alpha ? 4 : 3;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(static_cast<size_t>(row) * width + x) * channels];
      const bool bottom = row < height / 2;
      p[0] = bottom ? 255 : 0;
      p[1] = 0;
      p[2] = bottom ? 0 : 255;
      if (alpha) p[3] = 255;
    }
  return pixels;
}

}  // namespace

TEST(ImagePanel, PixelsAreMirroredIntoTopDownRows) {
  WidgetFrame holder;
  const unsigned char rgba[] = {1, 2, 3, 40, 5, 6, 7, 80};  // one column, bottom row first
  auto* panel = new ImagePanel(holder.host, rgba, 1, 2, true);
  const wxImage* image = panel->GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(panel->GetSize(), wxSize(1, 2));
  EXPECT_EQ(PixelAt(*image, 0, 0), Rgb(5, 6, 7));
  EXPECT_EQ(image->GetAlpha(0, 0), 80);
  EXPECT_EQ(PixelAt(*image, 0, 1), Rgb(1, 2, 3));
  EXPECT_EQ(image->GetAlpha(0, 1), 40);

  const unsigned char rgb[] = {9, 9, 9, 10, 20, 30};
  panel->SetImage(rgb, 2, 1, false);
  EXPECT_FALSE(panel->GetImage()->HasAlpha());
  EXPECT_EQ(PixelAt(*panel->GetImage(), 1, 0), Rgb(10, 20, 30));
  EXPECT_EQ(panel->GetSize(), wxSize(2, 1));

  auto* empty = new ImagePanel(holder.host);
  EXPECT_EQ(empty->GetImage(), nullptr);
}

TEST(ImagePanel, DrawsScaledToItsSizeOnScreen) {
  WidgetFrame holder;
  const auto pixels = TwoBandPixels(32, 32, true);
  auto* panel = new ImagePanel(holder.host, pixels.data(), 32, 32, true);
  panel->Move(10, 10);
  PumpUntil([&] { return panel->GetDrawnBitmapSize() == wxSize(32, 32); });
  EXPECT_EQ(panel->GetDrawnBitmapSize(), wxSize(32, 32));

  panel->SetSize(64, 64);
  ASSERT_TRUE(PumpUntil([&] { return panel->GetDrawnBitmapSize() == wxSize(64, 64); }));
  PumpPending();
  const wxImage screen = GrabClientPixels(panel);
  EXPECT_TRUE(PixelNear(screen, 32, 5, 0, 0, 255));   // the top rows came last in the source
  EXPECT_TRUE(PixelNear(screen, 32, 58, 255, 0, 0));

  // No size: nothing drawn, no bitmap made.
  auto* flat = new ImagePanel(holder.host, pixels.data(), 32, 32, true);
  flat->SetSize(0, 20);
  PumpPending();
  EXPECT_EQ(flat->GetDrawnBitmapSize(), wxSize(0, 0));
}

TEST(ImagePanel, PressesRunTheirCommandsAndShowThePressedLook) {
  WidgetFrame holder;
  CommandRecorder left, right;
  const auto pixels = TwoBandPixels(40, 40, false);
  auto* panel = new ImagePanel(holder.host, pixels.data(), 40, 40, false);
  panel->Move(20, 20);
  panel->SetPressedLook(true);
  panel->SetLeftClickCommand(left.Command(5));
  panel->SetRightClickCommand(right.Command(6));
  PumpPending();

  wxUIActionSimulator sim;
  sim.MouseMove(panel->GetScreenPosition() + wxPoint(20, 20));
  PumpPending();
  sim.MouseDown();
  // The command runs on the press; the picture is shifted until the release.
  ASSERT_TRUE(PumpUntil([&] { return left.received.size() == 1; }));
  EXPECT_EQ(left.received[0].id, 0);
  EXPECT_EQ(left.received[0].source, panel);
  EXPECT_EQ(panel->GetPressOffset(), wxPoint(1, 1));
  PumpPending();
  const wxImage pressed = GrabClientPixels(panel);
  EXPECT_FALSE(PixelNear(pressed, 0, 0, 0, 0, 255));  // the shifted picture leaves the corner
  EXPECT_TRUE(PixelNear(pressed, 1, 1, 0, 0, 255));
  sim.MouseUp();
  ASSERT_TRUE(PumpUntil([&] { return panel->GetPressOffset() == wxPoint(0, 0); }));
  PumpPending();
  EXPECT_TRUE(PixelNear(GrabClientPixels(panel), 0, 0, 0, 0, 255));

  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return right.received.size() == 1; }));
  EXPECT_EQ(left.received.size(), 1u);

  // An empty command runs nothing; the pressed look still shows.
  panel->SetLeftClickCommand(QTV::GUI::EventCommand());
  sim.MouseDown();
  ASSERT_TRUE(PumpUntil([&] { return panel->GetPressOffset() == wxPoint(1, 1); }));
  sim.MouseUp();
  PumpPending();
  EXPECT_EQ(left.received.size(), 1u);
}

TEST(ImageRow, PlacesTheImageOneWidthRightOfTheCursor) {
  WidgetFrame holder(wxSize(300, 300));
  auto* panel = new BaseWindowUtilitiesPanel(holder.host);
  CommandRecorder recorder;
  EXPECT_EQ(panel->AddImage(panel, nullptr, "none", nullptr, recorder.Command()), nullptr);
  EXPECT_TRUE(panel->GetChildren().empty());

  const auto pixels = TwoBandPixels(24, 16, true);
  unsigned char* owned = static_cast<unsigned char*>(QTV_Malloc(pixels.size()));
  std::copy(pixels.begin(), pixels.end(), owned);
  QTV_GL_Texture texture(owned, 24, 16, true);
  ImagePanel* image = panel->AddImage(panel, &texture, "Adjust", "help", recorder.Command(70200));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetRect(), wxRect(10 + 24, 10, 24, 16));
  EXPECT_EQ(image->GetLabel(), "Adjust");
  EXPECT_EQ(image->GetQTVID(), 70200);
  EXPECT_EQ(image->GetCommandName(), "OnCommand");
  EXPECT_EQ(panel->GetCursor(), wxPoint(10, 10 + 16 + 4));
  PumpPending();

  wxUIActionSimulator sim;
  sim.MouseMove(image->GetScreenPosition() + wxPoint(10, 8));
  PumpPending();
  sim.MouseClick();
  ASSERT_TRUE(PumpUntil([&] { return recorder.received.size() == 1; }));
  EXPECT_EQ(recorder.received[0].source, image);
}
