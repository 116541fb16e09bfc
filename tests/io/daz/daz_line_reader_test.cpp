// The DAZ line reader and the trees the DAZ importers read: line shapes,
// strings that hold brackets, JSON escapes, anonymous array objects, the
// "values" blocks a DSF tree leaves out, overlong lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/QTV_CR2TreeNode.h"
#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazLineSource.h"
#include "io/content/content_fixture.h"

namespace {

// The reader over a file of one line: the cleaned line, its name and value.
struct ReadLine {
  // Copies, since the reader and its file are gone by the time a test looks at them.
  std::string line, name, value;
};

// Inherits the constructors and adds nothing, so what the tests see is the behaviour of
// DSFFileReadLineBuffer itself.
class ExposedReader : public DSFFileReadLineBuffer {
 public:
  using DSFFileReadLineBuffer::DSFFileReadLineBuffer;
};

ReadLine ReadOne(const std::string& text) {
  FILE* file = tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // A stream that was just written must be repositioned before it is read; this also takes the
  // reader back to the first byte.
  std::rewind(file);
  ExposedReader reader(file);
  reader.ReadLine();
  // The three strings are copied out before the file is closed.
  ReadLine out{reader.GetLine().c_str(), reader.GetName().c_str(), reader.GetValue().c_str()};
  std::fclose(file);
  return out;
}

bool Opens(const std::string& line) {
  // The reader leaves square brackets that open a block as '{' and closing ones as '}', so braces
  // alone are looked for. A line with both opens nothing: "[ 0.5, 1, -2 ]" is a plain element.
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
  // Brackets, quotes and the comma are trimmed from the ends of a value only. That is why the last
  // case loses its closing quote and outer brackets but keeps the quote and brackets inside. A key
  // with a blank is split at the blank: "Bump Strength" gives the name Bump and the value
  // Strength.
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
    // Checks that a brace from inside a string does not count in the cleaned line: "Left {" has
    // one in its value and must still be a plain line.
    EXPECT_EQ(Opens(read.line), c.kind == 1) << read.line;
    EXPECT_EQ(Closes(read.line), c.kind == 2) << read.line;
  }
}

TEST(DazLineReaderTest, AnOverlongLineGivesNoValue) {
  // With 1210 characters the reference is too long to keep. The name stands before it on the line
  // and is still read.
  const std::string reference = "/data/" + std::string(1200, 'a') + ".dsf";
  const ReadLine read = ReadOne("\"url\" : \"" + reference + "#geo\",\n");
  EXPECT_EQ(read.name, "url");
  EXPECT_EQ(read.value, "");
}

// Every line of `text` with something left after cleaning, as "value|kind"
// (kind: o opening, c closing, - neither), read one line at a time from the
// file or taken in bulk from a QTV_LineSource.
std::vector<std::string> CleanedLines(const std::string& text, bool bulk) {
  FILE* file = tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  std::vector<std::string> out;
  const auto add = [&](const std::string& value, bool opens, bool closes) {
    // A line that both opens and closes gets "-", like one that does neither.
    out.push_back(value + "|" + (opens && !closes ? "o" : closes && !opens ? "c" : "-"));
  };
  ExposedReader reader(file);
  if (bulk) {
    // The bulk path reads the file through its own source, starting at offset 0, and the reader
    // only cleans what the source hands over.
    QTV_LineSource source(file, 0);
    DazElement element;
    while (reader.Take(source, element))
      if (!element.blank) add(std::string(element.begin, element.end), element.opens, element.closes);
  } else {
    // The end of the file is noticed only by a read that meets it, so the last round may give
    // nothing; the check for an empty line drops that, as the blank flag does in the bulk path.
    while (!std::feof(file)) {
      reader.ReadLine();
      const std::string line = reader.GetLine().c_str();
      if (!line.empty())
        add(reader.GetValue().c_str(), line.find('{') != std::string::npos, line.find('}') != std::string::npos);
    }
  }
  std::fclose(file);
  return out;
}

TEST(DazLineReaderTest, LinesTakenInBulkReadAsLinesReadOneByOne) {
  const std::string numbers = "\t\t[ 0.5, 1, -2 ],";
  // Long enough to be cut into several pieces, so the two paths must cut at the same places.
  std::string longNumbers = "\t[ 1";
  while (longNumbers.size() < 2500) longNumbers += ", 2.25";
  longNumbers += " ],";
  // A line of exactly the longest length the reader takes, then its end.
  const std::string fullPiece = "[ " + std::string(995, '7') + " ]";
  // The cuts fall inside the string, so the reader has to remember from piece to piece that it is
  // within quotes. The brackets of "[ 3 ]" after the closing quote count as brackets again.
  std::string longString = "\"name\" : \"";
  while (longString.size() < 1500) longString += "a [b] {c} \\\" ";
  longString += "\", [ 3 ],";
  std::string big;  // past the source's buffer: lines across its refills
  // A little over 3 MiB. The running number makes each line different, so one lost, repeated or
  // torn at a refill shows in the comparison.
  for (int i = 0; big.size() < (size_t{3} << 20); ++i) big += "\t\t\t[ " + std::to_string(i) + ", 0.125, -7 ],\n";
  // The explicit length of 25 in the control characters case is needed because the text holds a
  // zero byte, at which a plain literal would end.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"line ends", numbers + "\n" + numbers + "\r\n[ 1, 2 ]\r[ 3 ]\n\r\n\r[ 4 ]"},
      {"strings", "\"label\" : \"Left {\",\n\t\"keys\" : [ [ 0, \"/a [1].png\" ] ]\n\"na\\\"me\" : 1,\n"},
      {"blocks", "{\n\t\"vertices\" : {\n\t\t\"values\" : [\n" + numbers + "\n\t\t]\n\t},\n}\n"},
      {"compact elements", "[0.5,1,-2],\n[ 1,2 ]\n  ,  \n:\n"},
      {"byte-order mark", "\xEF\xBB\xBF{\n\xEF\xBB\xBF[ 1, 2 ],\n"},
      {"control characters", std::string("[ 1,\x01 2, \v3 ],\n[ 4\0, 5 ]\n", 25) + "\"a\x02\" : \"b\",\n"},
      {"overlong lines", longNumbers + "\n" + numbers + "\n" + fullPiece + "\n" + fullPiece + "\r\n" + fullPiece},
      {"a string across cut lines", longString + "\n" + numbers + "\n"},
      {"no line end at the end", numbers + "\n[ 9, 8 ]"},
      {"a large file", big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The line by line result is the reference, so this test compares the two paths and not fixed
    // values.
    const std::vector<std::string> expected = CleanedLines(c.text, false);
    // Two empty lists would be equal too.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(CleanedLines(c.text, true), expected);
  }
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
  // The first of the three keys with a text wins: "Lamp" has its label before its id, and the
  // third object passes over its empty id and takes the type, which stands before the label.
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
  // Were the brace in "Left {" counted, the block "a" would stay open and "b" would end up inside
  // it.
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
  // The node "values" stays as a leaf; only its elements are left out.
  EXPECT_EQ(Shape(root->FirstChild()), "vertices(count=2 values) after=1");
  DufFileImporter duf;
  root = duf.ImportTree(path.c_str());
  ASSERT_NE(root, nullptr);
  // The same file, so the importer and not the file extension decides what is kept. Each element
  // line becomes one nameless child that holds the whole line's text, "0, 0, 0".
  EXPECT_EQ(Shape(root->FirstChild()), "vertices(count=2 values(=0, 0, 0 =1, 0, 0)) after=1");
}

TEST_F(DazTreeTest, ADsfTreePassesOverValuesBlocksUpToTheirOwnEnd) {
  // Over 2200 characters, with the closing bracket only at the very end, so the pass over the
  // block meets the element in pieces and must not take a cut for its end.
  std::string longLine = "\t\t\t[ 1";
  while (longLine.size() < 2200) longLine += ", 0.5";
  longLine += " ],";
  const struct {
    const char* what;
    std::string values;
  } cases[] = {
      {"an empty array on its line", "\t\t\"values\" : [ ]\n"},
      {"a whole array on its line", "\t\t\"values\" : [ [ 0, 0, 0 ], [ 1, 0, 0 ] ]\n"},
      {"strings with brackets", "\t\t\"values\" : [\n\t\t\t\"Arm ]\",\n\t\t\t\"} {\"\n\t\t]\n"},
      {"an overlong element", "\t\t\"values\" : [\n" + longLine + "\n\t\t\t[ 2 ]\n\t\t]\n"},
      {"nested arrays", "\t\t\"values\" : [\n\t\t\t[\n\t\t\t\t1\n\t\t\t],\r\n\t\t\t[ 2 ]\r\t\t]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The block stands between "count" and the end of "a", so stopping too early or too late would
    // move "after" or leave "a" open.
    const std::string path = Write("v.dsf", "{\n\t\"a\" : {\n\t\t\"count\" : 2,\n" + c.values + "\t},\n\t\"after\" : 1\n}\n");
    DsfFileImporter dsf;
    QTV_CR2TreeNode* root = dsf.ImportTree(path.c_str());
    ASSERT_NE(root, nullptr);
    const std::string shape = Shape(root->FirstChild());
    EXPECT_TRUE(shape.starts_with("a(count=2 values")) << shape;
    EXPECT_TRUE(shape.ends_with(") after=1")) << shape;
    // The search starts behind the parenthesis of "a(", so any further one means that a node below
    // it has children.
    EXPECT_EQ(shape.find('(', 2), std::string::npos) << shape;  // "values" has no children
  }
}

TEST_F(DazTreeTest, AnEntryCalledValuesIsNoValuesNode) {
  // An entry whose id, label or type is "values" would otherwise become a
  // "values" node with children, which the loaders take for an array.
  const struct {
    const char* text;
    const char* shape;
  } cases[] = {
      {"{\n{\n\"id\" values\n}", "(id=values)"},
      {"{\n\t{\n\t\t\"id\" : \"values\",\n\t\t\"count\" : 1\n\t}\n}\n", "(id=values count=1)"},
      {"{\n\t{\n\t\t\"type\" : \"Values\",\n\t\t\"label\" : \"Smile\"\n\t}\n}\n", "Smile(type=Values label=Smile)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = Write("v.dsf", c.text);
    DsfFileImporter dsf;
    QTV_CR2TreeNode* root = dsf.ImportTree(path.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Shape(root->FirstChild()), c.shape);
  }
}

}  // namespace
