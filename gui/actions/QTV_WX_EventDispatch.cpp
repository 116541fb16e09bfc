#include "actions/QTV_WX_EventDispatch.h"

#include <wx/app.h>

#include <algorithm>

#include "app/QTV_App.h"
#include "app/QTV_MenuFrame.h"
#include "base/QTV_Trace.h"
#include "base/QTV_Utilities.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "frame/QTV_SplashWindow.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_SelectionManager.h"
#include "texts/QTV_UITextTable.h"
#include "utilities/QTV_UtilityManager.h"
#include "viewports/QTV_NavigationManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "widgets/QTV_FloatSpinCtrl.h"

// The common start of every action: its trace scope and a redraw request, so
// that the canvas repaints after any action.
#define QTV_ACTION(name)                                    \
  QTV_TRACE("QTV::GUI::EventDispatch::" #name, 1); \
  QTV_Engine::RequestRedrawIfRunning()

namespace QTV::GUI {

namespace {

const char* Text(int number) { return QTV_UITextTable::GetText(number); }
const char* OnOffText(bool on) { return Text(on ? 1463 : 1464); }

// The interface refreshes an action may end with; nothing without the application.
void UpdateInterface() {
  if (App* app = App::Get()) app->UpdateInterface();
}
void UpdatePanels() {
  if (App* app = App::Get()) app->UpdateInterfacePanels();
}
void NoRefresh() {}

// The viewport manager's current viewport, or null.
QTV_Viewport* CurrentViewport() {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  return viewports ? viewports->GetCurrentViewport() : nullptr;
}

// Toggles the special view `mode`; answers whether it is the effective one
// afterwards (a forced hot-selection view wins over the others).
bool ToggleSpecialView(int32_t mode) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return false;
  viewports->ToggleSpecialDisplayMode(mode);
  return viewports->GetEffectiveSpecialDisplayMode() == mode;
}

// The viewports an "_All" action takes: shown in the layout, view not held.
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

// The engine object of class T that the event's engine id names, or null
// (id 0, an id that names nothing, an object of another class).
template <class T>
T* EventObject(const wxCommandEvent& event) {
  const int id = GetEventQTVID(event);
  return id > 0 ? dynamic_cast<T*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id))) : nullptr;
}

// The tool row the event names; null, with the tool page rebuilt, when the
// row is gone (the tool's rows were rebuilt since the control was made).
QTV_Parameter* FindEventRow(const wxCommandEvent& event) {
  QTV_Parameter* row = EventObject<QTV_Parameter>(event);
  if (!row) QTV_PostEvent(eEventRebuildToolPage);
  return row;
}

// The value of a float spin control's event; false for any other event (a
// menu item, a hotkey or a run by name carries no value).
bool GetEventFloat(const wxCommandEvent& event, float& value) {
  const auto* floatEvent = dynamic_cast<const QTVwxFloatEvent*>(&event);
  if (!floatEvent) return false;
  value = floatEvent->GetValue();
  return true;
}

void AllViewportsChanged() {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->OnAllViewportsChanged();
}

// A switch of the tool manager set by the check-box on/off logic.
void SetToolSwitch(wxCommandEvent& event, bool QTV_ToolManager::*flag) {
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive())
    GetValueAfterCheckboxChecked_OnOffLogic_B(event, tools->*flag);
}

// A fade-by-angle setting from a percent float event; the brush weights follow.
void SetFadePercent(wxCommandEvent& event, void (QTV_FadeByAngleManager::*setter)(float)) {
  float value = 0.0f;
  if (!GetEventFloat(event, value)) return;
  (QTV_FadeByAngleManager::Get().*setter)(value * 0.01f);
  QTV_VertexWeightManagerInterface::Get().InvalidateAll();
}

// The secondary menu of the menu frame that each tool list opens, in the
// order the lists are tested.
int32_t SecondaryMenuOfToolList(QTV_ToolManager& tools, const QTV_ToolList* list) {
  const std::pair<QTV_ToolList*, int32_t> menus[] = {
      {tools.NavigateAndTransformTools, 1005}, {tools.TransformationTools, 1006}, {tools.PaintTools, 1007},
      {tools.DeformationTools, 1008},          {tools.SelectionTools, 1009},      {tools.UtilityTools, 1010},
      {tools.HairTools, 1011},
  };
  for (const auto& [candidate, code] : menus)
    if (list && candidate == list) return code;
  return 0;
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

// Stores a setting in the symmetry container of every highlighted object's
// mesh (`store` answers whether the mesh's partners are stale afterwards),
// then brings every mesh in line with the settings.
template <class Store>
void ChangeMeshSymmetry(Store store) {
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  ForEachHighlightedObject([&](int32_t, QTV_Object& object) {
    QTV_Mesh* mesh = object.GetMesh();
    if (mesh && store(mesh->GetSymmetryContainer())) symmetry.InvalidateSymmetry(mesh);
  });
  symmetry.OnSymmetrySettingsChanged(false);
}

// A float setting from a float spin control's value; nothing without one.
void SetMeshSymmetryFloat(wxCommandEvent& event, float QTV_MeshSymmetryContainer::*field) {
  float value = 0.0f;
  if (!GetEventFloat(event, value)) return;
  ChangeMeshSymmetry([&](QTV_MeshSymmetryContainer& settings) {
    settings.*field = value;
    return true;
  });
}

// Redraw every viewport, rebuild the right panel's page, update the interface now.
void PostSymmetryPanelRefresh() {
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventRebuildToolPage);
  QTV_PostEvent(eEventUpdateInterfaceNow);
}

// The mean coordinate along the container's axis of the mesh's selected
// vertices (weight above 0.0499) that are their own mirror partners: the
// vertices on the mirror plane, or every vertex while there are no partners.
// False when no vertex qualifies.
bool MeasureSymmetryOffset(QTV_Mesh& mesh, float& offset) {
  const QTV_MeshSymmetryContainer& symmetry = mesh.GetSymmetryContainer();
  const QTV_MeshHotSelectionContainer& hot = mesh.GetHotSelectionContainer();
  const int32_t axis = std::clamp(symmetry.symmetryAxis, 0, 2);
  double sum = 0.0;
  int64_t count = 0;
  for (int32_t v = 0, n = mesh.GetVertexCount(); v < n; ++v) {
    if (hot.GetVertexSelection(v) <= 0.0499f || symmetry.GetPartnerVertex(v) != v) continue;
    sum += mesh.GetBasePositions()[v][axis];
    ++count;
  }
  if (count == 0) return false;
  offset = static_cast<float>(sum / static_cast<double>(count));
  return true;
}

// The running engine's utility manager; null, with a warning, without one.
QTV_UtilityManager* RequireUtilityManager() {
  QTV_UtilityManager* utility = QTV_GetUtilityManager();
  if (!utility) QTV_OS::PrintWarning("%s", "Groups and folders are not available.");
  return utility;
}

// The trees new folders go into; null without their manager.
QTV_TopTreeGroup* ObjectTree() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  return objects ? objects->GetObjectTree() : nullptr;
}
QTV_TopTreeGroup* MorphTree() {
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  return morphs ? morphs->GetUnionTree() : nullptr;
}
QTV_TopTreeGroup* SelectionTree() {
  QTV_SelectionManager* selections = QTV_GetSelectionManager();
  return selections ? selections->GetPresetTree() : nullptr;
}

}  // namespace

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

bool GetValueAfterCheckboxChecked_OnOffLogic(wxCommandEvent& event, bool current) {
  QTV_TRACE("QTV::GUI::GetValueAfterCheckboxChecked_OnOffLogic", 1);
  QTV_Engine::RequestRedrawIfRunning();
  if (event.GetEventObject()) return event.GetInt() != 0;
  QTV_PostEvent(eEventUpdateInterface);
  return !current;
}

void GetValueAfterCheckboxChecked_OnOffLogic_B(wxCommandEvent& event, bool& value) {
  QTV_TRACE("QTV::GUI::GetValueAfterCheckboxChecked_OnOffLogic_B", 1);
  QTV_Engine::RequestRedrawIfRunning();
  if (event.GetEventObject()) {
    value = event.GetInt() != 0;
    return;
  }
  QTV_PostEvent(eEventUpdateInterface);
  value = !value;
}

namespace {
// The value the first object of a multi-object check-box action decided.
bool multiselectionValue = false;
}  // namespace

void ConsiderMultiselectedObjectCheckbox_OnOffLogic(wxCommandEvent& event, int32_t taken, bool& target) {
  QTV_TRACE("QTV::GUI::ConsiderMultiselectedObjectCheckbox_OnOffLogic", 1);
  QTV_Engine::RequestRedrawIfRunning();
  if (taken == 0) multiselectionValue = GetValueAfterCheckboxChecked_OnOffLogic(event, target);
  target = multiselectionValue;
}

void ArmHotkeyAssignmentForCommand(std::string label, std::string commandName, int32_t id, bool updateInterface) {
  QTV_HotkeyManagerInterface& hotkeys = QTV_HotkeyManagerInterface::Get();
  hotkeys.DisarmAssignment();
  if (commandName.empty()) return;
  const bool named = !label.empty();
  const char* prompt = QTV_UITextTable::GetText(named ? 1771 : 1773);
  const char* note = QTV_UITextTable::GetText(named ? 1772 : 1774);
  App* app = App::Get();
  if (!app || app->GetDoPromptforHotkeyAssignment()) {
    if (!QTV_OS::ConfirmOkCancel(prompt, label.c_str())) return;
    QTV_OS::PrintMessage(note, label.c_str());
  } else {
    QTV_OS::PrintWarning(note, label.c_str());
  }
  hotkeys.ArmAssignment(commandName.c_str(), id);
  if (updateInterface) UpdateInterface();
}

EventDispatch::EventDispatch() {
  QTV_TRACE("QTV::GUI::EventDispatch::EventDispatch", 1);
  using D = EventDispatch;
  struct Row {
    const char* name;
    void (D::*handler)(wxCommandEvent&);
  };
  // The actions that run today; the others join the table with their handlers.
  static const Row kActions[] = {
      {"DummyEvent", &D::DummyEvent},
      {"Import", &D::Import},
      {"ExitRequested", &D::ExitRequested},
      {"Undo", &D::Undo},
      {"Redo", &D::Redo},
      {"UndoNavigation", &D::UndoNavigation},
      {"RedoNavigation", &D::RedoNavigation},
      {"ToolCheckBoxChecked", &D::ToolCheckBoxChecked},
      {"ToolComboBoxSelected", &D::ToolComboBoxSelected},
      {"ToolButtonPressed", &D::ToolButtonPressed},
      {"SetCurrentTool", &D::SetCurrentTool},
      {"SetSelectionModeToVertex", &D::SetSelectionModeToVertex},
      {"SetSelectionModeToPolygon", &D::SetSelectionModeToPolygon},
      {"ApplySelectionPresets", &D::ApplySelectionPresets},
      {"SetExtraSoftBrushStrokes", &D::SetExtraSoftBrushStrokes},
      {"SetFadeByAngle", &D::SetFadeByAngle},
      // The brush control panel finds its two fade rows by name too.
      {"SetFadeFalloff", &D::SetFadeFalloff},
      {"SetFadeCutoff", &D::SetFadeCutoff},
      {"SetCullingMethod", &D::SetCullingMethod},
      {"SetCullingMethod_SmartCulling", &D::SetCullingMethod_SmartCulling},
      {"SetCullingMethod_PerVertex", &D::SetCullingMethod_PerVertex},
      {"SetCullingMethod_None", &D::SetCullingMethod_None},
      {"SetCullingMethod_PerPolygon", &D::SetCullingMethod_PerPolygon},
      {"SetCullingMethod_Backface", &D::SetCullingMethod_Backface},
      {"SetCullingMethod_PerPixel", &D::SetCullingMethod_PerPixel},
      {"SetCullingMethod_PerPixelHard", &D::SetCullingMethod_PerPixelHard},
      {"SetMirrorX", &D::SetMirrorX},
      {"SetMirrorY", &D::SetMirrorY},
      {"SetUseSymmetry", &D::SetUseSymmetry},
      {"SetFlipSymmetry", &D::SetFlipSymmetry},
      {"SymmetryAxisSelected", &D::SymmetryAxisSelected},
      {"SymmetryOffsetChanged", &D::SymmetryOffsetChanged},
      {"SymmetryPrecisionChanged", &D::SymmetryPrecisionChanged},
      {"SymmetryPreSmoothChecked", &D::SymmetryPreSmoothChecked},
      {"SymmetryEnabledChecked", &D::SymmetryEnabledChecked},
      {"GetSymmetryOffsetFromSelectionPressed", &D::GetSymmetryOffsetFromSelectionPressed},
      {"CreateNewGroup", &D::CreateNewGroup},
      {"AssignGroupToSelection", &D::AssignGroupToSelection},
      {"DeleteGroups", &D::DeleteGroups},
      {"CreateNewObjectFolder", &D::CreateNewObjectFolder},
      {"CreateNewMorphFolder", &D::CreateNewMorphFolder},
      {"CreateNewSelectionFolder", &D::CreateNewSelectionFolder},
      {"LiveSlashScreenMoreInfo", &D::LiveSlashScreenMoreInfo},
      {"SwapBrushColors", &D::SwapBrushColors},
      {"RefreshAllViewports", &D::RefreshAllViewports},
      {"ChangeViewportSetup", &D::ChangeViewportSetup},
      {"ChangeViewportSetup_FourViewportsB", &D::ChangeViewportSetup_FourViewportsB},
      {"ChangeViewportSetup_OneViewport", &D::ChangeViewportSetup_OneViewport},
      {"ChangeViewportSetup_TwoViewportsTall", &D::ChangeViewportSetup_TwoViewportsTall},
      {"ChangeViewportSetup_TwoViewportsWide", &D::ChangeViewportSetup_TwoViewportsWide},
      {"ChangeViewportSetup_ThreeViewports", &D::ChangeViewportSetup_ThreeViewports},
      {"ChangeViewportSetup_FourViewports", &D::ChangeViewportSetup_FourViewports},
      {"SetViewportHotSelection", &D::SetViewportHotSelection},
      {"SetViewportBrushTile", &D::SetViewportBrushTile},
      {"SetViewportResolutionVisualizer", &D::SetViewportResolutionVisualizer},
      {"SetViewportQuickRender", &D::SetViewportQuickRender},
      {"SetViewportDisplayTextureChannel", &D::SetViewportDisplayTextureChannel},
      {"SetViewportDisplayMode_LayerColors", &D::SetViewportDisplayMode_LayerColors},
      {"SetViewportDisplayMode_MaterialColors", &D::SetViewportDisplayMode_MaterialColors},
      {"SetViewportDisplayMode_SimpleGrey", &D::SetViewportDisplayMode_SimpleGrey},
      {"SetViewportDisplayMode_ConcaveShading", &D::SetViewportDisplayMode_ConcaveShading},
      {"FrameViewport", &D::FrameViewport},
      {"FrameViewport_All", &D::FrameViewport_All},
      {"FrameViewport_Selection", &D::FrameViewport_Selection},
      {"FrameViewport_Object", &D::FrameViewport_Object},
      {"FrameViewport_Project", &D::FrameViewport_Project},
      {"FrameViewport_Selection_All", &D::FrameViewport_Selection_All},
      {"FrameViewport_Object_All", &D::FrameViewport_Object_All},
      {"FrameViewport_Project_All", &D::FrameViewport_Project_All},
      {"CentreViewport", &D::CentreViewport},
      {"CentreViewport_All", &D::CentreViewport_All},
      {"CentreViewport_X", &D::CentreViewport_X},
      {"CentreViewport_Y", &D::CentreViewport_Y},
      {"CentreViewport_Z", &D::CentreViewport_Z},
      {"CentreViewport_X_All", &D::CentreViewport_X_All},
      {"CentreViewport_Y_All", &D::CentreViewport_Y_All},
      {"CentreViewport_Z_All", &D::CentreViewport_Z_All},
      {"ZeroViewport", &D::ZeroViewport},
      {"ZeroViewport_All", &D::ZeroViewport_All},
      {"ZeroViewport_X", &D::ZeroViewport_X},
      {"ZeroViewport_Y", &D::ZeroViewport_Y},
      {"ZeroViewport_Z", &D::ZeroViewport_Z},
      {"ZeroViewport_X_All", &D::ZeroViewport_X_All},
      {"ZeroViewport_Y_All", &D::ZeroViewport_Y_All},
      {"ZeroViewport_Z_All", &D::ZeroViewport_Z_All},
      {"SetViewportShadingOption", &D::SetViewportShadingOption},
      {"SetViewportShadingOption_Smooth", &D::SetViewportShadingOption_Smooth},
      {"SetViewportShadingOption_WireFrameOverlay", &D::SetViewportShadingOption_WireFrameOverlay},
      {"SetViewportShadingOption_VertexOverlay", &D::SetViewportShadingOption_VertexOverlay},
      {"SetViewportShadingOption_UseLighting", &D::SetViewportShadingOption_UseLighting},
      {"SetViewportShadingOption_Filter", &D::SetViewportShadingOption_Filter},
      {"CopyViewport", &D::CopyViewport},
      {"PasteViewport", &D::PasteViewport},
      {"CopyAllViewports", &D::CopyAllViewports},
      {"PasteAllViewports", &D::PasteAllViewports},
      {"ChangeBackgroundColor1", &D::ChangeBackgroundColor1},
      {"ChangeBackgroundColor2", &D::ChangeBackgroundColor2},
      {"ChangeBothBackgroundColors", &D::ChangeBothBackgroundColors},
      {"RevertBackgroundColors", &D::RevertBackgroundColors},
      {"ChangeWireframeColor", &D::ChangeWireframeColor},
      {"SetShowOrigin", &D::SetShowOrigin},
  };
  for (const Row& row : kActions) Register(row.name, row.handler);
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

void EventDispatch::RunVariant(wxCommandEvent& event, int32_t value, void (EventDispatch::*generic)(wxCommandEvent&)) {
  event.SetId(value);
  (this->*generic)(event);
}

bool EventDispatch::RunActionByName(const char* name, int32_t value) {
  const EventCommand* record = FindAction(name);
  if (!record) return false;
  RunEventCommand(*record, value == -1 ? record->id : value);
  return true;
}

// ---- Actions ----

// An action that is one operation of a manager, then the named interface
// refresh (NoRefresh for none); nothing but the refresh without the manager.
#define QTV_MANAGER_ACTION(name, getter, call, refresh) \
  void EventDispatch::name(wxCommandEvent& event) {     \
    QTV_ACTION(name);                                    \
    if (auto* manager = getter()) manager->call();       \
    refresh();                                           \
  }

void EventDispatch::DummyEvent(wxCommandEvent& event) { QTV_ACTION(DummyEvent); }

// Project, file and application

void EventDispatch::Import(wxCommandEvent& event) {
  QTV_ACTION(Import);
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  if (!io.ImportDialog()) return;
  // The import window's option pages come with their kinds; until then the
  // chosen file is imported with the default options.
  io.ImportFileByKind(io.GetPendingImportPath().c_str());
}

void EventDispatch::ExitRequested(wxCommandEvent& event) {
  QTV_ACTION(ExitRequested);
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ExitRequested();
}

// Undo and redo

QTV_MANAGER_ACTION(Undo, QTV_UndoManager::GetInstance, Undo, UpdateInterface)

QTV_MANAGER_ACTION(Redo, QTV_UndoManager::GetInstance, Redo, UpdateInterface)

QTV_MANAGER_ACTION(UndoNavigation, QTV_GetNavigationManager, UndoNavigation, UpdateInterface)

QTV_MANAGER_ACTION(RedoNavigation, QTV_GetNavigationManager, RedoNavigation, UpdateInterface)

// Tools

void EventDispatch::SetCurrentTool(wxCommandEvent& event) {
  QTV_ACTION(SetCurrentTool);
  auto* tool = EventObject<QTV_Tool>(event);
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (!tool || !tools) return;
  tools->SetCurrentTool(tool->toolList, tool);
  const int32_t menu = SecondaryMenuOfToolList(*tools, tool->toolList);
  App* app = App::Get();
  if (!app) return;
  app->FreezeAllWindows();
  app->SetActionPanelMode(1);
  if (menu != 0 && app->GetMenuFrame()) app->GetMenuFrame()->SetSecondaryMenu(menu);
}

// Viewport layout

void EventDispatch::ChangeViewportSetup(wxCommandEvent& event) {
  QTV_ACTION(ChangeViewportSetup);
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->SetViewportSetup(GetEventQTVID(event));
}

// The layout variants pass their layout on directly.
#define QTV_LAYOUT_ACTION(name, layout)                                                          \
  void EventDispatch::name(wxCommandEvent& event) {                                             \
    QTV_ACTION(name);                                                                            \
    if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->SetViewportSetup(layout); \
  }
QTV_LAYOUT_ACTION(ChangeViewportSetup_OneViewport, 0)
QTV_LAYOUT_ACTION(ChangeViewportSetup_TwoViewportsTall, 1)
QTV_LAYOUT_ACTION(ChangeViewportSetup_TwoViewportsWide, 2)
QTV_LAYOUT_ACTION(ChangeViewportSetup_ThreeViewports, 3)
QTV_LAYOUT_ACTION(ChangeViewportSetup_FourViewports, 4)
QTV_LAYOUT_ACTION(ChangeViewportSetup_FourViewportsB, 5)
#undef QTV_LAYOUT_ACTION

// Display modes of the current viewport

#define QTV_DISPLAY_MODE_ACTION(name, mode)                                     \
  void EventDispatch::name(wxCommandEvent& event) {                            \
    QTV_ACTION(name);                                                           \
    if (QTV_ViewportManager* viewports = QTV_GetViewportManager())              \
      viewports->SetViewportDisplayMode(viewports->GetCurrentViewport(), mode); \
    UpdatePanels();                                                             \
  }
QTV_DISPLAY_MODE_ACTION(SetViewportDisplayMode_LayerColors, 1)
QTV_DISPLAY_MODE_ACTION(SetViewportDisplayMode_MaterialColors, 2)
QTV_DISPLAY_MODE_ACTION(SetViewportDisplayMode_SimpleGrey, 4)
QTV_DISPLAY_MODE_ACTION(SetViewportDisplayMode_ConcaveShading, 5)
#undef QTV_DISPLAY_MODE_ACTION

void EventDispatch::SetViewportDisplayTextureChannel(wxCommandEvent& event) {
  QTV_ACTION(SetViewportDisplayTextureChannel);
  const char* channel = QTV_GetNameForId(GetEventQTVID(event));
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!channel || !viewports) return;
  viewports->SetViewportDisplayTextureChannel(viewports->GetCurrentViewport(), channel);
  UpdatePanels();
}

// Special views: each toggles its mode; the report reads the effective mode afterwards.

void EventDispatch::SetViewportHotSelection(wxCommandEvent& event) {
  QTV_ACTION(SetViewportHotSelection);
  if (!QTV_GetViewportManager()) return;
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ShowOptionSwitchedMessage(ToggleSpecialView(1), Text(1465));
  UpdateInterface();
}

void EventDispatch::SetViewportQuickRender(wxCommandEvent& event) {
  QTV_ACTION(SetViewportQuickRender);
  if (!QTV_GetViewportManager()) return;
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ShowOptionSwitchedMessage(ToggleSpecialView(3), Text(1657));
  UpdatePanels();
}

void EventDispatch::SetViewportResolutionVisualizer(wxCommandEvent& event) {
  QTV_ACTION(SetViewportResolutionVisualizer);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  QTV_OS::PrintMessageNoRepeat("%s - %s", Text(1717), OnOffText(ToggleSpecialView(4)));
  viewports->OnAllViewportsChanged();
  UpdatePanels();
}

void EventDispatch::SetViewportBrushTile(wxCommandEvent& event) {
  QTV_ACTION(SetViewportBrushTile);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  if (QTV_BrushTileManagerInterface::Get().GetBrushImage()) {
    QTV_OS::PrintMessageNoRepeat("%s - %s", Text(1481), OnOffText(ToggleSpecialView(2)));
    viewports->OnAllViewportsChanged();
  } else {
    QTV_OS::PrintWarningNoRepeat(Text(1483), Text(1481));
    viewports->SetSpecialDisplayMode(0);
  }
  UpdatePanels();
}

// Shading options of the current viewport: every bit of the value is set or cleared together.

void EventDispatch::SetViewportShadingOption(wxCommandEvent& event) {
  QTV_ACTION(SetViewportShadingOption);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  QTV_Viewport* viewport = CurrentViewport();
  if (!viewport) return;
  const auto flag = static_cast<uint32_t>(GetEventQTVID(event));
  const bool on = GetValueAfterCheckboxChecked_OnOffLogic(event, (viewport->GetShadingFlags() & flag) != 0);
  on ? viewport->SetShadingFlags(flag) : viewport->ClearShadingFlags(flag);
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->CalculateBounds();
  viewports->OnViewportChanged(viewport);
  UpdatePanels();
}

void EventDispatch::SetViewportShadingOption_Smooth(wxCommandEvent& event) {
  RunVariant(event, 64, &EventDispatch::SetViewportShadingOption);
}
void EventDispatch::SetViewportShadingOption_Filter(wxCommandEvent& event) {
  RunVariant(event, 128, &EventDispatch::SetViewportShadingOption);
}
void EventDispatch::SetViewportShadingOption_WireFrameOverlay(wxCommandEvent& event) {
  RunVariant(event, 256, &EventDispatch::SetViewportShadingOption);
}
void EventDispatch::SetViewportShadingOption_VertexOverlay(wxCommandEvent& event) {
  RunVariant(event, 512, &EventDispatch::SetViewportShadingOption);
}
void EventDispatch::SetViewportShadingOption_UseLighting(wxCommandEvent& event) {
  RunVariant(event, 1024, &EventDispatch::SetViewportShadingOption);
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

#define QTV_VARIANT_ACTION(name, value, generic) \
  void EventDispatch::name(wxCommandEvent& event) { RunVariant(event, value, &EventDispatch::generic); }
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

// Camera clipboard, colours and the axis marker: the managers report and redraw.

QTV_MANAGER_ACTION(CopyViewport, QTV_GetNavigationManager, CopyViewportCamera, NoRefresh)
QTV_MANAGER_ACTION(PasteViewport, QTV_GetNavigationManager, PasteViewportCamera, NoRefresh)
QTV_MANAGER_ACTION(CopyAllViewports, QTV_GetNavigationManager, CopyAllViewportCameras, NoRefresh)
QTV_MANAGER_ACTION(PasteAllViewports, QTV_GetNavigationManager, PasteAllViewportCameras, NoRefresh)
QTV_MANAGER_ACTION(ChangeBackgroundColor1, QTV_GetViewportManager, ChangeBackgroundColor1, NoRefresh)
QTV_MANAGER_ACTION(ChangeBackgroundColor2, QTV_GetViewportManager, ChangeBackgroundColor2, NoRefresh)
QTV_MANAGER_ACTION(ChangeBothBackgroundColors, QTV_GetViewportManager, ChangeBothBackgroundColors, NoRefresh)
QTV_MANAGER_ACTION(RevertBackgroundColors, QTV_GetViewportManager, RevertBackgroundColors, NoRefresh)
QTV_MANAGER_ACTION(ChangeWireframeColor, QTV_GetViewportManager, ChangeWireframeColor, NoRefresh)

void EventDispatch::SetShowOrigin(wxCommandEvent& event) {
  QTV_ACTION(SetShowOrigin);
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, ShowOrigin);
  AllViewportsChanged();
}

// Every viewport is drawn again from scratch on the next pass of the queue.
void EventDispatch::RefreshAllViewports(wxCommandEvent& event) {
  QTV_ACTION(RefreshAllViewports);
  QTV_PostEvent(eEventRefreshEverything);
  QTV_Engine::RequestRedrawIfRunning();
  UpdateInterface();
}

// The splash screen's button: only a web address goes to the browser.
void EventDispatch::LiveSlashScreenMoreInfo(wxCommandEvent& event) {
  QTV_ACTION(LiveSlashScreenMoreInfo);
  OpenSplashMoreInfoAddress();
}

// Rows of the current tool; a row of another kind is ignored.

void EventDispatch::ToolFloatChanged(wxCommandEvent& event) {
  QTV_ACTION(ToolFloatChanged);
  float value = 0.0f;
  if (!GetEventFloat(event, value)) return;
  QTV_Parameter* row = FindEventRow(event);
  if (!row) return;
  if (!row->SetFloatFromDisplay(value)) return;
  if (row->owner) row->owner->OnParameterChanged(row);
  if (row->redrawViewports) QTV_PostEvent(eEventAllViewportsChanged);
  if (row->refreshBrushOutline) QTV_BrushShapeManagerInterface::Get().InvalidateBrushOverlay();
  if (row->refreshInterface) UpdatePanels();
}

void EventDispatch::ToolCheckBoxChecked(wxCommandEvent& event) {
  QTV_ACTION(ToolCheckBoxChecked);
  QTV_Parameter* row = FindEventRow(event);
  if (!row) return;
  bool* flag = row->GetBoolValue();
  if (!flag) return;
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, *flag);
  if (row->owner) row->owner->OnParameterChanged(row);
  if (row->redrawViewports) QTV_PostEvent(eEventAllViewportsChanged);
  UpdatePanels();
}

// The chosen index goes to the row's callback (request "set"); an index
// outside the row's list is refused.
void EventDispatch::ToolComboBoxSelected(wxCommandEvent& event) {
  QTV_ACTION(ToolComboBoxSelected);
  QTV_Parameter* row = EventObject<QTV_Parameter>(event);
  if (!row || !row->SetChoiceIndex(event.GetInt())) return;
  if (row->owner) row->owner->OnParameterChanged(row);
  if (row->refreshInterface) UpdatePanels();
}

// The row's callback runs on the next pass of the engine queue, with the row
// as the event's object and the row's number as its id.
void EventDispatch::ToolButtonPressed(wxCommandEvent& event) {
  QTV_ACTION(ToolButtonPressed);
  QTV_Parameter* row = FindEventRow(event);
  if (!row) return;
  const bool button = row->kind == QTV_PARAMETER_BUTTON || row->kind == QTV_PARAMETER_BUTTON_GROUP;
  if (!button || !row->callback) return;
  auto* press = new QTVEvent();
  press->InitWithCallback(row->callback, static_cast<int32_t>(row->GetID()), row->userValue);
  QTV_PostEventObject(press);
  if (row->redrawViewports) QTV_PostEvent(eEventAllViewportsChanged);
  if (row->refreshInterface) UpdatePanels();
}

// Stroke options and brush colours

void EventDispatch::SetExtraSoftBrushStrokes(wxCommandEvent& event) {
  QTV_ACTION(SetExtraSoftBrushStrokes);
  SetToolSwitch(event, &QTV_ToolManager::ExtraSoftBrushStrokes);
}

void EventDispatch::SetMirrorX(wxCommandEvent& event) {
  QTV_ACTION(SetMirrorX);
  SetToolSwitch(event, &QTV_ToolManager::MirrorX);
  AllViewportsChanged();
}

// No trace scope of its own: the on/off logic requests the redraw.
void EventDispatch::SetMirrorY(wxCommandEvent& event) {
  SetToolSwitch(event, &QTV_ToolManager::MirrorY);
  AllViewportsChanged();
}

// Refused by the tool manager while a paint stroke is applied.
void EventDispatch::SwapBrushColors(wxCommandEvent& event) {
  QTV_ACTION(SwapBrushColors);
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->SwapBrushColors();
  UpdateInterface();
}

// Fade by angle: the brush weights of every object follow each change.

void EventDispatch::SetFadeByAngle(wxCommandEvent& event) {
  QTV_ACTION(SetFadeByAngle);
  QTV_FadeByAngleManager& fade = QTV_FadeByAngleManager::Get();
  fade.SetEnabled(GetValueAfterCheckboxChecked_OnOffLogic(event, fade.enabled));
  QTV_VertexWeightManagerInterface::Get().InvalidateAll();
  UpdatePanels();
}

void EventDispatch::SetFadeFalloff(wxCommandEvent& event) {
  QTV_ACTION(SetFadeFalloff);
  SetFadePercent(event, &QTV_FadeByAngleManager::SetFalloff);
}

void EventDispatch::SetFadeCutoff(wxCommandEvent& event) {
  QTV_ACTION(SetFadeCutoff);
  SetFadePercent(event, &QTV_FadeByAngleManager::SetCutoff);
}

// Hidden-surface removal

void EventDispatch::SetCullingMethod(wxCommandEvent& event) {
  QTV_ACTION(SetCullingMethod);
  QTV_CullingManager::Get().SetMethod(GetEventQTVID(event));
  UpdatePanels();
}

QTV_VARIANT_ACTION(SetCullingMethod_None, QTV_CULL_NONE, SetCullingMethod)
QTV_VARIANT_ACTION(SetCullingMethod_Backface, QTV_CULL_BACKFACE, SetCullingMethod)
QTV_VARIANT_ACTION(SetCullingMethod_SmartCulling, QTV_CULL_SMART, SetCullingMethod)
QTV_VARIANT_ACTION(SetCullingMethod_PerVertex, QTV_CULL_PER_VERTEX, SetCullingMethod)
QTV_VARIANT_ACTION(SetCullingMethod_PerPolygon, QTV_CULL_PER_POLYGON, SetCullingMethod)
QTV_VARIANT_ACTION(SetCullingMethod_PerPixel, QTV_CULL_PER_PIXEL, SetCullingMethod)
#undef QTV_VARIANT_ACTION

// A preset name only: the menu item is accepted and changes nothing.
void EventDispatch::SetCullingMethod_PerPixelHard(wxCommandEvent& event) { QTV_ACTION(SetCullingMethod_PerPixelHard); }

// Symmetry switches: the mirror partners of every mesh follow at once.

void EventDispatch::SetUseSymmetry(wxCommandEvent& event) {
  QTV_ACTION(SetUseSymmetry);
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, symmetry.UseSymmetry);
  QTV_OS::PrintMessageNoRepeat("%s", Text(symmetry.UseSymmetry ? 399 : 400));
  symmetry.OnSymmetrySettingsChanged(true);
  if (symmetry.UseSymmetry) symmetry.ReportAsymmetricVertices();
  UpdatePanels();
}

void EventDispatch::SetFlipSymmetry(wxCommandEvent& event) {
  QTV_ACTION(SetFlipSymmetry);
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  GetValueAfterCheckboxChecked_OnOffLogic_B(event, symmetry.FlipSymmetry);
  symmetry.OnSymmetrySettingsChanged(false);
  UpdatePanels();
}

// Symmetry settings of the highlighted objects: each changed mesh gets its
// partners calculated again, then every mesh follows the settings.

// The list index is the axis (0 x, 1 y, 2 z); only a mesh whose axis changes
// is invalidated. Another index is no axis and changes nothing.
void EventDispatch::SymmetryAxisSelected(wxCommandEvent& event) {
  QTV_ACTION(SymmetryAxisSelected);
  const int32_t axis = event.GetInt();
  if (axis < 0 || axis > 2) return;
  ChangeMeshSymmetry([axis](QTV_MeshSymmetryContainer& settings) {
    if (settings.symmetryAxis == axis) return false;
    settings.symmetryAxis = axis;
    return true;
  });
  QTV_PostEvent(eEventAllViewportsChanged);
}

// The float rows change nothing without a value (a menu item or a hotkey).
void EventDispatch::SymmetryOffsetChanged(wxCommandEvent& event) {
  QTV_ACTION(SymmetryOffsetChanged);
  SetMeshSymmetryFloat(event, &QTV_MeshSymmetryContainer::symmetryOffset);
}

void EventDispatch::SymmetryPrecisionChanged(wxCommandEvent& event) {
  QTV_ACTION(SymmetryPrecisionChanged);
  SetMeshSymmetryFloat(event, &QTV_MeshSymmetryContainer::symmetryPrecision);
}

// The box's state, read directly: run by name the payload is 0 (off).
void EventDispatch::SymmetryPreSmoothChecked(wxCommandEvent& event) {
  QTV_ACTION(SymmetryPreSmoothChecked);
  const bool on = event.GetInt() != 0;
  ChangeMeshSymmetry([on](QTV_MeshSymmetryContainer& settings) {
    settings.symmetryPreSmooth = on;
    return true;
  });
  PostSymmetryPanelRefresh();
}

// The first highlighted object decides the state; the others take it.
void EventDispatch::SymmetryEnabledChecked(wxCommandEvent& event) {
  QTV_ACTION(SymmetryEnabledChecked);
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  ForEachHighlightedObject([&](int32_t taken, QTV_Object& object) {
    ConsiderMultiselectedObjectCheckbox_OnOffLogic(event, taken, object.SymmetryEnabled);
    if (QTV_Mesh* mesh = object.GetMesh()) symmetry.InvalidateSymmetry(mesh);
  });
  symmetry.OnSymmetrySettingsChanged(false);
  PostSymmetryPanelRefresh();
}

// An object without a selected vertex on its mirror plane keeps its offset
// and is named in a warning; the others are still measured.
void EventDispatch::GetSymmetryOffsetFromSelectionPressed(wxCommandEvent& event) {
  QTV_ACTION(GetSymmetryOffsetFromSelectionPressed);
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  ForEachHighlightedObject([&](int32_t, QTV_Object& object) {
    QTV_Mesh* mesh = object.GetMesh();
    if (!mesh) return;
    float offset = 0.0f;
    if (!MeasureSymmetryOffset(*mesh, offset)) {
      QTV_OS::PrintWarningNoRepeat(Text(755), object.GetName().c_str());
      return;
    }
    mesh->GetSymmetryContainer().symmetryOffset = offset;
    QTV_OS::PrintMessageNoRepeat("%s - %s - %.8f", object.GetName().c_str(), Text(750), offset);
    symmetry.InvalidateSymmetry(mesh);
  });
  symmetry.OnSymmetrySettingsChanged(false);
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventUpdateInterface);
}

// Polygon groups and folders: the utility manager asks, records the undo
// steps and reports; the interface follows. Without the manager the action
// is refused.

#define QTV_UTILITY_ACTION(name, call)                                 \
  void EventDispatch::name(wxCommandEvent& event) {                    \
    QTV_ACTION(name);                                                   \
    QTV_UtilityManager* utility = RequireUtilityManager();              \
    if (!utility) return;                                               \
    call;                                                               \
    UpdateInterface();                                                  \
  }
QTV_UTILITY_ACTION(CreateNewGroup, utility->CreateNewGroup(nullptr))
QTV_UTILITY_ACTION(AssignGroupToSelection, utility->AssignGroupToSelection())
QTV_UTILITY_ACTION(DeleteGroups, utility->DeleteGroups())
QTV_UTILITY_ACTION(CreateNewObjectFolder, utility->CreateNewFolder(ObjectTree()))
QTV_UTILITY_ACTION(CreateNewMorphFolder, utility->CreateNewFolder(MorphTree()))
QTV_UTILITY_ACTION(CreateNewSelectionFolder, utility->CreateNewFolder(SelectionTree()))
#undef QTV_UTILITY_ACTION

// Selections: the selection manager reports, records the undo step and shows the result.

QTV_MANAGER_ACTION(SetSelectionModeToVertex, QTV_GetSelectionManager, SetSelectionModeToVertex, UpdatePanels)
QTV_MANAGER_ACTION(SetSelectionModeToPolygon, QTV_GetSelectionManager, SetSelectionModeToPolygon, UpdatePanels)
QTV_MANAGER_ACTION(ApplySelectionPresets, QTV_GetSelectionManager, ApplySelectionPresets, UpdateInterface)
#undef QTV_MANAGER_ACTION

}  // namespace QTV::GUI
