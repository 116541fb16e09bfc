#include "engine/QTV_ColorThemes.h"

#include "engine/QTV_Engine.h"
#include "platform/QTV_OS.h"

namespace {

constexpr const char* kThemeNames[QTV_ColorThemeCount] = {"Native OS Colors", "Light", "Medium", "Dark", "Darkest"};

// Themes 1 to 4; slot 2 (entry text) is the system window text in every theme.
constexpr QTV_ThemeColour kFixedThemes[QTV_ColorThemeCount - 1][QTV_THEME_SLOT_COUNT] = {
    {{0, 0, 0}, {235, 235, 255}, {}, {255, 255, 255}, {0, 0, 0}, {200, 200, 255}, {255, 255, 255}, {220, 220, 230}},
    {{0, 0, 0}, {160, 160, 170}, {}, {210, 210, 220}, {0, 0, 0}, {140, 140, 170}, {220, 220, 240}, {200, 200, 210}},
    {{255, 255, 255}, {90, 90, 100}, {}, {190, 190, 200}, {255, 255, 255}, {70, 70, 90}, {180, 180, 190},
     {140, 140, 160}},
    {{255, 255, 255}, {50, 50, 50}, {}, {90, 90, 90}, {255, 255, 255}, {30, 30, 30}, {40, 40, 40}, {20, 20, 20}},
};

uint8_t MixChannel(uint8_t a, uint8_t b, float x) {
  return static_cast<uint8_t>(static_cast<float>(a) * (1.0f - x) + static_cast<float>(b) * x);
}

void CopyAsFloats(float* out, const QTV_ThemeColour& colour) {
  out[0] = colour.r / 255.0f;
  out[1] = colour.g / 255.0f;
  out[2] = colour.b / 255.0f;
}

}  // namespace

const char* QTV_GetColorThemeName(int32_t theme) {
  return theme >= 0 && theme < QTV_ColorThemeCount ? kThemeNames[theme] : nullptr;
}

bool QTV_GetFixedThemeColour(int32_t theme, int32_t slot, QTV_ThemeColour& out) {
  if (theme < 1 || theme >= QTV_ColorThemeCount || slot < 0 || slot >= QTV_THEME_SLOT_COUNT) return false;
  if (slot == QTV_THEME_ENTRY_TEXT) return false;
  out = kFixedThemes[theme - 1][slot];
  return true;
}

QTV_ThemeColour QTV_MixThemeColours(const QTV_ThemeColour& a, const QTV_ThemeColour& b, float x) {
  return {MixChannel(a.r, b.r, x), MixChannel(a.g, b.g, x), MixChannel(a.b, b.b, x)};
}

void QTV_ApplyThemeViewportColours(QTV_Engine& engine, const QTV_ThemeColour& first, const QTV_ThemeColour& second) {
  CopyAsFloats(engine.defaultBackgroundColours[0], first);
  CopyAsFloats(engine.defaultBackgroundColours[1], second);
  CopyAsFloats(engine.backgroundColours[0], first);
  CopyAsFloats(engine.backgroundColours[1], second);
}

bool QTV_ChooseColorTheme(QTV_Engine& engine, int32_t theme) {
  if (theme < 0 || theme >= QTV_ColorThemeCount) return false;
  engine.appOptions.colorTheme = theme;
  engine.SaveSettings();
  QTV_OS::PrintWarning("Please restart the application for the changes to take effect");
  return true;
}
