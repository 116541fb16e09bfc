// Reading character files into node trees and writing node trees back.
#include "content/QTV_CR2TreeFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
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

// The count of bytes before the first CR or LF among the first `room`.
size_t RunLength(const char* from, size_t room) {
  const void* lf = std::memchr(from, '\n', room);
  const size_t line = lf ? static_cast<size_t>(static_cast<const char*>(lf) - from) : room;
  const void* cr = std::memchr(from, '\r', line);
  return cr ? static_cast<size_t>(static_cast<const char*>(cr) - from) : line;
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
      const size_t n = RunLength(from, room);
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
  // The loading form joins an "actor" or "prop" entry to the earlier top
  // entry of the same name and value (without case): those entries are
  // indexed as they are made, as each key is made once.
  std::unordered_map<std::string, QTV_CR2TreeNode*> joinable;
  auto joinKey = [](const char* name, const char* value) {
    std::string key;
    for (const char* at = name; *at; ++at) key += static_cast<char>(ToLowerChar(static_cast<unsigned char>(*at)));
    key += '\0';
    for (const char* at = value; *at; ++at) key += static_cast<char>(ToLowerChar(static_cast<unsigned char>(*at)));
    return key;
  };
  auto isJoinable = [](const char* name) { return StrCmpNoCase(name, "actor") == 0 || StrCmpNoCase(name, "prop") == 0; };
  auto index = [&](QTV_CR2TreeNode* node) {
    if (!verbatim && node->Parent() == root && isJoinable(node->GetName()))
      joinable.emplace(joinKey(node->GetName(), node->GetValue()), node);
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
      if (!verbatim && isJoinable(word)) {
        const auto earlier_at = joinable.find(joinKey(word, value));
        if (earlier_at != joinable.end()) {
          QTV_CR2TreeNode* earlier = earlier_at->second;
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
          current->SetNameAndValue(word, value);
          index(current);
        } else if (current == root) {
          // An entry outside the outermost block belongs to no tree.
        } else {
          if (++nodes > QTV_CR2TreeLimits::maxNodes)
            return refuse("The file %s holds more than %d lines and cannot be read", QTV_CR2TreeLimits::maxNodes);
          QTV_CR2TreeNode* node = new QTV_CR2TreeNode(word, value, position);
          current->InsertAfter(node);
          current = node;
          index(current);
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
  explicit LineBuffer(FILE* file) : file_(file), text_(kFlushAt + kLineRoom) {}
  // One line: `tabs` tabs, then the pieces (their lengths given), then LF.
  // The texts are under 1000 characters each.
  // `blankAt`, when given, is a place in `first` that is written as a blank.
  void Line(int tabs, const char* first, size_t firstLength, const char* second, size_t secondLength,
            size_t blankAt = SIZE_MAX) {
    size_t count = static_cast<size_t>(tabs > 0 ? tabs : 0);
    while (count > kMaxTabs) {  // deeper than any file read: the tabs go in pieces
      std::memset(text_.data() + used_, '\t', kMaxTabs);
      used_ += kMaxTabs;
      count -= kMaxTabs;
      Flush();
    }
    char* at = text_.data() + used_;
    std::memset(at, '\t', count);
    at += count;
    std::memcpy(at, first, firstLength);
    if (blankAt < firstLength) at[blankAt] = ' ';
    at += firstLength;
    if (second) {
      *at++ = ' ';
      std::memcpy(at, second, secondLength);
      at += secondLength;
    }
    *at++ = '\n';
    used_ = static_cast<size_t>(at - text_.data());
    if (used_ >= kFlushAt) Flush();
  }
  bool Flush() {
    if (used_ && std::fwrite(text_.data(), 1, used_, file_) != used_) ok_ = false;
    used_ = 0;
    return ok_;
  }

 private:
  static constexpr size_t kFlushAt = size_t(1) << 16;
  static constexpr size_t kMaxTabs = 4096;
  static constexpr size_t kLineRoom = kMaxTabs + 2 * 1000 + 4;
  FILE* file_;
  std::vector<char> text_;
  size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace

bool WriteCR2Tree(FILE* file, const QTV_CR2TreeNode* first, int depth) {
  if (!file) return false;
  // Iterative over the blocks, so that no nesting depth reaches the stack.
  LineBuffer out(file);
  std::vector<const QTV_CR2TreeNode*> levels;  // the next node of each open block
  out.Line(depth, "{", 1, nullptr, 0);
  levels.push_back(first);
  while (!levels.empty()) {
    const int level = depth + static_cast<int>(levels.size()) - 1;
    const QTV_CR2TreeNode* node = levels.back();
    if (!node) {
      levels.pop_back();
      out.Line(level, "}", 1, nullptr, 0);
      continue;
    }
    levels.back() = node->NextSibling();
    const char* name = node->GetName();
    const size_t nameLength = node->GetNameLength();
    if (node->GetValue() == name + nameLength + 1)  // the texts side by side: one copy, the gap made a blank
      out.Line(level + 1, name, nameLength + 1 + node->GetValueLength(), nullptr, 0, nameLength);
    else
      out.Line(level + 1, name, nameLength, node->GetValue(), node->GetValueLength());
    if (node->HasBlock() || node->FirstChild()) {
      out.Line(level + 1, "{", 1, nullptr, 0);
      levels.push_back(node->FirstChild());
    }
  }
  return out.Flush();
}
