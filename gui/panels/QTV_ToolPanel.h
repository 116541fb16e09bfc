// The "Tool" page of the right panel: the current tool's parameter rows turned
// into controls, the selection-mode, hidden-surface-removal and brush-control
// rows, and the collapsible sections of the symmetry, tablet, mouse-wheel and
// paint-channel settings. Also the tool list page of the menu frame, and the
// symmetry and tablet panels the sections and the menu frame show.
#pragma once

#include "widgets/QTV_PanelBase.h"

class QTV_Parameter;
class QTV_Tool;
class QTV_ToolList;

namespace QTV::GUI {

class ToolPanel : public BaseWindowUtilitiesPanel {
 public:
  // The four sections of the page; their collapsed states outlive every rebuild.
  enum Section { kSymmetrySection, kTabletSection, kMouseWheelSection, kPaintChannelsSection, kSectionCount };

  explicit ToolPanel(wxWindow* parent);

  // Rebuilds the page for the tool manager's current tool (the item is ignored).
  void BuildForItem(QTV_BaseClass* item) override;

  // The collapsed state of a section (all collapsed at start).
  static bool& SectionState(Section section);

 private:
  void AddParameterRow(QTV_Tool* tool, QTV_Parameter* row, QTV_Parameter* previous);
  void AddToolButton(QTV_Tool* tool, QTV_Parameter* row, int width, bool groupDisabled);
  void AddButtonRow(QTV_Tool* tool, QTV_Parameter* row);
  void AddCheckBoxGroup(QTV_Tool* tool, QTV_Parameter* row);
  void AddOptionList(QTV_Tool* tool, QTV_Parameter* row);
  void AddFloatRow(QTV_Tool* tool, QTV_Parameter* row);
  void AddSelectionModeRows();
  void AddBrushControlRows(QTV_Tool* tool);
  void AddSections(QTV_Tool* tool);
};

// The tools of one tool list as menu entries; the current tool's entry is
// highlighted in the menu frame's third shade.
class ToolListPanel : public BaseWindowUtilitiesPanel {
 public:
  ToolListPanel(wxWindow* parent, QTV_ToolList* list);

  void Refresh() override;
  using BaseWindowUtilitiesPanel::Refresh;
  QTV_ToolList* GetToolList() const { return list_; }

 private:
  QTV_ToolList* list_;
};

// Screen mirroring and model symmetry of the current tool's work.
class SymmetryPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit SymmetryPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  // As a tool page section's rows, which scroll with the page.
  SymmetryPanel(wxWindow* parent, NoScrollBars) : BaseWindowUtilitiesPanel(parent, NoScrollBars{}) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

// Automatic pressure, pen sensitivity and cutoff, and the brush values that follow the pen.
class TabletPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit TabletPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  // As a tool page section's rows, which scroll with the page.
  TabletPanel(wxWindow* parent, NoScrollBars) : BaseWindowUtilitiesPanel(parent, NoScrollBars{}) {}
  void BuildForItem(QTV_BaseClass* item) override;
};

}  // namespace QTV::GUI
