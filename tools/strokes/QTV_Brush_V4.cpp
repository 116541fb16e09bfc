#include "strokes/QTV_Brush_V4.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/QTV_Math.h"
#include "base/QTV_Trace.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "managers/QTV_ViewportHoverManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "spatial/QTV_OctreeQueries.h"
#include "texts/QTV_UITextTable.h"
#include "threads/QTV_ThreadCruncher.h"

const char* const kBrushV4TouchedProperty = "BRUSH_V4_TOUCHED";

namespace {

constexpr float kWeightThreshold = 1.1920929e-7f;  // FLT_EPSILON

// The record no culling manager owns (a scene without one): the stroke still
// has a record to work on.
QTV_StrokeStencil& FallbackRecord() {
  static QTV_StrokeStencil record;
  return record;
}

bool IsVertexShown(const QTV_MeshFlagsContainer& flags, int32_t vertex) {
  return (flags.GetVertexFlags(vertex) & (eVertexFlag_Hidden | eVertexFlag_Locked)) == 0;
}

bool IsPolygonShown(const QTV_MeshFlagsContainer& flags, int32_t polygon) {
  return (flags.GetPolygonFlags(polygon) & (ePolygonFlag_Hidden | ePolygonFlag_Locked)) == 0;
}

}  // namespace

QTV_Brush_V4::QTV_Brush_V4() {
  SetFlag(kFadeByAngle, true);
  SetFlag(kScreenMirroring, true);
  SetFlag(kSymmetry, true);
}

QTV_StrokeStencil* QTV_Brush_V4::Record() {
  QTV_StrokeStencil* record = QTV_CullingManager::Get().GetStencilProjection();
  return record ? record : &FallbackRecord();
}

// ---------------------------------------------------------------------------
// Answers

int32_t QTV_Brush_V4::EffectiveMethodFor(int32_t m) {
  auto fallback = [this]() -> int32_t { return AllowsBackfaceCulling() ? QTV_CULL_BACKFACE : QTV_CULL_NONE; };
  switch (m) {
    case QTV_CULL_NONE:
    case QTV_CULL_BACKFACE:
      return m;
    case QTV_CULL_SMART:
      if (AllowsSmartCulling()) return m;
      if (AllowsPerVertexCulling()) return QTV_CULL_PER_VERTEX;
      return fallback();
    case QTV_CULL_PER_VERTEX:
    case QTV_CULL_PER_POLYGON:
      if (AllowsPerVertexCulling()) return m;
      if (AllowsSmartCulling()) return QTV_CULL_SMART;
      return fallback();
    case QTV_CULL_PER_PIXEL:
      return AllowsPerPixelCulling() ? m : QTV_CULL_PER_VERTEX;
    default:
      return m;
  }
}

int32_t QTV_Brush_V4::GetHiddenSurfaceRemovalMethod() {
  return EffectiveMethodFor(QTV_CullingManager::Get().GetChosenMethod());
}

bool QTV_Brush_V4::IsOrientedStroke() {
  return QTV_CullingManager::Get().GetEffectiveMethod() == QTV_CULL_SMART && Record()->normalProjectionAllowed;
}

bool QTV_Brush_V4::NeedsFinishedCulling() {
  const int32_t m = QTV_CullingManager::Get().GetEffectiveMethod();
  return m == QTV_CULL_PER_VERTEX || m == QTV_CULL_PER_POLYGON;
}

void QTV_Brush_V4::AddToolParameters() {
  auto text = [](int number) { return QTV_UITextTable::GetText(number); };
  AddSliderParameter(text(110), text(111), SizeValue(), 0.01f, 1.0f)->refreshBrushOutline = true;
  AddSliderParameter(text(112), text(113), StrengthValue(), 0.001f, 1.0f)->refreshBrushOutline = true;
  AddSliderParameter(text(134), text(135), HardnessValue(), 0.0f, 1.0f)->refreshBrushOutline = true;
  AddFloatParameter(text(1804), text(1804), AngleValue(), 0.0f, 360.0f)->refreshBrushOutline = true;
}

bool QTV_Brush_V4::IsHoveringCurrentViewport() {
  return QTV_ViewportManagerInterface::Get().GetCurrentViewport() == strokeViewport_;
}

QTV_String QTV_Brush_V4::GetCursorName() { return QTV_String("BLANK"); }

bool QTV_Brush_V4::IsExtraSoftOn() {
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  return tools && tools->ExtraSoftBrushStrokes;
}

// ---------------------------------------------------------------------------
// The scene

bool QTV_Brush_V4::GetStrokeView(QTV_Viewport* viewport, QTV_StencilViewportView& view) {
  const QTV_ViewportView* current = QTV_GetCurrentViewportView();
  if (!current) return false;
  view = QTV_StencilViewportView();
  view.SetViewMatrix(current->viewMatrix);
  std::memcpy(view.viewDirection, current->viewDirection, sizeof(view.viewDirection));
  std::memcpy(view.viewProjection, current->viewMatrix, sizeof(view.viewProjection));
  if (!InvertMatrix(view.viewProjection, view.inverseViewProjection)) return false;
  QTV_ViewportInfo info;
  if (QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info)) {
    view.width = info.width > 0 ? info.width : 1;
    view.height = info.height > 0 ? info.height : 1;
    view.zoom = info.zoomScale;
  }
  return true;
}

void QTV_Brush_V4::CollectStrokeMeshes(std::vector<QTV_Mesh*>& meshes) {
  meshes.clear();
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (QTV_RootClassQueue<QTV_Mesh*> queue = objects->GetMeshQueue(0); !queue.empty(); queue.pop_front())
    meshes.push_back(queue);
}

bool QTV_Brush_V4::PickSurface(QTV_Viewport* viewport, float x, float y, QTV_Mesh*& mesh, int32_t& polygon,
                               float point[3]) {
  mesh = nullptr;
  polygon = -1;
  if (!QTV_ViewportManagerInterface::Get().PickSurfacePoint(viewport, x, y, &mesh, &polygon) || !mesh) return false;
  if (polygon < 0 || polygon >= mesh->GetPolygonCount()) return false;
  // The point on the polygon: the centre of its corners.
  point[0] = point[1] = point[2] = 0.0f;
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  int32_t used = 0;
  for (int32_t c = 0; c < corners; ++c) {
    const int32_t v = mesh->GetPolygonCornerVertex(polygon, c);
    if (v < 0 || v >= mesh->GetVertexCount()) continue;
    const float* p = mesh->GetDisplayedPositions()[v];
    for (int k = 0; k < 3; ++k) point[k] += p[k];
    ++used;
  }
  if (used > 0)
    for (int k = 0; k < 3; ++k) point[k] /= static_cast<float>(used);
  return true;
}

// ---------------------------------------------------------------------------
// Mouse

bool QTV_Brush_V4::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  strokeViewport_ = viewport;
  if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  if (buttonCode != 0) return true;
  if (newPhase == 1) {
    FinishTouchedMeshes();
    return true;
  }
  if (newPhase != 0) return true;

  QTV_StrokeStencil& record = *Record();
  haveView_ = GetStrokeView(viewport, view_);
  if (haveView_) SetupStencilProjection(record, view_, false, 0.0f, 0.0f);
  QTV_AffectedList::SetVertexCount(0);
  gathered_.clear();

  QTV_VertexWeightManagerInterface& weights = QTV_VertexWeightManagerInterface::Get();
  weights.SetUseWeightMap(false);
  weights.SetUseFacingFade(QTV_FadeByAngleManager::Get().enabled);
  std::vector<QTV_Mesh*> meshes;
  CollectStrokeMeshes(meshes);
  const bool masked = UsesSelectionMask();
  for (QTV_Mesh* mesh : meshes) {
    mesh->SetCustomPropertyBool(kBrushV4TouchedProperty, false);
    if (masked && mesh->GetSelectedVertexCount() > 0) weights.SetUseWeightMap(true);
  }

  SetStencilPick(record, nullptr, -1, nullptr);
  ResetStencilIterationCount(record);
  BeforeFirstIteration();
  currentX = previousX = x;
  currentY = previousY = y;
  PerformIteration();
  return true;
}

bool QTV_Brush_V4::OnMotion(QTV_Viewport* viewport, float x, float y) {
  strokeViewport_ = viewport;
  if (!QTV_Tool::OnMotion(viewport, x, y)) return false;
  currentX = x;
  currentY = y;
  PerformIteration();
  previousX = x;
  previousY = y;
  return true;
}

// ---------------------------------------------------------------------------
// Iterations

void QTV_Brush_V4::SetupRecordForIteration() {
  QTV_StrokeStencil& record = *Record();
  QTV_StencilBrushValues brush;
  brush.hardness = GetEffectiveHardness();
  brush.size = GetEffectiveSize();
  brush.overlayScale = GetOverlayScale();
  brush.strength = GetEffectiveStrength();
  QTV_BrushShapeStencil shape;
  if (QTV_BrushShapeManagerInterface::Get().GetBrushShapeStencil(shape)) {
    brush.shapeImage = shape.shape;
    brush.maskImage = shape.mask;
    brush.imageWidth = shape.width;
    brush.imageHeight = shape.height;
  }
  brush.flipHorizontal = QTV_BrushTileManagerInterface::Get().IsBrushTextureFlippedX();
  brush.flipVertical = QTV_BrushTileManagerInterface::Get().IsBrushTextureFlippedY();
  SetupStencilBrushValues(record, brush, view_);
}

void QTV_Brush_V4::PerformIteration() {
  QTV_LogLevelScope logLevel(2);
  haveView_ = GetStrokeView(strokeViewport_, view_);
  // Without a view of the viewport there is nothing to project the brush with.
  if (!haveView_) return;
  SetupRecordForIteration();
  QTV_CullingManager& culling = QTV_CullingManager::Get();
  const int32_t method = culling.GetEffectiveMethod();
  smartDepth_ = method == QTV_CULL_SMART;
  if (NeedsFinishedCulling()) culling.FinishCullingIfNecessary();
  if (method == QTV_CULL_SMART)
    SmartBranch();
  else
    BoxBranch(method);
  IncrementStencilIterationCount(*Record());
}

namespace {

// The box branch's run of items (see its weighing on the workers below).
constexpr int32_t kBoxRun = 1024;

}  // namespace

void QTV_Brush_V4::BoxBranch(int32_t method) {
  QTV_StrokeStencil& record = *Record();
  const float x = currentX, y = currentY;
  SetupStencilProjection(record, view_, IsOrientedStroke(), x, y);
  const float r = record.size;
  const float k = view_.width > 0 && view_.height > 0
                      ? static_cast<float>(view_.height) / static_cast<float>(view_.width)
                      : 1.0f;
  const float boxMin[3] = {x - r, y - r / k, 0.0f};
  const float boxMax[3] = {x + r, y + r / k, 0.0f};
  const bool facingTest = method == QTV_CULL_BACKFACE || method == QTV_CULL_PER_PIXEL;

  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  QTV_VertexWeightManagerInterface& weights = QTV_VertexWeightManagerInterface::Get();
  std::vector<QTV_Mesh*> meshes;
  CollectStrokeMeshes(meshes);
  for (QTV_Mesh* mesh : meshes) {
    symmetryActive = symmetry.IsSymmetryActiveFor(mesh);
    if (symmetryActive) symmetry.EnsureSymmetryCalculated(mesh);
    weights.PrepareForMesh(mesh);
    QTV_AffectedList::Begin(mesh);
    PrepareMeshForGathering(mesh);

    QTV_OctreeQuery query;
    query.Begin(mesh, &view_);
    query.ExtendBounds(true, false, boxMin, boxMax);
    int32_t first = -1;
    query.GetFirst(first);  // collects the nodes under the box
    const int32_t found = GatherBoxVertices(record, mesh, query.GetCollectedNodes(), facingTest);
    // The runs' entries go straight to the list's storage, in query order
    // (a block copy of each run, which the workers wrote, of those the
    // weighing did not copy there already: when the entries fit the room it
    // had, the storage has not moved); those whose vertex factor the
    // workers did not find cached take it there, in that order; then they
    // join the list in one step (the workers marked them). The factor comes
    // after the threshold: a vertex of factor 0 enters with weight 0.
    QTV_AffectedList::AffectedPoint* out = QTV_AffectedList::ReserveVertices(found);
    const size_t copiedRuns = found <= boxListRoom_ ? static_cast<size_t>(boxCopiedRuns_) : 0;
    int32_t at = 0;
    for (size_t r = 0; r < boxRunCounts_.size(); ++r) {
      const int32_t count = boxRunCounts_[r];
      if (count > 0 && r >= copiedRuns)
        std::memcpy(out + at, boxRunEntries_.data() + static_cast<int64_t>(r) * kBoxRun,
                    sizeof(QTV_AffectedList::AffectedPoint) * static_cast<size_t>(count));
      const int32_t* pending = boxRunPending_.data() + static_cast<int64_t>(r) * kBoxRun;
      for (int32_t p = 0; p < boxRunPendingCounts_[r]; ++p) {
        QTV_AffectedList::AffectedPoint& entry = out[at + pending[p]];
        entry.weight *= weights.GetVertexFactor(mesh, entry.index);
      }
      at += count;
    }
    QTV_AffectedList::CommitMarkedVertices(found);
    PrepareMeshForIterationIteration(mesh);
    DeformMesh(mesh);
    AfterDeformMesh(mesh);
  }
}

namespace {

// The box branch's weighing on the workers: the vertices of the collected
// nodes, in query order, in runs of kBoxRun items that the slots take in
// turn (a slot that starts late, on a busy machine, leaves its share to the
// others); each run keeps its entries apart, and the runs in turn give the
// query order again.
struct BoxJob {
  QTV_Brush_V4* brush;
  QTV_StrokeStencil* record;
  QTV_Mesh* mesh;
  const std::vector<QTV_OctreeMeshContainer::Node*>* nodes;  // those with vertices
  const int32_t* nodeStarts;                                 // item index of each node's first vertex
  bool facingTest;
  QTV_DealtRuns* runs;
  // Run r's entries from r × kBoxRun on, and their count.
  QTV_AffectedList::AffectedPoint* found;
  int32_t* foundCounts;
  // The vertex factors cached before the gathering: an entry whose vertex
  // has one takes it here; the places of the others in their run (from
  // r × kBoxRun on), and their count, are left for the caller.
  QTV_KnownVertexFactors known;
  int32_t* pending;
  int32_t* pendingCounts;
  // Each run's state (kRunWeighed, kRunMarked; 0 before), and whether a
  // slot is marking weighed runs now.
  std::atomic<uint8_t>* runStates;
  int32_t runCount;
  std::atomic<bool>* marking;
  // The list's room past its entries, and the runs copied there in turn and
  // their entries (the marking slot's alone).
  QTV_AffectedList::AffectedPoint* listOut;
  int32_t listRoom;
  int32_t* copiedRuns;
  int32_t* copiedEntries;
};

constexpr uint8_t kRunWeighed = 1;
constexpr uint8_t kRunMarked = 2;

// Copies the weighed runs that follow those copied before to the list's
// room, in turn, while they fit, and marks the entries of the weighed runs
// not marked yet in the list's mesh, one run at a time. Only one slot does
// this at a time (the mesh's lock guards its marks, and slots queueing on
// it would wait rather than weigh): a slot that finds another at it goes
// back to its weighing, and the caller copies and marks what is left after
// the run.
void MarkWeighedRuns(const BoxJob& job) {
  bool idle = false;
  if (!job.marking->compare_exchange_strong(idle, true, std::memory_order_acquire)) return;
  for (int32_t r = *job.copiedRuns; r < job.runCount; ++r) {
    if (job.runStates[r].load(std::memory_order_acquire) == 0) break;
    const int32_t count = job.foundCounts[r];
    if (count > job.listRoom - *job.copiedEntries) break;
    if (count > 0)
      std::memcpy(job.listOut + *job.copiedEntries, job.found + static_cast<int64_t>(r) * kBoxRun,
                  sizeof(QTV_AffectedList::AffectedPoint) * static_cast<size_t>(count));
    *job.copiedEntries += count;
    *job.copiedRuns = r + 1;
  }
  for (int32_t r = 0; r < job.runCount; ++r) {
    uint8_t state = job.runStates[r].load(std::memory_order_acquire);
    if (state != kRunWeighed ||
        !job.runStates[r].compare_exchange_strong(state, kRunMarked, std::memory_order_acq_rel))
      continue;
    QTV_AffectedList::MarkVerticesAhead(job.found + static_cast<int64_t>(r) * kBoxRun, job.foundCounts[r]);
  }
  job.marking->store(false, std::memory_order_release);
}

// The entries of the items [first, end) into `out`, each with its vertex
// factor when that is known; the places in `out` of those without one into
// `pending` and their count into `pendingCount`. Answers the entries' count.
int32_t WeighBoxItems(const BoxJob& job, int32_t first, int32_t end, QTV_AffectedList::AffectedPoint* out,
                      int32_t* pending, int32_t& pendingCount);

int WeighBoxVertices(TThreadCruncherChunk* chunk) {
  const BoxJob& job = *static_cast<const BoxJob*>(chunk->data);
  job.runs->Take([&](int32_t first, int32_t end) {
    const int32_t run = first / kBoxRun;
    const int64_t at = static_cast<int64_t>(run) * kBoxRun;
    job.foundCounts[run] = WeighBoxItems(job, first, end, job.found + at, job.pending + at, job.pendingCounts[run]);
    // The weighed runs' vertices take their list marks beside the other
    // slots' weighing rather than all on the calling thread afterwards:
    // every entry found joins the list.
    job.runStates[run].store(kRunWeighed, std::memory_order_release);
    MarkWeighedRuns(job);
  });
  return 0;
}

int32_t WeighBoxItems(const BoxJob& job, int32_t first, int32_t end, QTV_AffectedList::AffectedPoint* out,
                      int32_t* pending, int32_t& pendingCount) {
  int32_t found = 0, unknown = 0;
  const QTV_KnownVertexFactors& known = job.known;
  QTV_Mesh* mesh = job.mesh;
  const QTV_StrokeStencil& record = *job.record;
  const QTV_MeshLookupsContainer& lookups = *mesh;
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const QTV_VertexMap3D& polygonNormals = mesh->GetPolygonNormals();
  const int32_t vertexCount = mesh->GetVertexCount();
  const bool symmetric = job.brush->symmetryActive;
  const QTV_StencilBrushWeigher weigher = job.brush->StencilWeigher(record, *mesh);
  const std::vector<QTV_OctreeMeshContainer::Node*>& nodes = *job.nodes;
  // The node holding the chunk's first item.
  size_t n = static_cast<size_t>(std::upper_bound(job.nodeStarts, job.nodeStarts + nodes.size(), first) -
                                 job.nodeStarts) - 1;
  auto weighOne = [&](int32_t v) {
    // The weight first: the box's corners lie outside the brush, and the
    // facing test, which reads the vertex's row and its polygons' normals,
    // is only asked of vertices the brush takes. Both only read, so the
    // entries are those of either order.
    float w = 0.0f;
    if (!weigher.Accept(v, w) || !(w > kWeightThreshold)) return;
    if (job.facingTest) {
      bool facing = false;
      if (v < vertexPolygons.GetRowCount()) {
        const int32_t* row = vertexPolygons.GetRow(v);
        for (int32_t i = 1; i <= row[0] && !facing; ++i) {
          const int32_t p = row[i];
          if (p < 0 || p >= polygonNormals.GetCount() || !IsPolygonShown(flags, p)) continue;
          const float* nn = polygonNormals[p];
          facing = record.direction[0] * nn[0] + record.direction[1] * nn[1] + record.direction[2] * nn[2] > 0.0f;
        }
      }
      if (!facing) return;
    }
    float factor = 1.0f;
    if (known.Find(v, factor))
      w *= factor;
    else
      pending[unknown++] = found;
    out[found++] = {v, w};
  };
  const QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  const float* positions = mesh->GetDisplayedPositions().GetData();
  // The cached factors' cells, asked for early with the positions.
  const uint64_t* factorCells = !known.everyOne && known.cells ? known.cells : nullptr;
  const uint32_t factorCount = static_cast<uint32_t>(known.count);
  // The items go in blocks, each in three steps two blocks apart, so that
  // the memory a step reads was asked for while the blocks before were
  // weighed (the vertices come in the octree's order, scattered over the
  // mesh): the vertices of a block, their partner entries asked for; two
  // blocks on, those that are their own partners, their positions and
  // factors asked for; one block on, the weighing of those kept. The blocks
  // are weighed in turn, so the entries keep the items' order.
  constexpr int32_t kBlock = 64;
  struct Block {
    int32_t count;
    int32_t vertices[kBlock];
  };
  Block blocks[3];
  const bool askPartners = symmetric && partners.GetPartnerVertexEntry(0) != nullptr;
  int32_t nextItem = first;
  // The next block's vertices into b (none past the end).
  auto fill = [&](Block& b) {
    const int32_t blockEnd = std::min(end, nextItem + kBlock);
    int32_t count = 0;
    for (int32_t item = nextItem; item < blockEnd; ++item) {
      while (item >= job.nodeStarts[n + 1]) ++n;
      const int32_t v = lookups.GetVisibleVertex(nodes[n]->vertexBegin + (item - job.nodeStarts[n]));
      if (v < 0 || v >= vertexCount) continue;
      b.vertices[count++] = v;
    }
    nextItem = blockEnd;
    b.count = count;
    if (askPartners)
      for (int32_t i = 0; i < count; ++i) __builtin_prefetch(partners.GetPartnerVertexEntry(b.vertices[i]));
  };
  // Keeps b's own partners and asks for their positions and factors.
  auto keep = [&](Block& b) {
    int32_t count = b.count;
    if (symmetric) {
      int32_t own = 0;
      for (int32_t i = 0; i < count; ++i) {
        const int32_t v = b.vertices[i];
        b.vertices[own] = v;
        own += partners.GetPartnerVertex(v) == v;
      }
      count = own;
      b.count = count;
    }
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = b.vertices[i];
      __builtin_prefetch(positions + 3 * static_cast<int64_t>(v));
      if (factorCells && static_cast<uint32_t>(v) < factorCount) __builtin_prefetch(factorCells + v);
    }
  };
  const int32_t blockCount = (end - first + kBlock - 1) / kBlock;
  for (int32_t k = 0; k < blockCount + 2; ++k) {
    if (k < blockCount) fill(blocks[k % 3]);
    if (k >= 1 && k - 1 < blockCount) keep(blocks[(k - 1) % 3]);
    if (k >= 2) {
      const Block& b = blocks[(k - 2) % 3];
      for (int32_t i = 0; i < b.count; ++i) weighOne(b.vertices[i]);
    }
  }
  pendingCount = unknown;
  return found;
}

}  // namespace

int32_t QTV_Brush_V4::GatherBoxVertices(QTV_StrokeStencil& record, QTV_Mesh* mesh,
                                        const std::vector<QTV_OctreeMeshContainer::Node*>& collected,
                                        bool facingTest) {
  boxRunCounts_.clear();
  boxRunPendingCounts_.clear();
  boxNodes_.clear();
  boxNodeStarts_.clear();
  boxListRoom_ = 0;
  boxCopiedRuns_ = 0;
  int32_t items = 0;
  for (QTV_OctreeMeshContainer::Node* node : collected) {
    const int32_t size = node->GetVertexRangeSize();
    if (size <= 0) continue;
    boxNodes_.push_back(node);
    boxNodeStarts_.push_back(items);
    items += size;
  }
  boxNodeStarts_.push_back(items);
  if (items <= 0) return 0;
  const int32_t runs = (items + kBoxRun - 1) / kBoxRun;
  boxRunEntries_.resize(static_cast<size_t>(items));
  boxRunCounts_.assign(static_cast<size_t>(runs), 0);
  boxRunPending_.resize(static_cast<size_t>(items));
  boxRunPendingCounts_.assign(static_cast<size_t>(runs), 0);
  if (runs > boxRunStateCount_) {
    boxRunStates_.reset(new std::atomic<uint8_t>[static_cast<size_t>(runs)]);
    boxRunStateCount_ = runs;
  }
  for (int32_t r = 0; r < runs; ++r) boxRunStates_[r].store(0, std::memory_order_relaxed);
  std::atomic<bool> marking{false};
  // The room the list has past its entries without growing (its storage
  // stays where it is until the caller commits).
  const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  boxListRoom_ = std::min(items, list.Capacity() - list.Count());
  QTV_AffectedList::AffectedPoint* listOut = QTV_AffectedList::ReserveVertices(boxListRoom_);
  int32_t copiedEntries = 0;
  QTV_DealtRuns dealt(items, kBoxRun);
  BoxJob job{this,
             &record,
             mesh,
             &boxNodes_,
             boxNodeStarts_.data(),
             facingTest,
             &dealt,
             boxRunEntries_.data(),
             boxRunCounts_.data(),
             QTV_VertexWeightManagerInterface::Get().GetKnownFactors(mesh),
             boxRunPending_.data(),
             boxRunPendingCounts_.data(),
             boxRunStates_.get(),
             runs,
             &marking,
             listOut,
             boxListRoom_,
             &boxCopiedRuns_,
             &copiedEntries};
  if (runs > 1) {
    QTV_ThreadCrunch(runs, &WeighBoxVertices, &job, "BrushV4_BoxGather", 100);
  } else {
    TThreadCruncherChunk chunk{0, 1, 0, 1, &job};
    WeighBoxVertices(&chunk);
  }
  // The runs no slot marked (each was weighed while another slot marked).
  MarkWeighedRuns(job);
  int32_t found = 0;
  for (const int32_t count : boxRunCounts_) found += count;
  return found;
}

void QTV_Brush_V4::SmartBranch() {
  QTV_StrokeStencil& record = *Record();
  PickStrokeSurface();
  QTV_Mesh* mesh = record.mesh;
  QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  if (UsesVertexFactorInSmartMode() && mesh) {
    QTV_VertexWeightManagerInterface& weights = QTV_VertexWeightManagerInterface::Get();
    for (int32_t i = 0; i < list.Count(); ++i) list[i].weight *= weights.GetVertexFactor(mesh, list[i].index);
  }
  if (!mesh) return;
  if (IsExtraSoftOn()) ApplyExtraSoft(mesh);
  PrepareMeshForIterationIteration(mesh);
  DeformMesh(mesh);
  AfterDeformMesh(mesh);
}

bool QTV_Brush_V4::PickStrokeSurface() {
  QTV_StrokeStencil& record = *Record();
  if (KeepsStrokeWithShift() && QTV_OS::IsShiftKeyDown() && record.mesh &&
      QTV_AffectedList::GetMesh() == record.mesh) {
    // The same clicked mesh, projection and list: the list starts again from
    // the entries as gathered (the weights do not decay, and entries the tool
    // appended afterwards are dropped).
    QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
    const int32_t n = static_cast<int32_t>(gathered_.size());
    if (n <= list.Capacity()) {
      list.setCount(n);
      if (n > 0) std::memcpy(list.Data(), gathered_.data(), sizeof(gathered_[0]) * static_cast<size_t>(n));
      return true;
    }
  }

  QTV_Mesh* picked = nullptr;
  int32_t polygon = -1;
  float point[3] = {0.0f, 0.0f, 0.0f};
  if (PickSurface(strokeViewport_, currentX, currentY, picked, polygon, point)) {
    if (!record.mesh || picked == record.mesh) SetStencilPick(record, picked, polygon, point);
    SetupStencilProjection(record, view_, IsOrientedStroke(), currentX, currentY);
  }
  QTV_Mesh* mesh = record.mesh;
  if (mesh) {
    QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
    symmetryActive = symmetry.IsSymmetryActiveFor(mesh);
    if (symmetryActive) symmetry.EnsureSymmetryCalculated(mesh);
    QTV_AffectedList::Begin(mesh);
    PrepareMeshForGathering(mesh);
    record.backFaceTest = true;
    QTV_StrokeStencil::CollectAffected(record, StencilWeigher(record, *mesh), false);
    const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
    gathered_.assign(list.Data(), list.Data() + list.Count());
  }
  return true;
}

bool QTV_Brush_V4::ComputeStencilWeight(QTV_StrokeStencil& record, QTV_Mesh* mesh, int32_t v, float& w) {
  return mesh && StencilWeigher(record, *mesh).Accept(v, w);
}

QTV_StencilBrushWeigher QTV_Brush_V4::StencilWeigher(const QTV_StrokeStencil& record, const QTV_Mesh& mesh) const {
  return QTV_StencilBrushWeigher(record, mesh, symmetryActive, smartDepth_);
}

void QTV_Brush_V4::ApplyExtraSoft(QTV_Mesh* mesh) {
  QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  const int32_t vertexCount = mesh->GetVertexCount();
  mesh->NewMarkPass(eCFlag_Channel_User01);
  softTable_.resize(2 * static_cast<size_t>(vertexCount));
  float* table = softTable_.data();
  for (int32_t i = 0; i < list.Count(); ++i) {
    const int32_t v = list[i].index;
    mesh->MarkVertex(eCFlag_Channel_User01, v);
    table[2 * v] = table[2 * v + 1] = list[i].weight;
  }
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  for (int32_t i = 0; i < list.Count(); ++i) {
    const int32_t v = list[i].index;
    float sum = 0.0f;
    int32_t c = 0;
    if (v < vertexPolygons.GetRowCount()) {
      const int32_t* row = vertexPolygons.GetRow(v);
      for (int32_t j = 1; j <= row[0]; ++j) {
        const int32_t p = row[j];
        if (p < 0 || p >= mesh->GetPolygonCount() || !IsPolygonShown(flags, p)) continue;
        const int32_t corners = mesh->GetPolygonCornerCount(p);
        for (int32_t corner = 0; corner < corners; ++corner) {
          const int32_t kv = mesh->GetPolygonCornerVertex(p, corner);
          if (kv < 0 || kv >= vertexCount || !IsVertexShown(flags, kv)) continue;
          ++c;
          if (mesh->IsVertexMarked(eCFlag_Channel_User01, kv)) sum += table[2 * kv];
        }
      }
    }
    table[2 * v + 1] = c > 0 ? sum / static_cast<float>(c) : table[2 * v];
  }
  for (int32_t i = 0; i < list.Count(); ++i) list[i].weight = table[2 * list[i].index + 1];
}

void QTV_Brush_V4::PrepareMeshForIterationIteration(QTV_Mesh* mesh) {
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  symmetryActive = symmetry.IsSymmetryActiveFor(mesh);
  if (symmetryActive) symmetry.EnsureSymmetryCalculated(mesh);
  if (QTV_AffectedList::Vertices().Count() > 0) mesh->SetCustomPropertyBool(kBrushV4TouchedProperty, true);
}

namespace {

// The octree leaves of the shown polygons around the affected vertices,
// found on the workers: each slot lists the leaves of its chunk (a leaf
// repeated right after itself listed once), and the calling thread merges
// the lists after the run.
struct LeafJob {
  QTV_Mesh* mesh;
  QTV_OctreeMeshContainer* octree;
  const int32_t* vertices;  // the affected vertices, each once, ascending
  std::vector<QTV_OctreeMeshContainer::Node*>* slots;  // kThreadCruncherMaxSlots lists
};

int CollectAffectedLeaves(TThreadCruncherChunk* chunk) {
  const LeafJob& job = *static_cast<const LeafJob*>(chunk->data);
  std::vector<QTV_OctreeMeshContainer::Node*>& leaves = job.slots[chunk->slotIndex];
  const QTV_BucketTable& vertexPolygons = job.mesh->GetVertexPolygons();
  const QTV_MeshFlagsContainer& flags = job.mesh->GetFlagsContainer();
  const int32_t polygonCount = job.mesh->GetPolygonCount();
  QTV_OctreeMeshContainer::Node* last = nullptr;
  for (int32_t i = chunk->first; i < chunk->end; ++i) {
    const int32_t v = job.vertices[i];
    if (v < 0 || v >= vertexPolygons.GetRowCount()) continue;
    const int32_t* row = vertexPolygons.GetRow(v);
    for (int32_t j = 1; j <= row[0]; ++j) {
      const int32_t p = row[j];
      if (p < 0 || p >= polygonCount || (flags.GetPolygonFlags(p) & ePolygonFlag_Hidden)) continue;
      QTV_OctreeMeshContainer::Node* leaf = job.octree->GetPolygonLeaf(p);
      if (leaf && leaf != last) leaves.push_back(leaf);
      last = leaf;
    }
  }
  return 0;
}

}  // namespace

void QTV_Brush_V4::AfterDeformMesh(QTV_Mesh* mesh) {
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  if (!octree.IsBuilt()) return;
  QTV_OctreeMeshContainer::ClearNodeMarks(octree.GetRootNode());
  if (QTV_AffectedList::Vertices().Count() <= 0) return;
  // The marked nodes do not depend on the list's order: the vertices are
  // taken once each in index order, which reads the mesh nearly in turn and
  // meets each leaf in long runs.
  static std::vector<int32_t> sorted;
  QTV_AffectedList::CollectSortedVertices(sorted);
  static std::vector<QTV_OctreeMeshContainer::Node*> slots[kThreadCruncherMaxSlots];
  for (std::vector<QTV_OctreeMeshContainer::Node*>& leaves : slots) leaves.clear();
  LeafJob job{mesh, &octree, sorted.data(), slots};
  QTV_ThreadCrunch(static_cast<int32_t>(sorted.size()), &CollectAffectedLeaves, &job, "BrushV4_AffectedLeaves", 100);
  // Each leaf and its ancestors up to the first node already marked: marked
  // once, and their display lists go stale so the renderer rebuilds them.
  for (const std::vector<QTV_OctreeMeshContainer::Node*>& leaves : slots)
    for (QTV_OctreeMeshContainer::Node* leaf : leaves)
      for (QTV_OctreeMeshContainer::Node* node = leaf; node && !node->mark; node = node->parent) {
        node->mark = true;
        node->flags &= ~QTV_OctreeMeshContainer::Node::kListCurrent;
      }
}

void QTV_Brush_V4::FinishTouchedMeshes() {
  QTV_StrokeStencil& record = *Record();
  if (QTV_CullingManager::Get().GetEffectiveMethod() == QTV_CULL_SMART) {
    smartDepth_ = true;
    if (GetStrokeView(strokeViewport_, view_)) PickStrokeSurface();
    if (record.mesh && record.mesh->GetCustomPropertyBool(kBrushV4TouchedProperty)) FinishMesh(record.mesh);
  } else {
    std::vector<QTV_Mesh*> meshes;
    CollectStrokeMeshes(meshes);
    for (QTV_Mesh* mesh : meshes)
      if (mesh->GetCustomPropertyBool(kBrushV4TouchedProperty)) FinishMesh(mesh);
  }
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
}

// ---------------------------------------------------------------------------
// Drawing

bool QTV_Brush_V4::HoveredSurfaceFrame(QTV_Viewport* viewport, float frame[16]) {
  int32_t objectId = 0, polygon = -1, x = -1, y = -1;
  QTV_Viewport* hovered = nullptr;
  if (!QTV_ViewportHoverManagerInterface::Get().GetHoverResult(objectId, polygon, x, y, hovered)) return false;
  if (!viewport || hovered != viewport || objectId <= 0) return false;
  auto* object = dynamic_cast<QTV_Object*>(QTV_BaseClass::GetByID(static_cast<uint32_t>(objectId)));
  if (!object || !object->IsIntact()) return false;
  QTV_Mesh* mesh = object->GetMesh();
  if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount() || polygon >= mesh->GetPolygonNormals().GetCount())
    return false;
  QTV_StencilViewportView view;
  if (!GetStrokeView(viewport, view)) return false;
  const float* normal = mesh->GetPolygonNormals()[polygon];
  if (!(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2] > 0.0f)) return false;
  BuildNormalFrame(view.rotation, normal, frame);
  return true;
}

void QTV_Brush_V4::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (phase == 0)
    std::memcpy(matrix, Record()->normalFrame, sizeof(matrix));
  else if (IsOrientedStroke())
    HoveredSurfaceFrame(viewport, matrix);
  DrawBrushCursor(viewport, x, y, matrix);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// ---------------------------------------------------------------------------

void QTV_GridOffsetList::MakeSortedGridOffsets(int32_t a, int32_t b, int32_t c) {
  clear();
  if (2 * a < 0 || 2 * b < 0 || 2 * c < 0) return;
  reserve(static_cast<size_t>(2 * a + 1) * static_cast<size_t>(2 * b + 1) * static_cast<size_t>(2 * c + 1));
  for (int32_t z = -c; z <= c; ++z)
    for (int32_t y = -b; y <= b; ++y)
      for (int32_t x = -a; x <= a; ++x) push_back({x, y, z});
  std::sort(begin(), end(), [](const std::array<int32_t, 3>& p, const std::array<int32_t, 3>& q) {
    return p[0] * p[0] + p[1] * p[1] + p[2] * p[2] < q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
  });
}
