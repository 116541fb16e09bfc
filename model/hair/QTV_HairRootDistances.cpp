// Root distances: seeds from the strand texture coordinates, a breadth-first
// hop count from one root of each strand, each row's longest outward step as
// its metric length, a second fill with those lengths, then normalisation
// into 0..1 per strand.
#include "hair/QTV_HairRootDistances.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/QTV_Memory.h"
#include "hair/QTV_HairElements.h"
#include "layers/QTV_DisplayGroup.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"

namespace {

// In the distance and row size arrays -1 means "not set yet". Any value above -kEps counts as set,
// which lets a root's 0 pass despite rounding.
constexpr float kEps = kHairEpsilon;

// The smallest value above -eps among the vertex's neighbours; 1e30 for none.
float SmallestSetNeighbour(const QTV_Mesh& mesh, const float* distances, int32_t vertex) {
  float smallest = 1e30f;
  const QTV_BucketTable& neighbours = mesh.GetVertexNeighbors();
  // The neighbour table can have fewer rows than the mesh has vertices; a vertex behind its last
  // row has no neighbours.
  if (vertex >= neighbours.GetRowCount()) return smallest;
  const int32_t vertexCount = mesh.GetVertexCount();
  const int32_t* row = neighbours.GetRow(vertex);
  // Entry 0 of a row holds the number of neighbours, and the neighbours follow from entry 1.
  for (int32_t k = 1; k <= row[0]; ++k) {
    const int32_t u = row[k];
    if (u < 0 || u >= vertexCount) continue;
    if (distances[u] > -kEps && distances[u] < smallest) smallest = distances[u];
  }
  return smallest;
}

float Distance(const QTV_Mesh& mesh, int32_t a, int32_t b) {
  const QTV_VertexMap3D& positions = mesh.GetDisplayedPositions();
  const float* pa = positions[a];
  const float* pb = positions[b];
  const float dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Halves round up: 2.5 gives 3 and 2.25 gives 2. The fraction is compared rather than 0.5 added,
// since in float 0.49999997 + 0.5 would already round to 1. An unset -1 stays -1 and so never
// equals the row of a set vertex.
int32_t QTV_RoundHopCount(float x) {
  if (x < 0.0f) return static_cast<int32_t>(x);  // toward zero
  const float whole = std::trunc(x);
  return static_cast<int32_t>(whole) + (x - whole >= 0.5f ? 1 : 0);
}

// ---- Parsers ----

void QTV_FloodFillRootDistances::VisitVertex(int vertex) {
  // Roots, set to 0 beforehand, are left alone. The result depends on the visiting order: the ring
  // nearer the start must be filled already. Neighbours of 0, 2 and -1 give this vertex 1.
  if (distances[vertex] > -kEps) return;
  distances[vertex] = 1.0f + SmallestSetNeighbour(*mesh_, distances, vertex);
}

void QTV_CalculateRowSizes::VisitVertex(int vertex) {
  const float x = distances[vertex];
  // Skips vertices the hop fill did not reach and those whose row is measured already. Roots enter
  // with row size 0 and are therefore never measured, so their step length stays 0.
  if (x < -kEps || rowSizes[vertex] > -kEps) return;
  const int32_t row = QTV_RoundHopCount(x);
  StoreRowSize(MeasureRow(vertex, row), vertex, row);
}

void QTV_CalculateRowSizes::VisitVertices(QTV_Mesh& mesh, const int32_t* vertices, int32_t count) {
  // No Parse runs on this path, so the mesh that the row walks read must be set here.
  mesh_ = &mesh;
  for (int32_t i = 0; i < count; ++i) VisitVertex(vertices[i]);
}

uint32_t QTV_CalculateRowSizes::NewRowWalk() {
  const size_t vertices = static_cast<size_t>(mesh_->GetVertexCount());
  // Raising the stamp makes all marks of earlier walks stale without clearing the array. Before
  // the counter could wrap to 0, or when the vertex count has changed, the array is zeroed and
  // numbering restarts at 1, so 0 never means visited.
  if (stamps_.size() != vertices || stamp_ == 0xFFFFFFFFu) {
    stamps_.assign(vertices, 0u);
    stamp_ = 0;
  }
  return ++stamp_;
}

// The walk keeps an explicit stack: rows can hold hundreds of thousands of
// vertices, far deeper than a call per vertex allows.
template <class OnVertex, class OnStepOut>
void QTV_CalculateRowSizes::WalkRow(int32_t vertex, int32_t row, OnVertex&& onVertex, OnStepOut&& onStepOut) {
  // A row is the connected set of vertices with the same rounded hop count. Two branches of a
  // strand at hop 4 that touch only through other rows are two rows, each with its own size.
  QTV_Mesh& mesh = *mesh_;
  const QTV_BucketTable& neighbours = mesh.GetVertexNeighbors();
  const int32_t rowCount = neighbours.GetRowCount();
  const int32_t vertexCount = mesh.GetVertexCount();
  const uint32_t stamp = NewRowWalk();
  uint32_t* stamps = stamps_.data();
  stack_.clear();
  stack_.push_back(vertex);
  while (!stack_.empty()) {
    const int32_t v = stack_.back();
    stack_.pop_back();
    // Several neighbours can push the same vertex before it is popped, so the stamp is tested
    // again here; otherwise onVertex would run twice for it.
    if (stamps[v] == stamp) continue;
    stamps[v] = stamp;
    onVertex(v);
    if (v >= rowCount) continue;
    const int32_t* list = neighbours.GetRow(v);
    for (int32_t k = 1; k <= list[0]; ++k) {
      const int32_t u = list[k];
      if (u < 0 || u >= vertexCount) continue;
      if (QTV_RoundHopCount(distances[u]) == row) {
        if (stamps[u] != stamp) stack_.push_back(u);
      } else {
        // Called for a neighbour on either side of the row, nearer the root or farther from it,
        // and once for each such edge.
        onStepOut(v, u);
      }
    }
  }
}

// If a vertex of row 2 lies 0.5 from row 1 and 0.8 from row 3, and no other step is longer, the
// row measures 0.8. A row without neighbours in other rows measures 0.
float QTV_CalculateRowSizes::MeasureRow(int32_t vertex, int32_t row) {
  float longest = 0.0f;
  WalkRow(
      vertex, row, [](int32_t) {},
      [&](int32_t v, int32_t u) { longest = std::max(longest, Distance(*mesh_, v, u)); });
  return longest;
}

// Needs a walk of its own, since the longest step is known only when the measuring walk has ended.
// Storing it for the whole row also keeps VisitVertex from measuring that row again.
void QTV_CalculateRowSizes::StoreRowSize(float longest, int32_t vertex, int32_t row) {
  WalkRow(
      vertex, row, [&](int32_t v) { rowSizes[v] = longest; }, [](int32_t, int32_t) {});
}

void QTV_FloodFillUsingRowSizes::VisitVertex(int vertex) {
  // Runs after the row sizes are complete. A vertex adds its own row's size to its smallest set
  // neighbour: with sizes 0.5 for row 1 and 0.8 for row 2, the distances from the root are 0, 0.5
  // and 1.3.
  if (distances[vertex] > -kEps || rowSizes[vertex] < -kEps) return;
  distances[vertex] = rowSizes[vertex] + SmallestSetNeighbour(*mesh_, distances, vertex);
}

void QTV_NormalizeFloatArrayInElement::VisitVertex(int vertex) {
  // Pass 0 must have seen every vertex of the element before pass 1 rewrites the first value. With
  // minimum 0, maximum 4 and scale 0.25, a value of 3 becomes 0.75.
  float& value = values[vertex];
  if (pass == 0) {
    if (value < minimum) minimum = value;
    if (value > maximum) maximum = value;
  } else {
    value = (value - minimum) * scale;
  }
}

// ---- The map ----

void CollectStrandElements(QTV_Mesh& mesh, QTV_List<QTV_SafePtr<QTV_Element>>& elements) {
  // The elements are allocated here and stay the caller's to release, with QTV_ReleaseElements.
  QTV_HairMaterialFlag strand(kHairIsStrand);
  const int32_t polygonCount = mesh.GetPolygonCount();
  const int32_t vertexCount = mesh.GetVertexCount();
  // The vertices some element holds already (a byte each, not the mesh's
  // locked mark channels: this runs once per strand corner).
  std::vector<uint8_t> taken(static_cast<size_t>(vertexCount > 0 ? vertexCount : 0), 0);
  QTV_CreateElement creator;  // one for every strand: its walk scratch is reused
  for (int32_t p = 0; p < polygonCount; ++p) {
    if (!strand.OfPolygon(mesh, p)) continue;
    const int32_t corners = mesh.GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = mesh.GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertexCount || taken[static_cast<size_t>(v)]) continue;
      // Marked by itself as well as through the element below, so a start vertex whose element
      // came back empty is not tried again.
      taken[static_cast<size_t>(v)] = 1;
      auto* element = new QTV_Element();
      if (!element) return;
      creator.Create(&mesh, v, element);
      elements.push_back(element);
      for (int32_t i = 0; i < element->vertices.Count(); ++i) taken[static_cast<size_t>(element->vertices[i])] = 1;
    }
  }
}

void ComputeRootDistances(QTV_Mesh& mesh, QTV_List<QTV_SafePtr<QTV_Element>>& elements, float* distances) {
  // Works in place: the array enters holding seeds, holds hop counts in between and leaves holding
  // normalised distances. The row sizes can be shared by all elements because no vertex belongs to
  // two of them.
  const int32_t vertexCount = mesh.GetVertexCount();
  std::vector<float> rowSizes(static_cast<size_t>(vertexCount > 0 ? vertexCount : 0), -1.0f);
  // One parser of each pass for every element: their walk scratch is reused.
  QTV_FloodFillRootDistances hops(distances);
  QTV_CalculateRowSizes rows(distances, rowSizes.data());
  QTV_FloodFillUsingRowSizes metric(distances, rowSizes.data());
  QTV_NormalizeFloatArrayInElement normalise(distances);
  for (QTV_SafePtr<QTV_Element>& entry : elements) {
    QTV_Element& element = *entry.operator->();
    const int32_t* vertices = element.vertices.Data();
    const int32_t count = element.vertices.Count();

    // Roots: the seeds below the threshold; the last one met starts the walks.
    int32_t start = -1;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = vertices[i];
      if (distances[v] < kHairRootThreshold) {
        distances[v] = 0.0f;
        rowSizes[static_cast<size_t>(v)] = 0.0f;
        start = v;
      } else {
        distances[v] = -1.0f;
        rowSizes[static_cast<size_t>(v)] = -1.0f;
      }
    }
    if (start < 0) {
      QTV_OS::PrintWarning("Error linearizing the root distances");
      // The element's vertices all stand at -1 by now and stay so, which the display groups read
      // as having no distance.
      continue;
    }

    // Hop counts (a walk: the fill follows the rings out from the start).
    hops.Parse(&mesh, start);
    // Row sizes: each row measured whole wherever it is met, so the
    // element's vertex list takes the place of a walk.
    rows.VisitVertices(mesh, vertices, count);
    // Reset all but the roots, then fill again with the row sizes as step lengths.
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = vertices[i];
      // Both fills skip vertices that are set, so the hop counts must go before the second one. A
      // counted hop is at least 1, so only values near 0, the roots, are kept as starting points.
      distances[v] = distances[v] > kEps ? -1.0f : 0.0f;
    }
    metric.Parse(&mesh, start);
    // Normalise into 0..1: both passes are per vertex, over the vertex list.
    normalise.minimum = 1e30f;
    normalise.maximum = 0.0f;
    normalise.scale = 1.0f;
    normalise.pass = 0;
    for (int32_t i = 0; i < count; ++i) normalise.VisitVertex(vertices[i]);
    // With no spread, as when every vertex is a root, the division below would be by zero or
    // nearly so; the values are left as they are.
    if (normalise.minimum + kEps > normalise.maximum) continue;
    normalise.scale = 1.0f / (normalise.maximum - normalise.minimum);
    normalise.pass = 1;
    for (int32_t i = 0; i < count; ++i) normalise.VisitVertex(vertices[i]);
  }
  elements.clear();
}

void ComputeRootDistanceMap(QTV_Mesh& mesh) {
  // Without a growth material nothing is stored, neither the map nor its valid flag.
  if (!QTV_MeshHasHairMaterial(mesh, kHairIsGrowth)) return;
  QTV_List<QTV_SafePtr<QTV_Element>> elements;
  CollectStrandElements(mesh, elements);
  const int32_t vertexCount = mesh.GetVertexCount();
  float* seeds = nullptr;
  if (vertexCount > 0) {
    seeds = static_cast<float*>(QTV_Malloc(static_cast<uint64_t>(vertexCount) * sizeof(float)));
    if (!seeds) {
      QTV_ReleaseElements(elements);
      return;
    }
    // Vertices outside every strand keep this -1 in the finished map.
    std::fill(seeds, seeds + vertexCount, -1.0f);
  }

  // Seeds from the corners' texture coordinates, the first corner reaching a vertex deciding.
  const QTV_VertexMap2D& uvs = mesh.GetTextureVertices();
  const int32_t uvCount = mesh.GetTextureVertexCount();
  // Whether a corner set the vertex's seed already. The elements are whole
  // pieces, so no vertex lies in two of them: a byte per vertex, never reset.
  std::vector<uint8_t> reached(static_cast<size_t>(vertexCount > 0 ? vertexCount : 0), 0);
  for (QTV_SafePtr<QTV_Element>& entry : elements) {
    QTV_Element& element = *entry.operator->();
    float minimum = 1e30f, maximum = -1e30f;
    bool flip = false, rotate = true;
    int32_t previous = -1;
    for (int32_t i = 0; i < element.polygons.Count(); ++i) {
      const int32_t p = element.polygons[i];
      const int32_t materialIndex = mesh.GetPolygonMaterial(p);
      // The two flags are read again only when the index changes. An index without a material
      // leaves the flags as they were, which at the start of an element means no flip and the
      // first texture coordinate.
      if (materialIndex != previous) {
        previous = materialIndex;
        if (QTV_Material* material = mesh.GetMaterialContainer().GetMaterialAt(materialIndex)) {
          flip = material->GetCustomPropertyBool(kHairFlipGrowth);
          rotate = material->GetCustomPropertyBool(kHairRotateGrowth);
        }
      }
      const int32_t corners = mesh.GetPolygonCornerCount(p);
      for (int32_t c = 0; c < corners; ++c) {
        const int32_t v = mesh.GetPolygonCornerVertex(p, c);
        if (v < 0 || v >= vertexCount || reached[static_cast<size_t>(v)]) continue;
        reached[static_cast<size_t>(v)] = 1;
        const int32_t t = mesh.GetPolygonCornerTextureVertex(p, c);
        const float w = t >= 0 && t < uvCount ? uvs[t][rotate ? 0 : 1] : 0.0f;
        // The seed is small at the root end. Without the flip a coordinate of 0.9 gives 0.1; with
        // it the coordinate is taken as it is. A corner without a valid texture vertex counts as
        // coordinate 0.
        const float seed = flip ? w : 1.0f - w;
        seeds[v] = seed;
        minimum = std::min(minimum, seed);
        maximum = std::max(maximum, seed);
      }
    }
    // Stretches the seeds over 0 to 1 within each strand, so that the root threshold means the
    // same for all: in a range of 0.2 to 0.6, a seed of 0.3 becomes 0.25. An element without
    // polygons has a negative span here and is passed over.
    if (maximum - minimum >= kEps) {
      const float span = maximum - minimum;
      for (int32_t i = 0; i < element.vertices.Count(); ++i) {
        float& seed = seeds[element.vertices[i]];
        seed = (seed - minimum) / span;
      }
    }
  }

  // ComputeRootDistances empties the list it is given. It gets a copy, so that the original still
  // holds the elements for the release at the end.
  QTV_List<QTV_SafePtr<QTV_Element>> walked(elements);
  if (seeds) ComputeRootDistances(mesh, walked, seeds);
  mesh.SetCustomPropertyFloatArray(kHairRootDistanceMap, seeds, vertexCount, CustomPropertyFlag_MeshData);
  mesh.SetCustomPropertyBool(kHairRootDistanceMapValid, true, 0);
  QTV_ReleaseElements(elements);
}

bool EnsureRootDistanceMap(QTV_Mesh& mesh) {
  int32_t count = 0;
  const bool present = mesh.HasCustomProperty(kHairRootDistanceMap);
  if (present) mesh.GetCustomPropertyFloatArray(kHairRootDistanceMap, &count);
  // A differing vertex count is the only change to the mesh noticed here. An edit that moves
  // vertices or texture coordinates but keeps the count must clear the valid flag itself to get a
  // new map.
  if (!present || count != mesh.GetVertexCount()) mesh.SetCustomPropertyBool(kHairRootDistanceMapValid, false, 0);
  if (!mesh.GetCustomPropertyBool(kHairRootDistanceMapValid)) {
    ComputeRootDistanceMap(mesh);
    // Root and tip membership follow from the map, so the groups are brought up to date right
    // after it.
    UpdateHairDisplayGroups(mesh, true);
  }
  return mesh.GetCustomPropertyBool(kHairRootDistanceMapValid);
}

bool GetRootDistanceMap(QTV_SimpleArray<float>& array, QTV_Mesh& mesh, bool ensure) {
  // Without ensure, a map of the right size is handed out even if its valid flag is false.
  if (ensure && !EnsureRootDistanceMap(mesh)) return false;
  int32_t count = 0;
  float* map = mesh.HasCustomProperty(kHairRootDistanceMap)
                   ? mesh.GetCustomPropertyFloatArray(kHairRootDistanceMap, &count)
                   : nullptr;
  // A null pointer is accepted only together with count 0, the map of a mesh without vertices.
  if (mesh.HasCustomProperty(kHairRootDistanceMap) && count == mesh.GetVertexCount() && (map || count == 0)) {
    array.WrapExternalData(map, count);
    return true;
  }
  array.WrapExternalData(nullptr, 0);
  return false;
}

// ---- Display groups ----

QTV_DisplayGroup* FindOrCreateHairDisplayGroup(const char* name, bool locked) {
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
  // A group that exists is returned untouched. Read-only and locked are set on creation only, so a
  // state given to the group later survives the next update.
  if (QTV_DisplayGroup* group = layers.FindManagedDisplayGroupByName(name)) return group;
  QTV_DisplayGroup* group = layers.CreateNewDisplayGroup(name);
  if (!group) return nullptr;
  layers.MarkDisplayGroupReadOnly(group);
  if (locked) layers.StoreDisplayGroupState(group, eLayerState_Locked);
  return group;
}

void SetPolygonDisplayGroupMembership(QTV_Mesh& mesh, QTV_DisplayGroup* group, int32_t polygon,
                                      QTV_HairGroupChanges& changes, bool member) {
  if (!group) return;
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
  const int32_t bit = layers.GetDisplayGroupFlagBit(group);
  if (bit < 0) return;
  QTV_DisplayGroupFlagContainer& flags = mesh.GetDisplayGroupFlags();
  // The old membership and the polygon's hidden and locked state must be read before the flag is
  // written, since the comparisons below need the state before the change.
  const bool was = flags.GetFlag(polygon, bit);
  const bool hidden = mesh.IsPolygonHidden(polygon);
  const bool locked = mesh.IsPolygonLocked(polygon);
  flags.SetFlag(polygon, bit, member);
  if (was == member) return;
  const int32_t state = layers.GetDisplayGroupState(group);
  // A visible polygon entering a hidden group differs from the group's state and is noted; one
  // entering a visible group is not.
  if (hidden != (state == eLayerState_Hidden)) changes.hiddenPolygons = 1;
  if (locked != (state == eLayerState_Locked)) changes.displayGroupFlags = 1;
}

void UpdateHairDisplayGroups(QTV_Mesh& mesh, bool notify) {
  QTV_HairGroupChanges changes;
  QTV_DisplayGroup* growthGroup = FindOrCreateHairDisplayGroup(kHairGrowthGroupName, false);
  QTV_DisplayGroup* strandGroup = FindOrCreateHairDisplayGroup(kHairStrandsGroupName, false);
  QTV_DisplayGroup* rootGroup = FindOrCreateHairDisplayGroup(kHairRootsGroupName, true);
  QTV_DisplayGroup* tipGroup = FindOrCreateHairDisplayGroup(kHairTipsGroupName, false);

  int32_t count = 0;
  const int32_t vertexCount = mesh.GetVertexCount();
  const float* map = mesh.HasCustomProperty(kHairRootDistanceMap)
                         ? mesh.GetCustomPropertyFloatArray(kHairRootDistanceMap, &count)
                         : nullptr;
  // Leaves before any membership is touched, though the four groups have been looked up or created
  // by then.
  if (!mesh.HasCustomProperty(kHairRootDistanceMap) || count != vertexCount) return;

  QTV_HairMaterialFlag growth(kHairIsGrowth);
  QTV_HairMaterialFlag strand(kHairIsStrand);
  const int32_t polygonCount = mesh.GetPolygonCount();
  for (int32_t p = 0; p < polygonCount; ++p) {
    const bool isGrowth = growth.OfPolygon(mesh, p);
    const bool isStrand = strand.OfPolygon(mesh, p);
    SetPolygonDisplayGroupMembership(mesh, growthGroup, p, changes, isGrowth);
    SetPolygonDisplayGroupMembership(mesh, strandGroup, p, changes, isStrand);
    // Root and tip membership is set for strand polygons only, and needs distances to read.
    if (!isStrand || !map) continue;
    bool root = false, tip = false;
    const int32_t corners = mesh.GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = mesh.GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertexCount) continue;
      // -1 marks a vertex without a distance: neither root nor tip.
      if (map[v] >= 0.0f && map[v] < kHairRootThreshold) root = true;
      // One corner is enough for either group, so a polygon that spans a short strand from end to
      // end can be in both.
      if (map[v] > kHairTipThreshold) tip = true;
    }
    SetPolygonDisplayGroupMembership(mesh, rootGroup, p, changes, root);
    SetPolygonDisplayGroupMembership(mesh, tipGroup, p, changes, tip);
  }
  // With notify false the bounds and flag updates below are left to the caller; the memberships
  // are already written.
  if (!notify) return;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    if (changes.hiddenPolygons) objects->CalculateBounds();
    if (changes.displayGroupFlags) objects->UpdateDisplayGroupFlags();
  }
}
