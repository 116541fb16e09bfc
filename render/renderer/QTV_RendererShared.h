// Helpers the per-node functions of both paths share: the screen mapping of
// the camera, the signed area of a screen triangle, the selection and
// symmetry marking and the wireframe colour.
#pragma once

#include <cstdint>

class QTV_Mesh;

// x, y in target pixels and the depth (1 - z) / 2 of p under the camera's
// combined matrix m (column-major, no division by w).
inline void QTV_ProjectToScreen(const float* m, const float* p, int32_t width, int32_t height, float out[3]) {
  const float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
  const float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
  const float z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
  out[0] = (x + 1.0f) * 0.5f * static_cast<float>(width);
  out[1] = (y + 1.0f) * 0.5f * static_cast<float>(height);
  out[2] = (1.0f - z) * 0.5f;
}

// (x1 - x0)(y2 - y0) - (y1 - y0)(x2 - x0): positive for a front face
// (counter-clockwise with y up).
inline float QTV_SignedScreenArea(const float* a, const float* b, const float* c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// The darkening of selected and mirrored parts: while something is selected,
// unselected parts at half brightness (the polygon's weight in polygon mode,
// the vertex's in vertex mode); while symmetry is active, polygons with
// another mirror partner at 80 %. A selection stroke and the temporary hot
// selection also switch the marking on.
class QTV_SelectionMarking {
 public:
  explicit QTV_SelectionMarking(QTV_Mesh* mesh, bool marking);
  bool Active() const { return selected_ || symmetry_ || showing_; }
  bool PolygonWeights() const { return selected_ && polygonMode_; }
  bool VertexWeights() const { return selected_ && !polygonMode_; }
  bool Mirrored(int32_t polygon) const;
  // The polygon's factor (its weight in polygon mode, times 0.8 when mirrored).
  float PolygonFactor(int32_t polygon) const;
  // The vertex's factor in vertex mode; 1 otherwise.
  float VertexFactor(int32_t vertex) const;

 private:
  QTV_Mesh* mesh_;
  bool selected_ = false;
  bool polygonMode_ = false;
  bool symmetry_ = false;
  bool showing_ = false;  // a selection stroke runs or the hot selection is shown for a while
};

// The wireframe colour of the overlays (three floats 0..1).
void QTV_GetWireframeColour(float out[3]);
