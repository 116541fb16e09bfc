// The "Brush Tip" page: previews of the brush shape and the brush image, the
// two paint colours, buttons to change or reset the shape and the image, and
// the options of the brush image (tiling, colour mixing, stencil, flipping).
// Both previews take image files dropped from the desktop and map sources
// dragged from the program's own trees. Shown in the menu frame's page
// column and in the brush tip window; every control runs a named action.
#pragma once

#include <wx/dnd.h>

#include "widgets/QTV_GenericDialogWindow.h"
#include "widgets/QTV_PanelBase.h"

class QTV_MaterialMapSource;

namespace QTV::GUI {

class BrushControlPanel : public BaseWindowUtilitiesPanel {
 public:
  static constexpr int kPreviewSize = 64;

  explicit BrushControlPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  // Builds the page anew from the current brush settings.
  void Refresh() override;
  using BaseWindowUtilitiesPanel::Refresh;

  ImagePanel* GetShapePreview() const { return shapePreview_; }
  ImagePanel* GetImagePreview() const { return imagePreview_; }

 private:
  ImagePanel* shapePreview_ = nullptr;
  ImagePanel* imagePreview_ = nullptr;
};

// The drop target of a brush preview: the first of the dropped files is
// loaded; a drag of the program's own items (GetManagerItemsDataFormat)
// takes the first highlighted map source of the map tree, or beeps and is
// refused without one. A successful load asks for an interface update.
class BrushPreviewDropTarget : public wxDropTarget {
 public:
  BrushPreviewDropTarget();
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult defaultResult) override;
  // Whether the first file was loaded; false for an empty list.
  bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names);
  // Whether the first highlighted map source was taken.
  bool OnDropManagerItems();

 protected:
  virtual bool LoadFile(const char* path) = 0;
  virtual bool TakeMapSource(QTV_MaterialMapSource* source) = 0;

 private:
  wxDataObjectComposite* composite_;
  wxFileDataObject* files_;
};

class BrushShapeDropTarget : public BrushPreviewDropTarget {
 protected:
  bool LoadFile(const char* path) override;
  bool TakeMapSource(QTV_MaterialMapSource* source) override;
};

class BrushImageDropTarget : public BrushPreviewDropTarget {
 protected:
  bool LoadFile(const char* path) override;
  bool TakeMapSource(QTV_MaterialMapSource* source) override;
};

// The brush tip page as a window of its own; a new page at every build.
class BrushTipWindow : public GenericDialogWindow {
 public:
  BrushControlPanel* GetBrushControlPanel() const { return panel_; }

 protected:
  bool BuildContents() override;

 private:
  BrushControlPanel* panel_ = nullptr;
};

}  // namespace QTV::GUI
