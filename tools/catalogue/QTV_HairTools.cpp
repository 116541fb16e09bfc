#include "catalogue/QTV_HairTools.h"

#include "framework/QTV_ToolCatalogue.h"
