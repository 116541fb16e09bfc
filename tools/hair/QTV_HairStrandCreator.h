// The Hair Strand Creator: press on a growth-material polygon, drag to set
// the strand's width, release to grow a grid of quads out of the surface
// along its normal, in the same mesh, with the current strand material (made
// when the mesh has none). With symmetry on, a mirrored twin is built about
// the mesh's symmetry plane (at its offset), each as its own undo step.
// Interface thread only.
#pragma once

#include <cstdint>

#include "framework/QTV_Tools.h"

class QTV_Mesh;

// Row "Root Depth": how many row lengths the root row of a new strand sits
// below the growth surface; shared by every creator.
extern float QTV_HairRootDepth;

class QTV_HairStrandCreator : public QTV_Tool {
 public:
  QTV_HairStrandCreator();  // "Hair Strand Creator", "hairAddStrand"

  void AddToolParameters() override;
  // Button 0: a press picks the growth surface (refused on the mirror side
  // with symmetry on), a release builds the strand of a drag.
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  // During a drag over the pressed mesh: moves the width line's ends.
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  // The width line, black under white.
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;

  // Builds the strand (and its twin) from the press and drag; false when
  // nothing was created.
  bool BuildStrand();
  // The mesh of the pressed id when it has a growth material; null (with a
  // warning when the mesh has none) otherwise.
  QTV_Mesh* GetGrowthMesh();
  // The diagonal of the box of every growth-polygon corner of the growth
  // mesh, cached on the mesh until its next rebuild; 0 without one.
  float GetGrowthSurfaceSize();
  // The index of the mesh's current strand material: the flagged one, else
  // the first strand material (made current), else with `create` a new
  // "HairStrands-N"; -1 without one.
  static int32_t GetCurrentStrandMaterial(QTV_Mesh* mesh, bool create);
  // A unit vector across the strand: `to - from` made perpendicular to the
  // normal; without a drag normal x (0, 1, 0), or normal x (1, 0, 0) for a
  // normal along y.
  static void GetWidthDirection(float direction[3], const float from[3], const float to[3], const float normal[3]);

  // ---- State, in mesh coordinates ----
  float clickNormal[3] = {0.0f, 1.0f, 0.0f};
  float clickPoint[3] = {0.0f, 0.0f, 0.0f};
  float startPoint[3] = {0.0f, 0.0f, 0.0f};
  float endPoint[3] = {0.0f, 0.0f, 0.0f};
  bool dragging = false;
  // ---- Rows ----
  float width = 0.0f;             // 0 (up to 0.001): dragged; above: times the growth-surface size
  float length = 0.4f;            // times the growth-surface size
  float widthDivisions = 4.0f;    // quads across (rounded)
  float lengthDivisions = 20.0f;  // quads along (rounded)
  uint32_t growthMeshId = 0;      // the pressed mesh; 0 none

  // Set at every press: Width above 0.001.
  static bool fixedWidthMode;
  // The surface normal at the last drag position (drag mode).
  static float endNormal[3];
};
