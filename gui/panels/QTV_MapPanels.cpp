/*
 * Shows the image maps as a two-column page of thumbnails and fills the panels that describe one
 * map or one image layer. An icon keeps its map's id and change counter, so a paint redraws the
 * picture only after the map has changed. Clicks work through the highlight flags that the engine
 * items share: all are cleared, the clicked item's is set, and then the menu or the drag starts.
 * When a shown icon's map is gone, the page posts an interface update and does not remove the icon
 * itself. A new layer state goes to the layer, then to the map manager, then to the interface.
 */
#include "panels/QTV_MapPanels.h"

#include <wx/dcclient.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/QTV_App.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_UTF8.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"
#include "panels/QTV_ManagerMenu.h"
#include "panels/QTV_ManagerTree.h"
#include "panels/QTV_PanelSupport.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_Controls.h"

namespace QTV::GUI {

namespace {

// The text number after this one is the tooltip of the same message, so the two must stay
// neighbours.
constexpr int kNoMapsText = 1802;

void ClearAllHighlights() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers) engine->managers->ClearHighlightsExcept(nullptr);
}

void FreezeAll() {
  if (App* app = App::Get()) app->FreezeAllWindows();
}

// With an app the old children are handed over for deletion; without one they are destroyed at
// once.
void StageChildren(wxWindow* panel) {
  if (App* app = App::Get())
    app->StageChildrenForDeletion(panel);
  else
    panel->DestroyChildren();
}

// The map resampled to width by height, 3 bytes a pixel, rows bottom-up.
void Thumbnail(QTV_MaterialMapSource* source, int width, int height, QTV_ImageMap& out) {
  // The resize runs at the map's own pixel depth; the conversion to 3 bytes comes after it, on the
  // small picture.
  out.SetDimensions(width, height, source->GetBytesPerPixel());
  out.ResizeFrom(*source, true);
  if (out.GetBytesPerPixel() != 3) out.SetColorDepth(3);
}

// Thumbnail's picture of a 3-byte map, rows top-down as the screen shows
// them, written into rgb (width by height). False for a map of another depth
// or without pixels.
bool ThumbnailTopDown(QTV_MaterialMapSource* source, int width, int height, uint8_t* rgb) {
  // Held until the return, because `from` points into the map's own pixels while they are resized.
  ThreadLockerGuard guard(&source->GetLock());
  const uint8_t* from = source->GetPixels();
  if (source->GetBytesPerPixel() != 3 || !from ||
      !ResizeImageClosest(rgb, width, height, from, source->GetWidth(), source->GetHeight(), 3))
    return false;
  const size_t stride = static_cast<size_t>(width) * 3;
  // Swaps rows from the outside in. With a height of 5, rows 0 and 4 and rows 1 and 3 change
  // places, and row 2 stays.
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(rgb + y * stride, rgb + (y + 1) * stride, rgb + (height - 1 - y) * stride);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Thumbnail

ImageMapIcon::ImageMapIcon(wxWindow* parent) : ImagePanel(parent) {
  // Bound after the picture's own handlers: these run first and go no further.
  Bind(wxEVT_PAINT, &ImageMapIcon::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &ImageMapIcon::OnLeftDown, this);
  Bind(wxEVT_RIGHT_DOWN, &ImageMapIcon::OnRightDown, this);
}

// Looks the map up by id at each use instead of keeping a pointer. Null when no map was set, or
// when the id no longer leads to a map source.
QTV_MaterialMapSource* ImageMapIcon::GetSource() const {
  return mapSourceId_ > 0 ? dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(mapSourceId_)) : nullptr;
}

// Invalid arguments leave the former map and picture in place. The change counter is not recorded
// here; RefreshIfChanged does that.
void ImageMapIcon::SetMapSource(QTV_MaterialMapSource* source, int width, int height) {
  if (!source || width <= 0 || height <= 0) return;
  mapSourceId_ = static_cast<int>(source->GetID());
  // A 3-byte map's texels go straight to the picture; other depths through a
  // 3-byte thumbnail.
  bool filled = false;
  // The lambda's result goes to FillImage and also stays in `filled`, which decides whether the
  // slower way below is needed.
  FillImage(width, height, [&](unsigned char* rgb) { return filled = ThumbnailTopDown(source, width, height, rgb); });
  if (filled) return;
  QTV_ImageMap thumbnail;
  Thumbnail(source, width, height, thumbnail);
  if (const uint8_t* pixels = thumbnail.GetPixels()) SetImage(pixels, width, height, false);
}

// False only when the map is gone; an unchanged map gives true as well.
bool ImageMapIcon::RefreshIfChanged() {
  QTV_MaterialMapSource* source = GetSource();
  if (!source) return false;
  // Comes before the comparison, so that a count raised by resolving the layers is noticed in this
  // same call.
  source->ResolveMapLayers(true);
  if (source->GetChangeCounter() == lastChangeCount_) return true;
  const wxSize size = GetSize();
  SetMapSource(source, size.x > 0 ? size.x : kSide, size.y > 0 ? size.y : kSide);
  lastChangeCount_ = source->GetChangeCounter();
  // When called from OnPaint this asks for one more paint. That one finds the counters equal and
  // returns early, so painting does not repeat endlessly unless the map keeps changing.
  wxWindow::Refresh(false);
  return true;
}

void ImageMapIcon::OnPaint(wxPaintEvent& event) {
  RefreshIfChanged();
  ImagePanel::OnPaint(event);
}

void ImageMapIcon::OnLeftDown(wxMouseEvent&) {
  QTV_MaterialMapSource* source = GetSource();
  if (!source) return;
  ClearAllHighlights();
  source->SetHighlighted(true);
  QTV_PostEvent(eEventUpdateInterfaceNow);
  // The program's own format: the drop targets take the highlighted map.
  wxCustomDataObject data(GetManagerItemsDataFormat());
  const char marker = 0;
  // The one byte only makes the data non-empty. The drop source refers to `data` without owning
  // it, so `data` must outlive the drag.
  data.SetData(1, &marker);
  wxDropSource drag(data, this);
  if (App* app = App::Get()) app->RunDragAndDrop(drag);
}

void ImageMapIcon::OnRightDown(wxMouseEvent&) {
  QTV_MaterialMapSource* source = GetSource();
  if (!source) return;
  ClearAllHighlights();
  source->SetHighlighted(true);
  ShowManagerContextMenu(this, source);
  QTV_PostEvent(eEventUpdateInterfaceNow);
}

// ---------------------------------------------------------------------------
// "Maps" page

ImageMapsPanel::ImageMapsPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {
  EnableVerticalScrolling();
  Bind(wxEVT_RIGHT_DOWN, &ImageMapsPanel::OnRightDown, this);
}

// Builds the page anew from the map tree. The virtual size has to be updated before the scroll
// position is restored, since the position is only valid within the new range.
void ImageMapsPanel::RebuildIcons() {
  FreezeAll();
  StageChildren(this);
  SaveScrollPosition();
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  if (QTV_TreeGroup* tree = GetManagerTrees().maps) QTV_TreeGroup::CollectMapSources(tree, sources, false);
  if (sources.empty()) {
    StaticText* text = CreateStaticText(this, -1, UIText(kNoMapsText), wxPoint(kColumnX[0], kTop), wxDefaultSize);
    if (text) {
      QTV::GUI::SetToolTip(text, UIText(kNoMapsText + 1));
      // Mouse events do not travel up to the parent window in wxWidgets, so the text needs its own
      // binding to open the page's menu.
      text->Bind(wxEVT_RIGHT_DOWN, &ImageMapsPanel::OnRightDown, this);
    }
  }
  // The queue is its own cursor: each pass reads the current element and pop_front drops it. `i`
  // gives the cell, so i = 3 lands in column 1 of the second row, at kTop + kRowHeight.
  for (int i = 0; !sources.empty(); sources.pop_front(), ++i) {
    QTV_MaterialMapSource* source = sources;
    const int x = kColumnX[i % 2];
    const int y = kTop + kRowHeight * (i / 2);
    auto* icon = new ImageMapIcon(this);
    icon->SetMapSource(source, ImageMapIcon::kSide, ImageMapIcon::kSide);
    icon->Move(x, y);
    // Moves the panel's cursor to the icon's lower edge, where the name is to go.
    x_ = x;
    y_ = y + icon->GetSize().y;
    const std::string& name = source->GetName();
    if (StaticText* label = AddHeading(this, name.c_str(), name.c_str(), 90, icon->GetSize().y)) {
      // The name acts for its icon: a press on it highlights and drags the map just as a press on
      // the picture does.
      label->Bind(wxEVT_LEFT_DOWN, &ImageMapIcon::OnLeftDown, icon);
      label->Bind(wxEVT_RIGHT_DOWN, &ImageMapIcon::OnRightDown, icon);
    }
  }
  UpdateVirtualSize();
  RestoreScrollPosition();
}

void ImageMapsPanel::RefreshIcons() {
  bool gone = false;
  // The loop does not stop at the first lost map, so the remaining icons are still refreshed. The
  // update is posted after the walk, once, however many maps are gone.
  for (wxWindow* child : GetChildren())
    if (auto* icon = dynamic_cast<ImageMapIcon*>(child); icon && icon->IsShown() && !icon->RefreshIfChanged())
      gone = true;
  if (gone) QTV_PostEvent(eEventUpdateInterface);
}

// A right click beside the icons is meant for the whole map tree, so its top group is highlighted
// and gets the menu.
void ImageMapsPanel::OnRightDown(wxMouseEvent&) {
  QTV_TreeGroup* tree = GetManagerTrees().maps;
  if (!tree) return;
  ClearAllHighlights();
  tree->SetHighlighted(true);
  ShowManagerContextMenu(this, tree);
  QTV_PostEvent(eEventUpdateInterfaceNow);
}

// ---------------------------------------------------------------------------
// Item panels

ImageMapPanel::ImageMapPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {
  // The window takes ownership of the drop target and deletes it.
  SetDropTarget(new ImageMapDropTarget);
}

void ImageMapPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
  auto* source = dynamic_cast<QTV_MaterialMapSource*>(item);
  if (!source) return;
  // Brings the map up to date with its layers before the thumbnail is taken from it.
  source->ResolveMapLayers(true);
  QTV_ImageMap thumbnail;
  Thumbnail(source, ImageMapIcon::kSide, ImageMapIcon::kSide, thumbnail);
  if (const uint8_t* pixels = thumbnail.GetPixels()) {
    auto* image = new ImagePanel(this, pixels, ImageMapIcon::kSide, ImageMapIcon::kSide, false);
    image->Move(GetCursor());
    AdvancePast(image);
    NewRow();
  }
  // These are the map's own dimensions, not the thumbnail's. Two ints of at most 11 characters
  // each make 30 bytes with the fixed text and the final zero, so 64 are enough.
  char size[64];
  std::snprintf(size, sizeof size, "Size: %dx%d", source->GetWidth(), source->GetHeight());
  AddHeading(this, size, nullptr, 92);
  AddSeparatorLine(this, nullptr, true);
}

bool ImageMapDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) {
  if (names.empty()) return false;
  // Every file dropped becomes a map, in one import (one transparency question).
  std::vector<std::string> paths;
  for (const wxString& name : names) paths.push_back(ToUTF8String(name));
  QTV_IOManagerInterface::Get().ImportImageMaps(paths);
  if (App* app = App::Get()) app->UpdateInterface();
  return true;
}

void ImageMapLayerPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
  auto* layer = dynamic_cast<QTV_MapLayer*>(item);
  if (!layer) return;
  const auto id = static_cast<int32_t>(layer->GetID());
  wxArrayString states;
  // The position in this list is the value stored in State (0 Visible, 1 Locked, 2 Hidden), so the
  // order must not change.
  for (const char* state : {"Visible", "Locked", "Hidden"}) states.Add(state);
  AddComboBox(this, UIText(1749), UIText(1750),
              MakeEventCommand("OnStateChanged", this, &ImageMapLayerPanel::OnStateChanged), states, layer->State,
              true, -1);
  // Normal is the one blend type until the layer manager offers its list.
  wxArrayString types;
  types.Add("Normal");
  const EventCommand blend = ActionCommand("ImageMapLayerBlendTypeSelected", id);
  // An action without a command gives false for the flag that the state box above sets to true.
  AddComboBox(this, "Blend Type", "", blend, types, 0, !blend.IsEmpty(), -1);
  const EventCommand strength = ActionCommand("ImageMapLayerStrengthChanged", id);
  // Strength is stored as a fraction and shown as a percentage: 0.25 appears as 25.
  AddFloatSpin(this, "Strength", UIText(1834), id, strength, layer->Strength * 100.0f, 0.0f, 100.0f,
               !strength.IsEmpty(), -1);
  AddSeparatorLine(this, nullptr, true);
}

void ImageMapLayerPanel::OnStateChanged(wxCommandEvent& event) {
  auto* layer = dynamic_cast<QTV_MapLayer*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(currentItemId)));
  const int state = event.GetInt();
  // The layer may have gone since the panel was built, and a box without a selection reports -1;
  // both end here with nothing changed.
  if (!layer || state < 0 || state > 2) return;
  layer->State = state;
  layer->OnLayerChanged();
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  if (App* app = App::Get()) app->UpdateInterface();
}

}  // namespace QTV::GUI
