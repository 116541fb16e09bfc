// Shared fixture of the logger, trace and error tests: a private home,
// settings and documents folder, a fresh logger state, an interface thread
// and a box slot that records instead of showing.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Logger.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Thread.h"

namespace logger_test {

inline std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

inline long RecordBox(const QTV_String& text, const char* caption, long) {
  Boxes().push_back(std::string(caption) + "|" + text.GetData());
  fprintf(stderr, "BOX %s %s\n", caption, text.GetData());
  return QTV_Box::Ok;
}

// Undoes the substitution of the log (the table is a permutation).
inline std::string Decode(const std::string& stored) {
  unsigned char inverse[256];
  for (int c = 0; c < 256; ++c) inverse[QTV_Logger_EncodeChar(static_cast<unsigned char>(c))] = static_cast<unsigned char>(c);
  std::string out(stored);
  for (char& c : out) c = static_cast<char>(inverse[static_cast<unsigned char>(c)]);
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

class LoggerSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = std::filesystem::temp_directory_path().string() + "/ternvale-logger-XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back(0);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root_ = name.data();
    for (const char* sub : {"/home", "/config", "/documents"}) std::filesystem::create_directories(root_ + sub);
    SaveAndSet("HOME", root_ + "/home");
    SaveAndSet("XDG_CONFIG_HOME", root_ + "/config");
    SaveAndSet("XDG_DOCUMENTS_DIR", root_ + "/documents");
    QTV_ResetExceptionHandling();
    QTV_OS::SetInterfaceThread(std::this_thread::get_id());
    QTV_OS::SetBoxHandler(RecordBox);
    Boxes().clear();
  }

  void TearDown() override {
    QTV_ResetExceptionHandling();
    QTV_OS::SetBoxHandler(nullptr);
    QTV_OS::SetInterfaceThread(std::thread::id());
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->wasSet) setenv(it->name.c_str(), it->value.c_str(), 1);
      else unsetenv(it->name.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string LogPath() const { return root_ + "/documents/Ternvale-Log.txt"; }
  std::string LevelFilePath() const { return root_ + "/config/Ternvale/loggingLevel.ini"; }
  std::string Log() const { return Decode(ReadFile(LogPath())); }
  void FlushLog() {
    if (QTV_Logger* logger = QTV_Logger::GetInstance()) logger->Flush();
  }
  // Starts the logger and empties the log after its start records, at `level`.
  QTV_Logger* StartAtLevel(int level) {
    QTV_InitializeExceptionHandling();
    QTV_Logger* logger = QTV_Logger::GetInstance();
    logger->SetLoggingLevel(level);
    return logger;
  }
  // The log from the first record after the "MAIN" registration.
  std::string LogAfterStart() {
    FlushLog();
    std::string log = Log();
    size_t end = log.find('\n');
    return end == std::string::npos ? std::string() : log.substr(end + 1);
  }

  std::string root_;

 private:
  struct SavedVariable {
    std::string name;
    bool wasSet;
    std::string value;
  };
  void SaveAndSet(const char* name, const std::string& value) {
    const char* old = getenv(name);
    saved_.push_back({name, old != nullptr, old ? old : ""});
    setenv(name, value.c_str(), 1);
  }
  std::vector<SavedVariable> saved_;
};

// Runs `body` on a new thread and waits for it; answers the thread's id.
template <class F>
uint32_t OnWorker(F&& body) {
  uint32_t id = 0;
  std::thread t([&] {
    id = QTV_CurrentThreadId();
    body();
  });
  t.join();
  return id;
}

}  // namespace logger_test
