// Helpers of the persistence tests: in-memory style access to temporary files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/QTV_Errors.h"
#include "qtv_error_text.h"

// A temporary binary file ("w+b") that is removed when closed.
class TempFile {
 public:
  TempFile() : file_(tmpfile()) {}
  explicit TempFile(const std::string& content) : TempFile() {
    fwrite(content.data(), 1, content.size(), file_);
    rewind(file_);
  }
  ~TempFile() {
    if (file_) fclose(file_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  FILE* get() const { return file_; }
  // The whole content; the position is left at the start.
  std::string Content() const {
    fflush(file_);
    rewind(file_);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file_)) > 0) out.append(buffer, n);
    rewind(file_);
    return out;
  }

 private:
  FILE* file_;
};

// A read-only stream over a text that cannot seek and has no file behind it
// (as a pipe): readers see neither its size nor a position.
class StreamFile {
 public:
  explicit StreamFile(std::string content) : content_(std::move(content)) {
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* out, size_t size) -> ssize_t {
      auto* self = static_cast<StreamFile*>(cookie);
      const size_t n = std::min(size, self->content_.size() - self->at_);
      memcpy(out, self->content_.data() + self->at_, n);
      self->at_ += n;
      return static_cast<ssize_t>(n);
    };
    file_ = fopencookie(this, "r", io);
  }
  ~StreamFile() {
    if (file_) fclose(file_);
  }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  FILE* get() const { return file_; }

 private:
  std::string content_;
  size_t at_ = 0;
  FILE* file_ = nullptr;
};

inline std::string Repeat(const std::string& part, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += part;
  return out;
}

// Every '\n' becomes "\r\n".
inline std::string ToCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
