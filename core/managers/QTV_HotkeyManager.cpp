/*
 * Resetting does nothing here, since this class holds no hotkey table.
 */
#include "managers/QTV_HotkeyManager.h"

void QTV_HotkeyManager::ResetToDefaults() {}
