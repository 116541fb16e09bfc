// What the exports into content folders check before they write: one
// overwrite question per run, and the sub-folders they write into.
#include "manager/QTV_IOManager.h"

bool QTV_IOManager::ConfirmOverwriteOnce(const char* path, bool& ask, const char* noMessage) {
  return QTV_IOManagerInterface::ConfirmOverwriteOnce(path, ask, noMessage);
}

bool QTV_IOManager::EnsureSubFolder(std::string& result, const char* parent, const char* name) { return false; }
