#include "QTV_PaintLibrary.h"

#include "brushes/QTV_PaintBrush_Base.h"
#include "brushes/QTV_TouchupBrushKinds.h"
#include "geometry/QTV_FloodFillBrush.h"
#include "tiles/QTV_TileSetupTool.h"
#include "touchup/QTV_OverlayWorkhorse.h"

// The paint family's settings start at their start values in every run; the
// touch-up brush kinds join the tool catalogue and the overlay worker exists
// before the first stroke.
void QTV_RegisterPaintLibrary() {
  QTV_ResetPaintFamilySettings();
  QTV_RegisterTouchupBrushKinds();
  QTV_RegisterGeometryBrushes();
  QTV_RegisterTileSetupTool();
  TOverlay_Workhorse::Get();
}
