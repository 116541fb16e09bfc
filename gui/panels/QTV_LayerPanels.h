// The right panel's lower pages: "Image Map Layers" (one row per image layer
// of the map manager's image-layer tree, the last layer on top) and "Display
// Groups" (one row per display group of the layer manager). A row shows the
// item's name, a state button (visible, locked, hidden) and a red marker on
// the current item; an image layer's row adds its blend type and, on the
// current layer, a second line with its strength. Rows are rebuilt, never
// updated in place.
//
// The display groups are the layer manager's shown list ("All Polygons" and
// the user's groups), each row 40 pixels high with its colour beside the
// state button; states, the current group and colours go through the layer
// manager.
#pragma once

#include <wx/dnd.h>

#include <cstdint>

#include "widgets/QTV_PanelBase.h"

class QTV_DisplayGroup;
class QTV_LayerDefinition;

namespace QTV::GUI {

class ComboBox;
class FloatSpinCtrl;
class ImagePanel;
class StaticText;

class AllImageLayersPanel : public PanelBase {
 public:
  explicit AllImageLayersPanel(wxWindow* parent);
  // Every row again; an empty tree shows text 1640 at (4, 4).
  void RebuildRows();
  void OnRightDown(wxMouseEvent& event);
};

class AllDisplayGroupsPanel : public PanelBase {
 public:
  explicit AllDisplayGroupsPanel(wxWindow* parent);
  void RebuildRows();
  void OnRightDown(wxMouseEvent& event);
};

// The row of one layer-like item, found again by its engine id on every use.
class GenericLayerPanel : public PanelBase {
 public:
  static constexpr int kRowHeight = 40;
  static constexpr int kTallRowHeight = 80;
  static constexpr int kMarkerWidth = 8;

  GenericLayerPanel(wxWindow* parent, int layerId);

  virtual void SetUpDragAndDrop() {}
  virtual int GetNameLabelX() const { return 50; }
  virtual bool AllowsTallRow() const { return true; }
  // The common row: border, size, name, state button and current marker.
  virtual void BuildRow();

  QTV_LayerDefinition* GetLayerDefinition() const;
  // Whether the item is the current one of its tree.
  virtual bool IsCurrentItem() const { return false; }
  void AddStateButton();

  int GetLayerId() const { return layerId_; }
  PanelBase* GetCurrentMarker() const { return currentMarker_; }
  StaticText* GetNameLabel() const { return nameLabel_; }
  ImagePanel* GetStateButton() const { return stateButton_; }
  // The graphic the state button shows: "Vis", "Lock_icon" or "noVis".
  const char* GetStateIconName() const { return stateIconName_; }

 protected:
  int layerId_;
  PanelBase* currentMarker_ = nullptr;
  StaticText* nameLabel_ = nullptr;
  ImagePanel* stateButton_ = nullptr;
  const char* stateIconName_ = "";
};

// The row of one image layer.
class LayerPanel : public GenericLayerPanel {
 public:
  LayerPanel(wxWindow* parent, int layerId) : GenericLayerPanel(parent, layerId) {}

  void SetUpDragAndDrop() override;
  bool IsCurrentItem() const override;
  void BuildRow() override;
  void AddBlendTypeChooser();
  void AddStrengthSpinner();

  // Makes the layer current and the only highlighted item.
  void OnRowLeftDown(wxMouseEvent& event);
  void OnRowRightDown(wxMouseEvent& event);
  // Visible, locked, hidden, visible; the highlighted layers follow a highlighted one.
  void OnStateButtonClicked(wxCommandEvent& event);
  void OnStateButtonRightClicked(wxCommandEvent& event);
  // The state by the event's id: 0 visible, 1 locked, 2 hidden; others do nothing.
  void OnStateChanged(wxCommandEvent& event);

  ComboBox* GetBlendTypeChooser() const { return blendTypeChooser_; }
  FloatSpinCtrl* GetStrengthSpinner() const { return strengthSpinner_; }

 private:
  ComboBox* blendTypeChooser_ = nullptr;
  FloatSpinCtrl* strengthSpinner_ = nullptr;
};

// The row of one display group.
class PolygonLayerPanel : public GenericLayerPanel {
 public:
  PolygonLayerPanel(wxWindow* parent, int layerId) : GenericLayerPanel(parent, layerId) {}
  int GetNameLabelX() const override { return 60; }
  bool AllowsTallRow() const override { return false; }
  bool IsCurrentItem() const override;
  // The common row, the colour swatch and the click bindings.
  void BuildRow() override;

  QTV_DisplayGroup* GetDisplayGroup() const;
  // Makes the group current and the only highlighted item.
  void OnRowLeftDown(wxMouseEvent& event);
  void OnRowRightDown(wxMouseEvent& event);
  // Visible, locked, hidden, visible through the layer manager; the
  // highlighted groups follow a highlighted one.
  void OnStateButtonClicked(wxCommandEvent& event);
  void OnStateButtonRightClicked(wxCommandEvent& event);
  // The state by the event's id: 0 visible, 1 locked, 2 hidden; others do nothing.
  void OnStateChanged(wxCommandEvent& event);

  PanelBase* GetColourSwatch() const { return colourSwatch_; }

 private:
  PanelBase* colourSwatch_ = nullptr;
};

// The drop target of an image-layer row. Layers are reordered in the manager
// tree: a row dropped on another is refused, so that no drag reports a move
// that did not happen.
class LayerDropTarget : public wxTextDropTarget {
 public:
  explicit LayerDropTarget(int layerId) : layerId_(layerId) {}
  bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override;
  int GetLayerId() const { return layerId_; }

 private:
  int layerId_;
};

}  // namespace QTV::GUI
