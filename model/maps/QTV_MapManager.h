// The map manager: owns every map source (the "Image Maps" tree), the image
// layers they follow, the overdraw and work-buffer workers, and the map
// commands. Lower libraries reach it through QTV_MapManagerInterface.
#pragma once

#include <memory>
#include <mutex>

#include "managers/QTV_MapManagerInterface.h"

class QTV_ImageMapBufferWorkhorse;

class QTV_MapManager : public QTV_MapManagerInterface {
 public:
  QTV_MapManager();
  ~QTV_MapManager() override;

  // ---- Manager operations ----


  // ---- Map sources, bindings and material sets ----


  // ---- Bindings refresh and overdraw states ----


  // ---- Paintable maps and bleeding ----


  // ---- Work buffers ----
  // The map's work buffer, after a background run has ended. Without an item
  // for the map: null with onlyIfReady, else a new item made an exact copy at
  // once. An item that is not valid: null with onlyIfReady, else copied again.
  QTV_ImageMap* GetMapBuffer(QTV_ImageMap* map, bool onlyIfReady);
  // Invalidates the map's work buffer when it has one.
  void InvalidateMapBuffer(QTV_ImageMap* map) override;
  // Starts a background run of the work-buffer worker while the current tool
  // is a paint brush (after a view was rendered).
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

 private:
  // ---- Map sources, bindings and material sets ----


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
