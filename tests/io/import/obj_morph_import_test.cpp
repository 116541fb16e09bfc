// An OBJ file of the current object as a morph target: deltas against the
// base positions, the name of the file without its last extension, and the
// files that cannot become one.
#include <gtest/gtest.h>

#include <string>

#include "io/manager/io_manager_scene.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"

namespace {

// A cube's eight corners moved by (dx, dy, dz); `count` of them written.
std::string Cube(float dz, int count = 8) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "v " + std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " +
            std::to_string(((i >> 2) & 1) + dz) + "\n";
  return text + "f 1 2 4 3\nf 5 6 8 7\n";
}

class ObjMorphImportScene : public IOManagerScene {
 protected:
  ObjMorphImportScene() : IOManagerScene("obj_morph_import") {}
  std::string AllBoxTexts() {
    std::string all;
    for (const auto& box : script_.Boxes()) all += box.text + "\n";
    return all;
  }
};

TEST_F(ObjMorphImportScene, AnObjOfTheObjectBecomesAMorphAgainstItsBase) {
  EXPECT_EQ(io_->ImportMorph(WriteFile("none.obj", Cube(1)).c_str()), nullptr);
  EXPECT_TRUE(WarnedWith("Please choose (or import) an object before proceeding.")) << Warnings();

  QTV_Object* object = io_->ImportObjFile(WriteFile("cube.obj", Cube(0)).c_str());
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  // Another morph at full strength does not change what the new one holds.
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  QTV_Morph* active = morphs.CreateMorph(morphs.GetMorphGroup());
  morphs.BeginUsingMorph(active);
  active->GetVertex(0)[2] = 5.0f;
  active->Strength = 1.0f;
  morphs.EndUsingMorph(active);
  morphs.InvalidateResolvedMorphs();
  morphs.ResolveMorphs(false);

  QTV_Morph* smile = io_->ImportMorph(WriteFile("Smile.final.obj", Cube(1)).c_str());
  ASSERT_NE(smile, nullptr);
  EXPECT_STREQ(smile->GetName().c_str(), "Smile.final");
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(smile->GetVertex(i)[0], 0.0f) << i;
    EXPECT_FLOAT_EQ(smile->GetVertex(i)[2], 1.0f) << i;
  }

  EXPECT_EQ(io_->ImportMorph(WriteFile("short.obj", Cube(1, 7)).c_str()), nullptr);
  EXPECT_NE(AllBoxTexts().find("Cannot import this object as a morph target since it has less vertices as the "
                               "current object (7, should be 8)"),
            std::string::npos)
      << AllBoxTexts();
}

}  // namespace
