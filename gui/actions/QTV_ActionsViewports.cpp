// Viewport camera, framing and navigation actions: centre, frame and zero
// the current viewport or every viewport an "_All" action takes, pan the
// current viewport, turn it to a standard view, copy and paste cameras, undo
// camera changes, reset, maximise, the viewport presets, the three view
// navigation tools and the menu frame's viewport pages.
#include <cstdint>

#include "actions/QTV_ActionsInternal.h"
#include "app/QTV_DialogWindows.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "objects/QTV_ObjectManager.h"
#include "presets/QTV_PresetManager.h"
#include "viewports/QTV_NavigationManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

// The viewports an "_All" action takes, in index order: shown in the layout
// (or the maximised one) and with a view that is not held.
template <class Work>
void ForEachFreeViewport(Work work) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    QTV_Viewport* viewport = viewports->GetViewport(i);
    if (viewport && viewport->Shown && !viewport->IsCameraHeld()) work(*viewports, viewport);
  }
}

// A centring or zeroing operation (axis 0..2) on the current viewport, or on
// each viewport an "_All" action takes.
using AxisOperation = void (QTV_ViewportManager::*)(QTV_Viewport*, int32_t);
void AxisOperationOnCurrent(AxisOperation operation, int32_t axis) {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager())
    (viewports->*operation)(viewports->GetCurrentViewport(), axis);
}
void AxisOperationOnFree(AxisOperation operation, int32_t axis) {
  ForEachFreeViewport([&](QTV_ViewportManager& viewports, QTV_Viewport* v) { (viewports.*operation)(v, axis); });
}

void MoveCurrentViewport(float dx, float dy) {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->MoveCurrentViewport(dx, dy);
}

QTV_PresetManager* Presets() { return QTV_PresetManager::GetActive(); }

// The menu frame's Viewport page, then one of its action-panel modes.
void ShowViewportPage(EventDispatch& actions, wxCommandEvent& event, int mode) {
  actions.OnSelectSecondaryMenu_Viewport(event);
  if (App* app = App::Get()) {
    app->FreezeAllWindows();
    app->SetActionPanelMode(mode);
  }
}

}  // namespace

void ToggleNavigationTool(int32_t position) {
  QTV_TRACE("QTV::GUI::ToggleNavigationTool", 1);
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (!tools) return;
  QTV_ToolList* list = tools->NavigateAndTransformTools;
  const int32_t length = list ? static_cast<int32_t>(list->size()) : 0;
  QTV_Tool* candidate = position >= 0 && position < length ? (*list)[position] : nullptr;
  if (candidate == tools->GetCurrentTool()) {
    QTV_PostEventObject(new QTVEvent(eEventUseLastNonNavigationTool));
    return;
  }
  if (!candidate) return;  // a separator names no tool
  // The list's position counts separators; the tool switch counts tools.
  int32_t index = 0;
  for (int32_t i = 0; i < position; ++i)
    if ((*list)[i]) ++index;
  tools->SetCurrentToolByIndex(list, index);
}

// Framing (0 the current object, 1 the selection, 2 every object), centring and zeroing (axis 0..2)

void EventDispatch::FrameViewport(wxCommandEvent& event) {
  QTV_ACTION(FrameViewport);
  const int32_t type = GetEventQTVID(event);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  QTV_Viewport* viewport = CurrentViewport();
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!viewport) return;
  if (QTV_NavigationManager* navigation = QTV_GetNavigationManager()) navigation->SaveCameraForUndo(viewport);
  viewport->FrameObjects(objects ? objects->GetCurrentObject().Raw() : nullptr, type);
  viewports->RefreshCurrentViewport(false);
}

void EventDispatch::FrameViewport_All(wxCommandEvent& event) {
  QTV_ACTION(FrameViewport_All);
  const int32_t type = GetEventQTVID(event);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  ForEachFreeViewport([&](QTV_ViewportManager&, QTV_Viewport* viewport) {
    if (QTV_NavigationManager* navigation = QTV_GetNavigationManager()) navigation->SaveCameraForUndo(viewport);
    viewport->FrameObjects(objects ? objects->GetCurrentObject().Raw() : nullptr, type);
  });
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->RefreshCurrentViewport(false);
}

void EventDispatch::CentreViewport(wxCommandEvent& event) {
  QTV_ACTION(CentreViewport);
  AxisOperationOnCurrent(&QTV_ViewportManager::CentreViewport, GetEventQTVID(event));
}

void EventDispatch::CentreViewport_All(wxCommandEvent& event) {
  QTV_ACTION(CentreViewport_All);
  AxisOperationOnFree(&QTV_ViewportManager::CentreViewport, GetEventQTVID(event));
}

void EventDispatch::ZeroViewport(wxCommandEvent& event) {
  QTV_ACTION(ZeroViewport);
  AxisOperationOnCurrent(&QTV_ViewportManager::ZeroViewport, GetEventQTVID(event));
}

void EventDispatch::ZeroViewport_All(wxCommandEvent& event) {
  QTV_ACTION(ZeroViewport_All);
  AxisOperationOnFree(&QTV_ViewportManager::ZeroViewport, GetEventQTVID(event));
}

QTV_VARIANT_ACTION(FrameViewport_Object, 0, FrameViewport)
QTV_VARIANT_ACTION(FrameViewport_Selection, 1, FrameViewport)
QTV_VARIANT_ACTION(FrameViewport_Project, 2, FrameViewport)
QTV_VARIANT_ACTION(FrameViewport_Object_All, 0, FrameViewport_All)
QTV_VARIANT_ACTION(FrameViewport_Selection_All, 1, FrameViewport_All)
QTV_VARIANT_ACTION(FrameViewport_Project_All, 2, FrameViewport_All)
QTV_VARIANT_ACTION(CentreViewport_X, 0, CentreViewport)
QTV_VARIANT_ACTION(CentreViewport_Y, 1, CentreViewport)
QTV_VARIANT_ACTION(CentreViewport_Z, 2, CentreViewport)
QTV_VARIANT_ACTION(CentreViewport_X_All, 0, CentreViewport_All)
QTV_VARIANT_ACTION(CentreViewport_Y_All, 1, CentreViewport_All)
QTV_VARIANT_ACTION(CentreViewport_Z_All, 2, CentreViewport_All)
QTV_VARIANT_ACTION(ZeroViewport_X, 0, ZeroViewport)
QTV_VARIANT_ACTION(ZeroViewport_Y, 1, ZeroViewport)
QTV_VARIANT_ACTION(ZeroViewport_Z, 2, ZeroViewport)
QTV_VARIANT_ACTION(ZeroViewport_X_All, 0, ZeroViewport_All)
QTV_VARIANT_ACTION(ZeroViewport_Y_All, 1, ZeroViewport_All)
QTV_VARIANT_ACTION(ZeroViewport_Z_All, 2, ZeroViewport_All)

// Panning: a quarter of the view in view space; not recorded for camera undo.

void EventDispatch::MoveViewport_Up(wxCommandEvent& event) {
  QTV_ACTION(MoveViewport_Up);
  MoveCurrentViewport(0.0f, -0.25f);
}

void EventDispatch::MoveViewport_Down(wxCommandEvent& event) {
  QTV_ACTION(MoveViewport_Down);
  MoveCurrentViewport(0.0f, 0.25f);
}

void EventDispatch::MoveViewport_Left(wxCommandEvent& event) {
  QTV_ACTION(MoveViewport_Left);
  MoveCurrentViewport(0.25f, 0.0f);
}

void EventDispatch::MoveViewport_Right(wxCommandEvent& event) {
  QTV_ACTION(MoveViewport_Right);
  MoveCurrentViewport(-0.25f, 0.0f);
}

// Standard views: the event turns the current viewport on the next pump.
#define QTV_ORIENTATION_ACTION(name, id) \
  void EventDispatch::name(wxCommandEvent& event) { \
    QTV_ACTION(name);                                \
    QTV_PostEvent(id);                               \
  }
QTV_ORIENTATION_ACTION(SetViewportToFront, eEventFrontView)
QTV_ORIENTATION_ACTION(SetViewportToBack, eEventBackView)
QTV_ORIENTATION_ACTION(SetViewportToLeft, eEventLeftView)
QTV_ORIENTATION_ACTION(SetViewportToRight, eEventRightView)
QTV_ORIENTATION_ACTION(SetViewportToTop, eEventTopView)
QTV_ORIENTATION_ACTION(SetViewportToBottom, eEventBottomView)
#undef QTV_ORIENTATION_ACTION

// Camera clipboard and camera undo: the navigation manager records, reports and redraws.

QTV_MANAGER_ACTION(CopyViewport, QTV_GetNavigationManager, CopyViewportCamera, NoRefresh)
QTV_MANAGER_ACTION(PasteViewport, QTV_GetNavigationManager, PasteViewportCamera, NoRefresh)
QTV_MANAGER_ACTION(CopyAllViewports, QTV_GetNavigationManager, CopyAllViewportCameras, NoRefresh)
QTV_MANAGER_ACTION(PasteAllViewports, QTV_GetNavigationManager, PasteAllViewportCameras, NoRefresh)
QTV_MANAGER_ACTION(UndoNavigation, QTV_GetNavigationManager, UndoNavigation, UpdateInterface)
QTV_MANAGER_ACTION(RedoNavigation, QTV_GetNavigationManager, RedoNavigation, UpdateInterface)

// Resets: the viewport manager frames the selection or every object.
QTV_MANAGER_ACTION(ResetCurrentViewport, QTV_GetViewportManager, ResetCurrentViewport, NoRefresh)
QTV_MANAGER_ACTION(ResetAllViewports, QTV_GetViewportManager, ResetAllViewports, NoRefresh)

// Every viewport is drawn again from scratch on the next pass of the queue.
void EventDispatch::RefreshAllViewports(wxCommandEvent& event) {
  QTV_ACTION(RefreshAllViewports);
  QTV_PostEvent(eEventRefreshEverything);
  QTV_Engine::RequestRedrawIfRunning();
  UpdateInterface();
}


void EventDispatch::ToggleMaximizeViewport(wxCommandEvent& event) {
  QTV_ACTION(ToggleMaximizeViewport);
  if (App* app = App::Get()) app->FreezeAllWindows();
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->ToggleMaximizeViewport(true);
  UpdateInterface();
}

// Viewport presets: the preset manager names, asks and reports.
QTV_MANAGER_ACTION(CreateViewportPreset, Presets, CreateViewportPreset, UpdateInterface)
QTV_MANAGER_ACTION(DeleteViewportPreset, Presets, DeleteViewportPreset, UpdateInterface)
QTV_MANAGER_ACTION(UseViewportPreset, Presets, UseViewportPreset, UpdateInterface)

// The view navigation tools: the same action again returns to the tool used before.

void EventDispatch::ToggleMoveView(wxCommandEvent& event) {
  QTV_ACTION(ToggleMoveView);
  ToggleNavigationTool(0);
}

void EventDispatch::ToggleZoomView(wxCommandEvent& event) {
  QTV_ACTION(ToggleZoomView);
  ToggleNavigationTool(1);
}

void EventDispatch::ToggleRotateView(wxCommandEvent& event) {
  QTV_ACTION(ToggleRotateView);
  ToggleNavigationTool(2);
}

// The menu frame's Viewport (1003) and Navigation (1005) pages.

void EventDispatch::OnSelectSecondaryMenu_Viewport(wxCommandEvent& event) {
  QTV_ACTION(OnSelectSecondaryMenu_Viewport);
  SetSecondaryMenuFromEvent(event, 1003);
}

void EventDispatch::OnSelectSecondaryMenu_Navigation(wxCommandEvent& event) {
  QTV_ACTION(OnSelectSecondaryMenu_Navigation);
  SetSecondaryMenuFromEvent(event, 1005);
}

#define QTV_VIEWPORT_PAGE_ACTION(name, mode)        \
  void EventDispatch::name(wxCommandEvent& event) { \
    QTV_ACTION(name);                                \
    ShowViewportPage(*this, event, mode);            \
  }
QTV_VIEWPORT_PAGE_ACTION(SetActionPanelMode_ViewportConfiguration, 5)
QTV_VIEWPORT_PAGE_ACTION(SetActionPanelMode_ViewportDisplayMode, 6)
QTV_VIEWPORT_PAGE_ACTION(SetActionPanelMode_ViewportShadingOptions, 7)
QTV_VIEWPORT_PAGE_ACTION(SetActionPanelMode_ViewportFramingOptions, 8)
QTV_VIEWPORT_PAGE_ACTION(SetActionPanelMode_ViewportGeneralOptions, 9)
#undef QTV_VIEWPORT_PAGE_ACTION

void EventDispatch::SetActionPanelMode_ViewportRenderOptions(wxCommandEvent& event) {
  QTV_ACTION(SetActionPanelMode_ViewportRenderOptions);
  App* app = App::Get();
  if (QuickRenderOptionsWindow* window = app ? app->GetQuickRenderOptionsWindow() : nullptr) window->ShowModalWindow();
}

}  // namespace QTV::GUI
