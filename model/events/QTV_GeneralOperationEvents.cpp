/*
 * Carries out general-operation events by switching on the event id and passing the request to the
 * viewport, tool, selection and other managers. Orientation, linking and lock requests first
 * settle on one viewport through FindEventViewport and can be refused with false. Steps that
 * change a camera save it for undo first, then announce the changed viewport and refresh. Nothing
 * is kept here between events; all state lives in the managers, viewports and objects.
 */
#include "events/QTV_GeneralOperationEvents.h"

#include "events/QTV_Events.h"
#include "graphics/QTV_GL_Draw.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_NavigationManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "texts/QTV_UITextTable.h"

QTV_EventViewport* QTV_GetEventViewport(const QTVEvent& event) {
  if (event.objectId == 0) return nullptr;
  QTV_BaseClass* object = QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId));
  // QTV_BaseClass is a virtual base of the viewport, so a static_cast down to it is not possible;
  // the dynamic_cast also turns an object of another kind into null.
  return object ? dynamic_cast<QTV_EventViewport*>(object) : nullptr;
}

namespace {

QTV_ViewportManagerInterface& Viewports() { return QTV_ViewportManagerInterface::Get(); }

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// The viewport of 1001-1007 and 1028: refused while a button pressed in a
// viewport is held; else the event's viewport or the current one.
QTV_EventViewport* FindEventViewport(const QTVEvent& event) {
  // This test comes first, so even an event that names its viewport is refused while the button is
  // held. The result can also be null when there is no current viewport, so callers must test it.
  if (Viewports().GetHoverEventViewport()) return nullptr;
  if (QTV_EventViewport* viewport = QTV_GetEventViewport(event)) return viewport;
  return Viewports().GetCurrentEventViewport();
}

// A notice that names the viewport (1008), handled on a later pass.
void PostViewportNotice(QTV_EventViewport* viewport) {
  auto* notice = new QTVEvent();
  // The notice carries the viewport's ID and not its pointer, so whoever handles it later has to
  // look the viewport up again.
  notice->InitWithCallback(nullptr, static_cast<int32_t>(viewport->GetID()), eEventViewportNotice);
  QTV_PostEventObject(notice);
}

void ShapeChangedForAll() {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnShapeChanged(true, true, true);
}

bool StandardOrientation(QTVEvent& event) {
  // Indexed by event id minus eEventFrontView, and the same index is cast to Orientation. The ids,
  // these texts and the enum must therefore stay in one order: front, back, left, right, top,
  // bottom. The left view, for example, gives index 2, text 993 and eLeft.
  static const int kTexts[] = {991, 992, 993, 994, 995, 996};
  QTV_EventViewport* viewport = FindEventViewport(event);
  if (!viewport) return false;
  // A locked viewport keeps its camera: the user gets a warning with its name, the notice is
  // posted, and the event counts as refused.
  if (viewport->IsViewLocked()) {
    QTV_OS::PrintWarning(Text(1461), viewport->GetName().c_str());
    PostViewportNotice(viewport);
    return false;
  }
  if (viewport->MayRecentre()) return false;
  // Has to come before SetToStandardView, which replaces the camera rotation that undo must bring
  // back.
  QTV_NavigationManagerInterface::Get().SaveCameraForUndo(viewport);
  const int index = event.id - eEventFrontView;
  QTV_OS::PrintMessageNoRepeat("%s", Text(kTexts[index]));
  viewport->SetToStandardView(static_cast<QTV_EventViewport::Orientation>(index), event.A[0] == 1);
  Viewports().OnViewportChanged(viewport);
  // False refreshes without recentring; CopyMain passes true because the linked viewport takes
  // over another camera.
  Viewports().RefreshCurrentViewport(false);
  return true;
}

bool CopyMain(QTVEvent& event) {
  QTV_EventViewport* viewport = FindEventViewport(event);
  if (!viewport || viewport->MayRecentre()) return false;
  QTV_NavigationManagerInterface::Get().SaveCameraForUndo(viewport);
  QTV_OS::PrintMessageNoRepeat("%s", Text(1454));
  // Viewport 0 serves as the main viewport. A[0] equal to 1 turns AutoView on, any other value
  // turns it off.
  viewport->LinkToViewport(Viewports().GetEventViewport(0), event.A[0] == 1);
  Viewports().OnViewportChanged(viewport);
  Viewports().RefreshCurrentViewport(true);
  PostViewportNotice(viewport);
  return true;
}

// Unweld over the objects that are not completely locked and have selected
// vertices, when no weld tool did it.
void UnweldChosenObjects() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  int32_t count = 0;
  if (objects) {
    for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(1); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      if (!object->mesh) continue;
      object->mesh->GetWeldContainer().UnweldSelected();
      ShapeChangedForAll();
      // Counts the queued objects that have a mesh, not vertices; the message below reports this
      // number.
      ++count;
    }
  }
  // Text 610 is itself the format string and receives count, so its wording must keep one matching
  // integer placeholder.
  if (count > 0)
    QTV_OS::PrintMessageNoRepeat(Text(610), count);
  else
    QTV_OS::PrintWarningNoRepeat("%s", Text(1540));
}

void RefreshEverything() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (objects) {
    // Resolved morphs are dropped before the notifications below, so that work started by those
    // does not pick up the old results.
    for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      if (object->mesh) object->mesh->GetMorphContainer().InvalidateResolvedMorphs();
    }
  }
  QTV_OS::PrintMessageNoRepeat("%s", Text(1597));
  QTV_MapManagerInterface::Get().OnAllMapsChanged();
  QTV_InvalidateDisplayLists();
  Viewports().OnAllViewportsChanged();
  if (objects) {
    objects->OnFullSurfaceChanged();
    objects->OnShapeChanged(true, true, true);
  }
  QTV_LayerManagerInterface::Get().OnImageLayersChanged();
  QTV_MapManagerInterface::Get().OnMapBindingsChanged();
  QTV_SymmetryManagerInterface::Get().OnSymmetrySettingsChanged(true);
  QTV_SelectionManagerInterface::Get().OnSelectionsChanged(true, false);
}

}  // namespace

// False means refused, not unknown: an id without a case ends in default and answers true.
bool QTV_HandleGeneralOperationEvent(QTVEvent& event) {
  switch (event.id) {
    case eEventFrontView:
    case eEventBackView:
    case eEventLeftView:
    case eEventRightView:
    case eEventTopView:
    case eEventBottomView:
      return StandardOrientation(event);
    case eEventCopyMainViewport:
      return CopyMain(event);
    case eEventUseLastNonNavigationTool:
      // Passes on the tool manager's own answer, unlike the other tool requests, which report true
      // whatever happens.
      return QTV_ToolManagerInterface::Get().UseLastNonNavigatorTool();
    case eEventResetAllViewports:
      Viewports().ResetAllViewports();
      return true;
    case eEventSetCurrentViewport:
      // An event whose viewport cannot be found changes nothing here but still counts as handled.
      if (QTV_EventViewport* viewport = QTV_GetEventViewport(event)) Viewports().SetCurrentViewport(viewport);
      return true;
    case eEventToggleMaximizeViewport:
      Viewports().ToggleMaximizeViewport(true);
      // Dispatched at once and not posted, after the toggle, so the interface update sees the new
      // layout.
      QTV_DispatchEventNow(nullptr, 1, eEventUpdateInterface);
      return true;
    case eEventAllViewportsChanged:
      Viewports().OnAllViewportsChanged();
      return true;
    case eEventViewportChanged:
      if (QTV_EventViewport* viewport = QTV_GetEventViewport(event)) Viewports().OnViewportChanged(viewport);
      return true;
    case eEventSelectAll:
      QTV_SelectionManagerInterface::Get().SelectAll();
      return true;
    case eEventClearSelection:
      // A[0] equal to 1 clears silently; only the message is skipped.
      if (event.A[0] != 1) QTV_OS::PrintMessageNoRepeat("%s", Text(577));
      QTV_SelectionManagerInterface::Get().ClearSelection();
      return true;
    case eEventAllShapesChanged:
      ShapeChangedForAll();
      return true;
    case eEventUsePreviousTool:
      QTV_ToolManagerInterface::Get().UsePreviousTool();
      return true;
    case eEventWeld:
    case eEventWeldPermanently:
      QTV_ToolManagerInterface::Get().WeldVertices(event.id == eEventWeldPermanently);
      return true;
    case eEventUnweld:
      // The tool manager goes first; the direct unweld runs only when it answers false, so the
      // selection is not unwelded twice.
      if (!QTV_ToolManagerInterface::Get().UnweldVertices()) UnweldChosenObjects();
      return true;
    case eEventRefreshCurrentViewport:
    case eEventRefreshAndRecentreCurrentViewport:
      Viewports().RefreshCurrentViewport(event.id == eEventRefreshAndRecentreCurrentViewport);
      return true;
    case eEventRefreshEverything:
      RefreshEverything();
      return true;
    case eEventToggleViewLocked: {
      // Uses the same choice of viewport as the orientation events, so the lock cannot be toggled
      // while a viewport button is held.
      QTV_EventViewport* viewport = FindEventViewport(event);
      if (!viewport) return false;
      if (viewport->IsViewLocked())
        viewport->ClearViewLocked();
      else
        viewport->SetViewLocked();
      return true;
    }
    default:
      return true;  // 1000, 1008, 1018-1020: no action
  }
}
