// The wave hammer: a vertical drag ripples the selected vertices with a sine
// wave spreading from the press point on the surface. Each vertex is twisted
// about that point and pushed along its press-time normal by an amount that
// follows the sine of its distance from the point. The hair-strand waver
// builds on it; the tool manager creates no plain wave hammer.
#pragma once

#include "deformers/QTV_Deformers.h"

// The two wave settings, shared with the hair-strand waver.
class QTV_Wave_Base {
 public:
  QTV_Wave_Base() = default;
  virtual ~QTV_Wave_Base() = default;
  // The "Amplitude" and "Wave Size" sliders, 0 to 1.
  void AddWaveParameters(QTV_Tool* tool);

  float amplitude = 0.5f;
  float waveSize = 0.4f;
};

// The per-vertex wave: r = p - origin, s = |r|, u = w x amount x
// sin(2 pi s / (diagonal x waveSize^2)) x 0.7 x amplitude; out = u (t x N) +
// (u / 2) N with t = r / s. A zero wave size or diagonal leaves the vertex.
void QTV_WaveDisplacement(const float p[3], const float origin[3], const float normal[3], float diagonal,
                          float amplitude, float waveSize, float amount, float weight, float out[3]);

class QTV_Deformer_Wave : public QTV_Deformer, public QTV_Wave_Base {
 public:
  // "Wave Hammer"; depth by Surface; keeps initial normals; icon "Attention_Icon".
  QTV_Deformer_Wave();
  bool UsesDepthOption() override { return true; }
  bool ReferencesPressPoint() override { return true; }
  bool AllowsSnapToClosestVertex() override { return false; }
  bool UsesDirectionLocks() override { return false; }
  bool HasDirectionParameter() override { return false; }
  void AddToolParameters() override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3], float weight,
                    const float origin[3], const float direction[3], float out[3]) override;
};
