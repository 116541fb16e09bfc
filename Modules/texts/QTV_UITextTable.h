// The numbered interface texts: every label, help text, hint and message the
// interface shows is asked for here by number. The table is built in and
// constant; any thread may read it without a lock.
#pragma once

class QTV_UITextTable {
 public:
  static constexpr int kCount = 2015;  // texts 0..2014

  // Text `number`; "Error" for any number outside 0..2014 (negative ones
  // included). Never null; the pointer stays valid for the whole run and may
  // be passed on directly as a message or as a format text.
  static const char* GetText(int number);
  // The number of texts the table holds (kCount).
  static int GetCount() { return kCount; }
  // Frees a loaded language table. Only the built-in table exists here, so
  // there is nothing to free and the texts stay as they are.
  static void Clear() {}
};
