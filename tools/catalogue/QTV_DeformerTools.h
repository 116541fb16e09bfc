// The hammers (deformers) of the Deformation palette as the catalogue creates
// them: the deformer kinds live in tools/deformers.
#pragma once

#include "deformers/QTV_Deformers.h"
