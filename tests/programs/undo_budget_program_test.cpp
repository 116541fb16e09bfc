// Hours of painting within the undo budget, in the built program: Spot and
// its 1024 x 1024 map painted with a few hundred Paint Brush strokes under an
// undo budget of 32 MB read from the settings file. The program's resident
// memory stays within what it took before the first stroke plus the budget
// and a stated working set, its paging files lie in the user's temporary
// folder, and undoing every step the budget kept gives back, byte for byte,
// the map as the same session exported it before the oldest of them.
//
// The map to compare with comes from the same session, not from a second run
// of the same strokes: the painting threads share the texels on the edges
// between polygons, and which of them writes such a texel last can differ
// from run to run by one step of a channel.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/image.h>
#include <wx/log.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_window.h"
#include "qtv_test_data.h"
#include "texts/QTV_UITextTable.h"

namespace {

using namespace ternvale_program;

constexpr int64_t kUndoLimitMegabytes = 32;
// What painting may add to the program's memory beside the undo budget: the
// map's work copies and GL texture, the brush's stroke images, the canvas's
// drawing, the large blocks the allocator keeps for reuse and its slack. The
// first strokes take it (about 100 MB); from then on only the budget may
// grow. Without the budget holding, these strokes grow the program by about
// 5 MB each.
constexpr int64_t kWorkingSetMegabytes = 128;
constexpr int kStrokes = 220;
constexpr int kWarmUpStrokes = 10;
// A step counts about a megabyte (the rectangles the stroke painted, 4 bytes
// a texel, and their records): the budget keeps some thirty. The map is
// exported before each of the last kUndos strokes (the oldest kept step is
// one of them), and once before the warm-up's measure, so that the working
// set holds what an export takes.
constexpr int kUndos = 60;
// A guard against a stuck run, long enough for a machine many times slower; not a measure.
constexpr auto kSessionLimit = std::chrono::seconds(900);

// Stroke i of the current tool: from the canvas's middle moved to a place on
// Spot's body, pressed, five motions to the right, released.
std::string Stroke(int i) {
  const int dx = -40 + (i * 37) % 80, dy = -30 + (i * 23) % 60;
  std::string steps = "pointer centre\nstrokestep " + std::to_string(dx) + " " + std::to_string(dy) + "\nmousedown\n";
  for (int k = 0; k < 5; ++k) steps += "strokestep 6 0\n";
  return steps + "strokeup\n";
}

// Spot shown, its map highlighted (an export names the map after its file,
// so it is looked up once) and the Paint Brush taken.
constexpr const char* kReady = "waitfor dialog\npress OK\ndragready\nhighlightmap spot_texture.png\ntool Paint Brush\n";
constexpr const char* kExportMap = "action ExportImageMap\nwaitfor nodialog\n";

// "VmRSS" or "VmHWM" of a running process, in bytes (0 when unreadable).
int64_t StatusBytes(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::atoll(line.c_str() + key.size() + 1) * 1024;
  return 0;
}

// The paging files of a process (named "<letters>.<pid>.tmp") below a folder.
std::vector<fs::path> PagingFilesBelow(const fs::path& folder, pid_t pid) {
  std::vector<fs::path> found;
  std::error_code error;
  const std::string ending = "." + std::to_string(pid) + ".tmp";
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      found.push_back(it->path());
  }
  return found;
}

// A PNG's pixels, row by row, 3 bytes each; empty when it cannot be read.
std::vector<unsigned char> PixelsOf(const fs::path& file) {
  static const bool handlers = (wxInitAllImageHandlers(), true);
  (void)handlers;
  wxLogNull quiet;  // the texture's colour profile draws a note from the reader
  wxImage image;
  if (!image.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG)) return {};
  const unsigned char* data = image.GetData();
  return std::vector<unsigned char>(data, data + size_t(image.GetWidth()) * image.GetHeight() * 3);
}

size_t DifferingBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) return ~size_t{0};
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

class UndoBudgetProgramTest : public ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    spot_ = root_ / "spot" / "spot.obj";
    // Spot with a material library that names its texture, in a folder of its own.
    fs::create_directories(spot_.parent_path());
    std::ifstream in(SpotMesh(), std::ios::binary);
    std::ofstream(spot_, std::ios::binary) << "mtllib spot.mtl\nusemtl spot\n" << in.rdbuf();
    std::ofstream(spot_.parent_path() / "spot.mtl", std::ios::binary) << "newmtl spot\nmap_Kd spot_texture.png\n";
    fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), spot_.parent_path() / "spot_texture.png");
    fs::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile()) << "UndoLimit\t" << kUndoLimitMegabytes << "\n";
  }

  // Starts the program on Spot with the script; the exports go to `files` in turn.
  Process StartSession(const std::string& name, const std::string& script, const std::vector<fs::path>& files) {
    const fs::path scriptFile = root_ / (name + "-script.txt");
    std::ofstream(scriptFile) << script;
    std::string answers;
    for (const fs::path& file : files) answers += (answers.empty() ? "" : ",") + file.string();
    // Spot's UVs reach past 0..1: the wrap question is answered Yes, as by
    // default, and so is the question on leaving.
    return Start(kBinDir + "/ternvale", {spot_.string()},
                 {{"TERNVALE_TEST_SCRIPT", scriptFile.string()},
                  {"TERNVALE_TEST_ANSWERS", "Yes,Yes"},
                  {"TERNVALE_TEST_FILE_ANSWERS", answers}});
  }
  static bool Ended(const Process& program) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == program.pid;
  }
  // Whether the script's "report <text>" came before the program ended or the limit passed.
  bool Reached(const Process& program, const std::string& report) {
    while (ReadFile(program.out).find("] " + report + "\n") == std::string::npos &&
           std::chrono::steady_clock::now() < limit_ && !Ended(program))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ReadFile(program.out).find("] " + report + "\n") != std::string::npos;
  }
  // The session's end by its own File > Exit.
  Result Finish(const Process& program) {
    while (!Ended(program) && std::chrono::steady_clock::now() < limit_)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!Ended(program)) {
      ADD_FAILURE() << "the session did not end; its output:\n" << ReadFile(program.out);
      kill(program.pid, SIGKILL);
    }
    Result result = Wait(program);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find("not found"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Waited for"), std::string::npos) << result.out;
    return result;
  }

  fs::path spot_;
  const std::chrono::steady_clock::time_point limit_ = std::chrono::steady_clock::now() + kSessionLimit;
};

TEST_F(UndoBudgetProgramTest, HundredsOfStrokesStayWithinTheBudgetAndUndoRestoresTheOldestKeptStep) {
  REQUIRE_DISPLAY();
  const fs::path loaded = root_ / "loaded", warmed = root_ / "warmed", painted = root_ / "painted";
  const fs::path last = root_ / "last.png", undone = root_ / "undone.png";
  const auto before = [this](int stroke) { return root_ / ("before-" + std::to_string(stroke) + ".png"); };

  // ---- The strokes, the map before each of the last ones, and every step the budget kept undone ----
  std::vector<fs::path> exports = {root_ / "warm-up.png"};
  std::string script = std::string(kReady) + "waitsettled\nreport loaded\nwaitfor " + loaded.string() + "\n";
  for (int i = 0; i < kStrokes; ++i) {
    if (i == kWarmUpStrokes - 1) script += kExportMap;
    if (i == kWarmUpStrokes) script += "report warmed\nwaitfor " + warmed.string() + "\n";
    if (i >= kStrokes - kUndos) {
      script += kExportMap;
      exports.push_back(before(i));
    }
    script += Stroke(i);
  }
  script += "report painted\nwaitfor " + painted.string() + "\n" + kExportMap;
  // The steps' reports tell where the kept ones ran out.
  for (int i = 1; i <= kUndos; ++i) script += "report undo " + std::to_string(i) + "\nmenu Edit Undo\n";
  script += std::string(kExportMap) + "menu File Exit\n";
  exports.insert(exports.end(), {last, undone});
  const Process program = StartSession("painting", script, exports);

  // What the program takes before painting.
  ASSERT_TRUE(Reached(program, "loaded")) << ReadFile(program.out) << ReadFile(program.err);
  const int64_t atStart = StatusBytes(program.pid, "VmRSS");
  ASSERT_GT(atStart, 0);
  std::ofstream(loaded) << "";
  // And once the first strokes have taken their working set.
  ASSERT_TRUE(Reached(program, "warmed")) << ReadFile(program.out) << ReadFile(program.err);
  const int64_t warm = StatusBytes(program.pid, "VmHWM");
  std::ofstream(warmed) << "";
  // The highest resident memory while painting.
  ASSERT_TRUE(Reached(program, "painted")) << ReadFile(program.out) << ReadFile(program.err);
  const int64_t peak = StatusBytes(program.pid, "VmHWM");
  const std::vector<fs::path> ownPaging = PagingFilesBelow(root_ / "tmp", program.pid);
  const std::vector<fs::path> sharedPaging = PagingFilesBelow("/var/tmp", program.pid);
  std::ofstream(painted) << "";
  const Result result = Finish(program);

  const int64_t megabyte = 1 << 20;
  RecordProperty("peak_megabytes", static_cast<int>(peak / megabyte));
  RecordProperty("start_megabytes", static_cast<int>(atStart / megabyte));
  RecordProperty("warm_megabytes", static_cast<int>(warm / megabyte));
  EXPECT_LT(peak, atStart + (kUndoLimitMegabytes + kWorkingSetMegabytes) * megabyte)
      << "peak " << peak / megabyte << " MB, before the first stroke " << atStart / megabyte << " MB";
  EXPECT_LT(peak - warm, kUndoLimitMegabytes * megabyte)
      << "peak " << peak / megabyte << " MB, after the first " << kWarmUpStrokes << " strokes " << warm / megabyte
      << " MB";
  // The paging files are the user's own: in the temporary folder, none in /var/tmp.
  EXPECT_FALSE(ownPaging.empty()) << "no paging file under " << (root_ / "tmp").string();
  EXPECT_TRUE(sharedPaging.empty()) << sharedPaging.front().string();

  // The steps the budget kept: the undo whose report the "nothing to undo"
  // warning follows is the first that found none.
  const std::string nothing = std::string("Warning: ") + QTV_UITextTable::GetText(295);
  const size_t warned = result.out.find(nothing);
  ASSERT_NE(warned, std::string::npos) << "the budget kept more than " << kUndos << " steps";
  const size_t report = result.out.rfind("] undo ", warned);
  ASSERT_NE(report, std::string::npos);
  const int kept = std::atoi(result.out.c_str() + report + 7) - 1;
  RecordProperty("kept_steps", kept);
  ASSERT_GT(kept, 0);
  ASSERT_LT(kept, kStrokes) << "the budget dropped no step";

  const std::vector<unsigned char> a = PixelsOf(last), b = PixelsOf(undone), c = PixelsOf(before(kStrokes - kept));
  ASSERT_EQ(a.size(), size_t{1024} * 1024 * 3);
  ASSERT_EQ(b.size(), a.size());
  ASSERT_EQ(c.size(), a.size());
  EXPECT_GT(DifferingBytes(a, b), 1000u) << "the undone steps had painted";
  // Undoing every kept step leaves the map as it was before the oldest of them.
  EXPECT_EQ(DifferingBytes(b, c), 0u) << "against the map before stroke " << kStrokes - kept;
}

}  // namespace
