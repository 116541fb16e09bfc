// What the brush-stroke tests and benchmarks share: the identity stroke view
// (the scene seen whole, looking along +z), a solid or round brush shape, a
// gently waved grid of quads over -1..1 and the least work of an iteration.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "managers/QTV_BrushShapeManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "stencil/QTV_StrokeStencil.h"
#include "strokes/QTV_AffectedList.h"

// An identity view of pixels × pixels looking along +z.
inline bool QTV_IdentityStrokeView(QTV_StencilViewportView& view, int32_t pixels) {
  view = QTV_StencilViewportView();
  view.viewDirection[0] = view.viewDirection[1] = 0.0f;
  view.viewDirection[2] = 1.0f;
  view.width = view.height = pixels;
  return true;
}

// A brush shape of size × size pixels: every pixel full (solid), or full
// inside the inscribed circle (round); the shape is its own mask.
struct QTV_TestBrushShape : QTV_BrushShapeManagerInterface {
  explicit QTV_TestBrushShape(bool round, int size = 16) : size(size), pixels(size * size, round ? 0 : 255) {
    if (!round) return;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float dx = x + 0.5f - size / 2.0f, dy = y + 0.5f - size / 2.0f;
        if (dx * dx + dy * dy <= size * size / 4.0f) pixels[y * size + x] = 255;
      }
  }
  bool GetBrushShapeStencil(QTV_BrushShapeStencil& stencil) override {
    stencil.shape = stencil.mask = pixels.data();
    stencil.width = stencil.height = size;
    return true;
  }
  int size;
  std::vector<uint8_t> pixels;
};

// A new mesh: a grid of side × side quads over -1..1, waved by
// 0.02 · wave(x, y), with its normals; owned by `owner` when one is given.
template <class Wave>
QTV_Mesh* QTV_NewWavedGrid(int side, Wave&& wave, QTV_Object* owner = nullptr) {
  auto* mesh = new QTV_Mesh(owner);
  const int row = side + 1;
  const float step = 2.0f / static_cast<float>(side);
  mesh->SetCounts(row * row, 0, side * side);
  for (int y = 0; y < row; ++y)
    for (int x = 0; x < row; ++x) {
      float* p = mesh->GetBasePositions()[y * row + x];
      p[0] = static_cast<float>(x) * step - 1.0f;
      p[1] = static_cast<float>(y) * step - 1.0f;
      p[2] = 0.02f * wave(p[0], p[1]);
    }
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int p = y * side + x, a = y * row + x;
      mesh->SetPolygonCornerCount(p, 4);
      mesh->SetPolygonCornerVertex(p, 0, a);
      mesh->SetPolygonCornerVertex(p, 1, a + 1);
      mesh->SetPolygonCornerVertex(p, 2, a + row + 1);
      mesh->SetPolygonCornerVertex(p, 3, a + row);
    }
  mesh->AfterRawBuild();
  mesh->CalculateNormals(false);
  return mesh;
}

// The least work of a stroke iteration: each vertex of the affected list read
// and written once (position += weight × amount × normal).
inline void QTV_ReadWriteAffectedOnce(QTV_Mesh* mesh, float amount) {
  const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  float* positions = mesh->GetDisplayedPositions().GetData();
  const float* normals = mesh->GetVertexNormals().GetData();
  for (int32_t i = 0; i < list.Count(); ++i) {
    const int64_t v = list[i].index;
    const float s = list[i].weight * amount;
    for (int k = 0; k < 3; ++k) positions[3 * v + k] += s * normals[3 * v + k];
  }
}
