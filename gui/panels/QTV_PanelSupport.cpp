/*
 * Resolves action names against the application's event dispatch and clears panel rows before a
 * rebuild; without an application, lookups come back empty or false.
 */
#include "panels/QTV_PanelSupport.h"

#include "app/QTV_App.h"
#include "texts/QTV_UITextTable.h"
#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

bool IsActionReady(const char* name) {
  App* app = App::Get();
  EventDispatch* dispatch = app ? app->GetEventDispatch() : nullptr;
  return dispatch && dispatch->IsActionAvailable(name);
}

EventCommand ActionCommand(const char* name, int32_t id) {
  App* app = App::Get();
  EventDispatch* dispatch = app ? app->GetEventDispatch() : nullptr;
  // An action of the table when it can run now, else a number field's handler.
  const EventCommand* found = !dispatch                           ? nullptr
                              : dispatch->IsActionAvailable(name) ? dispatch->FindAction(name)
                                                                  : dispatch->FindControlHandler(name);
  // The record is copied, so the id set below goes to this control alone and leaves the dispatch's
  // own record unchanged. An empty record receives the id too.
  EventCommand command = found ? *found : EventCommand{};
  command.id = id;
  return command;
}

void ClearRows(BaseWindowUtilitiesPanel* panel) {
  if (App* app = App::Get())
    app->StageChildrenForDeletion(panel);
  else
    panel->DestroyChildren();
  // Without this the next rows would be placed below where the removed ones ended.
  panel->ResetLayout();
}

const char* UIText(int number) { return QTV_UITextTable::GetText(number); }

}  // namespace QTV::GUI
