// Imported objects: the record of where they came from (the fixed-asset mark
// and path), their registration in the scene (the "All Polygons" warnings)
// and the end of a geometry import (maps bound for the new objects only).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "io/manager/io_manager_scene.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_test_data.h"
#include "qtv_test_managers.h"

namespace {

// Puts a test layer manager into the scene so that display group states can be set by hand, then
// drives the IO manager's import steps singly and through a whole file import. The factory stores
// the new manager in the registry as well as returning it; SetUp finds it there and keeps the
// pointer in layers_. The tests read the results from the objects' custom properties, the warnings
// gathered in log_ and the map sources bound to the Color channel. Where rounds share the scene, a
// test first clears whatever its next check would otherwise count twice.
QTV_Manager* CreateTestLayerManager(QTV_Managers& registry) {
  auto* manager = new TestLayerManager;
  registry.layerManager = manager;
  return manager;
}

class ImportedObjectsScene : public IOManagerScene {
 protected:
  ImportedObjectsScene() : IOManagerScene("imported_objects") {}
  void RegisterManagers() override {
    // The base registers first, so a layer factory it may set cannot replace the one set here.
    IOManagerScene::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eLayer, &CreateTestLayerManager);
  }
  void SetUp() override {
    IOManagerScene::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // before the managers are used.
    if (HasFatalFailure()) return;
    // The cast gives null both for no manager and for one of another type, so the assertion below
    // covers both.
    layers_ = dynamic_cast<TestLayerManager*>(QTV_Managers::Find(QTV_Managers::eLayer));
    ASSERT_NE(layers_, nullptr) << "the test layer manager is not in place";
  }

  // Whether the object's property is flagged to be saved with it.
  static bool IsSaved(QTV_Object* object, const char* name) {
    // Held until the return, so the lookup and the read of Flags happen under one lock.
    ThreadLockerGuard guard(&object->GetPropertyLock());
    QTV_CustomProperty* property = object->FindCustomProperty(name);
    // A missing property counts as not saved, so a true result also proves that the property
    // exists.
    return property && (property->Flags & 2) != 0;
  }
  // A unit quad object in the scene whose Color channel names the picture file.
  QTV_Object* AddObjectNamingMap(const char* name, const std::string& picture) {
    auto* object = new QTV_Object();
    object->SetName(name);
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, UnitQuad());
    // Only the file name is set here; no map is bound until the import is finished.
    mesh->GetMaterialAt(0)->FindChannelByName("Color")->SetImportMapFileName(picture.c_str());
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }
  // Null means that no map is bound. The object must have a mesh, a first material and a Color
  // channel.
  static QTV_MaterialMapSource* ShownMap(QTV_Object* object) {
    return object->GetMesh()->GetMaterialAt(0)->FindChannelByName("Color")->GetBoundMapSource();
  }

  TestLayerManager* layers_ = nullptr;
};

TEST_F(ImportedObjectsScene, OnlyGeometryFilesBecomeFixedAssets) {
  struct Case {
    int32_t kind;
    bool fixedWithOption;  // "isFixedAsset" when the import panel's option is on
  };
  // The expected mark is the option and this flag together: OBJ gives true with the option on and
  // false with it off, while FBX gives false both times.
  const Case cases[] = {
      {QTV_ImportSource::eImportSource_Raw, false}, {QTV_ImportSource::eImportSource_CR2, false},
      {QTV_ImportSource::eImportSource_OBJ, true},  {QTV_ImportSource::eImportSource_FBX, false},
      {QTV_ImportSource::eImportSource_PP2, true},  {QTV_ImportSource::eImportSource_HR2, true},
      {QTV_ImportSource::eImportSource_DSF, true},
  };
  for (bool option : {true, false}) {
    io_->SetCustomPropertyBool("INPUT_MESH_FIXED_ASSET", option, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + (option ? ", option on" : ", option off"));
      QTV_ImportSource source;
      source.kind = c.kind;
      source.path = "/art/thing.file";
      QTV_Object* object = io_->CreateImportedObject(source);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->GetName(), "New Object");
      EXPECT_EQ(object->GetCustomPropertyBool("isFixedAsset"), option && c.fixedWithOption);
      // Checked for unmarked kinds too: the property must be written and saved even when its value
      // is false.
      EXPECT_TRUE(IsSaved(object, "isFixedAsset"));
      EXPECT_EQ(object->GetCustomPropertyString("fixedAsset/path"), "/art/thing.file");
      EXPECT_TRUE(IsSaved(object, "fixedAsset/path"));
      EXPECT_EQ(CountObjects(), 0) << "the importer files the object";
      // The object never entered the scene tree, so the test has to free it.
      delete object;
    }
  }
}

TEST_F(ImportedObjectsScene, FixedAssetPathsKeepForwardSlashes) {
  struct Case {
    int32_t kind;
    const char* path;
    const char* stored;
  };
  // The kind decides the clean-up. For PP2, the quotes go and both colons and the backslash turn
  // into slashes, giving /Runtime/Props/hat.pp2. For OBJ only backslashes change: the drive colon
  // in C: stays, and so do the blank and quotes in the last row.
  const Case cases[] = {
      {QTV_ImportSource::eImportSource_OBJ, "C:\\Content\\Props\\box.obj", "C:/Content/Props/box.obj"},
      {QTV_ImportSource::eImportSource_OBJ, "/art/box.obj", "/art/box.obj"},
      // Figure and prop files: the quotes and blanks around the path go, and
      // a colon-separated library path becomes a file path.
      {QTV_ImportSource::eImportSource_CR2, "  \"/Runtime/Figures/Hero.cr2\" ", "/Runtime/Figures/Hero.cr2"},
      {QTV_ImportSource::eImportSource_PP2, "\":Runtime:Props\\hat.pp2\"", "/Runtime/Props/hat.pp2"},
      {QTV_ImportSource::eImportSource_OBJ, " \"/art/box.obj\"", " \"/art/box.obj\""},
  };
  for (const Case& c : cases) {
    auto object = std::make_unique<QTV_Object>();
    io_->SetFixedAssetPath(object.get(), c.path, c.kind);
    EXPECT_EQ(object->GetCustomPropertyString("fixedAsset/path"), c.stored) << c.path;
  }
}

TEST_F(ImportedObjectsScene, ImportedObjFileIsAFixedAssetWithTheOption) {
  const std::string folder = root_ + "/Content/Props/";
  std::filesystem::create_directories(folder);
  // Copied once, before the loop, because copy_file throws when the target already exists.
  std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_triangulated.obj"), folder + "box.obj");
  for (bool option : {true, false}) {
    SCOPED_TRACE(option ? "option on" : "option off");
    // Without this the second round would count two objects.
    objects_->RemoveAllObjects();
    io_->SetCustomPropertyBool("INPUT_MESH_FIXED_ASSET", option, 0);
    io_->ImportFileByKind((folder + "box.obj").c_str());
    ASSERT_EQ(CountObjects(), 1);
    QTV_Object* object = objects_->GetCurrentObject().Raw();
    ASSERT_NE(object, nullptr);
    // The file import replaces the name "New Object" that CreateImportedObject gives.
    EXPECT_EQ(object->GetName(), "box.obj");
    EXPECT_EQ(object->GetCustomPropertyBool("isFixedAsset"), option);
    EXPECT_EQ(object->GetCustomPropertyString("fixedAsset/path"), folder + "box.obj");
    EXPECT_TRUE(IsSaved(object, "fixedAsset/path"));
  }
}

TEST_F(ImportedObjectsScene, AllPolygonsStateIsReportedOnRegistration) {
  struct Case {
    const char* label;
    bool hidden, locked;
    std::vector<std::string> warnings;
  };
  // The whole warning list is compared, so these texts must match the reported ones exactly.
  const std::string hidden =
      "The 'All Polygons' Display Group is hidden, hence this newly imported item is not visible.";
  const std::string locked =
      "The 'All Polygons' Display Group is locked, hence this newly imported item is locked as well.";
  const Case cases[] = {
      {"hidden", true, false, {hidden}},
      {"locked", false, true, {locked}},
      {"hidden and locked: hidden only", true, true, {hidden}},
      {"neither", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QTV_DisplayGroupState allPolygons;
    allPolygons.hidden = c.hidden;
    allPolygons.locked = c.locked;
    QTV_DisplayGroupState face;
    // With this group hidden and locked, the "neither" case would get a warning if any group but
    // the first were looked at.
    face.bit = 1;
    face.hidden = face.locked = true;  // only the first group counts
    layers_->groups = {allPolygons, face};
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    BuildMesh(mesh, UnitQuad());
    objects_->GetObjectTree()->AddMember(object);
    // Cleared after the object joins the tree, so that only warnings from the registration are
    // compared.
    log_.warnings.clear();
    EXPECT_TRUE(io_->RegisterImportedObject(object)) << "registered all the same";
    EXPECT_EQ(log_.warnings, c.warnings);
  }
  // No object, or one without a mesh: nothing to register, nothing reported.
  layers_->groups = {};
  // Hidden and locked, so the silence below comes from the missing object or mesh and not from the
  // group's state.
  layers_->groups.push_back(QTV_DisplayGroupState{0, true, true, false});
  log_.warnings.clear();
  EXPECT_FALSE(io_->RegisterImportedObject(nullptr));
  auto empty = std::make_unique<QTV_Object>();
  EXPECT_FALSE(io_->RegisterImportedObject(empty.get()));
  EXPECT_TRUE(log_.warnings.empty()) << log_.warnings.front();
}

TEST_F(ImportedObjectsScene, MapsAreBoundForNewObjectsOnlyAndOnlyWithImportTextures) {
  const std::string picture = QTV_TestDataFile("/models/spot/spot_texture.png");
  for (bool importMaps : {true, false}) {
    SCOPED_TRACE(importMaps ? "Import Textures on" : "Import Textures off");
    objects_->RemoveAllObjects();
    // Drops the map loaded in the round before, so the round with the option off starts without
    // it.
    QTV_GetMapManager()->DeleteAllMapSources();
    QTV_Object* before = AddObjectNamingMap("Before", picture);
    // Set by hand to stand for an object that was there before the import. Both objects name the
    // same picture, so this mark alone accounts for the different outcome.
    before->SetCustomPropertyBool("import/temp/previouslyLoaded", true, 4);
    QTV_Object* added = AddObjectNamingMap("Added", picture);
    io_->ImportMaps = importMaps;
    io_->FinishGeometryImport(picture.c_str());
    EXPECT_EQ(ShownMap(before), nullptr) << "objects present before the import are left alone";
    QTV_MaterialMapSource* shown = ShownMap(added);
    EXPECT_EQ(shown != nullptr, importMaps);
    if (shown) { EXPECT_EQ(shown->GetName(), "spot_texture.png"); }
  }
  // The last round leaves the option off, so it is turned on again.
  io_->ImportMaps = true;
}

}  // namespace
