/*
 * Fills the inspector panels for four kinds of item. Each BuildForItem runs the base class first,
 * then adds the heading, then whatever controls its kind needs from top to bottom. The controls
 * carry commands looked up by action name, and a control whose command is empty is added disabled.
 * Values held as fractions are shown as percentages.
 */
#include "panels/QTV_ManagerItemPanels.h"

#include <wx/font.h>

#include <string>

#include "hotkeys/QTV_HotkeyManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"
#include "panels/QTV_ManagerTree.h"
#include "panels/QTV_PanelSupport.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_Controls.h"

namespace QTV::GUI {

void MaterialPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
}

void MaterialChannelPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
  auto* channel = dynamic_cast<QTV_MaterialChannel*>(item);
  // An item of another kind keeps its heading and gets no controls.
  if (!channel) return;
  const auto id = static_cast<int32_t>(channel->GetID());

  // "<NONE>", then every map of the image-map tree in tree order.
  wxArrayString maps;
  // Takes index 0, so each map sits one place after its position in the tree.
  maps.Add(wxString::FromUTF8(UIText(611)));
  int selected = 0;
  const QTV_MaterialMapBinding* binding = channel->GetBinding();
  if (QTV_TreeGroup* tree = GetManagerTrees().maps) {
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(tree, sources, false);
    for (; !sources.empty(); sources.pop_front()) {
      QTV_MaterialMapSource* source = sources;
      maps.Add(wxString::FromUTF8(source->GetName()));
      // The size is read after the map was added: the third map makes four entries and gives index
      // 3. The first match is kept, and with no binding or no match the choice stays at "<NONE>".
      if (binding && binding->mapSourceID == static_cast<int32_t>(source->GetID()) && selected == 0)
        selected = static_cast<int>(maps.size()) - 1;
    }
  }
  const EventCommand mapCommand = ActionCommand("MaterialChannelMapSelected", id);
  if (ComboBox* box = AddComboBox(this, "Map", UIText(682), mapCommand, maps, selected, !mapCommand.IsEmpty(), -1))
    box->SetWidth(kMapComboWidth);
  if (channel->hasStrength) {
    const EventCommand command = ActionCommand("MaterialChannelStrengthChanged", id);
    // The limits are scaled like the value, so a range of 0 to 2 is shown as 0 to 200.
    AddFloatSpin(this, "Strength", UIText(1890), id, command, channel->Strength * 100.0f,
                 channel->StrengthMin * 100.0f, channel->StrengthMax * 100.0f, !command.IsEmpty(), -1);
  }
  if (channel->hasOffset) {
    const EventCommand command = ActionCommand("MaterialChannelOffsetChanged", id);
    AddFloatSpin(this, "Offset", "", id, command, channel->Offset * 100.0f, 0.0f, 100.0f, !command.IsEmpty(), -1);
  }
  if (channel->hasColor) {
    const EventCommand command = ActionCommand("MaterialChannelColorChanged");
    AddColourBox(this, UIText(587), UIText(588), command, channel->color, !command.IsEmpty());
  }
  AddSeparator(this, nullptr);
}

void GroupPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
}

void HotkeyPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
  // Anything that is not a hotkey, such as a folder, skips this block and gets just the heading
  // and the note.
  if (auto* hotkey = dynamic_cast<HotkeyInfo*>(item)) {
    if (hotkey->reserved) AddHeading(this, "Reserved", "Reserved\n-Cannot be reassigned", 92);
    AddSeparator(this, nullptr);
    AddHeading(this, ("Key(s): " + hotkey->keyText).c_str(), nullptr, 90);
    AddHeading(this, ("Action: " + hotkey->commandText).c_str(), nullptr, 90);
  }
  AddSeparator(this, nullptr);
  if (StaticText* note = AddHeading(this, kNote, "", 90)) {
    wxFont font = note->GetFont();
    font.SetStyle(wxFONTSTYLE_ITALIC);
    // Changing the font object alone does not alter the label; it has to be set again.
    note->SetFont(font);
  }
}

}  // namespace QTV::GUI
