// The one line syntax of a configuration's text files ("settings.ini",
// "DestMapGroups.txt", the bleed-index files): a line ends at its line end
// or after bufferSize - 1 characters (the rest comes as the next line), is
// trimmed and split into its first word, the key, and the trimmed rest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One non-empty line: its first word and the trimmed rest.
struct QTV_VarnockKeyLine {
  std::string key;
  std::string value;
};

// Opens `path` (a plain file or a pack member of at most 1 MiB) and appends
// every line's key and value to `lines`, in file order. False when the file
// cannot be opened.
bool QTV_ReadVarnockKeyLines(const char* path, int bufferSize, std::vector<QTV_VarnockKeyLine>& lines);

// A decimal number: leading blanks, an optional sign and the digits that
// follow; anything else gives 0. Values beyond 64 bits saturate.
int64_t QTV_ParseVarnockInteger(const char* text);
