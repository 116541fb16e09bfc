// A private settings folder for one test: a fresh folder under $TMPDIR into
// whose "config" sub-folder $XDG_CONFIG_HOME points while the object lives.
// The previous value comes back and the folder is removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class QTV_TestConfigHome {
 public:
  explicit QTV_TestConfigHome(const char* prefix) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) return;
    root_ = buffer.data();
    const char* previous = getenv("XDG_CONFIG_HOME");
    hadConfigHome_ = previous != nullptr;
    if (previous) previousConfigHome_ = previous;
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  }
  ~QTV_TestConfigHome() {
    if (root_.empty()) return;
    if (hadConfigHome_)
      setenv("XDG_CONFIG_HOME", previousConfigHome_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  QTV_TestConfigHome(const QTV_TestConfigHome&) = delete;
  QTV_TestConfigHome& operator=(const QTV_TestConfigHome&) = delete;

  // The folder; empty when it could not be made.
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
  bool hadConfigHome_ = false;
  std::string previousConfigHome_;
};
