// The panels of the named presets for the menu frame's action column and the
// item inspector: the brush tile and viewport presets show their heading;
// the tool preset also names its tool and offers what new tool presets store.
#pragma once

#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

class PresetPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit PresetPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
};

class BrushTilePresetPanel : public PresetPanel {
 public:
  explicit BrushTilePresetPanel(wxWindow* parent) : PresetPanel(parent) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

class ViewportPresetPanel : public PresetPanel {
 public:
  explicit ViewportPresetPanel(wxWindow* parent) : PresetPanel(parent) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

// "Tool: <name>" for a single preset, then the three store options, each
// greyed while the current tool has no use for its setting.
class ToolPresetPanel : public PresetPanel {
 public:
  explicit ToolPresetPanel(wxWindow* parent) : PresetPanel(parent) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

}  // namespace QTV::GUI
