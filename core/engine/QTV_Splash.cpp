// The splash screen's replaceable picture and its small information file,
// both in the settings folder. Neither is required.
#include <cstring>

#include "engine/QTV_Engine.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "object/QTV_TextBlock.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {
constexpr int kInfoLineBufferSize = 999;  // lines of at most 998 characters
}

void QTV_Engine::LoadSplashScreen() {
  QTV_TRACE("QTV_Engine::LoadSplashScreen", 1);
  // The picture always carries the product name; the information file follows the program name.
  splashImagePath = QTV_String::Format("%s%s-SplashScreen-v%d.png", settingsFolder, "Ternvale", kSettingsVersion).c_str();
  splashInfoFilePath =
      QTV_String::Format("%s%s-SplashScreen-Info-v%d.ini", settingsFolder, programName, kSettingsVersion).c_str();
}

void QTV_Engine::LoadSplashScreenInfoFromFile() {
  QTV_TRACE("QTV_Engine::LoadSplashScreenInfoFromFile", 1);
  if (splashInfoFilePath.empty()) return;
  FILE* file = QTV_fopen(splashInfoFilePath.c_str(), "r");
  if (!file) return;
  char buffer[kInfoLineBufferSize];
  char key[kInfoLineBufferSize];
  char value[kInfoLineBufferSize];
  while (!feof(file) && !ferror(file)) {
    QTV_TRACE("QTV_Engine::LoadSplashScreenInfoFromFile", 1);
    QTV_ReadLine(buffer, kInfoLineBufferSize, file);
    if (!buffer[0]) continue;
    SplitFirstWord(buffer, key, value);
    QTV_TextBlockLine line(key, value);
    if (line.IsKey("fileName"))
      line.GetString(splashFileName);
    else if (line.IsKey("moreInfoURL"))
      line.GetString(splashMoreInfoAddress);
  }
  QTV_fclose(file);
}
