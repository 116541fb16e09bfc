#include "catalogue/QTV_DeformerTools.h"

#include "framework/QTV_ToolCatalogue.h"

QTV_MoveInPlane::QTV_MoveInPlane() { QTV_InitCatalogueTool(this, 73, "MoveInPlane"); }
QTV_Rotate::QTV_Rotate() { QTV_InitCatalogueTool(this, 104, "Rotate"); }
QTV_Scale::QTV_Scale() { QTV_InitCatalogueTool(this, 81, "Scale3D"); }
QTV_Bulge::QTV_Bulge() { QTV_InitCatalogueTool(this, 71, "Bulge"); }
QTV_GeometricShaper::QTV_GeometricShaper() { QTV_InitCatalogueTool(this, 122, "GeometricShaper"); }
QTV_TouchupDeformer::QTV_TouchupDeformer() { QTV_InitCatalogueTool(this, 132, "Touchup_Deformer"); }
QTV_Deformer_Unwarper::QTV_Deformer_Unwarper() { QTV_InitCatalogueTool(this, 1855, "UnwarpHammer"); }
