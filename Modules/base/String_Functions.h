// Free functions that cut and mend texts, file paths and numbers.
//
// They work on zero-terminated buffers that the caller owns (in place unless
// said otherwise); texts are at most 999 characters. Functions marked
// (copies) copy through a QTV_String, so a text of 1000 or more characters
// arrives as "ERROR". Letters compare and change case in the ASCII range, and
// numbers are read and written in the "C" locale, whatever the process locale.
//
// Paths: the native separator is '/'. The foreign separator '\\' (paths that
// content files bring from other systems) is only looked at by JoinPaths and
// SlashesToBackslashes, which turn it into the native one.
#pragma once

#include <string>

#include "base/QTV_String.h"

constexpr char QTV_PATH_SEPARATOR = '/';
constexpr char QTV_FOREIGN_PATH_SEPARATOR = '\\';

// Comparison and classification.
int StrCmpNoCase(const char* a, const char* b);  // lower(a[i]) - lower(b[i]) at the first difference, else -1/0/1 by length
int StrNCmpNoCase(const char* a, const char* b, int n);
int ToLowerChar(int c);
int ToUpperChar(int c);
bool IsSpaceOrTab(int c);
bool ContainsSpaceOrTab(const char* text);
bool ContainsNoCase(const char* text, const char* part);
// Whether the character after each "%" of `text` matches the one after the
// corresponding "%" of `format`; an empty `text` never verifies.
bool VerifyPrintfString(const char* text, const char* format);

// Trimming and character replacement (in place).
void TrimWhitespace(char* text);  // blanks, tabs, line feeds; a carriage return stays
void TrimCharacters(char* text, const char* set);
void RemoveQuotes(char* text);
void BracketsToBraces(char* text);
void ReplaceCharacters(char* text, const char* set, char replacement);
void RemoveCharacters(char* text, const char* set);  // (copies)
void DecodePercentEscapes(char* text);                // (copies) "%20" -> " "
// Replaces `search` by `replacement` until it no longer occurs, searching
// again from the start after each replacement (replacements cascade). An
// empty `search` changes nothing; a `replacement` that contains `search` is
// not searched again. True when something was replaced.
bool ReplaceAll(std::string& text, const std::string& replacement, const std::string& search);
// The text as it may stand inside one line of a line-based file: every
// control character (line breaks and tabs included, and DEL) becomes a
// blank, so that a name can neither end its line nor split it into fields.
std::string OneLineText(const char* text);

// Words and numbers.
void SplitFirstWord(const char* line, char* word, char* rest);  // (copies)
// Reads a number of a number entry field: ' 1,234.5 k' gives 1234500. False
// (value unchanged) only when the first non-blank character cannot begin a number.
bool ParseFloatText(float* value, const char* text);
// About six significant digits, trailing zeros dropped, thousands separated
// by ",": 1234567 with 2 decimals gives "1,234,567". A negative value that
// rounds to zero keeps its sign ("-0"). The buffer holds 64 characters.
void FloatToText(char* buffer, float value, int decimals);
void DuplicateString(char** out, const char* text);  // (copies) new buffer from QTV_Malloc
void QTV_FreeAndNull(char** p);
// HLS to RGB with the hue in degrees and the other values from 0 to 1.
void HSLToRGB(float hue, float lightness, float saturation, float* red, float* green, float* blue);

// Paths.
void AddTrailingBackslash(char* path);  // appends the native separator to a non-empty path lacking one
void AddTrailingBackslashStd(std::string& path);
void SlashesToBackslashes(std::string& path);  // every foreign separator becomes the native one
// `path` followed by `addition`, separators made native; a doubled separator
// at the joint is dropped; `addition` gets a trailing separator unless
// `noTrailingBackslash`. No separator is inserted between the two.
void JoinPaths(QTV_String& path, const QTV_String& addition, bool noTrailingBackslash);
char* FindFileExtension(char* path);  // after the last dot of the file name, else the terminating zero
void GetFileExtension(char* extension, const char* path);                     // (copies)
void SplitFileExtension(const char* path, char* base, char* extension);       // (copies)
// Cuts the file name at its last dot and answers the dot's index; answers 0
// and changes nothing when the file name has no dot after its first character.
int RemoveFileExtension(char* path);
void SplitPathAtLastChar(const char* path, char* head, char* tail, char separator = QTV_PATH_SEPARATOR);  // (copies)
void GetFolderFromPath(char* folder, const char* path, char separator = QTV_PATH_SEPARATOR);
void GetFileNameFromPath(char* name, const char* path, bool withoutExtension, char separator = QTV_PATH_SEPARATOR);
// Splits at the last `mark`: 'Morph_2' gives 'Morph' and suffix '2'. With
// `numbersOnly`, a suffix that reads as 0 leaves the text alone. (copies)
void SplitOffSuffix(char* text, char* suffix, char mark, bool numbersOnly);
