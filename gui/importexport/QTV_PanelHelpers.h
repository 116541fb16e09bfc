// What the export and import panels share: a control's command that runs
// nothing, a check box's state, and the panel's OK button, which Return presses.
#pragma once

#include "actions/QTV_WX_EventDispatch.h"

class wxWindow;

namespace QTV::GUI {

class Button;
class CheckBox;
class DialogPanel;

// A command that only names itself: nothing runs when the control changes.
EventCommand UnboundCommand(const char* name);
// Whether the box exists and is ticked.
bool IsBoxTicked(CheckBox* box);
// The last "OK" button among the panel's children, made the default button of
// the panel's window: Return presses it, as in any dialog, and runs the
// panel's OK as a click does. Null without one.
Button* DefaultOkButton(DialogPanel* panel);

}  // namespace QTV::GUI
