// Tools of the Utility palette whose work belongs to other subsystems (the
// Varnock pack-authoring tool), as the catalogue creates them: named and with
// their icon pictures. Until their own work is built they do nothing else.
// The paint setup wizard lives in wizard/.
#pragma once

#include "framework/QTV_Tools.h"
#include "wizard/QTV_PaintWizard.h"

class QTV_VarnockDev : public QTV_Tool {
 public:
  QTV_VarnockDev();  // "Varnock Development Tools", "VarnockDev"
};
