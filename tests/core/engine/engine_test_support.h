// Fixtures for the engine tests: a fresh settings folder per test, scripted
// boxes, a process-end handler that returns, and a recorder of posted events.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <optional>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "qtv_engine_scene.h"
#include "qtv_os_script.h"
#include "qtv_process_scope.h"
#include "qtv_test_config_home.h"

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A fresh $XDG_CONFIG_HOME per test; the engine instance and the event queues
// are cleared before and after.
class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    configHome_.emplace("engine_test");
    root_ = configHome_->Root();
    ASSERT_FALSE(root_.empty());
    settingsFolder_ = root_ + "/config/Ternvale/";
    QTV_Engine::DeleteInstance();
    QTV_Engine::SetProcessEndHandler(&OnProcessEnd);
    exitCodes_.clear();
    QTV_ClearEventQueues();
  }

  void TearDown() override {
    QTV_Engine::DeleteInstance();
    QTV_Engine::SetProcessEndHandler(nullptr);
    QTV_ClearEventQueues();
    configHome_.reset();
  }

  std::string SettingsFile() const { return settingsFolder_ + "Ternvale_v8.ini"; }
  void WriteSettings(const std::string& text) {
    std::string command = "mkdir -p '" + settingsFolder_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    WriteWholeFile(SettingsFile(), text);
  }
  // The boxes shown so far whose text is the video-driver message.
  static size_t DriverMessages(const QTV_OSScript& script) {
    size_t n = 0;
    for (const auto& box : script.Boxes())
      if (box.text.find("video card drivers") != std::string::npos) ++n;
    return n;
  }

  static void OnProcessEnd(int code) { exitCodes_.push_back(code); }

  QTV_ProcessStateScope processState_;  // first: saves before and restores after everything below
  QTV_OSScript script_;
  std::optional<QTV_TestConfigHome> configHome_;
  std::string root_;
  std::string settingsFolder_;
  static inline std::vector<int> exitCodes_;

 private:
};

// A running engine for the tests of code that reaches it (its redraw request,
// its settings), in a private settings folder and with a process end that
// returns. Test managers are registered with QTV_Managers::SetFactory before
// it is made. The engine is deleted when the object goes; get() is null when
// the settings folder could not be made.
class RunningEngine {
 public:
  RunningEngine() : configHome_("running_engine") {
    QTV_Engine::DeleteInstance();
    QTV_Engine::SetProcessEndHandler([](int) {});
    if (!configHome_.Root().empty()) engine_ = QTV_Engine::CreateInstance("Ternvale");
  }
  ~RunningEngine() {
    QTV_Engine::DeleteInstance();
    QTV_Engine::SetProcessEndHandler(nullptr);
  }
  RunningEngine(const RunningEngine&) = delete;
  RunningEngine& operator=(const RunningEngine&) = delete;

  QTV_Engine* get() const { return engine_; }
  QTV_Engine* operator->() const { return engine_; }

 private:
  QTV_TestConfigHome configHome_;  // outlives the engine: its deletion saves the settings there
  QTV_Engine* engine_ = nullptr;
};
