/*
 * Neutral bodies that keep no state: arming a command is not remembered, so IsArmed stays false
 * afterwards, and each key press is reported as not consumed, leaving it to the caller.
 */
#include "managers/QTV_HotkeyManagerInterface.h"

void QTV_HotkeyManagerInterface::ResetToDefaults() {}
bool QTV_HotkeyManagerInterface::ProcessHotkey(int32_t, int32_t, bool) { return false; }
void QTV_HotkeyManagerInterface::ArmAssignment(const char*, int32_t) {}
void QTV_HotkeyManagerInterface::DisarmAssignment() {}
bool QTV_HotkeyManagerInterface::IsArmed() const { return false; }
void QTV_HotkeyManagerInterface::IgnoreNextHotkey() {}
void QTV_HotkeyManagerInterface::DeleteHighlightedHotkeys() {}
void QTV_HotkeyManagerInterface::ResetAllHotkeys() {}
void QTV_HotkeyManagerInterface::UpdateManagerGroup() {}
