// The bottom panel in a real frame: messages from any thread, repeats that
// flash, warnings, the 40-line limit, wrapping, hints, and UTF-8 kept whole.
#include "frame/QTV_BottomPanel.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gui/gui_test_support.h"
#include "frame/QTV_MessageList.h"
#include "gui/widgets/widget_test_support.h"
#include "qtv_engine_scene.h"

using QTV::GUI::BottomPanel;
using QTV::GUI::CleanMessageText;
using QTV::GUI::GetBottomPanel;

namespace {

const wxColour kYellow(255, 255, 64);

// Reads the rows from top to bottom as UTF-8 bytes, so a test can compare them directly with
// byte-escaped literals.
std::vector<std::string> Lines(const QTV::GUI::MessageList* box) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < box->GetCount(); ++i) out.push_back(box->GetString(i).utf8_string());
  return out;
}

// Each test gets its own frame, with the panel filling its client area. The tests call
// UpdateColours themselves in place of the pump's tick, so a text stays out of the lists until the
// test asks for it.
class BottomPanelTest : public EngineScene {
 protected:
  BottomPanelTest() : EngineScene("bottom_panel") {}

  void SetUp() override {
    EngineScene::SetUp();
    // The test's own thread plays the interface thread, which makes the std::thread in the first
    // test a worker.
    QTV_OS::SetInterfaceThread(std::this_thread::get_id());
    // UpdateColours puts nothing in either list while this is 0, so without it the tests would
    // find both lists empty.
    engine_->applicationReady = 1;
    frame_ = new wxFrame(nullptr, wxID_ANY, "bottom panel", wxPoint(0, 0), wxSize(1000, 220));
    panel_ = GetBottomPanel(frame_);
    ASSERT_NE(panel_, nullptr);
    frame_->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen(); }));
    panel_->SetSize(frame_->GetClientSize());
    panel_->LayoutControls();
    PumpPending();
  }

  void TearDown() override {
    // Deleted directly, because wxWidgets puts off a top-level window's Destroy() to idle time and
    // the panel would still exist at the next check.
    delete frame_;
    EXPECT_EQ(GetBottomPanel(), nullptr) << "the panel's end clears the one panel";
    QTV_OS::PrintWarning("%s", "no panel any more");  // its handlers drop the text
    // A default-constructed id matches no running thread, so the test thread stops counting as the
    // interface thread.
    QTV_OS::SetInterfaceThread(std::thread::id());
    EngineScene::TearDown();
  }

  // The frame owns the panel: panel_ is only borrowed and dangles once the frame is deleted.
  wxFrame* frame_ = nullptr;
  BottomPanel* panel_ = nullptr;
};

TEST_F(BottomPanelTest, RepeatedMessageFromWorkerAddsOneLineAndFlashesForHalfASecond) {
  std::thread worker([] {
    QTV_OS::PrintMessage("%s", "abc");
    QTV_OS::PrintMessage("%s", "abc");
  });
  // After the join both texts have been sent, so the empty list below shows that they wait for
  // UpdateColours, not that the worker was late.
  worker.join();
  EXPECT_TRUE(Lines(panel_->GetMessageBox()).empty()) << "workers never touch the list";

  // Taken before the call that starts the flash, so the measured time can't come out shorter than
  // the flash and the 0.5 s lower bound holds.
  const auto start = std::chrono::steady_clock::now();
  panel_->UpdateColours();
  EXPECT_EQ(Lines(panel_->GetMessageBox()), std::vector<std::string>{"> abc"});
  ASSERT_TRUE(panel_->IsFlashing());
  EXPECT_EQ(panel_->GetMessageBox()->GetBackgroundColour(), kYellow);

  // The flash is on screen: a corner of the list, away from the text, is yellow.
  QTV::GUI::MessageList* box = panel_->GetMessageBox();
  const wxSize size = box->GetClientSize();
  const auto cornerIsYellow = [&] {
    const wxImage pixels = GrabClientPixels(box);
    return PixelNear(pixels, size.x - 3, size.y - 3, 255, 255, 64, 0);
  };
  ASSERT_TRUE(PumpUntil([&] { return static_cast<bool>(cornerIsYellow()); }, 400)) << cornerIsYellow();

  // The pump's tick, here every 20 ms, ends the flash after half a second.
  ASSERT_TRUE(PumpUntil(
      [&] {
        panel_->UpdateColours();
        std::this_thread::sleep_for(std::chrono::milliseconds(18));
        return !panel_->IsFlashing();
      },
      3000));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 0.5);
  // The 0.2 s of slack covers the screen grabs above and the last polling step, which can notice
  // the end about 20 ms late.
  EXPECT_LE(seconds, 0.7);
  EXPECT_NE(box->GetBackgroundColour(), kYellow);
  EXPECT_EQ(Lines(box).size(), 1u);
  const wxColour normal = box->GetBackgroundColour();
  EXPECT_TRUE(PumpUntil(
      [&] {
        return static_cast<bool>(
            PixelNear(GrabClientPixels(box), size.x - 3, size.y - 3, normal.Red(), normal.Green(), normal.Blue(), 0));
      },
      1000))
      << "after the flash the list shows its own background again";
}

TEST_F(BottomPanelTest, WarningAddsMarkedLineAndAsksForAFlash) {
  QTV_OS::PrintWarning("%s", "w");
  // The event is queued by the print itself, before any UpdateColours call. The line's "! " mark,
  // where a message has "> ", appears only with that call.
  EXPECT_EQ(PumpEvents({eEventFlashMessageBarToo}), std::vector<int32_t>{eEventFlashMessageBarToo});
  panel_->UpdateColours();
  EXPECT_EQ(Lines(panel_->GetMessageBox()), std::vector<std::string>{"! w"});
}

TEST_F(BottomPanelTest, KeepsTheNewestFortyLinesNewestOnTop) {
  for (int i = 0; i < 41; ++i) QTV_OS::PrintMessage("line %d", i);
  panel_->UpdateColours();
  const std::vector<std::string> lines = Lines(panel_->GetMessageBox());
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines.front(), "> line 40");
  EXPECT_EQ(lines.back(), "> line 1");
}

TEST_F(BottomPanelTest, LongMessageWrapsToTheBoxWidthInReadingOrder) {
  std::string text = "first";
  // Gives 275 characters: "first" is 5, ten words with one digit take 6 each and thirty with two
  // digits take 7 each.
  for (int i = 0; i < 40; ++i) text += " word" + std::to_string(i);
  QTV_OS::PrintMessage("%s", text.c_str());
  QTV_OS::PrintMessage("%s", "second");
  panel_->UpdateColours();

  QTV::GUI::MessageList* box = panel_->GetMessageBox();
  const std::vector<std::string> lines = Lines(box);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "> second");
  std::string joined;
  wxClientDC dc(box);
  dc.SetFont(box->GetFont());
  // Row 0 is the newer message, so the long one starts at row 1. Its pieces run downward although
  // whole messages stack upward. Joined without a separator they must give back the exact text, so
  // wrapping may neither drop the space at a break nor add an indent.
  for (size_t i = 1; i < lines.size(); ++i) {
    joined += lines[i];
    EXPECT_LE(dc.GetTextExtent(wxString::FromUTF8(lines[i])).x, box->GetClientSize().x - 40) << lines[i];
  }
  EXPECT_EQ(joined, "> " + text);
}

TEST_F(BottomPanelTest, LineFeedsEndLinesAndRepeatsCountAcrossTicks) {
  // Two line feeds in a row keep an empty row between them, and only the first row of a message
  // carries the "> " mark.
  QTV_OS::PrintMessage("%s", "first\n\nthird");
  panel_->UpdateColours();
  EXPECT_EQ(Lines(panel_->GetMessageBox()), (std::vector<std::string>{"> first", "", "third"}));
  EXPECT_FALSE(panel_->IsFlashing());

  QTV_OS::PrintMessage("%s", "first\n\nthird");  // the same text, one tick later
  panel_->UpdateColours();
  EXPECT_EQ(Lines(panel_->GetMessageBox()).size(), 3u);
  EXPECT_TRUE(panel_->IsFlashing());
}

TEST_F(BottomPanelTest, NonAsciiLettersAreKept) {
  QTV_OS::PrintMessage("%s", "caf\xC3\xA9 /home/j\xC3\xB6rg/[b]bold[/b] [x]");
  panel_->UpdateColours();
  EXPECT_EQ(Lines(panel_->GetMessageBox()),
            std::vector<std::string>{"> caf\xC3\xA9 /home/j\xC3\xB6rg/bold [x]"});
}

// Bytes of a malformed sequence vanish without a replacement character, and the text around them
// stays. Bold marks match in lower case only, so "[B]" survives like any other bracketed text. The
// bad bytes are followed by "z" because a hex escape would swallow a following hex digit such as
// "b".
TEST(BottomPanelText, CleaningKeepsValidUtf8AndDropsOnlyBoldMarks) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},                 // three-byte letter
      {"\xF0\x9F\x99\x82!", "\xF0\x9F\x99\x82!"},           // four-byte letter
      {"a\x80z", "az"},                                     // lone continuation byte
      {"a\xC0\x80z", "az"},                                 // overlong form
      {"a\xED\xA0\x80z", "az"},                             // surrogate
      {"a\xF4\x90\x80\x80z", "az"},                         // past U+10FFFF
      {"cut \xC3", "cut "},                                 // truncated at the end
      {"[b]Bold[/b] [1] [note]", "Bold [1] [note]"},
      {"[B]upper[/B]", "[B]upper[/B]"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanMessageText(c.in), c.out) << c.in;
}

TEST_F(BottomPanelTest, TextsDrainedBeforeTheEngineIsReadyAreShownAfterIt) {
  engine_->applicationReady = 0;
  QTV_OS::PrintMessage("%s", "early");
  QTV_OS::PrintHint("%s", "early hint");
  // This call must leave the texts waiting: the second one, after the engine is ready, shows them
  // without a new print.
  panel_->UpdateColours();
  EXPECT_TRUE(Lines(panel_->GetMessageBox()).empty());
  EXPECT_TRUE(Lines(panel_->GetHintBox()).empty());

  engine_->applicationReady = 1;
  panel_->UpdateColours();
  EXPECT_EQ(Lines(panel_->GetMessageBox()), std::vector<std::string>{"> early"});
  EXPECT_EQ(Lines(panel_->GetHintBox()), std::vector<std::string>{"early hint"});
}

TEST_F(BottomPanelTest, HintReplacesTheLastAndAMarkedHintShowsOnYellow) {
  // Both hints arrive before one tick, and only the later is shown; hints replace each other where
  // messages pile up.
  QTV_OS::PrintHint("%s", "one");
  QTV_OS::PrintHint("%s", "two");
  panel_->UpdateColours();
  EXPECT_EQ(Lines(panel_->GetHintBox()), std::vector<std::string>{"two"});
  EXPECT_NE(panel_->GetHintBox()->GetBackgroundColour(), kYellow);

  // The mark has to be set before the hint is printed and is used up by it: "after", printed below
  // without a new mark, is back on the normal background.
  panel_->HighlightNextHint();
  QTV_OS::PrintHint("%s", "marked");
  panel_->UpdateColours();
  EXPECT_EQ(panel_->GetHintBox()->GetBackgroundColour(), kYellow);
  QTV::GUI::MessageList* hints = panel_->GetHintBox();
  const wxSize size = hints->GetClientSize();
  EXPECT_TRUE(PumpUntil(
      [&] { return static_cast<bool>(PixelNear(GrabClientPixels(hints), size.x - 3, size.y - 3, 255, 255, 64, 0)); },
      1000))
      << "the marked hint is on yellow on screen";
  QTV_OS::PrintHint("%s", "after");
  panel_->UpdateColours();
  EXPECT_NE(panel_->GetHintBox()->GetBackgroundColour(), kYellow);
  EXPECT_EQ(Lines(panel_->GetHintBox()), std::vector<std::string>{"after"});
}

TEST_F(BottomPanelTest, ListBoxesShareTheWidthBelowTheDragBarStrip) {
  panel_->SetSize(810, 150);
  panel_->LayoutControls();
  // For a width of 810 half is 400. The messages span x 4 to 400 and the hints 410 to 806, each
  // 396 wide, with a gap of 10 between them and 4 at either edge. The top 20 pixels stay free for
  // the drag bar and 4 remain below, so the height is 126.
  const int half = (810 - 10) / 2;
  EXPECT_EQ(panel_->GetMessageBox()->GetRect(), wxRect(4, 20, half - 4, 150 - 24));
  EXPECT_EQ(panel_->GetHintBox()->GetRect(), wxRect(half + 10, 20, half - 4, 150 - 24));
}

}  // namespace
