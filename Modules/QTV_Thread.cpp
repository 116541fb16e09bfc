// Placeholder implementation; replaced by the threads module.
#include "QTV_Thread.h"
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
namespace {
// Starts threads and keeps their handles in a map under the kernel's thread id, guarded by this
// mutex, until a waiter takes a handle out and joins it.
std::mutex g_mutex;
std::map<uint32_t, std::thread> g_threads;
}
uint32_t QTV_CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }
bool QTV_LaunchThread(uint32_t* id, QTV_ThreadFunction f, void* data, int, const char*) {
  std::promise<uint32_t>* dummy = nullptr; (void)dummy;
  std::mutex m; std::condition_variable cv; uint32_t tid = 0;
  // The function and its data are captured by value, since the thread goes on using them after
  // this call has returned.
  std::thread t([&, f, data] { { std::lock_guard<std::mutex> l(m); tid = QTV_CurrentThreadId(); } cv.notify_one(); f(data); });
  { std::unique_lock<std::mutex> l(m); cv.wait(l, [&] { return tid != 0; }); }
  if (id) *id = tid;
  std::lock_guard<std::mutex> l(g_mutex); g_threads.emplace(tid, std::move(t));
  return true;
}
void QTV_WaitForThread(uint32_t id) {
  // The handle leaves the map under the lock but is joined outside it, so a long wait does not
  // hold up other launches. An unknown id, or one already waited for, returns at once.
  std::thread t;
  { std::lock_guard<std::mutex> l(g_mutex); auto it = g_threads.find(id); if (it == g_threads.end()) return; t = std::move(it->second); g_threads.erase(it); }
  if (t.joinable()) t.join();
}
