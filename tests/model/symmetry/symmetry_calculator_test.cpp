#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "qtv_cruncher_threads.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "model/symmetry/symmetry_box.h"
#include "morphs/QTV_Morph.h"
#include "symmetry/QTV_SymmetryCalculator.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// A side x side grid over x and y, mirror-symmetric across x = 0 with
// mirrored bumps in z and mirrored jitter in x and y, so that no two columns
// share an x coordinate; the middle column lies on the plane.
MeshData JitteredGrid(int side) {
  MeshData data;
  const int half = side / 2;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int d = x - half;
      const int m = d < 0 ? -d : d;
      const float jitter = d == 0 ? 0.0f : 0.001f * static_cast<float>((m * 37 + y * 11) % 23);
      const float px = d == 0 ? 0.0f : (d < 0 ? -1.0f : 1.0f) * (static_cast<float>(m) + jitter);
      const float py = static_cast<float>(y) + 0.002f * static_cast<float>((m * 13 + y * 7) % 17);
      const float pz = 0.1f * static_cast<float>((m * 5 + y * 3) % 7);
      data.positions.push_back({px, py, pz});
    }
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const int v = y * side + x;
      data.polygons.push_back({v, v + 1, v + side + 1, v + side});
    }
  return data;
}

using Table = std::vector<int>;

float Squared3(float x, float y, float z) { return x * x + y * y + z * z; }

struct Partners {
  Table firstVertices, secondVertices, firstPolygons, secondPolygons;
  std::vector<bool> onPlane;
  bool operator==(const Partners&) const = default;
};

Partners Read(QTV_Mesh& mesh) {
  Partners out;
  const QTV_MeshSymmetryContainer& s = mesh.GetSymmetryContainer();
  for (int v = 0; v < mesh.GetVertexCount(); ++v) {
    out.firstVertices.push_back(s.GetFirstPartnerVertex(v));
    out.secondVertices.push_back(s.GetSecondPartnerVertex(v));
    out.onPlane.push_back(s.IsOnSymmetryPlane(v));
  }
  for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
    out.firstPolygons.push_back(s.GetFirstPartnerPolygon(p));
    out.secondPolygons.push_back(s.GetSecondPartnerPolygon(p));
  }
  return out;
}

class SymmetryCalculatorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    calculator_.reset();
    meshes_.clear();
    QTV_CruncherSetProcessorCount(0);
  }
  QTV_Mesh* Build(const MeshData& data) {
    meshes_.emplace_back(new QTV_Mesh());
    BuildMesh(meshes_.back().get(), data);
    return meshes_.back().get();
  }
  // Runs the calculator on the mesh and waits for the result, as the manager does.
  bool Run(QTV_Mesh* mesh, int axis = 0, float precision = 6.0f) {
    calculator_->Start(mesh, axis, precision);
    calculator_->FinishWorkIfNecessary();
    return calculator_->IsFinished();
  }
  QTV_Morph* AddMorph(QTV_Mesh* mesh, const char* name) {
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
    morph->SetName("%s", name);
    return morph;
  }

  std::unique_ptr<QTV_SymmetryCalculator> calculator_ = std::make_unique<QTV_SymmetryCalculator>();
  std::vector<std::unique_ptr<QTV_Mesh>> meshes_;
};

}  // namespace

TEST_F(SymmetryCalculatorTest, ClosedBoxPairsBothSidesAndKeepsThePlaneRing) {
  QTV_Mesh* mesh = Build(BoxOnPlane());
  // A stale plane mark on a side vertex is cleared by the run.
  mesh->GetFlagsContainer().SetVertexFlag(BoxVertex(2, 1, 1), eVertexFlag_OnSymmetryPlane);
  ASSERT_TRUE(Run(mesh));

  Partners expected;
  for (int xi = 0; xi < 3; ++xi)
    for (int y = 0; y < 2; ++y)
      for (int z = 0; z < 2; ++z) {
        const int v = BoxVertex(xi, y, z);
        // The first table maps +x vertices to their mirrors and leaves the others.
        expected.firstVertices.push_back(xi == 2 ? BoxVertex(0, y, z) : v);
        expected.secondVertices.push_back(xi == 0 ? BoxVertex(2, y, z) : v);
        expected.onPlane.push_back(xi == 1);
      }
  expected.firstPolygons = {0, 1, 2, 3, 0, 1, 2, 3, 8, 8};
  expected.secondPolygons = {4, 5, 6, 7, 4, 5, 6, 7, 9, 9};
  EXPECT_EQ(Read(*mesh), expected);
  EXPECT_EQ(mesh->GetSymmetryContainer().symmetryAxis, 0);
}

TEST_F(SymmetryCalculatorTest, AxisIsWrittenIntoTheContainer) {
  // The box turned so that its cut lies across z: axis 2 pairs it the same way.
  MeshData data = BoxOnPlane();
  for (auto& p : data.positions) std::swap(p[0], p[2]);
  QTV_Mesh* mesh = Build(data);
  ASSERT_TRUE(Run(mesh, 2));
  EXPECT_EQ(mesh->GetSymmetryContainer().symmetryAxis, 2);
  EXPECT_EQ(mesh->GetSymmetryContainer().GetFirstPartnerVertex(BoxVertex(2, 1, 0)), BoxVertex(0, 1, 0));
  EXPECT_TRUE(mesh->GetSymmetryContainer().IsOnSymmetryPlane(BoxVertex(1, 0, 1)));
}

TEST_F(SymmetryCalculatorTest, CorrectionMorphsAllAddToTheWorkingPositions) {
  // Vertex (1, 0, 0) sits at y = 0.8: its nearest mirror is the wrong one,
  // and neither it nor (-1, 0, 0) is chosen back.
  MeshData data = BoxOnPlane();
  const int moved = BoxVertex(2, 0, 0), mirror = BoxVertex(0, 0, 0);
  data.positions[moved][1] = 0.8f;

  QTV_Mesh* plain = Build(data);
  ASSERT_TRUE(Run(plain));
  EXPECT_EQ(plain->GetSymmetryContainer().GetFirstPartnerVertex(moved), moved);
  EXPECT_EQ(plain->GetSymmetryContainer().GetSecondPartnerVertex(mirror), mirror);

  // Two correction morphs, whatever the case of their names, bring it back together.
  QTV_Mesh* corrected = Build(data);
  AddMorph(corrected, "_symmetry_correction")->GetVertex(moved)[1] = -0.2f;
  AddMorph(corrected, "_SYMMETRY_Correction")->GetVertex(moved)[1] = -0.6f;
  AddMorph(corrected, "symmetry_correction")->GetVertex(moved)[1] = 5.0f;  // another name: ignored
  ASSERT_TRUE(Run(corrected));
  EXPECT_EQ(corrected->GetSymmetryContainer().GetFirstPartnerVertex(moved), mirror);
  EXPECT_EQ(corrected->GetSymmetryContainer().GetSecondPartnerVertex(mirror), moved);
  // Only the working positions moved.
  EXPECT_FLOAT_EQ(corrected->GetBasePositions()[moved][1], 0.8f);
}

TEST_F(SymmetryCalculatorTest, OpenEdgeVerticesNearThePlaneAreTheirOwnPartners) {
  // A strip on the +x side only: its x = c column has open edges.
  struct Case {
    float column;
    float precision;
    bool onPlane;
  };
  for (const Case& c : {Case{0.0f, 6.0f, true}, Case{0.05f, 3.0f, false}, Case{0.001f, 3.0f, true},
                        Case{2e-11f, 10.0f, true}, Case{2e-9f, 10.0f, false}}) {
    MeshData data;
    for (int y = 0; y < 3; ++y) {
      data.positions.push_back({c.column, static_cast<float>(y), 0});
      data.positions.push_back({1, static_cast<float>(y), 0});
    }
    data.polygons = {{0, 1, 3, 2}, {2, 3, 5, 4}};
    QTV_Mesh* mesh = Build(data);
    ASSERT_TRUE(mesh->GetFlagsContainer().IsVertexFlagSet(2, eVertexFlag_OpenEdge));
    ASSERT_TRUE(Run(mesh, 0, c.precision));
    for (int v = 0; v < 6; ++v) {
      const bool expected = c.onPlane && v % 2 == 0;
      EXPECT_EQ(mesh->GetSymmetryContainer().IsOnSymmetryPlane(v), expected)
          << "column " << c.column << " precision " << c.precision << " vertex " << v;
      EXPECT_EQ(mesh->GetSymmetryContainer().GetFirstPartnerVertex(v), v);  // nothing on the other side
    }
  }
}

TEST_F(SymmetryCalculatorTest, OffsetMovesThePlane) {
  MeshData data = BoxOnPlane();
  for (auto& p : data.positions) p[0] += 3.0f;
  QTV_Mesh* mesh = Build(data);
  mesh->GetSymmetryContainer().symmetryOffset = 3.0f;
  ASSERT_TRUE(Run(mesh));
  EXPECT_EQ(mesh->GetSymmetryContainer().GetFirstPartnerVertex(BoxVertex(2, 0, 1)), BoxVertex(0, 0, 1));
  EXPECT_TRUE(mesh->GetSymmetryContainer().IsOnSymmetryPlane(BoxVertex(1, 1, 1)));
}

TEST_F(SymmetryCalculatorTest, StoppedRunsAndFlatMeshesLeaveTheContainerUnchanged) {
  for (const bool flat : {false, true}) {
    MeshData data = BoxOnPlane();
    if (flat)
      for (auto& p : data.positions) p[0] = 0.25f;
    QTV_Mesh* mesh = Build(data);
    QTV_MeshSymmetryContainer& s = mesh->GetSymmetryContainer();
    s.SetFirstPartnerVertex(1, 3);
    s.SetPartnerVertex(3, 1);
    s.SetPartnerPolygon(0, 2);
    const Partners before = Read(*mesh);

    auto calculator = std::make_unique<QTV_SymmetryCalculator>();
    calculator->Start(mesh, 0, 6.0f);
    if (!flat) calculator->RequestStop(true);
    calculator->FinishWorkIfNecessary();
    EXPECT_EQ(Read(*mesh), before) << "flat " << flat;
    // A stopped run stays unfinished; a flat mesh's run finishes without partners.
    EXPECT_EQ(calculator->IsFinished(), flat);
  }
}

TEST_F(SymmetryCalculatorTest, ResultForAChangedVertexCountIsDropped) {
  QTV_Mesh* mesh = Build(BoxOnPlane());
  calculator_->Start(mesh, 0, 6.0f);
  calculator_->WaitForThread();
  mesh->SetVertexCount(13);
  calculator_->FinishWorkIfNecessary();
  for (int v = 0; v < 13; ++v) {
    EXPECT_EQ(mesh->GetSymmetryContainer().GetFirstPartnerVertex(v), v);
    EXPECT_FALSE(mesh->GetSymmetryContainer().IsOnSymmetryPlane(v));
  }
}

TEST_F(SymmetryCalculatorTest, ManyThreadsGiveTheSingleThreadResult) {
  MeshData data = JitteredGrid(131);  // 17161 vertices: the matching runs in slices
  QTV_CruncherSetProcessorCount(1);
  QTV_Mesh* single = Build(data);
  ASSERT_TRUE(Run(single));
  QTV_TestSetCruncherThreads(8);
  QTV_Mesh* threaded = Build(data);
  ASSERT_TRUE(Run(threaded));
  const Partners one = Read(*single), eight = Read(*threaded);
  EXPECT_TRUE(one == eight);

  // Every vertex off the plane found its mirror, and the pairs are mutual.
  const int side = 131, half = side / 2;
  int paired = 0;
  for (int v = 0; v < single->GetVertexCount(); ++v) {
    const int x = v % side, y = v / side;
    const int mirror = y * side + (2 * half - x);
    if (x == half) {
      EXPECT_TRUE(one.onPlane[v]) << v;
      continue;
    }
    const int partner = x > half ? one.firstVertices[v] : one.secondVertices[v];
    EXPECT_EQ(partner, mirror) << v;
    paired += partner == mirror;
    EXPECT_EQ(x > half ? one.secondVertices[mirror] : one.firstVertices[mirror], v) << v;
  }
  EXPECT_EQ(paired, side * (side - 1));
}

// A calculator that runs again on its mesh (its work storage kept) gives what
// a new calculator gives, also after switching smoothing and shrinking the mesh.
TEST_F(SymmetryCalculatorTest, RepeatedRunsGiveWhatANewCalculatorGives) {
  QTV_TestSetCruncherThreads(8);
  QTV_Mesh* mesh = Build(JitteredGrid(131));
  auto fresh = [&] {
    QTV_SymmetryCalculator other;
    other.Start(mesh, 0, 6.0f);
    other.FinishWorkIfNecessary();
    EXPECT_TRUE(other.IsFinished());
    return Read(*mesh);
  };
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  for (bool smooth : {false, true, false}) {
    symmetry.symmetryPreSmooth = smooth;
    const Partners expected = fresh();
    ASSERT_TRUE(Run(mesh));
    EXPECT_TRUE(Read(*mesh) == expected) << smooth;
    ASSERT_TRUE(Run(mesh));
    EXPECT_TRUE(Read(*mesh) == expected) << smooth;
  }
  mesh->SetVertexCount(131 * 40);  // the rows above 40 lose their vertices
  const Partners expected = fresh();
  ASSERT_TRUE(Run(mesh));
  EXPECT_TRUE(Read(*mesh) == expected);
}

TEST(SymmetryHelpersTest, CentroidSmoothingAndPolygonPartners) {
  // Two triangles sharing the edge 1-2; vertex 3 only in the second.
  std::unique_ptr<QTV_Mesh> mesh(new QTV_Mesh());
  BuildMesh(mesh.get(), MeshData{{{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {3, 3, 3}}, {}, {{0, 1, 2}, {1, 3, 2}}, {}});
  const float* positions = mesh->GetBasePositions().GetData();

  float c[3];
  GetNeighbourhoodCentroid(*mesh, 1, positions, c);  // six corners: 0, 1, 2, 1, 3, 2
  EXPECT_FLOAT_EQ(c[0], 1.5f);
  EXPECT_FLOAT_EQ(c[1], 1.5f);
  EXPECT_FLOAT_EQ(c[2], 0.5f);
  GetNeighbourhoodCentroid(*mesh, 0, positions, c);
  EXPECT_FLOAT_EQ(c[0], 1.0f);

  std::vector<float> out(12, -1.0f);
  SmoothVertexPosition(*mesh, 0, 0.5f, positions, out.data());  // corners 0, 1, 2: mean (1, 1, 0)
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  // A vertex used only by hidden polygons keeps its position.
  mesh->GetFlagsContainer().SetPolygonFlag(1, ePolygonFlag_Hidden);
  SmoothVertexPosition(*mesh, 3, 0.5f, positions, out.data());
  EXPECT_FLOAT_EQ(out[9], 3.0f);
  EXPECT_FLOAT_EQ(out[10], 3.0f);
  EXPECT_FLOAT_EQ(out[11], 3.0f);

  // Tables that pair 0 with 3: the triangles (0 1 2) and (1 3 2) are mirrors.
  QTV_MeshSymmetryContainer& s = mesh->GetSymmetryContainer();
  s.SetFirstPartnerVertex(3, 0);
  s.SetPartnerVertex(0, 3);
  EXPECT_EQ(FindPartnerPolygon(*mesh, 1, false), 0);
  EXPECT_EQ(FindPartnerPolygon(*mesh, 0, true), 1);
  EXPECT_EQ(FindPartnerPolygon(*mesh, 0, false), 0);  // no partner in that direction
  // Without a complete counterpart a polygon is its own partner.
  s.SetPartnerVertex(0, 0);
  EXPECT_EQ(FindPartnerPolygon(*mesh, 1, false), 1);
}

TEST_F(SymmetryCalculatorTest, RealMeshAndItsMirrorImagePairUp) {
  // Spot moved to x >= 0.5, and its mirror image across x = 0 beside it.
  MeshData data = ReadObj(TestDataPath("models/spot/spot_quadrangulated.obj"));
  ASSERT_FALSE(data.positions.empty());
  data.uvs.clear();
  data.polygonUVs.clear();
  float low = data.positions[0][0];
  for (const auto& p : data.positions) low = std::min(low, p[0]);
  const int n = static_cast<int>(data.positions.size());
  const int polygons = static_cast<int>(data.polygons.size());
  for (int v = 0; v < n; ++v) data.positions[static_cast<size_t>(v)][0] += 0.5f - low;
  for (int v = 0; v < n; ++v) {
    auto p = data.positions[static_cast<size_t>(v)];
    p[0] = -p[0];
    data.positions.push_back(p);
  }
  for (int p = 0; p < polygons; ++p) {
    std::vector<int> corners(data.polygons[static_cast<size_t>(p)].rbegin(), data.polygons[static_cast<size_t>(p)].rend());
    for (int& c : corners) c += n;
    data.polygons.push_back(corners);
  }
  QTV_Mesh* mesh = Build(data);
  ASSERT_TRUE(Run(mesh));
  const Partners result = Read(*mesh);
  for (int v = 0; v < n; ++v) {
    ASSERT_EQ(result.firstVertices[static_cast<size_t>(v)], v + n) << v;
    ASSERT_EQ(result.secondVertices[static_cast<size_t>(v + n)], v) << v;
    ASSERT_EQ(result.firstVertices[static_cast<size_t>(v + n)], v + n) << v;
    ASSERT_FALSE(result.onPlane[static_cast<size_t>(v)]) << v;
  }
  for (int p = 0; p < polygons; ++p) {
    ASSERT_EQ(result.firstPolygons[static_cast<size_t>(p)], p + polygons) << p;
    ASSERT_EQ(result.secondPolygons[static_cast<size_t>(p + polygons)], p) << p;
  }
}

namespace {

// The vertex tables and plane marks as the matching rules define them, one
// vertex after another with plain lists (no offset, morphs or smoothing).
Partners PlainPartners(const QTV_Mesh& mesh, int a, float precision) {
  const int n = mesh.GetVertexCount();
  const float* pos = mesh.GetBasePositions().GetData();
  const QTV_BucketTable& rows = mesh.GetVertexPolygons();
  auto used = [&](int v) { return rows.GetRow(v)[0] > 0; };
  auto cornersOf = [&](int p) {
    std::vector<int> c;
    for (int k = 0; k < mesh.GetPolygonCornerCount(p); ++k) c.push_back(mesh.GetPolygonCornerVertex(p, k));
    return c;
  };
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int v = 0; v < n; ++v)
    if (used(v))
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], pos[3 * v + k]), hi[k] = std::max(hi[k], pos[3 * v + k]);
  const float e[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const float diagonal = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  const float factor = static_cast<float>(std::pow(10.0, -static_cast<double>(precision)));
  const float t = diagonal > 1.1920929e-7f ? diagonal * factor : factor;
  const int cells = std::max(n, 4);
  const int o1 = std::min((a + 1) % 3, (a + 2) % 3), o2 = std::max((a + 1) % 3, (a + 2) % 3);
  const int second = e[o2] > e[o1] ? o2 : o1;
  auto cell = [&](const float* p, int axis, int count) {
    if (!(e[axis] > 0.0f)) return 0;
    const double x = (static_cast<double>(p[axis]) - lo[axis]) * (count - 1) / e[axis];
    return !(x > 0.0) ? 0 : x >= count - 1 ? count - 1 : static_cast<int>(x);
  };
  std::vector<std::vector<int>> lists(static_cast<size_t>(cells + 12));
  for (int v = 0; v < n; ++v) lists[static_cast<size_t>(cell(pos + 3 * v, a, cells) + 4 * cell(pos + 3 * v, second, 4))].push_back(v);
  const double qd = static_cast<double>(t) * (cells - 1) / e[a];
  const int r = std::max(2 * (qd > 0.0 ? static_cast<int>(std::min<double>(qd, cells - 1)) : 0), 2);
  std::vector<std::pair<int, int>> offsets;
  for (int da = -r; da <= r; ++da)
    for (int db = -1; db <= 1; ++db) offsets.emplace_back(da, db);
  std::stable_sort(offsets.begin(), offsets.end(), [](auto x, auto y) {
    return x.first * x.first + x.second * x.second < y.first * y.first + y.second * y.second;
  });
  const float exact = (diagonal * 1e-8f) * (diagonal * 1e-8f);
  std::vector<int> mark(static_cast<size_t>(n), 0);
  for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
    const std::vector<int> c = cornersOf(p);
    if (c.empty()) continue;
    float l = 1e30f, h = -1e30f;
    for (int v : c) l = std::min(l, pos[3 * v + a]), h = std::max(h, pos[3 * v + a]);
    const float mid = (l + h) * 0.5f;
    int side = mid > t ? 1 : 2;
    if (l > t) side = 1;
    else if (h < -t) side = 2;
    else if (h - l < t && mid < t) {
      if (c.size() < 3) continue;
      const float* p0 = pos + 3 * c[0];
      const float* p1 = pos + 3 * c[1];
      const float* p2 = pos + 3 * c[2];
      const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]}, w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
      const float cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      side = cross[a] > 0.0f ? 2 : 1;
    }
    for (int v : c) mark[static_cast<size_t>(v)] = mark[static_cast<size_t>(v)] == 0 ? side : mark[static_cast<size_t>(v)] != side ? 12 : side;
  }
  auto open = [&](int v) { return mesh.GetFlagsContainer().IsVertexFlagSet(v, eVertexFlag_OpenEdge); };
  auto centroid = [&](int v, float out[3]) { GetNeighbourhoodCentroid(mesh, v, pos, out); };
  std::vector<int> A(static_cast<size_t>(n)), B(static_cast<size_t>(n));
  Partners out;
  out.onPlane.assign(static_cast<size_t>(n), false);
  for (int i = 0; i < n; ++i) A[i] = B[i] = i;
  for (int i = 0; i < n; ++i) {
    if (!used(i)) continue;
    const float* pi = pos + 3 * i;
    if ((std::fabs(pi[a]) < t && open(i)) || mark[i] == 12) {
      out.onPlane[static_cast<size_t>(i)] = true;
      continue;
    }
    float m[3] = {pi[0], pi[1], pi[2]};
    m[a] = -m[a];
    const int ca = cell(m, a, cells), cb = cell(m, second, 4);
    float best = 1e30f;
    int found = -1;
    for (const auto& [da, db] : offsets) {
      if (ca + da < 0 || ca + da >= cells || cb + db < 0 || cb + db >= 4) continue;
      for (int w : lists[static_cast<size_t>(ca + da + 4 * (cb + db))]) {
        if (w == i || !used(w) || mark[w] == 12 || mark[w] == mark[i]) continue;
        float mw[3] = {pos[3 * w], pos[3 * w + 1], pos[3 * w + 2]};
        mw[a] = -mw[a];
        float d = Squared3(pi[0] - mw[0], pi[1] - mw[1], pi[2] - mw[2]);
        const bool withCentroid = open(i) || open(w);
        if (withCentroid) {
          float ci[3], cw[3];
          centroid(i, ci);
          centroid(w, cw);
          cw[a] = -cw[a];
          d += 0.5f * Squared3(ci[0] - cw[0], ci[1] - cw[1], ci[2] - cw[2]);
        }
        if (d < best) {
          best = d;
          found = w;
          if (!withCentroid && d < exact) break;
        }
      }
    }
    if (found >= 0) (mark[i] == 1 ? A[i] : B[i]) = found;
  }
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < n; ++i)
      if ((A[i] != i && B[A[i]] != i) || (B[i] != i && A[B[i]] != i)) A[i] = B[i] = i;
  for (int v = 0; v < n; ++v) {
    out.firstVertices.push_back(out.onPlane[static_cast<size_t>(v)] ? v : A[v]);
    out.secondVertices.push_back(out.onPlane[static_cast<size_t>(v)] ? v : B[v]);
  }
  return out;
}

// The polygon tables as the rules define them from the vertex tables given:
// the first polygon g met through a's corners whose corner pairs (t of a, u of
// g, t = K[u]) number as many as each polygon's corners.
void PlainPolygonPartners(const QTV_Mesh& mesh, const Table& first, const Table& second, Partners& out) {
  const QTV_BucketTable& rows = mesh.GetVertexPolygons();
  auto cornersOf = [&](int p) {
    std::vector<int> c;
    for (int k = 0; k < mesh.GetPolygonCornerCount(p); ++k) c.push_back(mesh.GetPolygonCornerVertex(p, k));
    return c;
  };
  auto partner = [&](int a, const Table& L, const Table& K) {
    const std::vector<int> ca = cornersOf(a);
    for (int f : ca) {
      const int h = L[static_cast<size_t>(f)];
      if (h == f) continue;
      const int32_t* row = rows.GetRow(h);
      for (int k = 1; k <= row[0]; ++k) {
        const int g = row[k];
        if (g == a) continue;
        const std::vector<int> cg = cornersOf(g);
        size_t pairs = 0;
        for (int t : ca)
          for (int u : cg) pairs += t == K[static_cast<size_t>(u)] ? 1 : 0;
        if (pairs == ca.size() && pairs == cg.size()) return g;
      }
    }
    return a;
  };
  for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
    out.firstPolygons.push_back(partner(p, first, second));
    out.secondPolygons.push_back(partner(p, second, first));
  }
}

}  // namespace

// The calculator's grid, search and pairing on the worker threads give what
// the plain rules give, on real meshes with open edges, near-symmetric grids
// of odd sizes, equal costs and wide windows (low precision).
TEST_F(SymmetryCalculatorTest, PartnersMatchThePlainRules) {
  struct Case {
    MeshData data;
    int axis;
    float precision;
  };
  std::vector<Case> cases;
  for (const char* file : {"models/bunny/stanford-bunny.obj", "models/spot/spot_triangulated.obj"}) {
    MeshData data = ReadObj(TestDataPath(file));
    ASSERT_FALSE(data.positions.empty()) << file;
    data.uvs.clear();
    data.polygonUVs.clear();
    cases.push_back({data, 0, 6.0f});
    if (data.positions.size() < 10000) cases.push_back({data, 2, 3.0f});  // a wide window: the smaller mesh
  }
  // Odd sizes; every other row moved so that some mirrors are a little off and
  // two candidates can cost the same.
  for (int side : {3, 5, 64, 131}) {
    MeshData data = JitteredGrid(side);
    for (size_t v = 0; v < data.positions.size(); v += 2) data.positions[v][1] += 0.25f;
    cases.push_back({data, 0, 6.0f});
    cases.push_back({data, 0, 3.0f});
  }
  // Polygons that name a vertex twice, with mirrors of their own, and a
  // polygon that shares three corners with a quad.
  {
    MeshData data = JitteredGrid(7);
    data.polygons.push_back({0, 0, 8});
    data.polygons.push_back({6, 12, 6});
    data.polygons.push_back({14, 15, 15, 22});
    data.polygons.push_back({20, 19, 19, 26});
    data.polygons.push_back({1, 2, 9});
    cases.push_back({data, 0, 6.0f});
  }
  for (const Case& c : cases) {
    // The plain rules depend on the mesh alone: worked out once for both runs.
    Partners plain;
    for (int threads : {1, 8}) {
      QTV_TestSetCruncherThreads(threads);
      QTV_Mesh* mesh = Build(c.data);
      if (threads == 1) plain = PlainPartners(*mesh, c.axis, c.precision);
      ASSERT_TRUE(Run(mesh, c.axis, c.precision));
      const Partners ours = Read(*mesh);
      EXPECT_EQ(ours.firstVertices, plain.firstVertices) << mesh->GetVertexCount() << " " << threads;
      EXPECT_EQ(ours.secondVertices, plain.secondVertices) << mesh->GetVertexCount() << " " << threads;
      EXPECT_EQ(ours.onPlane, plain.onPlane) << mesh->GetVertexCount() << " " << threads;
      Partners plainPolygons;
      PlainPolygonPartners(*mesh, ours.firstVertices, ours.secondVertices, plainPolygons);
      EXPECT_EQ(ours.firstPolygons, plainPolygons.firstPolygons) << mesh->GetVertexCount() << " " << threads;
      EXPECT_EQ(ours.secondPolygons, plainPolygons.secondPolygons) << mesh->GetVertexCount() << " " << threads;
    }
  }
}
