// Named threads. Every thread starts in a guarded start routine that logs
// and reports an exception instead of letting it end the process.
#pragma once

#include <cstdint>

using QTV_ThreadFunction = int (*)(void* data);

enum QTV_ThreadPriority : int {
  QTV_THREAD_PRIORITY_LOWEST = -2,
  QTV_THREAD_PRIORITY_NORMAL = 0,
  QTV_THREAD_PRIORITY_HIGHEST = 2,
};

// Starts `function(data)` on a new named thread; writes its id to `threadId`.
// Returns false when the thread could not be created.
bool QTV_LaunchThread(uint32_t* threadId, QTV_ThreadFunction function, void* data, int priority, const char* name);

// Waits until the thread with this id has ended (ids come from QTV_LaunchThread).
void QTV_WaitForThread(uint32_t threadId);

// The calling thread's id as QTV_LaunchThread reports it.
uint32_t QTV_CurrentThreadId();
