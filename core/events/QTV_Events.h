// Engine events: numbered requests that wait in a queue until the next engine
// pump and then run their own callback or the handler bound to their id.
//
// Any thread may post; the queues and the handler map are guarded by one lock,
// which is never held while a handler runs. Only the interface thread pumps
// (QTV_ProcessEvents) and dispatches synchronously.
//
// Id ranges bound by QTV_InitializeEvents:
//   1000-1028 general operations   QTV_Events_UnorganizedCB
//   2000-2010 interface variables  QTV_Events_InterfaceVariablesCB
//   3000-3016 interface updates    QTV_Events_UpdateInterfaceCB
//   4000-4001 maps                 QTV_Events_MapsCB
//   5000-5003 the toolkit          QTV_Events_WXInterfaceCB
// The numbers carry their names in QTV_EventIds.h.
#pragma once

#include <cstdint>

#include "events/QTV_EventIds.h"

struct QTVEvent;

// Handlers and callbacks: take the event, answer true when they handled it.
using QTV_EventHandler = bool (*)(QTVEvent& event);

struct QTVEvent {
  static constexpr int32_t kStringParameterCount = 16;
  static constexpr int32_t kNumberCount = 16;

  // Plain: id -1, intValue -1, objectId 0, no callback, no strings, arrays 0.
  QTVEvent();
  explicit QTVEvent(int32_t id);
  // Note the order: the object id comes first.
  QTVEvent(int32_t objectId, int32_t id);
  // Strings are duplicated; a copy of an event without a callback receives
  // the handler bound to the source's id at the time of copying.
  QTVEvent(const QTVEvent& other);
  QTVEvent& operator=(const QTVEvent& other);
  ~QTVEvent();

  // Plain, then callback, objectId and id.
  void InitWithCallback(QTV_EventHandler callback, int32_t objectId, int32_t id);
  // Stores a private copy of text (null clears) in parameter i (0..15); outside
  // the range raises "i is out of range in QTVEvent::AddStringParameter()".
  void AddStringParameter(const char* text, int32_t i);
  // Null when unset; outside 0..15 raises "i is out of range in QTVEvent::GetStringParameter(%d)".
  const char* GetStringParameter(int32_t i) const;
  void ClearStringParameters();
  int32_t GetID() const { return id; }
  int32_t GetIntValue() const { return intValue; }
  void SetIntValue(int32_t value) { intValue = value; }
  // Runs the callback, or else the handler bound to the id; false when there
  // is neither. The caller keeps the event.
  bool Dispatch();

  int32_t id = -1;
  int32_t intValue = -1;
  int32_t objectId = 0;  // the managed object the event concerns, 0 for none
  QTV_EventHandler callback = nullptr;
  int32_t A[kNumberCount] = {};  // A[0]: the integer argument / 0-1 option flag
  int32_t B[kNumberCount] = {};
  int32_t C[kNumberCount] = {};  // object ids of events that name several objects

 private:
  void CopyFrom(const QTVEvent& other);
  char* strings_[kStringParameterCount] = {};
};

// ---- Queues ----
// Posts a plain event with this id: to the main queue, or to the second queue
// while a pass runs (it then runs in the next pass).
void QTV_PostEvent(int32_t id);
// Posts an event the caller built with new; the queue owns it from now on.
void QTV_PostEventObject(QTVEvent* event);
// Runs the callback (or, when null, the handler bound to id) on a temporary
// event at once; false when there was nothing to run. Nothing is queued.
bool QTV_DispatchEventNow(QTV_EventHandler callback, int32_t objectId, int32_t id);
// One pass over the main queue (nothing while a mouse button is held); a pass
// that handled an event asks the running engine for a redraw.
void QTV_ProcessEvents();
// The number of events handled by the current or last pass.
int32_t QTV_GetHandledEventCount();
// True while an event with this id waits in either queue.
bool QTV_IsEventPending(int32_t id);
// Deletes every waiting event without running it.
void QTV_ClearEventQueues();
// Binds ids first .. end-1 to handler (null unbinds), replacing earlier bindings.
void QTV_RegisterEventHandler(int32_t first, int32_t end, QTV_EventHandler handler);
// The handler bound to id, null when none.
QTV_EventHandler QTV_GetEventHandler(int32_t id);
// The five range bindings; the first step of the start-up modules.
void QTV_InitializeEvents();

// ---- The five range handlers ----
bool QTV_Events_UnorganizedCB(QTVEvent& event);
bool QTV_Events_InterfaceVariablesCB(QTVEvent& event);
bool QTV_Events_UpdateInterfaceCB(QTVEvent& event);
bool QTV_Events_MapsCB(QTVEvent& event);
bool QTV_Events_WXInterfaceCB(QTVEvent& event);

// The general-operation (1000-1028) and map (4000-4001) events are handled by
// higher libraries, which install their handlers here; the bound range
// handlers forward to them (false while none is installed).
void QTV_SetGeneralOperationsHandler(QTV_EventHandler handler);
void QTV_SetMapEventsHandler(QTV_EventHandler handler);
