/*
 * Drives a QTV_CullingManager against fake workers that count requests and answer from plain
 * fields, so a test sets a field, calls the manager and reads the counters back. The fake render
 * manager makes the culler and the stencil map and leaves them in g_culler and g_stencils, so it
 * has to be registered before the manager is built. FakeMesh supplies the polygons, symmetry
 * partners and per-vertex cache that the hidden-vertex queries work on. The last test registers no
 * managers and expects visible answers and no work.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "managers/QTV_CullingManager.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "core/engine/engine_test_support.h"

namespace {

// A culler that records what it was asked and answers from its fields.
struct FakeCuller : QTV_PolygonCullerInterface {
  // Clearing drops valid, and Start does not set it again, so a test raises valid by hand when the
  // culling should count as done.
  void ClearResult() override { ++clears; valid = false; }
  bool IsValidForCurrentViewport() override { return valid; }
  void Start(int32_t method) override { started.push_back(method); }
  void WaitForGrid() override { ++waits; }
  // Counts a stop only when the caller also asks to wait for it, so stops == 1 proves that the
  // manager asked to wait.
  void RequestStop(bool wait) override { stops += wait ? 1 : 0; }
  void LockCache() override { ++lockDepth; }
  void UnlockCache() override { --lockDepth; }
  bool IsPointOccluded(QTV_CullingMesh&, int32_t vertex, const float[3]) override {
    // The point test must run with the cache locked exactly once: 0 would mean an unlocked access,
    // 2 a nested lock.
    EXPECT_EQ(lockDepth, 1);
    ++occlusionTests;
    return occluded.count(vertex) != 0;
  }
  void GetViewDirection(float d[3]) override {
    // The view runs along +z, so a polygon faces the viewer here when the z of its normal is
    // positive.
    d[0] = 0;
    d[1] = 0;
    d[2] = 1;
  }
  bool valid = false;
  int clears = 0, waits = 0, stops = 0, lockDepth = 0, occlusionTests = 0;
  std::vector<int32_t> started;
  std::map<int32_t, bool> occluded;
};

struct FakeStencilMap : QTV_StencilMapInterface {
  void InvalidateAll() override { ++invalidations; allValid = false; }
  bool IsAllDataValid() override { return allValid; }
  bool NeedsProcessing() override { return !allValid; }
  void StartProcessing() override { ++starts; }
  void FinishWorkIfNecessary() override { ++finishes; }
  void RequestStop(bool) override { ++stops; }
  bool IsRunning() override { return running; }
  void PauseAndWait() override { ++pauses; }
  void Resume() override { ++resumes; }
  void Lock() override { ++lockDepth; }
  void Unlock() override { --lockDepth; }
  QTV_ImageMap* FindValidStencilImage(QTV_ImageMap* map) override {
    EXPECT_EQ(lockDepth, 1);
    return stencils.count(map) ? stencils[map] : nullptr;
  }
  bool allValid = false, running = false;
  int invalidations = 0, starts = 0, finishes = 0, stops = 0, pauses = 0, resumes = 0, lockDepth = 0;
  std::map<QTV_ImageMap*, QTV_ImageMap*> stencils;
};

// Polygons given by their corners and normals; symmetry maps through `partner`.
struct FakeMesh : QTV_CullingMesh {
  int32_t GetPartnerVertex(int32_t v) override { return partner.count(v) ? partner[v] : v; }
  int8_t* GetVisibilityCache() override { return cache.data(); }
  // An unknown vertex gets an empty list from operator[], so its count is 0; vertex 4 of
  // TwoTriangles relies on that.
  int32_t GetVertexPolygonCount(int32_t v) override { return static_cast<int32_t>(around[v].size()); }
  int32_t GetVertexPolygon(int32_t v, int32_t i) override { return around[v][i]; }
  int32_t GetPolygonCornerCount(int32_t p) override { return static_cast<int32_t>(corners[p].size()); }
  int32_t GetPolygonCorner(int32_t p, int32_t i) override { return corners[p][i]; }
  void GetPolygonNormal(int32_t p, float n[3]) override {
    for (int i = 0; i < 3; ++i) n[i] = normals[p][i];
  }
  void GetVertexInView(int32_t, float position[3]) override { position[0] = position[1] = position[2] = 0; }

  // One entry per vertex: -1 means not computed yet, and an occluded vertex is stored as 0. A test
  // must size it before asking about a vertex, since the manager works through the raw pointer.
  std::vector<int8_t> cache;
  std::map<int32_t, std::vector<int32_t>> around;
  std::vector<std::vector<int32_t>> corners;
  std::vector<std::vector<float>> normals;
  std::map<int32_t, int32_t> partner;
};

FakeCuller* g_culler = nullptr;
FakeStencilMap* g_stencils = nullptr;
bool g_haveTool = false;
int32_t g_toolMethod = 0;
int g_weightInvalidations = 0;

// The render manager makes the fake workers; the culling manager owns them and
// gives the stroke projection (only compared, never used) back.
struct WorkerMaker : QTV_RenderManagerInterface {
  QTV_PolygonCullerInterface* CreatePolygonCuller() override { return g_culler = new FakeCuller; }
  QTV_StencilMapInterface* CreateStencilMap() override { return g_stencils = new FakeStencilMap; }
  QTV_StrokeStencil* CreateStencilProjection() override { return projection; }
  void DestroyStencilProjection(QTV_StrokeStencil* given) override { destroyed.push_back(given); }

  QTV_StrokeStencil* const projection = reinterpret_cast<QTV_StrokeStencil*>(&g_toolMethod);
  std::vector<QTV_StrokeStencil*> destroyed;
};
// A current tool (while g_haveTool) whose method is g_toolMethod.
struct ToolWithMethod : QTV_ToolManagerInterface {
  bool GetCurrentToolCullingMethod(int32_t, int32_t& method) override {
    // method is written only with a current tool; otherwise the caller's value stays as it was and
    // the false result says so.
    if (g_haveTool) method = g_toolMethod;
    return g_haveTool;
  }
};
struct WeightCounter : QTV_VertexWeightManagerInterface {
  void InvalidateAllWeights() override { ++g_weightInvalidations; }
};

class CullingManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    QTV_ClearEventQueues();
    g_haveTool = false;
    g_weightInvalidations = 0;
    QTV_Managers::SetStandalone(QTV_Managers::eRender, &render_);
    QTV_Managers::SetStandalone(QTV_Managers::eTool, &tool_);
    QTV_Managers::SetStandalone(QTV_Managers::eVertexWeight, &weights_);
    // The three standalone managers must be registered before this, since the manager gets its
    // workers and projection from the render slot.
    manager_ = new QTV_CullingManager;
    manager_->Initialize();
  }
  void TearDown() override {
    // Deleting comes first because it hands the projection back to render_, which must still be
    // registered then. A test that already deleted the manager leaves null here, and deleting null
    // does nothing.
    delete manager_;
    EXPECT_EQ(QTV_GetPerPixelCullingStencilMap(), nullptr);
    for (auto slot : {QTV_Managers::eRender, QTV_Managers::eTool, QTV_Managers::eVertexWeight})
      QTV_Managers::SetStandalone(slot, nullptr);
    g_culler = nullptr;
    g_stencils = nullptr;
    QTV_ClearEventQueues();
  }

  WorkerMaker render_;
  ToolWithMethod tool_;
  WeightCounter weights_;
  QTV_CullingManager* manager_ = nullptr;
  EventRecorder events_;
};

TEST_F(CullingManagerTest, NewManagerDefaults) {
  EXPECT_EQ(manager_->GetChosenMethod(), QTV_CULL_SMART);
  EXPECT_EQ(manager_->GetEffectiveMethod(), QTV_CULL_SMART);
  EXPECT_FLOAT_EQ(manager_->GetPrecision(), 0.5f);
  EXPECT_TRUE(manager_->IsCullingOn());
  EXPECT_TRUE(manager_->IsViewDependent());
  EXPECT_EQ(QTV_GetPerPixelCullingStencilMap(), g_stencils);
  EXPECT_EQ(manager_->GetPolygonCuller(), g_culler);
}

TEST_F(CullingManagerTest, TheStrokeProjectionGoesBackToTheRenderManager) {
  EXPECT_EQ(manager_->GetStencilProjection(), render_.projection);
  EXPECT_TRUE(render_.destroyed.empty());
  delete manager_;
  manager_ = nullptr;
  EXPECT_EQ(render_.destroyed, std::vector<QTV_StrokeStencil*>{render_.projection});
}

TEST_F(CullingManagerTest, MethodCodesAndNames) {
  const char* names[] = {"None", "Backface", "SmartCulling", "PerVertex", "PerPolygon", "PerPixel", "PerPixelHard"};
  for (int32_t code = 0; code <= 6; ++code) {
    EXPECT_EQ(QTV_CullingManager::GetMethodCode(names[code]), code);
    EXPECT_STREQ(QTV_CullingManager::GetMethodName(code), names[code]);
  }
  EXPECT_EQ(QTV_CullingManager::GetMethodCode("Nonsense"), -1);
  EXPECT_EQ(QTV_CullingManager::GetMethodName(7), nullptr);

  struct Case {
    int32_t set, stored;
  };
  // The stored method differs from the one set for 6, which becomes 5, and for 9 and -3, which lie
  // outside 0 to 6 and end as 2. With no current tool the effective method follows the chosen one.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{4, 4}, Case{5, 5}, Case{6, 5}, Case{2, 2},
                        Case{9, 2}, Case{-3, 2}}) {
    manager_->SetMethod(c.set);
    EXPECT_EQ(manager_->GetChosenMethod(), c.stored) << c.set;
    EXPECT_EQ(manager_->GetEffectiveMethod(), c.stored) << c.set;
  }
  EXPECT_FALSE((manager_->SetMethod(0), manager_->IsCullingOn()));
  EXPECT_GT(g_weightInvalidations, 0);
}

TEST_F(CullingManagerTest, PrecisionIsClamped) {
  for (auto [in, out] : std::vector<std::pair<float, float>>{{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}}) {
    manager_->SetPrecision(in);
    EXPECT_FLOAT_EQ(manager_->GetPrecision(), out);
  }
}

TEST_F(CullingManagerTest, ToolChangePostsOneRefreshAndStopsTheWorkers) {
  // Drains any refresh queued while the manager was set up, so the next pump counts what the tool
  // change posts.
  events_.Pump({3005});
  g_haveTool = true;
  g_toolMethod = QTV_CULL_PER_VERTEX;
  manager_->UpdateEffectiveMethod();
  EXPECT_EQ(manager_->GetEffectiveMethod(), QTV_CULL_PER_VERTEX);
  EXPECT_EQ(manager_->GetChosenMethod(), QTV_CULL_SMART);
  EXPECT_EQ(g_culler->stops, 1);
  EXPECT_EQ(g_stencils->stops, 1);
  manager_->UpdateEffectiveMethod();  // same answer: nothing
  EXPECT_EQ(events_.Pump({3005}), std::vector<int32_t>{3005});
  EXPECT_EQ(g_culler->stops, 1);

  g_haveTool = false;  // without a current tool the method stays
  manager_->UpdateEffectiveMethod();
  EXPECT_EQ(manager_->GetEffectiveMethod(), QTV_CULL_PER_VERTEX);
  EXPECT_TRUE(events_.Pump({3005}).empty());
}

TEST_F(CullingManagerTest, MethodsWithoutVertexCullingSeeEveryVertexAndStartNoCuller) {
  FakeMesh mesh;
  // The mesh has no polygons, and the backface and per polygon methods call such a vertex hidden,
  // so a visible answer shows that these three methods do not make the vertex test.
  mesh.cache.assign(3, -1);
  for (int32_t method : {QTV_CULL_NONE, QTV_CULL_SMART, QTV_CULL_PER_PIXEL}) {
    manager_->SetMethod(method);
    manager_->StartCullingIfNeeded(true);
    for (int32_t v = 0; v < 3; ++v) EXPECT_FALSE(manager_->IsVertexHidden(mesh, v));
    EXPECT_TRUE(g_culler->started.empty());
  }
  EXPECT_EQ(g_stencils->starts, 1) << "per pixel starts the stencil map only";
}

TEST_F(CullingManagerTest, StartRuleReusesAValidResult) {
  manager_->SetMethod(QTV_CULL_BACKFACE);
  // The argument says whether to wait: false starts the culler and returns, so waits stays 0. With
  // a valid result, true starts nothing new but still waits for the grid.
  manager_->StartCullingIfNeeded(false);
  EXPECT_EQ(g_culler->started, std::vector<int32_t>{QTV_CULL_BACKFACE});
  EXPECT_EQ(g_culler->waits, 0);
  g_culler->valid = true;
  manager_->StartCullingIfNeeded(true);
  EXPECT_EQ(g_culler->started.size(), 1u);
  EXPECT_EQ(g_culler->waits, 1);
  manager_->FinishCullingIfNecessary();
  EXPECT_EQ(g_culler->waits, 2);
  EXPECT_TRUE(manager_->IsResultReady(false));
  manager_->Reset();
  EXPECT_FALSE(manager_->IsResultReady(false));
  manager_->FinishCullingIfNecessary();  // stale: restarted and waited for
  EXPECT_EQ(g_culler->started.size(), 2u);
}

// Vertex 0 has polygons 0 and 1 (corners 0,1,2 and 0,2,3); vertex 4 has none.
FakeMesh TwoTriangles(float normalZ0, float normalZ1) {
  FakeMesh mesh;
  mesh.cache.assign(5, -1);
  mesh.corners = {{0, 1, 2}, {0, 2, 3}};
  mesh.normals = {{0, 0, normalZ0}, {0, 0, normalZ1}};
  // around is the inverse of corners and must be kept in step with it by hand: the triangles share
  // the edge 0-2, so vertices 0 and 2 list both polygons, and 1 and 3 list one each.
  mesh.around[0] = {0, 1};
  mesh.around[1] = {0};
  mesh.around[2] = {0, 1};
  mesh.around[3] = {1};
  return mesh;
}

TEST_F(CullingManagerTest, BackfaceNeedsOnePolygonFacingTheViewer) {
  manager_->SetMethod(QTV_CULL_BACKFACE);
  // With the view along +z the products are -1 and 0.5, so vertex 0 is seen through polygon 1,
  // while vertex 1 touches only polygon 0.
  FakeMesh facing = TwoTriangles(-1, 0.5f);
  EXPECT_FALSE(manager_->IsVertexHidden(facing, 0));
  EXPECT_TRUE(manager_->IsVertexHidden(facing, 1)) << "its only polygon faces away";
  EXPECT_TRUE(manager_->IsVertexHidden(facing, 4)) << "no polygons: hidden";
  FakeMesh edgeOn = TwoTriangles(0, -0.1f);
  EXPECT_TRUE(manager_->IsVertexHidden(edgeOn, 0)) << "d.n = 0 does not face the viewer";
  EXPECT_EQ(g_culler->lockDepth, 0);
}

TEST_F(CullingManagerTest, PerVertexFillsTheCacheOnDemandThroughTheSymmetryPartner) {
  manager_->SetMethod(QTV_CULL_PER_VERTEX);
  FakeMesh mesh = TwoTriangles(1, 1);
  // Vertex 1 is answered by its partner: the test runs on 3, the result lands in cache[3], and
  // cache[1] stays at -1. Using the entry of the vertex asked about would break this.
  mesh.partner[1] = 3;
  g_culler->occluded[3] = true;
  EXPECT_TRUE(manager_->IsVertexHidden(mesh, 1));
  EXPECT_EQ(mesh.cache[3], 0);
  EXPECT_EQ(mesh.cache[1], -1);
  EXPECT_FALSE(manager_->IsVertexHidden(mesh, 2));
  const int tests = g_culler->occlusionTests;
  EXPECT_FALSE(manager_->IsVertexHidden(mesh, 2));
  EXPECT_EQ(g_culler->occlusionTests, tests) << "a computed entry is reused";
}

TEST_F(CullingManagerTest, PerPolygonHidesAVertexWithAnyHiddenCorner) {
  manager_->SetMethod(QTV_CULL_PER_POLYGON);
  FakeMesh mesh = TwoTriangles(1, 1);
  // Corner 3 belongs only to polygon 1 (0, 2, 3), so it hides vertex 0, which touches that
  // polygon, but not vertex 1, whose polygon 0 has corners 0, 1 and 2.
  g_culler->occluded[3] = true;
  EXPECT_TRUE(manager_->IsVertexHidden(mesh, 0)) << "visible itself, but corner 3 of polygon 1 is hidden";
  EXPECT_FALSE(manager_->IsVertexHidden(mesh, 1));
  EXPECT_TRUE(manager_->IsVertexHidden(mesh, 4)) << "no polygons and never computed";
}

TEST_F(CullingManagerTest, PerPixelStencilOnlyWhenAllAreValid) {
  QTV_ImageMap* map = reinterpret_cast<QTV_ImageMap*>(&g_toolMethod);  // only compared, never used
  QTV_ImageMap* stencil = reinterpret_cast<QTV_ImageMap*>(&g_haveTool);
  manager_->SetMethod(QTV_CULL_PER_PIXEL);
  g_stencils->stencils[map] = stencil;
  // The entry for map exists already, yet it is withheld until all stencils are valid, so a caller
  // must take null as a normal answer while work is pending.
  EXPECT_EQ(manager_->GetPerPixelCullingStencil(map), nullptr) << "not every stencil is valid";
  EXPECT_TRUE(manager_->IsPerPixelStencilPending());
  g_stencils->allValid = true;
  EXPECT_FALSE(manager_->IsPerPixelStencilPending());
  EXPECT_EQ(manager_->GetPerPixelCullingStencil(map), stencil);
  EXPECT_EQ(manager_->GetPerPixelCullingStencil(stencil), nullptr) << "a map without a stencil";
  EXPECT_EQ(g_stencils->lockDepth, 0);
}

TEST_F(CullingManagerTest, StencilWorkPauseGuard) {
  {
    // The guard made with false does nothing, so two guards give one pause. The braces end their
    // scope, and the resume comes from the destructor.
    QTV_StencilWorkPause none(false);
    QTV_StencilWorkPause pause(true);
    EXPECT_EQ(g_stencils->pauses, 1);
  }
  EXPECT_EQ(g_stencils->resumes, 1);
}

TEST(CullingManagerWithoutWorkers, AnswersVisibleAndStartsNothing) {
  // The neutral render, tool and vertex weight managers.
  for (auto slot : {QTV_Managers::eRender, QTV_Managers::eTool, QTV_Managers::eVertexWeight})
    ASSERT_EQ(QTV_Managers::Find(slot), nullptr);
  QTV_CullingManager* manager = new QTV_CullingManager;
  manager->Initialize();
  // Both normals point away, so a working culler would hide vertex 0 under backface; without
  // workers the answer falls back to visible.
  FakeMesh mesh = TwoTriangles(-1, -1);
  for (int32_t method : {1, 3, 4, 5}) {
    manager->SetMethod(method);
    manager->StartCullingIfNeeded(true);
    manager->FinishCullingIfNecessary();
    EXPECT_FALSE(manager->IsVertexHidden(mesh, 0)) << method;
    EXPECT_EQ(manager->GetPerPixelCullingStencil(nullptr), nullptr);
    EXPECT_FALSE(manager->IsPerPixelStencilPending());
  }
  {
    QTV_StencilWorkPause pause(true);  // no stencil worker: neither end has anything to do
  }
  manager->StopBackgroundWork();
  delete manager;
  QTV_ClearEventQueues();
}

}  // namespace
