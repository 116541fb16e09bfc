// The handler of the general-operation engine events 1000-1028: viewport
// orientation and linking, selection, tool, weld and refresh requests posted
// by actions, menus and tools, run on the interface thread at the next pump.
//
// The viewports, the selection and tool managers and the weld tool live in
// other libraries: the handler reaches them through the viewport interface
// and the service slots below, which those libraries fill. An empty slot
// makes its step do nothing.
#pragma once

#include <cstdint>
#include <functional>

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

struct QTV_GeneralOperationServices {
  // ---- Viewport manager ----
  std::function<QTV_EventViewport*()> getHoverViewport;    // non-null while a button pressed in a viewport is held
  std::function<QTV_EventViewport*()> getCurrentViewport;
  std::function<QTV_EventViewport*(int32_t index)> getViewport;  // 0 is the main viewport
  std::function<void(QTV_EventViewport*)> setCurrentViewport;
  std::function<void(QTV_EventViewport*)> onViewportChanged;
  std::function<void()> onAllViewportsChanged;
  std::function<void(bool recentre)> refreshCurrentViewport;
  std::function<void()> resetAllViewports;
  std::function<void(bool refresh)> toggleMaximizeViewport;
  // ---- Navigation manager ----
  std::function<void(QTV_EventViewport*)> saveCameraForUndo;
  // ---- Selection manager ----
  std::function<void()> selectAll;
  std::function<void()> clearSelection;
  std::function<void(bool rebuildHotSelections, bool refresh)> onSelectionsChanged;
  // ---- Tool manager ----
  // Back to the last tool that was not a navigation tool; false without a
  // previous tool or without such a tool (1009).
  std::function<bool()> useLastNonNavigationTool;
  std::function<void()> usePreviousTool;
  // ---- Weld tool (1022-1024) over the chosen objects' meshes ----
  std::function<void(bool permanent)> weldVertices;
  std::function<void()> unweldVertices;
  // ---- Map and symmetry managers ----
  // Every map source of the map manager's tree, each told that it changed.
  std::function<void()> onAllMapsChanged;
  std::function<void()> onImageLayersChanged;
  std::function<void()> onMapBindingsChanged;
  std::function<void(bool recalculate)> onSymmetrySettingsChanged;
};

QTV_GeneralOperationServices& QTV_GetGeneralOperationServices();

// The object of the event's objectId as a viewport; null for 0, for no live
// object and for an object that is not a viewport.
QTV_EventViewport* QTV_GetEventViewport(const QTVEvent& event);

// The handler of ids 1000-1028 (installed with QTV_SetGeneralOperationsHandler);
// true when handled (ids without an action included), false when refused.
bool QTV_HandleGeneralOperationEvent(QTVEvent& event);
