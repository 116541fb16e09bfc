// Tools of the Utility palette whose work belongs to other subsystems, as the
// catalogue creates them when no library registered the real class: named and
// with their icon pictures, doing nothing else. The real pack-authoring tool
// "QTV_VarnockDev" lives in the varnock library, which registers it for
// Ternvale. The paint setup wizard lives in wizard/.
#pragma once

#include "framework/QTV_Tools.h"
#include "wizard/QTV_PaintWizard.h"

// The stand-in filed under the class name "QTV_VarnockDev".
class QTV_VarnockDevPlaceholder : public QTV_Tool {
 public:
  QTV_VarnockDevPlaceholder();  // "Varnock Development Tools", "VarnockDev"
};
