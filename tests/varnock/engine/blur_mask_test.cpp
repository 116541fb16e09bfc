#include <gtest/gtest.h>

#include <cstring>

#include "engine/QTV_VarnockLookupKernels.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "files/QTV_FileHandling.h"
#include "graphics/QTV_ImageLoader.h"
#include "base/QTV_Random.h"
#include "varnock/engine/engine_fixture.h"

namespace {

using varnock_fixture::EngineTest;
using varnock_fixture::Warnings;

class BlurMaskTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    group_.name = "Body";
    map_ = NewMap(32, 32, 0.0f);
    uint8_t* p = map_->GetPixels();
    for (int i = 0; i < 32 * 32 * 3; ++i) p[i] = static_cast<uint8_t>((i * 53) & 0xFF);
    before_.assign(p, p + 32 * 32 * 3);
    engine_.blurSeed = 7;
  }
  void WriteMask(const std::string& path, uint8_t value, int side = 16) {
    std::vector<uint8_t> grey(static_cast<size_t>(side) * side, value);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(SaveGreyMapToFile(path.c_str(), grey.data(), side, side));
  }
  bool Unchanged() { return memcmp(map_->GetPixels(), before_.data(), before_.size()) == 0; }

  MapGroupInfo group_;
  QTV_MaterialMapSource* map_ = nullptr;
  std::vector<uint8_t> before_;
};

TEST_F(BlurMaskTest, ABlackMaskLeavesTheMapAsItWas) {
  WriteMask(configuration_.folder + "Body_BlurMap.png", 0);
  engine_.ApplyBlurMap(&group_, map_);
  EXPECT_TRUE(Unchanged());
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(BlurMaskTest, NoMaskIsSilent) {
  engine_.ApplyBlurMap(&group_, map_);
  EXPECT_TRUE(Unchanged());
  EXPECT_TRUE(Warnings().empty());
  EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(BlurMaskTest, AnUnreadableMaskInAPackIsNamedByItsPackPath) {
  QTV_AddZipExtension("VKPack");
  MakePack(root_ + "P.VKPack", {{"Body_BlurMap.png", "not a picture"}});
  configuration_.folder = root_ + "P.VKPack/";
  engine_.ApplyBlurMap(&group_, map_);
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Error loading the file " + root_ + "P.VKPack/Body_BlurMap.png"});
  EXPECT_EQ(TempFileCount(), 0u);
}

// A white mask blurs every texel; the noise comes from the call's own
// generator: the same seed gives the same map, and the program's shared
// generator is neither reseeded nor drawn from.
TEST_F(BlurMaskTest, AWhiteMaskBlursWithItsOwnGenerator) {
  QTV_AddZipExtension("VKPack");
  WriteMask(root_ + "mask/Body_BlurMap.png", 255);
  MakePack(root_ + "P.VKPack", {{"Body_BlurMap.png", ReadFile(root_ + "mask/Body_BlurMap.png"), 0}});
  configuration_.folder = root_ + "P.VKPack/";
  const uint32_t seedsBefore = QTV_RandomSeedCount();
  engine_.ApplyBlurMap(&group_, map_);
  EXPECT_EQ(QTV_RandomSeedCount(), seedsBefore);
  EXPECT_FALSE(Unchanged());
  std::vector<uint8_t> first(map_->GetPixels(), map_->GetPixels() + before_.size());
  memcpy(map_->GetPixels(), before_.data(), before_.size());
  engine_.ApplyBlurMap(&group_, map_);
  EXPECT_EQ(memcmp(map_->GetPixels(), first.data(), first.size()), 0);
  EXPECT_EQ(TempFileCount(), 0u);
}

// One texel worked by hand: a 3 x 1 image, radius 1 (weights 1), one pass of
// strength 90, so the noise term is ((r + Lmin - A) * 90) >> 8.
TEST_F(BlurMaskTest, OneTexelByHand) {
  uint8_t pixels[9] = {30, 30, 30, 60, 60, 60, 90, 90, 90};
  const uint8_t mask[3] = {0, 255, 0};
  QTV_BlurWithMaskPixels(pixels, 3, 3, 1, mask, 1, 1, 1);
  // Mean 60, Lmin 30, Lmax 90: the result lies in 60 + ((r - 30) * 90 >> 8) for r in 0..60.
  EXPECT_GE(pixels[3], 60 + ((-30 * 90) >> 8));
  EXPECT_LE(pixels[3], 60 + ((30 * 90) >> 8));
  EXPECT_EQ(pixels[3], pixels[4]);
  EXPECT_EQ(pixels[0], 30);
  EXPECT_EQ(pixels[6], 90);
}

}  // namespace
