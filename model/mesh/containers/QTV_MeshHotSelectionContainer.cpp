/*
 * Holds a selection weight for every vertex and polygon of a mesh and turns the weights into flag
 * bits, ascending index lists and marks on the octree leaves. The engine's selection mode says
 * which kind leads: in mode 0 the polygon weights are derived from the vertex weights, in mode 1
 * the other way round. After an edit of the weights, OnSelectionChanged drops the lists, derives
 * the other kind and marks the leaves; the next request for a count rebuilds flags and lists.
 * While neverSelected_ holds, both steps are cut short. Stored selections in a tree group take
 * copies of the leading weights and are resized along with the mesh.
 */
#include "mesh/containers/QTV_MeshHotSelectionContainer.h"

#include <algorithm>
#include <cmath>

#include "engine/QTV_Engine.h"
#include "base/QTV_Errors.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_TreeGroup.h"
#include "selections/QTV_SelectionUnion.h"

namespace {

using Leaf = QTV_OctreeMeshContainer::Node;

// Without an engine the mode is 0, so the vertex weights lead.
int32_t SelectionMode() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->selectionMode : 0;
}

float Clamp01(float value) {
  // Written as a negated comparison because every comparison with NaN is false: a test for value
  // <= 0 would let NaN through into the weights.
  if (!(value > 0.0f)) return 0.0f;  // NaN too
  return value > 1.0f ? 1.0f : value;
}

void SetAll(QTV_VertexMap1D& weights, float value) {
  float* w = weights.GetData();
  for (int32_t i = 0; i < weights.GetCount(); ++i) w[i] = value;
}

// An index past the flag array counts as visible, since flags and weights can differ in length in
// the middle of a count change. Only the upper end is tested, so callers rule out negative indices
// themselves.
bool IsHiddenVertex(const QTV_MeshFlagsContainer& flags, int32_t vertex) {
  return vertex < flags.GetVertexFlagCount() && flags.IsVertexFlagSet(vertex, kFlag_HiddenOrLocked);
}

bool IsHiddenPolygon(const QTV_MeshFlagsContainer& flags, int32_t polygon) {
  return polygon < flags.GetPolygonFlagCount() && flags.IsPolygonFlagSet(polygon, kFlag_HiddenOrLocked);
}

// The walks that grow, shrink and soften share, for vertices (kPolygons
// false) or polygons (true). Vertices are neighbours through the polygons
// around them (the vertex-polygon rows), polygons through their corners' rows.
// The visitors are lambdas the compiler inlines: no call through a pointer per
// element.
struct Neighbourhood {
  // The flags and lookups are the mesh itself seen through its base classes, and the rows are
  // fetched once here. The object holds references only, so it serves a single operation and must
  // not outlive the mesh or a change of its counts.
  Neighbourhood(QTV_Mesh& mesh, int32_t vertexCount, int32_t polygonCount)
      : mesh(mesh), flags(mesh), lookups(mesh), rows(mesh.GetVertexPolygons()),
        vertexCount(vertexCount), polygonCount(polygonCount) {}

  template <bool kPolygons>
  int32_t Count() const { return kPolygons ? polygonCount : vertexCount; }
  template <bool kPolygons>
  bool Hidden(int32_t element) const {
    return kPolygons ? IsHiddenPolygon(flags, element) : IsHiddenVertex(flags, element);
  }
  // Polygon weights are kept to 0..1; vertex weights are stored as computed.
  template <bool kPolygons>
  static float Stored(float value) { return kPolygons ? Clamp01(value) : value; }

  // visit(slot, u) for each corner vertex u (0 <= u < vertexCount, hidden or
  // not) of each polygon around v, in row and corner order; slot numbers the
  // polygon in v's row (from 1).
  template <class Visit>
  void AroundVertex(int32_t v, Visit&& visit) const {
    // A vertex beyond the rows belongs to no listed polygon and gets no visit. The vertex v itself
    // is visited too, being a corner of its own polygons, and a neighbour that shares two polygons
    // with v is visited twice, which weights the averages in SoftenSelection.
    if (v >= rows.GetRowCount()) return;
    // Entry 0 of a row is the number of polygons that follow: a row of 2, 7, 9 visits polygon 7 as
    // slot 1 and polygon 9 as slot 2.
    const int32_t* row = rows.GetRow(v);
    for (int32_t j = 1; j <= row[0]; ++j) {
      const int32_t p = row[j];
      const int32_t corners = mesh.GetPolygonCornerCount(p);
      for (int32_t c = 0; c < corners; ++c) {
        const int32_t u = mesh.GetPolygonCornerVertex(p, c);
        if (u >= 0 && u < vertexCount) visit(j, u);
      }
    }
  }

  // visit(q) for each polygon q (q < polygonCount, not hidden) in the rows of
  // p's corners, in corner and row order; p itself once per corner.
  template <class Visit>
  void AroundPolygon(int32_t p, Visit&& visit) const {
    const int32_t corners = mesh.GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = mesh.GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= rows.GetRowCount()) continue;
      const int32_t* row = rows.GetRow(v);
      for (int32_t j = 1; j <= row[0]; ++j) {
        const int32_t q = row[j];
        // Because p lies in the rows of its own corners, callers get p back as well, and a polygon
        // sharing an edge with p comes twice, once for each shared corner.
        if (q < polygonCount && !IsHiddenPolygon(flags, q)) visit(q);
      }
    }
  }

  // Grow and shrink: every visible element of the kind that is not hidden
  // takes value(element), all computed from the old weights before any is
  // written.
  template <bool kPolygons, class Value>
  void RewriteVisible(float* weights, Value&& value) const {
    const int32_t visible = kPolygons ? lookups.GetVisiblePolygonCount() : lookups.GetVisibleVertexCount();
    auto element = [&](int32_t i) { return kPolygons ? lookups.GetVisiblePolygon(i) : lookups.GetVisibleVertex(i); };
    auto open = [&](int32_t e) { return e < Count<kPolygons>() && !Hidden<kPolygons>(e); };
    // Indexed by position in the visible list, not by element number, so both loops must walk that
    // list in the same order. Writing in place would let a grow run on within one call: on a chain
    // 0-1-2-3 with weight 1 at 0, vertex 1 would pass its fresh weight on to 2 and then 3, where
    // one ring should reach vertex 1 only.
    std::vector<float> next(static_cast<size_t>(visible), 0.0f);
    for (int32_t i = 0; i < visible; ++i) {
      const int32_t e = element(i);
      if (open(e)) next[static_cast<size_t>(i)] = value(e);
    }
    for (int32_t i = 0; i < visible; ++i) {
      const int32_t e = element(i);
      if (open(e)) weights[e] = Stored<kPolygons>(next[static_cast<size_t>(i)]);
    }
  }

  // Soften: every element of the kind combines its weight with
  // average(element); hidden ones drop to 0. With normalise, the new weights
  // are scaled so that the largest is the old largest again.
  template <bool kPolygons, class Average>
  void Soften(float* weights, bool normalise, int32_t combineType, Average&& average) const {
    const int32_t count = Count<kPolygons>();
    std::vector<float> next(static_cast<size_t>(count), 0.0f);
    float oldLargest = 0.0f, newLargest = 0.0f;
    bool any = false;
    for (int32_t e = 0; e < count; ++e) {
      if (Hidden<kPolygons>(e)) continue;
      const float own = weights[e];
      const float mean = average(e);
      // Type 1 keeps the larger of own weight and average, type 2 the smaller, and other values
      // take the average alone. With own 0.8 and average 0.5 the results are 0.8, 0.5 and 0.5.
      const float value = combineType == 1 ? (own > mean ? own : mean) : combineType == 2 ? (own < mean ? own : mean) : mean;
      next[static_cast<size_t>(e)] = value;
      // The first visible element sets both maxima whatever its sign, since vertex weights may be
      // negative and a start from 0 would then be wrong.
      if (!any || own > oldLargest) oldLargest = own;
      if (!any || value > newLargest) newLargest = value;
      any = true;
    }
    // With an old largest weight of 1 and a new one of 0.25 the scale is 4, so a softened 0.125 is
    // stored as 0.5. The test against kEpsilon avoids a division by zero or by a tiny number; the
    // weights then stay unscaled.
    const float scale = normalise && newLargest > QTV_MeshHotSelectionContainer::kEpsilon ? oldLargest / newLargest : 1.0f;
    for (int32_t e = 0; e < count; ++e) weights[e] = Stored<kPolygons>(scale * next[static_cast<size_t>(e)]);
  }

  QTV_Mesh& mesh;
  const QTV_MeshFlagsContainer& flags;
  QTV_MeshLookupsContainer& lookups;
  const QTV_BucketTable& rows;
  const int32_t vertexCount;
  const int32_t polygonCount;
};

}  // namespace

QTV_MeshHotSelectionContainer::QTV_MeshHotSelectionContainer() {
  // Its "selection" blocks read into stored selections.
  selectionGroup_ = new QTV_SelectionTreeGroup;
  selectionGroup_->SetName("%s", "Selections");
  selectionGroup_->blockKeyword = "selections";
}

QTV_MeshHotSelectionContainer::~QTV_MeshHotSelectionContainer() { delete selectionGroup_; }

// The constructor leaves the group without an owner and the first request sets it, so code that
// needs the owner must come through here and not read selectionGroup_ directly.
QTV_TopTreeGroup* QTV_MeshHotSelectionContainer::GetSelectionGroup() {
  if (!selectionGroup_->GetOwner()) selectionGroup_->SetOwner(GetMesh());
  return selectionGroup_;
}

// ---------------------------------------------------------------------------
// Element tests

bool QTV_MeshHotSelectionContainer::HiddenVertex(int32_t vertex) const { return IsHiddenVertex(*GetMesh(), vertex); }

bool QTV_MeshHotSelectionContainer::HiddenPolygon(int32_t polygon) const { return IsHiddenPolygon(*GetMesh(), polygon); }

bool QTV_MeshHotSelectionContainer::IsWelded() const {
  return static_cast<const QTV_WeldMeshContainer&>(*GetMesh()).IsWelded();
}
int32_t QTV_MeshHotSelectionContainer::WeldRepresentative(int32_t vertex) const {
  return static_cast<const QTV_WeldMeshContainer&>(*GetMesh()).GetWeldRepresentative(vertex);
}

// ---------------------------------------------------------------------------
// Weights

void QTV_MeshHotSelectionContainer::SetVertexSelectionWelded(int32_t vertex, float weight) {
  // On a welded mesh a vertex that is not its own representative ignores the weight passed in and
  // copies the representative's present one. If 9 is welded to 4, write 4 first: setting 9 to 0.8
  // while 4 still holds 0.3 stores 0.3. Neither the lists nor the derived weights are updated
  // here; OnSelectionChanged does that after a run of edits.
  const int32_t representative = IsWelded() ? WeldRepresentative(vertex) : vertex;
  float* w = vertexWeights_.GetData();
  w[vertex] = representative != vertex ? w[representative] : weight;
  // Without this the next rebuild would take its shortcut and return empty lists in spite of the
  // new weight.
  neverSelected_ = false;
}

void QTV_MeshHotSelectionContainer::SetPolygonSelection(int32_t polygon, float weight) {
  polygonWeights_.GetData()[polygon] = Clamp01(weight);
  neverSelected_ = false;
}

// The comparison is strict and signed, so a weight equal to the threshold fails, and so does NaN.
// A polygon without corners, or with a corner outside the mesh, also gives false.
bool QTV_MeshHotSelectionContainer::AreAllCornersSelectedAbove(int32_t polygon, float threshold) const {
  const QTV_Mesh* mesh = GetMesh();
  if (!mesh) return false;
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  if (corners <= 0) return false;
  const int32_t vertices = mesh->GetVertexCount();
  const float* w = vertexWeights_.GetData();
  for (int32_t c = 0; c < corners; ++c) {
    const int32_t v = mesh->GetPolygonCornerVertex(polygon, c);
    if (v < 0 || v >= vertices || !(w[v] > threshold)) return false;
  }
  return true;
}

void QTV_MeshHotSelectionContainer::ShareVertexSelection(QTV_SimpleArray<float>& array) {
  array.WrapExternalData(vertexWeights_.GetData(), vertexWeights_.GetCount());
  neverSelected_ = false;  // the array may write them
}

// ---------------------------------------------------------------------------
// Count changes

void QTV_MeshHotSelectionContainer::ResizeStoredSelections(int32_t type, int32_t count) {
  for (QTV_RootClassQueue<QTV_StoredSelection*> queue = GetSelectionQueue(); !queue.empty(); queue.pop_front()) {
    QTV_StoredSelection* selection = queue;
    // Type 0 selections hold one weight per vertex and type 1 selections one per polygon, so a
    // change of one count must leave the selections of the other type alone.
    if (selection->GetSelectionType() != type) continue;
    selection->PageInQuietly("OnSetCount");
    selection->SetVCount(count);
    selection->PageOut("OnSetCount");
  }
}

void QTV_MeshHotSelectionContainer::OnSetElementCount(int32_t type, int32_t oldCount, int32_t newCount) {
  QTV_VertexMap1D& weights = type == 0 ? vertexWeights_ : polygonWeights_;
  std::vector<int32_t>& list = type == 0 ? selectedVertices_ : selectedPolygons_;
  // Weights the map held before start at 0 again; new ones are 0 already.
  const int32_t held = weights.GetCount();
  weights.SetCount(newCount, true, true);  // new weights start at 0
  list.clear();
  // The reserve lets a later rebuild fill the list without growing it. A negative count is taken
  // as 0, as the cast to size_t would make it enormous.
  list.reserve(static_cast<size_t>(newCount > 0 ? newCount : 0));
  listsValid_ = false;
  QTV_Mesh* mesh = GetMesh();
  ResizeStoredSelections(type, mesh ? (type == 0 ? mesh->GetVertexCount() : mesh->GetPolygonCount()) : newCount);
  // Read after SetCount, so that it points at the array in its new size.
  float* w = weights.GetData();
  const int32_t last = newCount < held ? newCount : held;
  // Clears what the map already held beyond the old count. With 100 weights held, an old count of
  // 60 and a new one of 80, entries 60 to 79 are set to 0; when the map held exactly the old count
  // and grows, the loop does nothing.
  for (int32_t i = oldCount < 0 ? 0 : oldCount; i < last; ++i) w[i] = 0.0f;
}

void QTV_MeshHotSelectionContainer::OnSetVertexCount(int32_t oldCount, int32_t newCount) {
  OnSetElementCount(0, oldCount, newCount);
}

void QTV_MeshHotSelectionContainer::OnSetPolygonCount(int32_t oldCount, int32_t newCount) {
  OnSetElementCount(1, oldCount, newCount);
}

// ---------------------------------------------------------------------------
// Lists

int32_t QTV_MeshHotSelectionContainer::GetSelectedVertexCount() {
  // Either count getter rebuilds both lists together, so after a change only the first request
  // pays for the walk. Without a mesh the rebuild returns early, the lists stay invalid and the
  // next request tries again.
  if (!listsValid_) RebuildSelectionArrays(true);
  return static_cast<int32_t>(selectedVertices_.size());
}

int32_t QTV_MeshHotSelectionContainer::GetSelectedPolygonCount() {
  if (!listsValid_) RebuildSelectionArrays(true);
  return static_cast<int32_t>(selectedPolygons_.size());
}

// Works in a fixed order: derive the other kind of weight, clear bits and hidden weights, judge
// the vertices, judge the polygons, then gather the lists from the working marks. It is more than
// a read: hidden elements lose their weight, and any working marks set by other code are
// overwritten.
void QTV_MeshHotSelectionContainer::RebuildSelectionArrays(bool useSymmetry) {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_MeshFlagsContainer& flags = *mesh;
  QTV_MeshLookupsContainer& lookups = *mesh;
  QTV_OctreeMeshContainer& octree = *mesh;
  const QTV_MeshSymmetryContainer& symmetry = *mesh;
  const int32_t mode = SelectionMode();
  // Both arrays follow the mesh's counts; the smaller bound guards a rebuild
  // asked for in the middle of a count change.
  const int32_t vertexCount = std::min(vertexWeights_.GetCount(), flags.GetVertexFlagCount());
  const int32_t polygonCount = std::min(polygonWeights_.GetCount(), flags.GetPolygonFlagCount());

  selectedVertices_.clear();
  selectedPolygons_.clear();
  if (neverSelected_) {
    // Every weight is 0, derived ones too, and no earlier rebuild set a bit
    // or a mark: the walk below would find nothing.
    maxVertexWeight_ = 0.0f;
    listsValid_ = true;
    return;
  }
  // Has to come before the passes below, which read both kinds of weight.
  UpdateDerivedSelection();
  float* vw = vertexWeights_.GetData();
  float* pw = polygonWeights_.GetData();

  // Pass 1: clear the bits; hidden elements drop their weight.
  for (int32_t i = 0; i < vertexCount; ++i) {
    flags.ClearVertexFlag(i, eVertexFlag_WorkingMark | eVertexFlag_Selected | eVertexFlag_ClearlySelected);
    if (!HiddenVertex(i)) continue;
    const int32_t representative = IsWelded() ? WeldRepresentative(i) : i;
    // A hidden vertex welded to another takes that vertex's weight in place of 0, the same rule
    // that SetVertexSelectionWelded follows.
    vw[i] = representative != i ? vw[representative] : 0.0f;
  }
  for (int32_t i = 0; i < polygonCount; ++i) {
    flags.ClearPolygonFlag(i, ePolygonFlag_WorkingMark | ePolygonFlag_Selected | ePolygonFlag_SelectedSecond |
                                  ePolygonFlag_ClearlySelected);
    if (HiddenPolygon(i)) pw[i] = 0.0f;
  }
  maxVertexWeight_ = 0.0f;

  // The weight a vertex is judged by: its own, or its mirror partner's.
  auto judged = [&](int32_t v) {
    if (useSymmetry) {
      // The partner's weight replaces the vertex's own and is not combined with it; the stored
      // weights do not change. A vertex without a partner in range is judged by its own.
      const int32_t partner = symmetry.GetPartnerVertex(v);
      if (partner >= 0 && partner < vertexCount) return vw[partner];
    }
    return vw[v];
  };

  // Pass 2: vertices, leaf by leaf, so that the leaves get their marks.
  const std::vector<Leaf*> leaves = octree.GetLeaves();
  int32_t selectedVertexCount = 0;
  for (Leaf* leaf : leaves) {
    // The mark is cleared in this pass alone. The polygon pass only adds marks, so it has to start
    // after all leaves have been through here.
    leaf->flags &= ~Leaf::kSelected;
    for (int32_t j = leaf->vertexBegin; j < leaf->vertexEnd; ++j) {
      const int32_t v = lookups.GetVisibleVertex(j);
      if (v >= vertexCount || HiddenVertex(v)) continue;
      const float w = judged(v);
      if (std::fabs(w) > kStrongThreshold) flags.SetVertexFlag(v, eVertexFlag_ClearlySelected);
      // The magnitude decides, so a negative weight selects a vertex as well. The largest weight
      // below is compared with its sign and starts at 0, so it stays 0 when all weights are
      // negative.
      if (std::fabs(static_cast<double>(w)) > kVertexThreshold) {
        leaf->flags |= Leaf::kSelected;
        flags.SetVertexFlag(v, eVertexFlag_WorkingMark | eVertexFlag_Selected);
        ++selectedVertexCount;
      }
      if (w > maxVertexWeight_) maxVertexWeight_ = w;
    }
  }

  // Pass 3: polygons.
  int32_t selectedPolygonCount = 0;
  for (Leaf* leaf : leaves) {
    for (int32_t j = leaf->polygonBegin; j < leaf->polygonEnd; ++j) {
      const int32_t p = lookups.GetVisiblePolygon(j);
      if (p >= polygonCount) continue;
      // In polygon mode two limits apply to the polygon's own weight: above kEpsilon it gets the
      // working mark and so enters the list, while the selected bits and the leaf's mark need
      // kStrongThreshold.
      if (mode == 1) {
        const float o = pw[p];
        if (o > kStrongThreshold) {
          flags.SetPolygonFlag(p, ePolygonFlag_Selected | ePolygonFlag_SelectedSecond | ePolygonFlag_ClearlySelected);
          leaf->flags |= Leaf::kSelected;
        }
        if (o > kEpsilon) {
          flags.SetPolygonFlag(p, ePolygonFlag_WorkingMark);
          ++selectedPolygonCount;
        }
        continue;
      }
      const int32_t corners = mesh->GetPolygonCornerCount(p);
      if (corners > 0) {
        bool anySelected = false;
        // One corner at kEpsilon or more is enough to select the polygon, although its derived
        // weight is that of its smallest corner: a triangle with corner weights 1, 0, 0 has weight
        // 0 and is still listed. The loop does not stop at the first hit, because a later corner
        // may be the one that makes the polygon clearly selected.
        for (int32_t k = 0; k < corners; ++k) {
          const int32_t v = mesh->GetPolygonCornerVertex(p, k);
          if (v < 0 || v >= vertexCount) continue;
          const float a = std::fabs(judged(v));
          if (a > kStrongThreshold) flags.SetPolygonFlag(p, ePolygonFlag_ClearlySelected);
          if (a >= kEpsilon) anySelected = true;
        }
        if (!anySelected) continue;
        flags.SetPolygonFlag(p, ePolygonFlag_SelectedSecond);
      }
      flags.SetPolygonFlag(p, ePolygonFlag_WorkingMark | ePolygonFlag_Selected);
      leaf->flags |= Leaf::kSelected;
      ++selectedPolygonCount;
    }
  }

  // The lists in ascending order, never longer than counted.
  selectedVertices_.reserve(static_cast<size_t>(selectedVertexCount));
  // The leaves were walked in octree order, so the list is read back from the working marks by
  // index to come out ascending. The count ends the walk early: with vertices 2, 5 and 9 selected
  // out of 1000, it stops after 9.
  for (int32_t i = 0; i < vertexCount && static_cast<int32_t>(selectedVertices_.size()) < selectedVertexCount; ++i)
    if (flags.IsVertexFlagSet(i, eVertexFlag_WorkingMark)) selectedVertices_.push_back(i);
  selectedPolygons_.reserve(static_cast<size_t>(selectedPolygonCount));
  for (int32_t i = 0; i < polygonCount && static_cast<int32_t>(selectedPolygons_.size()) < selectedPolygonCount; ++i)
    if (flags.IsPolygonFlagSet(i, ePolygonFlag_WorkingMark)) selectedPolygons_.push_back(i);
  listsValid_ = true;
}

// ---------------------------------------------------------------------------
// Derived weights

void QTV_MeshHotSelectionContainer::CalculatePolygonSelection() {
  // A polygon is as selected as its least selected visible corner: corners of 1, 0.6 and a hidden
  // one give 0.6, since hidden corners are passed over. A hidden polygon, or one with no visible
  // corner, gets 0.
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  const int32_t vertexCount = vertexWeights_.GetCount();
  const float* vw = vertexWeights_.GetData();
  float* pw = polygonWeights_.GetData();
  for (int32_t p = 0; p < polygonWeights_.GetCount(); ++p) {
    pw[p] = 0.0f;
    if (HiddenPolygon(p)) continue;
    const int32_t corners = mesh->GetPolygonCornerCount(p);
    bool any = false;
    float smallest = 0.0f;
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertexCount || HiddenVertex(v)) continue;
      if (!any || vw[v] < smallest) smallest = vw[v];
      any = true;
    }
    if (any) pw[p] = Clamp01(smallest);
  }
}

// A vertex takes the largest weight among the visible polygons around it: 0.3 and 0.8 give 0.8.
// The weights start from 0 because the loop only raises them, so a vertex on no visible polygon,
// or a hidden one, ends at 0. This does not reverse CalculatePolygonSelection, which takes the
// smallest.
void QTV_MeshHotSelectionContainer::CalculateVertexSelection() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  const int32_t vertexCount = vertexWeights_.GetCount();
  float* vw = vertexWeights_.GetData();
  const float* pw = polygonWeights_.GetData();
  SetAll(vertexWeights_, 0.0f);
  for (int32_t p = 0; p < polygonWeights_.GetCount(); ++p) {
    if (HiddenPolygon(p)) continue;
    const int32_t corners = mesh->GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertexCount || HiddenVertex(v)) continue;
      if (pw[p] > vw[v]) vw[v] = pw[p];
    }
  }
}

// In any mode other than 0 and 1 both maps stay as they are.
void QTV_MeshHotSelectionContainer::UpdateDerivedSelection() {
  const int32_t mode = SelectionMode();
  if (mode == 0)
    CalculatePolygonSelection();
  else if (mode == 1)
    CalculateVertexSelection();
}

// Reads the weights alone, neither flag bits nor mirror partners, so leaves can be marked before
// the lists are rebuilt; the rebuild then marks them anew by its own limits. Each leaf is left at
// its first weight above kEpsilon.
void QTV_MeshHotSelectionContainer::MarkSelectedOctreeNodes() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_OctreeMeshContainer& octree = *mesh;
  const QTV_MeshLookupsContainer& lookups = *mesh;
  const float* vw = vertexWeights_.GetData();
  const float* pw = polygonWeights_.GetData();
  const int32_t vertexCount = vertexWeights_.GetCount();
  const int32_t polygonCount = polygonWeights_.GetCount();
  for (Leaf* leaf : octree.GetLeaves()) {
    leaf->flags &= ~Leaf::kSelected;
    bool marked = false;
    for (int32_t j = leaf->polygonBegin; j < leaf->polygonEnd && !marked; ++j) {
      const int32_t p = lookups.GetVisiblePolygon(j);
      marked = p < polygonCount && pw[p] > kEpsilon;
    }
    for (int32_t j = leaf->vertexBegin; j < leaf->vertexEnd && !marked; ++j) {
      const int32_t v = lookups.GetVisibleVertex(j);
      marked = v < vertexCount && vw[v] > kEpsilon;
    }
    if (marked) leaf->flags |= Leaf::kSelected;
  }
}

namespace {

bool AllZero(const QTV_VertexMap1D& weights) {
  const float* w = weights.GetData();
  const int32_t count = weights.GetCount();
  bool any = false;
  // There is no early exit: for a true answer every weight has to be read anyway, and the loop
  // stays free of branches.
  for (int32_t i = 0; i < count; ++i) any |= w[i] != 0.0f;  // NaN counts as set
  return !any;
}

}  // namespace

void QTV_MeshHotSelectionContainer::OnSelectionChanged() {
  QTV_Mesh* mesh = GetMesh();
  if (mesh) static_cast<QTV_OctreeMeshContainer&>(*mesh).InvalidateDisplayLists();
  // Comes before the shortcut below, so that the lists count as outdated on that path too.
  listsValid_ = false;
  // A notice over weights that are still all 0 (every mesh of a scene just
  // read without a selection gets one) keeps the shortcut: the derived weights
  // would be 0 as well and no leaf is marked yet. Weights written into the
  // maps by any means end it here.
  if (neverSelected_ && AllZero(vertexWeights_) && AllZero(polygonWeights_)) return;
  neverSelected_ = false;
  // The derived weights must be ready before the leaves are marked, since the marking reads both
  // maps.
  UpdateDerivedSelection();
  MarkSelectedOctreeNodes();
}

void QTV_MeshHotSelectionContainer::ClearSelection() {
  QTV_Mesh* mesh = GetMesh();
  if (mesh) static_cast<QTV_OctreeMeshContainer&>(*mesh).InvalidateDisplayLists();
  // With valid lists the getters only read sizes, and an empty list spares the pass over its
  // weights. With outdated lists they would start a full rebuild just to clear its result, so both
  // maps are simply written.
  if (listsValid_) {
    if (GetSelectedVertexCount() != 0) SetAll(vertexWeights_, 0.0f);
    if (GetSelectedPolygonCount() != 0) SetAll(polygonWeights_, 0.0f);
  } else {
    SetAll(vertexWeights_, 0.0f);
    SetAll(polygonWeights_, 0.0f);
  }
}

// ---------------------------------------------------------------------------
// Neighbourhood operations. Every new value is computed from the old weights
// before any is written.

void QTV_MeshHotSelectionContainer::GrowSelection() {
  // One call spreads the selection by one ring. Neighbours are vertices that share a polygon, so
  // in a visible quad grid a single inner vertex of weight 1 becomes a block of 3 by 3, diagonals
  // included. Only the weights of the leading kind change; the other kind follows with
  // OnSelectionChanged.
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  const Neighbourhood around(*mesh, vertexWeights_.GetCount(), polygonWeights_.GetCount());
  float* vw = vertexWeights_.GetData();
  float* pw = polygonWeights_.GetData();
  const int32_t mode = SelectionMode();
  // The largest weight of the element and its neighbours that are not hidden.
  if (mode == 0) {
    around.RewriteVisible<false>(vw, [&](int32_t v) {
      float d = vw[v];
      around.AroundVertex(v, [&](int32_t, int32_t u) {
        if (!IsHiddenVertex(around.flags, u) && vw[u] > d) d = vw[u];
      });
      return d;
    });
  } else if (mode == 1) {
    around.RewriteVisible<true>(pw, [&](int32_t p) {
      float d = pw[p];
      around.AroundPolygon(p, [&](int32_t q) {
        if (pw[q] > d) d = pw[q];
      });
      return d;
    });
  }
}

void QTV_MeshHotSelectionContainer::ShrinkSelection() {
  // The counterpart of GrowSelection: in a quad grid a selected block of 3 by 3 inner vertices
  // shrinks to its centre, as the outer eight each touch an unselected vertex. Open edges count as
  // bordering on unselected elements; otherwise a fully selected open sheet could never shrink,
  // having no smaller weight next to it.
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  const Neighbourhood around(*mesh, vertexWeights_.GetCount(), polygonWeights_.GetCount());
  const QTV_MeshFlagsContainer& flags = around.flags;
  float* vw = vertexWeights_.GetData();
  float* pw = polygonWeights_.GetData();
  auto onOpenEdge = [&](int32_t v) { return v < flags.GetVertexFlagCount() && flags.IsVertexFlagSet(v, eVertexFlag_OpenEdge); };
  const int32_t mode = SelectionMode();
  // The smallest weight of the element and its neighbours; 0 on an open
  // edge. A hidden neighbour vertex counts as unselected, a hidden neighbour
  // polygon is passed over.
  if (mode == 0) {
    around.RewriteVisible<false>(vw, [&](int32_t v) {
      float d = onOpenEdge(v) ? 0.0f : vw[v];
      around.AroundVertex(v, [&](int32_t, int32_t u) {
        if (IsHiddenVertex(flags, u))
          d = 0.0f;
        else if (vw[u] < d)
          d = vw[u];
      });
      return d;
    });
  } else if (mode == 1) {
    around.RewriteVisible<true>(pw, [&](int32_t p) {
      float d = pw[p];
      const int32_t corners = mesh->GetPolygonCornerCount(p);
      // A single corner on an open edge is enough to bring the polygon to 0.
      for (int32_t c = 0; c < corners; ++c)
        if (onOpenEdge(mesh->GetPolygonCornerVertex(p, c))) d = 0.0f;
      around.AroundPolygon(p, [&](int32_t q) {
        if (pw[q] < d) d = pw[q];
      });
      return d;
    });
  }
}

void QTV_MeshHotSelectionContainer::SoftenSelection(bool normalise, int32_t combineType) {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  // Unlike grow and shrink this does not ask for the mode: vertices and polygons are both
  // softened, each from its own kind of weight, so the two passes do not affect each other.
  const Neighbourhood around(*mesh, vertexWeights_.GetCount(), polygonWeights_.GetCount());
  float* vw = vertexWeights_.GetData();
  float* pw = polygonWeights_.GetData();

  // Vertices: the average weight of the visible corner vertices of the
  // polygons around the vertex, the vertex itself once per polygon.
  around.Soften<false>(vw, normalise, combineType, [&](int32_t v) {
    double sum = 0.0;
    int32_t n = 0;
    int32_t selfSlot = 0;  // the row slot whose polygon counted the vertex itself
    around.AroundVertex(v, [&](int32_t slot, int32_t u) {
      if (IsHiddenVertex(around.flags, u)) return;
      if (u == v) {
        // Slots count from 1, so 0 means that no polygon has counted v yet. The test matters for a
        // polygon that names v at two corners. For a vertex of weight 1 amid four quads whose
        // other corners are 0, v is counted four times among 16 corners, which gives 4 / 16 =
        // 0.25.
        if (selfSlot == slot) return;
        selfSlot = slot;
      }
      sum += vw[u];
      ++n;
    });
    return n > 0 ? static_cast<float>(sum / n) : 0.0f;
  });

  // Polygons: the average weight of the visible polygons around the corners.
  around.Soften<true>(pw, normalise, combineType, [&](int32_t p) {
    double sum = 0.0;
    int32_t n = 0;
    around.AroundPolygon(p, [&](int32_t q) {
      sum += pw[q];
      ++n;
    });
    // The polygon itself counts once per corner: an inner quad of weight 1 in a grid of unselected
    // quads has 16 entries, four of them its own, and gets 0.25.
    return n > 0 ? static_cast<float>(sum / n) : 0.0f;
  });
}

// ---------------------------------------------------------------------------
// Stored selections

void QTV_MeshHotSelectionContainer::BeginUsingSelection(QTV_StoredSelection* selection) {
  if (selection) selection->PageInQuietly("BeginUsingSelection");
}

void QTV_MeshHotSelectionContainer::EndUsingSelection(QTV_StoredSelection* selection) {
  if (selection) selection->PageOut("EndUsingSelection");
}

void QTV_MeshHotSelectionContainer::StoreInSelection(QTV_StoredSelection* selection, bool page) {
  if (!selection) return;
  // With page false the selection's paging is left to the caller, who must already have brought it
  // in.
  if (page) BeginUsingSelection(selection);
  const int32_t mode = SelectionMode();
  selection->SetSelectionType(mode);
  // The weights are written entry by entry, so the selection is expanded first, and it is left
  // expanded. The type set above is what ResizeStoredSelections later goes by to choose the
  // matching element count.
  selection->Expand();
  const QTV_VertexMap1D* weights = mode == 0 ? &vertexWeights_ : mode == 1 ? &polygonWeights_ : nullptr;
  if (weights) {
    selection->SetVCount(weights->GetCount());
    for (int32_t i = 0; i < weights->GetCount(); ++i) selection->SetVSelect(i, weights->GetData()[i]);
  }
  if (page) EndUsingSelection(selection);
}

void QTV_MeshHotSelectionContainer::ApplyWeldToSelection(QTV_StoredSelection* selection) {
  if (!selection || !IsWelded() || selection->GetVCount() == 0) return;
  const int32_t vertexCount = vertexWeights_.GetCount();
  // Representatives are vertex numbers, so the entries must match the vertices one to one; a
  // selection over polygons would normally fail here.
  if (selection->GetVCount() != vertexCount) QTV_FatalError("%s", "Selection->GetVCount() != GetVCount()");
  const bool compressed = selection->IsCompressed();
  if (compressed) selection->Expand();
  for (int32_t i = 0; i < vertexCount; ++i) {
    const int32_t representative = WeldRepresentative(i);
    if (representative != i) selection->SetVSelect(i, selection->GetVSelect(representative));
  }
  // Returns the selection to the form it came in. No paging is done in this method.
  if (compressed) selection->Compress();
}

namespace {

void CollectSelections(QTV_TreeNode* node, QTV_RootClassQueue<QTV_StoredSelection*>& queue) {
  auto* group = dynamic_cast<QTV_TreeGroup*>(node);
  if (!group) return;
  // A group's own selections come before those of its child groups, depth first. The queue takes
  // plain pointers, which are good only while the selections exist.
  for (QTV_BaseClass* member : group->GetMemberSnapshot())
    if (auto* selection = dynamic_cast<QTV_StoredSelection*>(member)) queue.push_back(selection);
  for (QTV_TreeNode* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    CollectSelections(child, queue);
}

}  // namespace

QTV_RootClassQueue<QTV_StoredSelection*> QTV_MeshHotSelectionContainer::GetSelectionQueue() {
  QTV_RootClassQueue<QTV_StoredSelection*> queue;
  // Goes through GetSelectionGroup so that the owner is set. The queue is built anew for each
  // call, so a caller may pop it empty, as ResizeStoredSelections does, without changing the tree.
  CollectSelections(GetSelectionGroup(), queue);
  return queue;
}
