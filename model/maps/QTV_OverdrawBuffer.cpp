#include "maps/QTV_OverdrawBuffer.h"

#include <algorithm>
#include <cstring>

#include "base/QTV_Trace.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_RenderManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

uint8_t* QTV_OverdrawBuffer::GetPixels() {
  QTV_MapManagerInterface::Get().WaitForOverdrawBuffer(this);
  return QTV_ImageMap::GetPixels();
}

void QTV_OverdrawBuffer::Reset(int32_t width, int32_t height, uint8_t value) {
  ThreadLockerGuard guard(&GetLock());
  SetDimensions(width, height, 1);
  Fill(value);
}

void QTV_OverdrawBuffer::Fill(uint8_t value) {
  ThreadLockerGuard guard(&GetLock());
  if (uint8_t* pixels = GetPixelsNoWait()) std::memset(pixels, value, static_cast<size_t>(GetByteCount()));
}

namespace {

// The objects of the scene whose meshes have texture vertices, with each
// mesh's live bound map sources.
void CollectBound(std::vector<QTV_MaterialMapSource*>& sources, std::vector<QTV_Mesh*>& textured,
                  std::vector<QTV_Mesh*>& meshes) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) continue;
    meshes.push_back(mesh);
  }
  for (QTV_Mesh* mesh : meshes) {
    if (mesh->GetTextureVertexCount() > 0) textured.push_back(mesh);
    std::vector<QTV_MaterialMapSource*> bound;
    mesh->GetMaterialContainer().CollectBoundMapSources(false, bound);
    for (QTV_MaterialMapSource* source : bound)
      if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
  }
}

}  // namespace

void QTV_RefreshOverdrawBuffers(const std::vector<QTV_MaterialMapSource*>& given) {
  QTV_TRACE("QTV_RefreshOverdrawBuffers", 1);
  QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
  // 1. The worker stops; nothing below races with it.
  QTV_RenderManager::Get().StopOverdrawWorker();

  // 2. Bindings and their polygon lists; the overlap-test default.
  std::vector<QTV_Mesh*> meshes, textured;
  {
    std::vector<QTV_MaterialMapSource*> ignored;
    CollectBound(ignored, textured, meshes);
  }
  for (QTV_Mesh* mesh : meshes) {
    mesh->GetMaterialContainer().RefreshMapBindings();
    mesh->SetCustomPropertyBool(kOverdrawTestForOverlap, maps.GetTestForOverlapDefault());
  }
  std::vector<QTV_MaterialMapSource*> sources;
  for (QTV_MaterialMapSource* source : given)
    if (source && std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
  meshes.clear();
  textured.clear();
  CollectBound(sources, textured, meshes);

  // 3. Every buffer reset and being set up.
  for (QTV_MaterialMapSource* source : sources) {
    QTV_OverdrawBuffer& buffer = source->GetOverdrawBuffer();
    buffer.SetCustomPropertyBool(kOverdrawBeingSetUp, true);
    buffer.Reset(source->GetWidth(), source->GetHeight(), 0);
    buffer.SetCustomPropertyBool(kOverdrawMapRendered, false);
    buffer.SetCustomPropertyBool(kOverdrawRequested, false);
    buffer.SetCustomPropertyBool(kOverdrawFullyProcessed, false);
    source->SetCustomPropertyBool(kOverdrawCannotBePainted, false);
  }

  // 4. The coverage of the maps bound to meshes with texture vertices.
  if (maps.IsOverlapTestEnabled()) {
    for (QTV_Mesh* mesh : textured) {
      std::vector<QTV_MaterialMapSource*> bound;
      mesh->GetMaterialContainer().CollectBoundMapSources(false, bound);
      for (QTV_MaterialMapSource* source : bound) {
        source->GetOverdrawBuffer().SetCustomPropertyBool(kOverdrawMapRendered, true);
        source->GetOverdrawBuffer().SetCustomPropertyBool(kOverdrawRequested, true);
      }
    }
  }

  // 5.-7.
  maps.OnImageLayersChanged();
  for (QTV_MaterialMapSource* source : sources)
    source->GetOverdrawBuffer().SetCustomPropertyBool(kOverdrawBeingSetUp, false);
  QTV_RenderManager::Get().StartOverdrawWorker();
}
