// File access: every file is opened with QTV_fopen and closed with QTV_fclose.
// Paths inside zip packs ("<folder>/Pack.zip/inner/path.png") are opened
// through a temporary copy of the entry, removed again by QTV_fclose.
#pragma once

#include <cstdio>

#include "QTV_String.h"

FILE* QTV_fopen(const char* path, const char* mode);
int QTV_fclose(FILE* file);
int QTV_fprintf(FILE* file, const char* format, QTV_PRINTF_PARAMS);
bool QTV_DirectoryExists(const char* path);
bool QTV_CreateFolder(const char* path, bool withParents);
bool QTV_IsPathInsideZip(const char* path);
void QTV_AddZipExtension(const char* extension);
QTV_String QTV_ExtractZipPathToTempFile(const char* path);
bool ExtractSingleFileFromZipFile(const char* archivePath, const char* entryName, const char* destinationPath);
