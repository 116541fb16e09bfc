/*
 * Keeps both values in file-local variables and hands out their addresses, so a reset reaches
 * every holder of a pointer.
 */
#include "chisels/QTV_ChiselSettings.h"

#include "deformers/QTV_Deformer_Unwarper.h"

namespace {
float g_rigidness = 0.5f;
float g_postSmooth = 0.0f;
}  // namespace

float* QTV_SharedRigidnessValue() { return &g_rigidness; }
float* QTV_SharedPostSmoothValue() { return &g_postSmooth; }

void QTV_ResetSharedChiselSettings() {
  g_rigidness = 0.5f;
  g_postSmooth = 0.0f;
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
}
