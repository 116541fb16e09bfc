// The base of the tests that run the engine: every process-wide slot saved
// and put back (QTV_ProcessStateScope), a fresh settings folder, scripted
// boxes, recorded line reports, a process end that returns, and the engine
// created after the subclass registered its managers; when the test ends, the
// engine goes, and for scenes of the engine's own managers also its manager
// registry (which the program keeps until the process ends) with the deferred
// deletions run, so that one test's scene does not stay in memory for the
// rest of the run. Also the recorder of the events a pump runs.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/QTV_Engine.h"
#include "base/QTV_Lifetime.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"
#include "platform/QTV_OS.h"
#include "qtv_os_script.h"
#include "qtv_process_scope.h"
#include "qtv_test_config_home.h"

// Runs one pass of the event queue with `ids` bound to a recorder; answers the
// ids of the events that ran, in order, and keeps copies of them.
class EventRecorder {
 public:
  std::vector<int32_t> Pump(std::initializer_list<int32_t> ids) {
    recorded_.clear();
    std::map<int32_t, QTV_EventHandler> previous;
    for (int32_t id : ids) {
      previous[id] = QTV_GetEventHandler(id);
      QTV_RegisterEventHandler(id, id + 1, &Record);
    }
    current_ = this;
    QTV_ProcessEvents();
    current_ = nullptr;
    for (auto& [id, handler] : previous) QTV_RegisterEventHandler(id, id + 1, handler);
    std::vector<int32_t> out;
    for (const QTVEvent& e : recorded_) out.push_back(e.id);
    return out;
  }
  const std::vector<QTVEvent>& Events() const { return recorded_; }

 private:
  static bool Record(QTVEvent& event) {
    if (current_) current_->recorded_.push_back(event);
    return true;
  }
  static inline EventRecorder* current_ = nullptr;
  std::vector<QTVEvent> recorded_;
};

// The line reports seen while a test runs.
struct LineReportLog {
  std::vector<std::string> messages, warnings, repeats;
};

class EngineScene : public testing::Test {
 public:
  // Called after RegisterManagers at every start: a library's test support
  // may wrap the registered factories (tools/shapes/shared_brush_shape.h).
  static inline void (*afterRegisterManagers)() = nullptr;

 protected:
  // `name` names the test's settings folder.
  explicit EngineScene(const char* name) : name_(name) {}

  // Registers the managers of the libraries the scene needs
  // (QTV_Managers::SetFactory); runs right before the engine is created.
  virtual void RegisterManagers() {}

  void SetUp() override {
    configHome_.emplace(name_);
    root_ = configHome_->Root();
    ASSERT_FALSE(root_.empty());

    QTV_Engine::DeleteInstance();
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_ClearEventQueues();
    RegisterManagers();
    if (afterRegisterManagers) afterRegisterManagers();
    log_ = LineReportLog();
    QTV_OS::SetMessageHandler([](const QTV_String& t) { log_.messages.push_back(t.c_str()); });
    QTV_OS::SetWarningHandler([](const QTV_String& t) { log_.warnings.push_back(t.c_str()); });
    QTV_OS::SetRepeatHandler([](const QTV_String& t) { log_.repeats.push_back(t.c_str()); });
    QTV_OS::SetRepeatMessageHandler([](const QTV_String& t) { log_.repeats.push_back(t.c_str()); });
    // A fresh "last text", so that no-repeat reports start over.
    QTV_OS::PrintHint("%s", "");
    QTV_OS::PrintMessage("%s", "-- test start --");
    log_.messages.clear();

    engine_ = QTV_Engine::CreateInstance("Ternvale");
    ASSERT_NE(engine_, nullptr);
    registry_ = engine_->managers;
    QTV_ClearEventQueues();
  }

  void TearDown() override {
    // The registry of the engine the test ends with, and the one it started
    // with when the test ended that engine itself.
    QTV_Managers* current = QTV_Managers::GetCurrent();
    QTV_Engine::DeleteInstance();
    QTV_Engine::SetProcessEndHandler(nullptr);
    QTV_ClearEventQueues();
    if (releaseManagersAtEnd_) {
      ReleaseRegistry(current);
      if (registry_ != current) ReleaseRegistry(registry_);
      ReclaimAllDeferredDeletions();
    }
    registry_ = nullptr;
    engine_ = nullptr;
    configHome_.reset();
  }

  // The ids of the events posted since the last pump that are among `ids` (the queue is run once).
  std::vector<int32_t> PumpEvents(std::initializer_list<int32_t> ids) { return recorder_.Pump(ids); }

  QTV_ProcessStateScope processState_;  // first: saves before and restores after everything below
  static inline LineReportLog log_;
  QTV_OSScript script_;
  EventRecorder recorder_;
  QTV_Engine* engine_ = nullptr;
  std::optional<QTV_TestConfigHome> configHome_;
  std::string root_;
  // Whether the test's end also frees the registry's managers: for scenes
  // whose managers are all the engine's own (a stand-in registered from the
  // test's own storage must not be deleted).
  bool releaseManagersAtEnd_ = false;

 private:
  // Deletes the managers of a registry whose engine is gone, last made first, then the registry.
  static void ReleaseRegistry(QTV_Managers* registry) {
    if (!registry) return;
    registry->StopAllBackgroundWork();
    std::vector<QTV_Manager*> managers;
    for (QTV_Manager* manager : registry->GetManagers()) managers.push_back(manager);
    for (auto manager = managers.rbegin(); manager != managers.rend(); ++manager) delete *manager;
    delete registry;
  }
  // Enough reclaim passes that every block queued for deletion so far is freed
  // (a block waits ten passes).
  static void ReclaimAllDeferredDeletions() {
    for (int pass = 0; pass <= 10; ++pass) QTV_ReclaimDeferredDeletions();
  }

  QTV_Managers* registry_ = nullptr;
  const char* name_;
};
