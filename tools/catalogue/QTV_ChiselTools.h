// The chisels of the Deformation palette as the catalogue creates them: named
// and with their icon pictures. Their strokes come with the chisel work; until
// then they do nothing else.
#pragma once

#include "framework/QTV_Tools.h"

// The base of the chisels: the shared brush settings are the chisel family's,
// whose Size is the brushes' Size.
class QTV_Chisel : public QTV_Tool {
 public:
  const QTV_BrushSettingsFamily& GetSettingsFamily() override { return QTV_ChiselFamilySettings(); }
};

class QTV_BulgeChisel : public QTV_Chisel {
 public:
  QTV_BulgeChisel();  // "Bulge Chisel", "Chisel-Bulge"
};

class QTV_ResurfaceChisel : public QTV_Chisel {
 public:
  QTV_ResurfaceChisel();  // "Resurface Chisel", "Chisel-Resurface"
};

class QTV_ContourChisel : public QTV_Chisel {
 public:
  QTV_ContourChisel();  // "Contour Chisel", "Chisel-Countour"
};

class QTV_TouchupChisel : public QTV_Chisel {
 public:
  QTV_TouchupChisel();  // "Touchup Chisel", "Chisel-Touchup"
};

class QTV_UnwarperChisel : public QTV_Chisel {
 public:
  QTV_UnwarperChisel();  // "Unwarp Chisel", "UnwarpChisel"
};

class QTV_Chisel_TransMorph : public QTV_Chisel {
 public:
  QTV_Chisel_TransMorph();  // "TransMorph Chisel", "TransMorph"
};
