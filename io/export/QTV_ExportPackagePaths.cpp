/*
 * Checks the entries of an export and stores them as custom properties, all or none.
 * QTV_StoreExportEntries picks a test by each entry's kind and touches the owner only after the
 * whole list has passed. The sub-path test and QTV_JoinExportPath split text with the same
 * QTV_ExportPathParts, so the parts judged are the parts later joined. Joining itself tests
 * nothing, so the checks must come first.
 */
#include "export/QTV_ExportPackagePaths.h"

#include <cctype>

#include "files/QTV_FileHandling.h"
#include "object/QTV_CustomProperties.h"

namespace {

bool HasControlCharacter(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  return false;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDrivePrefix(const std::string& path) {
  // Leading separators are passed over, so /C:/x is refused just like C:/x.
  size_t first = 0;
  while (first < path.size() && IsSeparator(path[first])) ++first;
  return path.size() >= first + 2 && std::isalpha(static_cast<unsigned char>(path[first])) && path[first + 1] == ':';
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::vector<std::string> QTV_ExportPathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  // The loop runs one step past the end so that the last part is stored too: a//b/./c gives a, b
  // and c.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += path[i];
    }
  }
  return parts;
}

bool QTV_IsExportSubPathAllowed(const std::string& subPath) {
  if (HasControlCharacter(subPath) || HasDrivePrefix(subPath)) return false;
  // Whole parts are compared, so a..b passes while a/../b does not. An empty sub-path has no parts
  // and is allowed.
  for (const std::string& part : QTV_ExportPathParts(subPath))
    if (part == "..") return false;
  return true;
}

// An empty name passes here; QTV_JoinExportPath then adds nothing for it.
bool QTV_IsExportFileNameAllowed(const std::string& name) {
  if (HasControlCharacter(name) || name == "." || name == "..") return false;
  for (const char c : name)
    if (IsSeparator(c)) return false;
  return true;
}

std::string QTV_JoinExportPath(const std::string& folder, const std::string& subPath, const std::string& fileName) {
  std::string joined = folder;
  while (joined.size() > 1 && IsSeparator(joined.back())) joined.pop_back();
  for (const std::string& part : QTV_ExportPathParts(subPath)) joined += "/" + part;
  if (!fileName.empty()) joined += "/" + fileName;
  return joined;
}

bool QTV_StoreExportEntries(QTV_CustomPropertyContainer& owner, const std::vector<QTV_ExportEntry>& entries,
                            std::string& refusal) {
  refusal.clear();
  for (const QTV_ExportEntry& entry : entries) {
    switch (entry.kind) {
      case QTV_ExportEntryKind::ContentFolder:
        if (entry.text.empty() || HasControlCharacter(entry.text) || !QTV_DirectoryExists(entry.text.c_str()))
          refusal = kInvalidContentFolderText;
        break;
      case QTV_ExportEntryKind::SubPath:
        if (!QTV_IsExportSubPathAllowed(entry.text))
          refusal = "The " + entry.label + " " + Quoted(entry.text) +
                    " must stay inside the content folder: it may not hold \"..\" or begin with a drive.";
        break;
      case QTV_ExportEntryKind::FileName:
        if (!QTV_IsExportFileNameAllowed(entry.text))
          refusal = "The " + entry.label + " " + Quoted(entry.text) +
                    " must be a single name: it may not hold '/' or '\\' or be \".\" or \"..\".";
        break;
      case QTV_ExportEntryKind::Text:
        break;
    }
    if (!refusal.empty()) return false;
  }
  // A second pass, so that a refusal of the third entry leaves the first two unstored as well.
  for (const QTV_ExportEntry& entry : entries)
    owner.SetCustomPropertyString(entry.key.c_str(), entry.text.c_str(),
                                  CustomPropertyFlag_Saved | CustomPropertyFlag_ExportDefault);
  return true;
}
