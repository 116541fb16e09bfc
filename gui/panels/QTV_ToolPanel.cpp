/*
 * Turns the current tool's parameters into rows of controls, then adds the fixed rows and
 * collapsible sections that the tool's flags and class call for. A build asks the tool for its
 * parameters and sends each one, by its kind, to a helper that adds its row. The helpers share the
 * base class's running position: undoing a row keeps the next control on the same line, and the
 * caller starts the next line. Values are read from the tool, the managers and the engine during
 * the build, and a control whose named command is empty is greyed. The tool list, symmetry and
 * tablet panels follow the same pattern.
 */
#include "panels/QTV_ToolPanel.h"

#include <wx/settings.h>

#include <atomic>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolList.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "frame/QTV_UTF8.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "menus/QTV_MenuFrame.h"
#include "panels/QTV_PanelSupport.h"
#include "panels/QTV_PropertyPanels.h"
#include "platform/QTV_OS.h"
#include "strokes/QTV_StrokePointBrush.h"
#include "widgets/QTV_CollapsiblePanel.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_DialogPanels.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "widgets/QTV_ImagePanel.h"

namespace QTV::GUI {

namespace {

// Key of the custom property that holds a row's indent level. A row without it counts as level 0,
// and each level moves the row 10 pixels to the right.
constexpr const char* kIndentProperty = "tool/parameter/indent";

// A check box whose named action is missing stays greyed.
CheckBox* AddActionCheckBox(BaseWindowUtilities& rows, wxWindow* panel, int label, int help, const char* action,
                            bool state, bool enabled, int width) {
  const EventCommand command = ActionCommand(action);
  return rows.AddCheckBox(panel, UIText(label), UIText(help), command, state, enabled && !command.IsEmpty(), width);
}

FloatSpinCtrl* AddActionFloat(BaseWindowUtilities& rows, wxWindow* panel, const char* label, int help,
                              const char* action, float value, bool enabled) {
  const EventCommand command = ActionCommand(action);
  return rows.AddFloatSpin(panel, label, UIText(help), -1, command, value, 0.0f, 100.0f,
                           enabled && !command.IsEmpty(), -1);
}

// A null tool gives false, since a dynamic_cast of a null pointer yields null.
bool IsBrushTool(QTV_Tool* tool) { return dynamic_cast<QTV_Brush*>(tool) != nullptr; }

// A tooltip window opens below the pointer, over the row beneath, and stays:
// a click meant for that row's button landed on the tooltip. The page's
// hints go to the help line instead, while the pointer is over their control.
void MoveHintsToHelpLine(wxWindow* window) {
  // Only children are treated, at every depth; the window passed in keeps its own tooltip.
  // Controls added after this call keep theirs too, so it has to follow the last row.
  for (wxWindow* child : window->GetChildren()) {
    MoveHintsToHelpLine(child);
    const wxString tip = child->GetToolTipText();
    if (tip.empty()) continue;
    child->UnsetToolTip();
    // The handler owns a copy of the hint, because the tooltip it came from has just been removed.
    // Skipping the event lets the control's own hover handling still run.
    child->Bind(wxEVT_ENTER_WINDOW, [hint = tip.utf8_string()](wxMouseEvent& event) {
      QTV_OS::PrintHint("%s", hint.c_str());
      event.Skip();
    });
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Tool panel

bool& ToolPanel::SectionState(Section section) {
  // The array is static, so its elements keep their addresses while the program runs. The
  // collapsible panels are given a pointer to an element, and a new page finds the state the last
  // one left.
  static bool states[kSectionCount] = {true, true, true, true};
  // An index out of range falls back to element 0: kSectionCount, for example, yields the symmetry
  // section's state.
  return states[section < 0 || section >= kSectionCount ? 0 : section];
}

ToolPanel::ToolPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) { EnableVerticalScrolling(); }

void ToolPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  QTV_Tool* tool = QTV_ToolManagerInterface::Get().GetCurrentTool();
  if (!tool) return;
  // Every build starts with the row panel's gaps; the first float row takes
  // them away for the rest of this build only.
  SetGaps(0, 4);
  // The layout is reset before the first row is placed, so the rows start from the top and not
  // below those of the last build.
  ResetLayout();
  // The list is emptied before the tool fills it again. In the reverse order the parameters just
  // built would be lost, and without the clearing the old ones could stay beside the new.
  tool->ClearParameters();
  tool->BuildInterface();
  AddHeading(this, tool->GetName().c_str(), tool->GetHint().c_str(), 92, 0);
  AddSeparatorLine(this, nullptr, true);

  // The loop below walks a copy of the pointers, so it holds no iterator into the tool's own list
  // while the rows are built.
  std::vector<QTV_Parameter*> rows;
  for (QTV_Parameter* row : tool->GetParameters()) rows.push_back(row);
  QTV_Parameter* previous = nullptr;
  for (QTV_Parameter* row : rows) {
    if (!row) continue;
    // An indent of 2 moves the row 20 pixels to the right before its control is added.
    const int indent = row->HasCustomProperty(kIndentProperty) ? row->GetCustomPropertyInt(kIndentProperty) : 0;
    AdvanceX(10 * indent);
    AddParameterRow(tool, row, previous);
    // Every parameter ends its line here, including kinds that add no control. The row helpers
    // rely on this, as several of them undo their own line break.
    NewRow();
    // Null entries were skipped above, so this is the last real parameter, even one that drew
    // nothing.
    previous = row;
  }
  if (QTV_IsSelectionBrushTool(tool)) AddSelectionModeRows();
  if (tool->flags & QTV_Tool::kHiddenSurfaceRemoval) AddBrushControlRows(tool);
  AddSections(tool);
  // Runs last, once the parameter rows, brush rows and sections all exist, so that their hints
  // move too.
  MoveHintsToHelpLine(this);
}

void ToolPanel::AddParameterRow(QTV_Tool* tool, QTV_Parameter* row, QTV_Parameter* previous) {
  switch (row->kind) {
    case QTV_PARAMETER_CHECKBOX: {
      bool* value = row->GetBoolValue();
      const EventCommand command = ActionCommand("ToolCheckBoxChecked", static_cast<int32_t>(row->GetID()));
      CheckBox* box = AddCheckBox(this, row->GetName().c_str(), row->GetHint().c_str(), command, value && *value,
                                  !command.IsEmpty(), 0);
      // The box is greyed here as well when the tool disables the parameter; the flag passed above
      // covers only a missing action.
      if (box && tool->IsParameterDisabled(row)) box->Enable(false);
      break;
    }
    case QTV_PARAMETER_BUTTON:
      AddToolButton(tool, row, -1, false);
      break;
    case QTV_PARAMETER_BUTTON_GROUP:
      AddButtonRow(tool, row);
      break;
    case QTV_PARAMETER_CHECKBOX_GROUP:
      AddCheckBoxGroup(tool, row);
      break;
    case QTV_PARAMETER_CHOICE:
      AddOptionList(tool, row);
      break;
    case QTV_PARAMETER_SEPARATOR:
      // Of several unnamed separators in a row only the first is drawn. A skipped one still
      // becomes the previous row, so a third is dropped as well. A separator with a name is drawn
      // wherever it stands.
      if (previous && previous->kind == QTV_PARAMETER_SEPARATOR && previous->GetName().empty() &&
          row->GetName().empty())
        break;
      AddSeparatorLine(this, row->GetName().c_str(), false);
      break;
    case QTV_PARAMETER_FLOAT:
      AddFloatRow(tool, row);
      break;
    default:
      break;  // no controls; the caller still starts a new row
  }
}

// Serves both a single button, with width -1, and the buttons of a group, which get an equal share
// of the line. The parameter's ID travels in the command and tells the handler which button was
// pressed.
void ToolPanel::AddToolButton(QTV_Tool* tool, QTV_Parameter* row, int width, bool groupDisabled) {
  const EventCommand command = ActionCommand("ToolButtonPressed", static_cast<int32_t>(row->GetID()));
  Button* button = AddButton(this, row->GetName().c_str(), row->GetHint().c_str(), command, !command.IsEmpty(), width);
  // Keeps the next button of a group on this line; the page's loop starts a new line once the
  // whole parameter is done.
  UndoRow();
  if (!button) return;
  // Under GTK the toolkit's button keeps the left press for its own click, so
  // no press event reaches the row's binding: the click presses the row. A
  // press that did arrive has pressed it already, and its click is not a second one.
  if (!command.IsEmpty()) {
    // Both handlers below share this flag and may outlive this call, hence the shared pointer in
    // place of a local variable.
    auto pressed = std::make_shared<bool>(false);
    button->Bind(wxEVT_LEFT_DOWN, [pressed](wxMouseEvent& event) {
      *pressed = true;
      event.Skip();
    });
    button->Bind(wxEVT_BUTTON, [command, pressed](wxCommandEvent& event) {
      // The exchange reads the flag and resets it in one step. After a press the flag is true, so
      // the click is swallowed and the flag is false again; a click without a press, from the
      // keyboard for example, finds false and runs the command.
      if (std::exchange(*pressed, false)) return;
      RunEventCommand(command, event, event.GetId());
    });
  }
  // A disabled group greys all its buttons, whatever their own state.
  if (groupDisabled || tool->IsParameterDisabled(row)) button->Enable(false);
  FitFontToWidth(button);
}

void ToolPanel::AddButtonRow(QTV_Tool* tool, QTV_Parameter* row) {
  const int x = GetX();
  // The metric is -1 where the platform does not report one; the lower bound of 0 keeps that from
  // widening the row.
  const int scrollBar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
  // The scroll bar's width is held back, so the buttons still fit once the page scrolls. With a
  // client width of 400, x at 10 and a bar of 16, 364 pixels remain; a label takes 100, and three
  // buttons get 264 / 3 = 88 each.
  int avail = GetClientSize().x - 2 * x - scrollBar;
  const bool groupDisabled = tool->IsParameterDisabled(row);
  if (!row->GetName().empty()) {
    StaticText* label = CreateStaticText(this, wxID_ANY, row->GetName().c_str(), GetCursor(), wxSize(100, 20));
    if (label) {
      label->SetSize(100, 20);
      FitFontToWidth(label);
      if (groupDisabled) label->Enable(false);
      AdvancePast(label);
    }
    avail -= 100;
  }
  // Null children count here too, so they take up a share of the width although no button is drawn
  // for them. The check for zero guards the division below.
  const int n = static_cast<int>(row->children.size());
  if (n == 0) return;
  for (QTV_Parameter* child : row->children)
    if (child) AddToolButton(tool, child, avail / n, groupDisabled);
}

void ToolPanel::AddCheckBoxGroup(QTV_Tool* tool, QTV_Parameter* row) {
  const int x = GetX();
  // The boxes use 85 percent of the width. At 400 pixels that is 340; with x at 10 and a label of
  // 75, 245 remain, and three boxes get 81 each.
  const int usable = static_cast<int>(0.85 * GetClientSize().x);
  const bool groupDisabled = tool->IsParameterDisabled(row);
  int labelWidth = 0;
  if (!row->GetName().empty()) {
    StaticText* label = AddHeading(this, row->GetName().c_str(), row->GetHint().c_str(), 90, 75);
    UndoRow();
    if (label && groupDisabled) label->Enable(false);
    labelWidth = 75;
  }
  const int n = static_cast<int>(row->children.size());
  if (n == 0) return;
  const int width = (usable - 2 * x - labelWidth) / n;
  for (QTV_Parameter* child : row->children) {
    if (!child) continue;
    bool* value = child->GetBoolValue();
    const EventCommand command = ActionCommand("ToolCheckBoxChecked", static_cast<int32_t>(child->GetID()));
    // A box can be used only if neither its group nor the box itself is disabled and its action
    // exists.
    const bool enabled = !groupDisabled && !tool->IsParameterDisabled(child) && !command.IsEmpty();
    AddCheckBox(this, child->GetName().c_str(), child->GetHint().c_str(), command, value && *value, enabled, width);
    UndoRow();
  }
}

void ToolPanel::AddOptionList(QTV_Tool* tool, QTV_Parameter* row) {
  // The box is made with an empty command and gets its real one below, where the parameter's ID
  // goes into both the command and the box.
  ComboBox* box = AddComboBox(this, row->GetName().c_str(), nullptr, EventCommand{}, wxArrayString(), -1, true, -1);
  if (!box) return;
  const EventCommand command = ActionCommand("ToolComboBoxSelected", static_cast<int32_t>(row->GetID()));
  BindEventCommand(box, wxEVT_COMBOBOX, command);
  box->SetQTVID(static_cast<int32_t>(row->GetID()));
  box->Enable(row->enabled && !command.IsEmpty() && !tool->IsParameterDisabled(row));
  if (!row->callback) return;
  // One event object carries all the questions to the parameter's callback. The code passed to
  // InitWithCallback selects the question: the number of choices, the current index, or the label
  // of the index set as the int value. The answer comes back in the same event and counts only if
  // the callback returns true.
  QTVEvent event;
  event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), QTV_CHOICE_COUNT);
  event.SetIntValue(static_cast<int32_t>(row->GetID()));
  // A callback that does not answer gives no entries; below, an unanswered current index becomes
  // -1, which matches no entry and leaves the box without a selection.
  const int count = row->callback(event) ? event.GetIntValue() : 0;
  event.ClearStringParameters();
  event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), QTV_CHOICE_CURRENT);
  const int current = row->callback(event) ? event.GetIntValue() : -1;
  event.ClearStringParameters();
  for (int i = 0; i < count; ++i) {
    event.InitWithCallback(nullptr, static_cast<int32_t>(row->GetID()), QTV_CHOICE_LABEL);
    event.SetIntValue(i);
    if (row->callback(event)) {
      const char* label = event.GetStringParameter(0);
      // The label is turned into a string of its own before the event's string parameters are
      // cleared at the end of the pass. A null label becomes an empty entry.
      const wxString text = FromUTF8(label ? label : "");
      box->AppendItem(text);
      if (i == current) box->SetValue(text);
    }
    event.ClearStringParameters();
  }
}

void ToolPanel::AddFloatRow(QTV_Tool* tool, QTV_Parameter* row) {
  // A percent parameter is stored as a fraction and shown times 100, and its limits are scaled
  // with it: 0.25 in a range of 0 to 1 appears as 25 in 0 to 100.
  const float factor = row->percent ? 100.0f : 1.0f;
  SetGaps(0, 0);
  float* value = row->GetFloatValue();
  FloatSpinCtrl* spin =
      AddFloatSpinWithHandler(this, row->GetName().c_str(), row->GetHint().c_str(), static_cast<int>(row->GetID()),
                              (value ? *value : 0.0f) * factor, row->minimum * factor, row->maximum * factor);
  if (!spin) return;
  spin->Enable(row->enabled);
  if (IsBrushTool(tool)) {
    const char* action = nullptr;
    // The row is recognised by pointer, not by name, so renaming a parameter does not cost it its
    // adjustment button. A brush row that is none of these five gets no button.
    if (row == tool->SizeParameter())
      action = "SetBrushAdjustmentMode_Size";
    else if (row == tool->StrengthParameter())
      action = "SetBrushAdjustmentMode_Strength";
    else if (row == tool->HardnessParameter())
      action = "SetBrushAdjustmentMode_Hardness";
    else if (row == tool->AngleParameter())
      action = "SetBrushAdjustmentMode_Angle";
    else if (row == tool->DensityParameter())
      action = "SetBrushAdjustmentMode_Density";
    if (action) {
      EventCommand command = ActionCommand(action);
      command.name = action;  // kept for the hotkey assignment even while the action is missing
      if (ImagePanel* adjust = AddImage(this, QTV_GL_FindTexture("Adjust"), UIText(1831), UIText(1832), command)) {
        // Placed by hand, 2 pixels to the right of the spin control and level with it, and so
        // outside the running layout.
        adjust->Move(spin->GetPosition().x + spin->GetSize().x + 2, spin->GetPosition().y);
        adjust->Enable(!command.IsEmpty());
        UndoRow();
      }
      // The spin control gets the command even if no image could be added.
      spin->SetAdjustCommand(command);
    }
  }
  spin->UpdateText();
}

void ToolPanel::AddSelectionModeRows() {
  // Mode 0 is vertex and 1 is polygon. Without an engine the vertex box shows as checked.
  const int mode = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->selectionMode : 0;
  AddSeparator(this, nullptr);
  AddHeading(this, UIText(1306), UIText(1301), 90, 120);
  UndoRow();
  AddActionCheckBox(*this, this, 1302, 1303, "SetSelectionModeToVertex", mode == 0, true, halfRestWidth);
  UndoRow();
  AddActionCheckBox(*this, this, 1304, 1305, "SetSelectionModeToPolygon", mode == 1, true, halfRestWidth);
}

void ToolPanel::AddBrushControlRows(QTV_Tool* tool) {
  y_ += 8;
  AddSeparator(this, UIText(461));
  QTV_CullingManager& culling = QTV_CullingManager::Get();
  // Decides which of the six boxes is checked and, further down, whether the precision can be
  // edited.
  const int m = culling.GetEffectiveMethod();
  const struct {
    int label;
    const char* action;
    int method;
    bool allowed;
  } boxes[] = {
      {1668, "SetCullingMethod_SmartCulling", 2, tool->AllowsSmartCulling()},
      {851, "SetCullingMethod_PerVertex", 3, tool->AllowsPerVertexCulling()},
      {847, "SetCullingMethod_None", 0, tool->AllowsNoCulling()},
      {1590, "SetCullingMethod_PerPolygon", 4, tool->AllowsPerVertexCulling()},
      {849, "SetCullingMethod_Backface", 1, tool->AllowsBackfaceCulling()},
      {853, "SetCullingMethod_PerPixel", 5, tool->AllowsPerPixelCulling()},
  };
  for (int i = 0; i < 6; ++i) {
    // The help text's number is the label's plus one: label 1668 has help 1669. A new label must
    // keep that pairing in the text table.
    AddActionCheckBox(*this, this, boxes[i].label, boxes[i].label + 1, boxes[i].action, m == boxes[i].method,
                      boxes[i].allowed, halfColumnWidth);
    // Boxes 0, 2 and 4 keep their line open for the box that follows, which gives three lines of
    // two.
    if (i % 2 == 0) UndoRow();
  }
  // The precision's handler is bound directly: it is no entry of the action table.
  App* app = App::Get();
  EventDispatch* dispatch = app ? app->GetEventDispatch() : nullptr;
  EventCommand precision;
  if (dispatch) precision = MakeEventCommand("SetCullingPrecision", dispatch, &EventDispatch::SetCullingPrecision);
  // The precision is stored as a fraction and shown in percent. It can be edited only while method
  // 5, per pixel, is in effect.
  AddFloatSpin(this, UIText(1786), UIText(1787), -1, precision, culling.GetPrecision() * 100.0f, 0.0f, 100.0f,
               m == 5 && dispatch, -1);
  AddSeparator(this, UIText(1545));
  if (QTV_IsSelectionBrushTool(tool)) {
    // The extra-soft setting is a member of the concrete manager class, so the interface is cast
    // down. With another implementation the box shows as unchecked.
    auto* manager = dynamic_cast<QTV_ToolManager*>(&QTV_ToolManagerInterface::Get());
    AddActionCheckBox(*this, this, 163, 164, "SetExtraSoftBrushStrokes", manager && manager->ExtraSoftBrushStrokes,
                      (tool->flags & QTV_Tool::kExtraSoft) != 0, 0);
  }
  if (QTV_IsPaintBrushTool(tool))
    AddActionCheckBox(*this, this, 1720, 1721, "SetLockAlphaMask", *QTV_ToolManagerInterface::Get().LockAlphaMask(),
                      true, 0);
  QTV_FadeByAngleManager& fade = QTV_FadeByAngleManager::Get();
  const bool toolFades = (tool->flags & QTV_Tool::kFadeByAngle) != 0;
  AddActionCheckBox(*this, this, 272, 273, "SetFadeByAngle", fade.enabled, toolFades, 0);
  // The leading spaces set the two rows in below their check box. The strings are local variables
  // because their character pointers are passed on below.
  const std::string falloff = std::string("        ") + UIText(855);
  const std::string cutoff = std::string("        ") + UIText(1674);
  // Falloff and cutoff need both the setting switched on and a tool that fades by angle; the check
  // box above needs only the tool.
  AddActionFloat(*this, this, falloff.c_str(), 856, "SetFadeFalloff", fade.falloff * 100.0f, fade.enabled && toolFades);
  AddActionFloat(*this, this, cutoff.c_str(), 1675, "SetFadeCutoff", fade.cutoff * 100.0f, fade.enabled && toolFades);
}

void ToolPanel::AddSections(QTV_Tool* tool) {
  struct SectionRow {
    Section section;
    int title;
    bool shown;
  };
  // The order of this table is the order on the page. The hint's number is the title's plus one,
  // as with title 530 and hint 531.
  const SectionRow sections[] = {
      {kSymmetrySection, 530, (tool->flags & QTV_Tool::kSymmetry) != 0},
      {kTabletSection, 807, true},
      {kMouseWheelSection, 1144, true},
      {kPaintChannelsSection, 504, QTV_IsPaintBrushTool(tool)},
  };
  const int F = GetSize().x;
  for (const SectionRow& s : sections) {
    if (!s.shown) continue;
    auto* section = new CollapsiblePanel(this, &SectionState(s.section), UIText(s.title), UIText(s.title + 1));
    section->SetSize(F, 10);
    wxWindow* content = section->GetContentPanel();
    BaseWindowUtilitiesPanel* sub = nullptr;
    switch (s.section) {
      case kSymmetrySection: sub = new SymmetryPanel(content, NoScrollBars{}); break;
      case kTabletSection: sub = new TabletPanel(content, NoScrollBars{}); break;
      case kMouseWheelSection: sub = new MouseWheelPanel(content, NoScrollBars{}); break;
      default: sub = new PaintChannelsPanel(content, NoScrollBars{}); break;
    }
    // A provisional height to build the rows in; two lines down the panel shrinks or grows to the
    // bottom of its content.
    sub->SetSize(F, 400);
    sub->BuildForItem(nullptr);
    sub->SetSize(F, sub->GetContentBottom());
    // The section is arranged only after its content has its final height, and the page moves on
    // only after that. In another order the next section would be placed by a wrong height.
    section->ArrangeParts();
    section->Move(0, GetY());
    AdvancePast(section);
    NewRow();
  }
}

// ---------------------------------------------------------------------------
// Tool list panel

ToolListPanel::ToolListPanel(wxWindow* parent, QTV_ToolList* list) : BaseWindowUtilitiesPanel(parent), list_(list) {
  if (parent) SetWindowBackgroundColour(this, parent->GetBackgroundColour());
}

void ToolListPanel::Refresh() {
  BaseWindowUtilitiesPanel::Refresh();
  // Without a list the page stays empty, with no heading.
  if (!list_) return;
  AddHeading(this, list_->GetName().c_str(), list_->GetHint().c_str(), 92, 0);
  AddSeparator(this, nullptr);
  QTV_Tool* current = QTV_ToolManagerInterface::Get().GetCurrentTool();
  const unsigned char* shade = MenuFrame::GetColumnShade(2);
  for (QTV_Tool* tool : *list_) {
    // A null entry in the list stands for a dividing line between groups of tools.
    if (!tool) {
      AddSeparator(this, nullptr);
      continue;
    }
    const EventCommand command = ActionCommand("SetCurrentTool", static_cast<int32_t>(tool->GetID()));
    AddIndentedText(this, tool->GetName().c_str(), tool->GetHint().c_str(), shade, tool == current, command,
                    tool->IsEnabled() && !command.IsEmpty());
  }
}

// ---------------------------------------------------------------------------
// Symmetry and tablet panels

void SymmetryPanel::BuildForItem(QTV_BaseClass* item) {
  // The item goes only to the base class; the rows depend on the current tool, and without one
  // none are added.
  BaseWindowUtilitiesPanel::BuildForItem(item);
  QTV_Tool* tool = QTV_ToolManagerInterface::Get().GetCurrentTool();
  if (!tool) return;
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  // Mirroring and symmetry are separate abilities of a tool. Boxes it does not support are still
  // shown with their current state, but greyed.
  const bool mirrors = (tool->flags & QTV_Tool::kScreenMirroring) != 0;
  const bool symmetric = (tool->flags & QTV_Tool::kSymmetry) != 0;
  AddSeparator(this, UIText(758));
  AddActionCheckBox(*this, this, 235, 236, "SetMirrorX", tools.IsMirrorHorizontal(), mirrors, halfColumnWidth);
  UndoRow();
  AddActionCheckBox(*this, this, 237, 238, "SetMirrorY", tools.IsMirrorVertical(), mirrors, halfColumnWidth);
  AddSeparator(this, UIText(446));
  AddActionCheckBox(*this, this, 598, 599, "SetUseSymmetry", symmetry.UseSymmetry, symmetric, 0);
  // Flipping has a meaning only while symmetry is on, so this box needs the setting as well as the
  // tool's support.
  AddActionCheckBox(*this, this, 538, 539, "SetFlipSymmetry", symmetry.FlipSymmetry, symmetry.UseSymmetry && symmetric,
                    0);
  if (QTV_IsPaintBrushTool(tool)) {
    QTV_Engine* engine = QTV_Engine::GetInstance();
    AddActionCheckBox(*this, this, 425, 426, "SetBrushImageSymmetry", engine && engine->brushImageSymmetry,
                      symmetry.UseSymmetry && symmetric, 0);
  }
}

void TabletPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  AddSeparator(this, UIText(2007));
  // Automatic pressure and its midpoint are atomic values, so each is loaded once into a plain
  // copy for the control.
  AddActionCheckBox(*this, this, 2003, 2004, "SetAutoPressure", tools.autoPressure.load(), true, 0);
  AddActionFloat(*this, this, UIText(2005), 2006, "SetAutoPressureMidpoint", tools.autoPressureMidpoint.load() * 100.0f,
                 true);
  AddSeparator(this, nullptr);
  AddActionFloat(*this, this, UIText(1146), 1307, "SetTabletSensitivity",
                 engine ? engine->tabletSensitivity * 100.0f : 0.0f, true);
  AddActionFloat(*this, this, UIText(1308), 1309, "SetTabletCutoff", engine ? engine->tabletCutoff * 100.0f : 0.0f,
                 true);
  AddSeparator(this, UIText(1310));
  const struct {
    int label, help;
    const char* action;
    bool state;
  } boxes[] = {
      {1142, 1143, "SetTabletVarySize", engine && engine->pressureVariesSize},
      {1140, 1141, "SetTabletVaryHardness", engine && engine->pressureVariesHardness},
      {809, 810, "SetTabletVaryStrength", engine && engine->pressureVariesStrength},
      {1138, 1139, "SetTabletVaryDensity", engine && engine->pressureVariesDensity},
  };
  for (int i = 0; i < 4; ++i) {
    AddActionCheckBox(*this, this, boxes[i].label, boxes[i].help, boxes[i].action, boxes[i].state, true,
                      halfColumnWidth);
    // Ends the line after every second box, so the four stand in two lines of two.
    if (i % 2 == 0) UndoRow();
  }
  AddSeparator(this, nullptr);
}

}  // namespace QTV::GUI
