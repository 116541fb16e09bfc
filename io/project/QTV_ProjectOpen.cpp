// Opening files (the open-project dialog, files dropped on the viewports, the
// start-up argument) and starting a new project.
#include "manager/QTV_IOManager.h"

#include <string>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kUnsupportedExtensionText = 488;

bool IsProjectExtension(const std::string& extension) {
  return StrCmpNoCase(extension.c_str(), "ternvale") == 0 || StrCmpNoCase(extension.c_str(), "Quellor") == 0;
}

}  // namespace

void QTV_IOManager::LoadProjectDialog() { QTV_IOManagerInterface::LoadProjectDialog(); }

void QTV_IOManager::NewProject() { QTV_IOManagerInterface::NewProject(); }

bool QTV_IOManager::IsOperationAvailable(QTV_IOOperation operation) { return false; }

void QTV_IOManager::OpenImportFile(const char* path) { ImportFileByKind(path); }

void QTV_IOManager::OpenFile(const char* path) {
  QTV_TRACE("QTV_IOManager::OpenFile", 1);
  if (!path || !*path) return;
  if (!QTV_OS::FileExists(path)) {
    QTV_OS::PrintWarning("The file %s does not exist.", path);
    return;
  }
  const std::string extension = GetFileExtension(path);
  if (IsProjectExtension(extension)) {
    QTV_OS::PrintWarning("The project %s cannot be opened yet.", path);
    return;
  }
  if (GetFileKindForExtension(path) < 0) {
    QTV_OS::PrintWarning(QTV_UITextTable::GetText(kUnsupportedExtensionText), extension.c_str());
    return;
  }
  ImportFileByKind(path);
}

