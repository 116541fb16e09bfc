// What the interface-update (3000-3016) and toolkit (5000-5003) events ask of
// the windows. Core has no toolkit: the gui fills these slots once its windows
// exist. An empty slot skips its part of the work.
#pragma once

#include <cstdint>
#include <functional>

struct QTV_InterfaceSlots {
  // 3001-3003: show page 0 "Tool", 1 "Manager" or 2 "Maps" of the right panel's
  // notebook without page-change notifications.
  std::function<void(int32_t page)> showRightPanelPage;
  std::function<void()> flashMessageBar;        // 3004, 5003
  std::function<void()> rebuildToolPage;        // 3005
  std::function<void()> updateInterface;        // 3006, 3008 (and 3010 through 3006)
  std::function<void()> rebuildItemInspector;   // 3007
  std::function<void()> rebuildLayerRows;       // 3009: image-layer rows, then display-group rows
  std::function<void()> updateViewportLayout;   // 3011: recompute the viewport rectangles
  std::function<void()> updateViewportOverlays; // 3011, after the layout
  std::function<void()> rebuildExportWindow;    // 3012
  std::function<void()> rebuildImportWindow;    // 3013
  std::function<void()> refreshMapThumbnails;   // 3014
  std::function<void()> showItemInspector;      // 3015, without blocking the others
  std::function<void()> showImportWindowModal;  // 3016
  // 5001: runs the named action with its value; false when the name is not registered.
  std::function<bool(const char* name, int32_t value)> runActionByName;
  // 5002: the scene's objects and the live map sources of the "Image Maps" tree.
  std::function<int32_t()> countObjects;
  std::function<int32_t()> countMapSources;
  // 5002: create the wizard's first page once (kept for later calls), centre and
  // open it, then hide the main window and the floating menu frame.
  std::function<void()> openConversionWizard;
};

// The slots in use (interface thread). Replace them as a whole or fill single ones.
QTV_InterfaceSlots& QTV_GetInterfaceSlots();
void QTV_SetInterfaceSlots(const QTV_InterfaceSlots& slots);
