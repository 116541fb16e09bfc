// Two map sources copied into each other from two threads (a new layer copies
// the map into its layer copy, merging copies it back): both maps' locks are
// taken in one order whichever map is copied into, so the threads never wait
// for each other for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "maps/QTV_MaterialMapSource.h"
#include "maps/QTV_MapLayer.h"

namespace {

constexpr int kRounds = 2000;

TEST(MapSourceLockOrder, CopiesInOppositeDirectionsFinish) {
  QTV_MaterialMapSource a(false), b(false);
  for (QTV_MaterialMapSource* source : {&a, &b}) {
    source->SetDimensions(16, 16, 3);
    std::memset(source->GetPixels(), source == &a ? 1 : 2, source->GetByteCount());
  }
  a.SetCustomPropertyInt("kept", 1);
  std::atomic<int> ready{0};
  auto run = [&ready](QTV_MaterialMapSource* into, QTV_MaterialMapSource* from) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i) into->CopyFrom(*from);
  };
  std::thread one(run, &a, &b);
  std::thread two(run, &b, &a);
  one.join();
  two.join();
  EXPECT_EQ(a.GetByteCount(), 16u * 16 * 3);
  EXPECT_EQ(b.GetByteCount(), 16u * 16 * 3);
  EXPECT_EQ(a.GetPixels()[0], b.GetPixels()[0]);
  EXPECT_EQ(a.GetCustomPropertyInt("kept"), b.GetCustomPropertyInt("kept"));
  a.CopyFrom(a);  // onto itself: nothing, and no wait on its own lock
}

// A layer copy is made under its map's lock, so every copy between the two
// takes the map's lock first as well, wherever the copy lies in memory: the
// thread check's lock graph sees any other order as a possible deadlock. A
// map on the stack lies above its layer copy on the heap, one made on the
// heap before it below.
TEST(MapSourceLockOrder, CopiesBetweenAMapAndItsLayerCopyTakeTheMapFirst) {
  auto* layer = new QTV_MapLayer();
  {
    QTV_MaterialMapSource onStack(false);
    auto* onHeap = new QTV_MaterialMapSource(false);
    for (QTV_MaterialMapSource* source : {&onStack, onHeap}) {
      source->SetDimensions(8, 8, 3);
      std::memset(source->GetPixels(), 7, source->GetByteCount());
      QTV_MaterialMapSource* copy = source->GetLayerData(layer, true);
      ASSERT_NE(copy, nullptr);
      copy->CopyFrom(*source);  // a new layer starts from the map
      EXPECT_EQ(copy->GetPixels()[0], 7);
      std::memset(copy->GetPixels(), 1, copy->GetByteCount());
      source->CopyFrom(*copy);  // merging takes the layer back
      EXPECT_EQ(source->GetPixels()[0], 1);
    }
    delete onHeap;
  }
  delete layer;
}

}  // namespace
