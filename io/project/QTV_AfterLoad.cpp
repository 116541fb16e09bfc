// Bringing the scene back into a consistent state after a load or an import,
// and resetting what is not the project's data after a load or a new project.
#include "manager/QTV_IOManager.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_NavigationManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int kMainViewportText = 120;
constexpr int kAuxViewportText = 121;
constexpr int kCreateImageLayerText = 1643;
constexpr const char* kFixedAssetPath = "fixedAsset/path";
constexpr const char* kViewportsRead = "import/viewportsRead";
constexpr int32_t kSavedProperty = 2;  // custom-property flag: written with the project

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// The live members of one group node that are of class T, in list order.
template <class T>
std::vector<T*> MembersOf(QTV_TreeNode* node) {
  std::vector<T*> out;
  auto* group = dynamic_cast<QTV_TreeGroup*>(node);
  if (!group) return out;
  for (QTV_BaseClass* member : group->GetMemberSnapshot())
    if (QTV_IsLive(member))
      if (T* item = dynamic_cast<T*>(member)) out.push_back(item);
  return out;
}

// ---- Tree visitors (QTV_TreeGroup::VisitTree, pre-order) ----

// The first object carrying the Current mark becomes the current object; the walk stops there.
bool SetCurrentObjectFromObjects_OnVisit(QTV_TreeNode* node, uint32_t, void* user) {
  auto* objects = static_cast<QTV_ObjectManager*>(user);
  for (QTV_Object* object : MembersOf<QTV_Object>(node)) {
    if (!object->Current) continue;
    objects->SetCurrentObject(object);
    return false;
  }
  return true;
}

// Every morph carrying the Current mark is made the mesh's current morph in
// turn: the last one marked in tree order stays current.
bool SetCurrentMorphFromMorphs_OnVisit(QTV_TreeNode* node, uint32_t, void* user) {
  auto* mesh = static_cast<QTV_Mesh*>(user);
  for (QTV_Morph* morph : MembersOf<QTV_Morph>(node))
    if (morph->Current) mesh->GetMorphContainer().SetCurrentMorph(morph);
  return true;
}

bool SetCurrentMorphsFromObjects_OnVisit(QTV_TreeNode* node, uint32_t, void*) {
  for (QTV_Object* object : MembersOf<QTV_Object>(node)) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh || !mesh->GetMorphContainer().GetMorphGroup()) continue;
    QTV_TreeGroup::VisitTree(mesh->GetMorphContainer().GetMorphGroup(), 0, &SetCurrentMorphFromMorphs_OnVisit, mesh,
                             false);
  }
  return true;
}

// Shapes and normals of every mesh; the largest object radius grows to half
// of each mesh's box diagonal. After a project read a mesh keeps the normals
// its rebuild worked out when the shape did not move them.
struct ShapeUpdate {
  QTV_ObjectManager* objects;
  bool keepCurrentNormals;
};

bool UpdateShapesFromObjects_OnVisit(QTV_TreeNode* node, uint32_t, void* user) {
  const auto* update = static_cast<const ShapeUpdate*>(user);
  QTV_ObjectManager* objects = update->objects;
  for (QTV_Object* object : MembersOf<QTV_Object>(node)) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    object->UpdateShape(true);
    if (!update->keepCurrentNormals || !mesh->AreNormalsCurrent()) {
      mesh->CalculateNormals(true);
      mesh->NoteNormalsWorkedOut(true);
    }
    objects->largestMeshRadius = std::fmax(objects->largestMeshRadius, 0.5f * mesh->GetBounds().diagonal);
  }
  return true;
}

// The objects of the scene that have a mesh, in walk order.
std::vector<QTV_Mesh*> SceneMeshes(QTV_ObjectManager* objects) {
  std::vector<QTV_Mesh*> meshes;
  if (!objects) return meshes;
  for (QTV_RootClassQueue<QTV_Mesh*> queue = objects->GetMeshQueue(0); !queue.empty(); queue.pop_front())
    meshes.push_back(queue);
  return meshes;
}

// Every live map source of the map manager's tree.
std::vector<QTV_MaterialMapSource*> SceneMapSources() {
  std::vector<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup* tree = QTV_MapManagerInterface::Get().GetMapTree();
  if (!tree) return sources;
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
  QTV_TreeGroup::CollectMapSources(tree, queue, false);
  for (; !queue.empty(); queue.pop_front()) sources.push_back(queue);
  return sources;
}

// Channel binding after a load: a channel read with a map index shows the map
// at that position of the load order through the mesh's binding of it; an
// index outside the list, or naming no map, leaves the channel unbound. The
// index is used once.
void BindLoadedChannels(QTV_Mesh* mesh) {
  const std::vector<QTV_SafePtr<QTV_MaterialMapSource>>& maps = QTV_IOManager::LoadOrderMapSources();
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  for (int32_t m = 0; m < materials.GetMaterialListCount(); ++m) {
    QTV_Material* material = materials.GetMaterialAt(m);
    if (!QTV_IsLive(material)) continue;
    for (const QTV_SafePtr<QTV_MaterialChannel>& entry : material->GetChannels()) {
      QTV_MaterialChannel* channel = entry.Raw();
      if (!QTV_IsLive(channel)) continue;
      const int32_t index = channel->textureIndex;
      if (index >= 0 && static_cast<size_t>(index) < maps.size()) {
        QTV_MaterialMapSource* source = maps[static_cast<size_t>(index)].Raw();
        if (QTV_IsLive(source))
          if (QTV_MaterialMapBinding* binding = materials.FindMapBinding(source, true))
            channel->bindingID = static_cast<int32_t>(binding->GetID());
      }
      channel->textureIndex = -1;
    }
  }
}

// A mask exists when its pixel buffer has a size.
bool HasMask(QTV_MaterialMapSource* source) {
  QTV_ImageMap& mask = source->GetMask();
  return mask.GetWidth() > 0 && mask.GetHeight() > 0;
}

// Whether the image-layer group holds an image layer.
bool HasImageLayer() {
  QTV_LayerGroup* group = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  if (!group) return false;
  QTV_List<QTV_BaseClass*>* nodes = QTV_TreeGroup::CollectNodes(group, false, true, false);
  bool found = false;
  if (nodes) {
    for (QTV_BaseClass* node : *nodes) found = found || (QTV_IsLive(node) && dynamic_cast<QTV_MapLayer*>(node));
    delete nodes;
  }
  return found;
}

// Alpha needs an image layer: with maps that have masks and no layer, the user
// chooses between a new layer and dropping the masks.
void OfferImageLayerForMasks() {
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
  if (!layers.CanCreateImageLayers() || HasImageLayer()) return;
  const std::vector<QTV_MaterialMapSource*> sources = SceneMapSources();
  bool anyMask = false;
  for (QTV_MaterialMapSource* source : sources) anyMask = anyMask || HasMask(source);
  if (!anyMask) return;
  if (QTV_OS::Confirm("%s", Text(kCreateImageLayerText))) {
    layers.CreateImageLayer("Background");
    QTV_MapManagerInterface::Get().OnImageLayersChanged();
    QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
    QTV_PostEvent(eEventRebuildLayerRows);
    return;
  }
  for (QTV_MaterialMapSource* source : sources)
    if (HasMask(source)) source->GetMask().SetDimensions(0, 0, 1);
}

}  // namespace

void QTV_IOManager::ProcessAfterLoad() {
  QTV_TRACE("QTV_IOManager::ProcessAfterLoad", 1);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();

  // What a template reader had to leave out.
  if (GetCustomPropertyBool("INPUT_WARN_GEOMETRY_ERROR_DATA_OMITTED"))
    QTV_OS::PrintWarning("%s",
                         "Some data from this template was omitted because the vertex and/or polygon count did not "
                         "match");
  if (GetCustomPropertyBool("INPUT_WARN_UV_MISMATCH"))
    QTV_OS::PrintWarning("%s",
                         "Image maps loaded from this template may ( or may not ) appear correctly on the object "
                         "since the UV's do not match");

  std::vector<QTV_Mesh*> meshes = SceneMeshes(objects);
  for (QTV_Mesh* mesh : meshes) {
    mesh->GetMorphContainer().InvalidateResolvedMorphs();
    mesh->InvalidateSelectionArrays();
  }

  // Display groups: duplicates, lists and every mesh's flag table.
  layers.RemoveDuplicateDisplayGroups();
  layers.RebuildLayerLists();
  layers.ResizeDisplayGroupFlags();
  QTV_PostEvent(eEventUpdateInterface);

  // Viewport names, whatever the file held; background pictures rebuilt.
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) {
    for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
      QTV_Viewport* viewport = viewports->GetViewport(i);
      if (!viewport) continue;
      if (i == 0)
        viewport->SetName("%s", Text(kMainViewportText));
      else
        viewport->SetName("%s %d", Text(kAuxViewportText), i);
    }
    viewports->OnBackgroundChanged();
  }

  layers.SelectAllPolygonsGroup();
  layers.RepairFixedDisplayGroups();

  // The current object and every mesh's current morph, as the file marked them.
  if (objects && objects->GetObjectTree()) {
    QTV_TreeGroup::VisitTree(objects->GetObjectTree(), 0, &SetCurrentObjectFromObjects_OnVisit, objects, false);
    QTV_TreeGroup::VisitTree(objects->GetObjectTree(), 0, &SetCurrentMorphsFromObjects_OnVisit, nullptr, false);
    if (!objects->GetCurrentObject().Raw()) {
      QTV_Object* first = dynamic_cast<QTV_Object*>(QTV_TreeGroup::FindFirstMember(objects->GetObjectTree()));
      objects->SetCurrentObject(QTV_IsLive(first) ? first : nullptr);
    }
  }

  QTV_SymmetryManagerInterface::Get().OnSymmetrySettingsChanged(true);

  // Owner ids and the channels read with map indexes.
  meshes = SceneMeshes(objects);
  for (QTV_Mesh* mesh : meshes) {
    mesh->UpdateOwnerIDs();
    BindLoadedChannels(mesh);
  }
  QTV_MapManagerInterface::Get().OnMapBindingsChanged();

  QTV_MapManager* mapManager = QTV_GetMapManager();
  if (mapManager)
    for (QTV_Mesh* mesh : meshes) mapManager->ApplyMaterialSetsToMesh(mesh);

  // Unions and folders, then shapes, normals and the largest object radius.
  if (objects) objects->largestMeshRadius = 0.0f;
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  QTV_SelectionManagerInterface& selections = QTV_SelectionManagerInterface::Get();
  if (morphs) morphs->RebuildMorphUnions();
  selections.ReconcileUnions();
  if (morphs) morphs->RefileMeshMorphTrees();
  selections.MirrorPresetFoldersInMeshes();
  QTV_List<QTV_MorphUnion*> unions;
  if (morphs) QTV_CollectMorphUnions(morphs->GetUnionTree(), false, unions);
  for (QTV_MorphUnion* morphUnion : unions)
    if (QTV_IsLive(morphUnion)) morphUnion->ApplyStrengthToMorphs();
  if (objects && objects->GetObjectTree()) {
    ShapeUpdate update{objects, keepMeshFitsAfterLoad};
    QTV_TreeGroup::VisitTree(objects->GetObjectTree(), 0, &UpdateShapesFromObjects_OnVisit, &update, false);
    if (std::fabs(objects->largestMeshRadius) < FLT_EPSILON) objects->largestMeshRadius = 1.0f;
  }

  // The first union the file marked current.
  for (QTV_MorphUnion* morphUnion : unions) {
    if (!QTV_IsLive(morphUnion) || !morphUnion->Current) continue;
    morphs->ActivateMorphUnion(morphUnion);
    break;
  }

  if (objects) {
    objects->CalculateBounds(keepMeshFitsAfterLoad);
    objects->UpdateDisplayGroupFlags();
  }
  QTV_MapManagerInterface::Get().OnImageLayersChanged();

  OfferImageLayerForMasks();
}

void QTV_IOManager::AfterLoadOrNewProject() {
  QTV_TRACE("QTV_IOManager::AfterLoadOrNewProject", 1);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->CollectTopTreeGroups();

  for (QTV_Mesh* mesh : SceneMeshes(objects)) mesh->GetMorphContainer().InvalidateResolvedMorphs();

  // Every map source names the file it came from; one made in the program
  // gives its own name.
  const std::vector<QTV_MaterialMapSource*> sources = SceneMapSources();
  for (QTV_MaterialMapSource* source : sources)
    if (source->GetCustomPropertyString(kFixedAssetPath).empty())
      source->SetCustomPropertyString(kFixedAssetPath, source->GetName().c_str(), kSavedProperty);
  for (QTV_MaterialMapSource* source : sources) source->OnWholeMapChanged();

  QTV_UtilityManagerInterface::Get().RebuildObjectGroups();
  if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->ClearHighlightsExcept(nullptr);
  QTV_SelectionManagerInterface::Get().OnSelectionsChanged(true, false);
  QTV_BrushShapeManagerInterface::Get().LoadShapeImage(false);
  if (QTV_NavigationManager* navigation = QTV_GetNavigationManager()) navigation->ClearCameraHistory();
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (viewports) viewports->OnAllViewportsChanged();

  // One current morph union when any exists.
  if (QTV_MorphManager* morphs = QTV_GetMorphManager(); morphs && !morphs->GetCurrentMorphUnion().Raw()) {
    QTV_MorphUnion* first = dynamic_cast<QTV_MorphUnion*>(QTV_TreeGroup::FindFirstMember(morphs->GetUnionTree()));
    morphs->ActivateMorphUnion(QTV_IsLive(first) ? first : nullptr);
  }

  // An empty scene: unit radius and every zoom back to 1.
  if (objects && objects->GetObjectCount() == 0) {
    objects->largestMeshRadius = 1.0f;
    if (viewports)
      for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i)
        if (QTV_Viewport* viewport = viewports->GetViewport(i)) viewport->ForceZoom(1.0f);
  }

  QTV_Mesh::CompactCornerPools();
  if (viewports) viewports->RefreshCurrentViewport(false);
  QTV_PostEvent(eEventUpdateInterface);

  // The cameras a file brought stay; otherwise every shown viewport is framed again.
  if (!GetCustomPropertyBool(kViewportsRead) && viewports) viewports->ResetAllViewports();
}
