// Small property panels of the tool page and the menu frame's action column:
// what the mouse wheel changes and which material channels a paint stroke
// changes. Every control writes its setting at once through a named action.
#pragma once

#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

class MouseWheelPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit MouseWheelPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  // As a tool page section's rows, which scroll with the page.
  MouseWheelPanel(wxWindow* parent, NoScrollBars) : BaseWindowUtilitiesPanel(parent, NoScrollBars{}) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

// Seven boxes in rows of three, two and two.
class PaintChannelsPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit PaintChannelsPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  // As a tool page section's rows, which scroll with the page.
  PaintChannelsPanel(wxWindow* parent, NoScrollBars) : BaseWindowUtilitiesPanel(parent, NoScrollBars{}) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

// A scene object: mesh counts, display options and the mesh's symmetry.
// Files dropped on it are handled as if dropped on the viewports.
class ObjectPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit ObjectPanel(wxWindow* parent);
  void BuildForItem(QTV_BaseClass* item) override;
};

// A morph union: its strength (percent of its limits) and the limits.
class MorphPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit MorphPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

// A selection union's type; the empty variant (the "Select" edit submenu) shows nothing.
class SelectionPanel : public BaseWindowUtilitiesPanel {
 public:
  SelectionPanel(wxWindow* parent, bool empty) : BaseWindowUtilitiesPanel(parent), empty_(empty) {}
  void BuildForItem(QTV_BaseClass* item) override;
  void Refresh() override;
  using BaseWindowUtilitiesPanel::Refresh;

 private:
  bool empty_;
};

}  // namespace QTV::GUI
