// Prop files imported: embedded geometry or the OBJ file named (its
// compressed twin first), the prop's name, morph targets read up to their
// block's end, the reload of a named prop, and failed imports leaving nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "figurio/QTV_PropImporter.h"
#include "io/manager/io_manager_scene.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "qtv_test_deflate.h"

namespace fs = std::filesystem;

namespace {

// One square in the plane z = 0. Face corners count from 1 here, while the deltas below count from
// 0: "d 2 0 0 2" moves the third vertex, (1, 1, 0).
const char* kQuadGeometry =
    "\tgeomCustom\n\t\t{\n\t\tnumbVerts 4\n\t\tnumbTVerts 0\n\t\tnumbElems 1\n"
    "\t\tv 0 0 0\n\t\tv 1 0 0\n\t\tv 1 1 0\n\t\tv 0 1 0\n\t\tf 1 2 3 4\n\t\t}\n";

std::string Prop(const std::string& name, const std::string& body) { return "prop " + name + "\n\t{\n" + body + "\t}\n"; }

std::string Channels(const std::string& targets) { return "\tchannels\n\t\t{\n" + targets + "\t\t}\n"; }

// The stated count and the delta lines are passed separately, so a test can make them disagree.
std::string Target(const std::string& name, int indexes, const std::string& deltas) {
  return "\t\ttargetGeom " + name + "\n\t\t\t{\n\t\t\tindexes " + std::to_string(indexes) +
         "\n\t\t\tdeltas\n\t\t\t\t{\n" + deltas + "\t\t\t\t}\n\t\t\t}\n";
}

// Morph import is on for the whole fixture, since its tests look morphs up by name. Maps are off,
// so the small prop files need no pictures.
class PropImportScene : public IOManagerScene {
 protected:
  PropImportScene() : IOManagerScene("prop_import") {}
  void SetUp() override {
    IOManagerScene::SetUp();
    // A fatal assertion leaves only the function it is in, so the base's failed setup would
    // otherwise run on into the use of io_ here.
    if (HasFatalFailure()) return;
    io_->ImportMorphs = true;
    io_->ImportMaps = false;
  }
  std::string PropFile(const std::string& name, const std::string& props) {
    return WriteFile(name, "{\nversion\n\t{\n\tnumber 4.01\n\t}\n" + props + "}\n");
  }
  // A null object asks for a new one. The kind is fixed to PP2, so the path's extension does not
  // choose the reader here.
  bool Import(const std::string& path) {
    return io_->ImportGeometryFile(nullptr, path.c_str(), QTV_ImportSource::eImportSource_PP2,
                                   QTV_IOManager::eImportSource_Raw);
  }
  // Looks only in the current object's morph group and gives null when there is no object, mesh or
  // morph, so callers test the result before using it.
  QTV_Morph* Morph(const char* name) {
    QTV_Object* object = objects_->GetCurrentObject();
    if (!object || !object->GetMesh()) return nullptr;
    return QTV_MorphTreeGroup::FindMorphByName(object->GetMesh()->GetMorphContainer().GetMorphGroup(), name);
  }
};

// The two blocks carry the same name, and the second fills the object that the first made, hence a
// count of 1. Names are changed on the way in: the prop loses its colon and what follows,
// "ball_1:2" to "ball_1", while a target has its separators replaced, "a:b/c" to "a_b_c".
TEST_F(PropImportScene, EmbeddedGeometryThenChannelsMakeOneNamedObjectWithItsMorphs) {
  const std::string path =
      PropFile("ball.pp2", Prop("ball_1:2", kQuadGeometry) +
                               Prop("ball_1:2", Channels(Target("Squash", 2, "\t\t\t\td 0 0 0 1\n\t\t\t\td 2 0 0 2\n") +
                                                         Target("a:b/c", 0, ""))));
  ASSERT_TRUE(Import(path)) << Warnings();
  EXPECT_EQ(CountObjects(), 1);
  QTV_Object* object = objects_->GetCurrentObject();
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetName().c_str(), "ball_1");
  EXPECT_EQ(object->GetMesh()->GetVertexCount(), 4);
  QTV_Morph* squash = Morph("Squash");
  ASSERT_NE(squash, nullptr) << Warnings();
  // An imported morph starts at rest: its deltas are stored but the shape is not moved.
  EXPECT_EQ(squash->Strength, 0.0f);
  EXPECT_TRUE(squash->IsReadOnly());
  EXPECT_FLOAT_EQ(squash->GetVertex(2)[2], 2.0f);
  EXPECT_NE(Morph("a_b_c"), nullptr) << "a target without indexes: all deltas zero";
  // The original name is recorded only for geometry from an OBJ file; the twin test below expects
  // "ball_1" in this property.
  EXPECT_FALSE(object->GetCustomPropertyString("fixedAsset/originalName").size()) << "embedded geometry";
}

TEST_F(PropImportScene, DeltasStopAtTheirBlocksEnd) {
  // Short states 3 deltas and holds 2: the next target's line is not its third.
  const std::string path = PropFile(
      "short.pp2", Prop("box", kQuadGeometry) +
                       Prop("box", Channels(Target("Short", 3, "\t\t\t\td 0 0 0 1\n\t\t\t\td 1 0 0 1\n") +
                                            Target("Next", 1, "\t\t\t\td 2 0 0 1\n"))));
  {
    // The importer is used directly here because its error text can be read only from the object
    // itself. A bad target drops that morph alone: LoadProp still returns true.
    PP2FileImporter importer;
    ASSERT_TRUE(importer.LoadProp(path.c_str()));
    EXPECT_EQ(Morph("Short"), nullptr);
    EXPECT_NE(importer.GetErrorText().find("Morph deltas out of sync in LoadMorphs"), std::string::npos)
        << importer.GetErrorText();
  }
  EXPECT_TRUE(WarnedWith("Morph deltas out of sync in LoadMorphs")) << Warnings();
}

// Both props parse, but geometry in a second prop is refused once an object exists. The object
// already made from the first must then be removed too, so the count goes back to 0.
TEST_F(PropImportScene, AFailedImportLeavesNoObjectBehind) {
  // The second prop brings geometry of its own while the first's object exists.
  const std::string path = PropFile("two.pp2", Prop("first", kQuadGeometry) + Prop("second", kQuadGeometry));
  EXPECT_FALSE(Import(path));
  EXPECT_EQ(CountObjects(), 0);
  EXPECT_TRUE(WarnedWith("Object has already been created in LoadGeoCustom")) << Warnings();
  EXPECT_TRUE(WarnedWith("Error importing the file")) << Warnings();
}

TEST_F(PropImportScene, AnObjFileTakesItsCompressedTwinAndTheReloadFindsThePropByName) {
  // The plain file has three vertices and the twin four, so the vertex count tells which of them
  // was read.
  WriteFile("ball.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  WriteFile("ball.obz", QTV_TestDeflate("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", 31));
  const std::string path = PropFile("ball.pp2", Prop("ball_1:2", "\tobjFileGeom 0 0 ball.obj\n"));
  ASSERT_TRUE(Import(path)) << Warnings();
  QTV_Object* object = objects_->GetCurrentObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetMesh()->GetVertexCount(), 4) << "the compressed twin";
  EXPECT_EQ(object->GetCustomPropertyString("fixedAsset/originalName"), "ball_1");

  // The new name differs from the prop's, so the check after the reload shows whether
  // keepObjectName was obeyed.
  object->SetName("Mine");
  QTV_Mesh* before = object->GetMesh();
  {
    PP2FileImporter importer;
    importer.keepObjectName = true;
    // The prop is matched without regard to case and without its ":2" suffix.
    EXPECT_TRUE(importer.LoadProp(object, path.c_str(), "BALL_1"));
  }
  EXPECT_NE(object->GetMesh(), before);
  EXPECT_STREQ(object->GetName().c_str(), "Mine");
  {
    PP2FileImporter importer;
    // A name that no prop in the file carries fails the reload, and no object is added for it.
    EXPECT_FALSE(importer.LoadProp(object, path.c_str(), "other"));
  }
  EXPECT_EQ(CountObjects(), 1);
}

TEST_F(PropImportScene, AFileWithoutGeometryIsNamedAsTheUserNamedIt) {
  // Compressed: read through a temporary copy, whose name the user never saw.
  const std::string path = WriteFile("empty.ppz", QTV_TestDeflate("{\nversion\n\t{\n\tnumber 4.01\n\t}\n}\n", 31));
  EXPECT_FALSE(Import(path));
  EXPECT_TRUE(WarnedWith("No supported geometry data was found in the file\n\n" + path + "\n\n")) << Warnings();
  EXPECT_EQ(CountObjects(), 0);
}

TEST_F(PropImportScene, AnObjFileOutsideTheLibraryIsNotRead) {
  const std::string outside = root_ + "/outside/far.obj";
  fs::create_directories(root_ + "/outside");
  // The file exists and holds a valid triangle, so a refusal cannot come from a missing or empty
  // OBJ.
  std::ofstream(outside) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  // The same file by four spellings: absolute, relative with "..", colon-separated, and with a
  // drive letter and backslashes. Each must be refused after its separators are understood.
  for (const std::string& reference : {outside, std::string("../outside/far.obj"), std::string(":Runtime:..:outside:far.obj"),
                                       std::string("C:\\..\\outside\\far.obj")}) {
    SCOPED_TRACE(reference);
    // Each round writes the same far.pp2, so a warning left from the round before would satisfy
    // the check below.
    log_.warnings.clear();
    const std::string path = PropFile("far.pp2", Prop("far", "\tobjFileGeom 0 0 " + reference + "\n"));
    EXPECT_FALSE(Import(path));
    EXPECT_EQ(CountObjects(), 0);
    EXPECT_TRUE(WarnedWith("named in " + path)) << Warnings();
  }
}

}  // namespace
