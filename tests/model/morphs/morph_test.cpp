// Morph targets: deltas, sizing, strengths, adding and copying, paging, the
// "morph" text block with its compressed and older payloads, and how the
// morph and union trees name the items of the blocks they read.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/formats/allocation_watch.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphUnion.h"
#include "object/QTV_BinaryDataBlock.h"
#include "platform/QTV_OS.h"
#include "object/QTV_TextBlock.h"
#include "files/QTV_VirtualMemory.h"

namespace {

std::vector<std::string> g_warnings;

class MorphTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/morph-test-" + std::to_string(getpid()) + "/";
    mkdir(folder_.c_str(), 0700);
    QTV_VirtualMemory_SetFolder(folder_.c_str());
    ASSERT_TRUE(QTV_VirtualMemory_Initialize());
    g_warnings.clear();
    QTV_OS::SetWarningHandler([](const QTV_String& t) { g_warnings.push_back(t.c_str()); });
  }
  void TearDown() override {
    QTV_OS::SetWarningHandler(nullptr);
    QTV_VirtualMemory_Shutdown();
    QTV_VirtualMemory_SetFolder(nullptr);
    rmdir(folder_.c_str());
  }

  static void Set(QTV_Morph& m, int i, float x, float y, float z) {
    float* d = m.GetVertex(i);
    d[0] = x;
    d[1] = y;
    d[2] = z;
  }
  static std::vector<float> Deltas(QTV_Morph& m) {
    std::vector<float> out;
    for (int i = 0; i < m.GetVertexCount(); ++i)
      for (int k = 0; k < 3; ++k) out.push_back(m.GetVertex(i)[k]);
    return out;
  }
  static std::string Written(QTV_BaseClassA& item) {
    FILE* file = tmpfile();
    item.SaveToStream_Text(file, true);
    std::string text;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    fclose(file);
    return text;
  }
  static FILE* Readable(const std::string& text) {
    FILE* file = tmpfile();
    fwrite(text.data(), 1, text.size(), file);
    rewind(file);
    return file;
  }
  // Reads a block (its keyword line already past) into the item.
  static void Read(QTV_BaseClassA& item, const std::string& text) {
    FILE* file = Readable(text);
    char line[1000];
    QTV_ReadTextBlockLine(file, line);  // "morph\tname"
    item.LoadFromStream_Text(file, false);
    fclose(file);
  }
  // The text without its "ID" lines (ids differ from run to run).
  static std::string WithoutIDs(std::string text) {
    for (size_t at; (at = text.find("\tID\t")) != std::string::npos;) text.erase(at, text.find('\n', at) - at);
    return text;
  }
  // A Base64 "data" block of the bytes, as older files hold it.
  static std::string DataBlock(const void* bytes, int32_t size) {
    FILE* file = tmpfile();
    QTV_WriteBinaryTextBlock(file, bytes, size, "data");
    std::string text;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    fclose(file);
    return text;
  }

  // A compressed "dataCompressed" payload of the bytes.
  static std::string CompressedBlock(const void* bytes, uint64_t size) {
    FILE* file = tmpfile();
    QTV_WriteBinaryDataBlock(file, bytes, size, "dataCompressed");
    std::string text;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    fclose(file);
    return text;
  }

  std::string folder_;
};

TEST_F(MorphTest, NewMorphHoldsZeroDeltasAndDefaultStrengths) {
  QTV_Morph m(4, 7);
  EXPECT_EQ(m.GetVertexCount(), 4);
  EXPECT_EQ(m.GetMemorySize(), 48u);
  EXPECT_EQ(m.owningMeshID, 7);
  EXPECT_EQ(m.Strength, 1.0f);
  EXPECT_EQ(m.MinStrength, 0.0f);
  EXPECT_EQ(m.MaxStrength, 1.0f);
  EXPECT_EQ(Deltas(m), std::vector<float>(12, 0.0f));

  QTV_Morph empty(0, 0);
  EXPECT_EQ(empty.GetPointerToExpandedArray(), nullptr);
  int32_t i = 0;
  float* d = nullptr;
  EXPECT_FALSE(empty.GetFirstDelta(i, d));
  empty.Clear();
  empty.Add(&m);
  empty.PageOut("test");
  EXPECT_FALSE(empty.IsPagedOut());
}

TEST_F(MorphTest, ResizingKeepsDeltasAndZeroesNewOnes) {
  QTV_Morph m(3, 0);
  Set(m, 0, 1, 2, 3);
  Set(m, 2, 7, 8, 9);
  m.SetVertexCount(5);
  EXPECT_EQ(Deltas(m), (std::vector<float>{1, 2, 3, 0, 0, 0, 7, 8, 9, 0, 0, 0, 0, 0, 0}));
  m.SetVertexCount(2);
  EXPECT_EQ(Deltas(m), (std::vector<float>{1, 2, 3, 0, 0, 0}));
}

TEST_F(MorphTest, AddSumsEqualCountsAndDoublesOntoItself) {
  const int n = 10000;
  QTV_Morph a(n, 0), b(n, 0), other(n + 1, 0);
  for (int i = 0; i < n; ++i) {
    Set(a, i, 1.0f * i, 0.5f, -1.0f);
    Set(b, i, 2.0f, 0.25f * i, 1.0f);
  }
  b.PageOut("test");
  ASSERT_TRUE(b.IsPagedOut());
  a.Add(&b);
  EXPECT_FALSE(b.IsPagedOut());
  for (int i : {0, 1, 4999, n - 1}) {
    EXPECT_EQ(a.GetVertex(i)[0], 1.0f * i + 2.0f) << i;
    EXPECT_EQ(a.GetVertex(i)[1], 0.5f + 0.25f * i) << i;
    EXPECT_EQ(a.GetVertex(i)[2], 0.0f) << i;
  }
  const std::vector<float> before = Deltas(a);
  a.Add(&other);
  EXPECT_EQ(Deltas(a), before);
  b.Add(&b);
  EXPECT_EQ(b.GetVertex(3)[0], 4.0f);
  EXPECT_EQ(b.GetVertex(3)[1], 1.5f);
}

TEST_F(MorphTest, CopyFromResizesCopiesAndRecordsTheSource) {
  QTV_Morph source(3, 0), copy(5, 0);
  Set(source, 1, 4, 5, 6);
  copy.Strength = 0.25f;
  copy.SetName("%s", "Keep");
  copy.CopyFrom(&source);
  EXPECT_EQ(copy.GetVertexCount(), 3);
  EXPECT_EQ(Deltas(copy), Deltas(source));
  EXPECT_EQ(copy.GetRelatedID(), static_cast<int32_t>(source.GetID()));
  EXPECT_EQ(copy.Strength, 0.25f);
  EXPECT_EQ(copy.GetName(), "Keep");
}

TEST_F(MorphTest, PagingKeepsValuesAndCountsIteration) {
  QTV_Morph m(3, 0);
  Set(m, 0, 1, 2, 3);
  m.PageOut("test");
  m.PageOut("test");
  ASSERT_TRUE(m.IsPagedOut());
  EXPECT_EQ(m.GetVertexCount(), 3);
  EXPECT_EQ(m.GetMemorySize(), 36u);
  EXPECT_EQ(m.GetVertex(0)[2], 3.0f);
  EXPECT_FALSE(m.IsPagedOut());
  m.PageOut("test");
  std::vector<int32_t> seen;
  int32_t i = -1;
  float* d = nullptr;
  for (bool more = m.GetFirstDelta(i, d); more; more = m.GetNextDelta(i, d)) seen.push_back(i);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_FALSE(m.GetNextDelta(i, d));
}

// Deltas from a source: vertex i gets (i + 0.5, -i, 2i) at the odd vertices;
// counts its fills and its end, and raises on its first `failures` fills.
class CountingSource : public QTV_MorphDeltaSource {
 public:
  CountingSource(std::atomic<int>& fills, std::atomic<int>& ended, int failures = 0)
      : fills_(fills), ended_(ended), failures_(failures) {}
  ~CountingSource() override { ++ended_; }
  void Fill(float* deltas, int32_t vertexCount) override {
    if (failures_-- > 0) throw std::bad_alloc();
    ++fills_;
    for (int32_t i = 1; i < vertexCount; i += 2) {
      deltas[3 * i] = i + 0.5f;
      deltas[3 * i + 1] = -static_cast<float>(i);
      deltas[3 * i + 2] = 2.0f * i;
    }
  }
  static std::vector<float> Expected(int32_t vertexCount) {
    std::vector<float> out(3 * static_cast<size_t>(vertexCount), 0.0f);
    for (int32_t i = 1; i < vertexCount; i += 2) {
      out[3 * i] = i + 0.5f;
      out[3 * i + 1] = -static_cast<float>(i);
      out[3 * i + 2] = 2.0f * i;
    }
    return out;
  }

 private:
  std::atomic<int>& fills_;
  std::atomic<int>& ended_;
  int failures_;
};

// Every way of reading or changing a morph's deltas fills them from its
// source first, once; until then the morph's own deltas are zeros (what it
// held before is gone) and paging it out stores nothing.
TEST_F(MorphTest, SourcedDeltasAreFilledOnceByTheirFirstReader) {
  constexpr int32_t kCount = 7;
  const std::vector<float> expected = CountingSource::Expected(kCount);
  struct Case {
    const char* name;
    std::function<void(QTV_Morph&)> access;
    std::function<void(QTV_Morph&)> check;  // of the deltas then (default: the source's)
  };
  QTV_Morph other(kCount, 0);
  Set(other, 0, 1, 1, 1);
  const std::vector<Case> cases = {
      {"GetVertex", [](QTV_Morph& m) { m.GetVertex(2); }, nullptr},
      {"GetDeltaMap", [](QTV_Morph& m) { m.GetDeltaMap(); }, nullptr},
      {"GetPointerToExpandedArray", [](QTV_Morph& m) { m.GetPointerToExpandedArray(); }, nullptr},
      {"GetFirstDelta",
       [](QTV_Morph& m) {
         int32_t i = 0;
         float* d = nullptr;
         m.GetFirstDelta(i, d);
       },
       nullptr},
      {"SaveToStream_Text", [](QTV_Morph& m) { Written(m); }, nullptr},
      {"SetVertexCount", [](QTV_Morph& m) { m.SetVertexCount(kCount + 2); },
       [&](QTV_Morph& m) {
         std::vector<float> grown = expected;
         grown.resize(grown.size() + 6, 0.0f);
         EXPECT_EQ(Deltas(m), grown);
       }},
      {"Add onto it", [&](QTV_Morph& m) { m.Add(&other); },
       [&](QTV_Morph& m) {
         std::vector<float> sum = expected;
         for (int k = 0; k < 3; ++k) sum[k] += 1.0f;
         EXPECT_EQ(Deltas(m), sum);
       }},
      {"Added to another",
       [](QTV_Morph& m) {
         QTV_Morph target(kCount, 0);
         target.Add(&m);
         EXPECT_EQ(Deltas(target), CountingSource::Expected(kCount));
       },
       nullptr},
      {"Copied from",
       [](QTV_Morph& m) {
         QTV_Morph copy(kCount, 0);
         copy.CopyFrom(&m);
         EXPECT_EQ(Deltas(copy), CountingSource::Expected(kCount));
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> fills{0}, ended{0};
    {
      QTV_Morph m(kCount, 0);
      Set(m, 0, 9, 9, 9);  // gone once the source is given
      m.SetDeltaSource(std::make_unique<CountingSource>(fills, ended));
      EXPECT_TRUE(m.HasDeltaSource());
      m.PageOut("test");
      EXPECT_FALSE(m.IsPagedOut());
      EXPECT_EQ(fills, 0);
      c.access(m);
      EXPECT_EQ(fills, 1);
      EXPECT_EQ(ended, 1);
      EXPECT_FALSE(m.HasDeltaSource());
      if (c.check) {
        c.check(m);
      } else {
        EXPECT_EQ(Deltas(m), expected);
      }
      EXPECT_EQ(fills, 1);
      // Filled, the morph pages out and back as any other.
      m.PageOut("test");
      EXPECT_TRUE(m.IsPagedOut());
      EXPECT_EQ(m.GetVertex(1)[0], 1.5f);
    }
    EXPECT_EQ(ended, 1);
  }
}

// A morph keeps the block it was made with for its source only while that
// block holds nothing but its first zeros: whatever wrote the deltas before
// the source is given (through any accessor, a read block, paging, or an
// earlier source's fill), the deltas are then exactly the source's.
TEST_F(MorphTest, SourcedDeltasReplaceWhateverWasWrittenBefore) {
  constexpr int32_t kCount = 6;
  const std::vector<float> expected = CountingSource::Expected(kCount);
  // Deltas at the even vertices, which the counting source leaves zero.
  struct EvenSource : QTV_MorphDeltaSource {
    void Fill(float* deltas, int32_t vertexCount) override {
      for (int32_t i = 0; i < vertexCount; i += 2) deltas[3 * i + 1] = 7.0f;
    }
  };
  QTV_Morph other(kCount, 0);
  Set(other, 4, 3, 3, 3);
  std::string block;
  {
    QTV_Morph written(kCount, 0);
    Set(written, 2, 5, 5, 5);
    block = Written(written);
  }
  struct Case {
    const char* name;
    std::function<void(QTV_Morph&)> write;
  };
  const std::vector<Case> cases = {
      {"nothing", [](QTV_Morph&) {}},
      {"GetVertex", [](QTV_Morph& m) { m.GetVertex(2)[0] = 1.0f; }},
      {"GetDeltaMap", [](QTV_Morph& m) { m.GetDeltaMap()[4][2] = 1.0f; }},
      {"GetPointerToExpandedArray", [](QTV_Morph& m) { m.GetPointerToExpandedArray()[0] = 1.0f; }},
      {"GetFirstDelta",
       [](QTV_Morph& m) {
         int32_t i = 0;
         float* d = nullptr;
         ASSERT_TRUE(m.GetFirstDelta(i, d));
         d[1] = 1.0f;
       }},
      {"GetNextDelta",
       [](QTV_Morph& m) {
         int32_t i = 0;
         float* d = nullptr;
         ASSERT_TRUE(m.GetNextDelta(i, d));
         ASSERT_TRUE(m.GetNextDelta(i, d));
         d[0] = 1.0f;
       }},
      {"Add", [&](QTV_Morph& m) { m.Add(&other); }},
      {"CopyFrom", [&](QTV_Morph& m) { m.CopyFrom(&other); }},
      {"read block", [&](QTV_Morph& m) { Read(m, block); }},
      {"paged out and in",
       [](QTV_Morph& m) {
         Set(m, 0, 2, 2, 2);
         m.PageOut("test");
         ASSERT_TRUE(m.IsPagedOut());
       }},
      {"an earlier source filled",
       [](QTV_Morph& m) {
         m.SetDeltaSource(std::make_unique<EvenSource>());
         m.GetPointerToExpandedArray();
       }},
      {"an earlier source dropped", [](QTV_Morph& m) { m.SetDeltaSource(std::make_unique<EvenSource>()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> fills{0}, ended{0};
    QTV_Morph m(kCount, 0);
    c.write(m);
    m.SetDeltaSource(std::make_unique<CountingSource>(fills, ended));
    EXPECT_FALSE(m.IsPagedOut());
    EXPECT_EQ(Deltas(m), expected);
    EXPECT_EQ(fills, 1);
    // A second source after the first one's fill replaces its deltas too.
    m.SetDeltaSource(std::make_unique<EvenSource>());
    std::vector<float> even(3 * kCount, 0.0f);
    for (int32_t i = 0; i < kCount; i += 2) even[3 * i + 1] = 7.0f;
    EXPECT_EQ(Deltas(m), even);
  }
}

// Clearing drops the source (every delta is zero then), a morph let go with
// its source lets go of it unfilled, and a source that raises is kept for the
// next reader.
TEST_F(MorphTest, SourcedDeltasClearedDroppedOrFailingToFill) {
  std::atomic<int> fills{0}, ended{0};
  {
    QTV_Morph m(4, 0);
    m.SetDeltaSource(std::make_unique<CountingSource>(fills, ended));
    m.Clear();
    EXPECT_FALSE(m.HasDeltaSource());
    EXPECT_EQ(Deltas(m), std::vector<float>(12, 0.0f));
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(ended, 1);
  }
  {
    QTV_Morph m(4, 0);
    m.SetDeltaSource(std::make_unique<CountingSource>(fills, ended));
  }
  EXPECT_EQ(fills, 0);
  EXPECT_EQ(ended, 2);
  QTV_Morph m(4, 0);
  m.SetDeltaSource(std::make_unique<CountingSource>(fills, ended, 1));
  EXPECT_THROW(m.GetVertex(0), std::bad_alloc);
  EXPECT_TRUE(m.HasDeltaSource());
  EXPECT_EQ(Deltas(m), CountingSource::Expected(4));
  EXPECT_EQ(fills, 1);
  EXPECT_FALSE(m.HasDeltaSource());
}

// Readers on several threads at once: one fills, all find the same deltas.
TEST_F(MorphTest, SourcedDeltasReadOnManyThreadsAtOnceFillOnce) {
  constexpr int32_t kCount = 1 << 16;
  const std::vector<float> expected = CountingSource::Expected(kCount);
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> fills{0}, ended{0}, waiting{0};
    QTV_Morph m(kCount, 0);
    m.SetDeltaSource(std::make_unique<CountingSource>(fills, ended));
    constexpr int kThreads = 6;
    std::vector<const float*> seen(kThreads, nullptr);
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        ++waiting;
        while (waiting < kThreads) std::this_thread::yield();
        const float* deltas = m.GetPointerToExpandedArray();
        seen[t] = deltas;
        same[t] = std::memcmp(deltas, expected.data(), expected.size() * sizeof(float)) == 0;
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(fills, 1);
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(seen[t], seen[0]);
      EXPECT_TRUE(same[t]) << "thread " << t << " of round " << round;
    }
  }
}

TEST_F(MorphTest, ThreeVertexBlockReadsBackBitForBit) {
  QTV_Morph m(3, 0);
  m.SetName("%s", "Smile");
  Set(m, 0, 1, 2, 3);
  Set(m, 2, -0.5f, 0.25f, 4);
  m.Strength = 0.5f;
  const std::string text = Written(m);
  EXPECT_NE(text.find("morph\tSmile\n{\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tvcount\t3\n\tStrength\t0.50000000\n\tMinStrength\t0.00000000\n\tMaxStrength\t1.00000000\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\tdataCompressed\t\n\t{\n\t\trawDataSize\t36\n"), std::string::npos) << text;

  QTV_Morph back(0, 0);
  Read(back, text);
  EXPECT_TRUE(g_warnings.empty());
  EXPECT_EQ(back.GetName(), "Smile");
  EXPECT_EQ(back.Strength, 0.5f);
  ASSERT_EQ(back.GetVertexCount(), 3);
  EXPECT_EQ(std::memcmp(back.GetPointerToExpandedArray(), m.GetPointerToExpandedArray(), 36), 0);

  // Paged out, the same block is written and the morph goes back out.
  m.PageOut("test");
  EXPECT_EQ(Written(m), text);
  EXPECT_TRUE(m.IsPagedOut());
}

// The share of the pages of a block that are in memory.
double ResidentShare(const void* block, size_t size) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size + page - 1) & ~(page - 1);
  std::vector<unsigned char> in((end - first) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return -1.0;
  size_t resident = 0;
  for (unsigned char bit : in) resident += bit & 1;
  return static_cast<double>(resident) / static_cast<double>(in.size());
}

TEST_F(MorphTest, ReadDeltasLeaveTheirZeroPagesUntouched) {
  // A morph of a million vertices moving a band of a hundredth of them, and
  // one vertex whose delta is a negative zero (not a zero of the payload).
  constexpr int32_t kVertices = 1 << 20;
  QTV_Morph m(kVertices, 0);
  m.SetName("%s", "Band");
  for (int32_t v = 300000; v < 310000; ++v) Set(m, v, 0.001f * static_cast<float>(v % 13), 0.0f, -0.25f);
  Set(m, 700000, -0.0f, 0.0f, 0.0f);
  const std::string text = Written(m);
  QTV_VirtualMemory_Shutdown();  // the deltas read stay in memory

  QTV_Morph back(0, 0);
  back.SetLoadVertexLimit(kVertices);
  Read(back, text);
  EXPECT_TRUE(g_warnings.empty());
  ASSERT_EQ(back.GetVertexCount(), kVertices);
  const float* read = back.GetPointerToExpandedArray();
  ASSERT_NE(read, nullptr);
  // Only the pages holding deltas other than zero were written.
  const double share = ResidentShare(read, static_cast<size_t>(kVertices) * 12);
  EXPECT_GE(share, 0.0);
  EXPECT_LT(share, 0.05) << "the read wrote the pages of zero deltas";
  // Every value as written, bit for bit (the negative zero too).
  EXPECT_EQ(std::memcmp(read, m.GetPointerToExpandedArray(), static_cast<size_t>(kVertices) * 12), 0);
  uint32_t bits = 0;
  std::memcpy(&bits, back.GetVertex(700000), 4);
  EXPECT_EQ(bits, 0x80000000u);
  // Written again, the morph gives the same block.
  EXPECT_EQ(WithoutIDs(Written(back)), WithoutIDs(text));
}

TEST_F(MorphTest, EmptyAndExcludedMorphs) {
  QTV_Morph empty(0, 0);
  const std::string text = Written(empty);
  EXPECT_NE(text.find("rawDataSize\t0\n"), std::string::npos);
  QTV_Morph back(0, 0);
  Read(back, text);
  EXPECT_TRUE(g_warnings.empty());
  EXPECT_EQ(back.GetVertexCount(), 0);

  empty.SetCustomPropertyBool("excludeFromSaving", true);
  FILE* file = tmpfile();
  EXPECT_FALSE(empty.SaveToStream_Text(file, true));
  EXPECT_EQ(ftell(file), 0);
  fclose(file);
}

// Payloads and sizes from a file that do not fit the morph: a warning, no
// delta changed, and the rest of the file still read.
TEST_F(MorphTest, BadPayloadsWarnAndLeaveTheRestReadable) {
  QTV_Morph m(2, 0);
  Set(m, 0, 1, 1, 1);
  std::string text = Written(m);
  struct Case {
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"rawDataSize\t24", "rawDataSize\t36"},           // not vcount * 12
      {"vcount\t2", "vcount\t-5\n\tvcount\t2"},         // negative count ignored
      {"vcount\t2", "vcount\t99999999999\n\tvcount\t2"},  // absurd count ignored
  };
  for (const Case& c : cases) {
    std::string bad = text;
    bad.replace(bad.find(c.from), std::strlen(c.from), c.to);
    bad.insert(bad.rfind("}"), "\tMaxStrength\t3.00000000\n");
    g_warnings.clear();
    QTV_Morph back(0, 0);
    back.SetName("%s", "Bad");
    Read(back, bad);
    ASSERT_FALSE(g_warnings.empty()) << c.to;
    EXPECT_NE(g_warnings[0].find("Error loading morph data for morph '"), std::string::npos);
    EXPECT_EQ(back.MaxStrength, 3.0f) << c.to;  // the line after the payload was read
  }
  // A raw size that does not match leaves a new morph with zero deltas.
  std::string bad = text;
  bad.replace(bad.find("rawDataSize\t24"), 14, "rawDataSize\t12");
  QTV_Morph back(0, 0);
  Read(back, bad);
  EXPECT_EQ(Deltas(back), std::vector<float>(6, 0.0f));
}

// A vertex count that no payload backs allocates nothing: the morph warns
// and keeps its count, whatever the block brings instead of the deltas.
TEST_F(MorphTest, VertexCountWithoutItsDeltasAllocatesNothing) {
  const std::string head = "morph\tHostile\n{\n\tName\tHostile\n\tvcount\t100000000\n";
  unsigned char record[16] = {};
  const float delta[3] = {1, 2, 3};
  std::memcpy(record + 4, delta, 12);
  struct Case {
    const char* what;
    std::string block;
  };
  const Case cases[] = {
      {"no payload", head + "}\n"},
      {"a sparse payload of one record", head + "\tCompressed\t1\n\tDeltaCount\t1\n" + DataBlock(record, 16) + "}\n"},
      {"a dense payload of one vertex", head + DataBlock(delta, 12) + "}\n"},
      {"a compressed payload of one vertex", head + CompressedBlock(delta, 12) + "}\n"},
  };
  for (const Case& c : cases) {
    g_warnings.clear();
    QTV_Morph morph(0, 0);
    {
      AllocationWatch watch(64u << 20);
      Read(morph, c.block);
      EXPECT_LT(AllocationWatch::Largest(), size_t(1) << 20) << c.what;
    }
    EXPECT_EQ(morph.GetVertexCount(), 0) << c.what;
    EXPECT_EQ(morph.GetDeltaMap().GetCount(), 0) << c.what;
    EXPECT_EQ(g_warnings, std::vector<std::string>{"Error loading morph data for morph 'Hostile'"}) << c.what;
  }

  // Within the load limit the count is taken at once; above it, a payload
  // that carries every delta proves it.
  const float deltas[9] = {1, 2, 3, 0, 0, 0, -0.5f, 0.25f, 4};
  g_warnings.clear();
  QTV_Morph within(0, 0);
  within.SetLoadVertexLimit(3);
  Read(within, "morph\tW\n{\n\tvcount\t3\n}\n");
  EXPECT_EQ(within.GetVertexCount(), 3);
  QTV_Morph proven(0, 0);
  proven.SetLoadVertexLimit(2);
  Read(proven, "morph\tP\n{\n\tvcount\t3\n" + CompressedBlock(deltas, 36) + "}\n");
  EXPECT_TRUE(g_warnings.empty());
  EXPECT_EQ(Deltas(proven), std::vector<float>(deltas, deltas + 9));
}

TEST_F(MorphTest, LegacySparseAndDensePayloads) {
  // Records for vertices 4 and 1 of a morph of 6 vertices.
  unsigned char records[32];
  const int32_t i4 = 4, i1 = 1;
  const float d4[3] = {1, 2, 3}, d1[3] = {-1, 0.5f, 0};
  std::memcpy(records, &i4, 4);
  std::memcpy(records + 4, d4, 12);
  std::memcpy(records + 16, &i1, 4);
  std::memcpy(records + 20, d1, 12);
  const std::string head = "morph\tOld\n{\n\tName\tOld\n\tvcount\t6\n\tCompressed\t1\n\tDeltaCount\t2\n";
  QTV_Morph sparse(0, 0);
  Read(sparse, head + DataBlock(records, 32) + "}\n");
  EXPECT_TRUE(g_warnings.empty());
  EXPECT_TRUE(sparse.IsPagedOut());
  std::vector<float> expected(18, 0.0f);
  for (int k = 0; k < 3; ++k) {
    expected[12 + k] = d4[k];
    expected[3 + k] = d1[k];
  }
  EXPECT_EQ(Deltas(sparse), expected);

  // An index outside the morph refuses the payload.
  const int32_t outside = 6;
  std::memcpy(records + 16, &outside, 4);
  QTV_Morph refused(0, 0);
  Read(refused, head + DataBlock(records, 32) + "}\n");
  EXPECT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(Deltas(refused), std::vector<float>(18, 0.0f));

  // Dense: the right size is read exactly, another size changes nothing.
  const float dense[6] = {1, 2, 3, 4, 5, 6};
  const std::string denseHead = "morph\tD\n{\n\tvcount\t2\n";
  QTV_Morph exact(0, 0);
  Read(exact, denseHead + DataBlock(dense, 24) + "}\n");
  EXPECT_EQ(Deltas(exact), std::vector<float>(dense, dense + 6));
  QTV_Morph wrong(0, 0);
  Read(wrong, denseHead + DataBlock(dense, 20) + "}\n");
  EXPECT_EQ(Deltas(wrong), std::vector<float>(6, 0.0f));
}

TEST_F(MorphTest, TreeReadsFoldersAndKeepsNamesDifferingInCaseApart) {
  QTV_MorphTreeGroup tree(nullptr, "Morph Targets", "morphs");
  auto* a = new QTV_Morph(2, 0);
  a->SetName("%s", "Smile");
  Set(*a, 0, 1, 0, 0);
  auto* b = new QTV_Morph(2, 0);
  b->SetName("%s", "smile");
  Set(*b, 1, 0, 2, 0);
  tree.AddMember(a);
  auto* face = QTV_MorphTreeGroup::FindOrCreateFolder(&tree, "Morph Targets:Face:", true);
  ASSERT_NE(face, nullptr);
  face->AddMember(b);
  const std::string text = Written(tree);

  QTV_MorphTreeGroup back(nullptr, "Morph Targets", "morphs");
  FILE* file = Readable(text);
  char line[1000];
  QTV_ReadTextBlockLine(file, line);
  back.LoadFromStream_Text(file, false);
  fclose(file);
  ASSERT_EQ(back.GetMembers().size(), 1u);
  auto* backFace = QTV_MorphTreeGroup::FindOrCreateFolder(&back, "X:face:", false);
  ASSERT_NE(backFace, nullptr);
  ASSERT_EQ(backFace->GetMembers().size(), 1u);
  auto* smile = dynamic_cast<QTV_Morph*>(back.GetMembers()[0]);
  auto* lower = dynamic_cast<QTV_Morph*>(backFace->GetMembers()[0]);
  ASSERT_TRUE(smile && lower);
  EXPECT_EQ(smile->GetName(), "Smile");
  EXPECT_EQ(lower->GetName(), "smile");
  EXPECT_EQ(Deltas(*smile), Deltas(*a));
  EXPECT_EQ(Deltas(*lower), Deltas(*b));
  EXPECT_EQ(WithoutIDs(Written(back)), WithoutIDs(text));
  EXPECT_EQ(QTV_MorphTreeGroup::FindMorphByName(&back, "SMILE"), smile);
}

TEST_F(MorphTest, FolderPathsIgnoreCaseAndSkipTheRootName) {
  QTV_MorphTreeGroup tree(nullptr, "Morph Targets", "morphs");
  auto* face = QTV_MorphTreeGroup::FindOrCreateFolder(&tree, "Morph Targets:Face:Eyes:", true);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetName(), "Eyes");
  EXPECT_EQ(QTV_MorphTreeGroup::FindOrCreateFolder(&tree, "R:face:eyes:", false), face);
  EXPECT_EQ(QTV_MorphTreeGroup::FindOrCreateFolder(&tree, "R:Face:Missing:", false), nullptr);
  EXPECT_EQ(QTV_MorphTreeGroup::FindOrCreateFolder(&tree, "Morph Targets", false), &tree);
  EXPECT_EQ(QTV_MorphTreeGroup::FindOrCreateFolder(&tree, "R:", true), &tree);
  EXPECT_EQ(QTV_MorphTreeGroup::FindOrCreateFolder(&tree, nullptr, true), &tree);
}

// The names and strengths of a tree's morphs or unions, depth first.
template <class Item>
std::vector<std::string> NamesAndStrengths(QTV_TreeNode* tree) {
  std::vector<std::string> out;
  std::unique_ptr<QTV_List<QTV_BaseClass*>> members(QTV_TreeGroup::CollectNodes(tree, false, true, false));
  for (QTV_BaseClass* member : *members)
    if (auto* item = dynamic_cast<Item*>(member)) out.push_back(item->GetName() + " " + std::to_string(item->Strength));
  return out;
}

// Reads the body of a tree's block into the tree, writes the tree and reads
// that into a new tree: answers what each of the two reads holds.
template <class Tree, class Item>
std::pair<std::vector<std::string>, std::vector<std::string>> ReadWriteRead(const std::string& body) {
  auto read = [](Tree& tree, const std::string& text) {
    FILE* file = tmpfile();
    fwrite(text.data(), 1, text.size(), file);
    rewind(file);
    char line[1000];
    QTV_ReadTextBlockLine(file, line);
    tree.LoadFromStream_Text(file, false);
    fclose(file);
  };
  Tree first;
  first.SetName("%s", "Root");
  first.blockKeyword = "morphs";
  read(first, "morphs\t\n{\n" + body + "}\n");
  FILE* file = tmpfile();
  first.SaveToStream_Text(file, true);
  std::string written;
  rewind(file);
  for (int c; (c = fgetc(file)) != EOF;) written.push_back(static_cast<char>(c));
  fclose(file);
  Tree second;
  read(second, written);
  return {NamesAndStrengths<Item>(&first), NamesAndStrengths<Item>(&second)};
}

// A block's title finds its item; its "Name" line names it. A block without
// one keeps its title, and a name another item of the tree already bears is
// numbered: every block read stays an item of its own when the tree is
// written and read again. Both tree kinds read their blocks alike.
TEST_F(MorphTest, TreeReadersGiveEveryBlockItemItsOwnName) {
  auto block = [](const char* title, const char* name, const char* strength) {
    std::string text = std::string("\tmorph\t") + title + "\n\t{\n";
    if (name) text += std::string("\t\tName\t") + name + "\n";
    return text + "\t\tStrength\t" + strength + "\n\t}\n";
  };
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no Name lines", block("A", nullptr, "0.1") + block("B", nullptr, "0.2") + block("C", nullptr, "0.3"),
       {"A 0.100000", "B 0.200000", "C 0.300000"}},
      {"renamed to a name in use", block("B", "B", "0.1") + block("A", "B", "0.2"), {"B 0.100000", "B (1) 0.200000"}},
      {"two renamed alike", block("A", "C", "0.1") + block("B", "C", "0.2") + block("D", "C", "0.3"),
       {"C 0.100000", "C (1) 0.200000", "C (2) 0.300000"}},
      {"numbered after the highest",
       block("B (4)", "B (4)", "0.1") + block("B", "B", "0.2") + block("A", "B", "0.3"),
       {"B (4) 0.100000", "B 0.200000", "B (5) 0.300000"}},
      {"in another folder", block("Smile", "Smile", "0.1") + "\tgroup\tFace\n\t{\n" + block("Grin", "Smile", "0.2") + "\t}\n",
       {"Smile 0.100000", "Smile (1) 0.200000"}},
      {"names differing in case stay", block("A", "Smile", "0.1") + block("B", "smile", "0.2"),
       {"Smile 0.100000", "smile 0.200000"}},
      {"an equal title reads into the same item", block("A", "A", "0.1") + block("A", "A", "0.2"), {"A 0.200000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto morphs = ReadWriteRead<QTV_MorphTreeGroup, QTV_Morph>(c.body);
    EXPECT_EQ(morphs.first, c.expected);
    EXPECT_EQ(morphs.second, c.expected);
    const auto unions = ReadWriteRead<QTV_MorphUnionGroup, QTV_MorphUnion>(c.body);
    EXPECT_EQ(unions.first, c.expected);
    EXPECT_EQ(unions.second, c.expected);
  }
}

}  // namespace
