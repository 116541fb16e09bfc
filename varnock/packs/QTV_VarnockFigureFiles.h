// Small text helpers of the conversion wizard's input pages that need no
// window: the geometry name a figure file refers to, and string trimming.
#pragma once

#include <string>

// The geometry file name (without folder and extension) of the first
// "figureResFile" line among the first 100 lines of a figure file; a
// compressed file (name ending in 'z') is inflated into a temporary file
// first. False with an empty name when the file cannot be read or has no such
// line within those lines.
bool QTV_GetFigureResFileName(const char* path, std::string& name);

// Removes leading and trailing blanks, tabs and line ends in place.
void TrimStdString(std::string& text);
