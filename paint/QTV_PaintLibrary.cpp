#include "QTV_PaintLibrary.h"

#include "brushes/QTV_BleedBrush.h"
#include "brushes/QTV_CloneBrush.h"
#include "brushes/QTV_ColorGrabberBrush.h"
#include "brushes/QTV_PaintBrush_Base.h"
#include "brushes/QTV_ProjectionBrush.h"
#include "brushes/QTV_TextureGrabberBrush.h"
#include "brushes/QTV_TextureTransferBrush.h"
#include "brushes/QTV_TouchupBrushKinds.h"
#include "geometry/QTV_FloodFillBrush.h"
#include "tiles/QTV_TileSetupTool.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_PaintShapeManager.h"

// The paint family's settings start at their start values in every run; the
// touch-up brush kinds join the tool catalogue and the overlay worker exists
// before the first stroke; the brush shape manager shuts that worker down at
// exit.
void QTV_RegisterPaintLibrary() {
  QTV_ResetPaintFamilySettings();
  QTV_RegisterPaintShapeManager();
  QTV_RegisterTouchupBrushKinds();
  QTV_RegisterCloneBrush();
  QTV_RegisterBleedBrush();
  QTV_RegisterColorGrabberBrush();
  QTV_RegisterTextureGrabberBrush();
  QTV_RegisterProjectionBrush();
  QTV_RegisterTextureTransferBrush();
  QTV_RegisterGeometryBrushes();
  QTV_RegisterTileSetupTool();
  TOverlay_Workhorse::Get();
}
