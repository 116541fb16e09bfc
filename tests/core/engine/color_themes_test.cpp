// The colour themes' fixed palettes, the mix rule, the viewport backgrounds
// the engine takes from a theme and the theme preference.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/QTV_ColorThemes.h"
#include "engine/QTV_Engine.h"
#include "qtv_engine_scene.h"

namespace {

TEST(ColorThemes, FixedPalettesAndSystemSlots) {
  // The member fixed is the expected return value. Rows with false leave colour empty, because it
  // is compared only when the function reports a fixed colour. Unknown themes (5, -1) and slot 8
  // are refused in the same way as slots left to the system.
  struct Case {
    int32_t theme, slot;
    bool fixed;
    QTV_ThemeColour colour;
  } cases[] = {
      {3, QTV_THEME_TEXT, true, {255, 255, 255}},
      {3, QTV_THEME_BACKGROUND, true, {90, 90, 100}},
      {3, QTV_THEME_ENTRY_BACKGROUND, true, {190, 190, 200}},
      {3, QTV_THEME_CAPTION_BACKGROUND, true, {70, 70, 90}},
      {1, QTV_THEME_BACKGROUND, true, {235, 235, 255}},
      {1, QTV_THEME_TEXT, true, {0, 0, 0}},
      {2, QTV_THEME_VIEWPORT_1, true, {220, 220, 240}},
      {4, QTV_THEME_VIEWPORT_2, true, {20, 20, 20}},
      {3, QTV_THEME_ENTRY_TEXT, false, {}},  // the system window text in every theme
      {0, QTV_THEME_BACKGROUND, false, {}},  // theme 0 follows the system
      {5, QTV_THEME_TEXT, false, {}},
      {-1, QTV_THEME_TEXT, false, {}},
      {3, 8, false, {}},
  };
  for (const Case& c : cases) {
    // Starts from a colour that no row expects, so a call that returns true without writing its
    // result fails the comparison.
    QTV_ThemeColour out{1, 2, 3};
    EXPECT_EQ(QTV_GetFixedThemeColour(c.theme, c.slot, out), c.fixed) << c.theme << "/" << c.slot;
    if (c.fixed) { EXPECT_EQ(out, c.colour) << c.theme << "/" << c.slot; }
  }
  EXPECT_STREQ(QTV_GetColorThemeName(QTV_DefaultColorTheme), "Dark");
  EXPECT_STREQ(QTV_GetColorThemeName(0), "Native OS Colors");
  EXPECT_EQ(QTV_GetColorThemeName(5), nullptr);
}

TEST(ColorThemes, MixTruncatesEachChannel) {
  const QTV_ThemeColour a{255, 0, 101}, b{0, 255, 0};
  // 255 * 0.5 = 127.5 becomes 127 and 101 * 0.5 = 50.5 becomes 50; rounding up would give 128 and
  // 51.
  EXPECT_EQ(QTV_MixThemeColours(a, b, 0.5f), (QTV_ThemeColour{127, 127, 50}));
  // The factor is the share of the second colour: 255 * 0.3 + 240 * 0.7 = 244.5, cut to 244.
  // Swapped shares would give 250.
  EXPECT_EQ(QTV_MixThemeColours(QTV_ThemeColour{255, 255, 255}, QTV_ThemeColour{240, 240, 240}, 0.7f),
            (QTV_ThemeColour{244, 244, 244}));
}

class ColorThemeEngine : public EngineScene {
 public:
  ColorThemeEngine() : EngineScene("color-themes") {}
};

TEST_F(ColorThemeEngine, ViewportBackgroundsComeFromTheTheme) {
  QTV_ThemeColour first, second;
  ASSERT_TRUE(QTV_GetFixedThemeColour(3, QTV_THEME_VIEWPORT_1, first));
  ASSERT_TRUE(QTV_GetFixedThemeColour(3, QTV_THEME_VIEWPORT_2, second));
  QTV_ApplyThemeViewportColours(*engine_, first, second);
  // Both sets must change, since a scene reset puts the defaults back into the current colours.
  // The first colour goes to row 0 and the second to row 1, each byte divided by 255.
  for (auto* colours : {engine_->defaultBackgroundColours, engine_->backgroundColours}) {
    EXPECT_FLOAT_EQ(colours[0][0], 180 / 255.0f);
    EXPECT_FLOAT_EQ(colours[0][2], 190 / 255.0f);
    EXPECT_FLOAT_EQ(colours[1][1], 140 / 255.0f);
    EXPECT_FLOAT_EQ(colours[1][2], 160 / 255.0f);
  }
}

TEST_F(ColorThemeEngine, ChosenThemeIsSavedAndTakesEffectAtTheNextStart) {
  EXPECT_EQ(engine_->appOptions.colorTheme, 3);
  // 7 is no theme: the choice is refused without a change or a warning. This comes before the
  // valid choice, while the log is still empty.
  EXPECT_FALSE(QTV_ChooseColorTheme(*engine_, 7));
  EXPECT_EQ(engine_->appOptions.colorTheme, 3);
  EXPECT_TRUE(log_.warnings.empty());

  EXPECT_TRUE(QTV_ChooseColorTheme(*engine_, 1));
  EXPECT_EQ(engine_->appOptions.colorTheme, 1);
  EXPECT_EQ(engine_->appOptions.appliedColorTheme, 3) << "the theme in force stays for this run";
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "Please restart the application for the changes to take effect");
  std::ifstream in(engine_->GetSettingsFileName().c_str());
  std::stringstream text;
  text << in.rdbuf();
  // The line end is part of the search, so a value that merely begins with 1 does not match.
  EXPECT_NE(text.str().find("colorTheme\t1\n"), std::string::npos);
}

}  // namespace
