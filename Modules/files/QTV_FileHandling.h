// File access: every file is opened with QTV_fopen and closed with QTV_fclose.
// Paths inside zip packs ("<folder>/Pack.zip/inner/path.png") are opened
// through a temporary copy of the entry, removed again by QTV_fclose.
// Paths are UTF-8 with '/' as the separator; folder texts end with '/'.
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "base/QTV_Lifetime.h"
#include "base/QTV_String.h"

// Opens a file; null when it cannot be opened. A blank mode raises
// "invalid ( blank ) mode in QTV_fopen()". Reading modes fall back to a
// case-insensitive match of the path and then to a zip pack entry.
FILE* QTV_fopen(const char* path, const char* mode);
// Closes the handle and deletes the temporary copy it read, if any.
int QTV_fclose(FILE* file);
// Formats with QTV_String::Printf and writes the text; answers Printf's count (-1 without a file).
int QTV_fprintf(FILE* file, const char* format, QTV_PRINTF_PARAMS);
bool QTV_DirectoryExists(const char* path);
// Whether anything (file, folder, other) stands at the path, readable or not.
bool QTV_PathExists(const char* path);
// Creates the folder part of `path` (everything before the last '/') with mode 0777.
bool QTV_CreateFolder(const char* path, bool withParents);
bool QTV_IsPathInsideZip(const char* path);
void QTV_AddZipExtension(const char* extension);
// A new temporary copy of a pack entry, or an empty text; the caller deletes the copy.
QTV_String QTV_ExtractZipPathToTempFile(const char* path);
// Writes the entry (names compared without case) to `destinationPath`. Refuses
// entry names that are absolute or contain a ".." part.
bool ExtractSingleFileFromZipFile(const char* archivePath, const char* entryName, const char* destinationPath);

// UTF-8 to UTF-16 (length -1: up to the terminating zero); bad sequences become U+FFFD.
std::u16string QTV_UTF8ToWide(const char* text, int length = -1);

// Creates a new empty file "<ten capital letters>.<extension>" in the private
// per-user temporary folder (mode 0700 under $TMPDIR), exclusively: never an
// existing file. Answers its path and, when `fd` is given, the open read-write
// descriptor (else it is closed).
bool QTV_CreateTempFile(const char* extension, std::string& path, int* fd = nullptr);

// Receives the file layer's log lines ("Can not read zip entry '...'." ...);
// null restores the default, which writes them to standard error.
void QTV_SetFileLogHandler(void (*handler)(const char* text));

// The file extensions that count as zip packs, compared without case and
// stored without the dot. Starts with "zip"; nothing is ever removed.
class QTV_ZipAliasManager : public QTV_RootClass {
 public:
  static QTV_ZipAliasManager& Instance();

  void AddExtension(const char* extension);
  bool IsInsideZip(const char* path) const;
  // "<archive>.<ext>/<entry>" into archive path and entry name; false (both empty)
  // when no registered extension followed by '/' occurs in the path.
  bool SplitZipPath(const char* path, std::string& archivePath, std::string& entryName) const;
  int ExtensionCount() const;

 private:
  QTV_ZipAliasManager();
  struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  const char* FindPackEnd(const char* path) const;

  mutable std::mutex lock_;
  std::map<std::string, std::string, NoCaseLess> extensions_;
};
