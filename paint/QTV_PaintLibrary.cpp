#include "QTV_PaintLibrary.h"

#include "brushes/QTV_PaintBrush_Base.h"

// The paint family's settings start at their start values in every run.
void QTV_RegisterPaintLibrary() { QTV_ResetPaintFamilySettings(); }
