#include "selections/QTV_Selection.h"

#include <bit>
#include <cstring>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "files/QTV_VirtualMemory.h"
#include "object/QTV_TextBlock.h"

static_assert(std::endian::native == std::endian::little, "selection payloads are little-endian in memory and files");

namespace {

// A count from a file: below 0, or beyond what a 32-bit size can carry, is none.
int32_t FileCount(const QTV_String& value) {
  const int32_t count = QTV_TextToInt(value.c_str());
  return count < 0 || count > QTV_Selection::kMaxFileCount ? 0 : count;
}

float* ZeroWeights(int32_t count) {
  if (count <= 0) return nullptr;
  auto* weights = static_cast<float*>(QTV_Calloc(static_cast<uint64_t>(count) * sizeof(float)));
  if (!weights) QTV_ThrowError("Not enough memory for a selection of %d entries", count);
  return weights;
}

// Takes a block back from the paging store; without one (id 0) nothing.
template <class T>
void TakeBack(T*& pointer, uint32_t& id) {
  if (id == 0) return;
  void* block = nullptr;
  uint64_t size = 0;
  QTV_VirtualMemory_Retrieve(&block, &size, &id);
  QTV_Free(pointer);
  pointer = static_cast<T*>(block);
}

// Hands a block in memory to the paging store; a length of 0, or a store
// that is not running, leaves it in memory.
template <class T>
void HandOver(T*& pointer, uint32_t& id, uint64_t length) {
  if (id != 0 || !pointer || length == 0) return;
  if (!QTV_VirtualMemory_IsInitialized()) return;
  void* block = pointer;
  uint32_t handle = 0;
  QTV_VirtualMemory_Store(&block, length, &handle, __FILE__, __LINE__);
  if (handle == 0) return;  // not taken: the block stays here
  pointer = nullptr;
  id = handle;
}

}  // namespace

QTV_Selection::QTV_Selection(int32_t count, int32_t meshID) {
  SetName("%s", "New Selection");
  SelectionType = 0;
  MeshID = meshID;
  Allocate(count);
}

QTV_Selection::~QTV_Selection() { DiscardWeights(); }

QTV_Selection* QTV_Selection::FindByID(uint32_t id) {
  return id ? dynamic_cast<QTV_Selection*>(QTV_BaseClassA::GetByID(id)) : nullptr;
}

uint32_t QTV_Selection::GetMemorySize() const {
  return Compressed ? static_cast<uint32_t>(DeltaCount) * 8u : static_cast<uint32_t>(vcount) * 4u;
}

void QTV_Selection::SetSelectionType(int32_t type) {
  if (type != SelectionType) SelectionType = type;
}

// ---------------------------------------------------------------------------
// Arrays

void QTV_Selection::DiscardWeights() {
  QTV_Free(VSelect);
  VSelect = nullptr;
  QTV_Free(Deltas);
  Deltas = nullptr;
  QTV_VirtualMemory_Free(DeltasPageID);
  DeltasPageID = 0;
  QTV_VirtualMemory_Free(VSelectPageID);
  VSelectPageID = 0;
  Compressed = false;
  DeltaCount = 0;
}

void QTV_Selection::MaterialiseWeights() {
  if (!VSelect && VSelectPageID == 0 && !Compressed && vcount > 0) VSelect = ZeroWeights(vcount);
}

void QTV_Selection::Allocate(int32_t count) {
  if (Compressed) Expand();
  QTV_Free(VSelect);
  VSelect = nullptr;
  vcount = count > 0 ? count : 0;
  VSelect = ZeroWeights(vcount);
}

float* QTV_Selection::WeightsFromPairs(int32_t count) const {
  float* weights = ZeroWeights(count);
  // Pairs come from files: an index outside the array is dropped.
  for (int32_t i = 0; Deltas && i < DeltaCount; ++i)
    if (Deltas[i].index >= 0 && Deltas[i].index < count) weights[Deltas[i].index] = Deltas[i].weight;
  return weights;
}

void QTV_Selection::Expand() {
  if (IsPagedOut()) PageIn("QTV_Selection::Expand()");
  if (!Compressed) {
    MaterialiseWeights();
    return;
  }
  if (!Deltas && DeltaCount > 0) QTV_FatalError("%s", "Deltas == NULL in QTV_Selection::Expand()");
  float* weights = WeightsFromPairs(vcount);
  QTV_Free(VSelect);
  VSelect = weights;
  QTV_Free(Deltas);
  Deltas = nullptr;
  DeltaCount = 0;
  Compressed = false;
}

void QTV_Selection::SetVCount(int32_t count) {
  if (count < 0) count = 0;
  if (count == vcount) return;
  const bool wasPagedOut = IsPagedOut();
  if (wasPagedOut) PageIn("QTV_Selection::SetVCount()");
  float* weights = nullptr;
  if (Compressed) {
    // Straight from the pairs into the new size: the old count (which may
    // come from a file) is never allocated on the way.
    if (!Deltas && DeltaCount > 0) QTV_FatalError("%s", "Deltas == NULL in QTV_Selection::Expand()");
    weights = WeightsFromPairs(count);
    QTV_Free(Deltas);
    Deltas = nullptr;
    DeltaCount = 0;
    Compressed = false;
  } else {
    weights = ZeroWeights(count);
    const int32_t kept = count < vcount ? count : vcount;
    if (VSelect && kept > 0) std::memcpy(weights, VSelect, static_cast<size_t>(kept) * sizeof(float));
  }
  QTV_Free(VSelect);
  VSelect = weights;
  vcount = count;
  Compress();
  if (wasPagedOut) PageOut("QTV_Selection::SetVCount()");
}

float QTV_Selection::GetVSelect(int32_t index) {
  if (vcount <= 0) return 0.0f;
  if (IsPagedOut()) PageIn("QTV_Selection::GetVSelect()");
  if (Compressed) Expand();
  if (index < 0 || index >= vcount || !VSelect) return 0.0f;
  return VSelect[index];
}

void QTV_Selection::SetVSelect(int32_t index, float weight) {
  if (IsPagedOut()) PageIn("SetVSelect()");
  Expand();
  if (index < 0 || index >= vcount || !VSelect) return;
  VSelect[index] = weight;
}

// ---------------------------------------------------------------------------
// Paging

void QTV_Selection::PageOut(const char*) {
  HandOver(Deltas, DeltasPageID, static_cast<uint64_t>(DeltaCount > 0 ? DeltaCount : 0) * 8u);
  HandOver(VSelect, VSelectPageID, static_cast<uint64_t>(vcount > 0 ? vcount : 0) * 4u);
}

void QTV_Selection::Retrieve(const char*) {
  TakeBack(Deltas, DeltasPageID);
  TakeBack(VSelect, VSelectPageID);
}

void QTV_Selection::PageIn(const char* caller) {
  Retrieve(caller);
  if (IsPagedOut()) QTV_ThrowError("Error retreiving selection data in %s", caller ? caller : "");
}

// ---------------------------------------------------------------------------
// Text block

bool QTV_Selection::SaveToStream_Text(FILE* file, bool openBlock) {
  QTV_TRACE("QTV_Selection::SaveToStream_Text", 1);
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("selection", GetName().c_str(), file, openBlock);
  const bool wasPagedOut = IsPagedOut();
  if (wasPagedOut) Retrieve("QTV_Selection::SaveToStream_Text");
  QTV_BaseClass::SaveToStream_Text(file, false);
  QTV_WriteKeyInt(file, "SelectionType", SelectionType);
  QTV_WriteKeyInt(file, "vcount", vcount);
  QTV_WriteKeyInt(file, "DeltaCount", DeltaCount);
  QTV_WriteKeyInt(file, "Compressed", Compressed ? 1 : 0);
  if (Compressed) {
    QTV_WriteBinaryTextBlock(file, Deltas, Deltas ? DeltaCount * 8 : 0, "data");
  } else if (VSelect || vcount == 0) {
    QTV_WriteBinaryTextBlock(file, VSelect, vcount * 4, "data");
  } else {
    // All weights 0 and never needed in memory: zeros for the file only.
    float* zeros = ZeroWeights(vcount);
    QTV_WriteBinaryTextBlock(file, zeros, vcount * 4, "data");
    QTV_Free(zeros);
  }
  if (wasPagedOut) PageOut("QTV_Selection::SaveToStream_Text");
  return true;
}

bool QTV_Selection::LoadFromStream_Text(FILE* file, bool rewind) {
  const bool read = QTV_BaseClass::LoadFromStream_Text(file, rewind);
  // Pairs announced but not held (no payload, or one of the wrong size)
  // would be read past the end when expanding: there are none.
  if (Compressed && !Deltas && DeltasPageID == 0) DeltaCount = 0;
  return read;
}

bool QTV_Selection::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("vcount")) {
    // A second block of the same selection starts over: weights an earlier
    // block left in memory or in the paging store are released, never
    // brought back over this block's.
    DiscardWeights();
    // The zeros are allocated when first needed, not for a count that
    // nothing in the file backs yet.
    vcount = FileCount(value);
  } else if (line.IsKey("SelectionType")) {
    line.GetInt(SelectionType);
  } else if (line.IsKey("DeltaCount")) {
    // The count describes the pairs to come; pairs held already go.
    QTV_Free(Deltas);
    Deltas = nullptr;
    QTV_VirtualMemory_Free(DeltasPageID);
    DeltasPageID = 0;
    DeltaCount = FileCount(value);
  } else if (line.IsKey("Compressed")) {
    line.GetBool(Compressed);
  } else if (line.IsKey("data")) {
    int32_t length = 0;
    char* buffer = QTV_ReadBinaryTextBlock(file, &length);
    if (buffer && Compressed && static_cast<int64_t>(length) == static_cast<int64_t>(DeltaCount) * 8) {
      QTV_Free(Deltas);
      QTV_VirtualMemory_Free(DeltasPageID);
      DeltasPageID = 0;
      Deltas = reinterpret_cast<QTV_SelectionDelta*>(buffer);
      buffer = nullptr;
    } else if (buffer && !Compressed && static_cast<int64_t>(length) == static_cast<int64_t>(vcount) * 4) {
      QTV_Free(VSelect);
      QTV_VirtualMemory_Free(VSelectPageID);
      VSelectPageID = 0;
      VSelect = reinterpret_cast<float*>(buffer);
      buffer = nullptr;
    }
    QTV_Free(buffer);
    PageOut("QTV_Selection::LoadFromStream_Text_ConsiderCommand");
  }
  return line.WasHandled();
}
