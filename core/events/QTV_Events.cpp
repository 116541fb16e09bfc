// The engine's event queues and the handler map.
//
// Posting may happen on any thread, so the two queues, the "processing" flag
// and the handler map sit behind one mutex. The pass takes the lock only to
// remove an entry or to swap the queues; handlers run unlocked and may post.
#include "events/QTV_Events.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "engine/QTV_Engine.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"

namespace {

struct EventQueues {
  std::mutex lock;
  std::deque<QTVEvent*> main;
  std::deque<QTVEvent*> second;  // posts that arrive while a pass runs
  bool processing = false;
  std::map<int32_t, QTV_EventHandler> handlers;
};

EventQueues& Queues() {
  static EventQueues* queues = new EventQueues;  // lives until the process ends
  return *queues;
}

int32_t g_handledCount = 0;  // interface thread only
std::atomic<QTV_EventHandler> g_generalOperationsHandler{nullptr};
std::atomic<QTV_EventHandler> g_mapEventsHandler{nullptr};

QTV_EventHandler LookUpHandler(int32_t id) {
  EventQueues& q = Queues();
  std::lock_guard<std::mutex> guard(q.lock);
  auto it = q.handlers.find(id);
  return it == q.handlers.end() ? nullptr : it->second;
}

bool RunEvent(QTVEvent& event) {
  QTV_EventHandler run = event.callback ? event.callback : LookUpHandler(event.id);
  return run ? run(event) : false;
}

char* DuplicateText(const char* text) {
  if (!text) return nullptr;
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(QTV_Malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

}  // namespace

// ---- QTVEvent ----

QTVEvent::QTVEvent() = default;

QTVEvent::QTVEvent(int32_t id_) : id(id_) {}

QTVEvent::QTVEvent(int32_t objectId_, int32_t id_) : id(id_), objectId(objectId_) {}

QTVEvent::QTVEvent(const QTVEvent& other) { CopyFrom(other); }

QTVEvent& QTVEvent::operator=(const QTVEvent& other) {
  if (this != &other) {
    ClearStringParameters();
    CopyFrom(other);
  }
  return *this;
}

QTVEvent::~QTVEvent() { ClearStringParameters(); }

void QTVEvent::CopyFrom(const QTVEvent& other) {
  id = other.id;
  intValue = other.intValue;
  objectId = other.objectId;
  std::memcpy(A, other.A, sizeof(A));
  std::memcpy(B, other.B, sizeof(B));
  std::memcpy(C, other.C, sizeof(C));
  for (int32_t i = 0; i < kStringParameterCount; ++i) strings_[i] = DuplicateText(other.strings_[i]);
  callback = other.callback ? other.callback : LookUpHandler(other.id);
}

void QTVEvent::InitWithCallback(QTV_EventHandler callback_, int32_t objectId_, int32_t id_) {
  ClearStringParameters();
  intValue = -1;
  std::memset(A, 0, sizeof(A));
  std::memset(B, 0, sizeof(B));
  std::memset(C, 0, sizeof(C));
  callback = callback_;
  objectId = objectId_;
  id = id_;
}

void QTVEvent::AddStringParameter(const char* text, int32_t i) {
  if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(kStringParameterCount))
    QTV_ThrowError("i is out of range in QTVEvent::AddStringParameter()");
  QTV_Free(strings_[i]);
  strings_[i] = DuplicateText(text);
}

const char* QTVEvent::GetStringParameter(int32_t i) const {
  if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(kStringParameterCount))
    QTV_ThrowError("i is out of range in QTVEvent::GetStringParameter(%d)", i);
  return strings_[i];
}

void QTVEvent::ClearStringParameters() {
  for (char*& text : strings_) {
    QTV_Free(text);
    text = nullptr;
  }
}

bool QTVEvent::Dispatch() { return RunEvent(*this); }

// ---- Queues ----

void QTV_PostEventObject(QTVEvent* event) {
  EventQueues& q = Queues();
  std::lock_guard<std::mutex> guard(q.lock);
  (q.processing ? q.second : q.main).push_back(event);
}

void QTV_PostEvent(int32_t id) {
  QTV_PostEventObject(new QTVEvent(id));
}

bool QTV_DispatchEventNow(QTV_EventHandler callback, int32_t objectId, int32_t id) {
  QTVEvent event;
  event.InitWithCallback(callback, objectId, id);
  return RunEvent(event);  // the event's strings go with it
}

int32_t QTV_GetHandledEventCount() { return g_handledCount; }

void QTV_ProcessEvents() {
  EventQueues& q = Queues();
  {
    // A handler that pumps again (a modal loop) must not start a second pass
    // over the same queue; its events wait for the outer pass's successor.
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.processing) return;
  }
  g_handledCount = 0;
  if (QTV_OS::IsMouseButtonDown()) return;  // events wait while the user drags

  QTV_TRACE("QTV_ProcessEvents", 1);
  QTV_OS::StartBusy();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.processing = true;
  }

  // Ends the pass also when a handler throws: the flag is cleared and the
  // events posted meanwhile move to the main queue, so the queue never stays
  // stuck in its processing state.
  struct PassEnd {
    EventQueues& q;
    ~PassEnd() {
      {
        std::lock_guard<std::mutex> guard(q.lock);
        q.processing = false;
        q.main.insert(q.main.end(), q.second.begin(), q.second.end());
        q.second.clear();
      }
      if (g_handledCount > 0) QTV_Engine::RequestRedrawIfRunning();
      QTV_OS::StopBusy();
    }
  } passEnd{q};

  for (;;) {
    std::unique_ptr<QTVEvent> event;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.main.empty()) break;
      event.reset(q.main.front());
      q.main.pop_front();
    }
    if (!event) break;  // a null post ends the pass; the rest runs next time
    ++g_handledCount;   // counted before it runs: a throwing handler still handled it
    RunEvent(*event);   // the result is of no interest to the pump
  }
}

bool QTV_IsEventPending(int32_t id) {
  EventQueues& q = Queues();
  std::lock_guard<std::mutex> guard(q.lock);
  for (const auto* queue : {&q.main, &q.second}) {
    for (const QTVEvent* event : *queue) {
      if (event && event->id == id) return true;
    }
  }
  return false;
}

void QTV_ClearEventQueues() {
  EventQueues& q = Queues();
  std::deque<QTVEvent*> main, second;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    main.swap(q.main);
    second.swap(q.second);
  }
  for (QTVEvent* event : main) delete event;
  for (QTVEvent* event : second) delete event;
}

void QTV_RegisterEventHandler(int32_t first, int32_t end, QTV_EventHandler handler) {
  EventQueues& q = Queues();
  std::lock_guard<std::mutex> guard(q.lock);
  for (int32_t id = first; id < end; ++id) {
    if (handler)
      q.handlers[id] = handler;
    else
      q.handlers.erase(id);
  }
}

QTV_EventHandler QTV_GetEventHandler(int32_t id) { return LookUpHandler(id); }

void QTV_InitializeEvents() {
  QTV_TRACE("QTV_InitializeEvents", 1);
  QTV_RegisterEventHandler(eEventNoOperation, eEventGeneralOperationsEnd, &QTV_Events_UnorganizedCB);
  QTV_RegisterEventHandler(eEventRedrawOnly, eEventInterfaceUpdatesEnd, &QTV_Events_UpdateInterfaceCB);
  QTV_RegisterEventHandler(eEventNoMapOperation, eEventMapsEnd, &QTV_Events_MapsCB);
  QTV_RegisterEventHandler(eEventNoVariableStep, eEventInterfaceVariablesEnd, &QTV_Events_InterfaceVariablesCB);
  QTV_RegisterEventHandler(eEventNoToolkitOperation, eEventToolkitEnd, &QTV_Events_WXInterfaceCB);
}

// ---- Ranges handled by higher libraries ----

void QTV_SetGeneralOperationsHandler(QTV_EventHandler handler) { g_generalOperationsHandler.store(handler); }
void QTV_SetMapEventsHandler(QTV_EventHandler handler) { g_mapEventsHandler.store(handler); }

bool QTV_Events_UnorganizedCB(QTVEvent& event) {
  QTV_EventHandler handler = g_generalOperationsHandler.load();
  return handler ? handler(event) : false;
}

bool QTV_Events_MapsCB(QTVEvent& event) {
  QTV_EventHandler handler = g_mapEventsHandler.load();
  return handler ? handler(event) : false;
}
