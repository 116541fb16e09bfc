/*
 * Ties the items of the menus to the commands they run. The append functions let the toolkit
 * choose an id for an item and store its command under that id; OnMenuSelected looks the id up
 * again and runs the command, or, with Ctrl down, keeps it as pending and opens a popup that can
 * arm a hotkey for it. Menus are emptied through ClearMenu, which keeps the map in step with the
 * items. When a menu opens, the windows are frozen first and the main menu bar then gets the
 * chance to refill it.
 */
#include "menus/QTV_MenuDispatch.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include <vector>

#include "app/QTV_App.h"
#include "menus/QTV_MainMenu.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace QTV::GUI {

namespace {

// An id used inside the hotkey popup alone; it does not enter the command map.
constexpr int kAssignHotkeyItem = 1;

// The menu bar a menu belongs to, through its parents.
wxMenuBar* FindMenuBar(wxMenu* menu) {
  // Climbs from submenu to parent until a menu knows its bar; a menu attached to no bar ends in
  // null.
  for (wxMenu* m = menu; m; m = m->GetParent())
    if (m->GetMenuBar()) return m->GetMenuBar();
  return nullptr;
}

}  // namespace

MenuDispatch& GetMenuDispatch() {
  // Held by pointer, so no destructor runs at exit and handlers bound to it stay valid however
  // late the menus go.
  static MenuDispatch* dispatch = new MenuDispatch();  // lives until the program ends
  return *dispatch;
}

MenuDispatch::MenuDispatch() = default;

wxMenu* MenuDispatch::AppendTopMenu(wxMenuBar* bar, const std::string& title, const std::string& help) {
  auto* menu = new wxMenu();
  bar->Append(menu, wxString::FromUTF8(title));
  ConnectMenuEvents(menu);
  return menu;
}

// Without a parent the new menu has no owner yet, so the caller must attach it or delete it.
wxMenu* MenuDispatch::AppendSubmenu(wxMenu* parent, const std::string& label, const std::string& help) {
  auto* menu = new wxMenu();
  if (parent) parent->AppendSubMenu(menu, wxString::FromUTF8(label), wxString::FromUTF8(help));
  ConnectMenuEvents(menu);
  return menu;
}

wxMenuItem* MenuDispatch::AppendCommandItem(wxItemKind kind, wxMenu* menu, const std::string& label,
                                            const std::string& help, const EventCommand& command, bool enabled,
                                            bool noCommand) {
  auto* item = new wxMenuItem(menu, wxID_ANY, wxString::FromUTF8(label), wxString::FromUTF8(help), kind);
  menu->Append(item);
  // The toolkit chose the id when the item was made with wxID_ANY, so it has to be read back here.
  const int id = item->GetId();
  if (noCommand) {
    item->Enable(false);
  } else {
    // Assignment rather than insertion: should an id come round again, the new command replaces
    // the old one.
    commands_[id] = Entry{command, label};
    item->Enable(enabled);
  }
  return item;
}

wxMenuItem* MenuDispatch::AppendItem(wxMenu* menu, const std::string& label, const std::string& help,
                                     const EventCommand& command, bool enabled, bool noCommand) {
  return AppendCommandItem(wxITEM_NORMAL, menu, label, help, command, enabled, noCommand);
}

wxMenuItem* MenuDispatch::AppendCheckItem(wxMenu* menu, const std::string& label, const std::string& help,
                                          const EventCommand& command, bool checked, bool enabled,
                                          bool noCommand) {
  wxMenuItem* item = AppendCommandItem(wxITEM_CHECK, menu, label, help, command, enabled, noCommand);
  // The toolkit can check an item only once it is in a menu, hence after the append.
  item->Check(checked);
  return item;
}

void MenuDispatch::AppendSeparator(wxMenu* menu) { menu->AppendSeparator(); }

void MenuDispatch::ClearMenu(wxMenu* menu) {
  if (!menu) return;
  const wxMenuItemList& list = menu->GetMenuItems();
  // A copy, because Delete below takes items out of the list being walked.
  std::vector<wxMenuItem*> items(list.begin(), list.end());
  for (wxMenuItem* item : items) {
    // Done while the item still exists to give its id. Separators and items without a command have
    // no entry, and erasing them changes nothing.
    commands_.erase(item->GetId());
    // A submenu goes with its item, so its entries go too.
    if (wxMenu* submenu = item->GetSubMenu()) ClearMenu(submenu);
    menu->Delete(item);
  }
}

// Bound for any id, so items appended later need no binding of their own. OnMenuSelected does not
// skip the event, so a selection stops at the first connected handler and runs its command once.
void MenuDispatch::ConnectMenuEvents(wxEvtHandler* handler) {
  handler->Bind(wxEVT_MENU, &MenuDispatch::OnMenuSelected, this, wxID_ANY);
}

void MenuDispatch::ConnectFrameMenuEvents(wxFrame* frame) {
  frame->Bind(wxEVT_MENU_OPEN, &MenuDispatch::OnMenuOpen, this);
  frame->Bind(wxEVT_MENU_HIGHLIGHT, &MenuDispatch::OnMenuHighlight, this);
}

// The pointer leads into the map: it survives new registrations but not the ClearMenu that removes
// its item.
const EventCommand* MenuDispatch::FindCommand(int itemId) const {
  const auto found = commands_.find(itemId);
  return found == commands_.end() ? nullptr : &found->second.command;
}

std::string MenuDispatch::FindLabel(int itemId) const {
  const auto found = commands_.find(itemId);
  return found == commands_.end() ? std::string() : found->second.label;
}

void MenuDispatch::OnMenuSelected(wxCommandEvent& event) {
  const bool control = QTV_OS::IsControlKeyDown();
  const auto found = commands_.find(event.GetId());
  if (found == commands_.end()) return;
  // Copies: the command may clear and refill the menus (and so this map).
  const EventCommand command = found->second.command;
  if (!control) {
    RunEventCommand(command, command.id);
    return;
  }
  pendingId_ = command.id;
  pendingName_ = command.name;
  pendingLabel_ = found->second.label;
  auto* menu = wxDynamicCast(event.GetEventObject(), wxMenu);
  wxWindow* owner = menu ? menu->GetWindow() : nullptr;
  if (owner) {
    wxMenu popup;
    popup.Append(kAssignHotkeyItem, wxString::FromUTF8(QTV_UITextTable::GetText(1775)), wxString());
    // Bound to its own handler and not through ConnectMenuEvents, so choosing the popup's item
    // arms the hotkey instead of searching the command map.
    popup.Bind(wxEVT_MENU, &MenuDispatch::OnHotkeyPopupSelected, this);
    hotkeyPopup_ = &popup;
    owner->PopupMenu(&popup);  // modal until the popup closes
    // The popup lives on the stack, so the pointer must be gone before this block ends.
    hotkeyPopup_ = nullptr;
  }
  // Reset also when the popup was dismissed or no owner window was found; OnHotkeyPopupSelected
  // reads these values while PopupMenu is still running.
  pendingId_ = 0;
  pendingName_.clear();
  pendingLabel_.clear();
}

void MenuDispatch::OnHotkeyPopupSelected(wxCommandEvent& event) {
  if (event.GetId() != kAssignHotkeyItem) return;
  ArmHotkeyAssignmentForCommand(pendingLabel_, pendingName_, pendingId_, false);
}

void MenuDispatch::OnMenuOpen(wxMenuEvent& event) {
  wxMenu* menu = event.GetMenu();
  if (!menu) return;
  if (App* app = App::Get()) app->FreezeAllWindows();
  // A menu outside a MainMenu bar gives null here and keeps its items.
  if (auto* bar = dynamic_cast<MainMenu*>(FindMenuBar(menu))) bar->RefillOnOpen(menu);
  event.Skip();
}

void MenuDispatch::OnMenuHighlight(wxMenuEvent& event) {
  wxMenu* menu = event.GetMenu();
  // The event may carry no menu; its sender is tried instead.
  if (!menu) menu = wxDynamicCast(event.GetEventObject(), wxMenu);
  if (menu) {
    if (wxMenuItem* item = menu->FindItem(event.GetMenuId())) {
      const wxString help = item->GetHelp();
      // The help text is an argument and not the format, so a percent sign in it prints as it is.
      if (!help.empty()) QTV_OS::PrintHint("%s", help.utf8_str().data());
    }
  }
  event.Skip();
}

}  // namespace QTV::GUI
