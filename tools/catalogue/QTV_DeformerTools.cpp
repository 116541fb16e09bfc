/*
 * Sets up the unwarp hammer through QTV_InitCatalogueTool during construction.
 */
#include "catalogue/QTV_DeformerTools.h"

#include "framework/QTV_ToolCatalogue.h"

QTV_Deformer_Unwarper::QTV_Deformer_Unwarper() { QTV_InitCatalogueTool(this, 1855, "UnwarpHammer"); }
