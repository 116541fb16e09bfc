/*
 * Gives the fuzz targets a private temporary folder, one engine per process and a shared way to
 * read, write and report. An input goes to disk through WriteFile, is loaded by ReadObject or
 * ReadTopLevelBlocks, and is saved again through WriteWith, so that two writings can be compared
 * as text. Errors raised while loading come back as false, while errors raised while saving go to
 * Finding. IOEngine registers further libraries before it asks for the engine, so a target that
 * needs them must call it before anything calls Engine.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "QTV_ToolsLibrary.h"
#include "QTV_UndoLibrary.h"
#include "base/QTV_Errors.h"
#include "base/QTV_Lifetime.h"
#include "manager/QTV_IOManager.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_VirtualMemory.h"
#include "object/QTV_BaseClassA.h"
#include "object/QTV_TextBlock.h"
#include "platform/QTV_OS.h"

namespace fuzz {

const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string f = std::string(tmp && *tmp ? tmp : "/tmp") + "/ternvale-fuzz-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(f.data())) Finding("cannot create a folder below %s", tmp && *tmp ? tmp : "/tmp");
    return f + "/";
  }();
  return folder;
}

std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = Folder() + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "";
  // An empty input skips fwrite, so data may be null and an empty file results. The result of
  // fclose counts too, because buffered bytes may fail to reach the disk only then.
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return "";
  return path;
}

std::string ReadFile(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// Drops lines whose first word is exactly ID: "\tID\t7" goes, "\tIDs\t7" stays.
std::string WithoutIds(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const size_t word = text.find_first_not_of("\t ", start);
    // When only blanks remain, word is npos; testing it against end first keeps compare from
    // throwing out_of_range.
    const bool isId = word < end && text.compare(word, 3, "ID\t") == 0;
    if (!isId) out.append(text, start, end - start);
    start = end;
  }
  return out;
}

void EmptyFolder(const std::string& folder) {
  if (folder.compare(0, Folder().size(), Folder()) != 0) Finding("%s is not below %s", folder.c_str(), Folder().c_str());
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    // unlink removes files but not directories, so subfolders stay.
    unlink((folder + "/" + entry->d_name).c_str());
  }
  closedir(dir);
}

namespace {
void NoText(const QTV_String&) {}
long NoBox(const QTV_String&, const char*, long) { return QTV_Box::No; }
void NoLogLine(const char*) {}
void NoProcessEnd(int) {}
}  // namespace

void Quiet() {
  // Paging files too go below the target's own folder, which the runner removes.
  const std::string paging = Folder() + "paging/";
  // Fails harmlessly when the folder exists, so a target may call Quiet for every input.
  mkdir(paging.c_str(), 0700);
  QTV_VirtualMemory_SetFolder(paging.c_str());
  QTV_OS::SetMessageHandler(&NoText);
  QTV_OS::SetWarningHandler(&NoText);
  QTV_OS::SetRepeatHandler(&NoText);
  QTV_OS::SetRepeatMessageHandler(&NoText);
  QTV_OS::SetHintHandler(&NoText);
  QTV_OS::SetBoxHandler(&NoBox);
  QTV_SetFileLogHandler(&NoLogLine);
  QTV_SetErrorThrowMode(true);
}

QTV_Engine* Engine() {
  static QTV_Engine* engine = [] {
    const std::string config = Folder() + "config";
    mkdir(config.c_str(), 0700);
    // Must come before CreateInstance, so that a lookup of this variable during creation already
    // finds the private folder.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    QTV_RegisterModelLibrary();
    QTV_RegisterToolsLibrary();
    QTV_Engine::SetProcessEndHandler(&NoProcessEnd);
    QTV_Engine* created = QTV_Engine::CreateInstance("Ternvale");
    if (!created) Finding("the engine could not be created");
    QTV_ClearEventQueues();
    return created;
  }();
  return engine;
}

QTV_IOManager* IOEngine() {
  static QTV_IOManager* io = []() -> QTV_IOManager* {
    QTV_RegisterRenderLibrary();
    QTV_RegisterUndoLibrary();
    QTV_RegisterIOLibrary();
    Engine();
    return dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  }();
  if (!io) Finding("the engine has no input/output manager");
  return io;
}

bool Strict() {
  static const bool strict = [] {
    const char* value = std::getenv("TERNVALE_FUZZ_STRICT");
    return value && *value && std::strcmp(value, "0") != 0;
  }();
  return strict;
}

// Splits the variable at "|" and looks for each entry as a plain substring. Empty entries, as in
// "a||b", are skipped because an empty substring would match every finding.
bool Known(const std::string& text) {
  const char* list = std::getenv("TERNVALE_FUZZ_KNOWN");
  if (!list) return false;
  const std::string known = list;
  size_t start = 0;
  while (start <= known.size()) {
    size_t end = known.find('|', start);
    if (end == std::string::npos) end = known.size();
    if (end > start && text.find(known.substr(start, end - start)) != std::string::npos) return true;
    start = end + 1;
  }
  return false;
}

void Reclaim() {
  QTV_ClearEventQueues();
  for (int i = 0; i < 11; ++i) QTV_ReclaimDeferredDeletions();
}

// Never returns to its caller: it throws KnownFault for a listed text and aborts otherwise.
// Callers rely on this and use a pointer right after the check that reports it null. Text beyond
// 8191 characters is cut off before Known sees it.
void Finding(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[8192];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (Known(text)) throw KnownFault();
  std::fprintf(stderr, "FINDING: %s\n", text);
  std::fflush(stderr);
  std::abort();
}

bool ReadTopLevelBlocks(const std::string& path,
                        const std::function<bool(FILE* file, const char* key, const char* value)>& block) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) Finding("cannot open %s", path.c_str());
  bool clean = true;
  try {
    char line[1000], key[1000], value[1000];
    while (QTV_ReadTextBlockLine(file, line)) {
      if (!line[0]) continue;
      QTV_SplitTextBlockLine(line, key, value);
      // The callback answers true when it has consumed the block. For an unwanted key it answers
      // false, the loop moves on, and the "{" line that follows makes the whole block be skipped,
      // nested lines included.
      if (!block(file, key, value) && std::strcmp(line, "{") == 0) QTV_SkipTextBlock(file);
    }
  } catch (const std::exception&) {
    clean = false;
  }
  std::fclose(file);
  return clean;
}

bool ReadObject(QTV_BaseClassA* object, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) Finding("cannot open %s", path.c_str());
  bool clean = true;
  try {
    object->LoadFromStream_Text(file, false);
  } catch (const std::exception&) {
    // The object keeps whatever was loaded before the error.
    clean = false;
  }
  std::fclose(file);
  return clean;
}

std::string WriteWith(const char* name, const char* what, const std::function<void(FILE* file)>& save) {
  const std::string path = Folder() + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) Finding("cannot create %s", path.c_str());
  const int32_t depth = QTV_TextBlockDepth;
  std::string raised;
  try {
    save(file);
  } catch (const std::exception& error) {
    raised = error.what();
  }
  std::fclose(file);
  // Reported only after fclose, since Finding leaves the function and the file would stay open.
  if (!raised.empty()) Finding("writing the %s that was read raised: %s", what, raised.c_str());
  if (QTV_TextBlockDepth != depth) Finding("writing left the block depth at %d", QTV_TextBlockDepth);
  return path;
}

std::string WriteObject(QTV_BaseClassA* object, const char* name, const char* what) {
  return WriteWith(name, what, [object](FILE* file) { object->SaveToStream_Text(file, true); });
}

}  // namespace fuzz
