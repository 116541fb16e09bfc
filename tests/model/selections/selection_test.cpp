// Stored selections: construction, resizing, expansion of the compact form,
// paging, and the "selection" text block written and read back, with blocks
// from outside (bad counts, stray pair indices, wrong payload sizes, damaged
// Base64, a second block of one name).
#include <gtest/gtest.h>

#include "qtv_test_paging_store.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/QTV_VirtualMemory.h"
#include "model/mesh/mesh_fixture.h"
#include "object/QTV_TextBlock.h"
#include "selections/QTV_Selection.h"
#include "selections/QTV_SelectionUnion.h"

namespace {

// Each test builds selections directly or from block text, then checks weights, paging state and
// saved text. Text travels through temporary files: Written saves an item and returns the
// characters, Read loads a body that starts at its brace, and Block makes such bodies with counts
// that may contradict the payload. Reading a weight changes state, since it pages the data in and
// expands the compact form. Checks of IsPagedOut, IsCompressed or the compact memory size
// therefore have to come before the first GetVSelect or Weights call.
class SelectionTest : public testing::Test {
 protected:

  // With openBlock the text starts with the keyword and name line, so callers cut it at the first
  // brace before handing it to Read. The depth check catches a save that leaves the global
  // indentation level changed, which would shift the text of later saves.
  static std::string Written(QTV_BaseClassA& item, bool openBlock = true) {
    FILE* file = tmpfile();
    const int32_t depth = QTV_TextBlockDepth;
    item.SaveToStream_Text(file, openBlock);
    EXPECT_EQ(QTV_TextBlockDepth, depth);
    std::string text;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    fclose(file);
    return text;
  }
  // Reads a block body ("{" ... "}") into the selection.
  static void Read(QTV_Selection& selection, const std::string& text) {
    FILE* file = tmpfile();
    fputs(text.c_str(), file);
    rewind(file);
    selection.LoadFromStream_Text(file, false);
    fclose(file);
  }
  // Size is the number of Base64 characters, not of decoded bytes: kTwoPairs gives Size 24 for 16
  // bytes. The counts are written as passed, so a test can announce more or less than the payload
  // holds.
  static std::string Block(int vcount, int deltaCount, int compressed, const std::string& payload) {
    return "{\n\tvcount\t" + std::to_string(vcount) + "\n\tDeltaCount\t" + std::to_string(deltaCount) +
           "\n\tCompressed\t" + std::to_string(compressed) + "\n\tdata\t\n\t{\n\t\tSize\t" +
           std::to_string(payload.size()) + "\n" + payload + "\n\t}\n}\n";
  }
  // Goes through GetVSelect, so it pages in and expands a selection that has entries.
  static std::vector<float> Weights(QTV_Selection& s) {
    std::vector<float> out;
    for (int i = 0; i < s.GetVCount(); ++i) out.push_back(s.GetVSelect(i));
    return out;
  }

  QTV_TestPagingStore pagingStore_;  // a private paging store for each test
};

// The pairs (3, 0.5) and (7, 1.0).
const char* const kTwoPairs = "AwAAAAAAAD8HAAAAAACAPw==";

TEST_F(SelectionTest, NewSelectionHoldsZerosUnderItsDefaultName) {
  QTV_Selection s(5, 77);
  EXPECT_EQ(Weights(s), std::vector<float>(5, 0.0f));
  // Five floats of 4 bytes each.
  EXPECT_EQ(s.GetMemorySize(), 20u);
  EXPECT_EQ(s.GetName(), "New Selection");
  EXPECT_EQ(s.SelectionType, 0);
  EXPECT_EQ(s.MeshID, 77);
  EXPECT_FALSE(s.IsCompressed());
  EXPECT_EQ(QTV_Selection::FindByID(s.GetID()), &s);
  EXPECT_EQ(QTV_Selection::FindByID(0), nullptr);
  // The union has an ID of its own, but the lookup answers null for an object that is not a
  // selection.
  QTV_SelectionUnion other;
  EXPECT_EQ(QTV_Selection::FindByID(other.GetID()), nullptr);
}

TEST_F(SelectionTest, AnEmptySelectionNeverTouchesThePagingStore) {
  QTV_Selection s(0);
  EXPECT_EQ(s.VSelect, nullptr);
  // With no entries, index 3 is out of range and reads as 0 instead of going through the null
  // array.
  EXPECT_EQ(s.GetVSelect(3), 0.0f);
  s.PageOut("test");
  EXPECT_EQ(s.VSelectPageID, 0u);
  EXPECT_EQ(s.DeltasPageID, 0u);
  const std::string text = Written(s);
  EXPECT_NE(text.find("\tvcount\t0\n"), std::string::npos);
  EXPECT_NE(text.find("\t\tSize\t0\n\n\t}\n"), std::string::npos) << text;
}

TEST_F(SelectionTest, SetVCountKeepsTheCommonPrefixAndZeroesTheRest) {
  struct Case {
    int count;
    std::vector<float> expected;
  };
  // Growing to 6 appends two zeros, shrinking to 2 drops the last two weights, and 4 is the
  // unchanged count. A fresh selection per case keeps one resize from affecting the next.
  for (const Case& c : {Case{6, {0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.0f}}, Case{2, {0.1f, 0.2f}}, Case{4, {0.1f, 0.2f, 0.3f, 0.4f}}}) {
    QTV_Selection s(4);
    const float w[] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 4; ++i) s.SetVSelect(i, w[i]);
    s.SetVCount(c.count);
    EXPECT_EQ(Weights(s), c.expected) << c.count;
  }
}

TEST_F(SelectionTest, PagingStateSurvivesResizingAndSavingButNotAccess) {
  QTV_Selection s(4);
  s.SetVSelect(1, 0.25f);
  s.PageOut("test");
  ASSERT_TRUE(s.IsPagedOut());
  EXPECT_EQ(s.VSelect, nullptr);
  s.SetVCount(4);  // the same count: nothing at all
  EXPECT_TRUE(s.IsPagedOut());
  s.SetVCount(8);
  EXPECT_TRUE(s.IsPagedOut());
  // The returned text is ignored; what counts is that saving a paged-out selection leaves it paged
  // out. The later save starts with the weights in memory and must leave them there.
  Written(s);
  EXPECT_TRUE(s.IsPagedOut());
  // The first access pages the data in. Index 1 still holds its weight after the resize from 4 to
  // 8 that was made while paged out.
  EXPECT_EQ(s.GetVSelect(1), 0.25f);
  EXPECT_FALSE(s.IsPagedOut());
  EXPECT_EQ(s.GetVCount(), 8);
  Written(s);
  EXPECT_FALSE(s.IsPagedOut());
}

TEST_F(SelectionTest, WeightsOutsideTheRangeAreStoredAndSavedUnchanged) {
  QTV_Selection s(2);
  s.SetVSelect(0, 1.5f);
  s.SetVSelect(1, -0.25f);
  QTV_Selection back;
  const std::string text = Written(s);
  // Drops the keyword and name line, because Read expects the text to begin at the block's brace.
  // Both weights have exact float values, so they can be compared for equality.
  Read(back, text.substr(text.find('{')));
  EXPECT_EQ(Weights(back), (std::vector<float>{1.5f, -0.25f}));
}

TEST_F(SelectionTest, SavesTheExactBlockAndReadsItBackPagedOut) {
  QTV_Selection s(2);
  s.SetName("S");
  s.SetVSelect(0, 0.5f);
  s.SetVSelect(1, 1.0f);
  const std::string text = Written(s);
  const std::string head = "selection\tS\n{\n";
  const std::string tail =
      "\tSelectionType\t0\n\tvcount\t2\n\tDeltaCount\t0\n\tCompressed\t0\n\tdata\t\n\t{\n\t\tSize\t12\nAAAAPwAAgD8=\n\t}\n}\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // Guards the subtraction below: a text shorter than head and tail together would wrap the
  // unsigned position and make substr throw. Size 12 in the tail is two floats, 8 bytes, as Base64
  // with one padding character.
  ASSERT_GE(text.size(), head.size() + tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // Between them only the common keys, one level deeper.
  const std::string common = text.substr(head.size(), text.size() - head.size() - tail.size());
  EXPECT_NE(common.find("\tName\tS\n"), std::string::npos) << common;

  QTV_Selection back;
  Read(back, text.substr(text.find('{')));
  EXPECT_EQ(back.GetName(), "S");
  // Has to precede the Weights call, which pages the data in.
  EXPECT_TRUE(back.IsPagedOut());
  EXPECT_EQ(Weights(back), (std::vector<float>{0.5f, 1.0f}));

  // Without the open-block flag: no name line and no braces.
  const std::string bare = Written(s, false);
  // The remaining braces in the bare form belong to the nested data block, and every line sits one
  // tab further left than in the full form.
  EXPECT_EQ(bare.find("selection\t"), std::string::npos);
  const std::string bareTail =
      "SelectionType\t0\nvcount\t2\nDeltaCount\t0\nCompressed\t0\ndata\t\n{\n\tSize\t12\nAAAAPwAAgD8=\n}\n";
  ASSERT_GE(bare.size(), bareTail.size());
  EXPECT_EQ(bare.substr(bare.size() - bareTail.size()), bareTail);
}

TEST_F(SelectionTest, ExcludedSelectionWritesNothing) {
  QTV_Selection s(3);
  s.SetCustomPropertyBool("excludeFromSaving", true);
  FILE* file = tmpfile();
  EXPECT_FALSE(s.SaveToStream_Text(file, true));
  // Position 0 shows that not even the keyword and name line was written before the save was
  // refused.
  EXPECT_EQ(ftell(file), 0);
  fclose(file);
}

TEST_F(SelectionTest, CompactBlockExpandsOnFirstAccessAndSavesCompact) {
  QTV_Selection s;
  Read(s, Block(10, 2, 1, kTwoPairs));
  EXPECT_TRUE(s.IsCompressed());
  // Two pairs of 8 bytes, an index and a weight each. After expansion the same selection takes 10
  // floats, 40 bytes.
  EXPECT_EQ(s.GetMemorySize(), 16u);
  // Saving must write the pairs as they are; expanding them first would change both the Compressed
  // line and the payload.
  const std::string saved = Written(s);
  EXPECT_NE(saved.find("\tCompressed\t1\n"), std::string::npos);
  EXPECT_NE(saved.find(kTwoPairs), std::string::npos);
  EXPECT_TRUE(s.IsCompressed());

  EXPECT_EQ(s.GetVSelect(7), 1.0f);
  EXPECT_FALSE(s.IsCompressed());
  std::vector<float> expected(10, 0.0f);
  expected[3] = 0.5f;
  expected[7] = 1.0f;
  EXPECT_EQ(Weights(s), expected);
  EXPECT_EQ(s.GetMemorySize(), 40u);
}

TEST_F(SelectionTest, CompactBlockResizedStraightFromItsPairs) {
  QTV_Selection s;
  Read(s, Block(10, 2, 1, kTwoPairs));
  // The resize expands the pairs itself, with no weight read beforehand. Pair 3 fits into 5
  // entries and keeps its 0.5, while pair 7 is dropped.
  s.SetVCount(5);  // pair 7 falls outside
  EXPECT_FALSE(s.IsCompressed());
  EXPECT_EQ(Weights(s), (std::vector<float>{0, 0, 0, 0.5f, 0}));
}

TEST_F(SelectionTest, OutsideInputNeverWritesOutsideTheWeights) {
  // Pairs (50, 1.0) and (-1, 1.0) on 10 entries; pair (2, 0.5) stays.
  const int32_t raw[] = {50, 0x3f800000, -1, 0x3f800000, 2, 0x3f000000};
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw);
  std::string encoded;
  // The 24 raw bytes form 8 full groups of three, so no padding is needed and bytes[i + 2] stays
  // inside the array. Each group becomes four characters, highest six bits first.
  for (size_t i = 0; i < sizeof(raw); i += 3) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int k = 3; k >= 0; --k) encoded.push_back(alphabet[(v >> (6 * k)) & 63]);
  }
  QTV_Selection s;
  Read(s, Block(10, 3, 1, encoded));
  std::vector<float> expected(10, 0.0f);
  expected[2] = 0.5f;
  EXPECT_EQ(Weights(s), expected);

  struct Case {
    const char* what;
    std::string block;
  };
  // The two huge counts overflow 32 bits once turned into bytes: 0x7fffffff weights of 4 bytes are
  // 8589934588 bytes, and as many 8-byte pairs take twice that.
  const std::vector<Case> empties = {
      {"negative vcount", Block(-4, 0, 0, "")},
      {"negative DeltaCount", Block(10, -2, 1, kTwoPairs)},
      {"vcount beyond a 32-bit size", Block(0x7fffffff, 0, 0, "")},
      {"DeltaCount beyond a 32-bit size", Block(10, 0x7fffffff, 1, kTwoPairs)},
  };
  for (const Case& c : empties) {
    QTV_Selection e;
    Read(e, c.block);
    // Either outcome passes: a selection without entries, or one of up to 10 entries that all read
    // 0.
    for (int i = 0; i < e.GetVCount(); ++i) EXPECT_EQ(e.GetVSelect(i), 0.0f) << c.what;
    EXPECT_LE(e.GetVCount(), 10) << c.what;
  }
}

TEST_F(SelectionTest, WrongSizePayloadGivesZerosSilently) {
  QTV_Selection full;
  Read(full, Block(4, 0, 0, "AAAAPwAAgD8="));  // 8 bytes for 4 weights
  EXPECT_FALSE(full.IsCompressed());
  EXPECT_EQ(Weights(full), std::vector<float>(4, 0.0f));
  EXPECT_EQ(full.GetMemorySize(), 16u);

  // Announced pairs that never came: all 0, no fatal error on expanding.
  QTV_Selection compact;
  // Three pairs need 24 bytes and 16 arrive. The whole payload is discarded, so entries 3 and 7
  // read 0 although their pairs were intact.
  Read(compact, Block(10, 3, 1, kTwoPairs));
  EXPECT_EQ(Weights(compact), std::vector<float>(10, 0.0f));
}

TEST_F(SelectionTest, CharacterOutsideBase64IsAnError) {
  QTV_Selection s;
  // The payload keeps the 12 characters that two weights need, so the asterisk is the one thing
  // wrong with it.
  EXPECT_EQ(RaisedError([&] { Read(s, Block(2, 0, 0, "AAAAPwAA*D8=")); }), "Invalid data in file");
}

TEST_F(SelectionTest, SecondBlockOfOneNameKeepsItsOwnWeights) {
  QTV_SelectionTreeGroup tree;
  const std::string text =
      "{\n\tselection\tArm\n" + Block(2, 0, 0, "AAAAPwAAgD8=") + "\tselection\tArm\n" + Block(2, 0, 0, "AACAPwAAAAA=") + "}\n";
  FILE* file = tmpfile();
  fputs(text.c_str(), file);
  rewind(file);
  tree.LoadFromStream_Text(file, false);
  fclose(file);
  // The repeated name adds no second member. The one selection ends up with the weights of the
  // later block, 1 and 0, not the 0.5 and 1 of the first.
  ASSERT_EQ(tree.GetMembers().size(), 1u);
  auto* arm = dynamic_cast<QTV_Selection*>(tree.GetMembers().front());
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(Weights(*arm), (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(SelectionTest, PagingInABlockTheStoreLostIsAnError) {
  QTV_Selection s(3);
  s.PageOut("test");
  ASSERT_TRUE(s.IsPagedOut());
  // A block the store no longer holds raises the store's own error.
  const uint32_t id = s.VSelectPageID;
  // Frees the page behind the selection's back, so that it still counts as paged out while its
  // page ID refers to nothing.
  QTV_VirtualMemory_Free(id);
  EXPECT_NE(RaisedError([&] { s.PageIn("Caller()"); }), "");
  // Clears the stale page ID, so that the selection does not reach the end of its life still
  // naming a freed block.
  s.VSelectPageID = 0;
}

}  // namespace
