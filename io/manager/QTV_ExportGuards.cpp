// What the exports into content folders check before they write: one
// overwrite question per run, and the sub-folders they write into.
#include "manager/QTV_IOManager.h"

#include <filesystem>
#include <system_error>

#include "base/String_Functions.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_SafeFileNames.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {
constexpr int kOverwriteAllText = 1791;
}  // namespace

bool QTV_IOManager::ConfirmOverwriteOnce(const char* path, bool& ask, const char* noMessage) {
  if (!path || !QTV_OS::FileExists(path) || !ask) return true;
  // One question per run: whatever the answer, the later files are not asked about.
  ask = false;
  if (QTV_OS::Confirm(QTV_UITextTable::GetText(kOverwriteAllText), path)) return true;
  if (noMessage) QTV_OS::PrintWarning("%s", noMessage);
  return false;
}

bool QTV_IOManager::EnsureSubFolder(std::string& result, const char* parent, const char* name) {
  // One separator between the parent and the name, whether the parent was
  // typed with its trailing separator or without.
  std::string folder = parent ? parent : "";
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += QTV_PATH_SEPARATOR;
  std::string spelled = name ? name : "";
  // A folder of that name in another case is the one meant ("runtime" for
  // "Runtime"): it is reused with its own spelling, never doubled.
  if (QTV_IsSafeFileName(name) && !QTV_DirectoryExists((folder + spelled).c_str())) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
      const std::string entryName = entry.path().filename().string();
      std::error_code kindError;
      if (StrCmpNoCase(entryName.c_str(), spelled.c_str()) == 0 && entry.is_directory(kindError)) {
        spelled = entryName;
        break;
      }
    }
  }
  result = folder + spelled + QTV_PATH_SEPARATOR;
  // A name is one folder inside the parent, never a way out of it.
  if (QTV_IsSafeFileName(name) && (QTV_DirectoryExists(result.c_str()) || QTV_CreateFolder(result.c_str(), false)))
    return true;
  QTV_OS::PrintWarning("Error creating the folder\n\n%s", result.c_str());
  return false;
}
