// A section with a clickable heading: a 32-pixel header strip with an arrow
// and a title, and below it a content panel holding the caller's sub-panel.
// A click on the header, the title or the arrow collapses the section to its
// header or expands it again; the state lives in a flag the caller owns, so
// that it survives the rebuilds of the interface.
#pragma once

#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

class CollapsiblePanel : public PanelBase {
 public:
  static constexpr int kHeaderHeight = 32;

  // `stateFlag` (may be null) gives the first state and receives every new one.
  CollapsiblePanel(wxWindow* parent, bool* stateFlag, const char* title, const char* help);

  // The caller creates its sub-panel here, sizes it, then calls ArrangeParts.
  PanelBase* GetContentPanel() const { return content_; }
  // Collapsed: (width, 32); expanded: (width, 32 + the content's bottom).
  void ArrangeParts();
  // Flips the state, re-arranges the parts and asks for a rebuild of the tool page.
  void Toggle();

  bool IsCollapsed() const { return collapsed_; }
  PanelBase* GetHeader() const { return header_; }
  StaticText* GetTitle() const { return title_; }
  ImagePanel* GetArrow() const { return arrow_; }

 private:
  void OnClick(wxMouseEvent& event) { Toggle(); }
  void ShowArrowForState();

  StaticText* title_ = nullptr;
  PanelBase* header_ = nullptr;
  PanelBase* content_ = nullptr;
  bool collapsed_ = false;
  bool* stateFlag_ = nullptr;
  ImagePanel* arrow_ = nullptr;
};

// The start-up check of the graphics data file: the section arrows must be in
// it. Without "arrowRight" the file is out of date: the error box, then the
// program ends with the error exit code. Answers true when the graphic is there.
bool CheckSectionArrowGraphic();

}  // namespace QTV::GUI
