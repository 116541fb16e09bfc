// Character files read into node trees (loading and verbatim forms, plain
// and compressed), crafted files refused with a warning naming them, and
// trees written back.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "content/QTV_CR2TreeFile.h"
#include "content/QTV_FigureFileCheck.h"
#include "io/content/content_fixture.h"
#include "qtv_test_text_file.h"

namespace {

using Tree = std::unique_ptr<QTV_CR2TreeNode>;

class CR2TreeFileTest : public ContentFolderTest {
 protected:
  // Makes about 200 KB of lines that deflate cannot fold into a few repeats. 100003 is prime and i
  // stays far below it, so no number comes twice: i = 1 gives "x 7919", i = 13 gives 102947 %
  // 100003, so "x 2944". The crafted "cut.crz" relies on this, because its first 500 compressed
  // bytes must end in the middle of the stream.
  static std::string Varied() {
    std::string text = "{\nactor a\n";
    for (int i = 0; text.size() < 200000; ++i) text += "x " + std::to_string(i * 7919 % 100003) + "\n";
    return text;
  }
  // Passes the first child and not the root, since WriteCR2Tree takes a chain of siblings and
  // prints the braces around it itself. The root's own name and value therefore never appear in
  // the text, and a null root or one without children yields an empty block.
  std::string Written(const QTV_CR2TreeNode* root) {
    QTV_TestTextFile file;
    EXPECT_TRUE(WriteCR2Tree(file.get(), root ? root->FirstChild() : nullptr, 0));
    return file.Text();
  }
};

// The input has no indentation and the output gains one tab per level. An entry without a value is
// still followed by the separating blank, hence "version " with a trailing space.
TEST_F(CR2TreeFileTest, VerbatimTreeIsWrittenBackExactly) {
  const std::string path = Write("a.cr2", "{\nversion\n{\nnumber 4.01\n}\nactor hip:1\n{\n}\n}\n");
  Tree root(ImportCR2Tree(path.c_str(), true));
  ASSERT_TRUE(root);
  EXPECT_EQ(Written(root.get()), "{\n\tversion \n\t{\n\t\tnumber 4.01\n\t}\n\tactor hip:1\n\t{\n\t}\n}\n");
}

// The same file is read in both forms. With false, the block of "Actor body:1" is added to the
// earlier BODY:1 although the case differs, and the hip entry ends up behind figure; with true,
// every entry stays where the file has it.
TEST_F(CR2TreeFileTest, LoadingFormJoinsActorsAndSkipsDeltas) {
  const std::string text =
      "{\r\nversion\r\n{\r\nnumber 4.01\r\n}\r\nactor BODY:1\r\n{\r\nx 1\r\n}\r\nactor hip:1\r\n{\r\ndeltas\r\n{\r\n"
      "d 1 0.1 0 0\r\nd 2 0.1 0 0\r\n}\r\nz 3\r\n}\r\nActor body:1\r\n{\r\ny 2\r\n}\r\nfigure\r\n{\r\n}\r\n}\r\n";
  const std::string path = Write("b.cr2", text);
  Tree loading(ImportCR2Tree(path.c_str(), false));
  ASSERT_TRUE(loading);
  EXPECT_EQ(Shape(loading->FirstChild()),
            "version(number=4.01) actor=BODY:1(x=1 y=2) figure actor=hip:1(deltas z=3)");
  Tree verbatim(ImportCR2Tree(path.c_str(), true));
  ASSERT_TRUE(verbatim);
  EXPECT_EQ(Shape(verbatim->FirstChild()),
            "version(number=4.01) actor=BODY:1(x=1) actor=hip:1(deltas(d=1 0.1 0 0 d=2 0.1 0 0) z=3) "
            "Actor=body:1(y=2) figure");
  // The search starts at the first top entry and has to go down into hip:1, because the deltas
  // entry is a child of that actor and not a top-level sibling.
  const QTV_CR2TreeNode* deltas = QTV_CR2TreeNode::FindInSubtree(loading->FirstChild(), "deltas", nullptr, 0);
  ASSERT_NE(deltas, nullptr);
  // The writer prints braces for a flagged entry even when it has no children (see WriterEdges),
  // so a skipped block must not leave the flag set.
  EXPECT_FALSE(deltas->HasBlock());
}

TEST_F(CR2TreeFileTest, EdgesOfTheBraceGrammar) {
  struct Case {
    const char* text;
    const char* shape;  // null: no tree
  };
  // Only the first character of a line decides whether it is a brace: "{abc" opens and "}abc"
  // closes, while in "figure {" the brace is just the value, so no block opens and "actor a"
  // becomes a sibling. A tree without any entry counts as no tree, which is why "{\n}\n" and the
  // empty file both expect null.
  const Case cases[] = {
      {"{\n}\n", nullptr},
      {"", nullptr},
      {"{\nactor a\n{\n{\nx 1\n}\n}\n}\n", "actor=a"},                // an unnamed block goes
      {"{\nfigure {\nactor a\n}\n", "figure={ actor=a"},              // brace on the entry's line
      {"{\nactor x\n{abc\nactor a\n}abc\nactor b\n}\n", "actor=x(actor=a) actor=b"},  // the first character counts
      {"actor before\n{\nactor a\n}\nactor after\n", "actor=a"},      // outside entries die
      {"{\nactor a\n}\n}\n}\nactor late\n{\nactor x\n}\n", "actor=a"},  // extra closings end it
      {"{\nactor a\n{\n", "actor=a(<AVAILABLE>)"},                // an open block keeps its placeholder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every row overwrites the same e.cr2, so a row must be finished with the file before the next
    // one starts.
    const std::string path = Write("e.cr2", c.text);
    Tree root(ImportCR2Tree(path.c_str(), true));
    // Rows without a tree leave the loop body here, before the root is dereferenced below.
    if (!c.shape) {
      EXPECT_FALSE(root);
      continue;
    }
    // A fatal assertion returns from the whole test, so the rows after a failing one are not run;
    // going on would dereference null.
    ASSERT_TRUE(root);
    EXPECT_EQ(Shape(root->FirstChild()), c.shape);
    EXPECT_EQ(root->NextSibling(), nullptr);  // nothing outside the tree, so nothing outlives it
    EXPECT_EQ(root->GetPreviousSibling(), nullptr);
  }
}

TEST_F(CR2TreeFileTest, CompressedFileReadsAsItsPlainTextAndItsCopyIsGone) {
  const std::string text = "{\nversion\n{\nnumber 4.01\n}\nactor hip:1\n{\nx 1\n}\n}\n";
  const std::string plain = Write("f.cr2", text);
  // The upper-case extension also checks that the case of the file's ending does not matter.
  const std::string packed = Write("f.CRZ", Deflate(text));
  Tree a(ImportCR2Tree(plain.c_str(), false));
  Tree b(ImportCR2Tree(packed.c_str(), false));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Written(a.get()), Written(b.get()));
  // Both trees are still alive at this point, so the unpacked copy has to be deleted by the import
  // itself and not by the end of the tree. GenericTreeImporter differs: it keeps its copy until it
  // is destroyed.
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(CR2TreeFileTest, CraftedFilesAreRefusedWithAWarningNamingThem) {
  // Each round opens a block and puts one entry in it, so the next brace has an entry to hang on:
  // 5000 levels below "actor a", none of them closed. The lambda is called on the spot to build
  // the string inside the initializer.
  const std::string deep = "{\nactor a\n" + [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "{\nx 1\n";
    return s;
  }();
  std::string bombText = "{\nactor a\n";
  // Pads the text with blanks to 20 MiB (20971520 bytes). A run of one character compresses
  // extremely well, so the file on disk is tiny while its contents are not.
  bombText.resize(size_t(20) << 20, ' ');
  const CraftedFile cases[] = {
      {"deep.cr2", deep, "deeper than"},
      {"bomb.crz", Deflate(bombText), "inflates to more than"},
      {"cut.crz", Deflate(Varied()).substr(0, 500), "damaged"},
  };
  for (const CraftedFile& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per row, because the check below wants exactly one warning and would otherwise count
    // those of the rows before.
    Warnings().clear();
    const std::string path = Write(c.name, c.bytes);
    Tree root(ImportCR2Tree(path.c_str(), false));
    EXPECT_FALSE(root);
    ASSERT_EQ(Warnings().size(), 1u);
    ExpectRefusalNames(Warnings()[0], path, c.words);
  }
  // A refusal in the middle of unpacking must clean up as well, which the two .crz rows exercise.
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(CR2TreeFileTest, WriterEdges) {
  // The root lives on the stack and its children on the heap. AddChild hands them over to the
  // parent, so the test deletes none of them itself.
  QTV_CR2TreeNode root("", "", 0);
  auto* flagged = new QTV_CR2TreeNode("figure", "", 0);
  // With the flag alone the entry is written with an empty pair of braces, while "actor a" below
  // gets its braces from having a child without ever being flagged here.
  flagged->SetHasBlock(true);
  root.AddChild(flagged);
  auto* parent = new QTV_CR2TreeNode("actor", "a", 0);
  root.AddChild(parent);
  parent->AddChild(new QTV_CR2TreeNode("x", "1", 0));
  EXPECT_EQ(Written(&root), "{\n\tfigure \n\t{\n\t}\n\tactor a\n\t{\n\t\tx 1\n\t}\n}\n");

  QTV_TestTextFile empty;
  // A null chain is valid and still gives both braces, indented by the depth passed in, here two
  // tabs.
  EXPECT_TRUE(WriteCR2Tree(empty.get(), nullptr, 2));
  EXPECT_EQ(empty.Text(), "\t\t{\n\t\t}\n");

  // A long line is written whole: 999 characters of value after 3 tabs.
  QTV_CR2TreeNode longRoot("", "", 0);
  // 999 characters is the longest value a node keeps; one more and it stores "ERROR" instead, as
  // the node tests show.
  const std::string value(999, 'v');
  longRoot.AddChild(new QTV_CR2TreeNode("name", value.c_str(), 0));
  EXPECT_EQ(Written(&longRoot), "{\n\tname " + value + "\n}\n");
}

// Large trees are written by several threads: the bytes are those of the
// plain recursive form, whatever the tree's shape.
void AppendBlock(std::string& out, const QTV_CR2TreeNode* first, int depth) {
  out.append(static_cast<size_t>(depth), '\t') += "{\n";
  for (const QTV_CR2TreeNode* n = first; n; n = n->NextSibling()) {
    // The blank is added even when the value is empty, and the expected text depends on that:
    // "figure" without a value becomes "figure ".
    out.append(static_cast<size_t>(depth + 1), '\t') += std::string(n->GetName()) + " " + n->GetValue() + "\n";
    // Recursing on the flag as well as on children gives empty flagged blocks their braces. The
    // siblings are walked by the loop, so the stack grows with nesting only and not with the
    // length of a chain.
    if (n->HasBlock() || n->FirstChild()) AppendBlock(out, n->FirstChild(), depth + 1);
  }
  out.append(static_cast<size_t>(depth), '\t') += "}\n";
}

std::string ExpectedBlock(const QTV_CR2TreeNode* first, int depth) {
  std::string out;
  AppendBlock(out, first, depth);
  return out;
}

// Returns the new node so that calls can be nested; the pointer stays valid as long as the
// parent's tree does.
QTV_CR2TreeNode* Add(QTV_CR2TreeNode* parent, const std::string& name, const std::string& value) {
  auto* node = new QTV_CR2TreeNode(name.c_str(), value.c_str(), 0);
  parent->AddChild(node);
  return node;
}

// Returns the parent and not a leaf, so a block can be filled in the same expression that creates
// it. The values differ by their running number ("0 0.001 -0.002", "1 0.001 -0.002"), so lines
// written out of order or twice would show.
QTV_CR2TreeNode* Leaves(QTV_CR2TreeNode* parent, int count, const char* name) {
  for (int i = 0; i < count; ++i) Add(parent, name, std::to_string(i) + " 0.001 -0.002");
  return parent;
}

TEST_F(CR2TreeFileTest, LargeTreesAreWrittenAsThePlainForm) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*build)(QTV_CR2TreeNode* root);
  };
  const Case cases[] = {
      {"many actors with channel and delta blocks, empty flagged blocks and long values",
       [](QTV_CR2TreeNode* root) {
         // Each actor brings 19 entries: itself, channels, 5 targetGeom with 2 leaves each, figure
         // and name. Every third one adds deltas with 50 leaves, so the tree has 600 * 19 + 200 *
         // 51 = 21600 entries.
         for (int a = 0; a < 600; ++a) {
           QTV_CR2TreeNode* actor = Add(root, "actor", "part" + std::to_string(a) + ":1");
           QTV_CR2TreeNode* channels = Add(actor, "channels", "");
           for (int c = 0; c < 5; ++c) Leaves(Add(channels, "targetGeom", "shape" + std::to_string(c)), 2, "k");
           Add(actor, "figure", "")->SetHasBlock(true);
           // Lengths run from 900 to 998, just within what a node can store.
           Add(actor, "name", std::string(900 + a % 99, 'n'));
           if (a % 3 == 0) Leaves(Add(actor, "deltas", ""), 50, "d");
         }
       }},
      {"one entry holding every block below it",
       [](QTV_CR2TreeNode* root) {
         // A single top entry holds all 28000 leaves, so cutting the work between top-level
         // siblings alone would give one piece.
         QTV_CR2TreeNode* figure = Add(root, "figure", "");
         for (int a = 0; a < 40; ++a) Leaves(Add(figure, "actor", "a" + std::to_string(a)), 700, "d");
       }},
      {"a flat chain longer than the runs it is cut into",
       [](QTV_CR2TreeNode* root) { Leaves(root, 30000, "v"); }},
      {"nesting deeper than the tabs written at once, then many leaves",
       [](QTV_CR2TreeNode* root) {
         QTV_CR2TreeNode* at = root;
         for (int d = 0; d < 4200; ++d) {
           QTV_CR2TreeNode* child = Add(at, "level", std::to_string(d));
           // The side leaves are added after the child, so the writer has to come back up from the
           // deep block and go on with them. This happens at d = 0, 1000, 2000, 3000 and 4000.
           if (d % 1000 == 0) Leaves(at, 3, "side");
           at = child;
         }
         // These leaves sit below 4200 levels and are indented by 4201 tabs each, so the text is
         // mostly tabs, about 84 MB of them.
         Leaves(at, 20000, "d");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTV_CR2TreeNode root("", "", 0);
    c.build(&root);
    EXPECT_EQ(Written(&root), ExpectedBlock(root.FirstChild(), 0));
    // A chain from a later sibling on, at a depth.
    const QTV_CR2TreeNode* later = root.FirstChild()->NextSibling() ? root.FirstChild()->NextSibling() : root.FirstChild();
    QTV_TestTextFile file;
    // Starting from a later sibling must leave out the entries before it, and the depth must shift
    // every line. The tree with a single top entry falls back to that entry.
    EXPECT_TRUE(WriteCR2Tree(file.get(), later, 2));
    EXPECT_EQ(file.Text(), ExpectedBlock(later, 2));
  }
}

TEST_F(CR2TreeFileTest, LargeTreeToAFileThatRefusesWritesAnswersFalse) {
  QTV_CR2TreeNode root("", "", 0);
  // 40000 leaves are too much to sit unnoticed in the stream's buffer, so a failing write has to
  // surface while the tree is written and not only when the file is closed.
  for (int a = 0; a < 100; ++a) Leaves(Add(&root, "actor", "a"), 400, "d");
  const std::string path = Write("read_only.cr2", "{\n}\n");
  // Opened for reading only, so each write to the stream fails whatever the user's rights, root
  // included.
  FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(WriteCR2Tree(file, root.FirstChild(), 0));
  std::fclose(file);
  EXPECT_EQ(Read(path), "{\n}\n");
}

TEST_F(CR2TreeFileTest, CompanionScriptTest) {
  struct Case {
    const char* text;
    bool geometryKeys;
    bool passes;
    int warningText;  // 0 none, 1924, 1925
  };
  // Puts "actor" at offset 998 of one long line. The row expects a pass, so the key has to be
  // found even when it stands far from the line's start.
  std::string longLine(998, 'x');
  longLine.append("actor a\n");
  // The outcome depends on which key is met: a runPythonScript line gives 1924, a file without a
  // known key gives 1925, and objFileGeom counts as geometry only when geometryKeys is true. The
  // indented brace and the capital in "Actor hip" must not matter.
  const Case cases[] = {
      {"{\nversion\n{\nnumber 4\n}\nfigureResFile x\n}\n", false, true, 0},
      {"{\nrunPythonScript \"a.py\"\n}\n", false, false, 1924},
      {"{\n\t\t{\nActor hip\n}\n}\n", false, true, 0},
      {"{\nobjFileGeom 0 0 x.obj\n}\n", false, false, 1925},
      {"{\nobjFileGeom 0 0 x.obj\n}\n", true, true, 0},
      {"", false, false, 1925},
      {longLine.c_str(), false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Warnings().clear();
    const std::string path = Write("c.pp2", c.text);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char first[4] = {};
    // Moves the position off zero, so the check after the call shows that the position is put back
    // and not simply rewound. For the empty text nothing is read and the position stays 0.
    std::fread(first, 1, 1, f);
    const long before = std::ftell(f);
    EXPECT_EQ(TestFigurioFileForDSONScript(path.c_str(), f, c.geometryKeys), c.passes);
    EXPECT_EQ(std::ftell(f), before);
    std::fclose(f);
    if (c.warningText == 0) {
      EXPECT_TRUE(Warnings().empty());
    } else {
      ASSERT_EQ(Warnings().size(), 1u);
      if (c.warningText == 1924)
        EXPECT_EQ(Warnings()[0],
                  "This file appears to be a Figurio companion file ( points to python/DSON script ) and not a "
                  "native Figurio file. Please try exporting the file out of DAZ studio instead.");
      else
        EXPECT_EQ(Warnings()[0],
                  "No supported geometry data was found in the file\n\n" + path + "\n\nso it cannot be opened.");
    }
  }
}

}  // namespace
