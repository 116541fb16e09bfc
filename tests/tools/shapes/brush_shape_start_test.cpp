// The brush shape picture read at start-up: a damaged or oversized picture is
// refused from its header with a warning naming the file and the reason, and
// the program keeps running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/QTV_Engine.h"
#include "managers/QTV_IOManagerInterface.h"
#include "qtv_test_managers.h"
#include "shapes/QTV_BrushShapeManager.h"

namespace {

namespace fs = std::filesystem;

// In the child of a death test: loads the shape picture as the engine's start
// does, from the data folder of `folder`, then says it is still running.
void LoadTheShapeAtStartAndGoOn(const fs::path& folder) {
  if (chdir(folder.c_str()) != 0) _exit(3);
  QTV_Engine::SetProcessEndHandler(nullptr);  // an error end would end this child
  QTV_BrushShapeManager manager;
  QTV_IOManagerInterface io;
  StandaloneManager shapeSlot{QTV_Managers::eBrushShape, &manager};
  StandaloneManager ioSlot{QTV_Managers::eIO, &io};
  manager.LoadShapeImage(false);
  std::fprintf(stderr, "still running, shape %d x %d\n", manager.ShapeImage.GetWidth(), manager.ShapeImage.GetHeight());
  _exit(0);
}

TEST(BrushShapeStartDeathTest, ABadShapePictureIsAWarningAndTheProgramGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::string bytes;
    const char* warning;  // after "cannot be loaded: "
  };
  const Case cases[] = {
      {"maximum value 0", "P5\n# a grey picture that divides by zero\n4 2\n0\n" + std::string(8, '\x7F'),
       "its PNM header is damaged: the maximum value is 0; it must be 1 to 65535"},
      {"20000 pixels", "P5\n20000 20000\n255\n" + std::string(64, '\x7F'),
       "its PNM header gives 20000 x 20000 pixels, more than the 16384 pixels a side allowed here"},
      {"cut PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0DIHDR", 16), "its PNG header is cut short"},
  };
  const fs::path base = fs::temp_directory_path() / ("brush_shape_start_" + std::to_string(getpid()));
  for (const Case& c : cases) {
    // Without a program folder the data folder is "Data/" of the working folder.
    const fs::path shapes = base / "Data" / "BrushShapes" / "01-Simple";
    fs::create_directories(shapes);
    std::ofstream(shapes / "Simple-0001.png", std::ios::binary) << c.bytes;
    const std::string expected = std::string("cannot be loaded: ") + c.warning + "\\.";
    EXPECT_EXIT(LoadTheShapeAtStartAndGoOn(base), testing::ExitedWithCode(0),
                expected + "(.|\n)*still running, shape 0 x 0")
        << c.name;
  }
  std::error_code ignored;
  fs::remove_all(base, ignored);
  GTEST_FLAG_SET(death_test_style, "fast");
}

}  // namespace
