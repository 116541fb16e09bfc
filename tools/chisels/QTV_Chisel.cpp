#include "chisels/QTV_Chisel.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "chisels/QTV_ChiselSettings.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_ToolCatalogue.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "object/QTV_BaseClassA.h"
#include "platform/QTV_OS.h"
#include "strokes/QTV_AffectedList.h"
#include "strokes/QTV_AffectedNormals.h"
#include "strokes/QTV_AffectedRings.h"
#include "texts/QTV_UITextTable.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

#if defined(__SSE2__)
// The three floats at p in the first three lanes, the fourth 0 (nothing past
// them is read).
inline __m128 LoadThreeLanes(const float* p) {
  return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)), _mm_load_ss(p + 2));
}
#endif

namespace AL = QTV_AffectedList;

constexpr float kEps = 1.1920929e-7f;
constexpr int32_t kUndoMorphCopy = 1002;
constexpr float kFullStrength = 0.999f;
// Lists below this size are deformed on the calling thread.
constexpr int32_t kParallelEntries = 2048;
// The run of consecutive entries a deform worker takes at a time.
constexpr int64_t kDealRun = 64;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The affine transform of a column-major 4 × 4 matrix, without the divide.
inline void Carry(const float* m, const float p[3], float out[3]) {
  const float x = p[0], y = p[1], z = p[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// The lock factors of the tool manager's Lock X, Y and Z switches.
void AxisLocks(float locks[3]) {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  for (int axis = 0; axis < 3; ++axis) locks[axis] = *tools.LockSwitch(axis) ? 0.0f : 1.0f;
}

void SetDeforming(bool on) {
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->SetDeforming(on);
}

// The chisel's job data of "DeformVertices_ThreadFunc".
struct DeformJob {
  QTV_Chisel* chisel;
  QTV_Mesh* mesh;
  QTV_Viewport* viewport;
  const float* deltas;
  const float* positions;
  float* displacements;
  const AL::AffectedPoint* entries;
  int32_t count;
  float kindStrength;
};

}  // namespace

QTV_Mesh* QTV_GetMeshByID(uint32_t id) {
  if (id == 0) return nullptr;
  return dynamic_cast<QTV_Mesh*>(QTV_BaseClassA::GetByID(id));
}

// ---------------------------------------------------------------------------
// QTV_Chisel

QTV_Chisel::QTV_Chisel() {
  SetFlag(kSymmetry, true);
  SetFlag(kHiddenSurfaceRemoval, true);
  SetFlag(kAxisLocks, true);
}

QTV_Chisel::~QTV_Chisel() = default;

const QTV_BrushSettingsFamily& QTV_Chisel::GetSettingsFamily() { return QTV_ChiselFamilySettings(); }

float QTV_Chisel::GetStrokeStrength() { return GetEffectiveStrength(); }

void QTV_Chisel::ResetStrokeState(QTV_Mesh*, QTV_Viewport*) {
  std::fill(strokeVectorA, strokeVectorA + 3, 0.0f);
  std::fill(strokeVectorB, strokeVectorB + 3, 0.0f);
}

float QTV_Chisel::GetKindStrength() { return GetStrokeStrength(); }
float QTV_Chisel::GetRigidness() { return *QTV_SharedRigidnessValue(); }
float* QTV_Chisel::RigidnessValue() { return QTV_SharedRigidnessValue(); }
void QTV_Chisel::SetRigidness(float value) { *QTV_SharedRigidnessValue() = value; }
float QTV_Chisel::GetPostSmooth() { return *QTV_SharedPostSmoothValue(); }

void QTV_Chisel::DeformVertex(QTV_Mesh*, QTV_Viewport*, int32_t, const float*, float, float*, const float*,
                              const float*, float) {}

int32_t QTV_Chisel::GetEffectiveCullingMethod() {
  const int32_t chosen = QTV_CullingManager::Get().GetChosenMethod();
  return chosen < 0 ? 0 : (chosen > 2 ? 2 : chosen);
}

void QTV_Chisel::AddToolParameters() {
  QTV_Brush_V4::AddToolParameters();
  if (HasPostUnwarpRow()) AddSliderParameter(Text(1978), Text(1979), PostUnwarpValue(), 0.0f, 1.0f);
  if (HasPostSmoothRow()) AddSliderParameter(Text(1980), Text(1981), QTV_SharedPostSmoothValue(), 0.0f, 1.0f);
}

void QTV_Chisel::PrepareMeshForGathering(QTV_Mesh* mesh) { QTV_VertexWeightManagerInterface::Get().PrepareForMesh(mesh); }

float QTV_Chisel::WorldBrushRadius() const {
  const float s[3] = {const_cast<QTV_Chisel*>(this)->GetSize(), 0.0f, 0.0f};
  const float o[3] = {0.0f, 0.0f, 0.0f};
  float a[3], b[3];
  FromScreen(s, a);
  FromScreen(o, b);
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(Dot(d, d));
}

void QTV_Chisel::ToScreen(const float p[3], float out[3]) const { Carry(strokeView_.viewProjection, p, out); }
void QTV_Chisel::FromScreen(const float p[3], float out[3]) const { Carry(strokeView_.inverseViewProjection, p, out); }

// ---------------------------------------------------------------------------
// Press, motion, iteration

bool QTV_Chisel::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (buttonCode == 0) {
    if (newPhase == 0) {
      std::fill(strokeVectorA, strokeVectorA + 3, 0.0f);
      std::fill(strokeVectorB, strokeVectorB + 3, 0.0f);
    }
    if ((newPhase == 0 || newPhase == 1) && !QTV_PrepareCurrentMorphOrAsk()) return false;
  }
  return QTV_Brush_V4::OnMouse(viewport, buttonCode, newPhase, x, y);
}

bool QTV_Chisel::OnMotion(QTV_Viewport* viewport, float x, float y) {
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  if (!morphs || morphs->GetCurrentMorphUnionID() == 0) return false;
  return QTV_Brush_V4::OnMotion(viewport, x, y);
}

void QTV_Chisel::PerformIteration() {
  QTV_LogLevelScope logLevel(2);
  SetDeforming(true);
  QTV_Brush_V4::PerformIteration();
}

bool QTV_Chisel::OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  PrepareStrokeStorage(mesh);
  return QTV_Brush_V4::OnIdle(mesh, viewport);
}

size_t QTV_Chisel::PreparedEntries(int32_t vertexCount) {
  const size_t n = vertexCount > 0 ? static_cast<size_t>(vertexCount) : 0;
  return std::min(n, std::max<size_t>(16384, n / 16));
}

void QTV_Chisel::PrepareStrokeStorage(QTV_Mesh* mesh) {
  // Not while a stroke runs: it keeps what it made over its iterations.
  if (!mesh || phase == 0) return;
  const int32_t vertexCount = mesh->GetVertexCount();
  if (vertexCount <= 0) return;
  // The scratch map the press sizes to the mesh: made here instead, with
  // zeros from the allocator, as the press would make it.
  QTV_VertexMap3D& scratch = mesh->GetMorphContainer().GetDeformationBuffer();
  if (scratch.GetCount() != vertexCount) {
    scratch.SetCount(vertexCount, true, true);
    if (scratch.GetCount() == vertexCount)
      QTV_TouchPages(scratch.GetData(), static_cast<size_t>(vertexCount) * 3 * sizeof(float));
  }
  // The mark tables of the gathering and the post steps, and the normals'
  // polygon claims, are sized at their first pass over a mesh: here instead,
  // once per mesh.
  const int32_t polygonCount = mesh->GetPolygonCount();
  if (mesh->GetID() != preparedMeshId_ || vertexCount != preparedVertexCount_ ||
      polygonCount != preparedPolygonCount_) {
    mesh->NewMarkPass(eCFlag_Channel_User01);  // every user starts a pass of its own
    // The affected list's channel tells membership while the list is the
    // mesh's: left alone then.
    if (AL::GetMesh() != mesh) mesh->NewMarkPass(eCFlag_Channel_User06);
    QTV_PrepareAffectedNormals(mesh);
    preparedMeshId_ = mesh->GetID();
    preparedVertexCount_ = vertexCount;
    preparedPolygonCount_ = polygonCount;
  }
  // The current morph takes the stroke's deltas: its pages (most of them
  // never written, for a morph that moves a part of the mesh) are taken into
  // use once, their values kept, so that the commit does not fault on them.
  QTV_Morph* morph = mesh->GetMorphContainer().GetCurrentMorph();
  if (morph && !morph->IsPagedOut() && morph->GetVertexCount() == vertexCount) {
    float* deltas = morph->GetPointerToExpandedArray();
    if (deltas && (morph->GetID() != preparedMorphId_ || deltas != preparedDeltas_)) {
      QTV_TouchPages(deltas, static_cast<size_t>(vertexCount) * 3 * sizeof(float));
      preparedMorphId_ = morph->GetID();
      preparedDeltas_ = deltas;
    }
  }
  const size_t entries = PreparedEntries(vertexCount);
  PreparePostSteps(mesh, entries);
}

void QTV_Chisel::FinishMesh(QTV_Mesh* mesh) {
  SetDeforming(false);
  KeepAffectedRingsByVertex(false);
  KeepSmoothingNeighbours(false);
  QTV_MeshDiscontinuousNormalsContainer& normals = mesh->GetDiscontinuousNormalsContainer();
  normals.ResetCornerNormals();
  normals.CalculateDiscontinuousNormals(false);
}

namespace {

// The displacements of entries [first, end) of the deform job.
void DeformEntries(const DeformJob& job, int64_t first, int64_t end) {
  QTV_MeshConcaveContainer& concavity = job.mesh->GetConcaveContainer();
  // A concavity cache that is off clears every mark before its next use.
  const bool concavityCached = concavity.IsEnabled();
  for (int64_t i = first; i < end; ++i) {
    const int32_t v = job.entries[i].index;
    const float w = job.entries[i].weight;
    float out[3] = {0.0f, 0.0f, 0.0f};
    const int64_t at = static_cast<int64_t>(v) * 3;
    job.chisel->DeformVertex(job.mesh, job.viewport, v, job.chisel->strokeVectorB, w * job.kindStrength, out,
                             job.positions + at, job.deltas + at, w);
    if (concavityCached) concavity.InvalidateVertex(v);
    float* d = job.displacements + at;
    d[0] = 0.0f + out[0];
    d[1] = 0.0f + out[1];
    d[2] = 0.0f + out[2];
  }
}

}  // namespace

int QTV_Chisel::DeformVertices_ProcessSubArray(TThreadCruncherChunk* chunk) {
  const DeformJob& job = *static_cast<const DeformJob*>(chunk->data);
  const int32_t slots = chunk->slotCount > 0 ? chunk->slotCount : 1;
  // The entries are dealt out to the slots in turn, in runs of kDealRun, so
  // that no two workers write into the same cache lines of the displacements
  // and of the flags the concavity invalidation clears.
  for (int64_t run = chunk->slotIndex; run * kDealRun < job.count; run += slots)
    DeformEntries(job, run * kDealRun, std::min<int64_t>(job.count, (run + 1) * kDealRun));
  return 0;
}

void QTV_Chisel::DeformMesh(QTV_Mesh* mesh) {
  QTV_TRACE("QTV_Chisel::DeformMesh", 2);
  morphRefused_ = false;
  QTV_Viewport* viewport = QTV_ViewportManagerInterface::Get().GetCurrentViewport();
  haveStrokeView_ = GetStrokeView(strokeViewport_, strokeView_);

  if (Record()->iterationCount == 0) {
    // The mesh keeps its polygons and flags until the release: the post
    // steps' rings are read once per vertex the stroke reaches.
    KeepAffectedRingsByVertex(true);
    KeepSmoothingNeighbours(true);
    if (QTV_MorphManager* morphs = QTV_GetMorphManager()) morphs->SelectCurrentMorphOnMesh(mesh);
    QTV_UndoManagerInterface::Get().AddUndoStep(mesh->GetOwnerObject(), kUndoMorphCopy, GetName().c_str());
    // The stroke shades every corner with its vertex's normal. A mesh that
    // shares them already (every edge smooth) keeps its corners as they are:
    // pointing them again would walk every polygon of the mesh.
    QTV_MeshDiscontinuousNormalsContainer& cornerNormals = mesh->GetDiscontinuousNormalsContainer();
    if (!cornerNormals.IsShared() || cornerNormals.GetCornerNormals().GetData() != mesh->GetVertexNormals().GetData() ||
        cornerNormals.GetCornerNormals().GetCount() != mesh->GetVertexNormals().GetCount())
      cornerNormals.UseSharedNormals();
  }

  AL::PointArray& list = AL::Vertices();
  if (list.Count() == 0) return;
  const float kindStrength = GetKindStrength();
  currentStrength = GetStrokeStrength();

  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  QTV_Morph* morph = morphs.GetCurrentMorph();
  if (!morph) return;
  if (morph->Strength < kFullStrength) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(1993));
    morphRefused_ = true;
    return;
  }
  float* deltas = mesh->GetCurrentDeltas();
  const int32_t vertexCount = mesh->GetVertexCount();
  QTV_VertexMap3D& scratch = morphs.GetDeformationBuffer();
  if (!deltas || scratch.GetCount() != vertexCount) {
    if (deltas) scratch.SetCount(vertexCount, true, true);
    if (!deltas || scratch.GetCount() != vertexCount) return;
  }
  // The workers start every entry's displacement from zero themselves (the
  // entries' vertices are all different), so the first touch of the
  // scratch map's pages is theirs.
  displacementMap.UseExternalData(scratch.GetData(), vertexCount);

  // A long mirrored list of a declared bulge along the normal has its state
  // reset inside the deform's hand-out, beside the partners' lookup.
  resetPending_ = ResetsInHandOut(list.Count());
  if (!resetPending_) ResetStrokeState(mesh, viewport);
  deformMorph_ = morph;
  committed_ = false;
  RunDeformWorkers(mesh, viewport, deltas, kindStrength);
  ResetIfPending(mesh, viewport);
  deformMorph_ = nullptr;
  CommitDisplacements(mesh, morph, deltas);
}

bool QTV_Chisel::ResetsInHandOut(int32_t n) const {
  if (n < kParallelEntries || !symmetryActive || !DeformsOwnVertexOnly()) return false;
  if (2 * static_cast<int64_t>(n) > AL::Vertices().Capacity()) return false;
  const auto* bulge = dynamic_cast<const QTV_BulgeChisel*>(this);
  return bulge && bulge->BulgeType == QTV_BulgeChisel::kNormal;
}

void QTV_Chisel::ResetIfPending(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  if (!resetPending_) return;
  resetPending_ = false;
  ResetStrokeState(mesh, viewport);
}

void QTV_Chisel::RunDeformWorkers(QTV_Mesh* mesh, QTV_Viewport* viewport, float* deltas, float kindStrength) {
  AL::PointArray& list = AL::Vertices();
  const int32_t n = list.Count();
  float* displacements = displacementMap.GetData();
  float* positions = mesh->GetDisplayedPositions().GetData();
  {
    QTV_LogLevelScope logLevel(2);
    DeformJob job{this, mesh, viewport, deltas, positions, displacements, list.Data(), n, kindStrength};
    if (n >= kParallelEntries && deformMorph_ && DeformAndCommit(mesh, &job)) {
      committed_ = true;
      return;
    }
    ResetIfPending(mesh, viewport);
    if (n >= kParallelEntries) {
      QTV_ThreadCrunchWide(0, &DeformVertices_ProcessSubArray, &job, "DeformVertices_ThreadFunc");
    } else {
      TThreadCruncherChunk chunk{0, n, 0, 1, &job};
      DeformVertices_ProcessSubArray(&chunk);
    }
  }
}

namespace {

// The commit's job data: every entry's vertex once in the list, so the
// entries are independent.
struct CommitJob {
  const AL::AffectedPoint* entries;
  float* displacements;
  float* deltas;
  float* positions;
  QTV_DeltaSpace space;
  float strength;  // the morph's
  float locks[3];
};

// Axis locks, then the deltas and the positions of entries [first, end) of `entries`.
// The entries' vertices lie in the octree's order, scattered over the mesh:
// the deltas and positions a few entries ahead are asked for early, so that
// their misses overlap with the work on the entries before.
constexpr int32_t kCommitAhead = 8;

// The axis locks, then the delta and the position of the vertex whose three
// floats start at `at`.
inline void CommitVertex(const CommitJob& job, int64_t at) {
  const float c = job.strength;
  float* d = job.displacements + at;
  d[0] *= job.locks[0];
  d[1] *= job.locks[1];
  d[2] *= job.locks[2];
  job.space.AddToDelta(job.deltas + at, d);
  float* p = job.positions + at;
  p[0] += c * d[0];
  p[1] += c * d[1];
  p[2] += c * d[2];
}

void CommitEntries(const CommitJob& job, const AL::AffectedPoint* entries, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) {
    if (i + kCommitAhead < end) {
      const int64_t ahead = static_cast<int64_t>(entries[i + kCommitAhead].index) * 3;
      __builtin_prefetch(job.deltas + ahead, 1);
      __builtin_prefetch(job.positions + ahead, 1);
    }
    CommitVertex(job, static_cast<int64_t>(entries[i].index) * 3);
  }
}

int CommitDisplacements_Func(TThreadCruncherChunk* chunk) {
  const CommitJob& job = *static_cast<const CommitJob*>(chunk->data);
  CommitEntries(job, job.entries, chunk->first, chunk->end);
  return 0;
}

// The mirroring's job data.
struct MirrorJob {
  const QTV_MeshSymmetryContainer* partners;
  const AL::AffectedPoint* entries;
  float* displacements;
  int32_t vertexCount;
  int32_t axis;
  int64_t room;  // the entries the list can still take
  std::vector<AL::AffectedPoint>* slots;  // the workers' partners, per slot
};

// Entries [first, end): a vertex on the mirror plane loses its displacement
// along the axis; any other gets its partner's displacement mirrored, and the
// partner joins `out` while the list has room.
void MirrorEntries(const MirrorJob& job, int32_t first, int32_t end, std::vector<AL::AffectedPoint>& out) {
  const QTV_MeshSymmetryContainer& partners = *job.partners;
  const int32_t axis = job.axis;
  for (int32_t i = first; i < end; ++i) {
    const int32_t v = job.entries[i].index;
    const int32_t u = partners.GetReversePartnerVertex(v);
    float* dv = job.displacements + static_cast<int64_t>(v) * 3;
    if (partners.GetPartnerVertex(v) == u) {
      dv[axis] = 0.0f;  // on the mirror plane
    } else if (u != v && u >= 0 && u < job.vertexCount) {
      float* du = job.displacements + static_cast<int64_t>(u) * 3;
      du[0] = dv[0];
      du[1] = dv[1];
      du[2] = dv[2];
      du[axis] = -dv[axis];
      if (static_cast<int64_t>(out.size()) >= job.room) break;
      out.push_back({u, job.entries[i].weight});
    }
  }
}

// The mirroring and the commit in one hand-out: each slot mirrors a run of
// its entries and then commits them and the partners they found, before
// the next run. An entry's commit reads and writes its own vertex only, and
// its partner's only the partner's, so the order of the commits changes
// nothing; a partner is committed only once it has its displacement.
struct MirrorCommitJob {
  MirrorJob mirror;
  CommitJob commit;
};

// The entries a slot mirrors and commits at a time.
constexpr int32_t kMirrorCommitRun = 256;

int MirrorAndCommit_Func(TThreadCruncherChunk* chunk) {
  const MirrorCommitJob& job = *static_cast<const MirrorCommitJob*>(chunk->data);
  std::vector<AL::AffectedPoint>& partners = job.mirror.slots[chunk->slotIndex];
  for (int32_t first = chunk->first; first < chunk->end; first += kMirrorCommitRun) {
    const int32_t end = std::min(chunk->end, first + kMirrorCommitRun);
    const size_t found = partners.size();
    MirrorEntries(job.mirror, first, end, partners);
    CommitEntries(job.commit, job.commit.entries, first, end);
    CommitEntries(job.commit, partners.data(), static_cast<int32_t>(found), static_cast<int32_t>(partners.size()));
  }
  return 0;
}

// Spins until done() answers true, giving the processor away after a while
// (a slot it waits for may have been descheduled on a busy machine).
template <class Done>
void SpinUntilDone(Done&& done) {
  for (int spins = 0; !done(); ++spins) {
    if (spins < 4096) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }
}

// The deform, the mirroring and the commit of a long list in one hand-out:
// the slots take runs of the deform until none is left, wait until every
// run taken is done (each by a slot that runs, so the wait ends), then take
// runs of the mirroring and commit. That is what the deform's hand-out and
// then the commit's make: the commit reads only displacements the deform
// has finished, and each run's partners are kept apart, so that they join
// the list in list order.
//
// When every displacement reads only its own vertex (the object declared
// so), a run's commit reads only the displacements of its own entries and
// writes only its entries' and their partners' deltas and positions, none
// of which another run's deform reads: each slot then deforms, mirrors and
// commits a run before it takes the next, and nobody waits in between.
struct DeformCommitJob {
  DeformCommitJob(const DeformJob& d, const MirrorJob& m, const CommitJob& c, bool mirroring, bool runsAlone)
      : deform(d), mirror(m), commit(c), mirror_(mirroring), fused(runsAlone),
        deformRuns(d.count, static_cast<int32_t>(kDealRun)),
        deformRunCount(static_cast<int32_t>((d.count + kDealRun - 1) / kDealRun)),
        commitRuns(d.count, kMirrorCommitRun),
        lookupRuns(d.count, kMirrorCommitRun) {}
  DeformJob deform;
  MirrorJob mirror;
  CommitJob commit;
  bool mirror_;
  // Each run deformed and committed by the slot that takes it (the commit
  // runs), without the wait for every deform run.
  bool fused;
  QTV_DealtRuns deformRuns;
  int32_t deformRunCount;
  std::atomic<int32_t> deformRunsDone{0};
  QTV_DealtRuns commitRuns;
  // Run r's partners from r × kMirrorCommitRun on, and their count.
  AL::AffectedPoint* partners = nullptr;
  int32_t* partnerCounts = nullptr;
  // A deform run that threw still counts as done (so that no slot waits
  // for it); the first error is rethrown after the hand-out and the commit
  // does not run.
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  // The object is a bulge of the normal type that declared its
  // displacements its vertices' own: every entry's is strokeVectorB times
  // its weight times the kind strength, made in the commit's runs by
  // DeformCommitAlongNormal without a call per entry.
  bool alongNormal = false;

  // The mirrored bulge along the normal looks its partners up first, in a
  // hand-out of its own over lookupRuns (the commit's runs): entry i's code
  // into codes[i] (see LookUpPartners), run r's partner count into
  // partnerCounts[r]. The calling thread then writes each run's first place
  // among the partners into offsets[r] (offsets[runs] their total), and
  // each commit run writes its partners in place from tail + offsets[r] on,
  // in entry order, so that they follow the list in list order.
  int32_t* codes = nullptr;
  int32_t* offsets = nullptr;
  AL::AffectedPoint* tail = nullptr;
  QTV_DealtRuns lookupRuns;
  // Set: slot 0 (the calling thread) of the lookup's hand-out resets the
  // stroke state first.
  QTV_Chisel* resetter = nullptr;
};

// Deforms entries [first, end) of the job; false (the first error kept)
// when a displacement threw.
bool DeformRun(DeformCommitJob& job, int32_t first, int32_t end) {
  try {
    DeformEntries(job.deform, first, end);
    return true;
  } catch (...) {
    if (!job.failed.exchange(true, std::memory_order_acq_rel)) job.error = std::current_exception();
    return false;
  }
}

// The entries a fused run asks for ahead: their displacements, deltas and
// positions, scattered over the mesh in the octree's order.
constexpr int32_t kFusedAhead = 16;

// A fused run's commit of one vertex, as CommitVertex: the locks, then the
// delta and the position of the vertex whose three floats start at `at`.
// The commit's values are held as the object's own, not read through the
// job, so that the run's stores into the float arrays do not make the
// compiler read them again (the object stays in registers once inlined).
struct FusedCommit {
  FusedCommit(const CommitJob& job, float* displacementsOf)
      : displacements(displacementsOf), deltas(job.deltas), positions(job.positions), space(job.space),
        identity(job.space.IsIdentity()), c(job.strength), lock0(job.locks[0]), lock1(job.locks[1]),
        lock2(job.locks[2]) {}
  __attribute__((always_inline)) void operator()(int64_t at) const {
    float* d = displacements + at;
    const float d0 = d[0] * lock0, d1 = d[1] * lock1, d2 = d[2] * lock2;
    d[0] = d0;
    d[1] = d1;
    d[2] = d2;
    float* delta = deltas + at;
    if (identity) {
      delta[0] += d0;
      delta[1] += d1;
      delta[2] += d2;
    } else {
      space.AddToDelta(delta, d);
    }
    float* p = positions + at;
    p[0] += c * d0;
    p[1] += c * d1;
    p[2] += c * d2;
  }
  float* const displacements;
  float* const deltas;
  float* const positions;
  const QTV_DeltaSpace space;
  const bool identity;
  const float c, lock0, lock1, lock2;
};

// Entries [first, end) of a bulge along the normal (see alongNormal): each
// entry deformed, mirrored and committed before the next, with the partner
// it finds; the partners go to `partners` in entry order, and their count
// is answered. Every vertex meets the operations of the general route in
// their order there (its displacement 0 + b × (weight × kind strength), the
// concavity mark, then the mirror plane's zero or the copy to its partner,
// then the locks, the delta and the position), and no vertex is met twice
// (the list names each once, the partners are none of its vertices and are
// different from each other), so the results are the same bit for bit.
int32_t DeformCommitAlongNormal(const DeformCommitJob& job, int32_t first, int32_t end, AL::AffectedPoint* partners) {
  // The job's values in locals: the loop's stores into the float arrays
  // then do not make the compiler read them again.
  const DeformJob& deform = job.deform;
  const AL::AffectedPoint* const entries = deform.entries;
  float* const displacements = deform.displacements;
  const float* b = deform.chisel->strokeVectorB;
  const float b0 = b[0], b1 = b[1], b2 = b[2];
  const float kindStrength = deform.kindStrength;
  QTV_MeshConcaveContainer& concavity = deform.mesh->GetConcaveContainer();
  const bool concavityCached = concavity.IsEnabled();
  const QTV_MeshSymmetryContainer& symmetry = *job.mirror.partners;
  const int32_t axis = job.mirror.axis;
  const int32_t vertexCount = job.mirror.vertexCount;
  const int64_t room = job.mirror.room;
  float* const deltas = job.commit.deltas;
  float* const positions = job.commit.positions;
  const FusedCommit commit(job.commit, displacements);
  // The general route stops a run's mirroring once the list has no room
  // left (it never runs out when the hand-out is taken).
  bool mirroring = job.mirror_;
  int32_t found = 0;
  for (int32_t i = first; i < end; ++i) {
    if (i + kFusedAhead < end) {
      const int64_t ahead = static_cast<int64_t>(entries[i + kFusedAhead].index) * 3;
      __builtin_prefetch(displacements + ahead, 1);
      __builtin_prefetch(deltas + ahead, 1);
      __builtin_prefetch(positions + ahead, 1);
    }
    const int32_t v = entries[i].index;
    const float w = entries[i].weight;
    const float a = w * kindStrength;
    const int64_t at = static_cast<int64_t>(v) * 3;
    float* dv = displacements + at;
    float m[3] = {0.0f + b0 * a, 0.0f + b1 * a, 0.0f + b2 * a};
    if (concavityCached) concavity.InvalidateVertex(v);
    int32_t partner = -1;
    if (mirroring) {
      const int32_t u = symmetry.GetReversePartnerVertex(v);
      if (symmetry.GetPartnerVertex(v) == u) {
        m[axis] = 0.0f;  // on the mirror plane
      } else if (u != v && u >= 0 && u < vertexCount) {
        float* du = displacements + static_cast<int64_t>(u) * 3;
        du[0] = m[0];
        du[1] = m[1];
        du[2] = m[2];
        du[axis] = -m[axis];
        if (found >= room) {
          mirroring = false;
        } else {
          partners[found++] = {u, w};
          partner = u;
        }
      }
    }
    dv[0] = m[0];
    dv[1] = m[1];
    dv[2] = m[2];
    commit(at);
    if (partner >= 0) commit(static_cast<int64_t>(partner) * 3);
  }
  return found;
}

// An entry's code in the partner lookup: its partner (0 or more), or one of
// these; kUnlisted - u: the partner u gets the mirrored displacement but
// does not join the list (it has no room left), and the run's later
// entries mirror nothing.
constexpr int32_t kNoPartner = -1;
constexpr int32_t kOnPlane = -2;
constexpr int32_t kUnlisted = -3;

// The partner lookup of entries [first, end): the decisions of
// DeformCommitAlongNormal's mirroring, in its order, without the
// displacements (they do not depend on them). Answers the partners listed.
int32_t LookUpPartners(const DeformCommitJob& job, int32_t first, int32_t end) {
  const AL::AffectedPoint* const entries = job.deform.entries;
  const QTV_MeshSymmetryContainer& symmetry = *job.mirror.partners;
  const int32_t vertexCount = job.mirror.vertexCount;
  const int64_t room = job.mirror.room;
  int32_t* const codes = job.codes;
  bool mirroring = true;
  int32_t found = 0;
  for (int32_t i = first; i < end; ++i) {
    int32_t code = kNoPartner;
    if (mirroring) {
      const int32_t v = entries[i].index;
      const int32_t u = symmetry.GetReversePartnerVertex(v);
      if (symmetry.GetPartnerVertex(v) == u) {
        code = kOnPlane;
      } else if (u != v && u >= 0 && u < vertexCount) {
        if (found >= room) {
          code = kUnlisted - u;
          mirroring = false;
        } else {
          code = u;
          ++found;
        }
      }
    }
    codes[i] = code;
  }
  return found;
}

// Entries [first, end) of a bulge along the normal whose partners were
// looked up (see LookUpPartners): the same operations as
// DeformCommitAlongNormal in the same order, the partners written to
// `partners` in entry order.
void DeformCommitLookedUp(const DeformCommitJob& job, int32_t first, int32_t end, AL::AffectedPoint* partners) {
  const DeformJob& deform = job.deform;
  const AL::AffectedPoint* const entries = deform.entries;
  const int32_t* const codes = job.codes;
  float* const displacements = deform.displacements;
  const float* b = deform.chisel->strokeVectorB;
  const float b0 = b[0], b1 = b[1], b2 = b[2];
  const float kindStrength = deform.kindStrength;
  QTV_MeshConcaveContainer& concavity = deform.mesh->GetConcaveContainer();
  const bool concavityCached = concavity.IsEnabled();
  const int32_t axis = job.mirror.axis;
  float* const deltas = job.commit.deltas;
  float* const positions = job.commit.positions;
  const FusedCommit commit(job.commit, displacements);
  // Inlined always: see ComputeStrokeCentre.
  const auto askAhead = [&](int64_t at) __attribute__((always_inline)) {
    __builtin_prefetch(displacements + at, 1);
    __builtin_prefetch(deltas + at, 1);
    __builtin_prefetch(positions + at, 1);
  };
  int32_t found = 0;
  for (int32_t i = first; i < end; ++i) {
    if (i + kFusedAhead < end) {
      askAhead(static_cast<int64_t>(entries[i + kFusedAhead].index) * 3);
      const int32_t aheadPartner = codes[i + kFusedAhead];
      if (aheadPartner >= 0) askAhead(static_cast<int64_t>(aheadPartner) * 3);
    }
    const int32_t v = entries[i].index;
    const float w = entries[i].weight;
    const float a = w * kindStrength;
    const int64_t at = static_cast<int64_t>(v) * 3;
    float* dv = displacements + at;
    float m[3] = {0.0f + b0 * a, 0.0f + b1 * a, 0.0f + b2 * a};
    if (concavityCached) concavity.InvalidateVertex(v);
    const int32_t code = codes[i];
    int32_t partner = -1;
    if (code == kOnPlane) {
      m[axis] = 0.0f;  // on the mirror plane
    } else if (code >= 0 || code <= kUnlisted) {
      const int32_t u = code >= 0 ? code : kUnlisted - code;
      float* du = displacements + static_cast<int64_t>(u) * 3;
      du[0] = m[0];
      du[1] = m[1];
      du[2] = m[2];
      du[axis] = -m[axis];
      if (code >= 0) {
        partners[found++] = {u, w};
        partner = u;
      }
    }
    dv[0] = m[0];
    dv[1] = m[1];
    dv[2] = m[2];
    commit(at);
    if (partner >= 0) commit(static_cast<int64_t>(partner) * 3);
  }
}

// The slots of the lookup's hand-out: a few look the partners up in less
// time than the reset takes, and the other workers are left alone.
constexpr int kLookUpSlots = 4;

// The lookup's hand-out of a mirrored bulge along the normal: slot 0 (the
// calling thread) resets the stroke state first when asked, while the
// others look the partners up; then every slot takes lookup runs until none
// is left. A reset that throws ends the hand-out with its error.
int LookUpPartners_Func(TThreadCruncherChunk* chunk) {
  DeformCommitJob& job = *static_cast<DeformCommitJob*>(chunk->data);
  if (chunk->slotIndex == 0 && job.resetter) job.resetter->ResetStrokeState(job.deform.mesh, job.deform.viewport);
  job.lookupRuns.Take([&](int32_t first, int32_t end) {
    job.partnerCounts[first / kMirrorCommitRun] = LookUpPartners(job, first, end);
  });
  return 0;
}

// The commit's hand-out after the lookup: each run deformed, mirrored and
// committed, its partners written in place from their run's first place on.
int DeformCommitLookedUp_Func(TThreadCruncherChunk* chunk) {
  DeformCommitJob& job = *static_cast<DeformCommitJob*>(chunk->data);
  job.commitRuns.Take([&](int32_t first, int32_t end) {
    DeformCommitLookedUp(job, first, end, job.tail + job.offsets[first / kMirrorCommitRun]);
  });
  return 0;
}

int DeformAndCommit_Func(TThreadCruncherChunk* chunk) {
  DeformCommitJob& job = *static_cast<DeformCommitJob*>(chunk->data);
  if (job.alongNormal) {
    job.commitRuns.Take([&](int32_t first, int32_t end) {
      const int32_t run = first / kMirrorCommitRun;
      AL::AffectedPoint* partners =
          job.mirror_ ? job.partners + static_cast<int64_t>(run) * kMirrorCommitRun : nullptr;
      const int32_t found = DeformCommitAlongNormal(job, first, end, partners);
      if (job.mirror_) job.partnerCounts[run] = found;
    });
    return 0;
  }
  if (!job.fused) {
    job.deformRuns.Take([&](int32_t first, int32_t end) {
      if (!job.failed.load(std::memory_order_relaxed)) DeformRun(job, first, end);
      job.deformRunsDone.fetch_add(1, std::memory_order_release);
    });
    SpinUntilDone([&] { return job.deformRunsDone.load(std::memory_order_acquire) == job.deformRunCount; });
    if (job.failed.load(std::memory_order_acquire)) return 0;
  }
  std::vector<AL::AffectedPoint> found;
  job.commitRuns.Take([&](int32_t first, int32_t end) {
    if (job.fused && (job.failed.load(std::memory_order_relaxed) || !DeformRun(job, first, end))) return;
    if (!job.mirror_) {
      CommitEntries(job.commit, job.commit.entries, first, end);
      return;
    }
    // As the commit's hand-out: the run mirrored first (the plane's entries
    // lose their displacement along the axis), then committed with the
    // partners it found.
    found.clear();
    MirrorEntries(job.mirror, first, end, found);
    CommitEntries(job.commit, job.commit.entries, first, end);
    CommitEntries(job.commit, found.data(), 0, static_cast<int32_t>(found.size()));
    const int32_t run = first / kMirrorCommitRun;
    std::copy(found.begin(), found.end(), job.partners + static_cast<int64_t>(run) * kMirrorCommitRun);
    job.partnerCounts[run] = static_cast<int32_t>(found.size());
  });
  return 0;
}

}  // namespace

bool QTV_Chisel::DeformAndCommit(QTV_Mesh* mesh, const void* deformJob) {
  const DeformJob& deform = *static_cast<const DeformJob*>(deformJob);
  AL::PointArray& list = AL::Vertices();
  const int32_t n = list.Count();
  // The mirroring's partners join the list after the hand-out: it must have
  // room for them all, as the commit's own hand-out asks.
  if (symmetryActive && 2 * static_cast<int64_t>(n) > list.Capacity()) return false;
  float* positions = mesh->GetDisplayedPositions().GetData();
  CommitJob commit{list.Data(), deform.displacements, const_cast<float*>(deform.deltas), positions,
                   QTV_DeltaSpace(mesh), deformMorph_->Strength, {}};
  AxisLocks(commit.locks);
  const int32_t axis = std::clamp(mesh->GetSymmetryContainer().symmetryAxis, 0, 2);
  MirrorJob mirror{&mesh->GetSymmetryContainer(), list.Data(), deform.displacements, mesh->GetVertexCount(), axis,
                   static_cast<int64_t>(list.Capacity()) - n, nullptr};
  DeformCommitJob job(deform, mirror, commit, symmetryActive, DeformsOwnVertexOnly());
  // The declaring class displaces as the bulge does (its DeformVertex is
  // the bulge's own): of the normal type, along strokeVectorB.
  if (job.fused)
    if (const auto* bulge = dynamic_cast<const QTV_BulgeChisel*>(this))
      job.alongNormal = bulge->BulgeType == QTV_BulgeChisel::kNormal;
  const int32_t runs = (n + kMirrorCommitRun - 1) / kMirrorCommitRun;
  committedPartners_ = -1;
  if (job.alongNormal && symmetryActive) {
    // The partners are looked up ahead and written in place past the
    // list's count (it has room for them all); the stroke state, when
    // DeformMesh left it, is reset meanwhile.
    entryPartners_.resize(static_cast<size_t>(n));
    runPartnerCounts_.assign(static_cast<size_t>(runs), 0);
    runPartnerOffsets_.assign(static_cast<size_t>(runs) + 1, 0);
    job.codes = entryPartners_.data();
    job.partnerCounts = runPartnerCounts_.data();
    job.offsets = runPartnerOffsets_.data();
    job.tail = AL::ReserveVertices(n);
    if (resetPending_) {
      resetPending_ = false;
      job.resetter = this;
    }
    {
      const QTV_CruncherScope few(kLookUpSlots);
      QTV_ThreadCrunchWide(0, &LookUpPartners_Func, &job, "LookUpPartners_ThreadFunc");
    }
    // Each run's first place among the partners, their total last.
    int32_t at = 0;
    for (int32_t r = 0; r < runs; ++r) {
      job.offsets[r] = at;
      at += job.partnerCounts[r];
    }
    job.offsets[runs] = at;
    QTV_ThreadCrunchWide(0, &DeformCommitLookedUp_Func, &job, "DeformCommitLookedUp_ThreadFunc");
    committedRuns_ = 0;
    committedPartners_ = at;
    return true;
  }
  ResetIfPending(mesh, deform.viewport);
  if (symmetryActive) {
    runPartners_.resize(static_cast<size_t>(runs) * kMirrorCommitRun);
    runPartnerCounts_.assign(static_cast<size_t>(runs), 0);
    job.partners = runPartners_.data();
    job.partnerCounts = runPartnerCounts_.data();
  }
  QTV_ThreadCrunchWide(0, &DeformAndCommit_Func, &job, "DeformAndCommit_ThreadFunc");
  if (job.error) std::rethrow_exception(job.error);
  committedRuns_ = symmetryActive ? runs : 0;
  return true;
}

void QTV_Chisel::CommitDisplacements(QTV_Mesh* mesh, QTV_Morph* morph, float* deltas) {
  if (committed_) {
    // The deform's hand-out committed the entries and their partners: the
    // partners join the list, run by run, that is in list order, straight
    // from the runs' storage (the list has room for them all).
    committed_ = false;
    if (committedPartners_ >= 0) {
      // Written in place already, in list order.
      AL::CommitVertices(committedPartners_);
      committedPartners_ = -1;
      mesh->GetMorphContainer().MarkMorphChanged(morph);
      return;
    }
    for (int32_t r = 0; r < committedRuns_; ++r)
      AL::AddVertices(runPartners_.data() + static_cast<int64_t>(r) * kMirrorCommitRun,
                      runPartnerCounts_[static_cast<size_t>(r)]);
    mesh->GetMorphContainer().MarkMorphChanged(morph);
    return;
  }
  AL::PointArray& list = AL::Vertices();
  const int32_t n = list.Count();
  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t axis = std::clamp(mesh->GetSymmetryContainer().symmetryAxis, 0, 2);
  const float c = morph->Strength;
  float* displacements = displacementMap.GetData();
  float* positions = mesh->GetDisplayedPositions().GetData();
  CommitJob commit{list.Data(), displacements, deltas, positions, QTV_DeltaSpace(mesh), c, {}};
  AxisLocks(commit.locks);
  if (symmetryActive) {
    MirrorJob job{&mesh->GetSymmetryContainer(), list.Data(), displacements, vertexCount, axis,
                  static_cast<int64_t>(list.Capacity()) - n, nullptr};
    mirrored_.clear();
    // The partners of different entries are different vertices (and none
    // of them an entry), so the entries can be mirrored and committed on the
    // workers when the list cannot overflow; each slot's partners join the
    // list in slot order, that is in list order.
    if (n >= kParallelEntries && 2 * static_cast<int64_t>(n) <= list.Capacity()) {
      mirroredSlots_.resize(kThreadCruncherMaxSlots);
      for (auto& slot : mirroredSlots_) slot.clear();
      job.slots = mirroredSlots_.data();
      MirrorCommitJob both{job, commit};
      QTV_ThreadCrunch(n, &MirrorAndCommit_Func, &both, "MirrorAndCommit_Func", 100);
      // Straight from the slots' lists: the list has room for them all.
      for (const auto& slot : mirroredSlots_) AL::AddVertices(slot.data(), static_cast<int32_t>(slot.size()));
      mesh->GetMorphContainer().MarkMorphChanged(morph);
      return;
    }
    MirrorEntries(job, 0, n, mirrored_);
    AL::AddVertices(mirrored_.data(), static_cast<int32_t>(mirrored_.size()));
    commit.entries = list.Data();  // the list may have grown into new storage
  }

  const int32_t total = list.Count();
  if (total >= kParallelEntries) {
    QTV_ThreadCrunch(total, &CommitDisplacements_Func, &commit, "CommitDisplacements_Func", 100);
  } else if (total > 0) {
    TThreadCruncherChunk chunk{0, total, 0, 1, &commit};
    CommitDisplacements_Func(&chunk);
  }
  mesh->GetMorphContainer().MarkMorphChanged(morph);
}

namespace {

// The post smoothing of a run of entries, in list order, each vertex seeing
// its neighbours' latest positions. Each entry averages the corners of its
// ring that the smoother would take, in ring order: all but its own vertex
// (the ring's own list of them), and on an open edge with open-edge
// reduction only those across an open edge. A stroke keeps the rings by
// vertex, so an entry that stays under a moving brush costs no preparation
// of its own. The rings are built on the workers ahead of the smoothing,
// which takes them run by run on the calling thread.
//
// The in-order loop does only what feeds the positions: the entries' scales
// are worked out with their rings, and each entry's final move is kept so
// that the deltas take the moves after the loop (see AddSmoothingMoves).
struct SmoothRuns : QTV_AffectedRings::Consumer {
  QTV_Chisel* chisel;
  QTV_Mesh* mesh;
  float* positions;
  const AL::AffectedPoint* entries;
  float f;
  float locks[3];
  // The smoother's answers, read once: the vertex normals the shrinking and
  // spreading switches project on (null when neither is on).
  int32_t vertexCount;
  const float* normals;
  int32_t normalCount;
  bool preventSpreading;
  bool reduceShrinking;
  // Per entry, three floats each: the scale of its move on each axis, and
  // its move.
  float* scales;
  float* moves;
  // Per entry, worked out with its ring: kPlainEntry when the in-order loop
  // takes the entry through ConsumeEntry, otherwise the first of its ring's
  // slots that names the vertex of the entry before it in the same run when
  // that one takes the lanes too (the slot the loop hands its new position
  // to), or the entry's neighbour count when there is none.
  static constexpr uint8_t kPlainEntry = 0xff;
  // How many entries ahead Prepare asks for a mark.
  static constexpr int32_t kMarkAhead = 16;
  uint8_t* handed;
  // Per vertex, the entry that marked it last (see Prepare); `repeated` is
  // set when an entry names a vertex outside the mesh or one another entry
  // names (see AfterPrepared), `checked` counts the entries AfterPrepared
  // looked at. Only lists of `checkFrom` entries or more are looked at.
  uint32_t* marks;
  std::atomic<bool> repeated{false};
  std::atomic<int32_t> checked{0};
  int32_t checkFrom;
  // The list kept for the next smoothing (null when none is kept): Prepare
  // compares each entry's vertex with the one kept at its place, sets
  // `listDiffers` when they differ, and keeps the entry's.
  int32_t* keptList;
  std::atomic<bool> listDiffers{false};
  // The entries the in-order loop has moved (runs come in list order): the
  // deltas take only their moves.
  int32_t consumed = 0;

  SmoothRuns(QTV_Chisel* c, QTV_Mesh* m, float amount, float* s, float* mv, uint8_t* h, uint32_t* vertexMarks,
             int32_t* list, int32_t checkFromCount)
      : chisel(c), mesh(m), positions(m->GetDisplayedPositions().GetData()), entries(AL::Vertices().Data()),
        f(amount), vertexCount(m->GetVertexCount()), normals(nullptr), normalCount(0),
        preventSpreading(c->preventSpreading), reduceShrinking(c->reduceOpenEdgeShrinking), scales(s), moves(mv),
        handed(h), marks(vertexMarks), checkFrom(checkFromCount), keptList(list) {
    AxisLocks(locks);
    if (c->preventSpreading || c->preventShrinking) {
      normals = m->GetVertexNormals().GetData();
      normalCount = normals ? m->GetVertexNormals().GetCount() : 0;
    }
  }

  // The smoother's move of entry i's vertex v towards the mean of the ring
  // corners it takes, at full strength, without its calls back into the mesh
  // for every entry.
  void SmoothedMove(float t[3], int32_t v, const QTV_AffectedRings& ring, int32_t i, int32_t n) const {
    t[0] = t[1] = t[2] = 0.0f;
    if (v < 0 || v >= vertexCount) return;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    int32_t m = 0;
    if (reduceShrinking && ring.OnOpenEdge(i)) {
      const int32_t* corners = ring.Corners(i);
      const uint8_t* tags = ring.Tags(i);
      for (int32_t s = 0; s < n; ++s) {
        if ((tags[s] & QTV_AffectedRings::kSelf) || !(tags[s] & QTV_AffectedRings::kOpenEdge)) continue;
        const float* q = positions + static_cast<int64_t>(corners[s]) * 3;
        sum[0] += q[0];
        sum[1] += q[1];
        sum[2] += q[2];
        ++m;
      }
    } else {
      const int32_t* around = ring.Others(i);
      m = ring.OtherCount(i);
      for (int32_t s = 0; s < m; ++s) {
        const float* q = positions + static_cast<int64_t>(around[s]) * 3;
        sum[0] += q[0];
        sum[1] += q[1];
        sum[2] += q[2];
      }
    }
    const float* normal = normals && v < normalCount ? normals + static_cast<int64_t>(v) * 3 : nullptr;
    QTV_VertexSmoother::SmoothedMoveFromSum(t, positions + static_cast<int64_t>(v) * 3, sum, m, 1.0f, normal,
                                            preventSpreading);
  }

  // With the run's rings: the entries' scales, their slots handed on (see
  // `handed`), and each entry's mark on its vertex: its own index, stored
  // without a lock (entries naming one vertex, on any threads, leave one of
  // their indices; AfterPrepared reads them once every run is prepared).
  void Prepare(const QTV_AffectedRings& ring, int32_t first, int32_t end) override {
    bool again = false, differs = false;
    int32_t lastVertex = -1;  // of the entry before, when it takes the lanes
    for (int32_t i = first; i < end; ++i) {
      // The marks lie by vertex, scattered over a table of the mesh's size:
      // the mark of an entry a few ahead is asked for early, for writing,
      // so that its miss overlaps with the entries in between.
      if (i + kMarkAhead < end) {
        const int32_t ahead = entries[i + kMarkAhead].index;
        if (ahead >= 0 && ahead < vertexCount) __builtin_prefetch(marks + ahead, 1);
      }
      const int32_t v = entries[i].index;
      if (keptList) {
        differs = differs || keptList[i] != v;
        keptList[i] = v;
      }
      const float g = std::min(1.0f, 10.0f * entries[i].weight) * f;
      float* s = scales + static_cast<int64_t>(i) * 3;
      for (int k = 0; k < 3; ++k) s[k] = g * locks[k];
      if (v < 0 || v >= vertexCount)
        again = true;
      else
        std::atomic_ref<uint32_t>(marks[v]).store(static_cast<uint32_t>(i), std::memory_order_relaxed);
      const int32_t m = ring.Count(i) >= 0 ? ring.OtherCount(i) : 0;
      if (m == 0 || v < 0 || v >= vertexCount || (normals && v >= normalCount) ||
          (reduceShrinking && ring.OnOpenEdge(i))) {
        handed[i] = kPlainEntry;
        lastVertex = -1;
        continue;
      }
      static_assert(QTV_AffectedRings::kStride < kPlainEntry, "a slot is never taken for the plain mark");
      const int32_t* around = ring.Others(i);
      int32_t slot = 0;
      while (slot < m && around[slot] != lastVertex) ++slot;
      handed[i] = static_cast<uint8_t>(slot);
      lastVertex = v;
    }
    if (again) repeated.store(true, std::memory_order_relaxed);
    if (differs) listDiffers.store(true, std::memory_order_relaxed);
  }

  // Whether the list names a vertex twice, once every entry has marked its
  // vertex: an entry whose vertex's mark is not its own index shares the
  // vertex with the entry that left it, and of the entries naming one vertex
  // all but one find another's. A vertex named once keeps its entry's mark.
  void AfterPrepared(const QTV_AffectedRings&, int32_t first, int32_t end) override {
    if (AL::Vertices().Count() < checkFrom) return;
    bool found = false;
    for (int32_t i = first; i < end && !found; ++i) {
      const int32_t v = entries[i].index;
      found = v < 0 || v >= vertexCount ||
              std::atomic_ref<uint32_t>(marks[v]).load(std::memory_order_relaxed) != static_cast<uint32_t>(i);
    }
    if (found) repeated.store(true, std::memory_order_relaxed);
    checked.fetch_add(end - first, std::memory_order_relaxed);
  }

  // Entry i as the smoother moves it, through the mesh or the ring.
  void ConsumeEntry(const QTV_AffectedRings& ring, int32_t i) {
    const int32_t v = entries[i].index;
    float t[3];
    const int32_t n = ring.Count(i);
    if (n < 0)
      chisel->ComputeSmoothedPosition(t, mesh, v, 1.0f);
    else
      SmoothedMove(t, v, ring, i, n);
    const float* s = scales + static_cast<int64_t>(i) * 3;
    float* move = moves + static_cast<int64_t>(i) * 3;
    const int64_t at = static_cast<int64_t>(v) * 3;
    for (int k = 0; k < 3; ++k) {
      t[k] *= s[k];
      move[k] = t[k];
      positions[at + k] += t[k];
    }
  }

#if defined(__SSE2__)
  static __m128 Load3(const float* p) {
    return LoadThreeLanes(p);
  }
  static void Store3(float* p, __m128 x) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), x);
    _mm_store_ss(p + 2, _mm_movehl_ps(x, x));
  }

  // The loop of Consume with the axes side by side in registers. The list
  // goes through the mesh in the octree's order, so that nearly every entry
  // has the vertex of the entry just before it among its neighbours, and
  // the loop runs at the latency of the chain from one entry's new position
  // through the next one's sum and move: the new position is handed on in a
  // register to the slot of the next ring that Prepare found (later slots
  // naming it read it back from the positions, off that chain), and the
  // sums, the move and its scale are the same operations on the same values
  // as ConsumeEntry's. Entries the lanes do not cover (no ring, no
  // neighbours, a vertex outside the mesh or without a normal, open-edge
  // reduction) take ConsumeEntry, and the entry after one hands nothing on.
  template <QTV_SmoothingShape kShape>
  void ConsumeLanes(const QTV_AffectedRings& ring, int32_t first, int32_t end) {
    __m128 last = lastPosition;
    for (int32_t i = first; i < end; ++i) {
      const int32_t handedSlot = handed[i];
      if (handedSlot == kPlainEntry) {
        ConsumeEntry(ring, i);
        continue;
      }
      const int32_t v = entries[i].index;
      const int32_t* around = ring.Others(i);
      const int32_t m = ring.OtherCount(i);
      __m128 sum = _mm_setzero_ps();
      int32_t s = 0;
      for (; s < handedSlot; ++s) sum = _mm_add_ps(sum, Load3(positions + static_cast<int64_t>(around[s]) * 3));
      if (s < m) {
        sum = _mm_add_ps(sum, last);
        ++s;
      }
      for (; s < m; ++s) sum = _mm_add_ps(sum, Load3(positions + static_cast<int64_t>(around[s]) * 3));
      float* at = positions + static_cast<int64_t>(v) * 3;
      const __m128 p = Load3(at);
      const __m128 n = kShape != QTV_SmoothingShape::kFree ? Load3(normals + static_cast<int64_t>(v) * 3) : p;
      const __m128 move = _mm_mul_ps(QTV_SmoothedMoveLanes<kShape>(sum, p, 1.0f / static_cast<float>(m), n),
                                     Load3(scales + static_cast<int64_t>(i) * 3));
      last = _mm_add_ps(p, move);
      Store3(moves + static_cast<int64_t>(i) * 3, move);
      Store3(at, last);
    }
    lastPosition = last;
  }
  // The new position of the last entry the lanes moved.
  __m128 lastPosition = _mm_setzero_ps();
#endif

  // Each entry reads the positions the entries before it wrote, so the loop
  // runs at the latency of one entry's move; software prefetching was
  // measured to slow it down, the hardware's streams find the lines.
  void Consume(const QTV_AffectedRings& ring, int32_t first, int32_t end) override {
#if defined(__SSE2__)
    if (!normals)
      ConsumeLanes<QTV_SmoothingShape::kFree>(ring, first, end);
    else if (preventSpreading)
      ConsumeLanes<QTV_SmoothingShape::kNoSpreading>(ring, first, end);
    else
      ConsumeLanes<QTV_SmoothingShape::kNoShrinking>(ring, first, end);
#else
    for (int32_t i = first; i < end; ++i) ConsumeEntry(ring, i);
#endif
    consumed = end;
  }
};

// The deltas' share of the post smoothing: each entry's move added to its
// vertex's delta, carried into the mesh's space.
struct SmoothingMovesJob {
  const AL::AffectedPoint* entries;
  const float* moves;
  float* deltas;
  QTV_DeltaSpace space;
};

void AddSmoothingMoves(const SmoothingMovesJob& job, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i)
    job.space.AddToDelta(job.deltas + static_cast<int64_t>(job.entries[i].index) * 3,
                         job.moves + static_cast<int64_t>(i) * 3);
}

int AddSmoothingMoves_Func(TThreadCruncherChunk* chunk) {
  AddSmoothingMoves(*static_cast<const SmoothingMovesJob*>(chunk->data), chunk->first, chunk->end);
  return 0;
}

}  // namespace

void QTV_Chisel::PostSmoothAffectedVertices(QTV_Mesh* mesh, float* deltas) {
  smoothMovesOnWorkers_ = false;
  const float f = GetPostStrength() * GetPostSmooth();
  if (f < kEps || !deltas) return;
  // The corners come from the rings gathered once for the post steps, built
  // on the workers ahead of the smoothing, which stays in list order.
  const AL::PointArray& list = AL::Vertices();
  const int32_t count = list.Count();
  const size_t n = static_cast<size_t>(count);
  if (smoothScales_.size() < 3 * n) {
    smoothScales_.resize(3 * n);
    smoothMoves_.resize(3 * n);
  }
  if (smoothHanded_.size() < n) smoothHanded_.resize(n);
  const size_t vertexCount = static_cast<size_t>(std::max(mesh->GetVertexCount(), 0));
  if (smoothSeen_.size() < vertexCount) smoothSeen_.resize(vertexCount, 0u);
  // Within a stroke the mesh keeps its polygons and flags, and the rings are
  // kept by vertex: a list that stays the same (a dab that stays) finds
  // every ring of the iteration before. The smoothing's preparation, on the
  // workers, compares the list with the kept one and keeps it in its place.
  const bool keep = strokeKeepsSmoothing_ && gatherRings;
  const bool comparable = smoothListKept_ && mesh == smoothListMesh_ && mesh->GetID() == smoothListMeshId_ &&
                          reduceOpenEdgeShrinking == smoothListOpenEdges_ && gatherRings &&
                          AffectedRingsKeptByVertex() && smoothList_.size() == n;
  if (keep) smoothList_.resize(n);
  SmoothRuns smooth(this, mesh, f, smoothScales_.data(), smoothMoves_.data(), smoothHanded_.data(),
                    smoothSeen_.data(), keep ? smoothList_.data() : nullptr, kParallelEntries);
  AffectedRingsWhile(mesh, smooth);
  // The deltas are never read by the smoothing: they take the moves now. A
  // list naming each vertex once adds them on the workers; one naming a
  // vertex twice adds them in list order, so that each delta sums its moves
  // in the order the smoothing made them.
  SmoothingMovesJob moves{list.Data(), smoothMoves_.data(), deltas, QTV_DeltaSpace(mesh)};
  const int32_t moved = smooth.consumed;
  smoothMovesOnWorkers_ = moved >= kParallelEntries && !smooth.repeated.load(std::memory_order_relaxed) &&
                         smooth.checked.load(std::memory_order_relaxed) == moved;
  if (smoothMovesOnWorkers_) {
    QTV_ThreadCrunch(moved, &AddSmoothingMoves_Func, &moves, "AddSmoothingMoves_Func", 100);
  } else {
    AddSmoothingMoves(moves, 0, moved);
  }
  // (Entries the smoothing did not reach were not compared: the list is
  // then kept here.)
  const bool prepared = moved == count;
  smoothReused_ = comparable && prepared && !smooth.listDiffers.load(std::memory_order_relaxed);
  smoothListKept_ = keep;
  if (!keep) return;
  smoothListMesh_ = mesh;
  smoothListMeshId_ = mesh->GetID();
  smoothListOpenEdges_ = reduceOpenEdgeShrinking;
  if (!prepared)
    for (int32_t i = 0; i < count; ++i) smoothList_[static_cast<size_t>(i)] = list[i].index;
}

void QTV_Chisel::KeepSmoothingNeighbours(bool on) {
  strokeKeepsSmoothing_ = on;
  smoothListKept_ = false;
}

void QTV_Chisel::AfterDeformMesh(QTV_Mesh* mesh) {
  QTV_TRACE("QTV_Chisel::AfterDeformMesh", 2);
  // A refused morph (below full strength) is not touched by the post steps
  // either, so its deltas and the positions stay in step.
  if (!morphRefused_ && mesh->GetMorphContainer().GetCurrentMorph()) {
    float* deltas = mesh->GetCurrentDeltas();
    InvalidateAffectedRings();
    PostSmoothAffectedVertices(mesh, deltas);
    PostUnwarpAffectedVertices(mesh, deltas);
    InvalidateAffectedRings();
  }
  morphRefused_ = false;
  if (displacementMap.IsExternal()) displacementMap.UseExternalData(nullptr, 0);
  ScanOctreeWithNormals(mesh);
  RefreshOctree(mesh);
  octreeScanned_ = nullptr;  // a scan is applied by this refresh or by none
}

namespace {

using OctreeNode = QTV_OctreeMeshContainer::Node;

// Grows every node from `node` up to the root to contain p and the normal,
// drops its display list and marks its pick tree stale; a node that already
// holds them, and whose list is already dropped, ends the walk (its
// ancestors contain it).
void GrowOctreePath(OctreeNode* node, const float* p, const float* normal) {
  for (; node; node = node->parent) {
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
      if (p[k] < node->contentMin[k]) node->contentMin[k] = p[k], changed = true;
      if (p[k] > node->contentMax[k]) node->contentMax[k] = p[k], changed = true;
      if (normal && normal[k] < node->normalMin[k]) node->normalMin[k] = normal[k], changed = true;
      if (normal && normal[k] > node->normalMax[k]) node->normalMax[k] = normal[k], changed = true;
    }
    if (!node->mark) {
      node->mark = true;
      node->flags &= ~OctreeNode::kListCurrent;  // the renderer rebuilds its list
      node->PickTreeMoved();                      // and the pick refits its tree
      changed = true;
    }
    if (!changed) break;
  }
}

// GrowOctreePath for the box of many points and normals: the nodes end as
// they would after growing by each point.
void GrowOctreePathByBox(const QTV_Chisel::OctreeGrowth& g) {
  for (OctreeNode* node = g.leaf; node; node = node->parent) {
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
      if (g.low[k] < node->contentMin[k]) node->contentMin[k] = g.low[k], changed = true;
      if (g.high[k] > node->contentMax[k]) node->contentMax[k] = g.high[k], changed = true;
      if (g.normalLow[k] < node->normalMin[k]) node->normalMin[k] = g.normalLow[k], changed = true;
      if (g.normalHigh[k] > node->normalMax[k]) node->normalMax[k] = g.normalHigh[k], changed = true;
    }
    if (!node->mark) {
      node->mark = true;
      node->flags &= ~OctreeNode::kListCurrent;
      node->PickTreeMoved();
      changed = true;
    }
    if (!changed) break;
  }
}

// True when the node's boxes already hold the growth's boxes, that is every
// point and normal it was grown by (an empty box is held; a component that
// is not a number is held, as the point test of GrowOctreePath takes it).
bool OctreeNodeHolds(const OctreeNode* node, const QTV_Chisel::OctreeGrowth& g) {
  for (int k = 0; k < 3; ++k) {
    if (g.low[k] < node->contentMin[k] || g.high[k] > node->contentMax[k]) return false;
    if (g.normalLow[k] < node->normalMin[k] || g.normalHigh[k] > node->normalMax[k]) return false;
  }
  return true;
}

// Calls visit(leaf, position, normal) for every visible polygon of every
// entry in [first, end), in list and row order.
template <class Visit>
void ForEachAffectedPolygonLeaf(QTV_Mesh* mesh, int32_t first, int32_t end, Visit&& visit) {
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  const AL::AffectedPoint* entries = AL::Vertices().Data();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  const QTV_VertexMap3D& polygonNormals = mesh->GetPolygonNormals();
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const int32_t polygonCount = mesh->GetPolygonCount();
  for (int32_t i = first; i < end; ++i) {
    const int32_t v = entries[i].index;
    if (v < 0 || v >= vertexPolygons.GetRowCount()) continue;
    const float* p = positions[v];
    const int32_t* row = vertexPolygons.GetRow(v);
    for (int32_t j = 1; j <= row[0]; ++j) {
      const int32_t polygon = row[j];
      if (polygon < 0 || polygon >= polygonCount || flags.IsPolygonFlagSet(polygon, ePolygonFlag_Hidden)) continue;
      const float* normal = polygon < polygonNormals.GetCount() ? polygonNormals[polygon] : nullptr;
      visit(octree.GetPolygonLeaf(polygon), p, normal);
    }
  }
}

// Lists below this size refresh the octree on the calling thread.
constexpr int32_t kParallelOctreeEntries = 4096;

// The run of entries a slot of the scan along with the normals takes at a time.
constexpr int32_t kOctreeScanRun = 1024;

// The scan's lists are the slots' own; the subtrees whose marks are cleared,
// and the runs of the list the scan along with the normals takes, are dealt
// to the slots one at a time (a slot that starts late on a busy machine
// leaves its share to the others).
struct OctreeScanJob {
  OctreeScanJob(QTV_Mesh* m, std::vector<QTV_Chisel::OctreeGrowth>* g, std::vector<OctreeNode*>* r,
                const std::vector<OctreeNode*>* roots)
      : mesh(m), growths(g), reached(r), markRoots(roots), entryRuns(AL::Vertices().Count(), kOctreeScanRun) {}
  QTV_Mesh* mesh;
  std::vector<QTV_Chisel::OctreeGrowth>* growths;  // per slot
  std::vector<OctreeNode*>* reached;                // per slot
  const std::vector<OctreeNode*>* markRoots;        // the subtrees whose marks the slots clear
  std::atomic<size_t> nextMarkRoot{0};
  QTV_DealtRuns entryRuns;

  // Clears the marks of subtrees until every one is taken, by `slots`
  // slots: a few subtrees at a time, so that the slots take about eight
  // turns each of the one counter they share.
  void ClearMarks(int32_t slots) {
    const size_t roots = markRoots->size();
    const size_t turn = std::max<size_t>(1, roots / (8 * static_cast<size_t>(std::max(slots, 1))));
    for (size_t r = nextMarkRoot.fetch_add(turn, std::memory_order_relaxed); r < roots;
         r = nextMarkRoot.fetch_add(turn, std::memory_order_relaxed))
      for (size_t end = std::min(roots, r + turn); r < end; ++r)
        QTV_OctreeMeshContainer::ClearNodeMarks((*markRoots)[r]);
  }
};

// The depth of the subtrees whose marks the scan's slots clear: up to 8³
// of them, so that the slots get shares of about the same size.
constexpr int kMarkRootDepth = 3;

// Clears the marks of the nodes above kMarkRootDepth and lists the nodes at
// that depth in `roots` (a leaf above it is only cleared).
void ListMarkRoots(OctreeNode* node, int depth, std::vector<OctreeNode*>& roots) {
  if (!node) return;
  if (depth == kMarkRootDepth) {
    roots.push_back(node);
    return;
  }
  node->mark = false;
  for (OctreeNode* child : node->children) ListMarkRoots(child, depth + 1, roots);
}

// The read-only half of the refresh: a slot adds to its lists the leaves
// the entries [first, end) reach whose boxes already hold them (consecutive
// repeats once), and the points its leaves must grow by.
void ScanOctreeEntries(const OctreeScanJob& job, int32_t slotIndex, int32_t first, int32_t end) {
  std::vector<QTV_Chisel::OctreeGrowth>& growths = job.growths[slotIndex];
  std::vector<OctreeNode*>& reached = job.reached[slotIndex];
  // The visits of one leaf come in runs (a vertex's polygons, and the
  // entries after it, mostly share it): a run's points and normals are
  // gathered into one box, which the leaf is tested against once. The leaf
  // holds the box exactly when it holds each of them, and growing its path
  // by the box ends as growing it by each (a node's box is the smallest and
  // largest of what it holds; a node that holds a point already, and so its
  // ancestors, does not change by it). The box stays in registers: each
  // component takes the smaller or larger value without a branch, and one
  // that is not a number leaves it as it is (x < m ? x : m).
  QTV_OctreeMeshContainer& octree = job.mesh->GetOctreeContainer();
  const AL::AffectedPoint* entries = AL::Vertices().Data();
  const QTV_BucketTable& vertexPolygons = job.mesh->GetVertexPolygons();
  const float* positions = job.mesh->GetDisplayedPositions().GetData();
  const QTV_VertexMap3D& polygonNormalMap = job.mesh->GetPolygonNormals();
  const float* polygonNormals = polygonNormalMap.GetData();
  const int32_t normalCount = polygonNormalMap.GetCount();
  const QTV_MeshFlagsContainer& flags = job.mesh->GetFlagsContainer();
  const int32_t polygonCount = job.mesh->GetPolygonCount();
  const int32_t rowCount = vertexPolygons.GetRowCount();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  auto low = [](float x, float m) { return x < m ? x : m; };
  auto high = [](float x, float m) { return x > m ? x : m; };
  OctreeNode* runLeaf = nullptr;
  float px0 = kInfinity, py0 = kInfinity, pz0 = kInfinity, px1 = -kInfinity, py1 = -kInfinity, pz1 = -kInfinity;
  float nx0 = kInfinity, ny0 = kInfinity, nz0 = kInfinity, nx1 = -kInfinity, ny1 = -kInfinity, nz1 = -kInfinity;
  auto endRun = [&] {
    if (!runLeaf) return;
    QTV_Chisel::OctreeGrowth g{runLeaf, {px0, py0, pz0}, {px1, py1, pz1}, {nx0, ny0, nz0}, {nx1, ny1, nz1}};
    if (!OctreeNodeHolds(runLeaf, g))
      growths.push_back(g);
    else if (reached.empty() || reached.back() != runLeaf)
      reached.push_back(runLeaf);
  };
  for (int32_t i = first; i < end; ++i) {
    const int32_t v = entries[i].index;
    if (v < 0 || v >= rowCount) continue;
    const float* p = positions + static_cast<int64_t>(v) * 3;
    const int32_t* row = vertexPolygons.GetRow(v);
    for (int32_t j = 1; j <= row[0]; ++j) {
      const int32_t polygon = row[j];
      if (polygon < 0 || polygon >= polygonCount || flags.IsPolygonFlagSet(polygon, ePolygonFlag_Hidden)) continue;
      OctreeNode* leaf = octree.GetPolygonLeaf(polygon);
      if (!leaf) continue;
      if (leaf != runLeaf) {
        endRun();
        runLeaf = leaf;
        px0 = py0 = pz0 = nx0 = ny0 = nz0 = kInfinity;
        px1 = py1 = pz1 = nx1 = ny1 = nz1 = -kInfinity;
      }
      px0 = low(p[0], px0), py0 = low(p[1], py0), pz0 = low(p[2], pz0);
      px1 = high(p[0], px1), py1 = high(p[1], py1), pz1 = high(p[2], pz1);
      if (polygon < normalCount) {
        const float* n = polygonNormals + static_cast<int64_t>(polygon) * 3;
        nx0 = low(n[0], nx0), ny0 = low(n[1], ny0), nz0 = low(n[2], nz0);
        nx1 = high(n[0], nx1), ny1 = high(n[1], ny1), nz1 = high(n[2], nz1);
      }
    }
  }
  endRun();
}

// The scan reads no marks: meanwhile the slots clear the subtrees' marks,
// every node by exactly one slot.
int OctreeScan_Func(TThreadCruncherChunk* chunk) {
  OctreeScanJob& job = *static_cast<OctreeScanJob*>(chunk->data);
  job.ClearMarks(chunk->slotCount);
  ScanOctreeEntries(job, chunk->slotIndex, chunk->first, chunk->end);
  return 0;
}

// The scan as the work along with the normals' vertex pass: the slots take
// runs of the list until none is left.
int OctreeScanAlongside_Func(TThreadCruncherChunk* chunk) {
  OctreeScanJob& job = *static_cast<OctreeScanJob*>(chunk->data);
  job.ClearMarks(chunk->slotCount);
  job.entryRuns.Take([&](int32_t first, int32_t end) { ScanOctreeEntries(job, chunk->slotIndex, first, end); });
  return 0;
}

// The scan done by the normals' passes themselves: each polygon's normal
// goes into its leaf's box right after it is recalculated (once a polygon,
// in index order, by the slot that recalculated it), which notes the
// polygon's leaf (none for a hidden polygon or one without leaf); each
// vertex's point goes into the boxes of its polygons' leaves right after
// its normal (once a vertex, in index order), the leaves read from the
// notes. A leaf's boxes end as the scan of the list makes them: they take
// the point of every entry with a visible polygon in the leaf and the normal
// of every such polygon, and a repeat of either changes no box.
struct OctreeScanVisitor final : QTV_AffectedNormalsVisitor {
  OctreeScanVisitor(OctreeScanJob& j)
      : job(j), octree(j.mesh->GetOctreeContainer()), vertexPolygons(j.mesh->GetVertexPolygons()),
        positions(j.mesh->GetDisplayedPositions().GetData()), normals(j.mesh->GetPolygonNormals().GetData()),
        flags(j.mesh->GetFlagsContainer()), polygonCount(j.mesh->GetPolygonCount()),
        rowCount(vertexPolygons.GetRowCount()) {}

  // Whether the passes reach what the scan of the list would: every row's
  // vertex is one the passes visit, and every polygon has its normal.
  static bool Fits(QTV_Mesh* mesh) {
    return mesh->GetVertexPolygons().GetRowCount() <= mesh->GetVertexCount() &&
           mesh->GetPolygonNormals().GetCount() >= mesh->GetPolygonCount();
  }

  // A slot's runs of visits, one a leaf, in a small table by the leaf's
  // address: a visit's point or normal goes into its leaf's run, which
  // gathers them into one box as in ScanOctreeEntries. A run ends (its leaf
  // joins the slot's growths or reached leaves) when another leaf takes its
  // place in the table, or at the slot's end. A leaf's visits may so end in
  // several runs, in any order: the leaf's path ends as growing it by each
  // of them, whatever the runs. The table keeps the runs of the leaves a
  // vertex's polygons alternate between (where leaves meet, and along the
  // rows of polygons and vertices that cross them) open together, so that
  // few runs end before the slot does.
  static constexpr int kRunBits = 5;
  static constexpr int kRuns = 1 << kRunBits;
  struct alignas(64) RunBox {
    // Points low, high, normals low, high: four lanes each, the fourth unused.
    alignas(16) float box[16];
  };
  // The ended runs' leaves are gathered here too, on the slot's own lines,
  // and handed to the slot's lists a batch at a time (the lists' ends lie
  // side by side with the other slots').
  static constexpr int kKept = 32;
  struct alignas(64) SlotRuns {
    OctreeNode* leaves[kRuns];
    RunBox boxes[kRuns];
    int32_t growthCount, reachedCount;
    OctreeNode* reached[kKept];
    QTV_Chisel::OctreeGrowth growths[kKept];
  };
  static int RunIndex(const OctreeNode* leaf) {
    const uint64_t a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(leaf)) >> 4;
    return static_cast<int>((a * 0x9E3779B97F4A7C15ull) >> (64 - kRunBits));
  }
  // The tables of the slots, the calling thread's own from call to call
  // (made once), every run empty.
  static SlotRuns* SlotTables() {
    static thread_local std::unique_ptr<SlotRuns[]> tables;
    if (!tables) tables.reset(new SlotRuns[kThreadCruncherMaxSlots]);
    for (int s = 0; s < kThreadCruncherMaxSlots; ++s) {
      std::fill_n(tables[s].leaves, kRuns, nullptr);
      tables[s].growthCount = tables[s].reachedCount = 0;
    }
    return tables.get();
  }

  // Four lanes of floats, the boxes' low or high corner (the fourth lane
  // unused): each lane takes the smaller or larger value without a branch,
  // and one that is not a number leaves it as it is (x < m ? x : m, which is
  // what the processor's minimum and maximum of x and m answer).
#if defined(__SSE2__)
  using Lanes = __m128;
  static Lanes Fill(float x) { return _mm_set1_ps(x); }
  static Lanes LoadLanes(const float* from) { return _mm_load_ps(from); }
  static void StoreLanes(float* to, Lanes v) { _mm_store_ps(to, v); }
  // The three floats at p (nothing past them is read).
  static Lanes Load3(const float* p) {
    return LoadThreeLanes(p);
  }
  static Lanes Low(Lanes x, Lanes m) { return _mm_min_ps(x, m); }
  static Lanes High(Lanes x, Lanes m) { return _mm_max_ps(x, m); }
#else
  struct Lanes {
    float v[4];
  };
  static Lanes Fill(float x) { return {{x, x, x, x}}; }
  static Lanes LoadLanes(const float* from) { return {{from[0], from[1], from[2], from[3]}}; }
  static void StoreLanes(float* to, Lanes v) { std::memcpy(to, v.v, sizeof(v.v)); }
  static Lanes Load3(const float* p) { return {{p[0], p[1], p[2], 0.0f}}; }
  static Lanes Low(Lanes x, Lanes m) {
    for (int k = 0; k < 4; ++k) m.v[k] = x.v[k] < m.v[k] ? x.v[k] : m.v[k];
    return m;
  }
  static Lanes High(Lanes x, Lanes m) {
    for (int k = 0; k < 4; ++k) m.v[k] = x.v[k] > m.v[k] ? x.v[k] : m.v[k];
    return m;
  }
#endif

  // Adds v to the box's corners at `at` (low) and at + 4 (high).
  static void Widen(float* at, Lanes v) {
    StoreLanes(at, Low(v, LoadLanes(at)));
    StoreLanes(at + 4, High(v, LoadLanes(at + 4)));
  }

  // The box of `leaf`'s run in the slot's table: a fresh one, the run in its
  // place ended first, unless the leaf's run is there already.
  float* RunOf(int32_t slot, OctreeNode* leaf) {
    SlotRuns& table = tables[slot];
    const int k = RunIndex(leaf);
    float* box = table.boxes[k].box;
    if (table.leaves[k] == leaf) return box;
    if (table.leaves[k]) Settle(slot, table.leaves[k], box);
    table.leaves[k] = leaf;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const Lanes low = Fill(kInfinity), high = Fill(-kInfinity);
    StoreLanes(box, low), StoreLanes(box + 4, high), StoreLanes(box + 8, low), StoreLanes(box + 12, high);
    return box;
  }

  // An ended run's leaf joins the slot's growths, or its reached leaves when
  // it holds the run's box already (consecutive repeats once).
  [[gnu::noinline]] void Settle(int32_t slot, OctreeNode* leaf, const float* box) {
    SlotRuns& table = tables[slot];
    const QTV_Chisel::OctreeGrowth g{leaf, {box[0], box[1], box[2]}, {box[4], box[5], box[6]},
                                     {box[8], box[9], box[10]}, {box[12], box[13], box[14]}};
    if (!OctreeNodeHolds(leaf, g)) {
      if (table.growthCount == kKept) HandOver(slot);
      table.growths[table.growthCount++] = g;
    } else if (table.reachedCount == 0 || table.reached[table.reachedCount - 1] != leaf) {
      if (table.reachedCount == kKept) HandOver(slot);
      table.reached[table.reachedCount++] = leaf;
    }
  }

  // The slot's gathered growths and reached leaves join its lists.
  void HandOver(int32_t slot) {
    SlotRuns& table = tables[slot];
    std::vector<QTV_Chisel::OctreeGrowth>& growths = job.growths[slot];
    growths.insert(growths.end(), table.growths, table.growths + table.growthCount);
    std::vector<OctreeNode*>& reached = job.reached[slot];
    if (table.reachedCount > 0 && !reached.empty() && reached.back() == table.reached[0])
      reached.insert(reached.end(), table.reached + 1, table.reached + table.reachedCount);
    else
      reached.insert(reached.end(), table.reached, table.reached + table.reachedCount);
    table.growthCount = table.reachedCount = 0;
  }

  void Polygons(int32_t slot, const int32_t* polygons, int32_t count, void** notes) override {
    OctreeNode* at = nullptr;
    float* box = nullptr;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t polygon = polygons[i];
      OctreeNode* leaf = flags.IsPolygonFlagSet(polygon, ePolygonFlag_Hidden) ? nullptr : octree.GetPolygonLeaf(polygon);
      notes[polygon] = leaf;
      if (!leaf) continue;
      if (leaf != at) box = RunOf(slot, leaf), at = leaf;
      Widen(box + 8, Load3(normals + static_cast<int64_t>(polygon) * 3));
    }
  }

  void Vertices(int32_t slot, const int32_t* vertices, int32_t count, void* const* notes) override {
    OctreeNode* at = nullptr;
    float* box = nullptr;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = vertices[i];
      if (v >= rowCount) continue;
      const Lanes p = Load3(positions + static_cast<int64_t>(v) * 3);
      const int32_t* row = vertexPolygons.GetRow(v);
      // Most vertices have four polygons, all in one leaf: one test for them
      // all, and the point goes into the leaf's run once, as the walk below
      // would put it.
      if (row[0] == 4) {
        const uint32_t a = static_cast<uint32_t>(row[1]), b = static_cast<uint32_t>(row[2]);
        const uint32_t c = static_cast<uint32_t>(row[3]), d = static_cast<uint32_t>(row[4]);
        const uint32_t polygons = static_cast<uint32_t>(polygonCount);
        if (a < polygons && b < polygons && c < polygons && d < polygons) {
          OctreeNode* leaf = static_cast<OctreeNode*>(notes[a]);
          if (leaf && notes[b] == leaf && notes[c] == leaf && notes[d] == leaf) {
            if (leaf != at) box = RunOf(slot, leaf), at = leaf;
            Widen(box, p);
            continue;
          }
        }
      }
      // A vertex's polygons mostly share a leaf: its point goes into the
      // leaf's run once for them (a repeat would change nothing).
      const OctreeNode* last = nullptr;
      for (int32_t j = 1; j <= row[0]; ++j) {
        const int32_t polygon = row[j];
        if (polygon < 0 || polygon >= polygonCount) continue;
        OctreeNode* leaf = static_cast<OctreeNode*>(notes[polygon]);
        if (!leaf || leaf == last) continue;
        last = leaf;
        if (leaf != at) box = RunOf(slot, leaf), at = leaf;
        Widen(box, p);
      }
    }
  }

  // The slot's open runs end. The scan reads no marks: the slots clear the
  // subtrees' marks at the end.
  void Finish(int32_t slot, int32_t slots) override {
    SlotRuns& table = tables[slot];
    for (int k = 0; k < kRuns; ++k) {
      if (!table.leaves[k]) continue;
      Settle(slot, table.leaves[k], table.boxes[k].box);
      table.leaves[k] = nullptr;
    }
    HandOver(slot);
    job.ClearMarks(slots);
  }

  OctreeScanJob& job;
  QTV_OctreeMeshContainer& octree;
  const QTV_BucketTable& vertexPolygons;
  const float* positions;
  const float* normals;
  const QTV_MeshFlagsContainer& flags;
  int32_t polygonCount;
  int32_t rowCount;
  SlotRuns* tables = SlotTables();
};

}  // namespace

void QTV_Chisel::BeginOctreeScan(QTV_Mesh* mesh) {
  octreeGrowths_.resize(kThreadCruncherMaxSlots);
  octreeReached_.resize(kThreadCruncherMaxSlots);
  for (auto& slot : octreeGrowths_) slot.clear();
  for (auto& slot : octreeReached_) slot.clear();
  octreeMarkRoots_.clear();
  ListMarkRoots(mesh->GetOctreeContainer().GetRootNode(), 0, octreeMarkRoots_);
}

void QTV_Chisel::ScanOctreeWithNormals(QTV_Mesh* mesh) {
  octreeScanned_ = nullptr;
  if (!mesh->GetOctreeContainer().IsBuilt() || AL::Vertices().Count() < kParallelOctreeEntries) {
    RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals());
    return;
  }
  BeginOctreeScan(mesh);
  OctreeScanJob job(mesh, octreeGrowths_.data(), octreeReached_.data(), &octreeMarkRoots_);
  if (OctreeScanVisitor::Fits(mesh)) {
    OctreeScanVisitor visitor(job);
    RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals(), &visitor);
  } else {
    RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals(), &OctreeScanAlongside_Func,
                               &job);
  }
  octreeScanned_ = mesh;
}

void QTV_Chisel::RefreshOctree(QTV_Mesh* mesh) {
  // Every node on the way from the leaf of a changed polygon to the root
  // contains the polygon's moved vertices and normal, and loses its display
  // list. Long lists find the leaves on the workers first (along with the
  // normals, or here): only the points that grow a leaf, and the leaves
  // reached, are applied here.
  const bool scanned = octreeScanned_ == mesh;
  octreeScanned_ = nullptr;
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  if (!octree.IsBuilt()) return;
  mesh->NewMarkPass(eCFlag_Channel_User01);
  const int32_t count = AL::Vertices().Count();
  if (!scanned && count < kParallelOctreeEntries) {
    QTV_OctreeMeshContainer::ClearNodeMarks(octree.GetRootNode());
    ForEachAffectedPolygonLeaf(mesh, 0, count, [](OctreeNode* leaf, const float* p, const float* normal) {
      GrowOctreePath(leaf, p, normal);
    });
    return;
  }
  if (!scanned) {
    BeginOctreeScan(mesh);
    OctreeScanJob job(mesh, octreeGrowths_.data(), octreeReached_.data(), &octreeMarkRoots_);
    QTV_ThreadCrunch(count, &OctreeScan_Func, &job, "OctreeScan_Func", 100);
  }
  for (int slot = 0; slot < kThreadCruncherMaxSlots; ++slot) {
    for (const OctreeGrowth& g : octreeGrowths_[slot]) GrowOctreePathByBox(g);
    // A reached leaf holds its points, and so do its ancestors: they only
    // need the mark and the dropped list, up to the first marked node.
    for (OctreeNode* node : octreeReached_[slot])
      for (; node && !node->mark; node = node->parent) {
        node->mark = true;
        node->flags &= ~OctreeNode::kListCurrent;
        node->PickTreeMoved();
      }
  }
}

void QTV_Chisel::PostUnwarpAffectedVertices(QTV_Mesh* mesh, float* deltas) {
  ApplyPostUnwarp(mesh, deltas, GetPostStrength(), strokeVectorB, true, true);
}

void QTV_Chisel::ComputeStrokeCentre(QTV_Mesh* mesh) {
  float a[3] = {0.0f, 0.0f, 0.0f}, b[3] = {0.0f, 0.0f, 0.0f};
  float total = 0.0f;
  const int32_t vertexCount = mesh->GetVertexCount();
  const float* positions = mesh->GetDisplayedPositions().GetData();
  const QTV_VertexMap3D& normalMap = mesh->GetVertexNormals();
  const float* normals = normalMap.GetData();
  const int32_t normalCount = normalMap.GetCount();
  const AL::PointArray& list = AL::Vertices();
  const AL::AffectedPoint* entries = list.Data();
  const int32_t count = list.Count();
  // The sums run in list order on this thread. The entries' vertices lie in
  // the octree's order, scattered over the mesh: the positions and normals
  // a few entries ahead are asked for early, so that their misses overlap
  // with the additions before.
  constexpr int32_t kAhead = 48;
  // Inlined always: the compiler takes a function whose only effect is a
  // prefetch for one without any, and drops the calls it does not inline early.
  const auto askAhead = [&](int32_t i) __attribute__((always_inline)) {
    if (i + kAhead >= count) return;
    const int32_t ahead = entries[i + kAhead].index;
    if (ahead < 0 || ahead >= vertexCount) return;
    __builtin_prefetch(positions + static_cast<int64_t>(ahead) * 3);
    if (ahead < normalCount) __builtin_prefetch(normals + static_cast<int64_t>(ahead) * 3);
  };
#if defined(__SSE2__)
  // The three sums of each vector side by side in lanes: the same products
  // and additions in the same order, one chain of additions per vector.
  __m128 sumA = _mm_setzero_ps(), sumB = _mm_setzero_ps();
  for (int32_t i = 0; i < count; ++i) {
    askAhead(i);
    const int32_t v = entries[i].index;
    const float w = entries[i].weight;
    if (v < 0 || v >= vertexCount) continue;
    const __m128 weight = _mm_set1_ps(w);
    if (v < normalCount) sumB = _mm_add_ps(sumB, _mm_mul_ps(weight, LoadThreeLanes(normals + static_cast<int64_t>(v) * 3)));
    sumA = _mm_add_ps(sumA, _mm_mul_ps(weight, LoadThreeLanes(positions + static_cast<int64_t>(v) * 3)));
    total += w;
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, sumA);
  std::copy(lanes, lanes + 3, a);
  _mm_store_ps(lanes, sumB);
  std::copy(lanes, lanes + 3, b);
#else
  for (int32_t i = 0; i < count; ++i) {
    askAhead(i);
    const int32_t v = entries[i].index;
    const float w = entries[i].weight;
    if (v < 0 || v >= vertexCount) continue;
    const float* p = positions + static_cast<int64_t>(v) * 3;
    const float* n = v < normalCount ? normals + static_cast<int64_t>(v) * 3 : nullptr;
    for (int k = 0; k < 3; ++k) {
      if (n) b[k] += w * n[k];
      a[k] += w * p[k];
    }
    total += w;
  }
#endif
  QTV_NormalizeApprox(b);
  if (total > kEps)
    for (int k = 0; k < 3; ++k) a[k] *= 1.0f / total;
  std::copy(a, a + 3, strokeVectorA);
  std::copy(b, b + 3, strokeVectorB);
}
