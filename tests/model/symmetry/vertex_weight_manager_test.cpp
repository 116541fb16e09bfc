#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "qtv_process_scope.h"
#include "symmetry/QTV_SymmetryCalculator.h"
#include "symmetry/QTV_VertexWeightManager.h"

namespace {

// The culler's view direction: steep enough over the grid (normals +z) for a
// fade factor strictly between 0 and 1.
constexpr std::array<float, 3> kViewDirection = {0.0f, 0.9f, 0.43589f};

// A per-vertex culler whose occluded vertices the test lists.
struct ListCuller : QTV_PolygonCullerInterface {
  void ClearResult() override {}
  bool IsValidForCurrentViewport() override { return true; }
  void Start(int32_t) override {}
  void WaitForGrid() override {}
  void RequestStop(bool) override {}
  void LockCache() override {}
  void UnlockCache() override {}
  bool IsPointOccluded(QTV_CullingMesh&, int32_t vertex, const float[3]) override { return occluded.count(vertex) != 0; }
  void GetViewDirection(float d[3]) override {
    for (int k = 0; k < 3; ++k) d[k] = kViewDirection[k];
  }
  std::set<int32_t> occluded;
};

struct CullerMaker : QTV_RenderManagerInterface {
  QTV_PolygonCullerInterface* CreatePolygonCuller() override { return culler = new ListCuller; }
  ListCuller* culler = nullptr;  // owned by the culling manager
};

// The weight manager alone, with a culling manager whose culler lists the
// hidden vertices, over a grid whose partners are calculated (mode 2: the
// +x side reads its -x partners).
class VertexWeightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QTV_Managers::SetStandalone(QTV_Managers::eRender, &render_);
    culling_ = std::make_unique<QTV_CullingManager>();
    culling_->Initialize();
    QTV_Managers::SetStandalone(QTV_Managers::eCulling, culling_.get());
    weights_ = std::make_unique<QTV_VertexWeightManager>();
    QTV_Managers::SetStandalone(QTV_Managers::eVertexWeight, weights_.get());
  }
  void TearDown() override {
    weights_.reset();
    culling_.reset();
    meshes_.clear();
  }
  // Five columns at x = -2..2 of `rows` vertices, partners calculated when asked.
  QTV_Mesh* Grid(int rows, bool partners = true) {
    MeshData data;
    for (int y = 0; y < rows; ++y)
      for (int x = -2; x <= 2; ++x) data.positions.push_back({static_cast<float>(x), static_cast<float>(y), 0.0f});
    for (int y = 0; y + 1 < rows; ++y)
      for (int x = 0; x < 4; ++x) data.polygons.push_back({y * 5 + x, y * 5 + x + 1, y * 5 + x + 6, y * 5 + x + 5});
    meshes_.emplace_back(new QTV_Mesh());
    QTV_Mesh* mesh = meshes_.back().get();
    BuildMesh(mesh, data);
    if (!partners) return mesh;
    auto calculator = std::make_unique<QTV_SymmetryCalculator>();
    calculator->Start(mesh, 0, 6.0f);
    calculator->FinishWorkIfNecessary();
    mesh->GetSymmetryContainer().SetSymmetryMode(false, false);
    return mesh;
  }
  // A new pass on the mesh with the given switches.
  void Pass(QTV_Mesh* mesh, bool weightMap, bool fade) {
    weights_->Invalidate(mesh);
    weights_->SetUseWeightMap(weightMap);
    weights_->SetUseFacingFade(fade);
    weights_->PrepareForMesh(mesh);
  }

  QTV_ProcessStateScope processState_;
  CullerMaker render_;
  std::unique_ptr<QTV_CullingManager> culling_;
  std::unique_ptr<QTV_VertexWeightManager> weights_;
  std::vector<std::unique_ptr<QTV_Mesh>> meshes_;
};

}  // namespace

TEST_F(VertexWeightTest, FactorsFollowVisibilitySelectionAndFade) {
  QTV_Mesh* mesh = Grid(3);
  ASSERT_EQ(mesh->GetSymmetryContainer().GetPartnerVertex(4), 0);
  ASSERT_EQ(mesh->GetSymmetryContainer().GetPartnerVertex(3), 1);
  QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
  selection.SetVertexSelection(1, 0.4f);
  selection.SetVertexSelection(3, 1.0f);  // read through the partner: unused

  // Culling methods that never hide leave every vertex at 1 with both flags off.
  Pass(mesh, false, false);
  for (int v = 0; v < mesh->GetVertexCount(); ++v) EXPECT_FLOAT_EQ(weights_->GetVertexFactor(mesh, v), 1.0f) << v;

  // A hidden partner gives 0, whatever the flags.
  culling_->SetMethod(QTV_CULL_PER_VERTEX);
  render_.culler->occluded = {0};
  struct Case {
    bool weightMap, fade;
    int vertex;
    float factor;
  };
  const float fade = QTV_FadeByAngleManager::Get().ComputeFadeFactor(kViewDirection.data(),
                                                                     mesh->GetVertexNormals()[1]);
  ASSERT_GT(fade, 0.0f);
  ASSERT_LT(fade, 1.0f);
  for (const Case& c : {Case{false, false, 4, 0.0f}, Case{true, true, 4, 0.0f}, Case{false, false, 0, 0.0f},
                        Case{false, false, 1, 1.0f}, Case{true, false, 1, 0.4f}, Case{true, false, 3, 0.4f},
                        Case{true, false, 5, 0.0f}, Case{false, true, 3, fade}, Case{true, true, 3, 0.4f * fade}}) {
    Pass(mesh, c.weightMap, c.fade);
    EXPECT_FLOAT_EQ(weights_->GetVertexFactor(mesh, c.vertex), c.factor)
        << "vertex " << c.vertex << " weight map " << c.weightMap << " fade " << c.fade;
  }
  // A vertex outside the mesh gets nothing.
  EXPECT_EQ(weights_->GetVertexFactor(mesh, mesh->GetVertexCount()), 0.0f);
  EXPECT_EQ(weights_->GetVertexFactor(mesh, -1), 0.0f);
}

TEST_F(VertexWeightTest, FactorsStayCachedForThePass) {
  QTV_Mesh* mesh = Grid(3);
  mesh->GetHotSelectionContainer().SetVertexSelection(1, 0.4f);
  Pass(mesh, true, false);
  EXPECT_FLOAT_EQ(weights_->GetVertexFactor(mesh, 1), 0.4f);
  // New switches and weights reach only vertices first asked for afterwards.
  mesh->GetHotSelectionContainer().SetVertexSelection(1, 0.9f);
  weights_->SetUseWeightMap(false);
  weights_->PrepareForMesh(mesh);  // still valid: the pass goes on
  EXPECT_FLOAT_EQ(weights_->GetVertexFactor(mesh, 1), 0.4f);
  EXPECT_FLOAT_EQ(weights_->GetVertexFactor(mesh, 6), 1.0f);
  // Any invalidation starts a new pass.
  for (int round = 0; round < 3; ++round) {
    if (round == 0) weights_->Invalidate(mesh);
    if (round == 1) weights_->InvalidateAll();
    if (round == 2) weights_->StopBackgroundWork();
    EXPECT_FALSE(weights_->Validate(mesh)) << round;
    weights_->SetUseWeightMap(round % 2 == 0);
    weights_->PrepareForMesh(mesh);
    EXPECT_TRUE(weights_->Validate(mesh)) << round;
    EXPECT_FLOAT_EQ(weights_->GetVertexFactor(mesh, 1), round % 2 == 0 ? 0.9f : 1.0f) << round;
  }
  // Culling method changes invalidate every record.
  culling_->SetMethod(QTV_CULL_NONE);
  EXPECT_FALSE(weights_->Validate(mesh));
}

TEST_F(VertexWeightTest, RecordsFollowTheMeshesVertexCount) {
  QTV_Mesh* mesh = Grid(3);
  QTV_Mesh* other = Grid(2);
  // Never prepared: nothing is created.
  weights_->Invalidate(other);
  EXPECT_FALSE(weights_->Validate(other));
  EXPECT_FALSE(weights_->Validate(nullptr));

  Pass(mesh, false, false);
  EXPECT_TRUE(weights_->Validate(mesh));
  EXPECT_FALSE(weights_->Validate(other));
  mesh->SetVertexCount(17);
  EXPECT_FALSE(weights_->Validate(mesh));
  weights_->PrepareForMesh(mesh);
  EXPECT_TRUE(weights_->Validate(mesh));
  EXPECT_FLOAT_EQ(weights_->GetVertexFactor(mesh, 16), 1.0f);

  // A record prepared for a smaller count is not read past its end.
  mesh->SetVertexCount(20);
  EXPECT_FLOAT_EQ(weights_->GetVertexFactor(mesh, 19), 1.0f);
  weights_->DeleteAllRecords();
  EXPECT_FALSE(weights_->Validate(mesh));
  EXPECT_FLOAT_EQ(weights_->GetVertexFactor(mesh, 2), 1.0f);
}

TEST_F(VertexWeightTest, EightWorkersAgreeWithOne) {
  QTV_Mesh* mesh = Grid(4000, false);  // 20000 vertices
  const int vertices = mesh->GetVertexCount();
  for (int v = 0; v < vertices; ++v)
    mesh->GetHotSelectionContainer().SetVertexSelection(v, static_cast<float>((v * 7919) % 101) / 100.0f);

  Pass(mesh, true, true);
  std::vector<float> one(static_cast<size_t>(vertices));
  for (int v = 0; v < vertices; ++v) one[static_cast<size_t>(v)] = weights_->GetVertexFactor(mesh, v);

  Pass(mesh, true, true);
  std::vector<std::vector<float>> seen(8, std::vector<float>(static_cast<size_t>(vertices)));
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t)
    workers.emplace_back([&, t] {
      // Every worker asks for every vertex, each from its own starting point.
      for (int k = 0; k < vertices; ++k) {
        const int v = (k + t * vertices / 8) % vertices;
        seen[static_cast<size_t>(t)][static_cast<size_t>(v)] = weights_->GetVertexFactor(mesh, v);
      }
    });
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(seen[static_cast<size_t>(t)] == one) << "worker " << t;
  for (int v = 0; v < vertices; ++v) ASSERT_EQ(weights_->GetVertexFactor(mesh, v), one[static_cast<size_t>(v)]) << v;
}

// A mesh that was never prepared, asked while another is, answers its own
// factors, one by one or in a batch, and caches none: it has no marks of a
// pass to say which entries of the prepared record would be its own.
TEST_F(VertexWeightTest, AMeshNeverPreparedAnswersItsFactorsUncached) {
  QTV_Mesh* mesh = Grid(6);
  QTV_Mesh* fresh = Grid(9, false);
  const int vertices = fresh->GetVertexCount();
  for (int v = 0; v < vertices; ++v)
    fresh->GetHotSelectionContainer().SetVertexSelection(v, static_cast<float>((v * 3) % 10) / 10.0f);
  Pass(mesh, true, false);
  std::vector<int32_t> all(static_cast<size_t>(vertices));
  for (int v = 0; v < vertices; ++v) all[static_cast<size_t>(v)] = v;
  std::vector<float> batch(static_cast<size_t>(vertices), -1.0f);
  weights_->GetVertexFactors(fresh, all.data(), vertices, batch.data());
  for (int v = 0; v < vertices; ++v) {
    const float expected = static_cast<float>((v * 3) % 10) / 10.0f;
    EXPECT_EQ(weights_->GetVertexFactor(fresh, v), expected) << v;
    EXPECT_EQ(batch[static_cast<size_t>(v)], expected) << v;
  }
  // The prepared mesh's own record took nothing of the other's.
  for (int v = 0; v < mesh->GetVertexCount(); ++v) EXPECT_EQ(weights_->GetVertexFactor(mesh, v), 0.0f) << v;
}

// The known factors are those GetVertexFactor answers, for the vertices
// whose factor the pass has kept, however they were asked for.
TEST_F(VertexWeightTest, KnownFactorsAreTheCachedOnes) {
  QTV_Mesh* mesh = Grid(6);
  QTV_Mesh* other = Grid(6);
  const int vertices = mesh->GetVertexCount();
  for (int v = 0; v < vertices; ++v)
    mesh->GetHotSelectionContainer().SetVertexSelection(v, static_cast<float>((v * 7) % 10) / 10.0f);
  culling_->SetMethod(QTV_CULL_PER_VERTEX);
  render_.culler->occluded = {0, 7, 12};
  // Whether each vertex is known, and the known ones' factors match the answers.
  auto known = [&](QTV_Mesh* m) {
    const QTV_KnownVertexFactors view = weights_->GetKnownFactors(m);
    std::vector<bool> found(static_cast<size_t>(vertices), false);
    std::vector<float> factor(static_cast<size_t>(vertices), -1.0f);
    for (int v = 0; v < vertices; ++v) {
      float f = -1.0f;
      found[static_cast<size_t>(v)] = view.Find(v, f);
      factor[static_cast<size_t>(v)] = f;
    }
    for (int v = 0; v < vertices; ++v) {
      if (found[static_cast<size_t>(v)]) {
        EXPECT_EQ(factor[static_cast<size_t>(v)], weights_->GetVertexFactor(m, v)) << v;
      }
    }
    return found;
  };
  struct Case {
    bool weightMap, fade;
    int every;   // the vertices asked for first: v % every == 0
    bool batch;  // asked with GetVertexFactors
  };
  for (const Case c : {Case{false, false, 1, false}, Case{true, false, 2, false}, Case{true, true, 3, true},
                       Case{false, true, 1, true}, Case{true, true, 4, false}}) {
    Pass(mesh, c.weightMap, c.fade);
    for (bool f : known(mesh)) ASSERT_FALSE(f) << "a new pass knows nothing";
    std::vector<int32_t> asked;
    for (int v = 0; v < vertices; v += c.every) asked.push_back(v);
    if (c.batch) {
      std::vector<float> factors(asked.size());
      weights_->GetVertexFactors(mesh, asked.data(), static_cast<int32_t>(asked.size()), factors.data());
    } else {
      for (int32_t v : asked) weights_->GetVertexFactor(mesh, v);
    }
    const std::vector<bool> found = known(mesh);
    for (int v = 0; v < vertices; ++v) EXPECT_EQ(found[static_cast<size_t>(v)], v % c.every == 0) << v << " " << c.every;
    // New weights reach no known factor while the pass goes on (the check
    // compares them with the answers); then every vertex asked is known.
    mesh->GetHotSelectionContainer().SetVertexSelection(0, 0.05f);
    weights_->PrepareForMesh(mesh);
    known(mesh);
    for (int v = 0; v < vertices; ++v) weights_->GetVertexFactor(mesh, v);
    for (bool f : known(mesh)) EXPECT_TRUE(f);
    mesh->GetHotSelectionContainer().SetVertexSelection(0, 0.0f);
  }
  // Only the prepared mesh's factors are known.
  Pass(other, true, false);
  EXPECT_EQ(weights_->GetKnownFactors(mesh).count, 0);
  EXPECT_EQ(weights_->GetKnownFactors(other).count, vertices);
  // A factor the record takes for another mesh is not known for the record's own.
  Pass(mesh, true, false);
  EXPECT_FLOAT_EQ(weights_->GetVertexFactor(mesh, 1), 0.7f);
  float f = -1.0f;
  EXPECT_TRUE(weights_->GetKnownFactors(mesh).Find(1, f));
  EXPECT_EQ(weights_->GetVertexFactor(other, 1), 0.0f);  // other's selection: none
  EXPECT_FALSE(weights_->GetKnownFactors(mesh).Find(1, f));
  known(mesh);
  // Nothing known once the records are gone.
  weights_->DeleteAllRecords();
  EXPECT_EQ(weights_->GetKnownFactors(mesh).count, 0);
}
