// The version-4 brush stroke: the base of the chisels and the version-4
// selection brushes. A press starts the stroke and runs the first iteration,
// every motion while the button is held runs one more, and the release
// finishes the meshes the stroke touched.
//
// Each iteration gathers, mesh by mesh, the vertices under the brush with a
// weight (brush shape sample, depth falloff in the Smart method, the vertex
// factor of the vertex-weight manager, symmetry) into the affected-point list
// and hands the mesh to the derived tool's per-mesh operations. The stroke's
// geometry lives in the culling manager's stroke stencil record.
//
// Interface thread only; the derived tools may read the list and the record
// from worker threads while this thread waits for them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/QTV_Tools.h"
#include "stencil/QTV_StrokeStencil.h"
#include "strokes/QTV_AffectedList.h"
#include "strokes/QTV_SelectableTool.h"

class QTV_Mesh;
class QTV_Viewport;

// The mesh property that says the current stroke put at least one of the
// mesh's vertices into the affected list.
extern const char* const kBrushV4TouchedProperty;  // "BRUSH_V4_TOUCHED"

class QTV_Brush_V4 : public QTV_Tool, public QTV_SelectableTool {
 public:
  // Adds the fade-by-angle, screen-mirroring and symmetry flags.
  QTV_Brush_V4();
  ~QTV_Brush_V4() override = default;

  // ---- Added virtual operations, in slot order ----
  virtual void BeforeFirstIteration() {}
  virtual bool UsesVertexFactorInSmartMode() { return false; }
  virtual void FinishMesh(QTV_Mesh* mesh) {}
  virtual void FinishTouchedMeshes();
  virtual bool KeepsStrokeWithShift() { return false; }
  virtual bool UsesSelectionAsAffectedPoints() { return false; }
  virtual void PrepareMeshForIterationIteration(QTV_Mesh* mesh);
  virtual void PerformIteration();
  virtual void DeformMesh(QTV_Mesh* mesh) {}
  virtual void PrepareMeshForGathering(QTV_Mesh* mesh) {}
  // Marks the octree nodes that hold a polygon of an affected vertex, and
  // their ancestors, so that the renderer rebuilds exactly those.
  virtual void AfterDeformMesh(QTV_Mesh* mesh);
  virtual bool IsSnapToClosestVertexOn() { return AllowsSnapToClosestVertex(); }

  // ---- Where the stroke meets the scene (replaced by tests) ----
  // The view of the viewport the stroke record is projected with; false when
  // there is none (the iteration then does nothing).
  virtual bool GetStrokeView(QTV_Viewport* viewport, QTV_StencilViewportView& view);
  // Between strokes: the cursor's tilt from the normal of the polygon the
  // hover manager last found under the pointer in `viewport` (false: none).
  bool HoveredSurfaceFrame(QTV_Viewport* viewport, float frame[16]);
  // The meshes of the object tree, in walk order.
  virtual void CollectStrokeMeshes(std::vector<QTV_Mesh*>& meshes);
  // The surface under (x, y): mesh, polygon and the point on it.
  virtual bool PickSurface(QTV_Viewport* viewport, float x, float y, QTV_Mesh*& mesh, int32_t& polygon,
                           float point[3]);
  // Whether the Extra Soft switch of the tool manager is on.
  virtual bool IsExtraSoftOn();

  // ---- Answers to QTV_Tool ----
  bool UsesBrushShape() override { return true; }
  bool AllowsNoCulling() override { return true; }
  bool AllowsBackfaceCulling() override { return true; }
  bool AllowsSmartCulling() override { return true; }
  bool AllowsPerVertexCulling() override { return true; }
  bool IsOrientedStroke() override;
  bool UsesSelectionMask() override { return !UsesSelectionAsAffectedPoints(); }
  bool NeedsFinishedCulling() override;
  int32_t GetHiddenSurfaceRemovalMethod() override;
  void AddToolParameters() override;
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  bool IsHoveringCurrentViewport() override;
  QTV_String GetCursorName() override;

  // ---- The stroke ----
  // The Smart method's pick and gather; always true.
  bool PickStrokeSurface();
  // The weight of one vertex: false when symmetry leaves it to its partner,
  // it is hidden, or it lies outside the brush shape's mask.
  bool ComputeStencilWeight(QTV_StrokeStencil& record, QTV_Mesh* mesh, int32_t vertex, float& weight);
  // The same weight for many vertices of one mesh.
  QTV_StencilBrushWeigher StencilWeigher(const QTV_StrokeStencil& record, const QTV_Mesh& mesh) const;

  // The effective hidden-surface-removal method for a chosen one (0..5) by this tool's answers.
  int32_t EffectiveMethodFor(int32_t chosen);

  bool symmetryActive = false;  // for the mesh now being processed

 protected:
  QTV_StrokeStencil* Record();
  QTV_Viewport* strokeViewport_ = nullptr;  // the viewport of the last mouse event

 private:
  void SetupRecordForIteration();
  void BoxBranch(int32_t method);
  void SmartBranch();
  void ApplyExtraSoft(QTV_Mesh* mesh);
  // The box branch's entries of one mesh, run by run in boxRunEntries_ and
  // boxRunCounts_: in the runs' order, those of the query's order of the
  // collected nodes' vertices. An entry whose vertex factor the weight
  // manager has cached has it already; the others' places are in
  // boxRunPending_ and boxRunPendingCounts_. The first boxCopiedRuns_ runs'
  // entries are copied to the list's storage past its entries already, in
  // turn, when they fit the boxListRoom_ entries there. Answers their count.
  int32_t GatherBoxVertices(QTV_StrokeStencil& record, QTV_Mesh* mesh,
                            const std::vector<QTV_OctreeMeshContainer::Node*>& collected, bool facingTest);

  QTV_StencilViewportView view_;
  bool haveView_ = false;
  bool smartDepth_ = false;  // the iteration's method is Smart: weights take the depth falloff
  // The entries as the Smart gathering left them, before the vertex factor
  // and Extra Soft: a stroke that keeps its list with Shift starts from these.
  std::vector<QTV_AffectedList::AffectedPoint> gathered_;
  std::vector<float> softTable_;  // Extra Soft: two entries per vertex
  std::vector<QTV_OctreeMeshContainer::Node*> boxNodes_;  // the collected nodes with vertices
  std::vector<int32_t> boxNodeStarts_;                    // their first items, and the item count
  // The weighing's entries, run by run (a run's from its first item on), and each run's count.
  std::vector<QTV_AffectedList::AffectedPoint> boxRunEntries_;
  std::vector<int32_t> boxRunCounts_;
  // Per run, the places of its entries still without their vertex factor, and their count.
  std::vector<int32_t> boxRunPending_;
  std::vector<int32_t> boxRunPendingCounts_;
  // Per run: weighed, and marked in the list's mesh (see the weighing).
  std::unique_ptr<std::atomic<uint8_t>[]> boxRunStates_;
  int32_t boxRunStateCount_ = 0;
  // The room past the list's entries the weighing copied its first runs to
  // (their entries in turn), and how many runs it copied there.
  int32_t boxListRoom_ = 0;
  int32_t boxCopiedRuns_ = 0;
};

// A list of integer triples.
class QTV_GridOffsetList : public std::vector<std::array<int32_t, 3>> {
 public:
  // Every (x, y, z) with |x| <= a, |y| <= b, |z| <= c (x fastest), sorted by
  // x² + y² + z² ascending; triples of equal length in no defined order.
  void MakeSortedGridOffsets(int32_t a, int32_t b, int32_t c);
};
