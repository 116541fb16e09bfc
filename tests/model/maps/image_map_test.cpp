#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "maps/QTV_ImageMap.h"
#include "maps/QTV_MaterialMapSource.h"
#include "files/QTV_VirtualMemory.h"

namespace {

void FillPattern(QTV_ImageMap& map, int seed) {
  uint8_t* p = map.GetPixels();
  for (uint64_t i = 0; i < map.GetByteCount(); ++i) p[i] = static_cast<uint8_t>(i * 7 + seed);
}

}  // namespace

TEST(ImageMap, NewMapIsEmptyAndChanged) {
  QTV_ImageMap map;
  EXPECT_EQ(map.GetWidth(), 0);
  EXPECT_EQ(map.GetHeight(), 0);
  EXPECT_EQ(map.GetBytesPerPixel(), 0);
  EXPECT_TRUE(map.IsChanged());
  EXPECT_EQ(map.GetChangeCounter(), 0);
  EXPECT_FALSE(map.IsTouched());
  EXPECT_EQ(map.GetPixels(), nullptr);
  EXPECT_TRUE(map.IsTouched());
  map.ClearTouched();
  EXPECT_FALSE(map.IsTouched());
  map.PageOut();  // nothing to page
  EXPECT_EQ(map.GetPagingID(), 0u);
}

TEST(ImageMap, SetDimensionsReplacesOnlyOnChange) {
  QTV_ImageMap map;
  map.SetDimensions(4, 3, 3);
  EXPECT_EQ(map.GetByteCount(), 36u);
  EXPECT_EQ(map.GetChangeCounter(), 1);
  uint8_t* pixels = map.GetPixels();
  ASSERT_NE(pixels, nullptr);
  map.SetDimensions(4, 3, 3);
  EXPECT_EQ(map.GetPixels(), pixels);
  EXPECT_EQ(map.GetChangeCounter(), 1);
  map.SetDimensions(4, 3, 4);
  EXPECT_EQ(map.GetChangeCounter(), 2);
  EXPECT_EQ(map.GetByteCount(), 48u);
  map.SetDimensions(-2, 3, 1);
  EXPECT_EQ(map.GetWidth(), 0);
  EXPECT_EQ(map.GetPixels(), nullptr);
}

TEST(ImageMap, CopyTakesPixelsSizeAndDepth) {
  QTV_ImageMap source, target;
  source.SetDimensions(5, 2, 4);
  FillPattern(source, 3);
  source.ClearTouched();
  target.SetDimensions(1, 1, 1);
  const int32_t before = target.GetChangeCounter();
  target.Copy(source);
  EXPECT_EQ(target.GetWidth(), 5);
  EXPECT_EQ(target.GetHeight(), 2);
  EXPECT_EQ(target.GetBytesPerPixel(), 4);
  EXPECT_EQ(std::memcmp(target.GetPixels(), source.GetPixels(), 40), 0);
  EXPECT_GT(target.GetChangeCounter(), before);
  target.Copy(target);  // onto itself: nothing changes
  EXPECT_EQ(target.GetWidth(), 5);
}

// A paging store in a private folder of the test's temporary folder.
class ImageMapPagingTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/map-paging-" + std::to_string(getpid()) + "/";
    mkdir(folder_.c_str(), 0700);
    QTV_VirtualMemory_SetFolder(folder_.c_str());
    ASSERT_TRUE(QTV_VirtualMemory_Initialize());
  }
  void TearDown() override {
    QTV_VirtualMemory_Shutdown();
    QTV_VirtualMemory_SetFolder(nullptr);
    rmdir(folder_.c_str());
  }
  std::string folder_;
};

TEST_F(ImageMapPagingTest, PageOutAndBack) {
  QTV_ImageMap map;
  map.SetDimensions(8, 8, 3);
  FillPattern(map, 1);
  QTV_ImageMap reference;
  reference.Copy(map);
  map.PageOut();
  EXPECT_NE(map.GetPagingID(), 0u);
  QTV_VirtualMemory_Flush();
  const uint8_t* back = map.GetPixels();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(map.GetPagingID(), 0u);
  EXPECT_EQ(std::memcmp(back, reference.GetPixels(), 192), 0);
}

TEST_F(ImageMapPagingTest, DeletingAPagedMapFreesItsBlock) {
  {
    QTV_ImageMap paged;
    paged.SetDimensions(4, 4, 1);
    paged.PageOut();
    EXPECT_NE(paged.GetPagingID(), 0u);
    EXPECT_EQ(QTV_VirtualMemory_GetInfo().storedBlocks, 1u);
  }
  EXPECT_EQ(QTV_VirtualMemory_GetInfo().storedBlocks, 0u);
}

TEST(MaterialMapSource, LayerDataWithoutLayersIsTheSourceItself) {
  auto* source = new QTV_MaterialMapSource();
  EXPECT_EQ(source->GetName(), "Map.PNG");
  EXPECT_FALSE(source->IsLayerData());
  QTV_MaterialMapSource* data = nullptr;
  EXPECT_TRUE(source->GetLayerData(data, nullptr, false));
  EXPECT_EQ(data, source);
  delete source;
}
