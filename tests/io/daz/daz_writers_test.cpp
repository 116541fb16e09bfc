// The DAZ Studio JSON line writers: member lines, shortened numbers, escaped
// keys and values, and the two material-preset entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/QTV_String.h"
#include "daz/QTV_DazWriters.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"

namespace {

// Compares what the JSON writers put into a file, character for character, with the expected text.
// Written gives a writer a temporary file, rewinds it, since a stream must be repositioned between
// writing and reading, and collects the contents in blocks until fread returns 0. The plain
// writers are called with literal arguments. The preset entries take a material whose colour
// channel reaches its image file through a chain of ids that the fixture sets up.
template <class Write>
std::string Written(Write write) {
  FILE* file = tmpfile();
  write(file);
  std::string text;
  std::rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

TEST(DazWritersTest, MemberLines) {
  // The last argument chooses the decoration: 3 quotes the value and adds a comma, 2 only quotes
  // it, and 0 does neither.
  EXPECT_EQ(Written([](FILE* f) { WriteDazJsonKeyValue(f, "type", "Modifier/Shape", 3, 3); }),
            "\t\t\t\"type\" : \"Modifier/Shape\",\n");
  EXPECT_EQ(Written([](FILE* f) { WriteDazJsonKeyValue(f, "type", "Modifier/Shape", 3, 0); }),
            "\t\t\t\"type\" : Modifier/Shape\n");
  // A negative indent writes no tabs. The quote, the backslash and the newline in the value each
  // come out as an escape sequence.
  EXPECT_EQ(Written([](FILE* f) { WriteDazJsonKeyValue(f, "name", "A\"B\\C\n", -2, 2); }),
            "\"name\" : \"A\\\"B\\\\C\\n\"\n");
  EXPECT_EQ(Written([](FILE* f) { WriteDazJsonIndent(f, 0); }), "");
  EXPECT_EQ(Written([](FILE* f) { WriteDazJsonBool(f, "clamped", true, 1, true); }), "\t\"clamped\" : true,\n");
  EXPECT_EQ(Written([](FILE* f) { WriteDazJsonBool(f, "clamped", false, 0, false); }), "\"clamped\" : false\n");
}

TEST(DazWritersTest, NumbersLoseTheirTrailingZeros) {
  const struct {
    float number;
    // Zeros are dropped only behind the decimal point, and the point goes with them when nothing
    // follows: 1.5 stays 1.5, while 100 must not shrink to 1. Negative zero keeps its sign.
    const char* text;
  } cases[] = {{0.01f, "0.01"}, {100.0f, "100"}, {1.5f, "1.5"}, {-2.5f, "-2.5"}, {0.0f, "0"}, {-0.0f, "-0"},
               {1.25f, "1.25"}, {10.0f, "10"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](FILE* f) { WriteDazJsonFloat(f, "value", c.number, 0, false); }),
              std::string("\"value\" : ") + c.text + "\n");
  }
}

class DazPresetEntryTest : public testing::Test {
 protected:
  void SetUp() override {
    material_.SetName("%s", "Skin");
    // Runs before Bind and the tests use the material's channel pointers.
    material_.CacheChannels();
  }
  // Links the channel to the file in two steps: the channel holds the binding's id and the binding
  // holds the source's id. A second call changes the file name and sets the same links again.
  void Bind(const char* file) {
    source_.SetMapFileName(file);
    binding_.mapSourceID = static_cast<int32_t>(source_.GetID());
    material_.Color->bindingID = static_cast<int32_t>(binding_.GetID());
  }
  std::string ImageEntry() {
    return Written([&](FILE* f) { WriteDufImageMapEntry(f, &material_, material_.Color, "diffuse"); });
  }

  QTV_Material material_;
  QTV_MaterialMapSource source_;
  QTV_MaterialMapBinding binding_;
};

TEST_F(DazPresetEntryTest, ImageEntries) {
  const std::string head = "\t\t\t{\n\t\t\t\t\"url\" : \"name://@selection#materials/Skin:?diffuse/image_file\",\n\t\t\t\t";
  // No Bind has run yet, so the channel has no image and the key is null.
  EXPECT_EQ(ImageEntry(), head + "\"keys\" : [ [ 0, null ] ]\n\t\t\t},\n");
  Bind("/home/me/Content/Runtime/Textures/skin.png");
  // The path is cut to begin at /Runtime, dropping the content folder in front of it.
  EXPECT_EQ(ImageEntry(), head + "\"keys\" : [ [ 0, \"/Runtime/Textures/skin.png\" ] ]\n\t\t\t},\n");
  Bind("/home/me/maps:a/skin.png");
  // This path has no Runtime folder, so it is kept whole, and its colon is written as %3A.
  EXPECT_EQ(ImageEntry(), head + "\"keys\" : [ [ 0, \"/home/me/maps%3Aa/skin.png\" ] ]\n\t\t\t},\n");
}

TEST_F(DazPresetEntryTest, ValueEntriesKeepFourDecimals) {
  material_.Transparency->Strength = 0.5f;
  // Unlike WriteDazJsonFloat, this writer pads the number: 0.5 becomes 0.5000.
  EXPECT_EQ(Written([&](FILE* f) { WriteDufValueEntry(f, &material_, material_.Transparency, "transparency"); }),
            "\t\t\t{\n\t\t\t\t\"url\" : \"name://@selection#materials/Skin:?transparency/value\",\n"
            "\t\t\t\t\"keys\" : [ [ 0, 0.5000 ] ]\n\t\t\t},\n");
}

}  // namespace
