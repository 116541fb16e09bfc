// The colour themes of the interface: five sets of eight colours, built once
// at start-up; theme 0 from the system colours, the others fixed. Windows take
// their colours when they are built; nothing is recoloured while running.
#include <wx/settings.h>
#include <wx/window.h>

#include "app/QTV_App.h"
#include "app/QTV_ProgramVariant.h"
#include "engine/QTV_ColorThemes.h"
#include "engine/QTV_Engine.h"

namespace QTV::GUI {

namespace {

bool g_suppressThemeColours = false;

QTV_ThemeColour ThemeColourOf(const wxColour& c) { return {c.Red(), c.Green(), c.Blue()}; }
wxColour ColourOf(const QTV_ThemeColour& c) { return wxColour(c.r, c.g, c.b); }
wxColour System(wxSystemColour which) {
  const wxColour c = wxSystemSettings::GetColour(which);
  return wxColour(c.Red(), c.Green(), c.Blue());
}

void ApplyPair(const ColorTheme& theme, wxWindow* window, int background, int foreground) {
  if (!window) return;
  SetWindowBackgroundColour(window, theme.colours[background]);
  SetWindowForegroundColour(window, theme.colours[foreground]);
}

}  // namespace

void App::InitializeColorThemes() {
  // The conversion program keeps the theme built from the system colours; its
  // settings file cannot change it.
  colorTheme = currentColorTheme = QTV_IsVarnockProgram() ? 0 : QTV_DefaultColorTheme;
  const wxColour windowText = System(wxSYS_COLOUR_WINDOWTEXT);
  const wxColour buttonFace = System(wxSYS_COLOUR_BTNFACE);
  const wxColour window = System(wxSYS_COLOUR_WINDOW);
  ColorTheme& native = colorThemes[0];
  native.colours[QTV_THEME_TEXT] = windowText;
  native.colours[QTV_THEME_BACKGROUND] = buttonFace;
  native.colours[QTV_THEME_ENTRY_TEXT] = windowText;
  native.colours[QTV_THEME_ENTRY_BACKGROUND] = window;
  native.colours[QTV_THEME_CAPTION_TEXT] = System(wxSYS_COLOUR_CAPTIONTEXT);
  native.colours[QTV_THEME_CAPTION_BACKGROUND] = ColourOf(
      QTV_MixThemeColours(ThemeColourOf(System(wxSYS_COLOUR_GRADIENTACTIVECAPTION)), ThemeColourOf(buttonFace), 0.5f));
  native.colours[QTV_THEME_VIEWPORT_1] =
      ColourOf(QTV_MixThemeColours(ThemeColourOf(window), ThemeColourOf(buttonFace), 0.7f));
  native.colours[QTV_THEME_VIEWPORT_2] = window;
  for (int theme = 1; theme < QTV_ColorThemeCount; ++theme)
    for (int slot = 0; slot < QTV_THEME_SLOT_COUNT; ++slot) {
      QTV_ThemeColour fixed;
      colorThemes[theme].colours[slot] =
          QTV_GetFixedThemeColour(theme, slot, fixed) ? ColourOf(fixed) : windowText;  // entry text: the system's
    }
}

const ColorTheme& App::GetColorTheme(int index) const {
  return colorThemes[index >= 0 && index < QTV_ColorThemeCount ? index : QTV_DefaultColorTheme];
}

int App::GetChosenColorTheme() const {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->appOptions.colorTheme : colorTheme;
}

int App::GetCurrentColorTheme() const { return currentColorTheme; }

void App::OnColorThemeChanged(int theme) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && QTV_ChooseColorTheme(*engine, theme)) colorTheme = theme;
}

void App::ApplyThemeToWindow(wxWindow* window) const {
  ApplyPair(GetColorTheme(currentColorTheme), window, QTV_THEME_BACKGROUND, QTV_THEME_TEXT);
}

void App::ApplyThemeToTextControl(wxWindow* control) const {
  ApplyPair(GetColorTheme(currentColorTheme), control, QTV_THEME_ENTRY_BACKGROUND, QTV_THEME_ENTRY_TEXT);
}

void App::ApplyThemeToCaptionBar(wxWindow* window) const {
  ApplyPair(GetColorTheme(currentColorTheme), window, QTV_THEME_CAPTION_BACKGROUND, QTV_THEME_CAPTION_TEXT);
}

wxColour App::GetThemeWindowBackground() const {
  return GetColorTheme(currentColorTheme).colours[QTV_THEME_BACKGROUND];
}

wxColour App::GetThemeTextBackground() const {
  return GetColorTheme(currentColorTheme).colours[QTV_THEME_ENTRY_BACKGROUND];
}

wxColour App::GetSystemTextColour() { return System(wxSYS_COLOUR_WINDOWTEXT); }

void SetSuppressThemeColours(bool suppress) { g_suppressThemeColours = suppress; }
bool GetSuppressThemeColours() { return g_suppressThemeColours; }

void SetWindowBackgroundColour(wxWindow* window, wxColour colour) {
  if (window && !g_suppressThemeColours) window->SetBackgroundColour(colour);
}

void SetWindowForegroundColour(wxWindow* window, wxColour colour) {
  if (window && !g_suppressThemeColours) window->SetForegroundColour(colour);
}

}  // namespace QTV::GUI
