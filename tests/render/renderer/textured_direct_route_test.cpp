// The textured software view draws the plain triangles of a mesh (unwelded,
// unmarked, with texture vertices) by a direct route of their own: on the
// repository's real meshes it leaves every buffer of the render exactly as
// the general polygon fan leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "render/renderer/renderer_scene.h"
#include "renderer/QTV_RendererNodes.h"

namespace {

// Quads and larger polygons split into the triangles of their fans: every
// one, or every other one (the rest kept whole).
MeshData Triangulated(const MeshData& data, bool everyOther = false) {
  MeshData out;
  out.positions = data.positions;
  out.uvs = data.uvs;
  for (size_t p = 0; p < data.polygons.size(); ++p) {
    const std::vector<int>& corners = data.polygons[p];
    if (everyOther && p % 2 == 1) {
      out.polygons.push_back(corners);
      if (p < data.polygonUVs.size()) out.polygonUVs.push_back(data.polygonUVs[p]);
      continue;
    }
    for (size_t k = 2; k < corners.size(); ++k) {
      out.polygons.push_back({corners[0], corners[k - 1], corners[k]});
      if (p < data.polygonUVs.size()) {
        const std::vector<int>& uvs = data.polygonUVs[p];
        out.polygonUVs.push_back({uvs[0], uvs[k - 1], uvs[k]});
      }
    }
  }
  return out;
}

enum class Split { kNone, kAll, kEveryOther };

struct RouteCase {
  const char* name;
  const char* model;  // under tests/data
  Split split;
  bool lighting, flatNormals, filter;
  int32_t threads;
  bool twoMaterials;  // every other run of polygons takes a second map
};

const RouteCase kCases[] = {
    {"spot lit smooth", "models/spot/spot_triangulated.obj", Split::kNone, true, false, false, 8, false},
    {"spot lit flat filtered", "models/spot/spot_triangulated.obj", Split::kNone, true, true, true, 8, false},
    {"spot unlit one thread", "models/spot/spot_triangulated.obj", Split::kNone, false, false, false, 1, false},
    {"spot two maps", "models/spot/spot_triangulated.obj", Split::kNone, true, false, false, 8, true},
    {"spot quads split", "models/spot/spot_quadrangulated.obj", Split::kAll, true, false, true, 8, false},
    {"spot quads and triangles", "models/spot/spot_quadrangulated.obj", Split::kEveryOther, true, false, false, 8,
     true},
    {"beast split", "models/beast/beast.obj", Split::kAll, true, false, false, 8, false},
};

class TexturedDirectRouteTest : public RendererScene {
 protected:
  void TearDown() override {
    QTV_SetTexturedViewDirectTriangles(true);
    RendererScene::TearDown();
  }

  static Buffers Render(QTV_ViewportRenderData& data, bool direct) {
    QTV_SetTexturedViewDirectTriangles(direct);
    QTV_Renderer4 renderer;
    RenderSoftware(renderer, data);
    return ReadBuffers(data);
  }

  // Renders the view by both routes: the figure covers more than
  // `minCovered` pixels, and every buffer is the same byte for byte.
  static void ExpectBothRoutesAgree(QTV_ViewportRenderData& data, int32_t minCovered) {
    const Buffers direct = Render(data, true);
    const Buffers general = Render(data, false);
    int32_t covered = 0;
    for (size_t i = 3; i < direct.colour.size(); i += 4) covered += direct.colour[i] ? 1 : 0;
    EXPECT_GT(covered, minCovered);
    ASSERT_EQ(direct.colour.size(), general.colour.size());
    size_t differing = 0;
    for (size_t i = 0; i < direct.colour.size(); ++i) differing += direct.colour[i] != general.colour[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "colour bytes that differ";
    EXPECT_TRUE(direct.depth == general.depth) << "depth";
    EXPECT_TRUE(direct.unlit == general.unlit) << "unlit colour";
    EXPECT_TRUE(direct.light == general.light) << "light map";
  }
};

TEST_F(TexturedDirectRouteTest, RealMeshesDrawTheSameBuffersByEitherRoute) {
  QTV_MaterialMapSource* texture = SpotTexture();
  ASSERT_NE(texture, nullptr);
  for (const RouteCase& c : kCases) {
    SCOPED_TRACE(c.name);
    MeshData mesh = ReadObj(TestDataPath(c.model));
    ASSERT_FALSE(mesh.polygons.empty());
    ASSERT_FALSE(mesh.uvs.empty());
    if (c.split != Split::kNone) mesh = Triangulated(mesh, c.split == Split::kEveryOther);
    // The camera framed on the mesh's box in the xy plane.
    std::array<float, 3> lo = mesh.positions[0], hi = lo;
    for (const auto& p : mesh.positions)
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    const float extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    ASSERT_GT(extent, 0.0f);
    QTV_Object* object = AddObject(c.name, mesh);
    GiveMaterial(object, texture);
    if (c.twoMaterials) {
      // Runs of 1, 2, 3, ... polygons alternate between the maps, so that
      // the materials change at every kind of place in the nodes' lists.
      GiveMaterial(object, SolidSource(8, 8, 30, 160, 90));
      QTV_Mesh* m = object->GetMesh();
      int32_t run = 1, left = 1, material = 0;
      for (int32_t p = 0; p < m->GetPolygonCount(); ++p) {
        m->SetPolygonMaterial(p, material);
        if (--left == 0) material = 1 - material, left = ++run % 7 + 1;
      }
    }
    manager_->CalculateBounds();
    QTV_ViewportRenderData data;
    ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 11, 320, 240, 1.6f / extent, (lo[0] + hi[0]) * 0.5f,
           (lo[1] + hi[1]) * 0.5f);
    data.UseLighting = c.lighting;
    data.FlatNormals = c.flatNormals;
    data.Filter = c.filter;
    data.KeepUnlitAndShade = true;
    data.ThreadCount = c.threads;
    // The figure fills a good part of the view, its texture showing.
    ExpectBothRoutesAgree(data, 320 * 240 / 10);
    manager_->RemoveAllObjects();
  }
}

}  // namespace

namespace {

// A grid of side x side quads over -1..1 facing the camera, bent a little in
// depth, its texture laid over the whole grid; each quad two triangles, or
// kept whole where keepQuad says so.
template <class KeepQuad>
MeshData FacingGrid(int32_t side, KeepQuad&& keepQuad) {
  MeshData out;
  const int32_t row = side + 1;
  const float step = 2.0f / static_cast<float>(side);
  for (int32_t y = 0; y < row; ++y)
    for (int32_t x = 0; x < row; ++x) {
      const float px = static_cast<float>(x) * step - 1.0f, py = static_cast<float>(y) * step - 1.0f;
      out.positions.push_back({px, py, 0.15f * px * py});
      out.uvs.push_back({static_cast<float>(x) / static_cast<float>(side), static_cast<float>(y) / static_cast<float>(side)});
    }
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const int a = y * row + x, b = a + 1, c = a + row + 1, d = a + row;
      if (keepQuad(x, y)) {
        out.polygons.push_back({a, b, c, d});
      } else {
        out.polygons.push_back({a, b, c});
        out.polygons.push_back({a, c, d});
      }
    }
  out.polygonUVs = out.polygons;
  return out;
}

struct GridCase {
  const char* name;
  int32_t side;
  bool quads;  // every seventh quad kept whole
  bool lighting, flatNormals;
  int32_t threads;
  bool twoMaterials;  // runs of polygons of a second map
};

// Grids whose triangles are mostly smaller than a pixel (as a dense figure
// seen whole), and one of large ones, drawn by the node threads (which make
// the screen points first) and by one thread.
const GridCase kGridCases[] = {
    {"fine grid", 300, false, true, false, 8, false},
    {"fine grid flat", 300, false, true, true, 8, false},
    {"fine grid two maps", 300, false, true, false, 8, true},
    {"fine grid with quads", 300, true, false, false, 8, true},
    {"fine grid one thread", 300, false, true, false, 1, true},
    {"coarse grid", 24, true, true, false, 8, true},
};

}  // namespace

TEST_F(TexturedDirectRouteTest, GridsOfTinyAndLargeTrianglesDrawTheSameBuffersByEitherRoute) {
  QTV_MaterialMapSource* texture = SpotTexture();
  ASSERT_NE(texture, nullptr);
  for (const GridCase& c : kGridCases) {
    SCOPED_TRACE(c.name);
    const MeshData grid = FacingGrid(c.side, [&](int32_t x, int32_t y) { return c.quads && (x + 3 * y) % 7 == 0; });
    QTV_Object* object = AddObject(c.name, grid);
    GiveMaterial(object, texture);
    if (c.twoMaterials) {
      GiveMaterial(object, SolidSource(8, 8, 200, 40, 90));
      QTV_Mesh* m = object->GetMesh();
      int32_t run = 1, left = 1, material = 0;
      for (int32_t p = 0; p < m->GetPolygonCount(); ++p) {
        m->SetPolygonMaterial(p, material);
        if (--left == 0) material = 1 - material, left = (run++ * 5) % 11 + 1;
      }
    }
    manager_->CalculateBounds();
    QTV_ViewportRenderData data;
    ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 11, 320, 240, 0.8f, 0.0f, 0.0f);
    data.UseLighting = c.lighting;
    data.FlatNormals = c.flatNormals;
    data.KeepUnlitAndShade = true;
    data.ThreadCount = c.threads;
    ExpectBothRoutesAgree(data, 320 * 240 / 4);
    manager_->RemoveAllObjects();
  }
}

namespace {

// A flat grid of side x side quads over -1..1 facing the camera, each quad
// two triangles; every cell that `again` picks comes once more as one quad
// (the fan of the same two triangles) with the texture of another cell, and
// every other one of those also as its two triangles, with the texture of a
// third. The copies lie on their cell's triangles at one depth, so each
// texel shows the last one drawn over it: the picture follows the order of
// the nodes' lists. A leaf lists its polygons from the last one back, so
// the copies come before their cell's triangles here and are drawn after
// them (the triangles again after the quad).
template <class Again>
MeshData GridDrawnTwice(int32_t side, Again&& again) {
  MeshData out;
  const int32_t row = side + 1;
  const float step = 2.0f / static_cast<float>(side);
  for (int32_t y = 0; y < row; ++y)
    for (int32_t x = 0; x < row; ++x) {
      out.positions.push_back({static_cast<float>(x) * step - 1.0f, static_cast<float>(y) * step - 1.0f, 0.0f});
      out.uvs.push_back({static_cast<float>(x) / static_cast<float>(side), static_cast<float>(y) / static_cast<float>(side)});
    }
  int32_t copies = 0;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const int a = y * row + x, b = a + 1, c = a + row + 1, d = a + row;
      if (again(x, y)) {
        // The copies take the texture of the cell mirrored through the
        // grid's centre, and of the cell mirrored across it.
        auto through = [&](int v) { return row * row - 1 - v; };
        auto across = [&](int v) { return (v / row) * row + side - v % row; };
        if (copies++ % 2 == 1) {
          out.polygons.push_back({a, b, c});
          out.polygonUVs.push_back({across(a), across(b), across(c)});
          out.polygons.push_back({a, c, d});
          out.polygonUVs.push_back({across(a), across(c), across(d)});
        }
        out.polygons.push_back({a, b, c, d});
        out.polygonUVs.push_back({through(a), through(b), through(c), through(d)});
      }
      out.polygons.push_back({a, b, c});
      out.polygonUVs.push_back({a, b, c});
      out.polygons.push_back({a, c, d});
      out.polygonUVs.push_back({a, c, d});
    }
  return out;
}

struct TwiceCase {
  const char* name;
  int32_t side;
  int32_t every;  // every `every`-th cell drawn again
  int32_t threads;
};

// Cells drawn again at spacings that fall at every place of the batches of
// plain triangles (32 at a time, drawn by eights), on tiny and larger cells.
const TwiceCase kTwiceCases[] = {
    {"tiny cells, every cell again", 240, 1, 8},
    {"tiny cells, every third", 240, 3, 8},
    {"tiny cells, every seventh, one thread", 240, 7, 1},
    {"tiny cells, every 13th", 300, 13, 8},
    {"tiny cells, every 29th", 300, 29, 8},
    {"tiny cells, every 61st, one thread", 300, 61, 1},
    {"small cells, every fifth", 90, 5, 8},
};

}  // namespace

TEST_F(TexturedDirectRouteTest, PolygonsDrawnOverTrianglesAtOneDepthKeepTheListsOrderByEitherRoute) {
  // A map whose every texel differs from its neighbours and from those of
  // the mirrored places: each copy shows other colours than its cell.
  QTV_MaterialMapSource* texture = SolidSource(256, 256, 0, 0, 0);
  uint8_t* pixels = texture->GetPixels();
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      uint8_t* p = pixels + (y * 256 + x) * 3;
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x * 7 + y * 13);
    }
  for (const TwiceCase& c : kTwiceCases) {
    SCOPED_TRACE(c.name);
    const MeshData grid = GridDrawnTwice(c.side, [&](int32_t x, int32_t y) { return (y * c.side + x) % c.every == 0; });
    QTV_Object* object = AddObject(c.name, grid);
    GiveMaterial(object, texture);
    manager_->CalculateBounds();
    QTV_ViewportRenderData data;
    ViewXY(data, QTV_ViewportRenderData::kSoftwarePath, 11, 320, 240, 0.8f, 0.0f, 0.0f);
    data.UseLighting = true;
    data.KeepUnlitAndShade = true;
    data.ThreadCount = c.threads;
    ExpectBothRoutesAgree(data, 320 * 240 / 4);
    manager_->RemoveAllObjects();
  }
}
