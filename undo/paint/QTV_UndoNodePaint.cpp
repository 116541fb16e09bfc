/*
 * Keeps the pixels needed to undo a paint step, one paint map per map source, and writes them back
 * on replay. A map can hold a whole copy of its source's colour and mask beside a list of blocks;
 * Compact cuts the blocks out of that copy and then drops it. Replay hands the whole copy back if
 * it is still there and otherwise restores block by block, saving the present pixels for the
 * inverse first. Maps name their source by id, which is looked up again before compaction, so a
 * deleted source is noticed.
 */
#include "paint/QTV_UndoNodePaint.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/QTV_Trace.h"
#include "files/QTV_VirtualMemory.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "managers/QTV_MapManagerInterface.h"
#include "nodes/QTV_UndoNode.h"

namespace {

template <class T>
void DeleteAll(QTV_List<T*>& list) {
  for (T* item : list) delete item;
  list.clear();
}

// Copies `rows` rows of `rowBytes` bytes between two buffers of the given row
// strides (all in bytes).
void CopyRows(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int32_t rows,
              int64_t rowBytes) {
  for (int32_t i = 0; i < rows; ++i) std::memcpy(dst + i * dstStride, src + i * srcStride, rowBytes);
}

}  // namespace

QTV_MaterialMapSource* QTV_FindLiveMapSource(int32_t id) {
  // Ids of 0 or below are turned away before the cast, which would turn -1 into 4294967295. An
  // object of another class with the given id also gives null.
  if (id <= 0) return nullptr;
  return dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id)));
}

// The key is the layer data id of the source's current layer; a source without a group or a
// current layer gives 0.
int32_t QTV_PaintLayerKey(QTV_MaterialMapSource* source) {
  if (!source) return 0;
  QTV_LayerGroup* group = source->GetLayerGroup();
  if (!group) return 0;
  QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(group);
  if (!layer) return 0;
  return static_cast<int32_t>(source->FindLayerDataID(layer->GetID()));
}

// ---- Paint map ----

QTV_Undo_Node_Paint_Map::~QTV_Undo_Node_Paint_Map() { DeleteAll(blocks); }

QTV_Undo_Node_Paint_SparceBlock* QTV_Undo_Node_Paint_Map::AddBlock(int32_t x, int32_t y, int32_t w, int32_t h) {
  auto* block = new QTV_Undo_Node_Paint_SparceBlock(x, y, w, h);
  blocks.push_back(block);
  return block;
}

// Once Compact has emptied the whole copy this is false, which sends QTV_ReplayPaintMap to the
// blocks.
bool QTV_Undo_Node_Paint_Map::HasWholeMapCopy() {
  return wholeMapImage.GetWidth() > 0 && wholeMapImage.GetHeight() > 0 && wholeMapImage.GetPixels() != nullptr;
}

namespace {

// Cuts the block to a copy of copyW x copyH pixels; false when nothing is left.
bool CutToCopy(QTV_Undo_Node_Paint_SparceBlock& block, int32_t copyW, int32_t copyH) {
  // Intersects the block with the copy. A block at x -4 of width 16 against a copy 10 wide gives
  // x0 = 0 and x1 = min(12, 10) = 10, so it becomes x 0, width 10.
  const int32_t x0 = std::max(block.x, 0);
  const int32_t y0 = std::max(block.y, 0);
  const int32_t x1 = std::min(block.x + block.width, copyW);
  const int32_t y1 = std::min(block.y + block.height, copyH);
  if (x1 <= x0 || y1 <= y0) return false;
  block.x = x0;
  block.y = y0;
  block.width = x1 - x0;
  block.height = y1 - y0;
  return true;
}

// Cuts the block to the copy (false when nothing is left) and fills its
// pixels from the copies: colour at 3 bytes per pixel, the mask when given.
bool CutBlock(QTV_Undo_Node_Paint_SparceBlock& block, const uint8_t* colour, int32_t copyW, int32_t copyH,
              int32_t colourBpp, const uint8_t* mask) {
  // After this cut the rectangle lies inside the copy, so the row copies below need no bounds
  // checks of their own.
  if (!CutToCopy(block, copyW, copyH)) return false;
  const int32_t x0 = block.x;
  const int32_t y0 = block.y;
  const int32_t w = block.width;
  const int32_t h = block.height;
  block.colourImage.SetDimensions(w, h, 3);
  if (uint8_t* dst = block.colourImage.GetPixels()) {
    if (colourBpp == 3) {
      // The source offset counts whole rows first: x0 = 3, y0 = 2 in a copy 10 wide starts at byte
      // (2 * 10 + 3) * 3 = 69.
      CopyRows(dst, int64_t{w} * 3, colour + (int64_t{y0} * copyW + x0) * 3, int64_t{copyW} * 3, h, int64_t{w} * 3);
    } else {
      // A copy of another depth: take the first three bytes of each pixel.
      for (int32_t i = 0; i < h; ++i) {
        const uint8_t* s = colour + (int64_t{y0 + i} * copyW + x0) * colourBpp;
        uint8_t* d = dst + int64_t{i} * w * 3;
        // Copies with fewer than three bytes per pixel repeat the last one: at 1 byte, c = 0, 1
        // and 2 all read byte 0, which gives grey. At 4 bytes the fourth is left out.
        for (int32_t j = 0; j < w; ++j)
          for (int32_t c = 0; c < 3; ++c) d[j * 3 + c] = s[j * colourBpp + std::min(c, colourBpp - 1)];
      }
    }
  }
  if (mask) {
    block.maskImage.SetDimensions(w, h, 1);
    if (uint8_t* dst = block.maskImage.GetPixels()) CopyRows(dst, w, mask + int64_t{y0} * copyW + x0, copyW, h, w);
  }
  block.colourImage.ClearTouched();
  block.maskImage.ClearTouched();
  return true;
}

// The mask copy serves only when it matches the colour copy's size.
const uint8_t* MatchingMask(QTV_ImageMap* mask, const QTV_ImageMap& colour) {
  // CutBlock reads the mask with the colour copy's row width and offsets at one byte per pixel, so
  // a mask of another size or depth would be read at the wrong place or past its end.
  if (!mask || mask->GetWidth() != colour.GetWidth() || mask->GetHeight() != colour.GetHeight() ||
      mask->GetBytesPerPixel() != 1)
    return nullptr;
  return mask->GetPixels();
}

}  // namespace

bool QTV_Undo_Node_Paint_Map::FillBlockFrom(QTV_Undo_Node_Paint_SparceBlock& block, QTV_ImageMap& colour,
                                            QTV_ImageMap* mask) {
  const uint8_t* pixels = colour.GetPixels();
  return pixels && CutBlock(block, pixels, colour.GetWidth(), colour.GetHeight(), colour.GetBytesPerPixel(),
                            MatchingMask(mask, colour));
}

// Cuts the block and sizes its images like FillBlockFrom, but copies no pixels; filling them is
// left to the caller. The mask image is sized only when a matching mask exists.
bool QTV_Undo_Node_Paint_Map::SizeBlockFor(QTV_Undo_Node_Paint_SparceBlock& block, QTV_ImageMap& colour,
                                           QTV_ImageMap* mask) {
  if (!colour.GetPixels() || !CutToCopy(block, colour.GetWidth(), colour.GetHeight())) return false;
  block.colourImage.SetDimensions(block.width, block.height, 3);
  if (MatchingMask(mask, colour)) block.maskImage.SetDimensions(block.width, block.height, 1);
  return true;
}

QTV_Undo_Node_Paint_SparceBlock* QTV_Undo_Node_Paint_Map::AddBlockCutFrom(QTV_ImageMap& colour, QTV_ImageMap* mask,
                                                                         int32_t x, int32_t y, int32_t w, int32_t h) {
  const uint8_t* pixels = colour.GetPixels();
  if (!pixels) return nullptr;
  auto* block = new QTV_Undo_Node_Paint_SparceBlock(x, y, w, h);
  if (!CutBlock(*block, pixels, colour.GetWidth(), colour.GetHeight(), colour.GetBytesPerPixel(),
                MatchingMask(mask, colour))) {
    delete block;
    return nullptr;
  }
  blocks.push_back(block);
  return block;
}

void QTV_Undo_Node_Paint_Map::Compact() {
  const uint8_t* colour = wholeMapImage.GetPixels();
  // Without a whole copy there is nothing to cut from, so a second call returns here and leaves
  // the filled blocks as they are.
  if (!colour) return;
  const uint8_t* mask = MatchingMask(&wholeMapMask, wholeMapImage);
  QTV_List<QTV_Undo_Node_Paint_SparceBlock*> kept;
  for (QTV_Undo_Node_Paint_SparceBlock* block : blocks) {
    if (!CutBlock(*block, colour, wholeMapImage.GetWidth(), wholeMapImage.GetHeight(),
                  wholeMapImage.GetBytesPerPixel(), mask)) {
      delete block;
      continue;
    }
    block->colourImage.PageOut();
    block->maskImage.PageOut();
    kept.push_back(block);
  }
  // The swap also drops the pointers to the blocks deleted above, which the destructor would
  // otherwise delete again.
  blocks.swap(kept);
  // The whole copies go last, because colour and mask point into them throughout the loop.
  wholeMapImage.Rescale(0, 0, 0);
  wholeMapMask.Rescale(0, 0, 0);
}

void QTV_Undo_Node_Paint_Map::ReplayBlocks(QTV_ImageMap& colour, QTV_ImageMap* mask,
                                           QTV_Undo_Node_Paint_Map* inverse) {
  // The image's and the mask's current sizes bound every read and write.
  const int32_t mapW = colour.GetWidth();
  const int32_t mapH = colour.GetHeight();
  const bool colourUsable = colour.GetBytesPerPixel() == 3;
  const bool maskUsable = mask && mask->GetBytesPerPixel() == 1 && mask->GetWidth() == mapW &&
                          mask->GetHeight() == mapH;
  // The part of a block inside the map: columns x..x+cw, rows y..y+ch.
  const auto clip = [&](const QTV_Undo_Node_Paint_SparceBlock& block, int32_t w, int32_t h, int32_t& cw,
                        int32_t& ch) {
    // The map may be smaller than when the block was stored: x 90 and w 20 in a map 100 wide give
    // cw = min(110, 100) - 90 = 10. A block with a negative x or y is skipped whole, since the row
    // copies start at the block's own first pixel.
    cw = std::min(block.x + w, mapW) - block.x;
    ch = std::min(block.y + h, mapH) - block.y;
    return block.x >= 0 && block.y >= 0 && cw > 0 && ch > 0;
  };

  // Capture what the restore overwrites, keeping the stored order.
  uint8_t* c = colourUsable ? colour.GetPixels() : nullptr;
  // This whole pass runs before the restore writes a pixel, so where blocks overlap each one
  // captures the map as it was, not as a neighbour's restore left it.
  if (inverse && c) {
    uint8_t* m = maskUsable ? mask->GetPixels() : nullptr;
    QTV_List<QTV_Undo_Node_Paint_SparceBlock*> captured;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      QTV_Undo_Node_Paint_SparceBlock* block = *it;
      int32_t cw = 0, ch = 0;
      if (!clip(*block, block->colourImage.GetWidth(), block->colourImage.GetHeight(), cw, ch)) continue;
      auto* copy = new QTV_Undo_Node_Paint_SparceBlock(block->x, block->y, cw, ch);
      copy->colourImage.SetDimensions(cw, ch, 3);
      if (uint8_t* dst = copy->colourImage.GetPixels())
        CopyRows(dst, int64_t{cw} * 3, c + (int64_t{block->y} * mapW + block->x) * 3, int64_t{mapW} * 3, ch,
                 int64_t{cw} * 3);
      if (m) {
        copy->maskImage.SetDimensions(cw, ch, 1);
        if (uint8_t* dst = copy->maskImage.GetPixels())
          CopyRows(dst, cw, m + int64_t{block->y} * mapW + block->x, mapW, ch, cw);
      }
      copy->colourImage.PageOut();
      copy->maskImage.PageOut();
      captured.push_back(copy);
    }
    // captured holds the blocks last first; the inverse keeps the stored order.
    inverse->blocks.insert(inverse->blocks.begin(), captured.rbegin(), captured.rend());
  }

  // Restore, last block first, so that where blocks overlap the earliest wins.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    QTV_Undo_Node_Paint_SparceBlock* block = *it;
    uint8_t* cc = colourUsable ? colour.GetPixels() : nullptr;
    const int32_t w = block->colourImage.GetWidth();
    const int32_t h = block->colourImage.GetHeight();
    int32_t cw = 0, ch = 0;
    if (cc && block->colourImage.GetBytesPerPixel() == 3 && clip(*block, w, h, cw, ch)) {
      // The stored rows keep their full stride of w pixels even when only cw of them are copied;
      // stepping by cw would shear the picture.
      if (const uint8_t* src = block->colourImage.GetPixels())
        CopyRows(cc + (int64_t{block->y} * mapW + block->x) * 3, int64_t{mapW} * 3, src, int64_t{w} * 3, ch,
                 int64_t{cw} * 3);
    }
    uint8_t* mm = maskUsable ? mask->GetPixels() : nullptr;
    const int32_t mw = block->maskImage.GetWidth();
    const int32_t mh = block->maskImage.GetHeight();
    // The mask is clipped by its own size. For a block without a mask the width is 0, so clip
    // finds nothing to copy and the map's mask stays as it is.
    if (mm && block->maskImage.GetBytesPerPixel() == 1 && clip(*block, mw, mh, cw, ch)) {
      if (const uint8_t* src = block->maskImage.GetPixels())
        CopyRows(mm + int64_t{block->y} * mapW + block->x, mapW, src, mw, ch, cw);
    }
    block->colourImage.PageOut();
    block->maskImage.PageOut();
  }
}

namespace {

// The allocator's own bytes around one allocation (its header and rounding).
constexpr uint64_t kAllocationBytes = 16;
// An entry of the object registry's map, which every image map has.
constexpr uint64_t kRegistryEntryBytes = 48 + kAllocationBytes;

// The records one image of a paint map keeps beside its pixels: its registry
// entry, and the allocation of its pixels or their record in the paging store.
uint64_t ImageRecordBytes(const QTV_ImageMap& image) {
  // An image without pixels still counts its registry entry, 48 + 16 = 64 bytes; with its pixels
  // in memory it counts 64 + 16 = 80.
  uint64_t bytes = kRegistryEntryBytes;
  if (image.HasVirtualMemoryBlock())
    bytes += QTV_VirtualMemory_RecordBytes();
  else if (image.GetByteCount() > 0)
    bytes += kAllocationBytes;
  return bytes;
}

template <class T>
uint64_t ListBytes(const QTV_List<T*>& list) {
  // Capacity counts rather than size, since the list holds that memory whether or not it is
  // filled: room for 8 pointers of 8 bytes gives 64 + 16 = 80.
  return list.capacity() > 0 ? list.capacity() * sizeof(T*) + kAllocationBytes : 0;
}

}  // namespace

uint64_t QTV_Undo_Node_Paint_Map::GetPixelBytes() const {
  uint64_t bytes = wholeMapImage.GetByteCount() + wholeMapMask.GetByteCount();
  for (const QTV_Undo_Node_Paint_SparceBlock* block : blocks)
    bytes += block->colourImage.GetByteCount() + block->maskImage.GetByteCount();
  return bytes;
}

uint64_t QTV_Undo_Node_Paint_Map::GetRecordBytes() const {
  uint64_t bytes = sizeof(QTV_Undo_Node_Paint_Map) + kAllocationBytes + ListBytes(blocks) +
                   ImageRecordBytes(wholeMapImage) + ImageRecordBytes(wholeMapMask);
  for (const QTV_Undo_Node_Paint_SparceBlock* block : blocks)
    bytes += sizeof(QTV_Undo_Node_Paint_SparceBlock) + kAllocationBytes + ImageRecordBytes(block->colourImage) +
             ImageRecordBytes(block->maskImage);
  return bytes;
}

uint64_t QTV_Undo_Node_Paint_Map::GetByteCount() const { return GetPixelBytes() + GetRecordBytes(); }

// ---- Paint data ----

QTV_Undo_Node_Paint::~QTV_Undo_Node_Paint() {
  QTV_TRACE("QTV_Undo_Node_Paint::~QTV_Undo_Node_Paint", 2);
  DeleteAll(maps);
}

uint64_t QTV_Undo_Node_Paint::GetPixelBytes() const {
  uint64_t bytes = 0;
  for (const QTV_Undo_Node_Paint_Map* map : maps) bytes += map->GetPixelBytes();
  return bytes;
}

uint64_t QTV_Undo_Node_Paint::GetRecordBytes() const {
  // The owning node is counted here too, because QTV_Undo_Node::RefreshSize takes the size from
  // the data alone; hence the two allocations.
  uint64_t bytes = sizeof(QTV_Undo_Node) + sizeof(QTV_Undo_Node_Paint) + 2 * kAllocationBytes + ListBytes(maps);
  for (const QTV_Undo_Node_Paint_Map* map : maps) bytes += map->GetRecordBytes();
  return bytes;
}

uint64_t QTV_Undo_Node_Paint::GetByteCount() const { return GetPixelBytes() + GetRecordBytes(); }

uint32_t QTV_Undo_Node_Paint::GetMemorySize() const {
  // Clamps to the 32-bit range, so that a step of 5000000000 bytes reports 4294967295 instead of a
  // small wrapped number.
  memorySize = static_cast<uint32_t>(std::min<uint64_t>(GetByteCount(), std::numeric_limits<uint32_t>::max()));
  return memorySize;
}

QTV_Undo_Node_Paint_Map* QTV_Undo_Node_Paint::FindPaintMap(int32_t mapSourceId) {
  for (QTV_Undo_Node_Paint_Map* map : maps)
    if (map && map->mapSourceId == mapSourceId) return map;
  return nullptr;
}

QTV_Undo_Node_Paint_Map* QTV_Undo_Node_Paint::GetPaintMap(QTV_MaterialMapSource* source, bool create) {
  if (!source) return nullptr;
  const int32_t id = static_cast<int32_t>(source->GetID());
  if (QTV_Undo_Node_Paint_Map* found = FindPaintMap(id)) return found;
  if (!create) return nullptr;
  auto* map = new QTV_Undo_Node_Paint_Map();
  map->mapSourceId = id;
  map->layerKey = QTV_PaintLayerKey(source);
  map->width = source->GetWidth();
  map->height = source->GetHeight();
  maps.push_back(map);
  return map;
}

bool QTV_Undo_Node_Paint::PruneDeadMaps() {
  // Data with no maps yet counts as valid. Only losing the last map below gives false, upon which
  // OptimizeUndoNodes removes the node.
  if (maps.empty()) return true;
  QTV_List<QTV_Undo_Node_Paint_Map*> live;
  for (QTV_Undo_Node_Paint_Map* map : maps) {
    if (map && QTV_FindLiveMapSource(map->mapSourceId))
      live.push_back(map);
    else
      delete map;
  }
  maps.swap(live);
  return !maps.empty();
}

void QTV_Undo_Node_Paint::Compact() {
  // Maps whose source is gone are passed over here; PruneDeadMaps is what deletes them.
  for (QTV_Undo_Node_Paint_Map* map : maps)
    if (map && QTV_FindLiveMapSource(map->mapSourceId)) map->Compact();
}

void QTV_ReplayPaintMap(QTV_Undo_Node_Paint_Map& stored, QTV_MaterialMapSource& source,
                        QTV_Undo_Node_Paint* inverse) {
  QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
  maps.InvalidateMapBuffer(&source);
  maps.InvalidateMapBuffer(&source.GetMask());
  QTV_Undo_Node_Paint_Map* inverseMap = nullptr;
  if (inverse) {
    inverseMap = new QTV_Undo_Node_Paint_Map();
    inverseMap->mapSourceId = stored.mapSourceId;
    inverseMap->layerKey = stored.layerKey;
    // The id and key come from the stored map, but the sizes from the source as it is now, since
    // its present pixels are what the inverse captures.
    inverseMap->width = source.GetWidth();
    inverseMap->height = source.GetHeight();
    inverse->maps.push_back(inverseMap);
  }
  QTV_ImageMap& image = source;
  if (stored.HasWholeMapCopy()) {
    if (inverseMap) {
      // The order matters: the inverse takes the source's present pixels before the source takes
      // the stored ones, or the present picture would be lost. The buffers change owner, so the
      // stored map gives up its whole copy in the replay.
      inverseMap->wholeMapImage.AssumeOwnershipOfPixelData(image);
      inverseMap->wholeMapMask.AssumeOwnershipOfPixelData(source.GetMask());
    }
    image.AssumeOwnershipOfPixelData(stored.wholeMapImage);
    source.GetMask().AssumeOwnershipOfPixelData(stored.wholeMapMask);
  } else {
    stored.ReplayBlocks(image, &source.GetMask(), inverseMap);
  }
  image.OnWholeMapChanged();
  // The source is notified directly only when the map manager's call returns false.
  if (!maps.OnMapChanged(&source)) source.OnWholeMapChanged();
}
