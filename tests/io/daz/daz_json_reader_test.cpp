// The DAZ importers' JSON reading: the trees of DUF and DSF documents
// whatever their layout (strings that hold brackets, escapes, anonymous
// array objects named by their id, label or type in any key order, the
// "values" arrays a DSF tree leaves out), the elements read in place, and
// malformed or hostile documents refused with a message naming the file.
// Then every DUF and DSF fixture of these tests, laid out on one line, one
// value a line and with its keys reversed (plain and compressed), imports as
// its own layout does: the same objects, counts, UVs, morphs and materials.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/QTV_CR2TreeNode.h"
#include "daz/QTV_DazImport.h"
#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazJson.h"
#include "io/content/content_fixture.h"
#include "io/daz/daz_layouts.h"
#include "io/daz/daz_scene.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "qtv_test_deflate.h"

namespace {

// Writes small documents to disk, imports them through the DUF or DSF importer and compares a text
// rendering of the tree with an expected string, or the error text with an expected phrase. The
// second half compares imports with each other instead: a baseline summary comes from the files as
// written, and the relaid and compressed forms must give the same summary. Those runs share one
// scene, one morph manager and one warning log, so these are emptied before each import. The
// summaries boil meshes down to counts, weighted sums and ordered lists, which makes a difference
// between two imports a difference between two strings.
class DazJsonTreeTest : public ContentFolderTest {
 protected:
  // The shape of the DUF tree of `text` ("" when refused, with the reason in `errors`).
  std::string DufShape(const std::string& text, std::string* errors = nullptr) {
    const std::string path = Write("doc.duf", text);
    DufFileImporter importer;
    QTV_CR2TreeNode* root = importer.ImportTree(path.c_str());
    if (errors) *errors = importer.GetErrorText();
    // The rendering starts at the root's first child, so expected strings begin with the
    // document's top-level members. It is made while the importer still exists, and the caller
    // gets plain text that does not refer to the tree.
    return root ? Shape(root->FirstChild()) : std::string();
  }
};

TEST_F(DazJsonTreeTest, ScalarsAndStringsGiveTheirValues) {
  const struct {
    const char* json;
    const char* shape;
  } cases[] = {
      {R"({ "id" : "geo" })", "id=geo"},
      {R"({"count":4,"f":-1.5e-3,"t":true,"n":null})", "count=4 f=-1.5e-3 t=true n=null"},
      // Brackets, braces, quotes, commas and colons inside strings are text.
      {R"({"label":"Arm [L]","b":"Left {","c":"}","d":"x, y: z"})", "label=Arm [L] b=Left { c=} d=x, y: z"},
      // Escapes are decoded.
      {R"({"a":"A\"B","b":"a\\b\/c","c":"caf\u00e9 \u007b","d":"\ud83d\ude00"})",
       "a=A\"B b=a\\b/c c=caf\xc3\xa9 { d=\xf0\x9f\x98\x80"},
      // Keys with blanks are whole, keys with escapes decoded.
      {R"({"Bump Strength":{"x":1},"na\"me":1})", "Bump Strength(x=1) na\"me=1"},
      // Arrays: elements without names; nested arrays and objects nest.
      {R"({"v":[[0.5,1,-2],"s",{"id":"e"}]})", "v((=0.5 =1 =-2) =s e(id=e))"},
      // A comma before the end of a block, as hand-edited files have it.
      {"{\"a\":[1,2,],\n\"b\":{\"c\":1,},}", "a(=1 =2) b(c=1)"},
      {"\xEF\xBB\xBF{\"asset_info\":{\"id\":\"/a.duf\"}}", "asset_info(id=/a.duf)"},
      {"{}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::string errors;
    EXPECT_EQ(DufShape(c.json, &errors), c.shape) << errors;
    // The "{}" case expects an empty shape, which is also what a refusal gives, so only the empty
    // error text tells the two apart.
    EXPECT_EQ(errors, "");
  }
}

TEST_F(DazJsonTreeTest, ArrayObjectsAreNamedAfterTheirIdElseLabelElseTypeInAnyOrder) {
  // An empty id counts as missing: the third object falls through to its label, although its type
  // comes first. A "name" key gives no name, so the fourth object takes its type. An id of
  // "values" is not used either, and that object stays nameless, since a node so called would pass
  // for a values array.
  const std::string text = R"({"scene":{"nodes":[
    {"id":"Figure","label":"Body"},
    {"label":"Lamp","id":"light-1"},
    {"type":"camera","id":"","label":"Camera 1"},
    {"name":"n","type":"studio/node"},
    {"id":"values","count":1}
  ]}})";
  EXPECT_EQ(DufShape(text), "scene(nodes(Figure(id=Figure label=Body) light-1(label=Lamp id=light-1) "
                            "Camera 1(type=camera id label=Camera 1) studio/node(name=n type=studio/node) "
                            "(id=values count=1)))");
}

TEST_F(DazJsonTreeTest, AnOverlongStringGivesNoValue) {
  // A reference cut short could name another file: it is not kept at all.
  const std::string reference = "/data/" + std::string(1200, 'a') + ".dsf#geo";
  EXPECT_EQ(DufShape("{\"url\":\"" + reference + "\",\"b\":1}"), "url b=1");
}

TEST_F(DazJsonTreeTest, ValuesArraysStayOutOfADsfTreeAndInADufTree) {
  const struct {
    const char* what;
    std::string json;
    std::string dufShape;
  } cases[] = {
      {"one element a line", "{\n\"vertices\" : {\n\"count\" : 2,\n\"values\" : [\n[ 0, 0, 0 ],\n[ 1, 0, 0 ]\n]\n},\n\"after\" : 1\n}",
       "vertices(count=2 values((=0 =0 =0) (=1 =0 =0))) after=1"},
      {"one line", R"({"vertices":{"values":[[0,0,0],[1,0,0]],"count":2},"after":1})",
       "vertices(values((=0 =0 =0) (=1 =0 =0)) count=2) after=1"},
      {"strings with brackets", R"({"g":{"count":2,"values":["Arm ]","} {"]},"after":1})",
       "g(count=2 values(=Arm ] =} {)) after=1"},
      {"an object called values", R"({"g":{"values":{"a":{"b":1}}},"after":1})", "g(values(a(b=1))) after=1"},
      {"corner overrides", R"({"u":{"polygon_vertex_indices":[[0,3,1]]},"after":1})",
       "u(polygon_vertex_indices((=0 =3 =1))) after=1"},
  };
  // The same text goes through both importers. The DUF tree is compared whole, while the DSF tree
  // is only searched for what must be absent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("v.dsf", c.json);
    DsfFileImporter dsf;
    QTV_CR2TreeNode* root = dsf.ImportTree(path.c_str());
    ASSERT_NE(root, nullptr) << dsf.GetErrorText();
    const std::string shape = Shape(root->FirstChild());
    // The parenthesis matters: a leaf called "values" may remain in the tree, but it must not have
    // children. This also holds for the case where "values" is an object and not an array.
    EXPECT_EQ(shape.find("values("), std::string::npos) << shape;
    EXPECT_EQ(shape.find("indices("), std::string::npos) << shape;
    // "after" follows the block that holds the left-out array. Finding it at the top level shows
    // that the pass over the array ended at its own bracket and not at one inside a string.
    EXPECT_TRUE(shape.ends_with(") after=1")) << shape;
    EXPECT_EQ(DufShape(c.json), c.dufShape);
  }
}

TEST_F(DazJsonTreeTest, ElementsAreReadInPlaceFromTheValuesOffset) {
  // One element of each sort: an array of numbers, a string with escapes, a bare number, null, a
  // mixed array, an object and an empty array.
  const std::string text = "{\"values\" : [ [ 0.5, 1, -2 ], \"a \\\"b\\\"\", 7, null, [ 1, \"x\" ], { \"k\" : [ ] }, [ ] ] }";
  const std::string path = Write("e.dsf", text);
  DsfFileImporter dsf;
  QTV_CR2TreeNode* root = dsf.ImportTree(path.c_str());
  ASSERT_NE(root, nullptr) << dsf.GetErrorText();
  const QTV_CR2TreeNode* values = QTV_CR2TreeNode::FindChild(root, "values", nullptr, 0);
  ASSERT_NE(values, nullptr);
  // The DSF tree keeps no children for "values", only the offset where it stands. That offset
  // counts within the text this importer read, so the text and the offset must come from the same
  // importer.
  QTV_DazArrayReader reader(dsf.GetText(), values->GetOffset());
  ASSERT_TRUE(reader.Ok());
  std::vector<std::string> seen;
  QTV_DazArrayReader::Element e;
  while (reader.Next(e)) {
    // "n" marks numbers, followed by their count, "s" a string and "o" anything else.
    std::string item = e.kind == QTV_DazArrayReader::Element::kNumbers  ? "n" + std::to_string(e.count)
                       : e.kind == QTV_DazArrayReader::Element::kString ? "s"
                                                                         : "o";
    // Bounded by kMaxItems as well as by count, so that a count above the limit does not index
    // past that many items.
    for (int i = 0; i < e.count && i < QTV_DazArrayReader::kMaxItems; ++i) item += " " + std::string(e.items[i]);
    if (!e.text.empty()) item += " '" + e.text + "'";
    seen.push_back(item);
  }
  // A bare 7 reads as an array of one number and keeps its text too. An array that mixes numbers
  // and strings is "o", like an object, while an empty array is still numbers, with a count of 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"n3 0.5 1 -2", "s 'a \"b\"'", "n1 7 '7'", "o 'null'", "o", "o", "n0"}));
  int i = 0;
  float f = 0;
  EXPECT_TRUE(QTV_DazNumber("12", i));
  // A whole value written with a fraction passes as an integer, so "3.0" gives 3, while "1.5" is
  // refused and not rounded.
  EXPECT_TRUE(QTV_DazNumber("3.0", i));
  EXPECT_EQ(i, 3);
  EXPECT_FALSE(QTV_DazNumber("1.5", i));
  EXPECT_TRUE(QTV_DazNumber("1e-2", f));
  EXPECT_FLOAT_EQ(f, 0.01f);
  // The whole text has to be the number: a comma left behind it makes the conversion fail.
  EXPECT_FALSE(QTV_DazNumber("1,", f));
}

TEST_F(DazJsonTreeTest, MalformedDocumentsAreRefusedWithWhereAndWhat) {
  const struct {
    const char* json;
    const char* words;
  } cases[] = {
      {"", "does not begin with a JSON object"},
      {"[1, 2]", "does not begin with a JSON object"},
      {"{\"a\" : 1", "a '}' or ']' is missing"},
      {"{\"a\" : \"b}", "a string is not closed"},
      {"{\n\"a\" : 1\n\"b\" : 2\n}", "a ',' or '}' is expected (line 3, column 1)"},
      {"{\"a\" : [1 2]}", "a ',' or ']' is expected"},
      {"{\"a\" 1}", "a ':' is expected after a key"},
      {"{a : 1}", "a key in double quotes is expected"},
      {"{\"a\" : }", "a value is expected"},
      {"{\"a\" : nul}", "a value is expected"},
      {"{\"a\" : 1} x", "more text after the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Both importers must refuse alike, so each reads the same file and has its own error text
    // checked.
    for (const bool dsf : {false, true}) {
      const std::string path = Write("bad.dsf", c.json);
      std::string errors;
      if (dsf) {
        DsfFileImporter importer;
        EXPECT_EQ(importer.ImportTree(path.c_str()), nullptr);
        errors = importer.GetErrorText();
      } else {
        DufFileImporter importer;
        EXPECT_EQ(importer.ImportTree(path.c_str()), nullptr);
        errors = importer.GetErrorText();
      }
      ExpectRefusalNames(errors, path, c.words);
      EXPECT_NE(errors.find("is not a JSON document"), std::string::npos) << errors;
    }
  }
}

TEST_F(DazJsonTreeTest, HostileNestingIsRefusedWithoutDeepCalls) {
  // Far deeper than any call stack could follow, in the tree and inside a
  // left-out array alike.
  const std::string deep(2000000, '[');
  // The third text closes all its 300 brackets, so depth is the only thing wrong with it.
  for (const std::string& text : {"{\"a\":" + deep, "{\"values\":" + deep, "{\"a\":" + std::string(300, '[') +
                                                                             std::string(300, ']') + "}"}) {
    const std::string path = Write("deep.dsf", text);
    DsfFileImporter dsf;
    EXPECT_EQ(dsf.ImportTree(path.c_str()), nullptr);
    ExpectRefusalNames(dsf.GetErrorText(), path, "deeper than 256 levels");
  }
  // Within the limit the document reads.
  const std::string path = Write("ok.dsf", "{\"values\":" + std::string(200, '[') + std::string(200, ']') + "}");
  DsfFileImporter dsf;
  EXPECT_NE(dsf.ImportTree(path.c_str()), nullptr) << dsf.GetErrorText();
}

// ---------------------------------------------------------------------------
// Every layout

using daz_layouts::Layout;

std::string LayoutNumber(double value) {
  char text[32];
  // Five significant digits hide small rounding differences between two imports, while 0.4 and 0.5
  // still differ.
  std::snprintf(text, sizeof(text), "%.5g", value);
  return text;
}

// What an import made of a mesh: counts, names, sums of its positions and
// UVs, every corner's vertex and UV, its materials' colours and opacities
// and its morphs.
std::string LayoutMeshSummary(QTV_Mesh* mesh) {
  if (!mesh) return "no mesh";
  std::string out = "v" + std::to_string(mesh->GetVertexCount()) + " p" + std::to_string(mesh->GetPolygonCount()) +
                    " uv" + std::to_string(mesh->GetTextureVertexCount());
  double sum = 0.0;
  const float* positions = mesh->GetBasePositions().GetData();
  // The weights run from 1 to 7 over coordinates that come in threes, so values that change places
  // change the sum: the x of the first four vertices weigh 1, 4, 7 and 3. A null array leaves the
  // sum at 0, and the 64-bit index keeps three times the vertex count from overflowing.
  for (int64_t i = 0; positions && i < 3 * static_cast<int64_t>(mesh->GetVertexCount()); ++i) sum += positions[i] * (i % 7 + 1);
  out += " pos" + LayoutNumber(sum);
  sum = 0.0;
  const float* uvs = mesh->GetTextureVertices().GetData();
  // The same idea for pairs, with weights from 1 to 5: the first three u values weigh 1, 3 and 5.
  for (int64_t i = 0; uvs && i < 2 * static_cast<int64_t>(mesh->GetTextureVertexCount()); ++i) sum += uvs[i] * (i % 5 + 1);
  out += " tex" + LayoutNumber(sum) + " corners";
  // Written in polygon and corner order as "vertex/UV", so a changed winding or a UV given to
  // another corner shows even when the counts agree.
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c)
      out += " " + std::to_string(mesh->GetPolygonCornerVertex(p, c)) + "/" +
             std::to_string(mesh->GetPolygonCornerTextureVertex(p, c));
  out += " groups";
  for (int32_t g = 0; g < mesh->GetGroupContainer().GetGroupCount(); ++g)
    out += " " + std::string(mesh->GetGroupContainer().GetGroup(g)->GetName().c_str());
  out += " materials";
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  for (int32_t m = 0; m < materials.GetMaterialListCount(); ++m) {
    QTV_Material* material = materials.GetMaterialAt(m);
    // Comes before the Color, Transparency and Bump pointers are read below; keep this order.
    material->CacheChannels();
    out += " " + std::string(material->GetName().c_str()) + "(" + LayoutNumber(material->Color->color[0]) + "," +
           LayoutNumber(material->Color->color[1]) + "," + LayoutNumber(material->Color->color[2]) + " t" +
           LayoutNumber(material->Transparency->Strength) + " b" + LayoutNumber(material->Bump->Strength) + ")";
  }
  out += " morphs";
  // The queue converts to the pointer at its front, so each round reads that morph and then pops
  // it.
  for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
    QTV_Morph* morph = queue;
    double deltas = 0.0;
    // z is weighted by the vertex's number, so a delta that lands on another vertex changes the
    // sum: a z of 1 adds 1 at vertex 0 and 2 at vertex 1.
    for (int32_t v = 0; v < morph->GetVertexCount(); ++v) deltas += morph->GetVertex(v)[2] * (v + 1) + morph->GetVertex(v)[0];
    out += " " + LayoutNumber(morph->Strength) + ":" + LayoutNumber(deltas);
  }
  return out;
}

class DazLayoutsTest : public DazScene {
 protected:
  DazLayoutsTest() : DazScene("daz_layouts") {}

  void Clear() {
    // SceneSummary walks all objects of the scene, so objects left from an earlier import would
    // appear in the next summary.
    objects_->RemoveAllObjects();
    if (QTV_MorphManager* morphs = QTV_GetMorphManager()) morphs->ClearMorphs();
    log_.warnings.clear();
  }
  // The library files, each as written or in the layout (compressed when asked).
  void WriteFiles(const std::vector<std::pair<std::string, std::string>>& files, const Layout* layout, bool compressed) {
    for (const auto& [relative, text] : files) {
      // A null layout means the text as written. Relaid returns an empty string for text it cannot
      // parse, which the next check turns into a failure that names the file.
      std::string bytes = layout ? daz_layouts::Relaid(text, *layout) : text;
      ASSERT_FALSE(bytes.empty()) << relative << " is no JSON document";
      if (layout) {
        // A layout equal to the original text would make the comparison prove nothing.
        EXPECT_NE(bytes, text);
      }
      // Compressed and plain bytes go to the same relative name, so the path gives the import no
      // hint of which it gets.
      WriteLibraryFile(relative, compressed ? QTV_TestDeflate(bytes, 31) : bytes);
    }
  }
  // The objects of the scene and their meshes.
  std::string SceneSummary() {
    std::string out;
    // Objects are listed in queue order, so the order in which an import creates them is part of
    // the comparison.
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      QTV_Mesh* mesh = object->GetMesh();
      out += std::string(object->GetName().c_str()) + " uvset " + object->GetCustomPropertyString("fixedAsset/uvset/path");
      if (mesh)
        out += " at " + LayoutNumber(mesh->GetTransformContainer().translation[0]) + "," +
               LayoutNumber(mesh->GetTransformContainer().translation[1]);
      out += ": " + LayoutMeshSummary(mesh) + "\n";
    }
    return out;
  }
  // Every layout of the files imports as the files as written do.
  template <class Import>
  void ExpectEveryLayoutLikeTheFirst(const std::vector<std::pair<std::string, std::string>>& files, Import import) {
    Clear();
    WriteFiles(files, nullptr, false);
    const std::string expected = import();
    // An empty baseline would equal any other import that makes nothing.
    ASSERT_FALSE(expected.empty());
    // Three layouts, plain and compressed, make six runs against the one baseline, each over an
    // emptied scene and rewritten files.
    for (const bool compressed : {false, true})
      for (const Layout layout : daz_layouts::kLayouts) {
        SCOPED_TRACE(std::string(daz_layouts::LayoutName(layout)) + (compressed ? ", compressed" : ""));
        Clear();
        WriteFiles(files, &layout, compressed);
        EXPECT_EQ(import(), expected) << Warnings();
      }
  }
};

TEST_F(DazLayoutsTest, TheQuadsGeometryUVSetAndMorphs) {
  const std::string path = library_ + "/data/quad/quad.dsf";
  ExpectEveryLayoutLikeTheFirst({{"data/quad/quad.dsf", QuadDsf()}}, [&]() -> std::string {
    QTV_Object* object = AddObject();
    // Each step has its own importer on the same file. The geometry comes first because the UV set
    // and the morphs are loaded onto the mesh it gives the object; its importer must also live to
    // the end, where its default UV set is asked for.
    DsfFileImporter geometry;
    if (!geometry.LoadGeometry(path.c_str(), "geo", object)) return "geometry: " + geometry.GetErrorText();
    DsfFileImporter uvs;
    if (!uvs.LoadUVSet(object->GetMesh(), path.c_str(), "uvs")) return "uvs: " + uvs.GetErrorText();
    DsfFileImporter morphs;
    if (!morphs.LoadMorphs(object->GetMesh(), path.c_str(), nullptr, 0.5f)) return "morphs: " + morphs.GetErrorText();
    return LayoutMeshSummary(object->GetMesh()) + " default " + geometry.GetDefaultUVSet();
  });
}

TEST_F(DazLayoutsTest, ASceneOfTheQuadWithItsMaterialAndMorphs) {
  // Two nodes use the same quad under different geometry ids. The material is bound to "geo-3",
  // the labelled node, and the modifier sets the smile to 0.4.
  const std::string duf =
      SceneDuf(QuadNode("\"label\" : \"Body\",", "geo-3", "12.5") + ",\n" + QuadNode("", "geo-2", "-1"),
               Replaced(kQuadMaterial, {{"@GEO@", "geo-3"}, {"@UVSET@", "\"uv_set\" : \"/data/quad/quad.dsf#uvs\","}}),
               "\t\t\t{\n\t\t\t\t\"id\" : \"smile-1\",\n\t\t\t\t\"url\" : \"/data/quad/quad.dsf#smile\",\n"
               "\t\t\t\t\"channel\" : {\n\t\t\t\t\t\"id\" : \"value\",\n\t\t\t\t\t\"current_value\" : 0.4\n\t\t\t\t}\n\t\t\t}");
  // Set once for all runs, as Clear does not touch the import options.
  io_->ImportMorphs = true;
  ExpectEveryLayoutLikeTheFirst({{"data/quad/quad.dsf", QuadDsf()}, {"People/scene.duf", duf}}, [&]() -> std::string {
    if (!QTV_ImportDazContent(*io_, 8, library_ + "/People/scene.duf")) return "scene: " + Warnings();
    return SceneSummary();
  });
}

TEST_F(DazLayoutsTest, ASelfContainedScene) {
  // The scene is the only file written, with no separate geometry file beside it.
  ExpectEveryLayoutLikeTheFirst({{"Props/grid.duf", SelfContainedGridScene()}}, [&]() -> std::string {
    io_->ImportMorphs = true;
    if (!QTV_ImportDazContent(*io_, 8, library_ + "/Props/grid.duf")) return "scene: " + Warnings();
    return SceneSummary();
  });
}

}  // namespace
