// The mesh root's material slots: a root made from a mesh (as a subdivided
// copy is) answers with the material list of the mesh it belongs to.
#include <gtest/gtest.h>

#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshRoot.h"

namespace {

// A geometry core of its own, made from a mesh, as the subdivided copies are.
class DerivedRoot : public QTV_MeshRoot {};

TEST(MeshRootMaterials, DerivedRootAnswersWithItsMeshsMaterialList) {
  QTV_Mesh mesh;
  for (const char* name : {"Skin", "Eyes"}) {
    auto* material = new QTV_Material();
    material->SetName("%s", name);
    mesh.GetMaterialContainer().AppendMaterial(material);
  }
  DerivedRoot derived;
  DerivedRoot alone;
  derived.SetMesh(&mesh);
  QTV_MeshRoot& meshAsRoot = mesh;
  struct Case {
    const char* what;
    QTV_MeshRoot* root;
    int32_t count;
  };
  const Case cases[] = {
      {"a root made from the mesh", &derived, 2},
      {"the mesh itself", &meshAsRoot, 2},
      {"a root without a mesh", &alone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.root->GetMaterialCount(), c.count);
    for (int32_t index = 0; index < c.count; ++index) {
      QTV_SafePtr<QTV_Material> material = c.root->GetMaterial(index);
      ASSERT_TRUE(material.Raw() != nullptr) << index;
      EXPECT_EQ(material.Raw(), mesh.GetMaterialAt(index));
    }
    EXPECT_EQ(c.root->GetMaterial(-1).Raw(), nullptr);
    EXPECT_EQ(c.root->GetMaterial(c.count).Raw(), nullptr);
  }
  EXPECT_EQ(derived.GetMaterial(1)->GetName(), "Eyes");
}

}  // namespace
