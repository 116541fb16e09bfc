// Panels: the scrolled panel base of every panel, the check box (a panel), the
// placement cursor with its row functions and the row panel that combines them.
// Controls are placed by absolute coordinates from the cursor, not by sizers.
#pragma once

#include <wx/arrstr.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <memory>

#include "widgets/QTV_BaseWindowCommon.h"

class QTV_BaseClass;
class QTV_GL_Texture;
class QTVwxFloatEvent;

namespace QTV::GUI {

class Button;
class StaticText;
class TextCtrl;
class ImagePanel;
class ComboBox;
class FloatSpinCtrl;

// A scrolled panel with the common part: no scroll bars until asked, scroll
// rate 10 by 10, the current theme's window colours.
class PanelBase : public wxScrolled<wxPanel>, public BaseWindowCommon {
 public:
  // Chooses the constructor of a panel that never scrolls (below).
  struct NoScrollBars {};
  PanelBase(wxWindow* parent, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  QTV_GUI_TOOLKIT_NAMES(wxScrolled<wxPanel>);

  // Remembers the view start and scrolls to (0, 0); before a rebuild.
  void SaveScrollPosition();
  // Scrolls back to the remembered position and forgets it.
  void RestoreScrollPosition();
  // Vertical scroll bar when needed, never a horizontal one.
  void EnableVerticalScrolling();
  // Pixels a line of a wheel step scrolls a page.
  static constexpr int kWheelScrollPixels = 12;
  void SetFitMargins(int right, int bottom) { fitMarginRight_ = right, fitMarginBottom_ = bottom; }
  // Client size := the shown children's extent (separator lines left out) plus the fit margins.
  void FitToChildren();
  // The largest bottom edge of the shown children + 4 when they have height; else 4.
  int GetContentBottom() const;
  // Virtual size (0, h): h is the content bottom or the client height, the
  // larger, while vertical scrolling is on, else 0.
  void UpdateVirtualSize();

 protected:
  // For a control made of a panel (the check box, the float spin control) and
  // a panel placed inside one that scrolls (a section's rows): such a panel
  // never scrolls, so its native window is made without the toolkit's scroll
  // bars and their adjustments, which cost more to make and to place than the
  // control itself. Everything else is as above.
  PanelBase(wxWindow* parent, NoScrollBars, const wxPoint& pos = wxDefaultPosition);

 private:
  void FinishConstruction();


  int savedScrollX_ = 0, savedScrollY_ = 0;
  int fitMarginRight_ = 10, fitMarginBottom_ = 10;
  void OnWheelOverPanel(wxMouseEvent& event);
  bool verticalScrolling_ = false;
};

PanelBase* CreatePanel(wxWindow* parent, const wxPoint& pos, const wxSize& size);
// UpdateVirtualSize on every panel base below `window` (not the window itself), depth first.
void UpdateVirtualSizes(wxWindow* window);

// A check box made of a natively drawn toolkit check control (24 wide) and a
// label that reaches the panel's right edge; a press on either toggles it and
// runs the bound command with the new state as the event's integer.
class CheckBox : public PanelBase {
 public:
  CheckBox(wxWindow* parent, int id, const char* label, const wxPoint& pos, const wxSize& size, long style);
  ~CheckBox() override;

  // Copies the command; binds the presses when it has a handler and an object.
  void SetEventCommand(const EventCommand& command);
  virtual void SetValue(bool on);
  virtual bool GetValue() const;
  StaticText* GetLabelWindow() const { return label_; }
  wxCheckBox* GetCheckControl() const { return check_; }

 private:
  void OnToggle(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);

  wxCheckBox* check_ = nullptr;
  StaticText* label_ = nullptr;
  std::unique_ptr<EventCommand> command_;  // the bound command record; null until set
};

CheckBox* CreateCheckBox(wxWindow* parent, int id, const char* label, const wxPoint& pos, const wxSize& size,
                         long style);

// The placement cursor and the row functions. Each row function takes the
// panel to fill, places its control at the cursor, moves the cursor past it
// and mostly starts a new row. W below is the panel's client width, F its full
// width. Texts are UTF-8; a null help sets no tooltip.
class BaseWindowUtilities {
 public:
  // ---- Cursor ----
  void ResetLayout();
  void SetMargins(int left, int top) { leftMargin_ = left, topMargin_ = top; }
  void SetGaps(int horizontal, int vertical) { horizontalGap_ = horizontal, verticalGap_ = vertical; }
  void SetX(int x) { x_ = x; }
  wxPoint GetCursor() const { return wxPoint(x_, y_); }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetRowHeight() const { return rowHeight_; }
  void AdvanceX(int n) { x_ += n + horizontalGap_; }
  // Grows the row to the window's height; moves x past it unless it was the last window passed.
  void AdvancePast(wxWindow* window);
  void NewRow(bool force = false);
  void NewRowBy(int n, bool force = false);
  // Back into the row before the last new row.
  void UndoRow();
  void SetHoldRow(bool hold) { holdRow_ = hold; }

  // ---- Rows ----
  // A label, (width above 0, else W) by 20, weight 90 normal, 91 light, 92 bold.
  StaticText* AddHeading(wxWindow* panel, const char* text, const char* help, int weight = 90, int width = 0);
  // A button, width by 26 (0 or less: to the right edge); runs the command on a left press.
  Button* AddButton(wxWindow* panel, const char* label, const char* help, const EventCommand& command, bool enabled,
                    int width);
  // Two buttons sharing one row: margin, button, margin, button, margin across W.
  void AddButtonPair(wxWindow* panel, const char* label1, const char* help1, const char* label2, const char* help2,
                     const EventCommand& command1, const EventCommand& command2);
  CheckBox* AddCheckBox(wxWindow* panel, const char* label, const char* help, const EventCommand& command, bool state,
                        bool enabled, int width);
  // A 140-pixel label and a text entry; the command runs on every change of the text.
  TextCtrl* AddTextField(wxWindow* panel, const char* label, const char* help, const EventCommand& command,
                         const char* initialText, bool enabled, int width);
  // An optional 140-pixel label and a colour swatch (channels 0 to 1) that runs the command on a left press.
  PanelBase* AddColourBox(wxWindow* panel, const char* label, const char* help, const EventCommand& command,
                          const float colour[3], bool enabled);
  // A full-width menu-entry text, highlighted in `colour` when asked.
  StaticText* AddIndentedText(wxWindow* panel, const char* text, const char* help, const unsigned char* colour,
                              bool highlighted, const EventCommand& command, bool enabled);
  // A separator line, or a titled one; nothing after another untitled separator.
  void AddSeparatorLine(wxWindow* panel, const char* title, bool newRow);
  void AddSeparator(wxWindow* panel, const char* title) { AddSeparatorLine(panel, title, true); }
  // A short line, the title and a line to the right edge, both through the title's middle.
  void AddSectionTitle(wxWindow* panel, const char* title, int gap);

  // ---- Rows of images (QTV_Rows.h) ----
  // An image panel showing an interface graphic at its size, placed one image
  // width right of the cursor; the command runs on a left press. A null
  // texture adds nothing and answers null.
  ImagePanel* AddImage(wxWindow* panel, const QTV_GL_Texture* texture, const char* name, const char* help,
                       const EventCommand& command);

  // ---- Rows of combo boxes and float spin controls (QTV_Rows.h) ----
  // A label to 0.85 F and a combo box `width` wide (-1: 120) of the items,
  // showing item `selected` when it is one of them; a choice runs the command
  // with the chosen position as the event's integer.
  ComboBox* AddComboBox(wxWindow* panel, const char* label, const char* help, const EventCommand& command,
                        const wxArrayString& items, int selected, bool enabled, int width);
  // A label to `width` (below 0: 0.85 F) less 120 and a 120 by 22 float spin
  // control with the engine id; its float events go to the handler on the
  // object when both are given.
  FloatSpinCtrl* AddFloatSpin(wxWindow* panel, const char* label, const char* help, int id,
                              void (wxEvtHandler::*handler)(QTVwxFloatEvent&), wxEvtHandler* handlerObject,
                              float value, float minimum, float maximum, bool enabled, int width);
  // The same with its float events running a command record (a named action).
  FloatSpinCtrl* AddFloatSpin(wxWindow* panel, const char* label, const char* help, int id,
                              const EventCommand& command, float value, float minimum, float maximum, bool enabled,
                              int width);
  template <class T>
  FloatSpinCtrl* AddFloatSpin(wxWindow* panel, const char* label, const char* help, int id,
                              void (T::*handler)(QTVwxFloatEvent&), T* handlerObject, float value, float minimum,
                              float maximum, bool enabled, int width) {
    return AddFloatSpin(panel, label, help, id, static_cast<void (wxEvtHandler::*)(QTVwxFloatEvent&)>(handler),
                        static_cast<wxEvtHandler*>(handlerObject), value, minimum, maximum, enabled, width);
  }
  // A tool row's float: as AddFloatSpin at full width, its float events going
  // to the application's ToolFloatChanged; the row is left open.
  FloatSpinCtrl* AddFloatSpinWithHandler(wxWindow* panel, const char* label, const char* help, int id, float value,
                                         float minimum, float maximum);

 protected:
  int savedX_ = 0, savedY_ = 0, savedRowHeight_ = 4;
  int leftMargin_ = 0, topMargin_ = 0;
  int x_ = 0, y_ = 0;
  int horizontalGap_ = 0, verticalGap_ = 0;
  int defaultRowHeight_ = 4;
  int rowHeight_ = 4;
  bool holdRow_ = false;
  wxWindow* lastPlaced_ = nullptr;
};

// A panel that builds rows with the cursor: margins 10 and 10, gaps 0 and 4,
// the parent's full size.
class BaseWindowUtilitiesPanel : public PanelBase, public BaseWindowUtilities {
 public:
  explicit BaseWindowUtilitiesPanel(wxWindow* parent);
  // The same rows on a panel that never scrolls, for one placed inside a
  // panel that does.
  BaseWindowUtilitiesPanel(wxWindow* parent, NoScrollBars);
  // The placement cursor's point; the mouse cursor stays wxWindow::GetCursor.
  using BaseWindowUtilities::GetCursor;

  // Subclasses add their rows here; the base computes the column widths and
  // remembers the item's id (0 for none).
  virtual void BuildForItem(QTV_BaseClass* item);
  // Computes the column widths, then repaints.
  virtual void Refresh();
  void Refresh(bool eraseBackground, const wxRect* rect = nullptr) override;
  virtual void OnResize();
  virtual void UpdateColours() {}

  // The item's name as a bold heading (with " ( Multiple Selected )" for a
  // count of 2 or more) and a separator.
  void AddItemHeading(QTV_BaseClass* item, int count);

  // From the client width W: 0.9 W, its half and third; (W - 144) / 2 and / 3.
  void ComputeColumnWidths();
  int GetCurrentItemId() const { return currentItemId; }

  int columnWidth = 0;
  int halfRestWidth = 0;
  int thirdRestWidth = 0;
  int halfColumnWidth = 0;
  int thirdColumnWidth = 0;
  int currentItemId = 0;
  // How many items the inspected list holds, for the heading of an item panel (set by its owner).
  int inspectedCount = 0;

 private:
  void StartRows(wxWindow* parent);
};

}  // namespace QTV::GUI
