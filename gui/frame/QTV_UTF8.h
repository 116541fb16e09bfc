// Text conversions between the engine's 8-bit UTF-8 texts and the toolkit's
// wide strings.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

namespace QTV::GUI {

// The UTF-8 characters of `text`, NUL-terminated; the empty text when the
// conversion fails. On the interface thread the text is kept in the global
// keep-alive list and stays valid until the next ReleaseUTF8Texts (the main
// window's idle event). On any other thread it is kept in that thread's own
// list, which the interface never releases: it stays valid while the thread runs.
const char* ToUTF8(const wxString& text);
// The same conversion as an owned string, for callers that keep the text.
std::string ToUTF8String(const wxString& text);
// Frees every text kept by ToUTF8 on the interface thread.
void ReleaseUTF8Texts();

// A toolkit string from an 8-bit text: as UTF-8 when it is valid UTF-8, else
// in the system code page (CP1252; bytes it leaves undefined as Latin-1).
// A null text gives the empty string.
wxString FromUTF8(const char* text);
// The same string made in `out`, whose storage it reuses where it can.
void FromUTF8(const char* text, wxString& out);
// Whether the NUL-terminated `text` is valid UTF-8 made only of printable
// characters, tab, line feed and carriage return; false for null.
bool IsValidUTF8(const char* text);
// The length of the valid UTF-8 sequence that starts at text[at] (1 for any
// byte below 0x80), 0 when the byte there starts none: overlong forms,
// surrogates, values past U+10FFFF and cut-off sequences are invalid.
size_t UTF8SequenceLength(std::string_view text, size_t at);

}  // namespace QTV::GUI
