// Fuzz target of the settings file reader: the input is the engine's settings
// file, which is read and written three times over. From the second writing
// on the file must not change: what the writer puts down reads back to the
// same settings. The first writing may still lose a search path that the
// input listed twice, once without its trailing separator (the reader adds
// such a line again, the writer then writes both alike); in strict mode that
// is the only difference allowed. Every setting goes back to the engine's
// defaults before each input.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>

#include "engine/QTV_Engine.h"
#include "engine/QTV_SearchPaths.h"
#include "fuzz_support.h"

namespace {

// The settings that the file can change.
struct Settings {
  QTV_String importFolder, exportFolder, imagesFolder, projectsFolder;
  QTV_String conversionSourceFolder, conversionContentFolder, conversionPresetPattern, conversionOutputPattern;
  int32_t runCount = 0;
  QTV_ApplicationOptions appOptions;
  uint8_t continuousZoom = 0, loadDefaultProject = 0;
  uint8_t pressureVariesStrength = 0, pressureVariesSize = 0, pressureVariesDensity = 0, pressureVariesHardness = 0;
  float tabletSensitivity = 0, mouseWheelSensitivity = 0, tabletCutoff = 0;

  template <class A, class B>
  static void Copy(A& to, B& from) {
    to.importFolder = from.importFolder;
    to.exportFolder = from.exportFolder;
    to.imagesFolder = from.imagesFolder;
    to.projectsFolder = from.projectsFolder;
    to.conversionSourceFolder = from.conversionSourceFolder;
    to.conversionContentFolder = from.conversionContentFolder;
    to.conversionPresetPattern = from.conversionPresetPattern;
    to.conversionOutputPattern = from.conversionOutputPattern;
    to.runCount = from.runCount;
    to.appOptions = from.appOptions;
    to.continuousZoom = from.continuousZoom;
    to.loadDefaultProject = from.loadDefaultProject;
    to.pressureVariesStrength = from.pressureVariesStrength;
    to.pressureVariesSize = from.pressureVariesSize;
    to.pressureVariesDensity = from.pressureVariesDensity;
    to.pressureVariesHardness = from.pressureVariesHardness;
    to.tabletSensitivity = from.tabletSensitivity;
    to.mouseWheelSensitivity = from.mouseWheelSensitivity;
    to.tabletCutoff = from.tabletCutoff;
  }
};

// The text without the "SearchPath" lines that repeat an earlier one.
std::string WithoutRepeatedSearchPaths(const std::string& text) {
  std::string out;
  std::set<std::string> seen;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (line.rfind("SearchPath\t", 0) != 0 || seen.insert(lower).second) out += line;
    start = end;
  }
  return out;
}

}  // namespace

int FuzzSettingsReader(const uint8_t* data, size_t size) {
  QTV_Engine* engine = fuzz::Engine();
  static const Settings defaults = [engine] {
    Settings s;
    Settings::Copy(s, *engine);
    return s;
  }();
  Settings::Copy(*engine, defaults);
  if (engine->savedSearchPaths) engine->savedSearchPaths->DeleteAll();

  const std::string path = engine->GetSettingsFileName().c_str();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) fuzz::Finding("cannot create %s", path.c_str());
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  std::string written[3];
  for (std::string& text : written) {
    engine->LoadSettings();
    engine->SaveSettings();
    text = fuzz::ReadFile(path);
  }
  if (written[1] != written[2])
    fuzz::Finding("the settings written read back differently:\n--- written\n%s--- after reading it back\n%s",
                  written[1].c_str(), written[2].c_str());
  if (fuzz::Strict() && WithoutRepeatedSearchPaths(written[0]) != written[1])
    fuzz::Finding("the settings read first were written as\n%s--- and read back as\n%s", written[0].c_str(),
                  written[1].c_str());
  fuzz::Reclaim();
  return 0;
}
