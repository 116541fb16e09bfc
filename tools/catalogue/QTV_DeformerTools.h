// The hammers (deformers) of the Deformation palette as the catalogue creates
// them: named and with their icon pictures. Their drags come with the
// deformer work; until then they do nothing else.
#pragma once

#include "framework/QTV_Tools.h"

class QTV_MoveInPlane : public QTV_Tool {
 public:
  QTV_MoveInPlane();  // "Move Hammer", "MoveInPlane"
};

class QTV_Rotate : public QTV_Tool {
 public:
  QTV_Rotate();  // "Rotate Hammer", "Rotate"
};

class QTV_Scale : public QTV_Tool {
 public:
  QTV_Scale();  // "Scale Hammer", "Scale3D"
};

class QTV_Bulge : public QTV_Tool {
 public:
  QTV_Bulge();  // "Bulge - Dent Hammer", "Bulge"
};

class QTV_GeometricShaper : public QTV_Tool {
 public:
  QTV_GeometricShaper();  // "Geometric Hammer", "GeometricShaper"
};

class QTV_TouchupDeformer : public QTV_Tool {
 public:
  QTV_TouchupDeformer();  // "Touch-up Hammer", "Touchup_Deformer"
};

class QTV_Deformer_Unwarper : public QTV_Tool {
 public:
  QTV_Deformer_Unwarper();  // "Unwarp Hammer", "UnwarpHammer"
};
