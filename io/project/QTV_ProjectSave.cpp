// Saving the project, and map sources as image files.
//
// A project save never costs the previous file: the text goes to a temporary
// file beside the target (QTV_SafeFileWriter), every write is checked, and
// only a complete, flushed and synced file takes the target's name. Whatever
// fails leaves the old file as it was, removes the temporary one and makes
// the save answer false.
#include "manager/QTV_IOManager.h"

#include <cctype>
#include <cstring>
#include <exception>
#include <string>

#include "base/QTV_Errors.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SceneChanges.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "files/QTV_SafeFileWriter.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOPaths.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "morphs/QTV_MorphManager.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

using qtv_io::FileNamePart;

constexpr int kAutoSaveText = 418;
constexpr int kSavingText = 580;
constexpr int kSavedProjectText = 1099;
constexpr int kSaveErrorText = 1100;
constexpr int kConfirmSaveText = 1919;
constexpr int kSaveCancelledText = 1920;
constexpr size_t kPathCapacity = 1000;  // the dialogs' path buffers
constexpr const char* kProjectExtension = "ternvale";
constexpr const char* kFileExistsQuestion = "The file %s exists.\n\nDo you want to overwrite it?";

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

bool ContainsNoCase(const std::string& text, const char* part) {
  std::string lowerText = text, lowerPart = part ? part : "";
  for (char& c : lowerText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : lowerPart) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !lowerPart.empty() && lowerText.find(lowerPart) != std::string::npos;
}

// A folder text of the engine as a dialog's start folder buffer.
void CopyFolder(char (&buffer)[kPathCapacity], const QTV_String& folder) {
  buffer[0] = 0;
  if (static_cast<size_t>(folder.Length()) < kPathCapacity) std::strcpy(buffer, folder.c_str());
}

// The wait cursor from construction to the end of the scope.
class WaitCursorScope {
 public:
  WaitCursorScope() { QTV_OS::ShowWaitCursor(); }
  ~WaitCursorScope() { QTV_OS::RestoreCursor(); }
};

// Everything a save changes only for its own duration comes back on every
// path out of it: the use-binary-data flag, the temporary marks and the
// throw mode of internal errors.
class SaveStateScope {
 public:
  explicit SaveStateScope(QTV_IOManager* io) : io_(io) {}
  ~SaveStateScope() {
    QTV_TextBlockDepth = 0;
    QTV_IOManager::SetUseBinaryData(false);
    io_->ClearTemporaryProperties();
  }

 private:
  QTV_IOManager* io_;
};

class ErrorThrowModeScope {
 public:
  ErrorThrowModeScope() : previous_(QTV_SetErrorThrowMode(true)) {}
  ~ErrorThrowModeScope() { QTV_SetErrorThrowMode(previous_); }

 private:
  bool previous_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The project file

bool QTV_IOManager::SaveProject_v2(const char* path, bool rememberPath) {
  QTV_TRACE("QTV_IOManager::SaveProject_v2", 1);
  lastSaveError_.clear();
  if (!path || !*path) {
    lastSaveError_ = "no file name";
    return false;
  }
  WaitCursorScope waitCursor;
  SaveStateScope state(this);
  MarkItemsForSaving();

  QTV_SafeFileWriter writer(path);
  FILE* file = writer.File();
  if (!file) {
    lastSaveError_ = writer.Error();
    return false;
  }
  SetUseBinaryData(true);
  // Data blocks whose bytes the file of the last save holds are copied from
  // there instead of being deflated again.
  QTV_ReusedDataBlocks reused(file);

  // The morph and selection trees brought in line with the objects.
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  if (morphs) morphs->RebuildMorphUnions();
  QTV_SelectionManagerInterface::Get().ReconcileUnions();
  if (morphs) morphs->RefileMeshMorphTrees();
  QTV_SelectionManagerInterface::Get().MirrorPresetFoldersInMeshes();

  // The body leaves its outermost block open; the last "}" closes it. A data
  // block that cannot be written (too large, not compressible) raises an
  // internal error, which here only fails the save.
  bool written = false;
  try {
    ErrorThrowModeScope throwMode;
    QTV_TextBlockDepth = 0;
    written = SaveToStream_Text(file, true);
    if (QTV_TextBlockDepth > 0) --QTV_TextBlockDepth;
    for (int32_t tab = 0; tab < QTV_TextBlockDepth; ++tab) fputc('\t', file);
    fputs("}\n", file);
  } catch (const std::exception& error) {
    lastSaveError_ = error.what();
    return false;
  }
  if (!written) {
    lastSaveError_ = "the project could not be written";
    return false;
  }
  // Every write error so far is known before the old file is touched.
  if (!writer.Flush()) {
    lastSaveError_ = writer.Error();
    return false;
  }

  // The file being replaced goes to the recycle bin when the user asks for it,
  // only now that its successor is complete.
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->recycleReplacedFiles && QTV_OS::FileExists(path)) QTV_OS::DeleteFile(path, true);
  if (!writer.Commit()) {
    lastSaveError_ = writer.Error();
    return false;
  }
  reused.Committed(path);

  if (rememberPath) ProjectFileName = path;
  if (engine) {
    engine->projectTimers[0].Start();
    engine->projectTimers[1].Start();
  }
  return true;
}

bool QTV_IOManager::AskProjectFileName(std::string& path) {
  char chosen[kPathCapacity] = "";
  char folder[kPathCapacity] = "";
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) CopyFolder(folder, engine->projectsFolder);
  const std::string pattern = GetAnyCasePattern(kProjectExtension);
  const std::string filter = "Project Files (*." + std::string(kProjectExtension) + ")|" + pattern;
  const std::string proposed = FileNamePart(ProjectFileName);
  if (!QTV_OS::SaveFileDialog(chosen, folder, filter.c_str(), proposed.c_str(), false)) return false;
  path = chosen;
  // The toolkit's dialog does not add the filter's extension to a typed name;
  // a name it did not see as typed was not checked against an existing file.
  if (StrCmpNoCase(GetFileExtension(path.c_str()).c_str(), kProjectExtension) != 0) {
    path += std::string(".") + kProjectExtension;
    if (QTV_OS::FileExists(path.c_str()) && !QTV_OS::Confirm(kFileExistsQuestion, path.c_str())) return false;
  }
  return true;
}

void QTV_IOManager::SaveProjectWithDialog(bool confirm) {
  QTV_TRACE("QTV_IOManager::SaveProjectWithDialog", 1);
  std::string target;
  // An auto-save file is never overwritten by a plain save: the user names
  // the project first.
  if (!ProjectFileName.empty() && QTV_OS::FileExists(ProjectFileName.c_str()) &&
      !ContainsNoCase(ProjectFileName, Text(kAutoSaveText))) {
    if (confirm && !QTV_OS::Confirm(Text(kConfirmSaveText), ProjectFileName.c_str())) {
      QTV_OS::PrintWarning("%s", Text(kSaveCancelledText));
      return;
    }
    target = ProjectFileName;
  } else if (!AskProjectFileName(target)) {
    return;
  }
  if (SaveProjectToFile(target.c_str())) QTV_SceneChanges::MarkSaved();
}

void QTV_IOManager::SaveProjectAs() {
  QTV_TRACE("QTV_IOManager::SaveProjectAs", 1);
  std::string target;
  if (AskProjectFileName(target) && SaveProjectToFile(target.c_str())) QTV_SceneChanges::MarkSaved();
}

bool QTV_IOManager::SaveProjectToFile(const char* path) {
  QTV_TRACE("QTV_IOManager::SaveProjectToFile", 1);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine) engine->SetStatusText(Text(kSavingText));
  SetNormalSaveFlags();
  const bool saved = SaveProject_v2(path, true);
  if (saved)
    QTV_OS::PrintMessageNoRepeat(Text(kSavedProjectText), path);
  else
    QTV_OS::PrintWarning("%s: %s (%s)", Text(kSaveErrorText), path ? path : "", lastSaveError_.c_str());
  if (engine) engine->ResetStatusText();
  return saved;
}

// ---------------------------------------------------------------------------
// Map sources as image files

void QTV_IOManager::SaveProjectMaps(bool onlyHighlighted) {
  QTV_TRACE("QTV_IOManager::SaveProjectMaps", 1);
  int32_t count = 0;
  QTV_MapManager* maps = QTV_GetMapManager();
  if (maps && maps->GetMapTree()) {
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(maps->GetMapTree(), sources, false);
    for (; !sources.empty(); sources.pop_front()) {
      QTV_MaterialMapSource* source = sources;
      if (onlyHighlighted && !source->IsHighlighted()) continue;
      // A cancelled dialog or a failed write ends the run; what was written stays.
      if (!SaveMapSourceWithDialog(source, false)) break;
      ++count;
    }
  }
  QTV_OS::PrintMessage("Exported %d image maps", count);
  QTV_PostEvent(eEventUpdateInterface);
}

std::vector<std::string> QTV_IOManager::ImageExportExtensions() const {
  std::vector<std::string> extensions;
  for (const QTV_ImportExportInfo* kind : ImageExportKinds)
    if (kind) extensions.emplace_back(kind->extension);
  return extensions;
}

bool QTV_IOManager::SaveMapSourceWithDialog(QTV_MaterialMapSource* source, bool deleteFirst) {
  QTV_TRACE("QTV_IOManager::SaveMapSourceWithDialog", 1);
  if (!source) return false;

  // One entry per image kind; the source's own kind is the one shown first.
  const std::string sourceExtension = GetFileExtension(source->GetName().c_str());
  std::string filter;
  int filterIndex = 0;
  const std::vector<std::string> extensions = ImageExportExtensions();
  for (size_t i = 0; i < ImageExportKinds.size(); ++i) {
    if (!filter.empty()) filter += "|";
    filter += std::string(ImageExportKinds[i]->description) + " Files|" + GetAnyCasePattern(extensions[i].c_str());
    if (filterIndex == 0 && StrCmpNoCase(extensions[i].c_str(), sourceExtension.c_str()) == 0)
      filterIndex = static_cast<int>(i);
  }
  if (extensions.empty()) return false;

  char chosen[kPathCapacity] = "";
  char folder[kPathCapacity] = "";
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) CopyFolder(folder, engine->exportFolder);
  if (!QTV_OS::SaveFileDialog(chosen, folder, filter.c_str(), source->GetName().c_str(), false, filterIndex))
    return false;

  // A name without a known image extension is written as the first kind (PNG);
  // the dialog did not see that name, so an existing file is asked about here.
  std::string path = chosen;
  const std::string extension = GetFileExtension(chosen);
  bool known = false;
  for (const std::string& kind : extensions)
    known = known || (!extension.empty() && StrCmpNoCase(kind.c_str(), extension.c_str()) == 0);
  if (!known) {
    const std::string base = extension.empty() && path.back() != '.' ? path : path.substr(0, path.rfind('.'));
    path = base + "." + extensions.front();
    if (QTV_OS::FileExists(path.c_str()) && !QTV_OS::Confirm(kFileExistsQuestion, path.c_str())) return false;
  }

  if (!SaveMapSourceToFile(source, path.c_str(), deleteFirst)) {
    QTV_OS::ShowError("Error saving the file...\n\n%s", path.c_str());
    return false;
  }
  source->SetName("%s", FileNamePart(path).c_str());
  source->SetMapFileName(path.c_str());
  return true;
}

bool QTV_IOManager::SaveMapSourceToFile(QTV_MaterialMapSource* source, const char* path, bool deleteFirst) {
  QTV_TRACE("QTV_IOManager::SaveMapSourceToFile", 1);
  if (!source || !path || !*path) return false;
  if (deleteFirst && QTV_OS::FileExists(path)) QTV_OS::DeleteFile(path, true);
  source->ResetTileGrid();
  source->ResolveMapLayers(true);
  const bool saved = source->SaveToFile(path);
  source->ResetTileGrid();
  return saved;
}
