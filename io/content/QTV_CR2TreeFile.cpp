// Reading character files into node trees and writing node trees back.
#include "content/QTV_CR2TreeFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_ContentLines.h"
#include "content/QTV_FigureFileCheck.h"
#include "files/QTV_Compression.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "platform/QTV_OS.h"
#include "threads/QTV_ThreadCruncher.h"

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
    QTV_SplitContentLine(line, word, value);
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

// Lines gathered into one buffer: handed to the file in large pieces, or (for
// a part of the tree formatted on a worker thread) kept in memory.
class LineBuffer {
 public:
  // Into `file` in large pieces.
  explicit LineBuffer(FILE* file) : file_(file), text_(own_) { text_.resize(kFlushAt + kLineRoom); }
  // Into `memory` (its bytes reused; it grows as needed): the first Used()
  // bytes are the lines.
  explicit LineBuffer(std::string& memory) : file_(nullptr), text_(memory) {}
  // One line: `tabs` tabs, then the pieces (their lengths given), then LF.
  // The texts are under 1000 characters each.
  // `blankAt`, when given, is a place in `first` that is written as a blank.
  void Line(int tabs, const char* first, size_t firstLength, const char* second, size_t secondLength,
            size_t blankAt = SIZE_MAX) {
    size_t count = static_cast<size_t>(tabs > 0 ? tabs : 0);
    while (count > kMaxTabs) {  // deeper than any file read: the tabs go in pieces
      Room(kMaxTabs);
      std::memset(text_.data() + used_, '\t', kMaxTabs);
      used_ += kMaxTabs;
      count -= kMaxTabs;
    }
    Room(count + firstLength + secondLength + 2);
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
    if (file_ && used_ >= kFlushAt) Flush();
  }
  // The line of a node: its name and value.
  void NodeLine(int tabs, const QTV_CR2TreeNode* node) {
    const char* name = node->GetName();
    const size_t nameLength = node->GetNameLength();
    if (node->GetValue() == name + nameLength + 1)  // the texts side by side: one copy, the gap made a blank
      Line(tabs, name, nameLength + 1 + node->GetValueLength(), nullptr, 0, nameLength);
    else
      Line(tabs, name, nameLength, node->GetValue(), node->GetValueLength());
  }
  bool Flush() {
    if (file_ && used_ && std::fwrite(text_.data(), 1, used_, file_) != used_) ok_ = false;
    if (file_) used_ = 0;
    return ok_;
  }
  size_t Used() const { return used_; }

 private:
  // Room for `n` more bytes.
  void Room(size_t n) {
    if (text_.size() - used_ >= n) return;
    if (file_) Flush();
    if (text_.size() - used_ < n) text_.resize(std::max(2 * text_.size(), used_ + n + 4096));
  }

  static constexpr size_t kFlushAt = size_t(1) << 16;
  static constexpr size_t kMaxTabs = 4096;
  static constexpr size_t kLineRoom = kMaxTabs + 2 * 1000 + 4;
  FILE* file_;
  std::string own_;
  std::string& text_;
  size_t used_ = 0;
  bool ok_ = true;
};

// The siblings from `first` up to `stop` (null: the chain's end) with their
// blocks, the node lines at depth + 1. Iterative over the blocks, so that no
// nesting depth reaches the stack.
void WriteChain(LineBuffer& out, const QTV_CR2TreeNode* first, const QTV_CR2TreeNode* stop, int depth) {
  std::vector<const QTV_CR2TreeNode*> levels;  // the next node of each open block
  levels.push_back(first);
  while (!levels.empty()) {
    const QTV_CR2TreeNode* node = levels.back();
    if (node == (levels.size() == 1 ? stop : nullptr)) {
      levels.pop_back();
      if (!levels.empty()) out.Line(depth + static_cast<int>(levels.size()), "}", 1, nullptr, 0);
      continue;
    }
    const int level = depth + static_cast<int>(levels.size());
    levels.back() = node->NextSibling();
    out.NodeLine(level, node);
    if (node->HasBlock() || node->FirstChild()) {
      out.Line(level, "{", 1, nullptr, 0);
      levels.push_back(node->FirstChild());
    }
  }
}

// A piece of the written text, in file order: a run of siblings with their
// blocks, the line of a node with children and its "{", or a "}".
struct TreePart {
  enum Kind : uint8_t { kRun, kHead, kClose };
  Kind kind;
  bool flat;                     // kRun: no node of the run has children
  int depth;                     // the depth of the block the part lies in
  const QTV_CR2TreeNode* first;  // kRun: the first node; kHead: the node
  const QTV_CR2TreeNode* stop;   // kRun: the sibling after the run (null: the chain's end)
};

void WritePart(LineBuffer& out, const TreePart& part) {
  switch (part.kind) {
    case TreePart::kRun: WriteChain(out, part.first, part.stop, part.depth); break;
    case TreePart::kHead:
      out.NodeLine(part.depth + 1, part.first);
      out.Line(part.depth + 1, "{", 1, nullptr, 0);
      break;
    case TreePart::kClose: out.Line(part.depth, "}", 1, nullptr, 0); break;
  }
}

// How long the writing thread waits for a part a worker is formatting before
// it formats the part itself.
constexpr int kPatienceMicroseconds = 300;

// Trees of up to this many nodes are written on the calling thread alone.
constexpr int64_t kParallelNodes = 16384;

// Whether the chain from `first` with every block below it holds more nodes
// than `limit` (walks at most `limit` + 1 nodes).
bool HoldsMoreThan(const QTV_CR2TreeNode* first, int64_t limit) {
  int64_t count = 0;
  std::vector<const QTV_CR2TreeNode*> levels{first};
  while (!levels.empty()) {
    const QTV_CR2TreeNode* node = levels.back();
    if (!node) {
      levels.pop_back();
      continue;
    }
    if (++count > limit) return true;
    levels.back() = node->NextSibling();
    if (node->FirstChild()) levels.push_back(node->FirstChild());
  }
  return false;
}

// The chain cut into parts for `threads` threads: a run is split at its nodes
// with children (each becomes its line, a run of its children and its "}"),
// level after level, until there are enough runs to share out.
std::vector<TreePart> SplitIntoParts(const QTV_CR2TreeNode* first, int depth, int threads) {
  constexpr int kMaxLevels = 8;
  constexpr int kLeafRun = 4096;  // flat runs are cut after this many nodes
  const size_t enough = static_cast<size_t>(32 * threads);
  std::vector<TreePart> parts{TreePart{TreePart::kRun, false, depth, first, nullptr}};
  for (int round = 0; round < kMaxLevels; ++round) {
    size_t runs = 0;
    for (const TreePart& part : parts) runs += part.kind == TreePart::kRun;
    if (runs >= enough) break;
    std::vector<TreePart> next;
    bool split = false;
    for (const TreePart& part : parts) {
      if (part.kind != TreePart::kRun || part.flat) {
        next.push_back(part);
        continue;
      }
      const QTV_CR2TreeNode* leaves = nullptr;
      int leafCount = 0;
      for (const QTV_CR2TreeNode* node = part.first; node != part.stop; node = node->NextSibling()) {
        if (node->FirstChild()) {
          if (leaves) next.push_back(TreePart{TreePart::kRun, true, part.depth, leaves, node});
          leaves = nullptr;
          leafCount = 0;
          next.push_back(TreePart{TreePart::kHead, false, part.depth, node, nullptr});
          next.push_back(TreePart{TreePart::kRun, false, part.depth + 1, node->FirstChild(), nullptr});
          next.push_back(TreePart{TreePart::kClose, false, part.depth + 1, nullptr, nullptr});
          split = true;
          continue;
        }
        if (!leaves) leaves = node;
        if (++leafCount == kLeafRun) {
          next.push_back(TreePart{TreePart::kRun, true, part.depth, leaves, node->NextSibling()});
          leaves = nullptr;
          leafCount = 0;
        }
      }
      if (leaves) next.push_back(TreePart{TreePart::kRun, true, part.depth, leaves, part.stop});
    }
    parts.swap(next);
    if (!split) break;
  }
  return parts;
}

// The parts formatted on the cruncher's threads while the calling thread
// writes them to the file in order. A worker takes a part only while it is
// fewer than a ring's count of parts ahead of the writing, so the memory held
// stays bounded, and hands its text over in the part's cell. The calling
// thread never waits long for a worker (on a busy machine one may be put
// aside for a while): a part that is not handed over soon enough is marked
// abandoned and formatted by the calling thread itself; the worker then drops
// its copy.
bool WritePartsInParallel(FILE* file, const std::vector<TreePart>& parts, int threads) {
  struct Shared {
    const std::vector<TreePart>* parts = nullptr;
    size_t ring = 0;
    std::unique_ptr<std::atomic<std::string*>[]> cells;  // by part: its text, null, or Abandoned()
    std::atomic<size_t> next{0};                         // the next part to take
    std::atomic<size_t> written{0};                      // the parts written
    std::atomic<bool> failed{false};
    FILE* file = nullptr;

    static std::string* Abandoned() {
      static std::string mark;
      return &mark;
    }
    size_t Format(size_t k, std::string& buffer) const {
      LineBuffer out(buffer);
      WritePart(out, (*parts)[k]);
      return out.Used();
    }
    // Formats part k and hands its text over in its cell (dropped when the
    // part was abandoned meanwhile).
    void Publish(size_t k, std::string& scratch) {
      if (cells[k].load(std::memory_order_acquire)) return;  // abandoned already
      std::string* text = nullptr;
      try {
        // The length first: formatting may move the scratch text.
        const size_t length = Format(k, scratch);
        text = new std::string(scratch.data(), length);
      } catch (...) {
        return;  // no memory: the calling thread formats the part
      }
      std::string* empty = nullptr;
      if (!cells[k].compare_exchange_strong(empty, text, std::memory_order_acq_rel)) delete text;
    }
    void Take() {
      std::string scratch;
      for (size_t k = next++; k < parts->size() && !failed; k = next++) {
        while (k >= written.load(std::memory_order_acquire) + ring && !failed) std::this_thread::yield();
        if (failed) break;
        Publish(k, scratch);
      }
    }
    bool Write(const char* text, size_t length) {
      if (length && std::fwrite(text, 1, length, file) != length) failed = true;
      return !failed;
    }
    void WriteAll() {
      const size_t count = parts->size();
      std::string own, ahead;
      for (size_t k = 0; k < count && !failed; ++k) {
        bool here = false;
        size_t untaken = k;
        if (next.compare_exchange_strong(untaken, k + 1)) {
          here = true;  // no worker has it
        } else {
          // While waiting, the parts ahead that no worker has taken yet are
          // formatted here (a busy machine may have put every worker aside).
          const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kPatienceMicroseconds);
          while (!cells[k].load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
            size_t j = next.load();
            if (j < count && j < k + ring && next.compare_exchange_strong(j, j + 1)) Publish(j, ahead);
          }
          std::string* text = nullptr;
          if (cells[k].compare_exchange_strong(text, Abandoned(), std::memory_order_acq_rel)) {
            here = true;
          } else {
            Write(text->data(), text->size());
            delete text;
            cells[k].store(Abandoned(), std::memory_order_relaxed);
          }
        }
        if (here) {
          try {
            const size_t length = Format(k, own);
            Write(own.data(), length);
          } catch (...) {
            failed = true;  // no memory for the text: the write fails
          }
        }
        written.store(k + 1, std::memory_order_release);
      }
    }
  } shared;
  shared.parts = &parts;
  shared.file = file;
  shared.ring = static_cast<size_t>(16 * threads);
  shared.cells.reset(new std::atomic<std::string*>[parts.size()]);
  for (size_t k = 0; k < parts.size(); ++k) shared.cells[k] = nullptr;
  QTV_ThreadCrunch(
      kThreadCruncherMaxSlots,
      [](TThreadCruncherChunk* chunk) -> int {
        auto* s = static_cast<Shared*>(chunk->data);
        if (chunk->slotIndex == 0)
          s->WriteAll();
        else
          s->Take();
        return 0;
      },
      &shared, "WriteCR2Tree", 50);
  // Texts handed over after a failed write stopped the writing.
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string* text = shared.cells[k].load();
    if (text != Shared::Abandoned()) delete text;
  }
  return !shared.failed;
}

}  // namespace

bool WriteCR2Tree(FILE* file, const QTV_CR2TreeNode* first, int depth) {
  if (!file) return false;
  const int threads = QTV_CruncherStartupProcessors();
  if (threads < 2 || !HoldsMoreThan(first, kParallelNodes)) {
    LineBuffer out(file);
    out.Line(depth, "{", 1, nullptr, 0);
    WriteChain(out, first, nullptr, depth);
    out.Line(depth, "}", 1, nullptr, 0);
    return out.Flush();
  }
  // A large tree: its parts are formatted on several threads.
  LineBuffer out(file);
  out.Line(depth, "{", 1, nullptr, 0);
  if (!out.Flush()) return false;
  if (!WritePartsInParallel(file, SplitIntoParts(first, depth, threads), threads)) return false;
  out.Line(depth, "}", 1, nullptr, 0);
  return out.Flush();
}
