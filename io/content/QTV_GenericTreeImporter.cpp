// The generic tree importer and its line reader.
#include "content/QTV_GenericTreeImporter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_ContentLines.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "platform/QTV_OS.h"

// The three texts emptied in place: every writer ends its text with a zero.
void TextFileReadLineBuffer::Clear() {
  line_.GetData()[0] = 0;
  name_.GetData()[0] = 0;
  value_.GetData()[0] = 0;
}

bool TextFileReadLineBuffer::ReadLine() {
  Clear();
  if (!file_) return false;
  QTV_ReadLine(line_.GetData(), QTV_String::kCapacity, file_);
  SplitCleanedLine();
  return true;
}

void TextFileReadLineBuffer::SplitCleanedLine() {
  CleanLine();
  QTV_SplitContentLine(line_.c_str(), name_.GetData(), value_.GetData());
  CleanName();
  CleanValue();
}

bool TextFileReadLineBuffer::ReadLineText() {
  Clear();
  if (!file_) return false;
  QTV_ReadLine(line_.GetData(), QTV_String::kCapacity, file_);
  CleanLine();
  return true;
}

GenericTreeImporter::GenericTreeImporter(int32_t braceMode) : braceMode_(braceMode) {}

GenericTreeImporter::~GenericTreeImporter() {
  delete root_;
  root_ = current_ = nullptr;
  CloseFile();
  if (!errorText_.empty()) QTV_OS::PrintWarning("%s", errorText_.c_str());
}

TextFileReadLineBuffer* GenericTreeImporter::CreateLineReader() {
  if (!file_) {
    ReportError("Error creating file reader. InFile is NULL");
    return nullptr;
  }
  return new FigurioTextFileReadLineBuffer(file_);
}

bool GenericTreeImporter::ReportError(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  const QTV_String message = QTV_String::Format(format, QTV_PRINTF_ARGS);
  if (errorText_.empty())
    errorText_ = reporterName_ + " : " + message.c_str();
  else
    errorText_ += std::string("\n>    ") + message.c_str();
  return false;
}

int GenericTreeImporter::SeekTo(int64_t offset) { return file_ ? fseeko(file_, offset, SEEK_SET) : -1; }

long GenericTreeImporter::GetChildValueInt(const QTV_CR2TreeNode* node, const char* word) {
  const QTV_CR2TreeNode* child = QTV_CR2TreeNode::FindChild(node, word, nullptr, 0);
  return child ? atol(child->GetValue()) : 0;
}

void GenericTreeImporter::SkipRefusedBlock(bool opening) {
  // Skipped by counting braces: a line that does not open the block itself
  // leaves it to the next line (a brace on a line of its own).
  int64_t count = opening ? 1 : 0;
  while (!AtEnd()) {
    lineReader_->ReadLineText();
    const char* skipped = lineReader_->GetLine().c_str();
    const bool open = std::strchr(skipped, '{') != nullptr;
    const bool close = std::strchr(skipped, '}') != nullptr;
    if (open && !close) ++count;
    if (close && !open) --count;
    if (count == 0) break;
  }
}

bool GenericTreeImporter::AtEnd() const { return !file_ || feof(file_); }

void GenericTreeImporter::CloseFile() {
  if (file_) QTV_fclose(file_);
  file_ = nullptr;
  delete lineReader_;
  lineReader_ = nullptr;
  tempCopy_.Remove();
  lineOffset_ = 0;
  fileName_.clear();
}

bool GenericTreeImporter::OpenPath(const char* path) {
  fileName_ = path ? path : "";
  if (file_) return ReportError("Error opening the file %s", path ? path : "");
  file_ = path && *path ? QTV_fopen(path, "rb") : nullptr;
  delete lineReader_;
  lineReader_ = nullptr;
  if (file_) lineReader_ = CreateLineReader();
  return file_ != nullptr;
}

bool GenericTreeImporter::OpenFile(const char* path) {
  CloseFile();
  sourcePath_ = path ? path : "";
  // Compression is told by content, never by the extension: every file is
  // tried as compressed first.
  if (tempCopy_.Make(path)) {
    OpenPath(tempCopy_.Path().c_str());
  } else if (!tempCopy_.Error().empty()) {
    // Compressed, but damaged, past its cap or not writable: not read at all.
    return ReportError("%s", tempCopy_.Error().c_str());
  }
  if (!file_) OpenPath(path);
  if (!file_) return ReportError("Error opening the file %s", path ? path : "");
  if (!AcceptOpenedFile()) {
    CloseFile();
    return false;
  }
  return true;
}

QTV_CR2TreeNode* GenericTreeImporter::ImportTree(const char* path) {
  QTV_TRACE("GenericTreeImporter::ImportTree", 1);
  errorText_.clear();
  if (!path || !*path) {
    ReportError("FileName is blank");
    return nullptr;
  }
  if (!OpenFile(path)) return nullptr;
  if (!lineReader_) return nullptr;
  delete root_;
  root_ = current_ = new QTV_CR2TreeNode("TOP_NODE", "", 0);

  // Opening pass: everything up to the first line that begins with "{".
  bool opened = false;
  while (!opened && !AtEnd()) {
    lineReader_->ReadLine();
    opened = lineReader_->GetLine().c_str()[0] == '{';
  }
  if (!opened) return root_;

  auto refuse = [&](const char* format, long long limit) {
    ReportError(format, path, limit);
    delete root_;
    root_ = current_ = nullptr;
    return nullptr;
  };
  int depth = 0;
  int64_t nodes = 0;
  // The last child of every open block, from the root down to current_: a
  // new line is linked after it at once instead of after a walk along all
  // its siblings (arrays of many thousand lines).
  std::vector<QTV_CR2TreeNode*> lastChildren{nullptr};
  while (!AtEnd()) {
    lineOffset_ = ftello(file_);
    lineReader_->ReadLine();
    const char* line = lineReader_->GetLine().c_str();
    if (!*line) continue;
    const bool hasOpen = std::strchr(line, '{') != nullptr;
    const bool hasClose = std::strchr(line, '}') != nullptr;
    const bool opening = hasOpen && !hasClose;
    const bool closing = hasClose && !hasOpen;
    // The reader's name stays until its next line.
    const char* word = lineReader_->GetName().c_str();
    if (!AcceptLine(word)) continue;
    if (!current_) break;  // the outermost block has closed
    if (closing) {
      current_ = current_->Parent();
      if (depth > 0) --depth;
      lastChildren.pop_back();
      continue;
    }
    QTV_CR2TreeNode*& last = lastChildren.back();
    QTV_CR2TreeNode* node = nullptr;
    if (opening && braceMode_ == 1) {
      node = last ? last : current_->LastChild();
      if (!node) continue;
    } else {
      if (++nodes > QTV_CR2TreeLimits::maxNodes)
        return refuse("The file %s holds more than %d lines and cannot be read", QTV_CR2TreeLimits::maxNodes);
      node = new QTV_CR2TreeNode(word, lineReader_->GetValue().c_str(), lineOffset_);
      if (last)
        last->InsertAfter(node);
      else
        current_->AddChild(node);
      last = node;
      OnNodeAdded(node);
    }
    if (AcceptChildBlock(word)) {
      if (opening) {
        if (++depth > QTV_CR2TreeLimits::maxDepth)
          return refuse("The file %s nests its blocks deeper than %d levels and cannot be read",
                        QTV_CR2TreeLimits::maxDepth);
        current_ = node;
        lastChildren.push_back(nullptr);
      }
      continue;
    }
    SkipRefusedBlock(opening);
  }
  return root_;
}
