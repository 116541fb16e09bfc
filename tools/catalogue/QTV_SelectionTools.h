// The selection tools of the Selection palette as the catalogue creates them:
// named and with their icon pictures, on the bases the tool manager's class
// test knows (QTV_IsSelectionBrushTool). Their strokes come with the selection
// work; until then they do nothing else.
#pragma once

#include "strokes/QTV_StrokePointBrush.h"
#include "framework/QTV_Tools.h"

// The base of the older selection brushes, which collect stroke points.
class QTV_SelectionBrush : public QTV_Brush {};

class QTV_Picker : public QTV_SelectionBrush {
 public:
  QTV_Picker();  // "Picker", "Picker"
};

class QTV_BoxSelectionBrush : public QTV_SelectionBrush {
 public:
  QTV_BoxSelectionBrush();  // "Box Select", "SelectMarquee"
};

class QTV_LassoSelectionBrush : public QTV_SelectionBrush {
 public:
  QTV_LassoSelectionBrush();  // "Lasso Select", "SelectionFreehand"
};

// The base of the selection brushes on the version-4 brush stroke.
class QTV_SelectionBrush_v4 : public QTV_Tool {
 public:
  bool UsesBrushShape() override { return true; }
};

class QTV_BasicSelectionBrush_v4 : public QTV_SelectionBrush_v4 {
 public:
  QTV_BasicSelectionBrush_v4();  // "Selection Brush", "Selection"
};

class QTV_TouchupSelectionBrush_v4 : public QTV_SelectionBrush_v4 {
 public:
  QTV_TouchupSelectionBrush_v4();  // "Selection Touch-up", "SelectionTouchup"
};

class QTV_EraserSelectionBrush_v4 : public QTV_SelectionBrush_v4 {
 public:
  QTV_EraserSelectionBrush_v4();  // "Selection Eraser", "SelectionEraser"
};
