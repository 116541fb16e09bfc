// Placeholder implementation; replaced by the file-access module.
#include "QTV_FileHandling.h"
#include <sys/stat.h>
// Hands file work to the C library and POSIX calls, with null tests ahead of opening, closing and
// the folder check, while the zip functions answer no, do nothing or return an empty text.
FILE* QTV_fopen(const char* path, const char* mode) { return path && mode ? fopen(path, mode) : nullptr; }
int QTV_fclose(FILE* f) { return f ? fclose(f) : EOF; }
int QTV_fprintf(FILE* f, const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  // The text passes through a QTV_String, so at most 999 characters reach the file; the result is
  // the formatter's, not that of fputs.
  QTV_String out; int r = out.Printf(QTV_String(format), QTV_PRINTF_ARGS); fputs(out.GetData(), f); return r;
}
bool QTV_DirectoryExists(const char* p) { struct stat st; return p && stat(p, &st) == 0 && S_ISDIR(st.st_mode); }
// An existing folder also gives false, because mkdir fails on it.
bool QTV_CreateFolder(const char* p, bool) { return mkdir(p, 0777) == 0; }
bool QTV_IsPathInsideZip(const char*) { return false; }
void QTV_AddZipExtension(const char*) {}
QTV_String QTV_ExtractZipPathToTempFile(const char*) { return QTV_String(""); }
bool ExtractSingleFileFromZipFile(const char*, const char*, const char*) { return false; }
