// The strand deformers: the wrapper's pick, rows, vertex filter and map
// binding, the strand frame, and the Curl, Widen-Narrow and Move steps.
#include "hair/QTV_HairStrandDeformers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "deformers/QTV_DeformerDetail.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "hair/QTV_HairRootDistances.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "platform/QTV_OS.h"
#include "stencil/QTV_StrokeStencil.h"
#include "texts/QTV_UITextTable.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// Deforms hair row by row: neighbouring vertices at nearly the same root distance form a row,
// whose centre and direction make up the strand frame. A left press forgets the cached rows and
// picks the strands. PrepareRigidness then binds the root distances, removes strandless vertices
// from the shared affected list and begins a cache step, after which DeformVertex can ask
// GetStrandFrame for frames. Rows are kept while the affected list stays the same, and their
// frames are worked out anew in each step because the positions move. Curl turns vertices about
// the frame, and Widen-Narrow scales them from its centre.
constexpr float kStrandlessBelow = -0.001f;
constexpr double kDegreesPerRadian = 180.0 / 3.1415926535898;
constexpr float kZero[3] = {0.0f, 0.0f, 0.0f};
// Indexed by the origin's value, so the order has to follow the eHairOrigin constants.
constexpr const char* kOriginLabels[eHairOrigin_Count] = {"Clicked Point", "Root", "Tip", "Variable"};

const char* Text(int32_t id) { return QTV_UITextTable::GetText(id); }

}  // namespace

// ---------------------------------------------------------------------------
// The strand frame

namespace {

// The row of `vertex` into scratch.row (in the order the walk takes its
// vertices) and its neighbours above and below into scratch.above and
// scratch.below (each once per row vertex joined to it, in the order met).
void WalkStrandRow(QTV_Mesh& mesh, int32_t vertex, const float* distances, QTV_StrandFrameScratch& scratch) {
  const QTV_BucketTable& neighbours = mesh.GetVertexNeighbors();
  // The table can have fewer rows than the mesh has vertices. A vertex beyond it has no neighbours
  // and forms a row of its own.
  const int32_t rows = neighbours.GetRowCount();
  const float start = distances[vertex];
  // The tolerance: a tenth of the vertex's largest step to a neighbour.
  float step = 0.0f;
  if (vertex < rows) {
    // Element 0 of a table row is the number of neighbours, and the neighbours follow from element
    // 1.
    const int32_t* row = neighbours.GetRow(vertex);
    for (int32_t k = 1; k <= row[0]; ++k) step = std::max(step, std::fabs(start - distances[row[k]]));
  }
  // Relative to the local spacing, so dense and coarse strands both split into rows. With
  // neighbours at 0.45, 0.502 and 0.55 around a vertex at 0.5, the step is 0.05 and the tolerance
  // 0.005: 0.502 joins the row, 0.55 goes above and 0.45 below.
  const float tolerance = step * 0.1f;

  // A new pass of the visited stamps.
  const size_t vertices = static_cast<size_t>(mesh.GetVertexCount());
  // A vertex is visited when its stamp equals the current pass, which saves clearing the array for
  // every walk. It is cleared only when the vertex count changes or the counter is about to wrap.
  // Passes start at 1, so a cleared stamp of 0 never looks visited.
  if (scratch.stamps.size() != vertices || scratch.pass == 0xFFFFFFFFu) {
    scratch.stamps.assign(vertices, 0u);
    scratch.pass = 0;
  }
  const uint32_t pass = ++scratch.pass;
  std::vector<uint32_t>& stamps = scratch.stamps;
  std::vector<int32_t>& stack = scratch.stack;
  scratch.row.clear();
  scratch.above.clear();
  scratch.below.clear();
  const QTV_MeshLookupsContainer& lookups = mesh.GetLookupsContainer();
  // Depth first over the row with an explicit stack; a vertex is marked when
  // it joins the row, so each row vertex is taken once, and every neighbour
  // outside the row counts once per row vertex it is joined to.
  stack.clear();
  stamps[vertex] = pass;
  stack.push_back(vertex);
  while (!stack.empty()) {
    const int32_t u = stack.back();
    stack.pop_back();
    scratch.row.push_back(u);
    if (u >= rows) continue;
    const int32_t* row = neighbours.GetRow(u);
    for (int32_t k = 1; k <= row[0]; ++k) {
      const int32_t n = row[k];
      // Only row members carry the stamp. Vertices above and below stay unstamped, which is why
      // they can be listed more than once and weigh more in the means.
      if (stamps[n] == pass) continue;
      // Being listed as a neighbour is not enough: the two vertices must also share an edge.
      if (!lookups.FindEdge(u, n, nullptr)) continue;
      // Measured from the walk's first vertex and not from u, so small differences cannot add up
      // and let the row creep along the strand.
      const float d = distances[n] - start;
      if (std::fabs(d) < tolerance) {
        stamps[n] = pass;
        stack.push_back(n);
      } else if (d > 0.0f) {
        scratch.above.push_back(n);
      } else {
        scratch.below.push_back(n);
      }
    }
  }
}

// The centre and direction of a row from its vertex lists (the row is never
// empty: it holds the walk's own vertex).
void FrameOfRow(const QTV_VertexMap3D& positions, const int32_t* row, int32_t rowCount, const int32_t* above,
                int32_t aboveCount, const int32_t* below, int32_t belowCount, float centre[3], float direction[3]) {
  // Summed in double, so that long rows lose little precision before the division.
  double rowSum[3] = {0.0, 0.0, 0.0}, aboveSum[3] = {0.0, 0.0, 0.0}, belowSum[3] = {0.0, 0.0, 0.0};
  for (int32_t i = 0; i < rowCount; ++i)
    for (int e = 0; e < 3; ++e) rowSum[e] += positions[row[i]][e];
  for (int32_t i = 0; i < aboveCount; ++i)
    for (int e = 0; e < 3; ++e) aboveSum[e] += positions[above[i]][e];
  for (int32_t i = 0; i < belowCount; ++i)
    for (int e = 0; e < 3; ++e) belowSum[e] += positions[below[i]][e];
  for (int e = 0; e < 3; ++e) centre[e] = static_cast<float>(rowSum[e] / rowCount);
  // The direction points toward growing root distance, from the row's centre to the mean of the
  // vertices above. A centre at the origin and a mean of (0, 2, 0) give (0, 1, 0).
  if (aboveCount > 0) {
    for (int e = 0; e < 3; ++e) direction[e] = static_cast<float>(aboveSum[e] / aboveCount) - centre[e];
  } else if (belowCount > 0) {
    // The last row of a strand has nothing above it. Going from the mean below to the centre keeps
    // the same sense as in the other rows.
    for (int e = 0; e < 3; ++e) direction[e] = centre[e] - static_cast<float>(belowSum[e] / belowCount);
  } else {
    // A row without neighbours on either side gets the x axis, so the caller still has a unit
    // vector to turn about.
    direction[0] = 1.0f;
    direction[1] = direction[2] = 0.0f;
    return;
  }
  QTV_NormalizeApprox(direction);
}

// FNV-1a over the ints of a row's sorted lists.
uint64_t HashInts(const std::vector<int32_t>& values) {
  // The hash only has to agree for equal lists. Build compares the whole key before two vertices
  // share a row, so a collision does no harm to the result.
  uint64_t h = 1469598103934665603ull;
  for (int32_t v : values) {
    h ^= static_cast<uint32_t>(v);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// Walks the row again at every call and keeps nothing but the scratch buffers. `vertex` must be a
// valid index and `distances` must cover the whole mesh, as neither is checked here.
void QTV_GetStrandFrame(QTV_Mesh& mesh, int32_t vertex, const float* distances, float centre[3], float direction[3],
                        QTV_StrandFrameScratch& scratch) {
  WalkStrandRow(mesh, vertex, distances, scratch);
  FrameOfRow(mesh.GetDisplayedPositions(), scratch.row.data(), static_cast<int32_t>(scratch.row.size()),
             scratch.above.data(), static_cast<int32_t>(scratch.above.size()), scratch.below.data(),
             static_cast<int32_t>(scratch.below.size()), centre, direction);
}

// ---------------------------------------------------------------------------
// The frame rows of a drag

void QTV_StrandFrameCache::BeginStep(QTV_Mesh& mesh, const float* distances) {
  mesh_ = &mesh;
  distances_ = distances;
  // The affected list is not read yet. The first Frame call of the step compares it with the built
  // rows and refreshes the frames.
  checked_ = false;
  // Step 0 is reserved for frames never worked out. When the counter wraps, all marks are cleared
  // and counting resumes at 1, so that an old mark cannot pass for a current one.
  if (++step_ == 0) {
    std::fill(frameStep_.begin(), frameStep_.end(), 0u);
    step_ = 1;
  }
}

// Drops the rows but leaves step_ and serial_ running. A serial is thus not handed out again after
// a new press, and Curl cannot mistake a new frame for the one its stored turn belongs to.
void QTV_StrandFrameCache::Forget() {
  mesh_ = builtMesh_ = nullptr;
  distances_ = builtDistances_ = nullptr;
  builtVertices_ = builtPolygons_ = -1;
  builtListed_.clear();
  indices_.clear();
  starts_.clear();
  rowOfVertex_.clear();
  frameStep_.clear();
  frames_.clear();
  frameSerial_.clear();
  checked_ = false;
}

// Covers what the rows depend on: the mesh and its counts, the distance map, and the listed
// vertices in order. Positions are left out, as they only affect the frames. The map is compared
// by its address, so new distances at the same address need a Forget first, which every left press
// does.
bool QTV_StrandFrameCache::Matches(const QTV_AffectedList::PointArray& listed) const {
  if (builtMesh_ != mesh_ || builtDistances_ != distances_ || builtVertices_ != mesh_->GetVertexCount() ||
      builtPolygons_ != mesh_->GetPolygonCount() || builtListed_.size() != static_cast<size_t>(listed.Count()))
    return false;
  const QTV_AffectedList::AffectedPoint* entries = listed.Data();
  for (size_t i = 0; i < builtListed_.size(); ++i)
    if (builtListed_[i] != entries[i].index) return false;
  return true;
}

// Gives every listed vertex its row and lets vertices with equal lists share one. The lists lie
// end to end in indices_, with three starts per row and a final end: a first row with 5 vertices,
// 5 above and 5 below gives starts of 0, 5, 10 and 15.
void QTV_StrandFrameCache::Build(const QTV_AffectedList::PointArray& listed, QTV_StrandFrameScratch& scratch) {
  QTV_Mesh& mesh = *mesh_;
  const int32_t vertexCount = mesh.GetVertexCount();
  builtMesh_ = mesh_;
  builtDistances_ = distances_;
  builtVertices_ = vertexCount;
  builtPolygons_ = mesh.GetPolygonCount();
  builtListed_.clear();
  indices_.clear();
  starts_.assign(1, 0);
  rowOfVertex_.assign(static_cast<size_t>(vertexCount), -1);
  // Rows found by their sorted vertex lists: the first row of a key, and the
  // keys of every row (to tell a true match from a hash collision).
  std::unordered_map<uint64_t, int32_t> byKey;
  std::vector<int32_t> keys, keyStarts(1, 0), key;
  for (int32_t i = 0; i < listed.Count(); ++i) {
    const int32_t v = listed[i].index;
    // Recorded before the checks, as Matches compares the full list, including entries that get no
    // row.
    builtListed_.push_back(v);
    if (v < 0 || v >= vertexCount || rowOfVertex_[static_cast<size_t>(v)] >= 0) continue;
    // Each vertex needs its own walk even when it appeared in an earlier row, because the
    // tolerance and the reference distance come from the vertex the walk starts at.
    WalkStrandRow(mesh, v, distances_, scratch);
    key.clear();
    for (const std::vector<int32_t>* part : {&scratch.row, &scratch.above, &scratch.below}) {
      const size_t from = key.size();
      key.insert(key.end(), part->begin(), part->end());
      // The walk's order depends on its first vertex, so each part is sorted to make equal rows
      // give equal keys. Only the part just added is sorted; the separators keep {1, 2 | 3} apart
      // from {1 | 2, 3}.
      std::sort(key.begin() + static_cast<std::ptrdiff_t>(from), key.end());
      key.push_back(-1);  // the lists' separator
    }
    const uint64_t hash = HashInts(key);
    const auto found = byKey.find(hash);
    if (found != byKey.end()) {
      const int32_t r = found->second;
      // The range form with both ends also tells keys of different length apart.
      if (std::equal(key.begin(), key.end(), keys.begin() + keyStarts[static_cast<size_t>(r)],
                     keys.begin() + keyStarts[static_cast<size_t>(r) + 1])) {
        rowOfVertex_[static_cast<size_t>(v)] = r;
        continue;
      }
    }
    const int32_t r = static_cast<int32_t>(starts_.size() - 1) / 3;
    // After a collision the hash stays with its first row. Later vertices of the other row then
    // get rows of their own, which costs some sharing but gives the same frames.
    if (found == byKey.end()) byKey.emplace(hash, r);
    keys.insert(keys.end(), key.begin(), key.end());
    keyStarts.push_back(static_cast<int32_t>(keys.size()));
    for (const std::vector<int32_t>* part : {&scratch.row, &scratch.above, &scratch.below}) {
      indices_.insert(indices_.end(), part->begin(), part->end());
      starts_.push_back(static_cast<int32_t>(indices_.size()));
    }
    rowOfVertex_[static_cast<size_t>(v)] = r;
  }
  const size_t rows = (starts_.size() - 1) / 3;
  // 0 marks the rows as not worked out, since a step that has begun is never 0.
  frameStep_.assign(rows, 0u);
  // Six floats per row: the centre, then the direction.
  frames_.assign(6 * rows, 0.0f);
  frameSerial_.assign(rows, 0u);
}

namespace {

// Rows from this many on are worked out on the thread cruncher.
constexpr int32_t kParallelRows = 2048;

// Borrowed pointers into the cache's arrays, which must not be resized while a chunk runs. Each
// row writes only its own slots, so the chunks need no lock.
struct RowFramesJob {
  const QTV_VertexMap3D* positions;
  const int32_t* starts;
  const int32_t* indices;
  float* frames;
  uint32_t* frameStep;
  uint64_t* frameSerial;
  uint32_t step;
  uint64_t firstSerial;
};

// `end` is exclusive. The serial follows from the row's index, so it is the same however the rows
// are split into chunks.
void WorkOutRowFrames(const RowFramesJob& job, int32_t first, int32_t end) {
  for (int32_t r = first; r < end; ++r) {
    const int32_t* at = job.starts + 3 * static_cast<size_t>(r);
    float* frame = job.frames + 6 * static_cast<size_t>(r);
    FrameOfRow(*job.positions, job.indices + at[0], at[1] - at[0], job.indices + at[1], at[2] - at[1],
               job.indices + at[2], at[3] - at[2], frame, frame + 3);
    job.frameStep[r] = job.step;
    job.frameSerial[r] = job.firstSerial + static_cast<uint64_t>(r);
  }
}

int WorkOutRowFrames_Func(TThreadCruncherChunk* chunk) {
  WorkOutRowFrames(*static_cast<const RowFramesJob*>(chunk->data), chunk->first, chunk->end);
  return 0;
}

}  // namespace

void QTV_StrandFrameCache::WorkOutFrames() {
  // Every row's frame of the step at once: the rows are independent, and
  // nothing moves the positions while a step asks for frames.
  const int32_t rows = static_cast<int32_t>(frameStep_.size());
  if (rows == 0) return;
  // The first serial is one past the last one given out. With serial_ at 10 and three rows, the
  // rows get 11, 12 and 13 and serial_ moves on to 13. No row gets 0, which GetStrandFrame uses
  // for a frame from outside the cache.
  const RowFramesJob job{&mesh_->GetDisplayedPositions(),
                         starts_.data(),
                         indices_.data(),
                         frames_.data(),
                         frameStep_.data(),
                         frameSerial_.data(),
                         step_,
                         serial_ + 1};
  serial_ += static_cast<uint64_t>(rows);
  if (rows >= kParallelRows) {
    // The job lives in this function's frame, so the call may only return once all chunks are
    // done. The cast merely fits the parameter's type, as the callback reads the job as const.
    QTV_ThreadCrunch(rows, &WorkOutRowFrames_Func, const_cast<RowFramesJob*>(&job), "WorkOutRowFrames_Func", 100);
  } else {
    WorkOutRowFrames(job, 0, rows);
  }
}

// False tells the caller to work the frame out itself: another mesh or map than the step's, an
// affected list of another mesh, or a vertex without a row. The first successful call of a step
// does the work for all rows, and later ones only copy.
bool QTV_StrandFrameCache::Frame(const QTV_Mesh* mesh, const float* distances, int32_t vertex, float centre[3],
                                 float direction[3], QTV_StrandFrameScratch& scratch, uint64_t* serial) {
  if (!mesh_ || !distances_ || mesh != mesh_ || distances != distances_) return false;
  if (!checked_) {
    // The affected list must be the step mesh's.
    if (QTV_AffectedList::GetMesh() != mesh_) return false;
    const QTV_AffectedList::PointArray& listed = QTV_AffectedList::Vertices();
    // An unchanged list keeps its rows, so during a drag the costly walks run once and only the
    // frames are refreshed.
    if (!Matches(listed)) Build(listed, scratch);
    WorkOutFrames();
    checked_ = true;
  }
  if (vertex < 0 || static_cast<size_t>(vertex) >= rowOfVertex_.size()) return false;
  const int32_t r = rowOfVertex_[static_cast<size_t>(vertex)];
  if (r < 0) return false;
  float* frame = frames_.data() + 6 * static_cast<size_t>(r);
  if (frameStep_[static_cast<size_t>(r)] != step_) {
    const int32_t* at = starts_.data() + 3 * static_cast<size_t>(r);
    const int32_t* all = indices_.data();
    FrameOfRow(mesh_->GetDisplayedPositions(), all + at[0], at[1] - at[0], all + at[1], at[2] - at[1], all + at[2],
               at[3] - at[2], frame, frame + 3);
    frameStep_[static_cast<size_t>(r)] = step_;
    frameSerial_[static_cast<size_t>(r)] = ++serial_;
  }
  // Element by element: a copy of three floats is not worth a library call.
  centre[0] = frame[0];
  centre[1] = frame[1];
  centre[2] = frame[2];
  direction[0] = frame[3];
  direction[1] = frame[4];
  direction[2] = frame[5];
  if (serial) *serial = frameSerial_[static_cast<size_t>(r)];
  return true;
}

// ---------------------------------------------------------------------------
// The wrapper

template <class Base>
QTV_HairStrandDeformer<Base>::QTV_HairStrandDeformer() {
  SetTool(this);
}

// Returns its last row, Root Stiffness, for callers that want to adjust it.
template <class Base>
QTV_Parameter* QTV_HairStrandDeformer<Base>::AddStrandParameters() {
  this->AddSeparator("Auto-Selection");
  this->AddChoiceParameter("Selection Origin", "", &QTV_HairStrandDeformer<Base>::OnOriginParameter, false);
  // The row is enabled or disabled when the page is built, which is why OnOriginParameter asks for
  // a rebuild after a change.
  if (QTV_Parameter* origin = this->AddSliderParameter("Origin", "Origin ( Variable )", &variableOrigin, 0.0f, 1.0f))
    origin->enabled = selectionOrigin == eHairOrigin_Variable;
  if (QTV_Parameter* row = this->AddSliderParameter(Text(110), Text(111), SizeValue(), 0.01f, 1.0f))
    row->refreshBrushOutline = true;
  if (QTV_Parameter* row = this->AddSliderParameter(Text(134), Text(135), HardnessValue(), 0.0f, 1.0f))
    row->refreshBrushOutline = true;
  return this->AddSliderParameter("Root Stiffness", "Root Stiffness", &rootStiffness, 0.0f, 1.0f);
}

template <class Base>
bool QTV_HairStrandDeformer<Base>::OnOriginParameter(QTVEvent& event) {
  // One handler answers all the queries of the choice row, and the event's id tells which. The
  // integer is an index on the way in for the label, description and set cases, and the answer on
  // the way out for the current and count cases.
  auto* tool = QTV_DeformerDetail::ChoiceOwner<QTV_HairStrandDeformer<Base>>(event);
  if (!tool) return false;
  const int32_t i = event.GetIntValue();
  const bool known = i >= 0 && i < eHairOrigin_Count;
  switch (event.GetID()) {
    case QTV_CHOICE_LABEL:
      event.AddStringParameter(known ? kOriginLabels[i] : "ERROR", 0);
      return true;
    case QTV_CHOICE_DESCRIPTION:
      event.AddStringParameter(known ? kOriginLabels[i] : "", 0);
      return true;
    case QTV_CHOICE_CURRENT:
      event.SetIntValue(tool->selectionOrigin);
      return true;
    case QTV_CHOICE_SET:
      tool->selectionOrigin = i;
      QTV_PostEvent(eEventRebuildToolPage);
      return true;
    case QTV_CHOICE_COUNT:
      event.SetIntValue(eHairOrigin_Count);
      return true;
    default:
      return false;
  }
}

template <class Base>
void QTV_HairStrandDeformer<Base>::AddToolParameters() {
  Base::AddToolParameters();
  AddStrandParameters();
}

template <class Base>
bool QTV_HairStrandDeformer<Base>::OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  if (button == 0 && phase == 0) {
    // A new press may follow edits that the cache's comparison cannot see, so the rows are built
    // afresh. The pick comes before the base press, which therefore already finds the strand's
    // weights.
    frameCache_.Forget();
    PickAtWithMirrors(viewport, x, y);
  }
  return Base::OnMouse(viewport, button, phase, x, y);
}

template <class Base>
bool QTV_HairStrandDeformer<Base>::IsVertexEnabled(QTV_Mesh* mesh, int32_t vertex) {
  if (!Base::IsVertexEnabled(mesh, vertex)) return false;
  // While no map is bound the count is 0, so no vertex is enabled.
  if (rootDistances.Count() == 0 || vertex < 0 || vertex >= rootDistances.Count()) return false;
  // A value that is not a number passes.
  return !(rootDistances[vertex] < kStrandlessBelow);
}

template <class Base>
float QTV_HairStrandDeformer<Base>::GetUnwarpWeight(float weight) {
  // The square root lifts the middle weights and keeps the ends: 0.25 becomes 0.5, while 0 and 1
  // stay. The weight must not be negative, as that would give a value that is not a number.
  return std::pow(weight, 0.5f);
}

template <class Base>
bool QTV_HairStrandDeformer<Base>::PrepareRigidness(QTV_Mesh* mesh, bool includePartners) {
  if (!Base::PrepareRigidness(mesh, includePartners)) return false;
  if (mesh && GetRootDistanceMap(rootDistances, *mesh, true)) {
    // The entries are dropped after the map is bound, since the test reads it, and before the
    // first Frame call, so that rows are built only for vertices that stay. BeginStep must get the
    // same pointer that GetStrandFrame passes later, or the cache refuses to answer.
    DropStrandlessEntries(mesh);
    frameCache_.BeginStep(*mesh, rootDistances.Data());
    return true;
  }
  // On failure the map is unbound, so that IsVertexEnabled refuses each vertex and distances of an
  // earlier mesh are not read for this one.
  rootDistances.WrapExternalData(nullptr, 0);
  frameCache_.Forget();
  return false;
}

template <class Base>
void QTV_HairStrandDeformer<Base>::DropStrandlessEntries(QTV_Mesh* mesh) {
  const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  const int32_t count = list.Count();
  const QTV_AffectedList::AffectedPoint* entries = list.Data();
  const uint32_t mapped = static_cast<uint32_t>(rootDistances.Count());
  const float* distances = rootDistances.Data();
  auto strandless = [distances, mapped](int32_t v) {
    // The unsigned comparison also catches negative indices: -1 becomes 4294967295, which is past
    // any map.
    return static_cast<uint32_t>(v) >= mapped || distances[v] < kStrandlessBelow;
  };
  int32_t i = 0;
  while (i < count && !strandless(entries[i].index)) ++i;
  // Usually nothing is strandless, and the shared list is then left untouched without a copy.
  if (i == count) return;
  // A new list of the rest, in order (its marks follow the entries).
  kept_.assign(entries, entries + i);
  for (++i; i < count; ++i)
    if (!strandless(entries[i].index)) kept_.push_back(entries[i]);
  // `entries` points into the list that Begin starts over, so the kept entries had to be copied
  // out first.
  QTV_AffectedList::Begin(mesh);
  QTV_AffectedList::AddVertices(kept_.data(), static_cast<int32_t>(kept_.size()));
}

template <class Base>
void QTV_HairStrandDeformer<Base>::Pick(QTV_Viewport*, QTV_Object* object, int32_t polygon) {
  // Alt and Shift held together leave the selection as it is.
  if (QTV_OS::IsAltPressed() && QTV_OS::IsShiftPressed()) return;
  PickElement(object, polygon);
  WeightStrandByRootDistance(object, polygon);
}

template <class Base>
void QTV_HairStrandDeformer<Base>::GetStrandFrame(QTV_Mesh* mesh, int32_t vertex, float centre[3],
                                                  float direction[3], uint64_t* serial) {
  // The cache knows only the listed vertices of the current step; others are walked one by one.
  // Those get serial 0, which tells the caller not to reuse anything stored for the frame.
  if (frameCache_.Frame(mesh, rootDistances.Data(), vertex, centre, direction, frameScratch_, serial)) return;
  QTV_GetStrandFrame(*mesh, vertex, rootDistances.Data(), centre, direction, frameScratch_);
  if (serial) *serial = 0;
}

// The template's bodies are in this source file, so each base a strand tool uses has to be
// instantiated here, or the tool does not link.
template class QTV_HairStrandDeformer<QTV_Bulge>;
template class QTV_HairStrandDeformer<QTV_Deformer>;
template class QTV_HairStrandDeformer<QTV_Deformer_Wave>;
template class QTV_HairStrandDeformer<QTV_MoveInPlane>;
template class QTV_HairStrandDeformer<QTV_Rotate>;
template class QTV_HairStrandDeformer<QTV_TouchupDeformer>;

// ---------------------------------------------------------------------------
// The tools

QTV_HairStrandMove::QTV_HairStrandMove() {
  QTV_InitCatalogueToolFixed(this, "Strand Move",
                             "Strand Move\n-Moves the hair on a per strand basis\n- Hold ALT when clicking to add "
                             "additional strands",
                             "hairMove");
}

void QTV_HairStrandMove::DeformVertex(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t vertex, const float drag[3],
                                      float weight, const float reference[3], const float direction[3],
                                      float out[3]) {
  QTV_MoveInPlane::DeformVertex(mesh, viewport, vertex, drag, weight, reference, direction, out);
  // Moves up to a quarter further near the tip. Both the pick's origin and the vertex ramp from 0
  // at 0.95 to 1 at 1.0. With an origin of 1, a vertex at 0.975 and a post-unwarp value of 1, the
  // boost is 1 + 0.25 * 0.5 = 1.125. A vertex outside the map counts as a root and gets none.
  const float o = std::clamp((origin - 0.95f) * 20.0f, 0.0f, 1.0f);
  const float d = vertex >= 0 && vertex < rootDistances.Count() ? rootDistances[vertex] : 0.0f;
  const float r = std::clamp((d - 0.95f) * 20.0f, 0.0f, 1.0f);
  const float p = std::clamp(*PostUnwarpValue(), 0.0f, 1.0f);
  const float boost = 1.0f + 0.25f * p * o * r;
  for (int e = 0; e < 3; ++e) out[e] *= boost;
}

QTV_HairStrandRotate::QTV_HairStrandRotate() {
  QTV_InitCatalogueToolFixed(this, "Strand Rotate",
                             "Strand Rotate\n-Rotates the hair on a per strand basis\n- Hold ALT when clicking to add "
                             "additional strands",
                             "hairRotate");
}

QTV_HairStrandCurl::QTV_HairStrandCurl() {
  QTV_InitCatalogueToolFixed(this, "Strand Curl", "Strand Curl", "hairCurl");
  selectionOrigin = eHairOrigin_Tip;
  size = 1.0f;
  hardness = 0.0f;
  SetFlag(kDragsAnyViewport, true);
}

bool QTV_HairStrandCurl::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    float angleX = 0.0f, angleY = 0.0f;
    // Taken from the press position and not from the last motion, so the amount is that of the
    // whole drag.
    ComputeDragRotation(viewport, x - pressX, y - pressY, angleX, angleY, nullptr);
    // Converted to degrees, the unit in which DeformVertex hands the angle on: 1 radian is about
    // 57.3. Only the first entry reaches the rotation.
    float amount[3] = {static_cast<float>(angleX * kDegreesPerRadian), static_cast<float>(angleY * kDegreesPerRadian),
                       0.0f};
    ShowDeformHint(mesh, "Curl Amount", GetStrength(), amount, 1, 2.0f, 4.0f);
    DeformSelectedVertices(mesh, viewport, amount, kZero, kZero, false, true);
  }
  return true;
}

void QTV_HairStrandCurl::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Deformer::OnDraw(viewport, x, y);
  if (phase == 0) DrawDirectionGuides(viewport, x, y);
}

void QTV_HairStrandCurl::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float drag[3],
                                      float weight, const float*, const float*, float out[3]) {
  // The weight scales the angle and not the offset, so a vertex at weight 0.5 in a 90 degree drag
  // turns by 45 degrees and keeps its distance from the strand's axis.
  const float angle = weight * drag[0];
  float centre[3], axis[3];
  uint64_t frame = 0;
  GetStrandFrame(mesh, vertex, centre, axis, &frame);
  // Vertices of one row often come with equal weights, so the last turn is kept and reused for the
  // same frame and angle. A serial of 0 is never reused. The negated comparison also rebuilds the
  // turn when the angle is not a number.
  if (frame == 0 || frame != turnFrame_ || !(angle == turnAngle_)) {
    QTV_MakeRotationAboutPoint(turn_, angle, axis, centre);
    turnAngle_ = angle;
    turnFrame_ = frame;
  }
  // In locals first: `out` could alias the turn or the position, and every
  // store would otherwise reload them.
  const float* m = turn_;
  const float* p = mesh->GetDisplayedPositions()[vertex];
  const float x = p[0], y = p[1], z = p[2];
  // The result is an offset, so the old position is subtracted from the turned one.
  const float o0 = m[0] * x + m[4] * y + m[8] * z + m[12] - x;
  const float o1 = m[1] * x + m[5] * y + m[9] * z + m[13] - y;
  const float o2 = m[2] * x + m[6] * y + m[10] * z + m[14] - z;
  // One bad component drops the whole offset, so the vertex stays put instead of moving along some
  // axes only.
  const bool bad = std::isnan(o0) || std::isnan(o1) || std::isnan(o2);
  out[0] = bad ? 0.0f : o0;
  out[1] = bad ? 0.0f : o1;
  out[2] = bad ? 0.0f : o2;
}

namespace {
// The smoothing options of the strand touch-up tools.
void SetStrandSmoothing(QTV_TouchupDeformer& tool) {
  tool.preventShrinking = false;
  tool.preventSpreading = false;
  tool.reduceOpenEdgeShrinking = true;
}
}  // namespace

QTV_HairStrandStraightener::QTV_HairStrandStraightener() {
  QTV_InitCatalogueToolFixed(this, "Strand Straightener",
                             "Strand Straightener\n-Straightener the hair on a per strand basis\n-Similar to a flatten "
                             "deformer, with special considerations for hair strands.\n- Hold ALT when clicking to "
                             "add additional strands",
                             "hairStraightener");
  touchupType = kFlatten;
  SetStrandSmoothing(*this);
}

void QTV_HairStrandStraightener::AddToolParameters() {
  // Goes straight to the QTV_Deformer rows and leaves out those of the touch-up base. This also
  // bypasses the wrapper's version, so the strand rows have to be added here.
  QTV_Deformer::AddToolParameters();
  AddStrandParameters();
}

QTV_HairStrandRestore::QTV_HairStrandRestore() {
  QTV_InitCatalogueToolFixed(this, "Strand Restore",
                             "Strand Restore\n-Removes the current morph deformations from the hair strand\n-Similar "
                             "to a unmorph deformer, with special considerations for hair strands.\n- Hold ALT when "
                             "clicking to add additional strands",
                             "hairRestore");
  touchupType = kSmooth;
  size = 1.0f;
  hardness = 1.0f;
  SetStrandSmoothing(*this);
}

void QTV_HairStrandRestore::AddToolParameters() {
  // As in the Straightener, the touch-up rows are left out, so the type set in the constructor
  // gets no row from here.
  QTV_Deformer::AddToolParameters();
  AddStrandParameters();
}

QTV_HairStrandCurler::QTV_HairStrandCurler() {
  // Listed as "Strand Waver" in spite of the class name; "Strand Curl" is QTV_HairStrandCurl.
  QTV_InitCatalogueToolFixed(this, "Strand Waver",
                             "Strand Waver\n-Adds waves to the hair on a per strand basis\n- Hold ALT when clicking "
                             "to add additional strands",
                             "hairWaver");
}

QTV_HairStrandWidenNarrow::QTV_HairStrandWidenNarrow() {
  QTV_InitCatalogueToolFixed(this, "Strand Widen-Narrow", "Strand Widen-Narrow", "hairWiden");
  SetFlag(kDragsAnyViewport, true);
}

bool QTV_HairStrandWidenNarrow::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Deformer::OnMotion(viewport, x, y)) return false;
  for (QTV_Object* object : CollectDeformableObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    const float drag = ComputeDragAmount(viewport, pressX, pressY, x, y, false, true);
    // At -1 and full weight a vertex lands exactly on the row's centre, and going lower would turn
    // the strand inside out. A strength of 2 and a drag of -0.8 give -1.6, which is held at -1.
    // Widening has no limit here.
    float amount[3] = {std::max(-1.0f, GetStrength() * drag), 0.0f, 0.0f};
    ShowDeformHint(mesh, "Amount", GetStrength(), amount, 1, 2.0f, 4.0f);
    DeformSelectedVertices(mesh, viewport, amount, kZero, kZero, false, true);
  }
  return true;
}

void QTV_HairStrandWidenNarrow::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t vertex, const float drag[3],
                                             float weight, const float*, const float*, float out[3]) {
  const float a = weight * drag[0];
  float centre[3], axis[3];
  GetStrandFrame(mesh, vertex, centre, axis);
  const float* p = mesh->GetDisplayedPositions()[vertex];
  // Scales the vertex's distance from the centre by 1 + a. At 2 from the centre, with weight 0.5
  // and an amount of 1, the offset is 1 and the vertex ends up 3 away.
  for (int e = 0; e < 3; ++e) out[e] = (p[e] - centre[e]) * a;
}

QTV_HairStrandVolumize::QTV_HairStrandVolumize() {
  QTV_InitCatalogueToolFixed(this, "Strand Volumizer",
                             "Strand Volumizer\n-Adds volume to hair on a per strand basis\n- Hold ALT when clicking "
                             "to add additional strands",
                             "hairVolumizer");
}
