// The hair-strand tools of the Hair palette as the catalogue creates them:
// named with fixed texts (the same in every language) and with their icon
// pictures. Their work comes with the hair tools; until then they do nothing else.
#pragma once

#include "catalogue/QTV_DeformerTools.h"
#include "framework/QTV_Tools.h"
#include "hair/QTV_HairStrandCreator.h"
#include "hair/QTV_HairStrandDeformers.h"

// The base of the strand pickers (delete, copy, paste, flip normals, UV
// tools): the shared brush settings are the brush family's.
class QTV_HairStrandPicker : public QTV_Tool {
 public:
  const QTV_BrushSettingsFamily& GetSettingsFamily() override { return QTV_BrushFamilySettings(); }
};

class QTV_HairStrandDeleter : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandDeleter();  // "Strand Delete", "hairDelete"
};

class QTV_HairStrandCopier : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandCopier();  // "Strand Copy", "hairCopy"
};

class QTV_HairStrandPaster : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandPaster();  // "Strand Paste", "hairPaste"
};

class QTV_HairStrandNormalFlipper : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandNormalFlipper();  // "Strand Normal Flipper", "hairNormalsFlip"
};

class QTV_HairStrandUVTools : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandUVTools();  // "Strand UV Tools", "hairUVTools"
};

