// DAZ Studio files are JSON documents: this reads one, whatever its layout
// (white space and the order of the keys are free), into the node tree the
// DAZ loaders walk, and reads the long arrays of DSF files in place.
//
// The tree: every member of an object is a node named by its key; a scalar
// value is the node's value (a string decoded, a number or literal as
// written), an object or array value has its members or elements as
// children (elements are nodes without a name). An object element without a
// name of its own is named after its "id", else its "label", else its
// "type". Each node's offset is the position of its value in the text.
//
// Arrays that the options leave out (the DSF "values" and
// "polygon_vertex_indices") become a node without children, passed over by
// their brackets alone: the loaders read and check their elements from the
// text with a QTV_DazArrayReader at the node's offset.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

class QTV_CR2TreeNode;

struct QTV_DazJsonOptions {
  bool leaveOutArrays = false;  // "values" and "polygon_vertex_indices" stay out of the tree
  int maxDepth = 256;           // nesting deeper than this is refused
  int64_t maxNodes = 0;         // more nodes than this is refused (0: no limit)
};

// What went wrong in a document: a text of the fault, its line and column
// (from 1), or the limit passed.
struct QTV_DazJsonError {
  enum Kind { kNone, kSyntax, kTooDeep, kTooManyNodes };
  Kind kind = kNone;
  const char* what = "";
  int64_t line = 0;
  int64_t column = 0;
};

// Reads the document `text` (a JSON object, after an optional byte-order
// mark) into children of `root`. False with `error` set when the text is no
// such document or passes a limit; the nodes read so far stay under `root`.
bool QTV_ReadDazJson(std::string_view text, QTV_CR2TreeNode* root, const QTV_DazJsonOptions& options,
                     QTV_DazJsonError& error);

// The elements of an array of the text, one at a time, never past the
// text's end: an element that is not JSON ends the array.
class QTV_DazArrayReader {
 public:
  static constexpr int kMaxItems = 8;
  struct Element {
    enum Kind { kNumbers, kString, kOther };
    Kind kind = kOther;
    // kNumbers: a number, or an array of numbers only: its numbers' texts
    // (the first kMaxItems) and how many it holds.
    std::string_view items[kMaxItems];
    int count = 0;
    // kString: the decoded string; a lone number or a literal (true, false,
    // null; kind kOther): its text.
    std::string text;
  };

  // On the array whose '[' is at `offset` of the text; not ok otherwise.
  QTV_DazArrayReader(std::string_view text, int64_t offset);
  bool Ok() const { return ok_; }
  // The next element; false at the end of the array.
  bool Next(Element& element);

 private:
  void SkipBlank();
  bool SkipValue();

  std::string_view text_;
  size_t at_ = 0;
  bool ok_ = false;
  bool done_ = false;
};

// Decodes the JSON string whose opening quote is at `at`; answers the
// position after its closing quote (text.size() when it has none).
size_t QTV_DecodeDazJsonString(std::string_view text, size_t at, std::string& out);

// A number text as T ("%f" or "%d" as the C library reads them, in the "C"
// locale): the whole text must be the number; an integer may be written
// with a zero fraction (3.0). False when it is no such number.
template <class T>
bool QTV_DazNumber(std::string_view text, T& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin < end && *begin == '+') ++begin;
  const auto result = std::from_chars(begin, end, out);
  if (result.ec == std::errc() && result.ptr == end && begin < end) return true;
  if constexpr (std::is_integral_v<T>) {
    double value = 0.0;
    const auto real = std::from_chars(begin, end, value);
    if (real.ec != std::errc() || real.ptr != end || std::floor(value) != value || value < -2147483648.0 ||
        value > 2147483647.0)
      return false;
    out = static_cast<T>(value);
    return true;
  }
  return false;
}
