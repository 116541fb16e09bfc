// The engine object: its records, set-up, settings and outcome.
#include "engine/QTV_VarnockTransferEngine.h"

#include <algorithm>
#include <cmath>

#include "base/QTV_Memory.h"
#include "base/String_Functions.h"
#include "mesh/QTV_Mesh.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "platform/QTV_OS.h"
#include "spatial/QTV_PointKdTree.h"

// The table is made on the first call and lives until the program ends. Callers share this one
// object, so a change through the reference is seen by each later caller.
std::map<std::string, float>& QTV_VarnockForcedChannelStrengths() {
  static std::map<std::string, float> table;
  return table;
}

// ---- Map groups ----

MapGroupInfo::~MapGroupInfo() { FreeLookup(); }

bool MapGroupInfo::AllocateLookup() {
  FreeLookup();
  // The old table is already freed here, so a refused size leaves lookup null. At the limit the
  // table takes 20000 x 20000 x 12 = 4,800,000,000 bytes, more than 32 bits hold, hence the 64-bit
  // product of EntryCount.
  if (width < 1 || height < 1 || width > kVarnockMaxGroupSide || height > kVarnockMaxGroupSide) return false;
  lookup = static_cast<QTV_LookupEntry*>(QTV_Malloc(EntryCount() * sizeof(QTV_LookupEntry)));
  if (!lookup) return false;
  // No constructor runs on memory got this way; without the fill, polygon would not be sure to
  // hold -1, the mark for "no source".
  std::fill(lookup, lookup + EntryCount(), QTV_LookupEntry());
  return true;
}

void MapGroupInfo::FreeLookup() {
  if (lookup) QTV_Free(lookup);
  lookup = nullptr;
}

// ---- The engine ----

QTV_VarnockTransferEngine::QTV_VarnockTransferEngine() : voxelGrid(std::make_unique<QTV_PointKdTree>()) {}

QTV_VarnockTransferEngine::~QTV_VarnockTransferEngine() {
  destMaps.clear();  // tiles refer to their groups: they go first
  mapGroups.clear();
  copyMaterials.clear();
}

std::string QTV_VarnockTransferEngine::ConfigurationFolder() const {
  return configuration ? configuration->folder : std::string();
}

void QTV_VarnockTransferEngine::SetUp(VarnockConfiguration* config, QTV_Mesh* source, QTV_Mesh* dest,
                                      const char* folder, const char* prefix, const char* extension, int32_t size) {
  sourceMesh = source;
  configuration = config;
  destMesh = dest;
  errorCode = 0;
  askBeforeOverwrite = true;
  outputFolder = folder ? folder : "";
  if (!outputFolder.empty()) AddTrailingBackslashStd(outputFolder);
  filePrefix = prefix ? prefix : "";
  imageExtension = extension ? extension : "";
  outputSize = size;
  // Tiles hold bare pointers to map groups, so the tiles of an earlier conversion go before
  // ReadMapGroups below.
  destMaps.clear();

  // Some but not all of the destination's vertices selected: only the selected part takes part.
  restrictToDestSelection = false;
  if (destMesh) {
    int32_t count = destMesh->GetVertexCount();
    int32_t selected = destMesh->GetSelectedVertexCount();
    // With 2000 vertices, 500 selected gives true; 0 or 2000 selected gives false, and the whole
    // mesh takes part.
    restrictToDestSelection = selected > 0 && selected < count;
  }

  ReadBleedGroups(sourceMesh, "SourceBleedIndices.txt");
  ReadBleedGroups(destMesh, "DestBleedIndices.txt");
  hasMapGroups = ReadMapGroups(destMesh, "DestMapGroups.txt") && !mapGroups.empty();
  ApplyCopyMaterials();
}

void QTV_VarnockTransferEngine::SetErrorRadius(float radius) {
  // The negated test also catches NaN, which fails every comparison. A radius of -3 or NaN becomes
  // 0, 2 becomes 1, and 0.5 is kept with a square of 0.25.
  if (!(radius > 0.0f)) radius = 0.0f;
  if (radius > 1.0f) radius = 1.0f;
  errorRadius = radius;
  errorRadiusSquared = radius * radius;
}

void QTV_VarnockTransferEngine::ReportProgress(int percent) {
  progress = percent;
  if (progressCallback && !progressCallback->OnProgress(percent)) cancelled = true;
}

void QTV_VarnockTransferEngine::SetError(int code) {
  // Code 0 does not clear an earlier error; SetUp does that.
  if (code == 0) return;
  errorCode = code;
  QTV_OS::ShowMessage("Error %d", code);
}

void QTV_VarnockTransferEngine::SetError(int code, const std::string& message) {
  if (code == 0) return;
  errorCode = code;
  // The message goes in as an argument, so a percent sign in a file name stays plain text.
  QTV_OS::ShowError("%s\n\nError %d", message.c_str(), code);
}

MapGroupInfo* QTV_VarnockTransferEngine::GetMapGroup(int index) const {
  if (index < 0 || index >= GetMapGroupCount()) return nullptr;
  return mapGroups[static_cast<size_t>(index)].get();
}

std::string QTV_VarnockTransferEngine::GetCompressedLookupPath(const MapGroupInfo* group) const {
  return ConfigurationFolder() + "S2D_" + (group ? group->name : std::string());
}
