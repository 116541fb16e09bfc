#include "widgets/QTV_ComboBox.h"

#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include "app/QTV_App.h"

namespace QTV::GUI {

namespace {

// The popup the combo box registers with the toolkit. The combo box handles
// the left button itself, so the mouse never opens this list.
class ListViewComboPopup : public wxListView, public wxComboPopup {
 public:
  bool Create(wxWindow* parent) override {
    return wxListView::Create(parent, 1, wxPoint(0, 0), wxDefaultSize, wxLC_ICON, wxDefaultValidator, "listCtrl");
  }
  wxWindow* GetControl() override { return this; }
  void SetStringValue(const wxString& text) override {
    const int index = wxListView::FindItem(-1, text);
    if (index >= 0 && index < GetItemCount()) {
      wxListView::Select(index);
      chosen_ = index;
    }
  }
  wxString GetStringValue() const override { return chosen_ >= 0 ? GetItemText(chosen_) : wxString(); }

 private:
  int chosen_ = -1;
};

constexpr int kFirstMenuId = 2;

}  // namespace

ComboBox::ComboBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position,
                   const wxSize& size, long style)
    : wxComboCtrl(parent, id, value, position, size, style, wxDefaultValidator, "comboBox") {
  AttachToWindow(this);
  Bind(wxEVT_LEFT_DOWN, &ComboBox::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
  SetPopupControl(new ListViewComboPopup());
  if (App* app = App::Get()) app->ApplyThemeToTextControl(this);
}

void ComboBox::AppendItem(const wxString& text) { items_.Add(text); }

void ComboBox::Clear() { items_.Clear(); }

void ComboBox::SetItemsAndValue(const wxArrayString& items, const wxString& text) {
  if (items != items_) {
    Clear();
    for (const wxString& item : items) AppendItem(item);
  }
  if (GetValue() != text) SetValue(text);
}

// Not skipped, so the toolkit's own drop-down never opens; the menu appears
// just below the control's left edge.
void ComboBox::OnLeftDown(wxMouseEvent& event) {
  menuMap_.clear();
  wxMenu menu;
  const wxArrayString items = items_;
  int nextId = kFirstMenuId;
  for (const wxString& item : items) {
    if (item == "-") {
      menu.AppendSeparator();
      continue;
    }
    menu.Append(nextId, item, wxEmptyString);
    menuMap_[nextId] = item.utf8_string();
    ++nextId;
  }
  menu.Bind(wxEVT_MENU, &ComboBox::OnMenuItem, this);
  PopupMenu(&menu, 0, GetSize().GetHeight());
}

void ComboBox::OnMenuItem(wxCommandEvent& event) {
  const auto found = menuMap_.find(event.GetId());
  if (found == menuMap_.end()) return;
  SetValue(wxString::FromUTF8(found->second));
  wxCommandEvent chosen(wxEVT_COMBOBOX, event.GetId());
  chosen.SetInt(event.GetId() - kFirstMenuId);
  chosen.SetEventObject(this);
  GetEventHandler()->ProcessEvent(chosen);
}

ComboBox* CreateComboBox(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size) {
  const wxColour before = parent->GetBackgroundColour();
  SetWindowBackgroundColour(parent, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  auto* box = new ComboBox(parent, id, wxEmptyString, position, size, wxCB_READONLY | wxCB_DROPDOWN);
  SetWindowBackgroundColour(parent, before);
  return box;
}

}  // namespace QTV::GUI
