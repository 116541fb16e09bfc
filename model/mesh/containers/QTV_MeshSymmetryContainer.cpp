/*
 * Stores mirror partners as offsets, hands out the tables a mode selects, and mirrors points and
 * per-vertex data across the symmetry plane. A count change drops the lookups for that element
 * kind, resizes its two tables and tells the symmetry manager that the partners are stale, so a
 * mode has to be set again before lookups use a table. Folding depends only on the mode number,
 * the axis, the offset and the transform, not on the tables. Making data symmetric does read a
 * table, chosen by its own direction argument and not by the mode, after asking the manager to
 * calculate the partners.
 */
#include "mesh/containers/QTV_MeshSymmetryContainer.h"

#include <cmath>
#include <cstring>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "mesh/containers/QTV_MeshHotSelectionContainer.h"

namespace {

// Sits just under 0.05, so a weight of 0.05 that rounding has lowered slightly still passes.
constexpr float kWeightThreshold = 0.0499f;

// Column-major 4x4 matrix times a point, with the translation in 12-14 and the bottom row ignored.
// The input is copied first, so out may be the same array as p.
void Carry(const float* m, const float* p, float* out) {
  const float x = p[0], y = p[1], z = p[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

}  // namespace

// Only the four tables own memory; the current and reverse pointers refer to these members and
// need no release.
QTV_MeshSymmetryContainer::~QTV_MeshSymmetryContainer() {
  for (PartnerTable* table : {&firstVertices_, &secondVertices_, &firstPolygons_, &secondPolygons_})
    QTV_Free(table->offsets);
}

// Entries are relative to their own index, so copying them to the same index keeps every partner,
// and a zeroed new entry names itself without being written. A negative count is taken as 0.
void QTV_MeshSymmetryContainer::ResizeTable(PartnerTable& table, int32_t count, bool dropOutside) {
  if (count < 0) count = 0;
  if (count != table.count) {
    uint32_t* block = nullptr;
    if (count > 0) {
      block = static_cast<uint32_t*>(QTV_Calloc(static_cast<uint64_t>(count) * sizeof(uint32_t)));
      // Raised before the old block is freed or the count changed, so a failed allocation leaves
      // the table as it was.
      if (!block) QTV_ThrowError("Cannot allocate a symmetry table of %d entries", count);
    }
    // The kept entries, in stretches on the worker threads; a stretch of
    // zero offsets (entries naming themselves) is left to the zeroed block,
    // so that its pages stay uncommitted.
    const int32_t kept = count < table.count ? count : table.count;
    const uint32_t* from = table.offsets;
    constexpr int32_t kStretch = 1024;
    // Rounds up: 2500 kept entries give 3 stretches, the last one covering 2048 to 2499. With
    // nothing kept there are 0 stretches and the old block is not read.
    const int32_t stretches = (kept + kStretch - 1) / kStretch;
    QTV_MeshParallelFor(stretches, "ResizeSymmetryTable", [block, from, kept](int32_t first, int32_t end) {
      for (int32_t s = first; s < end; ++s) {
        const int32_t lo = s * kStretch;
        const int32_t hi = lo + kStretch < kept ? lo + kStretch : kept;
        bool any = false;
        // The scan stops at the first non-zero offset; the whole stretch is then copied, zeros
        // included.
        for (int32_t i = lo; i < hi && !any; ++i) any = from[i] != 0;
        if (any) std::memcpy(block + lo, from + lo, static_cast<size_t>(hi - lo) * sizeof(uint32_t));
      }
    });
    QTV_Free(table.offsets);
    table.offsets = block;
    table.count = count;
  }
  if (!dropOutside) return;
  // Kept entries that name an element past the new count name their own
  // element again, so that no lookup leaves the mesh.
  PartnerTable* t = &table;
  // The unsigned comparison also catches negative partners. With a count of 100, entry 10 naming
  // 150 holds 140 and is reset to 0, and so is an entry naming -1.
  QTV_MeshParallelFor(count, "DropOutsideSymmetryEntries", [t, count](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i)
      if (t->offsets[i] != 0 && static_cast<uint32_t>(t->Get(i)) >= static_cast<uint32_t>(count)) t->offsets[i] = 0;
  });
}

void QTV_MeshSymmetryContainer::OnSetVertexCount(int32_t oldCount, int32_t newCount) {
  // Lookups answer their argument until the symmetry manager sets a mode again.
  currentVertices_ = reverseVertices_ = nullptr;
  // Entries are checked only when the mesh shrinks, because growing cannot push a partner that was
  // in range out of it.
  ResizeTable(firstVertices_, newCount, newCount < oldCount);
  ResizeTable(secondVertices_, newCount, newCount < oldCount);
  // The partners no longer fit the mesh: calculated again at the next request.
  if (newCount != oldCount) QTV_SymmetryManagerInterface::Get().InvalidateSymmetry(GetMesh());
}

// The same steps for polygons; the vertex lookups stay in force.
void QTV_MeshSymmetryContainer::OnSetPolygonCount(int32_t oldCount, int32_t newCount) {
  currentPolygons_ = reversePolygons_ = nullptr;
  ResizeTable(firstPolygons_, newCount, newCount < oldCount);
  ResizeTable(secondPolygons_, newCount, newCount < oldCount);
  if (newCount != oldCount) QTV_SymmetryManagerInterface::Get().InvalidateSymmetry(GetMesh());
}

void QTV_MeshSymmetryContainer::SetSymmetryMode(bool direction, bool off) {
  if (off) {
    mode_ = 0;
    currentVertices_ = reverseVertices_ = nullptr;
    currentPolygons_ = reversePolygons_ = nullptr;
    return;
  }
  mode_ = direction ? 1 : 2;
  // These point at the table members and not at their memory blocks, so replacing a block in a
  // resize does not leave them dangling.
  currentVertices_ = direction ? &secondVertices_ : &firstVertices_;
  reverseVertices_ = direction ? &firstVertices_ : &secondVertices_;
  currentPolygons_ = direction ? &secondPolygons_ : &firstPolygons_;
  reversePolygons_ = direction ? &firstPolygons_ : &secondPolygons_;
}

// Answers false without a mesh.
bool QTV_MeshSymmetryContainer::IsOnSymmetryPlane(int32_t vertex) const {
  const QTV_Mesh* mesh = GetMesh();
  return mesh && mesh->GetFlagsContainer().IsVertexFlagSet(vertex, eVertexFlag_OnSymmetryPlane);
}

// Needs a mesh, and a vertex whose partner lies in it; neither is tested here.
void QTV_MeshSymmetryContainer::GetPartnerVertexInView(int32_t vertex, float out[3], const float* viewMatrix) const {
  GetMesh()->GetVertexInView(GetPartnerVertex(vertex), out, viewMatrix);
}

void QTV_MeshSymmetryContainer::GetMirroredPosition(int32_t vertex, float out[3]) const {
  const float* p = GetMesh()->GetBasePositions()[vertex];
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
  // Goes by the mode number, which outlives a count change, so folding still works while the
  // partner lookups are dropped.
  if (mode_ == 1)
    FoldToPositiveSide(out);
  else if (mode_ == 2)
    FoldToNegativeSide(out);
}

void QTV_MeshSymmetryContainer::FoldToPositiveSide(float point[3]) const { Fold(point, true); }

void QTV_MeshSymmetryContainer::FoldToNegativeSide(float point[3]) const { Fold(point, false); }

void QTV_MeshSymmetryContainer::Fold(float point[3], bool positive) const {
  const QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  // An axis outside 0-2 (a damaged file) folds nothing rather than writing
  // past the point.
  if (symmetryAxis < 0 || symmetryAxis > 2) return;
  const int a = symmetryAxis;
  const float o = symmetryOffset;
  // Reflects only points on the wrong side. With offset 1, a coordinate of -2 lies 3 away: the
  // positive fold gives 4, the negative fold gives -2 again.
  auto fold = [&](float* p) {
    const float distance = std::fabs(p[a] - o);
    p[a] = positive ? o + distance : o - distance;
  };
  const QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
  if (transform.forwardIsIdentity) {
    fold(point);
    return;
  }
  // Fold in the mesh's untransformed space, then carry the point back.
  float local[3];
  // The offset is measured along the untransformed axis, so folding the transformed coordinate
  // directly would use the wrong plane once the object is moved or rotated.
  Carry(transform.inverse, point, local);
  fold(local);
  Carry(transform.forward, local, point);
}

void QTV_MeshSymmetryContainer::MakeSymmetric(float* values, bool direction, bool useWeights) {
  QTV_Mesh* mesh = GetMesh();
  // The hot-selection weights (the call ends before any is asked for without a mesh).
  MakeSymmetricWith(values, direction, useWeights,
                    [mesh](int32_t v) { return mesh->GetHotSelectionContainer().GetVertexSelection(v); });
}

// With useWeights set and null weights, every vertex reads 0, falls below the threshold and stays
// unchanged.
void QTV_MeshSymmetryContainer::MakeSymmetric(float* values, bool direction, bool useWeights, const float* weights) {
  MakeSymmetricWith(values, direction, useWeights, [weights](int32_t v) { return weights ? weights[v] : 0.0f; });
}

void QTV_MeshSymmetryContainer::MakeSymmetricWith(float* values, bool direction, bool useWeights,
                                                  const std::function<float(int32_t)>& weightOf) {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh || !values) return;
  // The partner tables are the symmetry manager's work: calculated before they are read.
  QTV_SymmetryManagerInterface::Get().EnsureSymmetryCalculated(mesh);
  if (symmetryAxis < 0 || symmetryAxis > 2) return;
  const int a = symmetryAxis;
  const PartnerTable& table = direction ? secondVertices_ : firstVertices_;
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int32_t visible = lookups.GetVisibleVertexCount();
  const int32_t vertices = mesh->GetVertexCount();
  // The smaller of the two counts, so that neither the table nor the mesh is read past its end if
  // they differ.
  const uint32_t entries = static_cast<uint32_t>(table.count < vertices ? table.count : vertices);
  for (int32_t i = 0; i < visible; ++i) {
    const int32_t d = lookups.GetVisibleVertex(i);
    if (static_cast<uint32_t>(d) >= entries) continue;
    const uint32_t word = flags.GetVertexFlags(d);
    const bool on = (word & eVertexFlag_OnSymmetryPlane) != 0;
    const int32_t f = table.Get(d);
    // A vertex that is its own partner has nothing to copy, except on the plane, where its axis
    // value must still become 0.
    if ((word & kFlag_HiddenOrLocked) != 0 || (!on && f == d)) continue;
    const float w = useWeights ? weightOf(d) : 0.0f;
    // A partner outside the mesh (-1: none) gives nothing to copy.
    if ((useWeights && w < kWeightThreshold) || static_cast<uint32_t>(f) >= static_cast<uint32_t>(vertices)) continue;
    // Copied out before the target is written, since on the plane partner and target can be the
    // same vertex.
    float v[3] = {values[3 * static_cast<int64_t>(f)], values[3 * static_cast<int64_t>(f) + 1],
                  values[3 * static_cast<int64_t>(f) + 2]};
    // The values are treated as displacements, so the mirror is a plain change of sign and the
    // plane offset plays no part.
    v[a] = on ? 0.0f : -v[a];
    float* target = values + 3 * static_cast<int64_t>(d);
    if (useWeights) {
      // Clamped so that the blend stays between the old and the mirrored value. With weight 0.25
      // and axis x, partner (2, 3, 4) mirrors to (-2, 3, 4), and a target of (0, 1, 0) becomes
      // (-0.5, 1.5, 1).
      const float t = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
      for (int k = 0; k < 3; ++k) target[k] = t * v[k] + (1.0f - t) * target[k];
    } else {
      for (int k = 0; k < 3; ++k) target[k] = v[k];
    }
  }
}
