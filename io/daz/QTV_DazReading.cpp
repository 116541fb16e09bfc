// The importers' reading of a file into its tree, count checks, reference
// resolution and the default group and material of a fresh mesh.
#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_ContentPaths.h"
#include "content/QTV_ContentResolver.h"
#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazJson.h"
#include "daz/QTV_DazText.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"

// ---------------------------------------------------------------------------
// Importers

DAZFileImporter::DAZFileImporter() : GenericTreeImporter(0) { SetName("DAZ Importer"); }

DAZFileImporter::~DAZFileImporter() = default;

// The returned root belongs to tree_ and lives until the next ImportTree call or the end of the
// importer. The text is kept beside it because nodes hold offsets into it, which IsStringNode and
// the array readers follow.
QTV_CR2TreeNode* DAZFileImporter::ImportTree(const char* path) {
  QTV_TRACE("DAZFileImporter::ImportTree", 1);
  // The former tree goes before anything can fail, so node pointers kept from an earlier import
  // are invalid even when this call returns null.
  tree_.reset();
  text_.clear();
  text_.shrink_to_fit();
  path_ = path ? path : "";
  if (path_.empty()) {
    ReportError("FileName is blank");
    return nullptr;
  }
  // Opened as the tree importer opens files: a compressed one is read from
  // its inflated copy, which goes again with CloseFile.
  if (!OpenFile(path_.c_str())) return nullptr;
  FILE* file = GetFile();
  bool read = file != nullptr;
  if (read) {
    struct stat st;
    // The size only saves reallocations. The loop below reads until fread gives nothing, so a
    // wrong or missing size does no harm.
    if (fstat(fileno(file), &st) == 0 && st.st_size > 0) text_.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text_.append(buffer, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before CloseFile.
    read = !std::ferror(file);
  }
  CloseFile();
  if (!read) {
    ReportError("Error reading the file %s", path_.c_str());
    return nullptr;
  }
  tree_ = std::make_unique<QTV_CR2TreeNode>("TOP_NODE", "", 0);
  QTV_DazJsonOptions options;
  options.leaveOutArrays = LeavesOutArrays();
  options.maxDepth = QTV_CR2TreeLimits::maxDepth;
  options.maxNodes = QTV_CR2TreeLimits::maxNodes;
  QTV_DazJsonError error;
  if (QTV_ReadDazJson(text_, tree_.get(), options, error)) return tree_.get();
  switch (error.kind) {
    case QTV_DazJsonError::kTooDeep:
      ReportError("The file %s nests its blocks deeper than %d levels and cannot be read", path_.c_str(),
                  QTV_CR2TreeLimits::maxDepth);
      break;
    case QTV_DazJsonError::kTooManyNodes:
      ReportError("The file %s holds more than %lld values and cannot be read", path_.c_str(),
                  static_cast<long long>(QTV_CR2TreeLimits::maxNodes));
      break;
    default:
      ReportError("The file %s is not a JSON document: %s (line %lld, column %lld)", path_.c_str(), error.what,
                  static_cast<long long>(error.line), static_cast<long long>(error.column));
      break;
  }
  // A partly filled tree is dropped with its text, so after a failure no caller can walk half a
  // document. path_ stays.
  tree_.reset();
  text_.clear();
  text_.shrink_to_fit();
  return nullptr;
}

// Tells a quoted value from a bare one by looking at the source character at the node's offset:
// "12" in quotes is a string, a plain 12 is not. Null nodes, blocks and offsets outside the text
// answer false.
bool DAZFileImporter::IsStringNode(const QTV_CR2TreeNode* node) const {
  if (!node || node->HasBlock()) return false;
  const int64_t at = node->GetOffset();
  return at >= 0 && static_cast<size_t>(at) < text_.size() && text_[static_cast<size_t>(at)] == '"';
}

// Bounds an announced count by what the rest of the text could hold, before a caller relies on it.
// With 1000 characters left from valuesOffset and a shortest element of 10, 100 passes and 101 is
// refused. A missing count gives true with count 0, so callers must decide themselves what zero
// means.
bool DAZFileImporter::ReadCheckedCount(const QTV_CR2TreeNode* object, const char* key, int64_t valuesOffset,
                                       int shortestElement, int32_t& count) {
  count = 0;
  const QTV_CR2TreeNode* node = QTV_CR2TreeNode::FindChild(object, "count", nullptr, 0);
  if (!node) return true;
  const char* text = node->GetValue();
  const char* begin = text;
  while (*begin == ' ' || *begin == '+') ++begin;
  long long value = 0;
  const auto result = std::from_chars(begin, begin + std::strlen(begin), value);
  if (result.ec == std::errc::invalid_argument) return true;  // not a number: none
  const int64_t remaining = static_cast<int64_t>(text_.size()) - valuesOffset;
  // An overflowing number leaves value at 0, which would pass the range tests, hence the separate
  // test of the error code. A shortestElement of zero or less counts as 1 to avoid dividing by
  // zero.
  if (result.ec == std::errc::result_out_of_range || value < 0 || value > INT32_MAX ||
      value > remaining / (shortestElement > 0 ? shortestElement : 1))
    return ReportError(kDazText.refusedCount, text, key, GetFileName().c_str());
  count = static_cast<int32_t>(value);
  return true;
}

DsfFileImporter::DsfFileImporter() { SetName("DUF Importer"); }

DufFileImporter::DufFileImporter() {
  SetName("DUF Importer");
  InitChannelNames();
}

// ---------------------------------------------------------------------------
// Defaults of a fresh mesh

void DAZFileImporter::EnsureDefaultGroupAndMaterial(QTV_Mesh* mesh) {
  if (!mesh) return;
  const int32_t n = mesh->GetPolygonCount();
  // Groups and materials are tested separately, so a mesh that has only one of them gets just the
  // other. Index 0 is right for every polygon because the new entry is the first in an empty list.
  if (mesh->GetGroupContainer().GetGroupCount() == 0) {
    auto* group = new QTV_Group2();
    group->SetName("%s", "group");
    mesh->GetGroupContainer().GetGroupList().AddMember(group);
    for (int32_t i = 0; i < n; ++i) mesh->SetPolygonGroup(i, 0);
  }
  if (mesh->GetMaterialContainer().GetMaterialListCount() == 0) {
    auto* material = new QTV_Material();
    material->SetName("%s", "material");
    mesh->GetMaterialContainer().AppendMaterial(material);
    for (int32_t i = 0; i < n; ++i) mesh->SetPolygonMaterial(i, 0);
  }
}

// ---------------------------------------------------------------------------
// References

namespace {

constexpr size_t kLongestReference = QTV_String::kCapacity;  // 1000 characters or more: never found

bool IsFolderPath(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path that is not an existing folder is taken as a file and cut after its last slash:
// "/lib/data/a.dsf" gives "/lib/data/". Without a slash nothing is left, and
// QTV_FindFileInParentFolders then gives up.
std::string StartFolder(const char* start) {
  std::string folder = start ? start : "";
  if (folder.empty() || IsFolderPath(folder)) return folder;
  const size_t cut = folder.find_last_of('/');
  return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

}  // namespace

// The name is replaced only on success. Leading slashes are dropped for the search, so
// "/data/a.dsf" is looked for as "data/a.dsf", and a name of slashes alone is refused.
bool QTV_FindFileInParentFolders(std::string& name, const char* start) {
  if (name.empty() || name.size() >= kLongestReference) return false;
  const std::string folder = StartFolder(start);
  if (folder.empty()) return false;
  // Relative to each folder from the start up to the library root.
  const size_t first = name.find_first_not_of('/');
  if (first == std::string::npos) return false;
  std::string found;
  if (!QTV_FindContentFile(name.substr(first), folder, {}, found) || found.size() >= kLongestReference) return false;
  name = found;
  return true;
}

// Unlike QTV_FindFileInParentFolders, this changes path even when it returns false: by then the
// slashes are turned and the escapes decoded. Callers that want the written form for a message
// must copy it first.
bool ResolveDazFilePath(std::string& path, const char* start) {
  if (path.size() >= kLongestReference) return false;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back(0);
  DecodePercentEscapes(buffer.data());
  path = buffer.data();
  // Through the content resolver only: from the start up to its library root
  // and in the content roots; an absolute path outside them is never taken.
  std::string found;
  if (!QTV_ResolveContentReference(path, start ? start : "", found, kQTV_RootRelative | kQTV_QuietReference) ||
      found.size() >= kLongestReference)
    return false;
  path = found;
  return true;
}

// Reads the number after the last dash: "body-2" gives 2 and, with cut, leaves "body". "arm-left"
// and "body-0" both give 0 and are never cut, so 0 means no instance number.
int32_t QTV_DazInstanceNumber(std::string& id, bool cut) {
  const size_t dash = id.find_last_of('-');
  if (dash == std::string::npos) return 0;
  const std::string suffix = id.substr(dash + 1);
  const int32_t number = static_cast<int32_t>(atol(suffix.c_str()));
  if (number == 0) return 0;
  if (cut) id.erase(dash);
  return number;
}
