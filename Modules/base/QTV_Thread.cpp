// Thread launcher: detached pthreads with names and priorities, a guarded
// start routine and a registry of running threads by id so that a thread can
// be waited for.
#include "base/QTV_Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/QTV_Errors.h"
#include "base/QTV_Logger.h"
#include "base/QTV_String.h"
#include "base/QTV_Trace.h"

namespace {

// Owned by the new thread and freed by it.
struct StartRecord {
  QTV_ThreadFunction function;
  void* data;
  std::string name;
};

// Lives on the launcher's stack until the new thread has reported its id.
// The new thread writes the id into the launcher's variable itself, before
// its function starts: the function may read that variable at once.
struct Handshake {
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  uint32_t* threadId = nullptr;
};

struct LaunchArgs {
  StartRecord* record;
  Handshake* handshake;
  int priority;
};

// Running threads by id. A thread enters itself before its launcher returns
// and leaves as its last step, so a wait never misses an end.
//
// Threads are detached and some run for the whole process (the paging thread,
// the workers), so nothing can join them before static objects are destroyed:
// a thread may still be ending while the process exits. What a thread touches
// on its way out is therefore made on the heap once and never destroyed, so
// that it outlives every thread; the process gives the memory back.
struct ThreadRegistry {
  std::mutex mutex;
  std::condition_variable threadEnded;
  std::map<uint32_t, uint64_t> serials;  // running thread id -> launch serial
  uint64_t launchSerial = 0;
};
ThreadRegistry& Registry() {
  static ThreadRegistry* registry = new ThreadRegistry;
  return *registry;
}

void ApplyPriority(int priority) {
  // Each call may be refused (raising priority needs privileges): then the
  // thread keeps the priority it has.
  if (priority <= QTV_THREAD_PRIORITY_IDLE) {
    sched_param param{};
    param.sched_priority = 0;
    if (sched_setscheduler(0, SCHED_IDLE, &param) == 0) return;
  }
  setpriority(PRIO_PROCESS, static_cast<id_t>(QTV_CurrentThreadId()), QTV_NiceValueForPriority(priority));
}

// The start routine of every thread: trace scope, name, start record in the
// log, the thread function, and a guard that logs whatever escapes it: a C++
// exception ("unknown exception" when it is not a standard one) or a fault
// signal. The thread then ends with 0 and the process goes on.
int QTV_SafeThreadCallerB(StartRecord* startRecord) {
  std::unique_ptr<StartRecord> record(startRecord);  // outside the guard: freed on every path
  int result = 0;
  QTV_PrepareThreadForFaults();
  QTV_RunWithFaultGuard([&] {
    try {
      QTV_TRACE("QTV_SafeThreadCallerB", 2);
      const uint32_t threadId = QTV_CurrentThreadId();
      QTV_RegisterThreadName(record->name.c_str(), threadId);
      QTV_String text = QTV_String::Format("Launching Thread, function: %s, threadID: %d", record->name.c_str(),
                                           static_cast<int>(threadId));
      QTV_LogLocation(text.GetData(), 0, 1);
      result = record->function(record->data);
    } catch (const std::exception& e) {
      result = 0;
      QTV_LogException(e.what());
    } catch (...) {
      result = 0;
      QTV_LogException("unknown exception");
    }
  });
  return result;
}

void* ThreadEntry(void* argument) {
  LaunchArgs args = *static_cast<LaunchArgs*>(argument);
  delete static_cast<LaunchArgs*>(argument);

  const uint32_t threadId = QTV_CurrentThreadId();
  char shortName[16] = {};
  args.record->name.copy(shortName, 15);
  pthread_setname_np(pthread_self(), shortName);
  ApplyPriority(args.priority);

  ThreadRegistry& registry = Registry();
  uint64_t serial;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    serial = ++registry.launchSerial;
    registry.serials[threadId] = serial;
  }
  {
    std::lock_guard<std::mutex> lock(args.handshake->mutex);
    if (args.handshake->threadId) *args.handshake->threadId = threadId;
    args.handshake->ready = true;
    args.handshake->cv.notify_one();  // under the lock: the handshake dies once the launcher wakes
  }

  const int result = QTV_SafeThreadCallerB(args.record);

  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.serials.find(threadId);
    if (it != registry.serials.end() && it->second == serial) registry.serials.erase(it);
  }
  registry.threadEnded.notify_all();
  return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

}  // namespace

uint32_t QTV_CurrentThreadId() {
  thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
  return id;
}

int QTV_NiceValueForPriority(int priority) {
  if (priority <= QTV_THREAD_PRIORITY_IDLE) return 19;
  if (priority >= QTV_THREAD_PRIORITY_TIME_CRITICAL) return -20;
  const int clamped = priority < -2 ? -2 : (priority > 2 ? 2 : priority);
  return -5 * clamped;
}

bool QTV_LaunchThread(uint32_t* threadId, QTV_ThreadFunction function, void* data, int priority, const char* name) {
  if (!function) return false;
  Handshake handshake;
  handshake.threadId = threadId;
  auto* record = new StartRecord{function, data, name ? name : ""};
  auto* args = new LaunchArgs{record, &handshake, priority};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, ThreadEntry, args);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete args;
    delete record;
    return false;
  }
  std::unique_lock<std::mutex> lock(handshake.mutex);
  handshake.cv.wait(lock, [&] { return handshake.ready; });
  return true;
}

void QTV_WaitForThread(uint32_t threadId) {
  if (threadId == QTV_CurrentThreadId()) return;  // a thread cannot outwait itself
  ThreadRegistry& registry = Registry();
  std::unique_lock<std::mutex> lock(registry.mutex);
  auto it = registry.serials.find(threadId);
  if (it == registry.serials.end()) return;
  const uint64_t serial = it->second;
  registry.threadEnded.wait(lock, [&] {
    auto now = registry.serials.find(threadId);
    return now == registry.serials.end() || now->second != serial;
  });
}
