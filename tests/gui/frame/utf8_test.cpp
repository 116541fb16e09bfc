// UTF-8 conversions: the validity rules, the code-page fallback and the
// lifetime of converted texts on the interface thread and on workers.
#include <gtest/gtest.h>

#include <clocale>
#include <future>
#include <string>
#include <thread>

#include "frame/QTV_UTF8.h"

using namespace QTV::GUI;

TEST(UTF8Validity, AcceptsAndRejectsByTheByteTable) {
  const struct {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain text 0-9 ~", true},
      {"tab\tline\nreturn\r", true},
      {"caf\xC3\xA9", true},
      {"\xE0\xA0\x80", true},          // U+0800, the first three-byte form
      {"\xED\x9F\xBF", true},          // U+D7FF, just below the surrogates
      {"\xEF\xBF\xBD", true},
      {"\xF0\x90\x80\x80", true},      // U+10000
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
      {"\xED\xA0\x80", false},         // an encoded surrogate
      {"\xC0\x80", false},             // overlong
      {"\xC1\xBF", false},             // overlong
      {"\xE0\x9F\xBF", false},         // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", false},     // overlong four-byte form
      {"\xF4\x90\x80\x80", false},     // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},                 // a lone continuation byte
      {"a\x01", false},
      {"\x7F", false},
      {"\xC3", false},                 // cut off by the end of the text
      {"\xE2\x82", false},
      {"\xE9t\xE9", false},            // CP1252 text
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUTF8(c.bytes), c.valid) << '"' << c.bytes << '"';
  EXPECT_FALSE(IsValidUTF8(nullptr));
}

TEST(UTF8FromText, ValidUTF8OrTheCP1252CodePage) {
  // The code page is CP1252 whatever the locale.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  const struct {
    const char* bytes;
    std::wstring expected;
  } cases[] = {
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xE9", L"\u00E9"},
      {"caf\xE9", L"caf\u00E9"},
      {"\x80 5", L"\u20AC 5"},  // the euro sign of CP1252
      {"\x81", L"\u0081"},      // left undefined by CP1252: taken as Latin-1
      {"", L""},
      {"Object 12\tA\r\n", L"Object 12\tA\r\n"},  // plain ASCII
      {"a\x01z", L"a\u0001z"},                      // a control byte: not UTF-8 text
      {"a\x7F", L"a\u007F"},
      {"\xC3\xA9t\xC3\xA9 ok", L"\u00E9t\u00E9 ok"},
  };
  // The form that makes the string in a given one gives the same, whatever
  // that string held before (longer, shorter or not ASCII).
  wxString reused = wxString::FromUTF8("a longer text held before every case \xC3\xA9");
  for (const auto& c : cases) {
    EXPECT_EQ(FromUTF8(c.bytes).ToStdWstring(), c.expected) << '"' << c.bytes << '"';
    FromUTF8(c.bytes, reused);
    EXPECT_EQ(reused.ToStdWstring(), c.expected) << '"' << c.bytes << '"';
  }
  EXPECT_TRUE(FromUTF8(nullptr).empty());
  FromUTF8(nullptr, reused);
  EXPECT_TRUE(reused.empty());
  // Long texts, plain and with a last letter that is not ASCII.
  for (size_t length : {255u, 256u, 257u, 1000u}) {
    SCOPED_TRACE(length);
    const std::string plain(length, 'x');
    EXPECT_EQ(FromUTF8(plain.c_str()).ToStdWstring(), std::wstring(length, L'x'));
    EXPECT_EQ(FromUTF8((plain + "\xC3\xA9").c_str()).ToStdWstring(), std::wstring(length, L'x') + L"\u00E9");
    FromUTF8(plain.c_str(), reused);
    EXPECT_EQ(reused.ToStdWstring(), std::wstring(length, L'x'));
    FromUTF8((plain + "\xC3\xA9").c_str(), reused);
    EXPECT_EQ(reused.ToStdWstring(), std::wstring(length, L'x') + L"\u00E9");
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(UTF8ToText, TextsLiveUntilTheRelease) {
  const char* empty = ToUTF8(wxString());
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  const char* first = ToUTF8(wxString(L"caf\u00E9"));
  for (int i = 0; i < 1000; ++i) ToUTF8(wxString::Format("text %d", i));
  EXPECT_STREQ(first, "caf\xC3\xA9");
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(ToUTF8String(wxString(L"\u20AC")), "\xE2\x82\xAC");
  EXPECT_EQ(FromUTF8(ToUTF8(wxString(L"\u00FC\u4E2D"))), wxString(L"\u00FC\u4E2D"));
  ReleaseUTF8Texts();
}

TEST(UTF8ToText, AWorkersTextOutlivesTheInterfaceRelease) {
  std::promise<void> converted, released;
  std::string seen;
  std::thread worker([&] {
    const char* text = ToUTF8(wxString(L"worker caf\u00E9 with a text longer than a short string"));
    converted.set_value();
    released.get_future().wait();
    seen = text;
  });
  converted.get_future().wait();
  // The interface thread's idle release, then new texts that would reuse freed memory.
  ReleaseUTF8Texts();
  for (int i = 0; i < 200; ++i) ToUTF8(wxString::Format("interface text %d that is long enough to allocate", i));
  released.set_value();
  worker.join();
  EXPECT_EQ(seen, "worker caf\xC3\xA9 with a text longer than a short string");
  ReleaseUTF8Texts();
}
