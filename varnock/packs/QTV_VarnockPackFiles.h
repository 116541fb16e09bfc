// Opening the files of a conversion configuration. A configuration's folder is
// a real folder (authoring form) or the inside of a "*.VKPack" zip pack
// (client form, "<data>/VarnockData/Name.VKPack/"). Inside a pack a member is
// found by its file name alone, without regard to case; members whose names
// are absolute or hold a ".." part are never used. A member is extracted only
// up to what its reader needs: a bigger one counts as unreadable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Member limits of the readers.
constexpr uint64_t kVarnockTextFileLimit = 1048576;  // settings, rules and bleed-index files
constexpr uint64_t kVarnockImageFileLimit = 20000ull * 20000ull * 4ull;  // a blur mask: the map size limit

// Opens `path` for reading ("r" or "rb"). A plain file is opened with
// QTV_fopen; a path inside a pack through a temporary copy of the member,
// which QTV_fclose deletes again. Null when the file is missing, unreadable or,
// inside a pack, larger than `limit` bytes; then `why`, when given, says
// which ("the pack ... cannot be read: ...", "checksum of entry ... does not
// match", the system's error text).
FILE* QTV_VarnockOpenFile(const char* path, const char* mode, uint64_t limit, std::string* why = nullptr);

// A temporary copy (named "*.<extension>") of the pack member `path` names,
// within `limit` bytes; the caller deletes it. False when there is none.
bool QTV_VarnockExtractToTempFile(const char* path, uint64_t limit, const char* extension, std::string& copyPath);

// Whether `path` names a plain file or, inside a pack, a member of at most
// `limit` bytes.
bool QTV_VarnockFileExists(const char* path, uint64_t limit);

// The size of a pack member (true) or of a plain file.
bool QTV_VarnockFileSize(const char* path, uint64_t& size);

// A member name that may define a configuration or be opened: relative and
// without a ".." part (either separator counts).
bool QTV_IsSafePackMemberName(const char* name);
