// The context menu of a manager item: the named commands that apply to its
// kind (create, delete, rename, the kind's own operations, the template,
// fixed-asset and hair options). Built afresh for every click from the
// item's class and, for a folder, from the tree it belongs to; every item
// goes through the menu dispatcher, which runs the chosen command. A command
// that cannot run now (its subsystem is not built) shows greyed.
//
// Interface thread only.
#pragma once

#include <memory>

class QTV_BaseClass;
class QTV_Material;
class wxMenu;
class wxWindow;

namespace QTV::GUI {

// The item's menu; null when the item is of no known kind (no popup at all).
std::unique_ptr<wxMenu> BuildManagerContextMenu(QTV_BaseClass* item);
// Builds the item's menu and pops it up over the window at the mouse
// position. Nothing without an item or for an item of no known kind.
void ShowManagerContextMenu(wxWindow* window, QTV_BaseClass* item);
// The "Template Options" submenu of the item between two separators; nothing without an item.
void AppendTemplateOptionsMenu(wxMenu* menu, QTV_BaseClass* item);
// The "Hair Options" submenu of the material and a closing separator; nothing without one.
void AppendHairOptionsMenu(wxMenu* menu, QTV_Material* material);

// Popup menus are modal: while capturing, ShowManagerContextMenu keeps the
// menu it built (the last one) instead of popping it up, for the tests.
void SetManagerMenuCapture(bool on);
std::unique_ptr<wxMenu> TakeCapturedManagerMenu();

}  // namespace QTV::GUI
