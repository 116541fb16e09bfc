/*
 * Passes each chisel, as it is constructed, to the shared QTV_InitCatalogueTool with a number and
 * a name string of its own; what the chisels do comes from their classes in the chisels folder.
 */
#include "catalogue/QTV_ChiselTools.h"

#include "framework/QTV_ToolCatalogue.h"

QTV_BulgeChisel::QTV_BulgeChisel() { QTV_InitCatalogueTool(this, 1843, "Chisel-Bulge"); }
QTV_ResurfaceChisel::QTV_ResurfaceChisel() { QTV_InitCatalogueTool(this, 1845, "Chisel-Resurface"); }
QTV_ContourChisel::QTV_ContourChisel() { QTV_InitCatalogueTool(this, 1847, "Chisel-Countour"); }
QTV_TouchupChisel::QTV_TouchupChisel() { QTV_InitCatalogueTool(this, 1849, "Chisel-Touchup"); }
QTV_UnwarperChisel::QTV_UnwarperChisel() { QTV_InitCatalogueTool(this, 1851, "UnwarpChisel"); }
QTV_Chisel_TransMorph::QTV_Chisel_TransMorph() { QTV_InitCatalogueTool(this, 1853, "TransMorph"); }
