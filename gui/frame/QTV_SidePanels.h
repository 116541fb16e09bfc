// Three of the main window's side panels. The right panel: the upper notebook
// with the "Tool", "Manager" and "Maps" pages and the lower one with the
// "Image Map Layers" and "Display Groups" pages, a drag bar between them. The
// top panel: the mode tabs "Paint", "Morph", "Utilities" and "Hair". The left
// panel: the collapse arrow, the logo and the tool icons in groups, two per
// row, with the mini brush tip at its foot.
#pragma once

#include <vector>

#include "widgets/QTV_DialogPanels.h"
#include "widgets/QTV_PanelBase.h"

class QTV_GL_Texture;
class QTV_ToolList;
class wxBookCtrlEvent;

namespace QTV::GUI {

class AllDisplayGroupsPanel;
class AllImageLayersPanel;
class ImagePanel;
class ImageMapsPanel;
class ManagerTreePanel;
class MiniBrushTipPanel;
class Notebook;
class ToolPanel;

// The bar between the right panel's notebooks: its release updates the interface.
class RightDragBar : public DragBar {
 public:
  explicit RightDragBar(wxWindow* parent) : DragBar(parent) {}
  void OnLeftUp(wxMouseEvent& event) override;
};

class RightPanel : public BaseWindowUtilitiesPanel {
 public:
  static constexpr int kDragBarTopLimit = 200;
  static constexpr int kDragBarBottomLimit = 34;

  explicit RightPanel(wxWindow* parent);

  // The toggle image (made once), then every page.
  virtual void Rebuild();
  // The tool page alone (engine event 3005).
  void RebuildToolPage();
  // The rows of one of the lower pages, and the map page's thumbnails drawn again.
  void RebuildImageLayerRows();
  void RebuildDisplayGroupRows();
  void RefreshMapIcons();
  // The notebooks above and below the drag bar.
  void LayoutContents();
  // Brings page 0 "Tool", 1 "Manager" or 2 "Maps" forward without a page-change event.
  void ShowUpperPage(int page);

  RightDragBar* GetDragBar() const { return dragBar_; }
  Notebook* GetUpperNotebook() const { return upper_; }
  Notebook* GetLowerNotebook() const { return lower_; }
  ImagePanel* GetToggleImage() const { return toggle_; }
  // The pages, made again first when an update asked for it and the main
  // window has not made them yet (MainWindow::RebuildRequestedPanels).
  ToolPanel* GetToolPage() const;
  ManagerTreePanel* GetManagerPage() const;
  ImageMapsPanel* GetMapsPage() const;
  AllImageLayersPanel* GetImageLayersPage() const;
  AllDisplayGroupsPanel* GetDisplayGroupsPage() const;

 private:
  void OnUpperPageChanged(wxBookCtrlEvent& event);
  void OnUpperRightDown(wxMouseEvent& event);
  void OnLowerRightDown(wxMouseEvent& event);

  Notebook* upper_ = nullptr;
  Notebook* lower_ = nullptr;
  ToolPanel* toolPage_ = nullptr;
  ImageMapsPanel* mapsPage_ = nullptr;
  RightDragBar* dragBar_ = nullptr;
  ManagerTreePanel* managerPage_ = nullptr;
  AllImageLayersPanel* imageLayersPage_ = nullptr;
  AllDisplayGroupsPanel* displayGroupsPage_ = nullptr;
  ImagePanel* toggle_ = nullptr;
};

class TopPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit TopPanel(wxWindow* parent);

  // Selects the application's top-panel page (0 to 3) without a page-change event.
  void ShowCurrentPage();
  void LayoutContents();
  Notebook* GetModeNotebook() const { return modes_; }
  ImagePanel* GetToggleImage() const { return toggle_; }

 private:
  void OnModePageChanged(wxBookCtrlEvent& event);

  Notebook* modes_ = nullptr;
  ImagePanel* toggle_ = nullptr;
};

// One tool list as a grid of icons, `columns` per row; a null entry of the
// list draws a line across and starts a new row.
class ToolIconPanel : public BaseWindowUtilitiesPanel {
 public:
  ToolIconPanel(wxWindow* parent, QTV_ToolList* list);

  void AddTool(QTV_Tool* tool);
  // A missing texture shows "Attention_Icon"; without that graphic too, a
  // tile with the initials of `name`.
  ImagePanel* AddToolIcon(QTV_GL_Texture* texture, const EventCommand& command, const char* name, const char* help);
  void FitToIcons() { SetSize(maxRight, maxBottom); }

  int x = 1, y = 1;
  int horizontalGap = 1, verticalGap = 1;
  int count = 0, columns = 2;
  int rowHeight = 20, defaultRowHeight = 20;
  int maxRight = 20, maxBottom = 20;
};

// The column of tool icon groups, rebuilt by Update.
class AllToolIconsPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit AllToolIconsPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}

  void Update() override;
  void AddSeparatorLine();
  void AddToolIconPanel(ToolIconPanel* panel);
  // What Update would show: the column's width, the theme, the tool group
  // and the tools of the groups with their ids and icons. Equal answers, equal icons.
  std::vector<const void*> Contents() const;

  int nextY = 4;
  int gap = 4;
};

class LeftPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit LeftPanel(wxWindow* parent);

  virtual void Rebuild();
  void LayoutControls();
  // Made again first when an update asked for it, as the right panel's pages.
  AllToolIconsPanel* GetToolIcons() const;
  MiniBrushTipPanel* GetMiniBrushTip() const;

 private:
  MiniBrushTipPanel* miniBrushTip_ = nullptr;
  AllToolIconsPanel* icons_ = nullptr;
  std::vector<const void*> iconsShown_;  // the icons' Contents when last built
};

// Draws a texture's dark strokes white for the darkest theme, in place, once
// per texture: a channel of 50 or less counts fully dark, 100 or more not at all.
void LightenTexture(QTV_GL_Texture* texture);

}  // namespace QTV::GUI
