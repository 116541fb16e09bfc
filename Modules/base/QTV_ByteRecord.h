// A byte record of a state, kept to tell later whether the state changed:
// values are appended as their bytes, texts with their length first, so that
// two different sequences never give the same record.
#pragma once

#include <string>
#include <utility>

namespace qtv_bytes {

template <class T>
void AppendBytes(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

inline void AppendText(std::string& out, const std::string& text) {
  AppendBytes(out, text.size());
  out.append(text);
}

// Runs `rebuild` unless the record `record(out)` writes of its inputs equals
// `unchanged`, the record kept after the last run that changed nothing; after
// a run, keeps the record when the run left it as it was, else forgets it.
template <class Record, class Rebuild>
void RebuildUnlessUnchanged(std::string& unchanged, Record&& record, Rebuild&& rebuild) {
  std::string before;
  record(before);
  if (!unchanged.empty() && before == unchanged) return;
  rebuild();
  std::string after;
  record(after);
  if (after == before)
    unchanged = std::move(after);
  else
    unchanged.clear();
}

}  // namespace qtv_bytes
