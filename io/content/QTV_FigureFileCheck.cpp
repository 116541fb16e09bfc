// The companion-script test of figure-host files.
#include "content/QTV_FigureFileCheck.h"

#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "files/QTV_LineReader.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

// Reads the file from its start, line by line, until a first word matches a known figure word
// without case; if none does, it warns, with a different text when a runPythonScript line was
// seen.
bool TestFigurioFileForDSONScript(const char* path, FILE* file, bool acceptGeometryKeys) {
  QTV_TRACE("TestFigurioFileForDSONScript", 1);
  if (!file) return false;
  const off_t start = ftello(file);
  fseeko(file, 0, SEEK_SET);
  clearerr(file);
  static const char* const kFigureWords[] = {"figureResFile", "figure", "mtlCollection", "actor"};
  static const char* const kGeometryWords[] = {"objFileGeom", "geomCustom"};
  char line[QTV_String::kCapacity];
  char word[QTV_String::kCapacity];
  char rest[QTV_String::kCapacity];
  bool found = false;
  bool script = false;
  while (!found && !feof(file)) {
    QTV_ReadLine(line, 999, file);
    SplitFirstWord(line, word, rest);
    if (!*word) continue;
    // This only selects the warning: a figure word on a later line still makes the test succeed.
    if (StrCmpNoCase(word, "runPythonScript") == 0) script = true;
    for (const char* key : kFigureWords) found = found || StrCmpNoCase(word, key) == 0;
    if (acceptGeometryKeys)
      for (const char* key : kGeometryWords) found = found || StrCmpNoCase(word, key) == 0;
  }
  // Reading may have reached the end, so the stream's flags are cleared and the caller's position
  // restored, or the start if ftello failed with -1.
  clearerr(file);
  fseeko(file, start < 0 ? 0 : start, SEEK_SET);
  if (found) return true;
  if (script)
    QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(1924));
  else
    QTV_OS::PrintWarning(QTV_UITextTable::GetText(1925), path ? path : "");
  return false;
}
