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
