// Figurio content on the input/output manager: figure names, Runtime paths
// learned, the geometry file a character file names, material blocks and
// shader trees read into channels and written, and the character-file scanner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "base/QTV_String.h"
#include "base/String_Functions.h"
#include "content/QTV_CR2TreeFile.h"
#include "content/QTV_CR2TreeNode.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SearchPaths.h"
#include "files/QTV_LineReader.h"
#include "figurio/QTV_CR2FileScanner.h"
#include "figurio/QTV_FigurioMaterials.h"
#include "io/manager/io_manager_scene.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "objects/QTV_Object.h"
#include "qtv_test_deflate.h"
#include "qtv_test_text_file.h"

namespace fs = std::filesystem;

namespace {

// Adds a temporary folder to the manager scene. The folder is made after the base is set up and
// removed before the base is torn down, so the manager is there for as long as the files are.
class FigurioScene : public IOManagerScene {
 protected:
  FigurioScene() : IOManagerScene("figurio") {}
  void SetUp() override {
    IOManagerScene::SetUp();
    // mkdtemp writes the final name over the six X characters, so the pattern must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/qtv_figurioXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    IOManagerScene::TearDown();
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, so it is closed and its bytes are on file by the end of this
    // statement, before the path is handed to a reader.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Gzip(const std::string& text) { return QTV_TestDeflate(text, 31); }
  // A quad object (side s) in the scene with one material, or two named ones.
  QTV_Object* AddQuad(float side, const char* secondMaterial = nullptr) {
    auto* object = new QTV_Object();
    object->SetName("quad");
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    MeshData data = UnitQuad();
    // The corners are scaled and flattened to z = 0, so the bounding diagonal is side times the
    // square root of 2. The displacement test relies on this.
    for (auto& p : data.positions) p = {p[0] * side, p[1] * side, 0.0f};
    BuildMesh(mesh, data);
    // Without a second name the quad keeps its single material as BuildMesh left it. With one, the
    // first material is named "skin" and blocks can be told apart by name.
    if (secondMaterial) {
      mesh->GetMaterialAt(0)->SetName("skin");
      auto* other = new QTV_Material();
      other->SetName(secondMaterial);
      mesh->AppendMaterial(other);
    }
    objects_->GetObjectTree()->AddMember(object);
    return object;
  }
  // The material blocks of the file applied without the map binding that
  // follows a whole-file load (which uses the import map names up).
  void ApplyBlocks(const std::string& file, QTV_Object* object) {
    std::unique_ptr<QTV_CR2TreeNode> root(ImportCR2Tree(file.c_str(), false));
    // A fatal check in a helper leaves the helper alone. The calling test goes on and fails at its
    // own checks.
    ASSERT_TRUE(root);
    for (const QTV_CR2TreeNode* node = root->FirstChild(); node; node = node->NextSibling())
      io_->LoadFigurioMaterials(node, file.c_str(), object);
  }
  static QTV_MaterialChannel* Channel(QTV_Object* object, int material, const char* name) {
    return object->GetMesh()->GetMaterialAt(material)->FindChannelByName(name);
  }

  std::string dir_;
};

// The part before the colon decides and case is ignored, so "HIP:3" equals "hip:1". A name that
// starts with a colon has an empty part and equals the empty name.
TEST_F(FigurioScene, FigureNamesMatchUpToTheirColon) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  };
  // The two names differ in case throughout and in the number after the colon, so a comparison cut
  // off early or one that includes the number would show.
  const std::string longA = std::string(400, 'x') + ":1";
  const std::string longB = std::string(400, 'X') + ":2";
  const Case cases[] = {{"hip", "hip:1", true},   {"HIP:3", "hip:1", true}, {"hip2:1", "hip:1", false},
                        {":7", "", true},          {"hip", "hips", false},   {longA.c_str(), longB.c_str(), true}};
  for (const Case& c : cases) EXPECT_EQ(QTV_IOManager::CR2NamesMatch(c.a, c.b), c.match) << c.a << " " << c.b;
}

// For a path that contains "/Runtime/" the result starts at that folder, and the folder itself
// joins the engine's search paths. With "runtime" the path comes back whole and nothing is
// learned.
TEST_F(FigurioScene, RuntimePathIsLearnedOnlyWithItsExactCase) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  ASSERT_NE(engine, nullptr);
  QTV_String out;
  io_->GetRuntimeRelativePath(out, QTV_String((dir_ + "/Content/Runtime/Textures/skin.jpg").c_str()));
  EXPECT_STREQ(out.c_str(), "/Runtime/Textures/skin.jpg");
  EXPECT_TRUE(engine->loadedFolderSearchPaths->Contains((dir_ + "/Content/Runtime/").c_str()));
  io_->GetRuntimeRelativePath(out, QTV_String((dir_ + "/Other/runtime/skin.jpg").c_str()));
  EXPECT_EQ(std::string(out.c_str()), dir_ + "/Other/runtime/skin.jpg");
  EXPECT_FALSE(engine->loadedFolderSearchPaths->Contains((dir_ + "/Other/runtime/").c_str()));
}

TEST_F(FigurioScene, ReferencedGeometryPrefersTheCopyBesideTheCharacterFile) {
  const std::string character = Put("lib/Runtime/Libraries/Character/Fig/fig.cr2", "{\n}\n");
  const std::string a = dir_ + "/lib/Runtime/Libraries/Character/Fig/body.obj";
  const std::string b = dir_ + "/lib/Runtime/Libraries/Character/Fig/body.obz";
  const std::string c = dir_ + "/lib/Runtime/Geometries/Fig/body.obz";
  const std::string named = dir_ + "/lib/Runtime/Geometries/Fig/body.obj";
  struct Case {
    std::vector<std::string> present;
    std::string expected;
  };
  // Each case drops the file that won the one before, which gives the full order: the OBJ beside
  // the character file, the OBZ beside it, the OBZ in the referenced folder, and last the
  // referenced OBJ itself.
  const Case cases[] = {{{a, b, c, named}, a}, {{b, c, named}, b}, {{c, named}, c}, {{named}, named}};
  for (const Case& k : cases) {
    // Files left by the previous case would still win, so the four places are cleared before the
    // present ones are written.
    for (const std::string& p : {a, b, c, named}) fs::remove(p);
    // Put prepends the test's folder itself, so that folder and the slash after it are cut off
    // here.
    for (const std::string& p : k.present) Put(p.substr(dir_.size() + 1), "v 0 0 0\n");
    // The path is both input and output: the reference goes in and the found file comes out. It
    // therefore has to be built again for each case.
    QTV_String path(":Runtime:Geometries:Fig:body.obj");
    ASSERT_TRUE(io_->FindReferencedFile(path, QTV_String(character.c_str())));
    EXPECT_EQ(std::string(path.c_str()), k.expected);
  }
}

TEST_F(FigurioScene, MaterialBlocksSetTheChannels) {
  const std::string file = Put(
      "lib/Runtime/Libraries/Materials/m.mc6",
      "{\nversion\n{\nnumber 9\n}\nmtlCollection\nfigure\n{\n"
      "material Other\n{\nKdColor 1 0 0 1\ntextureMap \":Runtime:Textures:skin.png\"\n"
      "bumpMap \":Runtime:Textures:bump.png\"\ntransparencyMap NO_MAP\ntMax 0.25\n}\n}\n}\n");
  Put("lib/Runtime/Textures/skin.png", "png");
  QTV_Object* object = AddQuad(1.0f);
  // The strength is noted first, because a bumpMap line without a bumpStrength line must leave the
  // channel exactly as it was.
  const float before = Channel(object, 0, "Bump")->Strength;
  // The block is called "Other", a name the quad was not given. An object with one material takes
  // it all the same.
  ASSERT_TRUE(io_->LoadFigurioMaterialCollection(file.c_str(), object));
  QTV_MaterialChannel* color = Channel(object, 0, "Color");
  EXPECT_FLOAT_EQ(color->color[0], 1.0f);
  EXPECT_FLOAT_EQ(color->color[1], 0.0f);
  // The load above has already used up the import map names, so the blocks are applied a second
  // time to make the names readable.
  ApplyBlocks(file, object);
  EXPECT_EQ(color->GetImportMapFileName(), dir_ + "/lib/Runtime/Textures/skin.png");
  EXPECT_EQ(Channel(object, 0, "Bump")->GetImportMapFileName(), "");  // bumpMap without bumpStrength
  EXPECT_FLOAT_EQ(Channel(object, 0, "Bump")->Strength, before);
  // The tMax value becomes the channel's strength, while NO_MAP on the line before it leaves the
  // map name empty.
  EXPECT_FLOAT_EQ(Channel(object, 0, "Transparency")->Strength, 0.25f);
  EXPECT_EQ(Channel(object, 0, "Transparency")->GetImportMapFileName(), "");

  // KdColor with three numbers changes nothing; two materials take only blocks of their names.
  const std::string two = Put("two.mc6",
                              "{\nfigure\n{\nmaterial SKIN\n{\nKdColor 0 0 1 1\n}\nmaterial cloth\n{\n"
                              "KdColor 0 1 0\n}\n}\n}\n");
  QTV_Object* pair = AddQuad(1.0f, "cloth");
  ASSERT_TRUE(io_->LoadFigurioMaterialCollection(two.c_str(), pair));
  // The block is named SKIN and the material "skin", so block names are matched without regard to
  // case.
  EXPECT_FLOAT_EQ(Channel(pair, 0, "Color")->color[2], 1.0f);
  EXPECT_FLOAT_EQ(Channel(pair, 0, "Color")->color[0], 0.0f);
  EXPECT_FLOAT_EQ(Channel(pair, 1, "Color")->color[0], 1.0f);  // unchanged white

  // A file that holds no material block is answered false, even though it was read without
  // trouble.
  EXPECT_FALSE(io_->LoadFigurioMaterialCollection(Put("none.mc6", "{\n}\n").c_str(), pair));
}

TEST_F(FigurioScene, ShaderTreeInputsOverrideKeyLinesAndDisplacementFollowsTheDiagonal) {
  const std::string text =
      "{\nfigure\n{\nmaterial m\n{\nKdColor 1 0 0 1\nshaderTree\n{\nnode \"figurio\" \"FigurioSurface\"\n{\n"
      "nodeInput \"Diffuse_Color\"\n{\nname \"Diffuse_Color\"\nvalue 0 1 0\nnode \"QTV_Color_Image_Map\"\n}\n"
      "nodeInput \"Displacement\"\n{\nvalue 103.2 0 1\nnode NO_NODE\n}\n"
      "nodeInput \"Highlight_Color\"\n{\nvalue 0.5 0.5\nnode \"missing\"\n}\n}\n"
      "node \"image_map\" \"QTV_Color_Image_Map\"\n{\nnodeInput \"Image_Source\"\n{\n"
      "file \":Runtime:Textures:skin.png\"\n}\n}\n}\n}\n}\n}\n";
  const std::string file = Put("lib/Runtime/m.mc6", text);
  Put("lib/Runtime/Textures/skin.png", "png");
  // A side of the square root of 2 gives a diagonal of 2, which keeps the expected displacement a
  // round number.
  QTV_Object* object = AddQuad(std::sqrt(2.0f));  // diagonal 2
  ASSERT_TRUE(io_->LoadFigurioMaterialCollection(file.c_str(), object));
  QTV_MaterialChannel* color = Channel(object, 0, "Color");
  // KdColor says red and comes first, but the surface input Diffuse_Color says 0 1 0, and that is
  // the value that stays.
  EXPECT_FLOAT_EQ(color->color[0], 0.0f);
  EXPECT_FLOAT_EQ(color->color[1], 1.0f);
  ApplyBlocks(file, object);
  // The map is found in two steps: the input names the node "QTV_Color_Image_Map", and the file
  // stands in that node's Image_Source input.
  EXPECT_EQ(color->GetImportMapFileName(), dir_ + "/lib/Runtime/Textures/skin.png");
  // The value is divided by 103.2 and then by the diagonal: 103.2 / 103.2 / 2 = 0.5.
  EXPECT_NEAR(Channel(object, 0, "Displacement")->Strength, 0.5f, 1e-5f);
  // This input names a node that the tree does not contain, so there is no file to follow and the
  // channel stays without a map.
  EXPECT_EQ(Channel(object, 0, "Specular")->GetImportMapFileName(), "");

  // A mesh without vertices: diagonal 0, the strength only divided by 103.2.
  std::unique_ptr<QTV_CR2TreeNode> root(ImportCR2Tree(file.c_str(), false));
  ASSERT_TRUE(root);
  const QTV_CR2TreeNode* shaderTree = QTV_CR2TreeNode::FindInSubtree(root->FirstChild(), "shaderTree", nullptr, 0);
  // FindChild returns the first match, and the surface node stands before the image map node in
  // the text.
  const QTV_CR2TreeNode* surface = QTV_CR2TreeNode::FindChild(shaderTree, "node", nullptr, 0);
  QTV_Mesh empty;
  QTV_MaterialChannel displacement("Displacement");
  // The input name is passed with its quotes, because the tree keeps names as they are written in
  // the file.
  QTV_IOManager::ReadSurfaceInput(&empty, shaderTree, surface, "\"Displacement\"", &displacement, "", false);
  EXPECT_NEAR(displacement.Strength, 1.0f, 1e-6f);
}

TEST_F(FigurioScene, ShaderNodeInputIsWrittenExactly) {
  QTV_TestTextFile file;
  // An empty map name turns the node line into NO_NODE even though a node name is given. With a
  // map name the node is quoted, but the file line stays NO_MAP, since the file is written by the
  // image map node.
  WriteShaderNodeInput(file.get(), "Bump", 0.5f, -10.0f, 10.0f, "QTV_Bump_Image_Map", "");
  WriteShaderNodeInput(file.get(), "Diffuse_Color", 1.0f, 0.0f, 0.25f, "QTV_Color_Image_Map", "skin.png");
  EXPECT_EQ(file.Text(),
            "\t\t\t\tnodeInput \"Bump\"\n\t\t\t\t{\n\t\t\t\t\tname \"Bump\"\n"
            "\t\t\t\t\tvalue 0.50000000 -10.00000000 10.00000000\n\t\t\t\t\tparmR NO_PARM\n"
            "\t\t\t\t\tparmG NO_PARM\n\t\t\t\t\tparmB NO_PARM\n\t\t\t\t\tnode NO_NODE\n\t\t\t\t\tfile NO_MAP\n"
            "\t\t\t\t}\n"
            "\t\t\t\tnodeInput \"Diffuse_Color\"\n\t\t\t\t{\n\t\t\t\t\tname \"Diffuse_Color\"\n"
            "\t\t\t\t\tvalue 1.00000000 0.00000000 0.25000000\n\t\t\t\t\tparmR NO_PARM\n"
            "\t\t\t\t\tparmG NO_PARM\n\t\t\t\t\tparmB NO_PARM\n\t\t\t\t\tnode \"QTV_Color_Image_Map\"\n"
            "\t\t\t\t\tfile NO_MAP\n\t\t\t\t}\n");
  // A channel without a bound map gives false and leaves the file untouched, so a caller does not
  // end up with a node that has no picture.
  QTV_MaterialChannel unbound("Color");
  QTV_TestTextFile empty;
  EXPECT_FALSE(io_->WriteShaderImageMapNode(empty.get(), "QTV_Color_Image_Map", &unbound));
  EXPECT_EQ(empty.Text(), "");
}

TEST_F(FigurioScene, ChannelIsWrittenIntoAMaterialBlock) {
  QTV_CR2TreeNode block("material", "skin", 0);
  // The value "x" marks a line as untouched, so the checks below can tell a line that was
  // rewritten from one that was left alone.
  for (const char* key : {"KdColor", "TextureColor", "textureMap", "bumpMap", "bumpStrength", "tMax"})
    block.AddChild(new QTV_CR2TreeNode(key, "x", 0));
  QTV_Material material;
  material.Color->color[0] = 0.5f;
  material.Bump->Strength = 0.125f;
  material.Transparency->Strength = 0.75f;
  EXPECT_TRUE(QTV_IOManager::WriteChannelToMaterialBlock(&material, "Color", "textureMap", &block));
  EXPECT_TRUE(QTV_IOManager::WriteChannelToMaterialBlock(&material, "Bump", "bumpMap", &block));
  // The block has no transparencyMap line, and the call still returns true: a line that is absent
  // is passed over and not added.
  EXPECT_TRUE(QTV_IOManager::WriteChannelToMaterialBlock(&material, "Transparency", "transparencyMap", &block));
  EXPECT_FALSE(QTV_IOManager::WriteChannelToMaterialBlock(&material, "Velvet", "textureMap", &block));
  // The result of FindChild is used without a test for null, so this may be called only for keys
  // that were put into the block above.
  auto value = [&](const char* key) { return std::string(QTV_CR2TreeNode::FindChild(&block, key, nullptr, 0)->GetValue()); };
  EXPECT_EQ(value("KdColor"), "0.5000 1.0000 1.0000 1.0");
  EXPECT_EQ(value("TextureColor"), "x");  // no bound map
  EXPECT_EQ(value("textureMap"), "NO_MAP");
  EXPECT_EQ(value("bumpStrength"), "0.12500000");
  // The strength of 0.75 is not written, because tMin and tMax go together and this block has just
  // one of them.
  EXPECT_EQ(value("tMax"), "x");  // no tMin line
  // A line named "0" follows textureMap only when a map is written there, and this material has
  // none bound.
  EXPECT_EQ(QTV_CR2TreeNode::FindChild(&block, "0", nullptr, 0), nullptr);
}

TEST_F(FigurioScene, ScannerTracksBlocksAndStopsOnAnUnmatchedBrace) {
  const std::string text =
      "{\nversion\n{\nnumber 4\n}\nactor hip:1\n{\nx 1\n}\nfigure\n{\nname GetStringRes(1024,1)\nroot hip\n}\n"
      "figureResFile \":Runtime:Geometries:Fig:body.obj\"\n}\n";
  const std::string packed = Put("fig.CRZ", Gzip(text));
  std::string copyFolder;
  {
    CR2FileScanner scanner(packed.c_str());
    ASSERT_TRUE(scanner.IsOpen());
    // The header scan runs ahead through the file and then returns to the start, so the loop below
    // still meets the actor that stands before the figure.
    scanner.ScanFigureHeader();
    EXPECT_STREQ(scanner.figureName.c_str(), "Body");
    EXPECT_STREQ(scanner.figureRoot.c_str(), "hip");
    EXPECT_STREQ(scanner.figureResFile.c_str(), ":Runtime:Geometries:Fig:body.obj");
    EXPECT_EQ(scanner.depth, 0);
    char line[1000];
    bool sawInside = false;
    // An empty line alone does not end the loop, as the file may contain some. Reading stops when
    // the line is empty and the file is at its end.
    for (scanner.ReadNextLine(line); *line || !scanner.AtEnd(); scanner.ReadNextLine(line)) {
      if (std::string(line) == "x 1") {
        sawInside = scanner.inActor && std::string(scanner.actorName.c_str()) == "hip:1";
      }
      // The actor's closing brace has been passed by this line, so the scanner must already have
      // left the actor.
      if (std::string(line) == "figure") { EXPECT_FALSE(scanner.inActor); }
    }
    EXPECT_TRUE(sawInside);
    // The scanner goes out of scope at the end of this block with an entry still in joinNodes, so
    // its destruction runs with that map filled.
    scanner.joinNodes["full"] = new TJoinFullBodyMorphsNode();
    scanner.joinNodes["full"]->morphs->push_back(new TJoinFullBodyMorphs_MorphNode(nullptr, 0.5f));
  }
  // The scanner's copy of the packed file is gone. Other test executables
  // share the temporary folder and may hold a copy of their own for a moment
  // (and their paging files, "<name>.<pid>.tmp"): a copy counts only while it
  // stays, looked at again for a few seconds.
  QTV_String temp;
  QTV_OS::GetTempFolder(temp);
  auto copiesLeft = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code a temporary folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(temp.c_str(), ec)) {
      if (entry.path().extension() != ".tmp") continue;
      // For "name.123.tmp" the stem is "name.123" and its extension ".123". The dot is part of
      // that string, which is why the digits are checked from position 1 and a length above 1 is
      // required.
      const std::string pid = entry.path().stem().extension().string();
      if (pid.size() > 1 && pid.find_first_not_of("0123456789", 1) == std::string::npos) continue;
      names.push_back(entry.path().string());
    }
    return names;
  };
  std::vector<std::string> left = copiesLeft();
  // At most 100 looks with 50 ms between them, about five seconds, and the loop ends as soon as
  // nothing is left.
  for (int look = 0; look < 100 && !left.empty(); ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> now = copiesLeft();
    std::vector<std::string> stayed;
    for (const std::string& name : left)
      if (std::find(now.begin(), now.end(), name) != now.end()) stayed.push_back(name);
    // Only names seen in both looks are kept, so the list can shrink but not grow, and a copy that
    // another process makes later does not enter it.
    left = stayed;
  }
  EXPECT_TRUE(left.empty()) << "left behind: " << left.front();

  // The closing brace comes first, at depth 0. The scanner hands back an empty line, keeps the
  // depth at 0 instead of going to -1, and gives empty lines from then on, so "actor a" does not
  // take effect.
  const std::string broken = Put("broken.cr2", "}\n{\nactor a\n}\n");
  CR2FileScanner scanner(broken.c_str());
  char line[1000];
  scanner.ReadNextLine(line);
  EXPECT_STREQ(line, "");
  EXPECT_TRUE(scanner.Failed());
  EXPECT_EQ(scanner.depth, 0);
  EXPECT_TRUE(WarnedWith("Error reading the CR2 file ( '}' found without a matching '{' ) " + broken));
  scanner.ReadNextLine(line);
  EXPECT_STREQ(line, "");
  EXPECT_FALSE(scanner.inActor);
}

// What a scanner saw of a file: the figure header, then every line with the
// state it left.
std::vector<std::string> ScannerTrace(CR2FileScanner& scanner, const std::function<bool(char*)>& next) {
  // The caller supplies the way of reading through next, which fills the line or returns false at
  // the end. The same trace can then be taken from two ways of reading, and comparing the results
  // compares the state after each line.
  std::vector<std::string> out;
  out.push_back(std::string("header ") + scanner.figureResFile.c_str() + "|" + scanner.figureName.c_str() + "|" +
                scanner.figureRoot.c_str() + "|" + std::to_string(scanner.depth) + (scanner.inFigure ? "F" : "-") +
                (scanner.inActor ? "A" : "-") + (scanner.Failed() ? "X" : "-"));
  char line[QTV_String::kCapacity];
  while (next(line))
    out.push_back(std::string(line) + "|" + std::to_string(scanner.depth) + (scanner.inActor ? "A" : "-") +
                  scanner.actorName.c_str() + (scanner.inFigure ? "F" : "-") + (scanner.Failed() ? "X" : "-"));
  // An empty line read after the last line end (QTV_ReadLine reads one after
  // CR LF or a full piece) is no line: it changes nothing.
  while (out.size() > 1 && out.back().starts_with("|")) out.pop_back();
  return out;
}

TEST_F(FigurioScene, ScannerTakesTheLinesInBulkAsLinesReadOneByOne) {
  using namespace std::string_literals;
  // The text grows to at least 3 MiB (3 << 20 = 3145728 characters), so the lines have to be taken
  // across several fillings of the buffer.
  std::string deltas;  // past the line source's buffer
  for (int i = 0; deltas.size() < (size_t{3} << 20); ++i) deltas += "\t\t\td " + std::to_string(i % 900) + " 0.1 -0.2 3e-3\n";
  const std::string longLine = "\tname " + std::string(2400, 'n');
  const std::string fullPiece = std::string(999, 'p');
  // Five braces are left open here. The case that uses this text closes four of them after the
  // deltas and the last one after the figure.
  const std::string actor = "{\nactor hip:1\n\t{\n\tchannels\n\t\t{\n\t\ttargetGeom Lift\n\t\t\t{\n\t\t\tdeltas\n\t\t\t\t{\n";
  const std::string figure = "figure\n\t{\n\tname Figure 1\n\troot hip:1\n\t}\n";
  // The control character case holds zero bytes. Its literal ends in s, which makes a string of
  // the literal's full length, where a plain literal would stop at the first zero.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"deltas, figure last", actor + deltas + "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\nfigureResFile x.obj\n" + figure + "}\n"},
      {"line ends", "{\r\nactor a:1\r\n{\rname\n\r}\n\rfigure\r\n{\r\nname  F \r\nroot a:1\r\n}\r\nfigureResFile y.obj\r\n}\r\n"},
      {"long lines", "{\n" + longLine + "\n" + fullPiece + "\n" + fullPiece + "\r\n" + fullPiece + "\nactor " +
                         std::string(1200, 'b') + "\n{\n}\nfigure\n{\nname N\nroot " + fullPiece + "\n}\n}"},
      {"control characters", "{\n\vactor v:1\n{\nx\0} 1\n}\n\tfigureResFile z.obj\nfigure\n{\n\fname F\nname\0G\nroot r\n}\n}\n"s},
      {"stray brace", "{\nactor a:1\n{\n}\n}\n}\nfigure\n{\nname F\n}\n"},
      {"resource after the figure", "{\nFigure\n{\nNAME F\nRoot r\n}\n  figureResFile \"w.obj\"\t\n}\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Put("bulk.cr2", c.text);
    CR2FileScanner bulk(path.c_str());
    ASSERT_TRUE(bulk.IsOpen());
    bulk.ScanFigureHeader();
    const std::vector<std::string> taken = ScannerTrace(bulk, [&](char* line) {
      if (bulk.AtEnd() || bulk.Failed()) return false;
      bulk.ReadNextLine(line);
      return true;
    });
    // The same file read one line at a time, each line trimmed and tracked.
    CR2FileScanner single(path.c_str());
    // The file is opened directly beside the second scanner, whose own reading is not used. It
    // serves for TrackLine and for its public state.
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char line[QTV_String::kCapacity], word[QTV_String::kCapacity], rest[QTV_String::kCapacity];
    while (!single.Failed() && !std::feof(file) &&
           (!*single.figureResFile.c_str() || !*single.figureName.c_str() || !*single.figureRoot.c_str())) {
      QTV_ReadLine(line, QTV_String::kCapacity, file);
      TrimWhitespace(line);
      single.TrackLine(line);
      // The file's outer brace is depth 1 and the figure's own brace depth 2. A name line at
      // another depth, or inside an actor, is not the figure's.
      if (!single.inFigure || single.depth != 2) continue;
      SplitFirstWord(line, word, rest);
      if (StrCmpNoCase(word, "name") == 0) single.figureName = rest;
      if (StrCmpNoCase(word, "root") == 0) single.figureRoot = rest;
    }
    // Rewinding also clears the end-of-file mark. The depth is set back by hand, since the header
    // reading may have stopped with braces open. The flags keep what that reading left, and the
    // trace's header entry records them.
    std::rewind(file);
    single.depth = 0;
    const std::vector<std::string> read = ScannerTrace(single, [&](char* out) {
      if (std::feof(file) || single.Failed()) return false;
      QTV_ReadLine(out, QTV_String::kCapacity, file);
      TrimWhitespace(out);
      single.TrackLine(out);
      // ReadNextLine gives an empty line for an unmatched brace, so the line read by hand is
      // emptied as well to make the two traces comparable.
      if (single.Failed()) out[0] = 0;
      return true;
    });
    std::fclose(file);
    EXPECT_EQ(taken, read);
  }
}

// The old reading of a delta line: strtol and strtof on the line.
bool DeltaReadByStrtof(const char* line, int& index, float delta[3]) {
  if (line[0] != 'd' || (line[1] != ' ' && line[1] != '\t')) return false;
  char* end = nullptr;
  const long value = std::strtol(line + 2, &end, 10);
  // If no digit was read, end still points at the start. A long can hold more than an int here, so
  // 2147483648 has to be refused by the range test, and a number too big even for a long is held
  // at the long's limit and refused by the same test.
  if (end == line + 2 || value < INT32_MIN || value > INT32_MAX) return false;
  index = static_cast<int>(value);
  for (int a = 0; a < 3; ++a) {
    // Each number starts where the one before it ended. In "1.5x 2 3" the first reads as 1.5 and
    // the second starts at the "x", so the line is refused. Text after the third number is not
    // looked at, so "d 3 1 2 3 4" is accepted.
    const char* at = end;
    delta[a] = std::strtof(at, &end);
    if (end == at) return false;
  }
  return true;
}

TEST(CR2DeltaLine, ReadsAsStrtolAndStrtofRead) {
  const char* lines[] = {
      "d 0 0.1 -0.2 0.0005",    "d\t12\t1e-3\t-2E+2\t.5",  "d 3 1 2",
      "d 3 1 2 3 4",            "d +4 +1 -0 +.25",         "d -2147483648 1 1 1",
      "d 2147483648 1 1 1",     "d 99999999999999999999 1 2 3", "d 5 0x1p3 0X10 1",
      "d 5 inf -INFINITY nan",  "d 5 1e40 -1e40 1e-50",    "d 5 1.5e 2 3",
      "d 5 1,5 2 3",            "d 5 1.5x 2 3",            "d  \v 7 \f1 2 3",
      "d - 5 1 2 3",            "d --5 1 2 3",             "d 5 --1 2 3",
      "d5 1 2 3",               "dd 5 1 2 3",              "D 5 1 2 3",
      "d",                      "d ",                      "d 5 1 2 .",
      "d 5 1 2 3.40282357e38",  "d 5 1.17549435e-38 1e-45 7e-46", "d 6 0.1000000000000000055511151231257827 2 3",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    int expectedIndex = -1, index = -1;
    float expected[3] = {}, delta[3] = {};
    const bool wanted = DeltaReadByStrtof(line, expectedIndex, expected);
    ASSERT_EQ(ParseCR2DeltaLine(line, std::strlen(line), index, delta), wanted);
    // For a refused line the outputs are not compared, because they may have been partly filled
    // before the reading stopped.
    if (!wanted) continue;
    EXPECT_EQ(index, expectedIndex);
    for (int a = 0; a < 3; ++a) {
      // NaN is unequal to itself and has many bit patterns, so both sides need only be NaN.
      if (std::isnan(expected[a])) {
        EXPECT_TRUE(std::isnan(delta[a]));
        continue;
      }
      // The bytes are compared and not the values, which also catches a lost sign on -0 and a
      // result that is off by the last bit.
      EXPECT_EQ(std::memcmp(&delta[a], &expected[a], sizeof(float)), 0) << a << ": " << delta[a] << " " << expected[a];
    }
  }
  // The line's length bounds it: what follows is not read.
  int index = 0;
  float delta[3] = {};
  // The first 7 characters are "d 1 2 3", an index and just two numbers. The third number lies
  // beyond the given length and must not be used.
  EXPECT_FALSE(ParseCR2DeltaLine("d 1 2 3 4", 7, index, delta));
  EXPECT_TRUE(ParseCR2DeltaLine("d 1 2 3 4", 9, index, delta));
  EXPECT_FLOAT_EQ(delta[2], 4.0f);
}

TEST_F(FigurioScene, BoundMapIsWrittenRuntimeRelative) {
  QTV_Object* object = AddQuad(1.0f);
  QTV_Mesh* mesh = object->GetMesh();
  auto* map = new QTV_MaterialMapSource();
  map->SetName("%s", "skin.png");
  map->SetDimensions(1, 1, 3);
  map->SetMapFileName((dir_ + "/Content/Runtime/Textures/skin.png").c_str());
  QTV_MaterialMapBinding* binding = mesh->CreateMapBinding(map);
  QTV_Material* material = mesh->GetMaterialAt(0);
  // The channel refers to its map through the binding's id and not through a pointer, so this
  // assignment is what makes the map show in Color.
  material->Color->bindingID = static_cast<int32_t>(binding->GetID());

  // The node's position is checked against a range and not a fixed value: x from 200 to 599 and y
  // from 0 to 399. One round could land inside by chance, so twenty are made.
  for (int round = 0; round < 20; ++round) {
    QTV_TestTextFile file;
    ASSERT_TRUE(io_->WriteShaderImageMapNode(file.get(), "QTV_Color_Image_Map", material->Color));
    const std::string text = file.Text();
    int x = -1, y = -1;
    const size_t pos = text.find("\t\t\t\tpos ");
    ASSERT_NE(pos, std::string::npos);
    ASSERT_EQ(std::sscanf(text.c_str() + pos, "\t\t\t\tpos %d %d", &x, &y), 2);
    EXPECT_GE(x, 200);
    EXPECT_LE(x, 599);
    EXPECT_GE(y, 0);
    EXPECT_LE(y, 399);
    if (round == 0) {
      // The pos line is cut out from its first tab through its line end, so the rest of the node
      // can be compared exactly.
      const std::string withoutPos = text.substr(0, pos) + text.substr(text.find('\n', pos) + 1);
      EXPECT_EQ(withoutPos,
                "\t\t\tnode \"image_map\" \"QTV_Color_Image_Map\"\n\t\t\t\t{\n"
                "\t\t\t\tname \"QTV_Color_Image_Map\"\n\t\t\t\tinputsCollapsed 0\n"
                "\t\t\t\tnodeInput \"Image_Source\"\n\t\t\t\t\t{\n\t\t\t\t\tname \"Image_Source\"\n"
                "\t\t\t\t\tvalue 23 23 23\n\t\t\t\t\tparmR NO_PARM\n\t\t\t\t\tparmG NO_PARM\n"
                "\t\t\t\t\tparmB NO_PARM\n\t\t\t\t\tnode NO_NODE\n"
                "\t\t\t\t\tfile \":Runtime:Textures:skin.png\"\n\t\t\t\t\t}\n\t\t\t\t}\n");
    }
  }

  QTV_CR2TreeNode block("material", "skin", 0);
  for (const char* key : {"KdColor", "TextureColor", "textureMap", "bumpMap"})
    block.AddChild(new QTV_CR2TreeNode(key, "x", 0));
  // Writing twice must give the same block as writing once. The second call has to find the "0"
  // line that the first one put after textureMap and must not add another.
  for (int round = 0; round < 2; ++round)
    EXPECT_TRUE(QTV_IOManager::WriteChannelToMaterialBlock(material, "Color", "textureMap", &block));
  const QTV_CR2TreeNode* mapLine = QTV_CR2TreeNode::FindChild(&block, "textureMap", nullptr, 0);
  EXPECT_STREQ(mapLine->GetValue(), "\":Runtime:Textures:skin.png\"");
  ASSERT_NE(mapLine->NextSibling(), nullptr);
  EXPECT_STREQ(mapLine->NextSibling()->GetName(), "0");
  EXPECT_STREQ(mapLine->NextSibling()->GetValue(), "0");
  // Reaching bumpMap two lines after textureMap shows that a single "0" line stands between them.
  EXPECT_STREQ(mapLine->NextSibling()->NextSibling()->GetName(), "bumpMap");
  // With a map bound TextureColor is set to white, whereas a channel without a map leaves that
  // line alone.
  EXPECT_STREQ(QTV_CR2TreeNode::FindChild(&block, "TextureColor", nullptr, 0)->GetValue(), "1 1 1 1");
}

// A material file's pictures (texture and pose maps alike) only from inside
// the content library: any other reference leaves the channel without a map
// and is reported with the file that named it.
TEST_F(FigurioScene, MapsOutsideTheLibraryAreNotTaken) {
  // The picture outside the library really exists, so a reference that is refused below is refused
  // for its place and not because the file is absent.
  const std::string outside = dir_ + "/outside/far.png";
  Put("outside/far.png", "png");
  Put("lib/Runtime/Textures/skin.png", "png");
  fs::create_directories(dir_ + "/lib/Runtime/Textures/Links");
  // The link's own path lies inside the library and its target outside, so the path's text is not
  // enough to decide and the link has to be followed.
  ASSERT_EQ(symlink(outside.c_str(), (dir_ + "/lib/Runtime/Textures/Links/far.png").c_str()), 0);
  // The material file lies in "lib/Runtime/Libraries/Materials", so four steps up reach the test's
  // folder and "../../../../outside/far.png" names the real file. The last case shows that a path
  // from another machine is still accepted by its part from "Runtime" on, found without regard to
  // case.
  const struct {
    std::string reference;
    std::string expected;
  } cases[] = {
      {"\"" + outside + "\"", ""},
      {"\"../../../../outside/far.png\"", ""},
      {"\":Runtime:..:..:outside:far.png\"", ""},
      {"\"C:\\..\\..\\outside\\far.png\"", ""},
      {"\":Runtime:Textures:Links:far.png\"", ""},
      {"\"%2e%2e/%2e%2e/%2e%2e/outside/far.png\"", ""},
      {"\":Runtime:Textures:skin.png\"", dir_ + "/lib/Runtime/Textures/skin.png"},
      {"\"C:\\Host\\Runtime\\textures\\SKIN.png\"", dir_ + "/lib/Runtime/Textures/skin.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    log_.warnings.clear();
    const std::string file = Put("lib/Runtime/Libraries/Materials/m.mc6",
                                 "{\nmtlCollection\nfigure\n{\nmaterial Other\n{\ntextureMap " + c.reference + "\n}\n}\n}\n");
    QTV_Object* object = AddQuad(1.0f);
    // The blocks are applied without a full load, which would use up the import map name that the
    // next line reads.
    ApplyBlocks(file, object);
    EXPECT_EQ(Channel(object, 0, "Color")->GetImportMapFileName(), c.expected);
    bool named = false;
    for (const std::string& w : log_.warnings) named = named || w.find("named in " + file) != std::string::npos;
    // A warning that names the material file must appear exactly when no map was taken, so a
    // reference that resolves must stay without one.
    EXPECT_EQ(named, c.expected.empty()) << Warnings();
  }
}

}  // namespace
