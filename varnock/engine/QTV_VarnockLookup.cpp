// Lookup files: load, create, save, filter and bleed lookup tables, and the
// surface box of a destination tile.
//
// A table that could not be read whole starts empty: the building stage goes
// on with it and writes it back, so it must never carry undefined entries.
// Inside a pack a lookup member is unpacked only up to 12 x W x H + 11 bytes
// (what the size check lets pass); a bigger member is unreadable.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/QTV_Memory.h"
#include "engine/QTV_VarnockDetail.h"
#include "engine/QTV_VarnockLookupKernels.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "files/QTV_ChunkedRead.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_SafeFileWriter.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "packs/QTV_VarnockPackFiles.h"
#include "platform/QTV_OS.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// The 11 spare bytes are one less than an entry, because the size check divides and drops the
// rest: a 2 x 2 table may have 48 + 11 = 59 bytes, and 59 / 12 is still 4.
uint64_t LookupMemberLimit(const MapGroupInfo* group) { return group->EntryCount() * sizeof(QTV_LookupEntry) + 11; }

// One record is shared by all the chunks of a pass. Input and output must be different tables,
// since a row also reads the rows above and below it, which may belong to another chunk.
struct FilterWork {
  const QTV_LookupEntry* input;
  QTV_LookupEntry* output;
  int32_t width, height;
};

int ProcessEnhancedFilterViaUVBlurring_ThreadFunc(TThreadCruncherChunk* chunk) {
  auto* work = static_cast<FilterWork*>(chunk->data);
  QTV_FilterLookupRows(work->input, work->output, work->width, work->height, chunk->first, chunk->end);
  return 0;
}

// The output starts as a copy of the source, because the kernel writes only the empty texels it
// can fill.
struct BleedWork {
  const QTV_LookupEntry* source;
  QTV_LookupEntry* output;
  int32_t width, height;
};

int BleedLookupFile_ThreadFunc(TThreadCruncherChunk* chunk) {
  auto* work = static_cast<BleedWork*>(chunk->data);
  QTV_BleedLookupRows(work->source, work->output, work->width, work->height, chunk->first, chunk->end);
  return 0;
}

// Leaves the file at its start, so the caller can read the first entry at once. On failure `size`
// is not set.
bool SizeOf(FILE* file, uint64_t& size) {
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  off_t end = ftello(file);
  if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

// Why a lookup file of the wrong size cannot serve its group.
std::string LookupSizeReason(const MapGroupInfo* group, uint64_t size) {
  char text[240];
  snprintf(text, sizeof text, "it holds %llu bytes where the map group \"%s\" of %d x %d texels needs %llu",
           static_cast<unsigned long long>(size), group->name.c_str(), group->width, group->height,
           static_cast<unsigned long long>(group->EntryCount() * sizeof(QTV_LookupEntry)));
  return text;
}

std::string LookupErrorText(const std::string& path, const std::string& reason) {
  return "The lookup file " + path + " of the conversion cannot be read: " + reason + ".";
}

// What makes a table read whole unusable, or empty when nothing does: an
// entry no writer makes (a polygon below -1, a UV that is not a number), or,
// with the source's polygon count known (not negative), entries of which
// none names a polygon of the source.
std::string LookupDamage(const MapGroupInfo* group, int32_t sourcePolygons) {
  // One fitting entry is enough to accept a table. For a source of 100 polygons, entries naming 5
  // and 400 pass, while 150 and 400 fail with 400 reported. A table holding only -1 passes too,
  // and a negative sourcePolygons turns the fit test off.
  const uint64_t count = group->EntryCount();
  int64_t highest = -1;
  bool fits = false;
  for (uint64_t i = 0; i < count; ++i) {
    const QTV_LookupEntry& e = group->lookup[i];
    if (e.polygon < -1 || !std::isfinite(e.u) || !std::isfinite(e.v)) {
      char text[200];
      // The texel is given as column, then row: entry 10 of a table 4 wide is reported as (2, 2).
      snprintf(text, sizeof text, "is damaged: the entry of texel (%llu, %llu) holds %s",
               static_cast<unsigned long long>(i % static_cast<uint64_t>(group->width)),
               static_cast<unsigned long long>(i / static_cast<uint64_t>(group->width)),
               e.polygon < -1 ? "a polygon number below -1" : "a texture position that is not a number");
      return text;
    }
    highest = std::max<int64_t>(highest, e.polygon);
    if (e.polygon >= 0 && e.polygon < sourcePolygons) fits = true;
  }
  if (sourcePolygons < 0 || highest < 0 || fits) return std::string();
  char text[240];
  snprintf(text, sizeof text,
           "does not fit the source figure: its entries name source polygons up to %lld, and the source figure has "
           "%d; the conversion pack may be damaged, or made for another figure",
           static_cast<long long>(highest), sourcePolygons);
  return text;
}

// The table as the lookup file `path`, written whole or not at all.
bool WriteTable(const std::string& path, const QTV_LookupEntry* table, uint64_t count) {
  QTV_SafeFileWriter writer(path.c_str());
  if (!writer.File()) return false;
  const bool written = fwrite(table, sizeof(QTV_LookupEntry), count, writer.File()) == count;
  return writer.Commit() && written;
}

void EmptyTable(MapGroupInfo* group) { std::fill(group->lookup, group->lookup + group->EntryCount(), QTV_LookupEntry()); }

}  // namespace

std::string QTV_VarnockTransferEngine::GetLookupFileName(const MapGroupInfo* group) const {
  return ConfigurationFolder() + "_S2D_" + (group ? group->name : std::string()) + ".raw";
}

// A missing file is normal here, as the table is still to be built. The later failures are
// reported, but the allocated table stays with the group so that building can go on.
void QTV_VarnockTransferEngine::LoadOrCreateLookup(MapGroupInfo* group) {
  if (!group || !group->AllocateLookup()) return;
  const std::string path = GetLookupFileName(group);
  if (!QTV_VarnockFileExists(path.c_str(), UINT64_MAX)) return;
  FILE* file = QTV_VarnockOpenFile(path.c_str(), "rb", LookupMemberLimit(group));
  if (!file) {
    QTV_OS::ShowError("Error loading the file %s", path.c_str());
    return;
  }
  uint64_t size = 0;
  // SizeOf also rewinds the file for the read below. The division lets up to 11 trailing bytes
  // pass, in step with LookupMemberLimit.
  if (!SizeOf(file, size) || size / sizeof(QTV_LookupEntry) != group->EntryCount()) {
    QTV_OS::PrintWarning("The following file's size is out of sync...\n\n%s\n\n please clean it before proceeding",
                         path.c_str());
    QTV_fclose(file);
    return;
  }
  if (QTV_fread(group->lookup, sizeof(QTV_LookupEntry), group->EntryCount(), file) != group->EntryCount()) {
    QTV_OS::PrintWarning("The following file's failed to load...\n\n%s", path.c_str());
    // A short read may already have overwritten part of the table. The returns above come before
    // any entry is read and need no such reset.
    EmptyTable(group);
  }
  QTV_fclose(file);
}

void QTV_VarnockTransferEngine::SaveLookup(MapGroupInfo* group) {
  if (!group || !group->lookup) return;
  const std::string path = GetLookupFileName(group);
  // Through a temporary file: a write that fails (a full disk) leaves the
  // table built so far by the earlier runs as it was.
  if (!WriteTable(path, group->lookup, group->EntryCount())) {
    QTV_OS::ShowError("Cannot write the file %s", path.c_str());
    return;
  }
  // Freed only once the file is written; after a failure the table stays in memory, so the result
  // is not lost.
  group->FreeLookup();
}

// Turns the strength into a rounded pass count from 0 to 10: 0.25 gives 2.5 and so 3 passes, while
// 0.04 gives 0.4 and so none.
int QTV_VarnockTransferEngine::FilterPassCount() const {
  if (!clientMode || simpleFileNames) return 0;
  const float scaled = enhancedFilterStrength * 10.0f;
  // Written as a negation so that a strength that is not a number also means no passes; it must
  // not reach the integer cast.
  if (!(scaled > 0.0f)) return 0;
  return static_cast<int>(std::min(10.0f, std::floor(scaled + 0.5f)));
}

// Unlike LoadOrCreateLookup, this needs a complete table: a file that is missing, short or damaged
// sets error 7. After a failed read or damage check the table is freed, so no partial data stays
// with the group.
void QTV_VarnockTransferEngine::LoadLookupForTransfer(MapGroupInfo* group) {
  if (!group) return;
  const std::string path = GetLookupFileName(group);
  std::string why;
  FILE* file = QTV_VarnockOpenFile(path.c_str(), "rb", LookupMemberLimit(group), &why);
  if (!file) {
    // A size that cannot serve the group says more than how the copy failed.
    uint64_t size = 0;
    std::string reason = why.empty() ? "it cannot be unpacked" : why;
    if (QTV_VarnockFileSize(path.c_str(), size) && size / sizeof(QTV_LookupEntry) != group->EntryCount())
      reason = LookupSizeReason(group, size);
    SetError(7, LookupErrorText(path, reason));
    return;
  }
  if (!group->AllocateLookup()) {
    QTV_fclose(file);
    char reason[160];
    snprintf(reason, sizeof reason, "there is no memory for a table of %d x %d texels", group->width, group->height);
    SetError(7, LookupErrorText(path, reason));
    return;
  }
  const uint64_t count = group->EntryCount();
  // Cleared before the read and saved right after it, because closing the file may change errno.
  // The stream's error flag must also be asked for before the close.
  errno = 0;
  const uint64_t read = QTV_fread(group->lookup, sizeof(QTV_LookupEntry), count, file);
  const bool readError = ferror(file) != 0;
  const int readErrno = errno;
  QTV_fclose(file);
  if (read != count) {
    group->FreeLookup();
    uint64_t size = 0;
    std::string reason;
    // The most telling reason comes first: the system's own error text, then the file's size
    // against the group's, and last the plain statement that the file ends early.
    if (readError && readErrno != 0) reason = std::strerror(readErrno);
    else if (QTV_VarnockFileSize(path.c_str(), size)) reason = LookupSizeReason(group, size);
    else reason = "it ends early";
    SetError(7, LookupErrorText(path, reason));
    return;
  }
  // A table of the right size may still be damaged, or made for another
  // source figure: said so here, before a transfer that would convert
  // nothing and leave the source's maps to take the blame.
  if (const std::string damage = LookupDamage(group, sourceMesh ? sourceMesh->GetPolygonCount() : -1); !damage.empty()) {
    group->FreeLookup();
    SetError(7, "The lookup file " + path + " of the conversion " + damage + ".");
    return;
  }

  const int passes = FilterPassCount();
  if (passes == 0) return;
  // A second table is needed because a pass cannot filter in place: its neighbours must still hold
  // the values of the pass before.
  auto* second = static_cast<QTV_LookupEntry*>(QTV_Malloc(count * sizeof(QTV_LookupEntry)));
  if (!second) return;  // the table stays unfiltered
  QTV_LookupEntry* input = group->lookup;
  QTV_LookupEntry* output = second;
  for (int pass = 0; pass < passes; ++pass) {
    FilterWork work{input, output, group->width, group->height};
    // `work` lives on this pass's stack and the next pass reads its output, so this relies on
    // QTV_ThreadCrunch returning only when all rows are done.
    QTV_ThreadCrunch(group->height, &ProcessEnhancedFilterViaUVBlurring_ThreadFunc, &work,
                     "ProcessEnhancedFilterViaUVBlurring_ThreadFunc", 90);
    // After the swap `input` is the newest result, whether or not another pass follows.
    std::swap(input, output);
  }
  // An odd number of passes ends in the second table: three go lookup to second, second to lookup,
  // lookup to second. The group owns only its own table, so the result is copied back before the
  // second is freed.
  if (input != group->lookup) std::copy(input, input + count, group->lookup);
  QTV_Free(second);
}

void QTV_VarnockTransferEngine::BleedLookupFiles() {
  if (!QTV_OS::Confirm("Are you sure that you want to bleed the files now?\n\nIt may take a while so please be patient."))
    return;
  // The groups must be read first, since their sizes decide how many entries are expected from
  // each file.
  ReadMapGroups(nullptr, "DestMapGroups.txt");
  for (size_t i = 0; i < mapGroups.size(); ++i) BleedLookupFile(mapGroups[i].get());
}

// Works on plain files only, because the result is written back to the same path. Each failure
// warns and returns, so the loop in BleedLookupFiles goes on with the next group.
void QTV_VarnockTransferEngine::BleedLookupFile(MapGroupInfo* group) {
  if (!group) return;
  const std::string path = GetLookupFileName(group);
  if (!QTV_OS::FileExists(path.c_str())) {
    QTV_OS::PrintWarning("Cannot find the file %s", path.c_str());
    return;
  }
  const uint64_t count = group->EntryCount();
  std::vector<QTV_LookupEntry> table, original;
  try {
    // A group too large for memory is skipped with a warning instead of ending the whole run.
    table.resize(count);
  } catch (const std::bad_alloc&) {
    QTV_OS::PrintWarning("Error loading the file %s", path.c_str());
    return;
  }
  FILE* file = QTV_fopen(path.c_str(), "rb");
  if (!file) {
    QTV_OS::PrintWarning("Error loading the file %s", path.c_str());
    return;
  }
  const bool read = QTV_fread(table.data(), sizeof(QTV_LookupEntry), count, file) == count;
  QTV_fclose(file);
  if (!read) {
    QTV_OS::PrintWarning("Error reading the data from the file %s", path.c_str());
    return;
  }
  try {
    // The fill reads from this untouched copy. Reading the table being written would let filled
    // texels spread further, and the result would depend on the order in which the threads run.
    original = table;
  } catch (const std::bad_alloc&) {
    QTV_OS::PrintWarning("Error loading the file %s", path.c_str());
    return;
  }
  BleedWork work{original.data(), table.data(), group->width, group->height};
  QTV_ThreadCrunch(group->height, &BleedLookupFile_ThreadFunc, &work, "BleedLookupFile_ThreadFunc", 100);

  QTV_SafeFileWriter writer(path.c_str());
  if (!writer.File()) {
    QTV_OS::PrintWarning("Error saving the file %s", path.c_str());
    return;
  }
  const bool written = fwrite(table.data(), sizeof(QTV_LookupEntry), count, writer.File()) == count;
  // After a short write Commit is not called, so the incomplete table is not put in place of the
  // old file.
  if (!written || !writer.Commit()) QTV_OS::PrintWarning("Error writing data from to file %s", path.c_str());
}

void GetPolygonUVBounds(QTV_Mesh* mesh, int32_t polygon, float uvMin[2], float uvMax[2]) {
  uvMin[0] = uvMin[1] = uvMax[0] = uvMax[1] = 0.0f;
  if (!mesh) return;
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  const int32_t textureVertices = mesh->GetTextureVertexCount();
  const float* uvs = mesh->GetTextureVertices().GetData();
  // The first usable corner sets both ends of the box. Without this the zeros set above would
  // count as a corner, and U values of 0.4 and 0.7 would give 0 to 0.7.
  bool first = true;
  for (int32_t k = 0; k < corners; ++k) {
    const int32_t t = mesh->GetPolygonCornerTextureVertex(polygon, k);
    // Corners without a valid texture vertex are passed over; reading them would go outside the UV
    // array.
    if (t < 0 || t >= textureVertices) continue;
    for (int a = 0; a < 2; ++a) {
      const float value = uvs[2 * t + a];
      if (first || value < uvMin[a]) uvMin[a] = value;
      if (first || value > uvMax[a]) uvMax[a] = value;
    }
    first = false;
  }
}

// Finds the box in space of the destination polygons that fall on the tile. When none does it
// answers false and leaves the tile's bounds untouched, so the caller must check the answer before
// using them.
bool QTV_VarnockTransferEngine::CalculateMinMaxFromDest(QTV_DestMapInfo* tile) {
  if (!destMesh || !tile || !tile->mapGroup) return false;
  const int32_t polygons = destMesh->GetPolygonCount();
  const int32_t vertices = destMesh->GetVertexCount();
  const float* positions = destMesh->GetDisplayedPositions().GetData();
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  int32_t previousMaterial = -2;
  bool inGroup = false;
  for (int32_t p = 0; p < polygons; ++p) {
    if (restrictToDestSelection && destMesh->GetPolygonSelection(p) < 1.1920929e-7f) continue;
    const int32_t materialIndex = destMesh->GetPolygonMaterial(p);
    // The group's materials are searched only when the index differs from the previous polygon's,
    // which saves work as polygons of one material often follow each other.
    if (materialIndex != previousMaterial) {
      previousMaterial = materialIndex;
      QTV_Material* material = destMesh->GetMaterialAt(materialIndex);
      inGroup = false;
      if (material)
        for (const auto& m : tile->mapGroup->materials)
          if (m.Raw() == material) inGroup = true;
    }
    if (!inGroup) continue;
    float uvMin[2], uvMax[2];
    GetPolygonUVBounds(destMesh, p, uvMin, uvMax);
    // Compares boxes, so a polygon may count although its shape misses the tile; that can only
    // make the result larger. Touching an edge counts as well, so a polygon on a common edge
    // belongs to both tiles.
    if (uvMax[0] < tile->uvLeft || uvMin[0] > tile->uvRight || uvMax[1] < tile->uvTop || uvMin[1] > tile->uvBottom)
      continue;
    const int32_t corners = destMesh->GetPolygonCornerCount(p);
    // All corners count, including those whose UVs lie outside the tile, so the box holds the
    // whole polygon.
    for (int32_t k = 0; k < corners; ++k) {
      const int32_t v = destMesh->GetPolygonCornerVertex(p, k);
      if (v < 0 || v >= vertices) continue;
      for (int a = 0; a < 3; ++a) {
        const float value = positions[3 * v + a];
        if (!any || value < lo[a]) lo[a] = value;
        if (!any || value > hi[a]) hi[a] = value;
      }
      any = true;
    }
  }
  if (!any) return false;
  for (int a = 0; a < 3; ++a) {
    // Widened on both sides by the search distance: 1.0 to 3.0 with an errorRadius of 0.5 becomes
    // 0.5 to 3.5.
    tile->boundsMin[a] = lo[a] - errorRadius;
    tile->boundsMax[a] = hi[a] + errorRadius;
  }
  return true;
}

// Empty slots are left out, so a position in the result need not equal the mesh's material index.
std::vector<QTV_Material*> QTV_VarnockMaterials(QTV_Mesh* mesh) {
  std::vector<QTV_Material*> materials;
  if (!mesh) return materials;
  const int32_t count = mesh->GetMaterialListCount();
  for (int32_t i = 0; i < count; ++i)
    if (QTV_Material* material = mesh->GetMaterialAt(i)) materials.push_back(material);
  return materials;
}
