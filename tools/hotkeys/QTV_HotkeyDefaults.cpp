// The built-in bindings and the names of the toolkit's named key codes.
#include <array>
#include <cstdio>

#include "hotkeys/QTV_HotkeyManager.h"

namespace {

// A row applies to exactly its own modifier combination, because records are looked up by key code
// and modifiers together. A command that should also work with Shift held needs a second row, as
// SoftenSelection has for S, Shift+S and Alt+S.
struct DefaultBinding {
  int32_t keyCode;
  int32_t modifiers;
  const char* command;
};

// The modifiers are bits and combine with |, so Ctrl+Shift is 2 | 1 = 3.
constexpr int32_t kShift = 1, kCtrl = 2, kAlt = 4;
constexpr int32_t kBackspace = 8, kEnter = 13, kEscape = 27, kSpace = 32;
constexpr int32_t kLeft = 314, kUp = 315, kRight = 316, kDown = 317;
constexpr int32_t kF1 = 340, kF2 = 341, kF3 = 342, kF4 = 343, kF5 = 344, kKeypadEnter = 370;

// AssignHotkey refuses these combinations, and LoadHotkeys discards a block of the file that names
// one of them. Letters are given by their capital character, so 'S' stands for key code 83.
constexpr DefaultBinding kReservedDefaults[] = {
    {kEnter, 0, "EnterPressedForTool"},
    {kKeypadEnter, 0, "EnterPressedForTool"},
    {kSpace, 0, "ToggleMenuFrame"},
    {kEscape, 0, "CancelEverything"},
    {kSpace, kShift, "SetViewportHotSelection"},
    {kSpace, kCtrl, "ToggleMaximizeViewport"},
    {'S', kCtrl, "SaveProjectWithPrompt"},
    {'S', kCtrl | kShift, "SaveProjectAs"},
    {'O', kCtrl, "LoadProject"},
    {'Q', kCtrl, "ExitRequested"},
    {kF1, 0, "ToggleMoveView"},
    {kF2, 0, "ToggleZoomView"},
    {kF3, 0, "ToggleRotateView"},
    {kF5, 0, "RefreshAllViewports"},
    {kUp, kCtrl, "MoveViewport_Up"},
    {kDown, kCtrl, "MoveViewport_Down"},
    {kLeft, kCtrl, "MoveViewport_Left"},
    {kRight, kCtrl, "MoveViewport_Right"},
    {kDown, 0, "SetViewportToFront"},
    {kUp, 0, "SetViewportToBack"},
    {kLeft, 0, "SetViewportToLeft"},
    {kRight, 0, "SetViewportToRight"},
    {kDown, kShift, "SetViewportToTop"},
    {kUp, kShift, "SetViewportToBottom"},
    {'V', 0, "SetViewportBrushTile"},
    {'V', kShift, "SetToolToBrushTileSetup"},
    {'R', 0, "SetViewportQuickRender"},
    {'A', kCtrl, "SelectAll"},
    {'U', kCtrl, "SelectNone"},
    {'S', 0, "SoftenSelection"},
    {'S', kShift, "SoftenSelection"},
    {'S', kAlt, "SoftenSelection"},
    {'N', 0, "HardenSelection"},
    {'N', kAlt, "HardenSelection"},
    {'Z', kCtrl, "Undo"},
    {'Z', kCtrl | kShift, "Redo"},
    {kF4, kCtrl, "CloseActiveWindow"},
    {kF1, kAlt, "DummyEvent"},
};

// No combination here also appears in kReservedDefaults. If one did, AddEditableDefault would put
// its command on the reserved record, since it leaves the reserved flag as it finds it.
constexpr DefaultBinding kEditableDefaults[] = {
    {'G', 0, "SetViewportShadingOption_UseLighting"},
    {'O', 0, "SetViewportShadingOption_WireFrameOverlay"},
    {'O', kShift, "SetViewportShadingOption_VertexOverlay"},
    {'C', kShift, "SwapBrushColors"},
    {kBackspace, 0, "SetCurrentToolToPrevious"},
};

// Names of the codes 300 to 395 (the toolkit's named keys), in code order;
// null where a numbered range is filled in below.
constexpr int32_t kFirstNamed = 300;
// A name stands at index code minus 300, so the order and the null gaps matter: 323 is entry 23,
// HELP, and 334 is entry 34, MULTIPLY, behind the ten nulls for 324 to 333.
constexpr const char* kNamedKeys[] = {
    "START", "LBUTTON", "RBUTTON", "CANCEL", "MBUTTON", "CLEAR", "SHIFT", "ALT", "CONTROL", "MENU",  // 300
    "PAUSE", "CAPITAL", "END", "HOME", "LEFT", "UP", "RIGHT", "DOWN", "SELECT", "PRINT",           // 310
    "EXECUTE", "SNAPSHOT", "INSERT", "HELP", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 320
    nullptr, nullptr, nullptr, nullptr, "MULTIPLY", "ADD", "SEPARATOR", "SUBTRACT", "DECIMAL",
    "DIVIDE",                                                                                        // 330
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,        // 340
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,        // 350
    nullptr, nullptr, nullptr, nullptr, "NUMLOCK", "SCROLL", "PAGEUP", "PAGEDOWN", "SPACE", "TAB",   // 360
    "ENTER", nullptr, nullptr, nullptr, nullptr, "NUMPAD_HOME", "NUMPAD_LEFT", "NUMPAD_UP", "NUMPAD_RIGHT",
    "NUMPAD_DOWN",                                                                                   // 370
    "NUMPAD_PAGEUP", "NUMPAD_PAGEDOWN", "NUMPAD_END", "NUMPAD_BEGIN", "NUMPAD_INSERT", "NUMPAD_DELETE",
    "NUMPAD_EQUAL", "NUMPAD_MULTIPLY", "NUMPAD_ADD", "NUMPAD_SEPARATOR",                             // 380
    "NUMPAD_SUBTRACT", "NUMPAD_DECIMAL", "NUMPAD_DIVIDE", "WINDOWS_LEFT", "WINDOWS_RIGHT",
    "WINDOWS_MENU",                                                                                  // 390
};
// 395 - 300 + 1 = 96. A dropped or extra entry would shift the names behind it to wrong codes, so
// the build stops instead.
static_assert(std::size(kNamedKeys) == 96, "named keys run from 300 to 395");

// The numbered ranges: first code, last code, name prefix, number of the first.
struct NumberedRange {
  int32_t first;
  int32_t last;
  const char* prefix;
  int32_t firstNumber;
};
// Both ends of a range are inclusive. The three ranges above 300 cover exactly the null entries of
// kNamedKeys.
constexpr NumberedRange kNumberedKeys[] = {
    {193, 212, "SPECIAL", 1}, {324, 333, "NUMPAD", 0}, {340, 363, "F", 1}, {371, 374, "NUMPAD_F", 1}};

}  // namespace

// A record that already exists for the combination is taken over, not duplicated, and counts as
// reserved from then on.
void QTV_HotkeyManager::AddReservedDefault(int32_t keyCode, int32_t keyModifiers, const char* command) {
  HotkeyInfo* hotkey = GetHotkey(keyCode, keyModifiers, true);
  hotkey->eventCommand = command;
  hotkey->reserved = true;
}

void QTV_HotkeyManager::AddEditableDefault(int32_t keyCode, int32_t keyModifiers, const char* command) {
  GetHotkey(keyCode, keyModifiers, true)->eventCommand = command;
}

void QTV_HotkeyManager::AddReservedDefaults() {
  for (const DefaultBinding& binding : kReservedDefaults)
    AddReservedDefault(binding.keyCode, binding.modifiers, binding.command);
}

void QTV_HotkeyManager::AddEditableDefaults() {
  for (const DefaultBinding& binding : kEditableDefaults)
    AddEditableDefault(binding.keyCode, binding.modifiers, binding.command);
}

// Tries the single codes, then the numbered ranges, then the name table. Names are not unique,
// since 13 and 370 both give ENTER, so a name cannot be turned back into one code. A letter such
// as 'A' (65) has no entry and answers false.
bool QTV_HotkeyManager::GetKeyName(int32_t keyCode, std::string& text) {
  switch (keyCode) {
    case 8: text = "BACKSPACE"; return true;
    case 9: text = "TAB"; return true;
    case 13: text = "ENTER"; return true;
    case 27: text = "ESCAPE"; return true;
    case 32: text = "SPACE"; return true;
    case 127: text = "DELETE"; return true;
    default: break;
  }
  for (const NumberedRange& range : kNumberedKeys) {
    if (keyCode < range.first || keyCode > range.last) continue;
    char name[32];
    // For 341 the range starting at 340 gives 1 + 341 - 340 = 2, hence "F2". The longest results,
    // such as "SPECIAL20", have nine characters and fit the buffer.
    std::snprintf(name, sizeof name, "%s%d", range.prefix, range.firstNumber + keyCode - range.first);
    text = name;
    return true;
  }
  const int32_t index = keyCode - kFirstNamed;
  // The bounds are tested before the table is read, and a null entry counts as no name because a
  // std::string must not be assigned a null pointer.
  if (index < 0 || index >= static_cast<int32_t>(std::size(kNamedKeys)) || !kNamedKeys[index]) return false;
  text = kNamedKeys[index];
  return true;
}
