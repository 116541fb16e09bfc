// The undo data of one paint stroke: for every map source the stroke painted,
// a paint map with the rectangles that cover the painted texels. Their old
// pixels are either cut out at the stroke's end (AddBlockCutFrom), or the
// paint map first holds a copy of the whole map (colour and mask) as it was
// before the stroke and Compact later cuts the rectangles' pixels out of it
// and releases the copy. Compaction hands the blocks to the paging store;
// replay restores only the rectangles.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"
#include "maps/QTV_ImageMap.h"
#include "object/QTV_BaseClass.h"

class QTV_MaterialMapSource;

// One painted rectangle: position and size in pixels of the map (row 0 is the
// map's first stored row) and, once compacted, its old colour (3 bytes per
// pixel) and mask (1 byte per pixel; stays empty when the map had no mask).
class QTV_Undo_Node_Paint_SparceBlock : public virtual QTV_RootClass {
 public:
  QTV_Undo_Node_Paint_SparceBlock(int32_t px, int32_t py, int32_t w, int32_t h) : x(px), y(py), width(w), height(h) {}

  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  QTV_ImageMap colourImage;
  QTV_ImageMap maskImage;
};

class QTV_Undo_Node_Paint_Map : public virtual QTV_RootClass {
 public:
  QTV_Undo_Node_Paint_Map() = default;
  ~QTV_Undo_Node_Paint_Map() override;
  QTV_Undo_Node_Paint_Map(const QTV_Undo_Node_Paint_Map&) = delete;
  QTV_Undo_Node_Paint_Map& operator=(const QTV_Undo_Node_Paint_Map&) = delete;

  // Appends a block without pixels.
  QTV_Undo_Node_Paint_SparceBlock* AddBlock(int32_t x, int32_t y, int32_t w, int32_t h);
  // Appends a block with its pixels cut out of copies of the map as it was
  // before the stroke (the colour at 3 bytes per pixel from the copy's own
  // depth; the mask only when it has the colour copy's size). The block is
  // cut to the copy; null, nothing appended, when nothing is left.
  QTV_Undo_Node_Paint_SparceBlock* AddBlockCutFrom(QTV_ImageMap& colour, QTV_ImageMap* mask, int32_t x, int32_t y,
                                                   int32_t w, int32_t h);
  // Fills a block not yet listed as AddBlockCutFrom fills its own: cut to
  // the copy, its pixels from the copies; false, the block left as it was,
  // when nothing is left. Separate blocks may be filled on several threads.
  static bool FillBlockFrom(QTV_Undo_Node_Paint_SparceBlock& block, QTV_ImageMap& colour, QTV_ImageMap* mask);
  // Cuts and sizes a block as FillBlockFrom does, its pixels left for the
  // caller to fill (the mask only when the copy's mask serves); false, the
  // block left as it was, when nothing is left.
  static bool SizeBlockFor(QTV_Undo_Node_Paint_SparceBlock& block, QTV_ImageMap& colour, QTV_ImageMap* mask);
  // Whether the whole-map colour copy still holds pixels.
  bool HasWholeMapCopy();
  // Cuts every block's pixels out of the whole-map copies, pages the blocks
  // out and releases the copies. The copies' own width gives the row length,
  // so a map resized since the stroke cannot lead the cut astray; a block
  // reaching beyond the copy is cut to it and dropped when nothing is left.
  void Compact();
  // Writes the blocks' saved pixels back into the image (3 bytes per pixel)
  // and the mask (1 byte per pixel, may be null), last block first so that
  // where blocks overlap the first-recorded block's pixels remain. With
  // `inverse`, the pixels about to be overwritten are first captured there as
  // blocks in the same order. Every read and write stays inside the image's
  // current size: a map resized since the recording gets the part that fits.
  void ReplayBlocks(QTV_ImageMap& colour, QTV_ImageMap* mask, QTV_Undo_Node_Paint_Map* inverse);
  // The bytes held: the pixels (GetPixelBytes) and the records that keep
  // them (GetRecordBytes).
  uint64_t GetByteCount() const;
  // The blocks' pixels, in memory or paged out, plus the whole-map copies
  // still held.
  uint64_t GetPixelBytes() const;
  // What the paint map's records take beside the pixels: the paint map, its
  // block list and blocks, each image's entry in the object registry, the
  // allocator's bytes around every allocation, and the paging store's record
  // of each paged-out image. A stroke of many small blocks keeps more in
  // these than in its pixels.
  uint64_t GetRecordBytes() const;

  int32_t mapSourceId = 0;
  int32_t layerKey = 0;
  int32_t width = 0;
  int32_t height = 0;
  QTV_List<QTV_Undo_Node_Paint_SparceBlock*> blocks;  // owned
  QTV_ImageMap wholeMapImage;
  QTV_ImageMap wholeMapMask;
};

class QTV_Undo_Node_Paint : public virtual QTV_BaseClass {
 public:
  QTV_Undo_Node_Paint() = default;
  ~QTV_Undo_Node_Paint() override;

  // The bytes this data holds for the undo budget: every block's colour and
  // mask bytes, before compaction the whole-map copies, and the records that
  // keep them (GetRecordBytes); capped at the largest 32-bit value
  // (GetByteCount gives the full count).
  uint32_t GetMemorySize() const override;
  uint64_t GetByteCount() const;
  uint64_t GetPixelBytes() const;
  // The records of every paint map, this object with its list, and the undo
  // node that holds it (paint data lives in exactly one node).
  uint64_t GetRecordBytes() const;
  // The paint map of the map source; a new one (the source's id, current
  // layer key and size) appended when absent and `create` is set; else null.
  QTV_Undo_Node_Paint_Map* GetPaintMap(QTV_MaterialMapSource* source, bool create);
  // The paint map recorded for that map source id, or null.
  QTV_Undo_Node_Paint_Map* FindPaintMap(int32_t mapSourceId);
  // Deletes the paint maps whose map source no longer exists; false (and
  // every paint map deleted) when the data had paint maps and all were dead.
  bool PruneDeadMaps();
  // Compacts every paint map whose map source still exists.
  void Compact();

  QTV_List<QTV_Undo_Node_Paint_Map*>& GetMaps() { return maps; }

  mutable uint32_t memorySize = 0;
  QTV_List<QTV_Undo_Node_Paint_Map*> maps;  // owned
};

// Restores one painted map of a replayed step (the map's work buffers are
// invalidated first): a whole-map copy changes owner with the map's current
// pixels (those go to the inverse, when given), otherwise the blocks are
// written back (ReplayBlocks). With `inverse`, a paint map with the stored
// map's id and layer key is appended to it first. The map is then reported
// changed.
void QTV_ReplayPaintMap(QTV_Undo_Node_Paint_Map& stored, QTV_MaterialMapSource& source,
                        QTV_Undo_Node_Paint* inverse);

// The live map source of that id, or null.
QTV_MaterialMapSource* QTV_FindLiveMapSource(int32_t id);
// The layer key a new paint map records for the map source: the layer-data id
// its layer group records for the current layer; 0 when there is none.
int32_t QTV_PaintLayerKey(QTV_MaterialMapSource* source);
