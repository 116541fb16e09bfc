// OBJ files that read but give nothing the viewports can show: no polygon
// survives the reader, or the coordinates lie beyond what the engine's float
// geometry carries. Each is refused like an empty file, naming the file, and
// the scene stays as it was; good files around them import as before.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "events/QTV_Events.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "io/manager/io_manager_scene.h"

namespace {

class IOImportRefusal : public IOManagerScene {
 protected:
  IOImportRefusal() : IOManagerScene("io_import_refusal") {}
};

const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

TEST_F(IOImportRefusal, AnObjWithoutADrawablePolygonIsRefusedNamingTheFile) {
  static const char garbage[] =
      "\x7f" "ELF\x02\x01\x01\x00\x00\x00\nv 1 2\n#\xff\xfe\nv 0 0 0\nf 1\nf 9 9 9\n\x00\x01v\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"points_only.obj", kTriangle},
      {"two_corner_faces.obj", kTriangle + "f 1 2\nf 2 3\n"},
      {"faces_past_the_vertices.obj", kTriangle + "f 4 5 6\nf 7 8 9 10\n"},
      {"one_vertex_thrice.obj", kTriangle + "f 1 1 1\nf 2 2 2 2\n"},
      {"garbage_with_a_few_lines.obj", std::string(garbage, sizeof garbage - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.warnings.clear();
    const std::string path = WriteFile(c.name, c.bytes);
    io_->ImportFileByKind(path.c_str());
    EXPECT_EQ(CountObjects(), 0);
    EXPECT_NE(Warnings().find("Error importing the file " + path), std::string::npos) << Warnings();
  }
  // A good triangle after them is taken.
  log_.warnings.clear();
  io_->ImportFileByKind(WriteFile("triangle.obj", kTriangle + "f 1 2 3\n").c_str());
  EXPECT_EQ(CountObjects(), 1);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(IOImportRefusal, CoordinatesBeyondTheEnginesRangeAreRefusedNamingTheRange) {
  const struct {
    const char* name;
    const char* vertices;
    bool taken;
    const char* range;  // as the warning gives it
  } cases[] = {
      {"far.obj", "v 0 0 0\nv 1e30 0 0\nv 0 1e30 0\n", false, "from 0 to 1e+30"},
      {"far_negative.obj", "v -3e25 0 0\nv 1 0 0\nv 0 1 0\n", false, "from -3e+25 to 1"},
      {"near_the_float_limit.obj", "v 0 0 0\nv 3e38 0 0\nv 0 1 0\n", false, "from 0 to 3e+38"},
      {"large_but_fine.obj", "v 0 0 0\nv 1e15 0 0\nv 0 -1e15 0\n", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.warnings.clear();
    objects_->RemoveAllObjects();
    const std::string path = WriteFile(c.name, std::string(c.vertices) + "f 1 2 3\n");
    io_->ImportFileByKind(path.c_str());
    EXPECT_EQ(CountObjects(), c.taken ? 1 : 0);
    if (c.taken) {
      EXPECT_EQ(Warnings(), "");
      continue;
    }
    EXPECT_NE(Warnings().find("The file " + path + " holds coordinates " + c.range), std::string::npos) << Warnings();
    EXPECT_NE(Warnings().find("Error importing the file " + path), std::string::npos) << Warnings();
  }
}

}  // namespace
