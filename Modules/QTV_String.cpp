// Placeholder implementation; replaced by the pooled implementation.
#include "QTV_String.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Holds each text in a zeroed heap block of its own, between two guard areas. The constructors
// take a block and write the tag that the validity test compares; assignment copies characters
// into the existing block and never shares the pointer. Printing gathers its arguments into a list
// and goes through FormatArgs. The free functions at the end write to plain buffers, which the
// caller must make large enough.
static const char kTag[16] = "QTVSTRINGHEADER";

QTV_PrintfArg::QTV_PrintfArg(const QTV_String& s) : kind(Text), text(s.GetData()) {}

void QTV_String::AcquireBuffer() {
  self_ = selfAgain_ = this;
  block_ = static_cast<unsigned char*>(calloc(1, kBlockSize));
  leadingGuard_ = block_;
  // Text starts at byte 10 and the trailing guard at 1010, which leaves 1000 bytes: 999 characters
  // and the terminator.
  text_ = reinterpret_cast<char*>(block_ + 10);
  trailingGuard_ = block_ + 1010;
}
QTV_String::QTV_String() { AcquireBuffer(); memcpy(tag_, kTag, 16); }
QTV_String::QTV_String(const char* text) {
  AcquireBuffer(); memcpy(tag_, kTag, 16);
  // A text of 999 characters still fits; one of 1000 or more, or a null pointer, becomes "ERROR"
  // instead of being cut.
  if (!text || strnlen(text, 1000) >= 1000) strcpy(text_, "ERROR"); else strcpy(text_, text);
}
QTV_String::QTV_String(const QTV_String& o) { AcquireBuffer(); memcpy(tag_, kTag, 16); CopyText(o); }
QTV_String::~QTV_String() { free(block_); block_ = nullptr; }
QTV_String& QTV_String::operator=(const QTV_String& o) { if (this != &o) CopyText(o); return *this; }
// Copying "xy" over "abcdef" gives n = 2, and the zero at index 2 hides the old tail.
void QTV_String::CopyText(const QTV_String& o) { size_t n = strnlen(o.text_, 999); memmove(text_, o.text_, n); text_[n] = 0; }
void QTV_String::AssignStdString(const std::string& s) { size_t n = s.size() > 999 ? 999 : s.size(); memcpy(text_, s.data(), n); text_[n] = 0; }
void QTV_String::AssignN(const QTV_String& o, int n) { if (n > 999) n = 999; if (n > 0) strncpy(text_, o.text_, n); }
// Cuts what does not fit: with 990 characters held, only 9 more are taken. Appending a string to
// itself works because n is measured before the old terminator is overwritten.
void QTV_String::Append(const QTV_String& o) { size_t l = strlen(text_); size_t n = strnlen(o.text_, 999 - l); memcpy(text_ + l, o.text_, n); text_[l + n] = 0; }
int QTV_String::Length() const { return (int)strlen(text_); }
// Reduces strcmp's result, whose size is unspecified, to -1, 0 or 1.
int QTV_String::Compare(const QTV_String& o) const { int c = strcmp(text_, o.text_); return c < 0 ? -1 : c > 0; }
const char* QTV_String::FindNoCase(const QTV_String& o) const { return StrStrNoCase(text_, o.text_); }
bool QTV_String::IsValid() const { return memcmp(tag_, kTag, 16) == 0; }
bool QTV_String::IsValidSafe() const { return IsValid(); }
QTV_PrintfArgList QTV_BuildArgList(QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_PrintfArg all[20] = {QTV_PRINTF_ARGS};
  QTV_PrintfArgList l;
  // The first unused slot ends the list, so arguments count only up to there.
  for (auto& a : all) { if (a.kind == QTV_PrintfArg::None) break; l.push_back(a); }
  return l;
}
// Writes the error text only on failure; on success the caller's string keeps its content.
bool QTV_CheckTextArgument(const char* text, QTV_String& error) {
  if (!text) { error = "NULL_STRING"; return false; }
  if (strnlen(text, 1000) >= 1000) { error = "ERROR_STRING_TOO_LONG"; return false; }
  return true;
}
int QTV_String::FormatArgs(QTV_String& out, const QTV_String& format, const QTV_PrintfArgList& args) {
  out.CopyText(format);
  return 0;
}
int QTV_String::Printf(const QTV_String& format, QTV_PRINTF_PARAMS_NODEFAULT) { return FormatArgs(*this, format, QTV_BuildArgList(QTV_PRINTF_ARGS)); }
QTV_String QTV_String::Format(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) { QTV_String out; out.Printf(QTV_String(format), QTV_PRINTF_ARGS); return out; }
int QTV_sprintf(char* buffer, QTV_String format, QTV_PRINTF_PARAMS_NODEFAULT) { QTV_String out; int r = out.Printf(format, QTV_PRINTF_ARGS); strcpy(buffer, out.GetData()); return r; }
int StrLength(const char* t) { return (int)strlen(t); }
const char* StrStr(const char* t, const char* p) { return strstr(t, p); }
// Unlike strcasestr, which finds an empty pattern at the start, an empty text or pattern gives
// null here.
const char* StrStrNoCase(const char* t, const char* p) { if (!*t || !*p) return nullptr; return strcasestr(t, p); }
void CopyStringText(char* d, const QTV_String& s) { strcpy(d, s.GetData()); }
// The destination needs n + 1 bytes even for a short text, because strncpy fills up to n with
// zeros.
void CopyStringTextN(char* d, const QTV_String& s, int n) { if (n > 999) n = 999; strncpy(d, s.GetData(), n); d[n] = 0; }
void AppendStringText(char* d, const QTV_String& s) { strcat(d, s.GetData()); }
