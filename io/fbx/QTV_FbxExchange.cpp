// FBX import: mesh nodes into scene objects.
#include "fbx/QTV_FbxExchange.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/QTV_Memory.h"
#include "base/QTV_MemoryAdvice.h"
#include "base/QTV_String.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "files/QTV_SafeFileNames.h"
#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxScene.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_CornerPool.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "mesh/QTV_MeshScratch.h"
#include "mesh/QTV_Polygon.h"
#include "mesh/QTV_VertexMap.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr int kMaxNodeDepth = 1024;
// The mesh's 16-bit polygon fields hold material and group numbers below this.
constexpr int64_t kMaxListIndex = 32767;

// Fresh arrays are filled by the workers a whole 2 MiB stretch of addresses
// each: the system maps the small pages of one stretch under one lock, which
// threads first touching the same stretch at once would queue on.
constexpr uintptr_t kTouchStretch = uintptr_t(2) << 20;

// The slots an import's runs use at most, from reading the file to the
// object's registration, their workers sleeping as soon as their share is
// done. The import's passes are many and short: beyond a few threads each
// pass's first writes of fresh pages queue on the system's page locks, its
// threads share the caches and the memory bandwidth, and every added worker
// costs more processor time than it takes off the wall time (a million
// quads with 150 blend shapes, on 15 processors: about 6 % less processor
// time on 6 slots than on all of them, for about 3 % more time; on 4 slots
// about 16 % less, for a fifth more time).
constexpr int kImportSlots = 6;

// Calls body(first, end) for ranges covering [0, count) of an array of
// `size`-byte elements at `base`, one range for each stretch of addresses the
// array covers (an element belongs to the stretch it starts in), dealt to the
// cruncher's threads; a small array runs whole on the calling thread. With
// no base (an array whose place is not known here) the ranges are a
// stretch's worth of elements each, counted from the array's start.
template <class Body>
void ForEachStretch(int32_t count, const void* base, size_t size, const char* name, Body&& body) {
  if (count <= 0) return;
  if (count < kMeshParallelMinimum) {
    body(0, count);
    return;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  const uintptr_t firstStretch = start / kTouchStretch;
  const uintptr_t lastStretch = (start + static_cast<uintptr_t>(count) * size - 1) / kTouchStretch;
  // The first element starting at or after `address`, within [0, count].
  auto firstFrom = [&](uintptr_t address) -> int32_t {
    if (address <= start) return 0;
    const uintptr_t index = (address - start + size - 1) / size;
    return static_cast<int32_t>(std::min<uintptr_t>(index, static_cast<uintptr_t>(count)));
  };
  QTV_ThreadCrunchDealt(static_cast<int32_t>(lastStretch - firstStretch + 1), 1, name,
                        [&](int32_t first, int32_t end) {
                          const int32_t from = firstFrom((firstStretch + static_cast<uintptr_t>(first)) * kTouchStretch);
                          const int32_t to = firstFrom((firstStretch + static_cast<uintptr_t>(end)) * kTouchStretch);
                          if (from < to) body(from, to);
                        });
}

bool Mapped(const QTV_FbxNode& element, const char* mapping) {
  return QTV_FbxScene::Text(element, "MappingInformationType") == mapping;
}
bool Referenced(const QTV_FbxNode& element, const char* reference) {
  return QTV_FbxScene::Text(element, "ReferenceInformationType") == reference;
}
// "ByVertice" (also spelled "ByVertex").
bool MappedByVertex(const QTV_FbxNode& element) { return Mapped(element, "ByVertice") || Mapped(element, "ByVertex"); }
// A set indexed through its "UVIndex": "IndexToDirect", and "Index", which
// writers use for the same.
bool ReferencedByIndex(const QTV_FbxNode& element) {
  return Referenced(element, "IndexToDirect") || Referenced(element, "Index");
}

// The mesh's texture-coordinate sets: its "LayerElementUV" elements that
// hold coordinates. An element without its "UV" record gives no coordinate
// to any corner and counts as no set.
std::vector<const QTV_FbxNode*> UvSets(const QTV_FbxNode& geometry) {
  std::vector<const QTV_FbxNode*> sets = QTV_FbxScene::Elements(geometry, "LayerElementUV");
  sets.erase(std::remove_if(sets.begin(), sets.end(), [](const QTV_FbxNode* set) { return !set->Find("UV"); }),
             sets.end());
  return sets;
}

// Of a mesh's texture-coordinate sets (UvSets), the one a node's mesh
// takes: the set the first texture of the node's first material names (its
// "UVSet"), else the first.
size_t PreferredUvSet(const QTV_FbxScene& scene, int64_t model, const std::vector<const QTV_FbxNode*>& sets) {
  if (sets.size() < 2) return 0;
  const auto materials = scene.ChildrenOf(model, "Material", "");
  if (materials.empty()) return 0;
  for (const char* property : {"DiffuseColor", "Diffuse", "AmbientColor", "SpecularColor", "TransparentColor",
                               "Bump", "NormalMap", "EmissiveColor", "ShininessExponent", "DisplacementColor"})
    for (int64_t id : scene.Linked(materials.front().first, property)) {
      const QTV_FbxNode* texture = scene.Object(id);
      if (!texture || texture->name != "Texture") continue;
      const std::string named = QTV_FbxScene::PropertyText(*texture, "UVSet");
      for (size_t s = 0; s < sets.size(); ++s)
        if (!named.empty() && QTV_FbxScene::Text(*sets[s], "Name") == named) return s;
      return 0;
    }
  return 0;
}

// The k-th 32-bit index of an array's bytes as they lie in the file.
inline int64_t Int32At(const char* bytes, size_t k) {
  int32_t j;
  std::memcpy(&j, bytes + 4 * k, 4);
  return j;
}

// A blend shape's indexed deltas as a morph holds them: for the k-th index j
// (a control point; others are passed over), the three floats from 3j on get
// float(point + delta) - float(point), the point and the delta the three
// doubles at 3j of `points` and at 3k of `deltas` (bytes as in the file); of
// an index given twice the later delta stays. Runs of consecutive indexes
// are worked out as one span of points and deltas, two doubles at a time.
template <class IndexAt>
void AddShapeDeltas(size_t count, IndexAt&& indexAt, const char* deltas, const char* points, int64_t controlPoints,
                    float* out) {
  for (size_t k = 0; k < count;) {
    const int64_t j = indexAt(k);
    if (j < 0 || j >= controlPoints) {
      ++k;
      continue;
    }
    size_t run = 1;
    while (k + run < count && j + static_cast<int64_t>(run) < controlPoints &&
           indexAt(k + run) == j + static_cast<int64_t>(run))
      ++run;
    const char* point = points + 24 * j;
    const char* delta = deltas + 24 * k;
    float* to = out + 3 * j;
    const size_t values = 3 * run;
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= values; i += 2) {
      const __m128d p = _mm_loadu_pd(reinterpret_cast<const double*>(point + 8 * i));
      const __m128d d = _mm_loadu_pd(reinterpret_cast<const double*>(delta + 8 * i));
      const __m128 moved = _mm_sub_ps(_mm_cvtpd_ps(_mm_add_pd(p, d)), _mm_cvtpd_ps(p));
      _mm_storel_pi(reinterpret_cast<__m64*>(to + i), moved);
    }
#endif
    for (; i < values; ++i) {
      double p, d;
      std::memcpy(&p, point + 8 * i, 8);
      std::memcpy(&d, delta + 8 * i, 8);
      to[i] = static_cast<float>(p + d) - static_cast<float>(p);
    }
    k += run;
  }
}

// Lets go of one of the import's own arrays straight to the system: the
// mesh's rebuild that follows takes blocks of other sizes, and a freed block
// kept for reuse would stay resident beside all of those.
template <class T>
void GiveBack(QTV_FbxArray<T>& array) {
  if (array.capacity() > 0) QTV_AdviseSparseUse(array.data(), uint64_t(array.capacity()) * sizeof(T));
  QTV_FbxArray<T>().swap(array);
}

// The polygons of "PolygonVertexIndex": a negative entry (~index) ends a
// polygon; corners after the last end form one more polygon. The entries
// become the vertex of each corner in place; answers each polygon's first
// corner, and one past the last at the end.
QTV_FbxArray<int64_t> SplitPolygons(QTV_FbxArray<int32_t>& corners) {
  // Ranges of the entries on the cruncher's threads: the ends of each range
  // counted, then each range's polygon starts written at its place.
  const int64_t count = static_cast<int64_t>(corners.size());
  constexpr int64_t kRange = int64_t(1) << 16;
  const int64_t ranges = (count + kRange - 1) / kRange;
  std::vector<int64_t> ends(static_cast<size_t>(ranges) + 1, 0);
  const int32_t rangeCount = static_cast<int32_t>(ranges);
  QTV_ThreadCrunchDealt(rangeCount, 4, "FbxCountPolygons", [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r) {
      int64_t n = 0;
      for (int64_t i = r * kRange, last = std::min(count, (r + 1) * kRange); i < last; ++i) n += corners[i] < 0 ? 1 : 0;
      ends[static_cast<size_t>(r) + 1] = n;
    }
  });
  for (int64_t r = 0; r < ranges; ++r) ends[static_cast<size_t>(r) + 1] += ends[static_cast<size_t>(r)];
  const int64_t total = ends[static_cast<size_t>(ranges)];
  const bool lastOpen = count > 0 && corners[count - 1] >= 0;
  QTV_FbxArray<int64_t> firstCorner;
  firstCorner.resize(static_cast<size_t>(1 + total + (lastOpen ? 1 : 0)));
  firstCorner[0] = 0;
  // The starts are the first touch of the fresh list: the ranges go to the
  // workers in groups cut where the entries they write pass into another
  // 2 MiB stretch of addresses.
  std::vector<int32_t> groups{0};
  const uintptr_t list = reinterpret_cast<uintptr_t>(firstCorner.data());
  for (int32_t r = 1; r < rangeCount; ++r) {
    const uintptr_t from = list + (1 + static_cast<uintptr_t>(ends[static_cast<size_t>(r)])) * sizeof(int64_t);
    const uintptr_t before = list + (1 + static_cast<uintptr_t>(ends[static_cast<size_t>(r) - 1])) * sizeof(int64_t);
    if (from / kTouchStretch != before / kTouchStretch) groups.push_back(r);
  }
  groups.push_back(rangeCount);
  QTV_ThreadCrunchDealt(static_cast<int32_t>(groups.size() - 1), 1, "FbxSplitPolygons", [&](int32_t firstGroup, int32_t endGroup) {
    for (int32_t r = groups[static_cast<size_t>(firstGroup)]; r < groups[static_cast<size_t>(endGroup)]; ++r) {
      int64_t at = 1 + ends[static_cast<size_t>(r)];
      for (int64_t i = r * kRange, last = std::min(count, (r + 1) * kRange); i < last; ++i)
        if (corners[i] < 0) {
          corners[i] = ~corners[i];
          firstCorner[static_cast<size_t>(at++)] = i + 1;
        }
    }
  });
  if (lastOpen) firstCorner.back() = count;
  return firstCorner;
}

bool IsShaderMaterial(const QTV_FbxScene& scene, int64_t material) {
  auto isShader = [&](int64_t id) {
    const QTV_FbxNode* object = scene.Object(id);
    if (!object || object->name != "Implementation") return false;
    std::string language = QTV_FbxScene::PropertyText(*object, "ShaderLanguage");
    for (char& c : language) c = static_cast<char>(ToLowerChar(static_cast<unsigned char>(c)));
    return language.find("hlsl") != std::string::npos || language.find("cgfx") != std::string::npos;
  };
  for (int64_t id : scene.Children(material))
    if (isShader(id)) return true;
  // An implementation may also hold the material below it.
  return false;
}

// 1 Phong, 2 Lambert, 0 a material that is not imported.
int MaterialKind(const QTV_FbxScene& scene, int64_t id, const QTV_FbxNode& material) {
  if (IsShaderMaterial(scene, id)) return 0;
  std::string model = QTV_FbxScene::Text(material, "ShadingModel");
  for (char& c : model) c = static_cast<char>(ToLowerChar(static_cast<unsigned char>(c)));
  if (model == "phong") return 1;
  if (model == "lambert") return 2;
  return 0;
}

}  // namespace

bool QTV_FbxExchange::IsShaderMaterialId(int64_t material) const { return IsShaderMaterial(*Scene, material); }

QTV_FbxExchange::QTV_FbxExchange() = default;
QTV_FbxExchange::~QTV_FbxExchange() = default;

namespace {

// The records the exchange reads: the objects that make meshes, their
// materials, textures and morphs, with everything inside them, and the
// connections. Other records (animation, poses, media, the header) are
// passed over, also when this reader cannot read their values.
bool IsNeededObject(const std::string& record) {
  for (const char* name : {"Model", "Geometry", "Material", "Texture", "Deformer", "NodeAttribute", "Implementation"})
    if (record == name) return true;
  return false;
}

// The first record below `node` whose values are of a type not read here.
const QTV_FbxNode* FirstUnread(const QTV_FbxNode& node, int depth) {
  if (node.Unread()) return &node;
  if (depth > QTV_FbxDocument::kMaxDepth) return nullptr;
  for (const QTV_FbxNode& child : node.children)
    if (const QTV_FbxNode* found = FirstUnread(child, depth + 1)) return found;
  return nullptr;
}

const QTV_FbxNode* UnreadNeededRecord(const QTV_FbxNode& root) {
  for (const QTV_FbxNode& top : root.children) {
    if (top.name == "Connections")
      if (const QTV_FbxNode* found = FirstUnread(top, 0)) return found;
    if (top.name != "Objects") continue;
    if (top.Unread()) return &top;
    for (const QTV_FbxNode& object : top.children)
      if (IsNeededObject(object.name))
        if (const QTV_FbxNode* found = FirstUnread(object, 0)) return found;
  }
  return nullptr;
}

}  // namespace

namespace {

// The FBX version this program writes, the one it reads best.
constexpr int32_t kWrittenVersion = 7400;

// The file's animation stacks on standard output: their number, the take
// the file marks current ("Takes"), and each stack's name, description and
// import name; every stack is taken (its import state true).
void PrintAnimationStacks(const QTV_FbxNode& root) {
  std::vector<const QTV_FbxNode*> stacks;
  if (const QTV_FbxNode* objects = root.Find("Objects"))
    for (const QTV_FbxNode& object : objects->children)
      if (object.name == "AnimationStack" && !object.Unread()) stacks.push_back(&object);
  std::string current;
  if (const QTV_FbxNode* takes = root.Find("Takes"); takes && !takes->Unread())
    current = QTV_FbxScene::Text(*takes, "Current");
  std::printf("Animation Stack Information\n");
  std::printf("    Number of Animation Stacks: %d\n", static_cast<int>(stacks.size()));
  std::printf("    Current Animation Stack: \"%s\"\n", current.c_str());
  std::printf("\n");
  for (size_t i = 0; i < stacks.size(); ++i) {
    const std::string name = QTV_FbxScene::NameOf(*stacks[i]);
    std::printf("    Animation Stack %d\n", static_cast<int>(i));
    std::printf("         Name: \"%s\"\n", name.c_str());
    std::printf("         Description: \"%s\"\n", QTV_FbxScene::PropertyText(*stacks[i], "Description").c_str());
    std::printf("         Import Name: \"%s\"\n", name.c_str());
    std::printf("         Import State: %s\n", "true");
    std::printf("\n");
  }
}

}  // namespace

bool QTV_FbxExchange::LoadScene(const std::string& path, bool keepDecoded, QTV_FbxReadPlanner* planner) {
  failure_.clear();
  Scene = std::make_unique<QTV_FbxScene>();
  std::string error;
  const bool read = Scene->document.Read(path, error, keepDecoded, planner);
  const uint32_t version = Scene->document.Version();
  FileVersionMajor = static_cast<int32_t>(version / 1000);
  FileVersionMinor = static_cast<int32_t>(version / 100 % 10);
  FileVersionRevision = static_cast<int32_t>(version / 10 % 10);
  if (!read) {
    std::printf("Call to FbxImporter::Initialize() failed.\nError returned: %s\n\n", error.c_str());
    // A version this reader does not read: both versions, the file's as
    // the refusal gives it.
    if (const size_t at = error.find(" of version "); at != std::string::npos) {
      const long given = std::strtol(error.c_str() + at + 12, nullptr, 10);
      if (given > 0) {
        FileVersionMajor = static_cast<int32_t>(given / 1000);
        FileVersionMinor = static_cast<int32_t>(given / 100 % 10);
        FileVersionRevision = static_cast<int32_t>(given / 10 % 10);
      }
      std::printf("FBX file format version for this FBX SDK is %d.%d.%d\n", kWrittenVersion / 1000,
                  kWrittenVersion / 100 % 10, kWrittenVersion / 10 % 10);
      std::printf("FBX file format version for file '%s' is %d.%d.%d\n\n", path.c_str(), FileVersionMajor,
                  FileVersionMinor, FileVersionRevision);
    }
    failure_ = error;
    return false;
  }
  std::printf("FBX file format version for this FBX SDK is %d.%d.%d\n", kWrittenVersion / 1000,
              kWrittenVersion / 100 % 10, kWrittenVersion / 10 % 10);
  std::printf("FBX file format version for file '%s' is %d.%d.%d\n\n", path.c_str(), FileVersionMajor,
              FileVersionMinor, FileVersionRevision);
  PrintAnimationStacks(Scene->document.Root());
  // A file protected by a password cannot be read: its records are not in the clear.
  if (const QTV_FbxNode* header = Scene->document.Root().Find("FBXHeaderExtension"))
    if (const QTV_FbxNode* encryption = header->Find("EncryptionType"))
      if (!encryption->properties.empty() && encryption->properties[0].AsInt() != 0) {
        std::printf("\nPassword is wrong, import aborted.\n");
        failure_ = "The file " + path + " is protected by a password and cannot be read";
        return false;
      }
  if (const QTV_FbxNode* unread = UnreadNeededRecord(Scene->document.Root())) {
    failure_ = "The file " + path + " cannot be read: its record '" + unread->name +
               "' holds a value of a type this program does not know";
    std::printf("%s\n", failure_.c_str());
    return false;
  }
  Scene->Index();
  return true;
}

namespace {

// An array of a record's child, decoded into doubles or integers.
struct DecodeJob {
  const QTV_FbxNode* node;
  const char* child;
  QTV_FbxArray<double>* doubles;
  QTV_FbxArray<int64_t>* ints;
  bool decoded = false;
  QTV_FbxArray<int32_t>* ints32 = nullptr;  // integers kept at 32 bits (NarrowIndices), instead of `ints`
  // Where doubles that inflated as floats while the file was read go
  // instead of `doubles` (QTV_FbxMeshArrays).
  QTV_FbxArray<float>* floats = nullptr;
};

// Integers of another width as 32-bit indices: one beyond the 32-bit range
// becomes the nearest end of it, which no index check lets through (a
// 32-bit array's entries are taken as they are).
void NarrowIndices(const QTV_FbxArray<int64_t>& wide, QTV_FbxArray<int32_t>& out) {
  out.clear();
  out.resize(wide.size());
  for (size_t k = 0; k < wide.size(); ++k)
    out[k] = static_cast<int32_t>(std::clamp<int64_t>(wide[k], INT32_MIN, INT32_MAX));
}

bool DecodeInts32(const QTV_FbxNode& node, const char* child, QTV_FbxArray<int32_t>& out) {
  QTV_FbxArray<int64_t> wide;
  const bool decoded = QTV_FbxScene::Ints(node, child, wide);
  NarrowIndices(wide, out);
  return decoded;
}

// The arrays decoded on the cruncher's threads; each lets go of the
// inflated bytes its document kept for it. An array of the usual type
// whose bytes are at hand (doubles kept as doubles, integers as 32-bit
// ones) is converted in pieces shared among the threads, so that a large
// one is not left to one thread; any other is decoded whole by one thread.
void DecodeArrays(std::vector<DecodeJob>& jobs, QTV_FbxMeshArrays& early) {
  auto arrayOf = [](const DecodeJob& job) -> const QTV_FbxProperty* {
    const QTV_FbxNode* found = job.node->Find(job.child);
    return found && !found->properties.empty() ? &found->properties[0] : nullptr;
  };
  struct Piece {
    const char* from;
    size_t first, end;
    DecodeJob* job;
  };
  std::vector<Piece> pieces;
  std::vector<DecodeJob*> whole;
  for (DecodeJob& job : jobs) {
    const QTV_FbxProperty* array = arrayOf(job);
    // Inflated straight into place while the file was read.
    if (array && (job.floats || job.ints32) && early.Take(array, job.floats, job.ints32)) {
      job.decoded = true;
      continue;
    }
    const char* bytes = array && array->IsArray() && array->Type() == (job.doubles ? 'd' : 'i') ? array->DecodedData()
                                                                                                 : nullptr;
    if (!bytes) {
      whole.push_back(&job);
      continue;
    }
    const size_t count = array->ArrayCount();
    uintptr_t to = 0;
    size_t size = 0;
    if (job.doubles) {
      job.doubles->clear();
      job.doubles->resize(count);
      to = reinterpret_cast<uintptr_t>(job.doubles->data()), size = sizeof(double);
    } else if (job.ints32) {
      job.ints32->clear();
      job.ints32->resize(count);
      to = reinterpret_cast<uintptr_t>(job.ints32->data()), size = sizeof(int32_t);
    } else {
      job.ints->clear();
      job.ints->resize(count);
      to = reinterpret_cast<uintptr_t>(job.ints->data()), size = sizeof(int64_t);
    }
    job.decoded = true;
    // A piece for each 2 MiB stretch of the fresh array's addresses (an
    // element goes with the stretch it starts in): the copies are the first
    // touch of its pages, which threads touching one stretch at once would
    // queue for on the lock of its page mappings.
    for (size_t first = 0; first < count;) {
      const uintptr_t next = ((to + first * size) / kTouchStretch + 1) * kTouchStretch;
      const size_t end = std::min(count, static_cast<size_t>((next - to + size - 1) / size));
      pieces.push_back({bytes, first, end, &job});
      first = end;
    }
  }
  auto convert = [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
      const Piece& piece = pieces[static_cast<size_t>(i)];
      if (piece.job->doubles) {
        std::memcpy(piece.job->doubles->data() + piece.first, piece.from + 8 * piece.first,
                    8 * (piece.end - piece.first));
      } else if (piece.job->ints32) {
        std::memcpy(piece.job->ints32->data() + piece.first, piece.from + 4 * piece.first,
                    4 * (piece.end - piece.first));
      } else {
        int64_t* to = piece.job->ints->data();
        for (size_t k = piece.first; k < piece.end; ++k) {
          int32_t v;
          std::memcpy(&v, piece.from + 4 * k, 4);
          to[k] = v;
        }
      }
    }
  };
  auto decode = [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
      DecodeJob& job = *whole[static_cast<size_t>(i)];
      job.decoded = job.doubles  ? QTV_FbxScene::Doubles(*job.node, job.child, *job.doubles)
                    : job.ints32 ? DecodeInts32(*job.node, job.child, *job.ints32)
                                 : QTV_FbxScene::Ints(*job.node, job.child, *job.ints);
    }
  };
  QTV_ThreadCrunchDealt(static_cast<int32_t>(pieces.size()), 1, "FbxDecodeArrayPieces", convert);
  QTV_ThreadCrunchDealt(static_cast<int32_t>(whole.size()), 1, "FbxDecodeArrays", decode);
  for (const DecodeJob& job : jobs)
    if (const QTV_FbxProperty* array = arrayOf(job)) array->ReleaseDecoded();
}

// Whether every entry of `values` lies in [low, high) (a negative entry of
// `ends` stands for ~entry, as polygon ends do), checked in ranges on the
// cruncher's threads.
template <class Int>
bool AllWithin(const QTV_FbxArray<Int>& values, int64_t low, int64_t high, bool ends) {
  if (high <= low) return values.empty();
  std::atomic<bool> outside{false};
  const int64_t count = static_cast<int64_t>(values.size());
  constexpr int64_t kRange = int64_t(1) << 16;
  const int64_t ranges = (count + kRange - 1) / kRange;
  if (ranges > INT32_MAX) return false;
  // An entry v lies within exactly when v - low, taken without sign, is
  // below high - low (below low it wraps past every span a mesh can have);
  // ~v of a negative v is v with every bit flipped by its sign; no branches.
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  const uint64_t base = static_cast<uint64_t>(low);
  const Int* data = values.data();
  // 32-bit entries in 32-bit steps, four to a vector: no entry reaches 2^31,
  // so `high` counts no further than that, and a low bound of at most 0
  // keeps the span within 32 bits and every entry below it wrapping past it.
  // A whole range is a loop of known length, which the compiler vectorizes.
  const bool narrow = sizeof(Int) == 4 && low <= 0 && low > INT32_MIN;
  const uint32_t span32 = narrow ? static_cast<uint32_t>(std::min<int64_t>(high, int64_t(1) << 31) - low) : 0;
  const uint32_t base32 = static_cast<uint32_t>(low);
  auto wholeRange = [&](const Int* at) {
    uint32_t bad = 0;
    if (ends) {
      for (int64_t i = 0; i < kRange; ++i) {
        const int32_t x = static_cast<int32_t>(at[i]);
        bad |= static_cast<uint32_t>(static_cast<uint32_t>(x ^ (x >> 31)) - base32 >= span32);
      }
    } else {
      for (int64_t i = 0; i < kRange; ++i)
        bad |= static_cast<uint32_t>(static_cast<uint32_t>(static_cast<int32_t>(at[i])) - base32 >= span32);
    }
    return bad != 0;
  };
  QTV_ThreadCrunchDealt(static_cast<int32_t>(ranges), 4, "FbxCheckIndices", [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end && !outside.load(std::memory_order_relaxed); ++r) {
      const int64_t from = r * kRange, to = std::min(count, from + kRange);
      bool bad = false;
      if (narrow && to - from == kRange) {
        bad = wholeRange(data + from);
      } else if (ends) {
        for (int64_t i = from; i < to; ++i) {
          const int64_t x = data[i];
          bad |= static_cast<uint64_t>(x ^ (x >> 63)) - base >= span;
        }
      } else {
        for (int64_t i = from; i < to; ++i) bad |= static_cast<uint64_t>(static_cast<int64_t>(data[i])) - base >= span;
      }
      if (bad) outside = true;
    }
  });
  return !outside;
}

}  // namespace

bool QTV_FbxExchange::CheckMeshes(std::string& why) {
  decoded_.clear();
  uvSetOf_.clear();
  const QTV_FbxNode* objects = Scene->document.Root().Find("Objects");
  // The first node of each mesh, in the objects' order: it chooses the
  // mesh's texture-coordinate set.
  std::unordered_map<const QTV_FbxNode*, int64_t> firstNode;
  if (objects)
    for (const QTV_FbxNode& model : objects->children) {
      if (model.name != "Model" || model.properties.empty() || !model.properties[0].IsInteger()) continue;
      const int64_t id = model.properties[0].AsInt();
      if (Scene->Object(id) != &model) continue;
      const auto geometries = Scene->ChildrenOf(id, "Geometry", "Mesh");
      if (!geometries.empty()) firstNode.emplace(geometries.front().second, id);
    }
  if (objects)
    for (const QTV_FbxNode& geometry : objects->children) {
      if (geometry.name != "Geometry" || QTV_FbxScene::SubType(geometry) != "Mesh") continue;
      const std::string name = QTV_FbxScene::NameOf(geometry);
      DecodedMesh mesh;
      QTV_FbxArray<double>& vertices = mesh.points;
      QTV_FbxArray<int32_t>& indices = mesh.indices;
      // The mesh's arrays decoded together: control points, polygons, and
      // every texture-coordinate set (the first is kept).
      const auto sets = UvSets(geometry);
      std::vector<DecodedMesh> setArrays(sets.size());
      std::vector<DecodeJob> jobs;
      jobs.push_back({&geometry, "Vertices", &vertices, nullptr, false, nullptr, &mesh.pointFloats});
      jobs.push_back({&geometry, "PolygonVertexIndex", nullptr, nullptr, false, &indices});
      for (size_t s = 0; s < sets.size(); ++s) {
        jobs.push_back({sets[s], "UV", &setArrays[s].uvs, nullptr, false, nullptr, &setArrays[s].uvFloats});
        if (ReferencedByIndex(*sets[s]) && sets[s]->Find("UVIndex"))
          jobs.push_back({sets[s], "UVIndex", nullptr, nullptr, false, &setArrays[s].uvIndices});
      }
      // What a mesh can hold is checked before anything is decoded.
      auto stated = [](const QTV_FbxNode& node, const char* child) -> uint64_t {
        const QTV_FbxNode* found = node.Find(child);
        return found && !found->properties.empty() && found->properties[0].IsArray()
                   ? found->properties[0].ArrayCount()
                   : 0;
      };
      constexpr uint64_t kMostPoints = INT32_MAX / 4, kMostCorners = INT32_MAX;
      if (stated(geometry, "Vertices") / 3 > kMostPoints) {
        why = "the mesh '" + name + "' has more control points than a mesh can hold";
        return false;
      }
      if (stated(geometry, "PolygonVertexIndex") > kMostCorners) {
        why = "the mesh '" + name + "' has more polygon corners than a mesh can hold";
        return false;
      }
      for (const QTV_FbxNode* set : sets)
        if (stated(*set, "UV") / 2 > kMostPoints || stated(*set, "UVIndex") > kMostCorners) {
          why = "a texture-coordinate set of the mesh '" + name + "' is larger than a mesh can hold";
          return false;
        }
      DecodeArrays(jobs, early_);
      auto decoded = [&](const QTV_FbxNode* node, const char* child) {
        for (const DecodeJob& job : jobs)
          if (job.node == node && job.child == child) return job.decoded;
        return true;  // not asked for
      };
      if (!decoded(&geometry, "Vertices") || mesh.PointValues() % 3 != 0 ||
          mesh.PointValues() / 3 > static_cast<size_t>(INT32_MAX / 4)) {
        why = "the mesh '" + name + "' has no readable control points";
        return false;
      }
      if (!decoded(&geometry, "PolygonVertexIndex") && geometry.Find("PolygonVertexIndex")) {  // none: no polygons
        why = "the mesh '" + name + "' has no readable polygons";
        return false;
      }
      const int64_t points = static_cast<int64_t>(mesh.PointValues() / 3);
      if (!AllWithin(indices, 0, points, true)) {
        why = "a polygon of the mesh '" + name + "' names a control point it does not have";
        return false;
      }
      for (size_t s = 0; s < sets.size(); ++s) {
        const size_t uvs = setArrays[s].UvValues();
        if (!decoded(sets[s], "UV") || uvs % 2 != 0) {
          why = "a texture-coordinate set of the mesh '" + name + "' cannot be read";
          return false;
        }
        if (!decoded(sets[s], "UVIndex")) {
          why = "a texture-coordinate set of the mesh '" + name + "' cannot be read";
          return false;
        }
        if (!AllWithin(setArrays[s].uvIndices, -1, static_cast<int64_t>(uvs / 2), false)) {
          why = "a texture-coordinate index of the mesh '" + name + "' lies past its coordinates";
          return false;
        }
      }
      if (!sets.empty()) {
        const auto node = firstNode.find(&geometry);
        const size_t chosen = node == firstNode.end() ? 0 : PreferredUvSet(*Scene, node->second, sets);
        uvSetOf_[&geometry] = chosen;
        mesh.uvs = std::move(setArrays[chosen].uvs);
        mesh.uvFloats = std::move(setArrays[chosen].uvFloats);
        mesh.uvIndices = std::move(setArrays[chosen].uvIndices);
      }
      decoded_[&geometry] = std::move(mesh);
    }
  return true;
}

QTV_FbxExchange::DecodedMesh& QTV_FbxExchange::DecodedOf(const QTV_FbxNode& geometry) {
  auto [at, added] = decoded_.try_emplace(&geometry);
  if (added) {
    // A mesh imported a second time (its arrays were let go after the first).
    DecodedMesh& mesh = at->second;
    QTV_FbxScene::Doubles(geometry, "Vertices", mesh.points);
    DecodeInts32(geometry, "PolygonVertexIndex", mesh.indices);
    const auto sets = UvSets(geometry);
    if (!sets.empty()) {
      const QTV_FbxNode& set = *sets[std::min(UvSetOf(geometry), sets.size() - 1)];
      QTV_FbxScene::Doubles(set, "UV", mesh.uvs);
      if (ReferencedByIndex(set)) DecodeInts32(set, "UVIndex", mesh.uvIndices);
    }
  }
  return at->second;
}

size_t QTV_FbxExchange::UvSetOf(const QTV_FbxNode& geometry) const {
  const auto found = uvSetOf_.find(&geometry);
  return found == uvSetOf_.end() ? 0 : found->second;
}

namespace {

// A record's child's first value, when it is an array.
const QTV_FbxProperty* ChildArray(const QTV_FbxNode& node, const char* child) {
  const QTV_FbxNode* found = node.Find(child);
  return found && !found->properties.empty() && found->properties[0].IsArray() ? &found->properties[0] : nullptr;
}

// Checks one blend shape's own arrays (no other task reads them) while the
// file is read: each is inflated through a small window and let go
// (QTV_FbxProperty::Decodes), so that the reader keeps none of their
// inflated bytes and they touch no memory of their own. The morph works the
// deltas out from the arrays' stored bytes when they are first read
// (ShapeDeltaSource).
class ShapeCheckTask final : public QTV_FbxReadTask {
 public:
  ShapeCheckTask(const QTV_FbxProperty* indexes, const QTV_FbxProperty* deltas) : indexes_(indexes), deltas_(deltas) {
    inflates = {indexes, deltas};
  }
  bool Prepare() override { return deltas_->Decodes() && indexes_->Decodes(); }
  bool Run() override { return true; }

 private:
  const QTV_FbxProperty* indexes_;
  const QTV_FbxProperty* deltas_;
};

// Inflates one array of a mesh straight into the array its import takes
// (QTV_FbxMeshArrays), while the file is read: no copy of the inflated bytes
// is kept besides it. Doubles are made the floats the import takes as they
// inflate through a small window (half the room, and no pass over them
// later). Without the memory for the array it is only checked, and
// CheckMeshes decodes it as any other (where the want of memory is met on
// the importing thread).
class MeshArrayTask final : public QTV_FbxReadTask {
 public:
  MeshArrayTask(const QTV_FbxProperty* array, QTV_FbxMeshArrays::Entry* entry) : array_(array), entry_(entry) {
    inflates = {array};
  }
  bool Run() override {
    const size_t count = array_->ArrayCount();
    try {
      if (entry_->floats) entry_->floats->resize(count);
      else entry_->ints->resize(count);
    } catch (const std::bad_alloc&) {
      if (entry_->floats) QTV_FbxArray<float>().swap(*entry_->floats);
      if (entry_->ints) QTV_FbxArray<int32_t>().swap(*entry_->ints);
      return array_->Decodes();
    }
    if (count == 0) {
      entry_->done = true;
    } else if (entry_->floats) {
      QTV_FbxFloatsOfDoubles narrowed(entry_->floats->data(), count);
      entry_->done = array_->DecodeHanded(&QTV_FbxFloatsOfDoubles::Take, &narrowed) && narrowed.Whole();
    } else {
      entry_->done = array_->DecodeInto(reinterpret_cast<char*>(entry_->ints->data()));
    }
    return entry_->done;
  }

 private:
  const QTV_FbxProperty* array_;
  QTV_FbxMeshArrays::Entry* entry_;
};

}  // namespace

bool QTV_FbxMeshArrays::Take(const QTV_FbxProperty* array, QTV_FbxArray<float>* floats,
                             QTV_FbxArray<int32_t>* ints) {
  const auto found = entries_.find(array);
  if (found == entries_.end() || !found->second.done) return false;
  Entry& entry = found->second;
  if (floats && entry.floats) floats->swap(*entry.floats);
  else if (ints && entry.ints) ints->swap(*entry.ints);
  else return false;
  entries_.erase(found);
  return true;
}

QTV_FbxMeshArrays::Entry* QTV_FbxMeshArrays::Add(const QTV_FbxProperty* array, bool doubles) {
  auto [at, added] = entries_.try_emplace(array);
  if (!added) return nullptr;
  Entry& entry = at->second;
  if (doubles) entry.floats = std::make_unique<QTV_FbxArray<float>>();
  else entry.ints = std::make_unique<QTV_FbxArray<int32_t>>();
  return &entry;
}

void QTV_FbxExchange::PlanMeshArrays(QTV_FbxReadTasks& tasks) {
  early_.Clear();
  const QTV_FbxNode* objects = Scene->document.Root().Find("Objects");
  if (!objects) return;
  // The arrays CheckMeshes decodes of every mesh, of the types it takes as
  // they lie (doubles, 32-bit indices) and within what a mesh can hold (a
  // larger one is refused by CheckMeshes before it is decoded).
  constexpr uint64_t kMostDoubles = uint64_t(INT32_MAX / 4) * 3, kMostIndices = INT32_MAX;
  auto plan = [&](const QTV_FbxNode& node, const char* child, char type, uint64_t most) {
    const QTV_FbxProperty* array = ChildArray(node, child);
    if (!array || array->Type() != type || array->ArrayCount() > most) return;
    if (QTV_FbxMeshArrays::Entry* entry = early_.Add(array, type == 'd'))
      tasks.push_back(std::make_unique<MeshArrayTask>(array, entry));
  };
  for (const QTV_FbxNode& geometry : objects->children) {
    if (geometry.name != "Geometry" || QTV_FbxScene::SubType(geometry) != "Mesh") continue;
    plan(geometry, "Vertices", 'd', kMostDoubles);
    plan(geometry, "PolygonVertexIndex", 'i', kMostIndices);
    for (const QTV_FbxNode* set : UvSets(geometry)) {
      plan(*set, "UV", 'd', kMostDoubles);
      if (ReferencedByIndex(*set)) plan(*set, "UVIndex", 'i', kMostIndices);
    }
  }
}

void QTV_FbxExchange::PlanShapes(QTV_FbxReadTasks& tasks) {
  if (!ImportMorphs) return;
  // A protected file is refused once read.
  if (const QTV_FbxNode* header = Scene->document.Root().Find("FBXHeaderExtension"))
    if (const QTV_FbxNode* encryption = header->Find("EncryptionType"))
      if (!encryption->properties.empty() && encryption->properties[0].AsInt() != 0) return;
  const QTV_FbxNode* objects = Scene->document.Root().Find("Objects");
  if (!objects) return;
  Scene->Index();
  // How many shapes read each array: a shape's arrays read by its task
  // alone are checked by it in the shared buffers; the others are the
  // reader's to check.
  std::vector<std::pair<const QTV_FbxProperty*, const QTV_FbxProperty*>> planned;
  std::unordered_set<const QTV_FbxNode*> seen;
  std::unordered_map<const QTV_FbxProperty*, int32_t> readers;
  for (const QTV_FbxNode& geometry : objects->children) {
    if (geometry.name != "Geometry" || geometry.properties.empty() || !geometry.properties[0].IsInteger() ||
        QTV_FbxScene::SubType(geometry) != "Mesh")
      continue;
    const int64_t id = geometry.properties[0].AsInt();
    if (Scene->Object(id) != &geometry) continue;  // another record of that id is the one imported
    for (const auto& [deformer, blend] : Scene->ChildrenOf(id, "Deformer", "BlendShape"))
      for (const auto& [channelId, channel] : Scene->ChildrenOf(deformer, "Deformer", "BlendShapeChannel")) {
        const auto shapes = Scene->ChildrenOf(channelId, "Geometry", "Shape");
        if (shapes.empty() || !seen.insert(shapes.front().second).second) continue;
        const QTV_FbxProperty* indexArray = ChildArray(*shapes.front().second, "Indexes");
        const QTV_FbxProperty* deltaArray = ChildArray(*shapes.front().second, "Vertices");
        if (!indexArray || !deltaArray) continue;
        planned.emplace_back(indexArray, deltaArray);
        ++readers[indexArray];
        ++readers[deltaArray];
      }
  }
  for (const auto& [indexes, deltas] : planned)
    if (indexes != deltas && readers[indexes] == 1 && readers[deltas] == 1)
      tasks.push_back(std::make_unique<ShapeCheckTask>(indexes, deltas));
}

bool QTV_FbxExchange::ImportFile(const std::string& path) {
  created_.clear();
  summary_.clear();
  currentInScene_ = false;
  try {
    return ImportScene(path);
  } catch (const std::bad_alloc&) {
    // Memory ran out part way: the object being made goes unless it joined
    // the scene's tree (the caller removes what this import put there).
    if (CurrentObject && !currentInScene_) delete CurrentObject;
    CurrentObject = nullptr;
    decoded_.clear();
    early_.Clear();
    imports_.clear();
    Scene.reset();
    QTV_FbxArray<double>().swap(points_);
    QTV_FbxArray<float>().swap(pointFloats_);
    QTV_FbxArray<int32_t>().swap(corners_);
    QTV_FbxArray<int64_t>().swap(firstCorner_);
    QTV_FbxArray<int64_t>().swap(cornerFile_);
    std::vector<int64_t>().swap(polygonFile_);
    path_.clear();
    std::printf("Call to LoadScene() failed.\n");
    failure_ = "The file " + path + " needs more memory than is free to be read";
    return false;
  }
}

bool QTV_FbxExchange::ImportScene(const std::string& path) {
  const QTV_CruncherScope slots(kImportSlots, true);
  FbxFileName = path;
  CurrentObject = nullptr;
  std::printf("FBX reader version 1.0\n");
  // The morphs' deltas are filled while the large arrays inflate; all of it
  // is let go when the file turns out damaged.
  struct ShapePlanner final : QTV_FbxReadPlanner {
    explicit ShapePlanner(QTV_FbxExchange* exchange) : exchange(exchange) {}
    // The meshes' arrays last: the reader's threads take the last ready
    // tasks first, and those are the longest.
    void Plan(const QTV_FbxNode&, QTV_FbxReadTasks& tasks) override {
      exchange->PlanShapes(tasks);
      exchange->PlanMeshArrays(tasks);
    }
    QTV_FbxExchange* exchange;
  } planner(this);
  if (!LoadScene(path, true, &planner)) {
    std::printf("Call to LoadScene() failed.\n");
    early_.Clear();
    Scene.reset();
    return false;
  }
  std::string why;
  const bool checked = CheckMeshes(why);
  early_.Clear();  // what CheckMeshes did not take
  if (!checked) {
    std::printf("Call to LoadScene() failed.\n");
    failure_ = "The file " + path + " cannot be imported: " + why;
    decoded_.clear();
    Scene.reset();
    return false;
  }
  // The node tree: models connected below the root (id 0), in connection
  // order, and the loops of nodes the root does not reach.
  imports_.clear();
  loops_.clear();
  unusedSets_.clear();
  splitMeshes_.clear();
  splitPolygons_ = 0;
  const std::vector<int64_t> roots = WalkRoots();
  std::unordered_set<int64_t> reached;
  meshNodesLeft_ = 0;
  for (int64_t model : roots) CountImports(model, 0, reached);
  {
    // The objects' registrations as one file's (also when memory runs out part way).
    struct Registering {
      Registering() { QTV_IOManagerInterface::Get().BeginRegisteringObjects(); }
      ~Registering() { QTV_IOManagerInterface::Get().EndRegisteringObjects(); }
    } registering;
    for (int64_t model : roots) ImportNode(model, 0);
  }
  ReportSummary(path);
  imports_.clear();
  decoded_.clear();
  uvSetOf_.clear();
  Scene.reset();
  return true;
}

std::vector<int64_t> QTV_FbxExchange::WalkRoots() {
  std::vector<int64_t> roots = Scene->Children(0);
  // The mesh nodes the walk from the root reaches.
  std::unordered_set<int64_t> reached;
  for (int64_t model : roots) CountImports(model, 0, reached);
  imports_.clear();
  const QTV_FbxNode* objects = Scene->document.Root().Find("Objects");
  if (!objects) return roots;
  auto isModel = [&](int64_t id) {
    const QTV_FbxNode* node = Scene->Object(id);
    return node && node->name == "Model";
  };
  for (const QTV_FbxNode& model : objects->children) {
    if (model.name != "Model" || model.properties.empty() || !model.properties[0].IsInteger()) continue;
    const int64_t id = model.properties[0].AsInt();
    if (reached.count(id) || Scene->Object(id) != &model || Scene->ChildrenOf(id, "Geometry", "Mesh").empty()) continue;
    // Up the node's parents (the first that is a node) until one comes back:
    // a node of a loop, which stands for the loop at the root. A node whose
    // parents end elsewhere (at the root, or at no node) is left as it is.
    std::vector<int64_t> climbed{id};
    int64_t at = id, loop = 0;
    for (;;) {
      int64_t parent = 0;
      bool found = false;
      for (int64_t p : Scene->Parents(at))
        if (p != 0 && isModel(p)) {
          parent = p;
          found = true;
          break;
        }
      if (!found) break;
      if (std::find(climbed.begin(), climbed.end(), parent) != climbed.end()) {
        loop = parent;
        break;
      }
      climbed.push_back(parent);
      at = parent;
    }
    if (loop == 0 || std::find(Scene->Parents(loop).begin(), Scene->Parents(loop).end(), 0) !=
                         Scene->Parents(loop).end())
      continue;
    roots.push_back(loop);
    const size_t before = reached.size();
    CountImports(loop, 0, reached);
    imports_.clear();
    if (reached.size() == before) roots.pop_back();
  }
  return roots;
}

namespace {

// "1 camera", "2 cameras".
std::string Counted(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The items of a list as a sentence: "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

// What the file's nodes are, for a file without a mesh to import: its
// cameras, lights, curves and other nodes, counted by kind, and meshes that
// no node of the tree shows.
std::string NodeKinds(const QTV_FbxScene& scene) {
  const QTV_FbxNode* objects = scene.document.Root().Find("Objects");
  std::map<std::string, int64_t> kinds;
  std::vector<std::string> order;
  int64_t unshown = 0;
  auto isModel = [&](int64_t id) {
    const QTV_FbxNode* node = scene.Object(id);
    return node && node->name == "Model";
  };
  if (objects)
    for (const QTV_FbxNode& object : objects->children) {
      if (object.properties.empty() || !object.properties[0].IsInteger()) continue;
      const int64_t id = object.properties[0].AsInt();
      if (object.name == "Geometry" && QTV_FbxScene::SubType(object) == "Mesh") {
        const auto& parents = scene.Parents(id);
        if (std::none_of(parents.begin(), parents.end(), isModel)) ++unshown;
        continue;
      }
      if (object.name != "Model") continue;
      std::string kind = QTV_FbxScene::SubType(object);
      // A node's kind as its attribute or geometry gives it.
      for (int64_t child : scene.Children(id))
        if (const QTV_FbxNode* attribute = scene.Object(child);
            attribute && (attribute->name == "NodeAttribute" || attribute->name == "Geometry") &&
            !QTV_FbxScene::SubType(*attribute).empty()) {
          kind = QTV_FbxScene::SubType(*attribute);
          break;
        }
      if (kind == "Mesh" && !scene.ChildrenOf(id, "Geometry", "Mesh").empty()) kind = "mesh outside the tree";
      if (kinds[kind]++ == 0) order.push_back(kind);
    }
  std::vector<std::string> parts;
  for (const std::string& kind : order) {
    const int64_t n = kinds[kind];
    if (kind == "Camera" || kind == "CameraSwitcher" || kind == "CameraStereo")
      parts.push_back(Counted(n, "camera", "cameras"));
    else if (kind == "Light")
      parts.push_back(Counted(n, "light", "lights"));
    else if (kind == "NurbsCurve" || kind == "Line" || kind == "BoundaryCurve")
      parts.push_back(Counted(n, "curve", "curves"));
    else if (kind == "Nurbs" || kind == "NurbsSurface" || kind == "TrimNurbsSurface" || kind == "Patch")
      parts.push_back(Counted(n, "surface", "surfaces"));
    else if (kind == "LimbNode" || kind == "Root" || kind == "Limb" || kind == "Skeleton")
      parts.push_back(Counted(n, "skeleton node", "skeleton nodes"));
    else if (kind == "Null" || kind.empty())
      parts.push_back(Counted(n, "empty node", "empty nodes"));
    else if (kind == "Mesh")
      parts.push_back(Counted(n, "mesh node without a mesh", "mesh nodes without a mesh"));
    else if (kind == "mesh outside the tree")
      parts.push_back(Counted(n, "mesh node outside the node tree", "mesh nodes outside the node tree"));
    else
      parts.push_back(Counted(n, ("node of the kind '" + kind + "'").c_str(), ("nodes of the kind '" + kind + "'").c_str()));
  }
  if (unshown > 0) parts.push_back(Counted(unshown, "mesh that no node shows", "meshes that no node shows"));
  return parts.empty() ? "no nodes" : Listed(parts);
}

}  // namespace

void QTV_FbxExchange::ReportSummary(const std::string& path) {
  summary_.clear();
  for (const std::string& loop : loops_)
    summary_.push_back("The file " + path + ": its nodes " + loop +
                       " form a loop below one another; the loop was broken where it closes and its meshes were "
                       "imported once");
  if (!unusedSets_.empty()) {
    constexpr size_t kNamed = 3;
    std::vector<std::string> named(unusedSets_.begin(), unusedSets_.begin() + std::min(kNamed, unusedSets_.size()));
    if (unusedSets_.size() > kNamed) named.push_back(Counted(static_cast<int64_t>(unusedSets_.size() - kNamed), "more mesh", "more meshes"));
    summary_.push_back("The file " + path + ": a mesh takes one texture-coordinate set, and further sets were not used (" +
                       Listed(named) + "); they stay in the file as they are");
  }
  if (splitPolygons_ > 0) {
    constexpr size_t kNamed = 3;
    std::vector<std::string> named;
    for (size_t i = 0; i < splitMeshes_.size() && i < kNamed; ++i) named.push_back("'" + splitMeshes_[i] + "'");
    if (splitMeshes_.size() > kNamed) named.push_back(Counted(static_cast<int64_t>(splitMeshes_.size() - kNamed), "more mesh", "more meshes"));
    summary_.push_back("The file " + path + ": " + Counted(splitPolygons_, "polygon", "polygons") + " of more than " +
                       std::to_string(QTV_Polygon::MaxCorners) + " corners " + (splitPolygons_ == 1 ? "was" : "were") +
                       " split into polygons of at most " + std::to_string(QTV_Polygon::MaxCorners) +
                       " corners (" + (splitMeshes_.size() == 1 ? "the mesh " : "the meshes ") + Listed(named) + ")");
  }
  if (created_.empty())
    summary_.push_back("The file " + path + " holds no mesh to import: it holds " + NodeKinds(*Scene));
  for (const std::string& line : summary_) {
    std::printf("%s.\n", line.c_str());
    QTV_OS::PrintWarning("%s.", line.c_str());
  }
}

namespace {

// The shape records a mesh's morphs are made of: each blend channel's first
// shape, by deformer then channel (as ImportBlendShapes takes them).
std::vector<const QTV_FbxNode*> ChannelShapes(const QTV_FbxScene& scene, int64_t geometryId) {
  std::vector<const QTV_FbxNode*> shapes;
  for (const auto& [deformer, blend] : scene.ChildrenOf(geometryId, "Deformer", "BlendShape"))
    for (const auto& [channelId, channel] : scene.ChildrenOf(deformer, "Deformer", "BlendShapeChannel")) {
      const auto found = scene.ChildrenOf(channelId, "Geometry", "Shape");
      if (!found.empty()) shapes.push_back(found.front().second);
    }
  return shapes;
}

}  // namespace

void QTV_FbxExchange::CountImports(int64_t model, int depth, std::unordered_set<int64_t>& reached) {
  const QTV_FbxNode* node = Scene->Object(model);
  if (!node || node->name != "Model" || depth > kMaxNodeDepth ||
      std::find(path_.begin(), path_.end(), model) != path_.end())
    return;
  reached.insert(model);
  for (const auto& [id, geometry] : Scene->ChildrenOf(model, "Geometry", ""))
    if (QTV_FbxScene::SubType(*geometry) == "Mesh") {
      ++meshNodesLeft_;
      ++imports_[geometry];
      if (ImportMorphs)
        for (const QTV_FbxNode* shape : ChannelShapes(*Scene, id)) ++imports_[shape];
      break;
    }
  path_.push_back(model);
  for (int64_t child : Scene->Children(model)) CountImports(child, depth + 1, reached);
  path_.pop_back();
}

void QTV_FbxExchange::DoneReading(const QTV_FbxNode& record) {
  const auto found = imports_.find(&record);
  if (found == imports_.end() || --found->second > 0) return;
  imports_.erase(found);
  // The record is this import's own scene's, which is let go after the walk.
  const_cast<QTV_FbxNode&>(record).ReleaseArrays();
}

void QTV_FbxExchange::ImportNode(int64_t model, int depth) {
  const QTV_FbxNode* node = Scene->Object(model);
  if (!node || node->name != "Model" || depth > kMaxNodeDepth) return;
  if (const auto at = std::find(path_.begin(), path_.end(), model); at != path_.end()) {
    // A node below itself: the loop is walked once, and said.
    if (loops_.size() < 8) {
      std::string names;
      for (auto up = at; up != path_.end(); ++up)
        if (const QTV_FbxNode* looped = Scene->Object(*up)) names += "'" + QTV_FbxScene::NameOf(*looped) + "' > ";
      loops_.push_back(names + "'" + QTV_FbxScene::NameOf(*node) + "'");
    }
    return;
  }
  const auto geometries = Scene->ChildrenOf(model, "Geometry", "");
  const auto attributes = Scene->ChildrenOf(model, "NodeAttribute", "");
  if (geometries.empty() && attributes.empty()) std::printf("NULL Node Attribute\n\n");
  for (const auto& [id, geometry] : geometries)
    if (QTV_FbxScene::SubType(*geometry) == "Mesh") {
      ImportMesh(model, id, *geometry);
      break;
    }
  path_.push_back(model);
  for (int64_t child : Scene->Children(model)) ImportNode(child, depth + 1);
  path_.pop_back();
}

void QTV_FbxExchange::ImportMesh(int64_t model, int64_t geometryId, const QTV_FbxNode& geometry) {
  BeginMeshObject(model, geometry);
  QTV_Mesh* mesh = CurrentObject->GetMesh();
  // The positions and texture vertices in ranges on the cruncher's threads.
  float* positions = mesh->GetBasePositions().GetData();
  const bool narrowed = !pointFloats_.empty();
  ForEachStretch(ControlPointCount, positions, 3 * sizeof(float), "FbxImportPositions", [&](int32_t first, int32_t end) {
    const int64_t from = 3 * static_cast<int64_t>(first), to = 3 * static_cast<int64_t>(end);
    if (narrowed)
      std::memcpy(positions + from, pointFloats_.data() + from, static_cast<size_t>(to - from) * sizeof(float));
    else
      for (int64_t i = from; i < to; ++i) positions[i] = static_cast<float>(points_[i]);
  });
  // The vertex flag words are taken into use by a write too: the mesh's
  // rebuild reads them before anything sets a bit, and a fresh page first
  // read and then written is mapped twice, the second time with every
  // thread of the process told to drop its old mapping.
  ForEachStretch(ControlPointCount, nullptr, sizeof(uint32_t), "FbxTouchVertexFlags", [&](int32_t first, int32_t end) {
    mesh->GetFlagsContainer().TouchVertexFlagPages(first, end - first);
  });
  if (TextureVertexCount != 0) {
    const DecodedMesh& decoded = DecodedOf(geometry);
    const QTV_FbxArray<double>& uvs = decoded.uvs;
    const QTV_FbxArray<float>& uvFloats = decoded.uvFloats;
    const int64_t values = static_cast<int64_t>(decoded.UvValues());
    float* texture = mesh->GetTextureVertices().GetData();
    ForEachStretch(TextureVertexCount, texture, 2 * sizeof(float), "FbxImportTextureVertices", [&](int32_t first, int32_t end) {
      for (int64_t i = first; i < end; ++i) {
        const bool has = 2 * i + 1 < values;
        if (!has) {
          texture[2 * i] = texture[2 * i + 1] = 0.0f;
        } else if (!uvFloats.empty()) {
          texture[2 * i] = uvFloats[2 * i];
          texture[2 * i + 1] = uvFloats[2 * i + 1];
        } else {
          texture[2 * i] = static_cast<float>(uvs[2 * i]);
          texture[2 * i + 1] = static_cast<float>(uvs[2 * i + 1]);
        }
      }
    });
  }
  // The materials that will be imported, numbered in the model's order.
  materialTable_.clear();
  int32_t imported = 0;
  for (const auto& [id, material] : Scene->ChildrenOf(model, "Material", ""))
    materialTable_.push_back(MaterialKind(*Scene, id, *material) != 0 ? imported++ : -1);
  ImportPolygons(geometry);
  ImportMaterials(model);
  if (ImportMorphs) ImportBlendShapes(geometryId, geometry);
  if (const auto decoded = decoded_.find(&geometry); decoded != decoded_.end()) {
    for (QTV_FbxArray<double>* array : {&decoded->second.points, &decoded->second.uvs}) GiveBack(*array);
    for (QTV_FbxArray<float>* array : {&decoded->second.pointFloats, &decoded->second.uvFloats}) GiveBack(*array);
    GiveBack(decoded->second.indices);
    GiveBack(decoded->second.uvIndices);
    decoded_.erase(decoded);
  }
  // What the mesh and its morphs took from the file is let go before the
  // mesh makes its lookups, unless another node imports the same records.
  DoneReading(geometry);
  if (ImportMorphs)
    for (const QTV_FbxNode* shape : ChannelShapes(*Scene, geometryId)) DoneReading(*shape);
  FinishMeshObject();
}

void QTV_FbxExchange::BeginMeshObject(int64_t model, const QTV_FbxNode& geometry) {
  CurrentObject = nullptr;
  currentInScene_ = false;
  ControlPointCount = TextureVertexCount = PolygonCount = 0;
  // The control points and corners are taken over (the mesh's record is let
  // go once it is imported).
  DecodedMesh& decoded = DecodedOf(geometry);
  ControlPointCount = static_cast<int32_t>(decoded.PointValues() / 3);
  points_ = std::move(decoded.points);
  pointFloats_ = std::move(decoded.pointFloats);
  corners_ = std::move(decoded.indices);
  firstCorner_ = SplitPolygons(corners_);
  const std::vector<std::pair<int64_t, int32_t>> split = SplitLargePolygons();
  PolygonCount = static_cast<int32_t>(firstCorner_.size() - 1);
  // The chosen texture-coordinate set (with two or more, the one of the
  // node's texture or the first); the others stay as the file has them.
  const auto sets = UvSets(geometry);
  const size_t chosen = sets.empty() ? 0 : std::min(UvSetOf(geometry), sets.size() - 1);
  if (!sets.empty()) {
    if (MappedByVertex(*sets[chosen])) {
      TextureVertexCount = ControlPointCount;
    } else if (Mapped(*sets[chosen], "ByPolygonVertex")) {
      TextureVertexCount = static_cast<int32_t>(decoded.UvValues() / 2);
    }
  }
  QTV_ImportSource source;
  source.kind = QTV_ImportSource::eImportSource_FBX;
  CurrentObject = QTV_IOManagerInterface::Get().CreateImportedObject(source);
  if (!CurrentObject) CurrentObject = new QTV_Object();
  auto* mesh = new QTV_Mesh(CurrentObject);
  CurrentObject->SetMesh(mesh);
  const QTV_FbxNode* node = Scene->Object(model);
  const std::string name = node ? QTV_FbxScene::NameOf(*node) : QTV_FbxScene::NameOf(geometry);
  CurrentObject->SetName(name.c_str());
  mesh->SetCounts(ControlPointCount, TextureVertexCount, PolygonCount);
  // The new mesh's coordinate arrays, not yet touched, are taken into use a
  // small page at a time as they are filled (as the reader's own arrays,
  // QTV_FbxPageAllocator).
  for (QTV_VertexMap3D* map : {&mesh->GetBasePositions(), &mesh->GetDisplayedPositions(), &mesh->GetVertexNormals(),
                               &mesh->GetPolygonNormals()})
    if (map->GetCount() > 0) QTV_AdviseSparseUse(map->GetData(), uint64_t(map->GetCount()) * 3 * sizeof(float));
  if (QTV_VertexMap2D& uvs = mesh->GetTextureVertices(); uvs.GetCount() > 0)
    QTV_AdviseSparseUse(uvs.GetData(), uint64_t(uvs.GetCount()) * 2 * sizeof(float));
  // The record of the set taken, among all of the mesh's set records.
  const auto records = QTV_FbxScene::Elements(geometry, "LayerElementUV");
  int32_t setRecord = -1;
  for (size_t r = 0; r < records.size() && !sets.empty(); ++r)
    if (records[r] == sets[chosen]) setRecord = static_cast<int32_t>(r);
  if (sets.size() >= 2) {
    std::string note = "'" + name + "' took '" + QTV_FbxScene::Text(*sets[chosen], "Name") + "' and left ";
    for (size_t s = 0, left = 0; s < sets.size(); ++s) {
      if (s == chosen) continue;
      note += (left++ ? ", '" : "'") + QTV_FbxScene::Text(*sets[s], "Name") + "'";
    }
    unusedSets_.push_back(note);
  }
  if (!split.empty()) {
    splitPolygons_ += static_cast<int64_t>(split.size());
    splitMeshes_.push_back(name);
  }
  if (!InjectIntoOriginalFile) {
    CurrentObject->SetCustomPropertyString("ORIGINAL_FBX_FILE", FbxFileName.c_str(), 0);
    // The node the object came from (its id in the file), saved with the
    // project, so that the write-back finds it among nodes of one name.
    CurrentObject->SetCustomPropertyString("ORIGINAL_FBX_NODE", std::to_string(model).c_str(), CustomPropertyFlag_Saved);
    if (records.size() >= 2 && setRecord >= 0)
      CurrentObject->SetCustomPropertyString(kUvSetProperty, std::to_string(setRecord).c_str(), CustomPropertyFlag_Saved);
    if (!split.empty()) {
      std::string pairs;
      for (const auto& [polygon, pieces] : split)
        pairs += (pairs.empty() ? "" : " ") + std::to_string(polygon) + ":" + std::to_string(pieces);
      CurrentObject->SetCustomPropertyString(kSplitFacesProperty, pairs.c_str(), CustomPropertyFlag_Saved);
    }
  }
}

int32_t QTV_FbxExchange::SplitPieces(int64_t corners) {
  if (corners <= QTV_Polygon::MaxCorners) return 1;
  return static_cast<int32_t>((corners - 2 + kSplitPieceStep - 1) / kSplitPieceStep);
}

std::vector<std::pair<int64_t, int32_t>> QTV_FbxExchange::ParseSplitFaces(const std::string& text) {
  std::vector<std::pair<int64_t, int32_t>> pairs;
  const char* at = text.c_str();
  while (*at) {
    while (*at == ' ') ++at;
    if (!*at) break;
    char* end = nullptr;
    const long long polygon = std::strtoll(at, &end, 10);
    if (end == at || *end != ':' || polygon < 0) return {};
    at = end + 1;
    const long pieces = std::strtol(at, &end, 10);
    if (end == at || (*end != ' ' && *end != '\0') || pieces < 2 || pieces > INT32_MAX) return {};
    pairs.emplace_back(polygon, static_cast<int32_t>(pieces));
    at = end;
  }
  return pairs;
}

std::vector<std::pair<int64_t, int32_t>> QTV_FbxExchange::SplitLargePolygons() {
  cornerFile_.clear();
  polygonFile_.clear();
  std::vector<std::pair<int64_t, int32_t>> split;
  const int64_t polygons = static_cast<int64_t>(firstCorner_.size()) - 1;
  int64_t meshPolygons = 0, meshCorners = 0;
  for (int64_t j = 0; j < polygons; ++j) {
    const int64_t n = firstCorner_[j + 1] - firstCorner_[j];
    const int32_t pieces = SplitPieces(n);
    if (pieces > 1) split.emplace_back(j, pieces);
    meshPolygons += pieces;
    // A piece repeats the polygon's first corner and the corner it shares with the piece before.
    meshCorners += n + 2 * static_cast<int64_t>(pieces - 1);
  }
  if (split.empty()) return split;
  if (meshPolygons > INT32_MAX - 1 || meshCorners > INT32_MAX)
    throw std::bad_alloc();  // more than a mesh can hold: the import's memory refusal
  QTV_FbxArray<int32_t> vertices;
  QTV_FbxArray<int64_t> first;
  vertices.resize(static_cast<size_t>(meshCorners));
  cornerFile_.resize(static_cast<size_t>(meshCorners));
  first.resize(static_cast<size_t>(meshPolygons) + 1);
  polygonFile_.resize(static_cast<size_t>(meshPolygons));
  int64_t corner = 0, polygon = 0;
  auto take = [&](int64_t fileCorner) {
    vertices[corner] = corners_[fileCorner];
    cornerFile_[corner++] = fileCorner;
  };
  for (int64_t j = 0; j < polygons; ++j) {
    const int64_t begin = firstCorner_[j], n = firstCorner_[j + 1] - begin;
    const int32_t pieces = SplitPieces(n);
    if (pieces == 1) {
      first[polygon] = corner;
      polygonFile_[static_cast<size_t>(polygon++)] = j;
      for (int64_t c = 0; c < n; ++c) take(begin + c);
      continue;
    }
    // A fan of pieces from the polygon's first corner: together they cover
    // the triangles a fan of the whole polygon would.
    for (int32_t k = 0; k < pieces; ++k) {
      first[polygon] = corner;
      polygonFile_[static_cast<size_t>(polygon++)] = j;
      const int64_t from = 1 + static_cast<int64_t>(k) * kSplitPieceStep;
      const int64_t to = std::min<int64_t>(n - 1, from + kSplitPieceStep);
      take(begin);
      for (int64_t c = from; c <= to; ++c) take(begin + c);
    }
  }
  first[polygon] = corner;
  corners_ = std::move(vertices);
  firstCorner_ = std::move(first);
  return split;
}

void QTV_FbxExchange::ImportPolygons(const QTV_FbxNode& geometry) {
  QTV_Mesh* mesh = CurrentObject->GetMesh();

  // One group per polygon-group element.
  const auto groupElements = QTV_FbxScene::Elements(geometry, "LayerElementPolygonGroup");
  for (const QTV_FbxNode* element : groupElements) {
    auto* group = new QTV_Group2();
    group->SetName("%s", QTV_FbxScene::Text(*element, "Name").c_str());
    mesh->GetGroupContainer().GetGroupList().AddMember(group);
  }
  const int64_t groupCount = static_cast<int64_t>(groupElements.size());

  // The corner arrays from the pools on this thread, a run of polygons of
  // one corner count under one lock of its pool (as the OBJ reader takes
  // them); the records take them on the cruncher's threads, where the
  // corners are filled too.
  auto cornerCount = [&](int32_t j) { return static_cast<int32_t>(firstCorner_[j + 1] - firstCorner_[j]); };
  // The list is taken into use a small page at a time as it is filled, and
  // goes back to the system once done with (as GiveBack).
  QTV_MeshScratch<void*> arrays(PolygonCount, false, "the corner arrays");
  QTV_AdviseSparseUse(arrays.Data(), static_cast<uint64_t>(arrays.Count()) * sizeof(void*));
  constexpr int32_t kRun = 1024;
  for (int32_t j = 0; j < PolygonCount;) {
    const int32_t n = cornerCount(j);
    if (n <= 0 || n > QTV_Polygon::MaxCorners) {
      arrays[j++] = nullptr;
      continue;
    }
    int32_t run = 1;
    while (run < kRun && j + run < PolygonCount && cornerCount(j + run) == n) ++run;
    const int32_t taken = QTV_CornerPoolTable::Get().GetPool(n).AllocateMany(run, &arrays[j]);
    for (int32_t i = taken; i < run; ++i) arrays[j + i] = nullptr;
    j += run;
  }
  // The polygon flag words taken into use by a write (as the vertices' in
  // ImportMesh).
  ForEachStretch(PolygonCount, nullptr, sizeof(uint32_t), "FbxTouchPolygonFlags", [&](int32_t first, int32_t end) {
    mesh->GetFlagsContainer().TouchPolygonFlagPages(first, end - first);
  });
  QTV_MeshParallelFor(PolygonCount, "FbxImportCornerArrays", [&](int32_t first, int32_t end) {
    for (int32_t j = first; j < end; ++j) {
      QTV_Polygon* record = mesh->GetPolygon(j);
      const int32_t n = cornerCount(j);
      if (arrays[j]) {
        record->ReleaseCorners();
        record->cornerCount = static_cast<int16_t>(n);
        record->corners = static_cast<QTV_PolygonCorner*>(arrays[j]);
      } else {
        // No array for that count, or none could be had: the record's own way.
        record->SetCornerCount(n);
      }
    }
  });

  // Materials: the model's FBX material numbers through the table of the
  // imported ones; a skipped material's polygons take material 0. "AllSame"
  // gives every polygon the first entry.
  for (const QTV_FbxNode* element : QTV_FbxScene::Elements(geometry, "LayerElementMaterial")) {
    QTV_FbxArray<int64_t> numbers;
    QTV_FbxScene::Ints(*element, "Materials", numbers);
    const bool allSame = Mapped(*element, "AllSame");
    QTV_MeshParallelFor(PolygonCount, "FbxImportMaterials", [&](int32_t first, int32_t end) {
      for (int32_t j = first; j < end; ++j) {
        const size_t entry = allSame ? 0 : static_cast<size_t>(FilePolygon(j));
        const int64_t number = entry < numbers.size() ? numbers[entry] : 0;
        if (number < 0) continue;
        const int32_t material = number < static_cast<int64_t>(materialTable_.size()) && materialTable_[number] >= 0
                                     ? materialTable_[number]
                                     : 0;
        mesh->SetPolygonMaterial(j, material);
      }
    });
  }
  // Groups: elements by polygon with direct numbers; a number beyond the groups is group 0.
  for (const QTV_FbxNode* element : groupElements) {
    if (!Mapped(*element, "ByPolygon") || !Referenced(*element, "Index")) continue;
    QTV_FbxArray<int64_t> numbers;
    QTV_FbxScene::Ints(*element, "PolygonGroup", numbers);
    QTV_MeshParallelFor(PolygonCount, "FbxImportGroups", [&](int32_t first, int32_t end) {
      for (int32_t j = first; j < end; ++j) {
        const int64_t filePolygon = FilePolygon(j);
        const int64_t number = static_cast<size_t>(filePolygon) < numbers.size() ? numbers[filePolygon] : 0;
        if (number < 0) continue;
        mesh->SetPolygonGroup(j, number < groupCount && number <= kMaxListIndex ? static_cast<int32_t>(number) : 0);
      }
    });
  }
  // The corners: vertices, and texture vertices from the chosen
  // texture-coordinate set, through the file's corner of each corner.
  const auto sets = UvSets(geometry);
  bool byVertex = false, direct = false, indexed = false;
  if (!sets.empty() && TextureVertexCount != 0) {
    const QTV_FbxNode& set = *sets[std::min(UvSetOf(geometry), sets.size() - 1)];
    const bool byCorner = Mapped(set, "ByPolygonVertex");
    byVertex = MappedByVertex(set);
    direct = byCorner && Referenced(set, "Direct");
    indexed = byCorner && !direct && ReferencedByIndex(set);
  }
  const bool textured = byVertex || direct || indexed;
  static const QTV_FbxArray<int32_t> kNone;
  const QTV_FbxArray<int32_t>& uvIndices = indexed ? DecodedOf(geometry).uvIndices : kNone;
  const int64_t textureVertices = TextureVertexCount;
  // One loop for each way of finding a corner's texture vertex, chosen once
  // for the whole mesh rather than at every corner.
  const int32_t* cornerVertex = corners_.data();
  const int64_t* firstCorner = firstCorner_.data();
  // Whether every corner is one the rebuild's repair would leave as it is
  // (a vertex of the mesh; a texture vertex, or -1 without any), and every
  // polygon with corners has its array: then the repair need not look at
  // them again (QTV_Mesh::NoteCornersInRange). Worked out as they are filled.
  const uint32_t vertexLimit = static_cast<uint32_t>(ControlPointCount);
  const uint32_t textureLimit = static_cast<uint32_t>(TextureVertexCount);
  const int32_t unsetTexture = TextureVertexCount > 0 ? 0 : -1;
  std::atomic<bool> anyOutOfRange{false};
  auto fillWith = [&](int32_t firstPolygon, int32_t endPolygon, auto&& uvOf) {
    bool outOfRange = false;
    for (int32_t j = firstPolygon; j < endPolygon; ++j) {
      const QTV_Polygon& record = *mesh->GetPolygon(j);
      QTV_PolygonCorner* array = record.corners;
      if (!array) {
        outOfRange |= record.cornerCount != 0;
        continue;
      }
      const int64_t first = firstCorner[j];
      const int32_t count = static_cast<int32_t>(firstCorner[j + 1] - first);
      for (int32_t c = 0; c < count; ++c) {
        const int64_t corner = first + c;
        const int64_t uv = uvOf(corner);
        const int32_t vertex = cornerVertex[corner];
        const int32_t texture = static_cast<int32_t>(uv < textureVertices ? uv : -1);
        outOfRange |= static_cast<uint32_t>(vertex) >= vertexLimit;
        outOfRange |= static_cast<uint32_t>(texture) >= textureLimit && texture != unsetTexture;
        array[c] = QTV_PolygonCorner{vertex, texture, -1};
      }
    }
    if (outOfRange) anyOutOfRange.store(true, std::memory_order_relaxed);
  };
  auto noteWhenInRange = [&] {
    if (!anyOutOfRange.load()) mesh->NoteCornersInRange();
  };
  const int64_t uvIndexCount = static_cast<int64_t>(uvIndices.size());
  const int32_t* uvIndex = uvIndices.data();
  auto fillCorners = [&](int32_t firstPolygon, int32_t endPolygon) {
    const bool mapped = !cornerFile_.empty();
    if (!textured) fillWith(firstPolygon, endPolygon, [](int64_t) { return int64_t(-1); });
    else if (byVertex) fillWith(firstPolygon, endPolygon, [&](int64_t corner) { return int64_t(cornerVertex[corner]); });
    else if (direct) fillWith(firstPolygon, endPolygon, [&](int64_t corner) { return FileCorner(corner); });
    else if (!mapped)
      fillWith(firstPolygon, endPolygon, [&](int64_t corner) { return corner < uvIndexCount ? int64_t(uvIndex[corner]) : -1; });
    else
      fillWith(firstPolygon, endPolygon, [&](int64_t corner) {
        const int64_t fileCorner = cornerFile_[corner];
        return fileCorner < uvIndexCount ? int64_t(uvIndex[fileCorner]) : -1;
      });
  };
  if (PolygonCount < kMeshParallelMinimum) {
    fillCorners(0, PolygonCount);
    noteWhenInRange();
    return;
  }
  // Filling the corners is the first touch of the pools' fresh blocks: the
  // workers take runs of polygons cut where the polygons' arrays pass into
  // another 2 MiB stretch of addresses (a run is at least kRun polygons, as
  // polygons of other corner counts take arrays from other pools).
  std::vector<int32_t> cuts{0};
  uintptr_t stretch = UINTPTR_MAX;
  for (int32_t j = 0; j < PolygonCount; ++j) {
    if (!arrays[j]) continue;
    const uintptr_t at = reinterpret_cast<uintptr_t>(arrays[j]) / kTouchStretch;
    if (at != stretch && j - cuts.back() >= kRun) cuts.push_back(j);
    stretch = at;
  }
  cuts.push_back(PolygonCount);
  QTV_ThreadCrunchDealt(static_cast<int32_t>(cuts.size() - 1), 1, "FbxImportCorners", [&](int32_t first, int32_t end) {
    fillCorners(cuts[static_cast<size_t>(first)], cuts[static_cast<size_t>(end)]);
  });
  noteWhenInRange();
}

void QTV_FbxExchange::ImportMaterials(int64_t model) {
  for (const auto& [id, material] : Scene->ChildrenOf(model, "Material", "")) {
    switch (MaterialKind(*Scene, id, *material)) {
      case 1: ImportPhong(id, *material); break;
      case 2: ImportLambert(id, *material); break;
      default: break;
    }
  }
}

namespace {

QTV_Material* AppendMaterial(QTV_Object* object, const std::string& name) {
  auto* material = new QTV_Material();
  material->SetName("%s", name.c_str());
  material->index = object->GetMesh()->GetMaterialContainer().AppendMaterial(material);
  return material;
}

// A number property; false (the channel keeps its value) when the material does not hold it.
bool Factor(const QTV_FbxNode& material, const char* name, float& out) {
  std::vector<double> values;
  if (!QTV_FbxScene::Property(material, name, values) || values.empty()) return false;
  out = static_cast<float>(values[0]);
  return true;
}

}  // namespace

void QTV_FbxExchange::ImportPhong(int64_t id, const QTV_FbxNode& node) {
  QTV_Material* material = AppendMaterial(CurrentObject, QTV_FbxScene::NameOf(node));
  QTV_MaterialChannel* displacement = material->Displacement;
  ImportChannelTextures(displacement, id, "DisplacementColor");
  Factor(node, "DisplacementFactor", displacement->Strength);
  QTV_MaterialChannel* transparency = material->Transparency;
  ImportChannelTextures(transparency, id, "TransparentColor");
  std::vector<double> colour;
  if (UseTransparencyColor) {
    if (QTV_FbxScene::Property(node, "TransparentColor", colour) && colour.size() >= 3) {
      float sum = 0.0f;
      for (int i = 0; i < 3; ++i) sum += static_cast<float>(colour[i]);
      transparency->Strength = sum / 3.0f;
    }
  } else {
    Factor(node, "TransparencyFactor", transparency->Strength);
  }
  QTV_MaterialChannel* glossy = material->Glossy;
  ImportChannelTextures(glossy, id, "ShininessExponent");
  float exponent = 0.0f;
  if (Factor(node, "ShininessExponent", exponent)) {
    exponent = std::fmin(std::fmax(exponent, 1.0f), 1024.0f);
    glossy->Strength = std::log(exponent) / std::log(2.0f) * 0.1f;
  }
  QTV_MaterialChannel* bump = material->Bump;
  ImportChannelTextures(bump, id, "Bump");
  Factor(node, "BumpFactor", bump->Strength);
  ImportChannelColor(material->Color, id, node, "DiffuseColor");
  ImportChannelColor(material->Ambient, id, node, "AmbientColor");
  ImportChannelColor(material->Specular, id, node, "SpecularColor");
}

void QTV_FbxExchange::ImportLambert(int64_t id, const QTV_FbxNode& node) {
  QTV_Material* material = AppendMaterial(CurrentObject, QTV_FbxScene::NameOf(node));
  ImportChannelColor(material->Color, id, node, "DiffuseColor");
  ImportChannelColor(material->Ambient, id, node, "AmbientColor");
  QTV_MaterialChannel* transparency = material->Transparency;
  ImportChannelTextures(transparency, id, "TransparentColor");
  Factor(node, "TransparencyFactor", transparency->Strength);
}

void QTV_FbxExchange::ImportChannelColor(QTV_MaterialChannel* channel, int64_t material, const QTV_FbxNode& node,
                                         const char* name) {
  if (!channel) return;
  std::vector<double> values;
  if (QTV_FbxScene::Property(node, name, values) && values.size() >= 3)
    for (int i = 0; i < 3; ++i) channel->color[i] = static_cast<float>(values[i]);
  ImportChannelTextures(channel, material, name);
}

namespace {

// The media folders this process's imports made go when it ends: the maps
// keep their pixels, and nothing of the import stays in the temporary folder.
void RemoveWhenTheProcessEnds(const std::string& folder) {
  static std::mutex lock;
  static std::vector<std::string>* folders = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  if (!folders) {
    folders = new std::vector<std::string>();
    std::atexit([] {
      std::lock_guard<std::mutex> ending(lock);
      for (const std::string& made : *folders) {
        std::error_code error;
        std::filesystem::remove_all(made, error);
      }
    });
  }
  folders->push_back(folder);
}

// The name part of a path written with either separator.
std::string NamePart(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string QTV_FbxExchange::EmbeddedMedia(int64_t texture, const std::string& file) {
  for (int64_t id : Scene->Children(texture)) {
    const QTV_FbxNode* video = Scene->Object(id);
    if (!video || video->name != "Video") continue;
    const QTV_FbxNode* content = video->Find("Content");
    if (!content || content->properties.empty() || content->properties[0].Type() != 'R' ||
        content->properties[0].AsText().empty())
      continue;
    if (const auto known = media_.find(id); known != media_.end()) return known->second;
    // One private folder of the temporary files for the media of one import.
    if (mediaFolder_.empty()) {
      QTV_String temporary;
      if (!QTV_OS::GetTempFolder(temporary)) return std::string();
      std::string pattern = std::string(temporary.c_str()) + "fbx_media_XXXXXX";
      if (!mkdtemp(pattern.data())) return std::string();
      mediaFolder_ = pattern + "/";
      RemoveWhenTheProcessEnds(pattern);
    }
    std::string name = NamePart(file);
    if (name.empty() || !QTV_IsSafeFileName(name.c_str())) name = "media_" + std::to_string(id);
    const std::string path = mediaFolder_ + name;
    const std::string& bytes = content->properties[0].AsText();
    FILE* out = std::fopen(path.c_str(), "wbx");
    if (!out) return std::string();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
      std::remove(path.c_str());
      return std::string();
    }
    media_[id] = path;
    return path;
  }
  return std::string();
}

void QTV_FbxExchange::ImportChannelTextures(QTV_MaterialChannel* channel, int64_t material, const char* name) {
  if (!ImportTextures || !channel) return;
  const size_t cut = FbxFileName.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string() : FbxFileName.substr(0, cut + 1);
  for (int64_t id : Scene->Linked(material, name)) {
    const QTV_FbxNode* texture = Scene->Object(id);
    if (!texture || texture->name != "Texture") continue;
    std::string file = QTV_FbxScene::Text(*texture, "FileName");
    if (file.empty()) continue;
    // A picture that is nowhere to be found, neither where the file names
    // it nor beside the file, is taken from the media the file embeds.
    if (!QTV_OS::FileExists(file.c_str()) && !QTV_OS::FileExists((folder + NamePart(file)).c_str()))
      if (std::string embedded = EmbeddedMedia(id, file); !embedded.empty()) file = embedded;
    channel->SetImportMapFileName(file.c_str());
  }
}

namespace {

// A mesh's control points as its shapes' deltas are worked out against
// them, shared by the mesh's morphs: the file's "Vertices" array as stored,
// decoded (as the import decodes it) when the first morph fills its deltas,
// and kept for the others until the last lets go.
class ShapeBasePoints {
 public:
  explicit ShapeBasePoints(QTV_FbxProperty vertices) : vertices_(std::move(vertices)) {
    // Inflated bytes a reader kept go with the file's document.
    vertices_.ReleaseDecoded();
  }
  // The decoded points' bytes (three doubles a control point, `count` of
  // them); null when they do not decode to that many.
  const char* Bytes(int64_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t size = static_cast<uint64_t>(count) * 24u;
    // Doubles stored plain are read where they lie.
    if (vertices_.Type() == 'd' && vertices_.DecodedSize() == size)
      if (const char* at = vertices_.DecodedData()) return at;
    if (!decoded_) {
      QTV_FbxArray<double> points;
      vertices_.GetDoubles(points);
      decoded_ = std::make_unique<QTV_FbxArray<double>>(std::move(points));
    }
    return decoded_->size() * 8u == size ? reinterpret_cast<const char*>(decoded_->data()) : nullptr;
  }

 private:
  std::mutex mutex_;
  QTV_FbxProperty vertices_;
  std::unique_ptr<QTV_FbxArray<double>> decoded_;
};

// A blend shape's deltas as its morph takes them when they are first read:
// the full deltas against the mesh's base positions (the control points as
// floats), worked out as AddShapeDeltas does from the shape's arrays, which
// it keeps as the file stores them (compressed ones inflated again), and the
// mesh's control points.
class ShapeDeltaSource final : public QTV_MorphDeltaSource {
 public:
  ShapeDeltaSource(QTV_FbxProperty indexes, bool hasIndexes, QTV_FbxProperty deltas, bool hasDeltas,
                   std::shared_ptr<ShapeBasePoints> points, int64_t controlPoints)
      : indexes_(std::move(indexes)),
        deltas_(std::move(deltas)),
        hasIndexes_(hasIndexes),
        hasDeltas_(hasDeltas),
        points_(std::move(points)),
        controlPoints_(controlPoints) {
    indexes_.ReleaseDecoded();
    deltas_.ReleaseDecoded();
  }

  void Fill(float* out, int32_t vertexCount) override {
    const char* pointBytes = points_->Bytes(controlPoints_);
    if (!pointBytes) return;
    const int64_t controlPoints = std::min<int64_t>(controlPoints_, vertexCount);
    if (hasIndexes_ && hasDeltas_ && indexes_.Type() == 'i' && deltas_.Type() == 'd') {
      // The usual types: both arrays decoded into one buffer and read where they lie.
      const uint64_t deltaSize = deltas_.DecodedSize(), indexAt = (deltaSize + 63) & ~uint64_t(63);
      std::unique_ptr<char, void (*)(void*)> buffer(static_cast<char*>(QTV_Malloc(indexAt + indexes_.DecodedSize() + 1)),
                                                    &QTV_Free);
      if (!buffer) throw std::bad_alloc();
      if (deltas_.DecodeInto(buffer.get()) && indexes_.DecodeInto(buffer.get() + indexAt)) {
        const char* indexBytes = buffer.get() + indexAt;
        AddShapeDeltas(std::min<size_t>(indexes_.ArrayCount(), deltas_.ArrayCount() / 3),
                       [&](size_t k) { return Int32At(indexBytes, k); }, buffer.get(), pointBytes, controlPoints, out);
        return;
      }
    }
    QTV_FbxArray<int64_t> indexes;
    QTV_FbxArray<double> deltas;
    if (hasIndexes_) indexes_.GetInts(indexes);
    if (hasDeltas_) deltas_.GetDoubles(deltas);
    AddShapeDeltas(std::min(indexes.size(), deltas.size() / 3), [&](size_t k) { return indexes[k]; },
                   reinterpret_cast<const char*>(deltas.data()), pointBytes, controlPoints, out);
  }

 private:
  QTV_FbxProperty indexes_, deltas_;
  bool hasIndexes_, hasDeltas_;
  std::shared_ptr<ShapeBasePoints> points_;
  int64_t controlPoints_;
};

}  // namespace

void QTV_FbxExchange::ImportBlendShapes(int64_t geometryId, const QTV_FbxNode& geometry) {
  QTV_Mesh* mesh = CurrentObject->GetMesh();
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  // The channels that hold a shape, in order, with their first shape.
  std::vector<std::pair<const QTV_FbxNode*, const QTV_FbxNode*>> channels;
  for (const auto& [deformer, blend] : Scene->ChildrenOf(geometryId, "Deformer", "BlendShape"))
    for (const auto& [channelId, channel] : Scene->ChildrenOf(deformer, "Deformer", "BlendShapeChannel")) {
      const auto shapes = Scene->ChildrenOf(channelId, "Geometry", "Shape");
      if (!shapes.empty()) channels.emplace_back(channel, shapes.front().second);
    }
  if (channels.empty()) return;
  // The morphs are made in order here; each works out its deltas when they
  // are first read (a morph whose strength is zero adds nothing to the mesh,
  // and most are never read), from its shape's arrays, which this import
  // checked as it read the file. The control points are the mesh's, shared.
  std::shared_ptr<ShapeBasePoints> points;
  if (const QTV_FbxNode* vertices = geometry.Find("Vertices");
      vertices && !vertices->properties.empty() && ControlPointCount > 0)
    points = std::make_shared<ShapeBasePoints>(vertices->properties[0]);
  // How many more readers each shape record has: the last one takes its
  // arrays over, the others copy them.
  std::unordered_map<const QTV_FbxNode*, int32_t> readers;
  for (const auto& [channel, shape] : channels) {
    const auto found = imports_.find(shape);
    readers[shape] = found == imports_.end() ? 1 : found->second;
  }
  for (const auto& [channel, shape] : channels) {
    QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
    // A channel without a name (as some sculpting programs write them) is
    // named after its shape.
    std::string name = QTV_FbxScene::NameOf(*channel);
    if (name.empty()) name = QTV_FbxScene::NameOf(*shape);
    morph->SetName("%s", name.c_str());
    double percent = 0.0;
    if (const QTV_FbxNode* deform = channel->Find("DeformPercent"); deform && !deform->properties.empty())
      percent = deform->properties[0].AsDouble();
    else if (std::vector<double> values; QTV_FbxScene::Property(*channel, "DeformPercent", values) && !values.empty())
      percent = values[0];
    morph->Strength = static_cast<float>(percent / 100.0);
    morphs.BeginUsingMorph(morph);
    if (points && morph->GetVertexCount() > 0) {
      // The record is this import's own scene's, which is let go after the walk.
      auto& record = const_cast<QTV_FbxNode&>(*shape);
      const bool last = --readers[shape] <= 0;
      auto take = [&](const char* child, bool& has) {
        QTV_FbxNode* found = record.Find(child);
        has = found && !found->properties.empty();
        if (!has) return QTV_FbxProperty();
        if (last) return QTV_FbxProperty(std::move(found->properties[0]));
        return QTV_FbxProperty(found->properties[0]);
      };
      bool hasIndexes = false, hasDeltas = false;
      QTV_FbxProperty indexes = take("Indexes", hasIndexes);
      QTV_FbxProperty deltas = take("Vertices", hasDeltas);
      morph->SetDeltaSource(std::make_unique<ShapeDeltaSource>(std::move(indexes), hasIndexes, std::move(deltas),
                                                               hasDeltas, points, ControlPointCount));
    }
    morph->MarkDeltasChanged();
    morphs.EndUsingMorph(morph);
  }
}

void QTV_FbxExchange::FinishMeshObject() {
  QTV_Mesh* mesh = CurrentObject->GetMesh();
  const std::string name = CurrentObject->GetName().c_str();
  if (mesh->GetGroupContainer().GetGroupCount() == 0) {
    auto* group = new QTV_Group2();
    group->SetName("%s", name.c_str());
    mesh->GetGroupContainer().GetGroupList().AddMember(group);
    QTV_MeshParallelFor(PolygonCount, "FbxDefaultGroup", [&](int32_t first, int32_t end) {
      for (int32_t j = first; j < end; ++j) mesh->SetPolygonGroup(j, 0);
    });
  }
  if (mesh->GetMaterialContainer().GetMaterialListCount() == 0) {
    AppendMaterial(CurrentObject, name);
    QTV_MeshParallelFor(PolygonCount, "FbxDefaultMaterial", [&](int32_t first, int32_t end) {
      for (int32_t j = first; j < end; ++j) mesh->SetPolygonMaterial(j, 0);
    });
  }
  // The file's control points and corners are in the mesh now: let go
  // before the mesh's own lookups are made.
  GiveBack(points_);
  GiveBack(pointFloats_);
  GiveBack(corners_);
  GiveBack(firstCorner_);
  GiveBack(cornerFile_);
  std::vector<int64_t>().swap(polygonFile_);
  mesh->AfterRawBuild();
  // The object joins the scene and is registered. Only the file's last
  // mesh is made current (made current one by one, every object would
  // redraw and measure the whole scene again); made current, its shape and
  // bounds are worked out, and its normals unless the rebuild's still hold
  // (nothing has moved a position since), and its registration does not
  // work them out again.
  const bool last = --meshNodesLeft_ <= 0;
  bool madeCurrent = false;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    objects->GetObjectTree()->AddMember(CurrentObject);
    currentInScene_ = true;
    if (last) {
      madeCurrent = objects->GetCurrentObject() != CurrentObject;
      objects->SetCurrentObjectAfterRebuild(CurrentObject);
    }
  }
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  if (madeCurrent) io.RegisterImportedObjectMadeCurrent(CurrentObject);
  else io.RegisterImportedObject(CurrentObject);
  if (last)
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->SetCurrentObject(CurrentObject);
  created_.push_back(CurrentObject);
}
