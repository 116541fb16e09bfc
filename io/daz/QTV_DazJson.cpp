// The JSON reader of the DAZ importers: one pass over the text with a stack
// of its own (never the call stack), so that no nesting depth can overflow
// it; the nodes are made as their values are read.
#include "daz/QTV_DazJson.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "base/QTV_String.h"
#include "base/String_Functions.h"
#include "content/QTV_CR2TreeNode.h"

namespace {

// Texts of this length or more are not kept (a node stores them as "ERROR",
// and a reference cut short could name another file): the node's text is
// empty instead.
constexpr size_t kLongestNodeText = QTV_String::kCapacity;

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNumberCharacter(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

bool ReadHex4(std::string_view text, size_t at, unsigned& value) {
  if (at + 4 > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

void AppendUtf8(std::string& out, unsigned code) {
  if (code == 0) return;  // a zero cannot live in a text
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// The end of the number that starts at `at` (JSON's grammar, a leading '+'
// allowed), or `at` when none starts there.
size_t NumberEnd(std::string_view text, size_t at) {
  size_t p = at;
  const size_t n = text.size();
  if (p < n && (text[p] == '-' || text[p] == '+')) ++p;
  const size_t digits = p;
  while (p < n && IsDigit(text[p])) ++p;
  if (p == digits) return at;
  if (p < n && text[p] == '.') {
    const size_t fraction = ++p;
    while (p < n && IsDigit(text[p])) ++p;
    if (p == fraction) return at;
  }
  if (p < n && (text[p] == 'e' || text[p] == 'E')) {
    size_t q = p + 1;
    if (q < n && (text[q] == '-' || text[q] == '+')) ++q;
    const size_t exponent = q;
    while (q < n && IsDigit(text[q])) ++q;
    if (q == exponent) return at;
    p = q;
  }
  return p;
}

// The end of the literal true, false or null at `at`, or `at`.
size_t LiteralEnd(std::string_view text, size_t at) {
  for (const char* word : {"true", "false", "null"}) {
    const size_t length = std::strlen(word);
    if (text.compare(at, length, word) == 0) {
      const size_t end = at + length;
      if (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) return at;
      return end;
    }
  }
  return at;
}

// The keys whose arrays the DSF loaders read from the text themselves.
bool IsLeftOutKey(const std::string& key) {
  return StrCmpNoCase(key.c_str(), "values") == 0 || StrCmpNoCase(key.c_str(), "polygon_vertex_indices") == 0;
}

// An object element without a name takes the value of its "id", else its
// "label", else its "type" (whatever their order in the file), never an
// empty one nor "values" (which the loaders would take for an array).
void NameAnonymousObject(QTV_CR2TreeNode* node) {
  if (!node || *node->GetName() || !node->Parent()) return;
  for (const char* key : {"id", "label", "type"}) {
    const QTV_CR2TreeNode* child = QTV_CR2TreeNode::FindChild(node, key, nullptr, 0);
    if (!child || !*child->GetValue() || StrCmpNoCase(child->GetValue(), "values") == 0) continue;
    node->SetName(child->GetValue());
    return;
  }
}

class TreeReader {
 public:
  TreeReader(std::string_view text, const QTV_DazJsonOptions& options, QTV_DazJsonError& error)
      : text_(text), options_(options), error_(error) {}

  bool Read(QTV_CR2TreeNode* root);

 private:
  struct Frame {
    QTV_CR2TreeNode* node;
    QTV_CR2TreeNode* last;  // its last child, where the next one goes
    bool array;
  };

  bool Fail(const char* what) {
    if (error_.kind == QTV_DazJsonError::kNone) {
      error_.kind = QTV_DazJsonError::kSyntax;
      error_.what = what;
      Locate(at_);
    }
    return false;
  }
  void Locate(size_t at) {
    error_.line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < at && i < text_.size(); ++i)
      if (text_[i] == '\n') {
        ++error_.line;
        lineStart = i + 1;
      }
    error_.column = static_cast<int64_t>(at - lineStart) + 1;
  }
  void SkipBlank() {
    while (at_ < text_.size() && IsJsonBlank(text_[at_])) ++at_;
  }
  // A node under the top frame, or none inside a left-out array.
  QTV_CR2TreeNode* AddNode(const std::string& name, std::string_view value, size_t offset);
  // Reads the value at at_ as member `name` of the top frame.
  // (opened_: the value opened a block, which the loop reads on.)
  bool ReadValue(const std::string& name);
  bool Push(QTV_CR2TreeNode* node, bool array);
  // Passes over the block at at_ (a left-out array) by its brackets.
  bool SkipBlock();

  std::string_view text_;
  const QTV_DazJsonOptions& options_;
  QTV_DazJsonError& error_;
  size_t at_ = 0;
  bool opened_ = false;
  int64_t nodes_ = 0;
  std::vector<Frame> stack_;
  std::string key_;
  std::string string_;
};

QTV_CR2TreeNode* TreeReader::AddNode(const std::string& name, std::string_view value, size_t offset) {
  Frame& top = stack_.back();
  if (options_.maxNodes > 0 && ++nodes_ > options_.maxNodes) {
    error_.kind = QTV_DazJsonError::kTooManyNodes;
    return nullptr;
  }
  const std::string kept(value.size() < kLongestNodeText ? value : std::string_view());
  auto* node = new QTV_CR2TreeNode(name.size() < kLongestNodeText ? name.c_str() : "", kept.c_str(),
                                   static_cast<int64_t>(offset));
  if (top.last)
    top.last->InsertAfter(node);
  else
    top.node->AddChild(node);
  top.last = node;
  return node;
}

bool TreeReader::Push(QTV_CR2TreeNode* node, bool array) {
  if (static_cast<int>(stack_.size()) > options_.maxDepth) {
    error_.kind = QTV_DazJsonError::kTooDeep;
    return false;
  }
  node->SetHasBlock(true);
  stack_.push_back({node, nullptr, array});
  return true;
}

bool TreeReader::ReadValue(const std::string& name) {
  if (at_ >= text_.size()) return Fail("a value is missing at the end of the file");
  const size_t start = at_;
  const char c = text_[at_];
  if (c == '{' || c == '[') {
    QTV_CR2TreeNode* node = AddNode(name, {}, start);
    if (!node) return false;  // past the node limit
    // The arrays the loaders read themselves (and anything else called so)
    // are passed over by their brackets alone: the loaders check their
    // elements as they read them.
    if (options_.leaveOutArrays && !stack_.back().array && IsLeftOutKey(name)) {
      node->SetHasBlock(true);
      return SkipBlock();
    }
    ++at_;
    opened_ = true;
    return Push(node, c == '[');
  }
  if (c == '"') {
    at_ = QTV_DecodeDazJsonString(text_, at_, string_);
    if (at_ > text_.size()) {
      at_ = start;
      return Fail("a string is not closed");
    }
    return AddNode(name, string_, start) != nullptr;
  }
  size_t end = NumberEnd(text_, at_);
  if (end == at_) end = LiteralEnd(text_, at_);
  if (end == at_) return Fail("a value is expected");
  at_ = end;
  return AddNode(name, text_.substr(start, end - start), start) != nullptr;
}

// The characters a block is passed over by: quotes and brackets.
struct BlockCharacters {
  bool marks[256] = {};
  constexpr BlockCharacters() {
    for (const char c : {'"', '[', ']', '{', '}'}) marks[static_cast<unsigned char>(c)] = true;
  }
};
constexpr BlockCharacters kBlockCharacters;

bool TreeReader::SkipBlock() {
  const size_t start = at_;
  const size_t n = text_.size();
  const unsigned char* text = reinterpret_cast<const unsigned char*>(text_.data());
  const int depth = static_cast<int>(stack_.size()) - 1;
  int open = 0;
  size_t p = at_;
  while (p < n) {
    // The long runs of numbers between the brackets, four at a time.
    while (p + 4 <= n && !(kBlockCharacters.marks[text[p]] | kBlockCharacters.marks[text[p + 1]] |
                           kBlockCharacters.marks[text[p + 2]] | kBlockCharacters.marks[text[p + 3]]))
      p += 4;
    while (p < n && !kBlockCharacters.marks[text[p]]) ++p;
    if (p >= n) break;
    const unsigned char c = text[p++];
    if (c == '"') {
      while (p < n && text[p] != '"') p += text[p] == '\\' ? 2 : 1;
      if (p >= n) break;
      ++p;
    } else if (c == '[' || c == '{') {
      if (depth + ++open > options_.maxDepth) {
        error_.kind = QTV_DazJsonError::kTooDeep;
        return false;
      }
    } else if (--open == 0) {
      at_ = p;
      return true;
    }
  }
  at_ = start;
  return Fail("the file ends inside a block (a '}' or ']' is missing)");
}

bool TreeReader::Read(QTV_CR2TreeNode* root) {
  if (text_.size() >= 3 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
  SkipBlank();
  if (at_ >= text_.size() || text_[at_] != '{') return Fail("the file does not begin with a JSON object");
  ++at_;
  stack_.push_back({root, root->LastChild(), false});
  // After a value: a comma or the end of the block. A comma may also stand
  // before the end (as hand-edited files have it).
  bool afterValue = false;
  while (!stack_.empty()) {
    SkipBlank();
    if (at_ >= text_.size()) return Fail("the file ends inside a block (a '}' or ']' is missing)");
    Frame& top = stack_.back();
    const char close = top.array ? ']' : '}';
    const char c = text_[at_];
    if (c == close) {
      ++at_;
      if (!top.array) NameAnonymousObject(top.node);
      stack_.pop_back();
      afterValue = true;
      continue;
    }
    if (afterValue) {
      if (c != ',') return Fail(top.array ? "a ',' or ']' is expected" : "a ',' or '}' is expected");
      ++at_;
      afterValue = false;
      continue;
    }
    if (c == ']' || c == '}' || c == ',') return Fail("a value is expected");
    if (top.array) {
      key_.clear();
      opened_ = false;
      if (!ReadValue(key_)) return error_.kind == QTV_DazJsonError::kNone ? Fail("a value is expected") : false;
      afterValue = !opened_;
      continue;
    }
    if (c != '"') return Fail("a key in double quotes is expected");
    const size_t keyStart = at_;
    at_ = QTV_DecodeDazJsonString(text_, at_, key_);
    if (at_ > text_.size()) {
      at_ = keyStart;
      return Fail("a key is not closed");
    }
    SkipBlank();
    if (at_ >= text_.size() || text_[at_] != ':') return Fail("a ':' is expected after a key");
    ++at_;
    SkipBlank();
    const std::string name = key_;
    opened_ = false;
    if (!ReadValue(name)) return error_.kind == QTV_DazJsonError::kNone ? Fail("a value is expected") : false;
    afterValue = !opened_;
  }
  SkipBlank();
  while (at_ < text_.size() && text_[at_] == 0) ++at_;  // padding some tools leave
  if (at_ < text_.size()) return Fail("there is more text after the end of the document");
  return true;
}

}  // namespace

size_t QTV_DecodeDazJsonString(std::string_view text, size_t at, std::string& out) {
  out.clear();
  size_t p = at + 1;
  const size_t n = text.size();
  while (p < n) {
    const char c = text[p];
    if (c == '"') return p + 1;
    if (c != '\\') {
      // Raw control characters (not JSON, but written by some tools) are blanks.
      out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
      ++p;
      continue;
    }
    if (p + 1 >= n) break;
    const char e = text[p + 1];
    p += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        unsigned code = 0, low = 0;
        if (!ReadHex4(text, p, code)) {
          out += "\\u";
          break;
        }
        p += 4;
        // A surrogate pair is one character; a lone surrogate none.
        if (code >= 0xd800 && code < 0xdc00 && p + 6 <= n && text[p] == '\\' && text[p + 1] == 'u' &&
            ReadHex4(text, p + 2, low) && low >= 0xdc00 && low < 0xe000) {
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          p += 6;
        } else if (code >= 0xd800 && code < 0xe000) {
          code = 0xfffd;
        }
        AppendUtf8(out, code);
        break;
      }
      default:
        // Not an escape of JSON: kept as written.
        out += '\\';
        out += static_cast<unsigned char>(e) < 0x20 ? ' ' : e;
        break;
    }
  }
  return n + 1;
}

bool QTV_ReadDazJson(std::string_view text, QTV_CR2TreeNode* root, const QTV_DazJsonOptions& options,
                     QTV_DazJsonError& error) {
  error = QTV_DazJsonError();
  if (!root) return false;
  TreeReader reader(text, options, error);
  return reader.Read(root);
}

// ---------------------------------------------------------------------------
// Arrays read in place

QTV_DazArrayReader::QTV_DazArrayReader(std::string_view text, int64_t offset) : text_(text) {
  if (offset < 0 || static_cast<size_t>(offset) >= text.size() || text[static_cast<size_t>(offset)] != '[') return;
  at_ = static_cast<size_t>(offset) + 1;
  ok_ = true;
}

void QTV_DazArrayReader::SkipBlank() {
  while (at_ < text_.size() && IsJsonBlank(text_[at_])) ++at_;
}

bool QTV_DazArrayReader::SkipValue() {
  // Nesting counted, strings passed over whole.
  int64_t depth = 0;
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c == '"') {
      size_t p = at_ + 1;
      while (p < text_.size() && text_[p] != '"') p += text_[p] == '\\' ? 2 : 1;
      at_ = p + 1;
    } else if (c == '[' || c == '{') {
      ++depth;
      ++at_;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return true;
      ++at_;
      if (--depth == 0) return true;
    } else if (c == ',' && depth == 0) {
      return true;
    } else {
      ++at_;
    }
  }
  return false;
}

bool QTV_DazArrayReader::Next(Element& element) {
  element.kind = Element::kOther;
  element.count = 0;
  element.text.clear();
  if (!ok_ || done_) return false;
  SkipBlank();
  if (at_ < text_.size() && text_[at_] == ',') {
    ++at_;
    SkipBlank();
  }
  if (at_ >= text_.size() || text_[at_] == ']') {
    done_ = true;
    return false;
  }
  const char c = text_[at_];
  if (c == '"') {
    at_ = QTV_DecodeDazJsonString(text_, at_, element.text);
    element.kind = Element::kString;
    return true;
  }
  if (c == '[') {
    const size_t start = at_;
    ++at_;
    element.kind = Element::kNumbers;
    for (;;) {
      SkipBlank();
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return true;
      }
      // The number's text up to its delimiter (the loaders convert and so
      // check it).
      size_t end = at_;
      while (end < text_.size() && IsNumberCharacter(text_[end])) ++end;
      if (end == at_) break;
      if (element.count < kMaxItems) element.items[element.count] = text_.substr(at_, end - at_);
      ++element.count;
      at_ = end;
      SkipBlank();
      if (at_ < text_.size() && text_[at_] == ',') ++at_;
    }
    // Not an array of numbers only: passed over whole.
    at_ = start;
    element.kind = Element::kOther;
    element.count = 0;
    if (!SkipValue()) done_ = true;
    return true;
  }
  if (c == '{') {
    if (!SkipValue()) done_ = true;
    return true;
  }
  size_t end = NumberEnd(text_, at_);
  if (end != at_) {
    element.kind = Element::kNumbers;
    element.items[0] = text_.substr(at_, end - at_);
    element.count = 1;
    element.text.assign(element.items[0]);
    at_ = end;
    return true;
  }
  end = LiteralEnd(text_, at_);
  if (end == at_) {
    done_ = true;  // not JSON: the array ends here
    return false;
  }
  element.text.assign(text_.substr(at_, end - at_));
  at_ = end;
  return true;
}
