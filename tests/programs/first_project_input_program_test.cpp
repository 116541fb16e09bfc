// A new user's first project in the program as the user starts it (no test
// variables), under a window manager (Debian's openbox, started on the test
// display when none runs), driven only by keys and clicks on the X server
// (XTest) and read from outside: the window manager's lists, the screen and
// the files written. Spot named on the command line with its texture, the
// import window accepted with Return and its question answered, Spot seen
// drawn textured, the Paint Brush taken by a click on its button and a stroke
// painted over Spot with the mouse; the program's question on leaving says
// the stroke is not saved; the project saved through File > Save Project As...
// and the system's save dialog (a name typed, Return), and the program left,
// with nothing unsaved. Started again with the saved project, Spot is drawn
// as painted; exported as OBJ through File > Export... (its type chosen from
// the list, OK clicked, a name typed in the save dialog), and the program
// left again. What was written is read back by assimp and the toolkit's
// image reader.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "user_session.h"

namespace ternvale_program {
namespace {

using namespace user_session;

// What the screen shows of Spot inside a window: the texture's cream, its
// bounds, the black within them, and the black along the stroke's path
// across its middle.
struct SpotOnScreen {
  size_t cream = 0, black = 0, stroked = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int CentreX() const { return (x0 + x1) / 2; }
  int CentreY() const { return (y0 + y1) / 2; }
};

// The stroke: a line across Spot's middle, `kStrokeReach` pixels either side
// of its centre; the band along it that the brush covers, `kStrokeBand`
// pixels either side of the line. (Spot's middle, not a place on the screen:
// the window manager may place the window of the second session elsewhere.)
constexpr int kStrokeReach = 40, kStrokeBand = 12;

// The texture's cream, lit or shaded: light and warm, its green and blue
// close to its red. The picker's red and the message bar's yellow are not;
// the map's thumbnail in the right panel is, and lies apart from Spot (see LookAtSpot).
inline bool IsCream(const std::array<unsigned char, 3>& c) {
  const int r = c[0], g = c[1], b = c[2];
  return r > 140 && r > b + 12 && 5 * g > 4 * r && 10 * b > 7 * r;
}
// The painted black (the texture's own dark patches are lighter).
inline bool IsBlack(const std::array<unsigned char, 3>& c) { return std::max({c[0], c[1], c[2]}) < 12; }
// Of the lines (columns or rows) of a picture, the run of lines holding
// Spot's colours (at least kSpotLine pixels a line; gaps of up to kSpotGap
// lines without them, the neck's shade, run on) that holds the most of them:
// [first, last], or {0, -1} when none.
constexpr size_t kSpotLine = 4;
constexpr int kSpotGap = 16;
inline std::pair<int, int> LargestRun(const std::vector<size_t>& perLine) {
  const int lines = static_cast<int>(perLine.size());
  std::pair<int, int> best{0, -1};
  size_t bestSum = 0, sum = 0;
  int start = -1, last = -1;
  for (int i = 0; i <= lines; ++i) {
    if (i < lines && perLine[static_cast<size_t>(i)] >= kSpotLine) {
      if (start < 0) start = i, sum = 0;
      sum += perLine[static_cast<size_t>(i)];
      last = i;
    } else if (start >= 0 && (i == lines || i - last > kSpotGap)) {
      if (sum > bestSum) bestSum = sum, best = {start, last};
      start = -1;
    }
  }
  return best;
}

// Spot drawn with its texture fills a good part of the canvas.
constexpr size_t kSpotDrawn = 4000;
// The stroke's black, well above what the texture shows of it.
constexpr size_t kPainted = 150;
// The black along the stroke's path once painted: most of its band (the brush
// covers it whole), well above what its outline leaves there.
constexpr size_t kStroked = (2 * kStrokeReach + 1) * (2 * kStrokeBand + 1) / 2;
// The choice of export types, in its order: Image Maps, OBJ File, ...
constexpr int kExportTypes = 13, kObjType = 1;
// The Paint Brush's seven settings in the tool panel, rows of 21 pixels (see ToolSettingsHeight).
constexpr int kPaintBrushSettings = 7 * 21 - 10;

class FirstProjectInputTest : public UserSessionTest {
 protected:
  // Spot is the largest patch of cream in the window: the run of columns
  // with cream that holds the most of it, and within those columns the run
  // of rows with its cream or its painted black; apart from it lie the map's
  // thumbnail and stray warm pixels of the panels.
  SpotOnScreen LookAtSpot(Window window, const std::string& dumpAs) {
    const Screenshot shot = TakeScreenshot();
    SpotOnScreen spot;
    if (shot.width == 0) return spot;
    const Place p = PlaceOf(window);
    const int xa = std::max(0, p.left), xb = std::min(shot.width, p.left + p.width);
    const int ya = std::max(0, p.top), yb = std::min(shot.height, p.top + p.height);
    if (xa >= xb || ya >= yb) return spot;
    std::vector<size_t> perColumn(static_cast<size_t>(xb - xa), 0);
    for (int y = ya; y < yb; ++y)
      for (int x = xa; x < xb; ++x) perColumn[static_cast<size_t>(x - xa)] += IsCream(shot.At(x, y));
    const auto [c0, c1] = LargestRun(perColumn);
    std::vector<size_t> perRow(static_cast<size_t>(yb - ya), 0);
    for (int y = ya; y < yb; ++y)
      for (int x = xa + c0; x <= xa + c1; ++x)
        perRow[static_cast<size_t>(y - ya)] += IsCream(shot.At(x, y)) || IsBlack(shot.At(x, y));
    const auto [r0, r1] = LargestRun(perRow);
    if (c1 >= c0 && r1 >= r0) {
      spot.x0 = xa + c0, spot.x1 = xa + c1, spot.y0 = ya + r0, spot.y1 = ya + r1;
      for (int y = spot.y0; y <= spot.y1; ++y)
        for (int x = spot.x0; x <= spot.x1; ++x) {
          const auto& c = shot.At(x, y);
          spot.cream += IsCream(c);
          spot.black += IsBlack(c);
        }
      const int cx = spot.CentreX(), cy = spot.CentreY();
      for (int y = std::max(ya, cy - kStrokeBand); y <= std::min(yb - 1, cy + kStrokeBand); ++y)
        for (int x = std::max(xa, cx - kStrokeReach); x <= std::min(xb - 1, cx + kStrokeReach); ++x)
          spot.stroked += IsBlack(shot.At(x, y));
    }
    DumpScreen(dumpAs, shot);
    return spot;
  }
  // How tall the settings' column of light fields in the main window's tool
  // panel is (along its right side, below the current tool's name), beside
  // the panel's dark ground where their names stand: the Paint Brush's seven
  // settings, from its size to its smoothing, stand in one column; the
  // picker has two fields apart, the other pages of the panel none. A panel
  // not yet drawn again after a rebuild is light all over: no fields.
  int ToolSettingsHeight(Window mainWindow) {
    const Screenshot shot = TakeScreenshot();
    const Place p = PlaceOf(mainWindow);
    const int fieldsX = p.left + p.width - 120, namesX = p.left + p.width - 200;
    if (namesX < 0 || fieldsX >= shot.width) return 0;
    int tallest = 0, run = 0;
    for (int y = std::max(0, p.top + 100); y < std::min(shot.height, p.top + 270); ++y) {
      const auto& field = shot.At(fieldsX, y);
      const auto& name = shot.At(namesX, y);
      const bool light = std::min({field[0], field[1], field[2]}) > 170;
      const bool ground = std::max({name[0], name[1], name[2]}) < 120;
      run = light && ground ? run + 1 : 0;
      tallest = std::max(tallest, run);
    }
    return tallest;
  }
  // The system's save dialog of the program (titled "Save"), a name typed
  // over what it offers and Return pressed; true once the dialog went away
  // and the file is on disk.
  bool SaveThroughTheDialog(const Process& program, const std::string& name, const fs::path& written) {
    const Window dialog = WaitForActive(program, "Save");
    if (!dialog) {
      DumpScreen("no-save-dialog");
      ADD_FAILURE() << "no save dialog with the keys";
      return false;
    }
    // The name field has the keys: what it offers replaced by the name.
    hand_->Keys({XK_Control_L, XK_a});
    hand_->Type(name);
    // The toolkit's save dialog takes no Return in its first moments, while
    // it reads its folder: a Return that did nothing is pressed again.
    const bool answered = RepeatUntil([&] { hand_->Keys({XK_Return}); }, [&] { return !x_->GeometryOf(dialog).viewable; });
    if (!answered) {
      DumpScreen("save-dialog-stayed");
      ADD_FAILURE() << "Return did not answer the save dialog";
      return false;
    }
    if (!WaitFor([&] { return fs::is_regular_file(written) || !Runs(program); }) || !fs::is_regular_file(written)) {
      ADD_FAILURE() << written << " was not written";
      return false;
    }
    return true;
  }
  // The program left as a user leaves it: the window manager's close of the
  // main window, and the program's question answered Yes. The answers the
  // question offered (two: Yes and No; three with unsaved changes, which No
  // would save first), and the run's end.
  Result Leave(const Process& program, Window mainWindow, int& answers) {
    x_->RequestClose(mainWindow);
    const Window question = WaitForQuestion(program);
    answers = question ? AnswersOf(question) : 0;
    EXPECT_NE(question, 0u) << "no question after the window manager closed the main window";
    if (!question || !AnswerYes(question)) kill(program.pid, SIGKILL);
    return Wait(program);
  }
};

// The texels of the picture file that are black.
size_t BlackTexels(const fs::path& file) {
  wxLogNull quiet;  // the texture's colour profile draws a note from the reader
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
  wxImage image;
  if (!image.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG)) return 0;
  size_t black = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      black += image.GetRed(x, y) < 8 && image.GetGreen(x, y) < 8 && image.GetBlue(x, y) < 8;
  return black;
}

TEST_F(FirstProjectInputTest, ANewUsersFirstProjectThroughTheKeyboardAndTheMouse) {
  // Spot with a material library that names its texture, in a folder of its own.
  std::ifstream in(SpotMesh(), std::ios::binary);
  const std::string spotText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(spotText.empty()) << SpotMesh();
  const fs::path folder = root_ / "spot";
  fs::create_directories(folder);
  const std::string obj = (folder / "spot.obj").string();
  std::ofstream(obj, std::ios::binary) << "mtllib spot.mtl\nusemtl spot\n" << spotText;
  std::ofstream(folder / "spot.mtl", std::ios::binary) << "newmtl spot\nmap_Kd spot_texture.png\n";
  fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), folder / "spot_texture.png");
  // The save dialogs offer the program's folders in the user's documents.
  const fs::path project = DocumentsFolder() / "Ternvale" / "Projects" / "first.ternvale";
  const fs::path exported = DocumentsFolder() / "Ternvale" / "Exports" / "spot_export.obj";

  // ---- The first session: Spot imported, painted, saved as a project ----
  Window mainWindow = 0;
  const Process first = StartPlainly({obj}, mainWindow);
  ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(first.err);
  const Window importWindow = WaitForActive(first, "Import");
  ASSERT_NE(importWindow, 0u) << "no import window with the keys";
  // Return accepts the import window's options, as in any dialog.
  hand_->Keys({XK_Return});
  ASSERT_TRUE(WaitGone(importWindow)) << "Return did not accept the import window";
  // Spot's UVs reach past 0..1: the question whether to wrap them, answered Yes.
  const Window wrapQuestion = WaitForQuestion(first);
  ASSERT_NE(wrapQuestion, 0u) << "no question about Spot's UVs";
  ASSERT_TRUE(AnswerYes(wrapQuestion));
  ASSERT_TRUE(WaitFor([&] { return x_->Active() == mainWindow; })) << "active: " << x_->Name(x_->Active());

  // Drawn with its texture, the picture at rest (the same twice running).
  SpotOnScreen before, last;
  ASSERT_TRUE(WaitFor([&] {
    before = LookAtSpot(mainWindow, "imported");
    const bool same = before.cream == last.cream && before.black == last.black;
    last = before;
    return before.cream > kSpotDrawn && same;
  })) << before.cream << " pixels of the texture's cream on the screen";

  // The Paint Brush taken by a click on its button (PB, the third group of
  // the left panel's tool buttons): the tool panel shows its settings.
  // (A click that took nothing, the program still settling after the import, is made again.)
  // The settings count as shown when two looks running see them: a window
  // passing over the panel for a moment is not taken for them.
  const Place main = PlaceOf(mainWindow);
  int settings = 0, looksRunning = 0;
  ASSERT_TRUE(RepeatUntil([&] { hand_->Click(main.left + 24, main.top + 311); }, [&] {
    settings = ToolSettingsHeight(mainWindow);
    looksRunning = settings >= kPaintBrushSettings ? looksRunning + 1 : 0;
    return looksRunning >= 2;
  }))
      << "the Paint Brush was not taken: its settings' column " << settings << " pixels tall";
  // A stroke across Spot's middle, where the texture has no black.
  ASSERT_EQ(before.stroked, 0u) << "black on Spot's middle before the stroke";
  std::vector<std::pair<int, int>> stroke;
  for (int dx = -kStrokeReach; dx <= kStrokeReach; dx += 4) stroke.push_back({before.CentreX() + dx, before.CentreY()});
  hand_->Drag(stroke);
  // The pointer off the canvas, so that the brush's outline is not in the picture.
  hand_->MoveTo(main.left + 300, main.top + main.height - 40);
  SpotOnScreen painted;
  // The whole stroke drawn (the band along its path black), the picture at
  // rest (the same twice running), and Spot still drawn with its texture,
  // not picked and drawn in the picker's red.
  ASSERT_TRUE(WaitFor([&] {
    painted = LookAtSpot(mainWindow, "painted");
    const bool same = painted.cream == last.cream && painted.black == last.black && painted.stroked == last.stroked;
    last = painted;
    return painted.cream > kSpotDrawn && painted.stroked > kStroked && painted.black > before.black + kPainted && same;
  })) << "the stroke left " << painted.stroked << " black pixels along its path and " << painted.black
      << " on Spot, " << before.black << " before it; " << painted.cream << " of the texture's cream";

  // Not saved yet: the question on leaving offers to save first (Yes, No,
  // Cancel); Escape cancels, and the program stays.
  x_->RequestClose(mainWindow);
  const Window unsavedQuestion = WaitForQuestion(first);
  ASSERT_NE(unsavedQuestion, 0u) << "no question after the window manager closed the main window";
  EXPECT_EQ(AnswersOf(unsavedQuestion), 3) << "the question with the stroke unsaved";
  hand_->Keys({XK_Escape});
  ASSERT_TRUE(WaitGone(unsavedQuestion)) << "Escape did not cancel the question";
  ASSERT_TRUE(WaitFor([&] { return x_->Active() == mainWindow || !Runs(first); }));
  ASSERT_TRUE(Runs(first)) << "the program ended on a cancelled question";

  // Saved through File > Save Project As... and the save dialog, which
  // offers the projects' folder: the name typed, Return.
  ASSERT_TRUE(ChooseFromFileMenu(mainWindow, kSaveAsRow));
  ASSERT_TRUE(SaveThroughTheDialog(first, "first.ternvale", project));
  ASSERT_TRUE(WaitFor([&] { return x_->Active() == mainWindow || !Runs(first); }));
  int answers = 0;
  const Result firstEnd = Leave(first, mainWindow, answers);
  EXPECT_EQ(firstEnd.exitCode, 0) << firstEnd.err;
  EXPECT_EQ(answers, 2) << "the question once the project was saved";

  // ---- Started again with the project: Spot as painted, exported as OBJ ----
  const Process again = StartPlainly({project.string()}, mainWindow);
  ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(again.err);
  SpotOnScreen reopened;
  ASSERT_TRUE(WaitFor([&] {
    reopened = LookAtSpot(mainWindow, "reopened");
    return reopened.cream > kSpotDrawn && reopened.stroked > kStroked && reopened.black > before.black + kPainted;
  })) << "the saved project does not show the stroke: " << reopened.cream << " pixels of the texture's cream, "
      << reopened.stroked << " black along the stroke's path and " << reopened.black << " on Spot; " << before.black
      << " black before the stroke, " << painted.stroked << " along its path and " << painted.black << " after it";
  for (Window w : ShownWindowsOf(again)) EXPECT_EQ(x_->Name(w).rfind("Confirm", 0), std::string::npos) << "a question on opening";

  // File > Export..., the OBJ type chosen from the list of types, OK clicked,
  // and the name typed in the save dialog, which offers the exports' folder.
  ASSERT_TRUE(WaitFor([&] { return x_->Active() == mainWindow; })) << "active: " << x_->Name(x_->Active());
  ASSERT_TRUE(ChooseFromFileMenu(mainWindow, kExportRow));
  const Window exportWindow = WaitForActive(again, "Export...");
  ASSERT_NE(exportWindow, 0u) << "no export window with the keys";
  const Place e = PlaceOf(exportWindow);
  // The type's choice: the arrow at the right end of its row, the first of the window.
  ASSERT_TRUE(ChooseFromPopup(e.left + e.width - 78, e.top + 59, kObjType, kExportTypes, "the list of export types"));
  // The window rebuilt for the type, with the OBJ's options: taller.
  ASSERT_TRUE(WaitFor([&] { return x_->Name(exportWindow) == "Export... OBJ File" && PlaceOf(exportWindow).height > e.height; }))
      << x_->Name(exportWindow) << ", " << PlaceOf(exportWindow).height << " pixels tall, " << e.height << " before";
  // (A click that took nothing, the window's new buttons not yet shown, is made again.)
  const auto saveDialogShows = [&] {
    for (Window w : ShownWindowsOf(again))
      if (x_->Name(w) == "Save") return true;
    return false;
  };
  ASSERT_TRUE(RepeatUntil([&] { if (!saveDialogShows()) ClickOK(exportWindow); }, saveDialogShows))
      << "OK did not answer the export window";
  ASSERT_TRUE(SaveThroughTheDialog(again, "spot_export.obj", exported));
  ASSERT_TRUE(WaitGone(exportWindow)) << "the export window stayed";
  ASSERT_TRUE(WaitFor([&] { return x_->Active() == mainWindow || !Runs(again); }));
  const Result againEnd = Leave(again, mainWindow, answers);
  EXPECT_EQ(againEnd.exitCode, 0) << againEnd.err;
  EXPECT_EQ(answers, 2) << "the question after the export of the saved project";

  // The export, read back: the OBJ by assimp, with all of Spot's vertices.
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(exported.string(), 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  size_t vertices = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) vertices += scene->mMeshes[m]->mNumVertices;
  EXPECT_GE(vertices, ReadObj(SpotMesh()).vertices.size());
  // Its material library names the map, written beside it as painted: the
  // stroke's black texels, where the texture has hardly any.
  std::ifstream mtl(exported.parent_path() / "spot_export.mtl");
  const std::string mtlText((std::istreambuf_iterator<char>(mtl)), std::istreambuf_iterator<char>());
  EXPECT_NE(mtlText.find("spot_texture.png"), std::string::npos) << mtlText;
  EXPECT_GT(BlackTexels(exported.parent_path() / "spot_texture.png"), BlackTexels(folder / "spot_texture.png") + 200)
      << "the map beside the OBJ is not the painted one";
}

}  // namespace
}  // namespace ternvale_program
