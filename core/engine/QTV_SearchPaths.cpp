/*
 * Keeps an ordered list of folders and finds files through it, or by climbing from a folder
 * towards the root. Both searches write the path they find over the caller's name buffer, which
 * must therefore hold 1000 characters. The list owns its entries, and a folder the user points to
 * during a search is added, so that later searches cover it too.
 */
#include "engine/QTV_SearchPaths.h"

#include <cstring>
#include <string>

#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {

constexpr size_t kPathBufferSize = 1000;

bool CopyIntoPathBuffer(char* out, const std::string& text) {
  // The terminator needs a place as well, so 999 characters is the longest text accepted; a longer
  // one leaves the buffer untouched.
  if (text.size() >= kPathBufferSize) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

QTV_SearchPath::QTV_SearchPath(const char* folderText) : folder(folderText ? folderText : "") {
  AddTrailingBackslash(folder.GetData());
  SetName("QTV_SearchPath");
}

QTV_SearchPaths::~QTV_SearchPaths() { DeleteAll(); }

bool QTV_SearchPaths::Contains(const char* folderText) const {
  auto queue = GetParsingQueue<QTV_SearchPath>();
  for (; !queue.empty(); queue.pop_front()) {
    if (StrCmpNoCase(queue->folder.c_str(), folderText) == 0) return true;
  }
  return false;
}

void QTV_SearchPaths::AddSearchPath(const char* folderText, bool /*recursive*/) {
  if (!folderText || !*folderText || Contains(folderText)) return;
  if (QTV_SearchPath* entry = new QTV_SearchPath(folderText)) push_back(entry);
}

void QTV_SearchPaths::AddFolderOfFile(const char* path) {
  if (!path) return;
  char folder[kPathBufferSize], file[kPathBufferSize];
  SplitPathAtLastChar(path, folder, file);
  AddSearchPath(folder);
}

void QTV_SearchPaths::DeleteAll() {
  // The queue is taken before clear(), since the emptied list no longer leads to the entries that
  // have to be deleted.
  auto queue = GetParsingQueue<QTV_SearchPath>();
  clear();
  for (; !queue.empty(); queue.pop_front()) delete static_cast<QTV_SearchPath*>(queue);
}

bool QTV_SearchPaths::FindFileInFolderOrParents(char* name, const char* folder) {
  if (!name || !*name || !folder) return false;
  std::string base = folder;
  // A lone separator is the root and is kept; stripping it would leave an empty folder.
  if (base.size() > 1 && base.back() == QTV_PATH_SEPARATOR) base.pop_back();
  // The name normally begins with a separator; one is put in between when not,
  // so that a folder and a name never run together into another file name.
  const bool nameHasSeparator = name[0] == QTV_PATH_SEPARATOR;
  // With folder "/a/b" and name "/x.png" this tries "/a/b/x.png", "/a/x.png" and "/x.png"; the
  // base is then empty, holds no separator, and the search ends.
  for (;;) {
    std::string candidate = base;
    if (!nameHasSeparator && !candidate.empty() && candidate.back() != QTV_PATH_SEPARATOR)
      candidate += QTV_PATH_SEPARATOR;
    candidate += name;
    if (QTV_OS::FileExists(candidate.c_str())) return CopyIntoPathBuffer(name, candidate);
    const size_t cut = base.find_last_of(QTV_PATH_SEPARATOR);
    if (cut == std::string::npos) return false;
    std::string parent = base.substr(0, cut);
    if (parent.size() >= base.size()) return false;
    base = parent;
  }
}

bool QTV_SearchPaths::FindFile(char* name, bool ask, bool* cancelled) {
  QTV_TRACE("QTV_SearchPaths::FindFile", 1);
  if (!name || !*name) return false;
  char folderPart[kPathBufferSize], fileName[kPathBufferSize];
  SplitPathAtLastChar(name, folderPart, fileName);
  if (fileName[0]) {
    auto queue = GetParsingQueue<QTV_SearchPath>();
    for (; !queue.empty(); queue.pop_front()) {
      char found[kPathBufferSize];
      if (QTV_OS::FindFile(fileName, queue->folder.c_str(), found, false) && CopyIntoPathBuffer(name, found))
        return true;
    }
  }
  // The user is asked only after each listed folder has failed.
  if (ask && QTV_OS::LocateMissingFile(name, "", cancelled)) {
    // The name now holds the chosen path, so it is split again to get the folder to list.
    SplitPathAtLastChar(name, folderPart, fileName);
    AddSearchPath(folderPart);
    return true;
  }
  return false;
}
