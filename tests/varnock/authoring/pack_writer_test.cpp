// The pack writer: the substitute geometry files, the members of the pack in
// their order, and a failed export that leaves the old pack as it was.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/QTV_VarnockPackWriter.h"
#include "files/QTV_Zip.h"
#include "files/QTV_ZipWriter.h"
#include "qtv_file_size_limit.h"
#include "varnock/engine/engine_fixture.h"

namespace {

// The list lives in a function-local static so that the message handler, which captures nothing,
// and the fixture's checks reach the same lines. It outlives each test, which is why SetUp empties
// it.
std::vector<std::string>& Messages() {
  static std::vector<std::string> lines;
  return lines;
}

// Splits at line feeds and drops them. A final line feed adds no empty line: "a\nb\n" gives two
// lines, and an empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a kind ("v ", "vt ", "usemtl ", "f ") in order.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  // The prefixes carry their trailing space, which keeps "v " from matching the "vt " lines.
  std::vector<std::string> out;
  for (const std::string& line : Lines(text))
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

// Works in a VarnockData folder below the base fixture's root: the loose files of the
// configuration lie in MyConversion/, and the pack is written next to that folder.
class PackWriterTest : public varnock_fixture::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    data_ = root_ + "VarnockData/";
    // The closing slash is needed, since the tests append file names straight to the folder.
    configuration_.folder = data_ + "MyConversion/";
    std::filesystem::create_directories(configuration_.folder);
    // A completion message left by an earlier test would make Completed() true before anything was
    // exported.
    Messages().clear();
    QTV_OS::SetMessageHandler([](const QTV_String& text) { Messages().push_back(text.GetData()); });
  }
  void TearDown() override {
    // The handler is process-wide, so it is taken out here; otherwise it would go on collecting
    // messages after this test.
    QTV_OS::SetMessageHandler(nullptr);
    EngineTest::TearDown();
  }

  // A source of one quad whose corners pair vertices and texture vertices
  // (0,0), (1,4), (2,5), (3,1), and a destination with the materials A and B.
  QTV_Mesh* QuadSource() {
    // Six texture vertices serve four corners. Entries 2 and 3 are used by no corner, so a writer
    // that dropped unused ones would show in the count of "vt " lines.
    MeshData data;
    data.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0}, {0.5f, 1}};
    data.polygons = {{0, 1, 2, 3}};
    data.polygonUVs = {{0, 4, 5, 1}};
    return MeshFromData("source", data, {"Skin"});
  }
  QTV_Mesh* TwoMaterialDest() { return MeshWithMaterials("dest", {"A", "B"}); }

  // The loose files of a configuration with the groups Body (lookup file and
  // blur map) and Head (only the compressed lookup).
  void WriteConfiguration() {
    WriteConfigFile("settings.ini", "description My conversion\nsourceObj source*.obj\ndestObj dest*.obj\n");
    WriteConfigFile("DestMapGroups.txt", "group Body 2 2\nmat A\ngroup Head 1 1\nmat B\n");
    WriteConfigFile("SourceBleedIndices.txt", "Skin 1\n");
    WriteConfigFile("DestBleedIndices.txt", "A 1\nB 1\n");
    // One lookup entry per pixel of the group: Body is 2 x 2 and gets four, Head is 1 x 1 and gets
    // one.
    WriteConfigFile("_S2D_Body.raw", std::string(4 * sizeof(QTV_LookupEntry), '\x01'));
    WriteConfigFile("Body_BlurMap.png", "not really a picture");
    const std::string head(sizeof(QTV_LookupEntry), '\x02');
    // compressBound gives the largest size the packed data can take. compress then sets size to
    // the length really used, and the resize below cuts off the unused rest.
    uLongf size = compressBound(head.size());
    std::string packed(size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(head.data()),
                       head.size()),
              Z_OK);
    packed.resize(size);
    // Only this packed form is written for Head, so the export has to inflate it into
    // _S2D_Head.raw before it can add that member.
    WriteConfigFile("S2D_Head", packed);
  }

  // The pack takes the name of the configuration folder but lies outside it, so deleting the
  // folder leaves the pack in place.
  std::string PackPath() const { return data_ + "MyConversion.VKPack"; }
  bool Completed() const {
    for (const std::string& m : Messages())
      if (m == "Package export complete") return true;
    return false;
  }
  // Looks through the folder that receives the pack, without going down into the configuration
  // folder.
  bool PartialLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(data_))
      if (entry.path().filename().string().find(".partial") != std::string::npos) return true;
    return false;
  }

  std::string data_;
};

// Each material gets a triangle with three vertices and three texture vertices of its own. Indices
// count from 1 and run on through the file, so the second material uses 4 to 6.
TEST_F(PackWriterTest, MaterialFileHoldsOneTrianglePerMaterial) {
  struct Case {
    std::vector<std::string> materials;
    std::vector<std::string> faceAndMaterialLines;
  } cases[] = {
      {{"A", "B"}, {"usemtl A", "f 1/1, 2/2, 3/3", "usemtl B", "f 4/4, 5/5, 6/6"}},
      {{"Skin"}, {"usemtl Skin", "f 1/1, 2/2, 3/3"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    const std::string path = configuration_.folder + "a01.dat";
    ASSERT_TRUE(QTV_WriteDummyMaterialObj(MeshWithMaterials("dest", c.materials), path.c_str()));
    const std::string text = ReadFile(path);
    const size_t m = c.materials.size();
    EXPECT_EQ(LinesStartingWith(text, "v ").size(), 3 * m);
    EXPECT_EQ(LinesStartingWith(text, "vt ").size(), 3 * m);
    // Whatever is neither a vertex nor a texture vertex is kept, so an unexpected extra line also
    // fails the comparison.
    std::vector<std::string> rest;
    for (const std::string& line : Lines(text))
      if (line.rfind("v ", 0) != 0 && line.rfind("vt ", 0) != 0) rest.push_back(line);
    EXPECT_EQ(rest, c.faceAndMaterialLines);
    if (m == 0) {
      EXPECT_TRUE(text.empty()) << "no materials give an empty file";
    }
  }
}

TEST_F(PackWriterTest, SourceFileKeepsTopologyAndMaterialsWithRandomCoordinates) {
  QTV_Mesh* quad = QuadSource();
  const std::string path = configuration_.folder + "source.obj";
  ASSERT_TRUE(QTV_WriteDummySourceObj(quad, path.c_str()));
  std::string text = ReadFile(path);
  // Both indices of a corner go up by one: the pair (1,4) is written as 2/5 and (3,1) as 4/2.
  EXPECT_EQ(LinesStartingWith(text, "f "), std::vector<std::string>{"f 1/1, 2/5, 3/6, 4/2"});
  EXPECT_EQ(LinesStartingWith(text, "usemtl "), std::vector<std::string>{"usemtl Skin"});
  const std::vector<std::string> vertices = LinesStartingWith(text, "v ");
  ASSERT_EQ(vertices.size(), 4u);
  ASSERT_EQ(LinesStartingWith(text, "vt ").size(), 6u);
  // Every coordinate is a random 0.0000 .. 0.9999 with six decimals, no real position.
  for (const std::string& line : vertices) {
    double x = -1, y = -1, z = -1;
    char tail[32] = {};
    // The trailing %31s would raise the result to 4 if any text followed the third number, so
    // exactly 3 means the line holds nothing more.
    ASSERT_EQ(std::sscanf(line.c_str(), "v %lf %lf %lf%31s", &x, &y, &z, tail), 3) << line;
    for (double value : {x, y, z}) {
      EXPECT_GE(value, 0.0);
      EXPECT_LE(value, 0.9999);
    }
    // Values below 1 with six decimals always take eight characters, so every vertex line must be
    // 28 characters long. This catches a different number of decimals, which sscanf would accept.
    EXPECT_EQ(line.size(), std::string("v 0.123400 0.123400 0.123400").size()) << line;
  }

  // Polygons alternating between two materials: a material line before each change only.
  MeshData strip;
  strip.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  strip.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  strip.polygons = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}};
  strip.polygonUVs = strip.polygons;
  QTV_Mesh* mixed = MeshFromData("mixed", strip, {"A", "B"}, {0, 0, 1, 0});
  ASSERT_TRUE(QTV_WriteDummySourceObj(mixed, path.c_str()));
  text = ReadFile(path);
  std::vector<std::string> order;
  for (const std::string& line : Lines(text))
    if (line.rfind("usemtl ", 0) == 0 || line.rfind("f ", 0) == 0) order.push_back(line);
  // The polygons keep their order instead of being grouped by material, so A is named again when
  // the fourth polygon returns to it.
  EXPECT_EQ(order, (std::vector<std::string>{"usemtl A", "f 1/1, 2/2, 3/3", "f 1/1, 3/3, 4/4", "usemtl B",
                                              "f 1/1, 2/2, 4/4", "usemtl A", "f 2/2, 3/3, 4/4"}));
}

// A substitute geometry file that cannot be written whole (a file-size limit
// stops the write part-way, as a full disk would) leaves the file of an
// earlier pack as it was, and says so.
TEST_F(PackWriterTest, AGeometryFileThatCannotBeWrittenWholeStaysAsItWas) {
  const struct {
    const char* name;
    bool (*write)(QTV_Mesh*, const char*);
  } writers[] = {{"source.obj", &QTV_WriteDummySourceObj}, {"a01.dat", &QTV_WriteDummyMaterialObj}};
  // Enough materials and corners that either file outgrows the limit.
  std::vector<std::string> materials;
  // The "usemtl" lines alone take at least 17 bytes each with their line feed, so 200 of them make
  // 3400 bytes, well over the limit of 2048.
  for (int i = 0; i < 200; ++i) materials.push_back("Material" + std::to_string(i));
  QTV_Mesh* mesh = MeshWithMaterials("big", materials);
  MeshData strip;
  for (int i = 0; i < 400; ++i) {
    strip.positions.push_back({static_cast<float>(i), 0, 0});
    strip.uvs.push_back({i / 400.0f, 0});
  }
  // 400 vertices give 398 overlapping triangles. They all lie on one line, which does not matter
  // here: only the length of the file counts.
  for (int i = 0; i + 2 < 400; ++i) strip.polygons.push_back({i, i + 1, i + 2});
  strip.polygonUVs = strip.polygons;
  QTV_Mesh* source = MeshFromData("strip", strip, {"Skin"});
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    const std::string path = configuration_.folder + w.name;
    WriteFile(path, "the earlier pack's file");
    // Starts as true so that the check below fails if the writer never ran.
    bool written = true;
    ASSERT_EQ(qtv_test::RunWithFileSizeLimit(2048, [&] {
                // Each writer gets the mesh that makes its own file long: the strip for the source
                // file, the 200 materials for the material file.
                written = w.write(std::string(w.name) == "source.obj" ? source : mesh, path.c_str());
                return 0;
              }),
              0);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(path), "the earlier pack's file");
    // A temporary file with ".new-" in its name must not stay behind after the failed write.
    for (const auto& entry : std::filesystem::directory_iterator(configuration_.folder))
      EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
  }
}

TEST_F(PackWriterTest, PackHoldsTheMembersInOrderAndLoadsBack) {
  WriteConfiguration();
  ASSERT_TRUE(QTV_WriteVarnockPack(&configuration_, QuadSource(), TwoMaterialDest()));
  EXPECT_TRUE(Completed());
  // The streamed text is evaluated only when the check fails, so Boxes()[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(script_.Boxes().empty()) << script_.Boxes()[0].text;
  EXPECT_FALSE(PartialLeft());
  EXPECT_TRUE(std::filesystem::exists(configuration_.folder + "_S2D_Head.raw")) << "the inflated lookup stays";

  QTV_ZipReader reader;
  ASSERT_TRUE(reader.Open(PackPath().c_str())) << reader.Error();
  std::vector<std::string> names;
  for (const auto& entry : reader.Entries()) names.push_back(entry.name);
  // The configuration's text files come first, then the two geometry files, then the maps group by
  // group. Names carry no folder, and the packed S2D_Head is not a member itself.
  EXPECT_EQ(names, (std::vector<std::string>{"DestMapGroups.txt", "settings.ini", "SourceBleedIndices.txt",
                                              "DestBleedIndices.txt", "a01.dat", "source.obj", "_S2D_Body.raw",
                                              "Body_BlurMap.png", "_S2D_Head.raw"}));
  std::string head;
  // Entry 8 is the last of the nine, the inflated Head lookup. Its bytes may arrive in several
  // pieces, so they are appended.
  ASSERT_TRUE(reader.ReadEntry(8, [&](const unsigned char* d, size_t n) {
    head.append(reinterpret_cast<const char*>(d), n);
    return true;
  }));
  EXPECT_EQ(head, std::string(sizeof(QTV_LookupEntry), '\x02'));
  reader.Close();

  // The client side finds the pack and its configuration.
  std::filesystem::remove_all(configuration_.folder);
  // With the loose folder deleted, the description can only come from the settings.ini inside the
  // pack.
  VarnockConversionJob job;
  QTV_LoadVarnockConfigurationsFrom(job, false, data_.c_str());
  ASSERT_NE(job.currentConfiguration, nullptr);
  EXPECT_EQ(job.currentConfiguration->description, "My conversion");

  // A second opinion from another zip implementation, left out where python3 cannot be run.
  // testzip returns None when every member's checksum is right.
  if (system("python3 -c 'import zipfile' >/dev/null 2>&1") == 0) {
    const std::string command = "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                "sys.exit(0 if z.testzip() is None and all(\"/\" not in n for n in z.namelist()) "
                                "else 1)' '" + PackPath() + "'";
    const int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  }
}

TEST_F(PackWriterTest, AMissingLookupKeepsTheOldPackAndLeavesNoPartialFile) {
  WriteConfiguration();
  // Body has no packed lookup to fall back on, so the export cannot obtain this member.
  std::filesystem::remove(configuration_.folder + "_S2D_Body.raw");
  WriteFile(PackPath(), "the old pack");
  // The old pack raises the question about replacing it. The answer is Yes, so the failure comes
  // from the missing file and not from a refusal.
  script_.QueueBoxAnswers({QTV_Box::Yes});
  EXPECT_FALSE(QTV_WriteVarnockPack(&configuration_, QuadSource(), TwoMaterialDest()));
  ASSERT_EQ(script_.Boxes().size(), 1u);
  EXPECT_EQ(script_.Boxes()[0].text, "Replace the existing file?\n\n" + PackPath());
  const std::string warning =
      "Cannot add the file " + configuration_.folder + "_S2D_Body.raw to the package ( file missing? )";
  EXPECT_NE(std::find(varnock_fixture::Warnings().begin(), varnock_fixture::Warnings().end(), warning),
            varnock_fixture::Warnings().end());
  EXPECT_FALSE(Completed());
  // Agreeing to the replacement does not cost the old pack: it has to survive until a new one is
  // complete.
  EXPECT_EQ(ReadFile(PackPath()), "the old pack");
  EXPECT_FALSE(PartialLeft());
}

// A refusal makes the export return false, just as a failure does, and leaves neither a completion
// message nor a partial file.
TEST_F(PackWriterTest, DecliningTheReplacementWritesNoPack) {
  WriteConfiguration();
  WriteFile(PackPath(), "the old pack");
  script_.QueueBoxAnswers({QTV_Box::No});
  EXPECT_FALSE(QTV_WriteVarnockPack(&configuration_, QuadSource(), TwoMaterialDest()));
  EXPECT_EQ(ReadFile(PackPath()), "the old pack");
  EXPECT_FALSE(Completed());
  EXPECT_FALSE(PartialLeft());
  // The substitute geometry is written before the question.
  EXPECT_TRUE(std::filesystem::exists(configuration_.folder + "a01.dat"));
}

}  // namespace
