// The material manager's channel edits: colour, map, offset and strength of
// the channels chosen in the manager tree.
#include <cstring>
#include <vector>

#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "base/String_Functions.h"

namespace {

constexpr int kTextAppliedMap = 1254;
constexpr int kTextClearedMap = 1255;
constexpr int kTextResetTransparency = 635;
// A "Transparency" channel stronger than this that loses its map makes the
// material look uniformly transparent.
constexpr double kTransparentStrength = 0.9;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

bool IsTransparency(const QTV_MaterialChannel* channel) {
  return StrCmpNoCase(channel->GetName().c_str(), "Transparency") == 0;
}

// Calls work(object, mesh, material, channel) for every highlighted live
// channel of every material of every object, in object, list and channel order.
template <class Work>
void ForEachHighlightedChannel(Work&& work) {
  // The highlight alone decides what is edited: the map, offset and strength handlers below ignore
  // the channel they are handed and change every one this walk finds, so a single edit can reach
  // several materials and meshes.
  QTV_ObjectManager* manager = QTV_GetObjectManager();
  if (!manager) return;
  for (auto objects = manager->GetObjectQueue(0); !objects.empty(); objects.pop_front()) {
    QTV_Object* object = objects;
    QTV_Mesh* mesh = object->GetMesh();
    // An object without a mesh is passed over, so work can use its mesh argument without a test.
    if (!mesh) continue;
    QTV_MaterialList& list = mesh->GetMaterialContainer().GetMaterialList();
    for (auto materials = list.GetMembers().GetParsingQueue<QTV_Material>(); !materials.empty();
         materials.pop_front()) {
      QTV_Material* material = materials;
      for (auto channels = material->GetChannels().GetParsingQueue<QTV_MaterialChannel>(); !channels.empty();
           channels.pop_front()) {
        QTV_MaterialChannel* channel = channels;
        if (channel->IsHighlighted()) work(object, mesh, material, channel);
      }
    }
  }
}

// The channel's values changed: the mesh draws again and its largest displacement follows.
void OnChannelValuesChanged(QTV_Mesh* mesh) {
  // Call this after the new value is in the channel, so that the maximum is worked out from it and
  // not from the old one.
  mesh->GetOctreeContainer().InvalidateDisplayLists();
  mesh->GetMaterialContainer().UpdateMaxDisplacement();
}

}  // namespace

QTV_MaterialMapSource* QTV_MaterialManager::MapSourceFromChoice(int32_t index) {
  QTV_TreeGroup* maps = QTV_MapManagerInterface::Get().GetMapTree();
  if (!maps || index <= 0) return nullptr;
  // The channel row lists the maps of the whole tree, folders included, in
  // the tree's order: index k is the k-th of that same list.
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(maps, sources, false);
  // Counting starts at 1 because 0 stands for no map: index 3 steps past two sources and takes the
  // third. An index beyond the last source ends the loop and gives null.
  for (int32_t k = 1; !sources.empty(); sources.pop_front(), ++k) {
    if (k != index) continue;
    QTV_MaterialMapSource* source = sources;
    return QTV_IsLive(source) ? source : nullptr;
  }
  return nullptr;
}

void QTV_MaterialManager::OnMaterialChannelColorChanged() {
  std::vector<QTV_MaterialChannel*> channels;
  // Works from the ids of the selected items, not from the highlight walk the other handlers use.
  // Ids of items that are not channels fail the cast and are left out.
  for (uint32_t id : QTV_UtilityManagerInterface::Get().GetSelectedItemIDs())
    if (auto* channel = dynamic_cast<QTV_MaterialChannel*>(QTV_BaseClassA::GetByID(id))) channels.push_back(channel);
  float start[3] = {1.0f, 1.0f, 1.0f};
  // With several channels chosen, the dialog opens on the colour of the first; white stays when
  // there is none.
  if (!channels.empty()) std::memcpy(start, channels.front()->color, sizeof(start));
  float chosen[3];
  if (!QTV_OS::ChooseColour(chosen, start)) return;
  // The pointers were gathered before the dialog opened, so each is tested again before it is
  // written to.
  for (QTV_MaterialChannel* channel : channels)
    if (QTV_IsLive(channel)) std::memcpy(channel->color, chosen, sizeof(chosen));
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

void QTV_MaterialManager::OnMaterialChannelMapSelected(QTV_MaterialChannel*, QTV_MaterialMapSource* source,
                                                      bool quiet) {
  // A source that is no longer live is treated like a request to clear the map.
  if (source && !QTV_IsLive(source)) source = nullptr;
  bool transparentLostMap = false;
  ForEachHighlightedChannel([&](QTV_Object* object, QTV_Mesh* mesh, QTV_Material* material,
                                QTV_MaterialChannel* channel) {
    // The binding is looked up for each mesh, since a binding ties a source to one mesh only: the
    // same map gives channels of two meshes different binding ids. If no binding is had, the
    // channel is cleared even though a source was given.
    QTV_MaterialMapBinding* binding = source ? mesh->GetMaterialContainer().FindMapBinding(source, true) : nullptr;
    if (binding) {
      channel->bindingID = static_cast<int32_t>(binding->GetID());
      QTV_OS::PrintMessageNoRepeat(Text(kTextAppliedMap), source->GetName().c_str(), channel->GetName().c_str(),
                                   material->GetName().c_str(), object->GetName().c_str());
    } else {
      channel->bindingID = 0;
      QTV_OS::PrintMessageNoRepeat(Text(kTextClearedMap), channel->GetName().c_str(), material->GetName().c_str(),
                                   object->GetName().c_str());
      // Only noted here, so that the question comes once after the walk, however many channels are
      // concerned. A strength of 0.95 sets the note, 0.5 does not.
      if (IsTransparency(channel) && static_cast<double>(channel->Strength) > kTransparentStrength)
        transparentLostMap = true;
    }
    mesh->GetOctreeContainer().InvalidateDisplayLists();
  });
  QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
  // The source is told directly only when the map manager answers false.
  if (source && !maps.OnMapChanged(source)) source->OnWholeMapChanged();
  // A quiet call has already changed the channels and dropped the display lists; it leaves out the
  // binding notice, the events and the question.
  if (quiet) return;
  maps.OnMapBindingsChanged();
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventRebuildItemInspector);
  // The test for no source is needed because a binding that could not be had also sets the note,
  // although the user chose a map. The question is for a map cleared on purpose.
  if (transparentLostMap && !source && QTV_OS::Confirm("%s", Text(kTextResetTransparency))) {
    ForEachHighlightedChannel([](QTV_Object*, QTV_Mesh*, QTV_Material*, QTV_MaterialChannel* channel) {
      if (IsTransparency(channel)) channel->Strength = 0.0f;
    });
  }
}

void QTV_MaterialManager::OnMaterialChannelOffsetChanged(QTV_MaterialChannel*, float value) {
  ForEachHighlightedChannel([value](QTV_Object*, QTV_Mesh* mesh, QTV_Material*, QTV_MaterialChannel* channel) {
    channel->Offset = value;
    OnChannelValuesChanged(mesh);
  });
  QTV_PostEvent(eEventAllViewportsChanged);
}

void QTV_MaterialManager::OnMaterialChannelStrengthChanged(QTV_MaterialChannel*, float value) {
  // The value is stored as it comes; StrengthMin and StrengthMax are not applied here, so keeping
  // to the range is up to the caller.
  ForEachHighlightedChannel([value](QTV_Object*, QTV_Mesh* mesh, QTV_Material*, QTV_MaterialChannel* channel) {
    channel->Strength = value;
    OnChannelValuesChanged(mesh);
  });
  QTV_PostEvent(eEventAllViewportsChanged);
}
