// The quick render's options: render quality, the global displacement and
// bump strengths (percent) and which kinds of maps take part. Every control
// writes its setting to the render manager at once through a named action.
// The content of the quick-render options window.
#pragma once

#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

class ViewportRenderMenuPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit ViewportRenderMenuPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  // Builds the rows anew from the render manager's settings.
  void Refresh() override;
  using BaseWindowUtilitiesPanel::Refresh;
};

}  // namespace QTV::GUI
