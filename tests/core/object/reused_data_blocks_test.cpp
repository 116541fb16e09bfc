#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "files/QTV_PieceDeflate.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"

namespace {

constexpr int64_t kPiece = kQTV_DeflatePieceBytes;

std::string Payload(int64_t size, unsigned seed) {
  std::string data(static_cast<size_t>(size), '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (int64_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    data[static_cast<size_t>(i)] = (i / 64) % 2 ? static_cast<char>(i & 7) : static_cast<char>(state >> 24);
  }
  return data;
}

struct Counts {
  int32_t reused = -1, deflated = -1;
};

class ReusedDataBlocksTest : public testing::Test {
 protected:
  void SetUp() override {
    QTV_ReusedDataBlocks::Forget();
    const char* tmp = std::getenv("TMPDIR");
    folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/reused_blocks_XXXXXX";
    ASSERT_NE(mkdtemp(folder_.data()), nullptr);
    path_ = folder_ + "/scene.ternvale";
    blocks_ = {Payload(3 * kPiece + 100, 1), Payload(kPiece / 2, 2), Payload(2 * kPiece, 3)};
  }
  void TearDown() override {
    QTV_ReusedDataBlocks::Forget();
    std::remove(path_.c_str());
    std::remove((path_ + ".new").c_str());
    rmdir(folder_.c_str());
  }

  // Writes the blocks to a new file that then takes the name, as a save
  // does; without `commit` the new file is dropped, as a failed save drops it.
  Counts Save(bool commit = true) {
    Counts counts;
    const std::string fresh = path_ + ".new";
    FILE* file = std::fopen(fresh.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (!file) return counts;
    QTV_ReusedDataBlocks reused(file);
    for (size_t n = 0; n < blocks_.size(); ++n)
      QTV_WriteBinaryDataBlock(file, blocks_[n].data(), blocks_[n].size(), ("block" + std::to_string(n)).c_str());
    EXPECT_EQ(std::fclose(file), 0);
    if (commit) {
      EXPECT_EQ(std::rename(fresh.c_str(), path_.c_str()), 0);
      reused.Committed(path_.c_str());
    } else {
      std::remove(fresh.c_str());
    }
    counts.reused = reused.ReusedPieces();
    counts.deflated = reused.DeflatedPieces();
    return counts;
  }

  // Every block of the file reads back as the blocks are now.
  void ExpectFileHoldsTheBlocks() {
    FILE* file = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char line[QTV_String::kCapacity];
    for (size_t n = 0; n < blocks_.size(); ++n) {
      ASSERT_TRUE(QTV_ReadTextBlockLine(file, line));
      unsigned char* buffer = nullptr;
      int32_t size = 0;
      ASSERT_TRUE(QTV_ReadBinaryDataBlock(file, &buffer, &size, true)) << n;
      EXPECT_TRUE(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(size)) == blocks_[n]) << n;
      QTV_Free(buffer);
    }
    std::fclose(file);
  }

  // Pieces of 64 KiB or more: the 100 bytes at the end of the first block
  // are always deflated anew.
  static constexpr int32_t kPieces = 3 + 1 + 2;
  std::string folder_, path_;
  std::vector<std::string> blocks_;
};

TEST_F(ReusedDataBlocksTest, UnchangedDataIsCopiedAndAChangedPieceIsDeflatedAnew) {
  const Counts first = Save();
  EXPECT_EQ(first.reused, 0);
  EXPECT_EQ(first.deflated, kPieces + 1);
  EXPECT_EQ(QTV_ReusedDataBlocks::RecordedPieces(), kPieces);
  ExpectFileHoldsTheBlocks();

  const Counts again = Save();
  EXPECT_EQ(again.reused, kPieces);
  EXPECT_EQ(again.deflated, 1);
  ExpectFileHoldsTheBlocks();

  // One byte of the second piece of the first block.
  blocks_[0][static_cast<size_t>(kPiece + 12345)] ^= 0x5A;
  const Counts changed = Save();
  EXPECT_EQ(changed.reused, kPieces - 1);
  EXPECT_EQ(changed.deflated, 2);
  ExpectFileHoldsTheBlocks();
  EXPECT_EQ(QTV_ReusedDataBlocks::RecordedPieces(), kPieces);

  // The bytes of the piece as it was are no longer kept: changed back, it
  // is deflated again.
  blocks_[0][static_cast<size_t>(kPiece + 12345)] ^= 0x5A;
  const Counts back = Save();
  EXPECT_EQ(back.reused, kPieces - 1);
  EXPECT_EQ(back.deflated, 2);
  ExpectFileHoldsTheBlocks();
}

TEST_F(ReusedDataBlocksTest, AFailedSaveKeepsTheRecordOfTheFileItDidNotReplace) {
  Save();
  blocks_[2][5] ^= 1;
  const Counts failed = Save(false);
  EXPECT_EQ(failed.reused, kPieces - 1);
  blocks_[2][5] ^= 1;
  const Counts next = Save();
  EXPECT_EQ(next.reused, kPieces);
  ExpectFileHoldsTheBlocks();
}

// A file that changed after the save is not copied from: another file under
// the name, bytes changed in place (even with the old time of change put
// back), a file cut short.
TEST_F(ReusedDataBlocksTest, AFileChangedSinceItWasWrittenIsNotCopiedFrom) {
  enum class Change { OtherFile, BytesInPlaceSameTime, Truncated };
  for (Change change : {Change::OtherFile, Change::BytesInPlaceSameTime, Change::Truncated}) {
    SCOPED_TRACE(static_cast<int>(change));
    QTV_ReusedDataBlocks::Forget();
    Save();
    std::string text;
    {
      FILE* file = std::fopen(path_.c_str(), "rb");
      ASSERT_NE(file, nullptr);
      char chunk[65536];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, n);
      std::fclose(file);
    }
    struct stat before;
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    if (change == Change::OtherFile) {
      const std::string other = path_ + ".other";
      FILE* file = std::fopen(other.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
      ASSERT_EQ(std::rename(other.c_str(), path_.c_str()), 0);
    } else if (change == Change::BytesInPlaceSameTime) {
      // Every byte of the middle of the file flipped: deflated bytes the
      // record does not know.
      const int fd = open(path_.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      std::string flipped = text.substr(text.size() / 4, text.size() / 2);
      for (char& c : flipped) c = static_cast<char>(~c);
      ASSERT_EQ(pwrite(fd, flipped.data(), flipped.size(), static_cast<off_t>(text.size() / 4)),
                static_cast<ssize_t>(flipped.size()));
      const timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(futimens(fd, times), 0);
      close(fd);
    } else {
      ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(text.size() / 2)), 0);
    }
    const Counts next = Save();
    if (change == Change::BytesInPlaceSameTime) {
      // Only the pieces outside the flipped part are taken.
      EXPECT_LT(next.reused, kPieces);
      EXPECT_GT(next.deflated, 1);
    } else {
      EXPECT_EQ(next.reused, 0);
      EXPECT_EQ(next.deflated, kPieces + 1);
    }
    ExpectFileHoldsTheBlocks();
  }
}

// Blocks written to another file inside the scope are neither copied nor
// recorded.
TEST_F(ReusedDataBlocksTest, OnlyTheScopesFileIsServed) {
  Save();
  FILE* target = std::fopen((path_ + ".new").c_str(), "wb");
  FILE* other = tmpfile();
  ASSERT_NE(target, nullptr);
  ASSERT_NE(other, nullptr);
  {
    QTV_ReusedDataBlocks reused(target);
    QTV_WriteBinaryDataBlock(other, blocks_[2].data(), blocks_[2].size(), "block2");
    EXPECT_EQ(reused.ReusedPieces(), 0);
    EXPECT_EQ(reused.DeflatedPieces(), 0);
  }
  std::fclose(target);
  std::fclose(other);
  EXPECT_EQ(QTV_ReusedDataBlocks::RecordedPieces(), kPieces);
}

}  // namespace
