// Tool selection, the rows of the current tool's interface, tool and
// brush-tile presets, and the brush adjustment modes.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/weakref.h>

#include "actions/QTV_ActionsInternal.h"
#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "app/QTV_MenuFrame.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "presets/QTV_PresetManager.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

// The tool row the event names; null, with the tool page rebuilt, when the
// row is gone (the tool's rows were rebuilt since the control was made).
QTV_Parameter* FindEventRow(const wxCommandEvent& event) {
  QTV_Parameter* row = EventObject<QTV_Parameter>(event);
  if (!row) QTV_PostEvent(eEventRebuildToolPage);
  return row;
}

// The page whose row was pressed last.
wxWeakRef<wxWindow>& PressedPage() {
  static wxWeakRef<wxWindow> page;
  return page;
}

// The X server's time when the last row's work ended (0 before any).
guint32& WorkEndTime() {
  static guint32 time = 0;
  return time;
}

// Posted after the row's work, so it runs once the work is done (or was
// refused): the X server's time of it is kept. The work runs on this thread,
// so the clicks made on the page meanwhile are delivered only now; their
// time, before it, tells them apart (ToolButtonPressed). The buttons keep
// their look throughout.
bool NoteWorkEnd(QTVEvent&) {
  wxWindow* page = PressedPage();
  GdkWindow* clock = page && page->GetHandle() ? gtk_widget_get_window(page->GetHandle()) : nullptr;
  if (clock && GDK_IS_X11_WINDOW(clock)) WorkEndTime() = gdk_x11_get_server_time(clock);
  return true;
}

// Whether the input being delivered now was made before the last row's work
// ended: the toolkit held it until the work was done. (A press made by the
// program itself carries no time.)
bool MadeWhileAWorkRan() {
  const guint32 made = gtk_get_current_event_time();
  const guint32 ended = WorkEndTime();
  return made != GDK_CURRENT_TIME && ended != 0 && static_cast<int32_t>(made - ended) < 0;
}

// The secondary menu of the menu frame that each tool list opens, in the
// order the lists are tested; 0 for a tool in none of them.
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

// The running preset manager, or null.
QTV_PresetManager* Presets() { return QTV_PresetManager::GetActive(); }

}  // namespace

// ---- The current tool ----

// The tool the event's engine id names becomes current; the menu frame shows
// the tool's options and the page of its list.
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

void EventDispatch::SetCurrentToolToPrevious(wxCommandEvent& event) {
  QTV_ACTION(SetCurrentToolToPrevious);
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->UsePreviousTool();
  UpdateInterface();
}

// Back to the previous tool when the set-up tool is current; without a
// brush image the tool manager warns. Greyed while no library makes the tool.
void EventDispatch::SetToolToBrushTileSetup(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(SetToolToBrushTileSetup);
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->SetToolToBrushTileSetup();
}

// ---- Rows of the current tool; a row of another kind is ignored ----

void EventDispatch::ToolFloatChanged(wxCommandEvent& event) {
  QTV_ACTION(ToolFloatChanged);
  float value = 0.0f;
  if (!GetEventFloat(event, value)) return;
  QTV_Parameter* row = FindEventRow(event);
  if (!row) return;
  if (!row->SetFloatFromDisplay(value)) return;
  if (row->owner) row->owner->OnParameterChanged(row);
  if (row->redrawViewports) QTV_PostEvent(eEventAllViewportsChanged);
  if (row->reshapeObjects) QTV_PostEvent(eEventAllShapesChanged);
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
  if (!row || row->kind != QTV_PARAMETER_CHOICE || !row->SetChoiceIndex(event.GetInt())) return;
  if (row->owner) row->owner->OnParameterChanged(row);
  if (row->refreshInterface) UpdatePanels();
}

// The row's callback runs on the next pass of the engine queue, with the row
// as the event's object and the row's number as its id. A click made on the
// page while a row's work ran is not started (the message line says so).
void EventDispatch::ToolButtonPressed(wxCommandEvent& event) {
  QTV_ACTION(ToolButtonPressed);
  QTV_Parameter* row = FindEventRow(event);
  if (!row) return;
  const bool button = row->kind == QTV_PARAMETER_BUTTON || row->kind == QTV_PARAMETER_BUTTON_GROUP;
  if (!button || !row->callback) return;
  if (MadeWhileAWorkRan()) {
    QTV_OS::PrintMessage("Still working: \"%s\" was not started", row->GetName().c_str());
    return;
  }
  auto* pressed = wxDynamicCast(event.GetEventObject(), wxWindow);
  PressedPage() = pressed ? pressed->GetParent() : nullptr;
  auto* press = new QTVEvent();
  press->InitWithCallback(row->callback, static_cast<int32_t>(row->GetID()), row->userValue);
  QTV_PostEventObject(press);
  auto* ended = new QTVEvent();
  ended->InitWithCallback(&NoteWorkEnd, 0, 0);
  QTV_PostEventObject(ended);
  if (row->redrawViewports) QTV_PostEvent(eEventAllViewportsChanged);
  if (row->refreshInterface) UpdatePanels();
}

// ---- Presets: the preset manager asks, names and reports ----

QTV_MANAGER_ACTION(CreateToolPreset, Presets, CreateToolPreset, UpdateInterface)
QTV_MANAGER_ACTION(DeleteToolPreset, Presets, DeleteToolPreset, UpdateInterface)
QTV_MANAGER_ACTION(UseToolPreset, Presets, UseToolPreset, NoRefresh)
QTV_MANAGER_ACTION(CreateBrushTilePreset, Presets, CreateBrushTilePreset, UpdateInterface)
QTV_MANAGER_ACTION(DeleteBrushTilePreset, Presets, DeleteBrushTilePreset, UpdateInterface)
QTV_MANAGER_ACTION(UseBrushTilePreset, Presets, UseBrushTilePreset, UpdateInterface)

// ---- Brush adjustment: a drag in a viewport changes one brush setting ----

void EventDispatch::SetBrushAdjustmentMode(wxCommandEvent& event) {
  QTV_ACTION(SetBrushAdjustmentMode);
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->SetBrushAdjustmentMode(GetEventQTVID(event));
  HideMenuFrame(event);
}

QTV_VARIANT_ACTION(SetBrushAdjustmentMode_None, 0, SetBrushAdjustmentMode)
QTV_VARIANT_ACTION(SetBrushAdjustmentMode_Size, 1, SetBrushAdjustmentMode)
QTV_VARIANT_ACTION(SetBrushAdjustmentMode_Strength, 2, SetBrushAdjustmentMode)
QTV_VARIANT_ACTION(SetBrushAdjustmentMode_Hardness, 3, SetBrushAdjustmentMode)
QTV_VARIANT_ACTION(SetBrushAdjustmentMode_Angle, 4, SetBrushAdjustmentMode)
QTV_VARIANT_ACTION(SetBrushAdjustmentMode_Density, 5, SetBrushAdjustmentMode)

}  // namespace QTV::GUI
