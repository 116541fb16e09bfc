// The built program given a DUF scene whose geometry URL climbs out of the
// content library to a DSF file that lies beside the program's own folder:
// no object is made from it, nothing is framed, and the user is told which
// file the scene named. So too for a scene downloaded into a home folder
// that also holds an unrelated "data" folder with the named file in it: a
// folder of that name above the scene makes no library. The same scene
// naming a file of its library brings the object in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_runner.h"
#include "qtv_daz_texts.h"

namespace {

using namespace ternvale_program;


std::string Scene(const std::string& url) {
  return "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"scene\" : {\n\t\t\"nodes\" : [\n\t\t\t{\n"
         "\t\t\t\t\"id\" : \"Quad-1\",\n\t\t\t\t\"url\" : \"#Quad\",\n\t\t\t\t\"label\" : \"Quad\",\n"
         "\t\t\t\t\"geometries\" : [\n\t\t\t\t\t{\n\t\t\t\t\t\t\"id\" : \"geo\",\n\t\t\t\t\t\t\"url\" : \"" +
         url + "\"\n\t\t\t\t\t}\n\t\t\t\t]\n\t\t\t}\n\t\t]\n\t}\n}\n";
}

// The shared quad, two units a side.
const std::string kQuad = QuadDsf({{"[ 1, 0, 0 ]", "[ 2, 0, 0 ]"}, {"[ 1, 1, 0 ]", "[ 2, 2, 0 ]"}, {"[ 0, 1, 0 ]", "[ 0, 2, 0 ]"}});

class ContentReferencesProgramTest : public ProgramTest {};

TEST_F(ContentReferencesProgramTest, ASceneWhoseGeometryClimbsOutOfTheLibraryMakesNoObject) {
  REQUIRE_DISPLAY();
  // The program in its own folder; a DSF one folder above it, outside the library.
  const std::string program = InstallCopy("Data", true, true);
  fs::create_directories(root_ / "outside");
  std::ofstream(root_ / "outside" / "quad.dsf", std::ios::binary) << kQuad;
  fs::create_directories(root_ / "Content" / "data" / "Props");
  fs::create_directories(root_ / "Content" / "Scenes");
  std::ofstream(root_ / "Content" / "data" / "Props" / "quad.dsf", std::ios::binary) << kQuad;
  // A home folder with a "data" folder of its own, and a download beside it.
  fs::create_directories(root_ / "home" / "data" / "Props");
  fs::create_directories(root_ / "home" / "Downloads");
  std::ofstream(root_ / "home" / "data" / "Props" / "quad.dsf", std::ios::binary) << kQuad;

  const struct {
    const char* folder;  // of the scene, below the test's folder
    const char* url;
    const char* missing;  // the file the user is told of; null: the object is made
  } cases[] = {
      {"Content/Scenes", "/../outside/quad.dsf#geo", "/../outside/quad.dsf"},
      {"Content/Scenes", "/%2E%2E/outside/quad.dsf#geo", "/../outside/quad.dsf"},
      {"home/Downloads", "/data/Props/quad.dsf#geo", "/data/Props/quad.dsf"},
      {"Content/Scenes", "/data/Props/quad.dsf#geo", nullptr},
  };
  const fs::path script = root_ / "script.txt";
  std::ofstream(script) << "waitfor dialog\ndialogshows Import... DUF File\n" << kPressImportOK << "objectbounds\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + c.url);
    const std::string scene = (root_ / c.folder / "s.duf").string();
    std::ofstream(scene, std::ios::binary) << Scene(c.url);
    // Asked to find the missing file, the user cancels the file dialog.
    const Result r = Wait(Start(program, {scene},
                                {{"TERNVALE_TEST_SCRIPT", script.string()}, {"TERNVALE_TEST_FILE_ANSWERS", ""}}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Pressed OK done"), std::string::npos) << r.out;
    if (!c.missing) {
      EXPECT_NE(r.out.find("Object Quad size 2 2 0"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Warning: "), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("Object none"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Object Quad"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("Cannot locate the file " + std::string(c.missing) + " named in " + scene),
                std::string::npos)
          << r.out;
    }
  }
}

}  // namespace
