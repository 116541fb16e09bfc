// The TransMorph Chisel: deforms one object into the general shape of
// another. "Setup Reference" stores the selected vertices with their normals
// (in their meshes' untransformed space) in a point locator; a stroke then
// moves each affected vertex along the normal of the nearest reference point
// onto that point's tangent plane, shifted by Min Distance. Shift-click picks
// a source point, Alt-click a destination vertex; their difference drives the
// point-to-point variant.
#pragma once

#include <cstdint>
#include <memory>

#include "chisels/QTV_Chisel.h"

class QTV_PointKdTree;

// The reference set-up shared by the TransMorph tools.
class QTV_Deformer_TransMorph_Base {
 public:
  QTV_Deformer_TransMorph_Base();
  virtual ~QTV_Deformer_TransMorph_Base();

  // The point `vertex` should move to, in the untransformed space of the
  // mesh's owning mesh: its own position without a set-up or without a
  // reference point within the search radius.
  void GetReferencePoint(float target[3], QTV_Mesh* mesh, int32_t vertex) const;
  // Rebuilds the reference points from the selected vertices of the
  // unlocked objects; warns and stays not ready when there are none or the
  // locator cannot be filled.
  void SetupReference();
  // The "Setup Reference" button: false when the row, its tool or the base is missing.
  static bool OnSetupReferenceButton(QTVEvent& event);

  std::unique_ptr<QTV_PointKdTree> referencePoints;
  bool ready = false;
  int32_t variant = 0;  // 0 closest point, 1 point to point
  float referenceDiagonal = 0.001f;
  float searchRadiusSquared = 0.000001f;
  float minDistance = 0.0f;  // percent of the reference diagonal along the normal
};

class QTV_Chisel_TransMorph : public QTV_Chisel, public QTV_Deformer_TransMorph_Base {
 public:
  QTV_Chisel_TransMorph();  // "TransMorph Chisel", "TransMorph"

  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float strokeVector[3],
                    float strength, float out[3], const float* position, const float* delta, float weight) override;
  void DeformVertex_PointToPoint(QTV_Mesh* mesh, int32_t vertex, float weight, float out[3], const float* position);
  void DeformVertex_ClosestPoint(QTV_Mesh* mesh, int32_t vertex, float weight, float out[3], const float* position);

  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  bool IsHoveringCurrentViewport() override;
  void AddToolParameters() override;
  void PrepareMeshForGathering(QTV_Mesh* mesh) override;
  bool UsesPostUnwarp() override { return true; }
  bool HasRetainShapeRow() override { return false; }

  float sourcePoint[3] = {0.0f, 0.0f, 0.0f};
  float destinationPoint[3] = {0.0f, 0.0f, 0.0f};
  float delta[3] = {0.0f, 0.0f, 0.0f};
  int32_t destinationVertex = -1;
  uint32_t destinationMesh = 0;
  bool pressWentToChisel = false;
};

// The pick of a Shift- or Alt-click: the surface point (or, with
// snapToVertex, the nearest vertex of the hit polygon) and its mesh; the
// point carried into the mesh's untransformed space when asked.
bool GetClickedOnPointForTransMorph(float point[3], QTV_Mesh** mesh, int32_t* vertex, QTV_Viewport* viewport, float x,
                                    float y, bool snapToVertex, bool toUntransformed);
