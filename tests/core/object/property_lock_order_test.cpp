// The registry lock comes before an object's property lock everywhere: a save
// marks every object under the registry lock while other threads create and
// remove properties, whose construction and destruction enter and leave the
// registry. Neither side waits for the other for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "object/QTV_BaseClass.h"

namespace {

constexpr int kRounds = 5000;

class Holder : public QTV_BaseClass {};
class Asset : public QTV_UserAsset {};

TEST(PropertyLockOrder, MarkingUnderTheRegistryLockAndMakingPropertiesFinish) {
  Holder holder;
  Holder copy;
  std::atomic<int> ready{0};
  auto together = [&ready] {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
  };
  // What a save does: the registry stays locked while every object is marked.
  std::thread save([&] {
    together();
    for (int i = 0; i < kRounds; ++i) {
      ThreadLockerGuard registry(&QTV_BaseClassA::GetRegistryLock());
      holder.SetCustomPropertyBool("excludeFromSaving", (i & 1) != 0, CustomPropertyFlag_Temporary);
      copy.RemoveCustomPropertiesWithFlags(CustomPropertyFlag_Temporary);
    }
  });
  // Properties made, copied and removed, and user assets made with their own.
  std::thread edit([&] {
    together();
    for (int i = 0; i < kRounds; ++i) {
      const std::string name = "p" + std::to_string(i % 7);
      holder.SetCustomPropertyInt(name, i);
      copy.CopyCustomPropertiesFrom(holder);
      holder.RemoveCustomProperty(name);
      if (i % 16 == 0) {
        Asset asset;
        EXPECT_TRUE(asset.GetCustomPropertyBool("export/Template/doExport"));
      }
    }
  });
  save.join();
  edit.join();
  EXPECT_EQ(holder.GetCustomPropertyBool("excludeFromSaving"), ((kRounds - 1) & 1) != 0);
  EXPECT_EQ(copy.GetCustomPropertyInt("p" + std::to_string((kRounds - 1) % 7)), kRounds - 1);
}

}  // namespace
