// A new user's whole first project in the built program, under a window
// manager (Debian's openbox, started on the test display when none runs) and
// through the program's own windows, menus and actions, with the canvas read
// from the screen at each step: Spot named on the command line with its
// texture (the import window answered), a new morph sculpted, the stroke
// undone and done again, a stroke painted on the map, an image layer painted
// and its blend type and strength changed; the project saved and the program
// left; started again with the project, everything back and drawn textured,
// then Spot exported as OBJ and its map as PNG; and a cube of the real-file
// corpus imported through File > Import, a material changed and exported back
// as FBX. What was written is read back by assimp and the toolkit's image reader.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "window_manager.h"

namespace {

using namespace ternvale_program;

const char kCorpusCube[] = "/usr/share/assimp/models/FBX/phong_cube.fbx";

// A guard against a stuck run, long enough for a machine many times slower; not a measure.
constexpr auto kSessionLimit = std::chrono::seconds(400);

// The viewport's pixels as the screen showed them, windows over the canvas left out.
struct Picture {
  ViewportReport view;
  std::vector<std::array<unsigned char, 3>> pixels;
  std::vector<unsigned char> compared;  // 1 where no window covers the pixel
  const std::array<unsigned char, 3>& At(int x, int y) const { return pixels[static_cast<size_t>(y) * view.width + x]; }
};

Picture PictureOf(const Screenshot& shot, const CanvasReport& report) {
  Picture p;
  if (report.viewports.empty() || shot.width == 0) return p;
  p.view = report.viewports[0];
  const ViewportReport& v = p.view;
  p.pixels.resize(static_cast<size_t>(v.width) * v.height);
  p.compared.resize(p.pixels.size());
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      const int sx = std::clamp(v.x + x, 0, shot.width - 1), sy = std::clamp(v.y + y, 0, shot.height - 1);
      p.pixels[static_cast<size_t>(y) * v.width + x] = shot.At(sx, sy);
      p.compared[static_cast<size_t>(y) * v.width + x] = std::none_of(
          report.windowsOver.begin(), report.windowsOver.end(), [&](const Rect& r) { return r.Near(v.x + x, v.y + y, 2); });
    }
  return p;
}

// Where two pictures of one viewport differ by more than 30 in some channel:
// inside a rectangle of the viewport and beside it.
struct Change {
  size_t pixels = 0, inside = 0;
  size_t compared = 0;  // the pixels looked at, where known
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // their bounds in the viewport
  std::string Describe() const {
    return std::to_string(pixels) + " pixels changed (" + std::to_string(inside) + " in the stroke's place) within " + std::to_string(x0) + "," + std::to_string(y0) + " .. " +
           std::to_string(x1) + "," + std::to_string(y1);
  }
};

Change Compare(const Picture& a, const Picture& b, const Rect& region = {}) {
  Change c;
  if (a.pixels.size() != b.pixels.size()) {
    c.pixels = ~size_t{0};
    return c;
  }
  for (int y = 0; y < a.view.height; ++y)
    for (int x = 0; x < a.view.width; ++x) {
      const size_t i = static_cast<size_t>(y) * a.view.width + x;
      if (!a.compared[i]) continue;
      bool differs = false;
      for (int k = 0; k < 3; ++k) differs |= std::abs(a.pixels[i][k] - b.pixels[i][k]) > 30;
      if (!differs) continue;
      ++c.pixels;
      c.inside += region.Near(x, y, 0);
      c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y), c.x1 = std::max(c.x1, x), c.y1 = std::max(c.y1, y);
    }
  return c;
}

// The two commonest colours of a picture: the checker behind the objects.
std::vector<std::array<unsigned char, 3>> Background(const Picture& p) {
  std::map<std::array<unsigned char, 3>, size_t> counts;
  for (const auto& c : p.pixels) ++counts[c];
  std::vector<std::pair<size_t, std::array<unsigned char, 3>>> byCount;
  for (const auto& [colour, count] : counts) byCount.push_back({count, colour});
  std::sort(byCount.rbegin(), byCount.rend());
  std::vector<std::array<unsigned char, 3>> background;
  for (size_t i = 0; i < std::min<size_t>(2, byCount.size()); ++i) background.push_back(byCount[i].second);
  return background;
}

// The change between two pictures where both show an object (the checker's
// own squares left out: their phase may differ from one start to the next).
Change CompareObject(const Picture& a, const Picture& b, const Rect& region = {}) {
  Picture left = a, right = b;
  const auto backA = Background(a), backB = Background(b);
  const auto isIn = [](const std::vector<std::array<unsigned char, 3>>& list, const std::array<unsigned char, 3>& c) {
    return std::find(list.begin(), list.end(), c) != list.end();
  };
  for (size_t i = 0; i < left.pixels.size() && i < right.pixels.size(); ++i)
    if (isIn(backA, a.pixels[i]) || isIn(backB, b.pixels[i])) left.compared[i] = 0;
  Change c = Compare(left, right, region);
  c.compared = static_cast<size_t>(std::count(left.compared.begin(), left.compared.end(), 1));
  return c;
}

// What the viewport shows inside Spot's outline (clear of it by three pixels):
// the texture's cream and its dark patches, where an untextured Spot is grey.
struct Inside {
  size_t pixels = 0, cream = 0, dark = 0;
};

Inside LookInside(const Picture& p, const ObjMesh& spot) {
  Inside inside;
  if (p.pixels.empty()) return inside;
  const std::vector<unsigned char> mask = Silhouette(spot, p.view);
  const int w = p.view.width;
  for (int y = 3; y < p.view.height - 3; ++y)
    for (int x = 3; x < w - 3; ++x) {
      bool deep = p.compared[static_cast<size_t>(y) * w + x];
      for (int d = -3; d <= 3 && deep; d += 3)
        deep = mask[static_cast<size_t>(y + d) * w + x] && mask[static_cast<size_t>(y) * w + x + d];
      if (!deep) continue;
      const auto& c = p.At(x, y);
      ++inside.pixels;
      inside.cream += c[0] > c[2] + 12 && c[0] > 120;
      inside.dark += std::max({c[0], c[1], c[2]}) < 100;
    }
  return inside;
}

// The lines of the output that hold `part`, in order.
std::vector<std::string> LinesWith(const std::string& out, const std::string& part) {
  std::vector<std::string> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (const size_t at = line.find(part); at != std::string::npos) found.push_back(line.substr(at));
  return found;
}

class FirstProjectProgramTest : public WindowManagerProgramTest {
 protected:
  // One session of the program: started with `args`, it runs the script,
  // whose "report shot-N" steps (N from 1) each wait until the screen is read;
  // the session ends by the script's own File > Exit. The shots in order.
  std::vector<Screenshot> Session(const std::string& name, const std::vector<std::string>& args,
                                  const std::string& script, std::map<std::string, std::string> env, Result& result) {
    const fs::path scriptFile = root_ / (name + "-script.txt");
    std::ofstream(scriptFile) << script;
    env["TERNVALE_TEST_SCRIPT"] = scriptFile.string();
    const Process program = Start(kBinDir + "/ternvale", args, env);
    std::vector<Screenshot> taken;
    const auto limit = std::chrono::steady_clock::now() + kSessionLimit;
    // Whether the program ended, its status left for Wait to collect.
    const auto ended = [&program] {
      siginfo_t info{};
      return waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == program.pid;
    };
    for (int n = 1;; ++n) {
      const std::string ready = "] shot-" + std::to_string(n) + "\n";
      while (ReadFile(program.out).find(ready) == std::string::npos && std::chrono::steady_clock::now() < limit &&
             !ended())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (ReadFile(program.out).find(ready) == std::string::npos) break;
      taken.push_back(TakeScreenshot());
      if (const char* dump = getenv("TERNVALE_TEST_SHOT_DUMP")) {
        std::ofstream ppm(std::string(dump) + "-" + name + "-" + std::to_string(n) + ".ppm", std::ios::binary);
        ppm << "P6\n" << taken.back().width << " " << taken.back().height << "\n255\n";
        for (const auto& p : taken.back().pixels) ppm.write(reinterpret_cast<const char*>(p.data()), 3);
      }
      std::ofstream(ShotTaken(name, n)) << "";
    }
    // A session that did not reach its end within the limit is ended.
    while (std::chrono::steady_clock::now() < limit && !ended()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!ended()) {
      ADD_FAILURE() << "the session " << name << " did not end; its output:\n"
                    << ReadFile(program.out) << "\nits errors:\n" << ReadFile(program.err);
      kill(program.pid, SIGKILL);
    }
    result = Wait(program);
    return taken;
  }
  fs::path ShotTaken(const std::string& name, int n) const {
    return root_ / (name + "-shot-" + std::to_string(n) + "-taken");
  }
  // The steps that report shot n of the session once the program is at rest
  // and the canvas shows it (what the last steps posted has run and been
  // drawn), and wait until the shot is taken.
  std::string Shot(const std::string& name, int n) const {
    return "waitsettled\nreport shot-" + std::to_string(n) + "\nwaitfile " + ShotTaken(name, n).string() + "\n";
  }
};

// A stroke of the current tool from the canvas's middle moved by (dx, dy),
// four steps to the right; then the view tool is taken, so that the brush's
// outline is not in the next picture.
std::string Stroke(const std::string& tool, int dx, int dy) {
  std::string steps = "tool " + tool + "\npointer centre\n";
  if (dx || dy) steps += "strokestep " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
  steps += "mousedown\n";
  for (int i = 0; i < 4; ++i) steps += "strokestep 6 0\n";
  return steps + "strokeup\ntool Rotate View\n";
}

TEST_F(FirstProjectProgramTest, ANewUsersFirstProjectFromATexturedObjToItsExports) {
  // Spot with a material library that names its texture, in a folder of its own.
  std::ifstream in(SpotMesh(), std::ios::binary);
  const std::string spotText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(spotText.empty());
  const fs::path folder = root_ / "spot", out = root_ / "out";
  fs::create_directories(folder);
  fs::create_directories(out);
  const std::string obj = (folder / "spot.obj").string();
  std::ofstream(obj, std::ios::binary) << "mtllib spot.mtl\nusemtl spot\n" << spotText;
  std::ofstream(folder / "spot.mtl", std::ios::binary) << "newmtl spot\nmap_Kd spot_texture.png\n";
  fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), folder / "spot_texture.png");
  const ObjMesh spot = ternvale_program::ReadObj(SpotMesh());
  const std::string project = (out / "first.ternvale").string();

  // ---- The first session ----
  const std::string script1 = "waitfor dialog\npress OK\ndragready\n" + Shot("first", 1) +
                              "action CreateNewMorph\n" + Stroke("Bulge Chisel", 0, 0) + "objectmorphs\n" +
                              Shot("first", 2) + "menu Edit Undo\n" + Shot("first", 3) + "menu Edit Redo\n" +
                              Shot("first", 4) + Stroke("Paint Brush", 0, 40) + Shot("first", 5) +
                              "action CreateNewImageLayer\n" + Stroke("Paint Brush", 0, -40) + Shot("first", 6) +
                              "layerstrength New Layer|40\n" + Shot("first", 7) +
                              "layerblend New Layer|Difference\n" + Shot("first", 8) +
                              "layerrows\nviewports\nmenu File Save Project As\nwaitfor nodialog\nmenu File Exit\n";
  Result first;
  // Spot's UVs reach past 0..1: the wrap question is answered Yes, as by default.
  const std::vector<Screenshot> shots1 =
      Session("first", {obj}, script1, {{"TERNVALE_TEST_ANSWERS", "Yes"}, {"TERNVALE_TEST_FILE_ANSWERS", project}}, first);
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out.find("not found"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("Waited for"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("Warning: "), std::string::npos) << first.out;
  ASSERT_EQ(shots1.size(), 8u) << first.out << first.err;
  ASSERT_GT(shots1[0].width, 0) << "the display could not be read";
  const CanvasReport report1 = ParseCanvasReport(first.out);
  ASSERT_FALSE(report1.viewports.empty()) << first.out;
  std::vector<Picture> p1;
  for (const Screenshot& shot : shots1) p1.push_back(PictureOf(shot, report1));

  // Imported: Spot drawn with its texture.
  const Inside imported = LookInside(p1[0], spot);
  ASSERT_GT(imported.pixels, 4000u);
  EXPECT_GT(imported.cream, imported.pixels / 3) << "the texture's cream";
  EXPECT_GT(imported.dark, imported.pixels / 50) << "the texture's dark patches";
  // The morph made and sculpted; the stroke undone and done again.
  EXPECT_NE(first.out.find("morphs Default Morph New Morph\n"), std::string::npos) << first.out;
  const Change sculpted = Compare(p1[0], p1[1]), undone = Compare(p1[0], p1[2]), redone = Compare(p1[1], p1[3]);
  EXPECT_GT(sculpted.pixels, 50u) << "the sculpt stroke: " << sculpted.Describe();
  EXPECT_LT(undone.pixels, 20u) << "after Undo: " << undone.Describe();
  EXPECT_LT(redone.pixels, 20u) << "after Redo: " << redone.Describe();
  // The painted strokes change the picture where they were painted only.
  const int cx = p1[0].view.width / 2, cy = p1[0].view.height / 2;
  // Nearly every changed pixel lies where the stroke was painted (the seams
  // of the map may show a few texels elsewhere).
  const auto expectAround = [&](const Picture& before, const Picture& after, int y, const char* what) {
    const Change c = Compare(before, after, Rect{cx - 110, y - 110, 250, 220});
    EXPECT_GT(c.inside, 300u) << what << ": " << c.Describe();
    EXPECT_LT(c.pixels - c.inside, c.inside / 20 + 10) << what << ": " << c.Describe();
  };
  expectAround(p1[3], p1[4], cy + 40, "the stroke on the map");
  expectAround(p1[4], p1[5], cy - 40, "the stroke on the layer");
  expectAround(p1[5], p1[6], cy - 40, "the layer's strength");
  expectAround(p1[6], p1[7], cy - 40, "the layer's blend type");
  EXPECT_NE(first.out.find("Layer row 0 New Layer|state Vis|current 1|blend Difference|strength 40"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("Saved the project " + project), std::string::npos) << first.out;
  ASSERT_TRUE(fs::is_regular_file(project));

  // ---- Started again with the project; Spot and its map exported ----
  const std::string objOut = (out / "spot_export.obj").string(), mapOut = (out / "spot_map.png").string();
  const std::string script2 = "waitfor nodialog\ndragready\n" + Shot("again", 1) +
                              "objectmorphs\nlayerrows\nobjectmaps\nviewports\n"
                              "menu File Export...\nwaitfor dialog\nchoose Type|OBJ File\nexportrebuilt\npress OK\nwaitfor nodialog\n"
                              "highlightmap spot_texture.png\naction ExportImageMap\nwaitfor nodialog\nmenu File Exit\n";
  Result again;
  const std::vector<Screenshot> shots2 =
      Session("again", {project}, script2, {{"TERNVALE_TEST_FILE_ANSWERS", objOut + "," + mapOut}}, again);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out.find("not found"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("Waited for"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("Warning: "), std::string::npos) << again.out;
  ASSERT_EQ(shots2.size(), 1u) << again.out << again.err;
  // The morph, the layer as it was left and the painted map are back, and
  // the first picture is the one the first session ended with.
  EXPECT_NE(again.out.find("morphs Default Morph New Morph\n"), std::string::npos) << again.out;
  EXPECT_EQ(LinesWith(again.out, "Layer row "), LinesWith(first.out, "Layer row ")) << again.out;
  EXPECT_NE(again.out.find("material spot Color spot_texture.png 1024x1024"), std::string::npos) << again.out;
  const Picture reopened = PictureOf(shots2[0], ParseCanvasReport(again.out));
  const Inside textured = LookInside(reopened, spot);
  EXPECT_GT(textured.cream, textured.pixels / 3) << "drawn textured";
  // Where the strokes were made (the sculpted bump, the map's and the layer's
  // paint) the picture is the one the first session ended with.
  const Change sinceSaved = CompareObject(p1[7], reopened);
  const Change strokes = CompareObject(p1[7], reopened, Rect{cx - 150, cy - 150, 300, 300});
  EXPECT_LT(strokes.inside, 300u) << "against the picture before the save: " << strokes.Describe() << "; elsewhere "
                                  << sinceSaved.Describe();

  // The exports, read back: the OBJ by assimp, the map by the toolkit's image reader.
  Assimp::Importer importer;
  const aiScene* objScene = importer.ReadFile(objOut, 0);
  ASSERT_NE(objScene, nullptr) << importer.GetErrorString();
  size_t vertices = 0;
  for (unsigned m = 0; m < objScene->mNumMeshes; ++m) vertices += objScene->mMeshes[m]->mNumVertices;
  EXPECT_GE(vertices, spot.vertices.size());
  wxInitAllImageHandlers();
  wxLogNull quiet;  // the texture's colour profile draws a note from the reader
  wxImage map;
  ASSERT_TRUE(map.LoadFile(wxString::FromUTF8(mapOut), wxBITMAP_TYPE_PNG)) << mapOut;
  ASSERT_EQ(map.GetWidth(), 1024);
  ASSERT_EQ(map.GetHeight(), 1024);
  // The painted strokes: black texels, where the texture has none.
  wxImage texture;
  ASSERT_TRUE(texture.LoadFile(wxString::FromUTF8((folder / "spot_texture.png").string()), wxBITMAP_TYPE_PNG));
  size_t black = 0, blackBefore = 0;
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      black += map.GetRed(x, y) < 8 && map.GetGreen(x, y) < 8 && map.GetBlue(x, y) < 8;
      blackBefore += texture.GetRed(x, y) < 8 && texture.GetGreen(x, y) < 8 && texture.GetBlue(x, y) < 8;
    }
  EXPECT_GT(black, blackBefore + 500) << "the painted map";
  // The OBJ's material library names the map, and the export wrote it beside
  // the OBJ as painted.
  std::ifstream mtl(out / "spot_export.mtl");
  const std::string mtlText((std::istreambuf_iterator<char>(mtl)), std::istreambuf_iterator<char>());
  EXPECT_NE(mtlText.find("map_kd spot_texture.png\n"), std::string::npos) << mtlText;
  wxImage besideObj;
  ASSERT_TRUE(besideObj.LoadFile(wxString::FromUTF8((out / "spot_texture.png").string()), wxBITMAP_TYPE_PNG))
      << "the map the material library names";
  ASSERT_EQ(besideObj.GetWidth(), 1024);
  size_t blackBeside = 0;
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x)
      blackBeside += besideObj.GetRed(x, y) < 8 && besideObj.GetGreen(x, y) < 8 && besideObj.GetBlue(x, y) < 8;
  EXPECT_GT(blackBeside, blackBefore + 500) << "the map beside the OBJ as painted";

  // ---- A cube of the real-file corpus: a material changed and exported back ----
  ASSERT_TRUE(fs::is_regular_file(kCorpusCube))
      << kCorpusCube << " is missing: the real-file corpus comes with the package assimp-testmodels";
  const std::string fbxOut = (out / "cube_export.fbx").string();
  const std::string script3 = "menu File Import\nwaitfor dialog\npress OK\nwaitfor nodialog\ndragready\nobjectmaps\nviewports\n" +
                              Shot("cube", 1) + "channelstrength phong1|Bump|50\n" +
                              "menu File Export...\nwaitfor dialog\nchoose Type|FBX File\nexportrebuilt\npress OK\nwaitfor nodialog\n"
                              "menu File Exit\n";
  Result cube;
  const std::vector<Screenshot> shots3 =
      Session("cube", {}, script3, {{"TERNVALE_TEST_FILE_ANSWERS", std::string(kCorpusCube) + "," + fbxOut}}, cube);
  EXPECT_EQ(cube.exitCode, 0) << cube.err;
  EXPECT_EQ(cube.out.find("not found"), std::string::npos) << cube.out;
  EXPECT_EQ(cube.out.find("Waited for"), std::string::npos) << cube.out;
  EXPECT_EQ(cube.out.find("Warning: "), std::string::npos) << cube.out;
  EXPECT_NE(cube.out.find("Channel strength phong1|Bump|50 run, now 50"), std::string::npos) << cube.out;
  ASSERT_EQ(shots3.size(), 1u) << cube.out << cube.err;
  // The cube drawn: not the background alone.
  const Picture cubePicture = PictureOf(shots3[0], ParseCanvasReport(cube.out));
  const auto checker = Background(cubePicture);
  const size_t cubePixels = static_cast<size_t>(std::count_if(cubePicture.pixels.begin(), cubePicture.pixels.end(), [&](const auto& c) {
    return std::find(checker.begin(), checker.end(), c) == checker.end();
  }));
  EXPECT_GT(cubePixels, 2000u) << "the cube is not drawn";
  // What assimp reads of the material's bump strength, in the corpus's file and in the export.
  const auto bump = [](const std::string& path, std::string& error) {
    Assimp::Importer reader;
    const aiScene* scene = reader.ReadFile(path, 0);
    if (!scene) {
      error = reader.GetErrorString();
      return -1.0f;
    }
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
      aiString name;
      scene->mMaterials[m]->Get(AI_MATKEY_NAME, name);
      if (std::string(name.C_Str()).find("phong1") == std::string::npos) continue;
      float factor = 0.0f;
      scene->mMaterials[m]->Get(AI_MATKEY_BUMPSCALING, factor);
      return factor;
    }
    error = "no material phong1";
    return -1.0f;
  };
  std::string error;
  const float original = bump(kCorpusCube, error);
  ASSERT_GE(original, 0.0f) << error;
  const float exported = bump(fbxOut, error);
  ASSERT_GE(exported, 0.0f) << error;
  EXPECT_NEAR(exported, 0.5f, 0.01f) << "the corpus's file has " << original;
  Assimp::Importer reader;
  const aiScene* fbxScene = reader.ReadFile(fbxOut, 0);
  ASSERT_NE(fbxScene, nullptr) << reader.GetErrorString();
  ASSERT_GE(fbxScene->mNumMeshes, 1u);
  EXPECT_EQ(fbxScene->mMeshes[0]->mNumFaces, 6u * (fbxScene->mMeshes[0]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE ? 2 : 1));
}

}  // namespace
