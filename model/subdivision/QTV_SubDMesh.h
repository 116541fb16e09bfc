// One subdivision level of an object's mesh: a bare geometry (no mesh
// containers) whose polygons are all quads (a triangle repeats its last
// corner) and remember the polygon of the owner mesh they come from. Level 0
// is the mesh, or its selected polygons, fanned into quads; level k is one
// subdivision step of level k - 1. Material, visibility and lock questions go
// to the source polygon in the owner mesh.
//
// A level k > 0 keeps the vertex-parent lookup under the pointer property
// "VertexParentLookup": four ints per vertex listing its parents in level
// k - 1, ended by the vertex itself (v v v v taken over; a b v v edge point;
// c0 c1 c2 c3 face point of a quad; c0 c1 c2 v of a triangle).
//
// Levels are built and used on the interface thread; a step that splits
// every side fills the new level on the worker threads.
#pragma once

#include <cstdint>
#include <string>

#include "mesh/QTV_MeshRoot.h"

class QTV_Mesh;
class QTV_SubDController;

// One polygon of a level: corners c0..c3 (c3 = c2 for a triangle) and the
// owner mesh's polygon it comes from.
struct QTV_SubDQuad {
  int32_t corner[4];
  int32_t sourcePolygon;
};
// The texture vertex of each corner, parallel to the quads.
struct QTV_SubDQuadTextureVertices {
  int32_t corner[4];
};
static_assert(sizeof(QTV_SubDQuad) == 20 && sizeof(QTV_SubDQuadTextureVertices) == 16, "record widths");

class QTV_SubDMesh : public QTV_MeshRoot {
 public:
  QTV_SubDMesh();
  // Frees the records, the marks, the parent lookup and, unless it borrows
  // them, the interpolated base positions.
  ~QTV_SubDMesh() override;
  QTV_SubDMesh(const QTV_SubDMesh&) = delete;
  QTV_SubDMesh& operator=(const QTV_SubDMesh&) = delete;

  // Sets the owner mesh and, for a mesh, copies its bounding box.
  void SetOwnerMesh(QTV_Mesh* mesh);
  QTV_Mesh* GetOwnerMesh() const { return GetMesh(); }

  // Level 0 from the mesh: all its vertices (current positions) and texture
  // vertices (one (0, 0) without any), its polygons (the selected ones when
  // some are selected) fanned into quads. Called once, on a new level.
  void BuildBaseLevel(QTV_Mesh* mesh);
  // One subdivision step from `previous` into this new, empty level; false
  // (this level left without geometry) when the predicted polygon count
  // exceeds `target` or the controller splits nothing.
  bool SubdivideFrom(QTV_SubDMesh* previous, int32_t target, QTV_SubDController& controller);
  // Frees the work arrays that a step of every side keeps for the next step
  // (a subdivision run calls it once its steps are done).
  static void ReleaseStepBuffers();
  // Moves every vertex used by some quad to the average of the centroids of
  // its quads (a triangle's repeated corner counts twice); reads the
  // displayed positions, writes the base positions.
  void SmoothVertices();

  // Carries three floats per vertex of the mesh (source) up to its level k
  // (target, sized for level k) by averaging over the parent lookups. A
  // missing level k leaves the target untouched.
  static void InterpolateToLevel(QTV_Mesh* mesh, int32_t k, const float* source, float* target);

  // Polygon and vertex normals in one pass over the quads.
  void RecalculateNormals();
  // The owner mesh's vertex normals carried to this level, normalised, into
  // the smooth vertex normals.
  void CalculateShadingNormals();

  // ---- Root overrides ----
  void CalculatePolygonNormal(int32_t polygon) override;
  int32_t GetPolygonCornerVertex(int32_t polygon, int32_t corner) const override {
    return quads_[polygon].corner[corner];
  }
  // -1 while the level has no texture-vertex records.
  int32_t GetPolygonCornerTextureVertex(int32_t polygon, int32_t corner) const override {
    return quadTextureVertices_ ? quadTextureVertices_[polygon].corner[corner] : -1;
  }
  int32_t GetPolygonCornerVertexUnwelded(int32_t polygon, int32_t corner) const override {
    return quads_[polygon].corner[corner];
  }
  int32_t GetPolygonMaterial(int32_t polygon) const override;
  int32_t GetPolygonCornerCount(int32_t polygon) const override {
    return quads_[polygon].corner[3] == quads_[polygon].corner[2] ? 3 : 4;
  }
  bool IsPolygonHidden(int32_t polygon) const override;
  bool IsPolygonLocked(int32_t polygon) const override;
  bool IsPolygonHiddenOrLocked(int32_t polygon) const override;
  int32_t GetBasePolygon(int32_t polygon) const override { return quads_[polygon].sourcePolygon; }
  bool GetCornerVertexView(int32_t polygon, QTV_CornerVertexView& view) const override {
    view.first = quads_[polygon].corner;
    view.count = GetPolygonCornerCount(polygon);
    view.stride = 1;
    return true;
  }
  // Displayed := base positions, then the vertex-polygon rows and the normals.
  void AfterRawBuild() override;
  void SetVertexCount(int32_t count) override;
  void SetTextureVertexCount(int32_t count) override;
  // Resizes the quads (and the texture-vertex records while the level has
  // texture vertices) keeping what fits; the polygon marks are reallocated
  // uninitialised.
  void SetPolygonCount(int32_t count) override;

  // ---- Polygon marks (free for any user) ----
  void SetPolygonMark(int32_t polygon) { polygonMarks_[polygon] = 1; }
  void ClearPolygonMark(int32_t polygon) { polygonMarks_[polygon] = 0; }
  uint8_t GetPolygonMark(int32_t polygon) const { return polygonMarks_[polygon]; }

  // ---- Records and bookkeeping ----
  const QTV_SubDQuad* GetQuads() const { return quads_; }
  const QTV_SubDQuadTextureVertices* GetQuadTextureVertices() const { return quadTextureVertices_; }
  // The parent lookup (four ints per vertex of the level when it was built), or null.
  int32_t* GetVertexParentLookup();
  // The vertex count the level was built with (its lookup's length), which
  // stays when the level frees or borrows its per-vertex arrays.
  int32_t GetLevelVertexCount() const { return levelVertexCount_; }
  int32_t GetLevelNumber() const { return levelNumber_; }
  int32_t GetPreviousPolygonCount() const { return previousPolygonCount_; }
  int32_t GetPreviousVertexCount() const { return previousVertexCount_; }
  int32_t GetPreviousTextureVertexCount() const { return previousTextureVertexCount_; }
  int32_t GetFacePointCount() const { return facePointCount_; }
  int32_t GetPredictedPolygonCount() const { return predictedPolygonCount_; }
  int32_t GetSplitEdgeCount() const { return splitEdgeCount_; }

  // The owner's current positions carried to the top level, shared by the
  // levels below it once they borrow the top level's arrays.
  float* GetInterpolatedBasePositions() const { return interpolatedBasePositions_; }
  // Takes `positions` (QTV_Malloc) as this level's own, freeing an older own array.
  void SetInterpolatedBasePositions(float* positions);
  // Makes this level's per-vertex arrays views of the top level's and marks
  // them borrowed; the level keeps its topology.
  void BorrowArraysOf(QTV_SubDMesh& top);
  bool BorrowsArrays() const { return borrowedArrays_ != 0; }
  // Frees the per-vertex arrays a lower level no longer needs once the next
  // level exists.
  void ReleaseVertexArrays();

 private:
  // The step when every side is split and nobody listens for new vertices
  // (the plain controller): the same level as the walk with the edge tables,
  // numbered from per-polygon counts so that the worker threads can fill it.
  void SubdivideEverySide(QTV_SubDMesh& previous);

  QTV_SubDQuad* quads_ = nullptr;
  QTV_SubDQuadTextureVertices* quadTextureVertices_ = nullptr;
  float* interpolatedBasePositions_ = nullptr;
  uint8_t* polygonMarks_ = nullptr;
  int32_t previousPolygonCount_ = 0;
  int32_t previousVertexCount_ = 0;
  int32_t previousTextureVertexCount_ = 0;
  int32_t facePointCount_ = 0;
  int32_t predictedPolygonCount_ = 0;
  int32_t splitEdgeCount_ = 0;
  int32_t levelNumber_ = 0;
  int32_t levelVertexCount_ = 0;  // the vertex count the level was built with
  uint8_t borrowedArrays_ = 0;
};

// The property of a mesh that holds its level k ("SUBD_LEVEL_%d").
std::string QTV_SubDLevelPropertyName(int32_t k);
// The mesh's level k, or null.
QTV_SubDMesh* QTV_GetSubDLevel(QTV_Mesh* mesh, int32_t k);
// Deletes the mesh's levels in level order (the top last), removes their
// properties and sets "ActualMaxSubD" to 0. Levels past a stale
// "ActualMaxSubD" are found as long as they follow one another.
void QTV_ReleaseSubDLevels(QTV_Mesh* mesh);
