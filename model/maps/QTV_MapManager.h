// The map manager: owns every map source (the "Image Maps" tree), the image
// layers they follow, the overdraw and work-buffer workers, and the map
// commands. Lower libraries reach it through QTV_MapManagerInterface.
#pragma once

#include "managers/QTV_MapManagerInterface.h"

class QTV_MapManager : public QTV_MapManagerInterface {
 public:
  QTV_MapManager();
  ~QTV_MapManager() override;

  // ---- Manager operations ----


  // ---- Map sources, bindings and material sets ----


  // ---- Bindings refresh and overdraw states ----


  // ---- Paintable maps and bleeding ----


  // ---- Work buffers ----


  // ---- Image map commands ----


 private:
  // ---- Map sources, bindings and material sets ----


  // ---- Work buffers ----


  // ---- Image map commands ----

};

// Registers the manager's factory in the map slot of the registry.
void QTV_RegisterMapManager();
// The engine's map manager, or null before the engine exists or when the
// slot holds another manager.
QTV_MapManager* QTV_GetMapManager();
