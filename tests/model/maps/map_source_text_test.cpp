/*
 * Checks that a material map source survives being written to a text stream and read back, and
 * that damaged or odd bodies leave it in a defined state. One group of tests saves a built source
 * through Save, looks for exact key lines in the text, and loads the same file into a fresh
 * source. The other group writes a body by hand, often with a faulty size or block followed by a
 * MapFileName line. If that last line is read, the loader passed over the faulty part at the right
 * place. The binary or picture form is chosen by a global switch, which each writer here sets back
 * to false.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/maps/map_source_support.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"

namespace {

// A file in memory-backed temporary storage, read and written in binary mode.
struct TempFile {
  TempFile() : file(std::tmpfile()) {}
  ~TempFile() {
    if (file) std::fclose(file);
  }
  // Returns the whole content and leaves the position at the start, so a load can follow at once.
  // Some tests call it only for that effect and drop the text. The flush comes first because C
  // requires a flush or a reposition between writing and reading one stream.
  std::string Text() {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    // Appends by count, since binary blocks may hold zero bytes that would end a C string early.
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
    std::rewind(file);
    return text;
  }
  FILE* file;
};

// The source written as the project writer writes it: a "map" block around its body.
std::string Save(QTV_MaterialMapSource* source, TempFile& out, bool binary) {
  // The switch is global, so it is set just for this one save and put back to false before
  // returning; otherwise a later test would write in the wrong form.
  QTV_SetUseBinaryData(binary);
  {
    // The inner scope ends the block's lifetime before Text() reads the file, so whatever its
    // destructor writes is part of the returned text.
    TStartTextFileBlock block("map", source->GetName().c_str(), out.file, true);
    source->SaveToStream_Text(out.file, false);
  }
  QTV_SetUseBinaryData(false);
  return out.Text();
}

void WriteText(TempFile& file, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), file.file);
  // Without the rewind a load would start at the end of the text just written and find nothing.
  std::rewind(file.file);
}

}  // namespace

class MapSourceText : public MapSourceTest {
 protected:
  // A layer-less 2 x 1 source with a mask.
  QTV_MaterialMapSource* TwoByOne() {
    QTV_MaterialMapSource* source = MakeSource(2, 1, false);
    // Three bytes per pixel, so 2 x 1 pixels take 6 bytes.
    const uint8_t pixels[6] = {1, 2, 3, 250, 251, 252};
    std::memcpy(source->GetPixels(), pixels, 6);
    source->GetMask().SetDimensions(2, 1, 1);
    // Neither value is 255, the value a size line gives a mask. A mask that was only resized and
    // not read from its block would therefore fail the comparison.
    source->GetMaskPixels()[0] = 0;
    source->GetMaskPixels()[1] = 128;
    return source;
  }
  // The sizes are asserted before the bytes are compared, because the written source's byte count
  // is used for both buffers. A failed ASSERT returns from this helper only; the calling test goes
  // on.
  void ExpectSameAs(QTV_MaterialMapSource* read, QTV_MaterialMapSource* written) {
    ASSERT_EQ(read->GetWidth(), written->GetWidth());
    ASSERT_EQ(read->GetHeight(), written->GetHeight());
    EXPECT_EQ(std::memcmp(read->GetPixels(), written->GetPixels(), static_cast<size_t>(written->GetByteCount())), 0);
    ASSERT_NE(read->GetMaskPixels(), nullptr);
    EXPECT_EQ(std::memcmp(read->GetMaskPixels(), written->GetMaskPixels(), static_cast<size_t>(written->GetMask().GetByteCount())),
              0);
  }
};

TEST_F(MapSourceText, LayerlessSourceRoundTripsBinaryAndPicture) {
  QTV_MaterialMapSource* source = TwoByOne();
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "picture");
    TempFile file;
    const std::string text = Save(source, file, binary);
    const size_t width = text.find("\tWidth\t2\n");
    ASSERT_NE(width, std::string::npos) << text;
    // One search string over four lines fixes the order of these keys and that nothing stands
    // between them. An empty file name is still written, as the key and a tab.
    EXPECT_NE(text.find("\tWidth\t2\n\tHeight\t1\n\tMapFileName\t\n\tDefaultColor\t1.00000000 1.00000000 1.00000000\n"),
              std::string::npos)
        << text;
    if (binary) {
      EXPECT_NE(text.find("\tbinaryData\t\n"), std::string::npos);
      // 2 x 1 pixels of 3 bytes give 6; the mask has a block of its own.
      EXPECT_NE(text.find("rawDataSize\t6\n"), std::string::npos);
      EXPECT_NE(text.find("\tmaskBinary\t\n"), std::string::npos);
      // The leading tab keeps this search from matching the end of "binaryData".
      EXPECT_EQ(text.find("\tdata\t\n"), std::string::npos);
    } else {
      EXPECT_NE(text.find("\tdata\t\n"), std::string::npos);
      EXPECT_NE(text.find("\tmask\t\n"), std::string::npos);
      EXPECT_EQ(text.find("binaryData"), std::string::npos);
    }
    QTV_MaterialMapSource read;
    // Starts at the first byte because Save ended with Text(), which rewinds.
    read.LoadFromStream_Text(file.file, false);
    ExpectSameAs(&read, source);
    EXPECT_TRUE(MapSourceWarnings().empty());
  }
}

TEST_F(MapSourceText, FixedAssetWritesOnlyItsCommonKeys) {
  QTV_MaterialMapSource* source = TwoByOne();
  // With this property set, neither size nor pixels are written, although the source has both.
  source->SetCustomPropertyBool(kMapSourceIsFixedAsset, true, CustomPropertyFlag_Saved);
  TempFile file;
  const std::string text = Save(source, file, true);
  EXPECT_NE(text.find("isFixedAsset"), std::string::npos);
  EXPECT_EQ(text.find("Width"), std::string::npos);
  EXPECT_EQ(text.find("binaryData"), std::string::npos);

  source->SetCustomPropertyBool("excludeFromSaving", true);
  // An excluded source reports false to its caller, which Save does not look at; hence the direct
  // call.
  EXPECT_FALSE(source->SaveToStream_Text(file.file, false));
}

TEST_F(MapSourceText, LayeredSourceWritesItsCopiesInLayerOrder) {
  QTV_MapLayer* base = AddLayer("Base");
  QTV_MapLayer* top = AddLayer("Top Layer");
  QTV_MaterialMapSource* source = MakeSource(3, 2);
  // The top layer's copy is made first on purpose: the file must follow the order of the layer
  // group, not the order in which the copies came into being.
  Paint(source->GetLayerData(top, true), 9, 9, 9, 200);
  Paint(source->GetLayerData(base, true), 4, 5, 6, 255);
  TempFile file;
  const std::string text = Save(source, file, true);
  const size_t first = text.find("\tlayer\tBase\n");
  const size_t second = text.find("\tlayer\tTop Layer\n");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // No pixels of its own: the first binary block is the first copy's.
  EXPECT_GT(text.find("binaryData"), first);
  EXPECT_NE(text.find("maskBinary", second), std::string::npos);

  QTV_MaterialMapSource read;
  // The file names its layers by text only. The reading source needs the group beforehand to turn
  // "Base" and "Top Layer" into layers.
  read.SetLayerGroup(layers_);
  read.LoadFromStream_Text(file.file, false);
  QTV_MaterialMapSource* readBase = read.GetLayerData(base, false);
  QTV_MaterialMapSource* readTop = read.GetLayerData(top, false);
  ASSERT_TRUE(readBase && readTop);
  ExpectSameAs(readBase, source->GetLayerData(base, false));
  ExpectSameAs(readTop, source->GetLayerData(top, false));
  EXPECT_TRUE(readTop->IsLayerData());
  EXPECT_EQ(readTop->GetLayerGroupID(), layers_->GetID());
  EXPECT_EQ(readTop->GetLayerID(), top->GetID());
  EXPECT_EQ(read.GetPendingTileCount(), 4096);

  // A layer that carries "excludeFromSaving" is left out.
  top->SetCustomPropertyBool("excludeFromSaving", true);
  TempFile again;
  const std::string fewer = Save(source, again, true);
  EXPECT_EQ(fewer.find("Top Layer"), std::string::npos);
  EXPECT_NE(fewer.find("\tlayer\tBase\n"), std::string::npos);
}

TEST_F(MapSourceText, KeysIgnoreCaseAndOldKeysAreRead) {
  QTV_MaterialMapSource source;
  source.SetName("skin.png");
  TempFile file;
  WriteText(file,
            "map\tskin.png\n{\n\tWIDTH\t4\n\theight\t4\n\tmapfilename\tC:\\maps\\skin.png\n"
            "\tdefaultcolor\t0.5 0.25 1\n\tFileFormat\tTIF\n}\n");
  // The body has a size but no pixel block, and the keys are still applied. Backslashes in the
  // file name come back as forward slashes, and FileFormat replaces the extension of the name:
  // "skin.png" becomes "skin.TIF".
  source.LoadFromStream_Text(file.file, false);
  EXPECT_EQ(source.GetWidth(), 4);
  EXPECT_EQ(source.GetHeight(), 4);
  EXPECT_EQ(source.GetMapFileName(), "C:/maps/skin.png");
  // 0.25 is exact in binary floating point, so plain equality is enough.
  EXPECT_EQ(source.GetDefaultColor()[1], 0.25f);
  EXPECT_EQ(source.GetName(), "skin.TIF");
  EXPECT_EQ(source.GetFileFormat(), "TIF");

  QTV_MaterialMapSource bare;
  // A name without an extension gets the format appended instead of replaced.
  bare.SetName("skin");
  TempFile other;
  WriteText(other, "map\tskin\n{\n\tFileFormat\tTIF\n}\n");
  bare.LoadFromStream_Text(other.file, false);
  EXPECT_EQ(bare.GetName(), "skin.TIF");
}

TEST_F(MapSourceText, MaskOfTheWrongSizeIsEmptiedAndTheLinesAfterAreRead) {
  // A maskBinary block of 10 bytes on a 4 x 4 map.
  TempFile block;
  QTV_SetUseBinaryData(true);
  {
    TStartTextFileBlock map("map", "skin.png", block.file, true);
    QTV_WriteKeyText(block.file, "Name", "skin.png");
    QTV_WriteKeyInt(block.file, "Width", 4);
    QTV_WriteKeyInt(block.file, "Height", 4);
    const uint8_t ten[10] = {};
    // A 4 x 4 mask of one byte per pixel needs 16 bytes, so 10 cannot fit.
    QTV_WriteBinaryDataBlock(block.file, ten, 10, "maskBinary");
    QTV_WriteKeyText(block.file, "MapFileName", "after.png");
  }
  QTV_SetUseBinaryData(false);
  block.Text();
  QTV_MaterialMapSource source;
  // The mask has the right size before the load, so an empty mask afterwards is the work of the
  // failed block. The source is given no name, so the one in the warning must come from the file.
  source.GetMask().SetDimensions(4, 4, 1);
  source.LoadFromStream_Text(block.file, false);
  EXPECT_EQ(source.GetMask().GetWidth(), 0);
  EXPECT_EQ(source.GetMaskPixels(), nullptr);
  ASSERT_EQ(MapSourceWarnings().size(), 1u);
  EXPECT_EQ(MapSourceWarnings()[0], "The mask in the map 'skin.png' has the wrong dimensions");
  EXPECT_EQ(source.GetMapFileName(), "after.png");

  // A "mask" block of 0 bytes leaves the mask as it was.
  MapSourceWarnings().clear();
  TempFile empty;
  {
    TStartTextFileBlock map("map", "skin.png", empty.file, true);
    QTV_WriteKeyInt(empty.file, "Width", 4);
    QTV_WriteKeyInt(empty.file, "Height", 4);
    // A zero length needs no data, hence the null pointer.
    QTV_WriteBinaryTextBlock(empty.file, nullptr, 0, "mask");
  }
  empty.Text();
  QTV_MaterialMapSource kept;
  kept.GetMask().SetDimensions(4, 4, 1);
  // The 9s tell three outcomes apart: 9 would mean an untouched mask, a null pointer an emptied
  // one, and 255 one that the size line filled and the empty block then left alone.
  std::memset(kept.GetMaskPixels(), 9, 16);
  kept.LoadFromStream_Text(empty.file, false);
  ASSERT_NE(kept.GetMaskPixels(), nullptr);
  EXPECT_EQ(kept.GetMaskPixels()[3], 255);  // the size line made it opaque
  EXPECT_TRUE(MapSourceWarnings().empty());
}

TEST_F(MapSourceText, UnknownLayerIsSkippedAndTheBodyGoesOn) {
  AddLayer("Base");
  TempFile file;
  WriteText(file,
            "map\tskin.png\n{\n\tlayer\tNo Such Layer\n\t{\n\t\tWidth\t2\n\t\tHeight\t2\n\t}\n"
            "\tMapFileName\tafter.png\n}\n");
  QTV_MaterialMapSource source;
  source.SetLayerGroup(layers_);
  // The skipped block has size lines of its own. If only its first line were passed over, they
  // would be applied to the outer source and its width would be 2 instead of 0.
  source.LoadFromStream_Text(file.file, false);
  EXPECT_EQ(source.GetMapFileName(), "after.png");
  EXPECT_EQ(source.GetWidth(), 0);
  EXPECT_FALSE(source.HasLayerData());

  // A layer block inside a copy's body is passed over.
  TempFile nested;
  WriteText(nested,
            "map\tskin.png\n{\n\tlayer\tBase\n\t{\n\t\tWidth\t2\n\t\tHeight\t2\n"
            "\t\tlayer\tBase\n\t\t{\n\t\t\tWidth\t3\n\t\t\tHeight\t3\n\t\t}\n\t}\n}\n");
  QTV_MaterialMapSource outer;
  outer.SetLayerGroup(layers_);
  outer.LoadFromStream_Text(nested.file, false);
  QTV_MaterialMapSource* copy = outer.GetFirstLayerData(false);
  ASSERT_NE(copy, nullptr);
  // The inner block says 3 x 3. A width of 2 shows that its lines did not reach the copy, and the
  // copy has no layer data of its own either.
  EXPECT_EQ(copy->GetWidth(), 2);
  EXPECT_FALSE(copy->HasLayerData());
}

TEST_F(MapSourceText, SizesOutsideTheLimitsAreRefusedWithAWarning) {
  // Each body is refused for another reason. In the last, 20000 x 20000 pixels of 3 bytes would
  // need 1,200,000,000 bytes, while the file holds two blocks of 64 bytes.
  const struct {
    const char* body;
    const char* why;
  } cases[] = {
      {"\tWidth\t50000\n\tHeight\t2\n", "too wide"},
      {"\tWidth\t-3\n\tHeight\t2\n", "negative"},
      {"\tWidth\t2\n\tHeight\t99999999999999999999\n", "beyond 64 bits"},
      {"\tWidth\tmany\n\tHeight\t2\n", "no number"},
      {"\tHeight\t2\n", "a height without its width"},
      {"\tWidth\t20000\n\tHeight\t20000\n", "more than the rest of the file can hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    MapSourceWarnings().clear();
    QTV_MaterialMapSource source;
    source.SetName("skin.png");
    // The old size and the 7s must outlive the refusal. The blocks in the file hold zeros, so a
    // byte taken from them would show.
    source.SetDimensions(2, 2, 3);
    std::memset(source.GetPixels(), 7, 12);
    // The pixel and mask blocks of a refused body are passed over whole.
    TempFile file;
    QTV_SetUseBinaryData(true);
    {
      TStartTextFileBlock map("map", "skin.png", file.file, true);
      // Written as raw text, because values such as "many" cannot go through the integer key
      // writer.
      std::fputs(c.body, file.file);
      const uint8_t big[64] = {};
      QTV_WriteBinaryDataBlock(file.file, big, sizeof(big), "binaryData");
      QTV_WriteBinaryDataBlock(file.file, big, sizeof(big), "maskBinary");
      QTV_WriteKeyText(file.file, "MapFileName", "after.png");
    }
    QTV_SetUseBinaryData(false);
    file.Text();
    source.LoadFromStream_Text(file.file, false);
    EXPECT_EQ(source.GetWidth(), 2);
    EXPECT_EQ(source.GetHeight(), 2);
    EXPECT_EQ(source.GetPixels()[11], 7);
    EXPECT_EQ(source.GetMaskPixels(), nullptr);
    // One warning for the size; the two skipped blocks add none.
    ASSERT_EQ(MapSourceWarnings().size(), 1u);
    EXPECT_NE(MapSourceWarnings()[0].find("'skin.png'"), std::string::npos) << MapSourceWarnings()[0];
    EXPECT_EQ(source.GetMapFileName(), "after.png");
  }
}

TEST_F(MapSourceText, BinaryPixelsOfAnotherSizeLeaveThePixels) {
  TempFile file;
  QTV_SetUseBinaryData(true);
  {
    TStartTextFileBlock map("map", "skin.png", file.file, true);
    QTV_WriteKeyInt(file.file, "Width", 2);
    QTV_WriteKeyInt(file.file, "Height", 2);
    // 2 x 2 pixels of 3 bytes need 12, not 15. The size in the file equals the one the source
    // already has, so there is no resize and the old pixels stay. Unlike a mask of the wrong size,
    // this gives no warning.
    const uint8_t bytes[15] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    QTV_WriteBinaryDataBlock(file.file, bytes, sizeof(bytes), "binaryData");
    QTV_WriteKeyText(file.file, "MapFileName", "after.png");
  }
  QTV_SetUseBinaryData(false);
  file.Text();
  QTV_MaterialMapSource source;
  source.SetDimensions(2, 2, 3);
  std::memset(source.GetPixels(), 7, 12);
  source.LoadFromStream_Text(file.file, false);
  EXPECT_EQ(source.GetPixels()[0], 7);
  EXPECT_EQ(source.GetMapFileName(), "after.png");
  EXPECT_TRUE(MapSourceWarnings().empty());
}

namespace {

// A body whose size changes the map and whose pixel block then fails gives
// white pixels, never undefined ones.
TEST_F(MapSourceText, ResizedMapWithoutUsablePixelsIsWhite) {
  const struct {
    int32_t blockBytes;  // -1: the file ends right after the size
    const char* why;
  } cases[] = {{-1, "no pixel block"}, {5, "a block of another size"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempFile file;
    QTV_SetUseBinaryData(true);
    {
      TStartTextFileBlock map("map", "skin.png", file.file, true);
      QTV_WriteKeyInt(file.file, "Width", 3);
      QTV_WriteKeyInt(file.file, "Height", 2);
      const uint8_t bytes[5] = {1, 2, 3, 4, 5};
      // For -1 nothing is written, so the body ends after the Height line.
      if (c.blockBytes > 0) QTV_WriteBinaryDataBlock(file.file, bytes, c.blockBytes, "binaryData");
    }
    QTV_SetUseBinaryData(false);
    file.Text();
    QTV_MaterialMapSource source;
    // Starting at 1 x 1 makes the size lines a real resize; with an equal size the old pixels
    // would be kept.
    source.SetDimensions(1, 1, 3);
    source.LoadFromStream_Text(file.file, false);
    ASSERT_EQ(source.GetWidth(), 3);
    ASSERT_EQ(source.GetHeight(), 2);
    const uint8_t* pixels = source.GetPixels();
    ASSERT_NE(pixels, nullptr);
    // 3 x 2 pixels of 3 bytes are 18 bytes, all of them white. The 5 bytes of the bad block must
    // not show up at the front.
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 18), std::vector<uint8_t>(18, 255));
  }
}

}  // namespace
