/*
 * Renumbers the texture vertices that polygon corners refer to, and flags polygons whose texture
 * layout overlaps itself. One method gives every corner a texture vertex of its own, another
 * removes those no corner names; both finish with the corner numbers before they change the
 * texture vertex count. The overlap test turns the mesh's map bindings into plain views and passes
 * them to an overload that clears the old marks, measures texture area and then has a caller's
 * counter compare texels. Its results are left in the polygon flags and, through a callback, on
 * the map source.
 */
#include "mesh/containers/QTV_MeshUtilitiesContainer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/QTV_Errors.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshFlagsContainer.h"
#include "base/QTV_Trace.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"

namespace {

constexpr uint32_t kPolygonHiddenOrLocked = 1 | 4;
// Not cleared at the start of a test but written as triangles are tested, so a polygon the texel
// test does not reach keeps its earlier mark.
constexpr uint32_t kUVOutsideMap = 512;
constexpr uint32_t kUVOverlapping = 1024;
// Set only through markSource, for a whole binding at once, whereas the overlap flag can also be
// set for a single polygon.
constexpr uint32_t kMapNotPaintable = 2048;
constexpr const char* kNotPaintableProperty = "utility/cannotBePaintedDueToExcessiveUVOverlapping";

// The corners of a polygon that has a corner array.
int32_t CornerCount(const QTV_Mesh& mesh, int32_t polygon) {
  const QTV_Polygon* record = mesh.GetPolygon(polygon);
  return record->corners ? record->cornerCount : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Texture vertices

void QTV_MeshUtilitiesContainer::MakeTextureVerticesFree() {
  QTV_TRACE("QTV_MeshUtilitiesContainer::MakeTextureVerticesFree", 1);
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_MeshRoot& root = *mesh;
  const int32_t polygons = root.GetPolygonCount();
  // Summed in 64 bits so that the limit can be tested before the total is narrowed to a 32-bit
  // index.
  int64_t total = 0;
  for (int32_t p = 0; p < polygons; ++p) total += CornerCount(*mesh, p);
  if (total > INT32_MAX) QTV_ThrowError("Too many polygon corners for texture vertices of their own: %d", -1);
  const int32_t n = static_cast<int32_t>(total);

  // The (u, v) of every corner in corner order; (0, 0) without a texture vertex.
  std::vector<float> pairs(2 * static_cast<size_t>(n), 0.0f);
  // Held unsigned so that one comparison rejects both -1 and numbers past the end.
  const uint32_t textureVertices = static_cast<uint32_t>(root.GetTextureVertexCount());
  int32_t i = 0;
  for (int32_t p = 0; p < polygons; ++p) {
    const int32_t corners = CornerCount(*mesh, p);
    // i runs on across polygons. With polygons of 4 and 3 corners, the last corner of the second
    // one is i = 6 and fills pairs 12 and 13.
    for (int32_t c = 0; c < corners; ++c, ++i) {
      const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
      if (static_cast<uint32_t>(t) < textureVertices) {
        pairs[2 * static_cast<size_t>(i)] = root.GetTextureVertices()[t][0];
        pairs[2 * static_cast<size_t>(i) + 1] = root.GetTextureVertices()[t][1];
      }
    }
  }
  if (i != n) QTV_ThrowError("nivt is out of sync in MakeTextureVerticesFree() (1)");

  // The second walk must visit the corners in the same order as the first, because corner i now
  // names texture vertex i and its coordinates wait in pair i. Corners that had no texture vertex
  // gain one here.
  i = 0;
  for (int32_t p = 0; p < polygons; ++p) {
    const int32_t corners = CornerCount(*mesh, p);
    for (int32_t c = 0; c < corners; ++c) {
      // Tested before the write, so no corner is given a number past the count set below.
      if (i == n) QTV_ThrowError("(nivt == nvtcount)");
      mesh->SetPolygonCornerTextureVertex(p, c, i++);
    }
  }
  if (i != n) QTV_ThrowError("nivt is out of sync in MakeTextureVerticesFree() (2)");

  // The count changes only after all old coordinates were read. The data pointer is fetched after
  // the resize, as the buffer may have been replaced, and the copy then fills every slot.
  mesh->SetTextureVertexCount(n);
  if (n > 0) std::memcpy(root.GetTextureVertices().GetData(), pairs.data(), pairs.size() * sizeof(float));
}

void QTV_MeshUtilitiesContainer::CompactTextureVertices() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_MeshRoot& root = *mesh;
  const int32_t count = root.GetTextureVertexCount();
  const int32_t polygons = root.GetPolygonCount();
  // Marks the texture vertices in use, slides them together, renumbers the corners and then cuts
  // the count. With 5 texture vertices of which 0, 2 and 4 are used, the new numbers are 0, -1, 1,
  // -1, 2 and the count becomes 3.
  std::vector<uint8_t> marked(static_cast<size_t>(count), 0);
  std::vector<int32_t> renumbered(static_cast<size_t>(count), -1);
  for (int32_t p = 0; p < polygons; ++p) {
    const int32_t corners = CornerCount(*mesh, p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
      if (t >= 0 && t < count) marked[t] = 1;
    }
  }
  float* uv = root.GetTextureVertices().GetData();
  int32_t kept = 0;
  // Going upwards makes the move in place possible: kept never exceeds t, so a slot is overwritten
  // only after its own pair was moved or dropped. The survivors keep their order.
  for (int32_t t = 0; t < count; ++t) {
    if (!marked[t]) continue;
    renumbered[t] = kept;
    if (t != kept) {
      uv[2 * static_cast<int64_t>(kept)] = uv[2 * static_cast<int64_t>(t)];
      uv[2 * static_cast<int64_t>(kept) + 1] = uv[2 * static_cast<int64_t>(t) + 1];
    }
    ++kept;
  }
  // With nothing to remove, the corners are not touched either, so a number outside the mesh stays
  // as it is instead of becoming -1.
  if (kept == count) return;
  // Every texture vertex a corner names was kept, so a corner never loses
  // its texture vertex; corners without one (or with one outside the mesh)
  // keep none, and the polygon keeps all its corners.
  for (int32_t p = 0; p < polygons; ++p) {
    const int32_t corners = CornerCount(*mesh, p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
      mesh->SetPolygonCornerTextureVertex(p, c, t >= 0 && t < count ? renumbered[t] : -1);
    }
  }
  // Cut last, when every corner names a number below kept or -1.
  mesh->SetTextureVertexCount(kept);
}

// ---------------------------------------------------------------------------
// UV overlap

void QTV_MeshUtilitiesContainer::TestUVOverlap(const std::atomic<uint8_t>* cancel, QTV_UVOverlapCounter count) {
  std::vector<QTV_UVOverlapBinding> bindings;
  if (QTV_Mesh* mesh = GetMesh()) {
    auto queue = mesh->GetMapList().GetParsingQueue<QTV_MaterialMapBinding>();
    // Every binding gets a view, even one without a map source; that one is marked as not live and
    // the test skips it.
    for (; !queue.empty(); queue.pop_front()) {
      QTV_MaterialMapBinding* binding = queue;
      QTV_MaterialMapSource* source = binding->ResolveMapSource();
      QTV_UVOverlapBinding view;
      view.polygons = binding->GetPolygons();
      view.polygonCount = binding->GetPolygonCount();
      view.paintable = binding->paintable;
      view.live = source != nullptr;
      view.source = source;
      if (source) {
        view.mapWidth = source->GetWidth();
        view.mapHeight = source->GetHeight();
      }
      bindings.push_back(view);
    }
  }
  // The overload handles the source only as an untyped pointer; this callback casts it back to the
  // type stored in the view above.
  TestUVOverlap(bindings, cancel, [](void* source) {
    static_cast<QTV_MaterialMapSource*>(source)->SetCustomPropertyBool(kNotPaintableProperty, true);
  }, count);
}

void QTV_MeshUtilitiesContainer::TestUVOverlap(const std::vector<QTV_UVOverlapBinding>& bindings,
                                               const std::atomic<uint8_t>* cancel, void (*mark)(void* source),
                                               QTV_UVOverlapCounter count) {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_MeshFlagsContainer* flags = mesh;
  QTV_MeshRoot& root = *mesh;
  // The smaller count keeps the flag accesses within range if the flags are not sized like the
  // polygons.
  const int32_t polygons = root.GetPolygonCount() < flags->GetPolygonFlagCount() ? root.GetPolygonCount()
                                                                                 : flags->GetPolygonFlagCount();
  // Done before the early return below, so a mesh without texture vertices also loses its old
  // marks.
  for (int32_t p = 0; p < polygons; ++p) flags->ClearPolygonFlag(p, kUVOverlapping | kMapNotPaintable);
  const int32_t textureVertices = root.GetTextureVertexCount();
  if (textureVertices <= 0) return;
  const float* uv = root.GetTextureVertices().GetData();

  int32_t maxWidth = 0, maxHeight = 0;
  for (const QTV_UVOverlapBinding& b : bindings) {
    if (!b.paintable || !b.live) continue;
    if (b.mapWidth > maxWidth) maxWidth = b.mapWidth;
    if (b.mapHeight > maxHeight) maxHeight = b.mapHeight;
  }
  // One image serves all bindings, so width and height are taken as separate maxima. Maps of 1024
  // x 256 and 512 x 2048 give 512 x 1024 bytes, enough for either at half size.
  std::vector<uint8_t> image(static_cast<size_t>(maxWidth / 2) * static_cast<size_t>(maxHeight / 2), 0);

  // The texture vertex of a corner, or null without a usable one.
  auto cornerUV = [&](int32_t polygon, int32_t corner) -> const float* {
    const int32_t t = mesh->GetPolygonCornerTextureVertex(polygon, corner);
    return t >= 0 && t < textureVertices ? uv + 2 * static_cast<int64_t>(t) : nullptr;
  };
  // The range test comes first because the flag lookup relies on a valid index.
  auto usable = [&](int32_t polygon) {
    return polygon >= 0 && polygon < polygons && !flags->IsPolygonFlagSet(polygon, kPolygonHiddenOrLocked);
  };
  auto markSource = [&](const QTV_UVOverlapBinding& b) {
    if (mark && b.source) mark(b.source);
    // Marks hidden and locked polygons of the binding too; only the range is tested.
    for (int32_t k = 0; k < b.polygonCount; ++k) {
      const int32_t polygon = b.polygons[k];
      if (polygon >= 0 && polygon < polygons) flags->SetPolygonFlag(polygon, kUVOverlapping | kMapNotPaintable);
    }
  };

  for (const QTV_UVOverlapBinding& b : bindings) {
    if (!b.live || !b.paintable) continue;
    // Texture area of the visible polygons: above 2 the layout covers the
    // unit square more than twice.
    double area = 0.0;
    for (int32_t k = 0; k < b.polygonCount; ++k) {
      const int32_t polygon = b.polygons[k];
      if (!usable(polygon)) continue;
      const int32_t corners = CornerCount(*mesh, polygon);
      const float* v0 = corners > 0 ? cornerUV(polygon, 0) : nullptr;
      // The polygon is split into a fan of triangles around corner 0; a triangle with an unusable
      // corner adds nothing.
      for (int32_t j = 2; j < corners && v0; ++j) {
        const float* va = cornerUV(polygon, j - 1);
        const float* vb = cornerUV(polygon, j);
        if (!va || !vb) continue;
        // Cross product of two edges, twice the signed area. Taking the absolute value stops
        // mirrored triangles from cancelling others: a quad over the whole unit square adds 0.5 +
        // 0.5, and three stacked ones reach 3 and exceed the limit.
        const float twice = (vb[1] - v0[1]) * (va[0] - v0[0]) - (va[1] - v0[1]) * (vb[0] - v0[0]);
        area += static_cast<double>(std::fabs(twice) * 0.5f);
      }
    }
    if (area > 2.0) {
      markSource(b);
      continue;
    }
    // Without a counter the area test alone decides.
    if (!count) continue;

    const int32_t w = b.mapWidth / 2, h = b.mapHeight / 2;
    // Cleared once per binding and not between the two passes, so the second pass starts from the
    // coverage the first one left.
    std::fill(image.begin(), image.end(), 0);
    bool verdict = false;
    for (int pass = 0; pass < 2; ++pass) {
      int32_t overlappingPolygons = 0, polygonsSeen = 0;
      for (int32_t k = 0; k < b.polygonCount; ++k) {
        const int32_t polygon = b.polygons[k];
        if (!usable(polygon)) continue;
        const int32_t corners = CornerCount(*mesh, polygon);
        int32_t texels = 0, overlapped = 0;
        for (int32_t j = 2; j < corners; ++j) {
          texels = 0;
          overlapped = 0;
          // Checked at every triangle so that a long test stops soon; flags already written stay
          // set. Relaxed order is enough, as no other data is read on the strength of this value.
          if (cancel && cancel->load(std::memory_order_relaxed)) return;
          const float* t[3] = {cornerUV(polygon, 0), cornerUV(polygon, j - 1), cornerUV(polygon, j)};
          float points[3][2];
          bool inside = true;
          for (int q = 0; q < 3; ++q) {
            // A corner without a usable texture vertex makes the triangle count as outside the
            // map, and its points are not used.
            if (!t[q]) {
              inside = false;
              break;
            }
            // Scaled to the half-size image. The limit of w + 1 lets a coordinate of exactly 1
            // pass: a map 1024 wide gives w = 512, so u = 1 lands on 512 and is inside, while u =
            // 1.01 lands near 517 and is outside.
            points[q][0] = t[q][0] * static_cast<float>(w);
            points[q][1] = t[q][1] * static_cast<float>(h);
            inside = inside && points[q][0] >= 0.0f && points[q][0] < static_cast<float>(w + 1) &&
                     points[q][1] >= 0.0f && points[q][1] < static_cast<float>(h + 1);
          }
          if (inside) {
            flags->ClearPolygonFlag(polygon, kUVOutsideMap);
            count(image.data(), w, h, points, texels, overlapped);
          } else {
            flags->SetPolygonFlag(polygon, kUVOutsideMap);
          }
        }
        ++polygonsSeen;
        if (texels > 0) verdict = static_cast<float>(overlapped) / static_cast<float>(texels) > 0.05f;
        if (verdict) {
          ++overlappingPolygons;
          flags->SetPolygonFlag(polygon, kUVOverlapping);
        }
      }
      // The integer division still demands more than half: 3 of 4 or 3 of 5 polygons are enough, 2
      // of 4 are not. The whole binding is then marked, including polygons that did not overlap.
      if (polygonsSeen > 0 && polygonsSeen / 2 < overlappingPolygons) markSource(b);
    }
  }
}
