// Making a morph symmetric on the Spot mesh: mirror partners paired across the
// x = 0 plane, the current morph filled with known deltas, then the command in
// both directions, with partial selections, hidden vertices, the plane, the
// undo steps of the preparation and the messages and warnings.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "mesh/containers/QTV_MeshFlagsContainer.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"
#include "morphs/QTV_Morph.h"
#include "utility/QTV_MorphSymmetry.h"
#include "formats/QTV_ObjReader.h"
#include "tools/framework/tool_manager_scene.h"
#include "qtv_test_data.h"

namespace {

const char* const kNoObjects =
    "No objects were affected. Please make sure that you select the object(s) (in whole or in part) and make sure "
    "there is a current morph set.";
const char* const kAskForMorph = "Please choose a 'current' morph target.";

// The scene's undo and symmetry managers record the preparation's undo steps
// and the meshes whose mirror partners were made sure of.
class MorphSymmetryTest : public ToolManagerScene {
 protected:
  // Spot in the scene's root, every vertex selected, its partners paired
  // across x = 0: the k-th smallest x with the k-th largest, the middle
  // vertex or vertices on the plane. The second table maps the
  // negative side onto the positive one (positive vertices name themselves),
  // the first table the other way round.
  QTV_Object* AddSpot(const char* name) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    const std::string path = QTV_TestDataFile("/models/spot/spot_quadrangulated.obj");
    EXPECT_TRUE(LoadObjFile(path.c_str(), mesh, false)) << path;
    object->SetName(name);
    objects_->GetObjectTree()->AddMember(object);

    const int32_t n = mesh->GetVertexCount();
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      return mesh->GetBasePositions()[a][0] < mesh->GetBasePositions()[b][0];
    });
    partner_.assign(n, -1);
    positive_.assign(n, false);
    QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
    symmetry.symmetryAxis = 0;
    for (int32_t k = 0; k < n; ++k) {
      // The middle vertex (the middle two for an even count) lies on the plane.
      const bool middle = 2 * k == n - 1 || (n % 2 == 0 && (2 * k == n - 2 || 2 * k == n));
      const int32_t v = order[k], p = middle ? v : order[n - 1 - k];
      partner_[v] = p;
      positive_[v] = k > n - 1 - k;
      // Second table: a negative vertex takes its positive partner's delta.
      symmetry.SetPartnerVertex(v, positive_[v] || v == p ? v : p);
      symmetry.SetFirstPartnerVertex(v, !positive_[v] || v == p ? v : p);
      if (v == p) {
        plane_ = v;
        QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
        flags.SetVertexFlags(v, flags.GetVertexFlags(v) | eVertexFlag_OnSymmetryPlane);
      }
    }
    for (int32_t v = 0; v < n; ++v) mesh->GetHotSelectionContainer().SetVertexSelection(v, 1.0f);
    mesh->InvalidateSelectionArrays();
    return object;
  }

  // The current morph's deltas set to a fixed pattern different on every vertex.
  static void FillDeltas(QTV_Mesh* mesh) {
    QTV_Morph* morph = mesh->GetMorphContainer().GetCurrentMorph();
    ASSERT_NE(morph, nullptr);
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
      float* d = morph->GetVertex(v);
      d[0] = 0.001f * static_cast<float>(v % 97) + 0.25f;
      d[1] = -0.002f * static_cast<float>(v % 31);
      d[2] = 0.003f * static_cast<float>(v % 53) - 0.05f;
    }
  }
  static std::vector<float> Deltas(QTV_Mesh* mesh) {
    QTV_Morph* morph = mesh->GetMorphContainer().GetCurrentMorph();
    std::vector<float> out;
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
      for (int k = 0; k < 3; ++k) out.push_back(morph->GetVertex(v)[k]);
    return out;
  }

  std::vector<int32_t> partner_;
  std::vector<bool> positive_;
  int32_t plane_ = -1;
};

// Every vertex of the side being written holds its partner's delta mirrored
// across x; the other side keeps its own; the plane vertex loses its x.
TEST_F(MorphSymmetryTest, FullySelectedVerticesTakeTheirPartnersMirroredDelta) {
  for (const bool rightToLeft : {false, true}) {
    SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
    QTV_Object* spot = AddSpot("Spot");
    QTV_Mesh* mesh = spot->GetMesh();
    ASSERT_GT(mesh->GetVertexCount(), 1000);
    FillDeltas(mesh);
    const std::vector<float> before = Deltas(mesh);
    log_.messages.clear();
    undo_.steps.clear();
    symmetry_.ensured.clear();

    QTV_MakeMorphSymmetric(rightToLeft);

    const std::string message =
        std::string(rightToLeft ? "Make Symmetric - Right To Left" : "Make Symmetric - Left To Right") + " for morph";
    EXPECT_EQ(log_.messages, std::vector<std::string>{message});
    ASSERT_EQ(undo_.steps.size(), 1u);
    EXPECT_EQ(undo_.steps[0].object, "Spot");
    EXPECT_EQ(undo_.steps[0].message, message);
    EXPECT_EQ(undo_.steps[0].kind, 1002);
    EXPECT_NE(std::find(symmetry_.ensured.begin(), symmetry_.ensured.end(), mesh), symmetry_.ensured.end());
    EXPECT_TRUE(log_.warnings.empty());

    const std::vector<float> after = Deltas(mesh);
    // Left to right writes the negative side from the positive one.
    const bool writtenSide = rightToLeft;
    int32_t checked = 0;
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
      const int32_t p = partner_[v];
      if (v == p) {
        EXPECT_EQ(after[3 * v], 0.0f);
        EXPECT_EQ(after[3 * v + 1], before[3 * v + 1]);
        EXPECT_EQ(after[3 * v + 2], before[3 * v + 2]);
        continue;
      }
      if (positive_[v] == writtenSide) {
        ASSERT_EQ(after[3 * v], -before[3 * p]) << "vertex " << v;
        ASSERT_EQ(after[3 * v + 1], before[3 * p + 1]) << "vertex " << v;
        ASSERT_EQ(after[3 * v + 2], before[3 * p + 2]) << "vertex " << v;
        ++checked;
      } else {
        for (int k = 0; k < 3; ++k) ASSERT_EQ(after[3 * v + k], before[3 * v + k]) << "vertex " << v;
      }
      // Afterwards the morph is mirror symmetric pair by pair.
      EXPECT_EQ(after[3 * v], -after[3 * p]);
      EXPECT_EQ(after[3 * v + 1], after[3 * p + 1]);
    }
    EXPECT_GT(checked, mesh->GetVertexCount() / 2 - 2);
    EXPECT_GE(plane_, 0);
    objects_->RemoveAllObjects();
  }
}

TEST_F(MorphSymmetryTest, SelectionStrengthBlendsAndHiddenVerticesKeepTheirDeltas) {
  QTV_Object* spot = AddSpot("Spot");
  QTV_Mesh* mesh = spot->GetMesh();
  FillDeltas(mesh);
  // Three vertices of the side that left to right writes.
  std::vector<int32_t> written;
  for (int32_t v = 0; v < mesh->GetVertexCount() && written.size() < 4; ++v)
    if (!positive_[v] && partner_[v] != v) written.push_back(v);
  ASSERT_EQ(written.size(), 4u);
  const float weights[3] = {0.04f, 0.5f, 1.0f};
  for (int i = 0; i < 3; ++i) mesh->GetHotSelectionContainer().SetVertexSelection(written[i], weights[i]);
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  flags.SetVertexFlags(written[3], flags.GetVertexFlags(written[3]) | 1u);  // hidden
  mesh->InvalidateSelectionArrays();
  const std::vector<float> before = Deltas(mesh);

  QTV_MakeMorphSymmetric(false);

  const std::vector<float> after = Deltas(mesh);
  for (int i = 0; i < 3; ++i) {
    const int32_t v = written[i], p = partner_[v];
    const float mirrored[3] = {-before[3 * p], before[3 * p + 1], before[3 * p + 2]};
    for (int k = 0; k < 3; ++k) {
      const float expected = weights[i] < 0.0499f ? before[3 * v + k]
                                                  : weights[i] * mirrored[k] + (1.0f - weights[i]) * before[3 * v + k];
      EXPECT_FLOAT_EQ(after[3 * v + k], expected) << "weight " << weights[i] << " axis " << k;
    }
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(after[3 * written[3] + k], before[3 * written[3] + k]);
}

TEST_F(MorphSymmetryTest, LockedOrUnselectedObjectsAreLeftAloneWithTheWarning) {
  QTV_Object* spot = AddSpot("Spot");
  QTV_Mesh* mesh = spot->GetMesh();
  FillDeltas(mesh);
  const std::vector<float> before = Deltas(mesh);
  spot->SetCustomPropertyBool("COMPLETELY_LOCKED", true);

  QTV_MakeMorphSymmetric(false);
  EXPECT_EQ(Deltas(mesh), before);
  EXPECT_EQ(log_.messages, std::vector<std::string>{"Make Symmetric - Left To Right for morph"});
  EXPECT_EQ(log_.warnings, std::vector<std::string>{kNoObjects});

  // Nothing selected at all: the same message and warning, no undo step.
  spot->SetCustomPropertyBool("COMPLETELY_LOCKED", false);
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) mesh->GetHotSelectionContainer().SetVertexSelection(v, 0.0f);
  mesh->InvalidateSelectionArrays();
  log_.warnings.clear();
  log_.repeats.clear();
  undo_.steps.clear();
  QTV_MakeMorphSymmetric(true);
  EXPECT_EQ(Deltas(mesh), before);
  EXPECT_TRUE(undo_.steps.empty());
  std::vector<std::string> warned = log_.warnings;
  warned.insert(warned.end(), log_.repeats.begin(), log_.repeats.end());
  EXPECT_NE(std::find(warned.begin(), warned.end(), kNoObjects), warned.end());
}

TEST_F(MorphSymmetryTest, MeshWithoutCurrentMorphIsAskedAboutAndSkipped) {
  QTV_Object* spot = AddSpot("Spot");
  QTV_Object* quad = AddQuadObject("Quad", true);
  FillDeltas(spot->GetMesh());
  const std::vector<float> before = Deltas(spot->GetMesh());
  quad->GetMesh()->GetMorphContainer().SetCurrentMorph(nullptr);

  QTV_MakeMorphSymmetric(false);

  // The quad is asked about, the Spot mesh still processed.
  std::vector<std::string> warned = log_.warnings;
  warned.insert(warned.end(), log_.repeats.begin(), log_.repeats.end());
  EXPECT_NE(std::find(warned.begin(), warned.end(), kAskForMorph), warned.end());
  EXPECT_EQ(std::find(warned.begin(), warned.end(), kNoObjects), warned.end());
  EXPECT_NE(Deltas(spot->GetMesh()), before);
  EXPECT_EQ(quad->GetMesh()->GetMorphContainer().GetCurrentMorph(), nullptr);
}

TEST_F(MorphSymmetryTest, TheCurrentUnionsMemberIsCreatedAndStaysZero) {
  QTV_Object* spot = AddSpot("Spot");
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  ASSERT_NE(morphs, nullptr);
  morphs->CreateNewMorph("Mirror Me");
  QTV_MorphUnion* current = morphs->GetCurrentMorphUnion().Raw();
  ASSERT_NE(current, nullptr);
  ASSERT_TRUE(current->members.empty());

  QTV_MakeMorphSymmetric(false);

  QTV_Morph* member = spot->GetMesh()->GetMorphContainer().GetCurrentMorph();
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->GetName(), "Mirror Me");
  EXPECT_EQ(current->members, (QTV_List<uint32_t>{member->GetID()}));
  EXPECT_TRUE(member->Current);
  const std::vector<float> deltas = Deltas(spot->GetMesh());
  EXPECT_TRUE(std::all_of(deltas.begin(), deltas.end(), [](float d) { return d == 0.0f; }));
}

}  // namespace
