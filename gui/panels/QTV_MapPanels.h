// The panels that show image maps: the thumbnail of one map source, the
// "Maps" page of the right panel (a two-column grid of thumbnails with their
// names), the item panel of a map source (thumbnail and size; dropped image
// files are imported) and the item panel of an image layer.
#pragma once

#include <wx/dnd.h>

#include "widgets/QTV_ImagePanel.h"
#include "widgets/QTV_PanelBase.h"

class QTV_MaterialMapSource;

namespace QTV::GUI {

// A thumbnail of one map source that follows the map's changes.
class ImageMapIcon : public ImagePanel {
 public:
  static constexpr int kSide = 128;

  explicit ImageMapIcon(wxWindow* parent);
  // Shows the map resampled to width by height.
  void SetMapSource(QTV_MaterialMapSource* source, int width, int height);
  // False when the map is gone; otherwise true, after renewing the
  // thumbnail when the map's change counter moved.
  bool RefreshIfChanged();
  int GetMapSourceId() const { return mapSourceId_; }
  int GetLastChangeCount() const { return lastChangeCount_; }

  void OnPaint(wxPaintEvent& event);
  // Highlights the map alone and starts a drag of the program's own items.
  void OnLeftDown(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);

 private:
  QTV_MaterialMapSource* GetSource() const;

  int lastChangeCount_ = -1;
  int mapSourceId_ = 0;
};

// The "Maps" page.
class ImageMapsPanel : public BaseWindowUtilitiesPanel {
 public:
  static constexpr int kColumnX[2] = {4, 136};
  static constexpr int kTop = 20;
  static constexpr int kRowHeight = 148;

  explicit ImageMapsPanel(wxWindow* parent);
  // The grid again from the image-map tree.
  void RebuildIcons();
  // Renews the changed thumbnails; a gone map asks for an interface update.
  void RefreshIcons();
  void OnRightDown(wxMouseEvent& event);
};

// The item panel of a map source.
class ImageMapPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit ImageMapPanel(wxWindow* parent);
  void BuildForItem(QTV_BaseClass* item) override;
};

// Image files dropped on a map source's panel: each becomes a new image map,
// all in one import. A drag of the program's own items carries no file and is
// refused.
class ImageMapDropTarget : public wxFileDropTarget {
 public:
  bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;
};

// The item panel of an image layer: state, blend type and strength.
class ImageMapLayerPanel : public BaseWindowUtilitiesPanel {
 public:
  explicit ImageMapLayerPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}
  void BuildForItem(QTV_BaseClass* item) override;
  // Selections 0 visible, 1 locked, 2 hidden; others do nothing.
  void OnStateChanged(wxCommandEvent& event);
};

}  // namespace QTV::GUI
