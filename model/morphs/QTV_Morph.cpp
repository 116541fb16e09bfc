#include "morphs/QTV_Morph.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "object/QTV_BinaryDataBlock.h"
#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "base/QTV_MemoryAdvice.h"
#include "platform/QTV_OS.h"
#include "object/QTV_TextBlock.h"
#include "threads/QTV_ThreadCruncher.h"
#include "base/QTV_Trace.h"
#include "files/QTV_VirtualMemory.h"
#include "base/String_Functions.h"

// The payload stores the deltas as little-endian floats, copied as they lie in memory.
static_assert(std::endian::native == std::endian::little, "morph payloads are written from little-endian memory");

namespace {

struct AddJob {
  float* target;
  const float* source;
};

// Adds source[k] to target[k] over the chunk's float indexes.
int VertexMapAdd_ThreadFunc(TThreadCruncherChunk* chunk) {
  auto* job = static_cast<AddJob*>(chunk->data);
  float* __restrict target = job->target + chunk->first;
  const float* source = job->source + chunk->first;
  const int32_t n = chunk->end - chunk->first;
  if (target == source) {
    for (int32_t k = 0; k < n; ++k) target[k] += target[k];
  } else {
    for (int32_t k = 0; k < n; ++k) target[k] += source[k];
  }
  return 0;
}

// The pieces in which read deltas are copied into a sparse block: a page.
constexpr size_t kSparseCopyPiece = 4096;

bool IsAllZero(const unsigned char* bytes, size_t size) {
  size_t k = 0;
  for (; k + 8 <= size; k += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + k, 8);
    if (word) return false;
  }
  for (; k < size; ++k)
    if (bytes[k]) return false;
  return true;
}

// A vertex count from a file: a plain decimal number within 0..kMaxFileVertexCount, else -1.
int32_t ParseFileVertexCount(const char* text) {
  char* end = nullptr;
  const long long v = strtoll(text, &end, 10);
  if (end == text || v < 0 || v > QTV_Morph::kMaxFileVertexCount) return -1;
  return static_cast<int32_t>(v);
}

// A morph block whose deltas cannot be taken: the warning, and a note for
// the loader of the whole file, which then refuses the file.
void WarnUnreadableDeltas(const char* name) {
  QTV_OS::PrintWarning("Error loading morph data for morph '%s'", name);
  QTV_NoteDamagedData(QTV_String::Format("the deltas of the morph '%s' cannot be read", name).c_str());
}

// The locks under which morphs fill their deltas from their sources, shared
// out by the morph's address: a morph's first readers may be several of the
// cruncher's threads at once.
std::mutex& SourceLock(const void* morph) {
  static std::mutex locks[64];
  return locks[(reinterpret_cast<uintptr_t>(morph) >> 6) % 64];
}

}  // namespace

QTV_Morph::QTV_Morph(int32_t vertexCount, int32_t owningMeshID) : owningMeshID(owningMeshID) {
  const int32_t n = vertexCount < 0 ? 0 : vertexCount;
  deltas_.SetCount(n, false, true);
  // A morph moves a part of the mesh: most of its deltas stay zero and their
  // pages are never touched.
  QTV_AdviseSparseUse(deltas_.GetData(), static_cast<uint64_t>(n) * 12u);
  vertexCount_ = n;
  zeroBlock_.store(n > 0, std::memory_order_relaxed);
}

// The delta map frees its array, or its block in the paging store.
QTV_Morph::~QTV_Morph() { delete source_.load(std::memory_order_acquire); }

void QTV_Morph::SetDeltaSource(std::unique_ptr<QTV_MorphDeltaSource> source) {
  {
    std::lock_guard<std::mutex> lock(SourceLock(this));
    delete source_.exchange(nullptr, std::memory_order_acq_rel);
  }
  if (!source) return;
  // A block that still holds the zeros it was allocated with (as a morph's
  // first, made with it) is kept as it is: its pages are as untouched as
  // those of a new one.
  const bool zeroBlock = zeroBlock_.load(std::memory_order_relaxed) && !IsPagedOut();
  if (!zeroBlock) PageInChecked("QTV_Morph::SetDeltaSource");
  // The deltas become zeros in a new block, whose pages stay untouched until
  // the source fills them (clearing the old block would touch every page).
  if (!zeroBlock && deltas_.GetCount() > 0 && deltas_.GetData()) {
    const uint64_t bytes = static_cast<uint64_t>(deltas_.GetCount()) * 12u;
    void* zeros = QTV_CallocSparse(bytes);
    if (!zeros) QTV_ThrowError("Cannot allocate %d deltas for a morph", deltas_.GetCount());
    if (float* old = deltas_.DetachData()) {
      QTV_Free(old);
      deltas_.AttachData(static_cast<float*>(zeros));
      zeroBlock_.store(true, std::memory_order_relaxed);
    } else {
      // An array the map does not own is cleared where it lies.
      QTV_Free(zeros);
      std::memset(deltas_.GetData(), 0, static_cast<size_t>(bytes));
    }
  }
  std::lock_guard<std::mutex> lock(SourceLock(this));
  source_.store(source.release(), std::memory_order_release);
}

void QTV_Morph::FillFromSource() {
  std::lock_guard<std::mutex> lock(SourceLock(this));
  QTV_MorphDeltaSource* source = source_.load(std::memory_order_acquire);
  if (!source) return;  // another thread filled them meanwhile
  ForgetZeroBlock();
  if (vertexCount_ > 0 && deltas_.GetData() && deltas_.GetCount() >= vertexCount_)
    source->Fill(deltas_.GetData(), vertexCount_);  // raises with the source kept
  source_.store(nullptr, std::memory_order_release);
  delete source;
}

uint32_t QTV_Morph::GetMemorySize() const { return static_cast<uint32_t>(vertexCount_) * 12u; }

void QTV_Morph::SetVertexCount(int32_t count) {
  if (count < 0) count = 0;
  if (count == vertexCount_) return;
  // A paged-out map holds no array: resizing it would start from zeros and
  // orphan the stored block.
  PageInChecked("QTV_Morph::SetVertexCount");
  deltas_.SetCount(count, true, true);  // the tail beyond the old count is zero
  vertexCount_ = count;
  if (cursor_ > count) cursor_ = count;
}

void QTV_Morph::PageInChecked(const char* accessor) {
  ForgetZeroBlock();  // the caller may write the deltas, or keep a pointer into them
  TakeSourcedDeltas();
  if (deltas_.GetPageHandle() == 0) return;
  PageIn(accessor);
  if (deltas_.GetPageHandle() != 0) QTV_ThrowError("Error retreiving morph data in %s", accessor);
}

float* QTV_Morph::GetVertex(int32_t i) {
  PageInChecked("QTV_Morph::GetVertex(int i)");
  if (!deltas_.GetData()) QTV_ThrowError("vertices == NULL in *QTV_Morph::GetVertex(int i)");
  return deltas_[i];
}

QTV_VertexMap3D& QTV_Morph::GetDeltaMap() {
  PageInChecked("QTV_Morph::GetDeltaMap()");
  return deltas_;
}

float* QTV_Morph::GetPointerToExpandedArray() {
  if (vertexCount_ <= 0) return nullptr;
  if (IsPagedOut()) QTV_ThrowError("QTV_Morph::GetPointerToExpandedArray()");
  ForgetZeroBlock();
  TakeSourcedDeltas();
  return deltas_.GetData();
}

bool QTV_Morph::GetFirstDelta(int32_t& index, float*& delta) {
  PageInChecked("QTV_Morph::GetFirstDelta()");
  if (vertexCount_ <= 0) return false;
  cursor_ = 0;
  if (deltas_.GetCount() <= 0 || !deltas_.GetData()) return false;
  index = 0;
  delta = deltas_[0];
  return true;
}

bool QTV_Morph::GetNextDelta(int32_t& index, float*& delta) {
  if (vertexCount_ <= 0) return false;
  ForgetZeroBlock();
  if (cursor_ < vertexCount_) ++cursor_;
  // A map that holds fewer entries, or none (paged out), ends the walk.
  if (cursor_ >= vertexCount_ || cursor_ >= deltas_.GetCount() || !deltas_.GetData()) return false;
  index = cursor_;
  delta = deltas_[cursor_];
  return true;
}

void QTV_Morph::Clear() {
  if (vertexCount_ <= 0) return;
  // Deltas still to come from a source are dropped: they all become zero.
  if (HasDeltaSource()) SetDeltaSource(nullptr);
  ForgetZeroBlock();
  if (!deltas_.GetData()) QTV_FatalError("vertices == NULL in QTV_Morph::Clear()");
  std::memset(deltas_.GetData(), 0, static_cast<size_t>(deltas_.GetCount()) * 3 * sizeof(float));
}

void QTV_Morph::PageIn(const char*) {
  uint32_t handle = static_cast<uint32_t>(deltas_.GetPageHandle());
  if (handle == 0) return;
  ForgetZeroBlock();
  void* block = nullptr;
  uint64_t size = 0;
  QTV_VirtualMemory_Retrieve(&block, &size, &handle);
  if (handle != 0 || !block) return;  // still stored: nothing is lost
  deltas_.AttachData(static_cast<float*>(block));
  deltas_.SetPageHandle(0);
}

void QTV_Morph::PageOut(const char*) {
  if (deltas_.GetPageHandle() != 0 || !deltas_.GetData() || deltas_.GetCount() <= 0) return;
  // Deltas still to come from their source: the array holds only zeros, most
  // of its pages untouched; storing it would touch them all.
  if (HasDeltaSource()) return;
  // Without a running store the deltas stay where they are.
  if (!QTV_VirtualMemory_IsInitialized()) return;
  ForgetZeroBlock();
  void* block = deltas_.DetachData();
  uint32_t handle = 0;
  QTV_VirtualMemory_Store(&block, static_cast<uint64_t>(deltas_.GetCount()) * 12u, &handle, __FILE__, __LINE__);
  if (handle == 0) {
    // Not stored: the array stays with the map.
    deltas_.AttachData(static_cast<float*>(block));
    return;
  }
  deltas_.SetPageHandle(static_cast<int32_t>(handle));
}

void QTV_Morph::Add(QTV_Morph* other) {
  if (!other || vertexCount_ <= 0 || vertexCount_ != other->vertexCount_) return;
  if (deltas_.GetCount() != vertexCount_) QTV_ThrowError("vertices.GetSize() != vcount in QTV_Morph::Add()");
  ForgetZeroBlock();
  TakeSourcedDeltas();
  other->PageInChecked("QTV_Morph::GetVertex(int i)");
  if (!deltas_.GetData() || !other->deltas_.GetData() || other->deltas_.GetCount() < vertexCount_) return;
  AddJob job{deltas_.GetData(), other->deltas_.GetData()};
  QTV_ThreadCrunch(deltas_.GetCount() * 3, &VertexMapAdd_ThreadFunc, &job, "VertexMapAdd_ThreadFunc", 100);
}

void QTV_Morph::CopyFrom(QTV_Morph* source) {
  if (!source) return;
  // The deltas are replaced: bring ours into memory so the resize keeps nothing stale.
  PageInChecked("QTV_Morph::CopyFrom");
  Clear();
  if (source->vertexCount_ != vertexCount_) SetVertexCount(source->vertexCount_);
  Add(source);
  SetRelatedID(static_cast<int32_t>(source->GetID()));
}

// ---------------------------------------------------------------------------
// Text block

bool QTV_Morph::SaveToStream_Text(FILE* file, bool writeBlockLines) {
  QTV_TRACE("QTV_Morph::SaveToStream_Text", 1);
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  // The deltas come back before anything is written; a block that cannot be
  // had raises the error instead of writing zeros in its place.
  const bool wasPagedOut = IsPagedOut();
  PageInChecked("QTV_Morph::SaveToStream_Text");
  bool written = false;
  {
    TStartTextFileBlock block("morph", GetName().c_str(), file, writeBlockLines);
    if (QTV_BaseClass::SaveToStream_Text(file, false)) {
      QTV_WriteKeyInt(file, "vcount", vertexCount_);
      QTV_WriteKeyFloat8(file, "Strength", Strength);
      QTV_WriteKeyFloat8(file, "MinStrength", MinStrength);
      QTV_WriteKeyFloat8(file, "MaxStrength", MaxStrength);
      const uint64_t bytes = deltas_.GetData() ? static_cast<uint64_t>(vertexCount_) * 12u : 0u;
      static const unsigned char kNothing = 0;
      QTV_WriteBinaryDataBlock(file, deltas_.GetData() ? static_cast<const void*>(deltas_.GetData()) : &kNothing,
                               bytes, "dataCompressed");
      written = true;
    }
  }
  if (wasPagedOut && !IsPagedOut()) PageOut("QTV_Morph::SaveToStream_Text");
  return written;
}

bool QTV_Morph::LoadFromStream_Text(FILE* file, bool rewind) {
  pendingVertexCount_ = -1;
  const bool read = QTV_BaseClass::LoadFromStream_Text(file, rewind);
  if (pendingVertexCount_ >= 0) {
    // The block claimed more vertices than it brought deltas for: the claim
    // is dropped, the morph keeps its count.
    pendingVertexCount_ = -1;
    WarnUnreadableDeltas(GetName().c_str());
  }
  return read;
}

void QTV_Morph::TakeProvenDeltas(const void* bytes, int32_t count) {
  SetVertexCount(count);
  deltas_.SetCount(vertexCount_, true, true);
  if (count <= 0) return;
  const size_t size = static_cast<size_t>(count) * 12;
  // A morph moves a part of the mesh: the deltas go into a new zeroed block
  // of their own, and only its pieces that hold a delta other than zero are
  // written, so that the untouched pages stay unmapped as those of a morph
  // made here. Without memory for the block the deltas are copied whole.
  auto* block = static_cast<unsigned char*>(size >= kSparseCopyPiece * 4 ? QTV_CallocSparse(size) : nullptr);
  if (!block) {
    std::memcpy(deltas_.GetData(), bytes, size);
    return;
  }
  const auto* from = static_cast<const unsigned char*>(bytes);
  for (size_t at = 0; at < size; at += kSparseCopyPiece) {
    const size_t piece = std::min(kSparseCopyPiece, size - at);
    if (!IsAllZero(from + at, piece)) std::memcpy(block + at, from + at, piece);
  }
  QTV_Free(deltas_.DetachData());
  deltas_.AttachData(reinterpret_cast<float*>(block));
}

bool QTV_Morph::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("vcount")) {
    const int32_t count = ParseFileVertexCount(value.c_str());
    if (count < 0) {
      WarnUnreadableDeltas(GetName().c_str());
      return true;
    }
    pendingVertexCount_ = -1;
    if (count > vertexCount_ && count > loadVertexLimit_) {
      // A few bytes of file must not commit 12 bytes per claimed vertex: the
      // count waits for the payload that carries its deltas.
      pendingVertexCount_ = count;
      return true;
    }
    PageInChecked("QTV_Morph::LoadFromStream_Text");
    SetVertexCount(count);
    return true;
  }
  if (line.IsKey("DeltaCount")) {
    line.GetInt(DeltaCount);
    return true;
  }
  if (line.IsKey("Strength")) {
    line.GetFloat(Strength);
    return true;
  }
  if (line.IsKey("MinStrength")) {
    line.GetFloat(MinStrength);
    return true;
  }
  if (line.IsKey("MaxStrength")) {
    line.GetFloat(MaxStrength);
    return true;
  }
  if (line.IsKey("Compressed")) {
    line.GetBool(Compressed);
    return true;
  }
  if (line.IsKey("dataCompressed")) {
    // Read into a buffer of its own, so that a payload that fails leaves the
    // deltas as they were; the reader stops at the payload's "}" either way.
    PageInChecked("QTV_Morph::LoadFromStream_Text");
    const int32_t count = pendingVertexCount_ >= 0 ? pendingVertexCount_ : vertexCount_;
    pendingVertexCount_ = -1;
    unsigned char* buffer = nullptr;
    int32_t size = 0;
    const bool read = QTV_ReadBinaryDataBlock(file, &buffer, &size, true);
    const int64_t expected = static_cast<int64_t>(count) * 12;
    if (!read || size != expected) {
      QTV_Free(buffer);
      WarnUnreadableDeltas(GetName().c_str());
      return true;
    }
    TakeProvenDeltas(buffer, count);
    QTV_Free(buffer);
    return true;
  }
  if (line.IsKey("data")) {
    PageInChecked("QTV_Morph::LoadFromStream_Text");
    // Dense deltas prove a pending count; sparse records do not (they may
    // leave out any number of vertices), so they need a count already taken.
    const bool countTaken = pendingVertexCount_ < 0;
    const int32_t count = countTaken ? vertexCount_ : pendingVertexCount_;
    pendingVertexCount_ = -1;
    int32_t size = 0;
    char* buffer = QTV_ReadBinaryTextBlock(file, &size);
    bool used = false;
    if (buffer && size >= 0) {
      if (Compressed) {
        // Sparse records: int32 vertex index, then x, y, z. Every index must
        // name a vertex of the morph, or the payload is refused whole.
        bool valid = countTaken && DeltaCount >= 0 && static_cast<int64_t>(DeltaCount) * 16 == size;
        for (int32_t r = 0; valid && r < DeltaCount; ++r) {
          int32_t index = 0;
          std::memcpy(&index, buffer + static_cast<int64_t>(r) * 16, 4);
          valid = index >= 0 && index < vertexCount_;
        }
        if (valid) {
          deltas_.SetCount(vertexCount_, true, true);
          if (vertexCount_ > 0) Clear();
          for (int32_t r = 0; r < DeltaCount; ++r) {
            const char* record = buffer + static_cast<int64_t>(r) * 16;
            int32_t index = 0;
            std::memcpy(&index, record, 4);
            std::memcpy(deltas_[index], record + 4, 12);
          }
          used = true;
        }
      } else if (static_cast<int64_t>(count) * 12 == size) {
        TakeProvenDeltas(buffer, count);
        used = true;
      }
    }
    QTV_Free(buffer);
    if (!used) {
      WarnUnreadableDeltas(GetName().c_str());
      return true;
    }
    PageOut("QTV_Morph::LoadFromStream_Text");
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Morph trees

QTV_MorphTreeGroup::QTV_MorphTreeGroup(void* owner, const char* name, const char* blockKind) {
  SetOwner(owner);
  SetName("%s", name);
  blockKeyword = blockKind;
}

bool QTV_MorphTreeGroup::LoadChildGroup(FILE* file, const QTV_String&, const QTV_String& value) {
  auto* child = new QTV_MorphTreeGroup();
  if (!child) return false;
  child->SetName("%s", value.c_str());
  AddChild(child);
  child->LoadFromStream_Text(file, false);
  return true;
}

namespace {

QTV_TreeNode* TreeRoot(QTV_TreeNode* node) {
  while (node && node->GetParent()) node = node->GetParent();
  return node;
}

QTV_TreeGroup* MakeMorphTreeFolder() { return new QTV_MorphTreeGroup(); }

}  // namespace

bool QTV_MorphTreeGroup::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                            const QTV_String& value) {
  if (QTV_TreeGroup::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (!line.IsKey("morph")) return false;
  QTV_TreeNode* root = TreeRoot(this);
  auto* morph = dynamic_cast<QTV_Morph*>(QTV_FindTreeMemberByName(root, value.c_str(), false));
  if (!morph) {
    morph = new QTV_Morph(0, 0);
    if (!morph) QTV_ThrowError("Cannot create a morph");
    // A block without a "Name" line keeps its title as the name.
    morph->SetName("%s", value.c_str());
    AddMember(morph);
  }
  auto* tree = dynamic_cast<QTV_MorphTreeGroup*>(root);
  morph->SetLoadVertexLimit(tree ? tree->loadVertexLimit : -1);
  morph->LoadFromStream_Text(file, false);
  // A "Name" line may give the name of another morph of the tree: the two
  // would be read back as one.
  QTV_TreeGroup::KeepMemberNameApart(root, morph, false);
  return true;
}

QTV_MorphTreeGroup* QTV_MorphTreeGroup::FindOrCreateFolder(QTV_MorphTreeGroup* start, const char* path, bool create) {
  return dynamic_cast<QTV_MorphTreeGroup*>(QTV_FindOrCreateGroupFolder(start, path, create, &MakeMorphTreeFolder));
}

QTV_Morph* QTV_MorphTreeGroup::FindMorphByName(QTV_TreeNode* folder, const char* name) {
  return dynamic_cast<QTV_Morph*>(QTV_FindTreeMemberByNameNoCase(folder, name));
}

QTV_TreeGroup* QTV_FindOrCreateGroupFolder(QTV_TreeGroup* start, const char* path, bool create,
                                           QTV_TreeGroup* (*makeFolder)()) {
  if (!start || !path || !path[0]) return start;
  const char* colon = std::strchr(path + 1, ':');
  if (!colon) return start;
  QTV_TreeGroup* current = start;
  const char* piece = colon + 1;
  for (;;) {
    const char* end = std::strchr(piece, ':');
    const std::string element(piece, end ? static_cast<size_t>(end - piece) : std::strlen(piece));
    if (!element.empty()) {
      QTV_TreeGroup* match = nullptr;
      for (QTV_TreeNode* child = current->GetFirstChild(); child && !match; child = child->GetNextSibling()) {
        auto* group = dynamic_cast<QTV_TreeGroup*>(child);
        if (group && StrCmpNoCase(group->GetName().c_str(), element.c_str()) == 0) match = group;
      }
      if (!match) {
        if (!create) return nullptr;
        match = makeFolder();
        if (!match) QTV_ThrowError("Cannot create a folder");
        match->SetName("%s", element.c_str());
        current->AddChild(match);
      }
      current = match;
    }
    if (!end) break;
    piece = end + 1;
  }
  return current;
}

QTV_BaseClass* QTV_FindTreeMemberByName(QTV_TreeNode* node, const char* name, bool ignoreCase) {
  if (!name) return nullptr;
  for (; node; node = node->GetNextSibling()) {
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) {
      const QTV_List<QTV_BaseClass*> members = group->GetMemberSnapshot();
      for (QTV_BaseClass* member : members) {
        if (!member || !member->IsIntact()) continue;
        const char* memberName = member->GetName().c_str();
        if ((ignoreCase ? StrCmpNoCase(memberName, name) : strcmp(memberName, name)) == 0) return member;
      }
    }
    if (QTV_BaseClass* found = QTV_FindTreeMemberByName(node->GetFirstChild(), name, ignoreCase)) return found;
  }
  return nullptr;
}

QTV_BaseClass* QTV_FindTreeMemberByNameNoCase(QTV_TreeNode* node, const char* name) {
  return QTV_FindTreeMemberByName(node, name, true);
}
