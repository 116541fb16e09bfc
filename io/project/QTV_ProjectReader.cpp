// Reading a project file into the scene: the open-project operation, the
// line loop that reads one file into the current scene (project open and
// template import) and the key handler that hands each section to its owner.
//
// The reader is lenient with what it does not know: a key it does not know
// is skipped, and so is a block it does not know, as a whole (by brace depth,
// stepping over the raw runs of binary data blocks). The "DebugInfo" block
// holds a copy of the log whose lines may look like keys or braces; it is
// skipped up to its "END_LOG" line and the "}" after it. Damage is another
// matter: a data block that cannot be read (a file cut short, sizes that lie,
// spoilt compressed bytes) or that does not hold what its block's counts ask
// refuses the whole file, naming the file and the block, and so does a file
// that ends inside one of its blocks (cut short).
//
// A refused project leaves the open one as it was: before anything of the
// scene changes, the file is checked twice. A walk of its blocks reads every
// data block against the counts and sizes and sees every block closed (what
// the lenient readers pass over); then the read itself, the same line loop
// and key handlers, reads the whole file into a scene of its own (a second
// registry of managers, current only while it reads, with what it sets
// outside its managers put back afterwards), so that whatever any reader
// refuses is known before the open scene goes. Only the answer of that read
// is kept; its scene is emptied again, and the read for real follows into
// the cleared open scene.
#include "manager/QTV_IOManager.h"
#include "manager/QTV_IOPaths.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "base/QTV_Errors.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_ContentResolver.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SceneChanges.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_LineReader.h"
#include "framework/QTV_ToolManager.h"
#include "layers/QTV_LayerManager.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "navigation/QTV_ViewportPresetB.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "presets/QTV_PresetManager.h"
#include "presets/QTV_ToolPreset.h"
#include "project/QTV_ProjectSettings.h"
#include "selections/QTV_SelectionManager.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTilePreset.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int kLineBufferSize = 999;  // the line reader keeps at most 998 characters
constexpr int kCannotOpenText = 1021;  // "Cannot open the file %s"
constexpr float kEpsilon = 1.1920929e-7f;
// The largest "map" number placed by its number; a larger one (or a
// negative one) is a damaged file: its map is placed after the others.
constexpr int32_t kMaxMapNumber = 1 << 16;
// Temporary custom property (removed after every project save).
constexpr int32_t kTemporaryProperty = 4;
// The file being read, while it is read (as the objects see it).
constexpr const char* kLoadingFileProperty = "INPUT_LOADING_FILE";

// The first lines of the project files of this program, of its earlier
// versions and of the earlier product, compared without case over their own
// length, so that "Ternvale-8.0 Project File (copy)" passes.
constexpr const char* kProjectMagics[] = {
    "Ternvale-8.0 Project File",
    "Ternvale-5.1 Project File",
    "Quellor Project File",
    "Ternvale Project File",
};

bool IsProjectHeader(const char* line) {
  for (const char* magic : kProjectMagics)
    if (StrNCmpNoCase(line, magic, static_cast<int>(std::strlen(magic))) == 0 && std::strlen(line) >= std::strlen(magic))
      return true;
  return false;
}

enum class HeaderTest { kProject, kUnreadable, kNotProject };

// Opens the file for reading and tests its first line.
HeaderTest TestProjectFile(const char* path, FILE** opened) {
  *opened = nullptr;
  if (!path || !*path) return HeaderTest::kUnreadable;
  // Only a regular file: a folder or a device would never give a header.
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return HeaderTest::kUnreadable;
  FILE* file = QTV_fopen(path, "rb");
  if (!file) return HeaderTest::kUnreadable;
  char line[kLineBufferSize + 1];
  line[0] = 0;
  QTV_ReadLine(line, kLineBufferSize, file);
  if (!IsProjectHeader(line)) {
    QTV_fclose(file);
    return HeaderTest::kNotProject;
  }
  *opened = file;
  return HeaderTest::kProject;
}

struct FileCloser {
  FILE* file;
  ~FileCloser() {
    if (file) QTV_fclose(file);
  }
};

struct WaitCursor {
  WaitCursor() { QTV_OS::ShowWaitCursor(); }
  ~WaitCursor() { QTV_OS::RestoreCursor(); }
};

int64_t BytesLeft(FILE* file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int64_t position = ftello(file);
  if (position < 0) return -1;
  return st.st_size > position ? st.st_size - position : 0;
}

// Skips the rest of a block whose "{" has just been read, up to its matching
// "}". The raw run of a binary data block is stepped over by its
// "compressedDataSize", so that its bytes are never taken for lines.
void SkipBlockBody(FILE* file) {
  char line[QTV_String::kCapacity];
  char key[QTV_String::kCapacity];
  char value[QTV_String::kCapacity];
  int32_t depth = 1;
  int64_t compressedSize = 0;
  while (depth > 0 && QTV_ReadTextBlockLine(file, line)) {
    if (std::strcmp(line, "{") == 0) {
      ++depth;
    } else if (std::strcmp(line, "}") == 0) {
      --depth;
    } else if (std::strcmp(line, "DATA_BEGIN") == 0) {
      const int64_t left = BytesLeft(file);
      if (compressedSize > 0 && (left < 0 || compressedSize <= left)) fseeko(file, compressedSize, SEEK_CUR);
      compressedSize = 0;
    } else {
      QTV_SplitTextBlockLine(line, key, value);
      if (std::strcmp(key, "compressedDataSize") == 0) compressedSize = std::strtoll(value, nullptr, 10);
    }
  }
}

// Reads the next line when it is the "{" of a block; otherwise leaves the
// file where it was and answers false.
bool ReadBlockStart(FILE* file) {
  char line[QTV_String::kCapacity];
  QTV_FilePosition position(file, true);
  if (QTV_ReadTextBlockLine(file, line) && std::strcmp(line, "{") == 0) return true;
  position.Restore();
  return false;
}

// Skips the block that follows a key line the reader passes over.
void SkipBlock(FILE* file) {
  if (ReadBlockStart(file)) SkipBlockBody(file);
}

// The "DebugInfo" block: its log copy comes without indentation and may hold
// anything, so it is skipped up to the last "END_LOG" line within the reach
// of the log's tail (10000 bytes, twice that for a file whose line ends grew
// to CR LF) and the "}" after it. A block without that line (no log could be
// read) holds only its braces.
void SkipDebugInfo(FILE* file) {
  if (!ReadBlockStart(file)) return;
  const int64_t start = ftello(file);
  const int64_t reach = 2 * static_cast<int64_t>(QTV_Logger::kLogTailBytes) + 64;
  char line[QTV_String::kCapacity];
  int64_t afterMarker = -1;
  for (;;) {
    const int64_t lineStart = ftello(file);
    if (start < 0 || lineStart < 0 || lineStart - start > reach) break;
    if (!QTV_ReadTextBlockLine(file, line)) break;
    if (std::strcmp(line, "END_LOG") == 0) afterMarker = ftello(file);
  }
  if (afterMarker < 0) {
    if (start >= 0) fseeko(file, start, SEEK_SET);
    SkipBlockBody(file);
    return;
  }
  fseeko(file, afterMarker, SEEK_SET);
  while (QTV_ReadTextBlockLine(file, line))
    if (std::strcmp(line, "}") == 0) break;
}

// The manager's properties that describe the running load or choose the
// sections of the next write.
bool IsLoadStateProperty(const char* name) {
  return StrNCmpNoCase(name, "INPUT_", 6) == 0 || StrNCmpNoCase(name, "OUTPUT", 6) == 0 ||
         StrCmpNoCase(name, "LOAD_FILE_MAJOR_VERSION") == 0 || StrCmpNoCase(name, "import/viewportsRead") == 0;
}

// A name reduced for comparing map sources: the part after the last folder
// separator, without its extension.
std::string ReducedName(const std::string& text) {
  std::string name = qtv_io::FileNamePart(text);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// What the read-ahead of a "map" block finds: its name and the custom
// properties of its top level, read through the common property reader.
class MapBlockProbe : public QTV_BaseClass {
 public:
  // Reads the block that follows (from its "{") and returns the file to where it was.
  void ReadAhead(FILE* file) {
    QTV_FilePosition position(file, true);
    struct Restorer {
      QTV_FilePosition& position;
      ~Restorer() { position.Restore(); }
    } restorer{position};
    if (!ReadBlockStart(file)) return;
    char line[QTV_String::kCapacity];
    char key[QTV_String::kCapacity];
    char value[QTV_String::kCapacity];
    for (;;) {
      if (!QTV_ReadTextBlockLine(file, line)) break;
      if (std::strcmp(line, "}") == 0) break;
      if (std::strcmp(line, "{") == 0) {
        SkipBlockBody(file);
        continue;
      }
      QTV_SplitTextBlockLine(line, key, value);
      if (StrCmpNoCase(key, "property") == 0) {
        // The property reads its own block, binary data included.
        QTV_CustomPropertyContainer::LoadFromStream_Text_ConsiderCommand(file, QTV_String(key), QTV_String(value));
      } else if (StrCmpNoCase(key, "name") == 0) {
        name = value;
      }
    }
  }
  std::string name;
};

// The number of the "map" block and where the target goes in the load-order list.
void PlaceLoadedMap(QTV_MaterialMapSource* source, const char* numberText, int32_t offset) {
  auto& list = QTV_IOManager::LoadOrderMapSources();
  char* end = nullptr;
  const long long number = std::strtoll(numberText, &end, 10);
  const long long index = static_cast<long long>(offset) + number;
  if (end != numberText && number >= 0 && number < kMaxMapNumber && offset >= 0 && index < (1LL << 30)) {
    const size_t at = static_cast<size_t>(index);
    if (at >= list.size()) list.resize(at + 1);
    if (!list[at].Raw()) {
      list[at] = source;
      return;
    }
  }
  // No usable number, or one that repeats: after every other.
  list.push_back(source);
}

// Whether an earlier "map" block of this load read into the source.
bool PlacedByThisLoad(QTV_MaterialMapSource* source, int32_t offset) {
  const auto& list = QTV_IOManager::LoadOrderMapSources();
  for (size_t i = offset > 0 ? static_cast<size_t>(offset) : 0; i < list.size(); ++i)
    if (list[i].Raw() == source) return true;
  return false;
}

template <class T>
bool ReadPreset(FILE* file, QTV_PresetManager::Kind kind, const char* name) {
  QTV_PresetManager* presets = QTV_PresetManager::GetActive();
  QTV_TopTreeGroup* group = presets ? presets->GetGroup(kind) : nullptr;
  if (!group) return false;
  if (T* preset = QTV_TreeGroup::FindMemberByName<T>(group, name)) {
    preset->LoadFromStream_Text(file, false);
    QTV_TreeGroup::KeepMemberNameApart(group, preset, true);
    return true;
  }
  return presets->ReadPresetBlock(kind, file, name) != nullptr;
}

// ---------------------------------------------------------------------------
// The check of a whole file's data blocks

// Internal errors become exceptions while a file from outside is read.
class ErrorThrowModeScope {
 public:
  ErrorThrowModeScope() : previous_(QTV_SetErrorThrowMode(true)) {}
  ~ErrorThrowModeScope() { QTV_SetErrorThrowMode(previous_); }
  ErrorThrowModeScope(const ErrorThrowModeScope&) = delete;
  ErrorThrowModeScope& operator=(const ErrorThrowModeScope&) = delete;

 private:
  bool previous_;
};

// One open block of the check: the key line before its "{", its name, where
// its body starts, and the counts it gave so far.
struct CheckedBlock {
  std::string key;
  std::string name;
  int64_t start = -1;
  int32_t lines = 0;
  std::map<std::string, int64_t> counts;
  std::vector<std::string> dataRead;  // the keys of the data blocks read inside it
  // A mesh's vertex, texture vertex and polygon counts as its reader takes
  // them: its "vcount" and "vtcount" lines as they stand when its "pcount"
  // line comes (a line that is not there gives 0), with that one. Until the
  // "pcount" line the mesh has no elements, and its arrays must be empty.
  int64_t meshCounts[3] = {0, 0, 0};
  // A map's size as its reader takes it: its "Width" line and its "Height"
  // line, when that comes after the width; until then the map has no size
  // of the file's, and no pixels or mask fit it.
  int64_t mapSize[2] = {-1, -1};

  int64_t Count(const char* which) const {
    const auto found = counts.find(which);
    return found == counts.end() ? -1 : found->second;
  }
  void TakeMapSize() {
    if (Count("Width") < 0) return;
    mapSize[0] = Count("Width");
    mapSize[1] = Count("Height");
  }
  void TakeMeshCounts() {
    const char* kNames[] = {"vcount", "vtcount", "pcount"};
    for (int i = 0; i < 3; ++i) meshCounts[i] = Count(kNames[i]) > 0 ? Count(kNames[i]) : 0;
  }
};

// The counts that tell what a data block must hold.
constexpr const char* kCheckedCounts[] = {"vcount", "vtcount", "pcount", "Width", "Height"};
// The data blocks written as Base64 text; their first line is "Size".
constexpr const char* kTextDataKeys[] = {"vertices", "tvertices", "polygons", "weldmap", "data", "mask"};

bool IsKeyOf(const std::string& key, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (StrCmpNoCase(key.c_str(), k) == 0) return true;
  return false;
}

bool IsBinaryDataLine(const char* key) {
  return std::strcmp(key, "rawDataSize") == 0 || std::strcmp(key, "compressedDataSize") == 0 ||
         std::strcmp(key, "DATA_BEGIN") == 0;
}

bool IsTextDataStart(const CheckedBlock& block, const char* key) {
  if (block.lines != 0 || std::strcmp(key, "Size") != 0) return false;
  for (const char* k : kTextDataKeys)
    if (StrCmpNoCase(block.key.c_str(), k) == 0) return true;
  return false;
}

// A count line's value: 0 .. 2^31 - 1, else -1.
int64_t ParseCount(const char* text) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  return end == text || v < 0 || v > INT32_MAX ? -1 : v;
}

// Whether a count of a mesh or a morph is one its reader takes: a number
// whose array fits a data block (a mesh's readers raise an error for any
// other, a morph's drops its deltas).
bool CountIsReadable(const std::string& blockKey, const char* key, int64_t count) {
  if (IsKeyOf(blockKey, {"mesh"})) {
    if (StrCmpNoCase(key, "vcount") == 0) return count >= 0 && count <= INT32_MAX / 12;
    if (StrCmpNoCase(key, "vtcount") == 0) return count >= 0 && count <= INT32_MAX / 8;
    if (StrCmpNoCase(key, "pcount") == 0) return count >= 0 && count <= INT32_MAX / 6;
  }
  if (IsKeyOf(blockKey, {"morph"}) && StrCmpNoCase(key, "vcount") == 0) return count >= 0 && count <= INT32_MAX / 12;
  return true;
}

// Whether `length` bytes hold `count` whole polygon records (int16 material,
// int16 group, int16 n, then n corners of 8 bytes).
bool HoldsPolygonRecords(const unsigned char* data, int64_t length, int64_t count) {
  int64_t at = 0;
  for (int64_t p = 0; p < count; ++p) {
    if (!data || length - at < 6) return false;
    int16_t n = 0;
    std::memcpy(&n, data + at + 4, 2);
    if (n < 0 || length - at - 6 < 8 * static_cast<int64_t>(n)) return false;
    at += 6 + 8 * static_cast<int64_t>(n);
  }
  return true;
}

// Whether a data block that was read holds what its block's counts ask of it:
// a mesh's arrays their vertex, texture vertex and polygon counts, a morph's
// deltas its vertex count, a map's pixels and mask its size.
bool DataFitsItsBlock(const CheckedBlock& block, const CheckedBlock* parent, const unsigned char* data, int64_t size) {
  if (!parent) return true;
  const std::string& key = block.key;
  if (IsKeyOf(parent->key, {"mesh"})) {
    if (IsKeyOf(key, {"verticesBinary", "vertices"})) return size == 12 * parent->meshCounts[0];
    if (IsKeyOf(key, {"tverticesBinary", "tvertices"})) return size == 8 * parent->meshCounts[1];
    if (IsKeyOf(key, {"polygonsBinary", "polygons"})) return HoldsPolygonRecords(data, size, parent->meshCounts[2]);
    return true;
  }
  // A morph's reader takes deltas without a count line before them only for
  // a morph that is already there with the count they have: none is taken.
  if (IsKeyOf(parent->key, {"morph"}) && IsKeyOf(key, {"dataCompressed"}))
    return parent->Count("vcount") >= 0 && size == 12 * parent->Count("vcount");
  if (IsKeyOf(parent->key, {"map"})) {
    const int64_t width = parent->mapSize[0];
    const int64_t height = parent->mapSize[1];
    const bool sized = width >= 0 && height >= 0;
    if (IsKeyOf(key, {"binaryData"})) return sized && size == width * height * 3;
    if (IsKeyOf(key, {"maskBinary"})) return sized && size == width * height;
  }
  return true;
}

// Reads the data block whose body starts at the block's start, as its own
// reader reads it; false when it cannot be read or does not fit its block.
bool CheckDataBlock(FILE* file, const CheckedBlock& block, const CheckedBlock* parent, bool text) {
  if (fseeko(file, block.start, SEEK_SET) != 0) return false;
  if (!text) {
    unsigned char* data = nullptr;
    int32_t size = 0;
    if (!QTV_ReadBinaryDataBlock(file, &data, &size, true)) return false;
    const bool fits = DataFitsItsBlock(block, parent, data, size);
    // The read that follows the check takes the inflated bytes rather than
    // inflating the block a second time.
    if (!fits || !QTV_KeepDataBlock(file, block.start, data, size)) QTV_Free(data);
    return fits;
  }
  try {
    int32_t size = 0;
    char* data = QTV_ReadBinaryTextBlock(file, &size);
    if (!data) return false;
    const bool fits = DataFitsItsBlock(block, parent, reinterpret_cast<unsigned char*>(data), size);
    QTV_Free(data);
    return fits;
  } catch (const std::exception&) {
    return false;
  }
}

// The nearest open block of one of the keys, else null.
const CheckedBlock* Nearest(const std::vector<CheckedBlock>& open, std::initializer_list<const char*> keys) {
  for (auto block = open.rbegin(); block != open.rend(); ++block)
    if (IsKeyOf(block->key, keys)) return &*block;
  return nullptr;
}

// What the data block holds, for the message that refuses the file.
std::string DescribeDataBlock(const CheckedBlock& block, const std::vector<CheckedBlock>& open) {
  const CheckedBlock* parent = open.empty() ? nullptr : &open.back();
  const CheckedBlock* object = Nearest(open, {"object", "objectReference"});
  const std::string ofObject = object ? " of the object '" + object->name + "'" : "";
  const std::string& key = block.key;
  if (parent && IsKeyOf(parent->key, {"mesh", "meshReference"})) {
    if (IsKeyOf(key, {"verticesBinary", "vertices"})) return "the vertex data" + ofObject;
    if (IsKeyOf(key, {"tverticesBinary", "tvertices"})) return "the texture vertex data" + ofObject;
    if (IsKeyOf(key, {"polygonsBinary", "polygons"})) return "the polygon data" + ofObject;
    if (IsKeyOf(key, {"LayerFlags", "PolygonLayerFlags"})) return "the display group data" + ofObject;
    if (IsKeyOf(key, {"weldmap"})) return "the weld data" + ofObject;
  }
  if (parent && IsKeyOf(parent->key, {"morph"}) && IsKeyOf(key, {"dataCompressed", "data"}))
    return "the deltas of the morph '" + parent->name + "'" + ofObject;
  if (parent && IsKeyOf(parent->key, {"map"})) {
    if (IsKeyOf(key, {"binaryData", "data"})) return "the pixels of the map '" + parent->name + "'";
    if (IsKeyOf(key, {"maskBinary", "mask"})) return "the mask of the map '" + parent->name + "'";
  }
  std::string text = "the data block '" + key + "'";
  for (auto at = open.rbegin(); at != open.rend(); ++at)
    if (!at->name.empty()) {
      text += " of the " + at->key + " '" + at->name + "'";
      if (object && &*at != object) text += ofObject;
      break;
    }
  return text;
}

// A mesh block that ends without the array one of its counts asks for: the
// key of that array, else empty. The reader would build the mesh with zeros
// in place of the data that is not there.
std::string MissingMeshArray(const CheckedBlock& mesh) {
  if (!IsKeyOf(mesh.key, {"mesh"})) return "";
  static const struct {
    int count;
    const char* binary;
    const char* text;
  } kArrays[] = {
      {0, "verticesBinary", "vertices"}, {1, "tverticesBinary", "tvertices"}, {2, "polygonsBinary", "polygons"}};
  for (const auto& array : kArrays) {
    if (mesh.meshCounts[array.count] <= 0) continue;
    bool found = false;
    for (const std::string& key : mesh.dataRead) found = found || IsKeyOf(key, {array.binary, array.text});
    if (!found) return array.binary;
  }
  return "";
}

// The counts of the innermost mesh or morph, for the message that refuses the file.
std::string DescribeCounts(const std::vector<CheckedBlock>& open) {
  const CheckedBlock* object = Nearest(open, {"object", "objectReference"});
  const std::string ofObject = object ? " of the object '" + object->name + "'" : "";
  if (!open.empty() && IsKeyOf(open.back().key, {"morph"}))
    return "the vertex count of the morph '" + open.back().name + "'" + ofObject;
  return "the counts" + ofObject;
}

// A large binary data block the walk handed to the batch, to be inflated
// with the others: the block and its parent as the walk met them, and what
// the warning names when it fails.
struct PendingBlock {
  int32_t index = -1;
  CheckedBlock block;
  std::optional<CheckedBlock> parent;
  std::string description;
};

// The block that the file ends inside, for the message that refuses a file
// cut short: the innermost one with a name, else the innermost one.
std::string DescribeOpenBlock(const std::vector<CheckedBlock>& open) {
  const CheckedBlock* object = Nearest(open, {"object", "objectReference"});
  for (auto at = open.rbegin(); at != open.rend(); ++at) {
    if (at->name.empty() || at->key.empty()) continue;
    std::string text = "the " + at->key + " '" + at->name + "'";
    if (object && &*at != object) text += " of the object '" + object->name + "'";
    return text;
  }
  if (open.size() > 1 && !open.back().key.empty()) return "the block '" + open.back().key + "'";
  return "the project's block";
}

// The block keys whose readers look for the "{" of the block after them (over
// any lines, as far as the next "{"), by the key of the block they are in
// ("" for the project's block, "*" for any).
struct BlockKey {
  const char* parent;
  const char* key;
};
constexpr BlockKey kBlockKeys[] = {
    {"*", "property"},
    {"", "IO_Properties"}, {"", "viewport"}, {"", "layer"}, {"", "mapLayers"}, {"", "map"}, {"", "objects"},
    {"", "morphs"}, {"", "selections"}, {"", "ToolData"}, {"", "toolPreset"}, {"", "brushTilePreset"},
    {"", "viewportPreset"},
    {"objects", "object"}, {"objects", "objectReference"},
    {"object", "mesh"}, {"object", "meshReference"},
    {"mesh", "verticesBinary"}, {"mesh", "tverticesBinary"}, {"mesh", "polygonsBinary"}, {"mesh", "vertices"},
    {"mesh", "tvertices"}, {"mesh", "polygons"}, {"mesh", "PolygonLayerFlags"}, {"mesh", "weldmap"},
    {"mesh", "morphs"}, {"mesh", "selections"}, {"mesh", "material"}, {"mesh", "polygroup"}, {"mesh", "map"},
    {"morphs", "morph"}, {"morph", "dataCompressed"},
    {"material", "channel"},
    {"map", "binaryData"}, {"map", "maskBinary"},
};

// Whether the lines of the innermost open block go to the input/output
// manager's key handler: those of the project's block and of its
// "IO_Properties" block.
bool AtManagersLevel(const std::vector<CheckedBlock>& open) {
  return open.size() == 1 || (open.size() == 2 && IsKeyOf(open.back().key, {"IO_Properties"}));
}

// Whether `key`, read in the innermost of the open blocks, is the key of a
// block; the project's own block is the outermost.
bool IsBlockKey(const std::string& key, const std::vector<CheckedBlock>& open) {
  if (key.empty() || open.empty()) return false;
  const std::string parent = AtManagersLevel(open) ? "" : open.back().key;
  for (const BlockKey& block : kBlockKeys)
    if (StrCmpNoCase(key.c_str(), block.key) == 0 &&
        (std::strcmp(block.parent, "*") == 0 || StrCmpNoCase(parent.c_str(), block.parent) == 0))
      return true;
  return false;
}

// Where a block is, for the message that refuses the file: " of " the
// innermost open block with a name, or nothing at the project's level.
std::string Inside(const std::vector<CheckedBlock>& open) {
  if (open.size() <= 1) return "";
  return " of " + DescribeOpenBlock(open);
}

// The data blocks that their owners hand to a data reader by their key,
// whatever their first line: a map's picture and mask as much as its pixels.
enum class DataKind { kNone, kBinary, kText };
DataKind DataBlockKind(const std::vector<CheckedBlock>& open) {
  if (open.size() < 2) return DataKind::kNone;
  const std::string& key = open.back().key;
  const std::string& parent = open[open.size() - 2].key;
  if (IsKeyOf(parent, {"mesh"})) {
    if (IsKeyOf(key, {"verticesBinary", "tverticesBinary", "polygonsBinary"})) return DataKind::kBinary;
    if (IsKeyOf(key, {"vertices", "tvertices", "polygons", "weldmap"})) return DataKind::kText;
  }
  if (IsKeyOf(parent, {"morph"}) && IsKeyOf(key, {"dataCompressed"})) return DataKind::kBinary;
  if (IsKeyOf(parent, {"map"})) {
    if (IsKeyOf(key, {"binaryData", "maskBinary"})) return DataKind::kBinary;
    if (IsKeyOf(key, {"data", "mask"})) return DataKind::kText;
  }
  return DataKind::kNone;
}

// The walk of CheckProjectBlocks: every line of the file from the read
// position to its end, by the rules of the read that follows. The large
// binary data blocks go to the batch (in `pending`, in file order) unread;
// every other data block is read on the spot. The walk stops at the first
// damage it meets on the spot, which `damage` then says.
class ProjectBlockWalk {
 public:
  ProjectBlockWalk(FILE* file, QTV_DataBlockBatch& batch, std::vector<PendingBlock>& pending)
      : file_(file), batch_(batch), pending_(pending) {}

  bool Run(std::string& damage) {
    while (QTV_ReadTextBlockLine(file_, line_)) {
      if (!TakeLine()) break;
    }
    if (damage_.empty()) CheckEnd();
    damage = damage_;
    return damage_.empty();
  }

 private:
  // One line; false when the walk stops.
  bool TakeLine() {
    if (std::strcmp(line_, "{") == 0) return OpenBlock();
    // The readers of blocks look for their "{" over empty lines.
    if (!line_[0]) return true;
    if (IsBlockKey(lastKey_.key, open_))
      return Fail("the " + lastKey_.key + " block" + Inside(open_) + " has no \"{\"");
    lastKey_ = KeyLine{};
    if (std::strcmp(line_, "}") == 0) return CloseBlock();
    QTV_SplitTextBlockLine(line_, key_, value_);
    if (!open_.empty() && open_.back().start >= 0) {
      const bool text = IsTextDataStart(open_.back(), key_);
      if (text || IsBinaryDataLine(key_)) return ReadDataBlock(text);
    }
    if (!NoteCounts()) return false;
    if (AtManagersLevel(open_) && StrCmpNoCase(key_, "DebugInfo") == 0) {
      SkipDebugInfo(file_);
      return true;
    }
    lastKey_ = {key_, value_, ftello(file_)};
    return true;
  }

  // A "{": the block of the key line before it (none for the project's own).
  bool OpenBlock() {
    CheckedBlock block;
    block.key = std::move(lastKey_.key);
    block.name = std::move(lastKey_.value);
    block.start = lastKey_.after;
    lastKey_ = KeyLine{};
    if (open_.empty()) projectOpened_ = true;
    open_.push_back(std::move(block));
    // The arrays of meshes, morphs and maps go to their data readers whatever
    // their first line, as their owners' readers hand them on.
    switch (DataBlockKind(open_)) {
      case DataKind::kNone: return true;
      case DataKind::kBinary: return ReadDataBlock(false);
      case DataKind::kText: return ReadDataBlock(true);
    }
    return true;
  }

  // A "}": a mesh must hold every array its counts ask for.
  bool CloseBlock() {
    if (open_.empty()) return true;
    const std::string missing = MissingMeshArray(open_.back());
    if (!missing.empty()) {
      CheckedBlock array;
      array.key = missing;
      return Fail(DescribeDataBlock(array, open_) + " cannot be read");
    }
    open_.pop_back();
    return true;
  }

  // The data block whose first line was just read: to the batch when it is a
  // large binary one, else read on the spot as its reader reads it.
  bool ReadDataBlock(bool text) {
    CheckedBlock block = std::move(open_.back());
    open_.pop_back();
    const CheckedBlock* parent = open_.empty() ? nullptr : &open_.back();
    if (!text && fseeko(file_, block.start, SEEK_SET) == 0 && batch_.Add(file_, block.start)) {
      PendingBlock taken;
      taken.index = batch_.Count() - 1;
      taken.description = DescribeDataBlock(block, open_);
      if (parent) taken.parent = *parent;
      taken.block = std::move(block);
      if (!open_.empty()) open_.back().dataRead.push_back(taken.block.key);
      pending_.push_back(std::move(taken));
      return true;
    }
    if (!CheckDataBlock(file_, block, parent, text)) return Fail(DescribeDataBlock(block, open_) + " cannot be read");
    if (!open_.empty()) open_.back().dataRead.push_back(block.key);
    return true;
  }

  // A key line of the innermost block: its name and the counts that tell
  // what its data blocks must hold.
  bool NoteCounts() {
    if (open_.empty()) return true;
    CheckedBlock& top = open_.back();
    ++top.lines;
    if (std::strcmp(key_, "Name") == 0) top.name = value_;
    for (const char* count : kCheckedCounts) {
      if (StrCmpNoCase(key_, count) != 0) continue;
      top.counts[count] = ParseCount(value_);
      if (!CountIsReadable(top.key, count, top.counts[count])) return Fail(DescribeCounts(open_) + " cannot be read");
      if (StrCmpNoCase(count, "pcount") == 0 && IsKeyOf(top.key, {"mesh"})) top.TakeMeshCounts();
      if (StrCmpNoCase(count, "Height") == 0 && IsKeyOf(top.key, {"map"})) top.TakeMapSize();
    }
    return true;
  }

  // The end of the file: the project's block, and every block in it, must
  // have been closed; a file that ends inside one was cut short.
  void CheckEnd() {
    if (!projectOpened_) {
      Fail("the file ends before the project's block");
      return;
    }
    if (!open_.empty()) Fail("the file ends inside " + DescribeOpenBlock(open_));
  }

  bool Fail(std::string damage) {
    damage_ = std::move(damage);
    return false;
  }

  // The last key line, whose block a "{" right after it opens.
  struct KeyLine {
    std::string key;
    std::string value;
    int64_t after = -1;  // where its body starts
  };

  FILE* file_;
  QTV_DataBlockBatch& batch_;
  std::vector<PendingBlock>& pending_;
  std::vector<CheckedBlock> open_;
  KeyLine lastKey_;
  bool projectOpened_ = false;
  std::string damage_;
  char line_[QTV_String::kCapacity];
  char key_[QTV_String::kCapacity];
  char value_[QTV_String::kCapacity];
};

// Walks the whole file from its read position, block by block, and reads
// every data block as its reader would: sizes against the rest of the file,
// the compressed run whole and exact, what it holds against its counts.
// False with `damage` naming the first block that fails. The large blocks
// are inflated side by side on the worker threads once the walk is done; the
// first that fails is named before a failure the walk met after it. Every
// block read whole is kept for the read that follows, within the budget of
// the kept-blocks scope. The file is left at an unknown position.
bool CheckProjectBlocks(FILE* file, std::string& damage) {
  ErrorThrowModeScope throwMode;
  QTV_DataBlockBatch batch;
  std::vector<PendingBlock> pending;
  std::string walkDamage;
  const bool walked = ProjectBlockWalk(file, batch, pending).Run(walkDamage);
  batch.Inflate();
  for (const PendingBlock& block : pending) {
    const unsigned char* data = nullptr;
    int32_t size = 0;
    if (!batch.Read(block.index, &data, &size) ||
        !DataFitsItsBlock(block.block, block.parent ? &*block.parent : nullptr, data, size)) {
      damage = block.description + " cannot be read";
      return false;
    }
  }
  if (!walked) {
    damage = walkDamage;
    return false;
  }
  for (const PendingBlock& block : pending) batch.Keep(block.index);
  return true;
}

// The warning that refuses a damaged project; `damage` says what is wrong.
void WarnDamagedProject(const char* path, std::string damage) {
  while (!damage.empty() && (damage.back() == '.' || damage.back() == ' ')) damage.pop_back();
  QTV_OS::PrintWarning("The project %s is damaged: %s.", path ? path : "", damage.c_str());
}

// Opens the project file and checks every data block of it; false (with the
// warning) when one is damaged.
bool ProjectFileIsWhole(const char* path) {
  FILE* file = nullptr;
  if (TestProjectFile(path, &file) != HeaderTest::kProject) return false;
  FileCloser closer{file};
  std::string damage;
  if (CheckProjectBlocks(file, damage)) return true;
  WarnDamagedProject(path, damage);
  return false;
}

// Set while the open-project operation reads a file it has already checked.
thread_local bool t_fileChecked = false;

}  // namespace

// ---------------------------------------------------------------------------
// One line

bool QTV_IOManager::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  // The running load's bookkeeping and the section switches belong to this
  // run of the program; a file that carries them (never one this writer
  // wrote) does not get to set them.
  if (StrCmpNoCase(key.c_str(), "property") == 0 && IsLoadStateProperty(value.c_str())) {
    SkipBlock(file);
    return true;
  }
  if (QTV_IOManagerInterface::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);

  if (line.IsKey("IO_Properties")) {
    // The block's lines come back here; one inside another is not the
    // manager's and is passed over, so that no file nests the reader deeply.
    static int32_t nesting = 0;
    if (nesting > 0) {
      SkipBlock(file);
      return true;
    }
    struct Nesting {
      Nesting() { ++nesting; }
      ~Nesting() { --nesting; }
    } inside;
    LoadFromStream_Text(file, false);
    return true;
  }
  if (line.IsKey("Version")) {
    // All four numbers, else the line changes nothing.
    int major = 0, minor = 0, release = 0, build = 0;
    if (std::sscanf(value.c_str(), "%d.%d.%d.%d", &major, &minor, &release, &build) == 4)
      SetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION", major, kTemporaryProperty);
    return true;
  }
  if (line.IsKey("ViewportConfiguration")) {
    if (QTV_ViewportManager* viewports = QTV_GetViewportManager())
      viewports->SetViewportConfiguration(QTV_TextToInt(value.c_str()));
    return true;
  }
  if (line.IsKey("DebugInfo")) {
    SkipDebugInfo(file);
    return true;
  }
  if (line.IsKey("ToolData")) {
    QTV_ToolManager* tools = QTV_ToolManager::GetActive();
    if (!tools) return false;
    tools->AllTools.LoadFromStream_Text(file, false);
    return true;
  }
  if (QTV_ReadProjectSetting(*this, key, value)) return true;

  if (line.IsKey("layer")) {
    // Every block counts for the width of the membership rows that follow,
    // also one that is skipped.
    SetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT", GetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT") + 1, 0);
    QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
    if (QTV_DisplayGroup* group = layers.ResolveLoadedDisplayGroup(DisplayGroupLoadIndex)) {
      group->LoadFromStream_Text(file, false);
      group->SetCollapsed(true);
      ++DisplayGroupLoadIndex;
    } else {
      if (layers.GetDisplayGroupCount() >= QTV_LayerManager::kMaxDisplayGroups && !DisplayGroupLimitWarned) {
        DisplayGroupLimitWarned = true;
        QTV_OS::PrintWarning("The file %s holds more than %d display groups: the further ones are left out",
                             LoadingFilePath.c_str(), static_cast<int>(QTV_LayerManager::kMaxDisplayGroups));
      }
      SkipBlock(file);
    }
    return true;
  }
  if (line.IsKey("viewport")) {
    SetCustomPropertyBool("import/viewportsRead", true, kTemporaryProperty);
    QTV_ViewportManager* viewports = QTV_GetViewportManager();
    const uint32_t number = static_cast<uint32_t>(QTV_TextToInt(value.c_str()));
    if (viewports && number < static_cast<uint32_t>(QTV_ViewportManager::kViewportCount))
      viewports->LoadViewportBlock(file, value.c_str());
    else
      SkipBlock(file);
    return true;
  }
  if (line.IsKey("mapLayers")) {
    QTV_MapManager* maps = QTV_GetMapManager();
    QTV_LayerGroup* layers = maps ? maps->GetImageLayerGroup() : nullptr;
    if (!layers) return false;
    layers->LoadFromStream_Text(file, false);
    return true;
  }
  if (line.IsKey("map")) return ReadMapBlock(file, value.c_str());
  if (line.IsKey("objects")) {
    QTV_ObjectManager* objects = QTV_GetObjectManager();
    if (!objects || !objects->GetObjectTree()) return false;
    objects->GetObjectTree()->LoadFromStream_Text(file, false);
    return true;
  }
  if (line.IsKey("morphs")) {
    QTV_MorphManager* morphs = QTV_GetMorphManager();
    if (!morphs) return false;
    morphs->GetUnionTree()->LoadFromStream_Text(file, false);
    return true;
  }
  if (line.IsKey("selections")) {
    QTV_SelectionManager* selections = QTV_GetSelectionManager();
    if (!selections) return false;
    selections->GetPresetTree()->LoadFromStream_Text(file, false);
    return true;
  }
  if (line.IsKey("toolPreset")) return ReadPreset<QTV_ToolPreset>(file, QTV_PresetManager::eTool, value.c_str());
  if (line.IsKey("brushTilePreset"))
    return ReadPreset<QTV_BrushTilePreset>(file, QTV_PresetManager::eBrushTile, value.c_str());
  if (line.IsKey("viewportPreset"))
    return ReadPreset<QTV_ViewportPresetB>(file, QTV_PresetManager::eViewport, value.c_str());
  return false;
}

bool QTV_IOManager::ReadMapBlock(FILE* file, const char* number) {
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_TreeGroup* tree = maps ? maps->GetMapTree() : nullptr;
  if (!tree) return false;
  const int32_t offset = GetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET");

  // The block's name and properties, read ahead.
  MapBlockProbe probe;
  probe.ReadAhead(file);
  const std::string wantedName = ReducedName(probe.name);
  const std::string fixedPath = probe.GetCustomPropertyString("fixedAsset/path").c_str();
  const std::string wantedPath = ReducedName(fixedPath);

  // An existing map source of that fixed-asset file (a template), else of that name.
  QTV_MaterialMapSource* target = nullptr;
  QTV_RootClassQueue<QTV_MaterialMapSource*> existing;
  QTV_TreeGroup::CollectMapSources(tree, existing, false);
  if (GetCustomPropertyBool("INPUT_IMPORTING_TEMPLATE") && !wantedPath.empty())
    for (auto queue = existing; !target && !queue.empty(); queue.pop_front()) {
      QTV_MaterialMapSource* source = queue;
      const std::string path = source->GetCustomPropertyString("fixedAsset/path").c_str();
      if (!path.empty() && StrCmpNoCase(ReducedName(path).c_str(), wantedPath.c_str()) == 0 &&
          !PlacedByThisLoad(source, offset))
        target = source;
    }
  if (!wantedName.empty())
    for (auto queue = existing; !target && !queue.empty(); queue.pop_front()) {
      QTV_MaterialMapSource* source = queue;
      if (StrCmpNoCase(ReducedName(source->GetName()).c_str(), wantedName.c_str()) == 0 &&
          !PlacedByThisLoad(source, offset))
        target = source;
    }

  // A fixed asset comes again from its file.
  if (!target && probe.GetCustomPropertyBool("isFixedAsset") && !fixedPath.empty()) {
    std::string recorded = fixedPath;
    for (char& c : recorded)
      if (c == '\\') c = '/';
    // The recorded file as the content resolver finds it from the project's
    // folder and the content roots; a picture inside a pack keeps its path.
    std::string found;
    bool located = false;
    if (QTV_IsPathInsideZip(recorded.c_str())) {
      QTV_String packed;
      located = ResolveFilePath(recorded.c_str(), packed);
      found = packed.c_str();
    } else {
      located = QTV_ResolveContentReference(recorded, LoadingFilePath, found, kQTV_AskForReference);
    }
    if (located) {
      ImageImportFileNames.clear();
      target = ImportImageMap(found.c_str());
    }
  }
  if (!target) target = maps->CreateMapSource();
  if (!target) {
    SkipBlock(file);
    return true;
  }
  target->LoadFromStream_Text(file, false);
  PlaceLoadedMap(target, number, offset);
  return true;
}

// ---------------------------------------------------------------------------
// One file into the scene

namespace {

// The state of one read of a file: its import options, the load's
// bookkeeping, and the file's name for the objects that name it when one of
// them is left out (removed again when the read ends).
class ProjectReadScope {
 public:
  ProjectReadScope(QTV_IOManager& io, const char* path) : io_(io), importOptions_(&io) {
    // The file's "ImportMaps" and "ImportMorphs" hold only for this load.
    io.ImportMaps = false;
    io.ImportMorphs = false;
    io.PrepareForLoad();
    io.LoadingFilePath = path ? path : "";
    io.SetCustomPropertyString(kLoadingFileProperty, io.LoadingFilePath.c_str(), kTemporaryProperty);
  }
  ~ProjectReadScope() { io_.RemoveCustomProperty(kLoadingFileProperty); }
  ProjectReadScope(const ProjectReadScope&) = delete;
  ProjectReadScope& operator=(const ProjectReadScope&) = delete;

 private:
  QTV_IOManager& io_;
  QTV_IOManager::ImportOptionGuard importOptions_;
};

// Every line to the end of the file, each handed to the manager's key
// handler. The first "{" is the outer brace; a "{" that no handler took
// opens a block nobody knows, skipped whole. Answers what broke the read off
// or what a reader noted and passed over; empty when the file was read whole.
std::string ReadProjectLines(QTV_IOManager& io, FILE* file) {
  QTV_TextBlockDepth = 0;
  char line[QTV_String::kCapacity];
  char key[QTV_String::kCapacity];
  char value[QTV_String::kCapacity];
  bool insideOuterBrace = false;
  QTV_DataDamageScope noted;
  try {
    ErrorThrowModeScope throwMode;
    while (QTV_ReadTextBlockLine(file, line)) {
      if (std::strcmp(line, "{") == 0) {
        if (insideOuterBrace) SkipBlockBody(file);
        insideOuterBrace = true;
      } else if (std::strcmp(line, "}") == 0) {
        insideOuterBrace = false;
      } else if (line[0]) {
        QTV_SplitTextBlockLine(line, key, value);
        io.LoadFromStream_Text_ConsiderCommand(file, QTV_String(key), QTV_String(value));
      }
    }
  } catch (const std::exception& error) {
    return error.what();
  }
  return noted.Damaged() ? noted.First() : std::string();
}

// What was read made consistent, also when the file broke off: a scale
// factor that scales to nothing is none, and the after-load runs with the
// meshes keeping the fits their rebuild worked out.
void FinishProjectRead(QTV_IOManager& io) {
  if (!(io.ScaleFactor >= kEpsilon) || !std::isfinite(io.ScaleFactor)) io.ScaleFactor = 1.0f;
  struct KeepFits {
    bool& flag;
    ~KeepFits() { flag = false; }
  } keepFits{io.keepMeshFitsAfterLoad = true};
  io.ProcessAfterLoad();
}

}  // namespace

// ---------------------------------------------------------------------------
// The checking read: the read itself, into a scene of its own

namespace {

// What the checking read shows nobody: its warnings and messages are held
// back (the read for real shows them), and every question and file dialog
// answers as without an interface (no, cancel, nothing chosen), so that a
// reference it would ask for is one not found.
class QuietScope {
 public:
  QuietScope() : saved_(QTV_OS::GetHandlers()) {
    QTV_OS::Handlers quiet = saved_;
    quiet.messageHandler = nullptr;
    quiet.warningHandler = nullptr;
    quiet.repeatWarningHandler = nullptr;
    quiet.repeatMessageHandler = nullptr;
    quiet.hintHandler = nullptr;
    quiet.boxHandler = nullptr;
    quiet.fileDialogHandler = nullptr;
    quiet.folderDialogHandler = nullptr;
    quiet.colourDialogHandler = nullptr;
    QTV_OS::SetHandlers(quiet);
  }
  ~QuietScope() { QTV_OS::SetHandlers(saved_); }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;

 private:
  QTV_OS::Handlers saved_;
};

// The registry of the checking read's scene: the engine's 24 managers once
// more, built on the first check and kept until the process ends (as the
// engine's own). Only the managers the read needs set up are set up: the
// tools (the tool data block reads into them) and the maps' material sets.
// The others stay as built: no workers, no renderers, no program-wide
// stencil map of their own.
// A program registers its factories once, before its engine; code that
// builds engines with other factories (the tests) gets a registry of those,
// one for each set of factories, each kept as the first.
QTV_Managers* CheckRegistry(QTV_Engine& engine) {
  using Factories = std::array<QTV_Managers::Factory, QTV_Managers::eSlotCount>;
  struct Built {
    Factories factories;
    QTV_Managers* registry;  // null when it could not be built
  };
  // Never destroyed, as the registries themselves (they live until the process ends).
  static auto& built = *new std::vector<Built>;
  Factories factories;
  for (int32_t slot = 0; slot < QTV_Managers::eSlotCount; ++slot)
    factories[slot] = QTV_Managers::GetFactory(static_cast<QTV_Managers::Slot>(slot));
  for (const Built& b : built)
    if (b.factories == factories) return b.registry;
  QTV_Managers* registry = nullptr;
  try {
    ErrorThrowModeScope throwMode;
    registry = new QTV_Managers;
  } catch (const std::exception& error) {
    built.push_back({factories, nullptr});
    QTV_OS::PrintWarning("The projects cannot be checked before they are opened: %s", error.what());
    return nullptr;
  }
  built.push_back({factories, registry});
  QTV_EngineSceneSwap swap(engine, *registry);
  if (registry->toolManager) static_cast<QTV_Manager*>(registry->toolManager)->Initialize();
  if (registry->mapManager) static_cast<QTV_Manager*>(registry->mapManager)->Initialize();
  return registry;
}

// The checking scene emptied and set back as the open clears the real one
// for a project; run with the registry current.
void ClearCheckScene(QTV_Engine& engine, QTV_Managers& registry, QTV_IOManager& io) {
  registry.StopAllBackgroundWork();
  engine.ClearSceneContents();
  for (auto queue = registry.GetManagerQueue(); !queue.empty(); queue.pop_front()) {
    QTV_Manager* manager = queue;
    // The hotkeys are the program's, read from its settings: none of the scene.
    if (manager != static_cast<QTV_Manager*>(registry.hotkeyManager)) manager->ResetToDefaults();
  }
  io.SetDefaultExportProperties();
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) {
    viewports->ResetViewportsToDefaults();
    viewports->configurationLoaded = false;
  }
  io.SetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET", 0, 0);
  io.SetCustomPropertyBool("INPUT_IMPORTING_TEMPLATE", false, 0);
  io.ProjectFileName.clear();
}

// What the checking read leaves outside its scene, put back when it ends:
// the project settings that live outside the managers, the scene's
// changed-since-saved state, the block depth and the load order of maps.
class OutsideStateKeeper {
 public:
  explicit OutsideStateKeeper(QTV_IOManager& io)
      : settings_(io), unsaved_(QTV_SceneChanges::HasUnsaved()), depth_(QTV_TextBlockDepth),
        loadOrder_(QTV_IOManager::LoadOrderMapSources()) {}
  ~OutsideStateKeeper() {
    QTV_IOManager::LoadOrderMapSources() = loadOrder_;
    QTV_TextBlockDepth = depth_;
    if (!unsaved_) QTV_SceneChanges::MarkSaved();
  }
  OutsideStateKeeper(const OutsideStateKeeper&) = delete;
  OutsideStateKeeper& operator=(const OutsideStateKeeper&) = delete;

 private:
  QTV_ProjectSettingsKeeper settings_;
  bool unsaved_;
  int32_t depth_;
  std::vector<QTV_SafePtr<QTV_MaterialMapSource>> loadOrder_;
};

enum class CheckResult { kWhole, kDamaged, kNotChecked };

// Reads the project file with the read of the open (the same line loop and
// key handlers) into the checking scene, and empties that scene again; the
// open scene, the engine's settings and the file are left as they were.
// kDamaged with `damage` saying what the read met; kNotChecked when there is
// no engine to read with.
CheckResult ReadIntoCheckScene(QTV_IOManager& io, const char* path, std::string& damage) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine || !engine->managers) return CheckResult::kNotChecked;
  // No worker of the open scene reaches for the managers while another
  // registry is current.
  engine->managers->StopAllBackgroundWork();
  QTV_Managers* registry = CheckRegistry(*engine);
  if (!registry) return CheckResult::kNotChecked;
  auto* checkIo = dynamic_cast<QTV_IOManager*>(registry->ioManager);
  if (!checkIo || checkIo == &io) return CheckResult::kNotChecked;

  OutsideStateKeeper outside(io);
  QuietScope quiet;
  QTV_EngineSceneSwap swap(*engine, *registry);
  struct Emptier {
    QTV_Engine& engine;
    QTV_Managers& registry;
    QTV_IOManager& io;
    ~Emptier() {
      try {
        ClearCheckScene(engine, registry, io);
      } catch (const std::exception&) {
        // What could not be emptied now goes with the next check's emptying.
      }
    }
  } emptier{*engine, *registry, *checkIo};
  ClearCheckScene(*engine, *registry, *checkIo);

  ProjectReadScope scope(*checkIo, path);
  FILE* opened = nullptr;
  if (TestProjectFile(path, &opened) != HeaderTest::kProject) {
    damage = "the file cannot be read again";
    return CheckResult::kDamaged;
  }
  FileCloser closer{opened};
  QTV_LayerManagerInterface::Get().SelectAllPolygonsGroup();
  damage = ReadProjectLines(*checkIo, opened);
  return damage.empty() ? CheckResult::kWhole : CheckResult::kDamaged;
}

// The whole check of a project before anything of the scene goes: the walk
// of its blocks, then the read itself into the checking scene. The walk
// tells what the lenient readers pass over (a file cut short, which they take
// as the end of their blocks; a count line left out; a run whose size runs
// into the next block); the read tells whatever a reader refuses, by the
// reader's own rules. The checking read is lent the blocks the walk inflated
// (they stay kept for the read for real). A file that changed between the
// walk and the end of the checking read was not the file checked: refused.
// False with the warning that names the file and what is wrong.
bool ProjectChecksWhole(QTV_IOManager& io, const char* path) {
  QTV_FileIdentity walked;
  const bool looked = QTV_IdentifyPath(path, walked);
  if (!ProjectFileIsWhole(path)) return false;
  std::string damage;
  CheckResult result;
  {
    QTV_KeptDataBlocks::LendScope lend;
    result = ReadIntoCheckScene(io, path, damage);
  }
  switch (result) {
    case CheckResult::kNotChecked: return true;
    case CheckResult::kWhole: {
      QTV_FileIdentity now;
      if (!looked || (QTV_IdentifyPath(path, now) && now == walked)) return true;
      QTV_OS::PrintWarning("The project %s changed while it was being opened, and was not opened.", path);
      return false;
    }
    case CheckResult::kDamaged: break;
  }
  WarnDamagedProject(path, damage);
  return false;
}

}  // namespace

bool QTV_IOManager::LoadProject_v2(const char* path) {
  QTV_TRACE("QTV_IOManager::LoadProject_v2", 1);
  // A file that is not whole changes nothing: it is checked first (its walk
  // and the checking read), unless the open-project operation did so before
  // it cleared the scene. The blocks the walks inflated are kept for the reads.
  std::optional<QTV_KeptDataBlocks> keptBlocks;
  if (!t_fileChecked) {
    keptBlocks.emplace();
    if (!ProjectChecksWhole(*this, path)) return false;
  }
  ProjectReadScope scope(*this, path);
  FILE* opened = nullptr;
  if (TestProjectFile(path, &opened) != HeaderTest::kProject) return false;
  std::string damage;
  {
    FileCloser closer{opened};
    // The meshes read note what their rebuild worked out, for the after-load
    // to keep where nothing moved them.
    QTV_Mesh::FitNoteScope fitNotes;
    WaitCursor cursor;
    QTV_LayerManagerInterface::Get().SelectAllPolygonsGroup();
    damage = ReadProjectLines(*this, opened);
    if (!damage.empty()) WarnDamagedProject(path, damage);
  }
  FinishProjectRead(*this);
  return damage.empty();
}

// ---------------------------------------------------------------------------
// The open-project operation

namespace {

// Whether the file is a project, and whole, before anything of the scene
// goes; false with the warning that names the file and what is wrong.
bool ProjectFileOpens(QTV_IOManager& io, const char* path) {
  FILE* opened = nullptr;
  switch (TestProjectFile(path, &opened)) {
    case HeaderTest::kUnreadable:
      QTV_OS::PrintWarning(QTV_UITextTable::GetText(kCannotOpenText), path ? path : "");
      return false;
    case HeaderTest::kNotProject:
      QTV_OS::PrintWarning("The file %s is not a project file.", path ? path : "");
      return false;
    case HeaderTest::kProject: QTV_fclose(opened); break;
  }
  WaitCursor cursor;
  return ProjectChecksWhole(io, path);
}

// The scene emptied for the project, and the settings a project sets put
// back to their defaults.
void ClearSceneForProject(QTV_IOManager& io) {
  io.SetDefaultExportProperties();
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ResetScene();
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) {
    viewports->ResetViewportsToDefaults();
    viewports->configurationLoaded = false;
  }
  io.SetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET", 0, 0);
  io.SetCustomPropertyBool("INPUT_IMPORTING_TEMPLATE", false, 0);
}

// The checked file read into the emptied scene.
bool ReadCheckedProject(QTV_IOManager& io, const char* path) {
  struct Checked {
    Checked() { t_fileChecked = true; }
    ~Checked() { t_fileChecked = false; }
  } checked;
  return io.LoadProject_v2(path);
}

// What was read brought into a consistent state, also when the file broke off.
void FinishProjectOpen(QTV_IOManager& io) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (viewports && !viewports->configurationLoaded) viewports->ResetViewportsToDefaults();
  io.AfterLoadOrNewProject();
  if (viewports) viewports->ApplyLoadedCurrentViewport();
}

}  // namespace

bool QTV_IOManager::LoadProjectFromFile(const char* path) {
  QTV_TRACE("QTV_IOManager::LoadProjectFromFile", 1);
  // The file is checked whole, by its walk and by the read itself into the
  // checking scene, before anything of the scene goes: a refused file leaves
  // the scene, its file name and the undo list as they were. The data
  // blocks the walks inflate are kept for the reads (within the budget).
  QTV_KeptDataBlocks keptBlocks;
  if (!ProjectFileOpens(*this, path)) return false;
  ClearSceneForProject(*this);
  const bool read = ReadCheckedProject(*this, path);
  // Only a complete read counts as the open project. A read that failed
  // after the scene was cleared leaves a scene that is neither file's: the
  // next plain save asks for a name rather than write over either.
  if (read)
    ProjectFileName = path;
  else
    ProjectFileName.clear();
  // What was read is brought into a consistent state also when the file broke off.
  FinishProjectOpen(*this);
  if (read) QTV_SceneChanges::MarkSaved();  // the scene is the file's
  return read;
}
