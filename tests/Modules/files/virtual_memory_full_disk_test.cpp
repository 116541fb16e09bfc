// A full disk under the paging store: the "out of temporary file space" box
// comes once for each episode, however many writes fail in it. Writes into
// slots that earlier blocks left (room the file already has) still succeed
// on a full disk and do not end the episode.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/QTV_Memory.h"
#include "files/QTV_VirtualMemory.h"
#include "qtv_os_script.h"

namespace {

// A disk with no free block: a write within the file's present size goes
// through, one that would grow the file fails with "no space left".
long FullDiskWrite(int fd, const void* data, unsigned long size, long long offset) {
  struct stat info;
  if (fstat(fd, &info) != 0) return -1;
  if (offset + static_cast<long long>(size) > info.st_size) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<long>(pwrite(fd, data, size, offset));
}

class PagingFullDisk : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/paging-full-" + std::to_string(getpid()) + "/";
    mkdir(folder_.c_str(), 0700);
    QTV_VirtualMemory_SetFolder(folder_.c_str());
    QTV_VirtualMemory_SetErrorReporter(nullptr);  // the default: a box through QTV_OS
    ASSERT_TRUE(QTV_VirtualMemory_Initialize());
    QTV_VirtualMemory_Suspend(true);  // every store writes at once, on this thread
  }
  void TearDown() override {
    QTV_VirtualMemory_SetWriteFunction(nullptr);
    QTV_VirtualMemory_Resume();
    QTV_VirtualMemory_Shutdown();
    QTV_VirtualMemory_SetFolder(nullptr);
    rmdir(folder_.c_str());
  }
  static uint32_t Store(uint64_t size) {
    void* data = QTV_Malloc(size);
    std::memset(data, 0x3C, size);
    uint32_t id = 0;
    QTV_VirtualMemory_Store(&data, size, &id, __FILE__, __LINE__);
    return id;
  }
  static void TakeBack(uint32_t& id) {
    void* data = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(QTV_VirtualMemory_Retrieve(&data, &size, &id));
    QTV_Free(data);
  }
  size_t OutOfSpaceBoxes() const {
    size_t n = 0;
    for (const auto& box : script_.Boxes())
      if (box.text == "You have run out temporary file space. Please free some space on your main hard drive and "
                      "try again.")
        ++n;
    return n;
  }
  std::string folder_;
  QTV_OSScript script_;
};

TEST_F(PagingFullDisk, OneBoxForEachEpisodeOfAFullDisk) {
  // Room on the disk: a block is written, then taken back, leaving its slot.
  uint32_t slot = Store(1000);
  TakeBack(slot);
  EXPECT_EQ(OutOfSpaceBoxes(), 0u);

  // The disk fills. Blocks that need new room fail; small ones fit the old
  // slot and are written; the failures go on.
  QTV_VirtualMemory_SetWriteFunction(&FullDiskWrite);
  const uint32_t before = QTV_VirtualMemory_GetInfo().failedWrites;
  for (int round = 0; round < 11; ++round) {
    Store(2000);                // fails: the file cannot grow
    uint32_t small = Store(500);  // written into the free slot
    TakeBack(small);
  }
  EXPECT_EQ(QTV_VirtualMemory_GetInfo().failedWrites - before, 11u);
  EXPECT_EQ(OutOfSpaceBoxes(), 1u) << "one box for the whole episode";

  // Room again: a write that grows the file ends the episode; the next full
  // disk is a new one, told once again.
  QTV_VirtualMemory_SetWriteFunction(nullptr);
  Store(2000);
  QTV_VirtualMemory_SetWriteFunction(&FullDiskWrite);
  Store(2000);
  Store(4000);
  EXPECT_EQ(OutOfSpaceBoxes(), 2u);
}

}  // namespace
