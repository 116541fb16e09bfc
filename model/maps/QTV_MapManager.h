// The map manager: owns every map source (the "Image Maps" tree), the image
// layers they follow, the overdraw and work-buffer workers, and the map
// commands. Lower libraries reach it through QTV_MapManagerInterface.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/QTV_Lists.h"
#include "managers/QTV_MapManagerInterface.h"

class QTV_BleedCancelQuery;
class QTV_ImageMapBufferWorkhorse;
class QTV_MapLayer;
class QTV_MaterialMapBinding;
class QTV_Mesh;
class QTV_TopTreeGroup;
class QTV_Viewport;

class QTV_MapManager : public QTV_MapManagerInterface {
 public:
  QTV_MapManager();
  ~QTV_MapManager() override;

  // ---- Manager operations ----
  // Loads the material sets of the program's library folder.
  void Initialize() override;
  // Stops the overdraw worker and waits for it, then the work-buffer worker.
  void StopBackgroundWork() override;

  // ---- Map sources, bindings and material sets ----
  // The "Image Maps" tree (its top group owns the map sources) and the
  // "Image Map Layers" group every map source follows.
  QTV_TreeGroup* GetMapTree() override;
  QTV_LayerGroup* GetImageLayerGroup() override;
  // No map of the tree has the name's base name, and its extension is one
  // the program writes.
  bool IsMapNameAvailable(const char* name) override;
  // A new map source named "New Map.PNG", 2048 x 2048 white, following the
  // image layers, appended to the tree's top group (which owns it).
  QTV_MaterialMapSource* CreateMapSource();
  // The interface's "Create New Map": null (after an error box) when the
  // name is taken; else a new map of that size filled with its default
  // colour, the only highlighted item of the tree, paged out.
  QTV_MaterialMapSource* CreateNewImageMap(const char* name, int32_t width, int32_t height);
  // A new binding in the mesh's binding list, of the source or of a new
  // map source when none is given; null for a null mesh.
  QTV_MaterialMapBinding* CreateMapBinding(QTV_Mesh* mesh, QTV_MaterialMapSource* source);
  // The mesh's first binding of the source; with create, a new one when
  // there is none. Null for a null mesh or source.
  QTV_MaterialMapBinding* FindMapBinding(QTV_Mesh* mesh, QTV_MaterialMapSource* source, bool create);
  // Binds the source to the material's channel of that name (without case)
  // through the mesh's binding of it. Throws "Channel == NULL in
  // AssignMapToMaterialChannel" for an unknown channel. No bindings refresh.
  void AssignMapToMaterialChannel(QTV_Mesh* mesh, QTV_MaterialMapSource* source, QTV_Material* material,
                                  const char* channel) override;
  // A new list (the caller's) of the tree's live map sources: each group's
  // members before its child groups.
  QTV_List<QTV_SafePtr<QTV_MaterialMapSource>>* GetMapListFromObjects();
  // "hair/isStrand" on exactly the map sources that a channel of a
  // hair-strand material shows.
  void UpdateHairStrandMaps();
  // The first image layer marked as the base layer, or null.
  QTV_MapLayer* GetBaseMapLayer();
  // Deletes the members of the tree's top group (folders stay) and has every
  // mesh drop the bindings left without a map.
  void DeleteAllMapSources();
  void ClearMapSources() override { DeleteAllMapSources(); }
  // Memory relief, on any thread: pages out each map source's family unless
  // one of its members is touched (a stroke is painting it).
  void PageOutUntouchedMaps() override;
  // Matches the mesh's materials against the loaded material sets; false
  // when none matched or no material sets are loaded.
  bool ApplyMaterialSetsToMesh(QTV_Mesh* mesh);

  // ---- Binding the maps of an imported object ----
  // The input/output manager's "Import Textures" option.
  bool IsImportTexturesOn() override;
  // The input/output manager's bool custom property "utility/tagImportedMaps".
  bool IsTagImportedMapsOn() override;
  // "base.ext" when no map of the tree other than `ignore` has that base
  // name, else "base (n).ext" (QTV_UniqueNames::MakeUniqueMapFileName: an
  // extension the program does not write becomes "PNG").
  std::string MakeUniqueMapFileName(const char* name, QTV_MaterialMapSource* ignore) override;

  // ---- Bindings refresh and overdraw states ----
  // Stops the overdraw worker, refreshes every mesh's bindings, marks the
  // maps the next stroke paints, resets every overdraw buffer, requests the
  // coverage of the bound maps and starts the worker again.
  void OnMapBindingsChanged() override;
  // Makes the base layer current when no layer is (event 3009), then
  // numbers the image layers from 0 in list order.
  void OnImageLayersChanged() override;
  // The source's whole map changed and every viewport redraws. True; false
  // for a null source.
  bool OnMapChanged(QTV_MaterialMapSource* source) override;
  // Resizes the highlighted maps that differ from the size (undo recorded
  // first) and refreshes the bindings; false (warning, event 3003) when no
  // map is highlighted.
  bool ResizeHighlightedMaps(int32_t width, int32_t height);
  // Composites every map source's image layers into its map.
  void ResolveAllMapLayers();

  // ---- Paintable maps and bleeding ----
  // Whether a stroke paints the map of the mesh's binding, by the tool
  // manager's paint-channel switches, the channel the viewport shows and the
  // current tool. Warns (text 463) for the switches a viewport-dependent
  // brush cannot follow.
  bool IsMapPaintable(QTV_MaterialMapBinding* binding, QTV_Mesh* mesh, QTV_Viewport* viewport);
  // Sets the paint flag of the bindings and the paint-target flag of the map
  // sources that the next stroke paints; clears all others.
  void MarkMapsForPainting(QTV_Viewport* viewport);
  // The seam bleed (maps/QTV_MapBleed.h) on all cruncher threads: false when
  // Escape cancelled it.
  static bool BleedRGBMapBasedOnOverdrawBuffer(const uint8_t* overdraw, uint8_t* colour, uint8_t* value,
                                               int32_t width, int32_t height, float innerDistance,
                                               float outerDistance, bool escape, QTV_BleedCancelQuery* cancelQuery);

  // ---- Work buffers ----
  // The map's work buffer, after a background run has ended. Without an item
  // for the map: null with onlyIfReady, else a new item made an exact copy at
  // once. An item that is not valid: null with onlyIfReady, else copied again.
  QTV_ImageMap* GetMapBuffer(QTV_ImageMap* map, bool onlyIfReady);
  // Invalidates the map's work buffer when it has one.
  void InvalidateMapBuffer(QTV_ImageMap* map) override;
  // Starts a background run of the work-buffer worker while the current tool
  // is a paint brush (after a view was rendered), unless one goes on already
  // or every work buffer is up to date.
  void StartMapBufferWork();
  // Invalidates every work buffer and stops the worker, waiting for its
  // thread (part of the manager's background-work stop).
  void StopMapBufferWork();
  // The work-buffer worker, created on first use and owned by the manager.
  QTV_ImageMapBufferWorkhorse& GetMapBufferWorker();

  // ---- Image map commands ----
  // The commands act on the maps highlighted in the map tree. A pixel
  // command changes each map's copy for the current image layer (without
  // layers: the map's own data), records a map-source undo step for it first
  // and then tells the highlighted map that its whole map changed; maps
  // without such a target are skipped. Nothing highlighted: the warning
  // "Please highlight at least one map in the map manager.".
  // Fills each target with the secondary paint colour and its matching mask
  // with 0 (255 with Alt held; Alt also creates a missing layer copy).
  void ClearImageMaps();
  // Red, green and blue each become (red + green + blue) / 3.
  void ConvertImageMapsToGreyscale();
  // Every byte becomes 255 minus it.
  void InvertImageMaps();
  // Stretches the range of the red, green and blue values inside the mask
  // (all pixels without one) to 0..255; pixels outside the mask keep theirs.
  void NormalizeImageMaps();
  // Deletes the highlighted maps and folders (after asking, with ask) and
  // offers to reset the strength of the Transparency channels that show one
  // of them (without ask: reset). No undo.
  void DeleteImageMaps(bool ask);
  // Drops the bindings whose material or map source no longer exists, in every mesh.
  void CleanUpAllMapBindings() override;
  // Each highlighted map, or its copy for the current image layer, saved
  // through the input/output manager. Only a highlighted folder passes the
  // check for something highlighted and exports nothing.
  void ExportImageMap();
  void ExportMapFromCurrentLayer();
  // Asks for one image file (starting in the import folder) and loads it
  // into the current image layer's copy of every highlighted map.
  void ImportMapIntoCurrentLayer();
  // A map dropped from the manager tree at (x, y) on the canvas: finds the
  // shown viewport there, the material of the polygon under the point and
  // its channel that the viewport shows, asks whether the whole object is
  // meant (several materials and no material set) and posts the binding
  // request (event 4001). False when nothing was requested; true also for a
  // drop on empty background.
  bool ApplyDroppedMap(QTV_MaterialMapSource* source, int32_t x, int32_t y);

 private:
  // ---- Map sources, bindings and material sets ----
  // Reads the material-set files into the material-sets tree.
  void LoadMaterialSets();
  // The meshes of the scene's objects, in object order.
  static std::vector<QTV_Mesh*> SceneMeshes();

  QTV_TopTreeGroup* mapTree_ = nullptr;
  QTV_LayerGroup* layerGroup_ = nullptr;

  // ---- Work buffers ----
  struct MapBufferWorkerDeleter {
    void operator()(QTV_ImageMapBufferWorkhorse* worker) const;
  };
  std::once_flag mapBufferWorkerOnce_;
  std::unique_ptr<QTV_ImageMapBufferWorkhorse, MapBufferWorkerDeleter> mapBufferWorker_;

  // ---- Image map commands ----

};

// Registers the manager's factory in the map slot of the registry.
void QTV_RegisterMapManager();
// The engine's map manager, or null before the engine exists or when the
// slot holds another manager.
QTV_MapManager* QTV_GetMapManager();
