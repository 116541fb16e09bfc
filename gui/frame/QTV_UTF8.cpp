#include "frame/QTV_UTF8.h"

#include <wx/strconv.h>
#include <wx/thread.h>

#include <deque>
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

wxString FromUTF8(const char* text) {
  if (!text) return wxString();
  if (IsValidUTF8(text)) return wxString::FromUTF8(text);
  // The system code page is CP1252 whatever the locale says.
  static wxCSConv cp1252(wxFONTENCODING_CP1252);
  wxString converted(text, cp1252);
  if (converted.empty() && *text) converted = wxString(text, wxConvISO8859_1);
  return converted;
}

bool IsValidUTF8(const char* text) {
  if (!text) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  // Continuation byte i of a sequence must lie in [lo, hi].
  auto inRange = [](unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; };
  while (*p) {
    const unsigned char lead = *p;
    if (lead == 0x09 || lead == 0x0A || lead == 0x0D || inRange(lead, 0x20, 0x7E)) {
      ++p;
      continue;
    }
    int length = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    if (inRange(lead, 0xC2, 0xDF)) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3, lo = 0xA0;
    } else if (inRange(lead, 0xE1, 0xEC) || lead == 0xEE || lead == 0xEF) {
      length = 3;
    } else if (lead == 0xED) {
      length = 3, hi = 0x9F;
    } else if (lead == 0xF0) {
      length = 4, lo = 0x90;
    } else if (inRange(lead, 0xF1, 0xF3)) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4, hi = 0x8F;
    } else {
      return false;
    }
    // The terminating NUL fails every range, so a cut-off sequence stops here.
    if (!inRange(p[1], lo, hi)) return false;
    for (int i = 2; i < length; ++i)
      if (!inRange(p[i], 0x80, 0xBF)) return false;
    p += length;
  }
  return true;
}

}  // namespace QTV::GUI
