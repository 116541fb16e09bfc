// File > Import in the running program: the chosen OBJ file opens the import
// window on its options, and the scale typed there is the imported object's.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "program_runner.h"
#include "qtv_test_data.h"

namespace {

using namespace ternvale_program;

using ImportWindowProgramTest = ProgramTest;

// The sizes of every "Object <name> size x y z" report, in order.
std::vector<std::vector<double>> ObjectSizes(const std::string& out) {
  std::vector<std::vector<double>> sizes;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" size ");
    if (line.find("Object ") == std::string::npos || at == std::string::npos) continue;
    double x = 0, y = 0, z = 0;
    if (std::sscanf(line.c_str() + at + 6, "%lf %lf %lf", &x, &y, &z) == 3) sizes.push_back({x, y, z});
  }
  return sizes;
}

TEST_F(ImportWindowProgramTest, TheScaleTypedInTheImportWindowScalesTheImportedObject) {
  REQUIRE_DISPLAY();
  const std::string spot = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  const std::string script =
      "menu File Import\nwaitfor dialog\nwaitsettled\n"
      "dialogshows Import... OBJ File\n"
      "press OK\nwaitfor nodialog\nwaitsettled\n"
      "objectbounds\n"
      "menu File Import\nwaitfor dialog\nwaitsettled\n"
      "enter Scale Object|200\nwaitsettled\n"
      "press OK\nwaitfor nodialog\nwaitsettled\n"
      "objectbounds\n";
  const Result r = RunScript(script, {{"TERNVALE_TEST_FILE_ANSWERS", spot + "," + spot}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Dialog shows Import... OBJ File: yes"), std::string::npos) << r.out;
  const std::vector<std::vector<double>> sizes = ObjectSizes(r.out);
  ASSERT_EQ(sizes.size(), 2u) << r.out;
  for (int axis = 0; axis < 3; ++axis) {
    ASSERT_GT(sizes[0][axis], 0.0) << r.out;
    EXPECT_NEAR(sizes[1][axis], 2.0 * sizes[0][axis], 1e-3 * sizes[0][axis]) << "axis " << axis << "\n" << r.out;
  }
}

}  // namespace
