// OBJ reading: two passes over the lines of the file, the first counting, the
// second filling the mesh's arrays in place. Lines are cut from a large read
// buffer (no per-line library call) with the program's line rules, and
// numbers are converted with std::from_chars, which ignores the locale.
#include "QTV_ObjReader.h"

#include <locale.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <cstring>
#include <exception>
#include <unordered_map>

#include "QTV_FileHandling.h"
#include "QTV_Material.h"
#include "QTV_Mesh.h"
#include "QTV_MtlReader.h"
#include "QTV_OS.h"
#include "QTV_Trace.h"
#include "QTV_UITextTable.h"

std::vector<std::string> ObjLoadWarnings;
bool ObjUvWarningGiven = false;

namespace {

constexpr size_t kObjLineLength = 9999;  // longer lines are split here
constexpr size_t kReadChunk = size_t(1) << 20;
constexpr int32_t kBusyEvery = 8000;
constexpr int32_t kMaxFaceCorners = QTV_Polygon::MaxCorners;
constexpr int32_t kMaxListIndex = 32767;  // polygon records keep group and material in 16 bits
constexpr const char* kBadUvWarning =
    "OBJ file contains polygons with bad UV coordinates. This OBJ may not paint properly without being re-UV mapped.";

std::string g_error;

// ---------------------------------------------------------------------------
// Lines

// Hands out the lines of a stream from its current position, each
// NUL-terminated in place, with the rules of QTV_ReadLine: CR, LF, CR LF and
// LF CR each end a line; a line of more than kObjLineLength characters comes
// in pieces. A line holding a NUL byte ends there.
class LineSource {
 public:
  explicit LineSource(FILE* file) : file_(file), buffer_(kReadChunk + 1) {}

  // False at the end of the data (or on a read error: see Failed).
  bool Next(char*& line, size_t& length) {
    if (!eof_ && end_ - pos_ < kObjLineLength + 2) Fill();
    if (pos_ >= end_) return false;
    char* s = buffer_.data() + pos_;
    const size_t available = end_ - pos_;
    const size_t limit = available < kObjLineLength ? available : kObjLineLength;
    size_t scan = limit;
    if (const void* lf = std::memchr(s, '\n', scan)) scan = static_cast<size_t>(static_cast<const char*>(lf) - s);
    if (const void* cr = std::memchr(s, '\r', scan)) scan = static_cast<size_t>(static_cast<const char*>(cr) - s);
    size_t advance;
    if (scan < limit) {
      // A line end: it and its partner (LF after CR, CR after LF) are dropped.
      const char partner = s[scan] == '\r' ? '\n' : '\r';
      advance = scan + 1;
      if (advance < available && s[advance] == partner) ++advance;
      s[scan] = 0;
      line = s;
    } else if (limit < available) {
      // A piece of a long line: the rest stays in the buffer for the next call.
      std::memcpy(piece_, s, limit);
      piece_[limit] = 0;
      advance = limit;
      line = piece_;
    } else {
      // The last line, without a line end (the buffer keeps one spare byte).
      advance = available;
      s[available] = 0;
      line = s;
    }
    length = scan;
    if (const void* nul = std::memchr(line, 0, length)) length = static_cast<size_t>(static_cast<const char*>(nul) - line);
    pos_ += advance;
    return true;
  }

  // Bytes of the stream handed out so far, line ends included.
  int64_t Consumed() const { return base_ + static_cast<int64_t>(pos_); }
  bool Failed() const { return failed_; }

 private:
  void Fill() {
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      base_ += static_cast<int64_t>(pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    while (end_ < kReadChunk && !eof_) {
      const size_t got = std::fread(buffer_.data() + end_, 1, kReadChunk - end_, file_);
      end_ += got;
      if (got == 0) {
        eof_ = true;
        failed_ = std::ferror(file_) != 0;
      }
    }
  }

  FILE* file_;
  std::vector<char> buffer_;  // kReadChunk bytes of data and one for the terminating zero
  char piece_[kObjLineLength + 1];
  size_t pos_ = 0;
  size_t end_ = 0;
  int64_t base_ = 0;  // stream bytes before buffer_[0]
  bool eof_ = false;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------
// Words and numbers

inline bool IsWordBreak(char c) { return c == ' ' || c == '\t' || c == '\n'; }
inline bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The line's first word: its first run of characters without blank, tab or line feed.
inline const char* FirstWord(const char* line, size_t& length) {
  while (IsWordBreak(*line)) ++line;
  const char* end = line;
  while (*end && !IsWordBreak(*end)) ++end;
  length = static_cast<size_t>(end - line);
  return line;
}

// What follows `after` with blanks, tabs and line feeds removed at both ends
// (the line is cut in place).
inline std::string RestAfter(const char* after) {
  while (IsWordBreak(*after)) ++after;
  size_t length = std::strlen(after);
  while (length > 0 && IsWordBreak(after[length - 1])) --length;
  return std::string(after, length);
}

inline bool WordIs(const char* word, size_t length, const char* keyword) {
  return std::strlen(keyword) == length && std::memcmp(word, keyword, length) == 0;
}

bool WordIsNoCase(const char* word, size_t length, const char* keyword) {
  if (std::strlen(keyword) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char a = static_cast<unsigned char>(word[i]), b = static_cast<unsigned char>(keyword[i]);
    if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b)) return false;
  }
  return true;
}

locale_t NumberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// "%f" at s (NUL-terminated): white space skipped, then a float as the C
// library reads it in the "C" locale. The end of the number, or null when
// there is none (out is then unchanged).
const char* ScanFloat(const char* s, float* out) {
  while (IsScanSpace(*s)) ++s;
  const char* p = s;
  if (*p == '+') {
    ++p;
    if (*p == '+' || *p == '-') return nullptr;
  }
  const char* digits = *p == '-' ? p + 1 : p;
  const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (!hex) {
    const char* end = p;
    while (*end && !IsScanSpace(*end)) ++end;
    float value;
    const std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec == std::errc()) {
      *out = value;
      return r.ptr;
    }
    if (r.ec != std::errc::result_out_of_range) return nullptr;
  }
  // Hexadecimal numbers and values beyond float range: the C library's
  // answer (infinity or zero; the mesh's repair turns infinities into 0).
  char* end = nullptr;
  const float value = strtof_l(s, &end, NumberLocale());
  if (end == s) return nullptr;
  *out = value;
  return end;
}

// Reads up to `count` floats ("%f %f %f") into out; answers how many were read.
int ScanFloats(const char* s, float* out, int count) {
  for (int i = 0; i < count; ++i) {
    s = ScanFloat(s, out + i);
    if (!s) return i;
  }
  return count;
}

// "%d" within [s, end): white space, an optional sign and at least one
// digit. Values far outside the int range are held at +-2^40, which no index
// reaches. The end of the number, or null.
const char* ScanInt(const char* s, const char* end, int64_t* out) {
  while (s < end && IsScanSpace(*s)) ++s;
  bool negative = false;
  if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
  if (s >= end || *s < '0' || *s > '9') return nullptr;
  int64_t value = 0;
  constexpr int64_t kHeld = int64_t(1) << 40;
  for (; s < end && *s >= '0' && *s <= '9'; ++s)
    if (value < kHeld) value = value * 10 + (*s - '0');
  if (value > kHeld) value = kHeld;
  *out = negative ? -value : value;
  return s;
}

// ---------------------------------------------------------------------------
// Compressed files

// Inflates a zlib or gzip file (told apart by its first bytes; gzip members
// may follow one another) into `out` in 1 MiB chunks. True when at least one
// byte was written; a damaged stream keeps what was inflated before it.
bool InflateFileInto(const char* path, FILE* out) {
  FILE* in = QTV_fopen(path, "rb");
  if (!in) return false;
  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) {
    QTV_fclose(in);
    return false;
  }
  std::vector<unsigned char> input(kReadChunk), output(kReadChunk);
  int64_t written = 0;
  bool done = false;
  while (!done) {
    const size_t got = std::fread(input.data(), 1, input.size(), in);
    if (got == 0) break;
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(got);
    while (z.avail_in > 0 && !done) {
      z.next_out = output.data();
      z.avail_out = static_cast<uInt>(output.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      const size_t produced = output.size() - z.avail_out;
      if (produced > 0) {
        if (std::fwrite(output.data(), 1, produced, out) != produced) done = true;
        written += static_cast<int64_t>(produced);
      }
      if (rc == Z_STREAM_END) {
        if (inflateReset(&z) != Z_OK) done = true;  // a following member, if any
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        done = true;  // damaged data, a dictionary, no memory
      } else if (rc == Z_BUF_ERROR && produced == 0) {
        break;  // needs more input
      }
    }
  }
  inflateEnd(&z);
  QTV_fclose(in);
  return std::fflush(out) == 0 && written > 0;
}

// ---------------------------------------------------------------------------
// Reading

// The default material's name: the file name without its extension, else
// the file name, else the whole path. Both separators count, since paths
// may come from files written on other systems.
std::string DefaultMaterialName(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  const std::string file = separator == std::string::npos ? path : path.substr(separator + 1);
  std::string base = file;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  if (!base.empty()) return base;
  if (!file.empty()) return file;
  return path;
}

// The name as object names are made safe.
std::string SafeName(std::string name) {
  for (char& c : name)
    if (c == ':' || c == '\\' || c == '/' || c == '%') c = '_';
  return name;
}

void Warn(const std::string& text) {
  for (const std::string& queued : ObjLoadWarnings)
    if (queued == text) return;
  ObjLoadWarnings.push_back(text);
}

struct Totals {
  int64_t vertices = 0;
  int64_t textureVertices = 0;
  int64_t faces = 0;
};

class ObjRead {
 public:
  ObjRead(FILE* stream, const char* path, QTV_Mesh* mesh, bool useInternalNames, const char* endKeyword)
      : stream_(stream),
        path_(path ? path : ""),
        mesh_(mesh),
        useInternalNames_(useInternalNames),
        endKeyword_(endKeyword && *endKeyword ? endKeyword : nullptr) {}

  bool Run() {
    QTV_OS::UpdateBusy();
    const off_t start = ftello(stream_);
    if (start < 0) return Fail("The file cannot be read from its current position");
    Totals totals;
    if (!CountLines(totals)) return false;
    if (fseeko(stream_, start, SEEK_SET) != 0) return Fail("The file cannot be read a second time");
    if (totals.vertices > INT32_MAX || totals.textureVertices > INT32_MAX || totals.faces > INT32_MAX)
      return Fail("The file holds more vertices or faces than a mesh can have");
    vertexTotal_ = static_cast<int32_t>(totals.vertices);
    textureVertexTotal_ = static_cast<int32_t>(totals.textureVertices);
    faceTotal_ = static_cast<int32_t>(totals.faces);
    mesh_->SetCounts(vertexTotal_, textureVertexTotal_, faceTotal_);

    int64_t endOfStretch = -1;
    if (!FillMesh(endOfStretch)) return false;
    if (endOfStretch >= 0) fseeko(stream_, static_cast<off_t>(start + endOfStretch), SEEK_SET);

    if (polygons_ < faceTotal_) mesh_->SetPolygonCount(polygons_);
    if (vertexTotal_ == 0) {
      QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(1069));
      return Fail(QTV_UITextTable::GetText(1069));
    }
    QTV_MeshMaterialContainer& materials = mesh_->GetMaterialContainer();
    if (!materialLineSeen_) {
      auto* material = new QTV_Material();
      if (!material) return Fail("Cannot create the default material");
      material->SetName("%s", DefaultMaterialName(path_).c_str());
      const int32_t index = materials.AppendMaterial(material);
      for (int32_t p = 0; p < polygons_; ++p) mesh_->SetPolygonMaterial(p, index);
    }
    LoadMtlFile(mtlName_.c_str(), mesh_, path_.c_str());
    mesh_->AfterRawBuild();
    QTV_OS::UpdateBusy();
    return true;
  }

 private:
  bool Fail(const std::string& text) {
    g_error = text;
    return false;
  }

  bool IsEndLine(const char* word, size_t length) const {
    return endKeyword_ && WordIsNoCase(word, length, endKeyword_);
  }

  bool CountLines(Totals& totals) {
    LineSource source(stream_);
    char* line;
    size_t length;
    while (source.Next(line, length)) {
      if (length == 0) continue;
      size_t wordLength;
      const char* word = FirstWord(line, wordLength);
      if (IsEndLine(word, wordLength)) break;
      if (wordLength == 1 && (word[0] == 'v' || word[0] == 'V'))
        ++totals.vertices;
      else if (wordLength == 2 && word[0] == 'v' && word[1] == 't')
        ++totals.textureVertices;
      else if ((wordLength == 1 && word[0] == 'f') || (wordLength == 2 && word[0] == 'f' && word[1] == 'o'))
        ++totals.faces;
    }
    if (source.Failed()) return Fail("The file cannot be read");
    return true;
  }

  bool FillMesh(int64_t& endOfStretch) {
    LineSource source(stream_);
    float* positions = mesh_->GetBasePositions().GetData();
    float* uvs = mesh_->GetTextureVertices().GetData();
    char* line;
    size_t length;
    int32_t lines = 0;
    while (source.Next(line, length)) {
      if (++lines % kBusyEvery == 0) QTV_OS::UpdateBusy();
      if (length == 0) continue;
      size_t wordLength;
      const char* word = FirstWord(line, wordLength);
      if (IsEndLine(word, wordLength)) {
        endOfStretch = source.Consumed();
        break;
      }
      const char* afterWord = word + wordLength;
      if (!internalNamesSeen_ && WordIs(word, wordLength, "g")) {
        SelectGroup(RestAfter(afterWord));
        continue;
      }
      if (line[0] == '#' && useInternalNames_) {
        if (length < 3) continue;
        size_t commentWordLength;
        const char* commentWord = FirstWord(line + 2, commentWordLength);
        if (WordIsNoCase(commentWord, commentWordLength, "InternalName:")) {
          internalNamesSeen_ = true;
          SelectGroup(RestAfter(commentWord + commentWordLength));
        }
        continue;
      }
      if (WordIs(word, wordLength, "v")) {
        if (vertices_ < vertexTotal_) {
          ScanFloats(afterWord, positions + 3 * static_cast<int64_t>(vertices_), 3);
          ++vertices_;
        }
      } else if (WordIs(word, wordLength, "vt")) {
        if (textureVertices_ < textureVertexTotal_) {
          ScanFloats(afterWord, uvs + 2 * static_cast<int64_t>(textureVertices_), 2);
          ++textureVertices_;
        }
      } else if (WordIs(word, wordLength, "f") || WordIs(word, wordLength, "fo")) {
        // The face text starts one character behind the keyword.
        const char* text = *afterWord ? afterWord + 1 : afterWord;
        if (polygons_ < faceTotal_ &&
            ParseObjFace(text, currentMaterial_, currentGroup_, mesh_->GetPolygon(polygons_), vertices_,
                         textureVertices_, vertexTotal_, textureVertexTotal_))
          ++polygons_;
      } else if (WordIs(word, wordLength, "l")) {
        // lines are not part of a polygon mesh
      } else if (WordIs(word, wordLength, "usemtl")) {
        SelectMaterial(RestAfter(afterWord));
      } else if (std::strncmp(line, "mtllib", 6) == 0) {
        mtlName_ = RestAfter(afterWord);
      }
    }
    if (source.Failed()) return Fail("The file cannot be read");
    return true;
  }

  void SelectGroup(const std::string& rest) {
    const std::string name = SafeName(rest);
    auto found = groupMap_.find(name);
    if (found != groupMap_.end()) {
      currentGroup_ = found->second;
      return;
    }
    QTV_MeshGroupContainer& groups = mesh_->GetGroupContainer();
    const int32_t index = groups.GetGroupCount();
    if (index > kMaxListIndex) {
      Warn("This OBJ file has more than 32768 groups; the faces of the others belong to no group.");
      currentGroup_ = -1;
      return;
    }
    auto* group = new QTV_Group2();
    if (!group) {
      currentGroup_ = -1;
      return;
    }
    group->SetName("%s", name.c_str());
    groups.GetGroupList().AddMember(group);
    groupMap_.emplace(name, index);
    currentGroup_ = index;
  }

  void SelectMaterial(const std::string& rest) {
    materialLineSeen_ = true;
    auto found = materialMap_.find(rest);
    if (found != materialMap_.end()) {
      currentMaterial_ = found->second;
      return;
    }
    QTV_MeshMaterialContainer& materials = mesh_->GetMaterialContainer();
    if (materials.GetMaterialListCount() > kMaxListIndex) {
      Warn("This OBJ file has more than 32768 materials; the faces of the others have no material.");
      currentMaterial_ = -1;
      return;
    }
    auto* material = new QTV_Material();
    if (!material) {
      currentMaterial_ = -1;
      return;
    }
    material->SetName("%s", rest.c_str());
    const int32_t index = materials.AppendMaterial(material);
    materialMap_.emplace(rest, index);
    currentMaterial_ = index;
  }

  FILE* stream_;
  std::string path_;
  QTV_Mesh* mesh_;
  bool useInternalNames_;
  const char* endKeyword_;

  int32_t vertexTotal_ = 0;
  int32_t textureVertexTotal_ = 0;
  int32_t faceTotal_ = 0;
  int32_t vertices_ = 0;
  int32_t textureVertices_ = 0;
  int32_t polygons_ = 0;
  int32_t currentMaterial_ = -1;
  int32_t currentGroup_ = -1;
  bool materialLineSeen_ = false;
  bool internalNamesSeen_ = false;
  std::unordered_map<std::string, int32_t> groupMap_;
  std::unordered_map<std::string, int32_t> materialMap_;
  std::string mtlName_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Faces

bool ParseObjFace(const char* text, int32_t material, int32_t group, QTV_Polygon* polygon, int32_t verticesRead,
                  int32_t textureVerticesRead, int32_t vertexTotal, int32_t textureVertexTotal) {
  if (!text || !polygon) return false;
  const char* s = text;
  while (*s == ' ' || *s == '\t') ++s;
  if (!*s) return false;

  int32_t vertex[kMaxFaceCorners];
  int32_t texture[kMaxFaceCorners];
  int32_t count = 0;
  while (*s && count < kMaxFaceCorners) {
    const char* end = s;
    while (*end && *end != ' ' && *end != '\t') ++end;
    // "%d/%d/%d", "%d//%d", "%d/%d" or "%d": the vertex, and the texture
    // number when the token has one; normal numbers are not used.
    int64_t v = 0, t = 0;
    const char* p = ScanInt(s, end, &v);
    if (!p) return false;
    bool hasTexture = false;
    if (p < end && *p == '/' && !(p + 1 < end && p[1] == '/')) hasTexture = ScanInt(p + 1, end, &t) != nullptr;
    if (v == 0) break;  // a vertex number 0 ends the corner list

    const int64_t vi = v > 0 ? v - 1 : int64_t(verticesRead) + v;
    int64_t ti = -1;
    if (hasTexture && t != 0 && textureVerticesRead > 0) ti = t > 0 ? t - 1 : int64_t(textureVerticesRead) + t;
    if (vi < 0 || vi >= vertexTotal) return false;
    if (textureVertexTotal > 0 && (ti < 0 || ti >= textureVertexTotal)) {
      ti = 0;
      if (!ObjUvWarningGiven) {
        ObjLoadWarnings.push_back(kBadUvWarning);
        ObjUvWarningGiven = true;
      }
    }
    vertex[count] = static_cast<int32_t>(vi);
    texture[count] = static_cast<int32_t>(ti);
    ++count;
    s = end;
    while (*s == ' ' || *s == '\t') ++s;
  }
  if (count < 3) return false;

  polygon->SetCornerCount(count);
  if (!polygon->corners) {
    polygon->SetCornerCount(0);  // no memory for the corners
    return false;
  }
  for (int32_t c = 0; c < count; ++c) {
    polygon->corners[c].vertex = vertex[c];
    polygon->corners[c].textureVertex = texture[c];
  }
  polygon->material = static_cast<int16_t>(material);
  polygon->group = static_cast<int16_t>(group);
  return true;
}

// ---------------------------------------------------------------------------
// Entry points

bool LoadObjDataFromStream(FILE* stream, const char* path, QTV_Mesh* mesh, bool useInternalNames,
                           const char* endKeyword) {
  QTV_TRACE("LoadObjDataFromStream", 1);
  g_error.clear();
  if (!stream || !mesh) {
    g_error = "Nothing to read";
    return false;
  }
  try {
    ObjRead read(stream, path, mesh, useInternalNames, endKeyword);
    return read.Run();
  } catch (const std::exception& e) {
    g_error = e.what();
    return false;
  }
}

bool LoadObjFile(const char* path, QTV_Mesh* mesh, bool useInternalNames) {
  QTV_TRACE("LoadObjFile", 1);
  g_error.clear();
  if (!path || !*path) {
    g_error = "No file name was given";
    return false;
  }
  FILE* stream = nullptr;
  std::string inflated;
  if (path[std::strlen(path) - 1] == 'z') {
    int fd = -1;
    if (!QTV_CreateTempFile("tmp", inflated, &fd)) {
      g_error = "Cannot create a temporary file to inflate " + std::string(path);
      return false;
    }
    FILE* out = fdopen(fd, "wb");
    const bool ok = out && InflateFileInto(path, out);
    if (out)
      std::fclose(out);
    else
      close(fd);
    if (ok) stream = QTV_fopen(inflated.c_str(), "rb");
    if (!stream) {
      std::remove(inflated.c_str());
      g_error = "Cannot inflate the file " + std::string(path);
      return false;
    }
  } else {
    stream = QTV_fopen(path, "rb");
    if (!stream) {
      g_error = "Cannot open the file " + std::string(path);
      return false;
    }
  }
  const bool result = LoadObjDataFromStream(stream, path, mesh, useInternalNames, nullptr);
  const std::string error = g_error;
  QTV_fclose(stream);
  if (!inflated.empty()) std::remove(inflated.c_str());  // the inflated copy is not kept
  g_error = error;
  return result;
}

void ClearObjLoadWarnings() {
  ObjLoadWarnings.clear();
  ObjUvWarningGiven = false;
}

void SuppressObjUvWarning() { ObjUvWarningGiven = true; }

void ShowObjLoadWarnings() {
  for (const std::string& text : ObjLoadWarnings) QTV_OS::PrintWarning("%s", text.c_str());
}

const std::string& GetObjLoadError() { return g_error; }
