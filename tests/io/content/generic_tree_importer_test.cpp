// The generic tree importer: brace modes, refused blocks, collected errors,
// compressed files told by content, and crafted files refused.
#include <gtest/gtest.h>

#include <string>

#include "content/QTV_GenericTreeImporter.h"
#include "io/content/content_fixture.h"

namespace {

// Refuses the blocks of lines whose first word is "skip".
class SkippingImporter : public GenericTreeImporter {
 public:
  using GenericTreeImporter::GenericTreeImporter;

 protected:
  // Refusing a block keeps the line's own node; what follows it is dropped.
  bool AcceptChildBlock(const char* word) override { return std::string(word) != "skip"; }
  // Refusing a line means that no node is made for it at all, not even for a brace at its end.
  bool AcceptLine(const char* word) override { return std::string(word) != "drop"; }
};

class GenericTreeImporterTest : public ContentFolderTest {};

TEST_F(GenericTreeImporterTest, BraceModesAndRefusedBlocks) {
  struct Case {
    int mode;
    const char* text;
    const char* shape;
  };
  // In mode 0 a brace at the end of a line stays in the value and opens that line's block, while
  // "{}" opens none. In mode 1 such a line makes no node and its block goes to the node before it,
  // so "figure" receives x. A refused entry loses its block or, without one, the next line
  // ("lost"). With "drop {" the brace goes too, so the first closing brace already ends the tree.
  // The byte order mark keeps the first line from being an opening brace.
  const Case cases[] = {
      {1, "{\nactor BODY:1\n{\nx 1\n}\ny 2\n}\n", "actor=BODY:1(x=1) y=2"},
      {1, "{\nactor BODY:1 {\nx 1\n}\n}\n", "x=1"},  // opens the last node: none here
      {1, "{\nfigure\nactor a {\nx 1\n}\n}\n", "figure(x=1)"},
      {0, "{\nactor a {\nx 1\n}\ny {}\n}\n", "actor=a {(x=1) y={}"},
      {0, "header\n{\nskip 1\nlost\nkept 2\n}\n", "skip=1 kept=2"},
      {0, "{\nskip 1\n{\na\n{\nb\n}\n}\nkept 2\n}\n", "skip=1 kept=2"},
      {0, "{\nskip {\na\n}\nkept 2\n}\n", "skip={ kept=2"},
      {0, "{\ndrop {\na\n}\n}\nlate\n", "a"},
      {0, "{\na {\nb\n} trailing text\nc\n}\nd\n", "a={(b) c"},
      {0, "no brace at all\n", ""},
      {0, "\xEF\xBB\xBF{\nx\n}\n", ""},
      {1, "{\n   \nx\n}\n", " x"},  // a blank-only line is a node without name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = Write("g.txt", c.text);
    SkippingImporter importer(c.mode);
    // The root is not deleted here and is read only while the importer that made it is alive.
    QTV_CR2TreeNode* root = importer.ImportTree(path.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "TOP_NODE");
    EXPECT_EQ(Shape(root->FirstChild()), c.shape);
  }
}

TEST_F(GenericTreeImporterTest, ErrorsAreCollectedIntoOneWarning) {
  {
    // The inner scope matters: errors are only collected while the importer lives, and the single
    // warning appears when it is destroyed.
    GenericTreeImporter importer(0);
    importer.ReportError("first");
    importer.ReportError("second %d", 2);
    EXPECT_EQ(importer.GetErrorText(), "File Importer : first\n>    second 2");
    EXPECT_TRUE(Warnings().empty());
  }
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0], "File Importer : first\n>    second 2");
  Warnings().clear();
  {
    GenericTreeImporter importer(0);
    // An empty path gives null without recording an error, so the text below holds the missing
    // file alone.
    EXPECT_EQ(importer.ImportTree(""), nullptr);
    EXPECT_EQ(importer.ImportTree(Path("missing.pp2").c_str()), nullptr);
    EXPECT_EQ(importer.GetErrorText(), "File Importer : Error opening the file " + Path("missing.pp2"));
  }
  ASSERT_EQ(Warnings().size(), 1u);
}

TEST_F(GenericTreeImporterTest, CompressedFilesAreToldByContent) {
  const std::string text = "{\nprop box\n{\nx 1\n}\n}\n";
  // Both compressed forms are stored under the plain .pp2 ending, so the name gives the importer
  // no hint.
  for (int bits : {31, 15}) {
    const std::string path = Write("p.pp2", Deflate(text, bits));
    {
      GenericTreeImporter importer(1);
      QTV_CR2TreeNode* root = importer.ImportTree(path.c_str());
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(Shape(root->FirstChild()), "prop=box(x=1)");
      EXPECT_NE(importer.GetFileName(), path);  // the temporary copy is read
      EXPECT_EQ(TempFilesLeft(), 1u);
      // The file says "x" and the lookup asks for "X", so child names are compared without case.
      EXPECT_EQ(GenericTreeImporter::GetChildValueInt(root->FirstChild(), "X"), 1);
    }
    // Checked after the scope has closed, because the importer's end is what removes its temporary
    // copy.
    EXPECT_EQ(TempFilesLeft(), 0u);
  }
  const std::string plain = Write("plain.pp2", text);
  GenericTreeImporter importer(1);
  ASSERT_NE(importer.ImportTree(plain.c_str()), nullptr);
  EXPECT_EQ(importer.GetFileName(), plain);
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(GenericTreeImporterTest, CraftedFilesAreRefusedNamingTheFile) {
  std::string deep = "{\n";
  // Each line opens a block under itself, 100000 levels deep and never closed.
  for (int i = 0; i < 100000; ++i) deep += "a {\n";
  std::string bomb = "{\n";
  bomb.resize(size_t(24) << 20, '\n');
  const CraftedFile cases[] = {
      {"deep.duf", deep, "deeper than"},
      {"bomb.pp2", Deflate(bomb), "inflates to more than"},
  };
  for (const CraftedFile& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes);
    GenericTreeImporter importer(0);
    EXPECT_EQ(importer.ImportTree(path.c_str()), nullptr);
    // The importer is still alive, so the refusal is read from its error text; the warning has not
    // been given yet.
    ExpectRefusalNames(importer.GetErrorText(), path, c.words);
  }
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(GenericTreeImporterTest, TooManyLinesAreRefused) {
  // The limit is static and shared by every reader in the process. Nothing between here and the
  // restore returns early, so the tests that follow get the old value back even if the import
  // check fails.
  const int64_t saved = QTV_CR2TreeLimits::maxNodes;
  QTV_CR2TreeLimits::maxNodes = 100;
  std::string text = "{\n";
  for (int i = 0; i < 200; ++i) text += "x\n";
  const std::string path = Write("many.duf", text);
  GenericTreeImporter importer(0);
  EXPECT_EQ(importer.ImportTree(path.c_str()), nullptr);
  QTV_CR2TreeLimits::maxNodes = saved;
  EXPECT_NE(importer.GetErrorText().find("more than 100 lines"), std::string::npos) << importer.GetErrorText();
}

}  // namespace
