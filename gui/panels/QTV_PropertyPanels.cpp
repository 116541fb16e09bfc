/*
 * Fills the property panels for the mouse wheel, paint channels, objects, morphs and selections.
 * Each build runs the base class first, then reads the current values and adds one control per
 * value. Changes do not pass through this code: a control carries a command record looked up by
 * action name, and an empty record greys it. Rows are placed by a cursor that moves down after
 * each control, and UndoRow takes it back so that the next control lands beside the last. Values
 * and ranges are those of the moment of building.
 */
#include "panels/QTV_PropertyPanels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "frame/QTV_MainWindow.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "widgets/QTV_Controls.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "panels/QTV_PanelSupport.h"
#include "selections/QTV_SelectionUnion.h"
#include "widgets/QTV_FloatSpinCtrl.h"

namespace QTV::GUI {

namespace {

CheckBox* AddActionBox(BaseWindowUtilitiesPanel* panel, const char* label, const char* help, const char* action,
                       bool state, int width) {
  // One lookup decides both what the box runs and whether it is enabled, so the two cannot
  // disagree.
  const EventCommand command = ActionCommand(action);
  return panel->AddCheckBox(panel, label, help, command, state, !command.IsEmpty(), width);
}

}  // namespace

void MouseWheelPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  // The engine keeps the sensitivity as a fraction and the field shows a percentage: 0.25 appears
  // as 25. Without an engine the field shows 0.
  const EventCommand sensitivity = ActionCommand("SetMouseWheelSensitivity");
  AddFloatSpin(this, UIText(1146), UIText(1311), -1, sensitivity,
               engine ? engine->mouseWheelSensitivity * 100.0f : 0.0f, 0.0f, 100.0f, !sensitivity.IsEmpty(), -1);
  AddSeparator(this, UIText(960));
  AddActionBox(this, UIText(984), UIText(985), "SetMouseWheelNavZoom", engine && engine->wheelZoomsView, 0);
  AddSeparatorLine(this, UIText(1310), true);
  // The help text is the number after the label, so 1149 goes with 1150. The order of the entries
  // sets their places in the grid.
  const struct {
    int label;
    const char* action;
    bool state;
  } boxes[] = {
      {1149, "SetMouseWheelVarySize", engine && engine->wheelVariesSize},
      {1153, "SetMouseWheelVaryHardness", engine && engine->wheelVariesHardness},
      {1147, "SetMouseWheelVaryStrength", engine && engine->wheelVariesStrength},
      {1151, "SetMouseWheelVaryDensity", engine && engine->wheelVariesDensity},
  };
  for (int i = 0; i < 4; ++i) {
    AddActionBox(this, UIText(boxes[i].label), UIText(boxes[i].label + 1), boxes[i].action, boxes[i].state,
                 halfColumnWidth);
    // Boxes 0 and 2 keep their row open, so 1 lands beside 0 and 3 beside 2. The width of half a
    // column makes each pair fit.
    if (i % 2 == 0) UndoRow();
  }
  AddSeparator(this, nullptr);
}

void PaintChannelsPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  // endsRow breaks the boxes into rows of three, two and two: Current, Transparency, Specular;
  // then Color, Displacement; then Bump, Ambient.
  const struct {
    const char* channel;  // null: the fixed "Current" box
    QTV_PaintChannel which;
    const char* action;
    bool endsRow;
  } boxes[] = {
      {nullptr, QTV_PaintChannel::Current, "SetPaintChannelCurrent", false},
      {"Transparency", QTV_PaintChannel::Transparency, "SetPaintChannelTransparent", false},
      {"Specular", QTV_PaintChannel::Specular, "SetPaintChannelSpecular", true},
      {"Color", QTV_PaintChannel::Color, "SetPaintChannelColor", false},
      {"Displacement", QTV_PaintChannel::Displacement, "SetPaintChannelDisplacement", true},
      {"Bump", QTV_PaintChannel::Bump, "SetPaintChannelBump", false},
      {"Ambient", QTV_PaintChannel::Ambient, "SetPaintChannelAmbient", true},
  };
  for (const auto& box : boxes) {
    // The engine is asked for names only with a real channel key. The null key of the first entry
    // takes the fixed label and an empty help text.
    const char* label = box.channel ? QTV_Engine::GetChannelShortName(box.channel) : "Current";
    const char* help = box.channel ? QTV_Engine::GetChannelDisplayName(box.channel) : "";
    AddActionBox(this, label, help, box.action, tools.IsPaintChannelOn(box.which), thirdColumnWidth);
    if (!box.endsRow) UndoRow();
  }
  AddSeparator(this, nullptr);
}

ObjectPanel::ObjectPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {
  // The window takes ownership of the drop target and deletes it, so no pointer is kept here.
  SetDropTarget(new ViewportDropTarget());
}

void ObjectPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
  // An item of another type and an object without a mesh both end with the heading alone, since
  // everything below reads the mesh.
  auto* object = dynamic_cast<QTV_Object*>(item);
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh) return;
  // Goes into the records and number fields that are tied to this object. The check boxes are
  // built without it and carry the default id of -1.
  const int32_t id = static_cast<int32_t>(object->GetID());
  const struct {
    int32_t count;
    int text;
  } counts[] = {{mesh->GetVertexCount(), 1198}, {mesh->GetPolygonCount(), 1199}, {mesh->GetTextureVertexCount(), 1200}};
  // The count as a whole number, every digit and no separators ("5212 - Vertices").
  for (const auto& line : counts) {
    const std::string text = std::to_string(line.count) + " - " + UIText(line.text);
    AddHeading(this, text.c_str(), nullptr, 90, 0);
  }
  AddSeparator(this, UIText(1608));
  AddActionBox(this, UIText(1194), UIText(1195), "ReferenceObjectChecked", mesh->ReferenceObject, 0);
  AddActionBox(this, UIText(1209), UIText(1210), "DrawDoubleSidedChecked", object->RenderDoubleSided, 0);
  const EventCommand smoothing = ActionCommand("SetMaxSmoothingAngle");
  AddFloatSpin(this, UIText(1788), UIText(1789), -1, smoothing, mesh->GetMaxSmoothingAngle(), 0.0f, 180.0f,
               !smoothing.IsEmpty(), -1);

  AddSeparator(this, UIText(1607));
  // While symmetry is off, the axis, offset, "Get" and precision controls are greyed. The box that
  // turns it on does not depend on this flag, or it could never be turned on again. The flag is
  // the object's, while the settings belong to the mesh.
  const bool sym = object->SymmetryEnabled;
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  // The row is the axis number: X is 0, Y is 1 and Z is 2. The scene bounds below are indexed by
  // the same number.
  wxArrayString axes;
  axes.Add("X");
  axes.Add("Y");
  axes.Add("Z");
  const EventCommand axis = ActionCommand("SymmetryAxisSelected", id);
  AddComboBox(this, UIText(751), UIText(752), axis, axes, symmetry.symmetryAxis, sym && !axis.IsEmpty(), -1);
  AddActionBox(this, UIText(423), UIText(424), "SymmetryEnabledChecked", sym, 0);
  // The offset may reach as far as the scene extends from the origin along the chosen axis, in
  // either direction: bounds of -2 and 5 give a range of -5 to 5. Without an object manager the
  // range stays at -1 to 1.
  float limit = 1.0f;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    // Keeps the index within the three axes even if the stored axis is outside them.
    const int a = std::clamp(symmetry.symmetryAxis, 0, 2);
    limit = std::max(std::fabs(objects->sceneMinimum[a]), std::fabs(objects->sceneMaximum[a]));
  }
  const EventCommand offsetCommand = ActionCommand("SymmetryOffsetChanged", id);
  FloatSpinCtrl* offset = AddFloatSpin(this, UIText(748), UIText(749), id, offsetCommand, symmetry.symmetryOffset,
                                       -limit, limit, sym && !offsetCommand.IsEmpty(), -1);
  if (offset) offset->SetDigits(10);
  // Returns to the row of the offset field, so that "Get" stands 4 units to its right.
  UndoRow();
  AdvanceX(4);
  const EventCommand get = ActionCommand("GetSymmetryOffsetFromSelectionPressed", id);
  // The button takes the height of the offset field to line up with it, or keeps its own height if
  // that field was not created.
  if (Button* button = AddButton(this, "Get", UIText(508), get, sym && !get.IsEmpty(), 0))
    button->SetSize(30, offset ? offset->GetSize().y : button->GetSize().y);
  const EventCommand precision = ActionCommand("SymmetryPrecisionChanged", id);
  AddFloatSpin(this, UIText(585), UIText(586), id, precision, symmetry.symmetryPrecision, 3.0f, 10.0f,
               sym && !precision.IsEmpty(), -1);
  AddActionBox(this, UIText(1902), UIText(1903), "SymmetryPreSmoothChecked", symmetry.symmetryPreSmooth, 0);
  AddSeparator(this, nullptr);
}

void MorphPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
  // An item that is not a morph union gets the heading only.
  auto* morphs = dynamic_cast<QTV_MorphUnion*>(item);
  if (!morphs) return;
  const int32_t id = static_cast<int32_t>(morphs->GetID());
  // The union itself never reads as read-only: its live members decide.
  if (morphs->QTV_Union<QTV_Morph>::IsReadOnly()) AddHeading(this, UIText(679), UIText(1729), 92, 0);
  // Strengths are stored as factors and shown as percentages, so 0.5 reads as 50. The morph's own
  // minimum and maximum, scaled alike, bound the field.
  const EventCommand strength = ActionCommand("MorphStrengthChanged", id);
  FloatSpinCtrl* spin = AddFloatSpin(this, "Strength", UIText(408), id, strength, morphs->Strength * 100.0f,
                                     morphs->MinStrength * 100.0f, morphs->MaxStrength * 100.0f,
                                     !strength.IsEmpty(), -1);
  if (spin) spin->SetWindowFlag("MORPH_STRENGTH_SPINNER", true);
  // The two limits can themselves be set between -1000 and 1000, which is a factor of -10 to 10.
  // They supply the range of the strength field above when the panel is built.
  const EventCommand minimum = ActionCommand("MinMorphStrengthChanged", id);
  AddFloatSpin(this, UIText(1892), UIText(1893), id, minimum, morphs->MinStrength * 100.0f, -1000.0f, 1000.0f,
               !minimum.IsEmpty(), -1);
  const EventCommand maximum = ActionCommand("MaxMorphStrengthChanged", id);
  AddFloatSpin(this, UIText(1894), UIText(1895), id, maximum, morphs->MaxStrength * 100.0f, -1000.0f, 1000.0f,
               !maximum.IsEmpty(), -1);
  AddSeparatorLine(this, nullptr, true);
}

void SelectionPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  // An empty panel gets neither heading nor type line, and Refresh tests the same flag to leave
  // out its separator.
  if (empty_) return;
  AddItemHeading(item, inspectedCount);
  auto* selection = dynamic_cast<QTV_SelectionUnion*>(item);
  if (!selection) return;
  // Type 0 is vertex and 1 is polygon; other values are shown as unknown rather than taken for one
  // of the two.
  const int type = selection->GetSelectionType();
  AddHeading(this, type == 0 ? "Type: Vertex" : type == 1 ? "Type: Polygon" : "Type: Unknown", nullptr, 90, 0);
  AddSeparatorLine(this, nullptr, true);
}

void SelectionPanel::Refresh() {
  // The base class refreshes first, so that the separator comes after what it adds.
  BaseWindowUtilitiesPanel::Refresh();
  if (!empty_) AddSeparator(this, nullptr);
}

}  // namespace QTV::GUI
