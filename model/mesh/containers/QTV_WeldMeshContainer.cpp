/*
 * Merges nearby vertices, either by pointing their map entries at a representative or by rewriting
 * polygon corners, and can undo or suspend the mapped form. A weld sorts the base positions,
 * redirects close vertices, flattens the map and then has the mesh rebuild itself. Unwelding first
 * copies flags, morph deltas and selection weights to the merged vertices, because that copy needs
 * the entries it is about to reset. Suspending saves the whole map before it unwelds, and the
 * outermost resume puts it back if the vertex count still matches. An empty map array stands for
 * the identity throughout.
 */
#include "mesh/containers/QTV_WeldMeshContainer.h"

#include <cstring>

#include "managers/QTV_ObjectManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshFlagsContainer.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"
#include "morphs/QTV_Morph.h"
#include "base/QTV_PointSorter.h"
#include "base/QTV_Trace.h"
#include "mesh/containers/QTV_MeshHotSelectionContainer.h"

namespace {

constexpr float kSelectedWeight = 1.1920929e-7f;  // 2^-23

// Every stored selection of the mesh takes the weld. A selection that does
// not hold one weight per vertex is left as it is (it is resized to the mesh
// at the next rebuild), rather than stopping the program in the middle of an
// export.
void ApplyWeldToStoredSelections(QTV_MeshHotSelectionContainer* hot, int32_t vertices) {
  QTV_RootClassQueue<QTV_StoredSelection*> queue = hot->GetSelectionQueue();
  for (; !queue.empty(); queue.pop_front()) {
    QTV_StoredSelection* selection = queue;
    // The size is read inside the Begin/End pair, and End also runs for a selection that is
    // skipped.
    hot->BeginUsingSelection(selection);
    if (selection->GetVCount() == vertices) hot->ApplyWeldToSelection(selection);
    hot->EndUsingSelection(selection);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Map

void QTV_WeldMeshContainer::OnSetVertexCount(int32_t, int32_t newCount) {
  const int32_t n = newCount < 0 ? 0 : newCount;
  mapCount_ = n;
  if (weldMap_.empty()) return;
  const int32_t kept = static_cast<int32_t>(weldMap_.size()) < n ? static_cast<int32_t>(weldMap_.size()) : n;
  // For example, {0, 3, 2, 3} cut to three vertices leaves {0, 3, 2}; entry 1 names the removed
  // vertex 3 and becomes 1, and the array, now the identity, is dropped.
  weldMap_.resize(static_cast<size_t>(n));
  // The resize fills new entries with 0, which would weld every new vertex to vertex 0.
  for (int32_t i = kept; i < n; ++i) weldMap_[i] = i;
  // An entry naming a removed vertex (or nothing of the mesh) would reach
  // the corner queries: it names its own vertex again.
  for (int32_t i = 0; i < kept; ++i)
    if (static_cast<uint32_t>(weldMap_[i]) >= static_cast<uint32_t>(n)) weldMap_[i] = i;
  DropIdentityMapArray();
}

void QTV_WeldMeshContainer::MakeMapArray() {
  if (!weldMap_.empty() || mapCount_ == 0) return;
  weldMap_.resize(static_cast<size_t>(mapCount_));
  for (int32_t i = 0; i < mapCount_; ++i) weldMap_[i] = i;
}

void QTV_WeldMeshContainer::SetWelded(bool welded) {
  if (welded != welded_) MakeAwaitedNeighbourRows();
  welded_ = welded;
}

void QTV_WeldMeshContainer::MakeAwaitedNeighbourRows() const {
  const QTV_Mesh* mesh = GetMesh();
  // The call is made for its effect of building the rows; the result is not used.
  if (mesh && mesh->AwaitsVertexNeighbors()) mesh->GetVertexNeighbors();
}

void QTV_WeldMeshContainer::DropIdentityMapArray() {
  const int32_t n = static_cast<int32_t>(weldMap_.size());
  for (int32_t i = 0; i < n; ++i)
    if (weldMap_[i] != i) return;
  // Swapping with a temporary gives the memory back, which clear() need not do.
  std::vector<int32_t>().swap(weldMap_);
}

void QTV_WeldMeshContainer::SetWeldRepresentative(int32_t vertex, int32_t representative) {
  const uint32_t n = static_cast<uint32_t>(mapCount_);
  // The unsigned casts let one comparison refuse negative indices too: -1 becomes 4294967295.
  if (static_cast<uint32_t>(vertex) >= n || static_cast<uint32_t>(representative) >= n) return;
  if (weldMap_.empty() && representative == vertex) return;
  // This has to come before the entry changes, since the rows must be built from the old corner
  // answers. Storing the value already there does not trigger it.
  if (welded_ && GetWeldRepresentative(vertex) != representative) MakeAwaitedNeighbourRows();
  MakeMapArray();
  weldMap_[vertex] = representative;
}

std::vector<uint8_t> QTV_WeldMeshContainer::SelectionRule(bool& ruleOn) const {
  ruleOn = false;
  std::vector<uint8_t> selected;
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return selected;
  QTV_MeshHotSelectionContainer* hot = mesh;
  const int32_t n = static_cast<QTV_MeshRoot*>(mesh)->GetVertexCount();
  const int32_t count = hot->GetSelectedVertexCount();
  // With 100 vertices, 0 or 100 selected leave the rule off and 30 turn it on. While it is off the
  // returned vector is empty, so callers test ruleOn before they index it.
  if (count < 1 || count >= n) return selected;
  ruleOn = true;
  selected.assign(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) selected[i] = hot->GetVertexSelection(i) >= kSelectedWeight ? 1 : 0;
  return selected;
}

// ---------------------------------------------------------------------------
// Weld and unweld

void QTV_WeldMeshContainer::Weld(float toleranceFactor, bool permanent) {
  WeldVertices(toleranceFactor, permanent, true);
}

void QTV_WeldMeshContainer::WeldAllVertices(float toleranceFactor) { WeldVertices(toleranceFactor, false, false); }

void QTV_WeldMeshContainer::WeldVertices(float toleranceFactor, bool permanent, bool selectionRule) {
  QTV_TRACE("QTV_WeldMeshContainer::Weld", 1);
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_MeshRoot& root = *mesh;
  const int32_t n = root.GetVertexCount();
  // The map is indexed by mesh vertex below, so its length is first brought to the mesh's count.
  if (mapCount_ != n) OnSetVertexCount(mapCount_, n);
  if (!permanent) MakeMapArray();

  bool ruleOn = false;
  std::vector<uint8_t> selected;
  if (selectionRule) selected = SelectionRule(ruleOn);

  // Rows through the weld-aware corner query: while welded, a merged vertex has none.
  root.BuildVertexPolygons();
  const QTV_BucketTable& rows = root.GetVertexPolygons();

  // The box of the base positions and the tolerance from its largest extent.
  const float* positions = root.GetBasePositions().GetData();
  float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t v = 0; v < n; ++v) {
    const float* p = positions + 3 * static_cast<int64_t>(v);
    for (int k = 0; k < 3; ++k) {
      if (v == 0 || p[k] < lo[k]) lo[k] = p[k];
      if (v == 0 || p[k] > hi[k]) hi[k] = p[k];
    }
  }
  float extent = hi[0] - lo[0];
  if (hi[1] - lo[1] > extent) extent = hi[1] - lo[1];
  if (hi[2] - lo[2] > extent) extent = hi[2] - lo[2];
  // The tolerance scales with the mesh: a factor of 0.0001 on a largest extent of 200 gives 0.02.
  const float tolerance = toleranceFactor * extent;

  QTV_PointSorter sorter(n, lo, tolerance, 3.0f);
  for (int32_t v = 0; v < n; ++v) sorter.SetPoint(v, positions + 3 * static_cast<int64_t>(v));
  sorter.Sort();

  std::vector<uint8_t> merged(static_cast<size_t>(n), 0);
  for (int32_t position = 0; position < n; ++position) {
    const int32_t c = sorter.GetIndex(position);
    // A vertex merged earlier in this pass may not absorb others, which would start a new chain.
    // Under the selection rule only the absorbing vertex is tested; the absorbed one may be
    // unselected.
    if (c < 0 || merged[c] || (ruleOn && !selected[c])) continue;
    // The scan relies on the sort: it stops at the first point whose key is too far off, and
    // AreClose then decides on each remaining candidate.
    for (int32_t i = position + 1; i < n && sorter.KeysClose(position, i); ++i) {
      if (!sorter.AreClose(position, i)) continue;
      const int32_t p = sorter.GetIndex(i);
      if (p < 0 || p == c || p >= rows.GetRowCount()) continue;
      const int32_t* row = rows.GetRow(p);
      int32_t redirected = 0;
      // Element 0 of a row is its length, so {2, 7, 9} lists polygons 7 and 9.
      for (int32_t k = 1; k <= row[0]; ++k) {
        const int32_t polygon = row[k];
        const int32_t corners = mesh->GetPolygonCornerCount(polygon);
        // A polygon that already has the representative as a corner keeps
        // its corners: no polygon may get two corners on one vertex.
        bool hasRepresentative = false;
        for (int32_t corner = 0; corner < corners && !hasRepresentative; ++corner)
          hasRepresentative = mesh->GetPolygonCornerVertex(polygon, corner) == c;
        if (hasRepresentative) continue;
        for (int32_t corner = 0; corner < corners; ++corner) {
          if (mesh->GetPolygonCornerVertex(polygon, corner) != p) continue;
          // In a mesh already welded, a corner stored as 8 whose entry is 5 answers 5. When 5 now
          // merges into 2, stored is 8, and entries 5 and 8 both become 2.
          const int32_t stored = mesh->GetPolygonCornerVertexUnwelded(polygon, corner);
          if (permanent) {
            mesh->SetPolygonCornerVertex(polygon, corner, c);
          } else {
            weldMap_[p] = c;
            // A corner that reached p through an earlier weld follows too,
            // so that no entry names a merged vertex.
            if (static_cast<uint32_t>(stored) < static_cast<uint32_t>(n) && stored != c) weldMap_[stored] = c;
          }
          ++redirected;
        }
      }
      // Only a vertex with a redirected corner counts as merged. One without polygons, or whose
      // polygons all contain c already, stays free to absorb others later.
      if (redirected > 0) merged[p] = 1;
    }
  }

  if (!permanent) {
    // Entries name representatives directly: a chain left by earlier welds
    // is followed to its end.
    for (int32_t v = 0; v < n; ++v) {
      int32_t r = weldMap_[v];
      // Entries 9 to 5 and 5 to 2 end as 9 to 2. The step limit ends the walk on a cycle such as 3
      // to 4 and 4 to 3, which SetWeldRepresentative would accept.
      for (int32_t steps = 0; steps < n && weldMap_[r] != r; ++steps) r = weldMap_[r];
      weldMap_[v] = r;
    }
    // The mesh counts as welded even if no pair merged; the array is then dropped and every vertex
    // answers itself. Flag and map are final before the rebuild, which reads corners through them.
    welded_ = true;
    DropIdentityMapArray();
    mesh->AfterRawBuild();
    return;
  }
  welded_ = false;
  if (!weldMap_.empty()) {
    for (int32_t v = 0; v < n; ++v)
      if (!ruleOn || selected[v]) weldMap_[v] = v;
    DropIdentityMapArray();
  }
  mesh->ClearFixedAssetMark();
}

void QTV_WeldMeshContainer::UnweldSelected() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  // Runs while the entries still exist, so vertices about to separate already carry their
  // representative's data.
  SyncMergedVertices();
  bool ruleOn = false;
  const std::vector<uint8_t> selected = SelectionRule(ruleOn);
  const int32_t n = static_cast<int32_t>(weldMap_.size());
  bool still = false;
  for (int32_t v = 0; v < n; ++v) {
    if (!ruleOn || (v < static_cast<int32_t>(selected.size()) && selected[v])) weldMap_[v] = v;
    // Tested after the reset, so the mesh stays welded while any entry names another vertex. With
    // {0, 0, 2, 2} and only vertex 1 selected, the map becomes {0, 1, 2, 2} and the weld stays on.
    still = still || weldMap_[v] != v;
  }
  welded_ = still;
  DropIdentityMapArray();
  mesh->AfterRawBuild();
}

// ---------------------------------------------------------------------------
// Merged vertices follow their representatives

void QTV_WeldMeshContainer::SyncMergedVertices() {
  if (!welded_) return;
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  CopyFlagsToMergedVertices();
  QTV_MeshMorphContainer& morphs = *mesh;
  QTV_RootClassQueue<QTV_Morph*> queue = morphs.GetMorphQueue();
  for (; !queue.empty(); queue.pop_front()) morphs.ApplyWeldToMorph(queue);
  ApplyWeldToStoredSelections(mesh, static_cast<QTV_MeshRoot*>(mesh)->GetVertexCount());
}

void QTV_WeldMeshContainer::CopyFlagsToMergedVertices() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_MeshFlagsContainer* flags = mesh;
  // The smaller of both counts bounds the loop, so neither array is read past its end.
  const int32_t n = static_cast<int32_t>(weldMap_.size()) < flags->GetVertexFlagCount()
                        ? static_cast<int32_t>(weldMap_.size())
                        : flags->GetVertexFlagCount();
  for (int32_t v = 0; v < n; ++v) {
    const int32_t r = weldMap_[v];
    // After a weld a representative's own entry names itself, so its flags are not overwritten
    // here and the order of vertices does not matter.
    if (r != v && r >= 0 && r < n) flags->SetVertexFlags(v, flags->GetVertexFlags(r));
  }
}

void QTV_WeldMeshContainer::CopyPositionsToMergedVertices(QTV_VertexMap3D& positions) {
  const int32_t n = static_cast<int32_t>(weldMap_.size());
  // A welded mesh without a map array has n = 0 and returns here too, as it has nothing to copy.
  if (!welded_ || positions.GetCount() == 0 || positions.GetCount() != n || !positions.GetData()) return;
  for (int32_t v = 0; v < n; ++v) {
    const int32_t r = weldMap_[v];
    if (r != v && r >= 0 && r < n) std::memcpy(positions[v], positions[r], 3 * sizeof(float));
  }
}

// ---------------------------------------------------------------------------
// Suspend and resume

void QTV_WeldMeshContainer::RefreshShape() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  if (QTV_ObjectManagerInterface::Get().OnMeshShapeChanged(mesh)) return;
  mesh->ResolveMorphs(false);
  mesh->CalculateNormals(true);
}

// Forgets the saved map without restoring it. Nested suspensions end with it, so later resumes
// answer false.
void QTV_WeldMeshContainer::ReleaseKeptMap() {
  keptCopy_.clear();
  kept_ = false;
  suspendDepth_ = 0;
}

bool QTV_WeldMeshContainer::SuspendWeld() {
  // A suspend inside a suspension (an export that runs another export)
  // keeps the map the outer one saved.
  if (kept_) {
    ++suspendDepth_;
    return true;
  }
  ReleaseKeptMap();
  if (!welded_) return false;
  // Writes the identity out if need be: ResumeWeld refuses an empty copy, and a mesh can be welded
  // without an array.
  MakeMapArray();
  // The copy must precede UnweldSelected, which resets the entries.
  keptCopy_ = weldMap_;
  UnweldSelected();
  RefreshShape();
  // Set last, so an exception in the unweld or refresh records no suspension, and the next suspend
  // clears the leftover copy.
  kept_ = true;
  return true;
}

bool QTV_WeldMeshContainer::ResumeWeld() {
  if (!kept_) return false;
  // For two suspends and two resumes the depth goes 0, 1, 0, and the second resume restores the
  // map.
  if (suspendDepth_ > 0) {
    --suspendDepth_;
    return true;
  }
  QTV_Mesh* mesh = GetMesh();
  // On refusal kept_ stays set, so a later resume checks again and a new suspend only nests;
  // ReleaseKeptMap ends that state.
  if (!mesh || keptCopy_.empty() || static_cast<int32_t>(keptCopy_.size()) != static_cast<QTV_MeshRoot*>(mesh)->GetVertexCount() ||
      keptCopy_.size() != static_cast<size_t>(mapCount_))
    return false;
  welded_ = true;
  weldMap_ = keptCopy_;
  DropIdentityMapArray();
  mesh->AfterRawBuild();
  RefreshShape();
  mesh->CalculateNormals(true);
  ReleaseKeptMap();
  return true;
}
