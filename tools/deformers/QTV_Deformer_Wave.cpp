/*
 * Turns a drag into a sine ripple around the press point. A motion lets the base class take the
 * last step back, fetches the mesh's press-time normals, reduces the drag to one amount and runs
 * the shared per-vertex step, which calls back into DeformVertex. DeformVertex hands the vertex's
 * position and stored normal to the free wave formula, so the fetch has to come before the
 * deformation.
 */
#include "deformers/QTV_Deformer_Wave.h"

#include <cmath>

#include "framework/QTV_ToolCatalogue.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "texts/QTV_UITextTable.h"

void QTV_Wave_Base::AddWaveParameters(QTV_Tool* tool) {
  tool->AddSliderParameter("Amplitude", "Amplitude", &amplitude, 0.0f, 1.0f);
  tool->AddSliderParameter("Wave Size", "Wave Size", &waveSize, 0.0f, 1.0f);
}

void QTV_WaveDisplacement(const float p[3], const float origin[3], const float normal[3], float diagonal,
                          float amplitude, float waveSize, float amount, float weight, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  // The wavelength grows with the square of the wave size: diagonal 10 and wave size 0.4 give 1.6.
  // A vertex at distance 0.4 is then a quarter wave out, the sine is 1, and with amplitude 0.5 u
  // is 0.35 times weight times amount.
  const double wavelength = static_cast<double>(diagonal) * waveSize * waveSize;
  // No wave without a length: the phase would be infinite or undefined.
  if (!(wavelength > 0.0) || !std::isfinite(wavelength)) return;
  const float r[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
  const float squared = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  const double s = std::sqrt(static_cast<double>(squared));
  const double phase = s / diagonal * 6.2831853071796;
  const float u = static_cast<float>(weight * amount * std::sin(phase / (static_cast<double>(waveSize) * waveSize)) *
                                     (0.7 * amplitude));
  float t[3] = {0.0f, 0.0f, 0.0f};
  // At the origin itself t stays zero, which avoids dividing by a zero distance.
  if (squared > 0.0f) {
    const float inverse = static_cast<float>(1.0 / s);
    for (int i = 0; i < 3; ++i) t[i] = r[i] * inverse;
  }
  const float twist[3] = {t[1] * normal[2] - t[2] * normal[1], t[2] * normal[0] - t[0] * normal[2],
                          t[0] * normal[1] - t[1] * normal[0]};
  for (int i = 0; i < 3; ++i) out[i] = u * twist[i] + 0.5f * u * normal[i];
}

QTV_Deformer_Wave::QTV_Deformer_Wave() {
  QTV_InitCatalogueToolFixed(this, "Wave Hammer", "Wave Hammer", "Attention_Icon");
  depthMode = 1;  // the reference point lies on the surface under the press
  keepsInitNormals = true;
}

void QTV_Deformer_Wave::AddToolParameters() {
  QTV_Deformer::AddToolParameters();
  AddWaveParameters(this);
}

bool QTV_Deformer_Wave::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  const float digits = QTV_HintDigitsForPixel(PixelLength());
  const float none[3] = {0.0f, 0.0f, 0.0f};
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    FetchInitNormals(object);
    mesh->GetCalculateNormalsContainer().CalculateHotVertexNormals();
    const float amount = GetStrength() * ComputeDragAmount(viewport, pressX, pressY, x, y, true, false);
    // ShowDeformHint rounds its values in place, so it gets a copy and the deformation keeps the
    // unrounded amount.
    float shown = amount;
    ShowDeformHint(mesh, QTV_UITextTable::GetText(460), 1.0f, &shown, 1, digits, digits);
    // Without press-time normals the wave has no direction: the mesh is left as it is.
    if (!TempInitNormals) continue;
    // The amount travels in the x slot, where DeformVertex reads it as drag[0].
    const float drag[3] = {amount, 0.0f, 0.0f};
    DeformSelectedVertices(mesh, viewport, drag, referencePoint, none, false, true);
  }
  return true;
}

void QTV_Deformer_Wave::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float drag[3],
                                     float weight, const float origin[3], const float*, float out[3]) {
  if (!TempInitNormals) return;
  const float* p = mesh->GetDisplayedPositions().GetData() + 3 * static_cast<size_t>(vertex);
  QTV_WaveDisplacement(p, origin, TempInitNormals + 3 * static_cast<size_t>(vertex), mesh->GetBounds().diagonal,
                       amplitude, waveSize, drag[0], weight, out);
}
