// The rows of images, float spin controls and combo boxes. They are members
// of the placement cursor (BaseWindowUtilities, widgets/QTV_PanelBase.h); this
// header adds the control types they answer.
#pragma once

#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "widgets/QTV_ImagePanel.h"
#include "widgets/QTV_PanelBase.h"
