// Material actions: create, delete, copy and paste materials, display groups
// from materials, and the edits of a material channel's row (colour, map,
// strength, offset), which go to every highlighted channel.
#include "actions/QTV_ActionsInternal.h"
#include "actions/QTV_WX_EventDispatch.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

// A percent value of a channel row's spin control for the channel its
// engine id names; false without a value or when the row is gone.
bool GetChannelFraction(const wxCommandEvent& event, QTV_MaterialChannel*& channel, float& value) {
  if (!GetEventFloat(event, value)) return false;
  channel = EventObject<QTV_MaterialChannel>(event);
  value *= 0.01f;
  return channel != nullptr;
}

}  // namespace

// ---- The material manager's commands: it records, warns and reports ----

void EventDispatch::CreateNewMaterial(wxCommandEvent& event) {
  QTV_ACTION(CreateNewMaterial);
  if (QTV_MaterialManager* materials = QTV_GetMaterialManager()) materials->CreateNewMaterial(nullptr);
  UpdateInterface();
}

QTV_MANAGER_ACTION(DeleteMaterials, QTV_GetMaterialManager, DeleteMaterials, UpdateInterface)
QTV_MANAGER_ACTION(CopyMaterial, QTV_GetMaterialManager, CopyMaterial, NoRefresh)
QTV_MANAGER_ACTION(PasteMaterial, QTV_GetMaterialManager, PasteMaterial, UpdatePanels)

// The layer manager's (greyed without it).
void EventDispatch::CreateDisplayGroupsFromMaterials(wxCommandEvent& event) {
  QTV_AVAILABLE_ACTION(CreateDisplayGroupsFromMaterials);
  QTV_LayerManagerInterface::Get().CreateDisplayGroupsFromMaterials();
}

// ---- A material channel's row ----

// The colour dialog; the interface is rebuilt even when it is cancelled.
QTV_MANAGER_ACTION(MaterialChannelColorChanged, QTV_GetMaterialManager, OnMaterialChannelColorChanged,
                   UpdateInterface)

// The list shows "none" first, then the maps of the whole image-map tree in
// its order: index 0 and any index past the list clear the map.
void EventDispatch::MaterialChannelMapSelected(wxCommandEvent& event) {
  QTV_ACTION(MaterialChannelMapSelected);
  const int32_t index = event.GetInt();
  auto* channel = EventObject<QTV_MaterialChannel>(event);
  QTV_MaterialManager* materials = QTV_GetMaterialManager();
  if (!channel || !materials) return;
  materials->OnMaterialChannelMapSelected(channel, QTV_MaterialManager::MapSourceFromChoice(index), false);
}

// Unclamped: a strength of 250 percent stores 2.5.
void EventDispatch::MaterialChannelStrengthChanged(wxCommandEvent& event) {
  QTV_ACTION(MaterialChannelStrengthChanged);
  QTV_MaterialChannel* channel = nullptr;
  float value = 0.0f;
  QTV_MaterialManager* materials = QTV_GetMaterialManager();
  if (materials && GetChannelFraction(event, channel, value))
    materials->OnMaterialChannelStrengthChanged(channel, value);
}

void EventDispatch::MaterialChannelOffsetChanged(wxCommandEvent& event) {
  QTV_ACTION(MaterialChannelOffsetChanged);
  QTV_MaterialChannel* channel = nullptr;
  float value = 0.0f;
  QTV_MaterialManager* materials = QTV_GetMaterialManager();
  if (materials && GetChannelFraction(event, channel, value))
    materials->OnMaterialChannelOffsetChanged(channel, value);
}

}  // namespace QTV::GUI
