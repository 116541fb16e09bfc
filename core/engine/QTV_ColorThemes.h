// The five colour themes of the interface: eight colours each (panel text
// and background, text-entry text and background, caption text and
// background, the two default viewport background colours). Theme 0 follows
// the system colours, which only the toolkit knows; the fixed palettes live
// here, and the engine takes its viewport backgrounds from the theme in force.
#pragma once

#include <cstdint>

class QTV_Engine;

struct QTV_ThemeColour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const QTV_ThemeColour&) const = default;
};

enum QTV_ThemeSlot : int32_t {
  QTV_THEME_TEXT = 0,
  QTV_THEME_BACKGROUND = 1,
  QTV_THEME_ENTRY_TEXT = 2,
  QTV_THEME_ENTRY_BACKGROUND = 3,
  QTV_THEME_CAPTION_TEXT = 4,
  QTV_THEME_CAPTION_BACKGROUND = 5,
  QTV_THEME_VIEWPORT_1 = 6,
  QTV_THEME_VIEWPORT_2 = 7,
  QTV_THEME_SLOT_COUNT = 8
};

constexpr int32_t QTV_ColorThemeCount = 5;
constexpr int32_t QTV_DefaultColorTheme = 3;  // "Dark"

// "Native OS Colors", "Light", "Medium", "Dark", "Darkest"; null outside 0..4.
const char* QTV_GetColorThemeName(int32_t theme);
// The fixed colour of a slot; false for a theme outside 0..4, a slot outside
// 0..7 and the colours that come from the system (all of theme 0, and the
// text-entry text of every theme).
bool QTV_GetFixedThemeColour(int32_t theme, int32_t slot, QTV_ThemeColour& out);
// a·(1 − x) + b·x per channel in single precision, truncated to a byte.
QTV_ThemeColour QTV_MixThemeColours(const QTV_ThemeColour& a, const QTV_ThemeColour& b, float x);
// Copies the two viewport colours (bytes / 255) into the engine's default
// and current viewport background colours.
void QTV_ApplyThemeViewportColours(QTV_Engine& engine, const QTV_ThemeColour& first, const QTV_ThemeColour& second);
// The preference: a theme from 0 to 4 becomes the chosen one (in force from
// the next start), the settings are saved and the restart warning printed;
// false (nothing changed) for other values.
bool QTV_ChooseColorTheme(QTV_Engine& engine, int32_t theme);
