#include "frame/QTV_UTF8.h"

#include <wx/strconv.h>
#include <wx/thread.h>

#include <deque>
#include <iterator>
#include <mutex>

namespace QTV::GUI {

namespace {

// Texts handed out on the interface thread, freed at its idle release. A
// deque keeps the strings in place as it grows, so earlier pointers stay valid.
std::mutex& KeptTextsLock() {
  static std::mutex lock;
  return lock;
}
std::deque<std::string>& KeptTexts() {
  static std::deque<std::string> texts;
  return texts;
}

}  // namespace

std::string ToUTF8String(const wxString& text) {
  const wxScopedCharBuffer buffer = text.utf8_str();
  // A failed conversion gives a null or empty buffer; the text ends at its first NUL.
  return buffer.data() ? std::string(buffer.data()) : std::string();
}

const char* ToUTF8(const wxString& text) {
  std::string converted = ToUTF8String(text);
  if (!wxIsMainThread()) {
    // A worker's texts must outlive the interface thread's idle release.
    thread_local std::deque<std::string> workerTexts;
    return workerTexts.emplace_back(std::move(converted)).c_str();
  }
  std::lock_guard<std::mutex> guard(KeptTextsLock());
  return KeptTexts().emplace_back(std::move(converted)).c_str();
}

void ReleaseUTF8Texts() {
  std::lock_guard<std::mutex> guard(KeptTextsLock());
  KeptTexts().clear();
  KeptTexts().shrink_to_fit();
}

namespace {

// Printable ASCII (tab, line feed and carriage return too) reads the same in
// every form: the text's characters copied to `wide` without a conversion,
// with their count; false when the text has another byte or does not fit.
bool CopyPlainASCII(const char* text, wchar_t (&wide)[256], size_t& length) {
  for (length = 0; length < std::size(wide); ++length) {
    const unsigned char c = static_cast<unsigned char>(text[length]);
    if (c == 0) return true;
    if (c > 0x7E || (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D)) return false;
    wide[length] = static_cast<wchar_t>(c);
  }
  return false;
}

}  // namespace

wxString FromUTF8(const char* text) {
  if (!text) return wxString();
  wchar_t wide[256];
  size_t length = 0;
  if (CopyPlainASCII(text, wide, length)) return wxString(wide, length);
  if (IsValidUTF8(text)) return wxString::FromUTF8(text);
  // The system code page is CP1252 whatever the locale says.
  static wxCSConv cp1252(wxFONTENCODING_CP1252);
  wxString converted(text, cp1252);
  if (converted.empty() && *text) converted = wxString(text, wxConvISO8859_1);
  return converted;
}

void FromUTF8(const char* text, wxString& out) {
  wchar_t wide[256];
  size_t length = 0;
  if (text && CopyPlainASCII(text, wide, length))
    out.assign(wide, length);
  else
    out = FromUTF8(text);
}

size_t UTF8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
  return length;
}

bool IsValidUTF8(const char* text) {
  if (!text) return false;
  const std::string_view view(text);
  for (size_t i = 0; i < view.size();) {
    const unsigned char lead = static_cast<unsigned char>(view[i]);
    // Of the single bytes only printable ones, tab, line feed and carriage return.
    if (lead < 0x80 && lead != 0x09 && lead != 0x0A && lead != 0x0D && (lead < 0x20 || lead > 0x7E)) return false;
    const size_t length = UTF8SequenceLength(view, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace QTV::GUI
