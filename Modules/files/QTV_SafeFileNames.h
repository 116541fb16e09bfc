// Names that come from content files (a map's file name, a material's
// folder) and are used to write into a folder the user chose: a name may
// only ever name something inside that folder.
#pragma once

#include <string>

// A name of one file or folder: not empty, not "." or "..", without '/' or
// '\\' and without control characters.
bool QTV_IsSafeFileName(const char* name);

// Joins `relative` (parts separated by '/' or '\\') to `folder` into `out`
// as "<folder>/<part>/<part>", leaving out empty and "." parts. Refused
// (false, `out` emptied): a null or empty folder; a relative path that is
// absolute (a leading separator or drive letter), names nothing, holds a ".."
// part or a control character; or one whose existing part is a link that
// leads out of the folder (as the folder itself resolves).
bool QTV_JoinInside(const char* folder, const char* relative, std::string& out);
