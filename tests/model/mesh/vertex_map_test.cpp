/*
 * Tests the resizable vertex maps, which own their array or borrow one, and the generation marks,
 * which flag elements per pass. The map tests fill elements with distinct values, resize, copy or
 * reload the map, then check values, count and data pointer. Borrowed arrays are compared with
 * their start values at the end, since no operation tested may write to them. The text tests write
 * a map inside a block, read the file back, and in one case edit the text first to provoke an
 * error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/QTV_GenerationMarks.h"
#include "object/QTV_TextBlock.h"
#include "mesh/QTV_VertexMap.h"
#include "model/mesh/mesh_fixture.h"

namespace {

// A temporary file removed when closed.
class ScratchFile {
 public:
  ScratchFile() : file_(std::tmpfile()) {}
  ~ScratchFile() { std::fclose(file_); }
  FILE* get() const { return file_; }
  // Flushes and rewinds before reading, because C requires one of these between writing and
  // reading the same stream. The last rewind leaves the file at its start, ready for a loader.
  std::string Content() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file_)) > 0) out.append(buffer, n);
    std::rewind(file_);
    return out;
  }

 private:
  FILE* file_;
};

// Component k of element i becomes base + 10i + k, so a shifted or swapped value shows. With base
// 1, element 2 is 21, 22, 23.
void Fill(QTV_VertexMap<float, 3>& map, float base) {
  for (int i = 0; i < map.GetCount(); ++i)
    for (int k = 0; k < 3; ++k) map[i][k] = base + i * 10.0f + k;
}

// Exact comparison is sound here: the values used are small whole numbers, which a float holds
// without rounding.
bool ElementIs(const QTV_VertexMap<float, 3>& map, int i, float x, float y, float z) {
  return map[i][0] == x && map[i][1] == y && map[i][2] == z;
}

}  // namespace

TEST(VertexMap, GrowAndShrinkKeepTheFirstElementsAndZeroTheNewOnes) {
  QTV_VertexMap3D map;
  map.SetCount(3, true, true);
  Fill(map, 1.0f);
  map.SetCount(5, true, true);
  ASSERT_EQ(map.GetCount(), 5);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ElementIs(map, i, 1.0f + i * 10, 2.0f + i * 10, 3.0f + i * 10)) << i;
  for (int i = 3; i < 5; ++i) EXPECT_TRUE(ElementIs(map, i, 0, 0, 0)) << i;

  Fill(map, 1.0f);
  // Elements 3 and 4 held 31 to 33 and 41 to 43 before the shrink. Growing again must give zeros,
  // not those old values.
  map.SetCount(3, true, true);
  map.SetCount(5, true, true);
  EXPECT_TRUE(ElementIs(map, 2, 21, 22, 23));
  EXPECT_TRUE(ElementIs(map, 3, 0, 0, 0));
  EXPECT_TRUE(ElementIs(map, 4, 0, 0, 0));
}

TEST(VertexMap, SameCountChangesNothingAndUnkeptResizeZeroesAll) {
  QTV_VertexMap3D map;
  map.SetCount(4, true, true);
  Fill(map, 5.0f);
  const float* before = map.GetData();
  map.SetCount(4, false, false);  // the current count: nothing, also with keep clear
  EXPECT_EQ(map.GetData(), before);
  EXPECT_TRUE(ElementIs(map, 3, 35, 36, 37));

  // Without keep, the first four elements are zeroed too, not just the two new ones.
  map.SetCount(6, false, true);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(ElementIs(map, i, 0, 0, 0)) << i;
  map.SetCount(0, true, true);
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.GetData(), nullptr);
}

TEST(VertexMap, BorrowedArrayStaysWithItsLender) {
  std::vector<float> lender(10, 7.0f);
  {
    // The inner scope destroys the map before the lender is checked, so the check also covers the
    // destructor.
    QTV_VertexMap1D map;
    map.UseExternalData(lender.data(), 10);
    EXPECT_TRUE(map.IsExternal());
    // Count 0 keeps the borrowed pointer, whereas an owning map then returns null. Going from 4
    // back to 10 is allowed because 10 is the borrowed length.
    for (int count : {0, 4, 10}) {
      map.SetCount(count, true, true);
      EXPECT_EQ(map.GetCount(), count);
      EXPECT_EQ(map.GetData(), lender.data());
    }
    const std::string error = RaisedError([&] { map.SetCount(11, true, true); });
    EXPECT_NE(error.find("Cannot grow and external array to be larger than the original"), std::string::npos) << error;
    EXPECT_EQ(map.GetCount(), 10);
  }
  for (float v : lender) EXPECT_EQ(v, 7.0f);  // nothing zeroed, nothing freed
}

TEST(VertexMap, CopyIntoABorrowingMapGetsAnArrayOfItsOwn) {
  std::vector<float> lender(4, 7.0f);
  QTV_VertexMap1D source;
  source.SetCount(4, false, true);
  for (int i = 0; i < 4; ++i) source.GetData()[i] = static_cast<float>(i);
  QTV_VertexMap1D map;
  map.UseExternalData(lender.data(), 4);
  // The counts match, so the values would fit in the borrowed array, yet the map must take new
  // storage instead of writing through the pointer.
  map.CopyFrom(source);
  ASSERT_EQ(map.GetCount(), 4);
  EXPECT_FALSE(map.IsExternal());
  EXPECT_NE(map.GetData(), lender.data());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(map.GetData()[i], static_cast<float>(i));
  for (float v : lender) EXPECT_EQ(v, 7.0f);
}

TEST(VertexMap, SavesCountDimAndDataAndReadsThemBack) {
  QTV_VertexMap1D map;
  map.SetCount(3, true, true);
  map[0][0] = 1.5f;
  map[1][0] = -2.0f;
  // 0.001 has no exact binary form, so the exact comparison after loading shows that no digits
  // were lost in the text.
  map[2][0] = 1e-3f;
  ScratchFile file;
  {
    TStartTextFileBlock block("map", "weights", file.get(), true);
    EXPECT_TRUE(map.SaveToStream_Text(file.get(), false));
  }
  const std::string text = file.Content();
  EXPECT_NE(text.find("\tCount\t3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tdim\t1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tdata\t"), std::string::npos) << text;
  EXPECT_NE(text.find("Size\t16\n"), std::string::npos) << text;  // 12 bytes as 16 characters
  EXPECT_EQ(text.find("Name"), std::string::npos) << "no common keys: " << text;

  QTV_VertexMap1D read;
  std::rewind(file.get());
  read.LoadFromStream_Text(file.get(), false);
  ASSERT_EQ(read.GetCount(), 3);
  EXPECT_EQ(read[0][0], 1.5f);
  EXPECT_EQ(read[1][0], -2.0f);
  EXPECT_EQ(read[2][0], 1e-3f);
}

TEST(VertexMap, DataBlockOfTheWrongLengthIsRefusedAndCountAloneChangesNothing) {
  QTV_VertexMap2D source;
  source.SetCount(2, true, true);
  source[1][1] = 4.0f;
  ScratchFile file;
  {
    TStartTextFileBlock block("map", "uv", file.get(), true);
    source.SaveToStream_Text(file.get(), false);
  }
  std::string text = file.Content();
  // Claim three elements while the block holds two.
  const size_t at = text.find("Count\t2");
  ASSERT_NE(at, std::string::npos);
  // "Count" and the tab take offsets 0 to 5, so the digit is at offset 6. Replacing one character
  // leaves the rest of the text in place.
  text[at + 6] = '3';
  ScratchFile edited;
  std::fwrite(text.data(), 1, text.size(), edited.get());
  std::rewind(edited.get());

  QTV_VertexMap2D target;
  target.SetCount(1, true, true);
  target[0][0] = 9.0f;
  // Three elements of two floats need 24 bytes, but the block holds 16. The load fails before it
  // touches the target, which keeps its one element.
  EXPECT_EQ(RaisedError([&] { target.LoadFromStream_Text(edited.get(), false); }), "Invalid data in file");
  EXPECT_EQ(target.GetCount(), 1);
  EXPECT_EQ(target[0][0], 9.0f);

  // "Count" with no data block after it.
  ScratchFile countOnly;
  const std::string lines = "map\tx\n{\n\tCount\t50\n\tdim\t2\n}\n";
  std::fwrite(lines.data(), 1, lines.size(), countOnly.get());
  std::rewind(countOnly.get());
  // The count takes effect only together with data: 50 is read, but the target stays at one
  // element.
  target.LoadFromStream_Text(countOnly.get(), false);
  EXPECT_EQ(target.GetCount(), 1);
}

TEST(VertexMap, ReadingIntoABorrowedMapLeavesTheLenderAlone) {
  QTV_VertexMap3D source;
  source.SetCount(2, true, true);
  Fill(source, 1.0f);
  ScratchFile file;
  {
    TStartTextFileBlock block("map", "p", file.get(), true);
    source.SaveToStream_Text(file.get(), false);
  }
  std::vector<float> lender(6, -1.0f);
  QTV_VertexMap3D map;
  // The length is given in elements, not floats: 6 floats are 2 elements of 3.
  map.UseExternalData(lender.data(), 2);
  std::rewind(file.get());
  map.LoadFromStream_Text(file.get(), false);
  EXPECT_FALSE(map.IsExternal());
  EXPECT_NE(map.GetData(), lender.data());
  EXPECT_TRUE(ElementIs(map, 1, 11, 12, 13));
  for (float v : lender) EXPECT_EQ(v, -1.0f);
}

TEST(GenerationMarks, PassesNeedNoClearing) {
  QTV_GenerationMarks marks;
  marks.BeginPass(5);
  EXPECT_EQ(marks.GetGeneration(), 1u);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(marks.IsMarked(i));
  // A mark stores the current generation, and an element counts as marked only while the two are
  // equal. Starting a pass thus drops old marks without touching the array.
  marks.Mark(1);
  marks.Mark(4);
  EXPECT_TRUE(marks.IsMarked(1));
  marks.Unmark(4);
  EXPECT_FALSE(marks.IsMarked(4));

  marks.BeginPass(5);  // same size: only the generation moves
  EXPECT_EQ(marks.GetGeneration(), 2u);
  EXPECT_FALSE(marks.IsMarked(1));

  marks.Mark(0);
  marks.BeginPass(8);  // larger: cleared and numbered from 1 again
  EXPECT_EQ(marks.Count(), 8);
  EXPECT_EQ(marks.GetGeneration(), 1u);
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(marks.IsMarked(i)) << i;
  marks.BeginPass(3);  // smaller: the storage stays
  EXPECT_EQ(marks.Count(), 3);
  EXPECT_GE(marks.Capacity(), 8);
}

TEST(GenerationMarks, CounterWrapClearsEveryMark) {
  QTV_GenerationMarks marks;
  marks.BeginPass(4);
  marks.Mark(0);  // stamped 1: would look marked again after the wrap without the clearing
  // The next number would be 0xFFFFFFFF, but the pass starts again at 1 instead. Element 0 still
  // carries stamp 1 from the first pass, so the array must be cleared at that point.
  marks.SetGeneration(0xFFFFFFFEu);
  marks.Mark(2);
  EXPECT_TRUE(marks.IsMarked(2));
  marks.BeginPass(4);
  EXPECT_EQ(marks.GetGeneration(), 1u);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(marks.IsMarked(i)) << i;
}

TEST(GenerationMarks, RefuseOutsideStorage) {
  std::vector<unsigned int> outside(4, 0);
  QTV_GenerationMarks marks;
  marks.WrapExternalData(outside.data(), 4);
  // Both calls are refused while the marks wrap an array they do not own: growing from 4 to 8, and
  // resetting.
  EXPECT_EQ(RaisedError([&] { marks.BeginPass(8); }), "ExternalDataNotAllowed");
  EXPECT_EQ(RaisedError([&] { marks.Reset(); }), "ExternalDataNotAllowed");
  // Lets go of the vector's array before the marks are destroyed.
  marks.WrapExternalData(nullptr, 0);
}
