// The brush summary at the foot of the left panel: the "Brush Tip" button,
// 32 by 32 previews of the brush shape (inverted) and of the brush image, and
// the primary and secondary paint colour swatches. Rebuilt by Update.
#pragma once

#include <cstdint>
#include <vector>

#include "widgets/QTV_PanelBase.h"

class QTV_GL_Texture;
class QTV_ImageMap;

namespace QTV::GUI {

class MiniBrushTipPanel : public BaseWindowUtilitiesPanel {
 public:
  static constexpr int kPreviewSize = 32;

  explicit MiniBrushTipPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}

  // The whole panel anew; nothing without an engine.
  void Update() override;

  ImagePanel* GetShapePreview() const { return shapePreview_; }
  ImagePanel* GetImagePreview() const { return imagePreview_; }
  PanelBase* GetPrimarySwatch() const { return primarySwatch_; }
  PanelBase* GetSecondarySwatch() const { return secondarySwatch_; }

 private:
  ImagePanel* shapePreview_ = nullptr;
  ImagePanel* imagePreview_ = nullptr;
  PanelBase* primarySwatch_ = nullptr;
  PanelBase* secondarySwatch_ = nullptr;
};

// A size x size RGB preview of a picture of 1, 3 or 4 bytes per pixel (rows
// bottom first), sampled nearest from any size: colour over `background` by
// its alpha for 4 bytes, opaque for 1 and 3. Empty for a picture without pixels.
std::vector<unsigned char> ComposePreview(const unsigned char* pixels, int width, int height, int bytesPerPixel,
                                          const unsigned char background[3], int size);

// The brush shape manager's shape picture as a size x size RGB preview,
// inverted so that the shape shows dark on light; without a picture the
// shape of the last stroke stencil; without either, white.
std::vector<unsigned char> BrushShapePreview(int size);

}  // namespace QTV::GUI
