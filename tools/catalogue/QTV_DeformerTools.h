// The hammers (deformers) of the Deformation palette as the catalogue creates
// them: named and with their icon pictures. Their drags come with the
// deformer work; until then they do nothing else.
#pragma once

#include "framework/QTV_Tools.h"

// The base of the deformers: the shared brush settings are the chisel
// family's, as for the chisels.
class QTV_Deformer : public QTV_Tool {
 public:
  const QTV_BrushSettingsFamily& GetSettingsFamily() override { return QTV_ChiselFamilySettings(); }
};

class QTV_MoveInPlane : public QTV_Deformer {
 public:
  QTV_MoveInPlane();  // "Move Hammer", "MoveInPlane"
};

class QTV_Rotate : public QTV_Deformer {
 public:
  QTV_Rotate();  // "Rotate Hammer", "Rotate"
};

class QTV_Scale : public QTV_Deformer {
 public:
  QTV_Scale();  // "Scale Hammer", "Scale3D"
};

class QTV_Bulge : public QTV_Deformer {
 public:
  QTV_Bulge();  // "Bulge - Dent Hammer", "Bulge"
};

class QTV_GeometricShaper : public QTV_Deformer {
 public:
  QTV_GeometricShaper();  // "Geometric Hammer", "GeometricShaper"
};

class QTV_TouchupDeformer : public QTV_Deformer {
 public:
  QTV_TouchupDeformer();  // "Touch-up Hammer", "Touchup_Deformer"
  // Its own Strength instead of the family's.
  float GetStrength() override { return Strength; }
  float* StrengthValue() override { return &Strength; }
  void SetStrength(float value) override { Strength = value; }

  float Strength = 1.0f;
};

class QTV_Deformer_Unwarper : public QTV_Deformer {
 public:
  QTV_Deformer_Unwarper();  // "Unwarp Hammer", "UnwarpHammer"
};
