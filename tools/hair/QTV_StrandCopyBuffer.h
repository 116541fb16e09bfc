// Strand copy and paste: Strand Copy takes the strands of the press into one
// process-wide copy buffer; Strand Paste plants a copy of them on the growth
// surface of the same object where the user releases, at the copied roots'
// height over the surface, turned about the surface normal by a horizontal
// drag (fully at the roots, fading toward the tips as Rotation Blending
// sets), and mirrored about the symmetry plane at its offset when symmetry
// is on. Interface thread only; nothing here is saved.
#pragma once

#include <cstdint>
#include <vector>

#include "base/QTV_Lists.h"
#include "hair/QTV_HairPickers.h"
#include "mesh/QTV_Element.h"

class QTV_Mesh;
class QTV_PointKdTree;
struct QTVEvent;

struct QTV_StrandCopyBuffer {
  // ---- The copied strands ----
  static uint32_t sourceMeshId;             // 0: nothing copied
  static std::vector<int32_t> vertices;     // source vertex indices, ascending
  static std::vector<int32_t> polygons;     // source polygon indices, walk order
  static QTV_List<QTV_SafePtr<QTV_CopyPasteElement>> elements;  // one per strand; owned
  static QTV_PointKdTree* growthLocator;    // owned; null when none
  static float locatorBound;                // squared reach of a locator query
  static int32_t sourceVertexCount;         // the source's counts at the copy: a mesh with
  static int32_t sourcePolygonCount;        // fewer has lost copied items
  // The copied vertices' base positions at the copy (three floats each, in
  // `vertices` order): other positions at those indices mean other strands
  // took their place (an undone paste, then new strands).
  static std::vector<float> copiedPositions;
  static float firstRoot[3];
  static float lastRoot[3];
  static float rootAverage[3];
  static float rootDepth;  // signed height of the roots over their nearest growth points

  // ---- The placement ----
  static uint32_t pickedMeshId;  // 0 after a pick that hit nothing
  static float pickedPoint[3];
  static float pickedNormal[3];
  static float offset[3];
  static float committedAngle;  // degrees
  static float currentAngle;    // degrees
  static float rotation[16];       // column-major, about pickedNormal through pickedPoint
  static float deltaRotation[16];  // the same through the origin, for morph deltas

  // ---- The paste options (the paster's rows) ----
  static float rotationBlending;  // 0.01..1
  static bool pasteUsingCorners;
  static bool swapCornerPoint;

  // The copier's action: the selected strands of the last object (in queue
  // order) that has a selection go into the buffer. Warnings on failure.
  static void CopyStrand(QTV_HairStrandPicker& picker);
  // p := p moved toward M p by the share of vertex i's root distance:
  // fully at the roots, none from root distance 2 x rotationBlending, and
  // the share 2 (c - 0.5) kept at the tips above c = 0.5.
  static void ApplyBlendedRotation(float p[3], int32_t i, const float* distances, const float M[16]);
  // A strand is copied and its object still has a mesh.
  static bool HasCopiedStrand();
  // The root anchor: the mean root, or with pasteUsingCorners the first
  // (last with swapCornerPoint) root met.
  static const float* RootAnchor();
  // Everything back to the start-up values (the elements and the locator freed).
  static void Clear();
};

class QTV_HairStrandPaster : public QTV_HairStrandPicker {
 public:
  QTV_HairStrandPaster();  // "Strand Paste", "hairPaste"

  // Recomputes rotation, deltaRotation and offset for (x, y); unless
  // `reusePick` it first picks the growth surface there.
  virtual bool UpdatePlacement(QTV_Viewport* viewport, float x, float y, bool reusePick);
  // Press: picks the growth surface; release: pastes.
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  // A drag turns the paste about the surface normal.
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  bool OnPassiveMotion(QTV_Viewport* viewport, float x, float y) override;
  // The outline of the strand as it would be pasted.
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  // The outline's segments in the source mesh's space, two ends (three
  // floats each) per polygon edge: the placed copy's edges, then, when
  // symmetry is on for that mesh, its twin's, mirrored about the plane at the
  // symmetry offset. Answers the number of outlines (2 with the twin); 0,
  // `ends` emptied, when none shows: nothing copied, the pointer off the
  // source object, no root distances or a buffer that no longer fits.
  int32_t BuildPreviewOutline(std::vector<float>& ends);
  void AddToolParameters() override;
  // The paste at the current placement; false (nothing changed) with a
  // warning when it cannot be made.
  bool PasteOntoGrowthSurface();
  // The "Reset Rotation" row.
  static bool ResetRotation(QTVEvent& event);
};
