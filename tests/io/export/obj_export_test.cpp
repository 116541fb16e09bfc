// The whole-object OBJ file: its lines, the placement carried back for
// positions and normals alike, and a write that cannot finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_ImageSaver.h"
#include "io/export/export_scene.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "objects/QTV_ObjectManager.h"

namespace {

constexpr const char* kTriangle =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl Mat\ng Body:1\nf 1/1 2/2 3/3\n";

class ObjExportTest : public ExportScene {
 protected:
  ObjExportTest() : ExportScene("obj_export") {}
  void TearDown() override {
    if (io_) io_->UseInternalNameforGroups = false;
    ExportScene::TearDown();
  }
};

TEST_F(ObjExportTest, TexturedTriangleWritesHeaderVerticesMaterialGroupAndFace) {
  QTV_Object* object = ImportText("tri", kTriangle);
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  const std::string path = Path("Tri.OBJ");
  ASSERT_TRUE(ExportObjectFile(mesh, path.c_str(), false, true)) << Warnings();

  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find('\r'), std::string::npos) << "lines end with LF";
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "# This OBJ file was exported from Ternvale");
  EXPECT_EQ(lines[1], "mtllib Tri.mtl");
  EXPECT_EQ(lines[2], "# Vertex Count 3");
  std::vector<std::string> v, vn, vt;
  for (int32_t i = 0; i < 3; ++i) {
    const float* p = mesh->GetDisplayedPositions()[i];
    const float* n = mesh->GetVertexNormals()[i];
    v.push_back("v " + Fixed8(p[0]) + " " + Fixed8(p[1]) + " " + Fixed8(p[2]));
    vn.push_back("vn " + Fixed8(n[0]) + " " + Fixed8(n[1]) + " " + Fixed8(n[2]));
    const float* t = mesh->GetTextureVertices()[i];
    vt.push_back("vt " + Fixed8(t[0]) + " " + Fixed8(t[1]));
  }
  EXPECT_EQ(LinesStartingWith(text, "v "), v);
  EXPECT_EQ(LinesStartingWith(text, "vn "), vn);
  EXPECT_EQ(LinesStartingWith(text, "vt "), vt);
  EXPECT_EQ(LinesStartingWith(text, "usemtl "), std::vector<std::string>{"usemtl Mat"});
  // The name setter stores "Body:1" as "Body_1"; the line carries the name up to a ':'.
  EXPECT_EQ(LinesStartingWith(text, "g "), std::vector<std::string>{"g Body_1"});
  EXPECT_EQ(LinesStartingWith(text, "f"), std::vector<std::string>{"f 1/1/1 2/2/2 3/3/3"});
  EXPECT_EQ(lines.back(), "f 1/1/1 2/2/2 3/3/3");
  EXPECT_NE(ReadFile(Path("Tri.mtl")).find("newmtl Mat"), std::string::npos);

  // Read back by the program's own reader and by an independent one.
  QTV_Object* again = io_->ImportObjFile(path.c_str());
  ASSERT_NE(again, nullptr) << Warnings();
  EXPECT_EQ(again->GetMesh()->GetVertexCount(), 3);
  EXPECT_EQ(again->GetMesh()->GetPolygonCount(), 1);
#ifdef TERNVALE_HAS_ASSIMP
  size_t faces = 0;
  std::string error;
  EXPECT_TRUE(ReadWithAssimp(path, faces, error)) << error;
  EXPECT_EQ(faces, 1u);
#endif
}

// The maps the material library names are written beside it, as they are
// in the program (painted, not as the file they were read from); a file of
// that name there already is replaced only when the user agrees.
TEST_F(ObjExportTest, MapsTheLibraryNamesAreWrittenBesideIt) {
  // A triangle whose library names a small picture of the user's.
  const int side = 4;
  std::vector<unsigned char> grey(side * side * 3, 200);
  const std::string picture = Path("paint.png");
  ASSERT_TRUE(QTV_WriteImageFile(picture.c_str(), grey.data(), nullptr, side, side));
  WriteFile("tri.mtl", "newmtl Mat\nKd 1 1 1\nmap_Kd paint.png\n");
  io_->ImportMaps = true;
  QTV_Object* object = ImportText("tri", std::string("mtllib tri.mtl\n") + kTriangle);
  ASSERT_NE(object, nullptr) << Warnings();
  io_->FinishGeometryImport("tri.obj");
  QTV_Mesh* mesh = object->GetMesh();
  QTV_MaterialMapSource* map = mesh->GetMaterialAt(0)->FindChannelByName("Color")->GetBoundMapSource();
  ASSERT_NE(map, nullptr) << Warnings();
  ASSERT_EQ(map->GetName(), "paint.png");
  // Painted in the program: the first texel black.
  {
    ThreadLockerGuard guard(&map->GetLock());
    uint8_t* pixels = map->GetPixels();
    ASSERT_NE(pixels, nullptr);
    pixels[0] = pixels[1] = pixels[2] = 0;
  }
  map->OnWholeMapChanged();

  std::filesystem::create_directories(Path("out"));
  const std::string written = Path("out/paint.png");
  const auto firstTexel = [](const std::string& path) {
    QTV_ImageFileData data;
    if (!QTV_ReadImageFile(path.c_str(), data, false) || !data.rgb) return -1;
    int darkest = 255;
    for (int i = 0; i < data.width * data.height; ++i) darkest = std::min<int>(darkest, data.rgb[i * 3]);
    return darkest;
  };
  const struct {
    const char* label;
    bool existing;   // a file of the map's name is there before
    long answer;     // the answer to the question whether to replace it
    bool replaced;
  } cases[] = {
      {"a new file", false, QTV_Box::Yes, true},
      {"an existing file, kept", true, QTV_Box::No, false},
      {"an existing file, replaced", true, QTV_Box::Yes, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(written);
    if (c.existing) std::filesystem::copy_file(picture, written);
    QTV_OSScript script;
    script.QueueBoxAnswers({c.answer});
    ASSERT_TRUE(ExportObjectFile(mesh, Path("out/tri.obj").c_str(), false, true)) << Warnings();
    EXPECT_EQ(LinesStartingWith(ReadFile(Path("out/tri.mtl")), "map_kd"), std::vector<std::string>{"map_kd paint.png"});
    EXPECT_EQ(script.Boxes().size(), c.existing ? 1u : 0u);
    ASSERT_TRUE(std::filesystem::is_regular_file(written)) << Warnings();
    EXPECT_EQ(firstTexel(written), c.replaced ? 0 : 200) << "the painted map, or the file as it was";
  }
  EXPECT_EQ(firstTexel(picture), 200) << "the file the map was read from is left alone";
}

// The options and corners that change the lines: corners without texture
// vertices, only vertices for a morph target, the internal names of groups.
TEST_F(ObjExportTest, OptionsAndUntexturedCornersShapeTheLines) {
  QTV_Object* object = ImportText("mixed",
                                  "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\n"
                                  "g Body\nf 1 2 3\ng Arm\nf 3 4 5\n");
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  const std::string path = Path("mixed_out.obj");

  ASSERT_TRUE(ExportObjectFile(mesh, path.c_str(), false, true));
  EXPECT_EQ(LinesStartingWith(ReadFile(path), "f"), (std::vector<std::string>{"f 1//1 2//2 3//3", "f 3//3 4//4 5//5"}));
  EXPECT_TRUE(LinesStartingWith(ReadFile(path), "vt ").empty());

  ASSERT_TRUE(ExportObjectFile(mesh, path.c_str(), true, true));
  for (const std::string& line : Lines(ReadFile(path))) {
    const bool allowed = line.rfind("# ", 0) == 0 || line.rfind("mtllib ", 0) == 0 || line.rfind("v ", 0) == 0 ||
                         line.rfind("vn ", 0) == 0;
    EXPECT_TRUE(allowed) << line;
  }
  EXPECT_EQ(LinesStartingWith(ReadFile(path), "v ").size(), 5u);
  EXPECT_EQ(LinesStartingWith(ReadFile(path), "vn ").size(), 5u);

  io_->UseInternalNameforGroups = true;
  ASSERT_TRUE(ExportObjectFile(mesh, path.c_str(), false, true));
  std::vector<std::string> named;
  for (const std::string& line : Lines(ReadFile(path)))
    if (line.rfind("#  InternalName:", 0) == 0 || line.rfind("g ", 0) == 0) named.push_back(line);
  EXPECT_EQ(named, (std::vector<std::string>{"#  InternalName: Body", "g Body", "#  InternalName: Arm", "g Arm"}));
  ASSERT_TRUE(ExportObjectFile(mesh, path.c_str(), false, false));
  EXPECT_EQ(LinesStartingWith(ReadFile(path), "#  InternalName:").size(), 2u);
  EXPECT_TRUE(LinesStartingWith(ReadFile(path), "g ").empty());
}

TEST(ObjExportPaths, MaterialLibraryAndGroupNamesFollowThePath) {
  using namespace qtv_export;
  const struct {
    const char* path;
    const char* base;
    const char* mtllib;
  } cases[] = {
      {"/a/Figure.OBJ", "/a/Figure", "Figure.mtl"},
      {"/a.b/model", "/a.b/model", "model.mtl"},
      {"name.tar.obj", "name.tar", "name.tar.mtl"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathBase(c.path), c.base) << c.path;
    EXPECT_EQ(MtllibName(PathBase(c.path) + ".mtl"), c.mtllib) << c.path;
  }
  EXPECT_EQ(CutAtColon("hip:1"), "hip");
  EXPECT_EQ(CutAtColon("hip"), "hip");
}

// An object moved, rotated and scaled exports the coordinates it had before:
// positions and normals alike.
TEST_F(ObjExportTest, PlacedObjectExportsItsOwnCoordinatesAndNormals) {
  QTV_Object* object = io_->ImportObjFile(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  const std::string unplaced = Path("unplaced.obj");
  ASSERT_TRUE(ExportObjectFile(mesh, unplaced.c_str(), true, false));

  QTV_TransformMeshContainer& placement = mesh->GetTransformContainer();
  placement.translation[0] = 0.5f;
  placement.translation[1] = -0.25f;
  placement.translation[2] = 0.75f;
  for (float& s : placement.scale) s = 1.5f;
  const float c = std::cos(0.5f), s = std::sin(0.5f);  // about y
  const float rotation[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
  std::copy(rotation, rotation + 16, placement.rotation);
  placement.UpdateMatrices();
  objects_->OnShapeChanged(object, false, true, true);
  ASSERT_FALSE(placement.forwardIsIdentity);
  // The scene really moved.
  const float* p0 = mesh->GetDisplayedPositions()[0];
  const float* b0 = mesh->GetBasePositions()[0];
  ASSERT_GT(std::fabs(p0[0] - b0[0]) + std::fabs(p0[1] - b0[1]) + std::fabs(p0[2] - b0[2]), 0.1f);

  const std::string placed = Path("placed.obj");
  ASSERT_TRUE(ExportObjectFile(mesh, placed.c_str(), true, false));
  const std::vector<std::string> a = Lines(ReadFile(unplaced)), b = Lines(ReadFile(placed));
  ASSERT_EQ(a.size(), b.size());
  double worst[2] = {0, 0};
  for (size_t i = 0; i < a.size(); ++i) {
    const bool normal = a[i].rfind("vn ", 0) == 0;
    if (!normal && a[i].rfind("v ", 0) != 0) continue;
    float x[3], y[3];
    const char* format = normal ? "vn %f %f %f" : "v %f %f %f";
    ASSERT_EQ(std::sscanf(a[i].c_str(), format, &x[0], &x[1], &x[2]), 3) << a[i];
    ASSERT_EQ(std::sscanf(b[i].c_str(), format, &y[0], &y[1], &y[2]), 3) << b[i];
    for (int k = 0; k < 3; ++k) worst[normal] = std::max(worst[normal], double(std::fabs(x[k] - y[k])));
  }
  EXPECT_LE(worst[0], 1e-6) << "positions";
  // Normals are recomputed from the placed shape with the approximate
  // reciprocal square root: they agree to its precision.
  EXPECT_LE(worst[1], 1e-3) << "normals";
}

// A write that fails half way (the file-size limit of a full disk) answers
// false, warns 1020 naming the file with the system's reason and keeps the
// previous file.
TEST_F(ObjExportTest, FailedWriteKeepsThePreviousFileAndWarns) {
  QTV_Object* object = io_->ImportObjFile(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
  ASSERT_NE(object, nullptr);
  const std::string path = Path("spot.OBJ");
  const std::string previous = "the previous OBJ file\n";
  std::ofstream(path, std::ios::binary) << previous;
  const int report = RunWithFileSizeLimit(4096, [&] {
    const bool written = ExportObjectFile(object->GetMesh(), path.c_str(), false, true);
    return (written ? 1 : 0) | (WarnedCannotCreateBecause(path, "a write failed: File too large") ? 2 : 0) |
           (Messaged("spot") ? 4 : 0);
  });
  EXPECT_EQ(report, 2) << "false, warning 1020 naming the file and the reason, no message\n" << Warnings();
  EXPECT_EQ(ReadFile(path), previous);
  for (const std::string& name : ListFolder(root_)) EXPECT_EQ(name.find(".~ternvale-"), std::string::npos) << name;

  EXPECT_FALSE(ExportObjectFile(nullptr, path.c_str(), false, true));
  EXPECT_EQ(ReadFile(path), previous);
}

// A file that cannot even be started names the reason too, for the OBJ file
// and for its material library.
TEST_F(ObjExportTest, FileThatCannotBeStartedIsReportedWithTheReason) {
  QTV_Object* object = ImportText("tri", kTriangle);
  ASSERT_NE(object, nullptr);
  std::ofstream(Path("plain"), std::ios::binary) << "a file";
  std::filesystem::create_directories(Path("taken.OBJ"));
  struct Case {
    std::string path, mtlReason, objReason;
  };
  const Case cases[] = {
      {Path("plain/Tri.OBJ"), "cannot create a temporary file beside it: Not a directory",
       "cannot create a temporary file beside it: Not a directory"},
      {Path("missing/Tri.OBJ"), "cannot create a temporary file beside it: No such file or directory",
       "cannot create a temporary file beside it: No such file or directory"},
      {Path("taken.OBJ"), "", "it is not a file: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    log_ = LineReportLog();
    EXPECT_FALSE(ExportObjectFile(object->GetMesh(), c.path.c_str(), false, true));
    EXPECT_TRUE(WarnedCannotCreateBecause(c.path, c.objReason)) << Warnings();
    if (!c.mtlReason.empty()) {
      EXPECT_TRUE(WarnedCannotCreateBecause(qtv_export::PathBase(c.path) + ".mtl", c.mtlReason)) << Warnings(); }
  }
  EXPECT_TRUE(std::filesystem::is_directory(Path("taken.OBJ")));
}

}  // namespace
