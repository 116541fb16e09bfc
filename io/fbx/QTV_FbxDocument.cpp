// FBX documents in their binary and ASCII forms.
#include "fbx/QTV_FbxDocument.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#include "base/QTV_MemoryAdvice.h"
#include "fbx/QTV_Fbx61.h"
#include "files/QTV_Compression.h"
#include "files/QTV_Inflater.h"
#include "threads/QTV_ThreadCruncher.h"


namespace {

constexpr char kBinaryMagic[] = "Kaydara FBX Binary  ";  // 20 characters, then NUL, 0x1A, 0x00
constexpr size_t kHeaderSize = 27;                     // magic, NUL, 0x1A, 0x00, version
constexpr uint8_t kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                   0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
constexpr uint8_t kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                      0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
// Deflate cannot shrink data more than about 1032 to 1: a compressed array
// that claims more elements than that is refused before anything is allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;

template <typename T>
T ReadLE(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);  // files and this machine are little-endian
  return value;
}

// A value of a file of either byte order (some binary files are written
// big-endian: a flag of their header says so).
template <typename T>
T ReadOrdered(const char* at, bool bigEndian) {
  if (!bigEndian) return ReadLE<T>(at);
  char bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = at[sizeof(T) - 1 - i];
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Turns each element of `size` bytes around in place.
void SwapElements(char* bytes, size_t length, size_t size) {
  if (size < 2) return;
  for (size_t at = 0; at + size <= length; at += size) std::reverse(bytes + at, bytes + at + size);
}

template <typename T>
void PutLE(std::string& out, T value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

template <typename T>
void PatchLE(std::string& out, size_t at, T value) {
  std::memcpy(&out[at], &value, sizeof value);
}

// Inflates `in`, which must give exactly `expected` bytes, in pieces of at
// most 64 KB: take(bytes, count) gets the whole elements of `element` bytes
// of each piece in order (a part of an element waits for the next piece).
// Only the piece is held, whatever the size of the array.
template <typename Take>
bool InflateInPieces(std::string_view in, uint64_t expected, size_t element, Take&& take) {
  constexpr size_t kPiece = size_t(1) << 16;  // a multiple of every element size
  std::unique_ptr<char[]> piece(new char[kPiece]);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  uint64_t total = 0;
  size_t carried = 0;
  int result = Z_OK;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(piece.get() + carried);
    stream.avail_out = static_cast<uInt>(kPiece - carried);
    const uInt inputBefore = stream.avail_in;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    const size_t held = kPiece - stream.avail_out;
    const size_t produced = held - carried;
    total += produced;
    if (total > expected) break;
    const size_t whole = held / element * element;
    if (whole > 0) take(piece.get(), whole / element);
    carried = held - whole;
    if (carried > 0) std::memmove(piece.get(), piece.get() + whole, carried);
    if (result == Z_STREAM_END) break;
    if (produced == 0 && stream.avail_in == inputBefore) break;  // no progress: the stream is cut short
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END && total == expected && carried == 0;
}

// Inflates `in` into `out`, which holds exactly the `expected` bytes it
// must give.
bool InflateWhole(std::string_view in, char* out, uint64_t expected) {
  return QTV_InflateExact(in.data(), in.size(), out, static_cast<size_t>(expected));
}

std::string Deflate(const char* data, size_t size) {
  std::string out(compressBound(static_cast<uLong>(size)), '\0');
  uLongf length = static_cast<uLongf>(out.size());
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data),
                static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK)
    return std::string();
  out.resize(length);
  return out;
}

}  // namespace

// ---- Properties ----------------------------------------------------------------------------------

size_t QTV_FbxProperty::ElementSize(char type) {
  switch (type) {
    case 'f': case 'i': return 4;
    case 'd': case 'l': return 8;
    case 'b': case 'c': return 1;
    default: return 0;
  }
}

bool QTV_FbxProperty::IsArray() const { return ElementSize(type_) != 0; }

QTV_FbxProperty QTV_FbxProperty::Int16(int16_t value) {
  QTV_FbxProperty p;
  p.type_ = 'Y';
  p.int_ = value;
  return p;
}
QTV_FbxProperty QTV_FbxProperty::Bool(bool value) {
  QTV_FbxProperty p;
  p.type_ = 'C';
  p.int_ = value ? 1 : 0;
  return p;
}
QTV_FbxProperty QTV_FbxProperty::Int32(int32_t value) {
  QTV_FbxProperty p;
  p.type_ = 'I';
  p.int_ = value;
  return p;
}
QTV_FbxProperty QTV_FbxProperty::Float(float value) {
  QTV_FbxProperty p;
  p.type_ = 'F';
  p.double_ = value;
  return p;
}
QTV_FbxProperty QTV_FbxProperty::Double(double value) {
  QTV_FbxProperty p;
  p.type_ = 'D';
  p.double_ = value;
  return p;
}
QTV_FbxProperty QTV_FbxProperty::Int64(int64_t value) {
  QTV_FbxProperty p;
  p.type_ = 'L';
  p.int_ = value;
  return p;
}
QTV_FbxProperty QTV_FbxProperty::String(std::string_view text) {
  QTV_FbxProperty p;
  p.type_ = 'S';
  p.text_ = text;
  return p;
}
QTV_FbxProperty QTV_FbxProperty::Raw(std::string_view bytes) {
  QTV_FbxProperty p;
  p.type_ = 'R';
  p.text_ = bytes;
  return p;
}
QTV_FbxProperty QTV_FbxProperty::Letter(char letter) {
  QTV_FbxProperty p;
  p.type_ = 'C';
  p.int_ = letter != 0 ? 1 : 0;
  p.text_.assign(1, letter);
  return p;
}

template <typename T>
QTV_FbxProperty QTV_FbxProperty::MakeArray(char type, const std::vector<T>& values, bool compress) {
  QTV_FbxProperty p;
  p.type_ = type;
  p.count_ = static_cast<uint32_t>(values.size());
  const char* bytes = reinterpret_cast<const char*>(values.data());
  const size_t size = values.size() * sizeof(T);
  if (compress) {
    p.text_ = Deflate(bytes, size);
    std::shared_ptr<char> copy(new char[size > 0 ? size : 1], std::default_delete<char[]>());
    if (size > 0) std::memcpy(copy.get(), bytes, size);
    p.decoded_ = std::move(copy);
    p.decodedSize_ = size;
    p.encoding_ = 1;
  } else {
    p.text_.assign(bytes, size);
  }
  return p;
}

QTV_FbxProperty QTV_FbxProperty::Floats(const std::vector<float>& values, bool compress) {
  return MakeArray('f', values, compress);
}
QTV_FbxProperty QTV_FbxProperty::Doubles(const std::vector<double>& values, bool compress) {
  return MakeArray('d', values, compress);
}
QTV_FbxProperty QTV_FbxProperty::Int64s(const std::vector<int64_t>& values, bool compress) {
  return MakeArray('l', values, compress);
}
QTV_FbxProperty QTV_FbxProperty::Int32s(const std::vector<int32_t>& values, bool compress) {
  return MakeArray('i', values, compress);
}
QTV_FbxProperty QTV_FbxProperty::Bools(const std::vector<uint8_t>& values, bool compress) {
  return MakeArray('b', values, compress);
}
QTV_FbxProperty QTV_FbxProperty::ByteArray(const std::vector<uint8_t>& values, bool compress) {
  return MakeArray('c', values, compress);
}

int64_t QTV_FbxProperty::AsInt() const {
  if (IsInteger()) return int_;
  if (type_ == 'F' || type_ == 'D') {
    if (!(std::fabs(double_) < 9.2e18)) return 0;
    return static_cast<int64_t>(double_);
  }
  return 0;
}

double QTV_FbxProperty::AsDouble() const {
  if (IsInteger()) return static_cast<double>(int_);
  if (type_ == 'F' || type_ == 'D') return double_;
  return 0.0;
}

template <typename Take>
bool QTV_FbxProperty::ReadElements(Take&& take) const {
  const size_t element = ElementSize(type_);
  if (element == 0) return false;
  const uint64_t expected = uint64_t(count_) * element;
  const std::string_view stored = StoredBytes();
  if (encoding_ == 0) {
    if (stored.size() != expected) return false;
    take(stored.data(), static_cast<size_t>(count_));
    return true;
  }
  if (decoded_ && decodedSize_ == expected) {
    take(decoded_.get(), static_cast<size_t>(count_));
    return true;
  }
  return InflateInPieces(stored, expected, element, take);
}

const char* QTV_FbxProperty::DecodedData() const {
  const uint64_t expected = uint64_t(count_) * ElementSize(type_);
  if (!IsArray()) return nullptr;
  if (encoding_ == 0) return StoredBytes().size() == expected ? StoredBytes().data() : nullptr;
  return decoded_ && decodedSize_ == expected ? decoded_.get() : nullptr;
}

void QTV_FbxProperty::ReleaseDecoded() const {
  if (encoding_ != 1) return;
  decoded_.reset();
  decodedSize_ = 0;
}

bool QTV_FbxProperty::DecodeInto(char* out) const {
  if (!IsArray()) return false;
  const uint64_t expected = DecodedSize();
  if (const char* at = DecodedData()) {
    std::memcpy(out, at, static_cast<size_t>(expected));
    return true;
  }
  if (encoding_ != 1) return false;
  return InflateWhole(StoredBytes(), out, expected);
}

bool QTV_FbxProperty::DecodeHanded(QTV_InflatedBytesTaker hand, void* context) const {
  if (!IsArray()) return false;
  const uint64_t expected = DecodedSize();
  if (const char* at = DecodedData()) {
    if (expected > 0) hand(context, at, static_cast<size_t>(expected));
    return true;
  }
  if (encoding_ != 1) return false;
  const std::string_view stored = StoredBytes();
  return QTV_InflateHanded(stored.data(), stored.size(), static_cast<size_t>(expected), hand, context);
}

void QTV_FbxFloatsOfDoubles::Take(void* context, const void* bytes, size_t count) {
  static_cast<QTV_FbxFloatsOfDoubles*>(context)->Add(static_cast<const unsigned char*>(bytes), count);
}

void QTV_FbxFloatsOfDoubles::Add(const unsigned char* at, size_t n) {
  if (held_ > 0) {
    const size_t fill = std::min(n, sizeof begun_ - held_);
    std::memcpy(begun_ + held_, at, fill);
    held_ += fill;
    at += fill;
    n -= fill;
    if (held_ < sizeof begun_) return;  // the run ended inside the double
    held_ = 0;
    Put(begun_, 1);
  }
  const size_t whole = n / 8;
  Put(at, whole);
  at += 8 * whole;
  n -= 8 * whole;
  if (n > 0) std::memcpy(begun_, at, n);
  held_ = n;
}

void QTV_FbxFloatsOfDoubles::Put(const unsigned char* at, size_t n) {
  if (n > count_ - written_) {
    over_ = true;
    n = count_ - written_;
  }
  float* out = to_ + written_;
  size_t i = 0;
#if defined(__SSE2__)
  // Four at a time: the same conversion, rounded as the plain one below.
  for (; i + 4 <= n; i += 4) {
    const __m128 low = _mm_cvtpd_ps(_mm_loadu_pd(reinterpret_cast<const double*>(at + 8 * i)));
    const __m128 high = _mm_cvtpd_ps(_mm_loadu_pd(reinterpret_cast<const double*>(at + 8 * i + 16)));
    _mm_storeu_ps(out + i, _mm_movelh_ps(low, high));
  }
#endif
  for (; i < n; ++i) {
    double d;
    std::memcpy(&d, at + 8 * i, 8);
    out[i] = static_cast<float>(d);
  }
  written_ += n;
}

bool QTV_FbxProperty::Decodes() const {
  if (!IsArray()) return false;
  // A compressed array without its inflated bytes is inflated through a
  // small window and let go: only its length and checksum are looked at.
  if (encoding_ == 1 && !DecodedData()) {
    const std::string_view stored = StoredBytes();
    return QTV_InflateCheck(stored.data(), stored.size(), static_cast<size_t>(DecodedSize()));
  }
  return ReadElements([](const char*, size_t) {});
}

void QTV_FbxProperty::ReleaseBytes() {
  if (!IsArray()) return;
  std::string().swap(text_);
  fileBytes_.reset();
  decoded_.reset();
  decodedSize_ = 0;
}

std::string_view QTV_FbxProperty::StoredBytes() const {
  if (fileBytes_) return std::string_view(fileBytes_->at, fileBytes_->length);
  return text_;
}

QTV_FbxProperty::FileBytes::~FileBytes() {
  // The small pages wholly within these bytes are this array's alone.
  constexpr uintptr_t kPage = 4096;
  constexpr uintptr_t kLeast = 16 * kPage;  // fewer are not worth the call
  const uintptr_t first = (reinterpret_cast<uintptr_t>(at) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + length) & ~(kPage - 1);
  if (end > first && end - first >= kLeast && file.use_count() > 1)
    madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

bool QTV_FbxProperty::DecodedBytes(std::string& out) const {
  out.clear();
  const size_t element = ElementSize(type_);
  if (element == 0) return false;
  out.reserve(static_cast<size_t>(count_) * element);
  if (ReadElements([&](const char* at, size_t count) { out.append(at, count * element); })) return true;
  out.clear();
  return false;
}

namespace {

// The elements of an array's bytes, each converted by `convert`.
template <typename Stored, typename Out, typename Convert>
void ConvertElements(const char* at, size_t count, Out* out, Convert convert) {
  for (size_t i = 0; i < count; ++i) out[i] = convert(ReadLE<Stored>(at + sizeof(Stored) * i));
}

}  // namespace

bool QTV_FbxProperty::ReadDoubles(double* to) const {
  const char type = type_;
  return ReadElements([&](const char* at, size_t count) {
    switch (type) {
      case 'f': ConvertElements<float>(at, count, to, [](float v) { return static_cast<double>(v); }); break;
      case 'd': ConvertElements<double>(at, count, to, [](double v) { return v; }); break;
      case 'i': ConvertElements<int32_t>(at, count, to, [](int32_t v) { return static_cast<double>(v); }); break;
      case 'l': ConvertElements<int64_t>(at, count, to, [](int64_t v) { return static_cast<double>(v); }); break;
      case 'c': ConvertElements<uint8_t>(at, count, to, [](uint8_t v) { return static_cast<double>(v); }); break;
      default: ConvertElements<uint8_t>(at, count, to, [](uint8_t v) { return v ? 1.0 : 0.0; }); break;
    }
    to += count;
  });
}

bool QTV_FbxProperty::ReadInts(int64_t* to) const {
  const char type = type_;
  return ReadElements([&](const char* at, size_t count) {
    switch (type) {
      case 'i': ConvertElements<int32_t>(at, count, to, [](int32_t v) { return static_cast<int64_t>(v); }); break;
      case 'l': ConvertElements<int64_t>(at, count, to, [](int64_t v) { return v; }); break;
      case 'b': ConvertElements<uint8_t>(at, count, to, [](uint8_t v) { return int64_t(v ? 1 : 0); }); break;
      case 'c': ConvertElements<uint8_t>(at, count, to, [](uint8_t v) { return static_cast<int64_t>(v); }); break;
      case 'f':
        ConvertElements<float>(at, count, to,
                               [](float v) { return std::fabs(v) < 9.2e18f ? static_cast<int64_t>(v) : int64_t(0); });
        break;
      default:
        ConvertElements<double>(at, count, to,
                                [](double v) { return std::fabs(v) < 9.2e18 ? static_cast<int64_t>(v) : int64_t(0); });
        break;
    }
    to += count;
  });
}

// The count was checked against the file when the array was read: a
// compressed one inflated to exactly that many elements.
template <class Array>
bool QTV_FbxProperty::DoublesInto(Array& out) const {
  out.clear();
  if (!IsArray()) return false;
  out.resize(count_);
  if (ReadDoubles(out.data())) return true;
  out.clear();
  return false;
}

template <class Array>
bool QTV_FbxProperty::IntsInto(Array& out) const {
  out.clear();
  if (!IsArray()) return false;
  out.resize(count_);
  if (ReadInts(out.data())) return true;
  out.clear();
  return false;
}

bool QTV_FbxProperty::GetDoubles(std::vector<double>& out) const { return DoublesInto(out); }
bool QTV_FbxProperty::GetInts(std::vector<int64_t>& out) const { return IntsInto(out); }
bool QTV_FbxProperty::GetDoubles(QTV_FbxArray<double>& out) const { return DoublesInto(out); }
bool QTV_FbxProperty::GetInts(QTV_FbxArray<int64_t>& out) const { return IntsInto(out); }

bool QTV_FbxProperty::operator==(const QTV_FbxProperty& other) const {
  if (type_ != other.type_) return false;
  if (IsArray()) {
    if (count_ != other.count_) return false;
    std::string a, b;
    const bool hasA = DecodedBytes(a), hasB = other.DecodedBytes(b);
    return hasA == hasB && a == b;
  }
  if (IsText()) return text_ == other.text_;
  if (IsInteger()) return int_ == other.int_;
  return std::memcmp(&double_, &other.double_, sizeof double_) == 0 || double_ == other.double_;
}

// ---- Nodes ---------------------------------------------------------------------------------------

const QTV_FbxNode* QTV_FbxNode::Find(std::string_view childName) const {
  for (const QTV_FbxNode& child : children)
    if (child.name == childName) return &child;
  return nullptr;
}

QTV_FbxNode* QTV_FbxNode::Find(std::string_view childName) {
  for (QTV_FbxNode& child : children)
    if (child.name == childName) return &child;
  return nullptr;
}

void QTV_FbxNode::ReleaseArrays() {
  for (QTV_FbxProperty& p : properties) p.ReleaseBytes();
  for (QTV_FbxNode& child : children) child.ReleaseArrays();
}

QTV_FbxNode& QTV_FbxNode::Add(std::string_view childName) {
  children.emplace_back(childName);
  return children.back();
}

// ---- The binary form -----------------------------------------------------------------------------

// The header's byte after 0x1A: 0 for little-endian files, 1 for big-endian ones.
bool QTV_IsBinaryFbx(const char* data, size_t size) {
  return size >= kHeaderSize && std::memcmp(data, kBinaryMagic, 20) == 0 && data[20] == 0 && data[21] == 0x1A &&
         (data[22] == 0 || data[22] == 1);
}

class QTV_FbxReader {
 public:
  // With `file`, the owner of the data, the compressed arrays keep their
  // stored bytes where they lie in it (QTV_FbxProperty::FileBytes).
  QTV_FbxReader(const char* data, size_t size, uint32_t version, bool bigEndian,
                std::shared_ptr<const void> file = nullptr)
      : data_(data), size_(size), wide_(version >= 7500), bigEndian_(bigEndian), file_(std::move(file)) {}

  // Whether the top-level records ended without their closing null record:
  // at the end of the data, at a record whose end offset is 0, at bytes too
  // few for a record, or at the footer. A missing footer after the last
  // whole record is no damage.
  bool EndedOpen() const { return endedOpen_; }

  // Records from `pos` until a null record (consumed; `sawNull` set) or `end`.
  bool ReadList(size_t& pos, size_t end, std::vector<QTV_FbxNode>& out, bool& sawNull, int depth) {
    sawNull = false;
    if (depth > QTV_FbxDocument::kMaxDepth) return Fail("its records nest deeper than 64 levels");
    const bool top = depth == 0;
    if (top && pos >= end) endedOpen_ = true;
    while (pos < end) {
      const size_t fieldSize = wide_ ? 8 : 4;
      const size_t headSize = 3 * fieldSize + 1;
      if (top && (end - pos < headSize ||
                  std::memcmp(data_ + pos, kFooterId, std::min(end - pos, sizeof kFooterId)) == 0)) {
        endedOpen_ = true;
        return true;
      }
      if (end - pos < headSize) return Fail("a record is cut short");
      const uint64_t endOffset = Field(pos);
      const uint64_t propertyCount = Field(pos + fieldSize);
      const uint64_t propertyBytes = Field(pos + 2 * fieldSize);
      const uint8_t nameLength = static_cast<uint8_t>(data_[pos + 3 * fieldSize]);
      if (endOffset == 0 && propertyCount == 0 && propertyBytes == 0 && nameLength == 0) {
        pos += headSize;
        sawNull = true;
        return true;
      }
      // A "zero end": the writer left the last top-level record's end offset
      // 0 (and wrote no null record); the records before it are the file.
      if (top && endOffset == 0) {
        endedOpen_ = true;
        return true;
      }
      const size_t bodyStart = pos + headSize;
      if (endOffset > end || endOffset < bodyStart || endOffset - bodyStart < nameLength ||
          endOffset - bodyStart - nameLength < propertyBytes)
        return Fail("a record's size is outside the file");
      if (propertyCount > propertyBytes) return Fail("a record counts more properties than its bytes hold");
      QTV_FbxNode node;
      node.name.assign(data_ + bodyStart, nameLength);
      size_t at = bodyStart + nameLength;
      const size_t propertiesEnd = at + static_cast<size_t>(propertyBytes);
      const size_t storedBefore = stored_.size();
      for (uint64_t i = 0; i < propertyCount; ++i) {
        node.properties.emplace_back();
        if (ReadProperty(at, propertiesEnd, node.properties.back())) continue;
        if (!unknownType_) return false;
        // A value of a type not known here: the record's properties stay
        // as they lie, to be written back unchanged; its nested records are
        // read as any others.
        unknownType_ = false;
        stored_.resize(storedBefore);
        node.properties.clear();
        node.unreadCount = propertyCount;
        node.unreadBytes.assign(data_ + bodyStart + nameLength, static_cast<size_t>(propertyBytes));
        at = propertiesEnd;
        break;
      }
      if (at != propertiesEnd) return Fail("a record's properties do not fill their stated length");
      const size_t recordEnd = static_cast<size_t>(endOffset);
      if (at < recordEnd) {
        bool closed = false;
        if (!ReadList(at, recordEnd, node.children, closed, depth + 1)) return false;
        node.nullRecord = closed;
        if (at != recordEnd) return Fail("a record's nested records do not fill it");
      }
      pos = recordEnd;
      out.push_back(std::move(node));
    }
    if (top) endedOpen_ = true;
    return true;
  }

  // The compressed arrays of a big-endian file inflated and turned into
  // plain little-endian arrays: the document then holds the form it writes.
  bool SwapCompressed(std::vector<QTV_FbxNode>& nodes) {
    std::vector<QTV_FbxProperty*> arrays;
    CollectCompressed(nodes, arrays);
    if (arrays.size() != stored_.size()) return Fail("a compressed array does not inflate to its stated count");
    for (size_t i = 0; i < arrays.size(); ++i) {
      QTV_FbxProperty& p = *arrays[i];
      const size_t element = QTV_FbxProperty::ElementSize(p.type_);
      const uint64_t expected = Bytes(p);
      std::string plain(static_cast<size_t>(expected), '\0');
      const std::string packed(data_ + stored_[i].at, stored_[i].length);
      if (!InflateWhole(packed, plain.data(), expected))
        return Fail("a compressed array does not inflate to its stated count");
      SwapElements(plain.data(), plain.size(), element);
      p.text_ = std::move(plain);
      p.encoding_ = 0;
    }
    stored_.clear();
    return true;
  }

  const std::string& Error() const { return error_; }

  // Whether the compressed arrays below `nodes` together claim no more than
  // a compressed content file of the file's size may inflate to: beyond
  // that the file is made to fill memory, and nothing of it is inflated.
  bool CheckClaims(std::vector<QTV_FbxNode>& nodes) {
    std::vector<QTV_FbxProperty*> arrays;
    CollectCompressed(nodes, arrays);
    uint64_t claimed = 0;
    for (const QTV_FbxProperty* p : arrays) claimed += Bytes(*p);
    const int64_t cap = QTV_InflateCap(static_cast<int64_t>(size_));
    if (claimed <= static_cast<uint64_t>(cap)) return true;
    const std::string why = "its compressed arrays claim " + std::to_string(claimed >> 20) + " MiB, more than the " +
                            std::to_string(static_cast<uint64_t>(cap) >> 20) +
                            " MiB that a file of its size may inflate to";
    return Fail(why.c_str());
  }

  // Checks that every compressed array below `nodes` inflates to exactly
  // its count of elements, the arrays shared out among the cruncher's
  // threads, largest first. Without `keep` the inflated bytes are not kept
  // (readers of the array inflate it again), so checking holds only a piece
  // of each array at a time; with it each array keeps its inflated bytes,
  // but for those a task inflates itself (QTV_FbxReadTask::inflates), which
  // that task checks. The tasks are dealt after every inflation, so that a
  // task waits only for inflations that are under way.
  bool CheckArrays(std::vector<QTV_FbxNode>& nodes, bool keep, QTV_FbxReadTasks& tasks) {
    std::vector<QTV_FbxProperty*> arrays;
    CollectCompressed(nodes, arrays);
    if (arrays.size() != stored_.size()) return Fail("a compressed array does not inflate to its stated count");
    std::unordered_map<const QTV_FbxProperty*, size_t> number;
    if (keep && !tasks.empty())
      for (size_t i = 0; i < arrays.size(); ++i) number.emplace(arrays[i], i);
    // The arrays a task inflates itself: those it lists so that no other
    // task reads. Each is left to its task (`byTask`), which gets its stored
    // bytes when its run begins.
    std::vector<uint8_t> byTask(arrays.size(), 0);
    std::vector<std::vector<size_t>> inflatedBy(keep ? tasks.size() : 0);
    if (keep && !tasks.empty()) {
      std::vector<int32_t> mentions(arrays.size(), 0);
      for (const auto& task : tasks)
        for (const auto* list : {&task->needs, &task->inflates})
          for (const QTV_FbxProperty* p : *list)
            if (const auto found = number.find(p); found != number.end()) ++mentions[found->second];
      for (size_t t = 0; t < tasks.size(); ++t)
        for (const QTV_FbxProperty* p : tasks[t]->inflates)
          if (const auto found = number.find(p); found != number.end() && mentions[found->second] == 1) {
            byTask[found->second] = 1;
            inflatedBy[t].push_back(found->second);
          }
    }
    // Kept bytes go into shared blocks of the memory service, the arrays in
    // file order (the order a reader takes them, so that blocks are given
    // back as it goes): far fewer first touches of fresh pages than an
    // allocation per array, each of which costs a fault on every page.
    // Without the memory for them the arrays are only checked.
    std::vector<char*> keptAt;
    if (keep && !ShareBlocks(arrays, byTask, keptAt)) keep = false;
    // The longest inflations start first, so that no thread is left with a
    // large array at the end.
    std::vector<size_t> order(arrays.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return Bytes(*arrays[a]) > Bytes(*arrays[b]);
    });
    std::atomic<bool> failed{false};
    // The tasks wait for their arrays without spinning: each counts the
    // inflations it still needs, and the one that completes the last puts
    // it in the ready queue. A job past the inflations runs one ready task.
    if (!keep) {
      tasks.clear();
      byTask.assign(arrays.size(), 0);
    }
    std::vector<std::vector<size_t>> waiting(arrays.size());  // the tasks that need each array
    std::vector<size_t> pending(tasks.size(), 0);
    std::vector<size_t> ready;
    // A task is claimed by the job that runs it, either when it is taken
    // ready or, when none is ready, ahead of its needs (its Prepare then
    // runs while they inflate).
    std::vector<uint8_t> claimed(tasks.size(), 0);
    size_t lowestUnclaimed = 0;
    std::mutex readyMutex;
    std::condition_variable readyChanged;
    if (!tasks.empty()) {
      for (size_t t = 0; t < tasks.size(); ++t) {
        for (const auto* list : {&tasks[t]->needs, &tasks[t]->inflates})
          for (const QTV_FbxProperty* p : *list)
            if (const auto found = number.find(p); found != number.end() && !byTask[found->second]) {
              waiting[found->second].push_back(t);
              ++pending[t];
            }
        if (pending[t] == 0) ready.push_back(t);
      }
    }
    auto inflated = [&](size_t at) {
      if (waiting[at].empty()) return;
      std::lock_guard<std::mutex> lock(readyMutex);
      bool any = false;
      for (size_t t : waiting[at])
        if (--pending[t] == 0) {
          ready.push_back(t);
          any = true;
        }
      // Jobs wait both for any ready task and for the one they claimed.
      if (any) readyChanged.notify_all();
    };
    auto fail = [&] {
      std::lock_guard<std::mutex> lock(readyMutex);
      failed = true;
      readyChanged.notify_all();
    };
    auto prepare = [&](size_t t) {
      for (size_t at : inflatedBy[t]) TakeStored(*arrays[at], at);
      return tasks[t]->Prepare();
    };
    // Each task job runs one task. The k-th task job comes after the arrays
    // of k tasks in the dealing order, and the lowest unclaimed task is one
    // of the first k + 1: the arrays a task claimed ahead waits for are
    // under way or done, never behind the waiting job.
    auto runTask = [&] {
      size_t t = SIZE_MAX;
      bool ahead = false;
      {
        std::lock_guard<std::mutex> lock(readyMutex);
        if (failed) return;
        bool anyReady = false;
        for (size_t r : ready) anyReady = anyReady || !claimed[r];
        if (!anyReady) {
          while (lowestUnclaimed < tasks.size() && claimed[lowestUnclaimed]) ++lowestUnclaimed;
          if (lowestUnclaimed < tasks.size()) {
            t = lowestUnclaimed;
            claimed[t] = 1;
            ahead = true;
          }
        }
      }
      if (ahead && !prepare(t)) {
        fail();
        return;
      }
      {
        std::unique_lock<std::mutex> lock(readyMutex);
        auto takeable = [&] {
          for (size_t i = ready.size(); i-- > 0;)
            if (ahead ? ready[i] == t : !claimed[ready[i]]) return i;
          return SIZE_MAX;
        };
        size_t at = SIZE_MAX;
        readyChanged.wait(lock, [&] { return failed || (at = takeable()) != SIZE_MAX; });
        if (failed) return;
        t = ready[at];
        ready.erase(ready.begin() + static_cast<std::ptrdiff_t>(at));
        claimed[t] = 1;
      }
      if (!ahead && !prepare(t)) {
        fail();
        return;
      }
      if (!tasks[t]->Run()) fail();
    };
    // The jobs in the order they are dealt: an array's place in `arrays`, or
    // kTaskJob for a job that runs one ready task. Without tasks the
    // inflations come first, the tasks after them. With tasks, an array read
    // by one task alone is inflated near that task's run, the tasks in
    // their order, and every other array first: a task that lets go of its
    // arrays then keeps few of them inflated at a time (the shared blocks
    // are given back as the tasks go) rather than all. A task's job is
    // dealt some tasks after its arrays, so that a job seldom waits for an
    // inflation under way; the k-th task job always comes after the arrays
    // of k tasks, so a ready task is there for it in the end.
    constexpr size_t kTaskJob = SIZE_MAX;
    std::vector<size_t> jobOrder;
    jobOrder.reserve(arrays.size() + tasks.size());
    if (tasks.empty()) {
      jobOrder = order;
    } else {
      std::vector<int32_t> readers(arrays.size(), 0);
      for (size_t at = 0; at < arrays.size(); ++at) readers[at] = static_cast<int32_t>(waiting[at].size());
      std::vector<std::vector<size_t>> own(tasks.size());  // each task's arrays read by it alone, largest first
      for (size_t at : order) {
        if (byTask[at]) continue;  // inflated by its task
        if (readers[at] == 1)
          own[waiting[at].front()].push_back(at);
        else
          jobOrder.push_back(at);
      }
      constexpr size_t kTaskLag = 32;
      size_t taskJobs = 0;
      for (size_t t = 0; t < tasks.size(); ++t) {
        jobOrder.insert(jobOrder.end(), own[t].begin(), own[t].end());
        if (t + 1 > kTaskLag) {
          jobOrder.push_back(kTaskJob);
          ++taskJobs;
        }
      }
      while (taskJobs < tasks.size()) {
        jobOrder.push_back(kTaskJob);
        ++taskJobs;
      }
    }
    auto checkRun = [&](int32_t first, int32_t end) {
      for (int32_t i = first; i < end && !failed; ++i) {
        const size_t at = jobOrder[static_cast<size_t>(i)];
        if (at == kTaskJob) {
          runTask();
          continue;
        }
        QTV_FbxProperty& p = *arrays[at];
        TakeStored(p, at);
        const uint64_t expected = Bytes(p);
        bool good = true;
        if (keep) good = InflateWhole(p.StoredBytes(), keptAt[at], expected);
        else good = p.Decodes();
        if (!good)
          fail();
        else
          inflated(at);
      }
    };
    // Small arrays are not worth a hand-over.
    size_t total = 0;
    for (const Stored& bytes : stored_) total += bytes.length;
    const int32_t jobs = static_cast<int32_t>(jobOrder.size());
    if (arrays.size() < 2 || total < (size_t(1) << 18))
      checkRun(0, jobs);
    else
      QTV_ThreadCrunchDealt(jobs, 1, "FbxCheckArrays", checkRun);
    if (failed) {
      for (QTV_FbxProperty* p : arrays) p->ReleaseDecoded();
      return Fail("a compressed array does not inflate to its stated count");
    }
    return true;
  }

 private:
  // The compressed array number `at` gets its stored bytes: where they lie
  // in the file's bytes when the reader has their owner, else a copy.
  void TakeStored(QTV_FbxProperty& p, size_t at) const {
    const char* from = data_ + stored_[at].at;
    if (file_) p.fileBytes_ = std::make_shared<const QTV_FbxProperty::FileBytes>(file_, from, stored_[at].length);
    else p.text_.assign(from, stored_[at].length);
  }

  static uint64_t Bytes(const QTV_FbxProperty& p) {
    return uint64_t(p.count_) * QTV_FbxProperty::ElementSize(p.type_);
  }

  // Places the arrays' inflated bytes in shared blocks of at most kBlock
  // bytes (a larger array has a block of its own), each array's start
  // aligned to 64 bytes; `at` gets each array's place. The blocks are left
  // unfilled: the inflation writes every byte. The arrays marked in `skip`
  // get no place. False when memory runs out.
  static bool ShareBlocks(const std::vector<QTV_FbxProperty*>& arrays, const std::vector<uint8_t>& skip,
                          std::vector<char*>& at) {
    constexpr uint64_t kBlock = uint64_t(64) << 20;
    constexpr uint64_t kAlign = 64;
    at.assign(arrays.size(), nullptr);
    size_t first = 0;
    while (first < arrays.size()) {
      uint64_t length = 0;
      size_t end = first;
      auto placed = [&](size_t i) { return skip[i] ? uint64_t(0) : (Bytes(*arrays[i]) + kAlign - 1) & ~(kAlign - 1); };
      while (end < arrays.size()) {
        const uint64_t bytes = placed(end);
        if (end > first && length + bytes > kBlock) break;
        length += bytes;
        ++end;
      }
      if (length == 0 && std::all_of(skip.begin() + first, skip.begin() + end, [](uint8_t s) { return s != 0; })) {
        first = end;
        continue;
      }
      char* raw = static_cast<char*>(QTV_Malloc(length > 0 ? length : 1));
      if (!raw) {
        for (QTV_FbxProperty* p : arrays) p->ReleaseDecoded();
        return false;
      }
      // Given back to the system once its last array lets go, not kept for
      // a later owner: the reader lets go of them while it still builds
      // what it read, which would otherwise find them all still held.
      QTV_AdviseSparseUse(raw, length);
      std::shared_ptr<char> block(raw, [](char* b) { QTV_Free(b); });
      uint64_t offset = 0;
      for (size_t i = first; i < end; ++i) {
        if (skip[i]) continue;
        at[i] = raw + offset;
        arrays[i]->decoded_ = std::shared_ptr<const char>(block, raw + offset);
        arrays[i]->decodedSize_ = Bytes(*arrays[i]);
        offset += placed(i);
      }
      first = end;
    }
    return true;
  }

  static void CollectCompressed(std::vector<QTV_FbxNode>& nodes, std::vector<QTV_FbxProperty*>& out) {
    for (QTV_FbxNode& node : nodes) {
      for (QTV_FbxProperty& p : node.properties)
        if (p.IsArray() && p.encoding_ == 1) out.push_back(&p);
      CollectCompressed(node.children, out);
    }
  }

  uint64_t Field(size_t at) const { return wide_ ? Get<uint64_t>(at) : Get<uint32_t>(at); }
  template <typename T>
  T Get(size_t at) const {
    return ReadOrdered<T>(data_ + at, bigEndian_);
  }

  bool Fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  bool ReadProperty(size_t& at, size_t end, QTV_FbxProperty& p) {
    if (at >= end) return Fail("a property is cut short");
    p.type_ = data_[at++];
    auto need = [&](size_t n) { return end - at >= n; };
    switch (p.type_) {
      case 'Y':
        if (!need(2)) return Fail("a property is cut short");
        p.int_ = Get<int16_t>(at);
        at += 2;
        return true;
      case 'C':
        if (!need(1)) return Fail("a property is cut short");
        p.int_ = data_[at] ? 1 : 0;
        p.text_.assign(1, data_[at]);  // the stored byte, written back as it was
        at += 1;
        return true;
      case 'I':
        if (!need(4)) return Fail("a property is cut short");
        p.int_ = Get<int32_t>(at);
        at += 4;
        return true;
      case 'F':
        if (!need(4)) return Fail("a property is cut short");
        p.double_ = Get<float>(at);
        at += 4;
        return true;
      case 'D':
        if (!need(8)) return Fail("a property is cut short");
        p.double_ = Get<double>(at);
        at += 8;
        return true;
      case 'L':
        if (!need(8)) return Fail("a property is cut short");
        p.int_ = Get<int64_t>(at);
        at += 8;
        return true;
      case 'S':
      case 'R': {
        if (!need(4)) return Fail("a property is cut short");
        const uint32_t length = Get<uint32_t>(at);
        at += 4;
        if (!need(length)) return Fail("a text property is longer than its record");
        p.text_.assign(data_ + at, length);
        at += length;
        return true;
      }
      case 'f':
      case 'd':
      case 'l':
      case 'i':
      case 'b':
      case 'c': {
        if (!need(12)) return Fail("an array property is cut short");
        p.count_ = Get<uint32_t>(at);
        p.encoding_ = Get<uint32_t>(at + 4);
        const uint32_t stored = Get<uint32_t>(at + 8);
        at += 12;
        const uint64_t bytes = uint64_t(p.count_) * QTV_FbxProperty::ElementSize(p.type_);
        if (!need(stored)) return Fail("an array is longer than its record");
        if (p.encoding_ == 0 && stored != bytes) return Fail("an array's length does not match its count");
        if (p.encoding_ == 1 && bytes > uint64_t(stored) * kMaxDeflateRatio + 64)
          return Fail("a compressed array claims more elements than its bytes can hold");
        if (p.encoding_ > 1) return Fail("an array has an unknown encoding");
        // Compressed arrays are checked once the records are read, and their
        // bytes taken then (CheckArrays), on the threads that inflate them.
        if (p.encoding_ == 1) stored_.push_back({at, stored});
        else p.text_.assign(data_ + at, stored);
        if (bigEndian_) SwapElements(p.text_.data(), p.text_.size(), QTV_FbxProperty::ElementSize(p.type_));
        at += stored;
        return true;
      }
      default:
        // The record is then kept unread (ReadList); no error.
        unknownType_ = true;
        return false;
    }
  }

  const char* data_;
  size_t size_;
  bool wide_;
  bool bigEndian_;
  std::shared_ptr<const void> file_;
  bool endedOpen_ = false;
  bool unknownType_ = false;  // the last property read failed only for its type
  std::string error_;
  // The place and length in the data of each compressed array, in the order
  // read (the order CollectCompressed finds them).
  struct Stored {
    size_t at;
    uint32_t length;
  };
  std::vector<Stored> stored_;
};

class QTV_FbxWriter {
 public:
  explicit QTV_FbxWriter(uint32_t version) : wide_(version >= 7500) {}

  // A record whose ASCII values could not be read has no binary form: left out.
  void WriteList(std::string& out, const std::vector<QTV_FbxNode>& nodes) {
    for (const QTV_FbxNode& node : nodes)
      if (node.unreadText.empty() || node.unreadCount != 0) WriteRecord(out, node);
  }

  void NullRecord(std::string& out) const { out.append(wide_ ? 25 : 13, '\0'); }

 private:
  void Field(std::string& out, uint64_t value) const {
    if (wide_) PutLE<uint64_t>(out, value);
    else PutLE<uint32_t>(out, static_cast<uint32_t>(value));
  }
  void PatchField(std::string& out, size_t at, uint64_t value) const {
    if (wide_) PatchLE<uint64_t>(out, at, value);
    else PatchLE<uint32_t>(out, at, static_cast<uint32_t>(value));
  }

  void WriteRecord(std::string& out, const QTV_FbxNode& node) {
    const size_t start = out.size();
    const size_t fieldSize = wide_ ? 8 : 4;
    Field(out, 0);
    Field(out, node.Unread() ? node.unreadCount : node.properties.size());
    Field(out, 0);
    const size_t nameLength = std::min<size_t>(node.name.size(), 255);
    out.push_back(static_cast<char>(nameLength));
    out.append(node.name, 0, nameLength);
    const size_t propertiesStart = out.size();
    if (node.Unread()) out += node.unreadBytes;
    else
      for (const QTV_FbxProperty& p : node.properties) WriteProperty(out, p);
    PatchField(out, start + 2 * fieldSize, out.size() - propertiesStart);
    if (!node.children.empty() || node.nullRecord) {
      WriteList(out, node.children);
      NullRecord(out);
    }
    PatchField(out, start, out.size());
  }

  static void WriteProperty(std::string& out, const QTV_FbxProperty& p) {
    out.push_back(p.type_);
    switch (p.type_) {
      case 'Y': PutLE<int16_t>(out, static_cast<int16_t>(p.int_)); break;
      case 'C':  // the byte as read while it still says the same, else 1 or 0
        out.push_back(p.text_.size() == 1 && (p.text_[0] != 0) == (p.int_ != 0) ? p.text_[0] : p.int_ ? 1 : 0);
        break;
      case 'I': PutLE<int32_t>(out, static_cast<int32_t>(p.int_)); break;
      case 'F': PutLE<float>(out, static_cast<float>(p.double_)); break;
      case 'D': PutLE<double>(out, p.double_); break;
      case 'L': PutLE<int64_t>(out, p.int_); break;
      case 'S':
      case 'R':
        PutLE<uint32_t>(out, static_cast<uint32_t>(p.text_.size()));
        out.append(p.text_);
        break;
      default:
        PutLE<uint32_t>(out, p.count_);
        PutLE<uint32_t>(out, p.encoding_);
        PutLE<uint32_t>(out, static_cast<uint32_t>(p.StoredBytes().size()));
        out.append(p.StoredBytes());
        break;
    }
  }

  bool wide_;
};

// ---- The ASCII form ------------------------------------------------------------------------------

namespace {

// Binary names "name\0\1Class" read as "Class::name" in the ASCII form.
std::string AsciiText(const std::string& text) {
  const size_t split = text.find(std::string_view("\0\1", 2));
  std::string shown = split == std::string::npos ? text : text.substr(split + 2) + "::" + text.substr(0, split);
  std::string out;
  out.reserve(shown.size() + 2);
  out.push_back('"');
  for (char c : shown) {
    // Line breaks, tabs and other control characters have no written form
    // inside an ASCII text: they become blanks, so that no reader loses
    // its place in the lines.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"') out += "&quot;";
    else if (u < 0x20 || u == 0x7f) out.push_back(' ');
    else out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string BinaryText(std::string shown) {
  for (size_t at = shown.find("&quot;"); at != std::string::npos; at = shown.find("&quot;", at + 1))
    shown.replace(at, 6, "\"");
  const size_t split = shown.find("::");
  if (split == std::string::npos) return shown;
  return shown.substr(split + 2) + std::string("\0\1", 2) + shown.substr(0, split);
}

// The bytes of base64 text (padding only at its end); false when it is
// no base64.
bool FromBase64(std::string_view text, std::string& out) {
  uint32_t bits = 0;
  int held = 0;
  size_t padding = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else {
      return false;
    }
    if (padding > 0) return false;  // digits after the padding
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xff));
    }
  }
  return padding <= 2;
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void AppendNumber(std::string& out, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}
void AppendNumber(std::string& out, float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}
void AppendNumber(std::string& out, int64_t value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void WriteAsciiProperty(std::string& out, const QTV_FbxProperty& p, int depth) {
  switch (p.Type()) {
    case 'C': {
      // A letter as read (`Shading: W`) is written as that letter.
      const std::string& stored = p.AsText();
      const char letter = stored.size() == 1 ? stored[0] : '\0';
      if (p.AsInt() != 0 && ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
        out += letter;
      else
        out += p.AsInt() ? 'T' : 'F';
      return;
    }
    case 'Y': case 'I': case 'L': AppendNumber(out, p.AsInt()); return;
    case 'F': AppendNumber(out, static_cast<float>(p.AsDouble())); return;
    case 'D': AppendNumber(out, p.AsDouble()); return;
    case 'S': out += AsciiText(p.AsText()); return;
    case 'R': out += '"' + Base64(p.AsText()) + '"'; return;  // a raw value among others reads back as text
    default: break;
  }
  out += '*';
  AppendNumber(out, static_cast<int64_t>(p.ArrayCount()));
  out += " {\n";
  out.append(static_cast<size_t>(depth + 1), '\t');
  out += "a: ";
  if (p.Type() == 'f' || p.Type() == 'd') {
    std::vector<double> values;
    p.GetDoubles(values);
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) out += ',';
      if (p.Type() == 'f') AppendNumber(out, static_cast<float>(values[i]));
      else AppendNumber(out, values[i]);
    }
  } else {
    std::vector<int64_t> values;
    p.GetInts(values);
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) out += ',';
      AppendNumber(out, values[i]);
    }
  }
  out += '\n';
  out.append(static_cast<size_t>(depth), '\t');
  out += '}';
}

void WriteAsciiNode(std::string& out, const QTV_FbxNode& node, int depth) {
  if (node.unreadCount != 0) return;  // values of a type that has no ASCII form
  out.append(static_cast<size_t>(depth), '\t');
  out += node.name;
  out += ": ";
  out += node.unreadText;  // values that could not be read, as they stood
  // A record's one raw value (embedded media) is its base64 text after an
  // empty first place, which marks the text as raw bytes.
  if (node.properties.size() == 1 && node.properties[0].Type() == 'R') out += ", ";
  for (size_t i = 0; i < node.properties.size(); ++i) {
    if (i) out += ", ";
    WriteAsciiProperty(out, node.properties[i], depth);
  }
  if (!node.children.empty() || (node.properties.empty() && node.unreadText.empty()) || node.nullRecord) {
    out += node.properties.empty() ? " {\n" : " {\n";
    for (const QTV_FbxNode& child : node.children) WriteAsciiNode(out, child, depth + 1);
    out.append(static_cast<size_t>(depth), '\t');
    out += "}";
  }
  out += '\n';
}

// Tokens of the ASCII form: names (followed by ':'), numbers, strings, bare
// letters and the marks , { } * :.
class AsciiParser {
 public:
  // With `lists`, a long list of plain numbers (as files of 6.1 write their
  // coordinates and indexes: "Vertices: 0,1,2,…") is read as one array.
  AsciiParser(const char* data, size_t size, bool lists) : at_(data), end_(data + size), lists_(lists) {}

  bool ParseList(std::vector<QTV_FbxNode>& out, int depth, bool inBlock) {
    if (depth > QTV_FbxDocument::kMaxDepth) return Fail("its records nest deeper than 64 levels");
    for (;;) {
      SkipBlanks();
      if (at_ >= end_) return inBlock ? Fail("a block is not closed") : true;
      if (*at_ == '}') {
        if (!inBlock) return Fail("a '}' closes no block");
        ++at_;
        return true;
      }
      QTV_FbxNode node;
      if (!ReadName(node.name)) return false;
      SkipBlanks();
      // "Content: , ..." leaves its first place empty: its values are the
      // base64 text of raw bytes, on the same line or the following ones.
      const char* valuesStart = at_;  // with the empty first place, if any
      bool raw = false;
      if (at_ < end_ && *at_ == ',') {
        ++at_;
        raw = true;
        SkipBlanks();
      }
      if (StartsValue()) {
        for (;;) {
          node.properties.emplace_back();
          bool read = ReadValue(node.properties.back(), depth);
          if (read && lists_ && node.properties.size() == kListAt) {
            bool took = false;
            read = ReadNumberList(node, took);
            if (read && took) break;
          }
          if (!read) {
            if (!unreadable_) return false;
            // Values that cannot be read leave the record unread: its text
            // is kept as it stands, and the reading goes on after it. Whoever
            // needs the record refuses the file.
            unreadable_ = false;
            error_.clear();
            at_ = ValuesEnd(valuesStart);
            const char* last = at_;
            while (last > valuesStart && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r' || last[-1] == '\n'))
              --last;
            node.properties.clear();
            node.unreadText.assign(valuesStart, last);
            if (node.unreadText.empty()) node.unreadText = " ";
            raw = false;
            break;
          }
          SkipBlanks();
          if (at_ < end_ && *at_ == ',') {
            ++at_;
            continue;
          }
          break;
        }
      }
      if (raw) JoinRaw(node);
      SkipBlanks();
      if (at_ < end_ && *at_ == '{') {
        ++at_;
        node.nullRecord = true;
        if (!ParseList(node.children, depth + 1, true)) return false;
      }
      out.push_back(std::move(node));
    }
  }

  const std::string& Error() const { return error_; }

 private:
  bool Fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }
  // A value that is there but cannot be read: its record is left unread
  // (ParseList) rather than the file refused.
  bool Unreadable(const char* why) {
    unreadable_ = true;
    return Fail(why);
  }

  // Where the values of a record that begin at `from` end: at the end of a
  // line that does not end in ',' (outside texts and array blocks), at the
  // '{' of the record's own block, or at the '}' that closes its parent's.
  const char* ValuesEnd(const char* from) const {
    const char* p = from;
    bool inArray = false;  // inside an array's block, which its first '}' closes
    char last = ',';       // the last mark outside blanks
    while (p < end_) {
      const char c = *p;
      if (c == '"') {  // a text runs to its closing mark, over lines too
        ++p;
        while (p < end_ && *p != '"') ++p;
        if (p < end_) ++p;
        last = '"';
        continue;
      }
      if (c == ';') {
        while (p < end_ && *p != '\n') ++p;
        continue;
      }
      if (c == '\n') {
        if (!inArray && last != ',') return p;
        ++p;
        continue;
      }
      if (inArray) {
        if (c == '}') inArray = false;
      } else if (c == '{' || c == '}') {
        return p;
      } else if (c == '*') {
        // An array: its count, then its block, on this line or a later one.
        const char* q = p + 1;
        while (q < end_ && (IsNameChar(*q) || *q == '+' || *q == '#')) ++q;
        for (;;) {
          while (q < end_ && (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n')) ++q;
          if (q >= end_ || *q != ';') break;
          while (q < end_ && *q != '\n') ++q;
        }
        if (q < end_ && *q == '{') {
          inArray = true;
          p = q + 1;
          last = '{';
          continue;
        }
      }
      if (c != ' ' && c != '\t' && c != '\r') last = c;
      ++p;
    }
    return p;
  }

  // The texts of a record whose first place is empty, each the base64 of a
  // piece of the bytes (a long one is split over lines, each piece with its
  // own padding), become the one raw value of those bytes joined. Values
  // that are no base64 texts stay as they are.
  static void JoinRaw(QTV_FbxNode& node) {
    if (node.properties.empty()) return;
    std::string bytes;
    for (const QTV_FbxProperty& p : node.properties)
      if (p.Type() != 'S' || !FromBase64(p.AsText(), bytes)) return;
    node.properties.assign(1, QTV_FbxProperty::Raw(bytes));
  }

  void SkipBlanks() {
    while (at_ < end_) {
      if (*at_ == ';') {
        while (at_ < end_ && *at_ != '\n') ++at_;
      } else if (*at_ == ' ' || *at_ == '\t' || *at_ == '\r' || *at_ == '\n') {
        ++at_;
      } else {
        break;
      }
    }
  }

  static bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '|' ||
           c == '-' || c == '.';
  }

  bool ReadName(std::string& name) {
    const char* start = at_;
    while (at_ < end_ && IsNameChar(*at_)) ++at_;
    if (at_ == start) return Fail("a record has no name");
    name.assign(start, at_);
    SkipBlanks();
    if (at_ >= end_ || *at_ != ':') return Fail("a record's name is not followed by ':'");
    ++at_;
    return true;
  }

  // The values so far, all numbers, and the numbers that follow them after
  // commas, as the record's one array: integers as 32-bit ones when they all
  // fit, else 64-bit ones, and doubles once a number is not an integer.
  // Each number takes 8 bytes, not a property's room. A record whose values
  // are not all numbers is left to be read value by value (`took` false).
  static constexpr size_t kListAt = 16;
  bool ReadNumberList(QTV_FbxNode& node, bool& took) {
    took = false;
    for (const QTV_FbxProperty& p : node.properties)
      if (!(p.IsNumber() && p.Type() != 'C')) return true;
    // Each number after a comma in turn to `take` (false at the first that
    // is none); the position is left after the last one.
    auto eachNumber = [&](auto&& take) {
      for (;;) {
        SkipBlanks();
        if (at_ >= end_ || *at_ != ',') return true;
        ++at_;
        SkipBlanks();
        std::string_view token;
        bool integer = false;
        int64_t i = 0;
        double d = 0.0;
        if (!ReadNumberToken(token) || !TryNumber(token, integer, i, d)) return false;
        take(integer, i, d);
      }
    };
    // The rest looked over first: all numbers, or the values one by one.
    const char* rest = at_;
    const bool allNumbers = eachNumber([](bool, int64_t, double) {});
    at_ = rest;
    if (!allNumbers) return true;
    took = true;
    std::vector<int64_t> ints;
    std::vector<double> doubles;
    bool allIntegers = true, fitsInt32 = true;
    auto add = [&](bool integer, int64_t i, double d) {
      if (integer) {
        if (allIntegers) ints.push_back(i);
        else doubles.push_back(static_cast<double>(i));
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) fitsInt32 = false;
        return;
      }
      if (allIntegers) {
        allIntegers = false;
        doubles.assign(ints.begin(), ints.end());
        std::vector<int64_t>().swap(ints);
      }
      doubles.push_back(d);
    };
    for (const QTV_FbxProperty& p : node.properties) add(p.IsInteger(), p.AsInt(), p.AsDouble());
    eachNumber(add);
    if (!allIntegers) {
      node.properties.assign(1, QTV_FbxProperty::Doubles(doubles, false));
    } else if (fitsInt32) {
      std::vector<int32_t> narrow(ints.begin(), ints.end());
      node.properties.assign(1, QTV_FbxProperty::Int32s(narrow, false));
    } else {
      node.properties.assign(1, QTV_FbxProperty::Int64s(ints, false));
    }
    return true;
  }

  // Whether a value begins here (not a following record's name or a block).
  bool StartsValue() {
    if (at_ >= end_) return false;
    const char c = *at_;
    if (c == '"' || c == '*' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) return true;
    if (!IsNameChar(c)) return false;
    const char* p = at_;
    while (p < end_ && IsNameChar(*p)) ++p;
    while (p < end_ && (*p == ' ' || *p == '\t')) ++p;
    return p >= end_ || *p != ':';
  }

  bool ReadNumberToken(std::string_view& token) {
    const char* start = at_;
    while (at_ < end_ && (IsNameChar(*at_) || *at_ == '+' || *at_ == '#')) ++at_;
    token = std::string_view(start, static_cast<size_t>(at_ - start));
    return !token.empty();
  }

  static bool IsIntegerToken(std::string_view token) {
    size_t i = token[0] == '-' || token[0] == '+' ? 1 : 0;
    if (i == token.size()) return false;
    for (; i < token.size(); ++i)
      if (token[i] < '0' || token[i] > '9') return false;
    return true;
  }

  static bool TryNumber(std::string_view token, bool& integer, int64_t& i, double& d) {
    if (!token.empty() && token[0] == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    integer = IsIntegerToken(token);
    if (integer) {
      const auto r = std::from_chars(token.data(), token.data() + token.size(), i);
      if (r.ec == std::errc() && r.ptr == token.data() + token.size()) return true;
      integer = false;
    }
    // Infinities and undefined numbers as some writers print them ("1.#INF",
    // "-1.#IND", "1.#QNAN").
    if (const size_t hash = token.find('#'); hash != std::string_view::npos) {
      const std::string_view kind = token.substr(hash + 1);
      const bool negative = token[0] == '-';
      auto starts = [&](const char* word) { return kind.substr(0, std::strlen(word)) == word; };
      if (starts("INF")) d = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      else if (starts("IND") || starts("QNAN") || starts("SNAN")) d = std::numeric_limits<double>::quiet_NaN();
      else return false;
      return true;
    }
    const auto r = std::from_chars(token.data(), token.data() + token.size(), d);
    return r.ec == std::errc() && r.ptr == token.data() + token.size();
  }

  bool ParseNumber(std::string_view token, bool& integer, int64_t& i, double& d) {
    if (!TryNumber(token, integer, i, d)) return Unreadable("a number cannot be read");
    return true;
  }

  bool ReadValue(QTV_FbxProperty& p, int depth) {
    SkipBlanks();
    if (at_ >= end_) return Fail("a value is missing");
    if (*at_ == '"') {
      const char* start = ++at_;
      while (at_ < end_ && *at_ != '"') ++at_;
      if (at_ >= end_) return Fail("a text is not closed");
      p = QTV_FbxProperty::String(BinaryText(std::string(start, at_)));
      ++at_;
      return true;
    }
    if (*at_ == '*') return ReadArray(p, depth);
    std::string_view token;
    if (!ReadNumberToken(token)) return Unreadable("a value cannot be read");
    if (token.size() == 1 && (token[0] == 'T' || token[0] == 'Y' || token[0] == 'F' || token[0] == 'N')) {
      p = QTV_FbxProperty::Bool(token[0] == 'T' || token[0] == 'Y');
      return true;
    }
    bool integer = false;
    int64_t i = 0;
    double d = 0.0;
    if (!TryNumber(token, integer, i, d)) {
      // A bare letter or word (`Shading: W`, `Type: A`, key flags) is the
      // value it is: a letter as a byte of the binary form, a word as text.
      const char c = token[0];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return ParseNumber(token, integer, i, d);
      // A word followed by ':' is a record's name where a value should be.
      const char* after = at_;
      while (after < end_ && (*after == ' ' || *after == '\t')) ++after;
      if (after < end_ && *after == ':') return Unreadable("a record's name stands among values");
      if (token.size() == 1) p = QTV_FbxProperty::Letter(c);
      else p = QTV_FbxProperty::String(token);
      return true;
    }
    if (!integer) p = QTV_FbxProperty::Double(d);
    else if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
      p = QTV_FbxProperty::Int32(static_cast<int32_t>(i));
    else p = QTV_FbxProperty::Int64(i);
    return true;
  }

  bool ReadArray(QTV_FbxProperty& p, int depth) {
    ++at_;  // '*'
    std::string_view token;
    int64_t stated = 0;
    if (!ReadNumberToken(token) || std::from_chars(token.data(), token.data() + token.size(), stated).ec != std::errc() ||
        stated < 0 || stated > std::numeric_limits<uint32_t>::max())
      return Unreadable("an array's count cannot be read");
    // Every element takes at least two characters: the count cannot ask for
    // more than the text holds.
    if (static_cast<uint64_t>(stated) > static_cast<uint64_t>(end_ - at_) / 2 + 1)
      return Unreadable("an array claims more elements than the file holds");
    SkipBlanks();
    if (at_ >= end_ || *at_ != '{') return Unreadable("an array has no block");
    ++at_;
    SkipBlanks();
    // An empty array may leave out its "a:" line.
    if (stated == 0 && at_ < end_ && *at_ == '}') {
      ++at_;
      p = QTV_FbxProperty::Int32s({}, false);
      return true;
    }
    if (at_ >= end_ || *at_ != 'a') return Unreadable("an array has no 'a:' line");
    ++at_;
    SkipBlanks();
    if (at_ >= end_ || *at_ != ':') return Unreadable("an array has no 'a:' line");
    ++at_;
    std::vector<int64_t> ints;
    std::vector<double> doubles;
    bool allIntegers = true, fitsInt32 = true;
    ints.reserve(static_cast<size_t>(stated));
    for (;;) {
      SkipBlanks();
      if (at_ < end_ && *at_ == '}') break;
      if (!ReadNumberToken(token)) return Unreadable("an array's value cannot be read");
      bool integer = false;
      int64_t i = 0;
      double d = 0.0;
      if (!ParseNumber(token, integer, i, d)) return false;
      if (integer) {
        if (allIntegers) ints.push_back(i);
        else doubles.push_back(static_cast<double>(i));
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) fitsInt32 = false;
      } else {
        if (allIntegers) {
          allIntegers = false;
          doubles.assign(ints.begin(), ints.end());
          ints.clear();
        }
        doubles.push_back(d);
      }
      SkipBlanks();
      if (at_ < end_ && *at_ == ',') ++at_;
    }
    ++at_;  // '}'
    const size_t count = allIntegers ? ints.size() : doubles.size();
    if (count != static_cast<size_t>(stated)) return Unreadable("an array's values do not match its count");
    if (!allIntegers) {
      p = QTV_FbxProperty::Doubles(doubles, false);
    } else if (fitsInt32) {
      std::vector<int32_t> narrow(ints.begin(), ints.end());
      p = QTV_FbxProperty::Int32s(narrow, false);
    } else {
      p = QTV_FbxProperty::Int64s(ints, false);
    }
    (void)depth;
    return true;
  }

  const char* at_;
  const char* end_;
  std::string error_;
  bool unreadable_ = false;  // the last failure was of a value, not of the file's layout
  bool lists_;
};

// The ASCII form writes 1 for a double 1.0 and does not tell 32- from
// 64-bit integers. What the binary form of a record must hold is taken from
// the record: object and connection ids are 64-bit; a "P" entry's values
// follow its type name; arrays and scalars of geometry and deformers that
// hold coordinates or weights are doubles.
bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

void ToDouble(QTV_FbxProperty& p) {
  if (p.IsInteger() && p.Type() != 'C') p = QTV_FbxProperty::Double(static_cast<double>(p.AsInt()));
  if (p.Type() == 'i' || p.Type() == 'l') {
    std::vector<double> values;
    p.GetDoubles(values);
    p = QTV_FbxProperty::Doubles(values, false);
  }
}

void ToInt64(QTV_FbxProperty& p) {
  if (p.Type() == 'I' || p.Type() == 'Y') p = QTV_FbxProperty::Int64(p.AsInt());
}

void SettleAsciiTypes(QTV_FbxNode& node, const std::string& parent, int depth) {
  if (depth > QTV_FbxDocument::kMaxDepth) return;
  if (parent == "Objects" && !node.properties.empty()) ToInt64(node.properties[0]);
  if (parent == "Connections" && node.name == "C")
    for (size_t i = 1; i < node.properties.size() && i < 3; ++i) ToInt64(node.properties[i]);
  if (node.name == "P" && node.properties.size() > 4 && node.properties[1].Type() == 'S') {
    const std::string& type = node.properties[1].AsText();
    for (size_t i = 4; i < node.properties.size(); ++i) {
      if (OneOf(type, {"KTime", "ULongLong"})) ToInt64(node.properties[i]);
      else if (!OneOf(type, {"int", "Integer", "enum", "bool", "Bool", "KString", "object", "Compound"}))
        ToDouble(node.properties[i]);
    }
  }
  if (OneOf(node.name, {"Vertices", "Normals", "NormalsW", "Binormals", "BinormalsW", "Tangents", "TangentsW", "UV",
                        "Colors", "FullWeights", "Weights", "Transform", "TransformLink", "TransformAssociateModel",
                        "Matrix", "Points", "KnotVector", "KnotVectorU", "KnotVectorV", "DeformPercent",
                        "ModelUVTranslation", "ModelUVScaling"}))
    for (QTV_FbxProperty& p : node.properties) ToDouble(p);
  for (QTV_FbxNode& child : node.children) SettleAsciiTypes(child, node.name, depth + 1);
}

// The version the first line names ("; FBX 7.4.0 project file"), 0 without one.
uint32_t AsciiVersion(const char* data, size_t size) {
  const std::string_view head(data, std::min<size_t>(size, 200));
  const size_t at = head.find("FBX ");
  if (at == std::string_view::npos || at + 9 > head.size()) return 0;
  const std::string_view v = head.substr(at + 4, 5);
  if (v[1] != '.' || v[3] != '.' || v[0] < '0' || v[0] > '9' || v[2] < '0' || v[2] > '9' || v[4] < '0' || v[4] > '9')
    return 0;
  return static_cast<uint32_t>((v[0] - '0') * 1000 + (v[2] - '0') * 100 + (v[4] - '0') * 10);
}

// Asks the system for the fresh pages of a piece of the file's bytes at once,
// on the thread that reads the piece into them: a copy from the file into
// fresh pages otherwise faults each small page in on its own, and the
// faults of many threads queue on the system's locks. Where the system
// cannot be asked so, or is short of memory, the read takes its pages itself.
void TakePiecePages(char* data, size_t length) {
#ifdef MADV_POPULATE_WRITE
  constexpr uintptr_t kPage = 4096;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + length) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)length;
#endif
}

// Files of 6.1 and of 7.x are read; older ones are not.
bool ReadableVersion(uint32_t version, const std::string& name, std::string& error) {
  if (version >= 6100 && version <= 7999) return true;
  error = "The file " + name + " is an FBX file of version " + std::to_string(version) +
          ", which cannot be read (only 6.1 and 7.x files can)";
  return false;
}

}  // namespace

// ---- The document --------------------------------------------------------------------------------

void QTV_FbxDocument::SetVersion(uint32_t version) {
  if (version != version_) footer_.clear();
  version_ = version;
}

bool QTV_FbxDocument::Read(const std::string& path, std::string& error, bool keepDecoded,
                           QTV_FbxReadPlanner* planner) {
  root_ = QTV_FbxNode();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "The file " + path + " cannot be opened";
    return false;
  }
  // Room for the file's size as it stands, from the memory service and
  // unfilled, read straight into place; a file that grows meanwhile is read
  // to its end all the same.
  QTV_FbxArray<char> bytes;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0) bytes.resize(static_cast<size_t>(size));
  }
  std::rewind(file);
  size_t have = 0;
  // A large file is read in pieces on the cruncher's threads, each straight
  // into its place; the first piece that comes short (the file shrank, or a
  // read failed) ends the pieces there, and the reading below goes on from
  // that point to the file's end as it stands.
  constexpr size_t kPiece = size_t(4) << 20;
  if (bytes.size() >= 2 * kPiece) {
    const int fd = fileno(file);
    const size_t size = bytes.size();
    const int32_t pieces = static_cast<int32_t>((size + kPiece - 1) / kPiece);
    std::vector<size_t> got(static_cast<size_t>(pieces), 0);
    QTV_ThreadCrunchDealt(pieces, 1, "FbxReadFile", [&](int32_t first, int32_t end) {
      for (int32_t i = first; i < end; ++i) {
        const size_t from = static_cast<size_t>(i) * kPiece, length = std::min(kPiece, size - from);
        size_t done = 0;
        TakePiecePages(bytes.data() + from, length);
        while (done < length) {
          const ssize_t n = pread(fd, bytes.data() + from + done, length - done, static_cast<off_t>(from + done));
          if (n > 0) done += static_cast<size_t>(n);
          else if (n < 0 && errno == EINTR) continue;
          else break;
        }
        got[static_cast<size_t>(i)] = done;
      }
    });
    for (int32_t i = 0; i < pieces; ++i) {
      have += got[static_cast<size_t>(i)];
      if (got[static_cast<size_t>(i)] != std::min(kPiece, size - static_cast<size_t>(i) * kPiece)) break;
    }
    if (std::fseek(file, static_cast<long>(have), SEEK_SET) != 0) {
      std::fclose(file);
      error = "The file " + path + " cannot be read";
      return false;
    }
  }
  for (;;) {
    if (have == bytes.size()) {
      // Full: whatever follows is read in pieces and appended.
      char piece[1 << 16];
      const size_t got = std::fread(piece, 1, sizeof piece, file);
      if (got == 0) break;
      bytes.insert(bytes.end(), piece, piece + got);
      have += got;
      continue;
    }
    const size_t got = std::fread(bytes.data() + have, 1, bytes.size() - have, file);
    have += got;
    if (got == 0) break;
  }
  bytes.resize(have);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "The file " + path + " cannot be read";
    return false;
  }
  // The document's compressed arrays keep their stored bytes where they lie
  // in `bytes`, which stay as long as any array holds some of them.
  const auto owned = std::make_shared<const QTV_FbxArray<char>>(std::move(bytes));
  return ParseOwned(owned->data(), owned->size(), path, error, keepDecoded, planner, owned);
}

bool QTV_FbxDocument::Parse(const char* data, size_t size, const std::string& name, std::string& error,
                            bool keepDecoded, QTV_FbxReadPlanner* planner) {
  return ParseOwned(data, size, name, error, keepDecoded, planner, nullptr);
}

bool QTV_FbxDocument::ParseOwned(const char* data, size_t size, const std::string& name, std::string& error,
                                 bool keepDecoded, QTV_FbxReadPlanner* planner, std::shared_ptr<const void> file) {
  root_ = QTV_FbxNode();
  footer_.clear();
  if (QTV_IsBinaryFbx(data, size)) {
    binary_ = true;
    const bool bigEndian = data[22] == 1;
    version_ = ReadOrdered<uint32_t>(data + 23, bigEndian);
    if (!ReadableVersion(version_, name, error)) return false;
    QTV_FbxReader reader(data, size, version_, bigEndian, bigEndian ? nullptr : std::move(file));
    size_t pos = kHeaderSize;
    bool sawNull = false;
    const bool listed = reader.ReadList(pos, size, root_.children, sawNull, 0) && reader.CheckClaims(root_.children) &&
                        (!bigEndian || reader.SwapCompressed(root_.children));
    // Records of another form are turned into this reader's form once their
    // arrays are checked (the check finds the arrays in the order read); the
    // planner's tasks are then left out, and their work is done as the
    // records are imported.
    const bool convert = listed && QTV_FbxNeedsConversion(version_, root_);
    QTV_FbxReadTasks tasks;
    if (listed && keepDecoded && planner && !convert) planner->Plan(root_, tasks);
    if (!listed || !reader.CheckArrays(root_.children, keepDecoded, tasks)) {
      error = "The file " + name + " is damaged: " + reader.Error();
      root_ = QTV_FbxNode();
      return false;
    }
    // A footer is kept only as it was written whole in the byte order this
    // document writes.
    if (!reader.EndedOpen() && !bigEndian) footer_.assign(data + pos, size - pos);
    if (convert) return Convert(name, error);
    return true;
  }
  binary_ = false;
  if (size >= 20 && std::memcmp(data, "Kaydara FBX Binary", 18) == 0) {
    error = "The file " + name + " has a damaged header";
    return false;
  }
  version_ = AsciiVersion(data, size);
  if (version_ != 0 && !ReadableVersion(version_, name, error)) {
    version_ = 7400;
    return false;
  }
  // Files of 6.1 write their arrays as lists of numbers (and a file that
  // does not name its version may be one).
  AsciiParser parser(data, size, version_ == 0 || version_ < 7000);
  if (!parser.ParseList(root_.children, 0, false)) {
    error = "The file " + name + " is damaged: " + parser.Error();
    root_ = QTV_FbxNode();
    if (version_ == 0) version_ = 7400;
    return false;
  }
  if (root_.children.empty()) {
    error = "The file " + name + " holds no FBX records";
    if (version_ == 0) version_ = 7400;
    return false;
  }
  if (version_ == 0) {
    // Without its first line the header's record names the version.
    version_ = 7400;
    if (const QTV_FbxNode* header = root_.Find("FBXHeaderExtension"))
      if (const QTV_FbxNode* stated = header->Find("FBXVersion"); stated && !stated->properties.empty())
        if (const int64_t v = stated->properties[0].AsInt(); v > 0 && v < 100000) version_ = static_cast<uint32_t>(v);
    if (!ReadableVersion(version_, name, error)) {
      version_ = 7400;
      root_ = QTV_FbxNode();
      return false;
    }
  }
  for (QTV_FbxNode& node : root_.children) SettleAsciiTypes(node, std::string(), 0);
  if (QTV_FbxNeedsConversion(version_, root_)) return Convert(name, error);
  return true;
}

bool QTV_FbxDocument::Convert(const std::string& name, std::string& error) {
  std::string why;
  if (QTV_FbxConvert(version_, root_, why)) return true;
  error = "The file " + name + " cannot be read: " + why;
  root_ = QTV_FbxNode();
  return false;
}

std::string QTV_FbxDocument::ToBinary() const {
  const uint32_t version = WrittenVersion();
  std::string out;
  out.append(kBinaryMagic, 20);
  out.push_back('\0');
  out.push_back('\x1A');
  out.push_back('\0');
  PutLE<uint32_t>(out, version);
  QTV_FbxWriter writer(version);
  writer.WriteList(out, root_.children);
  writer.NullRecord(out);
  if (!footer_.empty() && version == version_) {
    out += footer_;
    return out;
  }
  out.append(reinterpret_cast<const char*>(kFooterId), sizeof kFooterId);
  size_t padding = ((out.size() + 15) & ~size_t(15)) - out.size();
  if (padding == 0) padding = 16;
  out.append(padding, '\0');
  PutLE<uint32_t>(out, 0);
  PutLE<uint32_t>(out, version);
  out.append(120, '\0');
  out.append(reinterpret_cast<const char*>(kFooterMagic), sizeof kFooterMagic);
  return out;
}

std::string QTV_FbxDocument::ToAscii() const {
  const uint32_t version = WrittenVersion();
  std::string out = "; FBX ";
  out += std::to_string(version / 1000) + "." + std::to_string(version / 100 % 10) + "." +
         std::to_string(version / 10 % 10);
  out += " project file\n; ----------------------------------------------------\n\n";
  for (const QTV_FbxNode& node : root_.children) WriteAsciiNode(out, node, 0);
  return out;
}
