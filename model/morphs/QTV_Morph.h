// Morph targets: one shape change of one mesh, a delta for every vertex plus
// the strength with which the mesh adds it to its base positions. A morph's
// delta array goes to the paging store while the morph is not in use and is
// taken back before any access (the mesh's morph container brackets uses).
//
// Text block: "morph\tname" with the common keys, "vcount", the strengths
// and the deltas as one zlib payload ("dataCompressed"); older files carry a
// Base64 "data" block, dense or sparse, which is still read. Sizes from a
// file are checked against what the morph holds before anything is copied,
// and a vertex count is allocated only once a payload backs it (or it stays
// within the owning mesh's vertex count).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "object/QTV_BaseClass.h"
#include "objects/QTV_TreeGroup.h"
#include "mesh/QTV_VertexMap.h"

// Deltas a morph takes in only when they are first read: a reader of a file
// that holds them in another form hands the morph its source (QTV_Morph::
// SetDeltaSource), and the morph fills its array from it once, before the
// first access that reads or changes them.
class QTV_MorphDeltaSource {
 public:
  virtual ~QTV_MorphDeltaSource() = default;
  // Writes the deltas into `deltas`, `vertexCount` vertices of three floats
  // that hold zeros; a vertex without a delta stays zero. Runs under a lock
  // that other morphs share: it must not read any morph. May raise, as when
  // memory runs out: the source is then kept for a later access.
  virtual void Fill(float* deltas, int32_t vertexCount) = 0;
};

class QTV_Morph : public virtual QTV_BaseClass {
 public:
  // `vertexCount` zero deltas in memory; Strength 1, range 0..1.
  QTV_Morph(int32_t vertexCount = 0, int32_t owningMeshID = 0);
  ~QTV_Morph() override;

  // Vertex count times 12 bytes, also while paged out.
  uint32_t GetMemorySize() const override;

  int32_t GetVertexCount() const { return vertexCount_; }
  // Keeps the deltas of the remaining vertices, added ones zero. Takes paged-out
  // deltas back first, so that resizing never drops them.
  void SetVertexCount(int32_t count);

  // The three floats of vertex i (0 <= i < vertex count), paged in first;
  // raises "vertices == NULL in *QTV_Morph::GetVertex(int i)" without deltas.
  float* GetVertex(int32_t i);
  // The delta map, paged in first.
  QTV_VertexMap3D& GetDeltaMap();
  // The whole array (three floats per vertex); null for 0 vertices. Does not
  // page in: raises "QTV_Morph::GetPointerToExpandedArray()" while paged out.
  // Deltas waiting for their source are filled in first.
  float* GetPointerToExpandedArray();
  // Every vertex in ascending order, zero deltas included. The first call
  // pages in; false when there is nothing (more).
  bool GetFirstDelta(int32_t& index, float*& delta);
  bool GetNextDelta(int32_t& index, float*& delta);
  // Every delta := 0 (deltas taken into use first).
  void Clear();
  // Adds the other morph's deltas vertex by vertex on the thread cruncher;
  // nothing for 0 vertices or a different count. The other morph is paged in.
  void Add(QTV_Morph* other);
  // Deltas equal to the source's (resized to its count); records the source's
  // id as the copy source. Name, strengths and flags stay.
  void CopyFrom(QTV_Morph* source);

  // Deltas to take in when first read: the morph's deltas become zeros and
  // stay unfilled until an accessor above, or saving, resizing, copying,
  // adding or loading, needs them; the first of those (on whichever thread,
  // one at a time) fills them from the source, which is then let go. A
  // morph holding a source is not paged out (its array holds no data yet).
  // A null source lets go of one held.
  void SetDeltaSource(std::unique_ptr<QTV_MorphDeltaSource> source);
  // Whether the deltas wait for their source (no accessor read them yet).
  bool HasDeltaSource() const { return source_.load(std::memory_order_acquire) != nullptr; }
  // Whether every delta is known to be +0 without reading them: the block
  // holds the zeros it was allocated with (nothing wrote it, no pointer into
  // it was handed out), is in memory, and no source is to fill it.
  bool HoldsAllocatedZeros() const {
    return zeroBlock_.load(std::memory_order_relaxed) && !IsPagedOut() && !HasDeltaSource() &&
           deltas_.GetCount() >= vertexCount_;
  }

  // ---- Text block ----
  // False with nothing written under "excludeFromSaving". A paged-out morph is
  // paged in for the write and paged out again afterwards.
  bool SaveToStream_Text(FILE* file, bool writeBlockLines) override;
  // Reads the block's lines. A "vcount" larger than both the morph's vertex
  // count and the load limit allocates nothing until a payload of exactly
  // that many deltas has been read; a block that brings none warns and keeps
  // the morph's count.
  bool LoadFromStream_Text(FILE* file, bool rewind) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
  // The largest vertex count a file may give (12 bytes each within 2^31 - 1).
  static constexpr int32_t kMaxFileVertexCount = 0x7fffffff / 12;
  // The load limit of a morph read outside a mesh: a count its file gives
  // without the deltas to back it is taken up to this many vertices.
  static constexpr int32_t kDefaultLoadVertexLimit = 1 << 16;
  // The largest count taken from a block before its payload proves it: the
  // owning mesh's vertex count while the mesh reads its morph tree; a
  // negative limit restores the default.
  void SetLoadVertexLimit(int32_t limit) { loadVertexLimit_ = limit < 0 ? kDefaultLoadVertexLimit : limit; }

  // Paging; the caller name only labels the call. Without a running paging
  // store the deltas stay in memory.
  void PageIn(const char* caller);
  void PageOut(const char* caller);
  bool IsPagedOut() const { return deltas_.GetPageHandle() != 0; }

  // The changed mark (set at construction and by MarkChanged; cleared by its reader).
  void MarkChanged() { changed_ = true; }
  bool IsChanged() const { return changed_; }
  void ClearChanged() { changed_ = false; }

  // The weld refresh mark of the mesh's weld container.
  bool IsWeldRefreshFlagClear() const { return !weldRefresh_; }
  void SetWeldRefreshFlag() { weldRefresh_ = true; }
  void MarkDeltasChanged() {
    weldRefresh_ = false;
    changed_ = true;
  }

 private:
  // Takes the deltas back; raises "Error retreiving morph data in %s" when
  // they stay in the paging store.
  void PageInChecked(const char* accessor);

  // The source's deltas filled in, when it holds some still.
  void TakeSourcedDeltas() {
    if (source_.load(std::memory_order_acquire)) FillFromSource();
  }
  void FillFromSource();

  // The deltas of a payload that proved the pending vertex count.
  void TakeProvenDeltas(const void* bytes, int32_t count);

  QTV_VertexMap3D deltas_;
  bool weldRefresh_ = false;
  int32_t loadVertexLimit_ = kDefaultLoadVertexLimit;
  int32_t pendingVertexCount_ = -1;  // a "vcount" of the block being read that no payload proved yet
  std::atomic<QTV_MorphDeltaSource*> source_{nullptr};  // owned; null once filled
  // The deltas' block holds the zeros it was allocated with: nothing wrote it
  // and no pointer into it was handed out (every accessor clears the mark).
  // Relaxed: the accessors that clear it may run on several threads at once.
  std::atomic<bool> zeroBlock_{false};
  void ForgetZeroBlock() {
    if (zeroBlock_.load(std::memory_order_relaxed)) zeroBlock_.store(false, std::memory_order_relaxed);
  }

 public:
  bool Compressed = false;
  int32_t DeltaCount = 0;
  int32_t owningMeshID = 0;
  float Strength = 1.0f;
  float MinStrength = 0.0f;
  float MaxStrength = 1.0f;

 private:
  int32_t vertexCount_ = 0;
  int32_t cursor_ = 0;
  bool changed_ = true;
};

// The morph tree of one mesh: a top group whose members are the mesh's
// morphs, saved under its block keyword ("morphs"); nested folders are
// morph tree groups too. The group owns its morphs.
class QTV_MorphTreeGroup : public QTV_TopTreeGroup {
 public:
  QTV_MorphTreeGroup() = default;
  QTV_MorphTreeGroup(void* owner, const char* name, const char* blockKind);

  // A nested "group" block: a child folder of this class, read whole.
  bool LoadChildGroup(FILE* file, const QTV_String& key, const QTV_String& value) override;
  // The group's keys, then "morph": read into the tree's morph of exactly that
  // name (names differing only in case stay apart) or a new one appended here,
  // with the root's load vertex limit. A new morph is named after the block's
  // title until a "Name" line names it; a name another morph of the tree
  // bears is numbered (QTV_TreeGroup::KeepMemberNameApart).
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // The load vertex limit (QTV_Morph::SetLoadVertexLimit) the morphs read into
  // this tree get: the mesh sets its vertex count on the root while it reads
  // the tree; negative for the morphs' default.
  int32_t loadVertexLimit = -1;

  // The folder a group path ("Root:Face:Eyes:") names below `start`; the first
  // element (the root's name) is skipped; names compare ignoring case. Missing
  // folders are created with `create`, else null.
  static QTV_MorphTreeGroup* FindOrCreateFolder(QTV_MorphTreeGroup* start, const char* path, bool create);
  // Depth first from `folder` (its members, its children, its later siblings):
  // the first member named `name` ignoring case, when it is a morph.
  static QTV_Morph* FindMorphByName(QTV_TreeNode* folder, const char* name);
};

// The shared body of the two folder classes' path walk and name search.
QTV_TreeGroup* QTV_FindOrCreateGroupFolder(QTV_TreeGroup* start, const char* path, bool create,
                                           QTV_TreeGroup* (*makeFolder)());
QTV_BaseClass* QTV_FindTreeMemberByNameNoCase(QTV_TreeNode* folder, const char* name);
// The same search with the letter case compared or not. Readers compare it,
// so that names differing only in case stay apart when a file is read back.
QTV_BaseClass* QTV_FindTreeMemberByName(QTV_TreeNode* folder, const char* name, bool ignoreCase);
