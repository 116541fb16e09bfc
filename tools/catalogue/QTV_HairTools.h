// The hair-strand tools of the Hair palette as the catalogue creates them:
// named with fixed texts (the same in every language) and with their icon
// pictures.
#pragma once

#include "catalogue/QTV_DeformerTools.h"
#include "framework/QTV_Tools.h"
#include "hair/QTV_HairPickers.h"
#include "hair/QTV_HairStrandCreator.h"
#include "hair/QTV_HairStrandDeformers.h"
#include "hair/QTV_StrandCopyBuffer.h"
