// What the side panels, the menu frame and the settings panels share: the
// record of a named action for a control, and the interface texts by number.
#pragma once

#include <cstdint>

#include "actions/QTV_WX_EventDispatch.h"

namespace QTV::GUI {

class BaseWindowUtilitiesPanel;

// The application's record of the named action, or of the number-field
// handler of that name, with `id` as its command id. An empty record (the
// control stays greyed and runs nothing) for any other name and while a
// table action cannot run now.
EventCommand ActionCommand(const char* name, int32_t id = -1);
// Whether the named action is in the table and can run now.
bool IsActionReady(const char* name);
// Stages the panel's rows for deletion and puts the placement cursor back at
// its start: a panel that builds its rows in Refresh calls it first.
void ClearRows(BaseWindowUtilitiesPanel* panel);
// Interface text `number` (UTF-8).
const char* UIText(int number);

}  // namespace QTV::GUI
