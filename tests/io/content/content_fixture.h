// A temporary folder for hand-written content files, compressed or not, and
// the warnings printed while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_String.h"
#include "content/QTV_CR2TreeNode.h"
#include "platform/QTV_OS.h"
#include "qtv_test_deflate.h"

class ContentFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qtv_contentXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    Warnings().clear();
    QTV_OS::SetWarningHandler([](const QTV_String& text) { Warnings().push_back(text.c_str()); });
  }
  void TearDown() override {
    QTV_OS::SetWarningHandler(nullptr);
    std::filesystem::remove_all(dir_);
  }

  static std::vector<std::string>& Warnings() {
    static std::vector<std::string> warnings;
    return warnings;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // gzip (31) or zlib (15) framing of `text`.
  static std::string Deflate(const std::string& text, int windowBits = 31) { return QTV_TestDeflate(text, windowBits); }
  // name=value(child child ...) for every node from `first` on, in order.
  static std::string Shape(const QTV_CR2TreeNode* first) {
    std::string out;
    for (const QTV_CR2TreeNode* n = first; n; n = n->NextSibling()) {
      out += std::string(n->GetName()) + (*n->GetValue() ? "=" + std::string(n->GetValue()) : "");
      if (n->FirstChild()) out += "(" + Shape(n->FirstChild()) + ")";
      if (n->NextSibling()) out += " ";
    }
    return out;
  }
  // A crafted file for the refusal tables, and words its refusal must say.
  struct CraftedFile {
    std::string name;
    std::string bytes;
    const char* words;
  };
  // Expects a refusal's text to name the file's path and say the words.
  static void ExpectRefusalNames(const std::string& text, const std::string& path, const char* words) {
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(words), std::string::npos) << text;
  }
  // Readers' copies left in the private temporary folder ($TMPDIR). The
  // paging files of running processes ("<name>.<pid>.tmp") do not count.
  // Other test executables share the folder and may hold a copy of their
  // own for a moment: a copy counts only while it stays, looked at again
  // for up to a second, so that only one that is left behind is counted.
  static size_t TempFilesLeft() {
    QTV_String folder;
    QTV_OS::GetTempFolder(folder);
    auto copies = [&] {
      std::vector<std::string> names;
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(folder.c_str(), ec)) {
        if (entry.path().extension() != ".tmp") continue;
        const std::string stem = entry.path().stem().extension().string();
        if (stem.size() > 1 && stem.find_first_not_of("0123456789", 1) == std::string::npos) continue;
        names.push_back(entry.path().string());
      }
      std::sort(names.begin(), names.end());
      return names;
    };
    std::vector<std::string> left = copies();
    for (int look = 0; look < 20 && !left.empty(); ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::vector<std::string> now = copies();
      std::vector<std::string> stayed;
      std::set_intersection(left.begin(), left.end(), now.begin(), now.end(), std::back_inserter(stayed));
      left = std::move(stayed);
    }
    return left.size();
  }

  std::string dir_;
};
