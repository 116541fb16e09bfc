#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qtv_cruncher_threads.h"
#include "mesh/QTV_Mesh.h"
#include "formats/QTV_ObjReader.h"
#include "platform/QTV_OS.h"
#include "threads/QTV_ThreadCruncher.h"
#include "model/mesh/mesh_fixture.h"
#include "model/formats/obj_files.h"

namespace {

std::vector<std::string> g_warnings;
void CollectWarning(const QTV_String& text) { g_warnings.push_back(text.c_str()); }

// Reads OBJ text written to a scratch file; the mesh stays with the fixture.
class ObjReader : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder();
    ASSERT_FALSE(folder_.empty());
    g_warnings.clear();
    QTV_OS::SetWarningHandler(CollectWarning);
  }
  void TearDown() override {
    QTV_OS::SetWarningHandler(nullptr);
    for (QTV_Mesh* mesh : meshes_) delete mesh;
  }

  QTV_Mesh* NewMesh() {
    meshes_.push_back(new QTV_Mesh());
    return meshes_.back();
  }

  // Writes the text as `name`, reads it the way every caller does, and
  // answers the mesh (result_ holds the reader's answer).
  QTV_Mesh* Read(const std::string& text, bool useInternalNames = false, const std::string& name = "model.obj") {
    EXPECT_TRUE(WriteTextFile(folder_ + name, text));
    return ReadFile(folder_ + name, useInternalNames);
  }
  QTV_Mesh* ReadFile(const std::string& path, bool useInternalNames = false) {
    QTV_Mesh* mesh = NewMesh();
    ClearObjLoadWarnings();
    result_ = LoadObjFile(path.c_str(), mesh, useInternalNames);
    ShowObjLoadWarnings();
    return mesh;
  }

  static std::vector<int> Vertices(QTV_Mesh* mesh, int polygon) {
    std::vector<int> list;
    for (int c = 0; c < mesh->GetPolygonCornerCount(polygon); ++c) list.push_back(mesh->GetPolygonCornerVertex(polygon, c));
    return list;
  }
  static std::vector<int> Textures(QTV_Mesh* mesh, int polygon) {
    std::vector<int> list;
    for (int c = 0; c < mesh->GetPolygonCornerCount(polygon); ++c)
      list.push_back(mesh->GetPolygonCornerTextureVertex(polygon, c));
    return list;
  }
  static std::string GroupName(QTV_Mesh* mesh, int polygon) {
    QTV_Group2* group = mesh->GetGroup(mesh->GetPolygonGroup(polygon));
    return group ? group->GetName() : "(none)";
  }

  std::string folder_;
  bool result_ = false;
  std::vector<QTV_Mesh*> meshes_;
};

const char* kQuad =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

const char* kBadUv =
    "OBJ file contains polygons with bad UV coordinates. This OBJ may not paint properly without being re-UV mapped.";

}  // namespace

TEST_F(ObjReader, ReadsPositionsTextureVerticesAndPolygons) {
  QTV_Mesh* mesh = Read(std::string(kQuad) + "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nfo 1/1 3/3 4/4\nl 1 2\ns off\no thing\n");
  ASSERT_TRUE(result_) << GetObjLoadError();
  EXPECT_EQ(mesh->GetVertexCount(), 4);
  EXPECT_EQ(mesh->GetTextureVertexCount(), 4);
  ASSERT_EQ(mesh->GetPolygonCount(), 2);
  EXPECT_EQ(Vertices(mesh, 0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Textures(mesh, 1), (std::vector<int>{0, 2, 3}));
  EXPECT_FLOAT_EQ(mesh->GetBasePositions()[2][1], 1.0f);
  EXPECT_FLOAT_EQ(mesh->GetTextureVertices()[1][0], 1.0f);
  EXPECT_TRUE(ObjLoadWarnings.empty());
  EXPECT_EQ(GetObjLoadError(), "");
}

// Faces and the polygons they give, in files without texture vertices; the
// faces left out are counted, with their reasons, in one warning naming the file.
TEST_F(ObjReader, FaceRules) {
  struct Case {
    const char* label;
    const char* body;
    std::vector<std::vector<int>> polygons;
    const char* dropped;  // the warning's text behind the file's name; null for none
  };
  const char* kFewer = " fewer than three corners (a vertex number 0 ends the corner list)";
  const std::string outside = " a vertex the file does not have (it has 8 vertices)";
  const std::string fewer2 = std::string("1 of 2 faces were left out: 1 has") + kFewer + ".";
  const std::string word = "1 of 2 faces were left out: 1 has a corner that is no vertex number.";
  const std::string nine = "1 of 2 faces were left out: 1 names" + outside + ".";
  const std::string huge = "2 of 3 faces were left out: 2 name" + outside + ".";
  const Case cases[] = {
      {"two corners", "f 1 2\nf 1 2 3\n", {{0, 1, 2}}, fewer2.c_str()},
      {"a zero ends the corners", "f 1 2 0 3\nf 1 2 3 0 4\n", {{0, 1, 2}}, fewer2.c_str()},
      {"a word drops the face", "f 1 2 x\nf 2 3 4\n", {{1, 2, 3}}, word.c_str()},
      {"relative corners", "f -3 -2 -1\n", {{5, 6, 7}}, nullptr},
      {"vertex 9 of 8", "f 1 2 9\nf 6 7 8\n", {{5, 6, 7}}, nine.c_str()},
      {"huge numbers", "f 1 2 99999999999999999999\nf 1 2 -99999999999999999999\nf 1 2 3\n", {{0, 1, 2}},
       huge.c_str()},
      {"normals ignored", "f 1//5 2//6 3//7\n", {{0, 1, 2}}, nullptr},
      {"tabs and blanks", "f\t1 \t 2\t3   \n", {{0, 1, 2}}, nullptr},
      {"keyword alone", "f\nf \n", {}, "2 of 2 faces were left out: 2 have no corners."},
      {"every reason", "f\nf 1 x 3\nf 1 0 2 3\nf 1 2 -9\nf 1 2 3\n", {{0, 1, 2}},
       "4 of 5 faces were left out: 1 has no corners, 1 has a corner that is no vertex number, 1 has fewer than "
       "three corners (a vertex number 0 ends the corner list), 1 names a vertex the file does not have (it has 8 "
       "vertices)."},
  };
  const std::string eight = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QTV_Mesh* mesh = Read(eight + c.body);
    ASSERT_TRUE(result_);
    ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int>(c.polygons.size()));
    for (size_t p = 0; p < c.polygons.size(); ++p) {
      EXPECT_EQ(Vertices(mesh, static_cast<int>(p)), c.polygons[p]);
      EXPECT_EQ(Textures(mesh, static_cast<int>(p)), std::vector<int>(c.polygons[p].size(), -1));
    }
    const std::vector<std::string> expected =
        c.dropped ? std::vector<std::string>{"The OBJ file " + folder_ + "model.obj: " + c.dropped}
                  : std::vector<std::string>{};
    EXPECT_EQ(ObjLoadWarnings, expected);
  }
}

// A file whose faces name a vertex past the list and a vertex 0: the valid
// faces are kept, and the warning says how many of the others were left out
// and why.
TEST_F(ObjReader, MalformedFileKeepsItsValidFacesAndSaysWhatItLeftOut) {
  const std::string path = "/usr/share/assimp/models/invalid/malformed.obj";
  ASSERT_TRUE(ReadTextFile(path).size() > 0) << path << " is missing: install the package assimp-testmodels";
  QTV_Mesh* mesh = ReadFile(path);
  ASSERT_TRUE(result_) << GetObjLoadError();
  EXPECT_EQ(mesh->GetVertexCount(), 8);
  ASSERT_EQ(mesh->GetPolygonCount(), 4);
  EXPECT_EQ(Vertices(mesh, 0), (std::vector<int>{1, 5, 4, 0}));
  EXPECT_EQ(Vertices(mesh, 1), (std::vector<int>{7, 6, 5, 1}));  // "-1" is the last vertex read
  EXPECT_EQ(Vertices(mesh, 2), (std::vector<int>{7, 6, 2, 3}));
  EXPECT_EQ(Vertices(mesh, 3), (std::vector<int>{4, 7, 7, 0}));
  const std::string expected = "The OBJ file " + path +
                               ": 2 of 6 faces were left out: 1 has fewer than three corners (a vertex number 0 "
                               "ends the corner list), 1 names a vertex the file does not have (it has 8 vertices).";
  EXPECT_EQ(g_warnings, std::vector<std::string>{expected});
}

TEST_F(ObjReader, FaceMayNameAVertexDefinedLater) {
  QTV_Mesh* mesh = Read("v 0 0 0\nf 1 2 3\nv 1 0 0\nv 0 1 0\n");
  ASSERT_TRUE(result_);
  ASSERT_EQ(mesh->GetPolygonCount(), 1);
  EXPECT_EQ(Vertices(mesh, 0), (std::vector<int>{0, 1, 2}));
}

TEST_F(ObjReader, TextureIndices) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<int> textures;
    bool warned;
  };
  const Case cases[] = {
      {"vertex and texture", std::string(kQuad) + "f 1/4/9 2/3/9 3/2/9\n", {3, 2, 1}, false},
      {"relative texture", std::string(kQuad) + "f 1/-1 2/-2 3/-4\n", {3, 2, 0}, false},
      {"vertex only with texture vertices", std::string(kQuad) + "f 1 2 3\n", {0, 0, 0}, true},
      {"texture out of range", std::string(kQuad) + "f 1/5 2/2 3/-9\n", {0, 1, 0}, true},
      {"texture lines after the face", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/2 3/3\nvt 0 0\nvt 1 0\nvt 0 1\n", {0, 0, 0}, true},
      {"no texture vertices", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/2 3/3\n", {-1, -1, -1}, false},
      // The forms of a corner's token, up to the space or tab that ends it.
      {"signed texture numbers", std::string(kQuad) + "f 1/+2 2/+3 3/-1\n", {1, 2, 3}, false},
      {"signed vertex numbers", std::string(kQuad) + "f +1/2 +2/3 -2/4\n", {1, 2, 3}, false},
      {"slash without a texture number", std::string(kQuad) + "f 1/ 2/\t3/4\n", {0, 0, 3}, true},
      {"texture that is no number", std::string(kQuad) + "f 1/x 2/3 3/4/\n", {0, 2, 3}, true},
      {"letters behind the numbers", std::string(kQuad) + "f 1/2x 2x/3 3/4/5y\n", {1, 0, 3}, true},
      {"vertical tab before a number", std::string(kQuad) + "f \v1/2 2/\v3 3/4\n", {1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QTV_Mesh* mesh = Read(c.text);
    ASSERT_TRUE(result_);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(Textures(mesh, 0), c.textures);
    EXPECT_EQ(ObjLoadWarnings, c.warned ? std::vector<std::string>{kBadUv} : std::vector<std::string>{});
  }
}

// A real file with texture vertices whose faces mostly give no texture
// numbers: those corners take texture vertex 0 and the read warns once that
// the file has bad UV coordinates; the faces with numbers keep theirs.
TEST_F(ObjReader, FacesWithoutTextureNumbersInAFileWithTextureVertices) {
  const std::string path = "/usr/share/assimp/models/OBJ/regr01.obj";
  ASSERT_TRUE(ReadTextFile(path).size() > 0) << path << " is missing: install the package assimp-testmodels";
  QTV_Mesh* mesh = ReadFile(path);
  ASSERT_TRUE(result_) << GetObjLoadError();
  EXPECT_EQ(mesh->GetVertexCount(), 2108);
  EXPECT_EQ(mesh->GetTextureVertexCount(), 688);
  ASSERT_EQ(mesh->GetPolygonCount(), 2710);
  EXPECT_EQ(Vertices(mesh, 0), (std::vector<int>{6, 0, 5}));  // "f 7 1 6"
  EXPECT_EQ(Textures(mesh, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Vertices(mesh, 1500), (std::vector<int>{936, 938, 939}));  // "f 937/10 939/12 940/11"
  EXPECT_EQ(Textures(mesh, 1500), (std::vector<int>{9, 11, 10}));
  EXPECT_EQ(g_warnings, std::vector<std::string>{kBadUv});
}

// Only faces that reach the corner check can queue the bad-texture warning:
// faces dropped for their tokens or their corner count leave none behind.
TEST_F(ObjReader, DroppedFacesQueueNoUvWarning) {
  struct Case {
    const char* face;
    int polygons;
    bool warned;
  };
  const Case cases[] = {
      {"f 1 2", 0, false},
      {"f 1 2 0 3", 0, false},
      {"f 1 2 x", 0, false},
      {"f 1 x 2 3", 0, false},
      {"f 9 1 2", 0, false},
      {"f 1/1 2/2 3/3", 1, false},
      {"f 1 2 3", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    QTV_Mesh* mesh = Read(std::string(kQuad) + c.face + "\n");
    ASSERT_TRUE(result_);
    EXPECT_EQ(mesh->GetPolygonCount(), c.polygons);
    const std::vector<std::string> expected = c.warned ? std::vector<std::string>{kBadUv} : std::vector<std::string>{};
    // A dropped face has its own warning, the count of the faces left out.
    EXPECT_EQ(std::count(ObjLoadWarnings.begin(), ObjLoadWarnings.end(), kBadUv), c.warned ? 1 : 0);
    EXPECT_EQ(ObjLoadWarnings.size(), c.polygons == 1 ? expected.size() : 1u);

    // The face parser on its own, after 4 vertices and 4 texture vertices.
    ClearObjLoadWarnings();
    QTV_Polygon polygon;
    EXPECT_EQ(ParseObjFace(c.face + 2, 0, 0, &polygon, 4, 4, 4, 4), c.polygons == 1);
    EXPECT_EQ(ObjLoadWarnings, expected);
    polygon.SetCornerCount(0);
  }
}

TEST_F(ObjReader, UvWarningOncePerReadAndSuppressible) {
  const std::string text = std::string(kQuad) + "f 1 2 3\nf 1 3 4\n";
  Read(text);
  EXPECT_EQ(ObjLoadWarnings.size(), 1u);
  EXPECT_EQ(g_warnings, std::vector<std::string>{kBadUv});

  WriteTextFile(folder_ + "morph.obj", text);
  ClearObjLoadWarnings();
  SuppressObjUvWarning();
  EXPECT_TRUE(LoadObjFile((folder_ + "morph.obj").c_str(), NewMesh(), false));
  EXPECT_TRUE(ObjLoadWarnings.empty());
}

TEST_F(ObjReader, LongFaceKeepsTheCornersAPolygonCanHold) {
  std::string text;
  for (int i = 0; i < 1200; ++i) text += "v " + std::to_string(i) + " 0 0\n";
  text += "f";
  for (int i = 1; i <= 1200; ++i) text += " " + std::to_string(i);
  text += "\n";
  QTV_Mesh* mesh = Read(text);
  ASSERT_TRUE(result_);
  ASSERT_EQ(mesh->GetPolygonCount(), 1);
  ASSERT_EQ(mesh->GetPolygonCornerCount(0), QTV_Polygon::MaxCorners);
  EXPECT_EQ(mesh->GetPolygonCornerVertex(0, 998), 998);
}

// A long line split in the middle of a number: the part before the split
// ends the number there, and the rest is a line of its own.
TEST_F(ObjReader, LongLinesSplitInsideANumberEndItThere) {
  // The keyword, blanks, then the numbers, the line's first 9,999
  // characters ending with `body`; `rest` comes behind the split.
  auto split = [](const std::string& keyword, const std::string& body, const std::string& rest) {
    return keyword + std::string(9999 - keyword.size() - body.size(), ' ') + body + rest + "\n";
  };
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  text += split("v", "1 2 3.25", "678");  // z is 3.25, "678" a line of its own
  text += split("vt", "0.5 0.125", "5");
  for (int t = 1; t < 12; ++t) text += "vt 0 0\n";
  text += split("f", "1/1 2/1 3", "21");  // the third corner is vertex 3, not 321
  text += split("f", "2/1 3/1 4/1", "2");  // texture number 1, not 12
  QTV_Mesh* mesh = Read(text);
  ASSERT_TRUE(result_) << GetObjLoadError();
  ASSERT_EQ(mesh->GetVertexCount(), 4);
  EXPECT_EQ(mesh->GetBasePositions()[3][2], 3.25f);
  ASSERT_EQ(mesh->GetTextureVertexCount(), 12);
  EXPECT_EQ(mesh->GetTextureVertices()[0][1], 0.125f);
  ASSERT_EQ(mesh->GetPolygonCount(), 2);
  EXPECT_EQ(Vertices(mesh, 0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Textures(mesh, 0), (std::vector<int>{0, 0, 0}));  // the third corner has none
  EXPECT_EQ(Vertices(mesh, 1), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Textures(mesh, 1), (std::vector<int>{0, 0, 0}));
}

TEST_F(ObjReader, UpperCaseVIsCountedButNotRead) {
  QTV_Mesh* mesh = Read("v 1 2 3\nV 4 5 6\nv 7 8 9\nf 1 2 3\n");
  ASSERT_TRUE(result_);
  ASSERT_EQ(mesh->GetVertexCount(), 3);
  EXPECT_FLOAT_EQ(mesh->GetBasePositions()[1][0], 7.0f);  // the third line went to the second vertex
  EXPECT_FLOAT_EQ(mesh->GetBasePositions()[2][0], 0.0f);  // the counted vertex keeps its start value
}

TEST_F(ObjReader, NumbersAreReadInTheCLocaleAndRepaired) {
  QTV_Mesh* mesh = Read("v 1.5e1 -2.25 +3\nv nan 1e50 0x1p3\nv 4 bad 6\nv 7\nf 1 2 3 4\n");
  ASSERT_TRUE(result_);
  const QTV_VertexMap3D& p = mesh->GetBasePositions();
  EXPECT_FLOAT_EQ(p[0][0], 15.0f);
  EXPECT_FLOAT_EQ(p[0][1], -2.25f);
  EXPECT_FLOAT_EQ(p[0][2], 3.0f);
  EXPECT_EQ(p[1][0], 0.0f);  // NaN repaired
  EXPECT_EQ(p[1][1], 0.0f);  // beyond float range: infinity, repaired
  EXPECT_EQ(p[1][2], 8.0f);  // hexadecimal, as the C library reads it
  EXPECT_EQ(p[2][0], 4.0f);  // reading stops at the word
  EXPECT_EQ(p[2][2], 0.0f);
  EXPECT_EQ(p[3][0], 7.0f);
}

TEST_F(ObjReader, LineEndsReadAlike) {
  const std::string lf = "# comment\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\ng part\nusemtl skin\nf 1/1 2/1 3/1\n";
  std::vector<std::string> variants;
  for (const char* end : {"\r\n", "\r", "\n\r"}) {
    std::string text;
    for (char c : lf) text += c == '\n' ? std::string(end) : std::string(1, c);
    variants.push_back(text);
  }
  for (const std::string& text : variants) {
    QTV_Mesh* mesh = Read(text);
    ASSERT_TRUE(result_);
    EXPECT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_EQ(mesh->GetTextureVertexCount(), 1);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(GroupName(mesh, 0), "part");
    EXPECT_EQ(mesh->GetMaterialAt(0)->GetName(), "skin");
  }
}

TEST_F(ObjReader, LongLinesAreSplit) {
  // A comment of 12,000 characters whose remainder after 9,999 is a vertex line.
  std::string text(9999, '#');
  text += "v 5 6 7\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  QTV_Mesh* mesh = Read(text);
  ASSERT_TRUE(result_);
  EXPECT_EQ(mesh->GetVertexCount(), 3);
  EXPECT_FLOAT_EQ(mesh->GetBasePositions()[0][0], 5.0f);
}

TEST_F(ObjReader, Groups) {
  QTV_Mesh* mesh = Read(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "f 1 2 3\ng Arm:Left\nf 1 2 3\ng body\nf 1 2 3\ng Arm_Left\nf 1 2 3\n");
  ASSERT_TRUE(result_);
  ASSERT_EQ(mesh->GetGroupCount(), 2);
  EXPECT_EQ(mesh->GetPolygonGroup(0), -1);  // before the first group line
  EXPECT_EQ(GroupName(mesh, 1), "Arm_Left");
  EXPECT_EQ(GroupName(mesh, 2), "body");
  EXPECT_EQ(mesh->GetPolygonGroup(3), 0);
}

TEST_F(ObjReader, WithoutGroupLinesEveryPolygonGoesToDefault) {
  QTV_Mesh* mesh = Read("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_TRUE(result_);
  ASSERT_EQ(mesh->GetGroupCount(), 1);
  EXPECT_EQ(GroupName(mesh, 0), "default");
}

TEST_F(ObjReader, InternalNames) {
  const std::string text =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "g first\nf 1 2 3\n#  InternalName: hand\ng ignored\nf 1 2 3\n#InternalName: nope\n# x\n#\nf 1 2 3\n";
  QTV_Mesh* mesh = Read(text, true);
  ASSERT_TRUE(result_);
  ASSERT_EQ(mesh->GetGroupCount(), 2);
  EXPECT_EQ(GroupName(mesh, 0), "first");
  EXPECT_EQ(GroupName(mesh, 1), "hand");
  EXPECT_EQ(GroupName(mesh, 2), "hand");

  mesh = Read(text, false);
  ASSERT_TRUE(result_);
  EXPECT_EQ(GroupName(mesh, 1), "ignored");
}

TEST_F(ObjReader, Materials) {
  QTV_Mesh* mesh = Read(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "f 1 2 3\nusemtl skin:tone\nf 1 2 3\nusemtl eyes\nf 1 2 3\nusemtl skin:tone\nf 1 2 3\n");
  ASSERT_TRUE(result_);
  ASSERT_EQ(mesh->GetMaterialListCount(), 2);
  EXPECT_EQ(mesh->GetMaterialAt(0)->GetName(), "skin_tone");
  EXPECT_EQ(mesh->GetMaterialAt(1)->index, 1);
  EXPECT_EQ(mesh->GetPolygonMaterial(0), -1);
  EXPECT_EQ(mesh->GetPolygonMaterial(1), 0);
  EXPECT_EQ(mesh->GetPolygonMaterial(2), 1);
  EXPECT_EQ(mesh->GetPolygonMaterial(3), 0);
}

TEST_F(ObjReader, WithoutMaterialLinesTheFileNamesTheMaterial) {
  const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 3 2 1\n";
  QTV_Mesh* mesh = Read(text, false, "Box.obj");
  ASSERT_TRUE(result_);
  ASSERT_EQ(mesh->GetMaterialListCount(), 1);
  EXPECT_EQ(mesh->GetMaterialAt(0)->GetName(), "Box");
  EXPECT_EQ(mesh->GetPolygonMaterial(1), 0);

  // Compressed: gzip data in a name ending in a lower-case z.
  const std::string packed = folder_ + "Box.objz";
  gzFile gz = gzopen(packed.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
  gzclose(gz);
  mesh = ReadFile(packed);
  ASSERT_TRUE(result_) << GetObjLoadError();
  EXPECT_EQ(mesh->GetPolygonCount(), 2);
  EXPECT_EQ(mesh->GetMaterialAt(0)->GetName(), "Box");

  // zlib data too.
  std::vector<unsigned char> deflated(compressBound(text.size()));
  uLongf size = deflated.size();
  ASSERT_EQ(compress(deflated.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
  WriteTextFile(folder_ + "zlib.objz", std::string(reinterpret_cast<char*>(deflated.data()), size));
  mesh = ReadFile(folder_ + "zlib.objz");
  ASSERT_TRUE(result_);
  EXPECT_EQ(mesh->GetPolygonCount(), 2);

  // An upper-case Z is a plain file.
  mesh = Read(text, false, "Plain.objZ");
  ASSERT_TRUE(result_);
  EXPECT_EQ(mesh->GetMaterialAt(0)->GetName(), "Plain");
}

// Writes `text` gzip-compressed to `path`, `repeat` times over.
static bool WriteGzip(const std::string& path, const std::string& text, int repeat = 1) {
  gzFile gz = gzopen(path.c_str(), "wb");
  if (!gz) return false;
  bool ok = true;
  for (int i = 0; i < repeat && ok; ++i) ok = gzwrite(gz, text.data(), static_cast<unsigned>(text.size())) > 0;
  return gzclose(gz) == Z_OK && ok;
}

// A file that inflates far beyond what OBJ text compressed to its size can
// hold (about 1000 to 1) is refused before it fills the temporary folder.
TEST_F(ObjReader, CompressedFileInflatingBeyondItsCapIsRefused) {
  std::string lines;
  for (int i = 0; i < 8192; ++i) lines += "v 0 0 0\n";
  const std::string packed = folder_ + "bomb.objz";
  ASSERT_TRUE(WriteGzip(packed, lines, 320));  // 20 MiB of text
  QTV_Mesh* mesh = ReadFile(packed);
  EXPECT_FALSE(result_);
  EXPECT_NE(GetObjLoadError().find("bomb.objz inflates to more than"), std::string::npos) << GetObjLoadError();
  EXPECT_EQ(mesh->GetVertexCount(), 0);
}

using ObjReaderDeathTest = ObjReader;

// The inflated copy that cannot be written whole (a file size limit stands in
// for a full disk) is a failure with a clear error, not a cut-short mesh.
TEST_F(ObjReaderDeathTest, ShortWriteOfTheInflatedCopyFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += "v " + std::to_string(i % 997) + "." + std::to_string(i % 89) + " " + std::to_string(i / 200) + " 0.5\n";
  for (int i = 1; i + 2 <= 40000; i += 3)
    text += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
  const std::string packed = folder_ + "large.objz";
  ASSERT_TRUE(WriteGzip(packed, text));
  ASSERT_GT(text.size(), 2u * 256 * 1024);
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        QTV_Mesh* mesh = NewMesh();
        ClearObjLoadWarnings();
        const bool read = LoadObjFile(packed.c_str(), mesh, false);
        const bool failed = !read && mesh->GetVertexCount() == 0 && mesh->GetPolygonCount() == 0 &&
                            GetObjLoadError().find("Cannot write the inflated copy of the file") != std::string::npos;
        if (!failed)
          std::fprintf(stderr, "answer %d, %d vertices, error '%s'\n", read, mesh->GetVertexCount(),
                       GetObjLoadError().c_str());
        std::_Exit(failed ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ObjReader, Failures) {
  EXPECT_FALSE(LoadObjFile("", NewMesh(), false));
  EXPECT_FALSE(LoadObjFile(nullptr, NewMesh(), false));
  EXPECT_FALSE(LoadObjFile((folder_ + "missing.obj").c_str(), NewMesh(), false));
  EXPECT_NE(GetObjLoadError().find("missing.obj"), std::string::npos);
  EXPECT_FALSE(LoadObjFile(folder_.c_str(), NewMesh(), false));  // a folder
  WriteTextFile(folder_ + "bad.objz", "this is not compressed");
  EXPECT_FALSE(LoadObjFile((folder_ + "bad.objz").c_str(), NewMesh(), false));

  g_warnings.clear();
  QTV_Mesh* mesh = Read("vt 0 0\nf 1 2 3\n");
  EXPECT_FALSE(result_);
  EXPECT_EQ(g_warnings, std::vector<std::string>{"This OBJ file has no vertices!"});
  EXPECT_EQ(mesh->GetMaterialListCount(), 0);  // no default material, no rebuild
}

TEST_F(ObjReader, EveryPrefixReadsCleanly) {
  const std::string text = std::string(kQuad) +
                           "mtllib none.mtl\ng a\nusemtl m\nf 1/1 2/2 3/3 4/4\ng b\nf -4/-4 -3/-3 -1/-1\n";
  for (size_t length = 0; length <= text.size(); ++length) {
    QTV_Mesh* mesh = Read(text.substr(0, length));
    if (result_) {
      EXPECT_GT(mesh->GetVertexCount(), 0);
      for (int p = 0; p < mesh->GetPolygonCount(); ++p) EXPECT_GE(mesh->GetPolygonCornerCount(p), 3);
    }
    delete meshes_.back();
    meshes_.pop_back();
  }
}

TEST_F(ObjReader, StreamStopsAtTheEndKeyword) {
  const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n  }  \nv 9 9 9\nf 1 2 3\nrest of the figure\n";
  const std::string path = folder_ + "figure.txt";
  WriteTextFile(path, "header line\n" + text);
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char header[64];
  ASSERT_NE(std::fgets(header, sizeof(header), file), nullptr);
  QTV_Mesh* mesh = NewMesh();
  ClearObjLoadWarnings();
  EXPECT_TRUE(LoadObjDataFromStream(file, path.c_str(), mesh, false, "}"));
  EXPECT_EQ(mesh->GetVertexCount(), 3);
  EXPECT_EQ(mesh->GetPolygonCount(), 1);
  char next[64];
  ASSERT_NE(std::fgets(next, sizeof(next), file), nullptr);
  EXPECT_STREQ(next, "v 9 9 9\n");  // the stream is left behind the end line
  std::fclose(file);
}

TEST_F(ObjReader, ParseObjFaceDirectly) {
  QTV_Polygon polygon;
  EXPECT_TRUE(ParseObjFace("  1/1 2/2 3/3", 4, 5, &polygon, 3, 3, 3, 3));
  EXPECT_EQ(polygon.material, 4);
  EXPECT_EQ(polygon.group, 5);
  EXPECT_EQ(polygon.cornerCount, 3);
  EXPECT_FALSE(ParseObjFace("", 0, 0, &polygon, 3, 0, 3, 0));
  EXPECT_FALSE(ParseObjFace("   ", 0, 0, &polygon, 3, 0, 3, 0));
  polygon.SetCornerCount(0);
}

// The meshes users bring: counts as the files hold them.
TEST_F(ObjReader, TestDataMeshes) {
  struct Case {
    const char* file;
    int vertices, textureVertices, polygons;
  };
  const Case cases[] = {
      {"models/spot/spot_triangulated.obj", 2930, 3225, 5856},
      {"models/bunny/stanford-bunny.obj", 35947, 0, 69451},
      {"models/beast/beast.obj", 32311, -1, 32364},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QTV_Mesh* mesh = ReadFile(TestDataPath(c.file));
    ASSERT_TRUE(result_) << GetObjLoadError();
    EXPECT_EQ(mesh->GetVertexCount(), c.vertices);
    if (c.textureVertices >= 0) {
      EXPECT_EQ(mesh->GetTextureVertexCount(), c.textureVertices);
    }
    EXPECT_EQ(mesh->GetPolygonCount(), c.polygons);
    // Against the fixture's independent reader.
    const MeshData data = ReadObj(TestDataPath(c.file));
    ASSERT_EQ(static_cast<int>(data.positions.size()), c.vertices);
    for (int v = 0; v < c.vertices; v += 997)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh->GetBasePositions()[v][k], data.positions[v][k]);
    for (int p = 0; p < c.polygons; p += 991) {
      std::vector<int> expected = data.polygons[p];
      EXPECT_EQ(Vertices(mesh, p), expected) << "polygon " << p;
    }
  }
}

namespace {

// A file of several megabytes, so that it is read in pieces: vertices,
// texture vertices and faces interleaved, absolute and relative corners,
// group, material and internal-name lines throughout, "V" lines, faces to
// drop and faces with bad texture numbers.
std::string LargeObj(const char* lineEnd) {
  std::string text;
  char line[160];
  auto add = [&](const char* s) {
    text += s;
    text += lineEnd;
  };
  int vertices = 0, textureVertices = 0;
  for (int block = 0; block < 700; ++block) {
    for (int i = 0; i < 100; ++i) {
      std::snprintf(line, sizeof(line), "v %d.%03d %d.5 -%d", block, i, i * 3, block + i);
      add(line);
      std::snprintf(line, sizeof(line), "vt 0.%04d 0.%04d", (block * 7 + i) % 10000, i * 97 % 10000);
      add(line);
      ++vertices;
      ++textureVertices;
    }
    if (block % 50 == 7) add("V 1 2 3");
    if (block % 3 == 0) {
      std::snprintf(line, sizeof(line), "g part%d", block % 11);
      add(line);
    }
    if (block % 5 == 1) {
      std::snprintf(line, sizeof(line), "usemtl mat:%d", block % 4);
      add(line);
    }
    if (block == 400) add("#  InternalName: inner");
    for (int i = 0; i + 2 < 100; ++i) {
      const int a = vertices - 100 + i + 1;
      if (i % 3 == 0)
        std::snprintf(line, sizeof(line), "f %d/%d %d/%d %d/%d", a, a, a + 1, a + 1, a + 2, a + 2);
      else if (i % 3 == 1)
        std::snprintf(line, sizeof(line), "f -%d/-%d -%d/-%d -%d/-%d -1/-1", 100 - i, 100 - i, 99 - i, 99 - i,
                      98 - i, 98 - i);
      else
        std::snprintf(line, sizeof(line), "f %d %d %d", a, a + 2, a + 1);  // no texture numbers: bad UVs
      add(line);
    }
    add("f 1 2 999999");  // dropped
  }
  return text;
}

}  // namespace

TEST_F(ObjReader, LargeFilesReadInPiecesAsInOneWalk) {
  // LF and CR LF files are cut into pieces; an LF CR file never is, since
  // every LF there is followed by its CR.
  QTV_Mesh* lf = Read(LargeObj("\n"), true, "lf.obj");
  ASSERT_TRUE(result_);
  const std::vector<std::string> warnings = ObjLoadWarnings;
  QTV_Mesh* crlf = Read(LargeObj("\r\n"), true, "crlf.obj");
  ASSERT_TRUE(result_);
  QTV_Mesh* lfcr = Read(LargeObj("\n\r"), true, "lfcr.obj");
  ASSERT_TRUE(result_);
  // The faces each piece left out are counted together.
  EXPECT_EQ(warnings, (std::vector<std::string>{kBadUv, "The OBJ file " + folder_ +
                                                            "lf.obj: 700 of 69300 faces were left out: 700 name a "
                                                            "vertex the file does not have (it has 70014 vertices)."}));

  ASSERT_EQ(lf->GetVertexCount(), 70000 + 14);
  ASSERT_EQ(lf->GetPolygonCount(), 700 * 98);
  EXPECT_EQ(lf->GetGroupCount(), 11 + 1);  // eleven parts and the internal name
  EXPECT_EQ(lf->GetMaterialListCount(), 4);
  for (QTV_Mesh* other : {crlf, lfcr}) {
    ASSERT_EQ(other->GetVertexCount(), lf->GetVertexCount());
    ASSERT_EQ(other->GetTextureVertexCount(), lf->GetTextureVertexCount());
    ASSERT_EQ(other->GetPolygonCount(), lf->GetPolygonCount());
    ASSERT_EQ(other->GetGroupCount(), lf->GetGroupCount());
    for (int g = 0; g < lf->GetGroupCount(); ++g) EXPECT_EQ(other->GetGroup(g)->GetName(), lf->GetGroup(g)->GetName());
    for (int v = 0; v < lf->GetVertexCount(); ++v)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(other->GetBasePositions()[v][k], lf->GetBasePositions()[v][k]) << v;
    for (int p = 0; p < lf->GetPolygonCount(); ++p) {
      ASSERT_EQ(Vertices(other, p), Vertices(lf, p)) << p;
      ASSERT_EQ(Textures(other, p), Textures(lf, p)) << p;
      ASSERT_EQ(other->GetPolygonGroup(p), lf->GetPolygonGroup(p)) << p;
      ASSERT_EQ(other->GetPolygonMaterial(p), lf->GetPolygonMaterial(p)) << p;
    }
  }

  // Spot checks against the file's rules: block 0's first face, a relative
  // face of block 10 (its texture indices too), the group and material of a
  // face after the internal name (later "g" lines are ignored).
  EXPECT_EQ(Vertices(lf, 0), (std::vector<int>{0, 1, 2}));
  const int p = 10 * 98 + 1;  // i = 1 of block 10: corners -99 -98 -97 -1 after 1100 "v" lines
  EXPECT_EQ(Vertices(lf, p), (std::vector<int>{1100 - 99, 1100 - 98, 1100 - 97, 1100 - 1}));  // "V" is not read
  EXPECT_EQ(Textures(lf, p), (std::vector<int>{1100 - 99, 1100 - 98, 1100 - 97, 1100 - 1}));
  EXPECT_EQ(GroupName(lf, p), "part9");  // block 9's group line
  EXPECT_EQ(lf->GetMaterialAt(lf->GetPolygonMaterial(p))->GetName(), "mat_2");  // block 6
  EXPECT_EQ(GroupName(lf, 650 * 98), "inner");
  EXPECT_EQ(lf->GetMaterialAt(lf->GetPolygonMaterial(651 * 98))->GetName(), "mat_3");  // block 651
}

TEST_F(ObjReader, LargeStreamStopsAtTheEndKeyword) {
  const std::string text = LargeObj("\n");
  const size_t cut = text.find("g part5\n", text.size() / 2);
  ASSERT_NE(cut, std::string::npos);
  const std::string path = folder_ + "figure.txt";
  WriteTextFile(path, text.substr(0, cut) + " } \n" + text.substr(cut));
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  QTV_Mesh* mesh = NewMesh();
  ClearObjLoadWarnings();
  ASSERT_TRUE(LoadObjDataFromStream(file, path.c_str(), mesh, false, "}"));
  const std::string head = text.substr(0, cut);
  int vLines = 0, fLines = 0;
  for (size_t at = 0; (at = head.find('\n', at)) != std::string::npos; ++at) {
    if (at + 2 < head.size() && (head[at + 1] == 'v' || head[at + 1] == 'V') && head[at + 2] == ' ') ++vLines;
    if (at + 2 < head.size() && head[at + 1] == 'f' && head[at + 2] == ' ') ++fLines;
  }
  ++vLines;  // the first line
  EXPECT_EQ(mesh->GetVertexCount(), vLines);
  EXPECT_LT(mesh->GetPolygonCount(), fLines);  // the dropped faces
  char next[64];
  ASSERT_NE(std::fgets(next, sizeof(next), file), nullptr);
  EXPECT_STREQ(next, "g part5\n");
  std::fclose(file);
}

// A large text read from its file (mapped, each piece's pages taken in by
// the first pass and let go after the second), twice, and from a memory
// stream (read into memory, nothing mapped): the same mesh row for row,
// flag words included, and the same stream position behind an end keyword.
TEST_F(ObjReader, LargeTextReadsAlikeMappedAndFromMemory) {
  const std::string text = LargeObj("\n");
  const size_t cut = text.find("g part5\n", text.size() * 3 / 4);
  ASSERT_NE(cut, std::string::npos);
  const std::string withEnd = text.substr(0, cut) + " } \n" + text.substr(cut);
  const std::string path = folder_ + "large.txt";
  ASSERT_TRUE(WriteTextFile(path, withEnd));
  // Reads through the end keyword; `behind` gets the line after it.
  auto read = [&](FILE* file, std::string& behind) {
    QTV_Mesh* mesh = NewMesh();
    ClearObjLoadWarnings();
    EXPECT_TRUE(LoadObjDataFromStream(file, path.c_str(), mesh, true, "}")) << GetObjLoadError();
    char next[64] = {};
    behind = std::fgets(next, sizeof(next), file) ? next : "";
    std::fclose(file);
    return mesh;
  };
  std::string behindFirst, behindSecond, behindMemory;
  QTV_Mesh* first = read(std::fopen(path.c_str(), "rb"), behindFirst);
  QTV_Mesh* second = read(std::fopen(path.c_str(), "rb"), behindSecond);
  FILE* memory = fmemopen(const_cast<char*>(withEnd.data()), withEnd.size(), "rb");
  ASSERT_NE(memory, nullptr);
  QTV_Mesh* fromMemory = read(memory, behindMemory);
  EXPECT_EQ(behindFirst, "g part5\n");
  EXPECT_GT(first->GetPolygonCount(), 40000);
  const QTV_MeshFlagsContainer& flags = first->GetFlagsContainer();
  for (QTV_Mesh* other : {second, fromMemory}) {
    ASSERT_EQ(other->GetVertexCount(), first->GetVertexCount());
    ASSERT_EQ(other->GetTextureVertexCount(), first->GetTextureVertexCount());
    ASSERT_EQ(other->GetPolygonCount(), first->GetPolygonCount());
    const QTV_MeshFlagsContainer& otherFlags = other->GetFlagsContainer();
    for (int v = 0; v < first->GetVertexCount(); ++v) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(other->GetBasePositions()[v][k], first->GetBasePositions()[v][k]) << v;
      ASSERT_EQ(otherFlags.GetVertexFlags(v), flags.GetVertexFlags(v)) << v;
    }
    for (int t = 0; t < first->GetTextureVertexCount(); ++t)
      for (int k = 0; k < 2; ++k) ASSERT_EQ(other->GetTextureVertices()[t][k], first->GetTextureVertices()[t][k]) << t;
    for (int p = 0; p < first->GetPolygonCount(); ++p) {
      ASSERT_EQ(Vertices(other, p), Vertices(first, p)) << p;
      ASSERT_EQ(Textures(other, p), Textures(first, p)) << p;
      ASSERT_EQ(GroupName(other, p), GroupName(first, p)) << p;
      ASSERT_EQ(other->GetPolygonMaterial(p), first->GetPolygonMaterial(p)) << p;
      ASSERT_EQ(otherFlags.GetPolygonFlags(p), flags.GetPolygonFlags(p)) << p;
    }
  }
  EXPECT_EQ(behindSecond, behindFirst);
  EXPECT_EQ(behindMemory, behindFirst);
}

// Vertex coordinates written in many ways, each read bit for bit as the C
// library reads it: plain decimals around the largest exact mantissa
// (2^24) and the longest fraction taken straight, more digits, signs and
// negative zero, a point with no digits on one side, exponents; and random
// decimals of every length up to twelve digits.
TEST_F(ObjReader, CoordinatesReadBitForBitAsTheCLibraryReadsThem) {
  std::vector<std::string> numbers = {
      "0", "-0", "0.0", "-0.000000", "1", "7.070000", "16777216", "16777217", "16777218", "1677721.6", "1677721.7",
      "0.0000000001", "0.00000000001", "1.2345678901", "12345678901", "123456789012", "1234567890123",
      "0.1", "0.2", "0.3", "2.5", "-2.5", "1e3", "1.5E-3", "-7.25e+2", "+3.5", "00012.500", "3.", "-.5", ".25",
      "340282346638528859811704183484516925440", "1e-50", "0.99999994", "0.999999970198", "8388608.5", "8388609.5"};
  uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  for (int i = 0; i < 3000; ++i) {
    const int digits = 1 + static_cast<int>(next() % 12);
    std::string text;
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + next() % 10);
    const int point = static_cast<int>(next() % (digits + 1));
    if (point > 0 && point < digits) text.insert(static_cast<size_t>(point), ".");
    if (next() % 2) text.insert(0, "-");
    numbers.push_back(text);
  }
  std::string obj;
  for (size_t i = 0; i < numbers.size(); ++i) obj += "v " + numbers[i] + " " + numbers[(i + 1) % numbers.size()] + " 1\n";
  obj += "f 1 2 3\n";
  QTV_Mesh* mesh = Read(obj);
  ASSERT_TRUE(result_) << GetObjLoadError();
  ASSERT_EQ(mesh->GetVertexCount(), static_cast<int>(numbers.size()));
  const float* read = mesh->GetBasePositions().GetData();
  for (size_t i = 0; i < numbers.size(); ++i) {
    const float expected = strtof_l(numbers[i].c_str(), nullptr, newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0)));
    uint32_t got = 0, want = 0;
    std::memcpy(&got, read + 3 * i, 4);
    std::memcpy(&want, &expected, 4);
    // The mesh's repair puts 0 for a coordinate beyond float range.
    if (!std::isfinite(expected)) want = 0;
    EXPECT_EQ(got, want) << numbers[i];
  }
}

namespace {

struct CruncherSlots {
  explicit CruncherSlots(int n) { QTV_TestSetCruncherThreads(n); }
  ~CruncherSlots() { QTV_CruncherSetProcessorCount(0); }
};

}  // namespace

// A file whose faces come first and whose vertex and texture lines fill
// the megabytes after them (pieces without a face line at the file's end)
// reads every vertex on one thread as on eight.
TEST_F(ObjReader, VertexLinesAfterTheLastFaceAreReadOnOneThreadAsOnEight) {
  constexpr int kVertices = 120000;
  std::string text;
  char line[96];
  for (int i = 0; i + 2 < kVertices; i += 3) {
    std::snprintf(line, sizeof(line), "f %d/%d %d/%d %d/%d\n", i + 1, i + 1, i + 2, i + 2, i + 3, i + 3);
    text += line;
  }
  for (int i = 0; i < kVertices; ++i) {
    std::snprintf(line, sizeof(line), "v %d.25 %d.5 -%d.75\nvt 0.%04d 0.%04d\n", i, i % 977, i % 13, i % 10000,
                  (i * 7) % 10000);
    text += line;
  }
  ASSERT_GT(text.size(), size_t(4) << 20);
  for (int slots : {1, 8}) {
    SCOPED_TRACE(testing::Message() << slots << " slots");
    const CruncherSlots scope(slots);
    QTV_Mesh* mesh = Read(text, false, "faces_first.obj");
    ASSERT_TRUE(result_) << GetObjLoadError();
    ASSERT_EQ(mesh->GetVertexCount(), kVertices);
    ASSERT_EQ(mesh->GetTextureVertexCount(), kVertices);
    ASSERT_EQ(mesh->GetPolygonCount(), kVertices / 3);
    for (int i = 0; i < kVertices; ++i) {
      ASSERT_EQ(mesh->GetBasePositions()[i][0], static_cast<float>(i) + 0.25f) << i;
      ASSERT_EQ(mesh->GetBasePositions()[i][1], static_cast<float>(i % 977) + 0.5f) << i;
      ASSERT_EQ(mesh->GetBasePositions()[i][2], -(static_cast<float>(i % 13) + 0.75f)) << i;
      ASSERT_EQ(mesh->GetTextureVertices()[i][0], static_cast<float>(i % 10000) / 10000.0f) << i;
    }
    EXPECT_EQ(Vertices(mesh, kVertices / 3 - 1), (std::vector<int>{kVertices - 3, kVertices - 2, kVertices - 1}));
  }
}

// Pieces whose faces outgrow the room a piece has for its parsed faces
// (kept as if every face were a triangle): one of quads and hexagons only,
// one that turns from triangles to octagons part way, read on one slot and
// on eight. Every polygon keeps its corners, texture numbers and order.
TEST_F(ObjReader, FacesOfMoreThanThreeCornersReadAsTrianglesDo) {
  constexpr int kVertices = 60000;
  struct Case {
    const char* name;
    int (*corners)(int face, int faces);
  };
  const Case cases[] = {
      {"quads and hexagons", [](int face, int) { return face % 2 ? 6 : 4; }},
      {"triangles, then octagons", [](int face, int faces) { return face < faces / 3 ? 3 : 8; }},
  };
  for (const Case& c : cases) {
    std::string text;
    char line[160];
    for (int i = 0; i < kVertices; ++i) {
      std::snprintf(line, sizeof(line), "v %d.5 %d -%d\nvt 0.%04d 0.5\n", i, i % 101, i % 7, i % 10000);
      text += line;
    }
    const int faces = 200000;
    std::vector<std::vector<int>> expected;
    for (int f = 0; f < faces; ++f) {
      const int n = c.corners(f, faces);
      std::vector<int> corners;
      std::string face = "f";
      for (int k = 0; k < n; ++k) {
        const int v = (f * 5 + k * 11) % kVertices;
        corners.push_back(v);
        std::snprintf(line, sizeof(line), " %d/%d", v + 1, (v + 3) % kVertices + 1);
        face += line;
      }
      text += face + "\n";
      expected.push_back(corners);
    }
    ASSERT_GT(text.size(), size_t(4) << 20);
    for (int slots : {1, 8}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << slots << " slots");
      const CruncherSlots scope(slots);
      QTV_Mesh* mesh = Read(text, false, "polygons.obj");
      ASSERT_TRUE(result_) << GetObjLoadError();
      ASSERT_EQ(mesh->GetPolygonCount(), faces);
      for (int f = 0; f < faces; ++f) {
        ASSERT_EQ(Vertices(mesh, f), expected[static_cast<size_t>(f)]) << f;
        std::vector<int> textures;
        for (int v : expected[static_cast<size_t>(f)]) textures.push_back((v + 3) % kVertices);
        ASSERT_EQ(Textures(mesh, f), textures) << f;
      }
    }
  }
}

namespace {

// A face line of corners v/v: `before` behind the keyword, `between` the
// corners and `after` behind the last.
std::string SpacedFace(const std::vector<int>& corners, const char* before, const char* between, const char* after) {
  std::string text = "f";
  text += before;
  for (size_t k = 0; k < corners.size(); ++k) {
    if (k) text += between;
    text += std::to_string(corners[k]) + "/" + std::to_string(corners[k]);
  }
  return text + after;
}

}  // namespace

// Large files (read in pieces, on one slot and on eight) whose face lines
// space their corners in every way the rules take: each face keeps the
// corners the rules give it, in file order, also where a face's tokens are
// not its corners (a vertex 0 ending the list, a control byte inside a
// token) or the file's last face is dropped.
TEST_F(ObjReader, FaceLinesSpacedInEveryWayReadAsTheirRulesGive) {
  constexpr int kVertices = 60000;
  constexpr int kFaces = 150000;
  // A face's line for its corners (1-based vertex numbers); `kept` is
  // cleared when the line drops the face, and `corners` cut to those the
  // polygon keeps.
  struct Case {
    const char* name;
    std::string (*line)(int face, std::vector<int>& corners, bool& kept);
  };
  const Case cases[] = {
      {"blanks, tabs, runs of them, and blanks at the end",
       [](int face, std::vector<int>& corners, bool&) {
         static const char* const spacings[][3] = {{" ", " ", ""},     {"\t", "\t", ""},  {"  ", "   ", "  "},
                                                   {" ", " \t ", "\t"}, {" \t", "\t\t", " "}, {" ", " ", " "}};
         const char* const* s = spacings[face % 6];
         return SpacedFace(corners, s[0], s[1], s[2]);
       }},
      {"a vertex 0 ending some corner lists",
       [](int face, std::vector<int>& corners, bool&) {
         if (face % 1000 != 17) return SpacedFace(corners, " ", " ", "");
         return SpacedFace(corners, " ", " ", " 0 5");
       }},
      {"a control byte inside some tokens",
       [](int face, std::vector<int>& corners, bool&) {
         if (face % 997 != 3) return SpacedFace(corners, " ", " ", "");
         // "2\v7" is one token whose number is 2.
         corners.resize(3);
         return "f " + std::to_string(corners[0]) + " " + std::to_string(corners[1]) + "\v7 " + std::to_string(corners[2]);
       }},
      {"the last face dropped",
       [](int face, std::vector<int>& corners, bool& kept) {
         if (face + 1 < kFaces) return SpacedFace(corners, " ", " ", "");
         kept = false;
         return std::string("f 1 2 999999");
       }},
  };
  for (const Case& c : cases) {
    std::string text;
    char line[96];
    for (int i = 0; i < kVertices; ++i) {
      std::snprintf(line, sizeof(line), "v %d.5 %d -%d\nvt 0.%04d 0.5\n", i, i % 101, i % 7, i % 10000);
      text += line;
    }
    std::vector<std::vector<int>> expected;
    std::vector<bool> textured;
    for (int f = 0; f < kFaces; ++f) {
      std::vector<int> corners;
      const int n = 3 + (f / 7) % 3;
      for (int k = 0; k < n; ++k) corners.push_back((f * 5 + k * 11) % kVertices + 1);
      bool kept = true;
      const std::string face = c.line(f, corners, kept);
      text += face + "\n";
      if (!kept) continue;
      std::vector<int> zeroBased;
      for (int v : corners) zeroBased.push_back(v - 1);
      expected.push_back(zeroBased);
      textured.push_back(face.find('/') != std::string::npos);
    }
    ASSERT_GT(text.size(), size_t(4) << 20);
    for (int slots : {1, 8}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << slots << " slots");
      const CruncherSlots scope(slots);
      QTV_Mesh* mesh = Read(text, false, "spacing.obj");
      ASSERT_TRUE(result_) << GetObjLoadError();
      ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int>(expected.size()));
      for (size_t f = 0; f < expected.size(); ++f) {
        ASSERT_EQ(Vertices(mesh, static_cast<int>(f)), expected[f]) << f;
        if (textured[f]) {
          ASSERT_EQ(Textures(mesh, static_cast<int>(f)), expected[f]) << f;
        }
      }
    }
  }
}

// Corner numbers of every length from one to fourteen digits (leading
// zeros make long numbers of small indices), each followed by what can
// follow a number in a face (a slash, blanks and tabs, the line's end, the
// file's end): every face keeps the corners its numbers give, and a number
// beyond every index drops its face.
TEST_F(ObjReader, CornerNumbersOfEveryLengthReadAsTheirValues) {
  std::string text;
  for (int v = 0; v < 9; ++v) text += "v " + std::to_string(v) + " 0 0\nvt 0." + std::to_string(v) + " 0\n";
  auto padded = [](int value, int digits) {
    std::string number = std::to_string(value);
    return std::string(static_cast<size_t>(std::max(0, digits - static_cast<int>(number.size()))), '0') + number;
  };
  std::vector<std::vector<int>> vertices, textures;
  const char* const followers[] = {" ", "\t", "  ", " \t"};
  for (int digits = 1; digits <= 14; ++digits) {
    for (const char* after : followers) {
      // f a/b c d/e: three corners, the first and last with texture numbers.
      const int a = 1 + digits % 9, b = 1 + (digits + 3) % 9, c = 1 + (digits + 5) % 9, d = 1 + (digits + 7) % 9;
      text += "f " + padded(a, digits) + "/" + padded(b, digits) + after + padded(c, digits) + after + padded(d, digits) +
              "/" + padded(b, 15 - digits) + "\n";
      vertices.push_back({a - 1, c - 1, d - 1});
      textures.push_back({b - 1, 0, b - 1});  // the middle corner has no texture number
    }
  }
  // Beyond every index, and at the file's very end without a line end.
  text += "f 1 2 12345678901234\n";
  text += "f 3/" + padded(2, 12) + " 4 " + padded(5, 7);
  vertices.push_back({2, 3, 4});
  textures.push_back({1, 0, 0});
  QTV_Mesh* mesh = Read(text, false, "digits.obj");
  ASSERT_TRUE(result_) << GetObjLoadError();
  ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int>(vertices.size()));
  for (size_t f = 0; f < vertices.size(); ++f) {
    EXPECT_EQ(Vertices(mesh, static_cast<int>(f)), vertices[f]) << f;
    EXPECT_EQ(Textures(mesh, static_cast<int>(f)), textures[f]) << f;
  }
}

// The line's end and a NUL byte at every place a line can have them, from
// the line's first character to well past sixteen: lines padded with a run
// of blanks of every length, ended each way lines end. A vertex line's last
// number comes behind the run; a carriage return inside the run ends the
// line there (" 3", behind it, is a line of its own); a group line's name
// ends at a NUL byte behind the run (what follows it on the line is not
// read). Every line reads as its rules give, wherever its bytes fall.
TEST_F(ObjReader, LineEndsAndNulBytesAreFoundWhereverTheyFall) {
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  std::vector<float> expectedZ = {0.0f, 0.0f, 0.0f};
  std::vector<std::string> groups;
  const char* const ends[] = {"\n", "\r\n", "\r", "\n\r"};
  for (int pad = 0; pad < 40; ++pad) {
    const std::string blanks(static_cast<size_t>(pad), ' ');
    const char* end = ends[pad % 4];
    text += "v 1 2" + blanks + " " + std::to_string(pad) + ".5" + end;
    expectedZ.push_back(static_cast<float>(pad) + 0.5f);
    text += "v 1 2" + blanks + "\r 3" + end;
    expectedZ.push_back(0.0f);
    groups.push_back("part" + std::to_string(pad));
    text += "g " + groups.back() + blanks + std::string(1, '\0') + "tail" + end + "f 1 2 3" + end;
  }
  for (int shift = 0; shift < 16; ++shift) {
    SCOPED_TRACE(testing::Message() << "shifted by " << shift);
    // A comment of `shift` characters moves every byte behind it.
    QTV_Mesh* mesh = Read("#" + std::string(static_cast<size_t>(shift), 'c') + "\n" + text, false, "ends.obj");
    ASSERT_TRUE(result_) << GetObjLoadError();
    ASSERT_EQ(mesh->GetVertexCount(), static_cast<int>(expectedZ.size()));
    for (size_t v = 3; v < expectedZ.size(); ++v) {
      EXPECT_EQ(mesh->GetBasePositions()[static_cast<int>(v)][1], 2.0f) << v;
      EXPECT_EQ(mesh->GetBasePositions()[static_cast<int>(v)][2], expectedZ[v]) << v;
    }
    ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int>(groups.size()));
    for (size_t p = 0; p < groups.size(); ++p) EXPECT_EQ(GroupName(mesh, static_cast<int>(p)), groups[p]) << p;
  }
}

// Vertex lines of random text made of what numbers are made of (digits,
// points, signs, exponents, hexadecimal marks, blanks and tabs, other
// letters) and of plain decimals of every length followed by every kind of
// character, some of them at the file's very end: each coordinate is what
// the C library reads there ("%f" after "%f", the first that reads nothing
// ending the line's numbers, those after it 0).
TEST_F(ObjReader, CoordinatesOfRandomTextReadAsTheCLibraryReadsThem) {
  uint64_t state = 424242;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  const std::string alphabet = "0123456789012345678901234567890123456789..--++eExX \tpa,/";
  std::vector<std::string> lines;
  for (int i = 0; i < 6000; ++i) {
    std::string text;
    if (i % 2 == 0) {
      const int length = 1 + static_cast<int>(next() % 30);
      for (int c = 0; c < length; ++c) text += alphabet[next() % alphabet.size()];
    } else {
      for (int k = 0; k < 3; ++k) {
        // A plain decimal: one to ten digits, a point somewhere or none.
        const int digits = 1 + static_cast<int>(next() % 10);
        std::string number;
        for (int d = 0; d < digits; ++d) number += static_cast<char>('0' + next() % 10);
        const int point = static_cast<int>(next() % (digits + 2));
        if (point <= digits) number.insert(static_cast<size_t>(point), ".");
        if (next() % 3 == 0) number.insert(0, "-");
        const char* const followers[] = {" ", "\t", "  ", "e", "E5", "x", "/", ".", "a", ",", "e-2", "", "+", "-"};
        text += number + followers[next() % (sizeof(followers) / sizeof(followers[0]))];
        if (next() % 2) text += " ";
      }
    }
    lines.push_back(text);
  }
  std::string obj;
  for (size_t i = 0; i < lines.size(); ++i) obj += "v " + lines[i] + (i + 1 < lines.size() ? "\n" : "");
  // The last line ends the file without a line end.
  obj = "f 1 2 3\n" + obj;
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  QTV_Mesh* mesh = Read(obj, false, "random.obj");
  ASSERT_TRUE(result_) << GetObjLoadError();
  ASSERT_EQ(mesh->GetVertexCount(), static_cast<int>(lines.size()));
  const float* read = mesh->GetBasePositions().GetData();
  for (size_t i = 0; i < lines.size(); ++i) {
    float want[3] = {0, 0, 0};
    const char* p = lines[i].c_str();
    for (float& value : want) {
      char* stop = nullptr;
      const float v = strtof_l(p, &stop, c);
      if (stop == p) break;
      // The mesh's repair puts 0 for what is not a finite number.
      value = std::isfinite(v) ? v : 0.0f;
      p = stop;
    }
    for (int k = 0; k < 3; ++k) {
      uint32_t got = 0, expected = 0;
      std::memcpy(&got, read + 3 * i + k, 4);
      std::memcpy(&expected, &want[k], 4);
      EXPECT_EQ(got, expected) << "line " << i << " \"" << lines[i] << "\", coordinate " << k;
    }
  }
  freelocale(c);
}

namespace {

// Lets the first pass cut lines by masks or not, and make its masks 32
// bytes at a time or 16, while in scope.
struct LinesByMasks {
  explicit LinesByMasks(bool allowed, bool wide = true) {
    AllowObjLinesByMasks(allowed);
    AllowObjWideMasks(wide);
  }
  ~LinesByMasks() {
    AllowObjLinesByMasks(true);
    AllowObjWideMasks(true);
  }
};

// Face lines of every length from a few characters to a few hundred, so
// that their starts, their keywords and their token starts fall at every
// place of a block of 64 bytes and lines reach back over one, two and
// more blocks: corners v, v/t and v//n, absolute and relative, blanks and
// tabs between them.
std::string FacesOfEveryLength(int vertices) {
  std::string text;
  for (int v = 0; v < vertices; ++v)
    text += "v " + std::to_string(v) + ".25 " + std::to_string(v % 13) + " -1\nvt 0." + std::to_string(v % 10) + " 1\n";
  for (int f = 0; f < 400; ++f) {
    const int n = 3 + f % 70;
    std::string line = f % 5 == 3 ? "f\t" : "f ";
    for (int k = 0; k < n; ++k) {
      const int v = (f * 7 + k * 3) % vertices + 1;
      if (k) line += (f + k) % 4 == 0 ? "\t" : (f + k) % 9 == 0 ? "  " : " ";
      switch ((f + k) % 4) {
        case 0: line += std::to_string(v); break;
        case 1: line += std::to_string(v) + "/" + std::to_string(v); break;
        case 2: line += std::to_string(v) + "//" + std::to_string(v); break;
        default: line += "-" + std::to_string(vertices - v + 1) + "/-1"; break;
      }
    }
    text += line + (f % 11 == 0 ? " \n" : "\n");
    if (f % 17 == 0) text += "# " + std::string(static_cast<size_t>(f % 61), 'c') + "\n";
  }
  return text;
}

}  // namespace

// The first pass cuts a text without NUL bytes whose carriage returns all
// come right before line feeds by its line feeds, found 64 bytes at a
// time, and counts its face tokens from masks of the same bytes; the
// second pass then cuts the same lines. Every text reads to the mesh,
// warnings and answer it gives when every line is cut one by one, and the
// faces are foretold alike; texts with a NUL byte, another carriage return
// or a line too long are cut one by one either way.
TEST_F(ObjReader, LinesCutByMasksReadAsLinesCutOneByOne) {
  struct Case {
    const char* name;
    std::string text;
    bool byMasks;  // whether the first pass may cut its pieces by masks
  };
  // A comment line of 9,999 characters before the line feed, split there:
  // what follows it on the line is a line of its own.
  const std::string longLine = "# " + std::string(9997, 'x');
  const std::vector<Case> cases = {
      {"comments, groups, materials and relative corners",
       "# a comment\nmtllib none.mtl\ng a b\nusemtl one\n" + std::string(kQuad) +
           "f -4/-4 -3/-3 -2/-2\n#f 9 9 9\ng second\nusemtl two\nf 1/1 3/3 4/4\n\n  \nf 1 2 3 4\n",
       true},
      {"no texture numbers, normal numbers", std::string(kQuad) + "f 1//1 2//2 3//3\nf 1 3 4\nf 2/2/2 3/3/3 4/4/4\n",
       true},
      {"no texture vertices", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nf 1/1 2/2 3/3\n", true},
      {"the last line without its line feed", std::string(kQuad) + "f 1 2 3\nf 2 3 4", true},
      {"a last line of one character", std::string(kQuad) + "f 1 2 3\nf", true},
      {"keywords other than the plain ones",
       std::string(kQuad) + " f 1 2 3\nfo 1 2 3\nV 5 5 5\nf\t1\t2\t3\nf 1 2\nf 1 2 3 0 4\nvt  0.5 0.5\nv\n", true},
      {"a control byte inside a token", std::string(kQuad) + "f 1 2\v7 3\nf 1 \f 2 3\n", true},
      {"more corners than are foretold", std::string(kQuad) + "f" + [] {
         std::string corners;
         for (int k = 0; k < 300; ++k) corners += " " + std::to_string(1 + k % 4);
         return corners;
       }() + "\nf 1 2 3\n",
       true},
      {"numbers far beyond the file's counts", std::string(kQuad) + "f 1 2 99999999999\nf 4000000000/1 2 3\nf 1 2 3\n",
       true},
      {"faces of every length", FacesOfEveryLength(50), true},
      {"large, in pieces", LargeObj("\n"), true},
      {"CR LF line ends", "g one\r\n" + std::string(kQuad) + "f 1 2 3\r\ng two \r\nf 2 3 4\r\n", true},
      {"CR LF line ends and LF CR pairs among them",
       "g one\r\n\r\n" + std::string(kQuad) + "f 1 2 3\n\r\ng two\r\n\n\r\nf 2 3 4\r\n\r\n\r\nf\r\nf 1 2 3 4", true},
      {"CR LF faces of every length", [] {
         std::string text = FacesOfEveryLength(40), crlf;
         for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
         return crlf;
       }(),
       true},
      {"large, in pieces, CR LF", LargeObj("\r\n"), true},
      {"LF CR line ends", "g one\n\r" + std::string(kQuad) + "f 1 2 3\n\rg two\n\rf 2 3 4\n\r", false},
      {"a lone carriage return", std::string(kQuad) + "f 1 2 3\rg x\r\nf 2 3 4\r\n", false},
      {"a carriage return at the end", std::string(kQuad) + "f 1 2 3\r", false},
      {"a carriage return at the end after CR LF lines", std::string(kQuad) + "f 1 2 3\r\nf 2 3 4\r", false},
      {"a NUL byte", std::string(kQuad) + "g na" + std::string(1, '\0') + "me\nf 1 2 3\n", false},
      {"a line split at its length", std::string(kQuad) + longLine + "v 5 6 7\nf 1 2 5\n", false},
      {"a last line split at its length", std::string(kQuad) + "f 1 2 3\n" + longLine + "f 2 3 4", false},
  };
  // A lone carriage return at every place of a block of 64 bytes, the
  // file's other line ends CR LF.
  std::vector<Case> all = cases;
  for (int shift = 0; shift < 64; ++shift)
    all.push_back({"a lone carriage return after CR LF lines",
                   "#" + std::string(static_cast<size_t>(shift), 'c') + "\r\n" + std::string(kQuad) + "f 1 2 3\rf 2 3 4\r\n",
                   false});
  // Masks 32 bytes at a time (where the processor has AVX2), masks 16
  // bytes at a time, and lines cut one by one (the last).
  constexpr int kRoutes = 3;
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    QTV_Mesh* meshes[kRoutes] = {};
    bool results[kRoutes] = {};
    std::vector<std::string> warnings[kRoutes];
    ObjReadRoute routes[kRoutes];
    for (int route = 0; route < kRoutes; ++route) {
      const LinesByMasks scope(route < 2, route == 0);
      meshes[route] = Read(c.text, true, "route.obj");
      results[route] = result_;
      warnings[route] = ObjLoadWarnings;
      routes[route] = GetLastObjReadRoute();
    }
    const int one = kRoutes - 1;
    QTV_Mesh* plain = meshes[one];
    EXPECT_EQ(routes[one].piecesByMasks, 0);
    for (int route = 0; route < one; ++route) {
      SCOPED_TRACE(route == 0 ? "wide masks" : "narrow masks");
      EXPECT_EQ(results[route], results[one]);
      EXPECT_EQ(warnings[route], warnings[one]);
      EXPECT_EQ(routes[route].pieces, routes[one].pieces);
      EXPECT_EQ(routes[route].cornersForetold, routes[one].cornersForetold);
      EXPECT_EQ(routes[route].piecesByMasks, c.byMasks ? routes[route].pieces : 0);
      QTV_Mesh* masked = meshes[route];
      ASSERT_EQ(masked->GetVertexCount(), plain->GetVertexCount());
      ASSERT_EQ(masked->GetTextureVertexCount(), plain->GetTextureVertexCount());
      ASSERT_EQ(masked->GetPolygonCount(), plain->GetPolygonCount());
      ASSERT_EQ(masked->GetGroupCount(), plain->GetGroupCount());
      ASSERT_EQ(masked->GetMaterialListCount(), plain->GetMaterialListCount());
      for (int g = 0; g < plain->GetGroupCount(); ++g)
        EXPECT_EQ(masked->GetGroup(g)->GetName(), plain->GetGroup(g)->GetName());
      for (int m = 0; m < plain->GetMaterialListCount(); ++m)
        EXPECT_EQ(masked->GetMaterialAt(m)->GetName(), plain->GetMaterialAt(m)->GetName());
      for (int v = 0; v < plain->GetVertexCount(); ++v)
        for (int k = 0; k < 3; ++k) {
          uint32_t a = 0, b = 0;
          std::memcpy(&a, &masked->GetBasePositions()[v][k], 4);
          std::memcpy(&b, &plain->GetBasePositions()[v][k], 4);
          ASSERT_EQ(a, b) << "vertex " << v;
        }
      for (int t = 0; t < plain->GetTextureVertexCount(); ++t)
        for (int k = 0; k < 2; ++k)
          ASSERT_EQ(masked->GetTextureVertices()[t][k], plain->GetTextureVertices()[t][k]) << t;
      for (int p = 0; p < plain->GetPolygonCount(); ++p) {
        ASSERT_EQ(Vertices(masked, p), Vertices(plain, p)) << p;
        ASSERT_EQ(Textures(masked, p), Textures(plain, p)) << p;
        ASSERT_EQ(masked->GetPolygonGroup(p), plain->GetPolygonGroup(p)) << p;
        ASSERT_EQ(masked->GetPolygonMaterial(p), plain->GetPolygonMaterial(p)) << p;
      }
    }
  }
}

namespace {

// Lets the second pass read face texts from masks of their bytes or not
// while in scope.
struct FacesByMasks {
  explicit FacesByMasks(bool allowed) { AllowObjFacesByMasks(allowed); }
  ~FacesByMasks() { AllowObjFacesByMasks(true); }
};

// Faces drawn from tokens of every shape ParseFace knows and many it does
// not: one, two or three numbers, "//", signs, zeros, leading zeros,
// numbers of one to eleven digits, blanks and tabs in runs, and now and
// then a character no face has.
std::string DrawnFaces(int count, uint64_t seed) {
  uint64_t state = seed;
  auto next = [&state](uint32_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % below;
  };
  auto number = [&]() {
    std::string text;
    const uint32_t sign = next(12);
    if (sign == 0) text += "-";
    if (sign == 1) text += "+";
    const uint32_t kind = next(10);
    if (kind < 6) {
      text += std::to_string(1 + next(14));  // within the file's vertices, or just beyond
    } else if (kind < 7) {
      text += "0";
    } else {
      const uint32_t digits = 1 + next(11);
      for (uint32_t d = 0; d < digits; ++d) text += static_cast<char>('0' + next(10));
    }
    return text;
  };
  const char* const oddities[] = {"x", ".", "/", "//", "\v", ",", "-", "+", "#"};
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string line = next(6) == 0 ? "f\t" : "f ";
    const uint32_t corners = 1 + next(next(4) == 0 ? 14 : 5);
    for (uint32_t k = 0; k < corners; ++k) {
      if (k > 0 || next(5) == 0) {
        const uint32_t gap = next(8);
        line += gap < 5 ? " " : gap == 5 ? "\t" : gap == 6 ? "  " : " \t ";
      }
      std::string token = number();
      const uint32_t shape = next(8);
      if (shape == 1 || shape == 2) token += "/" + number();
      if (shape == 3) token += "//" + number();
      if (shape == 4) token += "/" + number() + "/" + number();
      if (shape == 5) token += "/";
      if (next(25) == 0) token.insert(next(static_cast<uint32_t>(token.size()) + 1), oddities[next(9)]);
      line += token;
    }
    if (next(8) == 0) line += next(2) ? " " : "\t";
    text += line + "\n";
  }
  return text;
}

}  // namespace

// Face texts of up to 62 characters with numbers of at most eight digits
// and nothing but digits, slashes, minus signs, blanks and tabs are read
// from masks of their bytes; every face, taken so or not, reads to the
// polygons, warnings and answer it gives when every face is read token by
// token.
TEST_F(ObjReader, FacesReadFromMasksReadAsFacesReadTokenByToken) {
  // Twelve vertices and ten texture vertices, so that corners fall inside
  // and outside both.
  std::string head;
  for (int v = 0; v < 12; ++v) head += "v " + std::to_string(v) + " " + std::to_string(v % 3) + " 0\n";
  for (int t = 0; t < 10; ++t) head += "vt 0." + std::to_string(t) + " 1\n";
  // Behind every face a comment, so that the face lies far enough from the
  // file's end to be read from masks.
  const std::string tail = "# " + std::string(80, 'c') + "\n";
  struct Case {
    std::string face;  // the text behind "f "
    bool byMasks;      // whether it is read from masks
  };
  const std::vector<Case> cases = {
      {"1 2 3", true},
      {"1/1 2/2 3/3", true},
      {"1//1 2//2 3//3", true},
      {"1/1/1 2/2/2 3/3/3", true},
      {"1 2/2 3//3 4/4/4", true},
      {"12/10 11/9 10/8 9/7 8/6 7/5 6/4 5/3 4/2 3/1", true},
      {"-1 -2 -3", true},
      {"-1/-1 -2/-2 -3/-3", true},
      {"-4//-1 -3//-2 -2//-3", true},
      {"1/-1 2/-2 3/-10", true},
      {"-12/-10 1/1 -1/-11", true},
      {"-13 1 2", true},
      {"13 1 2", true},
      {"1/11 2/2 3/3", true},
      {"1/0 2/0 3/0", true},
      {"0 1 2", false},
      {"1 2 0 3", false},
      {"1 -0 2 3", false},
      {"00000001 002 03", true},
      {"00000001/00000010 2 3", true},
      {"000000001 2 3", false},
      {"1 2 99999999", true},
      {"1 2 12345678/12345678", true},
      {"1 2 123456789", false},
      {"1 2 99999999999", false},
      {"1 2 3/99999999999", false},
      {"4000000000/1 2 3", false},
      {"1 2 99999999999999999999999", false},
      {"+1 2 3", false},
      {"1/+2 2 3", false},
      {"--1 2 3", false},
      {"- 1 2 3", false},
      {"1/- 2 3", false},
      {"1-2 3 4", true},
      {"1/2-3 2 3", true},
      {"1\t2\t3", true},
      {"  1   2 3  ", true},
      {"\t1 2 3\t", true},
      {"1 \t 2 \t\t3", true},
      {"1/ 2 3", false},
      {"/1 2 3", false},
      {"1/2/ 2/2/ 3/3/", true},
      {"1///2 2 3", true},
      {"1/2/3/4 2 3", true},
      {"1//// 2 3", true},
      {"1/2x 2 3", false},
      {"1x 2 3", false},
      {"1 2\v3 4", false},
      {"1 2 3\f", false},
      {"1 2", true},
      {"1", true},
      {"", false},
      {"   ", false},
      {"1 2 3 4 5 6 7 8 9 10 11 12 1 2 3 4 5 6 7 8 9 10 11 12 1 2 3 45", true},    // 62 characters
      {"1 2 3 4 5 6 7 8 9 10 11 12 1 2 3 4 5 6 7 8 9 10 11 12 1 2 3 4 5", false},  // 63
      {"1 2 3 4 5 6 7 8 9 10 11 12 1 2 3 4 5 6 7 8 9 10 11 12 1 2 3 4 ", true},    // 62, a blank last
      {"1/1 2/2 3/3 4/4 5/5 6/6 7/7 8/8 9/9 10/10 11/1 12/2 1/3 2/4 3/5 4/6 5/7", false},
  };
  // Files with LF line ends and with CR LF, and the face as the last line
  // without a line end (too near the file's end for the masks).
  struct Layout {
    const char* name;
    std::string (*make)(const std::string& head, const std::string& face, const std::string& tail);
    bool nearEnd;
  };
  const Layout layouts[] = {
      {"LF", [](const std::string& h, const std::string& f, const std::string& t) { return h + "f " + f + "\n" + t; },
       false},
      {"CR LF",
       [](const std::string& h, const std::string& f, const std::string& t) {
         std::string text = h + "f " + f + "\n" + t, crlf;
         for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
         return crlf;
       },
       false},
      {"last line", [](const std::string& h, const std::string& f, const std::string&) { return h + "f " + f; }, true},
      // A lone carriage return: the lines are cut one by one.
      {"lines cut one by one",
       [](const std::string& h, const std::string& f, const std::string& t) { return h + "#\rf " + f + "\n" + t; },
       false},
  };
  // Reads the text both ways and compares; byMasks gets the faces read from masks.
  auto compare = [this](const std::string& text, int64_t& byMasks) {
    QTV_Mesh* meshes[2] = {};
    bool results[2] = {};
    std::vector<std::string> warnings[2];
    ObjReadRoute routes[2];
    for (int route = 0; route < 2; ++route) {
      const FacesByMasks scope(route == 0);
      meshes[route] = Read(text, false, "faces.obj");
      results[route] = result_;
      warnings[route] = ObjLoadWarnings;
      routes[route] = GetLastObjReadRoute();
    }
    EXPECT_EQ(routes[1].facesByMasks, 0);
    byMasks = routes[0].facesByMasks;
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(warnings[0], warnings[1]);
    QTV_Mesh* masked = meshes[0];
    QTV_Mesh* plain = meshes[1];
    ASSERT_EQ(masked->GetPolygonCount(), plain->GetPolygonCount());
    for (int p = 0; p < plain->GetPolygonCount(); ++p) {
      ASSERT_EQ(Vertices(masked, p), Vertices(plain, p)) << p;
      ASSERT_EQ(Textures(masked, p), Textures(plain, p)) << p;
    }
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    for (const Case& c : cases) {
      SCOPED_TRACE("\"" + c.face + "\"");
      int64_t byMasks = -1;
      compare(layout.make(head, c.face, tail), byMasks);
      EXPECT_EQ(byMasks, c.byMasks && !layout.nearEnd ? 1 : 0);
    }
  }
  // Many drawn faces in one file, with LF and with CR LF line ends; most
  // of them are read from masks.
  const std::string drawn = DrawnFaces(4000, 777);
  std::string crlf;
  for (char ch : drawn) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  for (const std::string& faces : {drawn, crlf}) {
    int64_t byMasks = -1;
    compare(head + faces + tail, byMasks);
    EXPECT_GT(byMasks, 500);
    EXPECT_LT(byMasks, 4000);
  }
}
