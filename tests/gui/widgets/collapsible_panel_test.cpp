// Collapsible panel: the section's height for each state, the clicks on the
// header, the title and the arrow, the caller's flag, the arrow picture, and
// the start-up check of the arrow graphic.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "graphics/QTV_GL_Textures.h"
#include "gui/widgets/host_frame.h"
#include "platform/QTV_OS.h"
#include "widgets/QTV_CollapsiblePanel.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_ImagePanel.h"

using namespace QTV::GUI;

namespace {

// Registers a small picture under `name` unless the graphics pack gave one already.
void EnsureTexture(const char* name, unsigned char shade) {
  QTV_GL_InitTextures();
  if (QTV_GL_FindTexture(name)) return;
  const int w = 12, h = 10;
  auto* pixels = static_cast<unsigned char*>(QTV_Malloc(w * h * 4));
  for (int i = 0; i < w * h; ++i) {
    pixels[i * 4 + 0] = shade;
    pixels[i * 4 + 1] = static_cast<unsigned char>(i);
    pixels[i * 4 + 2] = 0;
    pixels[i * 4 + 3] = 255;
  }
  QTV_GL_CreateTexture(name, pixels, w, h, true);
}

// Whether the arrow shows the pixels of the named graphic.
testing::AssertionResult ShowsGraphic(const ImagePanel* arrow, const char* name) {
  const QTV_GL_Texture* texture = QTV_GL_FindTexture(name);
  if (!arrow || !texture || !arrow->GetImage()) return testing::AssertionFailure() << "no arrow or graphic";
  wxImage expected(texture->width, texture->height);
  const int channels = texture->hasAlpha ? 4 : 3;
  for (int y = 0; y < texture->height; ++y)
    for (int x = 0; x < texture->width; ++x) {
      const unsigned char* p = texture->pixels + ((texture->height - 1 - y) * texture->width + x) * channels;
      expected.SetRGB(x, y, p[0], p[1], p[2]);
    }
  const wxImage& shown = *arrow->GetImage();
  if (shown.GetSize() != expected.GetSize()) return testing::AssertionFailure() << "sizes differ";
  if (memcmp(shown.GetData(), expected.GetData(), size_t(texture->width) * texture->height * 3) != 0)
    return testing::AssertionFailure() << "the arrow does not show " << name;
  return testing::AssertionSuccess();
}

class CollapsiblePanelTest : public HostFrameTest {
 protected:
  void SetUp() override {
    EnsureTexture("arrowRight", 200);
    EnsureTexture("arrowDown", 100);
  }
};

}  // namespace

TEST_F(CollapsiblePanelTest, HeightFollowsTheStateAndTheContent) {
  struct Case {
    const char* name;
    bool collapsed;
    int childBottom;  // 0: no child
    int height;
  };
  const Case cases[] = {
      {"collapsed, empty", true, 0, 32},
      {"collapsed, with content", true, 60, 32},
      {"expanded, empty", false, 0, 36},
      {"expanded, with content", false, 60, 32 + 60 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool flag = c.collapsed;
    auto* section = new CollapsiblePanel(panel, &flag, "Tablet", "help");
    EXPECT_EQ(section->GetSize().GetWidth(), panel->GetSize().GetWidth());
    if (c.childBottom) {
      auto* sub = CreatePanel(section->GetContentPanel(), wxPoint(0, 0), wxSize(100, c.childBottom));
      sub->Show();
      section->ArrangeParts();
    }
    EXPECT_EQ(section->GetSize().GetHeight(), c.height);
    EXPECT_EQ(section->GetHeader()->GetSize(), wxSize(panel->GetSize().GetWidth(), 32));
    EXPECT_EQ(section->GetHeader()->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(section->GetContentPanel()->GetPosition(), wxPoint(0, 32));
    EXPECT_EQ(section->GetTitle()->GetPosition(), wxPoint(32, 0));
    ASSERT_NE(section->GetArrow(), nullptr);
    EXPECT_EQ(section->GetArrow()->GetPosition(), wxPoint(2, 2));
    EXPECT_TRUE(ShowsGraphic(section->GetArrow(), c.collapsed ? "arrowRight" : "arrowDown"));
    // Two toggles bring the first height, arrow and flag back.
    section->Toggle();
    EXPECT_EQ(flag, !c.collapsed);
    EXPECT_TRUE(ShowsGraphic(section->GetArrow(), c.collapsed ? "arrowDown" : "arrowRight"));
    section->Toggle();
    EXPECT_EQ(flag, c.collapsed);
    EXPECT_EQ(section->GetSize().GetHeight(), c.height);
    EXPECT_TRUE(ShowsGraphic(section->GetArrow(), c.collapsed ? "arrowRight" : "arrowDown"));
    section->Destroy();
  }
}

TEST_F(CollapsiblePanelTest, HeaderTitleAndArrowClicksEachToggleOnce) {
  bool flag = false;
  auto* section = new CollapsiblePanel(panel, &flag, "Symmetry", "help");
  auto* sub = CreatePanel(section->GetContentPanel(), wxPoint(0, 0), wxSize(100, 80));
  sub->Show();
  section->ArrangeParts();
  PumpPending();
  ASSERT_NE(section->GetArrow(), nullptr);
  // The header is clicked right of the title, away from the arrow.
  wxWindow* header = section->GetHeader();
  const wxRect headerRect = header->GetScreenRect();
  wxUIActionSimulator simulator;
  simulator.MouseMove(headerRect.GetRight() - 5, headerRect.y + 16);
  PumpPending();
  simulator.MouseClick();
  ASSERT_TRUE(PumpUntil([&] { return flag; }));
  EXPECT_EQ(section->GetSize().GetHeight(), 32);
  ClickCentre(section->GetTitle());
  ASSERT_TRUE(PumpUntil([&] { return !flag; }));
  EXPECT_EQ(section->GetSize().GetHeight(), 32 + 84);
  ClickCentre(section->GetArrow());
  ASSERT_TRUE(PumpUntil([&] { return flag; }));
  PumpPending();
  EXPECT_TRUE(flag) << "one click toggles once";
  EXPECT_EQ(section->GetSize().GetHeight(), 32);

  // A section without a flag starts expanded.
  auto* loose = new CollapsiblePanel(panel, nullptr, "Loose", nullptr);
  EXPECT_FALSE(loose->IsCollapsed());
  EXPECT_EQ(loose->GetSize().GetHeight(), 36);
}

namespace {

long PrintBox(const QTV_String& text, const char* caption, long) {
  fprintf(stderr, "BOX %s %s\n", caption ? caption : "", text.GetData());
  return QTV_Box::Ok;
}

// While it lives, the arrow graphic answers to another name.
class HiddenGraphic {
 public:
  explicit HiddenGraphic(const char* name) : name_(name), texture_(QTV_GL_FindTexture(name)) {
    if (texture_) texture_->SetName("hidden-by-test");
  }
  ~HiddenGraphic() {
    if (texture_) texture_->SetName(name_.c_str());
  }

 private:
  std::string name_;
  QTV_GL_Texture* texture_;
};

}  // namespace

TEST_F(CollapsiblePanelTest, MissingArrowEndsTheStartUpWithAnErrorCode) {
  EXPECT_TRUE(CheckSectionArrowGraphic());
  HiddenGraphic hidden("arrowRight");
  ASSERT_EQ(QTV_GL_FindTexture("arrowRight"), nullptr);
  // The ending runs in a fresh process: a forked copy of this process has
  // none of its threads, yet the GL driver's exit handlers join theirs (a
  // thread checker ends such a copy with its own error).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QTV_OS::SetBoxHandler(&PrintBox);
        CheckSectionArrowGraphic();
        std::_Exit(0);
      },
      testing::ExitedWithCode(QTV_kErrorExitCode),
      "Graphic\\.dat file is out of date\\. Please re-install the latest version of this software\\.");
  EXPECT_NE(QTV_kErrorExitCode, 0);
}

TEST_F(CollapsiblePanelTest, MissingArrowAfterStartUpLeavesTheHeaderBare) {
  HiddenGraphic hidden("arrowRight");
  bool flag = true;
  auto* section = new CollapsiblePanel(panel, &flag, "Tablet", "help");
  EXPECT_EQ(section->GetArrow(), nullptr);
  EXPECT_EQ(section->GetSize().GetHeight(), 32);
  section->Toggle();
  EXPECT_FALSE(flag);
  EXPECT_EQ(section->GetSize().GetHeight(), 36);
}
