// The mesh's native text block: "mesh" (geometry and everything attached to
// it) and "meshReference" (no geometry), written by the mesh and read line by
// line through its key handler.
//
// Arrays are stored little-endian and packed: positions 3 x float32, texture
// vertices 2 x float32, polygons (int16 material, int16 group, int16 n, then n
// times int32 vertex and int32 texture vertex), the weld map int32 per vertex.
// Each goes either into a Base64 text data block or, while the input/output
// manager writes a project, into a zlib data block.
//
// Project files come from outside. A mesh costs far more memory per vertex
// and polygon than the arrays take in the file (a compressed array of zeros
// takes almost nothing), so the counts are not set when "pcount" comes: the
// arrays that follow are read into buffers of their own first, and the mesh
// takes the counts once each array has arrived and agrees with its count.
// When the block goes on to other keys (or ends) without an array, its count
// is taken only while the mesh it makes costs no more than a small multiple
// of the bytes that were left in the file; a larger claim is an error.
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "object/QTV_BinaryDataBlock.h"
#include "engine/QTV_Engine.h"
#include "base/QTV_Errors.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "base/QTV_Memory.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "object/QTV_TextBlock.h"
#include "base/String_Functions.h"
#include "base/QTV_Trace.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_TreeGroup.h"

static_assert(std::endian::native == std::endian::little, "the stored arrays are little-endian");

namespace {

constexpr int64_t kMaxArrayBytes = 0x7fffffff;

// What setting the counts commits per element, rounded up: positions,
// normals, offsets and the containers' per-vertex arrays; texture vertices;
// polygon records, normals and flags.
constexpr int64_t kMeshBytesPerVertex = 128;
constexpr int64_t kMeshBytesPerTextureVertex = 16;
constexpr int64_t kMeshBytesPerPolygon = 64;
// Counts that no array backs may commit this many times the bytes left in the
// file after them, plus a fixed allowance for small blocks.
constexpr int64_t kUnbackedBytesPerFileByte = 4;
constexpr int64_t kUnbackedAllowance = int64_t(1) << 20;

QTV_IOManagerInterface* IOManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? engine->managers->ioManager : nullptr;
}

bool OutputFlag(const char* name) {
  QTV_IOManagerInterface* io = IOManager();
  return io && io->GetCustomPropertyBool(name);
}

void SetIOWarning(const char* name) {
  if (QTV_IOManagerInterface* io = IOManager()) io->SetCustomPropertyBool(name, true);
}

// Bytes from the read position to the end of the file; -1 when the stream
// cannot tell (a pipe).
int64_t BytesLeftInFile(FILE* file) {
  const long here = ftell(file);
  if (here < 0) return -1;
  if (fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = ftell(file);
  fseek(file, here, SEEK_SET);
  return end < here ? -1 : static_cast<int64_t>(end - here);
}

void WriteArray(FILE* file, const void* data, int64_t bytes, const char* textKey, const char* binaryKey) {
  if (QTV_GetUseBinaryData())
    QTV_WriteBinaryDataBlock(file, data, static_cast<uint64_t>(bytes), binaryKey);
  else
    QTV_WriteBinaryTextBlock(file, data, static_cast<int32_t>(bytes), textKey);
}

// A text data block read into a buffer that frees itself.
struct TextData {
  char* data = nullptr;
  int32_t length = 0;
  explicit TextData(FILE* file) { data = QTV_ReadBinaryTextBlock(file, &length); }
  ~TextData() { QTV_Free(data); }
  TextData(const TextData&) = delete;
  TextData& operator=(const TextData&) = delete;
  bool Holds(int64_t bytes) const { return data && length == bytes; }
};

// Packs the polygon records into the stored layout. A record without a
// corner array (more than 999 corners) is stored with no corners.
std::vector<char> PackPolygons(const QTV_Mesh& mesh) {
  const int32_t count = mesh.GetPolygonCount();
  int64_t bytes = 0;
  for (int32_t p = 0; p < count; ++p) {
    const QTV_Polygon* record = mesh.GetPolygon(p);
    bytes += 6 + (record->corners ? 8 * static_cast<int64_t>(record->cornerCount) : 0);
  }
  if (bytes > kMaxArrayBytes) QTV_ThrowError("The polygon array of the mesh '%s' is too large to be saved", mesh.GetName().c_str());
  std::vector<char> out(static_cast<size_t>(bytes));
  char* at = out.data();
  for (int32_t p = 0; p < count; ++p) {
    const QTV_Polygon* record = mesh.GetPolygon(p);
    const int16_t n = record->corners ? record->cornerCount : 0;
    memcpy(at, &record->material, 2);
    memcpy(at + 2, &record->group, 2);
    memcpy(at + 4, &n, 2);
    at += 6;
    for (int16_t c = 0; c < n; ++c) {
      memcpy(at, &record->corners[c].vertex, 4);
      memcpy(at + 4, &record->corners[c].textureVertex, 4);
      at += 8;
    }
  }
  return out;
}

const char* OwnerName(QTV_Object* object) { return object ? object->GetName().c_str() : ""; }

// What an array key holds, as the reader's errors name it.
const char* ArrayDescription(int kind) {
  switch (kind < 0 ? -kind : kind) {
    case 1: return "vertex data";
    case 2: return "texture vertex data";
    default: return "polygon data";
  }
}

// An array block that cannot be read, or that does not hold what the mesh's
// counts ask of it, ends the read: the mesh is never left with zeros in
// place of the file's data.
[[noreturn]] void ThrowUnreadableArray(QTV_Mesh* mesh, int kind) {
  QTV_Object* object = mesh->GetUtilitiesContainer().GetObject();
  if (!object) object = mesh->GetOwnerObject();
  QTV_ThrowError("the %s of the object '%s' cannot be read", ArrayDescription(kind),
                 object ? OwnerName(object) : mesh->GetName().c_str());
}

// A buffer of the block readers (QTV_Malloc) that frees itself.
struct StagedArray {
  char* data = nullptr;
  int64_t length = 0;
  StagedArray() = default;
  StagedArray(const StagedArray&) = delete;
  StagedArray& operator=(const StagedArray&) = delete;
  ~StagedArray() { QTV_Free(data); }
  void Take(char* bytes, int64_t size) {
    QTV_Free(data);
    data = bytes;
    length = bytes ? size : 0;
  }
  void Reset() { Take(nullptr, 0); }
};

// Reads an array's data block, binary (zlib) or Base64 text, into `into`;
// false when the block could not be read (`into` is then empty).
bool ReadArrayBlock(FILE* file, bool binary, StagedArray& into) {
  if (binary) {
    unsigned char* buffer = nullptr;
    int32_t size = 0;
    const bool read = QTV_ReadBinaryDataBlock(file, &buffer, &size, true);
    into.Take(read ? reinterpret_cast<char*>(buffer) : nullptr, size);
    return read;
  }
  int32_t size = 0;
  char* text = QTV_ReadBinaryTextBlock(file, &size);
  into.Take(text, size);
  return text != nullptr;
}

// Whether the stored polygon array holds `count` whole records.
bool HoldsPolygons(const char* data, int64_t length, int32_t count) {
  if (!data) return false;
  int64_t at = 0;
  for (int32_t p = 0; p < count; ++p) {
    if (length - at < 6) return false;
    int16_t n = 0;
    memcpy(&n, data + at + 4, 2);
    if (n < 0 || length - at - 6 < 8 * static_cast<int64_t>(n)) return false;
    at += 6 + 8 * static_cast<int64_t>(n);
  }
  return true;
}

// Counts that a "pcount" line gave and that wait for their arrays, for the
// mesh whose block is being read (QTV_Mesh::LoadFromStream_Text) on this thread.
struct PendingGeometry {
  QTV_Mesh* mesh = nullptr;
  PendingGeometry* outer = nullptr;
  bool waiting = false;
  int32_t vcount = 0;
  int32_t vtcount = 0;
  int32_t pcount = 0;
  int64_t fileBytesLeft = 0;  // behind the "pcount" line
  StagedArray vertices;
  StagedArray textureVertices;
  StagedArray polygons;

  bool VerticesBacked() const { return vcount == 0 || vertices.data; }
  bool TextureVerticesBacked() const { return vtcount == 0 || textureVertices.data; }
  bool PolygonsBacked() const { return pcount == 0 || HoldsPolygons(polygons.data, polygons.length, pcount); }
  void Clear() {
    waiting = false;
    vertices.Reset();
    textureVertices.Reset();
    polygons.Reset();
  }
};

thread_local PendingGeometry* t_pending = nullptr;

PendingGeometry* PendingFor(const QTV_Mesh* mesh) {
  for (PendingGeometry* p = t_pending; p; p = p->outer)
    if (p->mesh == mesh) return p;
  return nullptr;
}

// Mesh memory for the counts without an array behind them; a claim beyond
// what the rest of the file can answer for is an error.
void CheckUnbackedCounts(int32_t vcount, int32_t vtcount, int32_t pcount, int64_t fileBytesLeft) {
  const int64_t cost = kMeshBytesPerVertex * vcount + kMeshBytesPerTextureVertex * vtcount + kMeshBytesPerPolygon * pcount;
  const int64_t left = fileBytesLeft < 0 ? 0 : fileBytesLeft;
  if (cost <= left * kUnbackedBytesPerFileByte + kUnbackedAllowance) return;
  QTV_ThrowError("Invalid data in file: the mesh counts %d, %d, %d (vertices, texture vertices, polygons) are not "
                 "backed by the arrays of the block",
                 vcount, vtcount, pcount);
}

// The array keys: 1 vertices, 2 texture vertices, 3 polygons (negative for
// their compressed forms), 0 for any other key.
int ArrayKind(const QTV_String& key) {
  static const struct {
    const char* key;
    int kind;
  } kArrays[] = {{"vertices", 1}, {"verticesBinary", -1}, {"tvertices", 2},
                 {"tverticesBinary", -2}, {"polygons", 3}, {"polygonsBinary", -3}};
  for (const auto& array : kArrays)
    if (StrCmpNoCase(key.c_str(), array.key) == 0) return array.kind;
  return 0;
}

// Turns the stored polygon array into the mesh's polygon records; an array
// that ends before the mesh's polygon count is an error.
void ConvertPolygons(QTV_Mesh* mesh, const char* data, int64_t length) {
  const int32_t pcount = mesh->GetPolygonCount();
  if (pcount == 0) return;
  if (!ConvertArrayToPolygons(mesh->GetPolygon(0), pcount, data, length))
    QTV_ThrowError("Invalid data in file: the polygon array of the mesh ends after %lld bytes, before its %d polygons",
                   static_cast<long long>(length), pcount);
}

// A staged array of the map's whole size: the map's own array gives way to
// it (the new array, just allocated, was never written), so the values are
// not copied and the map's pages are not touched; a borrowed or paged-out
// array is written in place.
template <class Map>
void FillMap(Map& map, StagedArray& staged) {
  if (!map.IsExternal() && map.GetPageHandle() == 0 && map.GetData()) {
    map.AttachData(reinterpret_cast<float*>(std::exchange(staged.data, nullptr)));
    staged.length = 0;
    return;
  }
  if (map.GetData()) memcpy(map.GetData(), staged.data, static_cast<size_t>(staged.length));
}

// The waiting counts go to the mesh: when every array has come (or `force`,
// with what came), the counts are set and the arrays copied in.
void CommitPendingGeometry(QTV_Mesh* mesh, PendingGeometry& pending, bool force) {
  if (!pending.waiting) return;
  const bool vertices = pending.VerticesBacked();
  const bool textureVertices = pending.TextureVerticesBacked();
  const bool polygons = pending.PolygonsBacked();
  if (!force && !(vertices && textureVertices && polygons)) return;
  pending.waiting = false;
  CheckUnbackedCounts(vertices ? 0 : pending.vcount, textureVertices ? 0 : pending.vtcount,
                      polygons ? 0 : pending.pcount, pending.fileBytesLeft);
  mesh->SetCounts(pending.vcount, pending.vtcount, pending.pcount);
  if (pending.vertices.data && pending.vcount > 0) FillMap(mesh->GetBasePositions(), pending.vertices);
  if (pending.textureVertices.data && pending.vtcount > 0) FillMap(mesh->GetTextureVertices(), pending.textureVertices);
  if (pending.polygons.data) ConvertPolygons(mesh, pending.polygons.data, pending.polygons.length);
  pending.Clear();
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing

bool QTV_Mesh::SaveToStream_Text(FILE* file, bool openBlock) {
  QTV_TRACE("QTV_Mesh::SaveToStream_Text", 1);
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("mesh", "", file, openBlock);
  if (!QTV_BaseClass::SaveToStream_Text(file, false)) return false;

  const int32_t vcount = GetVertexCount();
  const int32_t vtcount = GetTextureVertexCount();
  const int32_t pcount = GetPolygonCount();
  QTV_WriteKeyInt(file, "vcount", vcount);
  QTV_WriteKeyInt(file, "vtcount", vtcount);
  QTV_WriteKeyInt(file, "pcount", pcount);
  if (vcount != 0)
    WriteArray(file, GetBasePositions().GetData(), 12 * static_cast<int64_t>(vcount), "vertices", "verticesBinary");
  if (vtcount != 0)
    WriteArray(file, GetTextureVertices().GetData(), 8 * static_cast<int64_t>(vtcount), "tvertices", "tverticesBinary");
  if (pcount != 0) {
    const std::vector<char> packed = PackPolygons(*this);
    WriteArray(file, packed.data(), static_cast<int64_t>(packed.size()), "polygons", "polygonsBinary");
    if (OutputFlag("OUTPUT_DISPLAY_GROUPS")) QTV_LayerManagerInterface::Get().WriteLayerFlags(this, file);
  }
  QTV_WriteKeyInt(file, "ReferenceObject", ReferenceObject ? 1 : 0);
  GetTransformContainer().WriteTransformKeys(file);
  const QTV_MeshSymmetryContainer& symmetry = GetSymmetryContainer();
  QTV_WriteKeyInt(file, "SymmetryAxis", symmetry.symmetryAxis);
  QTV_WriteKeyFloat8(file, "SymmetryOffset", symmetry.symmetryOffset);
  QTV_WriteKeyFloat8(file, "SymmetryPrecision", symmetry.symmetryPrecision);
  QTV_WriteKeyInt(file, "SymmetryPreSmoothB", symmetry.symmetryPreSmooth ? 1 : 0);
  QTV_WriteKeyFloat8(file, "MaxSmoothingAngle", GetDiscontinuousNormalsContainer().GetMaxSmoothingAngle());
  const QTV_WeldMeshContainer& weld = GetWeldContainer();
  QTV_WriteKeyInt(file, "Welded", weld.IsWelded() ? 1 : 0);
  if (weld.IsWelded() && vcount != 0) {
    std::vector<int32_t> map(static_cast<size_t>(vcount));
    for (int32_t v = 0; v < vcount; ++v) map[static_cast<size_t>(v)] = weld.GetWeldRepresentative(v);
    QTV_WriteBinaryTextBlock(file, map.data(), static_cast<int32_t>(4 * static_cast<int64_t>(vcount)), "weldmap");
  }
  return SaveAttachedAssets(file);
}

bool QTV_Mesh::SaveReferenceToStream_Text(FILE* file) {
  QTV_TRACE("QTV_Mesh::SaveReferenceToStream_Text", 1);
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("meshReference", GetName().c_str(), file, true);
  if (!QTV_BaseClass::SaveToStream_Text(file, false)) return false;
  const bool result = SaveAttachedAssets(file);
  if (OutputFlag("OUTPUT_DISPLAY_GROUPS")) QTV_LayerManagerInterface::Get().WriteLayerFlags(this, file);
  return result;
}

bool QTV_Mesh::SaveAttachedAssets(FILE* file) {
  QTV_MeshMaterialContainer& materials = GetMaterialContainer();
  const int32_t materialCount = materials.GetMaterialListCount();
  QTV_WriteKeyInt(file, "mcount", materialCount);
  if (OutputFlag("OUTPUT_MATERIALS")) {
    for (int32_t m = 0; m < materialCount; ++m) {
      QTV_Material* material = materials.GetMaterialAt(m);
      if (!material || material->GetCustomPropertyBool("excludeFromSaving")) continue;
      TStartTextFileBlock materialBlock("material", material->GetName().c_str(), file, true);
      material->SaveToStream_Text(file, false);
    }
  }
  if (OutputFlag("OUTPUT_GROUPS")) {
    QTV_MeshGroupContainer& groups = GetGroupContainer();
    const int32_t groupCount = groups.GetGroupCount();
    for (int32_t g = 0; g < groupCount; ++g)
      if (QTV_Group2* group = groups.GetGroup(g)) group->SaveToStream_Text(file, true);
  }
  if (OutputFlag("OUTPUT_MORPHS")) {
    if (QTV_MorphTreeGroup* morphs = GetMorphContainer().GetMorphGroup()) {
      morphs->blockKeyword = "morphs";
      morphs->SaveToStream_Text(file, true);
    }
  }
  if (OutputFlag("OUTPUT_SELECTIONS")) {
    if (QTV_TopTreeGroup* selections = GetHotSelectionContainer().GetSelectionGroup()) {
      selections->blockKeyword = "selections";
      selections->SaveToStream_Text(file, true);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading

bool QTV_Mesh::LoadFromStream_Text(FILE* file, bool rewind) {
  PendingGeometry pending;
  pending.mesh = this;
  pending.outer = t_pending;
  struct Scope {
    PendingGeometry& pending;
    explicit Scope(PendingGeometry& p) : pending(p) { t_pending = &p; }
    ~Scope() { t_pending = pending.outer; }
  } scope(pending);
  const bool read = QTV_BaseClass::LoadFromStream_Text(file, rewind);
  CommitPendingGeometry(this, pending, true);
  return read;
}

bool QTV_Mesh::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  QTV_TextBlockLine line(key, value);
  PendingGeometry* pending = PendingFor(this);
  const int arrayKind = ArrayKind(key);
  // Every key but an array settles the counts that wait for their arrays.
  if (pending && pending->waiting && arrayKind == 0) CommitPendingGeometry(this, *pending, true);
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;

  // Geometry-dependent data is refused while the template's geometry differs
  // from the object's; the loader then skips the nested block.
  auto geometryRefused = [&]() {
    if (!GetCustomPropertyBool("INPUT_DISABLE_IMPORT_GEOMETRY_DATA")) return false;
    SetIOWarning("INPUT_WARN_GEOMETRY_ERROR_DATA_OMITTED");
    return true;
  };

  if (line.IsKey("vcount")) {
    int32_t n = 0;
    line.GetInt(n);
    SetCustomPropertyInt("loading_vcount", n);
    return true;
  }
  if (line.IsKey("vtcount")) {
    int32_t n = 0;
    line.GetInt(n);
    SetCustomPropertyInt("loading_vtcount", n);
    return true;
  }
  if (line.IsKey("pcount")) {
    int32_t pcount = 0;
    line.GetInt(pcount);
    const int32_t vcount = GetCustomPropertyInt("loading_vcount");
    const int32_t vtcount = GetCustomPropertyInt("loading_vtcount");
    if (vcount < 0 || vtcount < 0 || pcount < 0 || vcount > kMaxArrayBytes / 12 || vtcount > kMaxArrayBytes / 8 ||
        pcount > kMaxArrayBytes / 6)
      QTV_ThrowError("Invalid data in file: the mesh counts %d, %d, %d (vertices, texture vertices, polygons) are out of range",
                     vcount, vtcount, pcount);
    const int64_t left = BytesLeftInFile(file);
    if (!pending) {
      // Read line by line without the block reader: nothing can wait.
      CheckUnbackedCounts(vcount, vtcount, pcount, left);
      SetCounts(vcount, vtcount, pcount);
      return true;
    }
    pending->Clear();
    pending->waiting = true;
    pending->vcount = vcount;
    pending->vtcount = vtcount;
    pending->pcount = pcount;
    pending->fileBytesLeft = left;
    CommitPendingGeometry(this, *pending, false);  // nothing to wait for with no elements
    return true;
  }
  if (pending && pending->waiting && arrayKind != 0) {
    // An array of the waiting counts: into a buffer of its own, kept when its
    // size agrees with its count; a block that cannot be read or holds
    // another size is an error. The polygons are checked record by record.
    StagedArray read;
    if (!ReadArrayBlock(file, arrayKind < 0, read)) ThrowUnreadableArray(this, arrayKind);
    switch (arrayKind < 0 ? -arrayKind : arrayKind) {
      case 1:
        if (read.length != 12 * static_cast<int64_t>(pending->vcount)) ThrowUnreadableArray(this, arrayKind);
        if (pending->vcount > 0) pending->vertices.Take(std::exchange(read.data, nullptr), read.length);
        break;
      case 2:
        if (read.length != 8 * static_cast<int64_t>(pending->vtcount)) ThrowUnreadableArray(this, arrayKind);
        if (pending->vtcount > 0) pending->textureVertices.Take(std::exchange(read.data, nullptr), read.length);
        break;
      default:
        if (pending->pcount > 0 && !HoldsPolygons(read.data, read.length, pending->pcount))
          ThrowUnreadableArray(this, arrayKind);
        if (read.data) pending->polygons.Take(std::exchange(read.data, nullptr), read.length);
        break;
    }
    CommitPendingGeometry(this, *pending, false);
    return true;
  }
  if (line.IsKey("MaxSmoothingAngle")) {
    float degrees = 0.0f;
    line.GetFloat(degrees);
    GetDiscontinuousNormalsContainer().SetMaxSmoothingAngle(degrees);
    return true;
  }
  if (line.IsKey("ForceColorTextureDisplay") || line.IsKey("ReferenceObject")) {
    int32_t flag = 0;
    line.GetInt(flag);
    ReferenceObject = flag != 0;
    return true;
  }
  if (line.IsKey("morphs")) {
    QTV_MorphTreeGroup* group = GetMorphContainer().GetMorphGroup();
    if (!group || geometryRefused()) return false;
    // A morph takes a vertex count beyond the mesh's only with the deltas
    // that back it; every morph ends at the mesh's count below anyway.
    const int32_t vcount = GetVertexCount();
    struct Limit {
      QTV_MorphTreeGroup* group;
      ~Limit() { group->loadVertexLimit = -1; }
    } limit{group};
    group->loadVertexLimit = vcount;
    group->LoadFromStream_Text(file, false);
    for (QTV_RootClassQueue<QTV_Morph*> morphs = GetMorphContainer().GetMorphQueue(); !morphs.empty(); morphs.pop_front()) {
      QTV_Morph* morph = morphs;
      if (morph->GetVertexCount() != vcount) morph->SetVertexCount(vcount);
    }
    return true;
  }
  if (line.IsKey("selections")) {
    QTV_MeshHotSelectionContainer& hot = GetHotSelectionContainer();
    QTV_TopTreeGroup* group = hot.GetSelectionGroup();
    if (!group || geometryRefused()) return false;
    group->LoadFromStream_Text(file, false);
    for (QTV_RootClassQueue<QTV_StoredSelection*> queue = hot.GetSelectionQueue(); !queue.empty(); queue.pop_front()) {
      QTV_StoredSelection* selection = queue;
      const int32_t type = selection->GetSelectionType();
      const int32_t wanted = type == 0 ? GetVertexCount() : type == 1 ? GetPolygonCount() : 0;
      if (selection->GetVCount() != wanted) selection->SetVCount(wanted);
    }
    return true;
  }
  // The map manager reads map blocks; a block it does not take is skipped.
  if (line.IsKey("map")) return QTV_MapManagerInterface::Get().ReadMapBlock(this, file, value.c_str());
  if (line.IsKey("material") || line.IsKey("polygroup")) {
    const bool isMaterial = StrCmpNoCase(key.c_str(), "material") == 0;
    if (isMaterial && GetCustomPropertyBool("INPUT_MISMATCHING_UVS")) SetIOWarning("INPUT_WARN_UV_MISMATCH");
    QTV_Object* object = nullptr;
    object = GetUtilitiesContainer().GetObject();
    if (!object) object = owner_;
    if (!object) return false;
    const bool fixedAsset = GetCustomPropertyBool("LOADING_FROM_FIXED_ASSET");
    if (isMaterial) {
      QTV_Material* material = nullptr;
      if (fixedAsset) {
        material = GetMaterialContainer().FindMaterial(value.c_str());
        if (!material) {
          QTV_OS::PrintWarning(
              "Cannot find the material '%s' for the object '%s' ( loading as fixed asset, material does not exist in original object) ",
              value.c_str(), OwnerName(object));
          return false;
        }
      } else {
        material = new QTV_Material();
        material->SetName("%s", value.c_str());
        material->index = GetMaterialContainer().AppendMaterial(material);
      }
      material->LoadFromStream_Text(file, false);
      return true;
    }
    QTV_Group2* group = nullptr;
    if (fixedAsset) {
      group = GetGroupContainer().FindGroupByName(value.c_str());
      if (!group) {
        QTV_OS::PrintWarning(
            "Cannot find the group '%s' for the object '%s' ( loading as fixed asset, group does not exist in original object) ",
            value.c_str(), OwnerName(object));
        return false;
      }
    } else {
      group = new QTV_Group2();
      group->SetName("%s", value.c_str());
      GetGroupContainer().GetGroupList().AddMember(group);
    }
    group->LoadFromStream_Text(file, false);
    return true;
  }
  if (line.IsKey("verticesBinary")) {
    const int32_t vcount = GetVertexCount();
    float dummy[3];
    float* target = vcount ? GetBasePositions().GetData() : dummy;
    if (!target || !QTV_ReadBinaryDataBlockOfSize(file, reinterpret_cast<unsigned char*>(target), 12 * vcount))
      ThrowUnreadableArray(this, 1);
    return true;
  }
  if (line.IsKey("vertices")) {
    const int64_t bytes = 12 * static_cast<int64_t>(GetVertexCount());
    TextData data(file);
    if (!data.Holds(bytes) && !(bytes == 0 && data.data)) ThrowUnreadableArray(this, 1);
    if (bytes != 0) memcpy(GetBasePositions().GetData(), data.data, static_cast<size_t>(bytes));
    return true;
  }
  if (line.IsKey("tverticesBinary")) {
    const int32_t vtcount = GetTextureVertexCount();
    float dummy[2];
    float* target = vtcount ? GetTextureVertices().GetData() : dummy;
    if (!target || !QTV_ReadBinaryDataBlockOfSize(file, reinterpret_cast<unsigned char*>(target), 8 * vtcount))
      ThrowUnreadableArray(this, 2);
    return true;
  }
  if (line.IsKey("tvertices")) {
    const int64_t bytes = 8 * static_cast<int64_t>(GetTextureVertexCount());
    TextData data(file);
    if (!data.Holds(bytes) && !(bytes == 0 && data.data)) ThrowUnreadableArray(this, 2);
    if (bytes != 0) memcpy(GetTextureVertices().GetData(), data.data, static_cast<size_t>(bytes));
    return true;
  }
  if (line.IsKey("PolygonLayerFlags") || line.IsKey("LayerFlags")) {
    const bool polygonFlags = StrCmpNoCase(key.c_str(), "PolygonLayerFlags") == 0;
    if (geometryRefused()) return false;
    return QTV_LayerManagerInterface::Get().ReadLayerFlags(this, file, polygonFlags);
  }
  if (line.IsKey("weldmap")) {
    if (geometryRefused()) return false;
    const int32_t vcount = GetVertexCount();
    TextData data(file);
    if (vcount > 0 && data.Holds(4 * static_cast<int64_t>(vcount))) {
      QTV_WeldMeshContainer& weld = GetWeldContainer();
      for (int32_t v = 0; v < vcount; ++v) {
        int32_t target = 0;
        memcpy(&target, data.data + 4 * static_cast<int64_t>(v), 4);
        if (target < 0 || target >= vcount) target = v;
        weld.SetWeldRepresentative(v, target);
      }
    }
    return true;
  }
  if (line.IsKey("polygons") || line.IsKey("polygonsBinary")) {
    const bool binary = StrCmpNoCase(key.c_str(), "polygonsBinary") == 0;
    StagedArray read;
    if (!ReadArrayBlock(file, binary, read)) ThrowUnreadableArray(this, 3);
    ConvertPolygons(this, read.data, read.length);
    return true;
  }
  QTV_MeshSymmetryContainer& symmetry = GetSymmetryContainer();
  if (line.IsKey("SymmetryOffset")) {
    line.GetFloat(symmetry.symmetryOffset);
    return true;
  }
  if (line.IsKey("SymmetryPrecision")) {
    line.GetFloat(symmetry.symmetryPrecision);
    return true;
  }
  if (GetTransformContainer().ParseTransformKey(line)) return true;
  if (line.IsKey("Welded")) {
    int32_t flag = 0;
    line.GetInt(flag);
    GetWeldContainer().SetWelded(flag != 0);
    return true;
  }
  if (line.IsKey("SymmetryAxis")) {
    // The axis indexes a coordinate: only x, y and z are taken.
    int32_t axis = -1;
    line.GetInt(axis);
    if (axis >= 0 && axis <= 2) symmetry.symmetryAxis = axis;
    return true;
  }
  if (line.IsKey("SymmetryPreSmoothB")) {
    int32_t flag = 0;
    line.GetInt(flag);
    symmetry.symmetryPreSmooth = flag != 0;
    return true;
  }
  return false;
}
