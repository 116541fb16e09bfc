// The handler of the general-operation engine events 1000-1028: viewport
// orientation and linking, selection, tool, weld and refresh requests posted
// by actions, menus and tools, run on the interface thread at the next pump.
//
// The viewports, the selection and tool managers and the weld tool live in
// other libraries: the handler reaches them through the viewport interface
// below and the operations of the managers (viewport, navigation, selection,
// tool, map, layer and symmetry managers). A manager that is not built yet
// answers neutrally, and its step does nothing.
#pragma once

#include <cstdint>

#include "object/QTV_BaseClass.h"

struct QTVEvent;

// What the handler needs of a viewport; a viewport found by an event's
// objectId must derive from it.
class QTV_EventViewport : public virtual QTV_BaseClass {
 public:
  enum Orientation { eFront, eBack, eLeft, eRight, eTop, eBottom };

  ~QTV_EventViewport() override = default;
  virtual bool IsViewLocked() = 0;
  virtual void SetViewLocked() = 0;
  virtual void ClearViewLocked() = 0;
  // True while the viewport may still recentre on its own (then orientation
  // and linking requests are refused).
  virtual bool MayRecentre() = 0;
  // Sets AutoView to autoView, unlinks the viewport and gives it the
  // standard camera rotation of the orientation.
  virtual void SetToStandardView(Orientation orientation, bool autoView) = 0;
  // AutoView := autoView, linked to (and camera copied from) the main viewport.
  virtual void LinkToViewport(QTV_EventViewport* mainViewport, bool autoView) = 0;
};

// The object of the event's objectId as a viewport; null for 0, for no live
// object and for an object that is not a viewport.
QTV_EventViewport* QTV_GetEventViewport(const QTVEvent& event);

// The handler of ids 1000-1028 (installed with QTV_SetGeneralOperationsHandler);
// true when handled (ids without an action included), false when refused.
bool QTV_HandleGeneralOperationEvent(QTVEvent& event);
