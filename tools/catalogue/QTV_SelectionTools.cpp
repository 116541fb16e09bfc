/*
 * Registers nothing itself: each selection tool only passes itself, a number and a name string to
 * QTV_InitCatalogueTool when it is constructed, so every new object is set up before its creator
 * can use it.
 */
#include "catalogue/QTV_SelectionTools.h"

#include "framework/QTV_ToolCatalogue.h"

QTV_Picker::QTV_Picker() { QTV_InitCatalogueTool(this, 1205, "Picker"); }
QTV_BoxSelectionBrush::QTV_BoxSelectionBrush() { QTV_InitCatalogueTool(this, 865, "SelectMarquee"); }
QTV_LassoSelectionBrush::QTV_LassoSelectionBrush() { QTV_InitCatalogueTool(this, 867, "SelectionFreehand"); }
QTV_BasicSelectionBrush_v4::QTV_BasicSelectionBrush_v4() { QTV_InitCatalogueTool(this, 885, "Selection"); }
QTV_TouchupSelectionBrush_v4::QTV_TouchupSelectionBrush_v4() { QTV_InitCatalogueTool(this, 1292, "SelectionTouchup"); }
QTV_EraserSelectionBrush_v4::QTV_EraserSelectionBrush_v4() { QTV_InitCatalogueTool(this, 902, "SelectionEraser"); }
