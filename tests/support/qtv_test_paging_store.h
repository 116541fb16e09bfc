// A paging store in a private folder of the test's temporary folder, for the
// lifetime of the scope.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "files/QTV_VirtualMemory.h"

// Construction points the global paging store at a fresh folder and starts it; destruction stops
// it and resets the folder. Scopes must not overlap, since they share that one store.
class QTV_TestPagingStore {
 public:
  QTV_TestPagingStore() {
    static std::atomic<int> counter{0};
    const char* tmp = std::getenv("TMPDIR");
    // With TMPDIR unset or empty, process 42's second scope gets "/tmp/paging-42-1/"; pid and
    // counter keep concurrent test processes and successive scopes apart.
    folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/paging-" + std::to_string(getpid()) + "-" +
              std::to_string(counter++) + "/";
    mkdir(folder_.c_str(), 0700);
    QTV_VirtualMemory_SetFolder(folder_.c_str());
    EXPECT_TRUE(QTV_VirtualMemory_Initialize());
  }
  ~QTV_TestPagingStore() {
    QTV_VirtualMemory_Shutdown();
    QTV_VirtualMemory_SetFolder(nullptr);
    // Removes only an empty folder, hence after the shutdown.
    rmdir(folder_.c_str());
  }
  QTV_TestPagingStore(const QTV_TestPagingStore&) = delete;
  QTV_TestPagingStore& operator=(const QTV_TestPagingStore&) = delete;

  static uint32_t StoredBlocks() { return QTV_VirtualMemory_GetInfo().storedBlocks; }

 private:
  std::string folder_;
};
