// Case-insensitive path lookup. Content files and the program's Data folder
// are named without regard to case, Linux file names are not: every lookup of
// such a file goes through these functions, which find the name as stored.
#pragma once

#include <string>

// stored = the entry of `folder` named `name` without regard to (ASCII) case. An exact match
// wins; among several case-insensitive matches the smallest name in byte order wins.
// An empty folder means the current folder. Answers false when there is no such entry.
bool QTV_FindStoredName(const std::string& folder, const std::string& name, std::string& stored);

// resolved = `path` with every component replaced by its stored name. Answers false (resolved
// then unchanged) when a component does not exist. Components "." and ".." and repeated '/'
// are kept as given. A trailing '/' is kept.
bool QTV_ResolvePath(const std::string& path, std::string& resolved);

// The resolved path when it exists, else `path` unchanged.
std::string QTV_ResolvePathOrKeep(const std::string& path);
