// A byte record of a state, kept to tell later whether the state changed:
// values are appended as their bytes, texts with their length first, so that
// two different sequences never give the same record.
#pragma once

#include <string>

namespace qtv_bytes {

template <class T>
void AppendBytes(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

inline void AppendText(std::string& out, const std::string& text) {
  AppendBytes(out, text.size());
  out.append(text);
}

}  // namespace qtv_bytes
