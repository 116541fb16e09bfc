// Image maps (clear, greyscale, invert, normalize, delete, import, export),
// image-map layers (create, delete, merge, blend type and strength), the
// polygons of the highlighted display groups, and the paint channels a
// stroke paints. Without a highlighted map the map manager warns "Please
// highlight at least one map in the map manager." and changes nothing.
#include "actions/QTV_ActionsInternal.h"
#include "actions/QTV_WX_EventDispatch.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

QTV_LayerManagerInterface& Layers() { return QTV_LayerManagerInterface::Get(); }

// A paint-channel switch of the tool manager set by the check-box on/off logic.
void SetPaintChannelSwitch(wxCommandEvent& event, QTV_PaintChannel channel) {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  tools.SetPaintChannel(channel, GetValueAfterCheckboxChecked_OnOffLogic(event, tools.IsPaintChannelOn(channel)));
}

void ExportImageMapsAndUpdate() {
  if (QTV_MapManager* maps = QTV_GetMapManager()) maps->ExportImageMap();
  UpdateInterface();
  UpdatePanels();
}

}  // namespace

// ---- Image maps: the map manager records undo, warns and reports ----

void EventDispatch::ClearImageMaps(wxCommandEvent& event) {
  QTV_ACTION(ClearImageMaps);
  if (QTV_MapManager* maps = QTV_GetMapManager()) maps->ClearImageMaps();
  UpdateInterface();
}

QTV_MANAGER_ACTION(ConvertImageMapsToGreyscale, QTV_GetMapManager, ConvertImageMapsToGreyscale, UpdatePanels)
QTV_MANAGER_ACTION(InvertImageMaps, QTV_GetMapManager, InvertImageMaps, UpdatePanels)
QTV_MANAGER_ACTION(NormalizeImageMaps, QTV_GetMapManager, NormalizeImageMaps, UpdatePanels)

void EventDispatch::DeleteImageMaps(wxCommandEvent& event) {
  QTV_ACTION(DeleteImageMaps);
  if (QTV_MapManager* maps = QTV_GetMapManager()) maps->DeleteImageMaps(true);
  UpdateInterface();
}

// Image files go through the input/output manager: these are greyed until
// it reads and writes them.

void EventDispatch::ExportImageMap(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(ExportImageMap);
  ExportImageMapsAndUpdate();
}

void EventDispatch::ExportMapFromCurrentLayer(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(ExportMapFromCurrentLayer);
  if (QTV_MapManager* maps = QTV_GetMapManager()) maps->ExportMapFromCurrentLayer();
}

// A new map from an image file the user chooses.
void EventDispatch::ImportImageMap(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(ImportImageMap);
  QTV_IOManagerInterface::Get().ImportImageMap(nullptr);
  UpdateInterface();
}

void EventDispatch::ImportMapIntoCurrentLayer(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(ImportMapIntoCurrentLayer);
  if (QTV_MapManager* maps = QTV_GetMapManager()) maps->ImportMapIntoCurrentLayer();
  UpdateInterface();
}

// ---- Image-map layers: the layer manager's (greyed without it) ----

void EventDispatch::CreateNewImageLayer(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(CreateNewImageLayer);
  Layers().CreateNewImageLayer();
  UpdateInterface();
}

void EventDispatch::DeleteImageMapLayers(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(DeleteImageMapLayers);
  Layers().DeleteImageMapLayers();
  UpdateInterface();
}

void EventDispatch::MergeVisibleImageLayers(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(MergeVisibleImageLayers);
  Layers().MergeVisibleImageLayers();
  UpdateInterface();
}

// The list's chosen index is the blend type of the layer the row shows.
void EventDispatch::ImageMapLayerBlendTypeSelected(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(ImageMapLayerBlendTypeSelected);
  const int32_t blendType = event.GetInt();
  auto* layer = EventObject<QTV_MapLayer>(event);
  if (!layer) return;
  Layers().OnImageMapLayerBlendTypeSelected(layer, blendType);
  UpdatePanels();
}

// Bound to the layer row's strength spin control (percent).
void EventDispatch::ImageMapLayerStrengthChanged(wxCommandEvent& event) {
  QTV_ACTION(ImageMapLayerStrengthChanged);
  float value = 0.0f;
  if (!GetEventFloat(event, value)) return;
  auto* layer = EventObject<QTV_MapLayer>(event);
  if (layer) Layers().OnImageMapLayerStrengthChanged(layer, value * 0.01f);
}

// ---- The polygons of the highlighted display groups ----

void EventDispatch::SelectLayer(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(SelectLayer);
  Layers().SelectLayer();
}

void EventDispatch::UnselectLayer(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(UnselectLayer);
  Layers().UnselectLayer();
}

// ---- Paint channels: several may be on at once ----

void EventDispatch::SetPaintChannelCurrent(wxCommandEvent& event) {
  QTV_ACTION(SetPaintChannelCurrent);
  SetPaintChannelSwitch(event, QTV_PaintChannel::Current);
}

void EventDispatch::SetPaintChannelColor(wxCommandEvent& event) {
  QTV_ACTION(SetPaintChannelColor);
  SetPaintChannelSwitch(event, QTV_PaintChannel::Color);
}

void EventDispatch::SetPaintChannelTransparent(wxCommandEvent& event) {
  QTV_ACTION(SetPaintChannelTransparent);
  SetPaintChannelSwitch(event, QTV_PaintChannel::Transparency);
}

void EventDispatch::SetPaintChannelBump(wxCommandEvent& event) {
  QTV_ACTION(SetPaintChannelBump);
  SetPaintChannelSwitch(event, QTV_PaintChannel::Bump);
}

void EventDispatch::SetPaintChannelDisplacement(wxCommandEvent& event) {
  QTV_ACTION(SetPaintChannelDisplacement);
  SetPaintChannelSwitch(event, QTV_PaintChannel::Displacement);
}

void EventDispatch::SetPaintChannelAmbient(wxCommandEvent& event) {
  QTV_ACTION(SetPaintChannelAmbient);
  SetPaintChannelSwitch(event, QTV_PaintChannel::Ambient);
}

void EventDispatch::SetPaintChannelSpecular(wxCommandEvent& event) {
  QTV_ACTION(SetPaintChannelSpecular);
  SetPaintChannelSwitch(event, QTV_PaintChannel::Specular);
}

}  // namespace QTV::GUI
