// The DAZ line reader and the trees the DAZ importers read: line shapes,
// strings that hold brackets, JSON escapes, anonymous array objects, the
// "values" blocks a DSF tree leaves out, overlong lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "content/QTV_CR2TreeNode.h"
#include "daz/QTV_DazImporters.h"
#include "io/content/content_fixture.h"

namespace {

// The reader over a file of one line: the cleaned line, its name and value.
struct ReadLine {
  std::string line, name, value;
};

class ExposedReader : public DSFFileReadLineBuffer {
 public:
  using DSFFileReadLineBuffer::DSFFileReadLineBuffer;
};

ReadLine ReadOne(const std::string& text) {
  FILE* file = tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  ExposedReader reader(file);
  reader.ReadLine();
  ReadLine out{reader.GetLine().c_str(), reader.GetName().c_str(), reader.GetValue().c_str()};
  std::fclose(file);
  return out;
}

bool Opens(const std::string& line) {
  return line.find('{') != std::string::npos && line.find('}') == std::string::npos;
}
bool Closes(const std::string& line) {
  return line.find('}') != std::string::npos && line.find('{') == std::string::npos;
}

struct LineCase {
  const char* text;
  const char* name;
  const char* value;
  int kind;  // 0 plain, 1 opening, 2 closing
};

TEST(DazLineReaderTest, EachLineShapeGivesItsNameValueAndBraceKind) {
  const LineCase cases[] = {
      {"\t\t\"id\" : \"geo\",", "id", "geo", 0},
      {"\"count\" : 4,", "count", "4", 0},
      {"\t\"vertices\" : {", "vertices", "", 1},
      {"\t\t[ 0.5, 1, -2 ],", "", "0.5, 1, -2", 0},
      {"\"Bump Strength\" : [", "Bump", "Strength", 1},
      {"\t],", "", "", 2},
      {"{", "", "", 1},
      // Brackets and braces inside strings are text, kept as written.
      {"\"label\" : \"Arm [L]\",", "label", "Arm [L]", 0},
      {"\"label\" : \"Left {\",", "label", "Left {", 0},
      {"\"name\" : \"}\"", "name", "}", 0},
      // JSON escapes are decoded, quotes and commas inside the text stay.
      {"\"name\" : \"A\\\"B\",", "name", "A\"B", 0},
      {"\"name\" : \"a\\\\b\\/c\",", "name", "a\\b/c", 0},
      {"\"name\" : \"caf\\u00e9 \\u007b\",", "name", "caf\xc3\xa9 {", 0},
      {"\"name\" : \"say \\\"hi\\\"\",", "name", "say \"hi\"", 0},
      {"\"name\" : \"x, y: z\",", "name", "x, y: z", 0},
      {"\"na\\\"me\" : 1,", "na\"me", "1", 0},
      {"\"keys\" : [ [ 0, \"/Runtime/a [1].png\" ] ]", "keys", "0, \"/Runtime/a [1].png", 0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ReadLine read = ReadOne(std::string(c.text) + "\n");
    EXPECT_EQ(read.name, c.name);
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(Opens(read.line), c.kind == 1) << read.line;
    EXPECT_EQ(Closes(read.line), c.kind == 2) << read.line;
  }
}

TEST(DazLineReaderTest, AnOverlongLineGivesNoValue) {
  const std::string reference = "/data/" + std::string(1200, 'a') + ".dsf";
  const ReadLine read = ReadOne("\"url\" : \"" + reference + "#geo\",\n");
  EXPECT_EQ(read.name, "url");
  EXPECT_EQ(read.value, "");
}

class DazTreeTest : public ContentFolderTest {};

TEST_F(DazTreeTest, ArrayObjectsAreNamedAfterTheirFirstIdLabelOrType) {
  const std::string path = Write("scene.duf", R"({
	"scene" : {
		"nodes" : [
			{
				"id" : "Figure",
				"label" : "Body"
			},
			{
				"label" : "Lamp",
				"id" : "light-1"
			},
			{
				"id" : "",
				"type" : "camera",
				"label" : "Camera 1"
			}
		]
	}
}
)");
  DufFileImporter importer;
  QTV_CR2TreeNode* root = importer.ImportTree(path.c_str());
  ASSERT_NE(root, nullptr) << importer.GetErrorText();
  EXPECT_EQ(Shape(root->FirstChild()),
            "scene(nodes(Figure(id=Figure label=Body) Lamp(label=Lamp id=light-1) camera(id type=camera label=Camera 1)))");
}

TEST_F(DazTreeTest, AByteOrderMarkBeforeTheFirstBraceIsPassedOver) {
  const std::string path = Write("bom.duf", "\xEF\xBB\xBF{\n\t\"asset_info\" : {\n\t\t\"id\" : \"/a.duf\"\n\t}\n}\n");
  DufFileImporter importer;
  QTV_CR2TreeNode* root = importer.ImportTree(path.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shape(root->FirstChild()), "asset_info(id=/a.duf)");
}

TEST_F(DazTreeTest, StringsWithBracketsDoNotShiftTheNesting) {
  const std::string path = Write("labels.duf", R"({
	"a" : {
		"label" : "Left {",
		"other" : "Arm [L]"
	},
	"b" : 1
}
)");
  DufFileImporter importer;
  QTV_CR2TreeNode* root = importer.ImportTree(path.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shape(root->FirstChild()), "a(label=Left { other=Arm [L]) b=1");
}

TEST_F(DazTreeTest, ValuesBlocksStayOutOfADsfTreeAndInADufTree) {
  const std::string text = R"({
	"vertices" : {
		"count" : 2,
		"values" : [
			[ 0, 0, 0 ],
			[ 1, 0, 0 ]
		]
	},
	"after" : 1
}
)";
  const std::string path = Write("v.dsf", text);
  DsfFileImporter dsf;
  QTV_CR2TreeNode* root = dsf.ImportTree(path.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shape(root->FirstChild()), "vertices(count=2 values) after=1");
  DufFileImporter duf;
  root = duf.ImportTree(path.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shape(root->FirstChild()), "vertices(count=2 values(=0, 0, 0 =1, 0, 0)) after=1");
}

}  // namespace
