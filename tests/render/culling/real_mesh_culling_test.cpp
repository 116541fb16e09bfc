// The culling grid and the per-texel stencil on a real mesh (Spot, with its
// UV layout) seen from known cameras: what is plainly in front is visible,
// what lies behind other surfaces is hidden. A brute-force test over every
// triangle decides which vertices and texels are plainly one or the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "culling/QTV_CullingGrid.h"
#include "culling/QTV_StencilRaster.h"
#include "qtv_test_data.h"

namespace {

struct SpotMesh {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> uvs;        // u, v per texture vertex
  std::vector<int32_t> vertices;  // 3 per triangle
  std::vector<int32_t> uvIndices;  // 3 per triangle
  int32_t TriangleCount() const { return static_cast<int32_t>(vertices.size() / 3); }
};

SpotMesh LoadSpot() {
  SpotMesh mesh;
  const std::string path = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return mesh;
  char line[512];
  while (std::fgets(line, sizeof line, file)) {
    float a, b, c;
    int32_t v[3], t[3];
    if (std::sscanf(line, "v %f %f %f", &a, &b, &c) == 3) {
      mesh.positions.insert(mesh.positions.end(), {a, b, c});
    } else if (std::sscanf(line, "vt %f %f", &a, &b) == 2) {
      mesh.uvs.insert(mesh.uvs.end(), {a, b});
    } else if (std::sscanf(line, "f %d/%d %d/%d %d/%d", &v[0], &t[0], &v[1], &t[1], &v[2], &t[2]) == 6) {
      for (int k = 0; k < 3; ++k) {
        mesh.vertices.push_back(v[k] - 1);
        mesh.uvIndices.push_back(t[k] - 1);
      }
    }
  }
  std::fclose(file);
  return mesh;
}

// An orthographic camera: view x and y along `right` and `up`, view depth
// growing away from the viewer, who looks against `toward`.
struct Camera {
  const char* name;
  float right[3], up[3], toward[3];
};

constexpr float kCentre[3] = {0.0f, 0.108f, 0.19f};
constexpr float kScale = 1.0f / 1.2f;  // keeps Spot within -0.8 .. 0.8 on every axis

const Camera kCameras[] = {
    {"front", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {"side", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    {"above", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
};

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::vector<float> ToView(const SpotMesh& mesh, const Camera& camera) {
  std::vector<float> view(mesh.positions.size());
  for (size_t v = 0; v < mesh.positions.size(); v += 3) {
    const float d[3] = {mesh.positions[v] - kCentre[0], mesh.positions[v + 1] - kCentre[1],
                        mesh.positions[v + 2] - kCentre[2]};
    view[v] = Dot(d, camera.right) * kScale;
    view[v + 1] = Dot(d, camera.up) * kScale;
    view[v + 2] = -Dot(d, camera.toward) * kScale;
  }
  return view;
}

// Barycentric weights of (x, y) in the triangle a, b, c (x and y only);
// false for a triangle without area.
bool Weights(const float* a, const float* b, const float* c, double x, double y, double w[3]) {
  const double area = (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1]);
  if (std::fabs(area) < 1e-14) return false;
  w[1] = ((x - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (y - a[1])) / area;
  w[2] = ((double(b[0]) - a[0]) * (y - a[1]) - (x - a[0]) * (double(b[1]) - a[1])) / area;
  w[0] = 1.0 - w[1] - w[2];
  return true;
}

// The nearest depth among the triangles (not having `skip` as a corner)
// whose weights at p are all above `inside`; +inf when none covers p.
double NearestCover(const SpotMesh& mesh, const std::vector<float>& view, const float* p, int32_t skip, double inside) {
  double nearest = INFINITY;
  for (int32_t t = 0; t < mesh.TriangleCount(); ++t) {
    const int32_t* corner = &mesh.vertices[3 * static_cast<size_t>(t)];
    if (corner[0] == skip || corner[1] == skip || corner[2] == skip) continue;
    const float *a = &view[3 * size_t(corner[0])], *b = &view[3 * size_t(corner[1])], *c = &view[3 * size_t(corner[2])];
    if (std::min({a[0], b[0], c[0]}) > p[0] + 0.05f || std::max({a[0], b[0], c[0]}) < p[0] - 0.05f) continue;
    if (std::min({a[1], b[1], c[1]}) > p[1] + 0.05f || std::max({a[1], b[1], c[1]}) < p[1] - 0.05f) continue;
    double w[3];
    if (!Weights(a, b, c, p[0], p[1], w) || w[0] <= inside || w[1] <= inside || w[2] <= inside) continue;
    nearest = std::min(nearest, w[0] * a[2] + w[1] * b[2] + w[2] * c[2]);
  }
  return nearest;
}

class RealMeshCulling : public testing::TestWithParam<Camera> {
 protected:
  void SetUp() override {
    mesh = LoadSpot();
    ASSERT_EQ(mesh.TriangleCount(), 5856) << "Spot is missing from the test data";
    view = ToView(mesh, GetParam());
  }
  SpotMesh mesh;
  std::vector<float> view;
};

std::string CameraName(const testing::TestParamInfo<Camera>& info) { return info.param.name; }
void PrintTo(const Camera& camera, std::ostream* out) { *out << camera.name; }

}  // namespace

// Vertices that no other surface covers are visible, vertices with a surface
// well in front of them are hidden; an on-demand query outside the view
// square is hidden.
TEST_P(RealMeshCulling, GridHidesTheVerticesBehindOtherSurfaces) {
  std::vector<QTV_CullingPolygons> sets(1);
  QTV_CullingPolygons& set = sets[0];
  set.meshID = 5;
  set.view = view;
  for (int32_t t = 0; t < mesh.TriangleCount(); ++t)
    set.candidates.push_back(set.AddPolygon(&mesh.vertices[3 * static_cast<size_t>(t)], 3));
  QTV_CullingGrid grid;
  grid.Initialize(QTV_CullingGrid::GetSizeFor(mesh.TriangleCount()));
  ASSERT_TRUE(grid.Build(sets, nullptr));

  const int32_t vertices = static_cast<int32_t>(view.size() / 3);
  int32_t visible = 0, hidden = 0;
  for (int32_t v = 0; v < vertices; ++v) {
    const float* p = set.GetPosition(v);
    const double plainlyHidden = NearestCover(mesh, view, p, v, 0.001);
    const double anyCover = NearestCover(mesh, view, p, v, -0.01);
    if (plainlyHidden < p[2] - 0.02) {
      ++hidden;
      EXPECT_TRUE(grid.IsOccluded(5, v, p, true)) << v;
      EXPECT_TRUE(grid.IsOccluded(5, v, p, false)) << v;
    } else if (!(anyCover < p[2] + 0.005)) {
      ++visible;
      EXPECT_FALSE(grid.IsOccluded(5, v, p, true)) << v;
      // Another object's point just in front of the vertex is not hidden either.
      const float before[3] = {p[0], p[1], p[2] - 0.01f};
      EXPECT_FALSE(grid.IsOccluded(6, 0, before, true)) << v;
    }
  }
  EXPECT_GT(visible, vertices / 4);
  EXPECT_GT(hidden, vertices / 5);
  const float outside[3] = {1.2f, 0.0f, 0.0f};
  EXPECT_TRUE(grid.IsOccluded(6, 0, outside, false));
  EXPECT_FALSE(grid.IsOccluded(6, 0, outside, true));
}

// The stencil of Spot's UV layout at hardness 0 against the camera's depth:
// texels of front faces that nothing covers come out fully visible, texels
// of back faces with a surface well in front of them come out 0.
TEST_P(RealMeshCulling, StencilMarksTheTexelsTheViewerSees) {
  constexpr int32_t kScreen = 400, kMap = 1024;
  // The camera's depth buffer: (1 - z) / 2 of the nearest surface, 0 where nothing is drawn.
  std::vector<float> depth(static_cast<size_t>(kScreen) * kScreen, 0.0f);
  auto pixel = [](float v) { return (v + 1.0) * 0.5 * kScreen; };
  for (int32_t t = 0; t < mesh.TriangleCount(); ++t) {
    const int32_t* corner = &mesh.vertices[3 * static_cast<size_t>(t)];
    float screen[3][3];
    for (int k = 0; k < 3; ++k) {
      const float* p = &view[3 * size_t(corner[k])];
      screen[k][0] = static_cast<float>(pixel(p[0]));
      screen[k][1] = static_cast<float>(pixel(p[1]));
      screen[k][2] = (1.0f - p[2]) / 2.0f;
    }
    const int32_t x0 = std::max(0, int32_t(std::min({screen[0][0], screen[1][0], screen[2][0]})));
    const int32_t x1 = std::min(kScreen - 1, int32_t(std::max({screen[0][0], screen[1][0], screen[2][0]})));
    const int32_t y0 = std::max(0, int32_t(std::min({screen[0][1], screen[1][1], screen[2][1]})));
    const int32_t y1 = std::min(kScreen - 1, int32_t(std::max({screen[0][1], screen[1][1], screen[2][1]})));
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        double w[3];
        if (!Weights(screen[0], screen[1], screen[2], x + 0.5, y + 0.5, w) || w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
        float& stored = depth[static_cast<size_t>(y) * kScreen + x];
        stored = std::max(stored, static_cast<float>(w[0] * screen[0][2] + w[1] * screen[1][2] + w[2] * screen[2][2]));
      }
  }

  std::vector<uint8_t> stencil(static_cast<size_t>(kMap) * kMap, 0);
  QTV_StencilTarget target{stencil.data(), kMap, kMap};
  const QTV_StencilDepth buffer{depth.data(), kScreen, kScreen, std::sqrt(0.5f), QTV_StencilDepthStrength(0.0f)};
  for (int32_t t = 0; t < mesh.TriangleCount(); ++t) {
    QTV_StencilCorner corners[3];
    for (int k = 0; k < 3; ++k) {
      const float* p = &view[3 * size_t(mesh.vertices[3 * size_t(t) + k])];
      const float* uv = &mesh.uvs[2 * size_t(mesh.uvIndices[3 * size_t(t) + k])];
      corners[k] = {uv[0], uv[1], pixel(p[0]), pixel(p[1]), (1.0f - p[2]) / 2.0f, 1.0f};
    }
    QTV_RasterizeStencilTriangle(corners, target, buffer);
  }

  // One texel well inside each triangle's UV shape, where its 5 x 5 depth
  // block shows either only this surface's neighbourhood or a nearer one.
  int32_t seen = 0, covered = 0;
  for (int32_t t = 0; t < mesh.TriangleCount(); ++t) {
    const int32_t* corner = &mesh.vertices[3 * static_cast<size_t>(t)];
    float uv[3][2], position[3][3];
    for (int k = 0; k < 3; ++k) {
      const float* source = &mesh.uvs[2 * size_t(mesh.uvIndices[3 * size_t(t) + k])];
      uv[k][0] = source[0] * kMap, uv[k][1] = source[1] * kMap;
      for (int axis = 0; axis < 3; ++axis) position[k][axis] = mesh.positions[3 * size_t(corner[k]) + axis];
    }
    const int32_t tx = int32_t((uv[0][0] + uv[1][0] + uv[2][0]) / 3), ty = int32_t((uv[0][1] + uv[1][1] + uv[2][1]) / 3);
    double w[3];
    if (!Weights(uv[0], uv[1], uv[2], tx + 0.5, ty + 0.5, w) || std::min({w[0], w[1], w[2]}) < 0.1) continue;
    double at[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int axis = 0; axis < 3; ++axis) at[axis] += w[k] * view[3 * size_t(corner[k]) + axis];
    const int32_t px = int32_t(pixel(float(at[0]))), py = int32_t(pixel(float(at[1])));
    const float own = (1.0f - float(at[2])) / 2.0f;
    float e1[3], e2[3];
    for (int axis = 0; axis < 3; ++axis) {
      e1[axis] = position[1][axis] - position[0][axis];
      e2[axis] = position[2][axis] - position[0][axis];
    }
    float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(Dot(normal, normal));
    if (!(length > 0.0f)) continue;
    const float facing = Dot(normal, GetParam().toward) / length;
    bool front = true, behind = true;
    for (int32_t y = py - 2; y <= py + 2; ++y)
      for (int32_t x = px - 2; x <= px + 2; ++x) {
        const float sample = depth[static_cast<size_t>(y) * kScreen + x];
        front = front && sample > 0.0f && sample < own + 0.002f;  // nothing nearer anywhere in the block
        behind = behind && sample > own + 0.05f;
      }
    const uint8_t value = stencil[static_cast<size_t>(ty) * kMap + tx];
    if (facing > 0.5f && front) {
      ++seen;
      EXPECT_GE(value, 250) << "triangle " << t;
    } else if (facing < -0.3f && behind) {
      ++covered;
      EXPECT_EQ(value, 0) << "triangle " << t;
    }
  }
  EXPECT_GT(seen, 150);
  EXPECT_GT(covered, 300);
}

INSTANTIATE_TEST_SUITE_P(Cameras, RealMeshCulling, testing::ValuesIn(kCameras), CameraName);
