// The settings file: one "key<TAB>value" line per setting, keys compared
// without regard to case. Reading keeps every default that a line does not
// replace; unknown keys, bad numbers and folders that do not exist are ignored.

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/QTV_ProgramVariant.h"
#include "engine/QTV_Engine.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "files/QTV_SafeFileWriter.h"
#include "platform/QTV_OS.h"
#include "engine/QTV_SearchPaths.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "object/QTV_TextBlock.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "base/String_Functions.h"

namespace {

constexpr int kLineBufferSize = 255;  // lines of at most 254 characters
constexpr int kTextVideoDriverWarning = 413;
constexpr int32_t kColorThemeCount = 5;

enum class Kind {
  Folder,       // a folder that must exist; kept with a trailing separator
  Text,         // taken as is
  SearchPath,   // one line per saved search path
  RunCount,     // integer, clamped so that the next start can still count
  Int,
  Bool,         // any non-zero integer is true
  Float,
  ColorTheme,   // 0..4, sets the chosen and the applied theme
};

enum Part { General, Interface, Conversion };

// Read: the reader takes the key. Write: the writer emits it.
enum Use : uint8_t { Read = 1, Write = 2, ReadWrite = 3 };

struct Setting {
  const char* key;  // for the application's options, the expression that names the value
  Kind kind;
  Part part;
  Use use;
  void* (*at)(QTV_Engine& engine);
};

#define QTV_AT(member) [](QTV_Engine& e) -> void* { return &e.member; }
#define QTV_RENDER_AT(member) [](QTV_Engine& e) -> void* { return &e.GetQuickRenderSettings().member; }

// The keys in the order in which the writer emits them.
const Setting kSettings[] = {
    {"ImportPath", Kind::Folder, General, ReadWrite, QTV_AT(importFolder)},
    {"ExportPath", Kind::Folder, General, ReadWrite, QTV_AT(exportFolder)},
    {"ImagesPath", Kind::Folder, General, ReadWrite, QTV_AT(imagesFolder)},
    {"ProjectsPath", Kind::Folder, General, ReadWrite, QTV_AT(projectsFolder)},
    {"SearchPath", Kind::SearchPath, General, ReadWrite, QTV_AT(savedSearchPaths)},
    {"RecursiveSearchPath", Kind::SearchPath, General, Read, QTV_AT(savedSearchPaths)},
    {"RunCount", Kind::RunCount, General, ReadWrite, QTV_AT(runCount)},
    {"app()->doPromptforHotkeyAssignment", Kind::Bool, Interface, ReadWrite,
     QTV_AT(appOptions.doPromptforHotkeyAssignment)},
    {"app()->showHoverHints", Kind::Bool, Interface, ReadWrite, QTV_AT(appOptions.showHoverHints)},
    {"app()->colorTheme", Kind::ColorTheme, Interface, ReadWrite, QTV_AT(appOptions)},
    {"app()->canToggleLeftPanel", Kind::Bool, Interface, ReadWrite, QTV_AT(appOptions.canToggleLeftPanel)},
    {"app()->canToggleRightPanel", Kind::Bool, Interface, ReadWrite, QTV_AT(appOptions.canToggleRightPanel)},
    {"app()->canToggleTopPanel", Kind::Bool, Interface, ReadWrite, QTV_AT(appOptions.canToggleTopPanel)},
    {"app()->canToggleBottomPanel", Kind::Bool, Interface, ReadWrite, QTV_AT(appOptions.canToggleBottomPanel)},
    {"ContinuousZoom", Kind::Bool, Interface, ReadWrite, QTV_AT(continuousZoom)},
    {"TabletPressureVariesStrength", Kind::Bool, Interface, ReadWrite, QTV_AT(pressureVariesStrength)},
    {"TabletPressureVariesPseudoSize", Kind::Bool, Interface, ReadWrite, QTV_AT(pressureVariesSize)},
    {"TabletPressureVariesDensity", Kind::Bool, Interface, ReadWrite, QTV_AT(pressureVariesDensity)},
    {"TabletPressureVariesHardness", Kind::Bool, Interface, ReadWrite, QTV_AT(pressureVariesHardness)},
    {"TabletSensitivity", Kind::Float, Interface, ReadWrite, QTV_AT(tabletSensitivity)},
    {"MouseWheelSensitivity", Kind::Float, Interface, ReadWrite, QTV_AT(mouseWheelSensitivity)},
    {"TabletCutoff", Kind::Float, Interface, ReadWrite, QTV_AT(tabletCutoff)},
    {"Hints", Kind::Bool, Interface, Write, QTV_AT(hints)},
    {"UndoLimit", Kind::Int, Interface, ReadWrite, QTV_AT(undoLimit)},
    {"LoadDefaultProject", Kind::Bool, Interface, ReadWrite, QTV_AT(loadDefaultProject)},
    {"RenderManager()->GlobalDisplacementStrength", Kind::Float, Interface, ReadWrite,
     QTV_RENDER_AT(GlobalDisplacementStrength)},
    {"RenderManager()->GlobalBumpStrength", Kind::Float, Interface, ReadWrite, QTV_RENDER_AT(GlobalBumpStrength)},
    {"RenderManager()->RenderQuality", Kind::Float, Interface, ReadWrite, QTV_RENDER_AT(RenderQuality)},
    {"RenderManager()->RenderMixColors", Kind::Bool, Interface, ReadWrite, QTV_RENDER_AT(RenderMixColors)},
    {"RenderManager()->RenderColorMaps", Kind::Bool, Interface, ReadWrite, QTV_RENDER_AT(RenderColorMaps)},
    {"RenderManager()->RenderBumpMaps", Kind::Bool, Interface, ReadWrite, QTV_RENDER_AT(RenderBumpMaps)},
    {"RenderManager()->RenderSpecularMaps", Kind::Bool, Interface, ReadWrite, QTV_RENDER_AT(RenderSpecularMaps)},
    {"RenderManager()->RenderTransparencyMaps", Kind::Bool, Interface, ReadWrite,
     QTV_RENDER_AT(RenderTransparencyMaps)},
    {"RenderManager()->RenderDisplacementMaps", Kind::Bool, Interface, ReadWrite,
     QTV_RENDER_AT(RenderDisplacementMaps)},
    {"RenderManager()->RenderAmbientMaps", Kind::Bool, Interface, ReadWrite, QTV_RENDER_AT(RenderAmbientMaps)},
    {"RenderManager()->RenderDoubleSided", Kind::Bool, Interface, ReadWrite, QTV_RENDER_AT(RenderDoubleSided)},
    {"vkSourcePath", Kind::Folder, Conversion, ReadWrite, QTV_AT(conversionSourceFolder)},
    {"vkContentFolder", Kind::Folder, Conversion, ReadWrite, QTV_AT(conversionContentFolder)},
    {"vkPresetFiles", Kind::Text, Conversion, ReadWrite, QTV_AT(conversionPresetPattern)},
    {"vkOutputTextures", Kind::Text, Conversion, ReadWrite, QTV_AT(conversionOutputPattern)},
};

#undef QTV_AT
#undef QTV_RENDER_AT

bool IsApplicationOption(const Setting& s) { return std::strchr(s.key, '>') != nullptr; }

// A decimal integer as atol reads it (leading blanks, sign, digits; anything
// else ends it; no digits give 0), clamped to the 32-bit range instead of wrapping.
int64_t ParseInteger(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return value;
}

// The byte options are stored as 0 or 1 in uint8_t members, the application's as bool.
bool IsByteMember(const Setting& s) { return !IsApplicationOption(s); }

void ReadSetting(QTV_Engine& engine, const Setting& s, const QTV_TextBlockLine& line) {
  void* target = s.at(engine);
  const char* value = line.value.c_str();
  switch (s.kind) {
    case Kind::Folder:
      if (QTV_DirectoryExists(value)) *static_cast<QTV_String*>(target) = line.value;
      break;
    case Kind::Text:
      *static_cast<QTV_String*>(target) = line.value;
      break;
    case Kind::SearchPath:
      if (QTV_SearchPaths* list = *static_cast<QTV_SearchPaths**>(target)) list->AddSearchPath(value);
      break;
    case Kind::RunCount: {
      // The start is counted after reading: keep one step of room.
      const int64_t count = ParseInteger(value);
      *static_cast<int32_t*>(target) = static_cast<int32_t>(count < INT32_MAX ? count : INT32_MAX - 1);
      break;
    }
    case Kind::Int:
      *static_cast<int32_t*>(target) = static_cast<int32_t>(ParseInteger(value));
      break;
    case Kind::Bool: {
      const bool on = ParseInteger(value) != 0;
      if (IsByteMember(s))
        *static_cast<uint8_t*>(target) = on ? 1 : 0;
      else
        *static_cast<bool*>(target) = on;
      break;
    }
    case Kind::Float: {
      float number = 0;
      line.GetFloat(number);
      if (std::isfinite(number)) *static_cast<float*>(target) = number;  // "nan" and "inf" are not settings
      break;
    }
    case Kind::ColorTheme: {
      // The conversion program has one theme, whatever the file says.
      if (QTV_IsVarnockProgram()) {
        auto* options = static_cast<QTV_ApplicationOptions*>(target);
        options->colorTheme = options->appliedColorTheme = 0;
        break;
      }
      const int64_t theme = ParseInteger(value);
      if (theme >= 0 && theme < kColorThemeCount) {
        auto* options = static_cast<QTV_ApplicationOptions*>(target);
        options->colorTheme = options->appliedColorTheme = static_cast<int32_t>(theme);
      }
      break;
    }
  }
}

// Whether the reader gives back exactly this key and value from the line the
// writer makes of them: the line fits the reader's buffer, holds no line end,
// and the value does not lose blanks at either end to the reader's trimming.
bool ReadsBack(const char* key, const char* value) {
  const size_t keyLength = std::strlen(key), valueLength = std::strlen(value);
  if (keyLength + 1 + valueLength > kLineBufferSize - 1) return false;
  if (std::strpbrk(value, "\r\n")) return false;
  const std::string line = std::string(key) + '\t' + value;
  char readKey[kLineBufferSize], readValue[kLineBufferSize];
  SplitFirstWord(line.c_str(), readKey, readValue);
  return std::strcmp(readKey, key) == 0 && std::strcmp(readValue, value) == 0;
}

void WriteSetting(QTV_Engine& engine, const Setting& s, FILE* file) {
  void* source = s.at(engine);
  const bool application = IsApplicationOption(s);
  const char* key = application ? QTV_MemberNameFromExpression(s.key) : s.key;
  if (application) QTV_WriteTextBlockIndent(file);
  // A text that would not read back whole is left out: the next start keeps the
  // default rather than a cut value. The setters refuse such texts with a message.
  switch (s.kind) {
    case Kind::Folder:
    case Kind::Text: {
      const QTV_String& text = *static_cast<QTV_String*>(source);
      if (ReadsBack(key, text.c_str())) QTV_fprintf(file, "%s\t%s\n", key, text);
      break;
    }
    case Kind::SearchPath:
      if (QTV_SearchPaths* list = *static_cast<QTV_SearchPaths**>(source)) {
        auto queue = list->GetParsingQueue<QTV_SearchPath>();
        for (; !queue.empty(); queue.pop_front())
          if (ReadsBack(key, queue->folder.c_str())) QTV_fprintf(file, "%s\t%s\n", key, queue->folder);
      }
      break;
    case Kind::RunCount:
    case Kind::Int:
      QTV_fprintf(file, "%s\t%d\n", key, *static_cast<int32_t*>(source));
      break;
    case Kind::Bool: {
      const bool on = application ? *static_cast<bool*>(source) : *static_cast<uint8_t*>(source) != 0;
      QTV_fprintf(file, "%s\t%d\n", key, on ? 1 : 0);
      break;
    }
    case Kind::Float:
      QTV_fprintf(file, "%s\t%.6f\n", key, static_cast<double>(*static_cast<float*>(source)));
      break;
    case Kind::ColorTheme:
      QTV_fprintf(file, "%s\t%d\n", key, static_cast<QTV_ApplicationOptions*>(source)->colorTheme);
      break;
  }
}

void WritePart(QTV_Engine& engine, Part part, FILE* file) {
  if (!file) return;
  for (const Setting& s : kSettings)
    if (s.part == part && (s.use & Write)) WriteSetting(engine, s, file);
}

void AddSeparatorIfMissing(QTV_String& folder) { AddTrailingBackslash(folder.GetData()); }

// Refuses, with an error box, a text that the settings file could not give back whole.
bool AcceptForSettingsFile(const char* key, const char* value) {
  if (ReadsBack(key, value)) return true;
  const size_t room = kLineBufferSize - 1 - std::strlen(key) - 1;
  if (std::strlen(value) > room || std::strpbrk(value, "\r\n"))
    QTV_OS::ShowError(
        "This text cannot be kept in the settings file: %s takes one line of at most %d characters.\n\n%s", key,
        static_cast<int>(room), value);
  else
    QTV_OS::ShowError("This text cannot be kept in the settings file: %s may not begin or end with a blank.\n\n%s",
                      key, value);
  return false;
}

}  // namespace

QTV_String QTV_Engine::GetSettingsFileName() const {
  return QTV_String::Format("%s%s_v%d.ini", settingsFolder, programName, kSettingsVersion);
}

QTV_String QTV_Engine::GetEarlierSettingsFileName() const {
  return QTV_String::Format("%s..%cQuellor%cQuellor_v1.ini", settingsFolder, QTV_PATH_SEPARATOR, QTV_PATH_SEPARATOR);
}

QTV_QuickRenderSettings& QTV_Engine::GetQuickRenderSettings() {
  if (!managers) return startupQuickRenderSettings;
  return QTV_Managers::Get<QTV_RenderManagerInterface>(managers, QTV_Managers::eRender);
}

void QTV_Engine::LoadSettings() {
  QTV_TRACE("QTV_Engine::LoadSettings", 1);
  if (settingsFolder.Length() == 0) return;  // not set up: no file of ours to read
  const QTV_String fileName = GetSettingsFileName();

  FILE* file = QTV_fopen(fileName.c_str(), "r");
  if (!file) {
    // Only a missing file is replaced by the earlier product's; one that exists
    // but cannot be read stays as it is.
    if (QTV_PathExists(fileName.c_str())) return;
    const QTV_String earlier = GetEarlierSettingsFileName();
    if (QTV_OS::FileExists(earlier.c_str())) QTV_OS::CopyFile(fileName.c_str(), earlier.c_str());
    file = QTV_fopen(fileName.c_str(), "r");
    if (!file) return;
  }

  if (savedSearchPaths) savedSearchPaths->DeleteAll();

  char buffer[kLineBufferSize];
  char key[kLineBufferSize];
  char value[kLineBufferSize];
  // A read error (a folder opened as a file, say) ends the loop as the end of file does.
  while (!feof(file) && !ferror(file)) {
    QTV_ReadLine(buffer, kLineBufferSize, file);
    if (!buffer[0]) continue;
    SplitFirstWord(buffer, key, value);
    QTV_TextBlockLine line(key, value);
    for (const Setting& s : kSettings) {
      if (!(s.use & Read)) continue;
      const char* name = IsApplicationOption(s) ? QTV_MemberNameFromExpression(s.key) : s.key;
      if (line.IsKey(name)) {
        ReadSetting(*this, s, line);
        break;
      }
    }
  }

  AddSeparatorIfMissing(importFolder);
  AddSeparatorIfMissing(exportFolder);
  AddSeparatorIfMissing(imagesFolder);
  AddSeparatorIfMissing(projectsFolder);
  AddSeparatorIfMissing(conversionSourceFolder);
  AddSeparatorIfMissing(conversionContentFolder);

  fflush(file);
  QTV_fclose(file);

  if (runCount == 0) QTV_OS::ShowMessage(QTV_UITextTable::GetText(kTextVideoDriverWarning));
}

void QTV_Engine::SaveSettings() {
  QTV_TRACE("QTV_Engine::SaveSettings", 1);
  if (settingsFolder.Length() == 0) return;  // not set up: never write beside the current folder
  // Written whole beside the old file and renamed over it: a save that fails
  // part way (a full disk, a file-size limit) keeps the earlier settings
  // rather than leaving a cut file for the next start to read.
  // A file that cannot even be started is not written and not reported, as
  // when the settings file itself could not be opened.
  const QTV_String fileName = GetSettingsFileName();
  QTV_SafeFileWriter writer(fileName.c_str());
  FILE* file = writer.File();
  if (!file) return;
  SaveGeneralSettings(file);
  // The conversion program has none of the main program's interface settings to keep.
  if (!QTV_IsVarnockProgram()) SaveInterfaceSettings(file);
  SaveConversionSettings(file);
  // One box for one cause: the saves that follow it (the exit saves twice)
  // fail the same way and say nothing more; a save that succeeds ends it.
  static std::string reportedFailure;
  if (writer.Commit()) {
    reportedFailure.clear();
    return;
  }
  const std::string failure = std::string(fileName.c_str()) + "\n" + writer.Error();
  if (failure == reportedFailure) return;
  reportedFailure = failure;
  QTV_OS::ShowError("The settings could not be saved to %s (%s).\n\nThe file keeps the settings it had before.",
                    fileName.c_str(), writer.Error().c_str());
}

void QTV_Engine::SaveGeneralSettings(FILE* file) { WritePart(*this, General, file); }
void QTV_Engine::SaveInterfaceSettings(FILE* file) { WritePart(*this, Interface, file); }
void QTV_Engine::SaveConversionSettings(FILE* file) { WritePart(*this, Conversion, file); }

bool QTV_Engine::SetTextSetting(const char* key, const char* value) {
  if (!key || !value) return false;
  for (const Setting& s : kSettings) {
    if ((s.kind != Kind::Folder && s.kind != Kind::Text) || !(s.use & Write) || StrCmpNoCase(s.key, key) != 0)
      continue;
    // A text far beyond any line is refused before it is copied into a text of fixed room.
    if (std::strlen(value) >= kLineBufferSize) return AcceptForSettingsFile(s.key, value);
    QTV_String text(value);
    if (s.kind == Kind::Folder) AddSeparatorIfMissing(text);
    if (!AcceptForSettingsFile(s.key, text.c_str())) return false;
    *static_cast<QTV_String*>(s.at(*this)) = text;
    return true;
  }
  return false;
}

bool QTV_Engine::AddSavedSearchPath(const char* folder) {
  if (!savedSearchPaths || !folder || !*folder) return false;
  if (std::strlen(folder) >= kLineBufferSize) return AcceptForSettingsFile("SearchPath", folder);
  QTV_String text(folder);
  AddSeparatorIfMissing(text);
  if (!AcceptForSettingsFile("SearchPath", text.c_str())) return false;
  savedSearchPaths->AddSearchPath(folder);
  return true;
}
