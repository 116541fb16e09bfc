// A strand deformer's whole drag on a head with a scalp and one strand: the
// press picks the strand under the pointer and weights it, the drag moves
// only the strand, and a long narrowing drag of Strand Widen-Narrow stops
// with every fully weighted vertex on its row centre.
#include <cmath>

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

}  // namespace
