// Named threads. Every thread starts in a guarded start routine that logs
// its start, registers its name with the logger and logs an exception that
// escapes the thread's work instead of letting it end the process.
#pragma once

#include <cstdint>

using QTV_ThreadFunction = int (*)(void* data);

// The system's thread priority values; on Linux they become nice values
// (or the idle policy), and a refused change leaves the priority as it is.
enum QTV_ThreadPriority : int {
  QTV_THREAD_PRIORITY_IDLE = -15,
  QTV_THREAD_PRIORITY_LOWEST = -2,
  QTV_THREAD_PRIORITY_BELOW_NORMAL = -1,
  QTV_THREAD_PRIORITY_NORMAL = 0,
  QTV_THREAD_PRIORITY_ABOVE_NORMAL = 1,
  QTV_THREAD_PRIORITY_HIGHEST = 2,
  QTV_THREAD_PRIORITY_TIME_CRITICAL = 15,
};

// Starts `function(data)` on a new thread named `name` (the system shows the
// first 15 characters) with the given priority; writes its id to `threadId`
// (may be null) before the function starts. Returns false when the thread
// could not be created.
bool QTV_LaunchThread(uint32_t* threadId, QTV_ThreadFunction function, void* data, int priority, const char* name);

// Waits until the thread with this id has finished its function; returns at
// once for an id that is not (or no longer) running.
void QTV_WaitForThread(uint32_t threadId);

// The calling thread's id as QTV_LaunchThread reports it (the kernel thread id).
uint32_t QTV_CurrentThreadId();

// The nice value a priority maps to (idle maps to 19).
int QTV_NiceValueForPriority(int priority);
