// Strand Delete in the assembled program: a press and release on a strand in
// a real front viewport, with the question answered Yes, removes the strand
// and leaves the scalp.
#include <gtest/gtest.h>

#include "hair/QTV_HairPickers.h"
#include "model/hair/hair_mesh_data.h"
#include "programs/viewport_program.h"

namespace {

class HairDeleteProgram : public ViewportProgram {
 protected:
  // A scalp grid at y = 0 (facing up, edge-on to the front view) and a
  // default strand of 5 × 21 vertices standing in front of it, facing the
  // front view: x 0..0.4, y 0..2, z 0.5.
  QTV_Object* AddScalpWithStrand() {
    HairMeshData hair;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) hair.AddScalp(-1.0f + 0.5f * j, 0.0f, -1.0f + 0.5f * i, 0.5f);
    hair.AddStrand(0.0f, 0.0f, 0.5f);
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildHairMesh(mesh, hair);
    mesh->CalculateNormals(false);
    mesh->CalculateBounds();
    object->SetName("Scalp");
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }
};

TEST_F(HairDeleteProgram, PressAndReleaseOnAStrandWithYesRemovesIt) {
  QTV_Object* scalp = AddScalpWithStrand();
  QTV_Mesh* mesh = scalp->GetMesh();
  ASSERT_EQ(mesh->GetVertexCount(), 64 + 105);
  ASSERT_EQ(mesh->GetPolygonCount(), 16 + 80);
  QTV_Tool* tool = Tool("Strand Delete");
  ASSERT_NE(dynamic_cast<QTV_HairStrandDeleter*>(tool), nullptr);
  Use(tool);
  QTV_Viewport* v = FrontViewOnCanvas(200, 200);
  viewports_->OnViewportChanged(v);

  // Normalised (0.1, 0.5) lies over the scene point (0.2, 1.0) on the strand.
  script_.QueueBoxAnswers({QTV_Box::Yes});
  ASSERT_TRUE(tool->OnMouse(v, 0, 0, 0.1f, 0.5f));
  EXPECT_EQ(mesh->GetHotSelectionContainer().GetVertexSelection(64), 1.0f);
  EXPECT_EQ(mesh->GetVertexCount(), 64 + 105);
  ASSERT_TRUE(tool->OnMouse(v, 0, 1, 0.1f, 0.5f));
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, "Are you sure that you want to delete the selected strands ( no undo available )?");
  EXPECT_EQ(mesh->GetVertexCount(), 64);
  EXPECT_EQ(mesh->GetPolygonCount(), 16);
  EXPECT_TRUE(log_.warnings.empty() || log_.warnings.back().find("strand") == std::string::npos);

  // A press off the strands picks nothing and asks nothing.
  ASSERT_TRUE(tool->OnMouse(v, 0, 0, 0.8f, 0.8f));
  ASSERT_TRUE(tool->OnMouse(v, 0, 1, 0.8f, 0.8f));
  EXPECT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(mesh->GetVertexCount(), 64);
}

}  // namespace
