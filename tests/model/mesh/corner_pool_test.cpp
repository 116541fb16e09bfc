#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Memory.h"
#include "formats/QTV_ObjReader.h"
#include "mesh/QTV_CornerPool.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"
#include "qtv_counted_allocations.h"
#include "qtv_test_data.h"

namespace {

constexpr int32_t kCorner = sizeof(QTV_PolygonCorner);

// Bytes of a stored polygon array: material, group, count, then the corners.
class PolygonBytes {
 public:
  PolygonBytes& Polygon(int16_t material, int16_t group, std::vector<std::pair<int32_t, int32_t>> corners) {
    Put(material);
    Put(group);
    Put(static_cast<int16_t>(corners.size()));
    for (auto [v, t] : corners) {
      Put(v);
      Put(t);
    }
    return *this;
  }
  template <class T>
  void Put(T value) {
    const char* p = reinterpret_cast<const char*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
  }
  std::vector<char> bytes;
};

}  // namespace

TEST(CornerPool, BlockSizesByCornerCount) {
  const struct {
    int corners, arrays;
  } cases[] = {{0, 10}, {1, 10}, {2, 10}, {3, 10000}, {4, 10000}, {5, 1000}, {8, 1000}, {9, 10}, {999, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(QTV_CornerPoolTable::ArraysPerBlock(c.corners), c.arrays) << c.corners;
    QTV_CornerPool& pool = QTV_CornerPoolTable::Get().GetPool(c.corners);
    EXPECT_EQ(pool.GetArraysPerBlock(), c.arrays) << c.corners;
    EXPECT_EQ(pool.GetArraySize(), c.corners * kCorner) << c.corners;
  }
}

TEST(CornerPool, FreshBlockHandsOutSlotsInOrderAndReusesTheLastFreed) {
  QTV_CornerPool pool(10, 3 * kCorner);
  void* a = pool.Allocate();
  void* b = pool.Allocate();
  void* c = pool.Allocate();
  EXPECT_EQ(pool.GetSlotIndex(a), 0);
  EXPECT_EQ(pool.GetSlotIndex(b), 1);
  EXPECT_EQ(pool.GetSlotIndex(c), 2);
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 3 * kCorner);
  EXPECT_TRUE(pool.Release(b));
  EXPECT_EQ(pool.Allocate(), b);  // LIFO within the block
  EXPECT_EQ(pool.GetArraysInUse(), 3);

  int outside[3];
  EXPECT_FALSE(pool.Release(outside));  // not from this pool: left alone
  EXPECT_FALSE(pool.Release(nullptr));
  EXPECT_EQ(pool.GetArraysInUse(), 3);
}

// Every array of a full block, of array sizes from one byte to the largest
// pool's, has the slot of its place, and a pointer inside an array names
// that array's slot; given back in a shuffled order, the block hands the
// slots out again last in, first out.
TEST(CornerPool, SlotsOfEveryArraySizeFollowTheirPlaceInTheBlock) {
  for (const int32_t size : {1, 2, 3, 7, 12, 24, 36, 48, 96, 100, 4096, 11988, 65536}) {
    constexpr int32_t kArrays = 40;
    QTV_CornerPool pool(kArrays, size);
    std::vector<void*> arrays(kArrays);
    ASSERT_EQ(pool.AllocateMany(kArrays, arrays.data()), kArrays) << size;
    const char* start = static_cast<const char*>(arrays[0]);
    for (int32_t i = 0; i < kArrays; ++i) {
      ASSERT_EQ(static_cast<const char*>(arrays[i]) - start, int64_t(i) * size) << size;
      EXPECT_EQ(pool.GetSlotIndex(arrays[i]), i) << size;
      EXPECT_EQ(pool.GetSlotIndex(static_cast<const char*>(arrays[i]) + size - 1), i) << size << " last byte";
    }
    std::vector<void*> back;
    for (int32_t i = 0; i < kArrays; ++i) back.push_back(arrays[(i * 17) % kArrays]);
    std::vector<void*> given = back;
    EXPECT_EQ(pool.ReleaseMany(kArrays, given.data()), kArrays) << size;
    EXPECT_EQ(pool.GetArraysInUse(), 0) << size;
    for (int32_t i = kArrays - 1; i >= 0; --i) EXPECT_EQ(pool.Allocate(), back[i]) << size;
  }
}

TEST(CornerPool, FullBlockAddsABlockAndCompactionFreesEmptyOnes) {
  QTV_CornerPool pool(4, kCorner);
  std::vector<void*> arrays;
  for (int i = 0; i < 5; ++i) arrays.push_back(pool.Allocate());
  EXPECT_EQ(pool.GetBlockCount(), 2);
  const void* second = pool.GetCurrentBlockData();
  EXPECT_EQ(arrays[4], second);
  EXPECT_TRUE(pool.Release(arrays[4]));
  pool.Compact();
  EXPECT_EQ(pool.GetBlockCount(), 1);
  EXPECT_EQ(pool.GetArraysInUse(), 4);
  // The kept block is full: the current block is the first block, and the
  // next allocation adds a new one.
  EXPECT_EQ(pool.GetCurrentBlockData(), arrays[0]);
  void* next = pool.Allocate();
  EXPECT_NE(next, nullptr);
  EXPECT_EQ(pool.GetBlockCount(), 2);
}

TEST(CornerPool, NextCurrentBlockHasTheMostFreeSlots) {
  QTV_CornerPool pool(4, kCorner);
  std::vector<void*> arrays;
  for (int i = 0; i < 12; ++i) arrays.push_back(pool.Allocate());  // blocks A, B and C, full
  ASSERT_EQ(pool.GetBlockCount(), 3);
  pool.Release(arrays[0]);  // A: one free
  pool.Release(arrays[4]);  // B: two free
  pool.Release(arrays[5]);
  pool.Release(arrays[8]);  // C: one free
  pool.Compact();           // keeps all three; B has the most free slots
  EXPECT_EQ(pool.GetCurrentBlockData(), arrays[4]);
  EXPECT_EQ(pool.Allocate(), arrays[5]);  // last given back, first handed out
  EXPECT_EQ(pool.Allocate(), arrays[4]);
  // B is full: A and C have one free slot each, the first in address order wins.
  void* expected = arrays[0] < arrays[8] ? arrays[0] : arrays[8];
  EXPECT_EQ(pool.Allocate(), expected);
  EXPECT_EQ(pool.GetBlockCount(), 3);
}

// Many arrays under one lock are the arrays the same number of single calls
// hands out: two pools with the same history, one taking arrays one at a
// time, the other in runs, agree slot for slot (across full blocks, freed
// slots and a change of the current block).
TEST(CornerPool, ManyArraysAtOnceMatchSingleAllocations) {
  QTV_CornerPool single(4, kCorner), many(4, kCorner);
  std::vector<void*> a, b;
  for (int i = 0; i < 10; ++i) {
    a.push_back(single.Allocate());
    b.push_back(many.Allocate());
  }
  for (int i : {1, 5, 6, 9}) {
    single.Release(a[i]);
    many.Release(b[i]);
  }
  std::vector<int32_t> slotsSingle, slotsMany;
  for (int i = 0; i < 11; ++i) slotsSingle.push_back(single.GetSlotIndex(single.Allocate()));
  void* run[11];
  ASSERT_EQ(many.AllocateMany(3, run), 3);
  ASSERT_EQ(many.AllocateMany(8, run + 3), 8);
  for (void* array : run) slotsMany.push_back(many.GetSlotIndex(array));
  EXPECT_EQ(slotsMany, slotsSingle);
  EXPECT_EQ(many.GetBlockCount(), single.GetBlockCount());
  EXPECT_EQ(many.GetArraysInUse(), single.GetArraysInUse());
  QTV_CornerPool empty(4, 0);  // a pool of empty arrays hands out none
  EXPECT_EQ(empty.AllocateMany(2, run), 0);
}

// Arrays given back in runs under one lock leave the pool as the same
// releases one at a time do: two pools with the same history agree on what
// they hand out next, slot for slot, across blocks and a change of the
// current block; arrays of no block of the pool stay in the run.
TEST(CornerPool, ManyArraysGivenBackAtOnceMatchSingleReleases) {
  QTV_CornerPool single(4, kCorner), many(4, kCorner);
  std::vector<void*> a, b;
  for (int i = 0; i < 14; ++i) {
    a.push_back(single.Allocate());
    b.push_back(many.Allocate());
  }
  int outside[2];
  // Runs across blocks A (0-3), B (4-7), C (8-11) and the current block D,
  // with a block met again after another and arrays from elsewhere.
  const std::vector<std::vector<int>> runs = {{1, 2, 5, -1, 6, 9}, {3, 13}, {7, 0, -2, 12}};
  for (const std::vector<int>& run : runs) {
    std::vector<void*> arrays;
    int32_t given = 0;
    for (int i : run) {
      void* array = i >= 0 ? b[static_cast<size_t>(i)] : static_cast<void*>(&outside[-1 - i]);
      arrays.push_back(array);
      if (i >= 0) {
        EXPECT_TRUE(single.Release(a[static_cast<size_t>(i)]));
        ++given;
      }
    }
    EXPECT_EQ(many.ReleaseMany(static_cast<int32_t>(arrays.size()), arrays.data()), given);
    for (size_t k = 0; k < run.size(); ++k)
      EXPECT_EQ(arrays[k] == nullptr, run[k] >= 0) << k;  // given back: null; from elsewhere: kept
    EXPECT_EQ(many.GetArraysInUse(), single.GetArraysInUse());
  }
  std::vector<int32_t> slotsSingle, slotsMany;
  std::vector<const void*> blocksSingle, blocksMany;
  for (int i = 0; i < 12; ++i) {
    blocksSingle.push_back(single.GetCurrentBlockData());
    blocksMany.push_back(many.GetCurrentBlockData());
    slotsSingle.push_back(single.GetSlotIndex(single.Allocate()));
    slotsMany.push_back(many.GetSlotIndex(many.Allocate()));
  }
  EXPECT_EQ(slotsMany, slotsSingle);
  // The blocks lie at other addresses in the two pools: compared by position.
  auto positions = [](const std::vector<const void*>& blocks, const std::vector<void*>& arrays) {
    std::vector<int> out;
    for (const void* block : blocks) {
      int found = -1;
      for (size_t i = 0; i < arrays.size(); ++i)
        if (arrays[i] == block) found = static_cast<int>(i);
      out.push_back(found);
    }
    return out;
  };
  EXPECT_EQ(positions(blocksMany, b), positions(blocksSingle, a));
  EXPECT_EQ(many.GetBlockCount(), single.GetBlockCount());
  EXPECT_EQ(many.ReleaseMany(0, nullptr), 0);
}

// Within a block, the slots handed out are those of one stack of free slots
// that starts as 0 on top of 1 on top of 2 ... and takes every slot given
// back on top, whatever the history: checked against that stack kept in a
// list, for scripted histories and a long random one. Letters: 'a' one
// array, 'm' eight at once, 'r' gives back the live array at the script's
// next digit (counted from the last taken), 'R' gives back every third
// live array at once, 'A' takes all the free slots at once.
TEST(CornerPool, SlotsComeFromOneStackOfFreeSlotsThroughAnyHistory) {
  constexpr int32_t kArrays = 64;
  std::string random;
  std::mt19937 generator(7);
  for (int i = 0; i < 3000; ++i) {
    const char ops[] = {'a', 'a', 'm', 'r', 'r', 'R'};
    random += ops[generator() % 6];
    if (random.back() == 'r') random += static_cast<char>('0' + generator() % 10);
  }
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"fresh slots one by one", "aaaaa"},
      {"fresh slots at once", "mmA"},
      {"the last given back first", "aaaar0r1r0aaa"},
      {"given back, then fresh, in one run", "mmr3r0r5mm"},
      {"all given back, then all again", "mmmmmmmmRRRRRRRRRRA"},
      {"a block emptied and filled by turns", "AR" "R" "R" "R" "R" "R" "R" "AR" "R" "a"},
      {"random", random},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTV_CornerPool pool(kArrays, 3 * kCorner);
    std::vector<int32_t> stack;  // the free slots, the next on the back
    for (int32_t slot = kArrays - 1; slot >= 0; --slot) stack.push_back(slot);
    std::vector<void*> live;
    auto expectTaken = [&](const std::vector<void*>& arrays) {
      for (void* array : arrays) {
        ASSERT_FALSE(stack.empty());
        EXPECT_EQ(pool.GetSlotIndex(array), stack.back());
        stack.pop_back();
        live.push_back(array);
      }
    };
    auto giveBack = [&](size_t index) {
      stack.push_back(pool.GetSlotIndex(live[index]));
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
    };
    for (size_t i = 0; i < c.script.size(); ++i) {
      const char op = c.script[i];
      // A history never takes more than the block holds, so the block stays the current one.
      if (op == 'a' && !stack.empty()) {
        expectTaken({pool.Allocate()});
      } else if (op == 'm' || op == 'A') {
        const int32_t count = std::min<int32_t>(op == 'A' ? kArrays : 8, static_cast<int32_t>(stack.size()));
        std::vector<void*> arrays(static_cast<size_t>(count));
        ASSERT_EQ(pool.AllocateMany(count, arrays.data()), count);
        expectTaken(arrays);
      } else if (op == 'r') {
        const size_t back = static_cast<size_t>(c.script[++i] - '0');
        if (back < live.size()) {
          void* array = live[live.size() - 1 - back];
          giveBack(live.size() - 1 - back);
          EXPECT_TRUE(pool.Release(array));
        }
      } else if (op == 'R') {
        std::vector<void*> arrays;
        for (size_t k = 0; k < live.size(); k += 3) arrays.push_back(live[k]);
        // Given back in the order of the run: the last of them on top.
        for (void* array : arrays) stack.push_back(pool.GetSlotIndex(array));
        for (size_t k = arrays.size(); k-- > 0;) live.erase(live.begin() + static_cast<std::ptrdiff_t>(3 * k));
        EXPECT_EQ(pool.ReleaseMany(static_cast<int32_t>(arrays.size()), arrays.data()), static_cast<int32_t>(arrays.size()));
      }
      ASSERT_EQ(pool.GetArraysInUse(), static_cast<int64_t>(live.size())) << "step " << i;
    }
    EXPECT_EQ(pool.GetBlockCount(), 1);
  }
}

// A block filled once and never given a slot back holds its arrays and
// nothing else; the first slot given back makes the stack for that block
// alone, and the slot comes out again first.
TEST(CornerPool, BlocksFilledOnceHoldNoStackOfFreeSlots) {
  constexpr int32_t kArrays = 1000;
  const uint64_t blockBytes = static_cast<uint64_t>(kArrays) * 3 * kCorner;
  {
    const QTV_CountedAllocations allocations;
    QTV_CornerPool pool(kArrays, 3 * kCorner);
    std::vector<void*> arrays(2500);
    EXPECT_EQ(pool.AllocateMany(2500, arrays.data()), 2500);
    EXPECT_EQ(pool.GetBlockCount(), 3);
    EXPECT_EQ(allocations.Asked(), 3 * blockBytes);
    EXPECT_EQ(pool.GetBlocksWithGivenBackSlots(), 0);

    EXPECT_TRUE(pool.Release(arrays[1200]));
    EXPECT_EQ(pool.GetBlocksWithGivenBackSlots(), 1);
    EXPECT_EQ(allocations.Asked(), 3 * blockBytes + kArrays * sizeof(int32_t));
    // The block with the most free slots is current: the third one, which
    // hands out its slot 500 next; the slot given back waits in the second.
    EXPECT_EQ(pool.GetSlotIndex(pool.Allocate()), 500);
    EXPECT_EQ(pool.GetArraysInUse(), 2500);
  }
}

// Real meshes built, given back and built again: the corner arrays of a mesh
// built into slots that another mesh gave back read exactly as those of a
// mesh built into fresh blocks, and every array goes back to its pool.
TEST(CornerPool, RealMeshesBuiltIntoGivenBackSlotsReadAsBuiltIntoFreshOnes) {
  const char* files[] = {"models/spot/spot_triangulated.obj", "models/spot/spot_quadrangulated.obj",
                         "models/bunny/stanford-bunny.obj", "models/beast/beast.obj"};
  auto inUse = [] {
    int64_t arrays = 0;
    for (int32_t n = 0; n < 16; ++n) arrays += QTV_CornerPoolTable::Get().GetPool(n).GetArraysInUse();
    return arrays;
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::string path = QTV_TestDataFile(file);
    const int64_t before = inUse();
    auto first = std::make_unique<QTV_Mesh>();
    ASSERT_TRUE(LoadObjFile(path.c_str(), first.get(), false));
    auto second = std::make_unique<QTV_Mesh>();
    ASSERT_TRUE(LoadObjFile(path.c_str(), second.get(), false));
    first.reset();  // its arrays go back: the next mesh is built into them
    auto third = std::make_unique<QTV_Mesh>();
    ASSERT_TRUE(LoadObjFile(path.c_str(), third.get(), false));
    ASSERT_EQ(third->GetPolygonCount(), second->GetPolygonCount());
    ASSERT_GT(third->GetPolygonCount(), 0);
    for (int32_t p = 0; p < third->GetPolygonCount(); ++p) {
      const QTV_Polygon& a = *second->GetPolygon(p);
      const QTV_Polygon& b = *third->GetPolygon(p);
      ASSERT_EQ(a.cornerCount, b.cornerCount) << p;
      ASSERT_EQ(std::memcmp(a.corners, b.corners, static_cast<size_t>(a.cornerCount) * kCorner), 0) << p;
    }
    second.reset();
    third.reset();
    EXPECT_EQ(inUse(), before);
  }
}

TEST(CornerPool, TenThousandAndOneTrianglesTakeTwoBlocks) {
  QTV_CornerPoolTable::Compact();
  QTV_CornerPool& pool = QTV_CornerPoolTable::Get().GetPool(3);
  if (pool.GetArraysInUse() != 0) GTEST_SKIP() << "triangles of another test are still alive";
  std::vector<QTV_Polygon> triangles(10001);
  for (QTV_Polygon& t : triangles) t.SetCornerCount(3);
  EXPECT_EQ(pool.GetBlockCount(), 2);
  EXPECT_EQ(pool.GetArraysInUse(), 10001);
  triangles.back().ReleaseCorners();
  EXPECT_EQ(triangles.back().corners, nullptr);
  QTV_CornerPoolTable::Compact();
  EXPECT_EQ(pool.GetBlockCount(), 1);
  EXPECT_EQ(pool.GetSlotIndex(triangles[0].corners), 0);  // the first block stayed
  for (QTV_Polygon& t : triangles) t.ReleaseCorners();
  QTV_CornerPoolTable::Compact();
  EXPECT_EQ(pool.GetBlockCount(), 0);
}

TEST(CornerPool, MeshesMayBeBuiltOnSeveralThreadsAtOnce) {
  QTV_CornerPool& pool = QTV_CornerPoolTable::Get().GetPool(6);
  const int64_t before = pool.GetArraysInUse();
  auto work = [](int seed) {
    std::vector<QTV_Polygon> polygons(3000);
    for (int round = 0; round < 3; ++round) {
      for (size_t i = 0; i < polygons.size(); ++i) {
        polygons[i].SetCornerCount(6);
        polygons[i].corners[5].vertex = seed + static_cast<int>(i);
      }
      for (size_t i = 0; i < polygons.size(); ++i)
        if (polygons[i].corners[5].vertex != seed + static_cast<int>(i)) ADD_FAILURE() << "shared corner array";
      for (QTV_Polygon& p : polygons) p.ReleaseCorners();
    }
  };
  std::thread a(work, 0), b(work, 1000000);
  work(2000000);
  a.join();
  b.join();
  EXPECT_EQ(pool.GetArraysInUse(), before);
}

TEST(PolygonRecord, CornerCountsTakeAndGiveBackPoolArrays) {
  QTV_CornerPool& pool = QTV_CornerPoolTable::Get().GetPool(7);
  const int64_t before = pool.GetArraysInUse();
  QTV_Polygon p;
  EXPECT_EQ(p.material, -1);
  EXPECT_EQ(p.group, -1);
  p.SetCornerCount(7);
  ASSERT_NE(p.corners, nullptr);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(p.corners[i].vertex, -1);
    EXPECT_EQ(p.corners[i].textureVertex, -1);
    EXPECT_EQ(p.corners[i].normal, -1);
  }
  QTV_PolygonCorner* first = p.corners;
  p.SetCornerCount(7);  // the freed slot is on top of the current block's stack
  EXPECT_EQ(p.corners, first);
  EXPECT_EQ(pool.GetArraysInUse(), before + 1);

  p.SetCornerCount(0);
  EXPECT_EQ(p.corners, nullptr);
  EXPECT_EQ(pool.GetArraysInUse(), before);

  for (int n : {1000, -1, 40000}) {
    p.SetCornerCount(n);
    EXPECT_EQ(p.corners, nullptr) << n;
  }
  p.SetCornerCount(4);
  p.ReleaseCorners();
  EXPECT_EQ(p.corners, nullptr);
  EXPECT_EQ(p.cornerCount, 4);  // the count stays
}

TEST(PolygonRecord, CopiesAndCornerRemoval) {
  QTV_Polygon a, b;
  a.SetCornerCount(4);
  for (int i = 0; i < 4; ++i) a.corners[i] = {10 + i, 20 + i, 30 + i};
  a.material = 3;
  a.group = 2;
  b.CopyFrom(a);
  EXPECT_EQ(b.cornerCount, 4);
  EXPECT_NE(b.corners, a.corners);
  EXPECT_EQ(b.corners[2].normal, 32);
  EXPECT_EQ(b.material, 3);
  QTV_Polygon c;
  c.CopyAttributesFrom(a);
  EXPECT_EQ(c.group, 2);
  EXPECT_EQ(c.cornerCount, 0);

  // Removing a corner moves the array to the pool of the smaller count.
  QTV_CornerPool& four = QTV_CornerPoolTable::Get().GetPool(4);
  QTV_CornerPool& three = QTV_CornerPoolTable::Get().GetPool(3);
  const int64_t fourBefore = four.GetArraysInUse(), threeBefore = three.GetArraysInUse();
  b.RemoveCorner(1);
  EXPECT_EQ(b.cornerCount, 3);
  EXPECT_EQ(b.corners[0].vertex, 10);
  EXPECT_EQ(b.corners[1].vertex, 12);
  EXPECT_EQ(b.corners[2].vertex, 13);
  EXPECT_EQ(four.GetArraysInUse(), fourBefore - 1);
  EXPECT_EQ(three.GetArraysInUse(), threeBefore + 1);
  for (QTV_Polygon* p : {&a, &b}) p->ReleaseCorners();
}

TEST(PolygonArray, DecodesStoredRecords) {
  PolygonBytes data;
  data.Polygon(0, 0, {{0, 0}, {1, 1}, {2, 2}}).Polygon(1, -1, {{2, -1}, {1, -1}, {3, -1}, {4, -1}});
  ASSERT_EQ(data.bytes.size(), 68u);
  QTV_Polygon records[2];
  records[0].SetCornerCount(5);  // held corners go back first
  const int64_t fiveBefore = QTV_CornerPoolTable::Get().GetPool(5).GetArraysInUse();
  EXPECT_TRUE(ConvertArrayToPolygons(records, 2, data.bytes.data()));
  EXPECT_EQ(QTV_CornerPoolTable::Get().GetPool(5).GetArraysInUse(), fiveBefore - 1);
  EXPECT_EQ(records[0].material, 0);
  EXPECT_EQ(records[0].cornerCount, 3);
  EXPECT_EQ(records[0].corners[2].vertex, 2);
  EXPECT_EQ(records[0].corners[2].textureVertex, 2);
  EXPECT_EQ(records[1].material, 1);
  EXPECT_EQ(records[1].group, -1);
  EXPECT_EQ(records[1].cornerCount, 4);
  const int expected[4] = {2, 1, 3, 4};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(records[1].corners[c].vertex, expected[c]);
    EXPECT_EQ(records[1].corners[c].textureVertex, -1);
  }
  for (const QTV_Polygon& r : records)
    for (int c = 0; c < r.cornerCount; ++c) EXPECT_EQ(r.corners[c].normal, -1);
  EXPECT_EQ(PolygonArrayByteSize(records, 2), 68);

  // A buffer that ends inside the second record: that record gets no corners.
  EXPECT_FALSE(ConvertArrayToPolygons(records, 2, data.bytes.data(), 60));
  EXPECT_EQ(records[0].cornerCount, 3);
  EXPECT_EQ(records[1].cornerCount, 0);
  EXPECT_EQ(records[1].corners, nullptr);
  EXPECT_TRUE(ConvertArrayToPolygons(records, 2, data.bytes.data(), 68));
  for (QTV_Polygon& r : records) r.ReleaseCorners();
}

// Long runs of one corner count (whose arrays are taken a run at a time),
// mixed counts, records already holding corners in the middle of a run,
// records above the largest corner count, and buffers ending inside a run:
// every record decodes as it would alone. The long array is large enough for
// its corners to be written on the worker threads.
TEST(PolygonArray, DecodesRunsOfOneCornerCount) {
  for (const int count : {700, 40000}) {
    SCOPED_TRACE(count);
    PolygonBytes data;
    std::vector<int> counts;
    std::vector<int64_t> offsets;
    for (int i = 0; i < count; ++i) {
      const int n = i < 300 ? 3 : i < 310 ? (i % 2 ? 4 : 5) : i == 310 ? 0 : i % 10007 == 5000 ? 1000 : 4;
      std::vector<std::pair<int32_t, int32_t>> corners;
      for (int c = 0; c < n; ++c) corners.push_back({i * 10 + c, i * 10 + c + 5});
      offsets.push_back(static_cast<int64_t>(data.bytes.size()));
      data.Polygon(static_cast<int16_t>(i % 7), static_cast<int16_t>(i % 5), corners);
      counts.push_back(n);
    }
    const int middle = count * 5 / 8;
    const struct {
      int64_t length;
      int decoded;  // records read in full
    } cuts[] = {{-1, count},
                {static_cast<int64_t>(data.bytes.size()) - 9, count - 1},
                {offsets[static_cast<size_t>(middle)] + 10, middle}};
    for (const auto& cut : cuts) {
      SCOPED_TRACE(cut.length);
      std::vector<QTV_Polygon> records(static_cast<size_t>(count));
      records[120].SetCornerCount(3);  // held corners in the middle of the triangle run
      records[400].SetCornerCount(6);
      const int64_t threeBefore = QTV_CornerPoolTable::Get().GetPool(3).GetArraysInUse();
      EXPECT_EQ(ConvertArrayToPolygons(records.data(), count, data.bytes.data(), cut.length), cut.decoded == count);
      for (int i = 0; i < count; ++i) {
        const QTV_Polygon& r = records[static_cast<size_t>(i)];
        if (i >= cut.decoded) {
          ASSERT_EQ(r.corners, nullptr) << i;
          ASSERT_EQ(r.cornerCount, 0) << i;
          continue;
        }
        ASSERT_EQ(r.cornerCount, counts[static_cast<size_t>(i)]) << i;
        ASSERT_EQ(r.material, i % 7);
        ASSERT_EQ(r.group, i % 5);
        ASSERT_EQ(r.corners == nullptr, r.cornerCount == 0 || r.cornerCount > QTV_Polygon::MaxCorners) << i;
        if (!r.corners) continue;
        for (int c = 0; c < r.cornerCount; ++c) {
          ASSERT_EQ(r.corners[c].vertex, i * 10 + c) << i;
          ASSERT_EQ(r.corners[c].textureVertex, i * 10 + c + 5) << i;
          ASSERT_EQ(r.corners[c].normal, -1) << i;
        }
      }
      // Every array handed out is in use by exactly one record.
      EXPECT_EQ(QTV_CornerPoolTable::Get().GetPool(3).GetArraysInUse(), threeBefore - 1 + 300);
      for (QTV_Polygon& r : records) r.ReleaseCorners();
    }
  }
}
