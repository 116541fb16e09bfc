// The materials of a mesh and its material-map bindings. A material's
// position in the material list is the material index every polygon record
// stores; a binding ties one map source to this mesh, and a material channel
// refers to a binding by the binding's object id. On these lists the
// container answers which map a polygon shows in a channel, keeps for every
// binding the polygons whose material uses it, drops bindings that lost their
// map or their users, computes the largest displacement, and after an object
// import binds the image files the imported channels name.
//
// Threads: the lists change on the interface thread only; the polygon lookups
// only read and are also called from drawing threads. No lock of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "object/QTV_BaseClass.h"
#include "mesh/containers/QTV_GroupListWrapper.h"
#include "base/QTV_Lists.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_MeshContainer.h"

class QTV_MaterialMapSource;

class QTV_MaterialMapList : public QTV_List<QTV_MaterialMapBinding*>, public virtual QTV_BaseClass {
 public:
  int32_t current = -1;
};

class QTV_MaterialList : public QTV_Group_List_Wrapper<QTV_Material> {
 public:
  int32_t current = -1;
};

class QTV_MeshMaterialContainer : public QTV_MeshContainerMesh {
 public:
  QTV_MeshMaterialContainer();
  // Deletes the bindings, then the materials, then both lists.
  virtual ~QTV_MeshMaterialContainer();
  QTV_MeshMaterialContainer(const QTV_MeshMaterialContainer&) = delete;
  QTV_MeshMaterialContainer& operator=(const QTV_MeshMaterialContainer&) = delete;

  // The first material becomes current.
  void OnAfterRawBuild() override;

  QTV_MaterialList& GetMaterialList() { return *materials_; }
  QTV_MaterialMapList& GetMapList() { return *maps_; }
  int32_t GetMaterialListCount() { return materials_->GetCount(); }
  // The live material at that index, or null.
  QTV_Material* GetMaterialAt(int32_t index) { return materials_->GetItem(index); }
  // Appends a material; its index is recorded in it. Answers the index.
  int32_t AppendMaterial(QTV_Material* material);

  // The list becomes `materials`, in that order (each one's index recorded);
  // materials left out are neither deleted nor changed.
  void ReplaceMaterials(const std::vector<QTV_Material*>& materials);

  // Null for an empty name; else the first material whose name equals it exactly.
  QTV_Material* FindMaterial(const char* name);
  // The first material whose name equals it without case, or -1.
  int32_t FindMaterialIndex(const char* name);

  // The map source bound to a channel of the polygon's material; null for a
  // material index outside the list and at any missing step.
  QTV_MaterialMapSource* GetPolygonColorMapSource(int32_t polygon);
  // The channel the viewport shows, given by its channel name (without case).
  QTV_MaterialMapSource* GetPolygonMapBinding(const char* viewportChannelName, int32_t polygon);
  QTV_MaterialMapSource* GetPolygonChannelMapSource(const char* channelName, int32_t polygon);
  // A binding of the map list refers to the source; false for null.
  bool UsesMapSource(const QTV_MaterialMapSource* source);

  // The mesh's binding of the source; with create, a new one appended to the
  // map list when there is none. Null for a null source.
  QTV_MaterialMapBinding* FindMapBinding(QTV_MaterialMapSource* source, bool create);
  // A new binding of the source appended to the map list.
  QTV_MaterialMapBinding* CreateMapBinding(QTV_MaterialMapSource* source);

  // Display lists dropped, stale bindings dropped, polygon lists rebuilt,
  // maximum displacement recomputed.
  void RefreshMapBindings();
  // Deletes the bindings without a live map source or without a channel that
  // names them; clears channel ids that name no live binding.
  void CleanUpMapBindings();
  // List index := k; the binding's polygons rebuilt (left alone when its map
  // source is gone).
  void UpdateMapPolygonList(QTV_MaterialMapBinding* binding, int32_t k);
  // Base box diagonal x Strength over the materials with a bound displacement map.
  void UpdateMaxDisplacement();
  float GetMaxDisplacement() const { return maxDisplacement_; }
  // Every bound live map source is told its whole map changed (through the
  // map manager, which redraws the viewports).
  void RefreshBoundMaps();
  // Appends the map sources of the live bindings, in list order; with
  // cleanUp the stale bindings are dropped first (CleanUpMapBindings).
  void CollectBoundMapSources(bool cleanUp, std::vector<QTV_MaterialMapSource*>& out);
  // Binds the image files named by the imported channels (see the .cpp).
  void ImportMapsAfterImportObject();
  // After a project load: every channel whose texture index is not -1 shows
  // the map at that position of `maps` (the maps in the order the file held
  // them) through this mesh's binding of it, or no map when the position
  // names none; the index goes back to -1.
  void BindChannelsToLoadedMaps(const std::vector<QTV_MaterialMapSource*>& maps);

 private:
  QTV_Material* PolygonMaterial(int32_t polygon);

  float maxDisplacement_ = 0.0f;
  QTV_MaterialMapList* maps_;
  QTV_MaterialList* materials_;
};
