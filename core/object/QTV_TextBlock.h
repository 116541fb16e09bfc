// The tab-indented text block format shared by projects, presets and settings:
// the block scope that writes openings and closings at the shared depth, key
// lines, the line handed to key handlers, read-position bookmarks and the
// Base64-encoded data block.
//
// Numbers are written and read in the "C" locale whatever the process locale.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/QTV_String.h"

// The process-wide depth of the blocks being written (one writer at a time).
extern int32_t QTV_TextBlockDepth;

// Writes a block opening ("keyword\tname" and "{") on construction and its
// end ("}") on destruction; an inactive block writes nothing.
class TStartTextFileBlock {
 public:
  TStartTextFileBlock(const char* keyword, const char* name, FILE* file, bool active);
  virtual ~TStartTextFileBlock();
  TStartTextFileBlock(const TStartTextFileBlock&) = delete;
  TStartTextFileBlock& operator=(const TStartTextFileBlock&) = delete;

 private:
  FILE* file_;
  bool active_;
};

// The key of a member expression: the text after its last '>' ("app()->x" gives "x").
const char* QTV_MemberNameFromExpression(const char* expression);

// Key lines at depth + 0 TABs: "key\tvalue\n". Line breaks inside a text are
// written as blanks so that a value never splits its line.
void QTV_WriteTextBlockIndent(FILE* file);
void QTV_WriteKeyText(FILE* file, const char* key, const char* value);   // "%s\t%s\n"
void QTV_WriteKeyInt(FILE* file, const char* key, int64_t value);        // "%s\t%d\n"
void QTV_WriteKeyFloat6(FILE* file, const char* key, double value);      // "%s\t%.6f\n"
void QTV_WriteKeyFloat8(FILE* file, const char* key, double value);      // "%s\t%.8f\n"
void QTV_WriteKeyVector3(FILE* file, const char* key, const float* v);   // "%s\t%.8f %.8f %.8f\n"
// Formats "%.<decimals>f" in the "C" locale into out; answers the length.
int QTV_FormatFixed(char* out, int outSize, double value, int decimals);

// atol / atof / strtod in the "C" locale.
int32_t QTV_TextToInt(const char* text);
double QTV_TextToDouble(const char* text);
double QTV_TextToDouble(const char* text, char** end);

// Reads one line with the program's line reader (CR, LF, CR LF and LF CR end it; at
// most 998 characters), trimmed of blanks, tabs and line feeds. buffer holds 1000
// characters. Answers false at the end of the file when nothing was read.
bool QTV_ReadTextBlockLine(FILE* file, char* buffer);
// Reads lines up to and including a block's "{" (line holds 1000 characters);
// false when the file ends first.
bool QTV_SkipToBlockStart(FILE* file, char* line);
// Splits a trimmed line into its first word and the trimmed rest (both 1000 characters).
void QTV_SplitTextBlockLine(const char* line, char* key, char* value);
// Skips the lines of a nested block whose "{" has just been read, up to its matching "}".
void QTV_SkipTextBlock(FILE* file);

// Writes `length` bytes as an encoded data block: "name\t", "{", "Size\t<chars>",
// the Base64 text in lines of 80 characters, "}".
void QTV_WriteBinaryTextBlock(FILE* file, const void* data, int32_t length, const char* name);
// Reads the next encoded data block; the caller frees the buffer with QTV_Free.
// Answers null (length 0) when the file ends before the block's "Size" line or
// no memory could be had; damaged data raises "Invalid data in file".
char* QTV_ReadBinaryTextBlock(FILE* file, int32_t* length);

// One read line offered to key handlers; the first matching keyword consumes it.
class QTV_TextBlockLine {
 public:
  QTV_TextBlockLine(const QTV_String& key, const QTV_String& value);

  bool IsKey(const QTV_String& keyword);  // not yet handled and equal ignoring case: marks handled
  bool SetHandled(bool request);          // false when already handled
  bool WasHandled() const { return handled > 0; }

  void GetInt(int32_t& out) const;
  void GetNonNegativeInt(int32_t& out) const;  // values <= 0 give 0
  void GetFloat(float& out) const;
  void GetBool(bool& out) const;
  void GetString(std::string& out) const;
  void GetText(QTV_String& out) const;
  int GetFloat3(float* out) const;    // writes each float that parses
  int GetVector3(float* out) const;   // writes only when all three parse
  int GetMatrix4x4(float* out) const; // writes only when all 16 parse

  int32_t handled = 0;
  QTV_String key;
  QTV_String value;
};

// A read-position bookmark.
class QTV_FilePosition {
 public:
  QTV_FilePosition(FILE* file, bool remember);
  void Restore();  // seeks back to the remembered position when one is held

 private:
  int64_t position_ = 0;
  FILE* file_ = nullptr;
};
