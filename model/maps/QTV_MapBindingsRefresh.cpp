// The map manager: the bindings refresh that restarts the overdraw worker,
// the image-layer refresh, map change notices and resizing the highlighted
// maps.
//
// The overdraw state of a map source lives in bool properties of its
// overdraw buffer (maps/QTV_OverdrawBuffer.h). The refresh stops the worker
// before it touches any of them, leaves every buffer "being set up" (waiters
// return at once) while it resets them, and starts the worker again last.
#include <algorithm>
#include <memory>
#include <vector>

#include "events/QTV_Events.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_OverdrawBuffer.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int32_t kResizedOneText = 1104;
constexpr int32_t kResizedManyText = 1105;
constexpr int32_t kHighlightAMapText = 1541;

void AddOnce(std::vector<QTV_MaterialMapSource*>& sources, QTV_MaterialMapSource* source) {
  if (source && std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
}

}  // namespace

void QTV_MapManager::OnMapBindingsChanged() {
  // 1. Nothing below may race with the overdraw worker.
  QTV_RenderManagerInterface::Get().StopOverdrawWorker();
  // 2.-4. Hair-strand maps, surfaces, every mesh's bindings.
  UpdateHairStrandMaps();
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (objects) objects->OnFullSurfaceChanged();
  const std::vector<QTV_Mesh*> meshes = SceneMeshes();
  for (QTV_Mesh* mesh : meshes) mesh->GetMaterialContainer().RefreshMapBindings();
  // 5. The maps the next stroke paints.
  if (QTV_Viewport* viewport = QTV_ViewportManagerInterface::Get().GetCurrentViewport()) MarkMapsForPainting(viewport);
  // 6. The overlap-test default.
  for (QTV_Mesh* mesh : meshes) mesh->SetCustomPropertyBool(kOverdrawTestForOverlap, GetTestForOverlapDefault());

  // 7. Every map source of the tree, and any bound source outside it, is
  //    reset: the buffer at the map's size, all 0, nothing requested.
  std::vector<QTV_MaterialMapSource*> sources;
  {
    QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
    QTV_TreeGroup::CollectMapSources(mapTree_, queue, false);
    for (; !queue.empty(); queue.pop_front()) AddOnce(sources, queue);
  }
  for (QTV_Mesh* mesh : meshes)
    for (QTV_MaterialMapBinding* binding : mesh->GetMaterialContainer().GetMapList())
      if (QTV_IsLive(binding)) AddOnce(sources, binding->ResolveMapSource());
  for (QTV_MaterialMapSource* source : sources) {
    QTV_OverdrawBuffer& buffer = source->GetOverdrawBuffer();
    buffer.SetCustomPropertyBool(kOverdrawBeingSetUp, true);
    buffer.Reset(source->GetWidth(), source->GetHeight(), 0);
    buffer.SetCustomPropertyBool(kOverdrawMapRendered, false);
    buffer.SetCustomPropertyBool(kOverdrawRequested, false);
    buffer.SetCustomPropertyBool(kOverdrawFullyProcessed, false);
    source->SetCustomPropertyBool(kOverdrawCannotBePainted, false);
  }

  // 8. The coverage of every map bound to a mesh with texture vertices.
  if (IsOverlapTestEnabled())
    for (QTV_Mesh* mesh : meshes) {
      if (mesh->GetTextureVertexCount() <= 0) continue;
      for (QTV_MaterialMapBinding* binding : mesh->GetMaterialContainer().GetMapList()) {
        if (!QTV_IsLive(binding)) continue;
        if (QTV_MaterialMapSource* source = binding->ResolveMapSource()) {
          source->GetOverdrawBuffer().SetCustomPropertyBool(kOverdrawMapRendered, true);
          source->GetOverdrawBuffer().SetCustomPropertyBool(kOverdrawRequested, true);
        }
      }
    }

  // 9.-11.
  OnImageLayersChanged();
  for (QTV_MaterialMapSource* source : sources)
    source->GetOverdrawBuffer().SetCustomPropertyBool(kOverdrawBeingSetUp, false);
  QTV_RenderManagerInterface::Get().StartOverdrawWorker();
}

void QTV_MapManager::OnImageLayersChanged() {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
  if (!layerGroup_) return;
  // The recorded current layer, read as it is: a group without one gets the
  // base layer, not merely the first.
  const bool hasCurrent =
      layerGroup_->CurrentLayerID != 0 && QTV_MapLayer_FromId(static_cast<uint32_t>(layerGroup_->CurrentLayerID));
  if (!hasCurrent) {
    if (QTV_MapLayer* base = GetBaseMapLayer()) {
      QTV_LayerGroup::SetCurrentLayer(layerGroup_, base);
      QTV_PostEvent(eEventRebuildLayerRows);
    }
  }
  int32_t position = 0;
  bool reordered = false;
  for (QTV_BaseClass* member : layerGroup_->GetMembers()) {
    if (member && member->IsIntact())
      if (auto* layer = dynamic_cast<QTV_LayerDefinition*>(member)) {
        reordered = reordered || layer->OrderNumber != position;
        layer->OrderNumber = position;
      }
    ++position;
  }
  // The layers composite in their new order: every layered map changed whole.
  if (!reordered) return;
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(mapTree_, sources, false);
  for (; !sources.empty(); sources.pop_front()) {
    QTV_MaterialMapSource* source = sources;
    if (source && !source->GetLayerDataMap().empty()) source->OnWholeMapChanged();
  }
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

bool QTV_MapManager::OnMapChanged(QTV_MaterialMapSource* source) {
  if (!source) return false;
  source->OnWholeMapChanged();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  return true;
}

bool QTV_MapManager::ResizeHighlightedMaps(int32_t width, int32_t height) {
  if (!mapTree_ || QTV_TreeGroup::CountNodes(mapTree_, true, false) == 0) {
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(kHighlightAMapText));
    QTV_PostEvent(eEventShowMapsPage);
    return false;
  }
  // A side outside 1..the largest map size is taken to the nearest bound, so
  // that no resize empties a map.
  width = std::clamp(width, 1, QTV_MaterialMapSource::kMaxMapSize);
  height = std::clamp(height, 1, QTV_MaterialMapSource::kMaxMapSize);
  QTV_OS::UpdateBusy();
  std::unique_ptr<QTV_List<QTV_BaseClass*>> highlighted(QTV_TreeGroup::CollectNodes(mapTree_, false, true, true));
  int32_t resized = 0;
  for (QTV_BaseClass* item : highlighted ? *highlighted : QTV_List<QTV_BaseClass*>()) {
    if (!item || !item->IsIntact()) continue;
    auto* source = dynamic_cast<QTV_MaterialMapSource*>(item);
    if (!source || (source->GetWidth() == width && source->GetHeight() == height)) continue;
    QTV_OS::UpdateBusy();
    QTV_UndoManagerInterface& undo = QTV_UndoManagerInterface::Get();
    undo.AddMapSourceUndo(source, false);
    if (layerGroup_)
      for (QTV_BaseClass* member : layerGroup_->GetMembers()) {
        auto* layer = member && member->IsIntact() ? dynamic_cast<QTV_MapLayer*>(member) : nullptr;
        QTV_MaterialMapSource* data = nullptr;
        if (layer && source->GetLayerData(data, layer, false) && data) undo.AddMapSourceUndo(data, false);
      }
    source->ResizeMap(width, height);
    ++resized;
    QTV_OS::UpdateBusy();
    OnMapChanged(source);
  }
  if (resized == 1)
    QTV_OS::PrintMessage(QTV_UITextTable::GetText(kResizedOneText), width, height);
  else if (resized > 1)
    QTV_OS::PrintMessage(QTV_UITextTable::GetText(kResizedManyText), resized, width, height);
  QTV_OS::UpdateBusy();
  OnMapBindingsChanged();
  QTV_PostEvent(eEventRebuildItemInspector);
  return true;
}

void QTV_MapManager::ResolveAllMapLayers() {
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(mapTree_, sources, false);
  for (; !sources.empty(); sources.pop_front()) static_cast<QTV_MaterialMapSource*>(sources)->ResolveMapLayers(false);
}
