// Fuzz target of the content-package entries of the export window: a content
// folder, a sub-path and a file name, as a shared project's export keys may
// carry them. Entries the check accepts are stored and join into a path that
// lies inside the content folder; entries it refuses change no key.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/QTV_ExportPackagePaths.h"
#include "fuzz_support.h"
#include "object/QTV_BaseClass.h"

namespace {

constexpr char kFolderKey[] = "export/Fuzz/contentPath";
constexpr char kSubPathKey[] = "export/Fuzz/subPath";
constexpr char kFileNameKey[] = "export/Fuzz/fileName";

// The input's fields, separated by '\n': folder choice, sub-path, file name.
std::vector<std::string> Fields(const uint8_t* data, size_t size) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && fields.size() < 3)
      fields.emplace_back();
    else
      fields.back() += static_cast<char>(data[i]);
  }
  fields.resize(3);
  return fields;
}

// Whether `path` is `folder` followed by '/' and parts none of which is empty, "." or "..".
bool LiesInside(const std::string& path, const std::string& folder) {
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (path.compare(0, base.size(), base) != 0 || path.size() <= base.size() + 1 || path[base.size()] != '/')
    return false;
  std::string part;
  for (size_t i = base.size() + 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (part.empty() || part == "." || part == "..") return false;
      part.clear();
    } else {
      part += path[i];
    }
  }
  return true;
}

}  // namespace

int FuzzExportPathReader(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields = Fields(data, size);
  // The target's own folder (which exists) unless the first field names another.
  const std::string folder = fields[0].empty() ? fuzz::Folder() : fields[0];
  const std::string& subPath = fields[1];
  const std::string& fileName = fields[2];

  std::unique_ptr<QTV_BaseClass> owner(new QTV_BaseClass());
  owner->SetCustomPropertyString(kFolderKey, "before", 0);
  owner->SetCustomPropertyString(kSubPathKey, "before", 0);
  owner->SetCustomPropertyString(kFileNameKey, "before", 0);
  const std::vector<QTV_ExportEntry> entries = {
      {kFolderKey, "Content Path", folder, QTV_ExportEntryKind::ContentFolder},
      {kSubPathKey, "Preset Subpath", subPath, QTV_ExportEntryKind::SubPath},
      {kFileNameKey, "Filename", fileName, QTV_ExportEntryKind::FileName},
  };
  std::string refusal;
  const bool stored = QTV_StoreExportEntries(*owner, entries, refusal);
  if (!stored) {
    if (refusal.empty()) fuzz::Finding("a refusal without a message");
    for (const char* key : {kFolderKey, kSubPathKey, kFileNameKey})
      if (owner->GetCustomPropertyString(key) != "before") fuzz::Finding("a refusal changed %s", key);
    return 0;
  }
  if (owner->GetCustomPropertyString(kSubPathKey) != subPath) fuzz::Finding("the sub-path was not stored as typed");
  const std::string joined = QTV_JoinExportPath(folder, subPath, fileName.empty() ? "file" : fileName);
  if (!LiesInside(joined, folder))
    fuzz::Finding("the joined path \"%s\" leaves the content folder \"%s\"", joined.c_str(), folder.c_str());
  return 0;
}
