#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include <cerrno>
#include <cstring>

#include "engine/QTV_VarnockLookupKernels.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "files/QTV_FileHandling.h"
#include "qtv_file_size_limit.h"
#include "varnock/engine/engine_fixture.h"

namespace {

using varnock_fixture::EngineTest;
using varnock_fixture::Warnings;

std::string Bytes(const std::vector<QTV_LookupEntry>& table) {
  return std::string(reinterpret_cast<const char*>(table.data()), table.size() * sizeof(QTV_LookupEntry));
}
std::vector<QTV_LookupEntry> Table(const std::string& bytes) {
  std::vector<QTV_LookupEntry> table(bytes.size() / sizeof(QTV_LookupEntry));
  memcpy(table.data(), bytes.data(), table.size() * sizeof(QTV_LookupEntry));
  return table;
}
// u = (x + 0.5) / W, v = (y + 0.5) / H, polygon 0 on every texel.
std::vector<QTV_LookupEntry> Identity(int w, int h) {
  std::vector<QTV_LookupEntry> table(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) table[static_cast<size_t>(y) * w + x] = {(x + 0.5f) / w, (y + 0.5f) / h, 0};
  return table;
}

class LookupTest : public EngineTest {
 protected:
  MapGroupInfo* Group(const char* name, int w, int h) {
    auto group = std::make_unique<MapGroupInfo>();
    group->name = name;
    group->width = w;
    group->height = h;
    engine_.mapGroups.push_back(std::move(group));
    return engine_.mapGroups.back().get();
  }
};

TEST_F(LookupTest, FileIsTheTableAsHeldInMemory) {
  MapGroupInfo* group = Group("Body", 3, 2);
  EXPECT_EQ(engine_.GetLookupFileName(group), configuration_.folder + "_S2D_Body.raw");
  engine_.LoadOrCreateLookup(group);  // no file yet: every entry empty
  ASSERT_NE(group->lookup, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(group->lookup[i].polygon, -1);
  group->lookup[4] = {0.25f, 0.75f, 17};
  engine_.SaveLookup(group);
  EXPECT_EQ(group->lookup, nullptr);
  const std::string bytes = ReadFile(configuration_.folder + "_S2D_Body.raw");
  ASSERT_EQ(bytes.size(), 72u);
  const unsigned char expected[12] = {0, 0, 0x80, 0x3e, 0, 0, 0x40, 0x3f, 17, 0, 0, 0};
  EXPECT_EQ(memcmp(bytes.data() + 48, expected, 12), 0);
  engine_.LoadOrCreateLookup(group);  // continued from the file
  EXPECT_EQ(group->lookup[4].polygon, 17);
  EXPECT_EQ(group->lookup[3].polygon, -1);
}

// A building stage goes on with the table and writes it back: after any
// failure to read the file it holds empty entries, never leftovers.
TEST_F(LookupTest, AFileThatDoesNotFitStartsAnEmptyTable) {
  MapGroupInfo* group = Group("Body", 4, 4);
  std::vector<QTV_LookupEntry> full = Identity(4, 4);
  WriteConfigFile("_S2D_Body.raw", Bytes(full).substr(0, 15 * 12));
  engine_.LoadOrCreateLookup(group);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0], "The following file's size is out of sync...\n\n" + configuration_.folder +
                               "_S2D_Body.raw\n\n please clean it before proceeding");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(group->lookup[i].polygon, -1) << i;

  Warnings().clear();
  WriteConfigFile("_S2D_Body.raw", Bytes(full) + std::string(11, 'x'));  // fewer than 12 bytes too many
  engine_.LoadOrCreateLookup(group);
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(group->lookup[15].polygon, 0);
}

// A table that cannot be read stops the client with error 7 and one box
// that names the file and says why.
TEST_F(LookupTest, ClientReadsTheWholeTableOrStopsWithError7NamingTheFileAndTheReason) {
  MapGroupInfo* group = Group("Body", 4, 4);
  engine_.clientMode = true;
  engine_.enhancedFilterStrength = 0.0f;
  WriteConfigFile("_S2D_Body.raw", Bytes(Identity(4, 4)));
  engine_.LoadLookupForTransfer(group);
  ASSERT_NE(group->lookup, nullptr);
  EXPECT_EQ(engine_.GetError(), 0);
  EXPECT_FLOAT_EQ(group->lookup[5].u, 1.5f / 4);
  EXPECT_TRUE(script_.Boxes().empty());

  const std::string path = configuration_.folder + "_S2D_Body.raw";
  const struct {
    const char* name;
    std::function<void()> make;
    std::string reason;
  } cases[] = {
      {"cut short", [&] { WriteConfigFile("_S2D_Body.raw", Bytes(Identity(4, 4)).substr(0, 15 * 12)); },
       "it holds 180 bytes where the map group \"Body\" of 4 x 4 texels needs 192"},
      {"missing", [&] { std::filesystem::remove(path); }, "the file is missing"},
      {"a folder", [&] { std::filesystem::create_directories(path); }, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    group->FreeLookup();
    engine_.errorCode = 0;
    c.make();
    const size_t before = script_.Boxes().size();
    engine_.LoadLookupForTransfer(group);
    EXPECT_EQ(engine_.GetError(), 7);
    EXPECT_EQ(group->lookup, nullptr);
    ASSERT_EQ(script_.Boxes().size(), before + 1) << "one box";
    const std::string text = script_.Boxes().back().text;
    const std::string head = "The lookup file " + path + " of the conversion cannot be read: ";
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 9), "\n\nError 7") << text;
  }
  std::filesystem::remove_all(path);
}

// A lookup member bigger than its table could ever need is not unpacked; the
// box says what it holds and what the group needs.
TEST_F(LookupTest, OversizedPackMemberIsUnreadable) {
  QTV_AddZipExtension("VKPack");
  MakePack(root_ + "P.VKPack", {{"_S2D_Body.raw", Bytes(Identity(4, 4)) + std::string(12, 'x')},
                                {"_S2D_Head.raw", Bytes(Identity(2, 2))}});
  configuration_.folder = root_ + "P.VKPack/";
  engine_.clientMode = true;
  MapGroupInfo* head = Group("Head", 2, 2);
  engine_.LoadLookupForTransfer(head);
  EXPECT_EQ(engine_.GetError(), 0);
  ASSERT_NE(head->lookup, nullptr);
  MapGroupInfo* body = Group("Body", 4, 4);
  engine_.LoadLookupForTransfer(body);
  EXPECT_EQ(engine_.GetError(), 7);
  EXPECT_EQ(TempFileCount(), 0u);
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, "The lookup file " + root_ +
                                         "P.VKPack/_S2D_Body.raw of the conversion cannot be read: it holds 204 bytes "
                                         "where the map group \"Body\" of 4 x 4 texels needs 192.\n\nError 7");
}

// A lookup that cannot serve is explained by what is wrong with it and names
// its pack: a member whose checksum does not match, a pack cut short, a table
// of the right size whose entries no writer makes, or none of whose entries
// names a polygon of the source figure.
TEST_F(LookupTest, ADamagedLookupIsExplainedByWhatIsWrongWithIt) {
  QTV_AddZipExtension("VKPack");
  MeshData square;
  square.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  square.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  square.polygons = {{0, 1, 2}, {0, 2, 3}};
  square.polygonUVs = {{0, 1, 2}, {0, 2, 3}};
  engine_.sourceMesh = MeshFromData("Source", square, {"Skin"});
  engine_.clientMode = true;
  engine_.enhancedFilterStrength = 0.0f;
  const std::string pack = root_ + "P.VKPack";
  const std::string identity = Bytes(Identity(4, 4));
  std::vector<QTV_LookupEntry> belowMinusOne = Identity(4, 4);
  belowMinusOne[6].polygon = -7;
  std::string garbage;
  while (garbage.size() < identity.size()) garbage += "garbage!";
  garbage.resize(identity.size());
  const std::string built = zip_fixture::Build({{"_S2D_Body.raw", identity}});
  const std::string path = pack + "/_S2D_Body.raw";
  const struct {
    const char* name;
    std::string archive;
    std::string text;  // after "The lookup file <path> of the conversion "
  } cases[] = {
      {"checksum", zip_fixture::Build({{"_S2D_Body.raw", identity, 8, 0, true}}),
       "cannot be read: checksum of entry '_S2D_Body.raw' does not match."},
      {"cut short", built.substr(0, built.size() - 30),
       "cannot be read: the pack " + pack + " cannot be read: no end-of-central-directory record."},
      {"not a number", zip_fixture::Build({{"_S2D_Body.raw", std::string(identity.size(), '\xff')}}),
       "is damaged: the entry of texel (0, 0) holds a texture position that is not a number."},
      {"below -1", zip_fixture::Build({{"_S2D_Body.raw", Bytes(belowMinusOne)}}),
       "is damaged: the entry of texel (2, 1) holds a polygon number below -1."},
      {"another figure's", zip_fixture::Build({{"_S2D_Body.raw", garbage}}),
       "does not fit the source figure: its entries name source polygons up to 1651663207, and the source figure "
       "has 2; the conversion pack may be damaged, or made for another figure."},
  };
  configuration_.folder = pack + "/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(pack, c.archive);
    MapGroupInfo* group = Group("Body", 4, 4);
    engine_.errorCode = 0;
    const size_t before = script_.Boxes().size();
    errno = EEXIST;  // left over from elsewhere: no part of the explanation
    engine_.LoadLookupForTransfer(group);
    EXPECT_EQ(engine_.GetError(), 7);
    EXPECT_EQ(group->lookup, nullptr);
    ASSERT_EQ(script_.Boxes().size(), before + 1);
    EXPECT_EQ(script_.Boxes().back().text, "The lookup file " + path + " of the conversion " + c.text + "\n\nError 7");
    EXPECT_EQ(TempFileCount(), 0u);
  }
  // The same table whole and sound is taken.
  WriteFile(pack, built);
  MapGroupInfo* group = Group("Body", 4, 4);
  engine_.errorCode = 0;
  engine_.LoadLookupForTransfer(group);
  EXPECT_EQ(engine_.GetError(), 0);
  EXPECT_NE(group->lookup, nullptr);
}

TEST_F(LookupTest, FilterPassesFollowTheStrength) {
  struct Case {
    float strength;
    bool client, simple;
    int passes;
  } cases[] = {{0.04f, true, false, 0}, {0.25f, true, false, 3}, {1.0f, true, false, 10}, {1.5f, true, false, 10},
               {-1.0f, true, false, 0}, {NAN, true, false, 0},   {1.0f, true, true, 0},   {1.0f, false, false, 0}};
  for (const Case& c : cases) {
    engine_.enhancedFilterStrength = c.strength;
    engine_.clientMode = c.client;
    engine_.simpleFileNames = c.simple;
    EXPECT_EQ(engine_.FilterPassCount(), c.passes) << c.strength << " " << c.client << c.simple;
  }
}

TEST_F(LookupTest, FilterAveragesItsWindowUnlessAnEntryLiesFar) {
  const int w = 5, h = 4;
  std::vector<QTV_LookupEntry> in(w * h);
  for (int i = 0; i < w * h; ++i) in[i] = {0.1f * (i % w) / w, 0.1f * (i / w) / h, 0};
  in[2 * w + 4] = {0.9f, 0.9f, 0};  // far from its neighbours
  in[0] = {0.0f, 0.0f, -1};
  std::vector<QTV_LookupEntry> out(w * h);
  QTV_FilterLookupRows(in.data(), out.data(), w, h, 0, h);
  EXPECT_EQ(out[0].polygon, -1);
  EXPECT_FLOAT_EQ(out[2 * w + 4].u, 0.9f);  // keeps its own
  EXPECT_FLOAT_EQ(out[w + 3].u, in[w + 3].u);  // its window holds the far entry
  // Texel (1, 1): the 3 x 3 mean, the empty corner's UV included.
  float su = 0, sv = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) su += in[y * w + x].u, sv += in[y * w + x].v;
  EXPECT_FLOAT_EQ(out[w + 1].u, su * (1.0f / 9));
  EXPECT_FLOAT_EQ(out[w + 1].v, sv * (1.0f / 9));
  // Texel (0, 3): the clipped 2 x 2 window.
  su = in[2 * w].u + in[2 * w + 1].u + in[3 * w].u + in[3 * w + 1].u;
  EXPECT_FLOAT_EQ(out[3 * w].u, su * 0.25f);
}

TEST_F(LookupTest, BleedingReachesThirtyTwoTexels) {
  const int n = 100;
  std::vector<QTV_LookupEntry> table(n * n);
  table[50 * n + 50] = {0.5f, 0.25f, 7};
  std::vector<QTV_LookupEntry> source = table;
  QTV_BleedLookupRows(source.data(), table.data(), n, n, 0, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool inside = std::abs(x - 50) <= 32 && std::abs(y - 50) <= 32;
      const QTV_LookupEntry& e = table[y * n + x];
      ASSERT_EQ(e.polygon, inside ? 7 : -1) << x << "," << y;
      if (inside) {
        ASSERT_EQ(e.u, 0.5f);
      }
    }
  EXPECT_EQ(table[83 * n + 50].polygon, -1);
}

TEST_F(LookupTest, BleedingTiesPreferAboveThenLeft) {
  const int n = 9;
  std::vector<QTV_LookupEntry> table(n * n);
  table[2 * n + 4] = {0.1f, 0, 1};  // above (4, 4) by 2
  table[6 * n + 4] = {0.2f, 0, 2};  // below by 2
  table[4 * n + 2] = {0.3f, 0, 3};  // left by 2, on the middle row
  table[4 * n + 6] = {0.4f, 0, 4};  // right by 2
  std::vector<QTV_LookupEntry> source = table;
  QTV_BleedLookupRows(source.data(), table.data(), n, n, 0, n);
  EXPECT_EQ(table[4 * n + 4].polygon, 1);  // above wins
  EXPECT_EQ(table[4 * n + 3].polygon, 3);  // nearer left
  // (4, 5): (4, 6) below at 1 and nothing nearer.
  EXPECT_EQ(table[5 * n + 4].polygon, 2);
  // (3, 3)... equal distances to above (4, 2) (d=2) and left (2, 4) (d=2): above first.
  EXPECT_EQ(table[3 * n + 3].polygon, 1);
  // (5, 5): below (4, 6) and right (6, 4) both at 2: the right one lies on an earlier row.
  EXPECT_EQ(table[5 * n + 5].polygon, 4);
}

// The engine's file bleed matches a plain window scan, and a second run fills further.
TEST_F(LookupTest, BleedingAFileTwiceFillsFurther) {
  WriteConfigFile("DestMapGroups.txt", "group Body 80 70\n");
  engine_.clientMode = true;
  std::vector<QTV_LookupEntry> table(80 * 70);
  table[10 * 80 + 10] = {0.5f, 0.5f, 3};
  table[60 * 80 + 70] = {0.25f, 0.5f, 4};
  WriteConfigFile("_S2D_Body.raw", Bytes(table));
  script_.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes});
  engine_.BleedLookupFiles();
  std::vector<QTV_LookupEntry> once = Table(ReadFile(configuration_.folder + "_S2D_Body.raw"));
  ASSERT_EQ(once.size(), table.size());
  // Plain scan of the whole window, row by row, first of the nearest wins.
  for (int r = 0; r < 70; ++r)
    for (int c = 0; c < 80; ++c) {
      if (table[r * 80 + c].polygon != -1) continue;
      int best = -1;
      float bestD = 1e30f;
      for (int y = std::max(r - 32, 0); y <= std::min(r + 32, 69); ++y)
        for (int x = std::max(c - 32, 0); x <= std::min(c + 32, 79); ++x) {
          if (table[y * 80 + x].polygon < 0) continue;
          float d = static_cast<float>((r - y) * (r - y) + (c - x) * (c - x));
          if (d > 0.99f && d < bestD) bestD = d, best = y * 80 + x;
        }
      ASSERT_EQ(once[r * 80 + c].polygon, best < 0 ? -1 : table[best].polygon) << c << "," << r;
    }
  EXPECT_EQ(once[50 * 80 + 10].polygon, -1);
  engine_.BleedLookupFiles();
  std::vector<QTV_LookupEntry> twice = Table(ReadFile(configuration_.folder + "_S2D_Body.raw"));
  EXPECT_EQ(twice[50 * 80 + 10].polygon, 3);
}

TEST_F(LookupTest, BleedingReportsMissingAndShortFiles) {
  WriteConfigFile("DestMapGroups.txt", "group Body 4 4\ngroup Head 2 2\n");
  WriteConfigFile("_S2D_Head.raw", "short");
  script_.QueueBoxAnswers({QTV_Box::Yes});
  engine_.BleedLookupFiles();
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Cannot find the file " + configuration_.folder + "_S2D_Body.raw",
                                                  "Error reading the data from the file " + configuration_.folder +
                                                      "_S2D_Head.raw"}));
  EXPECT_EQ(ReadFile(configuration_.folder + "_S2D_Head.raw"), "short");
  Warnings().clear();
  engine_.BleedLookupFiles();  // "No": nothing
  EXPECT_TRUE(Warnings().empty());
}

// A lookup file that cannot be written whole (here a file-size limit stops
// the write part-way, as a full disk would) stays as it was: the saving of a
// built table keeps the table and says so, the bleed warns.
TEST_F(LookupTest, AWriteThatFailsLeavesTheLookupFileAsItWas) {
  WriteConfigFile("DestMapGroups.txt", "group Body 40 40\n");
  engine_.clientMode = true;
  std::vector<QTV_LookupEntry> before(40 * 40);
  before[5 * 40 + 5] = {0.5f, 0.5f, 3};
  const std::string path = configuration_.folder + "_S2D_Body.raw";
  WriteConfigFile("_S2D_Body.raw", Bytes(before));
  MapGroupInfo* group = Group("Body", 40, 40);
  ASSERT_TRUE(group->AllocateLookup());
  group->lookup[7] = {0.25f, 0.75f, 9};
  const int saved = qtv_test::RunWithFileSizeLimit(4096, [&] {
    engine_.SaveLookup(group);
    return 0;
  });
  ASSERT_EQ(saved, 0) << "no file-size limit here";
  EXPECT_EQ(ReadFile(path), Bytes(before));
  ASSERT_NE(group->lookup, nullptr) << "the table is kept";
  EXPECT_EQ(group->lookup[7].polygon, 9);
  ASSERT_FALSE(script_.Boxes().empty());
  EXPECT_EQ(script_.Boxes().back().text, "Cannot write the file " + path);

  script_.QueueBoxAnswers({QTV_Box::Yes});
  qtv_test::RunWithFileSizeLimit(4096, [&] {
    engine_.BleedLookupFiles();
    return 0;
  });
  EXPECT_EQ(ReadFile(path), Bytes(before));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Error writing data from to file " + path});
  EXPECT_EQ(TempFileCount(), 0u);
  for (const auto& entry : std::filesystem::directory_iterator(configuration_.folder))
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
}

}  // namespace
