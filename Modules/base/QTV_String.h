// Pooled fixed-capacity strings and the typed formatter.
//
// A QTV_String holds at most 999 characters in a 1020-byte block taken from
// the process-wide QTV_String_Pool. Formatting takes a format and up to 20
// typed QTV_PrintfArg records; unused records are of kind 5 (none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QTV_String;

// One typed argument of the formatter.
struct QTV_PrintfArg {
  enum Kind : int32_t { Int = 0, Unsigned = 1, Real = 2, Char = 3, Text = 4, None = 5 };

  int32_t kind = None;
  double realValue = 0.0;
  uint64_t unsignedValue = 0;
  int64_t intValue = 0;
  const char* text = nullptr;
  int8_t character = 0;

  QTV_PrintfArg() = default;
  explicit QTV_PrintfArg(Kind k) : kind(k) {}
  QTV_PrintfArg(int v) : kind(Int), intValue(v) {}
  QTV_PrintfArg(long v) : kind(Int), intValue(v) {}
  QTV_PrintfArg(long long v) : kind(Int), intValue(v) {}
  QTV_PrintfArg(unsigned v) : kind(Unsigned), unsignedValue(v) {}
  QTV_PrintfArg(unsigned long v) : kind(Unsigned), unsignedValue(v) {}
  QTV_PrintfArg(unsigned long long v) : kind(Unsigned), unsignedValue(v) {}
  QTV_PrintfArg(float v) : kind(Real), realValue(v) {}
  QTV_PrintfArg(double v) : kind(Real), realValue(v) {}
  QTV_PrintfArg(char v) : kind(Char), character(static_cast<int8_t>(v)) {}
  QTV_PrintfArg(const char* v) : kind(Text), text(v) {}
  QTV_PrintfArg(const QTV_String& s);
};

// Declares the 20 argument records of every formatting entry point.
#define QTV_PRINTF_PARAMS                                                                          \
  QTV_PrintfArg a1 = {}, QTV_PrintfArg a2 = {}, QTV_PrintfArg a3 = {}, QTV_PrintfArg a4 = {},      \
  QTV_PrintfArg a5 = {}, QTV_PrintfArg a6 = {}, QTV_PrintfArg a7 = {}, QTV_PrintfArg a8 = {},      \
  QTV_PrintfArg a9 = {}, QTV_PrintfArg a10 = {}, QTV_PrintfArg a11 = {}, QTV_PrintfArg a12 = {},   \
  QTV_PrintfArg a13 = {}, QTV_PrintfArg a14 = {}, QTV_PrintfArg a15 = {}, QTV_PrintfArg a16 = {},  \
  QTV_PrintfArg a17 = {}, QTV_PrintfArg a18 = {}, QTV_PrintfArg a19 = {}, QTV_PrintfArg a20 = {}
#define QTV_PRINTF_PARAMS_NODEFAULT                                                                \
  QTV_PrintfArg a1, QTV_PrintfArg a2, QTV_PrintfArg a3, QTV_PrintfArg a4, QTV_PrintfArg a5,        \
  QTV_PrintfArg a6, QTV_PrintfArg a7, QTV_PrintfArg a8, QTV_PrintfArg a9, QTV_PrintfArg a10,       \
  QTV_PrintfArg a11, QTV_PrintfArg a12, QTV_PrintfArg a13, QTV_PrintfArg a14, QTV_PrintfArg a15,   \
  QTV_PrintfArg a16, QTV_PrintfArg a17, QTV_PrintfArg a18, QTV_PrintfArg a19, QTV_PrintfArg a20
#define QTV_PRINTF_ARGS a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20

using QTV_PrintfArgList = std::vector<QTV_PrintfArg>;

// The leading records up to (not including) the first of kind 5.
QTV_PrintfArgList QTV_BuildArgList(QTV_PRINTF_PARAMS);

// Checks a text argument; on failure `error` gets "NULL_STRING" or "ERROR_STRING_TOO_LONG".
bool QTV_CheckTextArgument(const char* text, QTV_String& error);

class QTV_String {
 public:
  static constexpr int kCapacity = 1000;   // text area including the zero
  static constexpr int kMaxLength = 999;
  static constexpr int kBlockSize = 1020;

  QTV_String();
  QTV_String(const char* text);  // null or >= 1000 characters gives "ERROR"
  QTV_String(const std::string& text) : QTV_String(text.c_str()) {}
  QTV_String(const QTV_String& other);
  ~QTV_String();

  QTV_String& operator=(const QTV_String& other);
  QTV_String& operator=(const char* text) { return *this = QTV_String(text); }

  void CopyText(const QTV_String& other);
  void AssignStdString(const std::string& s);
  void AssignN(const QTV_String& other, int n);  // strncpy semantics, within the text area
  void Append(const QTV_String& other);          // result cut at 999 characters

  // Callers may write through the pointer but must keep a zero within the
  // 1000-character text area.
  char* GetData(int offset = 0) { return text_ + offset; }
  const char* GetData(int offset = 0) const { return text_ + offset; }
  const char* c_str() const { return text_; }
  int Length() const;
  int Compare(const QTV_String& other) const;           // -1, 0, 1 (bytes as unsigned)
  const char* FindNoCase(const QTV_String& other) const;  // null when other is empty or absent
  bool IsValid() const;
  bool IsValidSafe() const;

  bool operator==(const QTV_String& o) const { return Compare(o) == 0; }
  bool operator!=(const QTV_String& o) const { return Compare(o) != 0; }
  bool operator<(const QTV_String& o) const { return Compare(o) < 0; }

  // Formatter entry points: each takes exactly 20 argument records. Every
  // conversion is checked before the C library sees it; results are cut at
  // 999 characters and numbers are written in the "C" locale.
  int Printf(const QTV_String& format, QTV_PRINTF_PARAMS);
  static QTV_String Format(const char* format, QTV_PRINTF_PARAMS);
  static int FormatArgs(QTV_String& out, const QTV_String& format, const QTV_PrintfArgList& args);

 private:
  void AcquireBuffer();

  char tag_[16];
  unsigned char* block_ = nullptr;
  QTV_String* self_ = nullptr;
  unsigned char* leadingGuard_ = nullptr;
  char* text_ = nullptr;
  unsigned char* trailingGuard_ = nullptr;
  QTV_String* selfAgain_ = nullptr;
};

// Formats into `buffer`, which must hold 1000 characters.
int QTV_sprintf(char* buffer, QTV_String format, QTV_PRINTF_PARAMS);

// Plain character-buffer helpers.
int StrLength(const char* text);
const char* StrStr(const char* text, const char* part);
const char* StrStrNoCase(const char* text, const char* part);
void CopyStringText(char* dst, const QTV_String& s);
void CopyStringTextN(char* dst, const QTV_String& s, int n);
void AppendStringText(char* dst, const QTV_String& s);
