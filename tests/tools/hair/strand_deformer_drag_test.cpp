// A strand deformer's whole drag on a head with a scalp and one strand: the
// press picks the strand under the pointer and weights it, the drag moves
// only the strand, and a long narrowing drag of Strand Widen-Narrow stops
// with every fully weighted vertex on its row centre. Every strand tool's
// drag leaves a vertex without a root distance (-1) where it was and moves
// one just above the cut-off (-0.001); Restore's smoothing moves both.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "hair/QTV_HairRootDistances.h"
#include "hair/QTV_HairStrandDeformers.h"
#include "model/hair/hair_mesh_data.h"
#include "tools/deformers/deformer_scene.h"

namespace {

constexpr int kColumns = 5, kRows = 21;

class StrandDeformerDrag : public DeformerScene {
 protected:
  QTV_Object* AddHead() {
    HairMeshData hair;
    hair.AddScalp(0.0f, 0.0f, 0.0f, 2.0f);
    first_ = hair.AddStrand(0.6f, 0.0f, 1.0f, kColumns, kRows);
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildHairMesh(mesh, hair);
    mesh->CalculateBounds();
    object->SetName("Head");
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }
  int first_ = 0;
};

// The strand made uneven (so flattening and smoothing have work), its
// normals worked out, and a union to drag in.
class StrandToolDrags : public StrandDeformerDrag {
 protected:
  QTV_Object* AddUnevenHead() {
    QTV_Object* head = AddHead();
    QTV_Mesh* mesh = head->GetMesh();
    float* base = mesh->GetBasePositions().GetData();
    for (int i = 0; i < kRows; ++i)
      for (int j = 0; j < kColumns; ++j)
        base[3 * (first_ + i * kColumns + j) + 2] += 0.05f * std::sin(1.3f * i + 0.7f) * std::cos(2.1f * j);
    mesh->CalculateBounds();
    mesh->CalculateNormals(false);
    MakeUnion({{head, "Hair"}});
    return head;
  }
  // A stored, valid root-distance map: the built one with `changes` applied.
  static void SetDistances(QTV_Mesh* mesh, std::initializer_list<std::pair<int, float>> changes) {
    QTV_SimpleArray<float> built;
    ASSERT_TRUE(GetRootDistanceMap(built, *mesh, true));
    const int32_t count = built.Count();
    auto* map = static_cast<float*>(QTV_Malloc(static_cast<size_t>(count) * sizeof(float)));
    std::memcpy(map, built.Data(), static_cast<size_t>(count) * sizeof(float));
    for (const auto& [vertex, distance] : changes) map[vertex] = distance;
    mesh->SetCustomPropertyFloatArray(kHairRootDistanceMap, map, count, 8);
    mesh->SetCustomPropertyBool(kHairRootDistanceMapValid, true, 8);
  }
  // The tool's drag: a press on the strand's first quad, the whole strand
  // then fully selected, two motions and the release. Answers the
  // displayed positions afterwards.
  std::vector<float> Drag(QTV_Deformer* tool, QTV_Object* head) {
    QTV_Mesh* mesh = head->GetMesh();
    viewports_.pickedMesh = mesh;
    viewports_.pickedPolygon = 1;
    EXPECT_TRUE(tool->OnMouse(DeformViewport(), 0, 0, 0.0f, 0.0f));
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    for (int v = first_; v < first_ + kColumns * kRows; ++v) hot.SetVertexSelection(v, 1.0f);
    hot.OnSelectionChanged();
    EXPECT_TRUE(tool->OnMotion(DeformViewport(), 0.3f, 0.4f));
    EXPECT_TRUE(tool->OnMotion(DeformViewport(), 0.9f, 0.9f));
    EXPECT_TRUE(tool->OnMouse(DeformViewport(), 0, 1, 0.9f, 0.9f));
    return Positions(head);
  }
  static bool Moved(const std::vector<float>& before, const std::vector<float>& after, int v) {
    for (int e = 0; e < 3; ++e)
      if (std::fabs(after[3 * v + e] - before[3 * v + e]) > 1e-6f) return true;
    return false;
  }
};

TEST_F(StrandDeformerDrag, NarrowingWithoutLimitStopsOnTheRowCentres) {
  QTV_Object* head = AddHead();
  QTV_Mesh* mesh = head->GetMesh();
  MakeUnion({{head, "Hair"}});
  auto* widen = Tool<QTV_HairStrandWidenNarrow>("Strand Widen-Narrow");
  ASSERT_NE(widen, nullptr);
  widen->size = 1.0f;
  widen->hardness = 1.0f;
  widen->postUnwarp = 0.0f;
  const std::vector<float> before = Positions(head);

  // The press lands on the strand's first quad.
  viewports_.pickedMesh = mesh;
  viewports_.pickedPolygon = 1;
  ASSERT_TRUE(widen->OnMouse(DeformViewport(), 0, 0, 0.0f, 0.0f));
  const QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  EXPECT_EQ(hot.GetVertexSelection(0), 0.0f) << "the scalp is not picked";
  EXPECT_NEAR(hot.GetVertexSelection(first_), 1.0f, 1e-5f);
  for (float y : {-0.5f, -5.0f}) ASSERT_TRUE(widen->OnMotion(DeformViewport(), 0.0f, y));
  ASSERT_TRUE(widen->OnMouse(DeformViewport(), 0, 1, 0.0f, -5.0f));

  for (int v = 0; v < 4; ++v)
    for (int e = 0; e < 3; ++e) EXPECT_EQ(Position(head, v)[e], before[3 * v + e]) << "scalp vertex " << v;
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kColumns; ++j) {
      const int v = first_ + i * kColumns + j;
      EXPECT_NEAR(Position(head, v)[0], 0.8f, 1e-3f) << i << "," << j;  // the row centre
      EXPECT_NEAR(Position(head, v)[1], before[3 * v + 1], 1e-4f);
    }
}

// A drag with the map as built shows which strand vertices the tool moves;
// on a fresh head one of them gets -1, and the whole row of another, off its
// row's centre, -0.001 (a row of its own distance keeps its frame: the
// tools that turn or scale about the row centre still move it).
TEST_F(StrandToolDrags, AVertexWithoutARootDistanceStaysAndOneJustAboveTheCutOffMoves) {
  const char* const tools[] = {"Strand Move",  "Strand Rotate",       "Strand Curl",     "Strand Straightener",
                               "Strand Waver", "Strand Widen-Narrow", "Strand Volumizer"};
  for (const char* name : tools) {
    auto* tool = Tool<QTV_Deformer>(name);
    ASSERT_NE(tool, nullptr);
    // The test's viewports are stand-ins without matrices: the press takes
    // the selection's depth instead of the surface's under the pointer.
    tool->depthMode = 0;
    QTV_Object* plain = AddUnevenHead();
    const std::vector<float> before = Positions(plain);
    const std::vector<float> after = Drag(tool, plain);
    int kept = -1, cut = -1;
    auto row = [&](int v) { return (v - first_) / kColumns; };
    for (int v = first_; v < first_ + kColumns * kRows; ++v) {
      if (!Moved(before, after, v) || row(v) < 2 || row(v) > kRows - 3) continue;
      if (kept < 0 && (v - first_) % kColumns != kColumns / 2)
        kept = v;
      else if (kept >= 0 && row(v) >= row(kept) + 2 && cut < 0)
        cut = v;
    }
    ASSERT_GE(kept, 0) << name << ": the plain drag moves the strand";
    ASSERT_GE(cut, 0) << name << ": the plain drag moves the strand";

    QTV_Object* head = AddUnevenHead();
    std::initializer_list<std::pair<int, float>> none = {};
    SetDistances(head->GetMesh(), none);
    {
      QTV_Mesh* mesh = head->GetMesh();
      int32_t count = 0;
      float* map = mesh->GetCustomPropertyFloatArray(kHairRootDistanceMap, &count);
      ASSERT_EQ(count, mesh->GetVertexCount());
      map[cut] = -1.0f;
      const int first = first_ + row(kept) * kColumns;
      for (int v = first; v < first + kColumns; ++v) map[v] = -0.001f;
    }
    const std::vector<float> start = Positions(head);
    const std::vector<float> end = Drag(tool, head);
    EXPECT_FALSE(Moved(start, end, cut)) << name << ": vertex " << cut << " at root distance -1";
    EXPECT_TRUE(Moved(start, end, kept)) << name << ": vertex " << kept << " at root distance -0.001";
    for (int v = 0; v < 4; ++v) EXPECT_FALSE(Moved(start, end, v)) << name << ": scalp vertex " << v;
  }
}

TEST_F(StrandToolDrags, RestoreSmoothsEverySelectedVertexWhateverItsRootDistance) {
  auto* restore = Tool<QTV_Deformer>("Strand Restore");
  ASSERT_NE(restore, nullptr);
  QTV_Object* head = AddUnevenHead();
  // A middle vertex of the strand and one beside it.
  const int cut = first_ + 10 * kColumns + 2, kept = cut + 1;
  SetDistances(head->GetMesh(), {{cut, -1.0f}, {kept, -0.001f}});
  const std::vector<float> start = Positions(head);
  const std::vector<float> end = Drag(restore, head);
  EXPECT_TRUE(Moved(start, end, cut)) << "root distance -1";
  EXPECT_TRUE(Moved(start, end, kept)) << "root distance -0.001";
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(Moved(start, end, v)) << "scalp vertex " << v;
}

}  // namespace
