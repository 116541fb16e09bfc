#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "model/mesh/mesh_fixture.h"

namespace {

QTV_Material* AddMaterial(QTV_Mesh* mesh, const char* name) {
  auto* material = new QTV_Material();
  material->SetName("%s", name);
  mesh->AppendMaterial(material);
  return material;
}

QTV_MaterialMapSource* NewSource(const char* name) {
  auto* source = new QTV_MaterialMapSource();
  source->SetName("%s", name);
  return source;
}

int32_t IdOf(const QTV_BaseClass* object) { return static_cast<int32_t>(object->GetID()); }

std::vector<int> PolygonsOf(const QTV_MaterialMapBinding* binding) {
  return std::vector<int>(binding->GetPolygons(), binding->GetPolygons() + binding->GetPolygonCount());
}

// Four triangles over a 2 x 2 x 0 square; materials set per polygon.
QTV_Mesh* SquareMesh(const std::vector<int>& materials) {
  auto* mesh = new QTV_Mesh();
  MeshData data;
  data.positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}};
  data.polygons = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
  BuildMesh(mesh, data, false);
  for (size_t p = 0; p < materials.size(); ++p) mesh->SetPolygonMaterial(static_cast<int>(p), materials[p]);
  return mesh;
}

class MapImport : public testing::Test {
 protected:
  void SetUp() override { QTV_MeshMaterialContainer::SetMapImportServices(QTV_MapImportServices()); }
  void TearDown() override { QTV_MeshMaterialContainer::SetMapImportServices(QTV_MapImportServices()); }
};

}  // namespace

TEST(MaterialContainer, MaterialHasItsSevenChannels) {
  QTV_Material material;
  for (const char* name : {"Color", "Transparency", "Bump", "Displacement", "Specular", "Ambient", "Glossy"})
    EXPECT_NE(material.FindChannelByName(name), nullptr) << name;
  EXPECT_EQ(material.FindChannelByName("color"), material.Color.Raw());
  EXPECT_EQ(material.FindChannelByName("Shine"), nullptr);
  EXPECT_EQ(QTV_Material::GetChannelForViewport("BUMP", &material), material.Bump.Raw());
}

TEST(MaterialContainer, ImportMapPathTakesForwardSlashes) {
  QTV_MaterialChannel channel("Color");
  channel.SetImportMapFileName("textures\\skin.png");
  EXPECT_EQ(channel.GetImportMapFileName(), "textures/skin.png");
  channel.SetImportMapFileName("");
  EXPECT_EQ(channel.GetImportMapFileName(), "");
}

TEST(MaterialContainer, FindByNameExactAndWithoutCase) {
  QTV_Mesh* mesh = SquareMesh({});
  AddMaterial(mesh, "");
  QTV_Material* skin = AddMaterial(mesh, "skin");
  EXPECT_EQ(mesh->FindMaterial("skin"), skin);
  EXPECT_EQ(mesh->FindMaterial("Skin"), nullptr);
  EXPECT_EQ(mesh->FindMaterial(""), nullptr);  // even though a material has an empty name
  EXPECT_EQ(mesh->FindMaterialIndex("Skin"), 1);
  EXPECT_EQ(mesh->FindMaterialIndex("hair"), -1);
  EXPECT_EQ(skin->index, 1);
  EXPECT_EQ(mesh->GetMaterialCount(), 2);
  EXPECT_EQ(static_cast<QTV_Material*>(mesh->GetMaterial(1)), skin);
  EXPECT_EQ(static_cast<QTV_Material*>(mesh->GetMaterial(2)), nullptr);
  EXPECT_EQ(static_cast<QTV_Material*>(mesh->GetMaterial(-1)), nullptr);
  delete mesh;
}

TEST(MaterialContainer, PolygonLookupsFollowTheChain) {
  QTV_Mesh* mesh = SquareMesh({0, 1, -1, 5});
  QTV_Material* a = AddMaterial(mesh, "a");
  QTV_Material* b = AddMaterial(mesh, "b");
  QTV_MaterialMapSource* skin = NewSource("skin");
  QTV_MaterialMapSource* bumps = NewSource("bumps");
  a->Color->bindingID = IdOf(mesh->CreateMapBinding(skin));
  b->Bump->bindingID = IdOf(mesh->CreateMapBinding(bumps));

  EXPECT_EQ(mesh->GetPolygonColorMapSource(0), skin);
  EXPECT_EQ(mesh->GetPolygonColorMapSource(1), nullptr);  // b's Color has no binding
  EXPECT_EQ(mesh->GetPolygonChannelMapSource("Bump", 1), bumps);
  EXPECT_EQ(mesh->GetPolygonMapBinding("bump", 1), bumps);
  EXPECT_EQ(mesh->GetPolygonMapBinding("Specular", 1), nullptr);
  for (int polygon : {2, 3, -1, 9}) {  // material -1, material beyond the list, polygons outside the mesh
    EXPECT_EQ(mesh->GetPolygonColorMapSource(polygon), nullptr) << polygon;
    EXPECT_EQ(mesh->GetPolygonChannelMapSource("Bump", polygon), nullptr) << polygon;
  }
  EXPECT_TRUE(mesh->UsesMapSource(skin));
  EXPECT_FALSE(mesh->UsesMapSource(nullptr));

  // A binding whose map source is gone shows nothing.
  delete skin;
  EXPECT_EQ(mesh->GetPolygonColorMapSource(0), nullptr);
  delete mesh;
  delete bumps;
}

TEST(MaterialContainer, RefreshDropsStaleBindingsAndListsPolygons) {
  QTV_Mesh* mesh = SquareMesh({0, 0, 1, -1});
  QTV_Material* a = AddMaterial(mesh, "a");
  QTV_Material* b = AddMaterial(mesh, "b");
  QTV_MaterialMapSource* shared = NewSource("shared");
  QTV_MaterialMapSource* unused = NewSource("unused");
  QTV_MaterialMapSource* doomed = NewSource("doomed");
  QTV_MaterialMapBinding* sharedBinding = mesh->CreateMapBinding(shared);
  QTV_MaterialMapBinding* unusedBinding = mesh->CreateMapBinding(unused);  // no channel names it
  QTV_MaterialMapBinding* doomedBinding = mesh->CreateMapBinding(doomed);
  a->Color->bindingID = IdOf(sharedBinding);
  b->Bump->bindingID = IdOf(sharedBinding);
  b->Color->bindingID = IdOf(doomedBinding);
  b->Transparency->bindingID = 999999;  // names no binding
  const int32_t unusedId = IdOf(unusedBinding);
  const int32_t doomedId = IdOf(doomedBinding);
  delete doomed;

  mesh->RefreshMapBindings();
  ASSERT_EQ(mesh->GetMapList().size(), 1u);
  EXPECT_EQ(mesh->GetMapList()[0], sharedBinding);
  EXPECT_EQ(sharedBinding->listIndex, 0);
  EXPECT_EQ(PolygonsOf(sharedBinding), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(QTV_MaterialMapBinding::FromID(unusedId), nullptr);
  EXPECT_EQ(QTV_MaterialMapBinding::FromID(doomedId), nullptr);
  EXPECT_EQ(b->Color->bindingID, 0);
  EXPECT_EQ(b->Transparency->bindingID, 0);
  EXPECT_EQ(b->Bump->bindingID, IdOf(sharedBinding));

  // Material b leaves the list: only a's polygons remain.
  mesh->GetMaterialList().GetMembers().pop_back();
  delete b;
  mesh->RefreshMapBindings();
  EXPECT_EQ(PolygonsOf(sharedBinding), (std::vector<int>{0, 1}));
  delete mesh;
  delete shared;
  delete unused;
}

TEST(MaterialContainer, MaximumDisplacement) {
  QTV_Mesh* mesh = new QTV_Mesh();
  MeshData data;
  data.positions = {{0, 0, 0}, {30, 40, 0}, {0, 40, 0}};  // box diagonal 50
  data.polygons = {{0, 1, 2}};
  BuildMesh(mesh, data, false);
  mesh->SetPolygonMaterial(0, 0);
  QTV_Material* material = AddMaterial(mesh, "rock");
  mesh->AfterRawBuild();
  EXPECT_EQ(mesh->GetMaxDisplacement(), 0.0f);
  QTV_MaterialMapSource* height = NewSource("height");
  material->Displacement->bindingID = IdOf(mesh->CreateMapBinding(height));
  material->Displacement->Strength = 0.1f;
  mesh->RefreshMapBindings();
  EXPECT_NEAR(mesh->GetMaxDisplacement(), 5.0f, 1e-5f);
  delete mesh;
  delete height;
}

TEST(MaterialContainer, RebuildCreatesTheDefaultMaterialAndMakesTheFirstCurrent) {
  QTV_Mesh* mesh = MakeMesh(3, {{0, 1, 2}});
  ASSERT_EQ(mesh->GetMaterialListCount(), 1);
  EXPECT_EQ(mesh->GetMaterialAt(0)->GetName(), "default");
  EXPECT_EQ(mesh->GetPolygonMaterial(0), 0);
  EXPECT_EQ(mesh->GetMaterialList().current, 0);
  delete mesh;
}

TEST_F(MapImport, OffClearsBindingsAndKeepsPaths) {
  QTV_Mesh* mesh = SquareMesh({0});
  QTV_Material* material = AddMaterial(mesh, "m");
  material->Color->bindingID = 12345;
  material->Color->SetImportMapFileName("skin.png");
  mesh->ImportMapsAfterImportObject();
  for (auto& channel : material->GetChannels()) EXPECT_EQ(channel->bindingID, 0);
  EXPECT_EQ(material->Color->GetImportMapFileName(), "skin.png");
  EXPECT_TRUE(mesh->GetMapList().empty());
  delete mesh;
}

TEST_F(MapImport, OneSourcePerFileAndOneQuestionPerPath) {
  std::vector<QTV_MaterialMapSource*> loaded;
  std::vector<std::pair<std::string, int>> located;
  QTV_MapImportServices services;
  services.importTextures = true;
  services.tagImportedMaps = true;
  services.mapSources = [&] { return loaded; };
  services.locateFile = [&](std::string& path, int mode, bool&) {
    located.emplace_back(path, mode);
    if (path.find("skin") != std::string::npos) {
      path = "/found/skin_v2.png";
      return true;
    }
    return false;
  };
  services.importImageMap = [&](const char* path) {
    QTV_MaterialMapSource* source = NewSource(path);
    loaded.push_back(source);
    return source;
  };
  services.makeUniqueMapFileName = [](const char* name, QTV_MaterialMapSource*) { return std::string(name); };
  QTV_MeshMaterialContainer::SetMapImportServices(services);

  QTV_Mesh* mesh = SquareMesh({0, 1, 1, 0});
  QTV_Material* a = AddMaterial(mesh, "a");
  QTV_Material* b = AddMaterial(mesh, "b");
  a->Color->SetImportMapFileName("C:\\A\\skin.png");
  b->Color->SetImportMapFileName("D:\\B\\SKIN.PNG");
  a->Bump->SetImportMapFileName("missing.png");
  b->Bump->SetImportMapFileName("missing.png");
  mesh->ImportMapsAfterImportObject();

  ASSERT_EQ(loaded.size(), 1u);
  ASSERT_EQ(mesh->GetMapList().size(), 1u);
  EXPECT_EQ(a->Color->bindingID, b->Color->bindingID);
  EXPECT_EQ(a->Color->GetBoundMapSource(), loaded[0]);
  EXPECT_EQ(loaded[0]->GetName(), "skin_v2.png");  // the found name, at the end
  EXPECT_TRUE(loaded[0]->GetCustomPropertyBool("utility/tagItem"));
  EXPECT_EQ(PolygonsOf(mesh->GetMapList()[0]), (std::vector<int>{0, 1, 2, 3}));
  // The missing file is asked about once, then only searched for.
  ASSERT_EQ(located.size(), 3u);
  EXPECT_EQ(located[0], (std::pair<std::string, int>{"C:/A/skin.png", 3}));
  EXPECT_EQ(located[1], (std::pair<std::string, int>{"missing.png", 3}));
  EXPECT_EQ(located[2], (std::pair<std::string, int>{"missing.png", 2}));
  // Every import path is used up.
  EXPECT_EQ(a->Bump->GetImportMapFileName(), "");
  EXPECT_EQ(b->Color->GetImportMapFileName(), "");
  delete mesh;
  for (QTV_MaterialMapSource* source : loaded) delete source;
}
