/*
 * Pins down how a depth buffer ties its sample block to its size and type: equal values keep the
 * block, a new sample size replaces it and a zero size frees it. Readers are checked against the
 * current type, and RaisedError hands back the message of a raised error, or an empty text if
 * there was none. The tests share no buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/QTV_DepthBuffer.h"
#include "core/object/text_file_test_support.h"

namespace {

TEST(DepthBuffer, NewBufferIsEmptyFloat) {
  QTV_DepthBuffer buffer;
  EXPECT_EQ(buffer.samples, nullptr);
  EXPECT_EQ(buffer.width, 0);
  EXPECT_EQ(buffer.height, 0);
  EXPECT_EQ(buffer.type, QTV_DEPTH_FLOAT);
  EXPECT_EQ(buffer.GetBytesPerSample(), 4);
  // The float readers answer null without error; the byte reader refuses.
  EXPECT_EQ(RaisedError([&] { EXPECT_EQ(buffer.GetData(), nullptr); }), "");
  EXPECT_EQ(RaisedError([&] { EXPECT_EQ(buffer.GetDataFloat(), nullptr); }), "");
  EXPECT_EQ(RaisedError([&] { buffer.GetDataUC(); }), "Wrong type in QTV_DepthBuffer::GetDataUC()");
}

TEST(DepthBuffer, ByteBufferRefusesFloatReaders) {
  QTV_DepthBuffer buffer;
  buffer.SetType(QTV_DEPTH_UC);
  EXPECT_EQ(RaisedError([&] { buffer.GetData(); }), "Wrong type in QTV_DepthBuffer::GetData()");
  EXPECT_EQ(RaisedError([&] { buffer.GetDataFloat(); }), "Wrong type in QTV_DepthBuffer::GetDataFloat()");
  EXPECT_EQ(RaisedError([&] { buffer.GetDataUC(); }), "");
}

TEST(DepthBuffer, SameSizeKeepsBlockAndContents) {
  QTV_DepthBuffer buffer;
  buffer.SetSize(4, 3);
  ASSERT_NE(buffer.samples, nullptr);
  // Marks one of the 12 samples, so that a fresh block at the same address would still be noticed
  // by its contents.
  buffer.GetDataFloat()[5] = 2.5f;
  void* block = buffer.samples;
  buffer.SetSize(4, 3);
  EXPECT_EQ(buffer.samples, block);
  EXPECT_EQ(buffer.GetDataFloat()[5], 2.5f);
  buffer.SetSizeAndType(4, 3, QTV_DEPTH_FLOAT);
  EXPECT_EQ(buffer.samples, block);
}

TEST(DepthBuffer, SizeAndTypeReallocatesForNewSampleSize) {
  QTV_DepthBuffer buffer;
  buffer.SetSize(5, 2);
  // The sample count stays at 10, but a sample shrinks from 4 bytes to 1, so the type has to be
  // stored along with the new block.
  buffer.SetSizeAndType(5, 2, QTV_DEPTH_UC);
  EXPECT_EQ(buffer.type, QTV_DEPTH_UC);
  ASSERT_NE(buffer.samples, nullptr);
  buffer.Clear();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer.GetDataUC()[i], 0);
}

TEST(DepthBuffer, TypeChangeOnEmptyBufferAllocatesOnLaterSize) {
  QTV_DepthBuffer buffer;
  buffer.SetType(QTV_DEPTH_UC);
  EXPECT_EQ(buffer.samples, nullptr);
  buffer.SetSize(640, 480);
  ASSERT_NE(buffer.samples, nullptr);
  std::memset(buffer.samples, 7, 640 * 480);  // the whole block is ours
  buffer.SetType(QTV_DEPTH_FLOAT);            // sized: a block of the new sample size
  ASSERT_NE(buffer.samples, nullptr);
  // Writes all 1,228,800 bytes; a block still sized for one byte per sample would be overrun here.
  std::memset(buffer.samples, 0, 640 * 480 * 4);
}

TEST(DepthBuffer, ZeroSizeFreesBlock) {
  QTV_DepthBuffer buffer;
  buffer.SetSize(8, 8);
  ASSERT_NE(buffer.samples, nullptr);
  buffer.SetSize(0, 0);
  EXPECT_EQ(buffer.samples, nullptr);
  // One zero side is enough to leave the buffer without a block.
  buffer.SetSize(8, 0);
  EXPECT_EQ(buffer.samples, nullptr);
  buffer.Clear();  // nothing to clear, no fault
}

TEST(DepthBuffer, ClearZeroesExactlyTheSamples) {
  struct Case {
    int32_t type;
    size_t bytes;
  };
  // 3 * 2 samples take 24 bytes as floats and 6 as bytes.
  for (const Case& c : {Case{QTV_DEPTH_FLOAT, 24}, Case{QTV_DEPTH_UC, 6}}) {
    QTV_DepthBuffer buffer;
    buffer.SetSizeAndType(3, 2, c.type);
    ASSERT_NE(buffer.samples, nullptr);
    EXPECT_EQ(size_t(buffer.width * buffer.height * buffer.GetBytesPerSample()), c.bytes);
    // Fills with a nonzero pattern first, so a byte that Clear misses shows up.
    std::memset(buffer.samples, 0xAB, c.bytes);
    buffer.Clear();
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer.samples);
    for (size_t i = 0; i < c.bytes; ++i) EXPECT_EQ(bytes[i], 0) << "type " << c.type << " byte " << i;
  }
}

TEST(DepthBuffer, UnknownTypeRaises) {
  QTV_DepthBuffer buffer;
  // Sets the field directly, which leaves the error to the calls that use the type later.
  buffer.type = 7;
  EXPECT_EQ(RaisedError([&] { buffer.GetBytesPerSample(); }), "Unknown depth buffer type");
  EXPECT_EQ(RaisedError([&] { buffer.SetSize(2, 2); }), "Unknown depth buffer type");
  EXPECT_EQ(RaisedError([&] { buffer.Clear(); }), "Unknown depth buffer type");
  // Back to a valid type, so the next error can come only from the argument 9.
  buffer.type = QTV_DEPTH_FLOAT;
  EXPECT_EQ(RaisedError([&] { buffer.SetSizeAndType(2, 2, 9); }), "Unknown depth buffer type");
}

TEST(DepthBuffer, NegativeOrHugeSizeGetsNoBlock) {
  QTV_DepthBuffer buffer;
  buffer.SetSize(-4, 10);
  EXPECT_EQ(buffer.samples, nullptr);
  buffer.SetSize(70000, 70000);  // more than 2^31 bytes
  EXPECT_EQ(buffer.samples, nullptr);
  // The requested width is kept even though no block exists, so callers have to test samples and
  // not the size.
  EXPECT_EQ(buffer.width, 70000);
}

}  // namespace
