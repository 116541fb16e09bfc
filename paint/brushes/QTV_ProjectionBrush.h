// The projection brush: "Take Snapshot" renders the current view into a PNG
// and writes the view's camera beside it (QTV_ProjectionInfo.h), tiling the
// brush image through that camera; after the picture was painted over in
// another program, "Reload Snapshot" makes it the brush image and restores
// the tiling and the camera, and the brush paints it on as the paint brush.
#pragma once

#include "brushes/QTV_TouchupBrushKinds.h"

struct QTVEvent;
struct QTV_ProjectionInfo;

// "Include Lighting" (off at start, not saved).
bool& QTV_ProjectionIncludeLighting();

class QTV_ProjectionBrush : public QTV_ColorBrush {
 public:
  QTV_ProjectionBrush();

  // The paint brush's rows, "Resolution", "Include Lighting", "Take
  // Snapshot" (0) and "Reload Snapshot" (1).
  void AddToolParameters() override;
  // The paint brush's method, at least Per Vertex (3).
  int32_t GetHiddenSurfaceRemovalMethod() override;
  bool AllowsNoCulling() override { return false; }
  bool AllowsBackfaceCulling() override { return false; }
  bool SkipsLivePreview() override { return false; }

  // The buttons' callback: the event's object is the row, its id the button.
  static bool OnSnapshotButton(QTVEvent& event);
  // False when cancelled or refused (with a warning naming the file).
  bool TakeSnapshot();
  bool ReloadSnapshot();
  // Puts the tiling (one "Tiling Setup" step) to the camera of `info`.
  void TileToCamera(const QTV_ProjectionInfo& info);
};

void QTV_RegisterProjectionBrush();
