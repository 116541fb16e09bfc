// DSF geometry and UV sets: the quad's lists into a mesh, counts refused
// before anything is allocated, missing arrays, the default UV mapping and
// its overrides; DAZ references resolved up to the library root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "daz/QTV_DazImporters.h"
#include "io/daz/daz_scene.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "qtv_test_deflate.h"

namespace {

// The tests share one DSF template whose @...@ placeholders a case replaces, so each test states
// only what differs from the good quad. The UV set fixture further down derives from this class.
class DazGeometryTest : public DazScene {
 protected:
  // The name is handed to the base fixture; the resolve tests pass a different one.
  DazGeometryTest() : DazScene("daz_geometry") {}

  // Loads the DSF text's "geo" onto a new object: the result, the importer's
  // text (what its destructor shows) and the object.
  bool Load(const std::string& dsf, std::string& errors, QTV_Object*& object) {
    // The path is the same on each call, so a test that loads several variants works on one file
    // name, which the messages then quote.
    const std::string path = WriteLibraryFile("data/quad/quad.dsf", dsf);
    // The object is handed out even when loading fails, so a caller can check that no mesh was
    // attached to it.
    object = AddObject();
    DsfFileImporter importer;
    const bool ok = importer.LoadGeometry(path.c_str(), "geo", object);
    // The text has to be taken while the importer is alive, because the importer is local and ends
    // with this function.
    errors = importer.GetErrorText();
    return ok;
  }
};

TEST_F(DazGeometryTest, TheQuadsListsBuildTheMesh) {
  std::string errors;
  QTV_Object* object = nullptr;
  ASSERT_TRUE(Load(QuadDsf(), errors, object)) << errors;
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetVertexCount(), 4);
  EXPECT_EQ(mesh->GetTextureVertexCount(), 0);
  ASSERT_EQ(mesh->GetPolygonCount(), 1);
  // Positions are stored as three floats per vertex, so index 3 * 2 + 1 = 7 is the y of vertex 2.
  EXPECT_EQ(mesh->GetBasePositions().GetData()[3 * 2 + 1], 1.0f);
  const QTV_Polygon* polygon = mesh->GetPolygon(0);
  ASSERT_EQ(polygon->cornerCount, 4);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(polygon->corners[c].vertex, c);
    EXPECT_EQ(polygon->corners[c].normal, c);
    // -1 marks a corner without a UV. Loading the geometry alone adds no UVs, which agrees with
    // the texture vertex count of 0 above.
    EXPECT_EQ(polygon->corners[c].textureVertex, -1);
  }
  // The polygon row is [ 1, 0, 0, 1, 2, 3 ]: group index 1, material index 0, then the four vertex
  // indices.
  EXPECT_EQ(polygon->group, 1);
  EXPECT_EQ(polygon->material, 0);
  ASSERT_EQ(mesh->GetGroupContainer().GetGroupCount(), 2);
  EXPECT_STREQ(mesh->GetGroupContainer().GetGroupList().GetItem(1)->GetName().c_str(), "b");
  ASSERT_EQ(mesh->GetMaterialContainer().GetMaterialListCount(), 1);
  EXPECT_STREQ(mesh->GetMaterialContainer().GetMaterialAt(0)->GetName().c_str(), "m");
}

TEST_F(DazGeometryTest, ACompressedFileIsReadLikeAPlainOne) {
  std::string errors;
  QTV_Object* object = nullptr;
  ASSERT_TRUE(Load(QTV_TestDeflate(QuadDsf(), 31), errors, object)) << errors;
  ASSERT_NE(object->GetMesh(), nullptr);
  EXPECT_EQ(object->GetMesh()->GetVertexCount(), 4);
  EXPECT_EQ(object->GetMesh()->GetPolygon(0)->cornerCount, 4);
}

TEST_F(DazGeometryTest, WithoutGroupAndMaterialListsTheDefaultsAreAdded) {
  std::string errors;
  QTV_Object* object = nullptr;
  // Emptying @GROUPS@ takes the name lists out, so group 5 and material 9 in the polygon row refer
  // to nothing. The load still succeeds, with one default entry of each kind.
  ASSERT_TRUE(Load(QuadDsf({{"@GROUPS@", ""}, {"@POLYGON@", "[ 5, 9, 0, 1, 2, 3, 0 ]"}}), errors, object)) << errors;
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_EQ(mesh->GetGroupContainer().GetGroupCount(), 1);
  EXPECT_STREQ(mesh->GetGroupContainer().GetGroupList().GetItem(0)->GetName().c_str(), "group");
  ASSERT_EQ(mesh->GetMaterialContainer().GetMaterialListCount(), 1);
  EXPECT_STREQ(mesh->GetMaterialContainer().GetMaterialAt(0)->GetName().c_str(), "material");
  // Seven numbers still make a quad; indices outside the lists become 0.
  EXPECT_EQ(mesh->GetPolygon(0)->cornerCount, 4);
  EXPECT_EQ(mesh->GetPolygon(0)->group, 0);
  EXPECT_EQ(mesh->GetPolygon(0)->material, 0);
}

TEST_F(DazGeometryTest, BadGeometryIsRefusedWithItsMessage) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> changes;
    // Only a fragment is compared, since several messages go on with the path of the file, which
    // depends on where the test library lies.
    const char* message;
  };
  // Both lists use the key "values", so the pattern includes the first row of the vertex list to
  // rename that key and leave the polygon list alone.
  const std::string noVertexValues = Replaced(QuadDsf(), {{"\"values\" : [\n\t\t\t\t\t[ 0, 0, 0 ],", "\"numbers\" : [\n\t\t\t\t\t[ 0, 0, 0 ],"}});
  // The quad has vertices 0 to 3, so 7 is out of range. The row [ 0, 0, 1, 2 ] leaves only two
  // vertices after group and material. 99999999999 does not fit in 32 bits, and the message must
  // still show all its digits, so the count may not be narrowed before it is checked.
  const Case cases[] = {
      {"vertex out of range", {{"@POLYGON@", "[ 0, 0, 0, 1, 7 ]"}}, "Invalid polygon data, vertex out of range"},
      {"negative vertex count", {{"@VCOUNT@", "-1"}}, "The count -1 of 'vertices' in "},
      {"vertex count past the file", {{"@VCOUNT@", "1000000000"}}, "The count 1000000000 of 'vertices' in "},
      {"polygon count past the file", {{"@PCOUNT@", "99999999999"}}, "The count 99999999999 of 'polylist' in "},
      {"too few numbers", {{"@POLYGON@", "[ 0, 0, 1, 2 ]"}}, "Error reading polygon data"},
      {"group names without values",
       {{"@GROUPS@", "\t\t\t\"polygon_groups\" : {\n\t\t\t\t\"count\" : 2\n\t\t\t},"}},
       "Cannot find 'values' in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string errors;
    QTV_Object* object = nullptr;
    EXPECT_FALSE(Load(QuadDsf(c.changes), errors, object));
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    // Position 0 means that the text begins with this prefix, not merely that it contains it.
    EXPECT_EQ(errors.find("DUF Importer : "), 0u) << errors;
  }
  // A refused count allocates nothing: the object has no mesh yet.
  std::string errors;
  QTV_Object* object = nullptr;
  EXPECT_FALSE(Load(QuadDsf({{"@VCOUNT@", "1000000000"}}), errors, object));
  EXPECT_EQ(object->GetMesh(), nullptr);
  EXPECT_NE(errors.find("quad.dsf"), std::string::npos) << errors;
  // "vertices" or "polylist" without "values": the file and the geometry
  // named, nothing built.
  const std::string noPolygonValues =
      Replaced(QuadDsf(), {{"\"values\" : [\n\t\t\t\t\t[ 1, 0, 0, 1, 2, 3 ]", "\"numbers\" : [\n\t\t\t\t\t[ 1, 0, 0, 1, 2, 3 ]"}});
  // If the pattern no longer matched the template's exact tabs and line breaks, the text would
  // stay unchanged and a good file would be loaded. This stops the test before that can mislead.
  ASSERT_NE(noPolygonValues, QuadDsf());
  for (const std::string& dsf : {noVertexValues, noPolygonValues}) {
    EXPECT_FALSE(Load(dsf, errors, object));
    EXPECT_NE(errors.find("Cannot find 'values' in " + library_ + "/data/quad/quad.dsf, geo"), std::string::npos) << errors;
    EXPECT_EQ(object->GetMesh(), nullptr);
  }
}

TEST_F(DazGeometryTest, TheImportersTextIsShownOnceWhenItGoes) {
  const std::string path = WriteLibraryFile("data/quad/bad.dsf", QuadDsf({{"@POLYGON@", "[ 0, 0, 0, 1, 7 ]"}}));
  QTV_Object* object = AddObject();
  {
    // The inner scope ends the importer's life before the log is read; the warning is expected
    // from its destructor.
    DsfFileImporter importer;
    EXPECT_FALSE(importer.LoadGeometry(path.c_str(), "geo", object));
  }
  // Exactly one entry shows that the failure was not also logged on its own. The assertion also
  // guards the access to the first element below.
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], "DUF Importer : Invalid polygon data, vertex out of range");
}

// ---------------------------------------------------------------------------
// UV sets

class DazUVSetTest : public DazGeometryTest {
 protected:
  // Builds the quad first, then applies the UV set "uvs" to its mesh. The DSF is not written here:
  // LoadUVSet reads the file that AddQuadObject must have put at that path. The mesh is returned
  // even when the UVs fail, so a test can look at the mapping left behind.
  QTV_Mesh* LoadUVs(const std::string& dsf, std::string& errors, bool& ok) {
    QTV_Mesh* mesh = AddQuadObject(dsf);
    DsfFileImporter importer;
    // A null mesh gives false without calling LoadUVSet; the error text is then that of an
    // importer that did nothing.
    ok = mesh && importer.LoadUVSet(mesh, (library_ + "/data/quad/quad.dsf").c_str(), "uvs");
    errors = importer.GetErrorText();
    return mesh;
  }
  // Polygon 0 is the quad's only one. The result is a UV index, or -1 for a corner without one.
  static int Corner(QTV_Mesh* mesh, int c) { return mesh->GetPolygonCornerTextureVertex(0, c); }
};

TEST_F(DazUVSetTest, TheDefaultMappingThenTheOverrides) {
  std::string errors;
  bool ok = false;
  QTV_Mesh* mesh = LoadUVs(QuadDsf(), errors, ok);
  ASSERT_TRUE(ok) << errors;
  EXPECT_EQ(mesh->GetTextureVertexCount(), 4);
  // By default a corner takes the UV with the same index as its vertex, so corners 0 to 2 give 0,
  // 1 and 2.
  EXPECT_EQ(Corner(mesh, 0), 0);
  EXPECT_EQ(Corner(mesh, 1), 1);
  EXPECT_EQ(Corner(mesh, 2), 2);
  EXPECT_EQ(Corner(mesh, 3), 1);  // overridden: polygon 0, vertex 3 takes UV 1
  // UVs are stored as two floats each, so index 2 * 2 = 4 is the u of UV 2, which is [ 1, 1 ].
  EXPECT_EQ(mesh->GetTextureVertices().GetData()[2 * 2], 1.0f);
}

// The count and the rows are reduced together, as a mismatch would be refused. The override list
// is emptied because its entry would give vertex 3 UV 1 and hide the missing default. An empty
// list is accepted, unlike an absent one.
TEST_F(DazUVSetTest, FewerUVsThanVerticesLeaveTheRestWithout) {
  // Three UVs for four vertices: vertex 3's corner has none.
  const std::string dsf = QuadDsf({{"@UVCOUNT@", "3"}, {"\t\t\t\t\t[ 1, 1 ],\n\t\t\t\t\t[ 0, 1 ]", "\t\t\t\t\t[ 1, 1 ]"},
                                   {"@OVERRIDES@", "\t\t\t\"polygon_vertex_indices\" : [\n\t\t\t]"}});
  std::string errors;
  bool ok = false;
  QTV_Mesh* mesh = LoadUVs(dsf, errors, ok);
  ASSERT_TRUE(ok) << errors;
  EXPECT_EQ(mesh->GetTextureVertexCount(), 3);
  EXPECT_EQ(Corner(mesh, 2), 2);
  EXPECT_EQ(Corner(mesh, 3), -1);
}

TEST_F(DazUVSetTest, WithoutOverridesTheDefaultMappingStays) {
  std::string errors;
  // Starts as true, so the false expected below must come from the load.
  bool ok = true;
  QTV_Mesh* mesh = LoadUVs(QuadDsf({{"@OVERRIDES@", "\t\t\t\"other\" : 1"}}), errors, ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(errors.find("Cannot find polygon_vertex_indices in "), std::string::npos) << errors;
  EXPECT_NE(errors.find("quad.dsf, uvs"), std::string::npos) << errors;
  // With the override applied this would be 1. Getting 3 shows that the default mapping is in
  // place although the load reports failure.
  EXPECT_EQ(Corner(mesh, 3), 3);
}

TEST_F(DazUVSetTest, BadUVCountsAndOverridesAreRefused) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> changes;
    const char* message;
  };
  // An override row is polygon, vertex, UV. With one polygon, four vertices and four UVs, the row
  // [ 0, 3, 1 ] is broken one number at a time: UV 4, polygon 1 and vertex 4 are each one past the
  // end, and [ 0, 3 ] lacks the UV. A count of 9 disagrees with the four rows present, and "1" in
  // quotes is a string, not a number.
  const Case cases[] = {
      {{{"@UVCOUNT@", "-1"}}, "The count -1 of 'uvs' in "},
      {{{"@UVCOUNT@", "1000000000"}}, "The count 1000000000 of 'uvs' in "},
      {{{"@UVCOUNT@", "9"}}, "UV's out of sync in "},
      {{{"[ 1, 1 ],", "[ 1, \"1\" ],"}}, "Invalid UV's in "},
      {{{"@OVERRIDES@", Replaced(kQuadOverrides, {{"[ 0, 3, 1 ]", "[ 0, 3, 4 ]"}})}},
       "polygon_vertex_indices ivt out of range in "},
      {{{"@OVERRIDES@", Replaced(kQuadOverrides, {{"[ 0, 3, 1 ]", "[ 1, 3, 1 ]"}})}},
       "polygon_vertex_indices ip out of range in "},
      {{{"@OVERRIDES@", Replaced(kQuadOverrides, {{"[ 0, 3, 1 ]", "[ 0, 4, 1 ]"}})}},
       "polygon_vertex_indices iv out of range in "},
      {{{"@OVERRIDES@", Replaced(kQuadOverrides, {{"[ 0, 3, 1 ]", "[ 0, 3 ]"}})}},
       "Invalid polygon_vertex_indices in "},
  };
  for (const Case& c : cases) {
    std::string errors;
    bool ok = true;
    QTV_Mesh* mesh = LoadUVs(QuadDsf(c.changes), errors, ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    (void)mesh;
  }
}

// ---------------------------------------------------------------------------
// References

class DazResolveTest : public DazScene {
 protected:
  DazResolveTest() : DazScene("daz_resolve") {}
};

TEST_F(DazResolveTest, PercentEscapesAreDecoded) {
  std::string path = "/data/My%20Figure/base.dsf";
  // With a null scene path there is no folder to start a search from, yet the escapes are still
  // decoded in the string itself.
  ResolveDazFilePath(path, nullptr);
  EXPECT_EQ(path, "/data/My Figure/base.dsf");
}

TEST_F(DazResolveTest, TheSearchClimbsToTheLibraryRootAndStopsThere) {
  const std::string scene = WriteLibraryFile("People/Figure/scene.duf", "{\n}\n");
  // Outside the library: never found.
  std::filesystem::create_directories(root_ + "/data/Figure");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // lookup. A climb that went on above the library root would find it.
  std::ofstream(root_ + "/data/Figure/base.dsf") << "{\n}\n";
  std::string path = "/data/Figure/base.dsf";
  EXPECT_FALSE(ResolveDazFilePath(path, scene.c_str()));
  // In the library's data folder, and nearer the scene: the nearest wins.
  const std::string base = WriteLibraryFile("data/Figure/base.dsf", "{\n}\n");
  // A successful lookup replaced the reference with the full path, so it has to be set again
  // before the next one.
  path = "/data/Figure/base.dsf";
  EXPECT_TRUE(ResolveDazFilePath(path, scene.c_str()));
  EXPECT_EQ(path, base);
  // The scene lies in People/Figure, so the climb reaches People before the library root, and this
  // copy hides the one found above.
  const std::string nearer = WriteLibraryFile("People/data/Figure/base.dsf", "{\n}\n");
  path = "/data/Figure/base.dsf";
  EXPECT_TRUE(ResolveDazFilePath(path, scene.c_str()));
  EXPECT_EQ(path, nearer);
}

TEST_F(DazResolveTest, ADriveFormIsLookedUpFromItsRuntimePart) {
  const std::string scene = WriteLibraryFile("People/scene.duf", "{\n}\n");
  const std::string texture = WriteLibraryFile("Runtime/Textures/a.jpg", "jpg");
  // The leading "/C:/Content" matches no folder of the library. The lookup has to go by
  // "Runtime/Textures/a.jpg", which exists under the library root, one level above the scene's
  // folder.
  std::string path = "/C:/Content/Runtime/Textures/a.jpg";
  EXPECT_TRUE(ResolveDazFilePath(path, scene.c_str()));
  EXPECT_EQ(path, texture);
}

TEST_F(DazResolveTest, AnOverlongReferenceIsNotFoundNorCut) {
  const std::string scene = WriteLibraryFile("People/scene.duf", "{\n}\n");
  const std::string base = WriteLibraryFile("data/a.dsf", "{\n}\n");
  std::string path = "/data/a.dsf";
  // The short form is found first, so the failures below come from the added characters and not
  // from a missing file.
  EXPECT_TRUE(ResolveDazFilePath(path, scene.c_str()));
  EXPECT_EQ(path, base);
  // 11 characters plus 1000 slashes make 1011. On failure the string must come back whole, neither
  // shortened nor partly rewritten.
  const std::string overlong = "/data/a.dsf" + std::string(1000, '/');
  path = overlong;
  EXPECT_FALSE(ResolveDazFilePath(path, scene.c_str()));
  EXPECT_EQ(path, overlong);
  std::string name = overlong;
  // The search function is also called directly, with its own copy of the reference, and must keep
  // to the same rule.
  EXPECT_FALSE(QTV_FindFileInParentFolders(name, scene.c_str()));
  EXPECT_EQ(name, overlong);
}

}  // namespace
