// The item panels of materials, material channels, polygon groups and
// hotkeys, made by the item panel factory for the inspected item.
#pragma once

#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

// A material: its heading.
class MaterialPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit MaterialPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

// A material channel: the bound map, and its strength, offset and colour
// where the channel shows them.
class MaterialChannelPanel : public BaseWindowUtilitiesPanel {
 public:
  static constexpr int kMapComboWidth = 150;
  explicit MaterialChannelPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

// A polygon group: its heading.
class GroupPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit GroupPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

// A hotkey: reserved or not, its keys and its action, and the note on
// assigning hotkeys.
class HotkeyPanel : public BaseWindowUtilitiesPanel {
 public:
  static constexpr const char* kNote = "Note: Right click most interface items to assign a hotkey";
  explicit HotkeyPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

}  // namespace QTV::GUI
