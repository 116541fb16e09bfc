#include "base/QTV_WordList.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/QTV_Memory.h"
#include "base/QTV_String.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A private copy of the text, as a QTV_String reads it; null for a null text.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  QTV_String s(text);
  size_t length = strlen(s.GetData());
  auto* copy = static_cast<char*>(QTV_Malloc(length + 1));
  if (copy) memcpy(copy, s.GetData(), length + 1);
  return copy;
}

// Cuts `text` into words in place: each separator after a word becomes a zero.
// A word that begins with '"' runs to the next '"' followed by a separator or
// the end (that quote is dropped), else to the end of the text.
void SplitInPlace(char* text, std::vector<char*>& words) {
  char* p = text;
  while (p && *p) {
    while (IsSeparator(*p)) ++p;
    if (!*p) break;
    char* start;
    if (*p == '"') {
      start = ++p;
      while (*p && !(*p == '"' && (p[1] == 0 || IsSeparator(p[1])))) ++p;
      if (*p) *p++ = 0;  // the closing quote
    } else {
      start = p;
      while (*p && !IsSeparator(*p)) ++p;
    }
    if (*p) *p++ = 0;  // the separator
    words.push_back(start);
  }
}

}  // namespace

QTV_WordList::QTV_WordList(const char* text) : copy_(CopyText(text)) {
  std::vector<char*> cut;
  SplitInPlace(copy_, cut);
  words_.assign(cut.begin(), cut.end());
}

QTV_WordList::~QTV_WordList() { QTV_Free(copy_); }

int QTV_WordList::Find(const char* key) const {
  if (!key) return -1;
  size_t n = strlen(key);
  for (size_t i = 0; i < words_.size(); ++i)
    if (words_[i].size() >= n && strncasecmp(words_[i].c_str(), key, n) == 0) return static_cast<int>(i);
  return -1;
}

bool QTV_WordList::GetInt(int* value, const char* key) const {
  int index = Find(key);
  if (index < 0) return false;
  size_t equals = words_[static_cast<size_t>(index)].find('=');
  if (equals == std::string::npos) return false;
  long number = strtol(words_[static_cast<size_t>(index)].c_str() + equals + 1, nullptr, 10);
  if (value) *value = number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : static_cast<int>(number);
  return true;
}

void QTV_WordList::SetInt(int value, const char* key) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  SetWord(text, key ? key : "");
}

void QTV_WordList::SetWord(std::string value, std::string key) {
  std::string word = key + "=" + value;
  int index = Find(key.c_str());
  if (index < 0) words_.push_back(std::move(word));
  else words_[static_cast<size_t>(index)] = std::move(word);
}

std::string QTV_WordList::Join() const {
  std::string out;
  for (size_t i = 0; i < words_.size(); ++i) {
    if (i) out += ' ';
    out += words_[i];
  }
  return out;
}

QTV_SplitWordArray::~QTV_SplitWordArray() { QTV_FreeSplitWords(*this); }

void QTV_SplitWords(QTV_SplitWordArray& array, const char* text) {
  QTV_FreeSplitWords(array);
  array.copy = CopyText(text);
  SplitInPlace(array.copy, array.words);
}

void QTV_FreeSplitWords(QTV_SplitWordArray& array) {
  array.words.clear();
  QTV_Free(array.copy);
  array.copy = nullptr;
}
