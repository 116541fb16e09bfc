#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qtv_cruncher_threads.h"
#include "qtv_error_text.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "managers/QTV_ViewportHoverManagerInterface.h"
#include "objects/QTV_Object.h"
#include "stencil/QTV_StrokeStencil.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "platform/QTV_OS.h"
#include "qtv_stroke_scene.h"
#include "qtv_test_managers.h"
#include "strokes/QTV_AffectedList.h"
#include "strokes/QTV_Brush_V4.h"
#include "spatial/QTV_OctreeQueries.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

namespace AL = QTV_AffectedList;

constexpr int kSide = 21;  // vertices per grid row: -1 .. 1 in steps of 0.1

// A grid of kSide × kSide vertices over -1..1 at height z, facing +z.
QTV_Mesh* Grid(float z = 0.0f) {
  MeshData data = QuadGrid(kSide);
  for (auto& p : data.positions) {
    p[0] = p[0] * 0.1f - 1.0f;
    p[1] = p[1] * 0.1f - 1.0f;
    p[2] = z;
  }
  auto* mesh = new QTV_Mesh();
  BuildMesh(mesh, data);
  mesh->CalculateNormals(false);
  return mesh;
}
int VertexAt(int column, int row) { return row * kSide + column; }

// Factors by vertex (1 for the rest), recording what the stroke switched.
// The known-factor cells, when a test fills them, say the factors of some
// vertices as GetVertexFactor answers them.
struct Weights : QTV_VertexWeightManagerInterface {
  float GetVertexFactor(QTV_Mesh*, int32_t vertex) override {
    ++asked;
    auto it = factors.find(vertex);
    return it == factors.end() ? defaultFactor : it->second;
  }
  QTV_KnownVertexFactors GetKnownFactors(QTV_Mesh*) override {
    return {cells.data(), static_cast<int32_t>(cells.size()), kStamp};
  }
  // Makes the factor of every vertex v < count with v % every == 0 known.
  void Know(int32_t count, int32_t every) {
    cells.assign(static_cast<size_t>(count), QTV_KnownVertexFactors::Cell(kStamp + 1, 1.0f));  // another pass's
    for (int32_t v = 0; v < count; v += every)
      cells[static_cast<size_t>(v)] = QTV_KnownVertexFactors::Cell(kStamp, GetVertexFactor(nullptr, v));
  }
  static constexpr uint32_t kStamp = 7;
  std::vector<uint64_t> cells;
  int64_t asked = 0;  // GetVertexFactor calls
  void SetUseWeightMap(bool on) override { weightMap = on; }
  void SetUseFacingFade(bool on) override { facingFade = on; }
  std::map<int32_t, float> factors;
  float defaultFactor = 1.0f;
  bool weightMap = false, facingFade = false;
};

struct Symmetry : QTV_SymmetryManagerInterface {
  bool IsSymmetryActiveFor(QTV_Mesh* mesh) override { return mesh == symmetric; }
  QTV_Mesh* symmetric = nullptr;
};

bool g_shiftDown = false;
bool ShiftKey(QTV_Key key) { return key == QTV_Key::Shift && g_shiftDown; }

// One DeformMesh call: the mesh and the list as the tool got it.
struct Visit {
  QTV_Mesh* mesh;
  std::vector<AL::AffectedPoint> entries;
  std::vector<bool> marks;  // each vertex's list mark, when the test asks for them
};

// A brush on an identity view of 100 × 100 pixels looking along +z, over the
// test's meshes, that picks from a script and records its per-mesh calls.
class TestBrush : public QTV_Brush_V4 {
 public:
  bool GetStrokeView(QTV_Viewport*, QTV_StencilViewportView& view) override { return QTV_IdentityStrokeView(view, 100); }
  void CollectStrokeMeshes(std::vector<QTV_Mesh*>& out) override { out = meshes; }
  bool PickSurface(QTV_Viewport*, float, float, QTV_Mesh*& mesh, int32_t& polygon, float point[3]) override {
    ++pickCount;
    if (picks.empty()) return false;
    mesh = picks.front();
    if (picks.size() > 1) picks.erase(picks.begin());
    polygon = VertexAt(9, 9) - 9;  // the quad whose corner (10, 10) is the grid's centre
    point[0] = point[1] = 0.0f;
    point[2] = 0.0f;
    return true;
  }
  bool IsExtraSoftOn() override { return extraSoft; }
  bool KeepsStrokeWithShift() override { return keepWithShift; }
  bool UsesVertexFactorInSmartMode() override { return vertexFactorInSmart; }
  void DeformMesh(QTV_Mesh* mesh) override {
    visits.push_back({mesh,
                      std::vector<AL::AffectedPoint>(AL::Vertices().Data(),
                                                     AL::Vertices().Data() + AL::Vertices().Count()),
                      {}});
    if (recordMarks)
      for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
        visits.back().marks.push_back(mesh->IsVertexMarked(eCFlag_Channel_User06, v));
    // A tool appends mirror partners after the gathered entries.
    if (appendPartner && AL::Vertices().Count() < AL::Vertices().Capacity()) AL::AddVertex(0, 1.0f);
  }
  void FinishMesh(QTV_Mesh* mesh) override { finished.push_back(mesh); }
  // Entries of the tool's own, in the list before the gathering.
  void PrepareMeshForGathering(QTV_Mesh*) override {
    for (const int32_t v : ownEntries) AL::AddVertex(v, 2.0f);
  }
  QTV_StrokeStencil& StrokeRecord() { return *Record(); }
  std::vector<int32_t> ownEntries;

  std::vector<QTV_Mesh*> meshes;
  std::vector<QTV_Mesh*> picks;  // the last one repeats
  std::vector<Visit> visits;
  std::vector<QTV_Mesh*> finished;
  int pickCount = 0;
  bool extraSoft = false, keepWithShift = false, vertexFactorInSmart = false, appendPartner = false;
  bool recordMarks = false;
};

class BrushV4Test : public testing::Test {
 protected:
  void SetUp() override {
    g_shiftDown = false;
    previousKeys_ = QTV_OS::GetKeyStateHandler();
    QTV_OS::SetKeyStateHandler(&ShiftKey);
  }
  void TearDown() override {
    QTV_OS::SetKeyStateHandler(previousKeys_);
    AL::Release();
    for (QTV_Mesh* mesh : owned_) delete mesh;
  }
  QTV_Mesh* Own(QTV_Mesh* mesh) {
    owned_.push_back(mesh);
    return mesh;
  }
  void UseMethod(int32_t method) { culling_.SetMethod(method); }

  QTV_CullingManager culling_;
  QTV_TestBrushShape shape_{false};
  Weights weights_;
  Symmetry symmetry_;
  StandaloneManager cullingSlot_{QTV_Managers::eCulling, &culling_};
  StandaloneManager shapeSlot_{QTV_Managers::eBrushShape, &shape_};
  StandaloneManager weightSlot_{QTV_Managers::eVertexWeight, &weights_};
  StandaloneManager symmetrySlot_{QTV_Managers::eSymmetry, &symmetry_};
  TestBrush brush_;
  QTV_OS::KeyStateHandler previousKeys_ = nullptr;
  std::vector<QTV_Mesh*> owned_;
};

TEST_F(BrushV4Test, FlagsAndEffectiveMethods) {
  EXPECT_TRUE(brush_.HasFlag(QTV_Tool::kFadeByAngle));
  EXPECT_TRUE(brush_.HasFlag(QTV_Tool::kScreenMirroring));
  EXPECT_TRUE(brush_.HasFlag(QTV_Tool::kSymmetry));
  EXPECT_TRUE(brush_.UsesSelectionMask());
  EXPECT_FALSE(brush_.IsSnapToClosestVertexOn());
  EXPECT_STREQ(brush_.GetCursorName().c_str(), "BLANK");
  // Chosen 0..4 stay; Per Pixel acts as Per Vertex.
  const int32_t expected[] = {0, 1, 2, 3, 4, 3};
  for (int32_t chosen = 0; chosen <= 5; ++chosen) {
    UseMethod(chosen);
    EXPECT_EQ(brush_.GetHiddenSurfaceRemovalMethod(), expected[chosen]) << chosen;
  }
  UseMethod(QTV_CULL_PER_POLYGON);
  EXPECT_TRUE(brush_.NeedsFinishedCulling());
  UseMethod(QTV_CULL_SMART);
  EXPECT_FALSE(brush_.NeedsFinishedCulling());
}

TEST_F(BrushV4Test, BoxBranchAppliesTheFactorAfterTheThreshold) {
  UseMethod(QTV_CULL_NONE);
  QTV_Mesh* mesh = Own(Grid());
  brush_.meshes = {mesh};
  weights_.factors[VertexAt(10, 10)] = 0.0f;
  weights_.factors[VertexAt(11, 10)] = 0.5f;
  ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  ASSERT_EQ(brush_.visits.size(), 1u);
  // The brush box reaches one grid step around the centre: 3 × 3 vertices.
  std::map<int32_t, float> got;
  for (const auto& e : brush_.visits[0].entries) got[e.index] = e.weight;
  EXPECT_EQ(got.size(), 9u);
  ASSERT_TRUE(got.count(VertexAt(10, 10)));
  EXPECT_EQ(got[VertexAt(10, 10)], 0.0f);  // factor 0: in the list with weight 0
  EXPECT_FLOAT_EQ(got[VertexAt(11, 10)], 0.5f);
  EXPECT_FLOAT_EQ(got[VertexAt(9, 9)], 1.0f);
  EXPECT_TRUE(mesh->GetCustomPropertyBool(kBrushV4TouchedProperty));

  // The release finishes every touched mesh.
  QTV_Mesh* untouched = Own(Grid());
  brush_.meshes = {mesh, untouched};
  untouched->SetCustomPropertyBool(kBrushV4TouchedProperty, false);
  ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 1, 0.0f, 0.0f));
  EXPECT_EQ(brush_.finished, std::vector<QTV_Mesh*>{mesh});
}

TEST_F(BrushV4Test, WithSymmetryOnlySelfPartnersAreGathered) {
  UseMethod(QTV_CULL_NONE);
  QTV_Mesh* mesh = Own(Grid());
  QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  partners.SetSymmetryMode(true, false);
  for (int row = 0; row < kSide; ++row)
    for (int column = 0; column < kSide; ++column)
      partners.SetPartnerVertex(VertexAt(column, row), VertexAt(kSide - 1 - column, row));
  symmetry_.symmetric = mesh;
  brush_.meshes = {mesh};
  ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  ASSERT_EQ(brush_.visits.size(), 1u);
  std::set<int32_t> got;
  for (const auto& e : brush_.visits[0].entries) got.insert(e.index);
  EXPECT_EQ(got, (std::set<int32_t>{VertexAt(10, 9), VertexAt(10, 10), VertexAt(10, 11)}));
  EXPECT_TRUE(brush_.symmetryActive);
}

TEST_F(BrushV4Test, EveryPressAndMotionRunsOneIteration) {
  UseMethod(QTV_CULL_NONE);
  QTV_Mesh* mesh = Own(Grid());
  brush_.meshes = {mesh};
  // The canvas repeats a mirrored press and motion: each is an iteration of its own.
  ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, 0.3f, 0.2f));
  ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, -0.3f, 0.2f));
  EXPECT_EQ(brush_.visits.size(), 2u);
  ASSERT_TRUE(brush_.OnMotion(nullptr, 0.35f, 0.2f));
  ASSERT_TRUE(brush_.OnMotion(nullptr, -0.35f, 0.2f));
  EXPECT_EQ(brush_.visits.size(), 4u);
  EXPECT_EQ(brush_.previousX, -0.35f);
}

TEST_F(BrushV4Test, SmartStrokeStaysOnItsFirstMesh) {
  UseMethod(QTV_CULL_SMART);
  QTV_Mesh* first = Own(Grid());
  QTV_Mesh* second = Own(Grid(0.0f));
  brush_.meshes = {first, second};
  brush_.picks = {first, second};  // the brush moves onto the second mesh
  ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(brush_.OnMotion(nullptr, 0.05f, 0.0f));
  ASSERT_TRUE(brush_.OnMotion(nullptr, 0.1f, 0.0f));
  ASSERT_EQ(brush_.visits.size(), 3u);
  for (const Visit& visit : brush_.visits) {
    EXPECT_EQ(visit.mesh, first);
    EXPECT_FALSE(visit.entries.empty());
  }
  second->SetCustomPropertyBool(kBrushV4TouchedProperty, true);  // even so, only the clicked mesh finishes
  ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 1, 0.1f, 0.0f));
  EXPECT_EQ(brush_.finished, std::vector<QTV_Mesh*>{first});
}

TEST_F(BrushV4Test, SmartStrokeWithShiftKeepsTheGatheredWeights) {
  UseMethod(QTV_CULL_SMART);
  QTV_Mesh* mesh = Own(Grid());
  brush_.meshes = {mesh};
  brush_.picks = {mesh};
  brush_.keepWithShift = brush_.vertexFactorInSmart = brush_.appendPartner = true;
  brush_.extraSoft = true;
  weights_.defaultFactor = 0.5f;
  ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
  g_shiftDown = true;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(brush_.OnMotion(nullptr, 0.01f * i, 0.0f));
  ASSERT_EQ(brush_.visits.size(), 21u);
  EXPECT_EQ(brush_.pickCount, 1);  // the list of the press is worked on again, not gathered anew
  const std::vector<AL::AffectedPoint>& first = brush_.visits[0].entries;
  ASSERT_FALSE(first.empty());
  for (const auto& e : first) EXPECT_LE(e.weight, 0.5f);
  for (size_t i = 1; i < brush_.visits.size(); ++i) {
    const std::vector<AL::AffectedPoint>& entries = brush_.visits[i].entries;
    ASSERT_EQ(entries.size(), first.size()) << i;
    for (size_t k = 0; k < first.size(); ++k) {
      EXPECT_EQ(entries[k].index, first[k].index);
      EXPECT_FLOAT_EQ(entries[k].weight, first[k].weight) << i;
    }
  }
}

TEST_F(BrushV4Test, PressHandsTheFadeSwitchToTheVertexWeights) {
  UseMethod(QTV_CULL_NONE);
  brush_.meshes = {Own(Grid())};
  QTV_FadeByAngleManager fade;
  StandaloneManager fadeSlot(QTV_Managers::eFadeByAngle, &fade);
  for (bool on : {true, false}) {
    fade.SetEnabled(on);
    weights_.weightMap = true;
    ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, 0.0f, 0.0f));
    EXPECT_EQ(weights_.facingFade, on);
    EXPECT_FALSE(weights_.weightMap);  // no selection anywhere
    ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 1, 0.0f, 0.0f));
  }
}

// After the per-mesh work exactly the octree nodes that hold a shown polygon
// of an affected vertex, and their ancestors, are marked and lose their
// current display list; every other node keeps its list and loses its mark.
TEST_F(BrushV4Test, AfterDeformMeshStalesTheNodesOfTheAffectedPolygons) {
  QTV_Mesh* mesh = Own(Grid());
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  using Node = QTV_OctreeMeshContainer::Node;
  std::vector<Node*> nodes;
  auto collect = [&](auto&& self, Node* node) -> void {
    if (!node) return;
    nodes.push_back(node);
    for (Node* child : node->children) self(self, child);
  };
  collect(collect, octree.GetRootNode());
  ASSERT_GT(octree.GetLeaves().size(), 2u);
  const int32_t hidden = VertexAt(2, 3) - 3;  // a polygon of column 2, row 3
  mesh->GetFlagsContainer().SetPolygonFlag(hidden, ePolygonFlag_Hidden);

  for (const std::vector<int32_t>& columns : std::vector<std::vector<int32_t>>{{}, {0, 1, 2, 3, 4, 5}, {20}}) {
    for (Node* node : nodes) {
      node->mark = true;
      node->flags |= Node::kListCurrent;
    }
    AL::Begin(mesh);
    for (int32_t column : columns)
      for (int32_t row = 0; row < kSide; ++row) AL::AddVertex(VertexAt(column, row), 1.0f);
    std::set<Node*> expected;
    const QTV_BucketTable& rows = mesh->GetVertexPolygons();
    for (int32_t i = 0; i < AL::Vertices().Count(); ++i) {
      const int32_t* row = rows.GetRow(AL::Vertices()[i].index);
      for (int32_t k = 1; k <= row[0]; ++k)
        if (row[k] != hidden)
          for (Node* node = octree.GetPolygonLeaf(row[k]); node; node = node->parent) expected.insert(node);
    }
    EXPECT_EQ(expected.empty(), columns.empty());
    brush_.AfterDeformMesh(mesh);
    for (Node* node : nodes) {
      const bool affected = expected.count(node) != 0;
      EXPECT_EQ(node->mark, affected) << columns.size();
      EXPECT_EQ((node->flags & Node::kListCurrent) == 0, affected) << columns.size();
    }
  }
}

// The vertices a plain octree query yields, in its order, for the box of a
// brush of the given size at (0.1, -0.05) through the identity view of the
// box-branch tests.
std::vector<int32_t> PlainBoxQuery(QTV_Mesh* mesh, float size) {
  const float boxMin[3] = {0.1f - size, -0.05f - size, 0.0f}, boxMax[3] = {0.1f + size, -0.05f + size, 0.0f};
  QTV_StencilViewportView view;
  QTV_IdentityStrokeView(view, 100);
  QTV_OctreeQuery query;
  query.Begin(mesh, &view);
  query.ExtendBounds(true, false, boxMin, boxMax);
  std::vector<int32_t> vertices;
  int32_t v = -1;
  for (bool more = query.GetFirst(v); more; more = query.GetNext(v)) vertices.push_back(v);
  return vertices;
}

// The box branch weighs the vertices on the workers and gives the entries in
// the order the octree query yields them, as a plain loop over the query
// does, with and without the facing test, with and without symmetry (a
// vertex whose partner is another is left to it), for a box of one run of
// items and of many, on one thread and on many.
TEST_F(BrushV4Test, BoxBranchGathersInQueryOrderOnAnyThreadCount) {
  QTV_Mesh* mesh = Own(QTV_NewWavedGrid(90, [](float x, float y) { return 30.0f * std::sin(8.0f * x) * std::cos(5.0f * y); }));
  for (int32_t v = 0; v < mesh->GetVertexCount(); v += 41) mesh->GetFlagsContainer().SetVertexFlag(v, eVertexFlag_Hidden);
  QTV_TestBrushShape round(true, 32);
  StandaloneManager roundSlot(QTV_Managers::eBrushShape, &round);
  for (int32_t v = 0; v < mesh->GetVertexCount(); v += 7) weights_.factors[v] = 0.25f;
  brush_.meshes = {mesh};
  struct Case {
    int32_t method;
    bool symmetric;
    float size;  // 0.9: the box holds many of the runs the slots take
  };
  // The symmetric cases come last: the mesh keeps its partners. The small
  // boxes hold less than one block of the weighing's items (0.02) or a few
  // (0.06, 0.1), so that the blocks read ahead end at every place.
  for (const Case c : {Case{QTV_CULL_NONE, false, 0.3f}, Case{QTV_CULL_BACKFACE, false, 0.3f},
                       Case{QTV_CULL_NONE, false, 0.9f}, Case{QTV_CULL_NONE, false, 0.06f},
                       Case{QTV_CULL_NONE, true, 0.3f}, Case{QTV_CULL_BACKFACE, true, 0.9f},
                       Case{QTV_CULL_NONE, true, 0.02f}, Case{QTV_CULL_NONE, true, 0.06f},
                       Case{QTV_CULL_BACKFACE, true, 0.1f}, Case{QTV_CULL_NONE, true, 0.6f}}) {
    brush_.SetSize(c.size / brush_.GetOverlayScale());
    const int32_t method = c.method;
    QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
    if (c.symmetric) {
      // Vertices left to their next neighbour in irregular runs, the rest
      // their own partners.
      partners.SetSymmetryMode(true, false);
      for (int32_t v = 0; v + 1 < mesh->GetVertexCount(); v += 2)
        if ((v / 2) % 5 != 0 && (v / 2) % 7 != 3) partners.SetPartnerVertex(v, v + 1);
      symmetry_.symmetric = mesh;
    }
    UseMethod(method);
    for (const int threads : {1, 4, 8}) {
      QTV_TestSetCruncherThreads(threads);
      brush_.visits.clear();
      ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, 0.1f, -0.05f));
      ASSERT_EQ(brush_.visits.size(), 1u);
      const std::vector<AL::AffectedPoint>& got = brush_.visits[0].entries;

      // The plain loop, with the record as the iteration left it.
      QTV_StrokeStencil& record = brush_.StrokeRecord();
      std::vector<AL::AffectedPoint> expected;
      for (const int32_t v : PlainBoxQuery(mesh, record.size)) {
        if (c.symmetric && partners.GetPartnerVertex(v) != v) continue;
        if (method == QTV_CULL_BACKFACE) {
          bool facing = false;
          const int32_t* row = mesh->GetVertexPolygons().GetRow(v);
          for (int32_t i = 1; i <= row[0]; ++i) facing = facing || mesh->GetPolygonNormals()[row[i]][2] > 0.0f;
          if (!facing) continue;
        }
        float w = 0.0f;
        if (!brush_.ComputeStencilWeight(record, mesh, v, w) || !(w > 1.1920929e-7f)) continue;
        expected.push_back({v, w * weights_.GetVertexFactor(mesh, v)});
      }
      EXPECT_GT(expected.size(), c.size < 0.2f ? 0u : c.symmetric ? 300u : 500u) << method;
      EXPECT_EQ(brush_.symmetryActive, c.symmetric);
      ASSERT_EQ(got.size(), expected.size()) << method << " " << threads;
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].index, expected[i].index) << method << " " << threads << " " << i;
        ASSERT_EQ(got[i].weight, expected[i].weight) << method << " " << threads << " " << i;
      }
      ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 1, 0.1f, -0.05f));
    }
  }
  QTV_CruncherSetProcessorCount(0);
}

// The box branch's list and its marks against the plain loop over the
// query, for boxes whose items end at and around the ends of the weighing's
// blocks (64 items) and runs (1024), one block to many runs, with the
// mirror off, on with partners and on without a partner table, with and
// without the facing test and hidden polygons, on 1, 4 and 8 threads: the
// same entries in the same order with the same weights, and exactly the
// entries' vertices marked when the tool gets the list.
TEST_F(BrushV4Test, BoxBranchListsAndMarksAsThePlainLoopAtEveryBlockAndRunEnd) {
  QTV_Mesh* mesh = Own(QTV_NewWavedGrid(90, [](float x, float y) { return 30.0f * std::sin(8.0f * x) * std::cos(5.0f * y); }));
  const int32_t vertexCount = mesh->GetVertexCount();
  for (int32_t v = 0; v < vertexCount; v += 53) mesh->GetFlagsContainer().SetVertexFlag(v, eVertexFlag_Hidden);
  QTV_TestBrushShape round(true, 32);
  StandaloneManager roundSlot(QTV_Managers::eBrushShape, &round);
  for (int32_t v = 0; v < vertexCount; v += 5) weights_.factors[v] = 0.5f;
  brush_.meshes = {mesh};
  brush_.recordMarks = true;
  enum Mirror { kOff, kPartners, kNoTable };
  struct Case {
    Mirror mirror;
    int32_t method;
    bool hiddenPolygons;
  };
  // Box sizes whose query gives item counts on both sides of a block's end
  // and of a run's (checked below).
  const float sizes[] = {0.005f, 0.02f, 0.03f, 0.045f, 0.06f, 0.08f, 0.1f, 0.13f, 0.16f,
                         0.18f, 0.2f, 0.22f, 0.25f, 0.3f, 0.36f, 0.45f, 0.6f};
  std::set<int32_t> itemCounts;
  QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  for (const Case c : {Case{kOff, QTV_CULL_NONE, false}, Case{kOff, QTV_CULL_BACKFACE, true},
                       Case{kNoTable, QTV_CULL_NONE, false}, Case{kNoTable, QTV_CULL_BACKFACE, true},
                       Case{kPartners, QTV_CULL_NONE, false}, Case{kPartners, QTV_CULL_BACKFACE, false},
                       Case{kPartners, QTV_CULL_BACKFACE, true}}) {
    const int32_t polygonCount = mesh->GetPolygonCount();
    for (int32_t p = 0; p < polygonCount; ++p)
      if (p % 3 == 0) {
        if (c.hiddenPolygons)
          mesh->GetFlagsContainer().SetPolygonFlag(p, ePolygonFlag_Hidden);
        else
          mesh->GetFlagsContainer().ClearPolygonFlag(p, ePolygonFlag_Hidden);
      }
    symmetry_.symmetric = c.mirror == kOff ? nullptr : mesh;
    partners.SetSymmetryMode(true, c.mirror != kPartners);
    if (c.mirror == kPartners)
      for (int32_t v = 0; v + 1 < vertexCount; v += 2)
        partners.SetPartnerVertex(v, (v / 2) % 5 != 0 && (v / 2) % 7 != 3 ? v + 1 : v);
    UseMethod(c.method);
    for (const float size : sizes) {
      brush_.SetSize(size / brush_.GetOverlayScale());
      for (const int threads : {1, 4, 8}) {
        QTV_TestSetCruncherThreads(threads);
        brush_.visits.clear();
        ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, 0.1f, -0.05f));
        ASSERT_EQ(brush_.visits.size(), 1u);
        const Visit& visit = brush_.visits[0];

        QTV_StrokeStencil& record = brush_.StrokeRecord();
        const std::vector<int32_t> items = PlainBoxQuery(mesh, record.size);
        itemCounts.insert(static_cast<int32_t>(items.size()));
        std::vector<AL::AffectedPoint> expected;
        std::vector<bool> expectedMarks(static_cast<size_t>(vertexCount), false);
        for (const int32_t v : items) {
          if (c.mirror != kOff && partners.GetPartnerVertex(v) != v) continue;
          if (c.method == QTV_CULL_BACKFACE) {
            bool facing = false;
            const int32_t* row = mesh->GetVertexPolygons().GetRow(v);
            for (int32_t i = 1; i <= row[0]; ++i)
              facing = facing || (!(mesh->GetFlagsContainer().GetPolygonFlags(row[i]) & ePolygonFlag_Hidden) &&
                                  mesh->GetPolygonNormals()[row[i]][2] > 0.0f);
            if (!facing) continue;
          }
          float w = 0.0f;
          if (!brush_.ComputeStencilWeight(record, mesh, v, w) || !(w > 1.1920929e-7f)) continue;
          expected.push_back({v, w * weights_.GetVertexFactor(mesh, v)});
          expectedMarks[static_cast<size_t>(v)] = true;
        }
        const std::string where = std::to_string(c.mirror) + " " + std::to_string(c.method) + " " +
                                  std::to_string(c.hiddenPolygons) + " " + std::to_string(size) + " " +
                                  std::to_string(threads);
        ASSERT_EQ(visit.entries.size(), expected.size()) << where;
        for (size_t i = 0; i < expected.size(); ++i) {
          ASSERT_EQ(visit.entries[i].index, expected[i].index) << where << " " << i;
          ASSERT_EQ(visit.entries[i].weight, expected[i].weight) << where << " " << i;
        }
        ASSERT_EQ(visit.marks, expectedMarks) << where;
        ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 1, 0.1f, -0.05f));
      }
    }
  }
  // The boxes' items reach both sides of the ends of the first blocks and
  // runs.
  auto some = [&](int32_t low, int32_t high) {
    return itemCounts.lower_bound(low) != itemCounts.end() && *itemCounts.lower_bound(low) <= high;
  };
  EXPECT_TRUE(some(1, 63));
  EXPECT_TRUE(some(65, 127));
  EXPECT_TRUE(some(129, 1023));
  EXPECT_TRUE(some(1025, 2047));
  EXPECT_TRUE(some(2049, 100000));
  partners.SetSymmetryMode(true, true);
  QTV_CruncherSetProcessorCount(0);
}

// Entries a tool put in the list before the gathering stay first, and the
// gathered ones follow as the plain loop gives them, whether the room the
// list has past them holds every gathered entry, some runs of them or none;
// a list of more entries than the mesh has vertices (a tool that adds some
// twice) grows in release builds and is refused in debug builds.
TEST_F(BrushV4Test, BoxBranchAppendsAfterTheToolsOwnEntriesWhateverRoomIsLeft) {
  QTV_Mesh* mesh = Own(QTV_NewWavedGrid(90, [](float x, float y) { return 30.0f * std::sin(8.0f * x) * std::cos(5.0f * y); }));
  const int32_t vertexCount = mesh->GetVertexCount();
  QTV_TestBrushShape round(true, 32);
  StandaloneManager roundSlot(QTV_Managers::eBrushShape, &round);
  brush_.meshes = {mesh};
  UseMethod(QTV_CULL_NONE);
  struct Case {
    const char* name;
    int32_t own;  // the first vertices the tool adds (each once)
    float size;
    bool overfull;  // the gathered entries do not fit the room
  };
  for (const Case c : {Case{"none", 0, 0.3f, false}, Case{"a few", 40, 0.3f, false},
                       Case{"a few, many runs", 40, 0.6f, false}, Case{"room for a run", vertexCount - 300, 0.3f, true},
                       Case{"room for some runs", vertexCount - 1000, 0.6f, true},
                       Case{"no room", vertexCount, 0.3f, true}}) {
    brush_.SetSize(c.size / brush_.GetOverlayScale());
    brush_.ownEntries.clear();
    for (int32_t v = 0; v < c.own; ++v) brush_.ownEntries.push_back(v);
    for (const int threads : {1, 4, 8}) {
      QTV_TestSetCruncherThreads(threads);
      brush_.visits.clear();
      const std::string where = std::string(c.name) + " " + std::to_string(threads);
      QTV_StrokeStencil& record = brush_.StrokeRecord();
      std::vector<AL::AffectedPoint> expected;
      for (const int32_t v : brush_.ownEntries) expected.push_back({v, 2.0f});
      bool raised = false;
      const std::string error = RaisedError([&] { brush_.OnMouse(nullptr, 0, 0, 0.1f, -0.05f); });
      raised = !error.empty();
      for (const int32_t v : PlainBoxQuery(mesh, record.size)) {
        float w = 0.0f;
        if (!brush_.ComputeStencilWeight(record, mesh, v, w) || !(w > 1.1920929e-7f)) continue;
        expected.push_back({v, w});
      }
      const bool overfull = static_cast<int32_t>(expected.size()) > vertexCount;
#ifdef NDEBUG
      EXPECT_FALSE(raised) << where << ": " << error;
#else
      EXPECT_EQ(raised, overfull) << where << ": " << error;
      if (raised) {
        brush_.OnMouse(nullptr, 0, 1, 0.1f, -0.05f);
        continue;
      }
#endif
      EXPECT_EQ(overfull, c.overfull) << where;
      ASSERT_EQ(brush_.visits.size(), 1u) << where;
      const std::vector<AL::AffectedPoint>& got = brush_.visits[0].entries;
      ASSERT_EQ(got.size(), expected.size()) << where;
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].index, expected[i].index) << where << " " << i;
        ASSERT_EQ(got[i].weight, expected[i].weight) << where << " " << i;
      }
      ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 1, 0.1f, -0.05f));
    }
  }
  brush_.ownEntries.clear();
  QTV_CruncherSetProcessorCount(0);
}

TEST_F(BrushV4Test, BoxBranchTakesTheKnownFactorsAsTheAskedOnes) {
  QTV_Mesh* mesh = Own(QTV_NewWavedGrid(90, [](float x, float y) { return 30.0f * std::sin(8.0f * x) * std::cos(5.0f * y); }));
  QTV_TestBrushShape round(true, 32);
  StandaloneManager roundSlot(QTV_Managers::eBrushShape, &round);
  // Factors that differ from vertex to vertex, some 0.
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
    weights_.factors[v] = v % 13 == 0 ? 0.0f : 0.2f + 0.7f * static_cast<float>((v * 7) % 11) / 11.0f;
  brush_.meshes = {mesh};
  UseMethod(QTV_CULL_NONE);
  brush_.SetSize(0.9f / brush_.GetOverlayScale());
  struct Case {
    int32_t every;  // the vertices v % every == 0 are known; 0: none
    int32_t cells;  // the vertices the cells cover (-1: all)
  };
  for (const Case c : {Case{0, 0}, Case{1, -1}, Case{3, -1}, Case{2, 1000}, Case{5, -1}}) {
    const int32_t covered = c.cells < 0 ? mesh->GetVertexCount() : c.cells;
    if (c.every > 0)
      weights_.Know(covered, c.every);
    else
      weights_.cells.clear();
    int64_t known = 0;  // of the gathered entries
    for (const int threads : {1, 4, 8}) {
      QTV_TestSetCruncherThreads(threads);
      brush_.visits.clear();
      weights_.asked = 0;
      ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, 0.1f, -0.05f));
      const int64_t asked = weights_.asked;
      ASSERT_EQ(brush_.visits.size(), 1u);
      const std::vector<AL::AffectedPoint>& got = brush_.visits[0].entries;

      // The plain loop: every entry asks for its factor.
      QTV_StrokeStencil& record = brush_.StrokeRecord();
      std::vector<AL::AffectedPoint> expected;
      known = 0;
      for (const int32_t v : PlainBoxQuery(mesh, record.size)) {
        float w = 0.0f;
        if (!brush_.ComputeStencilWeight(record, mesh, v, w) || !(w > 1.1920929e-7f)) continue;
        expected.push_back({v, w * weights_.GetVertexFactor(mesh, v)});
        known += c.every > 0 && v < covered && v % c.every == 0;
      }
      EXPECT_GT(expected.size(), 500u);
      ASSERT_EQ(got.size(), expected.size()) << c.every << " " << threads;
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].index, expected[i].index) << c.every << " " << threads << " " << i;
        ASSERT_EQ(got[i].weight, expected[i].weight) << c.every << " " << threads << " " << i;
      }
      // Only the entries whose factor was not known asked for it.
      EXPECT_EQ(asked, static_cast<int64_t>(expected.size()) - known) << c.every << " " << threads;
      ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 1, 0.1f, -0.05f));
    }
    if (c.every == 1 && c.cells < 0) {
      EXPECT_GT(known, 500) << "every entry known";
    }
  }
  weights_.cells.clear();
  QTV_CruncherSetProcessorCount(0);
}

// The neutral weight manager knows every factor (1); a derived one that
// does not say what it knows, none.
TEST_F(BrushV4Test, NeutralWeightsKnowEveryFactor) {
  struct OnlyAsked : QTV_VertexWeightManagerInterface {
    float GetVertexFactor(QTV_Mesh*, int32_t) override { return 0.5f; }
  };
  QTV_VertexWeightManagerInterface neutral;
  OnlyAsked asked;
  float f = -1.0f;
  for (const int32_t v : {0, 5, 1 << 30, -1}) {
    f = -1.0f;
    EXPECT_TRUE(neutral.GetKnownFactors(nullptr).Find(v, f)) << v;
    EXPECT_EQ(f, 1.0f) << v;
    EXPECT_FALSE(asked.GetKnownFactors(nullptr).Find(v, f)) << v;
  }
  // The box branch over the neutral manager: each entry keeps its weight.
  QTV_Mesh* mesh = Own(QTV_NewWavedGrid(90, [](float x, float y) { return 30.0f * std::sin(8.0f * x) * std::cos(5.0f * y); }));
  QTV_TestBrushShape round(true, 32);
  StandaloneManager roundSlot(QTV_Managers::eBrushShape, &round);
  brush_.meshes = {mesh};
  UseMethod(QTV_CULL_NONE);
  brush_.SetSize(0.9f / brush_.GetOverlayScale());
  for (const bool plain : {true, false}) {
    StandaloneManager slot(QTV_Managers::eVertexWeight,
                           plain ? static_cast<QTV_VertexWeightManagerInterface*>(&neutral) : &asked);
    brush_.visits.clear();
    ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 0, 0.1f, -0.05f));
    ASSERT_EQ(brush_.visits.size(), 1u);
    const std::vector<AL::AffectedPoint>& got = brush_.visits[0].entries;
    QTV_StrokeStencil& record = brush_.StrokeRecord();
    EXPECT_GT(got.size(), 500u);
    for (size_t i = 0; i < got.size(); ++i) {
      float w = 0.0f;
      ASSERT_TRUE(brush_.ComputeStencilWeight(record, mesh, got[i].index, w)) << i;
      ASSERT_EQ(got[i].weight, plain ? w : w * 0.5f) << plain << " " << i;
    }
    ASSERT_TRUE(brush_.OnMouse(nullptr, 0, 1, 0.1f, -0.05f));
  }
}

TEST(GridOffsetsTest, SortedByLength) {
  for (int32_t a : {0, 1, 3}) {
    QTV_GridOffsetList list;
    list.MakeSortedGridOffsets(a, 1, 0);
    ASSERT_EQ(list.size(), static_cast<size_t>((2 * a + 1) * 3)) << a;
    std::set<std::array<int32_t, 3>> distinct(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), list.size());
    for (const auto& t : list) {
      EXPECT_LE(std::abs(t[0]), a);
      EXPECT_LE(std::abs(t[1]), 1);
      EXPECT_EQ(t[2], 0);
    }
    auto length = [](const std::array<int32_t, 3>& t) { return t[0] * t[0] + t[1] * t[1] + t[2] * t[2]; };
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(length(list[i - 1]), length(list[i]));
    EXPECT_EQ(list.front(), (std::array<int32_t, 3>{0, 0, 0}));
  }
  QTV_GridOffsetList empty;
  empty.MakeSortedGridOffsets(-1, 1, 0);
  EXPECT_TRUE(empty.empty());
}

// The cursor's tilt between strokes follows the polygon the hover manager
// found under the pointer, in the brush's viewport only.
struct Hover : QTV_ViewportHoverManagerInterface {
  bool GetHoverResult(int32_t& objectId, int32_t& polygon, int32_t& x, int32_t& y, QTV_Viewport*& viewport) override {
    objectId = this->objectId;
    polygon = this->polygon;
    x = y = 50;
    viewport = this->viewport;
    return available;
  }
  int32_t objectId = 0, polygon = -1;
  QTV_Viewport* viewport = nullptr;
  bool available = true;
};

TEST_F(BrushV4Test, CursorTiltBetweenStrokesFollowsTheHoveredPolygon) {
  Hover hover;
  StandaloneManager hoverSlot{QTV_Managers::eViewportHover, &hover};
  auto* object = new QTV_Object();
  QTV_Mesh* mesh = Grid();
  object->SetMesh(mesh);
  // A surface facing +x under the pointer.
  float* normal = mesh->GetPolygonNormals()[0];
  normal[0] = 1.0f;
  normal[1] = normal[2] = 0.0f;
  auto* const viewport = reinterpret_cast<QTV_Viewport*>(&hover);
  auto* const other = reinterpret_cast<QTV_Viewport*>(&hoverSlot);
  hover.objectId = static_cast<int32_t>(object->GetID());
  hover.viewport = viewport;

  QTV_StencilViewportView view;
  ASSERT_TRUE(QTV_IdentityStrokeView(view, 100));
  float expected[16];
  BuildNormalFrame(view.rotation, normal, expected);

  struct Case {
    const char* what;
    int32_t polygon;
    QTV_Viewport* brushViewport;
    bool available;
    bool tilted;
  };
  const Case cases[] = {
      {"the hovered polygon in this viewport", 0, viewport, true, true},
      {"a look-up still running", 0, viewport, false, false},
      {"the pointer in another viewport", 0, other, true, false},
      {"a polygon past the mesh's count", mesh->GetPolygonCount(), viewport, true, false},
      {"no polygon", -1, viewport, true, false},
  };
  for (const Case& c : cases) {
    hover.polygon = c.polygon;
    hover.available = c.available;
    float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(brush_.HoveredSurfaceFrame(c.brushViewport, frame), c.tilted) << c.what;
    if (c.tilted) {
      for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(frame[i], expected[i]) << c.what << " element " << i; }
  }

  // An object that is gone: no tilt.
  hover.polygon = 0;
  hover.available = true;
  delete object;  // and its mesh
  float frame[16];
  EXPECT_FALSE(brush_.HoveredSurfaceFrame(viewport, frame));
}

}  // namespace
