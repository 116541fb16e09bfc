// The program's wrappers of the toolkit controls: each is its toolkit class
// with the common part (BaseWindowCommon), made by its factory.
#pragma once

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/spinbutt.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "widgets/QTV_BaseWindowCommon.h"

class wxImageList;

namespace QTV::GUI {

class Button : public wxButton, public BaseWindowCommon {
 public:
  QTV_GUI_TOOLKIT_NAMES(wxButton);
};

class ListBox : public wxListBox, public BaseWindowCommon {
 public:
  QTV_GUI_TOOLKIT_NAMES(wxListBox);
};

class Notebook : public wxNotebook, public BaseWindowCommon {
 public:
  QTV_GUI_TOOLKIT_NAMES(wxNotebook);
  // The tabs are the toolkit's own, drawn on its own light face: their labels
  // keep the toolkit's text colour, whatever text colour the program's theme
  // gives the pages (pale on the dark themes, unreadable on the tabs).
  bool SetForegroundColour(const wxColour& colour) override;
};

class SpinButton : public wxSpinButton, public BaseWindowCommon {
 public:
  QTV_GUI_TOOLKIT_NAMES(wxSpinButton);
};

class StaticLine : public wxStaticLine, public BaseWindowCommon {
 public:
  QTV_GUI_TOOLKIT_NAMES(wxStaticLine);
};

class StaticText : public wxStaticText, public BaseWindowCommon {
 public:
  QTV_GUI_TOOLKIT_NAMES(wxStaticText);
};

class TextCtrl : public wxTextCtrl, public BaseWindowCommon {
 public:
  QTV_GUI_TOOLKIT_NAMES(wxTextCtrl);
  using wxTextCtrl::GetHint;
  using wxTextCtrl::SetHint;
};

// A tree whose items are linked to engine items both ways.
class TreeCtrl : public wxTreeCtrl, public BaseWindowCommon {
 public:
  QTV_GUI_TOOLKIT_NAMES(wxTreeCtrl);

  // Records the item for the engine item's id and back; overwrites. The link
  // is the item's data (the control's items carry no other data).
  void LinkItem(const wxTreeItemId& item, QTV_BaseClass* engineItem);
  // The item linked to the id; an invalid item when there is none.
  wxTreeItemId GetItemForId(int id) const;
  // The engine id linked to the item; -1 when there is none.
  int GetIdForItem(const wxTreeItemId& item) const;
  // The engine item as it was linked, not looked up by its id: only for a
  // caller that knows it alive (null when the item has no link or was
  // linked to an item without a positive id).
  QTV_BaseClass* GetLinkedItem(const wxTreeItemId& item) const;
  void DeleteAllItems() override;
  // Orders items by label, case-sensitive.
  int OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b) override;

  void SetItemCheckIcon(const wxTreeItemId& item, bool on) { SetItemImage(item, on ? 14 : 15); }
  void SetItemBoxIcon(const wxTreeItemId& item, bool on) { SetItemImage(item, on ? 4 : 2); }
  void SetItemMarkIcon(const wxTreeItemId& item, bool on) { SetItemImage(item, on ? 16 : 17); }

 private:
  // Every link in the order made: a fill records its links without a table;
  // the table from id to item is built from them once lookups ask for it
  // (the last link of an id wins).
  std::vector<std::pair<int, wxTreeItemId>> links_;
  mutable std::unordered_map<int, wxTreeItemId> idToItem_;
  mutable size_t indexed_ = 0;  // links_ entered in idToItem_
  mutable int scans_ = 0;       // lookups answered by a scan since the last clear
  static constexpr size_t kFirstCompaction = 65536;
  size_t compactAt_ = kFirstCompaction;  // the count of links at which outdated ones may go
};

// Factories: each makes the control with the parent, creates it and attaches
// the common part. Texts are UTF-8.
Button* CreateButton(wxWindow* parent, int id, const char* label, const wxPoint& pos, const wxSize& size);
ListBox* CreateListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
Notebook* CreateNotebook(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
// Vertical with arrow keys, range 0 to 100.
SpinButton* CreateSpinButton(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
StaticLine* CreateStaticLine(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
StaticText* CreateStaticText(wxWindow* parent, int id, const char* label, const wxPoint& pos, const wxSize& size);
// In the text colours of the current theme.
TextCtrl* CreateTextCtrl(wxWindow* parent, int id, const char* value, const wxPoint& pos, const wxSize& size,
                         long style);
// In the text colours of the current theme, a 13-pixel font and the tree icons.
TreeCtrl* CreateTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);

// The 18 tree icons, 16 by 16 (0 and 1 the same picture, 2 and 3 too).
wxImageList* BuildTreeImageList();
// The picture (16 by 16, rows top-down) the manager tree shows at `index` of
// its image list: the layer rows show the same state pictures.
wxImage TreeIconPicture(int index);

}  // namespace QTV::GUI
