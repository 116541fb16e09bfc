// A private folder per test (its own TMPDIR too, so that member copies can be
// counted), pack building, and the warning lines and boxes the code reports.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Modules/files/zip_fixture.h"
#include "platform/QTV_OS.h"
#include "qtv_os_script.h"

namespace varnock_fixture {

// The warning handler is a plain function and carries no object, so the lines are kept in a static
// list that outlives each test.
inline std::vector<std::string>& Warnings() {
  static std::vector<std::string> lines;
  return lines;
}
inline void CollectWarning(const QTV_String& text) { Warnings().push_back(text.GetData()); }

class VarnockTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    savedTmp_ = base ? base : "";
    // mkdtemp writes the unique letters over the six X's in place, which is why it gets the
    // string's own writable buffer. An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnock_test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern + "/";
    std::filesystem::create_directories(root_ + "tmp");
    setenv("TMPDIR", (root_ + "tmp").c_str(), 1);
    // The list still holds the lines of the test before, so it is emptied before the handler can
    // add new ones.
    Warnings().clear();
    QTV_OS::SetWarningHandler(&CollectWarning);
  }
  // TMPDIR is put back before the folder is deleted, so the variable never names a folder that is
  // gone.
  void TearDown() override {
    QTV_OS::SetWarningHandler(nullptr);
    if (savedTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", savedTmp_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    // An ofstream does not create folders, so the parents are made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void MakePack(const std::string& path, const std::vector<zip_fixture::Entry>& entries) {
    WriteFile(path, zip_fixture::Build(entries));
  }
  // Files left in the private temporary folder (member copies not deleted).
  size_t TempFileCount() {
    QTV_String folder;
    if (!QTV_OS::GetTempFolder(folder)) return 0;
    size_t n = 0;
    // The iterator does not descend, so a subfolder counts as one entry.
    for (const auto& e : std::filesystem::directory_iterator(folder.GetData())) (void)e, ++n;
    return n;
  }

  std::string root_;
  std::string savedTmp_;
  QTV_OSScript script_;
};

}  // namespace varnock_fixture
