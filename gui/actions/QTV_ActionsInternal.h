// What the source files of the named actions share: the common start of
// every action, the interface refreshes they end with, and the few readers
// of the command event. Only the files of gui/actions include it.
#pragma once

#include <wx/event.h>

#include <cstdint>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "object/QTV_BaseClassA.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

class QTV_Viewport;

// The common start of every action: its trace scope and a redraw request, so
// that the canvas repaints after any action.
#define QTV_ACTION(name)                           \
  QTV_TRACE("QTV::GUI::EventDispatch::" #name, 1); \
  QTV_Engine::RequestRedrawIfRunning()

// The same for an action whose subsystem may be absent: while it is
// unavailable the action does nothing at all (the menus grey it).
#define QTV_AVAILABLE_ACTION(name)         \
  if (!IsActionAvailable(#name)) return;   \
  QTV_ACTION(name)

// A variant: the generic action with the event's id set to the constant.
#define QTV_VARIANT_ACTION(name, value, generic) \
  void EventDispatch::name(wxCommandEvent& event) { RunVariant(event, value, &EventDispatch::generic); }

namespace QTV::GUI::Actions {

// Interface text number n.
const char* Text(int number);

// The interface refreshes an action may end with; nothing without the application.
void UpdateInterface();
void UpdatePanels();
inline void NoRefresh() {}

// The viewport manager's current viewport, or null.
QTV_Viewport* CurrentViewport();
// Every viewport drawn again (the viewport manager's OnAllViewportsChanged).
void AllViewportsChanged();

// The value of a float spin control's event; false for any other event (a
// menu item, a hotkey or a run by name carries no value).
bool GetEventFloat(const wxCommandEvent& event, float& value);

// The engine object of class T that the event's engine id names, or null
// (id 0, an id that names nothing, an object of another class).
template <class T>
T* EventObject(const wxCommandEvent& event) {
  const int id = GetEventQTVID(event);
  return id > 0 ? dynamic_cast<T*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id))) : nullptr;
}

// Runs work(taken, object) for every highlighted object of the object tree,
// in the tree's order; `taken` counts the objects handled before.
template <class Work>
void ForEachHighlightedObject(Work work) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (auto walk = objects->GetObjectQueue(OBJECT_QUEUE_HIGHLIGHTED); !walk.empty(); walk.pop_front())
    work(walk.Taken(), *static_cast<QTV_Object*>(walk));
}

}  // namespace QTV::GUI::Actions

// An action that is one operation of a manager, then the named interface
// refresh (NoRefresh for none); nothing but the refresh without the manager.
#define QTV_MANAGER_ACTION(name, getter, call, refresh) \
  void EventDispatch::name(wxCommandEvent& event) {     \
    QTV_ACTION(name);                                    \
    if (auto* manager = getter()) manager->call();       \
    refresh();                                           \
  }
