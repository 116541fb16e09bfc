#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "stencil/QTV_StrokeStencil.h"
#include "strokes/QTV_AffectedList.h"
#include "qtv_stroke_scene.h"

namespace {

namespace AL = QTV_AffectedList;

bool IsIdentity(const float m[16]) {
  for (int i = 0; i < 16; ++i)
    if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  return true;
}

TEST(StrokeStencil, InitialValues) {
  QTV_StrokeStencil record;
  record.overlayScale = 3.0f;
  record.pickedPolygon = 7;
  InitStencilProjection(record);
  EXPECT_EQ(record.overlayScale, 1.0f);
  EXPECT_EQ(record.pickedPolygon, -1);
  for (float f : {record.aspectX, record.aspectY, record.halfExtentX, record.halfExtentY, record.scaleX, record.scaleY})
    EXPECT_EQ(f, 1.0f);
  for (const float* m :
       {record.worldToStencil, record.stencilToWorld, record.viewRotation, record.secondView, record.normalFrame})
    EXPECT_TRUE(IsIdentity(m));
  EXPECT_TRUE(record.backFaceTest);
  EXPECT_TRUE(record.normalProjectionAllowed);
  EXPECT_EQ(record.mesh, nullptr);
  EXPECT_EQ(record.iterationCount, 0);
  EXPECT_EQ(record.radius, 0.0f);
  EXPECT_EQ(record.gain, 0);
  EXPECT_EQ(record.brushImage, nullptr);
}

// A 4 x 4 brush image over the normalised square -0.5..0.5 (size 0.5).
struct BrushFixture {
  uint8_t shape[16] = {0, 1, 2, 3, 10, 20, 30, 40, 100, 128, 200, 255, 0, 0, 5, 9};
  uint8_t mask[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1};
  QTV_StrokeStencil record;
  QTV_StencilViewportView view;
  void Setup(float hardness) {
    view.width = view.height = 100;
    QTV_StencilBrushValues brush;
    brush.hardness = hardness;
    brush.size = 0.5f;
    brush.shapeImage = shape;
    brush.maskImage = mask;
    brush.imageWidth = brush.imageHeight = 4;
    SetupStencilBrushValues(record, brush, view);
  }
};

TEST(StrokeStencil, WeightThroughTheBrushImage) {
  BrushFixture f;
  f.Setup(1.0f);
  EXPECT_EQ(f.record.gain, 255);
  // Column c, row r of the image lie at x = -0.5 + (c + 0.5) / 4.
  auto at = [&](int c, int r) { return StencilWeightAt(f.record, -0.5f + (c + 0.5f) / 4, -0.5f + (r + 0.5f) / 4); };
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const auto [inside, weight] = at(c, r);
      EXPECT_EQ(inside, f.mask[r * 4 + c] != 0);
      EXPECT_EQ(weight, f.shape[r * 4 + c] >= 1 ? 1.0f : 0.0f) << c << "," << r;
    }
  for (const auto& outside : {std::pair{-0.8f, 0.0f}, std::pair{0.6f, 0.0f}, std::pair{0.0f, -0.8f},
                              std::pair{0.0f, 0.7f}, std::pair{NAN, 0.0f}}) {
    const auto [inside, weight] = StencilWeightAt(f.record, outside.first, outside.second);
    EXPECT_FALSE(inside);
    EXPECT_EQ(weight, 0.0f);
  }
  // Hardness 0.5: gain trunc(0.5^6 x 255) = 3; byte 40 weighs min(255, 40 x 4) / 255.
  f.Setup(0.5f);
  EXPECT_EQ(f.record.gain, 3);
  EXPECT_FLOAT_EQ(at(3, 1).second, 160.0f / 255.0f);
  EXPECT_FLOAT_EQ(at(1, 2).second, 1.0f);
  // The brush texture's flips mirror the lookup.
  f.record.flipHorizontal = true;
  EXPECT_FLOAT_EQ(at(0, 1).second, 160.0f / 255.0f);
}

TEST(StrokeStencil, DepthFalloffAlongTheDirection) {
  QTV_StrokeStencil record;
  record.hardness = 0.3f;
  record.inverseRadius = 0.5f;  // radius 2
  record.direction[2] = 1.0f;
  for (int i = 0; i < 3; ++i) record.pickedPoint[i] = 1.0f;
  const struct {
    float depth, expected;
  } cases[] = {{0.0f, 1.0f}, {1.0f, 0.65f}, {-1.0f, 0.65f}, {1.998f, 0.3007f}, {2.0f, 0.0f}, {5.0f, 0.0f}};
  for (const auto& c : cases) {
    const float point[3] = {9.0f, -4.0f, 1.0f + c.depth};
    EXPECT_NEAR(StencilDepthFalloff(record, point), c.expected, 1e-4f) << c.depth;
  }
}

// Accepts the listed vertices with weight 0.5 and records every call.
class ListedVertices : public QTV_StencilVertexTest {
 public:
  explicit ListedVertices(std::set<int32_t> accepted) : accepted_(std::move(accepted)) {}
  bool Accept(int32_t vertex, float& weight) override {
    ++calls;
    weight = 0.5f;
    return accepted_.count(vertex) != 0;
  }
  int calls = 0;

 private:
  std::set<int32_t> accepted_;
};

// The affected-point list's entries as index -> weight.
std::map<int32_t, float> Entries(const QTV_AffectedList::PointArray& list) {
  std::map<int32_t, float> entries;
  for (int32_t i = 0; i < list.Count(); ++i) entries[list[i].index] = list[i].weight;
  return entries;
}

// Three quads in a row facing +z: A (0 1 5 4), B (1 2 6 5), C (2 3 7 6).
QTV_Mesh* Strip(bool flipLast) {
  MeshData data;
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 4; ++x) data.positions.push_back({static_cast<float>(x), static_cast<float>(row), 0.0f});
  data.polygons = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}};
  auto* mesh = new QTV_Mesh();
  BuildMesh(mesh, data);
  for (int p = 0; p < 3; ++p) {
    float* n = mesh->GetPolygonNormals()[p];
    n[0] = n[1] = 0.0f;
    n[2] = (flipLast && p == 2) ? -1.0f : 1.0f;
  }
  return mesh;
}

TEST(StrokeStencil, CollectAffectedSpreadsOverFacingPolygonsWithAcceptedCorners) {
  const std::set<int32_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* name;
    bool flipLast;
    int32_t picked;
    std::set<int32_t> accepted;
    std::set<int32_t> expected;
  } cases[] = {
      {"all facing", false, 0, all, all},
      {"no pick", false, -1, all, {}},
      {"pick out of range", false, 3, all, {}},
      {"back face", true, 0, all, {0, 1, 2, 4, 5, 6}},
      {"no accepted corner", false, 0, {0, 1, 4, 5, 3, 7}, {0, 1, 4, 5}},
  };
  for (const Case& c : cases) {
    QTV_Mesh* mesh = Strip(c.flipLast);
    QTV_StrokeStencil record;
    record.direction[2] = 1.0f;
    SetStencilPick(record, mesh, c.picked, nullptr);
    ListedVertices test(c.accepted);
    QTV_AffectedList::Begin(mesh);
    QTV_StrokeStencil::CollectAffected(record, test, false);
    std::set<int32_t> reached;
    for (const auto& [vertex, weight] : Entries(QTV_AffectedList::Vertices())) {
      reached.insert(vertex);
      EXPECT_EQ(weight, 0.5f);
      EXPECT_TRUE(mesh->IsVertexMarked(eCFlag_Channel_User06, vertex));
    }
    EXPECT_EQ(reached, c.expected) << c.name;
    EXPECT_EQ(QTV_AffectedList::Vertices().Count(), static_cast<int32_t>(c.expected.size())) << c.name;
    if (c.picked < 0 || c.picked >= 3) {
      EXPECT_EQ(test.calls, 0) << c.name;
    }
    EXPECT_EQ(QTV_AffectedList::Polygons().Count(), 0) << c.name;
    QTV_AffectedList::Release();
    delete mesh;
  }
  // Polygon selection mode: every polygon around an affected vertex, with
  // the largest weight of its corners.
  QTV_Mesh* mesh = Strip(false);
  QTV_StrokeStencil record;
  record.direction[2] = 1.0f;
  SetStencilPick(record, mesh, 0, nullptr);
  ListedVertices test({0, 1, 4, 5});
  // The list is begun for the record's mesh when it is on another one.
  QTV_Mesh* other = Strip(false);
  QTV_AffectedList::Begin(other);
  QTV_StrokeStencil::CollectAffected(record, test, true);
  EXPECT_EQ(QTV_AffectedList::GetMesh(), mesh);
  EXPECT_EQ(Entries(QTV_AffectedList::Polygons()), (std::map<int32_t, float>{{0, 0.5f}, {1, 0.5f}}));
  EXPECT_TRUE(mesh->IsPolygonMarked(eCFlag_Channel_User06, 1));
  EXPECT_FALSE(mesh->IsPolygonMarked(eCFlag_Channel_User06, 2));
  QTV_AffectedList::Release();
  delete other;
  delete mesh;
}

// Accepts every vertex with one weight.
class EveryVertex : public QTV_StencilVertexTest {
 public:
  explicit EveryVertex(float weight) : weight_(weight) {}
  bool Accept(int32_t, float& weight) override {
    weight = weight_;
    return true;
  }

 private:
  float weight_;
};

// One record walks again and again: each walk sees only its own visits, also
// when the visited marks' pass counter wraps between two walks. The second
// walk stops at the polygon turned away, so the vertices only the first walk
// reached must not lend it their weight.
TEST(StrokeStencil, CollectAffectedOnOneRecordSeesOnlyItsOwnWalk) {
  for (bool wrap : {false, true}) {
    QTV_Mesh* mesh = Strip(false);
    QTV_StrokeStencil record;
    record.direction[2] = 1.0f;
    SetStencilPick(record, mesh, 0, nullptr);
    if (wrap) {
      // The first walk takes the last pass numbers before the wrap (a walk
      // takes two of the vertex marks' numbers, one of the polygon marks').
      record.visitedVertices.BeginPass(mesh->GetVertexCount());
      record.visitedPolygons.BeginPass(mesh->GetPolygonCount());
      record.visitedVertices.SetGeneration(0xFFFFFFFBu);
      record.visitedPolygons.SetGeneration(0xFFFFFFFDu);
    }
    EveryVertex heavy(0.9f);
    QTV_AffectedList::Begin(mesh);
    QTV_StrokeStencil::CollectAffected(record, heavy, true);
    EXPECT_EQ(QTV_AffectedList::Vertices().Count(), 8) << wrap;
    EXPECT_EQ(Entries(QTV_AffectedList::Polygons()),
              (std::map<int32_t, float>{{0, 0.9f}, {1, 0.9f}, {2, 0.9f}}))
        << wrap;

    mesh->GetPolygonNormals()[2][2] = -1.0f;
    EveryVertex light(0.5f);
    QTV_AffectedList::Begin(mesh);
    QTV_StrokeStencil::CollectAffected(record, light, true);
    if (wrap) {
      EXPECT_LE(record.visitedVertices.GetGeneration(), 2u);
    }
    std::set<int32_t> reached;
    for (const auto& [vertex, weight] : Entries(QTV_AffectedList::Vertices())) reached.insert(vertex);
    EXPECT_EQ(reached, (std::set<int32_t>{0, 1, 2, 4, 5, 6})) << wrap;
    EXPECT_EQ(Entries(QTV_AffectedList::Polygons()),
              (std::map<int32_t, float>{{0, 0.5f}, {1, 0.5f}, {2, 0.5f}}))
        << wrap;
    QTV_AffectedList::Release();
    delete mesh;
  }
}

// The walk as plainly as it can be written: an integer stack, every polygon
// of every corner pushed when a polygon spreads, every mark in its own set.
// Polygon mode appends the polygons around the entries as the walk does.
void PlainWalk(QTV_StrokeStencil& record, QTV_StencilVertexTest& test, bool polygonMode) {
  QTV_Mesh* mesh = record.mesh;
  const int32_t vertexCount = mesh->GetVertexCount(), polygonCount = mesh->GetPolygonCount();
  if (record.pickedPolygon < 0 || record.pickedPolygon >= polygonCount) return;
  AL::Begin(mesh);
  std::vector<bool> polygonSeen(polygonCount, false), vertexSeen(vertexCount, false);
  std::vector<float> weights(vertexCount, 0.0f);
  std::vector<AL::AffectedPoint> found;
  std::vector<int32_t> stack;
  auto push = [&](int32_t p) {
    if (p < 0 || p >= polygonCount || polygonSeen[p]) return;
    polygonSeen[p] = true;
    stack.push_back(p);
  };
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  push(record.pickedPolygon);
  while (!stack.empty()) {
    const int32_t p = stack.back();
    stack.pop_back();
    if (flags.GetPolygonFlags(p) & ePolygonFlag_Hidden) continue;
    const float* n = mesh->GetPolygonNormals()[p];
    if (record.backFaceTest &&
        record.direction[0] * n[0] + record.direction[1] * n[1] + record.direction[2] * n[2] < 0.0f)
      continue;
    int accepted = 0;
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertexCount || vertexSeen[v]) continue;
      vertexSeen[v] = true;
      float w = 0.0f;
      if (!test.Accept(v, w)) continue;
      ++accepted;
      if (w > 1.1920929e-7f && !(flags.GetVertexFlags(v) & (eVertexFlag_Hidden | eVertexFlag_Locked))) {
        found.push_back({v, w});
        weights[v] = w;
      }
    }
    if (accepted == 0) continue;
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertexCount) continue;
      const int32_t* row = mesh->GetVertexPolygons().GetRow(v);
      for (int32_t k = 1; k <= row[0]; ++k) push(row[k]);
    }
  }
  for (const AL::AffectedPoint& e : found) AL::AddVertex(e.index, e.weight);
  if (!polygonMode) return;
  std::vector<bool> added(polygonCount, false);
  for (const AL::AffectedPoint& e : found) {
    const int32_t* row = mesh->GetVertexPolygons().GetRow(e.index);
    for (int32_t k = 1; k <= row[0]; ++k) {
      const int32_t p = row[k];
      if (added[p]) continue;
      added[p] = true;
      float largest = 0.0f;
      for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
        const int32_t v = mesh->GetPolygonCornerVertex(p, c);
        if (vertexSeen[v] && weights[v] > largest) largest = weights[v];
      }
      AL::AddPolygon(p, largest);
    }
  }
}

// Accepts the vertices within a disc around the centre (by position), with
// a weight falling to 0 at its rim, and none in a band.
class Disc : public QTV_StencilVertexTest {
 public:
  Disc(QTV_Mesh* mesh, float radius) : mesh_(mesh), radius_(radius) {}
  bool Accept(int32_t vertex, float& weight) override {
    const float* p = mesh_->GetDisplayedPositions()[vertex];
    const float d = std::sqrt(p[0] * p[0] + p[1] * p[1]) / radius_;
    if (d > 1.0f || (p[0] > 0.2f && p[0] < 0.25f)) return false;
    weight = d > 0.9f ? 0.0f : 1.0f - d;
    return true;
  }

 private:
  QTV_Mesh* mesh_;
  float radius_;
};

std::vector<AL::AffectedPoint> Copy(const AL::PointArray& list) {
  return std::vector<AL::AffectedPoint>(list.Data(), list.Data() + list.Count());
}
bool SameEntries(const std::vector<AL::AffectedPoint>& a, const std::vector<AL::AffectedPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].index != b[i].index || a[i].weight != b[i].weight) return false;
  return true;
}

// The walk gives the plain walk's entries in the plain walk's order, on a
// surface with polygons turned away, hidden polygons and vertices and a band
// of refused vertices, in both modes and for several walks on one record.
TEST(StrokeStencil, CollectAffectedFollowsThePlainDepthFirstWalk) {
  QTV_Mesh* mesh = QTV_NewWavedGrid(60, [](float x, float y) { return 40.0f * std::sin(9.0f * x) * std::cos(7.0f * y); });
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  for (int32_t p = 0; p < mesh->GetPolygonCount(); p += 37) flags.SetPolygonFlag(p, ePolygonFlag_Hidden);
  for (int32_t v = 0; v < mesh->GetVertexCount(); v += 53) flags.SetVertexFlag(v, eVertexFlag_Hidden);
  QTV_StrokeStencil record;
  record.direction[2] = 1.0f;
  int facingPicks = 0;
  for (const int32_t picked : {30 * 60 + 30, 25 * 60 + 28, 31 * 60 + 29, 30 * 60 + 30}) {
    const float* n = mesh->GetPolygonNormals()[picked];
    facingPicks += n[2] >= 0.0f;
    SetStencilPick(record, mesh, picked, nullptr);
    for (const bool polygonMode : {false, true}) {
      for (const float radius : {0.3f, 0.8f}) {
        Disc test(mesh, radius);
        PlainWalk(record, test, polygonMode);
        const std::vector<AL::AffectedPoint> vertices = Copy(AL::Vertices()), polygons = Copy(AL::Polygons());
        AL::Begin(mesh);
        QTV_StrokeStencil::CollectAffected(record, test, polygonMode);
        EXPECT_TRUE(SameEntries(Copy(AL::Vertices()), vertices)) << picked << " " << polygonMode << " " << radius;
        EXPECT_TRUE(SameEntries(Copy(AL::Polygons()), polygons)) << picked << " " << polygonMode << " " << radius;
        if (radius > 0.5f && n[2] >= 0.0f) {
          EXPECT_GT(vertices.size(), 100u) << picked;
        }
      }
    }
  }
  EXPECT_GT(facingPicks, 0);
  AL::Release();
  delete mesh;
}

// The walk reads a copy of the corners made on a stroke's first walk: after
// the mesh's polygons change, a new stroke (or a changed polygon count within
// one) walks the new polygons, triangles and larger polygons included.
TEST(StrokeStencil, CollectAffectedFollowsChangedPolygons) {
  // Enough polygons for the copy to be made on the workers.
  constexpr int32_t kSide = 130;
  QTV_Mesh* mesh = QTV_NewWavedGrid(kSide, [](float, float) { return 0.0f; });
  QTV_StrokeStencil record;
  const int32_t picked = kSide / 2 * kSide + kSide / 2;
  record.direction[2] = mesh->GetPolygonNormals()[picked][2];  // the flat grid faces the stroke
  // A polygon's corners given anew (a count change rebuilds them).
  auto setCorners = [](QTV_Mesh& m, int32_t p, std::vector<int32_t> corners) {
    m.SetPolygonCornerCount(p, static_cast<int32_t>(corners.size()));
    for (size_t c = 0; c < corners.size(); ++c) m.SetPolygonCornerVertex(p, static_cast<int32_t>(c), corners[c]);
  };
  auto corner = [](const QTV_Mesh& m, int32_t p, int32_t c) { return m.GetPolygonCornerVertex(p, c); };
  struct Change {
    const char* name;
    bool newStroke;
    std::function<void(QTV_Mesh&)> apply;
  };
  const Change changes[] = {
      {"as built", true, [](QTV_Mesh&) {}},
      {"triangles", true,
       [&](QTV_Mesh& m) {
         for (int32_t p = 0; p < m.GetPolygonCount(); p += 3)
           setCorners(m, p, {corner(m, p, 0), corner(m, p, 1), corner(m, p, 2)});
       }},
      {"corners turned", true,
       [&](QTV_Mesh& m) {
         for (int32_t p = 1; p < m.GetPolygonCount(); p += 5)
           if (m.GetPolygonCornerCount(p) == 4)
             setCorners(m, p, {corner(m, p, 1), corner(m, p, 2), corner(m, p, 3), corner(m, p, 0)});
       }},
      {"a pentagon", true,
       [&](QTV_Mesh& m) {
         const int32_t p = picked + 1;
         setCorners(m, p, {corner(m, p, 0), corner(m, p, 1), corner(m, p + 1, 1), corner(m, p, 2), corner(m, p, 3)});
       }},
      {"a vertex of many polygons", true,
       [&](QTV_Mesh& m) {
         const int32_t shared = corner(m, picked, 0);
         for (int32_t p = picked + 2; p < picked + 12; ++p)
           setCorners(m, p, {shared, corner(m, p, 1), corner(m, p, 2), corner(m, p, 3)});
       }},
      {"fewer polygons within the stroke", false,
       [](QTV_Mesh& m) { m.SetPolygonCount(m.GetPolygonCount() - kSide * 20); }},
  };
  SetStencilPick(record, mesh, picked, nullptr);
  for (const Change& change : changes) {
    change.apply(*mesh);
    mesh->AfterRawBuild();
    mesh->CalculateNormals(false);
    if (change.newStroke) SetStencilPick(record, nullptr, -1, nullptr);
    SetStencilPick(record, mesh, picked, nullptr);
    for (const bool polygonMode : {false, true}) {
      Disc test(mesh, 0.8f);
      PlainWalk(record, test, polygonMode);
      const std::vector<AL::AffectedPoint> vertices = Copy(AL::Vertices()), polygons = Copy(AL::Polygons());
      EXPECT_GT(vertices.size(), 100u) << change.name;
      for (int walk = 0; walk < 2; ++walk) {
        AL::Begin(mesh);
        QTV_StrokeStencil::CollectAffected(record, test, polygonMode);
        EXPECT_TRUE(SameEntries(Copy(AL::Vertices()), vertices)) << change.name << " " << polygonMode;
        EXPECT_TRUE(SameEntries(Copy(AL::Polygons()), polygons)) << change.name << " " << polygonMode;
      }
    }
  }
  AL::Release();
  delete mesh;
}

// The brush weigher on its own and inside the walk: each vertex's weight is
// the stencil lookup under it (times the depth falloff when asked), hidden,
// locked and mirrored vertices refused; the walk through it gives what the
// walk through the vertex-test interface gives, to the bit and in order.
TEST(StrokeStencil, BrushWeigherFollowsTheStencilLookups) {
  QTV_Mesh* mesh = QTV_NewWavedGrid(60, [](float x, float y) { return 10.0f * std::sin(9.0f * x) * std::cos(7.0f * y); });
  const int32_t vertexCount = mesh->GetVertexCount();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  for (int32_t v = 0; v < vertexCount; v += 53) flags.SetVertexFlag(v, eVertexFlag_Hidden);
  for (int32_t v = 7; v < vertexCount; v += 41) flags.SetVertexFlag(v, eVertexFlag_Locked);
  QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  partners.SetSymmetryMode(true, false);
  for (int32_t v = 0; v < vertexCount; ++v) partners.SetPartnerVertex(v, v % 3 == 0 ? vertexCount - 1 - v : v);
  BrushFixture f;
  for (int i = 0; i < 16; ++i) f.shape[i] = static_cast<uint8_t>(16 * i + 3);
  f.Setup(0.5f);
  f.record.direction[2] = 1.0f;
  SetStencilPick(f.record, mesh, 30 * 60 + 30, nullptr);
  f.record.pickedPoint[2] = 0.05f;

  // A weigher behind the vertex-test interface: the walk's plain form.
  struct Virtual : QTV_StencilVertexTest {
    explicit Virtual(const QTV_StencilBrushWeigher& weigher) : weigher(weigher) {}
    bool Accept(int32_t vertex, float& weight) override { return weigher.Accept(vertex, weight); }
    const QTV_StencilBrushWeigher& weigher;
  };
  int accepted = 0, refused = 0;
  for (const bool symmetry : {false, true}) {
    for (const bool depth : {false, true}) {
      const QTV_StencilBrushWeigher weigher(f.record, *mesh, symmetry, depth);
      for (int32_t v = -1; v <= vertexCount; ++v) {
        bool expected = v >= 0 && v < vertexCount && !(symmetry && partners.GetPartnerVertex(v) != v) &&
                        !(flags.GetVertexFlags(v) & (eVertexFlag_Hidden | eVertexFlag_Locked));
        float expectedWeight = 0.0f;
        if (expected) {
          const float* p = mesh->GetDisplayedPositions()[v];
          const auto [inside, w] = StencilWeightAt(f.record, p[0], p[1]);
          expected = inside;
          expectedWeight = (depth ? StencilDepthFalloff(f.record, p) : 1.0f) * w;
        }
        float weight = -1.0f;
        ASSERT_EQ(weigher.Accept(v, weight), expected) << v;
        if (expected) {
          EXPECT_EQ(weight, expectedWeight) << v;
          ++accepted;
        } else {
          ++refused;
        }
      }
      for (const bool polygonMode : {false, true}) {
        Virtual plain(weigher);
        AL::Begin(mesh);
        QTV_StrokeStencil::CollectAffected(f.record, plain, polygonMode);
        const std::vector<AL::AffectedPoint> vertices = Copy(AL::Vertices()), polygons = Copy(AL::Polygons());
        EXPECT_GT(vertices.size(), 100u);
        AL::Begin(mesh);
        QTV_StrokeStencil::CollectAffected(f.record, weigher, polygonMode);
        EXPECT_TRUE(SameEntries(Copy(AL::Vertices()), vertices)) << symmetry << depth << polygonMode;
        EXPECT_TRUE(SameEntries(Copy(AL::Polygons()), polygons)) << symmetry << depth << polygonMode;
      }
    }
  }
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 1000);
  AL::Release();
  delete mesh;
}

TEST(StrokeStencil, RotationAboutAPointAndItsSteps) {
  float m[16];
  const float axis[3] = {0, 0, 1}, point[3] = {1, 0, 0};
  QTV_MakeRotationAboutPoint(m, 90.0f, axis, point);
  const float p[4] = {2, 0, 0, 1}, fixed[4] = {1, 0, 0, 1}, target[4] = {1, 1, 0, 1};
  for (int c = 0; c < 4; ++c) {
    const float moved = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
    const float same = fixed[0] * m[c] + fixed[1] * m[4 + c] + fixed[2] * m[8 + c] + fixed[3] * m[12 + c];
    EXPECT_NEAR(moved, target[c], 1e-6f) << c;
    EXPECT_NEAR(same, fixed[c], 1e-6f) << c;
  }

  static float table[100][16];
  BuildRotationMatrixSteps(table, 90.0f, point, axis);
  float expected[16];
  QTV_MakeRotationAboutPoint(expected, 45.0f, axis, point);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(table[49][i], expected[i], 1e-6f);

  // Entries numbered by their index: the mix shows which two were used.
  for (int i = 0; i < 100; ++i)
    for (int k = 0; k < 16; ++k) table[i][k] = static_cast<float>(i);
  const struct {
    float f, value;
  } cases[] = {{0.456f, 44.6f}, {0.0f, 0.0f}, {0.005f, 0.0f}, {0.995f, 98.5f}, {1.5f, 99.0f}, {-0.3f, 0.0f}};
  for (const auto& c : cases) {
    float out[16];
    InterpolateRotationMatrixSteps(table, out, c.f);
    EXPECT_NEAR(out[0], c.value, 1e-3f) << c.f;
  }
}

}  // namespace
