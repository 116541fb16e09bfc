// The numbers of the engine events. The numbers are what posting code, the
// named actions and the handlers agree on; they never change. Each range is
// handled by the function bound to it (QTV_Events.h).
#pragma once

#include <cstdint>

enum QTV_EventId : int32_t {
  // ---- General operations 1000-1028 (model/events/QTV_GeneralOperationEvents) ----
  eEventNoOperation = 1000,
  eEventFrontView = 1001,  // orientations of the event's viewport, 1001-1006
  eEventBackView = 1002,
  eEventLeftView = 1003,
  eEventRightView = 1004,
  eEventTopView = 1005,
  eEventBottomView = 1006,
  eEventCopyMainViewport = 1007,
  eEventViewportNotice = 1008,  // no action: names a viewport by objectId
  eEventUseLastNonNavigationTool = 1009,
  eEventResetAllViewports = 1010,
  eEventSetCurrentViewport = 1011,
  eEventToggleMaximizeViewport = 1012,
  eEventAllViewportsChanged = 1013,
  eEventViewportChanged = 1014,
  eEventSelectAll = 1015,
  eEventClearSelection = 1016,
  eEventAllShapesChanged = 1017,
  eEventCurrentCameraCopied = 1018,  // no action
  eEventAllCamerasCopied = 1019,     // no action
  eEventSubdivided = 1020,           // no action
  eEventUsePreviousTool = 1021,
  eEventWeld = 1022,
  eEventWeldPermanently = 1023,
  eEventUnweld = 1024,
  eEventRefreshCurrentViewport = 1025,
  eEventRefreshAndRecentreCurrentViewport = 1026,
  eEventRefreshEverything = 1027,
  eEventToggleViewLocked = 1028,
  eEventGeneralOperationsEnd = 1029,

  // ---- Interface variables 2000-2010: a step of a brush setting of the current tool ----
  eEventNoVariableStep = 2000,
  eEventStrengthUp = 2001,
  eEventStrengthDown = 2002,
  eEventSizeUp = 2003,
  eEventSizeDown = 2004,
  eEventDensityUp = 2005,
  eEventDensityDown = 2006,
  eEventHardnessUp = 2007,
  eEventHardnessDown = 2008,
  eEventSpacingUp = 2009,
  eEventSpacingDown = 2010,
  eEventInterfaceVariablesEnd = 2011,

  // ---- Interface updates 3000-3016 (core/events/QTV_InterfaceEvents) ----
  eEventRedrawOnly = 3000,
  eEventShowToolPage = 3001,
  eEventShowManagerPage = 3002,
  eEventShowMapsPage = 3003,
  eEventFlashMessageBar = 3004,
  eEventRebuildToolPage = 3005,
  eEventUpdateInterface = 3006,
  eEventRebuildItemInspector = 3007,
  eEventUpdateInterfaceToo = 3008,  // as 3006
  eEventRebuildLayerRows = 3009,
  eEventUpdateInterfaceNow = 3010,
  eEventUpdateViewportLayout = 3011,
  eEventRebuildExportWindow = 3012,
  eEventRebuildImportWindow = 3013,
  eEventRefreshMapThumbnails = 3014,
  eEventShowItemInspector = 3015,
  eEventShowImportWindowModal = 3016,
  eEventInterfaceUpdatesEnd = 3017,

  // ---- Maps 4000-4001 (model/events/QTV_MapEvents) ----
  eEventNoMapOperation = 4000,
  eEventAssignMapToChannel = 4001,
  eEventMapsEnd = 4002,

  // ---- The toolkit 5000-5003 (core/events/QTV_InterfaceEvents) ----
  eEventNoToolkitOperation = 5000,
  eEventRunNamedAction = 5001,
  eEventOpenConversionWizard = 5002,
  eEventFlashMessageBarToo = 5003,
  eEventToolkitEnd = 5004,
};
