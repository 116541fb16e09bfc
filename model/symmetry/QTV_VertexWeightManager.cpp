/*
 * Computes and caches one factor per mesh vertex: 0 when the vertex's partner is hidden, otherwise
 * 1 multiplied by the weight map value and the facing fade where those are switched on.
 * PrepareMesh opens a pass by renewing the mesh's marks and cell stamp; the factor queries then
 * compute on demand, store into the current record and mark the vertex. A mark says that the
 * record entry belongs to this pass, while a cell packs factor and stamp together for readers that
 * use GetKnownFactors. Invalidation only clears a flag on the record, so new factors need another
 * preparation before the queries.
 */
#include "symmetry/QTV_VertexWeightManager.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// Kept as a property on each record: PrepareMesh sets it, and invalidation or a changed vertex
// count clears it.
constexpr const char* kValidProperty = "VERTEX_WEIGHT_IS_VALID";
constexpr QTV_MarkChannel kWeightChannel = eCFlag_Channel_User03;

QTV_Manager* CreateVertexWeightManager(QTV_Managers& registry) {
  QTV_VertexWeightManager* manager = new QTV_VertexWeightManager;  // the managed-object allocation: null when memory ran out
  registry.vertexWeightManager = manager;
  return manager;
}

// One comparison rejects both ends: index -1 becomes 4294967295 as unsigned and is never below a
// real count. The count itself must not be negative, since it would turn into a huge limit.
bool InRange(int32_t index, int32_t count) { return static_cast<uint32_t>(index) < static_cast<uint32_t>(count); }

// What the culling manager's vertex query reads of a mesh: partners, the
// lookups container's view-visibility bytes (255, not computed, reads as
// negative), the polygon rows and normals, and positions in the view of the
// viewport that was current at the last preparation.
class MeshCullingView : public QTV_CullingMesh {
 public:
  MeshCullingView(QTV_Mesh& mesh, QTV_Viewport* viewport) : mesh_(mesh), viewport_(viewport) {}

  int32_t GetPartnerVertex(int32_t vertex) override {
    const int32_t partner = mesh_.GetSymmetryContainer().GetPartnerVertex(vertex);
    // A partner outside the mesh falls back to the vertex itself, the same rule that ComputeFactor
    // applies.
    return InRange(partner, mesh_.GetVertexCount()) ? partner : vertex;
  }
  int8_t* GetVisibilityCache() override {
    QTV_MeshLookupsContainer& lookups = mesh_.GetLookupsContainer();
    // The bytes are indexed by vertex, so an array of another length is withheld instead of being
    // read past its end.
    if (lookups.GetViewVisibilityCount() != mesh_.GetVertexCount()) return nullptr;
    return reinterpret_cast<int8_t*>(lookups.GetViewVisibilityData());
  }
  int32_t GetVertexPolygonCount(int32_t vertex) override {
    const QTV_BucketTable& rows = mesh_.GetVertexPolygons();
    return InRange(vertex, rows.GetRowCount()) ? rows.GetRow(vertex)[0] : 0;
  }
  // Entry 0 of a row is the count and the polygons follow it. Nothing is checked here: the vertex
  // must have a row, and index must stay below GetVertexPolygonCount.
  int32_t GetVertexPolygon(int32_t vertex, int32_t index) override { return mesh_.GetVertexPolygons().GetRow(vertex)[1 + index]; }
  int32_t GetPolygonCornerCount(int32_t polygon) override { return mesh_.GetPolygonCornerCount(polygon); }
  uint32_t GetMeshID() override { return mesh_.GetID(); }
  int32_t GetPolygonCorner(int32_t polygon, int32_t index) override { return mesh_.GetPolygonCornerVertex(polygon, index); }
  void GetPolygonNormal(int32_t polygon, float normal[3]) override {
    const float* n = mesh_.GetPolygonNormals()[polygon];
    normal[0] = n[0];
    normal[1] = n[1];
    normal[2] = n[2];
  }
  void GetVertexInView(int32_t vertex, float position[3]) override {
    float viewProjection[16], rotation[16];
    // Without a viewport, or when the viewport manager supplies no view, the displayed position is
    // returned untransformed.
    if (viewport_ && QTV_ViewportManagerInterface::Get().GetBrushTileView(viewport_, viewProjection, rotation)) {
      mesh_.GetVertexInView(vertex, position, viewProjection);
      return;
    }
    const float* p = mesh_.GetDisplayedPositions()[vertex];
    position[0] = p[0];
    position[1] = p[1];
    position[2] = p[2];
  }

 private:
  QTV_Mesh& mesh_;
  QTV_Viewport* viewport_;
};

}  // namespace

QTV_VertexWeightManager::~QTV_VertexWeightManager() { DeleteAllRecords(); }

void QTV_VertexWeightManager::StopBackgroundWork() {
  QTV_VertexWeightManagerInterface::StopBackgroundWork();
  // The records stay allocated; clearing their valid flag makes the next PrepareMesh of each mesh
  // open a new pass.
  InvalidateAll();
}

QTV_VertexMap1D* QTV_VertexWeightManager::FindRecord(QTV_Mesh* mesh) {
  if (!mesh) return nullptr;
  auto it = weightRecords_.find(mesh->GetID());
  return it == weightRecords_.end() ? nullptr : it->second;
}

// Opens a new pass unless the mesh's record is still valid. The viewport is refreshed in either
// case, but the early return leaves the current record as it was, even if that belongs to another
// mesh; PrepareForMesh is the call that also switches it.
void QTV_VertexWeightManager::PrepareMesh(QTV_Mesh* mesh) {
  if (!mesh) return;
  currentViewport_ = QTV_ViewportManagerInterface::Get().GetCurrentViewport();
  if (Validate(mesh)) return;
  const int32_t vertices = mesh->GetVertexCount();
  QTV_VertexMap1D* record = FindRecord(mesh);
  if (!record) {
    record = new QTV_VertexMap1D;  // the managed-object allocation: null when memory ran out
    if (!record) return;
    record->SetCount(vertices, false, true);
    weightRecords_[mesh->GetID()] = record;
  }
  currentRecord_ = record;
  currentMeshID_ = mesh->GetID();
  currentCells_ = &cells_[mesh->GetID()];
  if (record->GetCount() != vertices) record->SetCount(vertices, true, true);
  // A new mark pass makes all stored factors of this mesh stale at once, without clearing the
  // record's floats.
  mesh->NewMarkPass(kWeightChannel);
  NewCellPass(*currentCells_, vertices);
  // The counter is shared by all meshes, so two passes do not get the same number, whichever
  // meshes they belong to.
  passes_[mesh->GetID()] = ++lastPass_;
  // Set last, when record, marks, cells and pass number all describe the new pass.
  record->SetCustomPropertyBool(kValidProperty, true);
}

// Gives a number by which a caller can tell whether factors it took earlier still belong to the
// same pass. The answer is 0 when the mesh's record is missing, not current, invalidated or of the
// wrong length.
uint64_t QTV_VertexWeightManager::GetFactorPass(QTV_Mesh* mesh) {
  QTV_VertexMap1D* record = FindRecord(mesh);
  if (!record || record != currentRecord_ || record->GetCount() != mesh->GetVertexCount() ||
      !record->GetCustomPropertyBool(kValidProperty))
    return 0;
  auto it = passes_.find(mesh->GetID());
  return it == passes_.end() ? 0 : it->second;
}

// Outdates a mesh's cells by changing the stamp instead of rewriting them: a cell stored under
// stamp 7 no longer matches once the stamp is 8. Stamp 0 is kept out of use because untouched
// cells hold 0.
void QTV_VertexWeightManager::NewCellPass(Cells& cells, int32_t vertices) {
  if (++lastStamp_ == 0) {
    // The stamps went round: no cell of any record may keep an old one.
    for (auto& [id, other] : cells_) std::fill(other.cells.begin(), other.cells.end(), 0);
    lastStamp_ = 1;
  }
  // Added cells start at 0 and so count as unknown. Growing may move the array, so pointers from
  // an earlier GetKnownFactors must not be kept across a preparation.
  cells.cells.resize(static_cast<size_t>(vertices), 0);
  cells.stamp = lastStamp_;
}

void QTV_VertexWeightManager::PrepareForMesh(QTV_Mesh* mesh) {
  PrepareMesh(mesh);
  // PrepareMesh returns early for a valid record, so the current record, id and cells are set here
  // for that case.
  if (QTV_VertexMap1D* record = FindRecord(mesh)) {
    currentRecord_ = record;
    currentMeshID_ = mesh->GetID();
    currentCells_ = &cells_[mesh->GetID()];
  }
}

// Hands out the cells directly, without a copy, and only for the current mesh with record, cells
// and mesh of equal length; otherwise the result is empty. A cell counts only if it carries the
// returned stamp.
QTV_KnownVertexFactors QTV_VertexWeightManager::GetKnownFactors(QTV_Mesh* mesh) {
  QTV_VertexMap1D* record = FindRecord(mesh);
  if (!record || record != currentRecord_ || !currentCells_ || currentMeshID_ != mesh->GetID()) return {};
  const int32_t count = record->GetCount();
  if (count != mesh->GetVertexCount() || currentCells_->cells.size() != static_cast<size_t>(count)) return {};
  return {currentCells_->cells.data(), count, currentCells_->stamp};
}

// For a mesh other than the current one the cell becomes 0, a stamp never in use, so its factor
// cannot be taken for one of the current mesh.
uint64_t QTV_VertexWeightManager::CellFor(const QTV_Mesh* mesh, float factor) const {
  return currentCells_ && mesh->GetID() == currentMeshID_ ? QTV_KnownVertexFactors::Cell(currentCells_->stamp, factor)
                                                           : 0;
}

float QTV_VertexWeightManager::GetVertexFactor(QTV_Mesh* mesh, int32_t vertex) {
  if (!mesh || !InRange(vertex, mesh->GetVertexCount())) return 0.0f;
  QTV_VertexMap1D* record = currentRecord_;
  // Only a vertex that the prepared record and the pass's marks cover is cached.
  if (!record || !InRange(vertex, record->GetCount())) return ComputeFactor(mesh, vertex);
  // Another mesh's factor is cached only where that mesh's marks of a pass
  // reach: a mesh never prepared has none.
  if (mesh->GetID() != currentMeshID_ && !InRange(vertex, mesh->GetVertexMarkCount(kWeightChannel)))
    return ComputeFactor(mesh, vertex);
  float& entry = record->GetData()[vertex];
  // The mark is tested before the entry is read, because an unmarked entry may still hold a value
  // from an earlier pass.
  if (mesh->IsVertexMarked(kWeightChannel, vertex)) return std::atomic_ref<float>(entry).load(std::memory_order_acquire);
  // Two workers may compute the same vertex at once; both store the same value atomically.
  std::atomic_ref<float>(entry).store(ComputeFactor(mesh, vertex), std::memory_order_release);
  // Marking must follow the store: with the order reversed, another worker could see the mark and
  // read the old entry.
  mesh->MarkVertex(kWeightChannel, vertex);
  const float factor = std::atomic_ref<float>(entry).load(std::memory_order_acquire);
  // Stamp and factor share one 64-bit value, so a concurrent reader gets both from the same write
  // and relaxed order is enough.
  if (currentCells_ && InRange(vertex, static_cast<int32_t>(currentCells_->cells.size())))
    std::atomic_ref<uint64_t>(currentCells_->cells[static_cast<size_t>(vertex)])
        .store(CellFor(mesh, factor), std::memory_order_relaxed);
  return factor;
}

// The batch form of GetVertexFactor. Marks are fetched in one call before the work and set in one
// call after it, so the parallel part only computes, loads and stores.
void QTV_VertexWeightManager::GetVertexFactors(QTV_Mesh* mesh, const int32_t* vertices, int32_t count,
                                               float* factors) {
  if (count <= 0) return;
  // A null mesh gives 0 vertices, so each entry is classed as outside, the answers are all 0 and
  // the mesh is not touched.
  const int32_t meshVertices = mesh ? mesh->GetVertexCount() : 0;
  QTV_VertexMap1D* record = currentRecord_;
  int32_t recorded = record ? record->GetCount() : 0;
  // As GetVertexFactor: another mesh's factors are cached only where its marks reach.
  if (record && mesh && mesh->GetID() != currentMeshID_)
    recorded = std::min(recorded, mesh->GetVertexMarkCount(kWeightChannel));
  // How each factor is had: 0 the vertex is outside the mesh, 1 computed
  // (outside the prepared record), 2 read from the record (marked in this
  // pass), 3 computed and stored in the record.
  std::vector<uint8_t> how(static_cast<size_t>(count), 0);
  // The cached vertices: those of the mesh inside the prepared record.
  std::vector<int32_t> cached;
  std::vector<int32_t> at;  // their places in `vertices`
  cached.reserve(static_cast<size_t>(count));
  at.reserve(static_cast<size_t>(count));
  int32_t computedCount = 0;
  // With 100 mesh vertices, 80 of them recorded, the list 5, 90, 120, 7 with only 7 marked gets
  // the classes 3, 1, 0, 2 and a computedCount of 2.
  for (int32_t i = 0; i < count; ++i) {
    if (!InRange(vertices[i], meshVertices)) continue;
    if (!InRange(vertices[i], recorded)) {
      how[i] = 1;
      ++computedCount;
      continue;
    }
    cached.push_back(vertices[i]);
    at.push_back(i);
  }
  std::vector<uint8_t> marked(cached.size(), 0);
  if (!cached.empty()) mesh->GetVertexMarks(kWeightChannel, cached.data(), static_cast<int32_t>(cached.size()), marked.data());
  for (size_t j = 0; j < cached.size(); ++j) {
    how[at[j]] = marked[j] ? 2 : 3;
    if (!marked[j]) ++computedCount;
  }
  // Null only without a record; recorded is then 0, so no vertex reaches the two cases that use
  // entries.
  float* entries = record ? record->GetData() : nullptr;
  uint64_t* cells = currentCells_ ? currentCells_->cells.data() : nullptr;
  const int32_t cellCount = currentCells_ ? static_cast<int32_t>(currentCells_->cells.size()) : 0;
  // Answers the places first to end - 1. Each place writes only its own factors[i], so separate
  // ranges can run at the same time.
  auto answer = [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
      const int32_t v = vertices[i];
      switch (how[i]) {
        case 0:
          factors[i] = 0.0f;
          break;
        case 1:
          factors[i] = ComputeFactor(mesh, v);
          break;
        case 2:
          factors[i] = std::atomic_ref<float>(entries[v]).load(std::memory_order_acquire);
          break;
        default:
          // A vertex listed twice is computed twice; both store the same value.
          factors[i] = ComputeFactor(mesh, v);
          std::atomic_ref<float>(entries[v]).store(factors[i], std::memory_order_release);
          if (InRange(v, cellCount))
            std::atomic_ref<uint64_t>(cells[v]).store(CellFor(mesh, factors[i]), std::memory_order_relaxed);
          break;
      }
    }
  };
  // Factors that are only read out are read here: starting the pool would
  // cost more than the reads.
  if (computedCount == 0)
    answer(0, count);
  else
    QTV_ThreadCrunchDealt(count, 512, "VertexFactors", answer);
  // Marks come after the answers because a mark promises a stored factor. Vertices of class 1 are
  // left out: they have no entry in the record.
  std::vector<int32_t> computed;
  for (size_t j = 0; j < cached.size(); ++j)
    if (!marked[j]) computed.push_back(cached[j]);
  if (!computed.empty()) mesh->MarkVertices(kWeightChannel, computed.data(), static_cast<int32_t>(computed.size()), 1);
}

// Visibility, weight and normal are all read at the partner, not at the vertex itself, so a change
// of partners or symmetry mode outdates the cached factors.
float QTV_VertexWeightManager::ComputeFactor(QTV_Mesh* mesh, int32_t vertex) {
  int32_t partner = mesh->GetSymmetryContainer().GetPartnerVertex(vertex);
  if (!InRange(partner, mesh->GetVertexCount())) partner = vertex;
  QTV_CullingManager& culling = QTV_CullingManager::Get();
  MeshCullingView view(*mesh, currentViewport_);
  // Tested first, so a hidden partner gives 0 without any weight or fade being looked up.
  if (culling.IsVertexHidden(view, partner)) return 0.0f;
  float factor = 1.0f;
  if (useWeightMap) {
    const QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
    // A partner beyond the end of the weight array counts as weight 0, not as unweighted.
    factor = InRange(partner, selection.GetVertexWeights().GetCount()) ? selection.GetVertexSelection(partner) : 0.0f;
  }
  if (useFacingFade) {
    float direction[3] = {0.0f, 0.0f, 1.0f};
    if (QTV_PolygonCullerInterface* culler = culling.GetPolygonCuller()) culler->GetViewDirection(direction);
    const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
    // Without a normal the view direction stands in for it, so the fade is computed as for a
    // vertex whose normal equals that direction.
    const float* normal = InRange(partner, normals.GetCount()) ? normals[partner] : direction;
    // The two influences multiply: a weight of 0.5 with a fade of 0.5 gives 0.25.
    factor *= QTV_FadeByAngleManager::Get().ComputeFadeFactor(direction, normal);
  }
  return factor;
}

// Marks and entries stay in place, and GetVertexFactor does not look at the flag, so cached
// factors are still returned until PrepareMesh opens a new pass.
void QTV_VertexWeightManager::Invalidate(QTV_Mesh* mesh) {
  if (QTV_VertexMap1D* record = FindRecord(mesh)) record->SetCustomPropertyBool(kValidProperty, false);
}

bool QTV_VertexWeightManager::Validate(QTV_Mesh* mesh) {
  QTV_VertexMap1D* record = FindRecord(mesh);
  if (!record) return false;
  // A record of another length cannot describe the mesh any more, so a changed vertex count
  // invalidates it without an explicit call.
  if (record->GetCount() != mesh->GetVertexCount()) record->SetCustomPropertyBool(kValidProperty, false);
  return record->GetCustomPropertyBool(kValidProperty);
}

void QTV_VertexWeightManager::InvalidateAll() {
  // Every record, so that meshes outside the scene (imports, tools) start a new pass too.
  for (auto& [id, record] : weightRecords_) record->SetCustomPropertyBool(kValidProperty, false);
}

void QTV_VertexWeightManager::DeleteAllRecords() {
  for (auto& [id, record] : weightRecords_) delete record;
  weightRecords_.clear();
  passes_.clear();
  // The current pointers refer to what is deleted here and must be reset with it; until the next
  // preparation the queries compute without caching. The pass counter is not reset, so old pass
  // numbers do not return.
  currentRecord_ = nullptr;
  cells_.clear();
  currentCells_ = nullptr;
  currentMeshID_ = 0;
}

void QTV_RegisterVertexWeightManager() {
  QTV_Managers::SetFactory(QTV_Managers::eVertexWeight, &CreateVertexWeightManager);
}
