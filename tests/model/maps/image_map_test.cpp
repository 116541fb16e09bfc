/*
 * Checks the image map in memory: who owns the pixel buffer, how colour, depth and size operations
 * change it, how resized copies are kept, and how pixels are paged out and back. Most tests build
 * a tiny map from literal bytes, run one operation and compare the resulting bytes, often with the
 * change counter, which separates operations that send a change notice from those that edit
 * silently. Tests of refused calls use a fixture that turns errors into exceptions and records
 * warnings and boxes, so the message can be compared as text. Paging tests run against a store
 * held by their own fixture.
 */
#include <gtest/gtest.h>

#include "qtv_test_paging_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Lifetime.h"
#include "base/QTV_Memory.h"
#include "files/QTV_VirtualMemory.h"
#include "maps/QTV_ImageMap.h"
#include "maps/QTV_MaterialMapSource.h"
#include "platform/QTV_OS.h"
#include "qtv_error_text.h"
#include "qtv_os_script.h"
#include "qtv_process_scope.h"

namespace {

// Needs a map that already has its dimensions; an empty one has a byte count of 0 and is left
// alone. Values wrap at 256: with seed 1, byte 37 is 37 * 7 + 1 = 260, stored as 4.
void FillPattern(QTV_ImageMap& map, int seed) {
  uint8_t* p = map.GetPixels();
  for (uint64_t i = 0; i < map.GetByteCount(); ++i) p[i] = static_cast<uint8_t>(i * 7 + seed);
}

// A map of the given bytes (width x height x depth of them).
void MakeMap(QTV_ImageMap& map, int32_t width, int32_t height, int32_t depth, const std::vector<uint8_t>& bytes) {
  map.SetDimensions(width, height, depth);
  // Stops the memcpy from running past the buffer when a test's literal has the wrong length. The
  // assertion leaves only this helper; the calling test goes on after the recorded failure.
  ASSERT_EQ(map.GetByteCount(), bytes.size());
  std::memcpy(map.GetPixels(), bytes.data(), bytes.size());
}

// Returns a snapshot that later edits of the map cannot alter. GetPixels also marks the map
// touched and brings paged-out pixels back, so check touch or paging state before calling this.
std::vector<uint8_t> Bytes(QTV_ImageMap& map) {
  const uint8_t* p = map.GetPixels();
  return p ? std::vector<uint8_t>(p, p + map.GetByteCount()) : std::vector<uint8_t>();
}

// Errors thrown, warnings and boxes recorded, the process state restored.
class ImageMapOps : public testing::Test {
 protected:
  void SetUp() override {
    QTV_SetErrorThrowMode(true);
    // The list is static and outlives each fixture object, so warnings of an earlier test would
    // otherwise be counted here.
    warnings_.clear();
    QTV_OS::SetWarningHandler([](const QTV_String& text) { warnings_.push_back(text.c_str()); });
  }
  // Constructed before SetUp changes the error mode and the warning handler, so it exists ahead of
  // those changes. As the first member it is also destroyed last, after script_.
  QTV_ProcessStateScope processState_;
  QTV_OSScript script_;
  // Static because the warning handler is a lambda without captures and has no fixture object to
  // reach.
  static inline std::vector<std::string> warnings_;
};

}  // namespace

TEST(ImageMap, NewMapIsEmptyAndChanged) {
  QTV_ImageMap map;
  EXPECT_EQ(map.GetWidth(), 0);
  EXPECT_EQ(map.GetHeight(), 0);
  EXPECT_EQ(map.GetBytesPerPixel(), 0);
  // The changed flag and the counter are separate: a new map counts as changed although its
  // counter is still 0.
  EXPECT_TRUE(map.IsChanged());
  EXPECT_EQ(map.GetChangeCounter(), 0);
  EXPECT_EQ(map.GetTextureWidth(), 1024);
  EXPECT_EQ(map.GetTextureHeight(), 1024);
  EXPECT_EQ(map.GetTextureName(), 0u);
  EXPECT_EQ(map.GetOverlayTextureName(), 0u);
  EXPECT_FALSE(map.IsTouched());
  // Asking for pixels marks the map touched even when there are none and null comes back, hence
  // the check for an untouched map just before.
  EXPECT_EQ(map.GetPixels(), nullptr);
  EXPECT_TRUE(map.IsTouched());
  map.ClearTouched();
  EXPECT_FALSE(map.IsTouched());
  map.PageOut();  // nothing to page
  EXPECT_EQ(map.GetPagingID(), 0u);
}

TEST(ImageMap, ListsPartialChangesAndRawPixels) {
  QTV_ImageMap map;
  map.SetDimensions(2, 2, 1);
  QTV_List<QTV_ImageMap*> list;
  map.AppendToList(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], &map);
  EXPECT_EQ(map.GetRawPixels(true), map.GetPixels());
  const int32_t before = map.GetChangeCounter();
  const float a[2] = {0.1f, 0.1f}, b[2] = {0.2f, 0.3f};
  map.OnPartialMapChanged(a, b);  // the whole map for a plain map
  EXPECT_EQ(map.GetChangeCounter(), before + 1);
  EXPECT_TRUE(map.IsChanged());
}

TEST(ImageMap, DeletingAMapDeletesItsResizedCopies) {
  auto* map = new QTV_ImageMap();
  map->SetDimensions(4, 4, 3);
  map->Fill(1);
  QTV_ImageMap* copy = map->FindResizedCopy(2, 2, true);
  ASSERT_NE(copy, nullptr);
  // The cast yields the start of the complete object, which may differ from the QTV_ImageMap
  // pointer. It is taken before the delete, while the copy is still alive; afterwards only the
  // address is looked up and never dereferenced.
  const void* block = dynamic_cast<void*>(copy);  // the address its operator new gave
  EXPECT_FALSE(QTV_IsDeletionPending(block));
  delete map;
  EXPECT_TRUE(QTV_IsDeletionPending(block));
}

TEST(ImageMap, SetDimensionsReplacesOnlyOnChange) {
  QTV_ImageMap map;
  map.SetDimensions(4, 3, 3);
  EXPECT_EQ(map.GetByteCount(), 36u);
  EXPECT_EQ(map.GetChangeCounter(), 1);
  uint8_t* pixels = map.GetPixels();
  ASSERT_NE(pixels, nullptr);
  // Equal dimensions keep the buffer and send no notice, so a caller may repeat the call without
  // losing pixels.
  map.SetDimensions(4, 3, 3);
  EXPECT_EQ(map.GetPixels(), pixels);
  EXPECT_EQ(map.GetChangeCounter(), 1);
  map.SetDimensions(4, 3, 4);
  EXPECT_EQ(map.GetChangeCounter(), 2);
  EXPECT_EQ(map.GetByteCount(), 48u);
  // One negative dimension empties the whole map: the width reads 0, not -2, and the pixel pointer
  // becomes null.
  map.SetDimensions(-2, 3, 1);
  EXPECT_EQ(map.GetWidth(), 0);
  EXPECT_EQ(map.GetPixels(), nullptr);
}

TEST(ImageMap, CopyOfAnotherSizeRecreatesTheMap) {
  QTV_ImageMap source, target;
  source.SetDimensions(5, 2, 4);
  FillPattern(source, 3);
  target.SetDimensions(1, 1, 1);
  const int32_t before = target.GetChangeCounter();
  target.Copy(source);
  EXPECT_EQ(target.GetWidth(), 5);
  EXPECT_EQ(target.GetHeight(), 2);
  EXPECT_EQ(target.GetBytesPerPixel(), 4);
  EXPECT_EQ(Bytes(target), Bytes(source));
  // Recreating the buffer and copying into it count as one change, not two.
  EXPECT_EQ(target.GetChangeCounter(), before + 1);
  EXPECT_TRUE(target.IsChanged());
  target.Copy(target);  // onto itself: nothing changes
  EXPECT_EQ(target.GetWidth(), 5);
  EXPECT_EQ(target.GetChangeCounter(), before + 1);
}

TEST(ImageMap, CopyOfTheSameSizeKeepsBufferAndChangeState) {
  QTV_ImageMap source, target;
  source.SetDimensions(3, 3, 3);
  FillPattern(source, 9);
  target.SetDimensions(3, 3, 3);
  const uint8_t* buffer = target.GetPixels();
  const int32_t before = target.GetChangeCounter();
  target.Copy(source);
  EXPECT_EQ(target.GetPixels(), buffer);
  // A copy between maps of equal dimensions writes into the existing buffer without a change
  // notice. Code that watches the counter does not learn of the new pixels from Copy alone.
  EXPECT_EQ(target.GetChangeCounter(), before);
  EXPECT_EQ(Bytes(target), Bytes(source));
}

TEST(ImageMap, CreateWithPixelDataAdoptsOrCopies) {
  QTV_ImageMap map;
  // Allocated with QTV_Malloc because the map takes this buffer over; the test must not free it.
  auto* owned = static_cast<uint8_t*>(QTV_Malloc(6));
  for (int i = 0; i < 6; ++i) owned[i] = static_cast<uint8_t>(i);
  map.CreateWithPixelData(owned, 2, 1, 3, true);
  EXPECT_EQ(map.GetPixels(), owned);
  EXPECT_EQ(map.GetChangeCounter(), 1);

  uint8_t local[4] = {9, 8, 7, 6};
  // With false as the last argument the bytes are copied, so a local array may be passed. The map
  // also lets go of the buffer it adopted above.
  map.CreateWithPixelData(local, 4, 1, 1, false);
  EXPECT_NE(map.GetPixels(), local);
  EXPECT_EQ(Bytes(map), (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(map.GetChangeCounter(), 2);

  QTV_ImageMap other;
  // The buffer moves together with its dimensions, leaving the giver an empty map with null
  // pixels.
  other.AssumeOwnershipOfPixelData(map);
  EXPECT_EQ(other.GetWidth(), 4);
  EXPECT_EQ(other.GetBytesPerPixel(), 1);
  EXPECT_EQ(Bytes(other), (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(map.GetWidth(), 0);
  EXPECT_EQ(map.GetHeight(), 0);
  EXPECT_EQ(map.GetPixels(), nullptr);
}

TEST_F(ImageMapOps, ClearToColorConvertsFloatsToBytes) {
  struct Case {
    int32_t depth;
    std::vector<float> values;
    std::vector<uint8_t> pixel;
  };
  // Each float is clamped, multiplied by 255 and truncated: 0.999 gives 254.7 and is stored as
  // 254, and 0.5 gives 127.5 and is stored as 127. Rounding would break both.
  const Case cases[] = {
      {3, {0.999f, 0.0f, 1.0f}, {254, 0, 255}},
      {3, {-0.5f, 2.0f, 0.5f}, {0, 255, 127}},   // outside 0..1 clamps
      {4, {0.2f, 0.4f, 0.6f}, {51, 102, 153, 255}},  // three floats: alpha 255
      {4, {0.0f, 0.0f, 0.0f, 0.5f}, {0, 0, 0, 127}},
      {1, {0.6f, 0.1f, 0.1f}, {153}},  // a grey map takes red
  };
  for (const Case& c : cases) {
    QTV_ImageMap map;
    map.SetDimensions(3, 2, c.depth);
    const int32_t before = map.GetChangeCounter();
    map.ClearToColor(c.values.data(), static_cast<int32_t>(c.values.size()));
    std::vector<uint8_t> expected;
    // A 3 x 2 map has six pixels, so the expected pixel is repeated six times whatever its depth.
    for (int i = 0; i < 6; ++i) expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
    EXPECT_EQ(Bytes(map), expected) << "depth " << c.depth << ", first value " << c.values[0];
    EXPECT_EQ(map.GetChangeCounter(), before + 1);
  }
}

TEST_F(ImageMapOps, ClearToColorRefusesOtherCounts) {
  QTV_ImageMap map;
  MakeMap(map, 2, 1, 3, {1, 2, 3, 4, 5, 6});
  const int32_t before = map.GetChangeCounter();
  const float values[2] = {0.5f, 0.5f};
  // The refusal has to come before any write, since both the pixels and the counter are compared
  // with their old state below. Throw mode lets the test carry on after the error.
  EXPECT_EQ(ErrorText([&] { map.ClearToColor(values, 2); }),
            "color depth 2 not supported in QTV_ImageMap::ClearToColor()");
  EXPECT_EQ(Bytes(map), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(map.GetChangeCounter(), before);
}

TEST_F(ImageMapOps, FillAndInvert) {
  QTV_ImageMap map;
  MakeMap(map, 2, 1, 4, {0, 10, 200, 255, 1, 2, 3, 4});
  // Every byte becomes 255 minus itself, alpha included: the opaque 255 of the first pixel turns
  // into 0.
  map.Invert();
  EXPECT_EQ(Bytes(map), (std::vector<uint8_t>{255, 245, 55, 0, 254, 253, 252, 251}));
  map.Invert();  // twice: the identity
  EXPECT_EQ(Bytes(map), (std::vector<uint8_t>{0, 10, 200, 255, 1, 2, 3, 4}));
  // Read after both inversions, so the check below covers the notice of Fill alone.
  const int32_t before = map.GetChangeCounter();
  map.Fill(77);
  EXPECT_EQ(Bytes(map), std::vector<uint8_t>(8, 77));
  EXPECT_EQ(map.GetChangeCounter(), before + 1);
  map.ClearToColorBytes(1, 2, 3, 4);
  EXPECT_EQ(Bytes(map), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST_F(ImageMapOps, SetColorDepthConvertsEverySupportedPair) {
  struct Case {
    int32_t from, to;
    std::vector<uint8_t> in, out;
  };
  // The second grey pixel shows the truncation: 255 + 255 + 254 = 764, and 764 / 3 = 254.67 is
  // stored as 254. The sum does not fit in a byte, so it must be formed in a wider type. The rows
  // from depth 4 to 1 use the same colours with alpha 0 and 9, which must make no difference.
  const Case cases[] = {
      {3, 1, {10, 20, 31, 255, 255, 254}, {20, 254}},  // (R + G + B) / 3 truncated
      {3, 4, {10, 20, 31, 1, 2, 3}, {10, 20, 31, 255, 1, 2, 3, 255}},
      {1, 3, {7, 200}, {7, 7, 7, 200, 200, 200}},
      {4, 3, {10, 20, 30, 40, 1, 2, 3, 0}, {10, 20, 30, 1, 2, 3}},  // alpha dropped
      {4, 1, {10, 20, 31, 0, 255, 255, 254, 9}, {20, 254}},       // grey of R, G, B
      {1, 4, {7, 200}, {7, 7, 7, 255, 200, 200, 200, 255}},
  };
  for (const Case& c : cases) {
    QTV_ImageMap map;
    MakeMap(map, 2, 1, c.from, c.in);
    const int32_t before = map.GetChangeCounter();
    map.SetColorDepth(c.to);
    EXPECT_EQ(map.GetBytesPerPixel(), c.to);
    EXPECT_EQ(map.GetWidth(), 2);
    EXPECT_EQ(Bytes(map), c.out) << c.from << " -> " << c.to;
    EXPECT_EQ(map.GetChangeCounter(), before + 1);
  }
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(ImageMapOps, SetColorDepthLeavesTheMapForTheSameOrAnUnknownDepth) {
  QTV_ImageMap map;
  MakeMap(map, 2, 1, 3, {1, 2, 3, 4, 5, 6});
  const uint8_t* buffer = map.GetPixels();
  const int32_t before = map.GetChangeCounter();
  // Asking for the present depth is a quiet no-op, while an unknown depth is a no-op with a
  // warning.
  map.SetColorDepth(3);
  EXPECT_EQ(map.GetPixels(), buffer);
  EXPECT_TRUE(warnings_.empty());
  for (int32_t depth : {0, 2, 5}) map.SetColorDepth(depth);
  ASSERT_EQ(warnings_.size(), 3u);
  // The second warning belongs to depth 2. Its text names the present depth first, then the one
  // asked for.
  EXPECT_EQ(warnings_[1], "Case not yet supported in SetColorDepth, 3 2");
  EXPECT_EQ(map.GetBytesPerPixel(), 3);
  EXPECT_EQ(Bytes(map), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(map.GetChangeCounter(), before);
}

TEST_F(ImageMapOps, ResizeImageClosestTakesTruncatedSourcePositions) {
  const uint8_t row[4] = {10, 11, 12, 13};
  uint8_t out[2] = {0, 0};
  // The destination comes first, then the source, each with width and height. Destination column x
  // reads source column x * 4 / 2, so column 1 reads 2. In the enlargement below, column 2 reads 2
  // * 2 / 3 = 1.
  EXPECT_TRUE(ResizeImageClosest(out, 2, 1, row, 4, 1, 1));
  EXPECT_EQ(out[0], 10);  // columns 0 and 2
  EXPECT_EQ(out[1], 12);

  // 2 x 2 RGB up to 3 x 3: rows and columns 0, 0, 1.
  const uint8_t src[12] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  uint8_t big[27];
  EXPECT_TRUE(ResizeImageClosest(big, 3, 3, src, 2, 2, 3));
  const uint8_t expected[9] = {1, 1, 2, 1, 1, 2, 3, 3, 4};
  // Looks at the third byte of each pixel, which suffices because the source pixels have three
  // equal bytes.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(big[i * 3 + 2], expected[i]) << i;

  uint8_t untouched[2] = {99, 99};
  // An unsupported depth is refused before anything is written, with a box and a false result.
  EXPECT_FALSE(ResizeImageClosest(untouched, 2, 1, row, 2, 1, 2));
  EXPECT_EQ(untouched[0], 99);
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, "The color depth 2 is not supported by ResizeImageClosest()");
}

TEST_F(ImageMapOps, RescaleAndResizeFrom) {
  QTV_ImageMap map;
  MakeMap(map, 4, 1, 1, {10, 20, 30, 40});
  const int32_t before = map.GetChangeCounter();
  map.Rescale(4, 1, 0);  // the same size: nothing
  EXPECT_EQ(map.GetChangeCounter(), before);
  // A last argument of 1 picks the closest pixel, here columns 0 and 2; 0 blends neighbours.
  map.Rescale(2, 1, 1);
  EXPECT_EQ(map.GetWidth(), 2);
  EXPECT_EQ(Bytes(map), (std::vector<uint8_t>{10, 30}));
  EXPECT_EQ(map.GetChangeCounter(), before + 1);
  // Destination column x lies at x * 2 / 4 in the source, that is 0, 0.5, 1 and 1.5. The second is
  // (10 + 30) / 2 = 20; the last has no right neighbour and repeats 30.
  map.Rescale(4, 1, 0);  // bilinear: halfway values between the two
  EXPECT_EQ(Bytes(map), (std::vector<uint8_t>{10, 20, 30, 30}));

  QTV_ImageMap source, target;
  MakeMap(source, 4, 1, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
  target.SetDimensions(2, 1, 3);
  const int32_t targetBefore = target.GetChangeCounter();
  // The target keeps its own dimensions and only receives scaled pixels, unlike Copy, which takes
  // over the source's size.
  target.ResizeFrom(source, true);
  EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{1, 1, 1, 3, 3, 3}));
  EXPECT_EQ(target.GetChangeCounter(), targetBefore);  // no change notice
  QTV_ImageMap grey;
  MakeMap(grey, 2, 1, 1, {5, 6});
  grey.ResizeFrom(source, true);  // another depth: nothing
  EXPECT_EQ(Bytes(grey), (std::vector<uint8_t>{5, 6}));
}

TEST_F(ImageMapOps, ResizedCopiesAreKeptBySize) {
  QTV_ImageMap map;
  map.SetDimensions(16, 16, 3);
  FillPattern(map, 0);
  // With false the call only searches; with true it makes the copy when none of that size exists.
  // A later search returns the same object.
  EXPECT_EQ(map.FindResizedCopy(8, 8, false), nullptr);
  QTV_ImageMap* copy = map.FindResizedCopy(8, 8, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), 8);
  EXPECT_EQ(copy->GetBytesPerPixel(), 3);
  EXPECT_EQ(map.FindResizedCopy(8, 8, false), copy);
  EXPECT_EQ(map.CreateResizedCopy(4, 2)->GetHeight(), 2);
  // A copy made by CreateResizedCopy joins the same list as one made by FindResizedCopy.
  EXPECT_EQ(map.GetResizedCopies().size(), 2u);
  // After this, look copies up again instead of using earlier pointers to them.
  map.ClearResizedCopies();
  EXPECT_TRUE(map.GetResizedCopies().empty());
  EXPECT_EQ(map.FindResizedCopy(8, 8, false), nullptr);
}

TEST_F(ImageMapOps, ResizedCopyOfAGreyMapUsesThePreviewToneCurve) {
  const uint8_t grey[5] = {0, 1, 64, 128, 255};
  // The curve runs backwards, from white for 0 to black for 255. The values fit 255 minus the
  // truncated 255 * sqrt(g / 255): for 64 the product is 127.7, which gives 255 - 127 = 128.
  const uint8_t shown[5] = {255, 240, 128, 75, 0};
  for (int i = 0; i < 5; ++i) {
    QTV_ImageMap map;
    // All four pixels are equal, so resizing cannot alter the value and only the tone curve is
    // measured. The fresh map in each round also rules out a copy kept from the previous grey.
    MakeMap(map, 2, 2, 1, std::vector<uint8_t>(4, grey[i]));
    QTV_ImageMap* copy = map.FindResizedCopy(3, 1, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetBytesPerPixel(), 3);
    EXPECT_EQ(Bytes(*copy), std::vector<uint8_t>(9, shown[i])) << "grey " << int(grey[i]);
  }
}

TEST_F(ImageMapOps, BlurAlphaDividesByNineEverywhere) {
  QTV_ImageMap map;
  map.SetDimensions(3, 3, 4);
  map.ClearToColorBytes(10, 20, 30, 255);
  const int32_t before = map.GetChangeCounter();
  map.BlurAlpha(1);
  const uint8_t* p = map.GetPixels();
  // Neighbours outside the map add nothing, yet the sum is still divided by nine. A corner has
  // four texels, 4 * 255 / 9 = 113; an edge has six, giving 170; only the centre keeps 255. Opaque
  // borders therefore fade.
  const uint8_t expected[9] = {113, 170, 113, 170, 255, 170, 113, 170, 113};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(p[i * 4 + 3], expected[i]) << "texel " << i;
    EXPECT_EQ(p[i * 4], 10);
  }
  // The blur edits the buffer silently, without a change notice.
  EXPECT_EQ(map.GetChangeCounter(), before);

  QTV_ImageMap rgb;
  MakeMap(rgb, 1, 1, 3, {1, 2, 3});
  rgb.BlurAlpha(3);  // only 4-byte maps
  EXPECT_EQ(Bytes(rgb), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ImageMapOps, BleedColorIntoTransparencySpreadsOnePixelPerPass) {
  // One opaque red texel followed by three transparent black ones. The texel next to it must
  // become full red, so the transparent black ones must not dilute the mean.
  const std::vector<uint8_t> row = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  QTV_ImageMap once, twice;
  MakeMap(once, 4, 1, 4, row);
  MakeMap(twice, 4, 1, 4, row);
  once.BleedColorIntoTransparency(1);
  // The second pass builds on the first: texel 2 takes its red from texel 1, which was coloured a
  // moment earlier although its alpha is still 0.
  twice.BleedColorIntoTransparency(2);
  // Colour spreads, alpha stays as it was.
  EXPECT_EQ(Bytes(once), (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(twice), (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}));

  // A half-transparent texel keeps part of its own colour: mean + (own - mean) * a / 255.
  QTV_ImageMap mixed;
  MakeMap(mixed, 2, 1, 4, {200, 0, 0, 255, 0, 100, 0, 51});
  // The second texel becomes red 100 - 100 * 51 / 255 = 80 and green 50 + 50 * 51 / 255 = 60. The
  // first has alpha 255 and so keeps its own 200.
  mixed.BleedColorIntoTransparency(1);
  // Means over both texels: (100, 50, 0, 153).
  EXPECT_EQ(Bytes(mixed), (std::vector<uint8_t>{200, 0, 0, 255, 100 + (0 - 100) * 51 / 255, 50 + (100 - 50) * 51 / 255, 0, 51}));
}

// A paging store in a private folder of the test's temporary folder.
class ImageMapPagingTest : public testing::Test {
 protected:
  // As a fixture member it is built before the maps inside a test body and destroyed after them,
  // so a map can still release its block when it goes.
  QTV_TestPagingStore pagingStore_;  // a private paging store for each test
};

TEST_F(ImageMapPagingTest, PageOutAndBack) {
  QTV_ImageMap map;
  map.SetDimensions(8, 8, 3);
  FillPattern(map, 1);
  QTV_ImageMap reference;
  // Taken before paging out, as a separate map, so the original bytes stay available for
  // comparison.
  reference.Copy(map);
  map.PageOut();
  EXPECT_NE(map.GetPagingID(), 0u);
  QTV_VirtualMemory_Flush();
  // GetPixels alone brings the pixels back: the paging id returns to 0 and the block is given up.
  const uint8_t* back = map.GetPixels();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(map.GetPagingID(), 0u);
  EXPECT_FALSE(map.HasVirtualMemoryBlock());
  EXPECT_EQ(std::memcmp(back, reference.GetPixels(), 192), 0);

  map.PageOut();
  EXPECT_TRUE(map.HasVirtualMemoryBlock());
  // The second round pages in explicitly. The block is checked before Bytes is called, because
  // GetPixels would page the map in by itself and hide a PageIn that did nothing.
  map.PageIn();
  EXPECT_FALSE(map.HasVirtualMemoryBlock());
  EXPECT_EQ(Bytes(map), Bytes(reference));
}

TEST_F(ImageMapPagingTest, DeletingAPagedMapFreesItsBlock) {
  {
    // The inner scope ends the map's life before the second count, so the drop from one stored
    // block to none comes from its destructor, with no page-in before it.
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
  // Without layers the call succeeds and hands back the source itself, not a new object. Deleting
  // both pointers would free the same object twice, so only source is deleted.
  EXPECT_TRUE(source->GetLayerData(data, nullptr, false));
  EXPECT_EQ(data, source);
  delete source;
}
