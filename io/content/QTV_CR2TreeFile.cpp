// Reading character files into node trees and writing node trees back.
#include "content/QTV_CR2TreeFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_FigureFileCheck.h"
#include "files/QTV_Compression.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "platform/QTV_OS.h"

namespace {

const char kPlaceholder[] = "<AVAILABLE>";

bool IsPlaceholder(const QTV_CR2TreeNode* node) { return std::strcmp(node->GetName(), kPlaceholder) == 0; }

int DepthOf(const QTV_CR2TreeNode* node, int limit) {
  int depth = 0;
  for (const QTV_TreeNode* at = node; at && at->GetParent() && depth <= limit; at = at->GetParent()) ++depth;
  return depth;
}

// Lines of a file read through a large buffer with the rules of
// QTV_ReadLine (CR, LF, CR LF and LF CR each end one line; a line longer
// than the buffer given is cut and continues as the next), counting the bytes
// taken so that the position of every line is known.
class ChunkLineReader {
 public:
  ChunkLineReader(FILE* file, int64_t position) : file_(file), position_(position), buffer_(size_t(1) << 16) {}
  bool AtEnd() { return !Fill(); }
  int64_t Position() const { return position_; }
  void Read(char* out, int size) {
    int length = 0;
    while (length < size - 1 && Fill()) {
      // The run of ordinary characters, copied at once.
      const char* from = buffer_.data() + at_;
      const size_t room = std::min(length_ - at_, static_cast<size_t>(size - 1 - length));
      size_t n = 0;
      while (n < room && from[n] != '\r' && from[n] != '\n') ++n;
      std::memcpy(out + length, from, n);
      length += static_cast<int>(n);
      at_ += n;
      position_ += static_cast<int64_t>(n);
      if (n == room) continue;  // the buffer or the line's room is used up
      const char c = buffer_[at_++];
      ++position_;
      if (Fill() && buffer_[at_] == (c == '\r' ? '\n' : '\r')) {
        ++at_;
        ++position_;
      }
      break;
    }
    out[length] = 0;
  }

 private:
  // Whether a byte is waiting (reading the next piece of the file if needed).
  bool Fill() {
    if (at_ < length_) return true;
    if (ended_) return false;
    length_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    at_ = 0;
    if (length_ == 0) ended_ = true;
    return length_ > 0;
  }

  FILE* file_;
  int64_t position_;
  std::vector<char> buffer_;
  size_t at_ = 0;
  size_t length_ = 0;
  bool ended_ = false;
};

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// SplitFirstWord of a line shorter than 1000 characters, without its copies:
// the first run of non-blank characters, and the rest trimmed of blanks, tabs
// and line feeds.
void SplitWord(const char* line, char* word, char* value) {
  const char* s = line;
  while (*s && IsCSpace(*s)) ++s;
  const char* end = s;
  while (*end && !IsCSpace(*end)) ++end;
  std::memcpy(word, s, static_cast<size_t>(end - s));
  word[end - s] = 0;
  while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
  size_t n = std::strlen(end);
  while (n > 0 && (end[n - 1] == ' ' || end[n - 1] == '\t' || end[n - 1] == '\n')) --n;
  std::memcpy(value, end, n);
  value[n] = 0;
}

}  // namespace

QTV_CR2TreeNode* ImportCR2Tree(const char* path, bool verbatim) {
  QTV_TRACE("ImportCR2Tree", 1);
  if (!path || !*path) return nullptr;
  QTV_InflatedCopy copy;
  const char* readPath = path;
  const char last = path[std::strlen(path) - 1];
  if (last == 'z' || last == 'Z') {
    if (!copy.Make(path)) {
      if (!copy.Error().empty()) QTV_OS::PrintWarning("%s", copy.Error().c_str());
      return nullptr;
    }
    readPath = copy.Path().c_str();
  }
  FILE* file = QTV_fopen(readPath, "r");
  if (!file) return nullptr;
  if (!TestFigurioFileForDSONScript(path, file, false)) {
    QTV_fclose(file);
    return nullptr;
  }

  QTV_CR2TreeNode* root = new QTV_CR2TreeNode("", "", ftello(file));
  QTV_CR2TreeNode* current = root;
  auto refuse = [&](const char* why, long long limit) -> QTV_CR2TreeNode* {
    QTV_OS::PrintWarning(why, path, limit);
    delete root;
    QTV_fclose(file);
    return nullptr;
  };
  char line[QTV_String::kCapacity];
  char word[QTV_String::kCapacity];
  char value[QTV_String::kCapacity];
  int64_t nodes = 0;
  ChunkLineReader reader(file, ftello(file));
  while (!reader.AtEnd()) {
    const int64_t position = reader.Position();
    reader.Read(line, 1000);
    if (!*line) continue;
    SplitWord(line, word, value);
    if (!*word) continue;
    if (word[0] == '{') {
      if (current) {
        if (DepthOf(current, QTV_CR2TreeLimits::maxDepth) >= QTV_CR2TreeLimits::maxDepth)
          return refuse("The file %s nests its blocks deeper than %d levels and cannot be read",
                        QTV_CR2TreeLimits::maxDepth);
        if (++nodes > QTV_CR2TreeLimits::maxNodes)
          return refuse("The file %s holds more than %d lines and cannot be read", QTV_CR2TreeLimits::maxNodes);
        QTV_CR2TreeNode* placeholder = new QTV_CR2TreeNode(kPlaceholder, "", position);
        current->AddChild(placeholder);
        current->SetHasBlock(true);
        current = placeholder;
      }
    } else if (!current) {
      // After the outermost block closed once more than it opened: ignored.
    } else if (word[0] == '}') {
      if (IsPlaceholder(current)) {
        QTV_CR2TreeNode* parent = current->Parent();
        current->Detach();
        delete current;
        current = parent;
      } else {
        current = current->Parent();
      }
    } else {
      bool joined = false;
      if (!verbatim && (StrCmpNoCase(word, "actor") == 0 || StrCmpNoCase(word, "prop") == 0)) {
        QTV_CR2TreeNode* earlier = QTV_CR2TreeNode::FindChild(root, word, value, 0);
        if (earlier) {
          // An empty placeholder waiting for this entry is not kept.
          if (IsPlaceholder(current) && !current->FirstChild()) {
            current->Detach();
            delete current;
          }
          current = earlier;
          joined = true;
        }
      }
      if (!joined) {
        if (IsPlaceholder(current)) {
          current->SetName(word);
          current->SetValue(value);
        } else if (current == root) {
          // An entry outside the outermost block belongs to no tree.
        } else {
          if (++nodes > QTV_CR2TreeLimits::maxNodes)
            return refuse("The file %s holds more than %d lines and cannot be read", QTV_CR2TreeLimits::maxNodes);
          QTV_CR2TreeNode* node = new QTV_CR2TreeNode(word, value, position);
          current->InsertAfter(node);
          current = node;
        }
      }
    }
    if (!verbatim && StrCmpNoCase(word, "deltas") == 0) {
      // The delta lines add nothing: skipped through the block's "}".
      char delta[256];
      while (!reader.AtEnd()) {
        reader.Read(delta, 255);
        const char* first = delta;
        while (*first == ' ' || *first == '\t' || *first == '\n') ++first;
        if (*first == '}') break;
      }
    }
  }
  QTV_fclose(file);
  if (!root->FirstChild()) {
    delete root;
    return nullptr;
  }
  return root;
}

namespace {

// Lines gathered into one buffer and handed to the file in large pieces.
class LineBuffer {
 public:
  explicit LineBuffer(FILE* file) : file_(file) { text_.reserve(kFlushAt + 4096); }
  void Tabs(int count) { text_.append(static_cast<size_t>(count > 0 ? count : 0), '\t'); }
  void Text(const char* text) {
    text_.append(text);
    if (text_.size() >= kFlushAt) Flush();
  }
  bool Flush() {
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) ok_ = false;
    text_.clear();
    return ok_;
  }

 private:
  static constexpr size_t kFlushAt = size_t(1) << 16;
  FILE* file_;
  std::string text_;
  bool ok_ = true;
};

}  // namespace

bool WriteCR2Tree(FILE* file, const QTV_CR2TreeNode* first, int depth) {
  if (!file) return false;
  // Iterative over the blocks, so that no nesting depth reaches the stack.
  LineBuffer out(file);
  std::vector<const QTV_CR2TreeNode*> levels;  // the next node of each open block
  out.Tabs(depth);
  out.Text("{\n");
  levels.push_back(first);
  while (!levels.empty()) {
    const int level = depth + static_cast<int>(levels.size()) - 1;
    const QTV_CR2TreeNode* node = levels.back();
    if (!node) {
      levels.pop_back();
      out.Tabs(level);
      out.Text("}\n");
      continue;
    }
    levels.back() = node->NextSibling();
    out.Tabs(level + 1);
    out.Text(node->GetName());
    out.Text(" ");
    out.Text(node->GetValue());
    out.Text("\n");
    if (node->HasBlock() || node->FirstChild()) {
      out.Tabs(level + 1);
      out.Text("{\n");
      levels.push_back(node->FirstChild());
    }
  }
  return out.Flush();
}
