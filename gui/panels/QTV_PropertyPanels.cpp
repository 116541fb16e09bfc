#include "panels/QTV_PropertyPanels.h"

#include "engine/QTV_Engine.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "panels/QTV_PanelSupport.h"
#include "selections/QTV_SelectionUnion.h"
#include "widgets/QTV_FloatSpinCtrl.h"

namespace QTV::GUI {

namespace {

CheckBox* AddActionBox(BaseWindowUtilitiesPanel* panel, const char* label, const char* help, const char* action,
                       bool state, int width) {
  const EventCommand command = ActionCommand(action);
  return panel->AddCheckBox(panel, label, help, command, state, !command.IsEmpty(), width);
}

}  // namespace

void MouseWheelPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  const EventCommand sensitivity = ActionCommand("SetMouseWheelSensitivity");
  AddFloatSpin(this, UIText(1146), UIText(1311), -1, sensitivity,
               engine ? engine->mouseWheelSensitivity * 100.0f : 0.0f, 0.0f, 100.0f, !sensitivity.IsEmpty(), -1);
  AddSeparator(this, UIText(960));
  AddActionBox(this, UIText(984), UIText(985), "SetMouseWheelNavZoom", engine && engine->wheelZoomsView, 0);
  AddSeparatorLine(this, UIText(1310), true);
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
    if (i % 2 == 0) UndoRow();
  }
  AddSeparator(this, nullptr);
}

void PaintChannelsPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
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
    const char* label = box.channel ? QTV_Engine::GetChannelShortName(box.channel) : "Current";
    const char* help = box.channel ? QTV_Engine::GetChannelDisplayName(box.channel) : "";
    AddActionBox(this, label, help, box.action, tools.IsPaintChannelOn(box.which), thirdColumnWidth);
    if (!box.endsRow) UndoRow();
  }
  AddSeparator(this, nullptr);
}

void SelectionPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  if (empty_) return;
  AddItemHeading(item, inspectedCount);
  auto* selection = dynamic_cast<QTV_SelectionUnion*>(item);
  if (!selection) return;
  const int type = selection->GetSelectionType();
  AddHeading(this, type == 0 ? "Type: Vertex" : type == 1 ? "Type: Polygon" : "Type: Unknown", nullptr, 90, 0);
  AddSeparatorLine(this, nullptr, true);
}

void SelectionPanel::Refresh() {
  BaseWindowUtilitiesPanel::Refresh();
  if (!empty_) AddSeparator(this, nullptr);
}

}  // namespace QTV::GUI
