// The common part of every window the program makes: the engine id of the item
// or command a control stands for, the window flags, the bound command's name
// for hotkey assignment and the data of the application's text drag; and the
// window functions every panel uses.
#pragma once

#include <wx/event.h>

#include <cstdint>
#include <string>

#include "base/QTV_Lists.h"
#include "object/QTV_CustomProperties.h"

class wxColour;
class wxFrame;
class wxWindow;
class QTV_BaseClass;
class QTV_TreeGroup;

namespace QTV::GUI {

struct EventCommand;  // actions/QTV_WX_EventDispatch.h

// The first engine item id: ids from here up live in the window name.
inline constexpr int kFirstEngineID = 70000;

// Window flags: bool custom properties of the common part (missing reads false).
inline constexpr char kFlagFrozen[] = "FROZEN";
inline constexpr char kFlagCollapsed[] = "QTV_COLLAPSED";
inline constexpr char kFlagNoStageChildrenForDeletion[] = "NO_STAGE_CHILDREN_FOR_DELETION";
inline constexpr char kFlagMorphStrengthSpinner[] = "MORPH_STRENGTH_SPINNER";
inline constexpr char kFlagHiddenFocusWidget[] = "HIDDEN_FOCUS_WIDGET";
inline constexpr char kFlagHiddenByMainWindow[] = "HIDDEN_BY_MAIN_WINDOW";

class BaseWindowCommon : public QTV_CustomPropertyContainer {
 public:
  BaseWindowCommon() = default;
  ~BaseWindowCommon() override;

  // Ties the common part to its toolkit window (the same object) once the
  // window exists, and gives the window a font 15 pixels high.
  void AttachToWindow(wxWindow* window);
  wxWindow* GetWindow() const { return window_; }

  // The QTV_ID word of the window name; -1 without one.
  int GetQTVID() const;
  // -1: nothing; below 70000: the toolkit window id; from 70000: the name's QTV_ID word.
  void SetQTVID(int id);

  // Stores an id of 70000 or more; when the command has a handler and an
  // object, binds the window's `eventType` to it and, if asked, attaches the
  // hotkey assignment.
  void BindCommand(wxEventType eventType, const EventCommand& command, bool withHotkeyAssignment);
  // Records the command's name and binds a right press to the application's
  // ArmHotkeyAssignment action; nothing for an empty command.
  void AttachHotkeyAssignment(const EventCommand& command);

  // Sets the window's width, keeping its height.
  void SetWidth(int width);

  const std::string& GetCommandName() const { return commandName_; }
  void SetCommandName(const std::string& name) { commandName_ = name; }
  void SetDragSource(bool on) { dragSource_ = on; }
  bool IsDragSource() const { return dragSource_; }
  void SetDragText(const std::string& text) { dragText_ = text; }
  const std::string& GetDragText() const { return dragText_; }
  int32_t GetActivationStamp() const { return activationStamp_; }
  // The next value of the global activation counter becomes this window's stamp.
  void StampActivation();

  bool GetWindowFlag(const char* flag) { return HasCustomProperty(flag) && GetCustomPropertyBool(flag); }
  void SetWindowFlag(const char* flag, bool on) { SetCustomPropertyBool(flag, on); }

 private:
  wxWindow* window_ = nullptr;  // the same object's toolkit part; not owned
  int32_t activationStamp_ = 1;
  bool dragSource_ = false;
  std::string dragText_;
  std::string commandName_;
};

// The toolkit's names win over the engine object's same-named members
// (GetName, SetName, Enable, ...) in the classes that have both bases.
#define QTV_GUI_TOOLKIT_NAMES(ToolkitBase) \
  using ToolkitBase::GetName;              \
  using ToolkitBase::SetName;              \
  using ToolkitBase::Enable;               \
  using ToolkitBase::Disable;              \
  using ToolkitBase::IsEnabled

// Binds the window's `eventType` (for any id) to run the command with a
// command event carrying the event's id and source window; nothing for an
// empty command.
void BindEventCommand(wxWindow* window, wxEventType eventType, const EventCommand& command);

// The window's common part, or null for a window that is not the program's.
BaseWindowCommon* GetWindowProperties(wxWindow* window);

// Reads the key's value from a blank-separated word list (the first word
// beginning with `key`, without case; the number after its "="); -1 when absent.
int GetWordListValue(const wxString& words, const char* key);
// Replaces the key's word with "key=value", or appends it.
wxString SetWordListValue(const wxString& words, const char* key, int value);

void SetFontPixelHeight(wxWindow* window, int pixels);
// Shrinks the window's font pixel by pixel (15 down to 4) until its label fits.
void FitFontToWidth(wxWindow* window);
// Sets (or with null removes) the tooltip, only while the application's
// tooltip option is on; with `alsoChildren` on every child first.
void SetToolTip(wxWindow* window, const char* text, bool alsoChildren = false);
// Hides the window's frame (the Cancel buttons of the dialog panels).
void HideParentFrame(wxWindow* window);
void ColourToBytes(const wxColour& colour, unsigned char bytes[3]);
// The engine item behind the event's control (its engine id), or null.
QTV_BaseClass* GetItemFromEvent(const wxEvent& event);
// The items of `node`, its following siblings and their children, depth first,
// members before children; only the highlighted ones when asked.
void CollectTreeItems(QTV_TreeGroup* node, int depth, QTV_RootClassQueue<QTV_BaseClass*>& items, bool onlyHighlighted);
// The secondary-menu code (1005 ... 1011) of the tool list owning the current tool; 1000 for none.
int GetSecondaryMenuForCurrentTool();

}  // namespace QTV::GUI
