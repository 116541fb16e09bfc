// The menu dispatcher: menu items get their toolkit ids at run time, so one
// dispatcher keeps the map from item id back to the item's command, receives
// every menu selection and runs the command, or, while Ctrl is held, offers
// to bind a hotkey to it instead.
#pragma once

#include <wx/event.h>
#include <wx/menuitem.h>

#include <cstdint>
#include <map>
#include <string>

#include "actions/QTV_WX_EventDispatch.h"

class wxFrame;
class wxMenu;
class wxMenuBar;
class wxMenuEvent;
class wxWindow;

namespace QTV::GUI {

class MenuDispatch : public wxEvtHandler {
 public:
  MenuDispatch();

  // An empty menu appended to the bar under `title`; its selections come here.
  wxMenu* AppendTopMenu(wxMenuBar* bar, const std::string& title, const std::string& help);
  // An empty menu; with a parent, appended to it as a submenu item.
  wxMenu* AppendSubmenu(wxMenu* parent, const std::string& label, const std::string& help);
  // Appends an item with a toolkit-assigned id. With `noCommand` the item is
  // disabled and nothing is registered; otherwise its command and label are
  // registered under the id and the item is enabled as `enabled` says.
  wxMenuItem* AppendCommandItem(wxItemKind kind, wxMenu* menu, const std::string& label, const std::string& help,
                                const EventCommand& command, bool enabled, bool noCommand);
  wxMenuItem* AppendItem(wxMenu* menu, const std::string& label, const std::string& help,
                         const EventCommand& command, bool enabled = true, bool noCommand = false);
  wxMenuItem* AppendCheckItem(wxMenu* menu, const std::string& label, const std::string& help,
                              const EventCommand& command, bool checked, bool enabled = true,
                              bool noCommand = false);
  // A separator (no command).
  void AppendSeparator(wxMenu* menu);
  // Deletes the menu's items and their map entries; a submenu goes with its
  // item, its own items' entries with it.
  void ClearMenu(wxMenu* menu);

  // Sends the selections of `handler` (a menu or any window) to OnMenuSelected.
  void ConnectMenuEvents(wxEvtHandler* handler);
  // Sends the frame's menu-open and menu-highlight events here.
  void ConnectFrameMenuEvents(wxFrame* frame);

  void OnMenuSelected(wxCommandEvent& event);
  void OnMenuOpen(wxMenuEvent& event);
  void OnMenuHighlight(wxMenuEvent& event);

  // The registered command of an item id, or null.
  const EventCommand* FindCommand(int itemId) const;
  // The label an item had when it was registered; empty without entry.
  std::string FindLabel(int itemId) const;
  size_t GetCommandCount() const { return commands_.size(); }
  // The "Assign Hotkey" popup while it is up (null otherwise), and the
  // command it would arm.
  wxMenu* GetHotkeyPopup() const { return hotkeyPopup_; }
  const std::string& GetPendingName() const { return pendingName_; }
  const std::string& GetPendingLabel() const { return pendingLabel_; }

 private:
  struct Entry {
    EventCommand command;
    std::string label;
  };
  void OnHotkeyPopupSelected(wxCommandEvent& event);

  int32_t pendingId_ = 0;
  std::string pendingName_;
  std::string pendingLabel_;
  std::map<int32_t, Entry> commands_;
  wxMenu* hotkeyPopup_ = nullptr;
};

// The one dispatcher, made on first use and kept for the whole run.
MenuDispatch& GetMenuDispatch();

}  // namespace QTV::GUI
