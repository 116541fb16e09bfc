// The program's read-only choice control: it looks like a combo box, but a
// left press anywhere on it opens a plain popup menu of its items; choosing one
// sets the shown text and sends a wxEVT_COMBOBOX whose selection is the item's
// position among the non-separator items. An item "-" is a separator.
#pragma once

#include <wx/arrstr.h>
#include <wx/combo.h>

#include <map>
#include <string>

#include "widgets/QTV_BaseWindowCommon.h"

namespace QTV::GUI {

class ComboBox : public wxComboCtrl, public BaseWindowCommon {
 public:
  ComboBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position, const wxSize& size,
           long style);
  QTV_GUI_TOOLKIT_NAMES(wxComboCtrl);
  using wxComboCtrl::GetValue;
  using wxComboCtrl::SetValue;

  // Appends a choice; the menu is built from the items at the next press.
  void AppendItem(const wxString& text);
  wxArrayString GetItems() const { return items_; }
  // Empties the item list; the shown text stays.
  void Clear() override;
  // Refills the items only when they differ, then sets the shown text only
  // when it differs (a wxEVT_TEXT follows, no wxEVT_COMBOBOX).
  void SetItemsAndValue(const wxArrayString& items, const wxString& text);

 private:
  void OnLeftDown(wxMouseEvent& event);
  void OnMenuItem(wxCommandEvent& event);

  wxArrayString items_;
  std::map<int, std::string> menuMap_;  // menu item id -> item text in the system code page
};

// A combo box with an empty value, read-only drop-down style. The parent's
// background is the system window-text colour while the control is created
// (unless colour changes are suppressed). Callers pass id -1.
ComboBox* CreateComboBox(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

}  // namespace QTV::GUI
