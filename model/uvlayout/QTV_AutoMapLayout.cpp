/*
 * Splits a mesh's polygons into charts, groups of neighbouring polygons that face roughly the same
 * way, as the basis for a UV layout. SetMesh must come before Build, which first grows the charts
 * and then averages a normal and a selection value for each. Each chart starts at a seed polygon
 * and spreads over shared vertices while its neighbours stay flat enough against the seed's
 * normal. Progress is kept in two places that must agree: polygon flags on the mesh and a table
 * from polygon to chart index. The flatness threshold is shared by all layouts.
 */
#include "uvlayout/QTV_AutoMapLayout.h"

#include <cmath>

#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"

namespace {

// Normals shorter than this count as zero, and a selection magnifier closer than this to 1 counts
// as 1.
constexpr float kTiny = 1.1920929e-7f;

// A straight blend from 0.2 at quality 0 to 0.8 at quality 1, without clamping. Quality 0.8 gives
// 0.04 + 0.64 = 0.68. The result is compared with the cosine between two normals, so 0.68 lets a
// face lean about 47 degrees; higher quality is stricter and gives more, smaller charts.
float ThresholdForQuality(float q) { return (1.0f - q) * 0.2f + q * 0.8f; }

// One value for the whole program: SetQuality or Reset on one layout changes it for the others
// too. The initial 0.5 matches quality 0.5.
float g_flatnessThreshold = 0.5f;

void Subtract(const float* a, const float* b, float* out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

QTV_AutoMapLayout::~QTV_AutoMapLayout() { DeleteNodes(); }

void QTV_AutoMapLayout::Reset() {
  DeleteNodes();
  selectionMagnifier_ = 1.0f;
  g_flatnessThreshold = ThresholdForQuality(0.8f);
}

void QTV_AutoMapLayout::SetMesh(QTV_Mesh* mesh) {
  mesh_ = mesh;
  // Sized once for the mesh's current polygon count, with -1 for a polygon in no chart. After
  // polygons are added or removed, SetMesh must run again before Build, which indexes this table
  // directly.
  polygonNodes_.assign(mesh ? static_cast<size_t>(mesh->GetPolygonCount()) : 0u, -1);
}

void QTV_AutoMapLayout::SetQuality(float q) { g_flatnessThreshold = ThresholdForQuality(q); }

float QTV_AutoMapLayout::GetFlatnessThreshold() { return g_flatnessThreshold; }

int QTV_AutoMapLayout::GetPolygonNode(int polygon) const {
  if (polygon < 0 || polygon >= static_cast<int>(polygonNodes_.size())) return -1;
  return polygonNodes_[polygon];
}

void QTV_AutoMapLayout::DeleteNodes() {
  for (QTV_AutoMapNode* node : nodes_) delete node;
  nodes_.clear();
}

void QTV_AutoMapLayout::Build() {
  if (!mesh_) return;
  BuildCharts();
  ComputeChartAverages();
}

// The cursor stays on the polygon it returns, so the caller must flag that polygon as in a chart
// or the next call finds it again.
int QTV_AutoMapLayout::FindSeedPolygon(int& cursor, float direction[3]) const {
  const int count = mesh_->GetPolygonCount();
  for (; cursor < count; ++cursor) {
    const uint32_t flags = mesh_->GetPolygonFlags(cursor);
    if (!(flags & kAutoMapPolygonToLayOut) || (flags & kAutoMapPolygonInChart)) continue;
    // Such a polygon has no face to give a direction, so it cannot start a chart, though IsFlat
    // lets it join one.
    if (mesh_->GetPolygonCornerCount(cursor) <= 2) continue;
    const float* normal = mesh_->GetPolygonNormals()[cursor];
    direction[0] = normal[0];
    direction[1] = normal[1];
    direction[2] = normal[2];
    if (std::sqrt(Dot(direction, direction)) < kTiny) {
      direction[0] = 0;
      direction[1] = 0;
      direction[2] = 1;
    }
    return cursor;
  }
  return -1;
}

void QTV_AutoMapLayout::BuildCharts() {
  const int count = mesh_->GetPolygonCount();
  const float* positions = mesh_->GetDisplayedPositions().GetData();
  int cursor = 0;
  float direction[3];
  for (int seed; (seed = FindSeedPolygon(cursor, direction)) >= 0;) {
    auto* node = new QTV_AutoMapNode();
    if (!node) break;
    // The index is the position the node takes when it is pushed below, which lets polygonNodes_
    // values index nodes_ directly.
    node->index = static_cast<int>(nodes_.size());
    node->seedPolygon = seed;
    QTV_NormalizeApprox(direction);
    for (int k = 0; k < 3; ++k) node->seedNormal[k] = direction[k];
    const int first = mesh_->GetPolygonCornerVertex(seed, 0);
    if (first >= 0 && first < mesh_->GetVertexCount())
      for (int k = 0; k < 3; ++k) node->seedPoint[k] = positions[first * 3 + k];
    node->scale = 1.0f;
    node->polygons = new QTV_List<int>();
    GrowChart(node, seed);
    // Growth usually reaches the seed through its own vertices, but not if the seed fails its own
    // flatness test. Setting its chart and flag here covers that case and keeps the search moving.
    polygonNodes_[seed] = node->index;
    mesh_->SetPolygonFlag(seed, kAutoMapPolygonInChart);
    nodes_.push_back(node);
  }
  const int nodeCount = static_cast<int>(nodes_.size());
  // Lists are filled from the table afterwards, which gives ascending order and each polygon once.
  // Polygons taken during growth but not meant to be laid out are left off.
  for (int p = 0; p < count; ++p) {
    if (!mesh_->IsPolygonFlagSet(p, kAutoMapPolygonToLayOut)) continue;
    const int n = polygonNodes_[p];
    if (n >= 0 && n < nodeCount) nodes_[n]->polygons->push_back(p);
  }
}

bool QTV_AutoMapLayout::IsFlat(int polygon, const float* seedNormal) const {
  const int corners = mesh_->GetPolygonCornerCount(polygon);
  if (corners < 3) return true;
  const float* positions = mesh_->GetDisplayedPositions().GetData();
  const int vertices = mesh_->GetVertexCount();
  // The stored corner vertices in one call where the mesh has them; a
  // missing corner is -1, as GetPolygonCornerVertex answers it.
  QTV_CornerVertexView view;
  const bool direct = mesh_->GetCornerVertexView(polygon, view);
  auto at = [&](int corner) -> const float* {
    const int v = !direct ? mesh_->GetPolygonCornerVertex(polygon, corner)
                          : corner < view.count ? view.first[corner * view.stride] : -1;
    return (v >= 0 && v < vertices) ? positions + v * 3 : nullptr;
  };
  const float* a = at(0);
  // Walks the triangle fan from corner 0, so a quad is tested as 0,1,2 and 0,2,3. Each triangle
  // must pass by itself, which refuses a folded quad whose average normal would have passed.
  for (int i = 2; i < corners; ++i) {
    const float* b = at(i - 1);
    const float* c = at(i);
    // Stays zero when a corner is missing; the dot product is then 0 and fails any threshold above
    // 0.
    float n[3] = {0, 0, 0};
    if (a && b && c) {
      float ab[3], ac[3];
      Subtract(b, a, ab);
      Subtract(c, a, ac);
      n[0] = ab[1] * ac[2] - ab[2] * ac[1];
      n[1] = ab[2] * ac[0] - ab[0] * ac[2];
      n[2] = ab[0] * ac[1] - ab[1] * ac[0];
      QTV_NormalizeApprox(n);
    }
    if (Dot(n, seedNormal) < g_flatnessThreshold) return false;
  }
  return true;
}

// Grows ring by ring. Only the newest ring is walked for neighbours: every
// neighbour of an older ring was either taken already, refused (which ends
// the growth) or skipped for a reason that does not change while growing.
void QTV_AutoMapLayout::GrowChart(QTV_AutoMapNode* node, int seed) {
  const QTV_BucketTable& vertexPolygons = mesh_->GetVertexPolygons();
  const int vertexRows = vertexPolygons.GetRowCount();
  // The magnifier only switches the selection test on here; its size does not matter.
  const bool bySelection = std::fabs(selectionMagnifier_ - 1.0f) > kTiny;
  const float seedSelection = bySelection ? mesh_->GetPolygonSelection(seed) : 0.0f;
  QTV_List<int> ring{seed};
  QTV_List<int> next;
  bool keepGrowing = true;
  while (keepGrowing && !ring.empty()) {
    next.clear();
    for (int p : ring) {
      // A chart does not grow on from a polygon that is not to be laid out.
      if (!mesh_->IsPolygonFlagSet(p, kAutoMapPolygonToLayOut)) continue;
      QTV_CornerVertexView view;
      const bool direct = mesh_->GetCornerVertexView(p, view);
      const int corners = direct ? view.count : mesh_->GetPolygonCornerCount(p);
      for (int c = 0; c < corners; ++c) {
        const int v = direct ? view.first[c * view.stride] : mesh_->GetPolygonCornerVertex(p, c);
        if (v < 0 || v >= vertexRows) continue;
        const int32_t* row = vertexPolygons[v];
        // The first entry of a row is the number of polygons that follow, so the walk starts at 1.
        for (int i = 1; i <= row[0]; ++i) {
          const int h = row[i];
          const uint32_t flags = mesh_->GetPolygonFlags(h);
          if (flags & (kAutoMapPolygonHidden | kAutoMapPolygonLocked | kAutoMapPolygonInChart)) continue;
          // With a seed selection of 0.5, a neighbour at 0.45 may join and one at 0.7 is refused.
          const bool similar =
              !bySelection || std::fabs(mesh_->GetPolygonSelection(h) - seedSelection) <= 0.1f;
          if (similar && IsFlat(h, node->seedNormal)) {
            // Flagged at once, because a neighbour usually shares several vertices with the ring
            // and would otherwise be added repeatedly.
            mesh_->SetPolygonFlag(h, kAutoMapPolygonInChart);
            next.push_back(h);
            polygonNodes_[h] = node->index;
          } else {
            // The current ring is still walked to its end and its other neighbours join; only the
            // next ring is not started. Hidden, locked or taken polygons do not count as a
            // refusal.
            keepGrowing = false;
          }
        }
      }
    }
    ring.swap(next);
  }
}

void QTV_AutoMapLayout::ComputeChartAverages() {
  const float* normals = mesh_->GetPolygonNormals().GetData();
  const int vertices = mesh_->GetVertexCount();
  for (QTV_AutoMapNode* node : nodes_) {
    QTV_OS::UpdateBusy();
    float sum[3] = {0, 0, 0};
    double weights = 0;
    int corners = 0;
    for (int p : *node->polygons) {
      for (int k = 0; k < 3; ++k) sum[k] += normals[p * 3 + k];
      const int count = mesh_->GetPolygonCornerCount(p);
      for (int c = 0; c < count; ++c) {
        const int v = mesh_->GetPolygonCornerVertex(p, c);
        // Counted per corner, so a vertex shared by two polygons weighs twice. Two triangles
        // sharing an edge with both its vertices at 1 and the others at 0 average 4 / 6, about
        // 0.67.
        if (v >= 0 && v < vertices) weights += mesh_->GetVertexSelection(v);
        ++corners;
      }
    }
    QTV_NormalizeApprox(sum);
    // Normals that cancel out leave no usable direction; the seed normal then stands in, or the Z
    // axis if that is not of unit length either.
    if (std::sqrt(Dot(sum, sum)) < 0.99f) {
      if (std::sqrt(Dot(node->seedNormal, node->seedNormal)) > 0.99f) {
        for (int k = 0; k < 3; ++k) sum[k] = node->seedNormal[k];
      } else {
        sum[0] = 0;
        sum[1] = 0;
        sum[2] = 1;
      }
    }
    for (int k = 0; k < 3; ++k) node->averageNormal[k] = sum[k];
    node->averageSelection = corners > 0 ? static_cast<float>(weights / corners) : 0.0f;
  }
}
