#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "files/QTV_VirtualMemory.h"

namespace {

std::vector<std::string> g_reports;
void CollectReport(const char* text) { g_reports.push_back(text); }

int g_fullDevice = -1;
// Writes go to /dev/full, which answers every write with "no space left".
long WriteToFullDevice(int, const void* data, unsigned long size, long long) {
  return static_cast<long>(write(g_fullDevice, data, size));
}

// A write that the paging thread is still busy with: it announces that it
// started, waits 100 ms and then fails as a full disk would.
std::atomic<bool> g_slowWriteStarted{false};
long SlowFailingWrite(int, const void*, unsigned long, long long) {
  g_slowWriteStarted = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  errno = ENOSPC;
  return -1;
}

// A write that waits while the gate is shut: the paging thread stays busy with
// the block it took, and blocks stored meanwhile wait in the queue.
std::atomic<bool> g_gateOpen{true};
std::atomic<bool> g_gatedWriteStarted{false};
long GatedWrite(int fd, const void* data, unsigned long size, long long offset) {
  g_gatedWriteStarted = true;
  while (!g_gateOpen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return static_cast<long>(pwrite(fd, data, size, offset));
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}

uint64_t FileSize(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void* Block(uint64_t size, unsigned char fill) {
  void* p = QTV_Malloc(size);
  std::memset(p, fill, size);
  return p;
}

class VirtualMemoryTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/paging-" + std::to_string(getpid()) + "/";
    mkdir(folder_.c_str(), 0700);
    g_reports.clear();
    QTV_VirtualMemory_SetFolder(folder_.c_str());
    QTV_VirtualMemory_SetErrorReporter(&CollectReport);
    ASSERT_TRUE(QTV_VirtualMemory_Initialize());
  }
  void TearDown() override {
    g_gateOpen = true;
    QTV_VirtualMemory_SetWriteFunction(nullptr);
    QTV_VirtualMemory_Shutdown();
    EXPECT_TRUE(FilesIn(folder_).empty()) << "paging files left behind";
    QTV_VirtualMemory_SetFileLimit(0);
    QTV_VirtualMemory_SetErrorReporter(nullptr);
    QTV_VirtualMemory_SetFolder(nullptr);
    rmdir(folder_.c_str());
  }
  uint32_t StoreBlock(uint64_t size, unsigned char fill) {
    void* data = Block(size, fill);
    uint32_t id = 0;
    QTV_VirtualMemory_Store(&data, size, &id, __FILE__, __LINE__);
    EXPECT_EQ(data, nullptr);
    return id;
  }
  // Stores a block of `size` bytes that the paging thread takes and then holds
  // until the gate opens; answers its id. Until then the block's record stays
  // locked (GetInfo and SlotFile wait for it).
  uint32_t StoreBlockThatHoldsTheThread(uint64_t size) {
    g_gateOpen = false;
    g_gatedWriteStarted = false;
    QTV_VirtualMemory_SetWriteFunction(&GatedWrite);
    const uint32_t id = StoreBlock(size, 0xEE);
    for (int i = 0; i < 5000 && !g_gatedWriteStarted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(g_gatedWriteStarted) << "the paging thread did not take the block";
    return id;
  }
  std::string folder_;
};

}  // namespace

TEST_F(VirtualMemoryTest, FileStartsWithTheHeaderAndBlocksFollowIt) {
  const auto paths = QTV_VirtualMemory_FilePaths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].rfind(folder_, 0), 0u);
  // Ten capital letters, then the owning process's id.
  const std::string name = paths[0].substr(folder_.size());
  const std::string ending = "." + std::to_string(getpid()) + ".tmp";
  ASSERT_EQ(name.size(), 10 + ending.size());
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(name[i] >= 'A' && name[i] <= 'Z') << name;
  EXPECT_EQ(name.substr(10), ending);

  EXPECT_EQ(StoreBlock(150, 0xAB), 1u);
  EXPECT_EQ(StoreBlock(40, 0xCD), 2u);
  QTV_VirtualMemory_Flush();
  const std::string bytes = ReadFile(paths[0]);
  ASSERT_EQ(bytes.size(), 256u + 150u + 40u);
  EXPECT_EQ(bytes.substr(0, 23), "QTV-VIRTUAL-MEMORY-FILE");
  EXPECT_EQ(bytes.substr(23, 233), std::string(233, '\0'));
  EXPECT_EQ(bytes.substr(256, 150), std::string(150, '\xAB'));
  EXPECT_EQ(bytes.substr(406, 40), std::string(40, '\xCD'));
  EXPECT_EQ(QTV_VirtualMemory_GetInfo().inMemoryBlocks, 0u);
}

TEST_F(VirtualMemoryTest, StoringNothingKeepsTheCallersData) {
  void* data = Block(8, 1);
  uint32_t id = 77;
  QTV_VirtualMemory_Store(&data, 0, &id, __FILE__, __LINE__);
  EXPECT_EQ(id, 0u);
  EXPECT_NE(data, nullptr);
  QTV_Free(data);
  EXPECT_EQ(QTV_VirtualMemory_GetInfo().storedBlocks, 0u);
}

TEST_F(VirtualMemoryTest, RoundTripGivesBackEveryBlock) {
  std::mt19937 random(7);
  std::vector<std::pair<uint32_t, std::vector<unsigned char>>> blocks;
  for (int i = 0; i < 40; ++i) {
    std::vector<unsigned char> bytes(1 + random() % 5000);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    void* data = QTV_Malloc(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    uint32_t id = 0;
    QTV_VirtualMemory_Store(&data, bytes.size(), &id, __FILE__, __LINE__);
    blocks.emplace_back(id, std::move(bytes));
    if (i == 20) QTV_VirtualMemory_Flush();
  }
  QTV_VirtualMemory_Flush();
  std::shuffle(blocks.begin(), blocks.end(), random);
  for (auto& [id, bytes] : blocks) {
    void* data = nullptr;
    uint64_t size = 0;
    uint32_t stored = id;
    ASSERT_TRUE(QTV_VirtualMemory_Retrieve(&data, &size, &stored));
    EXPECT_EQ(stored, 0u);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::memcmp(data, bytes.data(), size), 0) << "block " << id;
    QTV_Free(data);
  }
  EXPECT_EQ(QTV_VirtualMemory_GetInfo().storedBlocks, 0u);
}

TEST_F(VirtualMemoryTest, UnwrittenBlockComesBackAsTheSameMemory) {
  const uint32_t busy = StoreBlockThatHoldsTheThread(32);
  void* data = Block(64, 9);
  void* original = data;
  uint32_t id = 0;
  QTV_VirtualMemory_Store(&data, 64, &id, __FILE__, __LINE__);  // waits in the queue
  uint64_t size = 0;
  ASSERT_TRUE(QTV_VirtualMemory_Retrieve(&data, &size, &id));
  EXPECT_EQ(data, original);
  EXPECT_EQ(size, 64u);
  QTV_Free(data);
  g_gateOpen = true;
  QTV_VirtualMemory_Flush();
  EXPECT_EQ(FileSize(QTV_VirtualMemory_FilePaths()[0]), 256u + 32u);  // only the first block was written
  QTV_VirtualMemory_Free(busy);
}

// A store that queues its block ends a suspension made without write-through, so
// the block is written while the suspending scope still runs; with write-through
// the store writes at once and the suspension stays.
TEST_F(VirtualMemoryTest, StoreThatQueuesEndsASuspensionWithoutWriteThrough) {
  {
    QTV_VirtualMemoryPause pause(false);
    EXPECT_TRUE(QTV_VirtualMemory_GetInfo().suspended);
    const uint32_t id = StoreBlock(80, 5);
    EXPECT_FALSE(QTV_VirtualMemory_GetInfo().suspended);
    // The thread writes it now; waiting is bounded only as a guard against a hang.
    for (int i = 0; i < 10000 && QTV_VirtualMemory_GetInfo().inMemoryBlocks > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(QTV_VirtualMemory_GetInfo().inMemoryBlocks, 0u) << "the block stayed in memory";
    EXPECT_FALSE(QTV_VirtualMemory_SlotFile(id).empty());
  }
  {
    QTV_VirtualMemoryPause pause(true);
    StoreBlock(20, 6);
    EXPECT_TRUE(QTV_VirtualMemory_GetInfo().suspended);
  }
  EXPECT_FALSE(QTV_VirtualMemory_GetInfo().suspended);
}

TEST_F(VirtualMemoryTest, WriteThroughWritesOnTheStoringThread) {
  {
    QTV_VirtualMemoryPause pause(true);
    StoreBlock(100, 3);
    const auto info = QTV_VirtualMemory_GetInfo();
    EXPECT_EQ(info.queuedBlocks, 0u);
    EXPECT_EQ(info.inMemoryBlocks, 0u);
  }
  EXPECT_EQ(FileSize(QTV_VirtualMemory_FilePaths()[0]), 356u);
}

TEST_F(VirtualMemoryTest, FreedSlotIsReusedBestFitWithItsId) {
  const uint32_t big = StoreBlock(300, 1);
  const uint32_t medium = StoreBlock(150, 2);
  const uint32_t keep = StoreBlock(10, 3);
  QTV_VirtualMemory_Flush();
  const uint64_t before = FileSize(QTV_VirtualMemory_FilePaths()[0]);
  QTV_VirtualMemory_Free(big);
  void* data = nullptr;
  uint64_t size = 0;
  uint32_t id = medium;
  ASSERT_TRUE(QTV_VirtualMemory_Retrieve(&data, &size, &id));
  QTV_Free(data);

  EXPECT_EQ(StoreBlock(100, 4), medium);  // smallest free slot that holds 100 bytes
  EXPECT_EQ(StoreBlock(200, 5), big);
  EXPECT_EQ(StoreBlock(20, 6), 4u);       // no free slot left: a new record
  QTV_VirtualMemory_Flush();
  EXPECT_EQ(FileSize(QTV_VirtualMemory_FilePaths()[0]), before + 20);

  id = medium;
  ASSERT_TRUE(QTV_VirtualMemory_Retrieve(&data, &size, &id));
  ASSERT_EQ(size, 100u);
  EXPECT_EQ(static_cast<unsigned char*>(data)[99], 4);
  QTV_Free(data);
  QTV_VirtualMemory_Free(keep);
}

TEST_F(VirtualMemoryTest, BlockFreedBeforeItsWriteLeavesNoReusableSlot) {
  const uint32_t busy = StoreBlockThatHoldsTheThread(32);
  const uint32_t id = StoreBlock(100, 1);
  QTV_VirtualMemory_Free(id);
  g_gateOpen = true;
  QTV_VirtualMemory_Flush();
  EXPECT_EQ(StoreBlock(50, 2), id + 1);
  QTV_VirtualMemory_Free(busy);
}

TEST_F(VirtualMemoryTest, NewPagingFileWhenTheLimitIsReached) {
  QTV_VirtualMemory_SetFileLimit(1000);
  const uint32_t first = StoreBlock(600, 1);   // 856 reserved
  const uint32_t second = StoreBlock(200, 2);  // 1056 would reach the limit
  QTV_VirtualMemory_Flush();
  const auto paths = QTV_VirtualMemory_FilePaths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(QTV_VirtualMemory_SlotFile(first), paths[0]);
  EXPECT_EQ(QTV_VirtualMemory_SlotFile(second), paths[1]);
  const std::string bytes = ReadFile(paths[1]);
  ASSERT_EQ(bytes.size(), 456u);
  EXPECT_EQ(bytes.substr(0, 23), "QTV-VIRTUAL-MEMORY-FILE");
  EXPECT_EQ(QTV_VirtualMemory_GetInfo().reservedBytes, 456u);
}

TEST_F(VirtualMemoryTest, UnknownIdsAreRefusedOrIgnored) {
  const uint32_t id = StoreBlock(32, 1);
  void* data = nullptr;
  uint64_t size = 0;
  uint32_t taken = id;
  ASSERT_TRUE(QTV_VirtualMemory_Retrieve(&data, &size, &taken));
  QTV_Free(data);

  const bool previous = QTV_SetErrorThrowMode(true);
  uint32_t again = id;
  try {
    QTV_VirtualMemory_Retrieve(&data, &size, &again);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot find the virtual memory item with ID = " + std::to_string(id));
  }
  QTV_SetErrorThrowMode(previous);

  const auto before = QTV_VirtualMemory_GetInfo();
  QTV_VirtualMemory_Free(0);
  QTV_VirtualMemory_Free(12345);
  const auto after = QTV_VirtualMemory_GetInfo();
  EXPECT_EQ(after.storedBlocks, before.storedBlocks);
  EXPECT_EQ(after.freeSlots, before.freeSlots);
}

// A flush that comes while the paging thread writes a block it already took
// answers only after that write ended.
TEST_F(VirtualMemoryTest, FlushWaitsForTheBlockThePagingThreadIsWriting) {
  g_slowWriteStarted = false;
  QTV_VirtualMemory_SetWriteFunction(&SlowFailingWrite);
  void* data = Block(64, 3);
  uint32_t id = 0;
  QTV_VirtualMemory_Store(&data, 64, &id, __FILE__, __LINE__);
  for (int i = 0; i < 2000 && !g_slowWriteStarted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(g_slowWriteStarted) << "the paging thread did not take the block";
  QTV_VirtualMemory_Flush();
  EXPECT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(QTV_VirtualMemory_GetInfo().failedWrites, 1u);
  uint64_t size = 0;
  ASSERT_TRUE(QTV_VirtualMemory_Retrieve(&data, &size, &id));
  QTV_Free(data);
}

TEST_F(VirtualMemoryTest, FailedWriteIsReportedAndTheBlockStaysInMemory) {
  g_fullDevice = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (g_fullDevice < 0) GTEST_SKIP() << "no /dev/full";
  QTV_VirtualMemory_SetWriteFunction(&WriteToFullDevice);
  void* data = Block(4096, 0x5A);
  void* original = data;
  uint32_t id = 0;
  QTV_VirtualMemory_Store(&data, 4096, &id, __FILE__, __LINE__);
  const uint32_t second = StoreBlock(100, 1);
  QTV_VirtualMemory_Flush();
  close(g_fullDevice);

  ASSERT_EQ(g_reports.size(), 1u);  // one report per run of failures
  EXPECT_EQ(g_reports[0],
            "You have run out temporary file space. Please free some space on your main hard drive and try again.");
  const auto info = QTV_VirtualMemory_GetInfo();
  EXPECT_EQ(info.failedWrites, 2u);
  EXPECT_EQ(info.inMemoryBlocks, 2u);
  EXPECT_EQ(FileSize(QTV_VirtualMemory_FilePaths()[0]), 256u);

  uint64_t size = 0;
  ASSERT_TRUE(QTV_VirtualMemory_Retrieve(&data, &size, &id));
  EXPECT_EQ(data, original);
  EXPECT_EQ(static_cast<unsigned char*>(data)[4095], 0x5A);
  QTV_Free(data);

  // Once the disk has room again, paging goes on; the failed block's record
  // has no slot, so the next block gets a new one.
  QTV_VirtualMemory_SetWriteFunction(nullptr);
  const uint32_t third = StoreBlock(300, 2);
  QTV_VirtualMemory_Flush();
  EXPECT_FALSE(QTV_VirtualMemory_SlotFile(third).empty());
  EXPECT_EQ(QTV_VirtualMemory_GetInfo().inMemoryBlocks, 1u);  // `second` is still in memory
  QTV_VirtualMemory_Free(second);
}

TEST_F(VirtualMemoryTest, ResetDeletesThePagingFilesAndStartsAgain) {
  StoreBlock(500, 1);
  QTV_VirtualMemory_Flush();
  const std::string oldPath = QTV_VirtualMemory_FilePaths()[0];
  QTV_VirtualMemory_ResetWhenEmpty();  // a block is stored: nothing happens
  EXPECT_EQ(QTV_VirtualMemory_FilePaths()[0], oldPath);
  QTV_VirtualMemory_Reset();
  EXPECT_EQ(access(oldPath.c_str(), F_OK), -1);
  EXPECT_EQ(FilesIn(folder_).size(), 1u);
  EXPECT_EQ(StoreBlock(10, 1), 1u);
}

TEST_F(VirtualMemoryTest, UnwritableFolderKeepsBlocksInMemory) {
  QTV_VirtualMemory_Shutdown();
  QTV_VirtualMemory_SetFolder((folder_ + "missing/").c_str());
  EXPECT_FALSE(QTV_VirtualMemory_Initialize());
  void* data = Block(50, 7);
  void* original = data;
  uint32_t id = 0;
  QTV_VirtualMemory_Store(&data, 50, &id, __FILE__, __LINE__);
  QTV_VirtualMemory_Flush();
  EXPECT_EQ(g_reports.size(), 1u);
  uint64_t size = 0;
  ASSERT_TRUE(QTV_VirtualMemory_Retrieve(&data, &size, &id));
  EXPECT_EQ(data, original);
  QTV_Free(data);
  QTV_VirtualMemory_Shutdown();
  QTV_VirtualMemory_SetFolder(folder_.c_str());
}

// Paging files left by runs that ended without a shutdown (an error end, a crash)
// go at the next start; files that may still be in use, or are not paging files
// of this user, stay.
TEST_F(VirtualMemoryTest, StartRemovesPagingFilesOfEndedProcesses) {
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string header = std::string("QTV-VIRTUAL-MEMORY-FILE") + std::string(233, '\0');
  const std::string dead = std::to_string(ended), running = std::to_string(getppid());

  enum Setup { Plain, LockedByOwner, OtherUser };
  struct Case {
    const char* what;
    std::string name, contents;
    Setup setup;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"ended process", "ABCDEFGHIJ." + dead + ".tmp", header + "block", Plain, true},
      {"running process", "BCDEFGHIJK." + running + ".tmp", header, Plain, false},
      {"not a paging file", "CDEFGHIJKL." + dead + ".tmp", "other contents", Plain, false},
      {"name without a process", "DEFGHIJKLM.tmp", header, Plain, false},
      {"another name", "notes." + dead + ".tmp", header, Plain, false},
      // An owner that this process cannot see by its id (another pid namespace) holds its lock.
      {"locked by its owner", "EFGHIJKLMN." + dead + ".tmp", header, LockedByOwner, false},
      {"another user's", "FGHIJKLMNO." + dead + ".tmp", header, OtherUser, false},
  };
  const bool canGiveAway = geteuid() == 0;  // only root can make a file another user's
  int lockedFd = -1;
  for (const Case& c : cases) {
    const std::string path = folder_ + c.name;
    if (c.setup == OtherUser && !canGiveAway) continue;
    std::ofstream(path, std::ios::binary) << c.contents;
    if (c.setup == LockedByOwner) {
      lockedFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(flock(lockedFd, LOCK_EX), 0);
    }
    if (c.setup == OtherUser) {
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
  }

  QTV_VirtualMemory_Shutdown();
  ASSERT_TRUE(QTV_VirtualMemory_Initialize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder_ + c.name;
    if (c.setup == OtherUser && !canGiveAway) continue;
    EXPECT_EQ(access(path.c_str(), F_OK) != 0, c.removed);
    unlink(path.c_str());
  }
  close(lockedFd);
  EXPECT_EQ(FilesIn(folder_).size(), 1u);  // the new run's own paging file
}

// Runs in a fresh child process, where the store was never initialised.
TEST(VirtualMemoryDeathTest, StoreBeforeInitialisationEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        QTV_VirtualMemory_Shutdown();
        void* data = Block(8, 1);
        uint32_t id = 0;
        QTV_VirtualMemory_Store(&data, 8, &id, __FILE__, __LINE__);
      },
      "Virtual Memory Manager has not been initialized!");
}
