// Whether a figure-host file holds figure data of its own, or only points to
// a companion script (or holds nothing usable).
#pragma once

#include <cstdio>

// Scans the lines of the open `file` for a word only a native file holds
// ("figureResFile", "figure", "mtlCollection", "actor"; with
// `acceptGeometryKeys` also "objFileGeom" and "geomCustom"), compared without
// case at any depth. True when one is found. Otherwise prints UI text 1924
// (a "runPythonScript" line was seen) or 1925 naming `path` as a warning and
// answers false. The file position is the same on return as on entry.
bool TestFigurioFileForDSONScript(const char* path, FILE* file, bool acceptGeometryKeys);
