// The transfer engine: moves the image maps of a source figure onto the UV
// layout of a destination figure. Client mode fills the destination maps
// through the lookup files of the configuration's pack; authoring mode builds
// those lookup files from voxels of the source surface first.
//
// Everything runs on the caller's thread (the interface thread); the filter,
// the map fill, the lookup fill and the export's bleed hand rows to the
// worker pool and wait for it. Error codes: 2 no destination tile, 4 voxel
// grid or capture buffers, 5 output path, 6 tile without map group while
// building lookups, 7 lookup file unreadable or the tile's map bound nowhere,
// 8 a map or the material file could not be written.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/QTV_Lifetime.h"
#include "base/QTV_Locks.h"

class QTV_Material;
class QTV_MaterialMapBinding;
class QTV_MaterialMapSource;
class QTV_Mesh;
class QTV_PointKdTree;
class VarnockConfiguration;

// One texel of a lookup table and of a lookup file: 12 bytes, little-endian.
struct QTV_LookupEntry {
  float u = 0.0f;
  float v = 0.0f;
  int32_t polygon = -1;  // source polygon; -1 = no source for this texel
};
static_assert(sizeof(QTV_LookupEntry) == 12, "lookup files hold 12-byte entries");

// The largest side of a map group (the map size limit).
constexpr int32_t kVarnockMaxGroupSide = 20000;

// One map group: destination materials sharing one texture sheet.
class MapGroupInfo {
 public:
  MapGroupInfo() = default;
  ~MapGroupInfo();
  MapGroupInfo(const MapGroupInfo&) = delete;
  MapGroupInfo& operator=(const MapGroupInfo&) = delete;

  // A table of width x height empty entries (the old one freed); false when
  // the size is not positive or no memory could be had.
  bool AllocateLookup();
  void FreeLookup();
  uint64_t EntryCount() const { return static_cast<uint64_t>(width) * static_cast<uint64_t>(height); }

  int32_t width = 0;
  int32_t height = 0;
  std::string name;
  std::vector<QTV_SafePtr<QTV_Material>> materials;
  std::map<std::string, std::string> ignoredChannels;
  std::map<std::string, QTV_MaterialMapSource*> channelMaps;
  QTV_LookupEntry* lookup = nullptr;
  bool tagItem = false;  // a sampled source map was tagged ("utility/tagItem")
};

// One destination tile: a rectangle of one map in one channel.
class QTV_DestMapInfo {
 public:
  bool active = false;
  QTV_MaterialMapSource* mapSource = nullptr;
  std::string channel;
  int32_t pixelLeft = 0, pixelTop = 0, pixelRight = 0, pixelBottom = 0;  // right, bottom exclusive
  float uvLeft = 0.0f, uvTop = 0.0f, uvRight = 0.0f, uvBottom = 0.0f;
  float boundsMin[3] = {0.0f, 0.0f, 0.0f};
  float boundsMax[3] = {1.0f, 1.0f, 1.0f};
  MapGroupInfo* mapGroup = nullptr;
};

// One material pair of a "copyMat" rule.
class CopyMaterialInfo {
 public:
  std::string destMaterial;
  std::string sourceMaterial;
};

// Receives the run's progress on the interface thread; false cancels.
class QTV_VarnockProgress {
 public:
  virtual ~QTV_VarnockProgress() = default;
  virtual bool OnProgress(int percent) = 0;
};

// Material file formats of the export.
enum : int32_t { kVarnockDufPreset = 9, kVarnockFigurioPose = 14, kVarnockFigurioMaterials = 15 };

// "FORCE_CHANNEL_STRENGTH" entries of the last rules file read, by every engine.
std::map<std::string, float>& QTV_VarnockForcedChannelStrengths();

class QTV_VarnockTransferEngine : public ThreadLocker {
 public:
  QTV_VarnockTransferEngine();
  ~QTV_VarnockTransferEngine();
  QTV_VarnockTransferEngine(const QTV_VarnockTransferEngine&) = delete;
  QTV_VarnockTransferEngine& operator=(const QTV_VarnockTransferEngine&) = delete;

  // ---- Set-up, settings and outcome ----
  // Binds one conversion and reads the configuration's rules and bleed indices.
  void SetUp(VarnockConfiguration* configuration, QTV_Mesh* source, QTV_Mesh* dest, const char* outputFolder,
             const char* filePrefix, const char* imageExtension, int32_t outputSize);
  void SetErrorRadius(float radius);  // clamped to 0..1
  void SetProgressCallback(QTV_VarnockProgress* callback) { progressCallback = callback; }
  void ReportProgress(int percent);
  // 0 does nothing; any other code is kept and shown as "Error %d".
  void SetError(int code);
  // The same, shown as the message (what failed, on which file, and why)
  // followed by "Error %d".
  void SetError(int code, const std::string& message);
  int GetError() const { return errorCode; }
  void Run();

  // ---- Rules and bleed groups (rules file) ----
  bool ReadMapGroups(QTV_Mesh* mesh, const char* fileName);
  void ApplyCopyMaterials();
  bool ReadBleedGroups(QTV_Mesh* mesh, const char* fileName);

  // ---- Lookup files ----
  std::string GetLookupFileName(const MapGroupInfo* group) const;
  void LoadOrCreateLookup(MapGroupInfo* group);
  void SaveLookup(MapGroupInfo* group);
  void LoadLookupForTransfer(MapGroupInfo* group);
  // Filter passes for the loaded table: 0 outside client mode or with simple names.
  int FilterPassCount() const;
  void BleedLookupFiles();
  void BleedLookupFile(MapGroupInfo* group);
  bool CalculateMinMaxFromDest(QTV_DestMapInfo* tile);

  // ---- Tiles ----
  void BuildDestMapList();
  std::string FindChannelOfBinding(const QTV_MaterialMapBinding* binding);
  void RemoveUntouchedMaps();

  // ---- Run stages ----
  void PrepareDestMaps();
  void TransferWithLookupFiles();
  void BuildLookupsAndTransfer();
  bool CreateVoxels(QTV_DestMapInfo* tile);
  bool NextActiveDestMapSharesGroup(const QTV_DestMapInfo* tile, size_t position);
  void ApplyChannelStrengths();
  void RefreshScene();
  // A map group still holds a made map (after the client mode dropped the untouched ones).
  bool HasConvertedMap() const;

  // ---- Voxels ----
  void InitVoxelGrid(QTV_DestMapInfo* tile);
  bool RasterizeSourceMaps(QTV_DestMapInfo* tile, int mode);
  bool SourceHasPolygonsForTile(QTV_DestMapInfo* tile);
  static bool IsMapOnChannel(QTV_Mesh* mesh, QTV_MaterialMapSource* mapSource, const char* channelName);
  static void GetPolygonBounds(QTV_Mesh* mesh, int32_t polygon, float minimum[3], float maximum[3]);
  void TransferVoxelsToDestViaVectorMap(QTV_DestMapInfo* tile);
  void TransferVoxelsToDestViaSourceToDestMap(QTV_DestMapInfo* tile);
  // Rows pixelTop + worker, then every workers-th, of the tile (the step-1 record).
  void TransferVectorMapRows(int worker, int workers, void* record);

  // ---- Output ----
  void CreateDestMap(QTV_DestMapInfo* tile);
  bool BuildTexturePath(std::string& path, const QTV_DestMapInfo* tile);
  bool BuildMaterialFilePath(std::string& path);
  void ExportResults();
  void ApplyBlurMap(MapGroupInfo* group, QTV_MaterialMapSource* map);
  void BlurWithMask(MapGroupInfo* group, QTV_MaterialMapSource* map, const char* maskPath, int radius, int passes);

  // ---- Accessors of the pack writer ----
  int GetMapGroupCount() const { return static_cast<int>(mapGroups.size()); }
  MapGroupInfo* GetMapGroup(int index) const;
  std::string GetMapGroupName(const MapGroupInfo* group) const { return group ? group->name : std::string(); }
  std::string GetCompressedLookupPath(const MapGroupInfo* group) const;

  // ---- Members ----
  VarnockConfiguration* configuration = nullptr;
  bool askBeforeOverwrite = true;
  bool restrictToDestSelection = false;
  bool cancelled = false;
  // Set by Run when no tile was transferred or no made map was kept (a source
  // whose maps cannot be read, or whose materials match none of the
  // configuration's): nothing was exported.
  bool nothingConverted = false;
  int32_t transferredTiles = 0;  // tiles the last run transferred
  // The files the last export wrote and those it could not write, in order;
  // cancelledWhileWriting tells a cancel between two of its files.
  std::vector<std::string> writtenFiles;
  std::vector<std::string> unwrittenFiles;
  bool cancelledWhileWriting = false;
  int progress = 0;
  QTV_VarnockProgress* progressCallback = nullptr;
  bool hasMapGroups = false;
  bool manualBleedDisabled = false;
  int32_t outputSize = 2;
  std::string outputFolder;  // ends with '/'
  std::string filePrefix;
  std::string imageExtension;
  int errorCode = 0;
  float errorRadius = 0.01f;
  float errorRadiusSquared = 0.0001f;
  QTV_Mesh* sourceMesh = nullptr;
  QTV_Mesh* destMesh = nullptr;
  std::vector<std::unique_ptr<QTV_DestMapInfo>> destMaps;
  std::vector<std::unique_ptr<MapGroupInfo>> mapGroups;
  std::vector<std::unique_ptr<CopyMaterialInfo>> copyMaterials;
  int gridCellsX = 50, gridCellsY = 50, gridCellsZ = 50;
  std::unique_ptr<QTV_PointKdTree> voxelGrid;
  bool clientMode = false;
  bool exportMaps = true;
  std::string sourceName;
  std::string textureFilesPath;
  std::string materialFilePath;
  int32_t materialFormat = kVarnockDufPreset;
  float enhancedFilterStrength = 1.0f;
  bool simpleFileNames = false;
  std::string sourceMaterialPath;
  // Seed of the blur post-pass's own generator; 0 takes one from the clock.
  uint32_t blurSeed = 0;

 private:
  std::string ConfigurationFolder() const;
};
