// A texture map painted on objects: the image map a material channel shows
// and the paint tools paint. Beside the map (3 bytes per pixel) it keeps a
// mask (its alpha, 1 byte per pixel, absent until needed), an overdraw buffer,
// one copy of itself per image layer of its layer group (its layer data, each
// a map source with "isLayerData" set) and a 64 x 64 tile grid recording which
// parts of the map must be composited again from the layer copies.
//
// Tile (column c, row r) covers the map columns c x width / 64 up to
// (c + 1) x width / 64 and the rows r x height / 64 up to (r + 1) x height / 64
// (ends exclusive); tile number = c + r x 64. u selects the column, v the row.
//
// The source's lock is its image map's lock. The tile grid has no lock of its
// own: its callers never change one source's grid from two threads at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "maps/QTV_ImageMap.h"
#include "maps/QTV_LayerData.h"
#include "maps/QTV_OverdrawBuffer.h"

class QTV_LayerGroup;
class QTV_MapLayer;

// A rectangle of map pixels, x1 and y1 exclusive.
struct QTV_TileRun {
  int32_t x0, y0, x1, y1;
};

// Custom properties of a map source.
inline constexpr const char* kMapSourceIsLayerData = "isLayerData";
inline constexpr const char* kMapSourceIsFixedAsset = "isFixedAsset";

class QTV_MaterialMapSource : public virtual QTV_ImageMap,
                              public virtual QTV_LayerData,
                              public virtual QTV_LayerDataSet,
                              public virtual QTV_UserAsset {
 public:
  // isLayerData: true for a layer copy, false for a map in its own right.
  // Empty map, named "Map.PNG", format "PNG", default colour white, collapsed,
  // every tile pending.
  explicit QTV_MaterialMapSource(bool isLayerData = false);
  // Frees the tile grid; the layer-data set deletes the copies it lists.
  ~QTV_MaterialMapSource() override;

  static constexpr int32_t kTileGridCount = 64;
  static constexpr int32_t kTileCount = kTileGridCount * kTileGridCount;
  // The largest side of a map and the side of a new map.
  static constexpr int32_t kMaxMapSize = 20000;
  static constexpr int32_t kDefaultMapSize = 2048;

  // ---- The map source's own operations (slot order kept) ----
  // The mask's pixels under the source's lock; null when there is no mask.
  virtual uint8_t* GetMaskPixels();
  // The copy for the first / the current image layer of the layer group (the
  // current one: the first, made current, when none is). Null without a layer
  // group; the source itself when the group has no image layer.
  virtual QTV_MaterialMapSource* GetFirstLayerData(bool create);
  virtual QTV_MaterialMapSource* GetCurrentLayerData(bool create);
  // Under the lock: composites the pending tiles (checkerboard on), then the
  // map's pixels / the mask's pixels.
  virtual uint8_t* GetResolvedPixels();
  virtual uint8_t* GetResolvedMaskPixels();
  // Resamples the map (smooth), its mask and every layer copy to the size,
  // each side limited to kMaxMapSize.
  virtual void ResizeMap(int32_t width, int32_t height);
  // Reads a picture into the map (3 bytes per pixel, rows bottom-up) and its
  // transparency into the mask (alpha, else the mask colour); records the
  // aspect ratio; a side above kMaxMapSize is resized down. False when the
  // picture cannot be read (nothing changes). No change notice, no file name.
  virtual bool LoadFromImageFile(const char* path);
  bool LoadFromFileWithMask(const char* path) { return LoadFromImageFile(path); }

  // ---- Image-map operations as the map source has them ----
  // The map, its mask, its overdraw buffer, then each layer copy's maps in
  // layer order (copies whose layer is gone are dropped first).
  void AppendToList(QTV_List<QTV_ImageMap*>& list) override;
  // Does nothing: once handed out, a map source stays touched.
  void ClearTouched() override {}
  // When changed: composites the pending tiles over the checkerboard and
  // uploads the composite (RGB). An empty map stays changed. GL thread only.
  void UpdateGLTexture() override;
  // Pages out every map of AppendToList that has pixels, each under its own lock.
  void PageOut() override;
  // The image map's pixels under the source's lock.
  uint8_t* GetPixels() override;
  // The current layer's copy's pixels; null without a layer group, current
  // layer or copy (never the source's own pixels).
  uint8_t* GetRawPixels(bool create) override;
  // The image map's, then an existing mask is set to the map's size at 1 byte
  // per pixel and filled with 255 (also when the size did not change).
  void SetDimensions(int32_t width, int32_t height, int32_t bytesPerPixel) override;
  // Marks changed, counts the change, tells the map manager that the map and
  // the mask changed, and resets the tile grid.
  void OnWholeMapChanged() override;
  // Marks changed, counts the change and invalidates the tiles of the rectangle.
  void OnPartialMapChanged(const float corner[2], const float oppositeCorner[2]) override;
  // Writes the map upright with the mask (when there is one) as alpha, in the
  // type the extension names; then every tile is pending. The writer's result.
  bool SaveToFile(const char* path) override;

  // ---- Text block ----
  // The body of the source's "map" block; false when the source is not saved.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  // One line of the body; true when consumed.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
  // Starts a body: forgets the width of an earlier one.
  bool LoadFromStream_Text(FILE* file, bool rewind) override;
  // Not when "excludeFromSaving"; with layer copies, only when some copy other
  // than the source itself is saved.
  bool ShouldSave();

  // ---- Size and contents ----
  // Sizes the map at 3 bytes per pixel, empties the file name, fills every
  // pixel with the colour (each component x 255 truncated, clamped to 0..255)
  // when one is given, and marks the whole map changed.
  void Initialize(int32_t width, int32_t height, const float* colour);
  // Initialize with a square side of the smaller of kDefaultMapSize and kMaxMapSize.
  void InitializeNewMap(const float* colour);
  void InitializeToDefaultSize(const float* colour) { InitializeNewMap(colour); }
  // Makes this source a copy of the other's image and settings (not its mask,
  // layer copies, layer group, default colour, file format or paint target).
  // Nothing when the other has no pixels.
  void CopyFrom(QTV_MaterialMapSource& other);

  // ---- Tile grid ----
  // Marks the map changed (the counter stays) and makes every tile pending.
  void ResetTileGrid();
  // Makes the tiles under the rectangle (texture coordinates, widened by two
  // texels each side, clamped to the grid) pending; marks changed and counts
  // the change. Nothing on an empty map.
  void InvalidateTiles(float uMin, float vMin, float uMax, float vMax);
  // The same for `count` rectangles (uMin, vMin, uMax, vMax each, `stride`
  // floats apart), in order, counted as one change; the grid is held under
  // the map's lock meanwhile, so that painting threads may each hand over
  // their own rectangles.
  void InvalidateTiles(const float* rectangles, int32_t count, int32_t stride);
  // Composites the pending tiles from the visible layer copies into the map
  // and its mask. Without the checkerboard the composite is straight colour;
  // with it, transparent parts show the engine's checker colours. Nothing
  // without a layer group, without image layers or without pending tiles.
  void ResolveMapLayers(bool noCheckerboard);
  // The same on `percent` of the processors (100: every cruncher thread).
  void ResolveMapLayers(bool noCheckerboard, int percent);
  // The composite's runs: the pending list in its order, each listed tile that
  // is still pending starting a run that takes in the pending tiles right of
  // it in its row; the tiles of a run are marked up to date as it is formed.
  // The list itself is left for the caller to empty.
  void CollectPendingRuns(std::vector<QTV_TileRun>& runs);
  int32_t GetPendingTileCount() const { return pendingCount_; }
  const int32_t* GetPendingTiles() const { return pendingTiles_; }
  // 0 pending, 1 up to date.
  uint8_t GetTileFlag(int32_t tile) const { return tileFlags_[tile]; }
  bool IsTilePending(int32_t column, int32_t row) const { return tileFlags_[column + row * kTileGridCount] == 0; }

  // ---- Layer copies ----
  // The copy for a layer: null when the layer's entry is the source itself;
  // the existing copy; with create, a new copy (3 bytes per pixel at the
  // source's size, a mask of that size filled with 0, the source's name).
  // Without a layer: the source itself unless the layer group has image
  // layers (then null).
  QTV_MaterialMapSource* GetLayerData(QTV_LayerDefinition* layer, bool create);
  // The same, answering whether there is data.
  bool GetLayerData(QTV_MaterialMapSource*& layerData, QTV_MapLayer* layer, bool create);
  // Makes the source itself its data for the layer.
  void SetSelfAsLayerData(QTV_MapLayer* layer);
  // ---- Paging ----
  // True when some map of the family was handed out since it was last cleared.
  bool IsFamilyTouched();
  // Pages out the family unless one of its maps is touched (each map
  // re-checked under its own lock); false when it was left in memory.
  bool PageOutUnlessTouched();

  // ---- Settings ----
  // Stored with '/' separators: a '\' becomes '/'.
  void SetMapFileName(const char* path);
  const std::string& GetMapFileName() const { return mapFileName_; }
  const std::string& GetFileFormat() const { return fileFormat_; }
  void SetFileFormat(const char* format) { fileFormat_ = format ? format : ""; }
  const float* GetDefaultColor() const { return defaultColor_; }
  void SetDefaultColor(float r, float g, float b) {
    defaultColor_[0] = r;
    defaultColor_[1] = g;
    defaultColor_[2] = b;
  }
  float GetAspectRatio() const { return aspectRatio_; }
  uint32_t GetCopiedFromID() const { return copiedFromID_; }

  // Set for the sources that a paint stroke can change; the map worker keeps
  // work copies of those. The source's own operations never read it.
  bool IsPaintTarget() const { return paintTarget_; }
  void SetPaintTarget(bool paintTarget) { paintTarget_ = paintTarget; }
  bool IsLayerData();
  QTV_ImageMap& GetMask() { return mask_; }
  // Which texels the UV layouts of the meshes bound to the map cover.
  QTV_OverdrawBuffer& GetOverdrawBuffer() { return overdrawBuffer_; }

 private:
  // The mask has a size (its pixels are not touched to find out).
  bool HasMask() const { return mask_.GetWidth() > 0 && mask_.GetHeight() > 0; }
  // Sets the changed flag when it is clear.
  void MarkChanged();
  // Reading a body.
  bool ReadLayerBlock(FILE* file, const QTV_String& value);
  void ReadHeight(FILE* file, const QTV_String& value);
  void ReadBinaryPixels(FILE* file);
  void ReadPicturePixels(FILE* file);
  void ReadMask(FILE* file, bool binary);
  void WritePixels(FILE* file);
  // A refused body: warns once, naming the map.
  void RefusePixels(const char* reason);

  std::string mapFileName_;
  uint8_t* tileFlags_ = nullptr;     // kTileCount bytes
  int32_t tileGridCount_ = kTileGridCount;
  int32_t* pendingTiles_ = nullptr;  // kTileCount entries
  int32_t pendingCount_ = 0;
  bool paintTarget_ = false;
  QTV_ImageMap mask_;
  QTV_OverdrawBuffer overdrawBuffer_;
  uint32_t copiedFromID_ = 0;
  float aspectRatio_ = 1.0f;
  std::string fileFormat_ = "PNG";
  float defaultColor_[3] = {1.0f, 1.0f, 1.0f};

  // The body being read: the width of its "Width" line (-1 none) and whether
  // its size was refused (its pixel and mask blocks are then passed over).
  int64_t readWidth_ = -1;
  bool readRefused_ = false;
  bool readAsCopy_ = false;  // set while a copy reads its nested body
};
