// The Unwarp Chisel: strokes that unwarp the surface under the brush. In
// Relative mode (the default) the per-vertex displacement is zero and the
// whole effect is the unwarp base's post step run with the stroke's strength;
// in Absolute mode every affected vertex gets its Absolute unwarp
// displacement directly.
#pragma once

#include "chisels/QTV_Chisel.h"

class QTV_UnwarperChisel : public QTV_Chisel {
 public:
  QTV_UnwarperChisel();  // "Unwarp Chisel", "UnwarpChisel"

  void ResetStrokeState(QTV_Mesh* mesh, QTV_Viewport* viewport) override;
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float strokeVector[3],
                    float strength, float out[3], const float* position, const float* delta, float weight) override;
  void PrepareMeshForIterationIteration(QTV_Mesh* mesh) override;
  // The brush and Post Smooth rows, "Retain Shape" when offered, then "Type".
  void AddToolParameters() override;
  float GetPostUnwarpAmount() override { return unwarpMode == 1 ? 1.0f : 0.0f; }
  bool HasPostUnwarpRow() override { return false; }
  bool UsesPostUnwarp() override { return unwarpMode == 1; }
};
