// A temporary file that block readers and writers use like a file, with its
// text at hand.
#pragma once

#include <cstdio>
#include <string>

class QTV_TestTextFile {
 public:
  QTV_TestTextFile() : file_(std::tmpfile()) {}
  explicit QTV_TestTextFile(const std::string& text) : QTV_TestTextFile() {
    std::fputs(text.c_str(), file_);
    std::rewind(file_);
  }
  ~QTV_TestTextFile() { std::fclose(file_); }
  FILE* get() { return file_; }
  std::string Text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    std::rewind(file_);
    return text;
  }

 private:
  FILE* file_;
};
