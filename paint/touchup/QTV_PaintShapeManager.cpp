/*
 * Makes the painting program's shape manager known to the manager registry, and lets the exit
 * sequence end the overlay worker's thread through it.
 */
#include "touchup/QTV_PaintShapeManager.h"

#include "managers/QTV_Managers.h"
#include "touchup/QTV_OverlayWorkhorse.h"

void QTV_PaintShapeManager::ReleaseOverlayWorker() { TOverlay_Workhorse::Get().Shutdown(); }

void QTV_RegisterPaintShapeManager() {
  QTV_Managers::SetFactory(QTV_Managers::eBrushShape, [](QTV_Managers& registry) -> QTV_Manager* {
    QTV_PaintShapeManager* manager = new QTV_PaintShapeManager;
    registry.brushShapeManager = manager;
    return manager;
  });
}
