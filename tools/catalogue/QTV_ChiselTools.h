// The chisels of the Deformation palette as the catalogue creates them.
#pragma once

#include "chisels/QTV_Chisel.h"
#include "chisels/QTV_Chisel_TransMorph.h"
#include "chisels/QTV_Chisel_Unwarper.h"
