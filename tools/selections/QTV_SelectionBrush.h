// The older family of selection brushes, built on the stroke-point brush:
// QTV_SelectionBrush (press handling with the modifier keys, the first clear
// and the undo step, the per-mesh preparation), QTV_DefaultBrush (applies an
// operation to every object's mesh, with the normalised two-pass apply), and
// QTV_PathSelectionBrush, which weighs the vertices whose view positions lie
// inside a closed screen path by their distance from its edge; the box and
// lasso selection tools draw that path.
//
// Screen positions are normalised viewport coordinates (-1..1). Interface
// thread only: the path polygon and the first-press warning are process-wide.
#pragma once

#include <cstdint>
#include <vector>

#include "strokes/QTV_SelectableTool.h"
#include "strokes/QTV_StrokePointBrush.h"

class QTV_SelectionBrush : public QTV_Brush, public QTV_SelectableTool {
 public:
  // Tool flag: the default brush applies at the release as well as at the press.
  static constexpr uint32_t kApplyOnRelease = 0x100;

  // Icon "AdditionalSelectionBrushes"; flag 0x20 cleared, 0x10 and 0x10000 set.
  QTV_SelectionBrush();

  // Press: mode from Shift/Alt (Shift wins), the undo step (RecordsUndo, not
  // during a mirrored repeat), then a plain press clears every hot selection
  // (ClearsOnPlainPress). Release: the box and a full surface change. Button 2
  // is declined, other buttons accepted without effect.
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  // The chosen method, with Smart and Per Pixel served as Per Vertex.
  int32_t GetHiddenSurfaceRemovalMethod() override;
  // Ends with the selection manager's recount.
  void AfterMouseUp() override;

  // ---- Added virtual operations, in slot order ----
  virtual void PrepareMeshForSelection(QTV_Mesh* mesh, QTV_Viewport* viewport);
  virtual void FinishMeshSelection(QTV_Mesh* mesh, QTV_Viewport* viewport) {}
  // The square of the brush size around the cursor (y scaled by the aspect).
  virtual void UpdateSelectionBox(QTV_Viewport* viewport, float x, float y);

  // The outline of the selection box, dotted.
  void DrawBoxOutline(QTV_Viewport* viewport);
  // The viewport's aspect (height / width), 1 when unknown.
  static float AspectOf(QTV_Viewport* viewport);
  // The first press of any selection brush in a run shows the Hot Selection View hint.
  static bool firstPressWarned;

  bool Measuring = false;
  float PeakWeight = 0.0f;
  float WeightFactor = 0.0f;
  bool ClearsOnPlainPress = true;
  bool VertexSelectionsOnly = false;
  bool RecordsUndo = true;
  bool SuppressRings = false;  // the default brush draws no rings
  bool PlainColour = false;    // the rings are white rather than heat coloured
  bool DrawsBoxOutline = false;

 protected:
  // Whether this tool applies only through its own path (box, lasso): they
  // do not raise the tool manager's selecting flag at the press.
  virtual bool IsPathTool() { return false; }
};

class QTV_DefaultBrush : public QTV_SelectionBrush {
 public:
  QTV_DefaultBrush();  // icon "Selection"

  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  // Inside the brush circle; with Extra Soft the weight is smoothed.
  bool ApplyToVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, float x, float y) override;
  // In polygon mode the polygon weights of the box's leaves are written back
  // and their leaves marked selected.
  void FinishMeshSelection(QTV_Mesh* mesh, QTV_Viewport* viewport) override;
  bool IsInsideBrush(QTV_Viewport* viewport, float cx, float cy, float px, float py) override;

  // ---- Added virtual operations, in slot order ----
  virtual void SmoothVertexSelection(QTV_Mesh* mesh, int32_t vertex, float distance);
  virtual bool UsesStrokeWeights() { return false; }
  // Every object's mesh (prepared, or only its vertex weights refreshed).
  virtual bool ApplyToObjects(QTV_Viewport* viewport, float x, float y, bool prepare);
  // Measures the peak raw weight, then applies scaled to the Strength; false
  // when nothing lay inside.
  virtual bool ApplyNormalised(QTV_Viewport* viewport, float x, float y);
};

class QTV_PathSelectionBrush : public QTV_DefaultBrush {
 public:
  // Weighs the vertex by the path polygon (measuring or applying pass).
  bool ApplyToVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, float x, float y) override;
  // The path brushes' own Hardness (1 at start), shared by the box and the lasso.
  float GetHardness() override { return pathHardness; }
  float* HardnessValue() override { return &pathHardness; }
  void SetHardness(float value) override { pathHardness = value; }
  // Strength and Hardness.
  void AddToolParameters() override;

  // The path polygon of the current apply: x, y pairs.
  static std::vector<float> path;
  static float pathHardness;

 protected:
  bool IsPathTool() override { return true; }
  // The path applied as drawn, then mirrored as the mirror switches ask
  // (with the tool flags 0x4 and 0x20000), the box widened to be symmetric.
  void ApplyPathWithMirrors(QTV_Viewport* viewport, float x, float y);
};

class QTV_BoxSelectionBrush : public QTV_PathSelectionBrush {
 public:
  QTV_BoxSelectionBrush();  // "Box Select", "SelectMarquee"

  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override { return true; }
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  // The box from the press point to (x, y).
  void UpdateSelectionBox(QTV_Viewport* viewport, float x, float y) override;
};

class QTV_LassoSelectionBrush : public QTV_PathSelectionBrush {
 public:
  QTV_LassoSelectionBrush();  // "Lasso Select", "SelectionFreehand"

  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  // Click mode: ENTER (13) applies the path, Escape (27) discards it.
  void OnKeyPressed(int32_t key) override;
  // All three only discard the path's points.
  void OnActivate() override { ResetStroke(); }
  void OnDeactivate() override { ResetStroke(); }
  void ResetStroke() override;
  // Grows the box to include (x, y).
  void UpdateSelectionBox(QTV_Viewport* viewport, float x, float y) override;
  // Strength, Hardness and "Freehand".
  void AddToolParameters() override;
  // Applies the points as a path (two at least), then discards them.
  void FinishPath();

  bool Freehand = true;

 private:
  void AddPathPoint(float x, float y);
};
