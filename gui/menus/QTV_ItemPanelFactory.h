// The property panel of an engine item, chosen by the item's type, for the
// menu frame's action column and the item inspector. The caller fills it with
// BuildForItem.
#pragma once

class QTV_BaseClass;
class wxWindow;

namespace QTV::GUI {

class BaseWindowUtilitiesPanel;

// The panel that fits the item's type in `parent`, or null: no item, a type
// without a panel (a display group), or one whose panel is not made here yet
// (a display group).
BaseWindowUtilitiesPanel* CreateItemPanel(QTV_BaseClass* item, wxWindow* parent);

}  // namespace QTV::GUI
