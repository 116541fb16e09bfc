// The picture widget: a panel that draws an image scaled to its size, can
// show a pressed look and runs a command on a left or a right press.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

#include <functional>
#include <memory>

#include "widgets/QTV_PanelBase.h"

class wxDC;

namespace QTV::GUI {

class ImagePanel : public PanelBase {
 public:
  // An empty image panel (no image) of default position and size.
  explicit ImagePanel(wxWindow* parent);
  // An image panel showing the pixels (see SetImage), sized width by height.
  ImagePanel(wxWindow* parent, const unsigned char* pixels, int width, int height, bool hasAlpha);
  ~ImagePanel() override;

  // Replaces the image with `pixels` (rows bottom-up as in GL textures; RGB, or
  // RGBA with alpha) and sizes the panel width by height.
  void SetImage(const unsigned char* pixels, int width, int height, bool hasAlpha);
  // Replaces the image with a width by height RGB picture (no alpha) whose
  // bytes, rows top-down, `fill` writes, and sizes the panel width by height.
  // Nothing changes when fill answers false.
  void FillImage(int width, int height, const std::function<bool(unsigned char* rgb)>& fill);
  void SetPressedLook(bool on) { pressedLook_ = on; }
  // Copies the command record; an empty record runs nothing.
  void SetLeftClickCommand(const EventCommand& command);
  void SetRightClickCommand(const EventCommand& command);

  const wxImage* GetImage() const { return image_.get(); }
  // The bitmap as last drawn and the size it was made for (0, 0 before the first paint).
  const wxBitmap& GetDrawnBitmap() const { return bitmap_; }
  wxSize GetDrawnBitmapSize() const { return wxSize(bitmapWidth_, bitmapHeight_); }
  wxPoint GetPressOffset() const { return wxPoint(pressOffsetX_, pressOffsetY_); }

  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  // Draws the image at the panel's size, shifted by the press offset.
  void Draw(wxDC& dc);

 private:
  void BindEvents();
  void AdoptImage(std::unique_ptr<wxImage> image, int width, int height);
  void RunCommand(const EventCommand* command);

  std::unique_ptr<wxImage> image_;
  wxBitmap bitmap_;
  int bitmapWidth_ = 0, bitmapHeight_ = 0;
  int pressOffsetX_ = 0, pressOffsetY_ = 0;
  bool pressedLook_ = false;
  std::unique_ptr<EventCommand> leftClickCommand_;   // null: empty
  std::unique_ptr<EventCommand> rightClickCommand_;  // null: empty
};

}  // namespace QTV::GUI
