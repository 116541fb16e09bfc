/*
 * Keeps one wxImage as the source picture and paints a bitmap derived from it at the panel's
 * current size. SetImage and FillImage both end in AdoptImage, which swaps the picture, drops the
 * cached bitmap and resizes the panel; the next paint makes a new bitmap in Draw. Mouse presses
 * run the stored commands, and a left press may also shift the drawing by a pixel until the
 * release.
 */
#include "widgets/QTV_ImagePanel.h"

#include <wx/dcclient.h>

#include <cstring>

#include "actions/QTV_WX_EventDispatch.h"

namespace QTV::GUI {

// A picture never scrolls: made without the toolkit's scroll bars.
ImagePanel::ImagePanel(wxWindow* parent) : PanelBase(parent, NoScrollBars{}) { BindEvents(); }

ImagePanel::ImagePanel(wxWindow* parent, const unsigned char* pixels, int width, int height, bool hasAlpha)
    : PanelBase(parent, NoScrollBars{}) {
  SetImage(pixels, width, height, hasAlpha);
  BindEvents();
}

ImagePanel::~ImagePanel() = default;

void ImagePanel::BindEvents() {
  Bind(wxEVT_LEFT_DOWN, &ImagePanel::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &ImagePanel::OnLeftUp, this);
  Bind(wxEVT_RIGHT_DOWN, &ImagePanel::OnRightDown, this);
  Bind(wxEVT_PAINT, &ImagePanel::OnPaint, this);
  Bind(wxEVT_SIZE, &ImagePanel::OnSize, this);
}

// Copies the pixels, so the caller keeps its buffer. Null pixels, a zero or negative size or a
// failed allocation leave the former picture and size.
void ImagePanel::SetImage(const unsigned char* pixels, int width, int height, bool hasAlpha) {
  if (!pixels || width <= 0 || height <= 0) return;
  auto image = std::make_unique<wxImage>(width, height, false);
  if (!image->IsOk()) return;
  if (hasAlpha) image->InitAlpha();
  // Source pixels are 3 bytes, or 4 with alpha; rows bottom-up: each row
  // goes to its place from the top as it is copied.
  unsigned char* rgb = image->GetData();
  unsigned char* alpha = hasAlpha ? image->GetAlpha() : nullptr;
  const size_t rowPixels = static_cast<size_t>(width);
  // In an image 2 wide and 3 high, y = 0 reads from pixel 4 (the last source row) and writes to
  // pixel 0. RGBA is split pixel by pixel because wxImage keeps alpha in its own plane.
  for (int y = 0; y < height; ++y) {
    const size_t from = static_cast<size_t>(height - 1 - y) * rowPixels;
    const size_t to = static_cast<size_t>(y) * rowPixels;
    if (hasAlpha) {
      for (size_t x = 0; x < rowPixels; ++x) {
        std::memcpy(rgb + 3 * (to + x), pixels + 4 * (from + x), 3);
        alpha[to + x] = pixels[4 * (from + x) + 3];
      }
    } else {
      std::memcpy(rgb + 3 * to, pixels + 3 * from, 3 * rowPixels);
    }
  }
  AdoptImage(std::move(image), width, height);
}

// The image memory is not cleared first, so fill must write all 3 * width * height bytes before
// answering true.
void ImagePanel::FillImage(int width, int height, const std::function<bool(unsigned char* rgb)>& fill) {
  if (width <= 0 || height <= 0) return;
  auto image = std::make_unique<wxImage>(width, height, false);
  if (!image->IsOk() || !fill(image->GetData())) return;
  AdoptImage(std::move(image), width, height);
}

void ImagePanel::AdoptImage(std::unique_ptr<wxImage> image, int width, int height) {
  image_ = std::move(image);
  // The bitmap is made at the panel's size by the next paint.
  bitmap_ = wxBitmap();
  bitmapWidth_ = bitmapHeight_ = 0;
  SetSize(width, height);
}

void ImagePanel::SetLeftClickCommand(const EventCommand& command) {
  leftClickCommand_ = std::make_unique<EventCommand>(command);
}

void ImagePanel::SetRightClickCommand(const EventCommand& command) {
  rightClickCommand_ = std::make_unique<EventCommand>(command);
}

void ImagePanel::RunCommand(const EventCommand* command) {
  if (!command || command->IsEmpty()) return;
  wxCommandEvent event(wxEVT_BUTTON, 0);
  event.SetEventObject(this);
  RunEventCommand(*command, event, 0);
}

void ImagePanel::OnLeftDown(wxMouseEvent&) {
  if (pressedLook_) {
    pressOffsetX_ = pressOffsetY_ = 1;
    wxWindow::Refresh(true);
  }
  RunCommand(leftClickCommand_.get());
}

// Also undoes a shift whose pressed look was switched off between press and release.
void ImagePanel::OnLeftUp(wxMouseEvent&) {
  if (!pressedLook_ && pressOffsetX_ == 0 && pressOffsetY_ == 0) return;
  pressOffsetX_ = pressOffsetY_ = 0;
  wxWindow::Refresh(true);
}

void ImagePanel::OnRightDown(wxMouseEvent&) { RunCommand(rightClickCommand_.get()); }

void ImagePanel::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc);
}

void ImagePanel::OnSize(wxSizeEvent& event) {
  wxWindow::Refresh(true);
  event.Skip();
}

void ImagePanel::Draw(wxDC& dc) {
  const wxSize size = dc.GetSize();
  if (size.x <= 0 || size.y <= 0 || !image_ || !image_->IsOk()) return;
  // The bitmap is made again just when the size changed or AdoptImage cleared it. Scaling starts
  // from image_ each time, so repeated resizing does not add up losses.
  if (size.x != bitmapWidth_ || size.y != bitmapHeight_ || !bitmap_.IsOk()) {
    if (image_->GetWidth() == size.x && image_->GetHeight() == size.y)
      bitmap_ = wxBitmap(*image_);
    else
      bitmap_ = wxBitmap(image_->Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
    bitmapWidth_ = size.x;
    bitmapHeight_ = size.y;
  }
  dc.DrawBitmap(bitmap_, pressOffsetX_, pressOffsetY_, false);
}

}  // namespace QTV::GUI
