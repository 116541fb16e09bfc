// The automatic UV layout: charts, their projection and best rotation, the
// packing into the unit square with margins, and the final welding.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "uvlayout/QTV_AutoMapLayout.h"

namespace {

// Chart sides, coordinate ranges and packing lengths this small count as zero, which keeps them
// out of the divisions below.
constexpr float kTiny = 1.1920929e-7f;
constexpr float kNearAxis = 0.996194698f;  // cos 5 degrees
// MarkMaterials clears this bit on every polygon together with the chart bit; nothing here sets
// it.
constexpr uint32_t kStaleBit = 8;

// The packing state of one chart: its extent, cells and place on the grid.
struct ChartCells {
  // Not owned: the layout deletes the nodes, so this pointer is only good until DeleteNodes.
  QTV_AutoMapNode* node = nullptr;
  // In chart units, after the chart's rotation and scale have been applied.
  float width = 0, height = 0;
  // Size in grid cells, at least 1 by 1, worked out again for every packing attempt because it
  // depends on the attempt's scale.
  int cw = 1, ch = 1;
  int x = 0, y = 0;
  bool placed = false;
  // Row by row, cw cells wide; 1 where the rectangle of one of the chart's polygons touches the
  // cell.
  std::vector<uint8_t> bitmap;
};

// Builds the projection frame from the average normal. A normal within 5 degrees of a coordinate
// axis snaps to that axis, so nearly axis-aligned charts get exact axes for u and v. The test
// ignores the sign: (0, 0, -0.999) gets the same frame as (0, 0, 0.999), and the projection plane
// is the same for both.
void SetFrame(QTV_AutoMapNode* node) {
  const float* n = node->averageNormal;
  float normal[3], u[3], v[3];
  auto set = [](float* o, float a, float b, float c) { o[0] = a, o[1] = b, o[2] = c; };
  if (std::fabs(n[0]) > kNearAxis) {
    set(normal, 1, 0, 0), set(u, 0, 1, 0), set(v, 0, 0, 1);
  } else if (std::fabs(n[1]) > kNearAxis) {
    set(normal, 0, 1, 0), set(u, 1, 0, 0), set(v, 0, 0, 1);
  } else if (std::fabs(n[2]) > kNearAxis) {
    set(normal, 0, 0, 1), set(u, 1, 0, 0), set(v, 0, 1, 0);
  } else {
    set(normal, n[0], n[1], n[2]);
    // The helper axis must not be parallel to the normal, or u would come out with no length. The
    // z axis is a usable default because normals close to it were already snapped above.
    float r[3];
    if (n[0] > 0.707107f)
      set(r, 0, 1, 0);
    else if (n[1] > 0.707107f)
      set(r, 1, 0, 0);
    else
      set(r, 0, 0, 1);
    // Removing the normal's part from the helper axis leaves u in the plane, and v is the cross
    // product of normal and u. For n = (0.6, 0, 0.8) the helper is z and d = 0.8, so u = (-0.48,
    // 0, 0.36), about (-0.8, 0, 0.6) once normalized, and v is about (0, -1, 0).
    const float d = r[0] * n[0] + r[1] * n[1] + r[2] * n[2];
    set(u, r[0] - d * n[0], r[1] - d * n[1], r[2] - d * n[2]);
    QTV_NormalizeApprox(u);
    set(v, n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]);
    QTV_NormalizeApprox(v);
  }
  for (int k = 0; k < 3; ++k) {
    node->frame[0][k] = normal[k];
    node->frame[1][k] = u[k];
    node->frame[2][k] = v[k];
    node->origin[k] = node->seedPoint[k];
  }
}

// Fills a column-order matrix without translation, so QTV_ProjectVertexToChart yields u' = u cos +
// v sin and v' = v cos - u sin. At 90 degrees the point (1, 0) goes to (0, -1).
void RotationMatrix(float angle, float m[16]) {
  std::fill(m, m + 16, 0.0f);
  m[0] = std::cos(angle);
  m[1] = -std::sin(angle);
  m[4] = std::sin(angle);
  m[5] = std::cos(angle);
  m[10] = m[15] = 1.0f;
}

// Calls visit(polygon, corner) for the whole chart. The polygon list must exist, and a vertex
// shared by several polygons is visited once for each of their corners.
template <class Visit>
void ForEachCorner(const QTV_Mesh* mesh, const QTV_AutoMapNode* node, Visit&& visit) {
  for (int p : *node->polygons) {
    const int corners = mesh->GetPolygonCornerCount(p);
    for (int c = 0; c < corners; ++c) visit(p, c);
  }
}

// Uses the node's frame, origin and scale, so SetFrame must have run and the scale must be set
// before the first call.
void Project(const QTV_Mesh* mesh, const QTV_AutoMapNode* node, int vertex, const float m[16], float out[3]) {
  QTV_ProjectVertexToChart(mesh, vertex, node->origin, node->frame[0], node->frame[1], node->frame[2], m, node->scale,
                           out);
}

// Steps 7 and 8: the best of 24 angles, then chart coordinates starting at 0.
void PlaceInChartCoordinates(QTV_Mesh* mesh, QTV_AutoMapNode* node, ChartCells& cells) {
  // The angles run from 0 to 86.25 degrees in steps of 3.75. A quarter turn only swaps the sides
  // of the bounding rectangle, so going further would repeat the same areas.
  float m[16];
  float bestArea = 0;
  for (int a = 0; a < 24; ++a) {
    const float angle = static_cast<float>(a) * static_cast<float>(M_PI / 2.0) / 24.0f;
    RotationMatrix(angle, m);
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    bool any = false;
    ForEachCorner(mesh, node, [&](int p, int c) {
      float q[3];
      Project(mesh, node, mesh->GetPolygonCornerVertex(p, c), m, q);
      if (!any) lo[0] = hi[0] = q[0], lo[1] = hi[1] = q[1], any = true;
      lo[0] = std::min(lo[0], q[0]), lo[1] = std::min(lo[1], q[1]);
      hi[0] = std::max(hi[0], q[0]), hi[1] = std::max(hi[1], q[1]);
    });
    const float area = (hi[0] - lo[0]) * (hi[1] - lo[1]);
    // The strict comparison keeps the smallest angle among equal areas. A unit square standing on
    // its corner has area 2 at a = 0 and reaches about 1 at a = 12, which is 45 degrees.
    if (a == 0 || area < bestArea) {
      bestArea = area;
      node->rotation = angle;
    }
  }
  RotationMatrix(node->rotation, m);
  float* uv = mesh->GetTextureVertices().GetData();
  bool any = false;
  float lo[2] = {0, 0}, hi[2] = {0, 0};
  ForEachCorner(mesh, node, [&](int p, int c) {
    const int t = mesh->GetPolygonCornerTextureVertex(p, c);
    // A corner without a texture vertex has nowhere to store coordinates, so it also stays out of
    // the final extent.
    if (t < 0) return;
    float q[3];
    Project(mesh, node, mesh->GetPolygonCornerVertex(p, c), m, q);
    uv[t * 2] = q[0];
    uv[t * 2 + 1] = q[1];
    if (!any) lo[0] = hi[0] = q[0], lo[1] = hi[1] = q[1], any = true;
    lo[0] = std::min(lo[0], q[0]), lo[1] = std::min(lo[1], q[1]);
    hi[0] = std::max(hi[0], q[0]), hi[1] = std::max(hi[1], q[1]);
  });
  // Needs the complete minimum, hence a separate pass. It subtracts once per corner, so a texture
  // vertex shared by two corners would be shifted twice.
  ForEachCorner(mesh, node, [&](int p, int c) {
    const int t = mesh->GetPolygonCornerTextureVertex(p, c);
    if (t < 0) return;
    uv[t * 2] -= lo[0];
    uv[t * 2 + 1] -= lo[1];
  });
  cells.node = node;
  cells.width = hi[0] - lo[0];
  cells.height = hi[1] - lo[1];
  node->uvRect[0] = 0;
  node->uvRect[1] = 0;
  node->uvRect[2] = cells.width;
  node->uvRect[3] = cells.height;
}

// The chart-coordinate rectangle of one polygon (running minimum from 1000,
// maximum from 0).
void PolygonRect(const QTV_Mesh* mesh, int p, float lo[2], float hi[2]) {
  // The maximum can start from 0 because PlaceInChartCoordinates has already moved the chart's
  // smallest coordinates to 0.
  const float* uv = mesh->GetTextureVertices().GetData();
  lo[0] = lo[1] = 1000.0f;
  hi[0] = hi[1] = 0.0f;
  const int corners = mesh->GetPolygonCornerCount(p);
  for (int c = 0; c < corners; ++c) {
    const int t = mesh->GetPolygonCornerTextureVertex(p, c);
    if (t < 0) continue;
    lo[0] = std::min(lo[0], uv[t * 2]), lo[1] = std::min(lo[1], uv[t * 2 + 1]);
    hi[0] = std::max(hi[0], uv[t * 2]), hi[1] = std::max(hi[1], uv[t * 2 + 1]);
  }
}

// The lower bound is applied last and wins if the bounds cross.
int ClampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// Cell ranges [x0, x1] x [y0, y1] of each polygon rectangle of a chart.
template <class Visit>
void ForEachPolygonCells(const QTV_Mesh* mesh, const ChartCells& chart, float F, int t, Visit&& visit) {
  // F is the chart length that spans the whole grid of t cells. With F = 2 and t = 200, coordinate
  // 0.5 falls in cell 50; in a chart 0.5 wide, which has 50 cells, the clamp brings that right
  // edge back to cell 49. The coordinates must still be chart coordinates, so this cannot run
  // after PackCharts has rewritten them.
  for (int p : *chart.node->polygons) {
    float lo[2], hi[2];
    PolygonRect(mesh, p, lo, hi);
    const int x0 = ClampInt(static_cast<int>(lo[0] / F * t), 0, chart.cw - 1);
    const int x1 = ClampInt(static_cast<int>(hi[0] / F * t), 0, chart.cw - 1);
    const int y0 = ClampInt(static_cast<int>(lo[1] / F * t), 0, chart.ch - 1);
    const int y1 = ClampInt(static_cast<int>(hi[1] / F * t), 0, chart.ch - 1);
    visit(x0, x1, y0, y1);
  }
}

// One first-fit attempt at scale F: charts are taken in list order, and each goes to the first
// free place, row by row from the grid's origin. It gives up at the first chart that fits nowhere.
// Grid and placements are cleared first, so nothing is left over from the attempt before.
bool TryPack(const QTV_Mesh* mesh, std::vector<ChartCells>& charts, std::vector<uint8_t>& grid, int t, float F) {
  std::fill(grid.begin(), grid.end(), 0);
  for (ChartCells& chart : charts) chart.placed = false;
  for (ChartCells& chart : charts) {
    // The limit of t - 1 leaves even the largest chart one position to try. A single square chart
    // on the first attempt would need 200 of 200 cells and is held to 199, which leaves just x = 0
    // and y = 0.
    chart.cw = ClampInt(static_cast<int>(std::ceil(chart.width / F * t)), 1, t - 1);
    chart.ch = ClampInt(static_cast<int>(std::ceil(chart.height / F * t)), 1, t - 1);
    chart.bitmap.assign(static_cast<size_t>(chart.cw) * chart.ch, 0);
    ForEachPolygonCells(mesh, chart, F, t, [&](int x0, int x1, int y0, int y1) {
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) chart.bitmap[static_cast<size_t>(y) * chart.cw + x] = 1;
    });
    // Compares cell by cell, so a chart may sit in the hollows of another one's rectangle. The
    // loops below keep ox + cw and oy + ch under t, so the row pointers stay inside the grid.
    auto collides = [&](int ox, int oy) {
      for (int y = 0; y < chart.ch; ++y) {
        const uint8_t* row = chart.bitmap.data() + static_cast<size_t>(y) * chart.cw;
        const uint8_t* cells = grid.data() + static_cast<size_t>(oy + y) * t + ox;
        for (int x = 0; x < chart.cw; ++x)
          if (row[x] & cells[x]) return true;
      }
      return false;
    };
    for (int y = 0; y < t - chart.ch && !chart.placed; ++y)
      for (int x = 0; x < t - chart.cw; ++x)
        if (!collides(x, y)) {
          chart.x = x, chart.y = y, chart.placed = true;
          break;
        }
    if (!chart.placed) return false;
    // Marks the polygons' cells instead of the whole cw by ch block, which leaves the gaps between
    // them free for later charts.
    ForEachPolygonCells(mesh, chart, F, t, [&](int x0, int x1, int y0, int y1) {
      for (int y = ClampInt(y0 + chart.y, 0, t - 1); y <= ClampInt(y1 + chart.y, 0, t - 1); ++y)
        for (int x = ClampInt(x0 + chart.x, 0, t - 1); x <= ClampInt(x1 + chart.x, 0, t - 1); ++x)
          grid[static_cast<size_t>(y) * t + x] = 1;
    });
  }
  return true;
}

// Packs the charts into the unit square; false (coordinates unchanged) when
// 20 attempts find no placement.
bool PackCharts(QTV_Mesh* mesh, std::vector<ChartCells>& charts, float totalArea, float mu, float mv) {
  const int selected = static_cast<int>(mesh->GetSelectedPolygonCount());
  // The grid has 200 cells a side up to 40000 selected polygons and grows beyond that; 90000 give
  // 300.
  const int t = std::max(200, static_cast<int>(std::sqrt(static_cast<double>(selected))));
  std::vector<uint8_t> grid(static_cast<size_t>(t) * t);
  // The side of a square with the area of all chart rectangles together, so the first attempt
  // assumes packing without waste.
  float b = std::sqrt(totalArea);
  if (b < kTiny) b = 1.0f;
  bool packed = false;
  for (int n = 0; n < 20 && !packed; ++n) {
    const float r = static_cast<float>(n) / 20.0f;
    // A larger F makes every chart smaller on the grid. The factor grows with the square of the
    // attempt: 1 at n = 0, 3.5 at n = 10 and about 10 at n = 19.
    float F = b * (1.0f + 10.0f * r * r);
    if (F < kTiny) F = 1.0f;
    packed = TryPack(mesh, charts, grid, t, F);
  }
  if (!packed) return false;
  float* uv = mesh->GetTextureVertices().GetData();
  for (const ChartCells& chart : charts) {
    // The chart is stretched over its cell block less a margin on both sides. A block of 50 cells
    // out of 200 with a margin of 0.003 gives 0.25 - 0.006 = 0.244.
    const float fx = static_cast<float>(chart.cw) / t - 2 * mu;
    const float fy = static_cast<float>(chart.ch) / t - 2 * mv;
    ForEachCorner(mesh, chart.node, [&](int p, int c) {
      const int tv = mesh->GetPolygonCornerTextureVertex(p, c);
      if (tv < 0) return;
      // A chart with no extent in a direction puts all its corners at the start of the block
      // instead of dividing by zero.
      const float su = chart.width > kTiny ? uv[tv * 2] / chart.width : 0.0f;
      const float sv = chart.height > kTiny ? uv[tv * 2 + 1] / chart.height : 0.0f;
      uv[tv * 2] = static_cast<float>(chart.x) / t + mu + su * fx;
      uv[tv * 2 + 1] = static_cast<float>(chart.y) / t + mv + sv * fy;
    });
  }
  return true;
}

// Step 11: stretches the charts' coordinates over the square inside the margins.
void Normalise(QTV_Mesh* mesh, const std::vector<ChartCells>& charts, float mu, float mv) {
  float* uv = mesh->GetTextureVertices().GetData();
  bool any = false;
  float lo[2] = {0, 0}, hi[2] = {0, 0};
  for (const ChartCells& chart : charts)
    ForEachCorner(mesh, chart.node, [&](int p, int c) {
      const int t = mesh->GetPolygonCornerTextureVertex(p, c);
      if (t < 0) return;
      if (!any) lo[0] = hi[0] = uv[t * 2], lo[1] = hi[1] = uv[t * 2 + 1], any = true;
      lo[0] = std::min(lo[0], uv[t * 2]), lo[1] = std::min(lo[1], uv[t * 2 + 1]);
      hi[0] = std::max(hi[0], uv[t * 2]), hi[1] = std::max(hi[1], uv[t * 2 + 1]);
    });
  if (!any) return;
  const float margin[2] = {mu, mv};
  float low[2], factor[2];
  for (int k = 0; k < 2; ++k) {
    // Taking the minimum here and the maximum below means the target range is never smaller than
    // the present one, so coordinates are spread but not squeezed. With a margin of 0.003,
    // coordinates from 0.003 to 0.6 get the factor 0.994 / 0.597, about 1.67. Both directions are
    // handled separately.
    low[k] = std::min(margin[k], lo[k]);
    const float high = std::max(hi[k], 1.0f - margin[k]);
    const float range = hi[k] - lo[k];
    factor[k] = range > kTiny ? (high - low[k]) / range : 0.0f;
  }
  // Every corner of a chart owns its texture vertex here, so each is moved once.
  for (const ChartCells& chart : charts)
    ForEachCorner(mesh, chart.node, [&](int p, int c) {
      const int t = mesh->GetPolygonCornerTextureVertex(p, c);
      if (t < 0) return;
      for (int k = 0; k < 2; ++k) uv[t * 2 + k] = low[k] + (uv[t * 2 + k] - lo[k]) * factor[k];
    });
}

// Steps 2 to 4: which polygons and materials take part. False when no
// material can be laid out.
bool MarkMaterials(QTV_Mesh* mesh) {
  // Build takes the polygons carrying the layout bit and needs the chart bit clear on entry, so
  // both are set up here for every polygon, whatever an earlier run left.
  const int polygons = mesh->GetPolygonCount();
  for (int p = 0; p < polygons; ++p) {
    uint32_t set = 0;
    if (!mesh->IsPolygonFlagSet(p, kAutoMapPolygonHidden | kAutoMapPolygonLocked) &&
        mesh->GetPolygonSelection(p) > 0.0499f)
      set = kAutoMapPolygonToLayOut;
    mesh->UpdatePolygonFlags(p, kAutoMapPolygonInChart | kStaleBit | kAutoMapPolygonToLayOut, set);
  }
  const int materials = mesh->GetMaterialCount();
  // A material with both marks is mixed: some of its polygons take part and some do not. Polygons
  // with an invalid material index count for no material; they keep their layout bit but cannot
  // make the result true.
  std::vector<uint8_t> touched(static_cast<size_t>(std::max(materials, 0)), 0);
  std::vector<uint8_t> untouched(touched.size(), 0);
  for (int p = 0; p < polygons; ++p) {
    const int m = mesh->GetPolygonMaterial(p);
    if (m < 0 || m >= materials) continue;
    (mesh->IsPolygonFlagSet(p, kAutoMapPolygonToLayOut) ? touched : untouched)[m] = 1;
  }
  bool anyMixed = false;
  for (int m = 0; m < materials; ++m) anyMixed |= touched[m] && untouched[m];
  if (anyMixed) {
    int omitted = 0;
    // A mixed material is dropped as a whole. With 9 of its 10 polygons chosen, all 9 lose the
    // layout bit and add 9 to the omitted count.
    for (int p = 0; p < polygons; ++p) {
      const int m = mesh->GetPolygonMaterial(p);
      if (m < 0 || m >= materials || !(touched[m] && untouched[m])) continue;
      if (mesh->IsPolygonFlagSet(p, kAutoMapPolygonToLayOut)) ++omitted;
      mesh->ClearPolygonFlag(p, kAutoMapPolygonToLayOut);
    }
    QTV_Object* owner = mesh->GetOwnerObject();
    std::string text = QTV_UITextTable::GetText(1259);
    for (int m = 0; m < materials; ++m) {
      if (!(touched[m] && untouched[m])) continue;
      QTV_SafePtr<QTV_Material> material = mesh->GetMaterial(m);
      text += "\n-";
      if (material.Raw()) text += material->GetName();
    }
    const std::string name = owner ? owner->GetName() : mesh->GetName();
    QTV_OS::PrintWarning(text.c_str(), name.c_str(), omitted);
  }
  bool anyTrue = false;
  for (int m = 0; m < materials; ++m) {
    // Every material is written, including those that get false, so marks from an earlier run do
    // not survive.
    const bool apply = touched[m] && !untouched[m];
    QTV_SafePtr<QTV_Material> material = mesh->GetMaterial(m);
    if (material.Raw()) material->SetCustomPropertyBool(kAutoMapApplyProperty, apply);
    anyTrue |= apply;
  }
  return anyTrue;
}

}  // namespace

QTV_AutoUVSettings& QTV_GetAutoUVSettings() {
  // One instance for the whole program, handed out by reference: changes made by a caller hold for
  // later layouts.
  static QTV_AutoUVSettings settings;
  return settings;
}

void QTV_ProjectVertexToChart(const QTV_Mesh* mesh, int vertex, const float center[3], const float planeNormal[3],
                              const float uAxis[3], const float vAxis[3], const float m[16], float scale,
                              float out[3]) {
  // An invalid vertex index yields (0, 0, 0), not an untouched output.
  out[0] = out[1] = out[2] = 0;
  if (vertex < 0 || vertex >= mesh->GetVertexCount()) return;
  const float* p = mesh->GetDisplayedPositions()[vertex];
  const float d = (p[0] - center[0]) * planeNormal[0] + (p[1] - center[1]) * planeNormal[1] +
                  (p[2] - center[2]) * planeNormal[2];
  float q[3];
  // Drops the point onto the plane, but u and v are still measured from the coordinate origin, not
  // from center. For p = (3, 4, 5), center (0, 0, 1), normal z, axes x and y, no turn and scale 2:
  // d = 4, q = (3, 4, 1) and out = (6, 8, 0).
  for (int k = 0; k < 3; ++k) q[k] = p[k] - d * planeNormal[k];
  const float u = q[0] * uAxis[0] + q[1] * uAxis[1] + q[2] * uAxis[2];
  const float v = q[0] * vAxis[0] + q[1] * vAxis[1] + q[2] * vAxis[2];
  out[0] = (u * m[0] + v * m[4] + m[12]) * scale;
  out[1] = (u * m[1] + v * m[5] + m[13]) * scale;
  out[2] = (u * m[2] + v * m[6] + m[14]) * scale;
}

// Only corners at the same mesh vertex are compared, so unrelated points that happen to share
// coordinates stay apart. Corners of one chart compute the same result for a shared vertex and are
// joined, while different charts place it differently and keep their seam.
void QTV_MergeCoincidentTextureVertices(QTV_Mesh* mesh) {
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const float* uv = mesh->GetTextureVertices().GetData();
  const int textureVertices = mesh->GetTextureVertexCount();
  const int polygons = mesh->GetPolygonCount();
  for (int p = 0; p < polygons; ++p) {
    const int corners = mesh->GetPolygonCornerCount(p);
    for (int k = 0; k < corners; ++k) {
      const int c = mesh->GetPolygonCornerTextureVertex(p, k);
      const int w = mesh->GetPolygonCornerVertex(p, k);
      if (c < 0 || c >= textureVertices || w < 0 || w >= vertexPolygons.GetRowCount()) continue;
      // Entry 0 of a row is the number of polygons at the vertex; the polygon indices follow from
      // entry 1.
      const int32_t* row = vertexPolygons[w];
      for (int i = 1; i <= row[0]; ++i) {
        const int q = row[i];
        if (q == p) continue;
        const int qCorners = mesh->GetPolygonCornerCount(q);
        for (int l = 0; l < qCorners; ++l) {
          if (mesh->GetPolygonCornerVertex(q, l) != w) continue;
          const int e = mesh->GetPolygonCornerTextureVertex(q, l);
          // Only a lower index replaces a higher one, so joins cannot go round in circles. If 7
          // takes over 9 first, a later corner with 5 turns both into 5.
          if (e < 0 || e >= textureVertices || !(c < e)) continue;
          if (std::fabs(uv[e * 2] - uv[c * 2]) < 1e-10f && std::fabs(uv[e * 2 + 1] - uv[c * 2 + 1]) < 1e-10f)
            mesh->SetPolygonCornerTextureVertex(q, l, c);
        }
      }
    }
  }
  // Must wait until the loops are done, since they rely on the coordinate pointer and the count
  // read at the start.
  mesh->CompactTextureVertices();
  mesh->ClearFixedAssetMark();
}

bool AutoUVMapMesh(QTV_Mesh* mesh) {
  if (!mesh) return false;
  const QTV_AutoUVSettings& settings = QTV_GetAutoUVSettings();
  QTV_AutoMapLayout layout;
  layout.Reset();
  layout.SetMesh(mesh);
  // The threshold is shared by all runs, so it is set again each time before Build.
  QTV_AutoMapLayout::SetQuality(settings.quality);
  layout.SetSelectionMagnifier(settings.magnifier);
  QTV_OS::UpdateBusy();
  // Comes before the texture vertices are touched: when nothing qualifies, the old coordinates
  // remain, though polygon flags and material marks have been updated.
  if (!MarkMaterials(mesh)) return false;

  QTV_OS::UpdateBusy();
  // The passes below move coordinates once per corner, which only works while no two corners share
  // a texture vertex.
  mesh->MakeTextureVerticesFree();
  mesh->InvalidateSelectionArrays();
  layout.Build();

  // Three texels of the target map, about 0.0029 at 1024. The lower limit of 1 prevents a division
  // by zero.
  const float mu = 3.0f / static_cast<float>(std::max(settings.mapWidth, 1));
  const float mv = 3.0f / static_cast<float>(std::max(settings.mapHeight, 1));
  std::vector<ChartCells> charts;
  float totalArea = 0;
  for (QTV_AutoMapNode* node : layout.GetNodes()) {
    if (!node->polygons || node->polygons->empty()) continue;
    QTV_OS::UpdateBusy();
    SetFrame(node);
    const float s = node->averageSelection;
    // Blends from 1 for an unselected chart to the full magnifier: with s = 0.5 and a magnifier of
    // 3 the scale is 2. It has to be set before the placement, which projects with it.
    node->scale = 1.0f - s + settings.magnifier * s;
    charts.emplace_back();
    PlaceInChartCoordinates(mesh, node, charts.back());
    totalArea += charts.back().width * charts.back().height;
  }
  PackCharts(mesh, charts, totalArea, mu, mv);
  QTV_OS::UpdateBusy();
  Normalise(mesh, charts, mu, mv);
  // Welding comes last because Normalise would move a shared texture vertex once for each of its
  // corners.
  QTV_MergeCoincidentTextureVertices(mesh);
  mesh->CalculateBounds();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  // The chart cells point at these nodes, so they are released only after the last pass over the
  // charts.
  layout.DeleteNodes();
  return true;
}
