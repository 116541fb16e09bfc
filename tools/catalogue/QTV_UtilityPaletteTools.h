// Tools of the Utility palette whose work belongs to other subsystems (the
// paint setup wizard, the Varnock pack-authoring tool), as the
// catalogue creates them: named and with their icon pictures. Until their own
// work is built they do nothing else.
#pragma once

#include "framework/QTV_Tools.h"

class QTV_PaintWizard : public QTV_Tool {
 public:
  QTV_PaintWizard();  // "Paint Setup Wizard", "PaintWizard"
};

class QTV_VarnockDev : public QTV_Tool {
 public:
  QTV_VarnockDev();  // "Varnock Development Tools", "VarnockDev"
};
