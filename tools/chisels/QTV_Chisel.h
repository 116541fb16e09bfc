// The chisels: sculpting brushes that write into the current morph target.
//
// QTV_Chisel is the stroke pipeline on top of the version-4 brush. Per
// iteration and mesh the brush gathers the weighted vertices under the brush;
// the chisel then lets its kind compute a displacement for every entry on the
// worker threads, mirrors them for symmetry, zeroes the locked axes, adds
// them to the current morph's deltas (in the mesh's untransformed space) and
// to the positions (scene space), post-smooths and post-unwarps the touched
// surface, recalculates its normals and refreshes the octree. The first
// iteration records one undo step of kind 1002 per processed mesh.
//
// The kinds (bulge, contour, resurface, touch-up) differ in their per-vertex
// displacement and their rows. The shared settings live in
// QTV_ChiselSettings.h and in the chisel family's brush settings.
//
// Interface thread; DeformVertex runs on the workers while that thread waits.
#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "deformers/QTV_Deformer_Unwarper.h"
#include "mesh/QTV_VertexMap.h"
#include "mesh/QTV_VertexSmoother.h"
#include "stencil/QTV_StrokeStencil.h"
#include "strokes/QTV_Brush_V4.h"

class QTV_Morph;
template <class T>
class QTV_OctreeNode;
struct TThreadCruncherChunk;

class QTV_Chisel : public QTV_Brush_V4, public QTV_Deformer_Unwarper_Base, public QTV_PostVertexSmoother {
 public:
  // Adds the symmetry, hidden-surface-removal and axis-lock flags.
  QTV_Chisel();
  ~QTV_Chisel() override;

  // ---- The chisel's own virtual operations, in slot order ----
  // The effective Strength (times the pen pressure when
  // "TabletPressureVariesStrength" is on).
  virtual float GetStrokeStrength();
  // The kind's preparation before the workers; the base zeroes both vectors.
  virtual void ResetStrokeState(QTV_Mesh* mesh, QTV_Viewport* viewport);
  // The factor every entry's weight is scaled by for DeformVertex.
  virtual float GetKindStrength();
  virtual float GetRigidness();
  virtual float* RigidnessValue();
  virtual void SetRigidness(float value);
  virtual float GetPostSmooth();
  virtual bool HasPostSmoothRow() { return true; }
  virtual bool RecalculatesNormalsFirst() { return false; }
  // One vertex's displacement into `out` (zeroed by the caller): `strength`
  // is the entry's weight times GetKindStrength, `position` and `delta` the
  // vertex's entries, `weight` the entry's weight. Reads only; the base
  // yields nothing.
  virtual void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float strokeVector[3],
                            float strength, float out[3], const float* position, const float* delta, float weight);

  // ---- Answers to the tool and the version-4 brush ----
  const QTV_BrushSettingsFamily& GetSettingsFamily() override;
  bool DepthFollowsHorizontalDrag() override { return false; }
  bool AllowsPerVertexCulling() override { return false; }
  bool UsesDirectionLocks() override { return true; }
  bool HasDirectionParameter() override { return true; }
  int32_t GetHiddenSurfaceRemovalMethod() override { return GetEffectiveCullingMethod(); }
  void AddToolParameters() override;
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  bool UsesVertexFactorInSmartMode() override { return true; }
  bool KeepsStrokeWithShift() override { return true; }
  // Idle time: PrepareStrokeStorage for the current mesh.
  bool OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) override;
  void FinishMesh(QTV_Mesh* mesh) override;
  void PerformIteration() override;
  void DeformMesh(QTV_Mesh* mesh) override;
  void PrepareMeshForGathering(QTV_Mesh* mesh) override;
  void AfterDeformMesh(QTV_Mesh* mesh) override;

  // Makes what a stroke's first iteration on `mesh` would make and first
  // touch (the scratch map of its displacements, the pages of the current
  // morph's deltas, the post steps' storage for a list of up to
  // PreparedEntries entries) with its pages in use, so that
  // the first press after a load costs what the later ones cost. Nothing a
  // stroke computes changes; a second call for the same mesh does nothing
  // but remake what the last stroke's release let go.
  void PrepareStrokeStorage(QTV_Mesh* mesh);
  // The list length the storage is made for ahead: a sixteenth of the mesh,
  // at least 16,384 entries (at most the mesh); longer lists grow it.
  static size_t PreparedEntries(int32_t vertexCount);

  // The chosen hidden-surface-removal method clamped to 0..2 (Per Vertex,
  // Per Polygon and Per Pixel act as Smart).
  int32_t GetEffectiveCullingMethod();
  // strokeVectorA := the weight-averaged position, strokeVectorB := the unit
  // weight-averaged normal of the affected vertices (entries outside the mesh
  // skipped; the sum kept when the weights add up to FLT_EPSILON or less).
  void ComputeStrokeCentre(QTV_Mesh* mesh);
  // ---- The stages of one mesh's iteration, in order ----
  // The displacements of the affected entries on the workers, into
  // displacementMap. A long list (DeformMesh's) is mirrored and committed
  // in the same hand-out, after every displacement is made (for a bulge
  // that declared its displacements its vertices' own, each run after its
  // own displacements), as CommitDisplacements would; its partners then
  // wait for that call. For such a bulge of the normal type on a mirrored
  // mesh, DeformMesh leaves the stroke state to this call: ResetStrokeState
  // runs on the calling thread as slot 0 of a hand-out of its own (at most
  // four slots) while the workers look up the entries' mirror partners,
  // before any displacement is made; the deform and commit's hand-out then
  // writes the partners in place past the list (an override of this call
  // must call it, or the state is reset only after it).
  virtual void RunDeformWorkers(QTV_Mesh* mesh, QTV_Viewport* viewport, float* deltas, float kindStrength);
  // Mirror partners, axis locks, then deltas and positions; after a
  // RunDeformWorkers that committed already, only the partners it found
  // join the list.
  virtual void CommitDisplacements(QTV_Mesh* mesh, QTV_Morph* morph, float* deltas);
  // Smoothing of the affected vertices by the Post Smooth amount, in list
  // order (each vertex sees the earlier ones already moved).
  virtual void PostSmoothAffectedVertices(QTV_Mesh* mesh, float* deltas);
  // The unwarp base's post step with the effective strength and strokeVectorB.
  virtual void PostUnwarpAffectedVertices(QTV_Mesh* mesh, float* deltas);
  // A stroke keeps the post smoothing's last list over its iterations (the
  // mesh's polygons and flags stay as they are meanwhile, and the post
  // steps' rings, which give the smoothing its neighbours, are kept by
  // vertex); switching forgets it.
  void KeepSmoothingNeighbours(bool on);
  // The last post smoothing had the list of the iteration before: every
  // entry's neighbours came from the rings kept from then.
  bool LastSmoothingReusedNeighbours() const { return smoothReused_; }
  // The last post smoothing added its moves to the deltas on the workers
  // (its list was long and named each vertex once) rather than in list order.
  bool LastSmoothingAddedMovesOnWorkers() const { return smoothMovesOnWorkers_; }
  // Every octree node on the paths of the changed polygons contains their
  // moved vertices and normals and drops its display list.
  // A scan made along with the normals (see ScanOctreeWithNormals) is
  // applied instead of scanning again.
  virtual void RefreshOctree(QTV_Mesh* mesh);
  // The worker body of "DeformVertices_ThreadFunc": the entries are dealt
  // out to the slots in turn, in runs of 64 consecutive entries (slot k of m
  // takes runs k, k + m, k + 2m, ...).
  static int DeformVertices_ProcessSubArray(TThreadCruncherChunk* chunk);

  // The world length of the brush Size along the screen's x axis.
  float WorldBrushRadius() const;
  // The stroke view's V·(p, 1) and V⁻¹·(p, 1), first three components.
  void ToScreen(const float p[3], float out[3]) const;
  void FromScreen(const float p[3], float out[3]) const;

  float currentStrength = 0.0f;
  float strokeVectorA[3] = {0.0f, 0.0f, 0.0f};
  float strokeVectorB[3] = {0.0f, 0.0f, 0.0f};
  // While a mesh is deformed: its morph container's scratch map, borrowed.
  QTV_VertexMap3D displacementMap;

 protected:
  // The view of the current iteration (V, V⁻¹, view direction, zoom).
  QTV_StencilViewportView strokeView_;
  bool haveStrokeView_ = false;
  // The iteration left this mesh's current morph alone (below full
  // strength): the post steps leave it alone too.
  bool morphRefused_ = false;
  // The morph DeformMesh commits to, while RunDeformWorkers runs.
  QTV_Morph* deformMorph_ = nullptr;
  // RunDeformWorkers committed the displacements along with the deform (a
  // long list): CommitDisplacements then only appends the partners found,
  // committedRuns_ runs of them, run r's from r × 256 on in runPartners_.
  bool committed_ = false;
  int32_t committedRuns_ = 0;
  std::vector<QTV_AffectedList::AffectedPoint> runPartners_;
  std::vector<int32_t> runPartnerCounts_;
  // Or, when the hand-out looked up the partners ahead (committedPartners_
  // 0 or more), that many partners written in place past the list's count,
  // in list order: run r's from runPartnerOffsets_[r] on.
  int32_t committedPartners_ = -1;
  std::vector<int32_t> runPartnerOffsets_;
  // The hand-out's partner lookup, one code per entry (the partner, or what
  // the entry's mirroring does without one).
  std::vector<int32_t> entryPartners_;
  // DeformMesh left ResetStrokeState to RunDeformWorkers (see there).
  bool resetPending_ = false;
  // The stroke state is reset here when DeformMesh left it pending and no
  // hand-out took it over.
  void ResetIfPending(QTV_Mesh* mesh, QTV_Viewport* viewport);
  // DeformMesh leaves the reset to the hand-out for a list of n entries.
  bool ResetsInHandOut(int32_t n) const;
  // The deform, mirroring and commit of a long list in one hand-out
  // (deformJob the deform's job); false when the list has no room for the
  // partners, and nothing was done. An object whose displacements read only
  // their own vertices (DeformsOwnVertexOnly) has each run of entries
  // deformed, mirrored and committed by the slot that takes it, without a
  // wait for the other runs' displacements in between.
  bool DeformAndCommit(QTV_Mesh* mesh, const void* deformJob);
  // The class that declared its objects' DeformVertex to read nothing but the
  // entry's own vertex and to throw nothing (see QTV_BulgeChisel's
  // DeclareOwnVertexDeform), if any.
  const std::type_info* ownVertexDeformClass_ = nullptr;
  // True for an object of exactly the declaring class: a class derived from
  // it may displace otherwise.
  bool DeformsOwnVertexOnly() const { return ownVertexDeformClass_ && typeid(*this) == *ownVertexDeformClass_; }
  // CommitDisplacements: the mirrored entries of one iteration, appended at once.
  std::vector<QTV_AffectedList::AffectedPoint> mirrored_;
  // The same, found by each worker slot when the workers mirror.
  std::vector<std::vector<QTV_AffectedList::AffectedPoint>> mirroredSlots_;

 public:
  // A point (and polygon normal) that the octree leaf must grow to hold.
  // The boxes of the points and of the normals that grow one leaf,
  // gathered from consecutive entries.
  struct OctreeGrowth {
    QTV_OctreeNode<int>* leaf;
    float low[3], high[3];
    float normalLow[3], normalHigh[3];
  };

 private:
  // RefreshOctree's per-slot lists, reused from iteration to iteration.
  std::vector<std::vector<OctreeGrowth>> octreeGrowths_;
  std::vector<std::vector<QTV_OctreeNode<int>*>> octreeReached_;
  // The subtrees whose marks the octree scan's slots clear (the nodes above
  // them are cleared before the scan).
  std::vector<QTV_OctreeNode<int>*> octreeMarkRoots_;
  // The mesh whose octree scan ran along with its normals, for the next
  // RefreshOctree to apply.
  const QTV_Mesh* octreeScanned_ = nullptr;
  // The normals after the post steps, with the octree scan of long lists in
  // their vertex pass (it reads the positions and the polygon normals only).
  void ScanOctreeWithNormals(QTV_Mesh* mesh);
  // Empties the per-slot lists of the scan and lists its mark subtrees.
  void BeginOctreeScan(QTV_Mesh* mesh);
  // The post smoothing's last list (vertex by vertex) and mesh, kept while a
  // stroke runs.
  bool strokeKeepsSmoothing_ = false;
  bool smoothListKept_ = false;
  bool smoothReused_ = false;
  bool smoothMovesOnWorkers_ = false;
  const QTV_Mesh* smoothListMesh_ = nullptr;
  uint32_t smoothListMeshId_ = 0;
  bool smoothListOpenEdges_ = true;
  std::vector<int32_t> smoothList_;
  // The post smoothing's per-entry storage: each entry's scale (its weight's
  // share of the strength, times the axis locks) and its final move, three
  // floats an entry; and per vertex the entry that marked it last, which
  // tells a list naming a vertex twice.
  std::vector<float> smoothScales_;
  std::vector<float> smoothMoves_;
  // Per entry, the slot of its ring the in-order loop hands the entry
  // before's new position to (see SmoothRuns::handed).
  std::vector<uint8_t> smoothHanded_;
  std::vector<uint32_t> smoothSeen_;
  // The mesh whose mark tables PrepareStrokeStorage last sized.
  uint32_t preparedMeshId_ = 0;
  int32_t preparedVertexCount_ = -1;
  int32_t preparedPolygonCount_ = -1;
  // The morph (and its delta array) whose pages it last took into use.
  uint32_t preparedMorphId_ = 0;
  const float* preparedDeltas_ = nullptr;
};

class QTV_BulgeChisel : public QTV_Chisel {
 public:
  enum Type { kNormal = 0, kMushroom = 1, kSpike = 2, kRound = 3 };
  QTV_BulgeChisel();  // "Bulge Chisel", "Chisel-Bulge"
  float GetStrokeStrength() override;
  void ResetStrokeState(QTV_Mesh* mesh, QTV_Viewport* viewport) override;
  float GetKindStrength() override;
  bool RecalculatesNormalsFirst() override { return UsesSelectionAsAffectedPoints(); }
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float strokeVector[3],
                    float strength, float out[3], const float* position, const float* delta, float weight) override;
  void AddToolParameters() override;
  static bool OnTypeListEvent(QTVEvent& event);

  int32_t BulgeType = kNormal;
  float Sharpness = 1.0f;

 protected:
  // Called by the constructor of a class T whose DeformVertex is the
  // bulge's own (the compiler checks): every type of it reads the entry's
  // own position, its own vertex normal or the stroke's vectors only, and
  // throws nothing, so the objects of exactly T have a long list's runs
  // deformed and committed without a wait in between (the same results).
  template <class T>
  void DeclareOwnVertexDeform(const T*) {
    static_assert(std::is_same_v<decltype(&T::DeformVertex), decltype(&QTV_BulgeChisel::DeformVertex)>,
                  "the class displaces its vertices itself");
    ownVertexDeformClass_ = &typeid(T);
  }
};

class QTV_ContourChisel : public QTV_Chisel {
 public:
  QTV_ContourChisel();  // "Contour Chisel", "Chisel-Countour"
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float strokeVector[3],
                    float strength, float out[3], const float* position, const float* delta, float weight) override;
};

class QTV_ResurfaceChisel : public QTV_Chisel {
 public:
  QTV_ResurfaceChisel();  // "Resurface Chisel", "Chisel-Resurface"
  void ResetStrokeState(QTV_Mesh* mesh, QTV_Viewport* viewport) override;
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float strokeVector[3],
                    float strength, float out[3], const float* position, const float* delta, float weight) override;
  void AddToolParameters() override;

  float BuildUp = 0.5f;
};

class QTV_TouchupChisel : public QTV_Chisel {
 public:
  enum Type { kSmooth = 0, kSmudge = 1, kSharpen = 2, kFlatten = 3, kUnmorph = 4 };
  QTV_TouchupChisel();  // "Touchup Chisel", "Chisel-Touchup"
  void ResetStrokeState(QTV_Mesh* mesh, QTV_Viewport* viewport) override;
  float GetPostSmooth() override;
  bool HasPostSmoothRow() override { return TouchupType != kSmooth && TouchupType != kUnmorph; }
  bool UsesPostUnwarp() override { return TouchupType != kUnmorph; }
  void DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float strokeVector[3],
                    float strength, float out[3], const float* position, const float* delta, float weight) override;
  void AddToolParameters() override;
  // Ticking "Shrinking" clears "Spreading" and the other way round.
  void OnParameterChanged(QTV_Parameter* row) override;
  static bool OnTypeListEvent(QTVEvent& event);

  int32_t TouchupType = kSmooth;
};

// The managed object with that id when it is a mesh; null otherwise.
QTV_Mesh* QTV_GetMeshByID(uint32_t id);
