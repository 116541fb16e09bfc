// The event filter chain: every mouse, key and activation event and every
// button click passes here before any handler once the application is ready.
// Also the hidden focus widget, the modifier keys and the canvas origin.
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dnd.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <exception>

#include "app/QTV_App.h"
#include "app/QTV_AppInternal.h"
#include "app/QTV_MenuFrame.h"
#include "base/QTV_Errors.h"
#include "base/QTV_Trace.h"
#include "frame/QTV_OverlayWindow.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "platform/QTV_OS.h"
#include "spatial/QTV_PickTreesAhead.h"
#include "texts/QTV_UITextTable.h"
#include "widgets/QTV_Controls.h"

namespace QTV::GUI {

namespace {

int g_modifierFlags = 0;
// The key whose press holds back its own repeats (the App's repeat counter)
// until it is released.
int g_repeatingKey = 0;
int g_canvasOriginX = 0;
int g_canvasOriginY = 0;

// The text control that parks the keyboard focus in a top-level window.
class HiddenFocusWidget : public TextCtrl {
 public:
  explicit HiddenFocusWidget(wxWindow* parent) {
    Create(parent, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(0, 0));
    AttachToWindow(this);
  }
};

bool TakesHotkeys(const App& app, wxFrame* frame);
bool HasDefaultButton(wxFrame* frame);

// The toolkit's class check: a pointer walk, cheaper than a dynamic_cast on every event.
wxKeyEvent* AsKeyEvent(wxEvent& event) {
  return event.IsKindOf(wxCLASSINFO(wxKeyEvent)) ? static_cast<wxKeyEvent*>(&event) : nullptr;
}

int OSModifierFlags() {
  return (QTV_OS::IsControlPressed() ? 2 : 0) + (QTV_OS::IsAltPressed() ? 4 : 0) + (QTV_OS::IsShiftPressed() ? 1 : 0);
}

bool IsModifierKey(int code) { return code >= WXK_SHIFT && code <= WXK_MENU; }

// Whether the X server's keyboard holds the key down now, whichever window
// its events go to. Any key but the mouse's buttons, which the toolkit's key
// state does not take: the character keys (Space, the letters, the digits)
// have codes below theirs, and a held one would run its hotkey again at
// every repeat once its first press looked released.
bool IsKeyHeldOnTheKeyboard(int code) {
  return code > WXK_NONE && code != WXK_LBUTTON && code != WXK_RBUTTON && code != WXK_MBUTTON &&
         wxGetKeyState(static_cast<wxKeyCode>(code));
}

wxWindow* SourceWindow(wxEvent& event) { return wxDynamicCast(event.GetEventObject(), wxWindow); }

// The window under the pointer, found from the pointer's screen position.
wxWindow* WindowUnderPointer() {
  wxPoint position;
  return wxFindWindowAtPointer(position);
}

// Whether the key being handled went down with a mouse button held on the
// canvas, as the X server saw it then. The button's own press may reach the
// program after the key, or its release before it: a window manager that
// looks at a press in a window first (to activate the window) holds the
// press back while the keys typed after it go on.
bool KeyWentDownWithAButtonHeldOnTheCanvas() {
  GdkEvent* current = gtk_get_current_event();
  if (!current) return false;
  GdkModifierType state = static_cast<GdkModifierType>(0);
  const bool key = current->type == GDK_KEY_PRESS && gdk_event_get_state(current, &state);
  gdk_event_free(current);
  if (!key || !(state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK))) return false;
  wxWindow* canvas = GetCanvasWindow();
  return canvas && (canvas->HasCapture() || WindowUnderPointer() == canvas);
}

}  // namespace

int GetModifierFlags() { return g_modifierFlags; }

void SetModifierKeysFromFlags(int m) {
  const int flags = ((m & wxMOD_CONTROL) ? 2 : 0) + ((m & wxMOD_ALT) ? 4 : 0) + ((m & wxMOD_SHIFT) ? 1 : 0);
  // The word and the OS states change together, so an unchanged word needs no write.
  if (flags == g_modifierFlags && flags == OSModifierFlags()) return;
  g_modifierFlags = flags;
  QTV_OS::SetControlPressed(m & wxMOD_CONTROL);
  QTV_OS::SetAltPressed(m & wxMOD_ALT);
  QTV_OS::SetShiftPressed(m & wxMOD_SHIFT);
}

void UpdateModifierKeys() {
  const bool control = wxGetKeyState(WXK_CONTROL) || wxGetKeyState(WXK_RAW_CONTROL);
  const bool alt = wxGetKeyState(WXK_ALT);
  const bool shift = wxGetKeyState(WXK_SHIFT);
  QTV_OS::SetAltPressed(alt);
  QTV_OS::SetControlPressed(control);
  QTV_OS::SetShiftPressed(shift);
  g_modifierFlags = (control ? 2 : 0) + (alt ? 4 : 0) + (shift ? 1 : 0);
}

void SetCanvasScreenOrigin(int x, int y) {
  g_canvasOriginX = x;
  g_canvasOriginY = y;
}

void GetMousePositionInCanvas(int& x, int& y) {
  const wxPoint p = wxGetMousePosition();
  x = p.x - g_canvasOriginX;
  y = p.y - g_canvasOriginY;
}

int GetCanvasClientHeight() {
  wxWindow* canvas = GetCanvasWindow();
  return canvas ? canvas->GetClientSize().y : 0;
}

wxTextCtrl* App::CreateHiddenFocusWidget(wxWindow* window) {
  if (!window) return nullptr;
  HiddenFocusWidget* widget = nullptr;
  for (wxWindow* child : window->GetChildren()) {
    widget = dynamic_cast<HiddenFocusWidget*>(child);
    if (widget) break;
  }
  if (!widget) {
    widget = new HiddenFocusWidget(window);
    MarkHiddenFocusWidget(widget);
  }
  widget->SetFocus();
  widget->Lower();
  // The keys given to a window of an inactive frame raise the frame.
  KeepPanelHoldersOver(window);
  return widget;
}

wxTextCtrl* App::GetHiddenFocusWidgetOfTopWindow(wxWindow* window) {
  return window ? CreateHiddenFocusWidget(wxGetTopLevelParent(window)) : nullptr;
}

bool IsHiddenFocusWidget(wxWindow* window) { return dynamic_cast<HiddenFocusWidget*>(window) != nullptr; }

// ---- The chain ----

// A press, a key, a menu item or a button may start an edit: the pick trees
// being built ahead in the background stop before it reads or changes a mesh
// (the next idle pass takes up what is left).
namespace {
bool MayStartAnEdit(const wxEvent& event) {
  const wxEventType type = event.GetEventType();
  return type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN ||
         type == wxEVT_AUX1_DOWN || type == wxEVT_AUX2_DOWN || type == wxEVT_LEFT_DCLICK ||
         type == wxEVT_RIGHT_DCLICK || type == wxEVT_MIDDLE_DCLICK || type == wxEVT_KEY_DOWN ||
         type == wxEVT_MENU || type == wxEVT_BUTTON;
}
}  // namespace

int App::FilterEvent(wxEvent& event) {
  if (MayStartAnEdit(event)) QTV_PickTreesAhead::Stop();
  // F9 for the state-dump thread, recorded here on the interface thread before any gate.
  if (event.GetEventType() == wxEVT_KEY_DOWN || event.GetEventType() == wxEVT_KEY_UP) {
    if (static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_F9) SetStateDumpKeyDown(event.GetEventType() == wxEVT_KEY_DOWN);
  }
  if (QTV_ExceptionWasLogged() || !readyToExecute) return -1;
  const bool filtered = event.IsKindOf(wxCLASSINFO(wxMouseEvent)) || event.IsKindOf(wxCLASSINFO(wxKeyEvent)) ||
                        event.IsKindOf(wxCLASSINFO(wxActivateEvent)) || event.GetEventType() == wxEVT_BUTTON;
  if (!filtered) return -1;
  return FilterEventB(event);
}

int App::FilterEventB(wxEvent& event) {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (!readyToExecute || !mainFrame || !loop || !loop->IsMain() || !mainFrame->IsShown() || mainFrame->IsIconized())
    return -1;
  // Motion, the most frequent event, concerns only the modifier keys: no
  // other filter acts on it, so it skips the chain's log and trace scopes.
  if (event.GetEventType() == wxEVT_MOTION) {
    SetModifierKeysFromFlags(static_cast<wxMouseEvent&>(event).GetModifiers());
    return -1;
  }
  QTV_LogLevelScope logLevel(2);
  QTV_TRACE("QTV::GUI::App::FilterEventB", 3);
  try {
    bool consumed = false;
    FilterMouseWheel(event, consumed);
    if (consumed) return 1;
    FilterToolTipHint(event);
    FilterModifierKeys(event);
    FilterClearingFocusFromButtonClick(event);
    FilterTextDragAndDrop(event);
    FilterActivateWindow(event);
    FilterFloatSpinFocus(event);
    FilterToolFocus(event);
    return FilterHotkeys(event) ? 1 : -1;
  } catch (const std::exception& e) {
    QTV_LogException(e.what());
  } catch (...) {
    QTV_LogException("unknown exception");
  }
  RunPendingRecovery();
  return -1;
}

void App::FilterMouseWheel(wxEvent& event, bool& consumed) {
  if (event.GetEventType() != wxEVT_MOUSEWHEEL) return;
  auto& mouse = static_cast<wxMouseEvent&>(event);
  if (mouse.GetWheelRotation() == 0) return;
  wxWindow* canvas = GetCanvasWindow();
  if (!canvas || WindowUnderPointer() != canvas) return;
  SendWheelToCanvas(mouse);
  consumed = true;
}

void App::FilterToolTipHint(wxEvent& event) {
  if (event.GetEventType() != wxEVT_ENTER_WINDOW) return;
  wxWindow* source = SourceWindow(event);
  if (!source) return;
  const wxString tip = source->GetToolTipText();
  if (!tip.empty()) QTV_OS::PrintHint("%s", tip.utf8_str().data());
}

void App::FilterModifierKeys(wxEvent& event) {
  if (auto* key = AsKeyEvent(event))
    SetModifierKeysFromFlags(key->GetModifiers());
  else if (event.IsKindOf(wxCLASSINFO(wxMouseEvent)))
    SetModifierKeysFromFlags(static_cast<wxMouseEvent&>(event).GetModifiers());
}

void App::FilterClearingFocusFromButtonClick(wxEvent& event) {
  if (event.GetEventType() != wxEVT_BUTTON) return;
  auto* button = wxDynamicCast(event.GetEventObject(), wxAnyButton);
  if (!button) return;
  wxWindow* top = button;
  while (top->GetParent()) top = top->GetParent();
  CreateHiddenFocusWidget(top);
}

void App::FilterActivateWindow(wxEvent& event) {
  if (event.GetEventType() != wxEVT_ACTIVATE) return;
  auto& activate = static_cast<wxActivateEvent&>(event);
  wxFrame* frame = GetParentFrame(SourceWindow(event));
  if (!frame) return;
  if (!activate.GetActive()) {
    SetStateDumpKeyDown(false);  // its key-up may go to another program
    return;
  }
  // A frame that a modal dialog window keeps disabled takes no input: the
  // click or the window switch that activated it brings the dialog forward.
  if (!frame->IsEnabled()) {
    if (wxWindow* modal = GetShownModalDialogWindow(frame)) {
      CallAfter([modal = wxWeakRef<wxWindow>(modal)] {
        if (modal && modal->IsShown()) PresentWindow(modal, nullptr);
      });
      return;
    }
  }
  StampActivationOf(frame);
  SetTopWindow(frame);
  if (frame == GetMainFrame() && TakeCanvasFocusOnActivation()) {
    // After the toolkit's own handling of the activation, which restores the
    // window's earlier focus.
    CallAfter([] {
      wxWindow* canvas = GetCanvasWindow();
      App* app = App::Get();
      wxFrame* main = app ? app->GetMainFrame() : nullptr;
      if (canvas && main && main->IsActive() && main->IsEnabled() && canvas->IsShownOnScreen()) canvas->SetFocus();
    });
  }
  // A panel holder that gets the keyboard with no window of its own focused
  // would swallow every key: its hidden focus widget takes them, as hotkeys.
  if (auto* overlay = dynamic_cast<OverlayWindow*>(frame)) {
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus || wxGetTopLevelParent(focus) != overlay) CreateHiddenFocusWidget(overlay);
  }
}

void App::FilterToolFocus(wxEvent& event) {
  if (event.GetEventType() != wxEVT_LEFT_DOWN) return;
  wxWindow* canvas = GetCanvasWindow();
  if (!canvas || SourceWindow(event) != canvas) return;
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->SetToolFocus(true);
}

bool App::FilterHotkeys(wxEvent& event) {
  wxKeyEvent* key = AsKeyEvent(event);
  return key ? HandleMajorInterfaceHotkeys(key) : false;
}

bool App::HandleMajorInterfaceHotkeys(wxKeyEvent* event) {
  QTV_LogLevelScope quiet(0);
  if (!event) return false;
  // The modifiers held when the key went down, as the key event carries them:
  // the keyboard's state by the time the event is handled may already be past
  // a quick Ctrl+S's release of Ctrl.
  UpdateModifierKeys();
  SetModifierKeysFromFlags(event->GetModifiers());
  const int code = event->GetKeyCode();
  if (IsModifierKey(code)) return false;
  const wxEventType type = event->GetEventType();
  if (type == wxEVT_KEY_UP) {
    keyRepeatCounter = 0;
    return false;
  }
  if (type != wxEVT_KEY_DOWN && type != wxEVT_CHAR_HOOK) return false;
  // A press of another key while the held one is up on the keyboard: the
  // held key's release went to another window (a file window its hotkey
  // opened, a program switched to), so it holds nothing back.
  if (keyRepeatCounter != 0 && code != g_repeatingKey && !IsKeyHeldOnTheKeyboard(g_repeatingKey))
    keyRepeatCounter = 0;
  if (keyRepeatCounter != 0) return false;
  QTV_HotkeyManagerInterface& hotkeys = QTV_HotkeyManagerInterface::Get();
  const bool armed = hotkeys.IsArmed();
  if (!armed) {
    ++keyRepeatCounter;
    g_repeatingKey = code;
  }

  // The keys go to the field the key event came to: the toolkit's focus may
  // still name another window's (a panel holder's hidden widget) while a
  // window just shown takes its first keys.
  wxWindow* focus = wxWindow::FindFocus();
  if (auto* source = wxDynamicCast(event->GetEventObject(), wxTextCtrl); source && !IsHiddenFocusWidget(source))
    focus = source;
  const bool typing = !armed && focus && wxDynamicCast(focus, wxTextCtrl) && !IsHiddenFocusWidget(focus) &&
                      !(code == WXK_SPACE && IsFloatSpinField(focus));
  if (QTV_ViewportManagerInterface::Get().GetPressedViewport() || typing || KeyWentDownWithAButtonHeldOnTheCanvas()) {
    hotkeys.DisarmAssignment();
    return false;
  }
  // Return presses the default button of the dialog window it is typed in
  // (an import's or an export's OK), as in any dialog, ahead of its hotkey.
  if (!armed && (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && HasDefaultButton(GetParentFrame(focus))) return false;
  if (!TakesHotkeys(*this, GetParentFrame(focus))) {
    hotkeys.DisarmAssignment();
    return false;
  }
  const int modifiers = GetModifierFlags();
  if (armed && code == WXK_ESCAPE) {
    const char* text = QTV_UITextTable::GetText(1770);
    QTV_OS::ShowMessage("%s", text);
    QTV_OS::PrintWarning("%s", text);
    hotkeys.DisarmAssignment();
    return true;
  }
  const bool ran = hotkeys.ProcessHotkey(code, modifiers, GetDoPromptforHotkeyAssignment());
  // A hotkey whose action ran a window of its own to the end (a file window,
  // cancelled or not) lost its release to that window: once the key is up
  // on the keyboard, the next press of it is a press, not a repeat.
  if (keyRepeatCounter != 0 && !IsKeyHeldOnTheKeyboard(g_repeatingKey)) keyRepeatCounter = 0;
  return ran;
}

namespace {

// A dialog window whose contents name a default button, which takes Return.
bool HasDefaultButton(wxFrame* frame) {
  if (!frame || !IsDialogWindowTakingHotkeys(frame)) return false;
  const wxWindow* button = wxDynamicCast(frame->GetDefaultItem(), wxButton);
  return button && button->IsShownOnScreen() && !button->IsBeingDeleted();
}

// Keys count as hotkeys while the focus is in the main window, the menu frame,
// an overlay or a dialog window that lets them through.
bool TakesHotkeys(const App& app, wxFrame* frame) {
  if (!frame) return false;
  if (frame == app.GetMainFrame() || frame == static_cast<wxFrame*>(app.GetMenuFrame())) return true;
  if (dynamic_cast<OverlayWindow*>(frame)) return true;
  return IsDialogWindowTakingHotkeys(frame);
}

}  // namespace

}  // namespace QTV::GUI
