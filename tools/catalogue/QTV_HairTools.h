// The hair-strand tools of the Hair palette as the catalogue creates them:
// named with fixed texts (the same in every language) and with their icon
// pictures. Their work comes with the hair tools; until then they do nothing else.
#pragma once

#include "framework/QTV_Tools.h"

class QTV_HairStrandCreator : public QTV_Tool {
 public:
  QTV_HairStrandCreator();  // "Hair Strand Creator", "hairAddStrand"
};

class QTV_HairStrandDeleter : public QTV_Tool {
 public:
  QTV_HairStrandDeleter();  // "Strand Delete", "hairDelete"
};

class QTV_HairStrandCopier : public QTV_Tool {
 public:
  QTV_HairStrandCopier();  // "Strand Copy", "hairCopy"
};

class QTV_HairStrandPaster : public QTV_Tool {
 public:
  QTV_HairStrandPaster();  // "Strand Paste", "hairPaste"
};

class QTV_HairStrandNormalFlipper : public QTV_Tool {
 public:
  QTV_HairStrandNormalFlipper();  // "Strand Normal Flipper", "hairNormalsFlip"
};

class QTV_HairStrandUVTools : public QTV_Tool {
 public:
  QTV_HairStrandUVTools();  // "Strand UV Tools", "hairUVTools"
};

class QTV_HairStrandMove : public QTV_Tool {
 public:
  QTV_HairStrandMove();  // "Strand Move", "hairMove"
};

class QTV_HairStrandRotate : public QTV_Tool {
 public:
  QTV_HairStrandRotate();  // "Strand Rotate", "hairRotate"
};

class QTV_HairStrandCurl : public QTV_Tool {
 public:
  QTV_HairStrandCurl();  // "Strand Curl", "hairCurl"
};

class QTV_HairStrandStraightener : public QTV_Tool {
 public:
  QTV_HairStrandStraightener();  // "Strand Straightener", "hairStraightener"
};

class QTV_HairStrandRestore : public QTV_Tool {
 public:
  QTV_HairStrandRestore();  // "Strand Restore", "hairRestore"
};

class QTV_HairStrandCurler : public QTV_Tool {
 public:
  QTV_HairStrandCurler();  // "Strand Waver", "hairWaver"
};

class QTV_HairStrandWidenNarrow : public QTV_Tool {
 public:
  QTV_HairStrandWidenNarrow();  // "Strand Widen-Narrow", "hairWiden"
};

class QTV_HairStrandVolumize : public QTV_Tool {
 public:
  QTV_HairStrandVolumize();  // "Strand Volumizer", "hairVolumizer"
};
