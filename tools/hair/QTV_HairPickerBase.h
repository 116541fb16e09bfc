// The picker part every hair strand tool carries: a picked strand is
// selected whole, then (for the strand deformers) weighted along its root
// distances around an origin height, optionally sparing the roots.
// Interface thread only.
#pragma once

#include <cstdint>

#include "mesh/QTV_Element.h"
#include "selections/QTV_Picker.h"

// The choices of the selection origin.
enum QTV_HairSelectionOrigin : int32_t {
  eHairOrigin_ClickedPoint = 0,
  eHairOrigin_Root = 1,
  eHairOrigin_Tip = 2,
  eHairOrigin_Variable = 3,
  eHairOrigin_Count
};

class QTV_HairPickerBase : public QTV_PickerBase {
 public:
  QTV_HairPickerBase() = default;
  ~QTV_HairPickerBase() override = default;

  // Alt or Shift add a picked strand to the selection.
  bool AllowsModifiers() override { return true; }
  // The hair pickers' own slot; nothing here calls it.
  virtual int32_t GetHairPickerKind() { return 0; }

  // Weights the strand of the picked polygon, which the pick just selected,
  // by root distance: Size (the tool's) is the reach from the origin,
  // Hardness the falloff's; root stiffness damps the roots; then the
  // strand's weights are stretched to 0..1. Without a root-distance map, or
  // on a polygon of a non-strand material (interface text 1942), the strand
  // is unselected instead; Alt leaves the pick as it is.
  void WeightStrandByRootDistance(QTV_Object* object, int32_t polygon);

  float origin = 1.0f;            // the root distance the last weighting centred on
  bool usePickedAverage = true;   // Clicked Point: the picked polygon's average root distance
  float fixedOrigin = 1.0f;       // Clicked Point without the average
  bool spareFlag = false;
  float variableOrigin = 0.5f;    // the row "Origin" (0..1)
  float rootStiffness = 0.0f;     // the row "Root Stiffness" (0..1)
  int32_t selectionOrigin = eHairOrigin_ClickedPoint;

  // The origin of the last Clicked Point weighting, shared by every tool.
  static float lastClickedOrigin;
};

// Clears the hot-selection weight of every vertex of the strand of one
// polygon, at construction.
class QTV_UnselectElement : public QTV_ElementParser {
 public:
  QTV_UnselectElement(QTV_Mesh* mesh, int32_t polygon);
  void VisitVertex(int vertex) override;
};
