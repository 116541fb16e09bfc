// FBX documents: the tree of node records with typed properties, read from
// and written to the binary form (versions 7100 to 7500, 32- and 64-bit
// record offsets, zlib-compressed arrays, either byte order) and the ASCII
// form. Files of version 6.1 are read and turned into the form of 7.x
// (QTV_Fbx61.h); they are written as 7.4 files.
//
// A document read and written again without changes gives the same bytes in
// the binary form: arrays keep their stored (possibly compressed) bytes until
// they are replaced, and the bytes after the last record are kept as read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/QTV_Memory.h"
#include "base/QTV_MemoryAdvice.h"
#include "base/QTV_UnfilledAllocator.h"
#include "files/QTV_Inflater.h"

// Blocks from the memory service taken into use a small page at a time
// and given back to the system when freed (QTV_AdviseSparseUse): the first
// touch of a fresh huge page, which the system must clear whole, cost the
// import of a large file more than the small pages' faults.
template <class T>
struct QTV_FbxPageAllocator : QTV_ServiceAllocator<T> {
  QTV_FbxPageAllocator() = default;
  template <class U>
  QTV_FbxPageAllocator(const QTV_FbxPageAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    T* block = QTV_ServiceAllocator<T>::allocate(n);
    QTV_AdviseSparseUse(block, static_cast<uint64_t>(n) * sizeof(T));
    return block;
  }
};

// The allocator of arrays decoded from large files (QTV_FbxPageAllocator),
// elements left unfilled when the array is sized: the decoder writes each.
template <class T>
using QTV_FbxAllocator = QTV_UnfilledAllocator<T, QTV_FbxPageAllocator>;
template <class T>
using QTV_FbxArray = std::vector<T, QTV_FbxAllocator<T>>;

// One typed value of a record. Scalars: 'Y' int16, 'C' bool, 'I' int32,
// 'F' float, 'D' double, 'L' int64. Texts: 'S' string, 'R' raw bytes.
// Arrays: 'f' float, 'd' double, 'l' int64, 'i' int32, 'b' bool, 'c' byte.
class QTV_FbxProperty {
 public:
  QTV_FbxProperty() = default;

  static QTV_FbxProperty Int16(int16_t value);
  static QTV_FbxProperty Bool(bool value);
  static QTV_FbxProperty Int32(int32_t value);
  static QTV_FbxProperty Float(float value);
  static QTV_FbxProperty Double(double value);
  static QTV_FbxProperty Int64(int64_t value);
  static QTV_FbxProperty String(std::string_view text);
  static QTV_FbxProperty Raw(std::string_view bytes);
  // A one-letter value other than T, Y, F or N, as ASCII files write some
  // (`Shading: W`): a byte of the binary form ('C'), kept as that letter.
  static QTV_FbxProperty Letter(char letter);
  // Arrays, stored compressed when `compress` is true.
  static QTV_FbxProperty Floats(const std::vector<float>& values, bool compress);
  static QTV_FbxProperty Doubles(const std::vector<double>& values, bool compress);
  static QTV_FbxProperty Int64s(const std::vector<int64_t>& values, bool compress);
  static QTV_FbxProperty Int32s(const std::vector<int32_t>& values, bool compress);
  static QTV_FbxProperty Bools(const std::vector<uint8_t>& values, bool compress);
  static QTV_FbxProperty ByteArray(const std::vector<uint8_t>& values, bool compress);

  char Type() const { return type_; }
  bool IsArray() const;
  bool IsText() const { return type_ == 'S' || type_ == 'R'; }
  bool IsInteger() const { return type_ == 'Y' || type_ == 'C' || type_ == 'I' || type_ == 'L'; }
  bool IsNumber() const { return IsInteger() || type_ == 'F' || type_ == 'D'; }

  // A scalar as an integer or a double (0 for texts and arrays).
  int64_t AsInt() const;
  double AsDouble() const;
  // A text's bytes ("" for the other types).
  const std::string& AsText() const { return text_; }
  // An array's bytes as stored (compressed ones as the file has them);
  // empty once let go (ReleaseBytes).
  std::string_view StoredBytes() const;

  // Arrays: the element count, and the elements converted. False (and `out`
  // empty) when this is no array or its stored bytes do not decode to
  // exactly its count of elements.
  uint32_t ArrayCount() const { return count_; }
  bool GetDoubles(std::vector<double>& out) const;
  bool GetInts(std::vector<int64_t>& out) const;
  bool GetDoubles(QTV_FbxArray<double>& out) const;
  bool GetInts(QTV_FbxArray<int64_t>& out) const;
  // 0 plain, 1 zlib.
  uint32_t Encoding() const { return encoding_; }
  // An array's elements as they lie decoded (little-endian, of the array's
  // type, ArrayCount of them) when they are at hand without inflating: an
  // array stored plain, or one that keeps its inflated bytes; else null.
  const char* DecodedData() const;
  // Lets go of a compressed array's inflated bytes, if it holds them (its
  // readers then inflate it again): for a reader that has taken the elements
  // it needs.
  void ReleaseDecoded() const;
  // The array's elements as they lie decoded (ArrayCount × element size
  // bytes) written into `out`: from its kept or plain bytes, else inflated
  // straight into place. False when this is no array or its stored bytes do
  // not decode to exactly its count of elements.
  bool DecodeInto(char* out) const;
  // The array's elements as they lie decoded handed to hand(context, bytes,
  // count) once each, in order: its kept or plain bytes in one run, a
  // compressed array's in runs as they inflate through a small window
  // (QTV_InflateHanded), a run ending anywhere, inside an element too.
  // False as DecodeInto; what was handed is then no whole array.
  bool DecodeHanded(QTV_InflatedBytesTaker hand, void* context) const;
  // Whether DecodeInto would succeed, found without memory for the whole
  // array: a compressed one without its inflated bytes inflates through a
  // small window that keeps nothing (QTV_InflateCheck).
  bool Decodes() const;
  // The bytes DecodeInto writes.
  uint64_t DecodedSize() const { return uint64_t(count_) * ElementSize(type_); }
  // Lets go of an array's bytes, stored and inflated, for a reader that is
  // done with it and will neither read nor write it again: the array keeps
  // its type and count, and reads as damaged from then on.
  void ReleaseBytes();

  bool operator==(const QTV_FbxProperty& other) const;

 private:
  friend class QTV_FbxReader;
  friend class QTV_FbxWriter;
  // Hands the array's elements in file order to take(bytes, elementCount),
  // in one piece or, for an array read compressed, in pieces as they inflate;
  // false when the stored bytes do not give exactly its count of elements.
  template <typename Take>
  bool ReadElements(Take&& take) const;
  // A compressed array of a file that the reader read into memory of its
  // own: where its stored bytes lie among the file's, shared by the array's
  // copies (text_ then holds none, and no copy of them is made). Once the
  // last copy lets go, the small pages wholly within them go back to the
  // system; the file's bytes go once no array holds any of them.
  struct FileBytes {
    std::shared_ptr<const void> file;
    const char* at = nullptr;
    size_t length = 0;
    FileBytes(std::shared_ptr<const void> owner, const char* where, size_t size)
        : file(std::move(owner)), at(where), length(size) {}
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();
  };
  // The array's bytes decoded (count × element size); false when they cannot be had.
  bool DecodedBytes(std::string& out) const;
  // The elements converted into `out`, which holds the array's count.
  bool ReadDoubles(double* out) const;
  bool ReadInts(int64_t* out) const;
  template <class Array>
  bool DoublesInto(Array& out) const;
  template <class Array>
  bool IntsInto(Array& out) const;
  static size_t ElementSize(char type);
  template <typename T>
  static QTV_FbxProperty MakeArray(char type, const std::vector<T>& values, bool compress);

  char type_ = 'I';
  int64_t int_ = 0;
  double double_ = 0.0;
  std::string text_;     // texts; for arrays the bytes as stored, unless in fileBytes_
  std::shared_ptr<const FileBytes> fileBytes_;
  // A compressed array's bytes inflated: for the arrays made here, and for
  // arrays read from a file when the reader is asked to keep them (else they
  // are checked when read and inflated again on each use, so that the
  // document holds each array once). Read arrays share blocks of the memory
  // service, each given back once its last array lets go; copies of a
  // property share its bytes. Released arrays hold none.
  mutable std::shared_ptr<const char> decoded_;
  mutable uint64_t decodedSize_ = 0;
  uint32_t count_ = 0;
  uint32_t encoding_ = 0;
};

// Doubles (little-endian, as an array's bytes lie decoded) handed in runs
// of any length, as DecodeHanded hands them, made floats in order into
// room for `count` of them: a run's last bytes that end inside a double
// wait for the next run. Whole once exactly `count` doubles came in (no
// more are written).
class QTV_FbxFloatsOfDoubles {
 public:
  QTV_FbxFloatsOfDoubles(float* to, size_t count) : to_(to), count_(count) {}
  // A DecodeHanded taker; `context` is the object.
  static void Take(void* context, const void* bytes, size_t count);
  void Add(const unsigned char* bytes, size_t length);
  bool Whole() const { return written_ == count_ && held_ == 0 && !over_; }
  size_t Written() const { return written_; }

 private:
  // `n` whole doubles from `at`; none past the room.
  void Put(const unsigned char* at, size_t n);
  float* to_;
  size_t count_;
  size_t written_ = 0;
  size_t held_ = 0;  // the bytes of a double begun in an earlier run
  bool over_ = false;  // more doubles came than the room holds
  unsigned char begun_[8] = {};
};

// One record: its name, properties and nested records.
struct QTV_FbxNode {
  std::string name;
  std::vector<QTV_FbxProperty> properties;
  std::vector<QTV_FbxNode> children;
  // Whether the binary form ends the nested list with a null record (always
  // when there are nested records; kept as read for those without).
  bool nullRecord = false;
  // A record of the binary form holding a value of a type this reader does
  // not know: its properties are left unread (`properties` is empty) and
  // their count and bytes are kept to be written back as they were. Its
  // nested records are read. The ASCII form cannot show such a record and
  // leaves it out.
  uint64_t unreadCount = 0;
  std::string unreadBytes;
  // A record of the ASCII form whose values cannot be read (a number that is
  // none, an array that does not hold its count): its values' text as it
  // stands, written back so in the ASCII form; the binary form cannot show
  // such a record and leaves it out. Its nested records are read.
  std::string unreadText;
  bool Unread() const { return unreadCount != 0 || !unreadText.empty(); }

  QTV_FbxNode() = default;
  explicit QTV_FbxNode(std::string_view nodeName) : name(nodeName) {}

  // The first nested record of that name (case matters), else null.
  const QTV_FbxNode* Find(std::string_view childName) const;
  QTV_FbxNode* Find(std::string_view childName);
  QTV_FbxNode& Add(std::string_view childName);
  // The bytes of every array of this record and of those nested in it let
  // go (QTV_FbxProperty::ReleaseBytes).
  void ReleaseArrays();
};

// Work that the reader of a binary file runs on its threads while the
// compressed arrays inflate: a task runs once every array it needs has
// inflated into its kept bytes (DecodedData), and not at all when the file
// turns out damaged or the inflated bytes are not kept. Tasks run in any
// order and at once; each writes only what it alone owns.
//
// The arrays a task inflates itself (DecodeInto, into memory of its own
// that it reuses, or Decodes, which only checks them) are its `inflates`: an array listed there and read by no
// other task is neither inflated nor kept by the reader, which only hands it
// its stored bytes before the task runs; its check is the task's, and Run
// answers false when such an array does not inflate to its count (the file
// is then damaged). Any other array listed there is inflated and kept as a
// needed one.
//
// Prepare runs once, before Run, with the task's own `inflates` in hand but
// perhaps before its `needs` have inflated: a thread with nothing ready to
// run does a task's own inflation there rather than wait idle. It answers
// false as Run does.
struct QTV_FbxReadTask {
  std::vector<const QTV_FbxProperty*> needs;
  std::vector<const QTV_FbxProperty*> inflates;
  virtual ~QTV_FbxReadTask() = default;
  virtual bool Prepare() { return true; }
  virtual bool Run() = 0;
};
using QTV_FbxReadTasks = std::vector<std::unique_ptr<QTV_FbxReadTask>>;
// Asked once the records are read and before their arrays inflate (binary
// files read with keepDecoded only), with the document's root, to add tasks.
struct QTV_FbxReadPlanner {
  virtual ~QTV_FbxReadPlanner() = default;
  virtual void Plan(const QTV_FbxNode& root, QTV_FbxReadTasks& tasks) = 0;
};

class QTV_FbxDocument {
 public:
  static constexpr int kMaxDepth = 64;

  // Reads a file in either form; false with `error` set (naming the file)
  // when it cannot be read or is damaged. The document is then empty.
  // Every compressed array is inflated when read, to check it; with
  // `keepDecoded` its inflated bytes are kept as well, for a reader that
  // takes the arrays once (and lets go of each with ReleaseDecoded).
  // A planner adds work to run while the arrays inflate (QTV_FbxReadTask).
  bool Read(const std::string& path, std::string& error, bool keepDecoded = false,
            QTV_FbxReadPlanner* planner = nullptr);
  // The same on bytes in memory (`name` names them in errors).
  bool Parse(const char* data, size_t size, const std::string& name, std::string& error, bool keepDecoded = false,
             QTV_FbxReadPlanner* planner = nullptr);

  // The binary form at the document's version (7100 to 7500; a document read
  // from a 6.1 file, which holds the form of 7.x, at 7400); new documents get
  // a standard footer, read ones keep theirs when it was whole.
  std::string ToBinary() const;
  // The ASCII form (at 7400 for a document read from a 6.1 file).
  std::string ToAscii() const;

  // The top-level records are the root's children.
  QTV_FbxNode& Root() { return root_; }
  const QTV_FbxNode& Root() const { return root_; }
  // The version of the file read (6100 for a 6.1 file, whose records were
  // turned into the form of 7.x).
  uint32_t Version() const { return version_; }
  void SetVersion(uint32_t version);
  bool WasBinary() const { return binary_; }
  // The version the writers put in the file: the document's, or 7400 for
  // one read from a 6.1 file.
  uint32_t WrittenVersion() const { return version_ < 7000 ? 7400 : version_; }

 private:
  // Parse, where `file` owns the bytes: the compressed arrays then keep
  // their stored bytes where they lie among them rather than copies.
  bool ParseOwned(const char* data, size_t size, const std::string& name, std::string& error, bool keepDecoded,
                  QTV_FbxReadPlanner* planner, std::shared_ptr<const void> file);
  // The records of another form turned into this reader's (QTV_FbxConvert);
  // false with `error` set, and the document empty, when they cannot be.
  bool Convert(const std::string& name, std::string& error);

  QTV_FbxNode root_;
  uint32_t version_ = 7400;
  bool binary_ = true;
  std::string footer_;  // the bytes after the last record, as read
};

// Whether the bytes begin as a binary FBX file does.
bool QTV_IsBinaryFbx(const char* data, size_t size);
