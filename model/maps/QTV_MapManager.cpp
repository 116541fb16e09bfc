// The map manager: construction, registration, the manager operations, map
// sources, bindings and material sets.
#include "maps/QTV_MapManager.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_String.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_MaterialSets.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "objects/QTV_UniqueNames.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Builds the tree of map sources and the group of image layers, and creates, names, binds, lists
// and deletes the maps in that tree. A new map gets the layer group and its pixels first and
// enters the tree last; a material channel then reaches it through a binding in the mesh, stored
// by id. The name checks and listings gather the live sources from the tree afresh on each call,
// so no second list has to be kept in step. Deleting maps needs the overdraw worker stopped
// beforehand and the bindings cleaned up afterwards.
constexpr int32_t kNewMapNameText = 1065;
constexpr int32_t kNameInUseText = 1215;
constexpr const char* kNoRename = "manager/noRename";
constexpr const char* kDisplayReversed = "DISPLAY_REVERSED";
constexpr const char* kHairStrand = "hair/isStrand";
constexpr const char* kTagImportedMaps = "utility/tagImportedMaps";

QTV_Manager* CreateMapManager(QTV_Managers& registry) {
  QTV_MapManager* manager = new QTV_MapManager;  // the managed-object allocation: null when memory ran out
  registry.mapManager = manager;
  return manager;
}

// The live map sources of a visited group, in member order.
bool AppendGroupMapSources(QTV_TreeNode* node, uint32_t, void* user) {
  // The visitor's user pointer must be the list that GetMapListFromObjects passes in. Members are
  // tested with IsIntact before the cast, because dynamic_cast on a destroyed object is undefined.
  // Nodes that are not groups add nothing.
  auto* list = static_cast<QTV_List<QTV_SafePtr<QTV_MaterialMapSource>>*>(user);
  if (auto* group = dynamic_cast<QTV_TreeGroup*>(node))
    for (QTV_BaseClass* member : group->GetMembers())
      if (member && member->IsIntact())
        if (auto* source = dynamic_cast<QTV_MaterialMapSource*>(member)) list->push_back(source);
  return true;
}

}  // namespace

// Both roots are made here and live as long as the manager. The other methods still test them for
// null, since either allocation may yield nothing.
QTV_MapManager::QTV_MapManager() {
  mapTree_ = new QTV_TopTreeGroup;
  if (mapTree_) {
    mapTree_->SetName("Image Maps");
    mapTree_->SetCustomPropertyBool(kNoRename, true);
  }
  layerGroup_ = new QTV_MapLayerGroup;
  if (layerGroup_) {
    layerGroup_->SetName("Image Map Layers");
    layerGroup_->SetCustomPropertyBool(kNoRename, true);
    layerGroup_->SetCustomPropertyBool(kDisplayReversed, true);
  }
}

QTV_MapManager::~QTV_MapManager() {
  // Nothing the overdraw worker reads may go while it runs.
  QTV_RenderManagerInterface::Get().StopOverdrawWorker();
  // The map sources were given the layer group in CreateMapSource, so the tree goes first and the
  // group they point to goes last.
  delete mapTree_;
  delete layerGroup_;
}

// ---- Manager operations ----

void QTV_MapManager::Initialize() { LoadMaterialSets(); }

void QTV_MapManager::StopBackgroundWork() {
  QTV_RenderManagerInterface::Get().StopOverdrawWorker();
  StopMapBufferWork();
}

// ---- Map sources, bindings and material sets ----

QTV_TreeGroup* QTV_MapManager::GetMapTree() { return mapTree_; }
QTV_LayerGroup* QTV_MapManager::GetImageLayerGroup() { return layerGroup_; }

// The list from GetMapListFromObjects belongs to the caller, hence the unique_ptr. It is copied
// into a list of base-class pointers, the form the name check takes. No map is exempted and no
// message is asked for.
bool QTV_MapManager::IsMapNameAvailable(const char* name) {
  std::unique_ptr<QTV_List<QTV_SafePtr<QTV_MaterialMapSource>>> sources(GetMapListFromObjects());
  QTV_List<QTV_BaseClass*> maps;
  for (QTV_MaterialMapSource* source : *sources) maps.push_back(source);
  return QTV_UniqueNames::IsMapNameAvailable(name, maps, nullptr, nullptr);
}

// The source enters the tree only after it has its name, layer group and white pixels, so a walk
// of the tree does not meet a half-built map. From AddMember on the tree owns it, and the returned
// pointer is borrowed.
QTV_MaterialMapSource* QTV_MapManager::CreateMapSource() {
  if (!mapTree_) return nullptr;
  auto* source = new QTV_MaterialMapSource(false);
  if (!source) return nullptr;
  source->SetName("%s", QTV_UITextTable::GetText(kNewMapNameText));
  source->SetLayerGroup(layerGroup_);
  const float white[3] = {1.0f, 1.0f, 1.0f};
  source->InitializeNewMap(white);
  mapTree_->AddMember(source);
  return source;
}

// The name is checked before anything is created, so a refused name leaves the tree unchanged. A
// null name is checked as an empty one.
QTV_MaterialMapSource* QTV_MapManager::CreateNewImageMap(const char* name, int32_t width, int32_t height) {
  if (!name) name = "";
  std::unique_ptr<QTV_List<QTV_SafePtr<QTV_MaterialMapSource>>> sources(GetMapListFromObjects());
  QTV_List<QTV_BaseClass*> maps;
  for (QTV_MaterialMapSource* source : *sources) maps.push_back(source);
  QTV_String message;
  if (!QTV_UniqueNames::IsMapNameAvailable(name, maps, nullptr, &message)) {
    // An empty message means the check gave no reason of its own, so the general text is shown
    // with the name. Otherwise the message is passed through "%s", so that a percent sign in it is
    // not read as a format.
    if (message.Length() == 0)
      QTV_OS::ShowError(QTV_UITextTable::GetText(kNameInUseText), name);
    else
      QTV_OS::ShowError("%s", message.c_str());
    return nullptr;
  }
  QTV_MaterialMapSource* source = CreateMapSource();
  if (!source) return nullptr;
  // A side outside 1..the largest map size is taken to the nearest bound.
  const auto side = [](int32_t value) { return std::clamp(value, 1, QTV_MaterialMapSource::kMaxMapSize); };
  // The lambda above turns a width of 0 or -5 into 1, and anything above kMaxMapSize into
  // kMaxMapSize.
  source->SetDimensions(side(width), side(height), 3);
  source->SetName("%s", name);
  const float* colour = source->GetDefaultColor();
  // The product is clamped before the cast, since converting a float outside the byte range is
  // undefined. The cast truncates: 0.5 gives 127.5 and then 127, while 1.0 gives 255 and 1.2 is
  // held at 255.
  const auto byte = [](float value) { return static_cast<uint8_t>(std::clamp(value * 255.0f, 0.0f, 255.0f)); };
  source->ClearToColorBytes(byte(colour[0]), byte(colour[1]), byte(colour[2]), 255);
  // With image layers the first layer's copy starts as the new map, as an
  // imported map's does: the layers, not the colour just filled, make what it shows.
  if (QTV_MapLayer* firstLayer = layerGroup_ ? QTV_LayerGroup::GetFirstMapLayer(layerGroup_) : nullptr)
    if (QTV_MaterialMapSource* copy = source->GetLayerData(firstLayer, true); copy && copy != source) {
      // The test above rules out the source itself, so the map is not copied onto itself. The mask
      // is copied by a separate call.
      copy->CopyFrom(*source);
      copy->GetMask().Copy(source->GetMask());
    }
  mapTree_->SelectItem(source->GetID(), false, false);
  // The texture is updated before PageOut, while the new pixels are still at hand.
  source->UpdateGLTexture();
  source->PageOut();
  QTV_PostEvent(eEventUpdateInterface);
  return source;
}

QTV_MaterialMapBinding* QTV_MapManager::CreateMapBinding(QTV_Mesh* mesh, QTV_MaterialMapSource* source) {
  // Tested before a source is made, so a call without a mesh does not leave a stray new map in the
  // tree.
  if (!mesh) return nullptr;
  if (!source) source = CreateMapSource();
  return mesh->GetMaterialContainer().CreateMapBinding(source);
}

QTV_MaterialMapBinding* QTV_MapManager::FindMapBinding(QTV_Mesh* mesh, QTV_MaterialMapSource* source, bool create) {
  if (!mesh || !source) return nullptr;
  return mesh->GetMaterialContainer().FindMapBinding(source, create);
}

// A null mesh, source or material is ignored silently, whereas a null or unknown channel name
// throws. The channel is looked up before the binding, so a wrong name does not add an unused
// binding to the mesh.
void QTV_MapManager::AssignMapToMaterialChannel(QTV_Mesh* mesh, QTV_MaterialMapSource* source,
                                                QTV_Material* material, const char* channelName) {
  if (!mesh || !source || !material) return;
  QTV_MaterialChannel* channel = channelName ? material->FindChannelByName(channelName) : nullptr;
  if (!channel) QTV_ThrowError("Channel == NULL in AssignMapToMaterialChannel");
  QTV_MaterialMapBinding* binding = FindMapBinding(mesh, source, true);
  if (!binding) QTV_ThrowError("Map == NULL in AssignMapToMaterialChannel");
  // The channel stores the binding's id, not a pointer. IsMapPaintable finds the channels of a
  // binding by comparing this same number.
  channel->bindingID = static_cast<int32_t>(binding->GetID());
}

// Returns an empty list, not null, when there is no tree, so callers can loop over the result
// directly.
QTV_List<QTV_SafePtr<QTV_MaterialMapSource>>* QTV_MapManager::GetMapListFromObjects() {
  auto* list = new QTV_List<QTV_SafePtr<QTV_MaterialMapSource>>;
  if (mapTree_) QTV_TreeGroup::VisitTree(mapTree_, 0, &AppendGroupMapSources, list, false);
  return list;
}

std::vector<QTV_Mesh*> QTV_MapManager::SceneMeshes() {
  std::vector<QTV_Mesh*> meshes;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return meshes;
  // The queue is used up by popping. Objects without a mesh are left out, so the callers need no
  // null test.
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    if (QTV_Mesh* mesh = object ? object->GetMesh() : nullptr) meshes.push_back(mesh);
  }
  return meshes;
}

// Clears the flag on every collected source first and only sets it afterwards. A map shared by a
// strand material and an ordinary one therefore ends as true whatever the order of meshes, because
// the second pass never writes false.
void QTV_MapManager::UpdateHairStrandMaps() {
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(mapTree_, sources, false);
  for (; !sources.empty(); sources.pop_front())
    static_cast<QTV_MaterialMapSource*>(sources)->SetCustomPropertyBool(kHairStrand, false);
  for (QTV_Mesh* mesh : SceneMeshes()) {
    QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
    for (int32_t m = 0; m < materials.GetMaterialListCount(); ++m) {
      QTV_Material* material = materials.GetMaterialAt(m);
      if (!QTV_IsLive(material) || !material->GetCustomPropertyBool(kHairStrand)) continue;
      for (const QTV_SafePtr<QTV_MaterialChannel>& entry : material->GetChannels()) {
        QTV_MaterialChannel* channel = entry.Raw();
        if (!QTV_IsLive(channel)) continue;
        if (QTV_MaterialMapSource* source = channel->GetBoundMapSource())
          source->SetCustomPropertyBool(kHairStrand, true);
      }
    }
  }
}

void QTV_MapManager::PageOutUntouchedMaps() {
  if (!mapTree_) return;
  // The collection takes the trees' lock, so the interface thread may change
  // the tree meanwhile; a member that died since is skipped, never reported
  // (this runs inside failing allocations). Each family is paged under its
  // maps' own locks.
  std::unique_ptr<QTV_List<QTV_BaseClass*>> members(QTV_TreeGroup::CollectNodes(mapTree_, false, true, false));
  if (!members) return;
  for (QTV_BaseClass* member : *members) {
    if (!member || !member->IsIntact()) continue;
    if (auto* source = dynamic_cast<QTV_MaterialMapSource*>(member)) source->PageOutUnlessTouched();
  }
}

// Looks at the group's own members, not at those of child groups. If several layers are marked as
// base, the first in member order wins.
QTV_MapLayer* QTV_MapManager::GetBaseMapLayer() {
  if (!layerGroup_) return nullptr;
  for (QTV_BaseClass* member : layerGroup_->GetMembers()) {
    if (!member || !member->IsIntact()) continue;
    auto* layer = dynamic_cast<QTV_MapLayer*>(member);
    if (layer && layer->IsBase) return layer;
  }
  return nullptr;
}

void QTV_MapManager::DeleteAllMapSources() {
  if (!mapTree_) return;
  // The overdraw worker reads the map sources.
  QTV_RenderManagerInterface::Get().StopOverdrawWorker();
  // The loop runs over a snapshot because deleting a member may change the group's own list. The
  // list is then cleared so that no pointer to a deleted map stays in it.
  QTV_List<QTV_BaseClass*> members = mapTree_->GetMemberSnapshot();
  for (QTV_BaseClass* member : members)
    if (member && member->IsIntact()) delete member;
  mapTree_->GetMembers().clear();
  // Comes last: a binding counts as left without a map only once its source is gone.
  CleanUpAllMapBindings();
}

bool QTV_MapManager::ApplyMaterialSetsToMesh(QTV_Mesh* mesh) {
  return mesh && QTV_MaterialSets::Get().ApplyToMesh(mesh);
}

// ---- Binding the maps of an imported object ----

bool QTV_MapManager::IsImportTexturesOn() { return QTV_IOManagerInterface::Get().IsImportTexturesOn(); }

bool QTV_MapManager::IsTagImportedMapsOn() {
  return QTV_IOManagerInterface::Get().GetCustomPropertyBool(kTagImportedMaps);
}

// The result is copied into a std::string before the temporary that holds the text is destroyed.
std::string QTV_MapManager::MakeUniqueMapFileName(const char* name, QTV_MaterialMapSource* ignore) {
  std::unique_ptr<QTV_List<QTV_SafePtr<QTV_MaterialMapSource>>> sources(GetMapListFromObjects());
  QTV_List<QTV_BaseClass*> maps;
  for (QTV_MaterialMapSource* source : *sources) maps.push_back(source);
  return QTV_UniqueNames::MakeUniqueMapFileName(name, maps, ignore).c_str();
}

void QTV_MapManager::LoadMaterialSets() { QTV_MaterialSets::Get().LoadFromDefaultFolder(); }

void QTV_RegisterMapManager() { QTV_Managers::SetFactory(QTV_Managers::eMap, &CreateMapManager); }

QTV_MapManager* QTV_GetMapManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine || !engine->managers) return nullptr;
  // The cast gives null for an empty slot as well as for a manager of another type, so callers
  // must test the result.
  return dynamic_cast<QTV_MapManager*>(engine->managers->mapManager);
}
