// The stroke-point brush base: the older brush tools (selection brushes, hair
// picking tools and, through the paint brush base, the paint brushes) collect
// a stroke as a list of screen-space points and act on it. The base owns that
// list, answers with the brush family's shared settings and its four standard
// rows, offers the hidden-surface-removal choices of a brush, draws the
// brush's ellipse and the stroke path and turns the path into a band of quads.
//
// The derived brushes decide when points are added and what a stroke does
// with them. Interface thread only.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"
#include "framework/QTV_Tools.h"

// One stroke point in normalized viewport coordinates (-1..1, y upward).
// Derived brushes may keep more per point.
class QTV_Brush_Point {
 public:
  QTV_Brush_Point() = default;
  QTV_Brush_Point(float px, float py) : x(px), y(py) {}
  virtual ~QTV_Brush_Point() = default;

  float x = 0.0f;
  float y = 0.0f;
};

// One piece of the band BuildSegmentQuads makes: corners c0..c3, and whether
// it fills a bend (joint) rather than covering a segment.
struct QTV_BrushQuad {
  float c0[2];
  float c1[2];
  float c2[2];
  float c3[2];
  bool joint;
};

class QTV_Brush : public QTV_Tool {
 public:
  // Empty point list; option bits 1 (fade by angle) and 2 (screen mirroring) set.
  QTV_Brush();
  // Deletes every point and the list.
  ~QTV_Brush() override;

  bool UsesBrushShape() override { return true; }
  bool SupportsDepthDirection() override { return false; }
  bool AllowsNoCulling() override { return true; }
  bool AllowsBackfaceCulling() override { return true; }
  bool AllowsPerVertexCulling() override { return true; }
  // The method the user chose in the culling manager (0 without one).
  int32_t GetHiddenSurfaceRemovalMethod() override;
  // Size, Strength, Hardness and Angle.
  void AddToolParameters() override;
  const QTV_BrushSettingsFamily& GetSettingsFamily() override { return QTV_BrushFamilySettings(); }
  // Deletes every stroke point.
  void ResetStroke() override;

  // ---- Added virtual operations, in slot order ----
  // A white ring through (cx + rx cos a, cy + ry sin a), one degree apart, and
  // a black ring one pixel outside it. The caller sets up normalized coordinates.
  virtual void DrawEllipseOutline(QTV_Viewport* viewport, float cx, float cy, float rx, float ry);
  // True in the base: every point lies inside.
  virtual bool IsInsideBrush(QTV_Viewport* viewport, float cx, float cy, float px, float py) { return true; }
  // The path from point max(1, first) - 1 on to the cursor (and from the first
  // point to the cursor when closing), black then white; with `points` the
  // press point, the points from `first` on and the cursor. Nothing without points.
  virtual void DrawStrokePath(QTV_Viewport* viewport, float x, float y, float width, bool close, bool points,
                              int32_t first);

  // Appends the quads of the path's segments (half width w, x offsets scaled by
  // aspect) and the joint pieces between them; the output owns the records.
  void BuildSegmentQuads(QTV_List<QTV_BrushQuad*>& out, bool closed, float w, float aspect);

  QTV_List<QTV_Brush_Point*>& GetStrokePoints() { return *strokePoints; }
  // Takes ownership of the point.
  void AddStrokePoint(QTV_Brush_Point* point) { strokePoints->push_back(point); }

  QTV_List<QTV_Brush_Point*>* strokePoints;  // owned, with its points
};
