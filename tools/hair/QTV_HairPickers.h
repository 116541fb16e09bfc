// The hair strand pickers: tools that pick whole strands in a viewport and
// act on the selected strands. A left press picks the strand under the
// cursor (the selection is replaced, or extended with Alt or Shift for the
// tools that allow it); Strand Copy and Strand Normal Flipper act at that
// press, Strand Delete and Strand UV Tools at the release that follows it.
// Interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "hair/QTV_HairPickerBase.h"
#include "selections/QTV_SelectionBrush.h"

struct QTVEvent;

class QTV_HairStrandPicker : public QTV_SelectionBrush, public QTV_HairPickerBase {
 public:
  QTV_HairStrandPicker();

  // Press: the selection brush's press, then the pick; the action per
  // ActsOnRelease. Only the left button picks.
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override { QTV_Tool::OnDraw(viewport, x, y); }
  // The strand pickers show no brush rows of their own.
  void AddToolParameters() override {}
  // Size, Hardness, Angle: the brush family's. Strength: this tool's own
  // (the weight a pick gives); the setter stays the family's.
  const QTV_BrushSettingsFamily& GetSettingsFamily() override;
  float GetStrength() override { return Strength; }
  float* StrengthValue() override { return &Strength; }

  // ---- Picker part ----
  // The base test, then a material of the list carrying "hair/isStrand";
  // warns "Invalid material index at polygon %d" or "Please click on a hair strand".
  bool IsPolygonPickable(QTV_Object* object, int32_t polygon) override;
  bool AllowsModifiers() override { return false; }

  // ---- Own slots, in order ----
  // After a pick: with symmetry active for a mesh and MirrorsSelection, every
  // selected vertex's opposite partner takes its weight.
  virtual void OnStrandPicked();
  virtual void ApplyToPickedStrands() {}
  virtual bool MirrorsSelection() { return false; }
  virtual bool ActsOnRelease() { return false; }
  // The vertices (ascending) and polygons (walk order) of the strands that
  // hold a selected vertex, skipping vertices whose partner is another
  // vertex. False, lists untouched, without a selection; false when a list
  // stays empty.
  virtual bool GetSelectedStrandItems(QTV_Mesh* mesh, std::vector<int32_t>& vertices, std::vector<int32_t>& polygons);

  bool picked = false;    // the last press picked a strand
  float Strength = 1.0f;  // the weight a pick gives
};

class QTV_HairStrandDeleter : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandDeleter();  // "Strand Delete", "hairDelete"
  // The button "Delete Selected".
  void AddToolParameters() override;
  bool AllowsModifiers() override { return true; }
  // Unless Alt or Shift is held.
  void ApplyToPickedStrands() override;
  bool MirrorsSelection() override { return true; }
  bool ActsOnRelease() override { return true; }

  // Deletes every completely selected strand of every object after asking
  // ("no undo available"); refuses a selection holding no complete strand or
  // a complete piece of another material.
  static void DeleteSelectedStrands();
  // The "Delete Selected" row: false when the row or its deleter is missing.
  static bool OnDeleteSelectedRow(QTVEvent& event);
};

// The copier's pick; what it copies is its ApplyToPickedStrands.
class QTV_HairStrandCopier : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandCopier();  // "Strand Copy", "hairCopy"; no symmetry
  bool AllowsModifiers() override { return true; }
  void ApplyToPickedStrands() override;
};

class QTV_HairStrandNormalFlipper : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandNormalFlipper();  // "Strand Normal Flipper", "hairNormalsFlip"
  void ApplyToPickedStrands() override { FlipSelectedStrandNormals(); }

  // Reverses the winding of every selected polygon of the objects with a
  // selection (no undo, nothing asked).
  static void FlipSelectedStrandNormals();
};

class QTV_HairStrandUVTools : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandUVTools();  // "Strand UV Tools", "hairUVTools"
  // The button "Renormalize Strand UVs".
  void AddToolParameters() override;
  bool AllowsModifiers() override { return true; }
  // Unless Alt or Shift is held.
  void ApplyToPickedStrands() override;
  bool MirrorsSelection() override { return true; }
  bool ActsOnRelease() override { return true; }

  // Stretches the texture coordinates of every completely selected strand
  // to fill 0..1 in U and in V, after asking ("no undo available").
  static void RenormalizeStrandUVs();
  // The "Renormalize Strand UVs" row: false when the row or its tool is missing.
  static bool OnRenormalizeRow(QTVEvent& event);
};
