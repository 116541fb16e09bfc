// The unwarp reference base of every chisel and deformer: it moves affected
// vertices so that the surface around each returns towards the shape of the
// mesh's base positions while large-scale changes (moving, scaling, broad
// deformation) stay.
//
// Two shapes of one mesh are compared: the current (displayed) positions in
// scene space and the base positions in the mesh's untransformed space.
// Absolute mode compares a vertex's offset from its neighbourhood mean with
// the same offset in the base shape; Relative mode pulls in edges that grew
// longer than their base length times the neighbourhood's scale, which makes
// it indifferent to rotation.
//
// Interface thread, except UnwarpVertex (read-only, called from the chisel
// workers) and the per-vertex scale job.
#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/QTV_Lists.h"
#include "base/QTV_UnfilledBuffer.h"
#include "mesh/QTV_VertexMap.h"
#include "strokes/QTV_AffectedRings.h"

class QTV_Mesh;
struct QTVEvent;

// An amount a split into passes: floor(a) passes of weight 1 and one of
// weight a - floor(a). QTV_PassCount is floor(a) + 1; QTV_PassFraction is 1
// before the last pass and a - floor(a) in it.
int32_t QTV_PassCount(float amount);
float QTV_PassFraction(float amount, int32_t pass, int32_t count);

// Carries a scene-space displacement into the mesh's untransformed space,
// where morph deltas live: through the exact inverse of the linear part S·R
// of the mesh's forward transform (nothing when that part is the identity).
class QTV_DeltaSpace {
 public:
  explicit QTV_DeltaSpace(const QTV_Mesh* mesh);
  bool IsIdentity() const { return identity_; }
  // out = (S·R)⁻¹ · in; in and out may be the same array.
  void ToMeshSpace(const float in[3], float out[3]) const;
  // delta += (S·R)⁻¹ · d. Inline for the identity: the post steps add one
  // displacement per affected vertex and pass.
  void AddToDelta(float* delta, const float d[3]) const {
    if (!identity_) return AddTransformedToDelta(delta, d);
    delta[0] += d[0];
    delta[1] += d[1];
    delta[2] += d[2];
  }

 private:
  void AddTransformedToDelta(float* delta, const float d[3]) const;

  bool identity_ = true;
  float m_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // column by column
};

class QTV_Deformer_Unwarper_Base {
 public:
  QTV_Deformer_Unwarper_Base() = default;
  virtual ~QTV_Deformer_Unwarper_Base() = default;
  QTV_Deformer_Unwarper_Base(const QTV_Deformer_Unwarper_Base&) = delete;
  QTV_Deformer_Unwarper_Base& operator=(const QTV_Deformer_Unwarper_Base&) = delete;

  // ---- Virtual operations, in slot order ----
  virtual float GetUnwarpWeight(float weight) { return weight; }
  // unwarpMode is 0 or 1 and retainShape > FLT_EPSILON.
  virtual bool IsRetainShapeActive();
  // d -= retainShape · (d · n) · n when retainShape > FLT_EPSILON (n used unnormalised).
  virtual void ApplyRetainShape(float d[3], const float n[3]);
  virtual float GetPostUnwarpAmount() { return *PostUnwarpValue(); }
  virtual float* PostUnwarpValue() { return &postUnwarp; }
  virtual bool HasPostUnwarpRow() { return UsesPostUnwarp(); }
  virtual bool UsesPostUnwarp() { return true; }
  virtual bool HasRetainShapeRow() { return unwarpMode == 0 || unwarpMode == 1; }

  int32_t GetUnwarpMode() const { return unwarpMode; }
  void SetUnwarpMode(int32_t mode) { unwarpMode = mode; }

  // Relative mode: the per-vertex scales of the affected vertices; otherwise nothing.
  void PrepareVertexScales(QTV_Mesh* mesh);
  // Fills vertexScales for the vertices of the affected list on the thread
  // cruncher (job "CalclatePerVertexScales_Func"); nothing while
  // ignoreVertexScales is set.
  void CalculatePerVertexScales(QTV_Mesh* mesh);
  // Sizes vertexScales for the mesh; false while ignoreVertexScales is set
  // (or the storage cannot be had).
  bool SizeVertexScales(QTV_Mesh* mesh);
  // One vertex: the current box diagonal of its polygons' corners over the
  // base box diagonal; 1 without polygons or for a zero-size base box.
  void CalculateVertexScale(QTV_Mesh* mesh, int32_t vertex);

  // One vertex's unwarp displacement (scene space) into d: Relative for mode
  // 1, Absolute for any other; n is the Retain Shape direction.
  void UnwarpVertex(QTV_Mesh* mesh, int32_t vertex, float strength, float d[3], const float n[3]);
  void UnwarpVertexAbsolute(QTV_Mesh* mesh, int32_t vertex, float strength, float d[3], const float n[3]);
  void UnwarpVertexRelative(QTV_Mesh* mesh, int32_t vertex, float strength, float d[3], const float n[3]);

  // The multi-pass relaxation of the affected vertices after a deformation
  // step. Every change of the positions is also added to `deltas` (scene
  // space, or the mesh's untransformed space when deltasInMeshSpace is set).
  // With keepPositions false the positions are restored afterwards, so only
  // `deltas` keeps the change. Axis locks apply; each pass is a Jacobi step.
  void ApplyPostUnwarp(QTV_Mesh* mesh, float* deltas, float amount, const float n[3], bool keepPositions,
                       bool deltasInMeshSpace = false);

  // The "Type" option row's callback: labels "Absolute" and "Relative".
  static bool UnwarpTypeCallback(QTVEvent& event);

  // ---- Fields ----
  QTV_SimpleArray<float> vertexScales;  // per vertex; filled for the affected vertices
  float retainShape = 0.0f;
  bool keepOpenEdges = true;
  bool ignoreVertexScales = false;
  int32_t unwarpMode = 1;  // 0 Absolute, 1 Relative
  // The post steps read each affected vertex's corners once into rings;
  // false makes every step walk the polygons itself (the same results).
  bool gatherRings = true;
  // Relative mode's prepared passes take two blocks of four entries at a
  // time in eight lanes where the processor has them; false keeps them at
  // one block (the same results).
  bool wideLanes = true;
  static bool WideLanesAvailable();
  // An object with the base's own answers (HasPlainAnswers) has its
  // weights and Retain Shape worked out inline by the prepared passes;
  // false makes them ask the object for every entry (the same results).
  bool inlineAnswers = true;

  // The "Post Unwarp" amount shared by every chisel and deformer.
  static float postUnwarp;

  // The rings of the affected list's entries for `mesh`, built on first use
  // after an InvalidateAffectedRings (the affected list must not change in
  // between).
  const QTV_AffectedRings& AffectedRingsFor(QTV_Mesh* mesh);
  // AffectedRingsFor, handing the consumer the entries in list order as
  // their rings come (all at once when the rings are already built).
  const QTV_AffectedRings& AffectedRingsWhile(QTV_Mesh* mesh, QTV_AffectedRings::Consumer& consumer);
  void InvalidateAffectedRings() { rings_.Invalidate(); }
  // A stroke keeps the rings by vertex over its iterations (the mesh's
  // polygons and flags stay as they are meanwhile); switching forgets them.
  void KeepAffectedRingsByVertex(bool on) { rings_.KeepByVertex(on); }
  bool AffectedRingsKeptByVertex() const { return rings_.KeepsByVertex(); }
  // The rings the last build read from the mesh (the others were kept).
  int32_t AffectedRingsLastRead() const { return rings_.LastBuildCount(); }

  // Makes the post steps' storage for lists of up to `entries` entries of
  // `mesh` (the rings, the Relative slots, the candidates and the per-vertex
  // scales) with its pages in use; what the steps compute stays the same.
  // Idle time, ahead of a stroke.
  void PreparePostSteps(QTV_Mesh* mesh, size_t entries);

  // The worker body of the Relative passes' preparation for entries [first, end).
  // With `scales` set it also works out the entries' per-vertex scales (the
  // storage sized by SizeVertexScales), each from the ring it prepares.
  void PrepareRelativeEntries(QTV_Mesh* mesh, int32_t first, int32_t end, bool scales = false);

 private:
  QTV_AffectedRings rings_;
  // Relative mode, per affected entry: the usable neighbours and their
  // scaled base edge lengths (kStride slots each, in blocks of four entries
  // side by side, padded with the entry's own vertex at length 0), and their
  // number (-1: the entry takes the polygon walk). Unchanged over the passes
  // of one call.
  QTV_UnfilledBuffer<int32_t> relativeNeighbours_;
  QTV_UnfilledBuffer<float> relativeLengths_;
  QTV_UnfilledBuffer<int32_t> relativeCounts_;
  // Candidate positions of one pass, one entry per affected-list entry, and
  // the positions saved aside; reused from call to call.
  std::vector<float> candidates_;
  std::vector<float> savedPositions_;
  // Relative mode, per prepared block of four entries: whether the passes
  // read its neighbours' positions as four floats (see ApplyPostUnwarp).
  std::vector<uint8_t> blockQuads_;
  // The class that declared its objects' answers to be this class's own
  // (DeclarePlainAnswers), if any.
  const std::type_info* plainAnswersClass_ = nullptr;

 protected:
  // Called by the constructor of a class T that neither declares its own
  // GetUnwarpWeight or ApplyRetainShape nor derives from a class that does
  // (the compiler checks): the prepared passes then work the weights and
  // Retain Shape out inline, a block of entries at a time, for the objects
  // of exactly T, instead of asking the object once per entry and pass (the
  // same results). An object of a class derived from T, which may answer
  // otherwise, is still asked, unless that class declares itself too.
  template <class T>
  void DeclarePlainAnswers(const T*) {
    static_assert(std::is_same_v<decltype(&T::GetUnwarpWeight), float (QTV_Deformer_Unwarper_Base::*)(float)>,
                  "the class answers the unwarp weights itself");
    static_assert(std::is_same_v<decltype(&T::ApplyRetainShape),
                                 void (QTV_Deformer_Unwarper_Base::*)(float*, const float*)>,
                  "the class answers Retain Shape itself");
    plainAnswersClass_ = &typeid(T);
  }

 public:
  // True for an object whose class declared its answers to be this class's
  // own (see DeclarePlainAnswers).
  bool HasPlainAnswers() const { return plainAnswersClass_ && typeid(*this) == *plainAnswersClass_; }
};
