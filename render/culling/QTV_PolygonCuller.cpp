#include "culling/QTV_PolygonCuller.h"

#include <cmath>

#include "culling/QTV_CornerFacingWeight.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

namespace {

constexpr uint8_t kUndecided = 255;

QTV_Viewport* CurrentViewport() { return QTV_ViewportManagerInterface::Get().GetCurrentViewport(); }

bool InView(const float p[3]) {
  return p[0] >= -1.0f && p[0] <= 1.0f && p[1] >= -1.0f && p[1] <= 1.0f && p[2] >= -1.0f && p[2] <= 1.0f;
}

}  // namespace

QTV_PolygonCuller::QTV_PolygonCuller() {
  for (int i = 0; i < 16; ++i) viewProjection_[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

QTV_PolygonCuller::~QTV_PolygonCuller() { Retire(); }

void QTV_PolygonCuller::CollectMeshes() {
  meshes_.clear();
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    if (QTV_Mesh* mesh = object ? object->GetMesh() : nullptr) meshes_.push_back({mesh, false});
  }
}

void QTV_PolygonCuller::ResetStates() {
  for (const Run& run : meshes_) {
    QTV_MeshLookupsContainer& lookups = run.mesh->GetLookupsContainer();
    if (uint8_t* states = lookups.GetViewVisibilityData())
      std::fill(states, states + lookups.GetViewVisibilityCount(), kUndecided);
  }
}

void QTV_PolygonCuller::Start(int32_t method) {
  method_ = method;
  BeforeStart();  // a run still going is stopped and waited for
  viewport_ = CurrentViewport();
  resultValid_ = true;
  float rotation[16];
  for (int i = 0; i < 16; ++i) viewProjection_[i] = rotation[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  QTV_ViewportManagerInterface::Get().GetBrushTileView(viewport_, viewProjection_, rotation);
  // Toward the viewer: the view's z axis in scene space (row 2 of the rotation).
  viewDirection_[0] = rotation[2];
  viewDirection_[1] = rotation[6];
  viewDirection_[2] = rotation[10];
  CollectMeshes();
  {
    std::unique_lock<std::shared_mutex> grid(gridLock_);
    grid_.Release();  // the sets keep their storage for the next build
  }
  if (method == QTV_CULL_BACKFACE) {
    ResetStates();
    SetGridReady();
    StartThread(&ThreadFuncForBackface, "ThreadFuncForBackface");
    return;
  }
  {
    std::lock_guard<std::mutex> ready(readyLock_);
    gridReady_ = false;  // lowered before the worker exists, so that no reader sees a grid in the making
  }
  PreparePolygonsForCulling();
  StartThread(&ThreadFuncForPerVertex, "ThreadFuncForPerVertex");
  if (!IsStarted() && !IsRunning()) SetGridReady();  // no thread: nobody may wait for it
}

void QTV_PolygonCuller::PreparePolygonsForCulling() {
  if (!CurrentViewport()) return;
  int64_t polygons = 0;
  for (const Run& run : meshes_) polygons += run.mesh->GetPolygonCount();
  ResetStates();
  std::unique_lock<std::shared_mutex> grid(gridLock_);
  grid_.Initialize(QTV_CullingGrid::GetSizeFor(polygons));
}

void QTV_PolygonCuller::ClearResult() {
  resultValid_ = false;
  if (IsRunning()) return;  // the worker ends its build itself; its grid goes at the next Start
  std::unique_lock<std::shared_mutex> grid(gridLock_);
  grid_.Release();
}

bool QTV_PolygonCuller::IsValidForCurrentViewport() {
  return !IsStopRequested() && resultValid_ && viewport_ == CurrentViewport();
}

void QTV_PolygonCuller::SetGridReady() {
  {
    std::lock_guard<std::mutex> ready(readyLock_);
    gridReady_ = true;
  }
  readyChanged_.notify_all();
}

void QTV_PolygonCuller::WaitForGrid() {
  std::unique_lock<std::mutex> ready(readyLock_);
  readyChanged_.wait(ready, [this] { return gridReady_; });
}

bool QTV_PolygonCuller::ShouldAbortGrid() {
  if (IsStopRequested()) return true;
  if (!resultValid_ || viewport_ != CurrentViewport()) {
    QTV_Workhorse::RequestStop(false);
    return true;
  }
  return false;
}

void QTV_PolygonCuller::BuildGrid() {
  std::unique_lock<std::shared_mutex> grid(gridLock_);
  // The sets keep their storage from one build to the next: a view change
  // fills them again at about the same sizes.
  sets_.resize(meshes_.size());
  for (size_t m = 0; m < meshes_.size(); ++m) {
    QTV_Mesh& mesh = *meshes_[m].mesh;
    QTV_CullingPolygons& set = sets_[m];
    set.meshID = mesh.GetID();
    const int32_t vertices = mesh.GetVertexCount(), polygons = mesh.GetPolygonCount();
    set.view.resize(3 * static_cast<size_t>(vertices));
    for (int32_t v = 0; v < vertices; ++v) mesh.GetVertexInView(v, &set.view[3 * static_cast<size_t>(v)], viewProjection_);
    set.cornerStart.assign(1, 0);
    set.corners.clear();
    set.candidates.clear();
    for (int32_t p = 0; p < polygons; ++p) {
      const int32_t count = mesh.GetPolygonCornerCount(p);
      bool outside = count > 0;  // wholly beyond 1.01 on one side in x or y
      float lo[2] = {0, 0}, hi[2] = {0, 0};
      for (int32_t c = 0; c < count; ++c) {
        const int32_t v = mesh.GetPolygonCornerVertex(p, c);
        set.corners.push_back(v);
        const float* q = set.GetPosition(v);
        for (int axis = 0; axis < 2; ++axis) {
          if (c == 0 || q[axis] < lo[axis]) lo[axis] = q[axis];
          if (c == 0 || q[axis] > hi[axis]) hi[axis] = q[axis];
        }
      }
      set.cornerStart.push_back(static_cast<int32_t>(set.corners.size()));
      if (count > 0) outside = lo[0] > 1.01f || hi[0] < -1.01f || lo[1] > 1.01f || hi[1] < -1.01f;
      if (count >= 3 && !outside) set.candidates.push_back(p);
    }
  }
  grid_.Build(sets_, this);
}

void QTV_PolygonCuller::GetViewDirection(float direction[3]) {
  if (viewport_ && viewport_ == CurrentViewport()) {
    direction[0] = viewDirection_[0], direction[1] = viewDirection_[1], direction[2] = viewDirection_[2];
    return;
  }
  QTV_GetCurrentViewerDirection(direction);
}

bool QTV_PolygonCuller::IsPointOccluded(QTV_CullingMesh& mesh, int32_t vertex, const float position[3]) {
  // Callers hold the visibility-cache lock, which a new worker needs once its
  // grid is built: waiting here for a grid in the making would stop both. The
  // caller waited for the grid before taking that lock; a build that started
  // since holds the grid lock only while it builds, so this read waits at most
  // for the build.
  std::shared_lock<std::shared_mutex> grid(gridLock_);
  return grid_.IsOccluded(mesh.GetMeshID(), vertex, position, false);
}

bool QTV_PolygonCuller::IsBackfacing(QTV_Mesh& mesh, int32_t vertex) const {
  const QTV_BucketTable& rows = mesh.GetVertexPolygons();
  if (vertex >= rows.GetRowCount()) return true;
  const int32_t* row = rows.GetRow(vertex);
  const QTV_VertexMap3D& normals = mesh.GetPolygonNormals();
  for (int32_t i = 0; i < row[0]; ++i) {
    const float* n = normals[row[1 + i]];
    if (n[0] * viewDirection_[0] + n[1] * viewDirection_[1] + n[2] * viewDirection_[2] > 0.0f) return false;
  }
  return true;  // no polygon faces the viewer, or none at all
}

void QTV_PolygonCuller::DecideVertices(bool backface) {
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  for (size_t m = 0; m < meshes_.size(); ++m) {
    if (IsStopRequested()) return;
    QTV_Mesh& mesh = *meshes_[m].mesh;
    const bool symmetric = symmetry.IsSymmetryActiveFor(&mesh);
    QTV_MeshLookupsContainer& lookups = mesh.GetLookupsContainer();
    QTV_MeshSymmetryContainer& partners = mesh.GetSymmetryContainer();
    const int32_t vertices = mesh.GetVertexCount();
    if (lookups.GetViewVisibilityCount() != vertices) continue;
    uint8_t* states = lookups.GetViewVisibilityData();
    const uint32_t meshID = mesh.GetID();
    float p[3];
    for (int32_t v = 0; v < vertices; ++v) {
      if (backface || m >= sets_.size())
        mesh.GetVertexInView(v, p, viewProjection_);
      else
        p[0] = sets_[m].view[3 * size_t(v)], p[1] = sets_[m].view[3 * size_t(v) + 1], p[2] = sets_[m].view[3 * size_t(v) + 2];
      if (!InView(p)) continue;
      std::lock_guard<std::recursive_mutex> result(resultLock_);
      if (ShouldStop()) return;
      if (states[v] != kUndecided) continue;
      if (symmetric && partners.GetPartnerVertex(v) != v) continue;
      const bool hidden = backface ? IsBackfacing(mesh, v) : grid_.IsOccluded(meshID, v, p, true);
      states[v] = hidden ? 0 : 1;
      if (symmetric) {
        const int32_t reverse = partners.GetReversePartnerVertex(v);
        if (reverse != v && reverse >= 0 && reverse < vertices) states[reverse] = states[v];
      }
    }
  }
}

int QTV_PolygonCuller::ThreadFuncForBackface(void* culler) {
  auto* self = static_cast<QTV_PolygonCuller*>(static_cast<QTV_Workhorse*>(culler));
  self->DecideVertices(true);
  self->OnFinished();
  self->MarkFinished();
  return 0;
}

int QTV_PolygonCuller::ThreadFuncForPerVertex(void* culler) {
  auto* self = static_cast<QTV_PolygonCuller*>(static_cast<QTV_Workhorse*>(culler));
  self->BuildGrid();
  self->SetGridReady();
  {
    std::shared_lock<std::shared_mutex> grid(self->gridLock_);
    self->DecideVertices(false);
  }
  self->OnFinished();
  self->MarkFinished();
  return 0;
}
