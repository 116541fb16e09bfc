// A buffered line writer for the exported text files: numbers are formatted
// with std::to_chars (locale-free; fixed with eight decimals is exactly what
// "%.8f" gives), bits of text are gathered in a block and handed to the stream a
// block at a time.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qtv_export {

class TextOut {
 public:
  explicit TextOut(FILE* file) : file_(file) {}
  ~TextOut() { Flush(); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  TextOut& Text(std::string_view text) {
    if (text.size() > kRoom) {
      Flush();
      Put(text.data(), text.size());
      return *this;
    }
    Reserve(text.size());
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  TextOut& Char(char c) {
    Reserve(1);
    buffer_[used_++] = c;
    return *this;
  }
  TextOut& Int(int64_t value) {
    Reserve(24);
    used_ = static_cast<size_t>(std::to_chars(buffer_ + used_, buffer_ + sizeof(buffer_), value).ptr - buffer_);
    return *this;
  }
  // The float widened to double, fixed with eight decimals.
  TextOut& Fixed8(float value) {
    Reserve(kNumberRoom);
    const auto result =
        std::to_chars(buffer_ + used_, buffer_ + sizeof(buffer_), static_cast<double>(value), std::chars_format::fixed, 8);
    used_ = static_cast<size_t>(result.ptr - buffer_);
    return *this;
  }
  void Flush() {
    if (used_ == 0) return;
    Put(buffer_, used_);
    used_ = 0;
  }

 private:
  // A float's largest fixed form: 39 digits, sign, point and eight decimals.
  static constexpr size_t kNumberRoom = 64;
  static constexpr size_t kRoom = 1 << 16;
  void Reserve(size_t bytes) {
    if (used_ + bytes > kRoom) Flush();
  }
  void Put(const char* data, size_t size) {
    // A short write leaves the stream's error set; the safe writer's commit sees it.
    if (file_ && size > 0) std::fwrite(data, 1, size, file_);
  }

  FILE* file_;
  size_t used_ = 0;
  char buffer_[kRoom + kNumberRoom];
};

}  // namespace qtv_export
