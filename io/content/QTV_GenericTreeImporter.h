// Reading brace-nested text files, plain or compressed, line by line into a
// tree of QTV_CR2TreeNode under a root named "TOP_NODE". The importers of
// prop files and DAZ Studio files derive from GenericTreeImporter and change
// how it reads through its hooks and the line reader they create.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/QTV_String.h"
#include "content/QTV_CR2TreeNode.h"
#include "files/QTV_Compression.h"

// Reads one line (at most 999 characters; a longer line continues as the
// next) and splits it into its first word and the trimmed rest, with three
// hooks that clean the line before and the two parts after the split.
class TextFileReadLineBuffer {
 public:
  explicit TextFileReadLineBuffer(FILE* file) : file_(file) {}
  virtual ~TextFileReadLineBuffer() = default;

  void Clear();
  bool ReadLine();
  // The next line cleaned as ReadLine cleans it, without its name and value
  // (which stay empty): for lines passed over by their braces alone.
  bool ReadLineText();
  const QTV_String& GetLine() const { return line_; }
  const QTV_String& GetName() const { return name_; }
  const QTV_String& GetValue() const { return value_; }

 protected:
  virtual void CleanLine() {}
  virtual void CleanName() {}
  virtual void CleanValue() {}
  // Cleans line_ and splits it into name_ and value_ (the steps of ReadLine
  // after the read).
  void SplitCleanedLine();

  QTV_String line_;
  QTV_String name_;
  QTV_String value_;
  FILE* file_ = nullptr;
};

class FigurioTextFileReadLineBuffer : public TextFileReadLineBuffer {
 public:
  using TextFileReadLineBuffer::TextFileReadLineBuffer;
};

class GenericTreeImporter {
 public:
  // braceMode 1: a line with an opening brace opens the last node of the
  // current block; any other value: it opens the node made from that line.
  explicit GenericTreeImporter(int32_t braceMode);
  // Destroys the tree, closes the file (deleting an inflated copy) and prints
  // the collected errors as one warning.
  virtual ~GenericTreeImporter();
  GenericTreeImporter(const GenericTreeImporter&) = delete;
  GenericTreeImporter& operator=(const GenericTreeImporter&) = delete;

  // The root "TOP_NODE" (owned by the importer), or null when the path is
  // empty, the file cannot be opened or accepted, or it nests too deep or
  // holds too many lines.
  QTV_CR2TreeNode* ImportTree(const char* path);
  bool OpenFile(const char* path);
  bool OpenPath(const char* path);
  void CloseFile();
  // Records a message (the reporter name before the first) and answers false.
  bool ReportError(const char* format, QTV_PRINTF_PARAMS);
  int SeekTo(int64_t offset);

  FILE* GetFile() const { return file_; }
  std::string GetFileName() const { return fileName_; }
  std::string GetErrorText() const { return errorText_; }
  TextFileReadLineBuffer* GetLineReader() const { return lineReader_; }
  QTV_CR2TreeNode* GetRoot() const { return root_; }
  void SetName(const char* name) { reporterName_ = name ? name : ""; }
  static long GetChildValueInt(const QTV_CR2TreeNode* node, const char* word);

 protected:
  virtual bool AcceptChildBlock(const char* /*word*/) { return true; }
  virtual bool AcceptLine(const char* /*word*/) { return true; }
  virtual TextFileReadLineBuffer* CreateLineReader();
  virtual void OnNodeAdded(QTV_CR2TreeNode* /*node*/) {}
  virtual bool AcceptOpenedFile() { return true; }
  // Passes over the lines of a block whose first line AcceptChildBlock
  // refused, up to the line that closes it; `opening`: that first line
  // opened the block.
  virtual void SkipRefusedBlock(bool opening);

 private:
  bool AtEnd() const;

  QTV_CR2TreeNode* root_ = nullptr;
  QTV_CR2TreeNode* current_ = nullptr;
  int64_t lineOffset_ = 0;
  FILE* file_ = nullptr;
  QTV_InflatedCopy tempCopy_;
  int32_t braceMode_ = 0;
  TextFileReadLineBuffer* lineReader_ = nullptr;
  std::string errorText_;
  std::string reporterName_ = "File Importer";
  std::string fileName_;
  std::string sourcePath_;  // the path the caller named (for messages)
};
