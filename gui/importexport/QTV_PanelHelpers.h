// What the export and import panels share: a control's command that runs
// nothing, a check box's state, and the panel's OK button.
#pragma once

#include "actions/QTV_WX_EventDispatch.h"

class wxWindow;

namespace QTV::GUI {

class Button;
class CheckBox;

// A command that only names itself: nothing runs when the control changes.
EventCommand UnboundCommand(const char* name);
// Whether the box exists and is ticked.
bool IsBoxTicked(CheckBox* box);
// The last "OK" button among the panel's children; null without one.
Button* FindPanelOkButton(wxWindow* panel);

}  // namespace QTV::GUI
