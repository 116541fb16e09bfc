// Loading an objects block whose fixed assets ("meshReference" objects) are
// read again from their source files: an asset whose geometry cannot be
// imported is dropped with one warning naming the object and the file, and
// everything else of the block loads. Run with an importer that reads the
// files that exist and with the input/output manager's neutral answer, under
// which no fixed asset can come back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "formats/QTV_ObjReader.h"
#include "model/objects/object_fixture.h"
#include "qtv_test_data.h"

namespace {

// Reads an OBJ file that exists into the object's new mesh.
bool ImportExistingObj(QTV_Object* object, const char* path, int32_t) {
  if (!path || access(path, R_OK) != 0) return false;
  auto* mesh = new QTV_Mesh(object);
  object->SetMesh(mesh);
  return LoadObjFile(path, mesh, false);
}

std::vector<std::string> ObjectNames(QTV_ObjectManager* manager) {
  std::vector<std::string> names;
  for (auto queue = manager->GetObjectQueue(0); !queue.empty(); queue.pop_front()) names.push_back(queue->GetName());
  return names;
}

using FixedAssetLoadTest = ObjectSceneTest;

TEST_F(FixedAssetLoadTest, AnAssetThatCannotBeImportedIsDroppedWithOneWarning) {
  const std::string spot = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  const std::string missing = root_ + "/content/missing_prop.obj";
  struct Case {
    const char* importer;
    bool (*import)(QTV_Object*, const char*, int32_t);
    std::vector<std::string> loaded;
    std::vector<std::string> warnings;
  };
  const std::string missingWarning =
      "The object 'Lost Prop' was left out: its geometry could not be imported from '" + missing + "'.";
  const std::string spotWarning =
      "The object 'Spot' was left out: its geometry could not be imported from '" + spot + "'.";
  const Case cases[] = {
      {"existing files", &ImportExistingObj, {"Plain", "Spot", "Inside"}, {missingWarning}},
      {"neutral", nullptr, {"Plain", "Inside"}, {missingWarning, spotWarning}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.importer);
    manager_->RemoveAllObjects();
    ImportExport().importGeometry = &ImportExistingObj;

    // The scene as a project saves it: two fixed assets written as references.
    QTV_TreeGroup* folder = AddFolder(manager_->GetObjectTree(), "Props");
    AddObject("Plain", Quad());
    for (auto [name, path] : {std::pair<const char*, std::string>{"Lost Prop", missing}, {"Spot", spot}}) {
      QTV_Object* asset = AddObject(name, Quad(), folder);
      asset->SetCustomPropertyBool("isFixedAsset", true);
      asset->SetCustomPropertyString("fixedAsset/path", path.c_str(), CustomPropertyFlag_Saved);
    }
    AddObject("Inside", Quad(2), folder);
    const std::string text = Written([&](FILE* f) { manager_->GetObjectTree()->SaveToStream_Text(f, true); });
    ASSERT_NE(text.find("meshReference\tLost Prop"), std::string::npos) << text;
    manager_->RemoveAllObjects();

    ImportExport().importGeometry = c.import;
    log_.warnings.clear();
    FILE* file = Readable(text);
    manager_->GetObjectTree()->LoadFromStream_Text(file, false);
    fclose(file);
    EXPECT_EQ(ObjectNames(manager_), c.loaded);
    EXPECT_EQ(log_.warnings, c.warnings);
    // The block after the dropped asset is read in its folder.
    ASSERT_NE(manager_->GetObjectTree()->GetFirstChild(), nullptr);
    auto* props = dynamic_cast<QTV_TreeGroup*>(manager_->GetObjectTree()->GetFirstChild());
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->GetName(), "Props");
    EXPECT_EQ(props->GetMembers().size(), c.loaded.size() - 1);
  }
  ImportExport().importGeometry = nullptr;
}

}  // namespace
