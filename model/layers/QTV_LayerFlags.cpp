// The saved form of the display groups: the "layer" blocks, the membership
// block "LayerFlags" (one bit row per polygon, zlib level 1 through the
// binary data blocks) and the legacy "PolygonLayerFlags" words.
#include <cstring>
#include <vector>

#include "base/QTV_BigFlagArray.h"
#include "base/String_Functions.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "layers/QTV_LayerManager.h"
#include "managers/QTV_IOManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

namespace {

constexpr int32_t kHiddenWordBit = 29;
constexpr int32_t kLockedWordBit = 30;
constexpr int32_t kFirstUserGroup = 3;
// A legacy word holds 29 user groups in bits 0..28: groups 3..31.
constexpr int32_t kLegacyGroupLimit = 32;

int32_t InputInt(const char* name) { return QTV_IOManagerInterface::Get().GetCustomPropertyInt(name); }

// Whether the group goes into the file being written: not excluded from
// saving, and in a template not hidden from the manager.
bool IsSavedGroup(QTV_DisplayGroup* group, bool outputtingTemplate) {
  if (group->GetCustomPropertyBool("excludeFromSaving")) return false;
  return !(outputtingTemplate && group->GetCustomPropertyBool("HIDDEN_FROM_MANAGER"));
}

const char* OwnerName(QTV_Mesh* mesh) {
  QTV_Object* owner = mesh->GetOwnerObject();
  return owner ? owner->GetName().c_str() : mesh->GetName().c_str();
}

}  // namespace

// ---------------------------------------------------------------------------
// "layer" blocks

void QTV_LayerManager::WriteDisplayGroupBlocks(FILE* file, bool outputtingTemplate) {
  std::vector<QTV_DisplayGroup*> shown;
  GetShownDisplayGroups(shown);
  for (QTV_DisplayGroup* group : shown)
    if (!outputtingTemplate || !group->GetCustomPropertyBool("HIDDEN_FROM_MANAGER")) group->SaveToStream_Text(file, true);
}

bool QTV_LayerManager::ReadDisplayGroupBlock(FILE* file, int32_t index) {
  QTV_DisplayGroup* group = ResolveLoadedDisplayGroup(index);
  if (!group) return false;
  group->LoadFromStream_Text(file, false);
  group->SetCollapsed(true);
  return true;
}

QTV_DisplayGroup* QTV_LayerManager::ResolveLoadedDisplayGroup(int32_t index) {
  // Blocks resolve against the fixed head: without it every block would land
  // one place early.
  if (!GetAllPolygonsGroup()) CreateDefaultDisplayGroups();
  if (InputInt("LOAD_FILE_MAJOR_VERSION") >= 6) {
    if (index == 0) return GetAllPolygonsGroup();
  } else {
    if (index == 0) return GetAllPolygonsGroup();
    if (index == 30) return GetHiddenGroup();
    if (index == 31) return GetLockedGroup();
  }
  // Every group widens every mesh's rows by a column.
  if (GetDisplayGroupCount() >= kMaxDisplayGroups) return nullptr;
  return AddNewDisplayGroup();
}

// ---------------------------------------------------------------------------
// "LayerFlags"

bool QTV_LayerManager::SaveLayerFlags(FILE* file, QTV_Mesh* mesh) {
  if (!mesh) return false;
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  char* data = nullptr;
  int bytes = 0;
  if (!flags.GetData(&data, &bytes) || !data || bytes <= 0) return false;

  // The columns of the groups the file holds: the fixed three and every
  // written user group, in list order. A group left out takes its column
  // with it, so that the reader's columns follow the blocks it reads.
  const bool outputtingTemplate = QTV_IOManagerInterface::Get().GetCustomPropertyBool("OUTPUTTING_TEMPLATE");
  const int width = flags.GetWidth();
  std::vector<int> columns;
  for (int c = 0; c < width && c < kFirstUserGroup; ++c) columns.push_back(c);
  for (int c = kFirstUserGroup; c < width; ++c) {
    QTV_DisplayGroup* group = GetDisplayGroupByIndex(c);
    if (group && IsSavedGroup(group, outputtingTemplate)) columns.push_back(c);
  }
  if (static_cast<int>(columns.size()) == width) {
    QTV_WriteBinaryDataBlock(file, data, static_cast<uint64_t>(bytes), "LayerFlags");
    return true;
  }
  BigFlagArray written;
  written.Allocate(static_cast<int>(columns.size()), flags.GetRowCount());
  for (int row = 0; row < flags.GetRowCount(); ++row)
    for (size_t c = 0; c < columns.size(); ++c)
      if (flags.GetBit(row, columns[c])) written.SetBit(row, static_cast<int>(c));
  char* compact = nullptr;
  int compactBytes = 0;
  if (!written.GetData(&compact, &compactBytes) || compactBytes <= 0) return false;
  QTV_WriteBinaryDataBlock(file, compact, static_cast<uint64_t>(compactBytes), "LayerFlags");
  return true;
}

bool QTV_LayerManager::LoadObjectLayerData(FILE* file, QTV_Mesh* mesh) {
  if (!mesh) return false;
  const int width = GetDisplayGroupCount();
  const int rows = mesh->GetPolygonCount();
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  // A resize copies bit by bit: only when the sizes change.
  if (flags.GetWidth() != width || flags.GetRowCount() != rows) flags.Resize(width, rows);
  if (flags.GetByteCount() <= 0) return false;

  // The file's rows have a column per "layer" block read and the two fixed
  // groups it does not write blocks for.
  const int64_t readColumns = static_cast<int64_t>(InputInt("INPUT_DISPLAY_GROUP_COUNT")) + 2;
  BigFlagArray loaded;
  bool read = readColumns > 0 && readColumns <= 0x7FFFFFFF;
  if (read) {
    loaded.Allocate(static_cast<int>(readColumns), rows);
    char* data = nullptr;
    int bytes = 0;
    read = loaded.GetData(&data, &bytes) &&
           QTV_ReadBinaryDataBlockOfSize(file, reinterpret_cast<unsigned char*>(data), bytes);
  }
  if (!read) {
    QTV_OS::PrintWarning("Error loading layer data for object '%s'", OwnerName(mesh));
    return false;
  }
  if (loaded.GetWidth() != width) {
    loaded.Resize(width, rows);
  } else if (width & 7) {
    // Bits past the last column of a row stay clear whatever the file held.
    char* data = nullptr;
    int bytes = 0;
    loaded.GetData(&data, &bytes);
    const int rowBytes = (width + 7) / 8;
    const auto mask = static_cast<unsigned char>((1u << (width & 7)) - 1u);
    for (int row = 0; data && row < rows; ++row) data[static_cast<size_t>(row) * rowBytes + rowBytes - 1] &= mask;
  }

  const int offset = InputInt("INPUT_DISPLAY_GROUP_OFFSET");
  if (offset != 0) {
    for (int row = 0; row < rows; ++row) {
      if (width > 0) loaded.SetBit(row, 0);
      if (width > 1) loaded.ClearBit(row, 1);
      if (width > 2) loaded.ClearBit(row, 2);
      for (int j = width - 1; j >= offset + kFirstUserGroup; --j) {
        if (loaded.GetBit(row, j - offset))
          loaded.SetBit(row, j);
        else
          loaded.ClearBit(row, j);
        loaded.ClearBit(row, j - offset);
      }
    }
  }
  if (!flags.MergeFrom(loaded)) {
    QTV_OS::PrintWarning("%s", "Error merging display group flags");
    return false;
  }
  return true;
}

bool QTV_LayerManager::LoadObjectLayerFlags(FILE* file, QTV_Mesh* mesh) {
  const int rows = mesh ? mesh->GetPolygonCount() : 0;
  const int width = GetDisplayGroupCount();
  // Rows made before groups were added take their columns now, whether or
  // not the block can be read.
  if (mesh) {
    QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
    if (flags.GetByteCount() != 0 && (flags.GetWidth() != width || flags.GetRowCount() != rows))
      flags.Resize(width, rows);
  }
  int32_t length = 0;
  char* data = QTV_ReadBinaryTextBlock(file, &length);
  if (!data) return true;
  if (!mesh || static_cast<int64_t>(length) != 4 * static_cast<int64_t>(rows)) {
    QTV_Free(data);
    return true;
  }
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  if (flags.GetWidth() != width || flags.GetRowCount() != rows) flags.Resize(width, rows);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (int p = 0; p < rows; ++p) {
    const uint32_t word = static_cast<uint32_t>(bytes[4 * p]) | static_cast<uint32_t>(bytes[4 * p + 1]) << 8 |
                          static_cast<uint32_t>(bytes[4 * p + 2]) << 16 | static_cast<uint32_t>(bytes[4 * p + 3]) << 24;
    if (width > 0) flags.SetBit(p, 0);
    for (int j = 1; j < width; ++j) {
      // Groups past the word's 29 user bits had no bit of their own.
      int bit = -1;
      if (j == 1)
        bit = kHiddenWordBit;
      else if (j == 2)
        bit = kLockedWordBit;
      else if (j < kLegacyGroupLimit)
        bit = j - kFirstUserGroup;
      if (bit >= 0 && (word >> bit) & 1u)
        flags.SetBit(p, j);
      else
        flags.ClearBit(p, j);
    }
  }
  QTV_Free(data);
  return true;
}

bool QTV_LayerManager::ReadLayerFlags(QTV_Mesh* mesh, FILE* file, bool polygonFlags) {
  if (!mesh) return false;
  if (polygonFlags) return LoadObjectLayerFlags(file, mesh);
  // A mesh without polygons reads no block: the caller passes over it.
  if (mesh->GetPolygonCount() <= 0) return false;
  LoadObjectLayerData(file, mesh);
  return true;
}

// ---------------------------------------------------------------------------
// After a load

void QTV_LayerManager::RemoveDuplicateDisplayGroups() {
  // The groups read have their numbers, and every mesh its columns, first.
  RebuildLayerLists();
  ResizeDisplayGroupFlags();
  const int32_t count = GetDisplayGroupCount();
  for (int32_t i = 0; i < count; ++i)
    if (QTV_DisplayGroup* group = GetDisplayGroupByIndex(i)) group->SetHighlighted(false);
  QTV_DisplayGroup* lastFound = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    QTV_DisplayGroup* group = GetDisplayGroupByIndex(i);
    if (!group || group->IsFixed) continue;
    for (int32_t j = i + 1; j < count; ++j) {
      QTV_DisplayGroup* later = GetDisplayGroupByIndex(j);
      if (!later || StrCmpNoCase(group->GetName().c_str(), later->GetName().c_str()) != 0) continue;
      group->SetHighlighted(true);
      lastFound = group;
      // The survivor is the last of the name: it keeps the memberships of
      // every earlier group of its name.
      QTV_DisplayGroup* survivor = later;
      for (int32_t k = count - 1; k > j; --k) {
        QTV_DisplayGroup* candidate = GetDisplayGroupByIndex(k);
        if (candidate && StrCmpNoCase(candidate->GetName().c_str(), group->GetName().c_str()) == 0) {
          survivor = candidate;
          break;
        }
      }
      for (QTV_Mesh* mesh : [] {
             std::vector<QTV_Mesh*> meshes;
             if (QTV_ObjectManager* objects = QTV_GetObjectManager())
               for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front())
                 if (QTV_Mesh* m = static_cast<QTV_Object*>(queue)->GetMesh()) meshes.push_back(m);
             return meshes;
           }()) {
        QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
        for (int p = 0; p < flags.GetRowCount(); ++p)
          if (flags.GetFlag(p, group->Number)) flags.SetFlag(p, survivor->Number, true);
      }
      break;
    }
  }
  if (!lastFound) return;
  MakeDisplayGroupCurrent(lastFound);
  DeleteDisplayGroups(false);
}
