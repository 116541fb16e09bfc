// The settings that every chisel and deformer shares beyond the chisel
// family's brush settings (Size, Strength, Hardness, Angle, Density,
// Spacing, see QTV_ChiselFamilySettings): one value each for the whole
// program. The "Post Unwarp" amount is the unwarp base's
// (QTV_Deformer_Unwarper_Base::postUnwarp).
//
// Interface thread; the stroke's workers read them while that thread waits.
#pragma once

// Rigidness, 0.5 at start-up: the deformers' rigidness falloff reads it; no
// chisel does.
float* QTV_SharedRigidnessValue();
// Post Smooth, 0 at start-up: the chisels' post-smoothing amount.
float* QTV_SharedPostSmoothValue();
// Both back to their start-up values, and the Post Unwarp amount to 0.
void QTV_ResetSharedChiselSettings();
