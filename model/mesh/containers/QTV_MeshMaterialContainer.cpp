/*
 * Ties the materials of a mesh to the map sources loaded in the map manager. A material channel
 * holds the id of a binding, the binding sits in maps_ and holds the id of its map source, and a
 * polygon reaches its map through its material index, the material and the channel. Importing and
 * project loading fill in the channels' binding ids, making bindings on demand so that channels
 * with the same source share one. RefreshMapBindings then drops unused bindings and rebuilds what
 * is derived from the rest: list positions, polygon lists and the largest displacement. Code that
 * adds or removes bindings stops the overdraw worker first, because that worker walks the same
 * lists.
 */
#include "mesh/containers/QTV_MeshMaterialContainer.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/QTV_Engine.h"
#include "graphics/QTV_GL_Draw.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {

constexpr const char* kTextureNotFound = "The texture %s cannot be found.";

// Text after the last separator ('/' or '\': imported paths come from other
// systems too), extension kept.
std::string FileNamePart(const std::string& path) {
  // For "maps/skin.png" the separator is at 4 and the text from 5 on, "skin.png", is returned. A
  // path that ends in a separator gives an empty name.
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Every map source of the map manager's tree, in tree order.
std::vector<QTV_MaterialMapSource*> LoadedMapSources() {
  // The result is a snapshot in a plain vector, so loading or renaming sources does not disturb a
  // caller's loop. Callers still test each entry with QTV_IsLive.
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
  QTV_TreeGroup::CollectMapSources(QTV_MapManagerInterface::Get().GetMapTree(), queue, false);
  std::vector<QTV_MaterialMapSource*> sources;
  // The queue serves as its own cursor: used as a value it yields its front element, and pop_front
  // moves on to the next.
  for (; !queue.empty(); queue.pop_front()) sources.push_back(queue);
  return sources;
}

// The engine's file locator for an imported map: the search paths (including
// the bare name in every listed folder), then with `ask` the user, who may
// choose to skip all further questions. Rewrites path to where the file was
// found; not found without an engine.
bool LocateMapFile(std::string& path, bool ask, bool& skipAsking) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  char buffer[1000];
  // The locator works in a fixed buffer, so a path of 999 characters still fits with its
  // terminating zero, while one of 1000 counts as not found.
  if (!engine || path.size() >= sizeof(buffer)) return false;
  path.copy(buffer, path.size());
  buffer[path.size()] = 0;
  const int32_t flags = QTV_Engine::kLocateByFileName | (ask ? QTV_Engine::kLocateAsk : 0);
  if (!engine->LocateFile(buffer, flags, &skipAsking)) return false;
  // Written on success only: after a failure the caller still has the path it asked for, which it
  // needs for its warning.
  path = buffer;
  return true;
}

}  // namespace

// Both lists are made here and last until the destructor, so the other methods use them without a
// null test.
QTV_MeshMaterialContainer::QTV_MeshMaterialContainer()
    : maps_(new QTV_MaterialMapList()), materials_(new QTV_MaterialList()) {
  if (!maps_ || !materials_) QTV_ThrowError("Cannot create the material lists of a mesh");
  maps_->RegisterID();
  materials_->RegisterID();
}

QTV_MeshMaterialContainer::~QTV_MeshMaterialContainer() {
  // The bindings belong to this container and are deleted one by one; entries that are no longer
  // live are skipped. The materials are left to their own list.
  for (QTV_MaterialMapBinding* binding : *maps_)
    if (QTV_IsLive(binding)) delete binding;
  maps_->clear();
  delete maps_;
  maps_ = nullptr;
  delete materials_;  // deletes its live materials
  materials_ = nullptr;
}

void QTV_MeshMaterialContainer::OnAfterRawBuild() {
  // Material 0 becomes the current one again after a rebuild; an empty list has no entry to select
  // and keeps its value.
  if (materials_->GetCount() > 0) materials_->current = 0;
}

int32_t QTV_MeshMaterialContainer::AppendMaterial(QTV_Material* material) {
  const int32_t index = materials_->GetCount();
  // The material's index must equal its position in the list, since polygons refer to materials by
  // that number. A null material is still added and takes up a position, so loops over the list
  // test for null.
  if (material) material->index = index;
  materials_->AddMember(material);
  return index;
}

void QTV_MeshMaterialContainer::ReplaceMaterials(const std::vector<QTV_Material*>& materials) {
  // The tree lock is held from the clearing to the last append, so code that takes the same lock
  // does not meet a half-filled list. Appending to the emptied list numbers the new materials from
  // 0.
  ThreadLockerGuard guard(&QTV_TreeGroup::GetTreeLock());
  materials_->GetMembers().clear();
  for (QTV_Material* material : materials) AppendMaterial(material);
}

QTV_Material* QTV_MeshMaterialContainer::FindMaterial(const char* name) {
  // Unlike FindMaterialIndex, this lookup respects upper and lower case and answers null for an
  // empty name. With duplicate names the first material wins.
  if (!name || !*name) return nullptr;
  const int32_t count = materials_->GetCount();
  for (int32_t m = 0; m < count; ++m) {
    QTV_Material* material = materials_->GetItem(m);
    if (material && material->GetName() == name) return material;
  }
  return nullptr;
}

int32_t QTV_MeshMaterialContainer::FindMaterialIndex(const char* name) {
  if (!name) return -1;
  const int32_t count = materials_->GetCount();
  for (int32_t m = 0; m < count; ++m) {
    QTV_Material* material = materials_->GetItem(m);
    // Case is ignored here, so "Skin" finds a material named "skin". An empty name is not refused
    // and matches a material whose name is empty.
    if (material && StrCmpNoCase(material->GetName().c_str(), name) == 0) return m;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Polygon lookups

QTV_Material* QTV_MeshMaterialContainer::PolygonMaterial(int32_t polygon) {
  // Null stands for no mesh or a polygon outside 0 to the count minus 1. The map lookups below
  // rely on this check and do none of their own on the polygon index.
  QTV_Mesh* mesh = GetMesh();
  if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount()) return nullptr;
  return materials_->GetItem(mesh->GetPolygon(polygon)->material);
}

QTV_MaterialMapSource* QTV_MeshMaterialContainer::GetPolygonColorMapSource(int32_t polygon) {
  QTV_Material* material = PolygonMaterial(polygon);
  if (!material) return nullptr;
  // The color channel is read straight from the material, so its liveness is tested here before it
  // is asked for a map.
  QTV_MaterialChannel* channel = material->Color.Raw();
  return QTV_IsLive(channel) ? channel->GetBoundMapSource() : nullptr;
}

QTV_MaterialMapSource* QTV_MeshMaterialContainer::GetPolygonMapBinding(const char* viewportChannelName, int32_t polygon) {
  QTV_MaterialChannel* channel = QTV_Material::GetChannelForViewport(viewportChannelName, PolygonMaterial(polygon));
  return channel ? channel->GetBoundMapSource() : nullptr;
}

QTV_MaterialMapSource* QTV_MeshMaterialContainer::GetPolygonChannelMapSource(const char* channelName, int32_t polygon) {
  QTV_Material* material = PolygonMaterial(polygon);
  QTV_MaterialChannel* channel = material ? material->FindChannelByName(channelName) : nullptr;
  return channel ? channel->GetBoundMapSource() : nullptr;
}

bool QTV_MeshMaterialContainer::UsesMapSource(const QTV_MaterialMapSource* source) {
  if (!source) return false;
  // Sources are compared by id, not by address, because a binding stores just the id of its
  // source.
  const int32_t id = static_cast<int32_t>(source->GetID());
  for (QTV_MaterialMapBinding* binding : *maps_)
    if (QTV_IsLive(binding) && binding->mapSourceID == id) return true;
  return false;
}

// The first live binding with the source's id is returned. With create set, a missing one is
// added, which stops the overdraw worker and lengthens maps_, so do not call it that way while
// looping over maps_.
QTV_MaterialMapBinding* QTV_MeshMaterialContainer::FindMapBinding(QTV_MaterialMapSource* source, bool create) {
  if (!source) return nullptr;
  const int32_t id = static_cast<int32_t>(source->GetID());
  for (QTV_MaterialMapBinding* binding : *maps_)
    if (QTV_IsLive(binding) && binding->mapSourceID == id) return binding;
  return create ? CreateMapBinding(source) : nullptr;
}

QTV_MaterialMapBinding* QTV_MeshMaterialContainer::CreateMapBinding(QTV_MaterialMapSource* source) {
  // The overdraw worker walks the map lists: it stops before one grows (the
  // next bindings refresh starts it again).
  QTV_RenderManagerInterface::Get().StopOverdrawWorker();
  auto* binding = new QTV_MaterialMapBinding();
  if (!binding) return nullptr;
  // No search for an existing binding happens here, so callers that may meet a source twice go
  // through FindMapBinding. A null source is recorded as id 0.
  binding->mapSourceID = source ? static_cast<int32_t>(source->GetID()) : 0;
  // Taken before the push, the size is the position the binding is about to get: with three
  // bindings in the list the new one gets 3.
  binding->listIndex = static_cast<int32_t>(maps_->size());
  maps_->push_back(binding);
  return binding;
}

// ---------------------------------------------------------------------------
// Refresh

void QTV_MeshMaterialContainer::RefreshMapBindings() {
  // The next draw compiles the display lists again with the new maps.
  QTV_InvalidateDisplayLists();
  // Cleaning comes first, so that the numbering below has no gaps and no polygon list is built for
  // a binding about to be deleted.
  CleanUpMapBindings();
  int32_t k = 0;
  for (QTV_MaterialMapBinding* binding : *maps_)
    if (QTV_IsLive(binding)) UpdateMapPolygonList(binding, k++);
  UpdateMaxDisplacement();
}

void QTV_MeshMaterialContainer::CleanUpMapBindings() {
  // Binding ids named by a live channel of a material of the list.
  std::set<int32_t> named;
  const int32_t count = materials_->GetCount();
  for (int32_t m = 0; m < count; ++m) {
    QTV_Material* material = materials_->GetItem(m);
    if (!material) continue;
    for (const QTV_SafePtr<QTV_MaterialChannel>& channel : material->GetChannels())
      if (QTV_IsLive(channel.Raw()) && channel.Raw()->bindingID != 0) named.insert(channel.Raw()->bindingID);
  }

  std::vector<QTV_MaterialMapBinding*> kept, dropped;
  for (QTV_MaterialMapBinding* binding : *maps_) {
    if (!QTV_IsLive(binding)) continue;
    // A binding stays only if its source still resolves and a channel names it. One that a channel
    // names but whose source is gone is dropped too, and that channel is reset further down.
    if (binding->ResolveMapSource() && named.count(static_cast<int32_t>(binding->GetID())))
      kept.push_back(binding);
    else
      dropped.push_back(binding);
  }
  // Entries that are no longer live went into neither vector, so they also make the kept list
  // shorter and get removed here.
  if (kept.size() < maps_->size()) {
    // Nor may a binding go while the overdraw worker runs.
    QTV_RenderManagerInterface::Get().StopOverdrawWorker();
    // The list is replaced before the deletions, so it does not hold pointers to deleted bindings
    // at any moment.
    maps_->assign(kept.begin(), kept.end());
    for (QTV_MaterialMapBinding* binding : dropped) delete binding;
  }

  // This second pass has to follow the deletions: the ids of bindings dropped just now no longer
  // resolve, and their channels go back to 0, meaning no binding.
  for (int32_t m = 0; m < count; ++m) {
    QTV_Material* material = materials_->GetItem(m);
    if (!material) continue;
    for (const QTV_SafePtr<QTV_MaterialChannel>& channel : material->GetChannels()) {
      QTV_MaterialChannel* c = channel.Raw();
      if (QTV_IsLive(c) && c->bindingID != 0 && !QTV_MaterialMapBinding::FromID(c->bindingID)) c->bindingID = 0;
    }
  }
}

void QTV_MeshMaterialContainer::UpdateMapPolygonList(QTV_MaterialMapBinding* binding, int32_t k) {
  QTV_TRACE("QTV_MeshMaterialContainer::UpdateMapPolygonList", 1);
  if (!QTV_IsLive(binding)) return;
  // The position is stored before the source is looked up, so a binding whose source does not
  // resolve is renumbered but keeps its former polygon list.
  binding->listIndex = k;
  if (!binding->ResolveMapSource()) return;
  QTV_Mesh* mesh = GetMesh();
  const int32_t n = mesh ? mesh->GetPolygonCount() : 0;
  std::vector<int32_t> collected;
  // Starting at -1 with uses false treats leading polygons of material -1 as not using the map,
  // without a lookup. For materials 0, 0, 1, 1, 0 the test below runs three times, not five.
  int32_t previous = -1;
  bool uses = false;
  for (int32_t p = 0; p < n; ++p) {
    const int32_t m = mesh->GetPolygon(p)->material;
    if (m != previous) {
      // One material test per run of polygons with the same material.
      QTV_Material* material = materials_->GetItem(m);
      uses = material && material->UsesMapBinding(binding);
      previous = m;
    }
    if (uses) collected.push_back(p);
  }
  // Polygon indices were collected in ascending order. An empty result is passed on as well, so a
  // map no longer used by any polygon loses its old list.
  binding->SetPolygons(collected.data(), static_cast<int32_t>(collected.size()));
}

void QTV_MeshMaterialContainer::UpdateMaxDisplacement() {
  maxDisplacement_ = 0.0f;
  QTV_Mesh* mesh = GetMesh();
  // Strength is relative to the size of the mesh: a diagonal of 200 and a strength of 0.05 give a
  // displacement of 10. Without a mesh the diagonal is 0 and so is the result.
  const float diagonal = mesh ? mesh->GetBounds().diagonal : 0.0f;
  const int32_t count = materials_->GetCount();
  for (int32_t m = 0; m < count; ++m) {
    QTV_Material* material = materials_->GetItem(m);
    if (!material) continue;
    QTV_MaterialChannel* displacement = material->Displacement.Raw();
    if (!QTV_IsLive(displacement) || !displacement->GetBinding()) continue;
    const float d = diagonal * displacement->Strength;
    // The maximum starts at 0, so a negative strength does not change it.
    if (d > maxDisplacement_) maxDisplacement_ = d;
  }
}

void QTV_MeshMaterialContainer::RefreshBoundMaps() {
  QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
  for (QTV_MaterialMapBinding* binding : *maps_) {
    if (!QTV_IsLive(binding)) continue;
    QTV_MaterialMapSource* source = binding->ResolveMapSource();
    // The map manager gets the first chance to handle the change; the source is told directly only
    // when the manager answers false.
    if (source && !maps.OnMapChanged(source)) source->OnWholeMapChanged();
  }
}

void QTV_MeshMaterialContainer::CollectBoundMapSources(bool cleanUp, std::vector<QTV_MaterialMapSource*>& out) {
  // Cleaning can delete bindings, so binding pointers held by the caller may be invalid
  // afterwards. The sources are appended to out, whose earlier contents stay.
  if (cleanUp) CleanUpMapBindings();
  for (QTV_MaterialMapBinding* binding : *maps_) {
    if (!QTV_IsLive(binding)) continue;
    if (QTV_MaterialMapSource* source = binding->ResolveMapSource()) out.push_back(source);
  }
}

// ---------------------------------------------------------------------------
// Binding the maps of an imported object

void QTV_MeshMaterialContainer::ImportMapsAfterImportObject() {
  QTV_TRACE("QTV_MeshMaterialContainer::ImportMapsAfterImportObject", 1);
  QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
  const int32_t count = materials_->GetCount();
  // Runs the work on each live channel of the materials. The material count was read once above,
  // so the work must not remove materials.
  auto forEachChannel = [&](const std::function<void(QTV_MaterialChannel*)>& work) {
    for (int32_t m = 0; m < count; ++m) {
      QTV_Material* material = materials_->GetItem(m);
      if (!material) continue;
      // A copy of the list: the work may change channels, not the list.
      const QTV_List<QTV_SafePtr<QTV_MaterialChannel>> channels = material->GetChannels();
      for (const QTV_SafePtr<QTV_MaterialChannel>& channel : channels)
        if (QTV_IsLive(channel.Raw())) work(channel.Raw());
    }
  };

  // With texture import off the channels are only unbound: their import paths stay and the
  // bindings are not refreshed.
  if (!maps.IsImportTexturesOn()) {
    forEachChannel([](QTV_MaterialChannel* channel) { channel->bindingID = 0; });
    return;
  }

  std::set<std::string> asked;                     // not found; not asked about again
  std::set<std::string> unreadable;                // found, but no picture could be read
  std::map<std::string, std::string> foundNames;  // name as the material gave it -> name found under
  bool skipAsking = false;

  // Pass 1: bind every channel's file, loading each distinct file once.
  forEachChannel([&](QTV_MaterialChannel* channel) {
    std::string path = channel->GetImportMapFileName();
    if (path.empty()) return;
    const std::string name = FileNamePart(path);
    // The tree is walked afresh for each channel, so a source loaded for an earlier channel is
    // found by name and the file is not read twice. The comparison ignores case and folders, so
    // "a/Skin.png" and "b/skin.png" share one source.
    for (QTV_MaterialMapSource* source : LoadedMapSources()) {
      if (!QTV_IsLive(source) || StrCmpNoCase(source->GetName().c_str(), name.c_str()) != 0) continue;
      if (QTV_MaterialMapBinding* binding = FindMapBinding(source, true))
        channel->bindingID = static_cast<int32_t>(binding->GetID());
      return;
    }
    // A path that was not found before is still searched for, but the user is not asked about it a
    // second time.
    const bool ask = !skipAsking && !asked.count(path);
    const std::string askedPath = path;
    // Each missing or unreadable file is reported once; the mesh stays, its
    // channel without the map.
    if (!LocateMapFile(path, ask, skipAsking)) {
      if (asked.insert(askedPath).second) QTV_OS::PrintWarning(kTextureNotFound, askedPath.c_str());
      return;
    }
    // A file that gave no picture is not read again (the import reported it).
    if (unreadable.count(path)) return;
    QTV_MaterialMapSource* source = QTV_IOManagerInterface::Get().ImportImageMap(path.c_str());
    if (!source) {
      unreadable.insert(path);
      return;
    }
    // Named as the material named the file, so that later channels share it.
    source->SetName("%s", name.c_str());
    const std::string foundName = FileNamePart(path);
    // If a material names "skin.tga" and the user picks "skin_new.png", the source is called
    // "skin.tga" for now and the pair is remembered. Renaming it at once would stop later channels
    // that name "skin.tga" from matching it.
    if (StrCmpNoCase(foundName.c_str(), name.c_str()) != 0) foundNames[name] = foundName;
    // The source was loaded a moment ago, so there is no existing binding to search for.
    if (QTV_MaterialMapBinding* binding = CreateMapBinding(source))
      channel->bindingID = static_cast<int32_t>(binding->GetID());
  });

  // Pass 2: sources loaded under another file name take that name.
  if (!foundNames.empty()) {
    for (QTV_MaterialMapSource* source : LoadedMapSources()) {
      if (!QTV_IsLive(source)) continue;
      auto entry = foundNames.find(source->GetName());
      if (entry == foundNames.end()) continue;
      // The found name may already belong to another source, so the map manager is asked for a
      // unique one first.
      const std::string unique = maps.MakeUniqueMapFileName(entry->second.c_str(), source);
      source->SetName("%s", unique.c_str());
    }
  }

  // Pass 3: tag the imported maps when asked; the import paths are used up.
  const bool tagImported = maps.IsTagImportedMapsOn();
  // A non-empty import path marks a channel that came with this import, so tagging has to happen
  // before the path is cleared. A source that was loaded earlier and matched by name is tagged
  // too.
  forEachChannel([&](QTV_MaterialChannel* channel) {
    if (tagImported && !channel->GetImportMapFileName().empty())
      if (QTV_MaterialMapSource* source = channel->GetBoundMapSource())
        source->SetCustomPropertyBool("utility/tagItem", true);
    // With the path gone, a later run of this method skips the channel in pass 1 and leaves its
    // binding as it is.
    channel->SetImportMapFileName("");
  });

  // Needed at the end because new bindings have no polygon lists yet, and those that lost their
  // last channel have to go.
  RefreshMapBindings();
}

// ---------------------------------------------------------------------------
// Binding the maps of a loaded project

void QTV_MeshMaterialContainer::BindChannelsToLoadedMaps(const std::vector<QTV_MaterialMapSource*>& maps) {
  // Channels are bound here but polygon lists are not built; RefreshMapBindings does that.
  QTV_TRACE("QTV_MeshMaterialContainer::BindChannelsToLoadedMaps", 1);
  const int32_t count = materials_->GetCount();
  for (int32_t m = 0; m < count; ++m) {
    QTV_Material* material = materials_->GetItem(m);
    if (!material) continue;
    for (const QTV_SafePtr<QTV_MaterialChannel>& entry : material->GetChannels()) {
      QTV_MaterialChannel* channel = entry.Raw();
      // A textureIndex of -1 means there is nothing to bind, and the channel keeps the binding it
      // has.
      if (!QTV_IsLive(channel) || channel->textureIndex == -1) continue;
      const int32_t index = channel->textureIndex;
      // The index is used up at once, so a second call does not bind the channel again from a
      // different list of maps.
      channel->textureIndex = -1;
      QTV_MaterialMapSource* source =
          index >= 0 && static_cast<size_t>(index) < maps.size() ? maps[static_cast<size_t>(index)] : nullptr;
      // An index outside the list, such as 5 with three maps, or an entry that is not live leads
      // to binding id 0. Channels with the same index share one binding, because an existing one
      // is looked up first.
      QTV_MaterialMapBinding* binding = QTV_IsLive(source) ? FindMapBinding(source, true) : nullptr;
      channel->bindingID = binding ? static_cast<int32_t>(binding->GetID()) : 0;
    }
  }
}
