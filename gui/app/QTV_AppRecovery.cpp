// The recovery save after the first error of a run, and the state dump that
// writes the log's tail while F9 is held.
//
// The logger calls the first-error handler with its lock held. The handler
// only records the error; the dialogue runs where no logger lock is held
// (right after the application's catches, else from the event loop), so a
// worker that logs during the save does not wait for ever.
#include <wx/app.h>
#include <wx/log.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "app/QTV_App.h"
#include "app/QTV_AppDriver.h"
#include "app/QTV_AppInternal.h"
#include "base/QTV_Errors.h"
#include "base/QTV_Locks.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Thread.h"
#include "base/QTV_Trace.h"
#include "files/QTV_FileHandling.h"
#include "managers/QTV_IOManagerInterface.h"
#include "platform/QTV_OS.h"

namespace QTV::GUI {

namespace {

constexpr const char* kAskToSave =
    "An error occurred and the program must terminate. Would you like to attempt to save the project "
    "now?\n\nIn many cases, THE PROJECT MAY BE RECOVERABLE.\n\nIf this is a large project, it may take a while to "
    "save.\n\nPLEASE DO NOT TERMINATE THE PROCESS while the file is saving or you will not be able to recover "
    "it.\n\nClick OK to attempt to save the current project.\nClick Cancel to quit immediately";
constexpr const char* kAskToCancel = "Are you sure that you want to cancel saving the project? ";
constexpr const char* kReportOnly =
    "And an error report file has been saved as...\n\n%s\n\n( Depending on the severity of the error, it may or "
    "may not reload properly )\n\nPlease send this file to Ternvale technical support to help us solve the issue.";
constexpr const char* kSaved =
    "The following error occured...\n\n%s\n\nThe current project has been saved as...\n\n%s\n\nand an error "
    "report file has been saved as...\n\n%s\n\n( Depending on the severity of the error, it may or may not "
    "reload properly )\n\nPlease send these files to Ternvale technical support to help us solve the issue.";
constexpr const char* kNotSaved =
    "The following error occured...\n\n%s\n\nThe current project could not be saved as...\n\n%s\n\nAn error "
    "report file has been saved as...\n\n%s\n\n( Depending on the severity of the error, it may or may not "
    "reload properly )\n\nPlease send this file to Ternvale technical support to help us solve the issue.";

std::atomic<bool> g_recoveryStarted{false};
std::atomic<bool> g_recoveryPending{false};
std::string g_pendingText;
// F9 as the interface thread's filter saw it last. The state-dump thread
// sleeps until F9 goes down and then dumps about every 50 ms while it stays
// down, so that it does not wake at all while the key is up. Never destroyed:
// the thread waits on it until the process ends.
struct StateDumpKey {
  std::mutex mutex;
  std::condition_variable wake;
  bool down = false;
};
StateDumpKey& DumpKey() {
  static auto* key = new StateDumpKey;
  return *key;
}
constexpr int kStateDumpPollMs = 50;

QTV_String DocumentsFolder() {
  QTV_String folder;
  QTV_OS::GetDocumentsFolder(folder);
  return folder;
}

QTV_String ErrorReportPath() {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  return logger ? logger->GetLogFilePath() : QTV_String("");
}

// Saves through a temporary name in the same folder and renames it over the
// recovery file only once the save succeeded; a failed save leaves an earlier
// recovery file as it was.
bool SaveRecoveryProject(const std::string& path) {
  const std::string temporary = path + ".saving";
  std::remove(temporary.c_str());
  const bool saved = QTV_IOManagerInterface::Get().SaveProjectToFile(temporary.c_str());
  if (saved && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

// The log's tail into the state-dump file, under the logger's lock.
void DumpState() {
  QTV_LockLogger();
  const std::string path = std::string(DocumentsFolder().GetData()) + "SendMeToTernvale.txt";
  if (FILE* file = QTV_fopen(path.c_str(), "w")) {
    QTV_LogLocation("Dumping current state", 0, 1);
    QTV_AppendLogTail(file);
    QTV_fclose(file);
    QTV_OS::PrintWarning("Please send the following file to Ternvale for inspection\n%s\n", path.c_str());
  } else {
    QTV_OS::PrintWarning("error writing the file...\n%s\n", path.c_str());
  }
  QTV_UnlockLogger();
}

int StateDumpThread(void*) {
  StateDumpKey& key = DumpKey();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(key.mutex);
      key.wake.wait(lock, [&key] { return key.down; });
    }
    DumpState();
    std::this_thread::sleep_for(std::chrono::milliseconds(kStateDumpPollMs));
  }
}

}  // namespace

void OnFirstError(const char* text) {
  if (g_recoveryPending.exchange(true)) return;
  g_pendingText = text ? text : "";
  // Errors reported outside the application's catches: the event loop runs the dialogue.
  if (wxTheApp) wxTheApp->CallAfter([] { RunPendingRecovery(); });
}

void RunPendingRecovery() {
  if (!g_recoveryPending.load()) return;
  if (App* app = App::Get()) app->TryToSaveAfterException(g_pendingText.c_str());
}

void App::TryToSaveAfterException(const char* text) {
  if (g_recoveryStarted.exchange(true)) return;
  wxLogError("Unexpected exception has occurred: %s", text);
  const std::string documents = DocumentsFolder().GetData();
  const std::string recoveryPath = documents + "Ternvale-Recovery.ternvale";
  const QTV_String reportPath = ErrorReportPath();
  QTV_TestReport("Recovery save offered");
  if (AppDriver* driver = GetAppDriver()) driver->RecoveryOffered();

  if (!QTV_OS::ConfirmOkCancel("%s", kAskToSave) && QTV_OS::Confirm("%s", kAskToCancel)) {
    QTV_OS::ShowError(kReportOnly, reportPath.GetData());
    QTV_OS::Exit(QTV_kErrorExitCode);
  }
  if (SaveRecoveryProject(recoveryPath))
    QTV_OS::ShowError(kSaved, text, recoveryPath.c_str(), reportPath.GetData());
  else
    QTV_OS::ShowError(kNotSaved, text, recoveryPath.c_str(), reportPath.GetData());
  QTV_OS::Exit(QTV_kErrorExitCode);
}

bool App::OnExceptionInMainLoop() {
  QTV_TRACE("QTV::GUI::App::OnExceptionInMainLoop", 1);
  try {
    throw;
  } catch (const std::exception& e) {
    QTV_LogException(e.what());
  } catch (...) {
    QTV_LogException("unknown exception");
  }
  RunPendingRecovery();
  return false;
}

void SetStateDumpKeyDown(bool down) {
  StateDumpKey& key = DumpKey();
  {
    std::lock_guard<std::mutex> lock(key.mutex);
    key.down = down;
  }
  if (down) key.wake.notify_one();
}

void CreateThreadForStateDump() {
  static bool started = false;
  if (started) return;
  started = true;
  QTV_LaunchThread(nullptr, &StateDumpThread, nullptr, QTV_THREAD_PRIORITY_NORMAL, "CreateThreadForStateDump_ThreadFunc");
}

}  // namespace QTV::GUI
