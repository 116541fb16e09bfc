/*
 * Fills the dialog and brush-control panels with rows, and moves the panels the user drags. OK and
 * Cancel lead back to methods of the panel, while the brush settings carry command records copied
 * by name from the application's action table. A drag is a sequence: the press records the mouse
 * and window positions and captures the mouse, each motion computes the new place from those
 * records, and the release ends the capture. The drag bar extends the press and the release of
 * that sequence.
 */
#include "widgets/QTV_DialogPanels.h"

#include <wx/utils.h>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "frame/QTV_MainWindow.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "selections/QTV_SelectionBrush.h"
#include "selections/QTV_SelectionBrushes_v4.h"
#include "texts/QTV_UITextTable.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_FloatSpinCtrl.h"

namespace QTV::GUI {

namespace {

// hi when v is above it, else at least lo: hi wins when the limits cross.
int ClampToLimits(int value, int lo, int hi) {
  // The upper test comes first: with lo 100 and hi 60, a value of 80 gives 60.
  if (value > hi) return hi;
  return value < lo ? lo : value;
}

// The application's record of a named action; an empty record (an inert
// control) while the action is not in the table.
EventCommand NamedAction(const char* name) {
  App* app = App::Get();
  EventDispatch* dispatch = app ? app->GetEventDispatch() : nullptr;
  const EventCommand* found = dispatch && dispatch->IsActionAvailable(name) ? dispatch->FindAction(name) : nullptr;
  EventCommand command = found ? *found : EventCommand{};
  // Only the copy loses its id; the record in the table stays as it is.
  command.id = -1;
  return command;
}

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

}  // namespace

// ---- Dialog panel ----

void DialogPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  // Both hooks are empty in this class, so without overrides the button pair directly follows the
  // base rows.
  AddTypeChooser();
  AddOptionRows();
  AddOkCancelRow();
}

void DialogPanel::AddOkCancelRow() {
  AddSeparatorLine(this, nullptr, true);
  const EventCommand cancel = MakeEventCommand("CanceledClicked", this, &DialogPanel::CanceledClicked, -1);
  const EventCommand ok = MakeEventCommand("OkClicked", this, &DialogPanel::OkClicked, -1);
  AddButtonPair(this, "OK", "", "Cancel", "", ok, cancel);
}

// The result of OnOK is dropped, so an override must deal with a failed operation itself.
void DialogPanel::OkClicked(wxCommandEvent&) { OnOK(); }
void DialogPanel::CanceledClicked(wxCommandEvent&) { OnCancel(); }

// ---- Draggable panel ----

DraggablePanel::DraggablePanel(wxWindow* parent) : PanelBase(parent) {
  SetWindowStyleFlag(GetWindowStyleFlag() | wxBORDER_RAISED);
  // Through the virtual slots, so that subclasses' overrides run.
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) { OnLeftDown(event); });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) { OnLeftUp(event); });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { OnMotion(event); });
}

void DraggablePanel::OnLeftDown(wxMouseEvent&) {
  // Screen coordinates, because the panel moves under the mouse and positions relative to it would
  // shift during the drag.
  pressPoint_ = wxGetMousePosition();
  if (moveFrame) {
    wxWindow* grandparent = GetParent() ? GetParent()->GetParent() : nullptr;
    if (grandparent) {
      startPosition_ = grandparent->GetPosition();
      startSize_ = grandparent->GetSize();
    }
  } else {
    startPosition_ = GetPosition();
  }
  if (!HasCapture()) CaptureMouse();
}

void DraggablePanel::OnLeftUp(wxMouseEvent&) {
  // The release can arrive without a press on this panel, and the toolkit does not allow releasing
  // a capture that is not held.
  if (HasCapture()) ReleaseMouse();
}

void DraggablePanel::OnMotion(wxMouseEvent& event) {
  SetCursor(wxCursor(dragVertical && !dragHorizontal ? wxCURSOR_SIZENS : wxCURSOR_SIZEWE));
  // Dragging() is true for any held button; the capture limits this to a drag that began with a
  // left press here.
  if (!event.Dragging() || !HasCapture()) return;

  const wxPoint mouse = wxGetMousePosition();
  const int x = startPosition_.x + mouse.x - pressPoint_.x;
  // Measured from the start of the drag, so steps do not add up: start 300, press at 500 and mouse
  // now at 460 give 260.
  const int y = startPosition_.y + mouse.y - pressPoint_.y;
  const wxSize own = GetSize();

  if (moveFrame) {
    wxWindow* grandparent = GetParent() ? GetParent()->GetParent() : nullptr;
    if (!grandparent) return;
    // The outermost window: a bar on a floating holder is limited by the
    // holder's owner, not by the holder that it moves.
    wxWindow* top = this;
    while (top->GetParent()) top = top->GetParent();
    const wxPoint origin = top->ClientToScreen(wxPoint(0, 0));
    const wxSize client = top->GetClientSize();
    // The limits are screen positions of the top-level window's client area;
    // the grandparent's position is in its own parent's client coordinates.
    wxWindow* holder = grandparent->IsTopLevel() ? nullptr : grandparent->GetParent();
    const int offset = holder ? holder->ClientToScreen(wxPoint(0, 0)).y : 0;
    // With origin 50, client height 800, both limits 100 and own height 6, the screen range is 150
    // to 744. At offset 80, a y of 40 becomes 120, is raised to 150 and returns as 70.
    const int newY =
        ClampToLimits(y + offset, origin.y + topLimit, origin.y + client.y - bottomLimit - own.y) - offset;
    grandparent->Move(startPosition_.x, newY);
    // The height takes up what the top edge moved: from y 300 and height 200, a new y of 260 gives
    // height 240, and the bottom stays at 500.
    grandparent->SetSize(startSize_.x, startSize_.y + startPosition_.y - newY);
    return;
  }

  wxWindow* parent = GetParent();
  if (!parent) return;
  const wxSize client = parent->GetClientSize();
  // An axis that is switched off is set to its limit, not left where the panel stands.
  const int newX = dragHorizontal ? ClampToLimits(x, leftLimit, client.x - rightLimit - own.x) : leftLimit;
  const int newY = dragVertical ? ClampToLimits(y, topLimit, client.y - bottomLimit - own.y) : topLimit;
  Move(newX, newY);
}

void DraggablePanel::FollowParentResize() {
  wxWindow* parent = GetParent();
  if (!parent) return;
  const wxSize client = parent->GetClientSize();
  const wxPoint position = GetPosition();
  int y = position.y;
  // The first call has no earlier size and skips this shift.
  if (keepTop == 0 && lastParentSize_.y != 0 && lastParentSize_.y != client.y) y = y - lastParentSize_.y + client.y;
  // Unlike a drag, the panel's own height is not kept clear of the bottom limit.
  y = ClampToLimits(y, topLimit, client.y - bottomLimit);
  if (y != position.y) Move(position.x, y);
  // Stored even after clamping, so a limit can change the distance kept: with limits of 100, y 150
  // in a height of 600 becomes 100 at 500, then 200 back at 600.
  lastParentSize_ = client;
}

// ---- Drag bar ----

DragBar::DragBar(wxWindow* parent) : DraggablePanel(parent) {
  if (App* app = App::Get()) app->ApplyThemeToDragBar(this);
}

void DragBar::OnLeftDown(wxMouseEvent& event) {
  DraggablePanel::OnLeftDown(event);
  Raise();
}

// The main window lays its areas out again once the button is up.
void DragBar::OnLeftUp(wxMouseEvent& event) {
  DraggablePanel::OnLeftUp(event);
  if (MainWindow* main = MainWindow::Get()) main->RequestRelayout();
}

// ---- Brush control panel ----

void ControlToolPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  QTV_Tool* tool = tools.GetCurrentTool();
  if (!tool) return;
  // The extra-soft setting belongs to the concrete manager; with another implementation the box
  // shows as off.
  auto* manager = dynamic_cast<QTV_ToolManager*>(&tools);
  const bool extraSoft = manager && manager->ExtraSoftBrushStrokes;

  AddHeading(this, Text(1545), Text(1546), 92, 0);
  AddSeparator(this, nullptr);

  const bool selectionBrush =
      dynamic_cast<QTV_SelectionBrush*>(tool) != nullptr || dynamic_cast<QTV_SelectionBrush_v4*>(tool) != nullptr;
  AddCheckBox(this, Text(163), Text(164), NamedAction("SetExtraSoftBrushStrokes"), extraSoft,
              selectionBrush && (tool->flags & QTV_Tool::kExtraSoft) != 0, 0);
  AddFadeRows(this, tool);
  AddSeparatorLine(this, nullptr, true);
}

void AddFadeRows(BaseWindowUtilitiesPanel* panel, QTV_Tool* tool) {
  QTV_FadeByAngleManager& fade = QTV_FadeByAngleManager::Get();
  const bool toolFades = (tool->flags & QTV_Tool::kFadeByAngle) != 0;
  panel->AddCheckBox(panel, Text(272), Text(273), NamedAction("SetFadeByAngle"), fade.enabled, toolFades, 0);

  const bool rowsEnabled = fade.enabled && toolFades;
  const struct {
    int label;
    const char* action;
    float value;
  } rows[] = {{855, "SetFadeFalloff", fade.falloff}, {1674, "SetFadeCutoff", fade.cutoff}};
  // The text after each label's number goes with the same row, so the two must stay adjacent in
  // the table. Values are shown as percentages: 0.25 appears as 25.
  for (const auto& row : rows)
    panel->AddFloatSpin(panel, wxString::Format("        %s", wxString::FromUTF8(Text(row.label))).utf8_str(),
                        Text(row.label + 1), -1, NamedAction(row.action), row.value * 100.0f, 0.0f, 100.0f, rowsEnabled,
                        -1);
}

}  // namespace QTV::GUI
