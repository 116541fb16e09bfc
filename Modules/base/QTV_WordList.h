// Word lists: a text split at blanks, tabs and line feeds, where a word that
// begins with a double quote runs to the closing quote and may hold blanks.
// Words of the form key=value serve as settings (e.g. "QTV_ID=12").
#pragma once

#include <string>
#include <vector>

class QTV_WordList {
 public:
  // Copies `text` (through a QTV_String: 1000 or more characters read as "ERROR").
  // A null text gives an empty list.
  explicit QTV_WordList(const char* text);
  ~QTV_WordList();
  QTV_WordList(const QTV_WordList&) = delete;
  QTV_WordList& operator=(const QTV_WordList&) = delete;

  // Index of the first word that begins with `key` (without case); -1 when none.
  int Find(const char* key) const;
  // The number after the first '=' of the key's word; false without word or '='.
  bool GetInt(int* value, const char* key) const;
  void SetInt(int value, const char* key);
  // Replaces the key's word by key=value, or appends that word.
  void SetWord(std::string value, std::string key);
  // The words joined by single blanks (quotes removed while splitting stay removed).
  std::string Join() const;

  const std::vector<std::string>& Words() const { return words_; }

 private:
  std::vector<std::string> words_;
  char* copy_ = nullptr;  // working copy of the text, from QTV_Malloc
};

// Words cut in place from a private copy of a text; the pointers live as long
// as the copy, which QTV_FreeSplitWords (or the destructor) releases.
struct QTV_SplitWordArray {
  std::vector<char*> words;
  char* copy = nullptr;
  QTV_SplitWordArray() = default;
  ~QTV_SplitWordArray();
  QTV_SplitWordArray(const QTV_SplitWordArray&) = delete;
  QTV_SplitWordArray& operator=(const QTV_SplitWordArray&) = delete;
};

// Copies `text` (through a QTV_String) and splits the copy into `array`, replacing
// what it held. A null text gives an empty array without a copy.
void QTV_SplitWords(QTV_SplitWordArray& array, const char* text);
void QTV_FreeSplitWords(QTV_SplitWordArray& array);
