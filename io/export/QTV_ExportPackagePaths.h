// The entries of a content-package export (the content folder, the preset and
// texture sub-paths, the file name) checked and stored as the input/output
// manager's export keys. They come from the export window and from project
// files, which anyone may have written: the checks make sure that every path
// the export joins from them lies inside the content folder.
#pragma once

#include <string>
#include <vector>

class QTV_CustomPropertyContainer;

enum class QTV_ExportEntryKind {
  ContentFolder,  // an existing folder
  SubPath,        // parts below the content folder: no ".." part, no drive prefix
  FileName,       // one name: no separator, not "." or ".."
  Text,           // stored as typed
};

struct QTV_ExportEntry {
  std::string key;    // the manager's custom property
  std::string label;  // the row's label, for the refusal
  std::string text;
  QTV_ExportEntryKind kind = QTV_ExportEntryKind::Text;
};

// The refusal of a content folder that names no existing folder (the text
// the export window shows, as it always has).
inline constexpr char kInvalidContentFolderText[] = "Please sepecify a valid content directory";

// The parts of a path (separated by '/' or '\\'), empty and "." parts left out.
std::vector<std::string> QTV_ExportPathParts(const std::string& path);

// A sub-path is allowed when none of its parts (separated by '/' or '\\') is
// "..", it does not begin with a drive prefix ("C:") and it holds no control
// character. A leading separator is allowed: the part joins under the folder.
bool QTV_IsExportSubPathAllowed(const std::string& subPath);
// A file name is allowed when it holds no '/', '\\' or control character and
// is not "." or "..".
bool QTV_IsExportFileNameAllowed(const std::string& name);

// "<folder>/<parts of the sub-path>/<file name>" with empty and "." parts
// left out (the file name left out when empty). Only for allowed entries.
std::string QTV_JoinExportPath(const std::string& folder, const std::string& subPath, const std::string& fileName);

// Checks every entry in order; at the first one refused, `refusal` names it
// and nothing is stored. Otherwise every entry's text is stored under its key
// (saved with the project, dropped by the next export-default reset) and the
// answer is true.
bool QTV_StoreExportEntries(QTV_CustomPropertyContainer& owner, const std::vector<QTV_ExportEntry>& entries,
                            std::string& refusal);
