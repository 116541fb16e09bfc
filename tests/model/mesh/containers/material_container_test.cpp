/*
 * Checks how a mesh gets from a polygon to the map that covers it, and how imported file paths
 * become such maps. A lookup runs from the polygon's material index to the material, its channel,
 * the channel's bindingID, the binding and last the map source; a gap along the way yields null.
 * The plain tests build small meshes and wire bindings by hand, while the MapImport tests let the
 * engine do it, with test managers and scripted dialog answers. Bindings point at map sources that
 * the mesh does not own, so a mesh is released before the sources its bindings still use.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "core/engine/engine_test_support.h"
#include "model/mesh/mesh_fixture.h"
#include "qtv_test_managers.h"

namespace {

// The mesh owns the material once it is appended, so the returned pointer is borrowed. The first
// call on a mesh from SquareMesh gives index 0, the next index 1.
QTV_Material* AddMaterial(QTV_Mesh* mesh, const char* name) {
  auto* material = new QTV_Material();
  material->SetName("%s", name);
  mesh->AppendMaterial(material);
  return material;
}

// The source starts out with no owner: the caller keeps it in a unique_ptr, deletes it or hands it
// to a tree.
QTV_MaterialMapSource* NewSource(const char* name) {
  auto* source = new QTV_MaterialMapSource();
  source->SetName("%s", name);
  return source;
}

int32_t IdOf(const QTV_BaseClass* object) { return static_cast<int32_t>(object->GetID()); }

// Copies the list so that one EXPECT_EQ compares length, order and values together.
std::vector<int> PolygonsOf(const QTV_MaterialMapBinding* binding) {
  return std::vector<int>(binding->GetPolygons(), binding->GetPolygons() + binding->GetPolygonCount());
}

// Four triangles over a 2 x 2 x 0 square; materials set per polygon.
QTV_Mesh* SquareMesh(const std::vector<int>& materials) {
  auto* mesh = new QTV_Mesh();
  MeshData data;
  data.positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}};
  // Each triangle joins one side of the square to the centre vertex 4.
  data.polygons = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
  BuildMesh(mesh, data, false);
  // The mesh has no materials yet, so the indices are stored ahead of them and may be -1 or past
  // the end. An empty list sets none.
  for (size_t p = 0; p < materials.size(); ++p) mesh->SetPolygonMaterial(static_cast<int>(p), materials[p]);
  return mesh;
}

// The engine (whose file locator searches and asks through scripted boxes)
// with test map and input/output managers: the map manager's tree holds the
// loaded maps, and an imported image joins it.
class MapImport : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine_ = QTV_Engine::CreateInstance("Ternvale");
    ASSERT_NE(engine_, nullptr);
    mapTree_ = std::make_unique<QTV_TopTreeGroup>();
    Maps().mapTree = mapTree_.get();
    tree_ = mapTree_.get();
    // The test importer names the source after the full path and gives it to the tree, which then
    // owns it.
    ObjectTestManagers::Of<TestIOManager>().importImage = [](const char* path) {
      QTV_MaterialMapSource* source = NewSource(path);
      tree_->AddMember(source);
      return source;
    };
  }
  void TearDown() override {
    mapTree_.reset();  // the maps go with their tree
    // The pointer is static and would otherwise outlive the tree it points to.
    tree_ = nullptr;
    EngineTest::TearDown();
  }
  static TestMapManager& Maps() { return ObjectTestManagers::Of<TestMapManager>(); }
  // The loaded maps, in tree order.
  static std::vector<QTV_MaterialMapSource*> Loaded() {
    QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
    QTV_TreeGroup::CollectMapSources(tree_, queue, false);
    std::vector<QTV_MaterialMapSource*> sources;
    // The queue converts to its front element when a pointer is wanted, so each pass copies the
    // front before pop_front removes it.
    for (; !queue.empty(); queue.pop_front()) sources.push_back(queue);
    return sources;
  }

  ObjectTestManagers managers_;  // registered before SetUp creates the engine
  QTV_Engine* engine_ = nullptr;
  std::unique_ptr<QTV_TopTreeGroup> mapTree_;
  // Static because the importImage lambda captures nothing and Loaded has no object to read it
  // from.
  static inline QTV_TopTreeGroup* tree_ = nullptr;
};

}  // namespace

TEST(MaterialContainer, MaterialHasItsSevenChannels) {
  QTV_Material material;
  for (const char* name : {"Color", "Transparency", "Bump", "Displacement", "Specular", "Ambient", "Glossy"})
    EXPECT_NE(material.FindChannelByName(name), nullptr) << name;
  // Lookup by name ignores case and returns the very channel the material holds, not a copy; an
  // unknown name gives null.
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

// The two lookups differ on purpose in these checks: for "Skin", FindMaterial is case-sensitive
// and gives null, while FindMaterialIndex ignores case and gives 1. With two materials the valid
// indices are 0 and 1.
TEST(MaterialContainer, FindByNameExactAndWithoutCase) {
  std::unique_ptr<QTV_Mesh> meshOwner(SquareMesh({}));
  QTV_Mesh* mesh = meshOwner.get();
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
}

TEST(MaterialContainer, PolygonLookupsFollowTheChain) {
  std::unique_ptr<QTV_Mesh> meshOwner(SquareMesh({0, 1, -1, 5}));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_Material* a = AddMaterial(mesh, "a");
  QTV_Material* b = AddMaterial(mesh, "b");
  QTV_MaterialMapSource* skin = NewSource("skin");
  std::unique_ptr<QTV_MaterialMapSource> bumpsOwner(NewSource("bumps"));
  QTV_MaterialMapSource* bumps = bumpsOwner.get();
  // Material a gets a map in Color alone and b in Bump alone, so a lookup that picked the wrong
  // channel would show up.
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
  // No refresh has run, so the channel still carries its bindingID; the lookup itself has to
  // notice that the source is gone.
  EXPECT_EQ(mesh->GetPolygonColorMapSource(0), nullptr);
  // Locals are destroyed in reverse order, which would free the source before the mesh. The
  // explicit resets put the mesh first.
  meshOwner.reset();
  bumpsOwner.reset();
}

TEST(MaterialContainer, RefreshDropsStaleBindingsAndListsPolygons) {
  std::unique_ptr<QTV_Mesh> meshOwner(SquareMesh({0, 0, 1, -1}));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_Material* a = AddMaterial(mesh, "a");
  QTV_Material* b = AddMaterial(mesh, "b");
  std::unique_ptr<QTV_MaterialMapSource> sharedOwner(NewSource("shared"));
  QTV_MaterialMapSource* shared = sharedOwner.get();
  std::unique_ptr<QTV_MaterialMapSource> unusedOwner(NewSource("unused"));
  QTV_MaterialMapSource* unused = unusedOwner.get();
  QTV_MaterialMapSource* doomed = NewSource("doomed");
  QTV_MaterialMapBinding* sharedBinding = mesh->CreateMapBinding(shared);
  QTV_MaterialMapBinding* unusedBinding = mesh->CreateMapBinding(unused);  // no channel names it
  QTV_MaterialMapBinding* doomedBinding = mesh->CreateMapBinding(doomed);
  a->Color->bindingID = IdOf(sharedBinding);
  b->Bump->bindingID = IdOf(sharedBinding);
  b->Color->bindingID = IdOf(doomedBinding);
  b->Transparency->bindingID = 999999;  // names no binding
  // The refresh destroys these two bindings, so their IDs must be read beforehand.
  const int32_t unusedId = IdOf(unusedBinding);
  const int32_t doomedId = IdOf(doomedBinding);
  delete doomed;

  mesh->RefreshMapBindings();
  ASSERT_EQ(mesh->GetMapList().size(), 1u);
  EXPECT_EQ(mesh->GetMapList()[0], sharedBinding);
  EXPECT_EQ(sharedBinding->listIndex, 0);
  // Polygons 0 and 1 come from a's Color and polygon 2 from b's Bump; polygon 3 has material -1
  // and is left out.
  EXPECT_EQ(PolygonsOf(sharedBinding), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(QTV_MaterialMapBinding::FromID(unusedId), nullptr);
  EXPECT_EQ(QTV_MaterialMapBinding::FromID(doomedId), nullptr);
  // A channel whose ID no longer names a live binding is reset to 0, the value for no binding.
  EXPECT_EQ(b->Color->bindingID, 0);
  EXPECT_EQ(b->Transparency->bindingID, 0);
  EXPECT_EQ(b->Bump->bindingID, IdOf(sharedBinding));

  // Material b leaves the list: only a's polygons remain.
  mesh->GetMaterialList().GetMembers().pop_back();
  // Taking the pointer off the list does not free the material. Polygon 2 keeps index 1, which now
  // lies past the end, so the next refresh skips it.
  delete b;
  mesh->RefreshMapBindings();
  EXPECT_EQ(PolygonsOf(sharedBinding), (std::vector<int>{0, 1}));
  meshOwner.reset();
  sharedOwner.reset();
  unusedOwner.reset();
}

TEST(MaterialContainer, MaximumDisplacement) {
  auto meshOwner = std::make_unique<QTV_Mesh>();
  QTV_Mesh* mesh = meshOwner.get();
  MeshData data;
  data.positions = {{0, 0, 0}, {30, 40, 0}, {0, 40, 0}};  // box diagonal 50
  data.polygons = {{0, 1, 2}};
  BuildMesh(mesh, data, false);
  mesh->SetPolygonMaterial(0, 0);
  QTV_Material* material = AddMaterial(mesh, "rock");
  mesh->AfterRawBuild();
  // Without a map bound to Displacement the maximum is zero.
  EXPECT_EQ(mesh->GetMaxDisplacement(), 0.0f);
  std::unique_ptr<QTV_MaterialMapSource> heightOwner(NewSource("height"));
  QTV_MaterialMapSource* height = heightOwner.get();
  material->Displacement->bindingID = IdOf(mesh->CreateMapBinding(height));
  material->Displacement->Strength = 0.1f;
  mesh->RefreshMapBindings();
  // Strength scales the box diagonal: 0.1 times the root of 30² + 40², which is 50, gives 5. The
  // tolerance absorbs float rounding.
  EXPECT_NEAR(mesh->GetMaxDisplacement(), 5.0f, 1e-5f);
  meshOwner.reset();
  heightOwner.reset();
}

// No material is added by hand here, yet the list holds one named "default" and the polygon refers
// to it.
TEST(MaterialContainer, RebuildCreatesTheDefaultMaterialAndMakesTheFirstCurrent) {
  std::unique_ptr<QTV_Mesh> meshOwner(MakeMesh(3, {{0, 1, 2}}));
  QTV_Mesh* mesh = meshOwner.get();
  ASSERT_EQ(mesh->GetMaterialListCount(), 1);
  EXPECT_EQ(mesh->GetMaterialAt(0)->GetName(), "default");
  EXPECT_EQ(mesh->GetPolygonMaterial(0), 0);
  EXPECT_EQ(mesh->GetMaterialList().current, 0);
}

TEST_F(MapImport, OffClearsBindingsAndKeepsPaths) {
  std::unique_ptr<QTV_Mesh> owned(SquareMesh({0}));
  QTV_Mesh* mesh = owned.get();
  QTV_Material* material = AddMaterial(mesh, "m");
  // This ID names no binding, so the import step must clear it even though importTextures is not
  // switched on here.
  material->Color->bindingID = 12345;
  material->Color->SetImportMapFileName("skin.png");
  mesh->ImportMapsAfterImportObject();
  for (auto& channel : material->GetChannels()) EXPECT_EQ(channel->bindingID, 0);
  EXPECT_EQ(material->Color->GetImportMapFileName(), "skin.png");
  EXPECT_TRUE(mesh->GetMapList().empty());
  EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(MapImport, OneSourcePerFileAndOneQuestionPerPath) {
  Maps().importTextures = true;
  Maps().tagImportedMaps = true;
  // The user finds the skin under another name and declines to look for the missing file.
  const std::string found = root_ + "/found/skin_v2.png";
  ASSERT_EQ(system(("mkdir -p '" + root_ + "/found'").c_str()), 0);
  WriteWholeFile(found, "png");
  // Answers are used in the order the boxes open: Yes for the skin, which leads to the file
  // dialog, then No for the missing file.
  script_.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::No});
  script_.QueueFileAnswer(found);

  std::unique_ptr<QTV_Mesh> owned(SquareMesh({0, 1, 1, 0}));  // goes before the maps its bindings name
  QTV_Mesh* mesh = owned.get();
  QTV_Material* a = AddMaterial(mesh, "a");
  QTV_Material* b = AddMaterial(mesh, "b");
  a->Color->SetImportMapFileName("C:\\A\\skin.png");
  // Folder and letter case both differ from a's path, yet the two channels must end up sharing one
  // map.
  b->Color->SetImportMapFileName("D:\\B\\SKIN.PNG");
  a->Bump->SetImportMapFileName("missing.png");
  b->Bump->SetImportMapFileName("missing.png");
  mesh->ImportMapsAfterImportObject();

  const std::vector<QTV_MaterialMapSource*> loaded = Loaded();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(ObjectTestManagers::Of<TestIOManager>().imageImports, std::vector<std::string>{found});
  ASSERT_EQ(mesh->GetMapList().size(), 1u);
  EXPECT_EQ(a->Color->bindingID, b->Color->bindingID);
  EXPECT_EQ(a->Color->GetBoundMapSource(), loaded[0]);
  // The importer named the source by its full path, so this shorter name shows that the import
  // step renames it afterwards.
  EXPECT_EQ(loaded[0]->GetName(), "skin_v2.png");  // the found name, at the end
  EXPECT_EQ(Maps().uniqueNameRequests, std::vector<std::string>{"skin_v2.png"});
  EXPECT_TRUE(loaded[0]->GetCustomPropertyBool("utility/tagItem"));
  // Both materials use the one binding, so it lists the polygons of a (0 and 3) and of b (1 and 2)
  // in ascending order.
  EXPECT_EQ(PolygonsOf(mesh->GetMapList()[0]), (std::vector<int>{0, 1, 2, 3}));
  // The skin is asked about once (the second channel shares its map); the
  // missing file is asked about once, then only searched for.
  const std::vector<QTV_OSScript::Box> boxes = script_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "The file 'skin.png' cannot be found. Do you want to find it now?");
  EXPECT_EQ(boxes[1].text, "The file 'missing.png' cannot be found. Do you want to find it now?");
  // The declined question opens no file dialog.
  EXPECT_EQ(script_.FileDialogs().size(), 1u);
  // Every import path is used up.
  EXPECT_EQ(a->Bump->GetImportMapFileName(), "");
  EXPECT_EQ(b->Color->GetImportMapFileName(), "");
}
