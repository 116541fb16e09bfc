// The base of the tools that select or weight vertices (the version-4
// brushes, the older selection brushes, the picker): the selection mode of
// the current operation and its screen box in normalised viewport
// coordinates.
#pragma once

#include <cstdint>

class QTV_Mesh;
class QTV_Viewport;

class QTV_SelectableTool {
 public:
  // The selection modes.
  static constexpr int32_t kReplace = 0;
  static constexpr int32_t kAdd = 1;
  static constexpr int32_t kSubtract = 2;

  virtual ~QTV_SelectableTool() = default;

  // ---- Virtual operations, in slot order ----
  virtual int32_t GetSelectionMode() { return SelectionMode; }
  virtual void SetSelectionMode(int32_t mode) { SelectionMode = mode; }
  // Weighs one vertex for the current operation; whether it took part.
  virtual bool ApplyToVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, float x, float y) {
    return false;
  }

  // Stores the vertex weight with polygon propagation, lowering the polygons
  // in subtract mode (QTV_SetVertexSelectionAndPolygons).
  void SetVertexWeight(QTV_Mesh* mesh, int32_t vertex, float weight);
  // Makes the box empty: the first point that grows it becomes its only point.
  void ResetBox();
  // Grows the box to hold (x, y).
  void GrowBox(float x, float y);

  int32_t SelectionMode = kReplace;
  float BoxMinX = 1.0f;
  float BoxMinY = 1.0f;
  float BoxMaxX = -1.0f;
  float BoxMaxY = -1.0f;
};
