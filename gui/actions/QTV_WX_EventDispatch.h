// The named actions: the command record every menu item, control and hotkey
// carries, and the one event handler whose member functions are the actions,
// with the table that finds an action by its name.
#pragma once

#include <wx/event.h>

#include <cstdint>
#include <map>
#include <string>

class QTVwxFloatEvent;  // widgets/QTV_FloatSpinCtrl.h

namespace QTV::GUI {

// A command record: which handler runs on which object, with which id. A
// record without a handler or a handler object is inert (empty). Controls,
// rows and menu items copy it by value.
struct EventCommand {
  std::string name;                           // the action name, without a class qualifier
  wxCommandEventFunction handler = nullptr;  // member function of the handler object's class
  wxEvtHandler* handlerObject = nullptr;
  int32_t id = -1;  // handed to the handler as the command event's id; -1 means none

  bool IsEmpty() const { return handler == nullptr || handlerObject == nullptr; }
};

// Fills `record` and answers it. A name with "::" keeps only what follows the
// first "::" ("EventDispatch::SaveProject" becomes "SaveProject").
EventCommand& MakeEventCommand(EventCommand& record, std::string name, wxEvtHandler* handlerObject,
                               wxCommandEventFunction handler, int32_t id = -1);
EventCommand MakeEventCommand(std::string name, wxEvtHandler* handlerObject, wxCommandEventFunction handler,
                              int32_t id = -1);
// The same for a member function of a class derived from wxEvtHandler.
template <class T>
EventCommand MakeEventCommand(std::string name, T* handlerObject, void (T::*handler)(wxCommandEvent&),
                              int32_t id = -1) {
  return MakeEventCommand(std::move(name), static_cast<wxEvtHandler*>(handlerObject),
                          static_cast<wxCommandEventFunction>(handler), id);
}

// Runs a record: its handler on its handler object with `event`, through the
// toolkit application's HandleEvent hook (directly when no application
// exists). The event's id becomes `id`. False (nothing run) for an empty record.
bool RunEventCommand(const EventCommand& command, wxCommandEvent& event, int32_t id);
// The same with a fresh command event without a source (menus, runs by name).
bool RunEventCommand(const EventCommand& command, int32_t id);

// Arms the hotkey manager so that the next key pressed is bound to the
// command `commandName` with `id`, after telling (and, when the application
// asks for it, asking) the user. An empty name only disarms it.
void ArmHotkeyAssignmentForCommand(std::string label, std::string commandName, int32_t id, bool updateInterface);

// The action table. One instance, made by the application before the engine
// exists; it is on no window's handler chain and is reached only through the
// records it registers. Actions that are not built yet are not in the table:
// HasAction answers false for them and the items that carry them are greyed.
class EventDispatch : public wxEvtHandler {
 public:
  EventDispatch();
  ~EventDispatch() override;

  // Runs the action `name` with the command event's id = value (the record's
  // own id when value is -1). False, and nothing happens, for a name that is
  // not in the table (exact, case-sensitive).
  bool RunActionByName(const char* name, int32_t value);
  bool HasAction(const char* name) const;
  // The registered record of `name`, or null.
  const EventCommand* FindAction(const char* name) const;
  // The number of actions registered.
  size_t GetActionCount() const { return actions_.size(); }

  // ---- Actions ----
  void DummyEvent(wxCommandEvent& event);
  // Not in the table: bound directly to the float events of the tool rows' spin controls.
  void ToolFloatChanged(QTVwxFloatEvent& event);

 private:
  void Register(const char* name, void (EventDispatch::*handler)(wxCommandEvent&));

  std::map<std::string, EventCommand> actions_;
};

}  // namespace QTV::GUI
