// The hair-strand tools of the Hair palette as the catalogue creates them:
// named with fixed texts (the same in every language) and with their icon
// pictures. The strand pickers are those of hair/QTV_HairPickers.h; the
// creator, the paster and the strand deformers do nothing else yet.
#pragma once

#include "catalogue/QTV_DeformerTools.h"
#include "framework/QTV_Tools.h"
#include "hair/QTV_HairPickers.h"

// The base of the strand deformers: a deformer whose Size (the width of the
// auto-selection falloff along the strand), Strength and Hardness are its
// own; the other settings are the chisel family's.
class QTV_HairStrandDeformer : public QTV_Deformer {
 public:
  float GetSize() override { return size; }
  float* SizeValue() override { return &size; }
  void SetSize(float value) override { size = value; }
  float GetStrength() override { return strength; }
  float* StrengthValue() override { return &strength; }
  void SetStrength(float value) override { strength = value; }
  float GetHardness() override { return hardness; }
  float* HardnessValue() override { return &hardness; }
  void SetHardness(float value) override { hardness = value; }

  float strength = 1.0f;
  float size = 0.3f;
  float hardness = 0.0f;
};

class QTV_HairStrandCreator : public QTV_Tool {
 public:
  QTV_HairStrandCreator();  // "Hair Strand Creator", "hairAddStrand"
};

class QTV_HairStrandPaster : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandPaster();  // "Strand Paste", "hairPaste"
};

class QTV_HairStrandMove : public QTV_HairStrandDeformer {
 public:
  QTV_HairStrandMove();  // "Strand Move", "hairMove"
};

class QTV_HairStrandRotate : public QTV_HairStrandDeformer {
 public:
  QTV_HairStrandRotate();  // "Strand Rotate", "hairRotate"
};

class QTV_HairStrandCurl : public QTV_HairStrandDeformer {
 public:
  QTV_HairStrandCurl();  // "Strand Curl", "hairCurl"
};

class QTV_HairStrandStraightener : public QTV_HairStrandDeformer {
 public:
  QTV_HairStrandStraightener();  // "Strand Straightener", "hairStraightener"
};

class QTV_HairStrandRestore : public QTV_HairStrandDeformer {
 public:
  QTV_HairStrandRestore();  // "Strand Restore", "hairRestore"
};

class QTV_HairStrandCurler : public QTV_HairStrandDeformer {
 public:
  QTV_HairStrandCurler();  // "Strand Waver", "hairWaver"
};

class QTV_HairStrandWidenNarrow : public QTV_HairStrandDeformer {
 public:
  QTV_HairStrandWidenNarrow();  // "Strand Widen-Narrow", "hairWiden"
};

class QTV_HairStrandVolumize : public QTV_HairStrandDeformer {
 public:
  QTV_HairStrandVolumize();  // "Strand Volumizer", "hairVolumizer"
};
