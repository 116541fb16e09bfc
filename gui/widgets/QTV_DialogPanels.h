// Reusable panels on the row panel base: the dialog panel that ends with OK
// and Cancel (the base of the import and export panels), the panel the user
// drags inside its parent within limits, the drag bar between the areas of
// the main window and of the right panel, and the "Brush Control" panel of the
// floating menu frame.
#pragma once

#include "widgets/QTV_PanelBase.h"

class QTV_Tool;

namespace QTV::GUI {

// A row panel whose build ends with an OK and Cancel button pair; subclasses
// add a type chooser and option rows.
class DialogPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit DialogPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}

  // The base rows, then the type chooser, the option rows and the OK / Cancel row.
  void BuildForItem(QTV_BaseClass* item) override;

  virtual void OnCancel() { Cancel(); }
  virtual void Cancel() {}
  // True when the operation succeeded.
  virtual bool OnOK() { return true; }
  virtual void AddOptionRows() {}
  virtual void AddTypeChooser() {}
  // A separator and the "OK" / "Cancel" pair running OnOK and OnCancel
  // (actions "OkClicked" and "CanceledClicked" for hotkeys).
  virtual void AddOkCancelRow();

 private:
  void OkClicked(wxCommandEvent& event);
  void CanceledClicked(wxCommandEvent& event);
};

// A panel dragged with the left button inside its parent, kept within limits;
// with `moveFrame` a drag moves the top edge of its grandparent instead, whose
// bottom edge stays.
class DraggablePanel : public PanelBase {
 public:
  explicit DraggablePanel(wxWindow* parent);

  virtual void OnLeftDown(wxMouseEvent& event);
  virtual void OnLeftUp(wxMouseEvent& event);
  virtual void OnMotion(wxMouseEvent& event);
  // Called by the owner after the parent's size changed: with keepTop 0 the
  // panel keeps its distance from the parent's bottom edge; then it is kept
  // within the vertical limits.
  virtual void FollowParentResize();

  int keepTop = 0;
  bool moveFrame = false;
  int topLimit = 100;     // smallest y; the fixed y when vertical dragging is off
  int bottomLimit = 100;  // distance kept from the parent's bottom edge
  int leftLimit = 0;      // smallest x; the fixed x when horizontal dragging is off
  int rightLimit = 0;     // distance kept from the parent's right edge
  bool dragVertical = true;
  bool dragHorizontal = false;

 private:
  wxPoint pressPoint_;
  wxPoint startPosition_{0, 0};
  wxSize startSize_;
  wxSize lastParentSize_{0, 0};
};

// The bar between areas of the main window (and of the right panel) in the
// theme's drag-bar colours; releasing it has the main window laid out again.
class DragBar : public DraggablePanel {
 public:
  explicit DragBar(wxWindow* parent);

  void OnLeftDown(wxMouseEvent& event) override;
  void OnLeftUp(wxMouseEvent& event) override;
};

// "Brush Control": the extra-soft and fade-by-angle settings of the current tool.
class ControlToolPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit ControlToolPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}

  void BuildForItem(QTV_BaseClass* item) override;
};

// The "Fade By Angle" check box and its "Falloff" and "Cutoff" rows (0 to
// 100) for `tool`: enabled when the tool fades by angle, the two rows only
// while fading is on.
void AddFadeRows(BaseWindowUtilitiesPanel* panel, QTV_Tool* tool);

}  // namespace QTV::GUI
