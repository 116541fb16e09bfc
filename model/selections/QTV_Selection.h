// The stored form of one soft selection of one mesh: a float weight for every
// vertex (type 0) or every polygon (type 1). Presets, undo steps and the
// mesh's tree of stored selections hold these; the live weights stay in the
// mesh's hot-selection container.
//
// The weights are held full (VSelect, one float per entry) or compact
// (Deltas, entry/weight pairs, only as read from a file). While a selection
// is idle its arrays lie in the paging store (the page ids are set and the
// pointers null) and come back on the next access. Weights are stored as
// given, never clamped.
//
// Text block: "selection\tname", the common keys, "SelectionType", "vcount",
// "DeltaCount", "Compressed" and the Base64 "data" block of the form held.
// A block is outside input: counts below 0 (or too large to be a size) read
// as an empty selection, pairs naming an entry outside 0..vcount-1 are
// dropped, and a count the payload does not back allocates nothing until the
// weights are used or resized.
#pragma once

#include <cstdint>
#include <cstdio>

#include "mesh/containers/QTV_MeshHotSelectionContainer.h"
#include "object/QTV_BaseClass.h"

// One pair of the compact form: 8 bytes, little-endian in files.
struct QTV_SelectionDelta {
  int32_t index;
  float weight;
};
static_assert(sizeof(QTV_SelectionDelta) == 8, "a pair is 8 bytes in files");

class QTV_Selection : public QTV_BaseClass, public QTV_StoredSelection {
 public:
  // "New Selection", type 0, `count` weights of 0 in memory.
  explicit QTV_Selection(int32_t count = 0, int32_t meshID = 0);
  // Frees the arrays in memory and releases the blocks in the paging store.
  ~QTV_Selection() override;

  bool IsReadOnly() const override { return false; }
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // Starts every block afresh where it counts (see the .cpp) and leaves no
  // announced pairs that are not held.
  bool LoadFromStream_Text(FILE* file, bool rewind) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
  // DeltaCount * 8 when compact, else vcount * 4.
  uint32_t GetMemorySize() const override;

  // ---- QTV_StoredSelection ----
  int32_t GetSelectionType() const override { return SelectionType; }
  void SetSelectionType(int32_t type) override;
  int32_t GetVCount() override { return vcount; }
  void SetVCount(int32_t count) override;
  void Expand() override;
  // Packs nothing: the full form is never turned into pairs.
  void Compress() override {}
  bool IsCompressed() const override { return Compressed; }
  // 0 for an empty selection (without paging in) and for an index outside
  // 0..vcount-1; otherwise paged in and expanded first.
  float GetVSelect(int32_t index) override;
  // Paged in and expanded first; an index outside 0..vcount-1 is ignored.
  void SetVSelect(int32_t index, float weight) override;
  void PageOut(const char* caller) override;
  void PageInQuietly(const char* caller) override { Retrieve(caller); }

  // Expands, then `count` weights of 0 in memory.
  void Allocate(int32_t count);
  // Both arrays back from the paging store; raises "Error retreiving selection
  // data in %s" (the caller's name) when either stays there.
  void PageIn(const char* caller);
  // Both arrays back, without the test.
  void Retrieve(const char* caller);
  bool IsPagedOut() const { return DeltasPageID != 0 || VSelectPageID != 0; }

  // The selection of that id, or null (0, unknown, another class).
  static QTV_Selection* FindByID(uint32_t id);

  // The largest count a file may give: its weights or pairs stay a 32-bit size.
  static constexpr int32_t kMaxFileCount = 0x7fffffff / 8;

  // ---- Fields ----
  bool Compressed = false;
  uint32_t DeltasPageID = 0;
  uint32_t VSelectPageID = 0;
  int32_t SelectionType = 0;
  int32_t MeshID = 0;
  // Full form. Null with vcount > 0 (and no page id) while the weights are
  // all 0 and were never needed in memory: the first use allocates them.
  float* VSelect = nullptr;
  QTV_SelectionDelta* Deltas = nullptr;
  int32_t vcount = 0;
  int32_t DeltaCount = 0;

 private:
  // Allocates the zero weights of a full selection that holds none yet.
  void MaterialiseWeights();
  // Frees both arrays, releases both paged blocks; full form, no pairs.
  void DiscardWeights();
  // Weights of `count` entries from the pairs (outside indices dropped);
  // null for count 0.
  float* WeightsFromPairs(int32_t count) const;
};
