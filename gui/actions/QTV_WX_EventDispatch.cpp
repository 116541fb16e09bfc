#include "actions/QTV_WX_EventDispatch.h"

#include <wx/app.h>

#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace QTV::GUI {

EventCommand& MakeEventCommand(EventCommand& record, std::string name, wxEvtHandler* handlerObject,
                               wxCommandEventFunction handler, int32_t id) {
  const size_t qualifier = name.find("::");
  record.name = qualifier == std::string::npos ? std::move(name) : name.substr(qualifier + 2);
  record.handler = handler;
  record.handlerObject = handlerObject;
  record.id = id;
  return record;
}

EventCommand MakeEventCommand(std::string name, wxEvtHandler* handlerObject, wxCommandEventFunction handler,
                              int32_t id) {
  EventCommand record;
  return MakeEventCommand(record, std::move(name), handlerObject, handler, id);
}

bool RunEventCommand(const EventCommand& command, wxCommandEvent& event, int32_t id) {
  if (command.IsEmpty()) return false;
  event.SetId(id);
  // The application's hook catches what a handler throws; the toolkit's own
  // cast passes a handler of a derived event type.
  const wxEventFunction function = wxEventFunctionCast(command.handler);
  if (wxTheApp)
    wxTheApp->HandleEvent(command.handlerObject, function, event);
  else
    (command.handlerObject->*command.handler)(event);
  return true;
}

bool RunEventCommand(const EventCommand& command, int32_t id) {
  wxCommandEvent event(wxEVT_NULL, 0);
  return RunEventCommand(command, event, id);
}

void ArmHotkeyAssignmentForCommand(std::string label, std::string commandName, int32_t id, bool updateInterface) {
  QTV_HotkeyManagerInterface& hotkeys = QTV_HotkeyManagerInterface::Get();
  hotkeys.DisarmAssignment();
  if (commandName.empty()) return;
  const bool named = !label.empty();
  const char* prompt = QTV_UITextTable::GetText(named ? 1771 : 1773);
  const char* note = QTV_UITextTable::GetText(named ? 1772 : 1774);
  const bool ask = true;
  if (ask) {
    if (!QTV_OS::ConfirmOkCancel(prompt, label.c_str())) return;
    QTV_OS::PrintMessage(note, label.c_str());
  } else {
    QTV_OS::PrintWarning(note, label.c_str());
  }
  hotkeys.ArmAssignment(commandName.c_str(), id);
}

EventDispatch::EventDispatch() {
  QTV_TRACE("QTV::GUI::EventDispatch::EventDispatch", 1);
  Register("DummyEvent", &EventDispatch::DummyEvent);
}

EventDispatch::~EventDispatch() = default;

void EventDispatch::Register(const char* name, void (EventDispatch::*handler)(wxCommandEvent&)) {
  EventCommand& record = actions_[name];
  MakeEventCommand(record, name, this, static_cast<wxCommandEventFunction>(handler), -1);
}

const EventCommand* EventDispatch::FindAction(const char* name) const {
  if (!name) return nullptr;
  const auto found = actions_.find(name);
  return found == actions_.end() ? nullptr : &found->second;
}

bool EventDispatch::HasAction(const char* name) const { return FindAction(name) != nullptr; }

bool EventDispatch::RunActionByName(const char* name, int32_t value) {
  const EventCommand* record = FindAction(name);
  if (!record) return false;
  RunEventCommand(*record, value == -1 ? record->id : value);
  return true;
}

// ---- Actions ----

void EventDispatch::DummyEvent(wxCommandEvent& event) {
  QTV_TRACE("QTV::GUI::EventDispatch::DummyEvent", 1);
  QTV_Engine::RequestRedrawIfRunning();
}

}  // namespace QTV::GUI
