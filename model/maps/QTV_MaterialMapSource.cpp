// The map source: construction, layer copies, size and contents, change
// notices and the tile grid.
#include "maps/QTV_MaterialMapSource.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "base/QTV_Memory.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"

namespace {

// A colour component 0..1 as a byte: x 255 truncated, clamped to 0..255.
uint8_t ColourByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // also NaN
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

// Fills `count` pixels of `bytes` bytes each with the pattern, doubling the
// filled run so that large maps fill at memory speed.
void FillPattern(uint8_t* pixels, uint64_t count, const uint8_t* pattern, size_t bytes) {
  if (!pixels || count == 0) return;
  const uint64_t total = count * bytes;
  std::memcpy(pixels, pattern, bytes);
  uint64_t filled = bytes;
  while (filled < total) {
    const uint64_t run = std::min(filled, total - filled);
    std::memcpy(pixels + filled, pixels, static_cast<size_t>(run));
    filled += run;
  }
}

// The tile index of a texture coordinate with the two-texel margin:
// truncated toward zero, then clamped to the grid.
int32_t TileIndex(float coordinate, float margin, int32_t count) {
  const float position = (coordinate + margin) * static_cast<float>(count);
  if (!(position > 0.0f)) return 0;  // also NaN
  if (position >= static_cast<float>(count - 1)) return count - 1;
  return static_cast<int32_t>(position);
}

}  // namespace

QTV_MaterialMapSource::QTV_MaterialMapSource(bool isLayerData) {
  SetCustomPropertyBool(kMapSourceIsLayerData, isLayerData, CustomPropertyFlag_Saved);
  SetName("Map.PNG");
  mapFileName_.clear();
  paintTarget_ = false;
  RegisterID();
  SetDefaultColor(1.0f, 1.0f, 1.0f);
  fileFormat_ = "PNG";
  aspectRatio_ = 1.0f;
  copiedFromID_ = 0;
  SetCollapsed(true);
  tileGridCount_ = kTileGridCount;
  tileFlags_ = static_cast<uint8_t*>(QTV_Malloc(kTileCount));
  pendingTiles_ = static_cast<int32_t*>(QTV_Malloc(kTileCount * sizeof(int32_t)));
  ResetTileGrid();
}

QTV_MaterialMapSource::~QTV_MaterialMapSource() {
  QTV_Free(tileFlags_);
  tileFlags_ = nullptr;
  QTV_Free(pendingTiles_);
  pendingTiles_ = nullptr;
  pendingCount_ = 0;
}

bool QTV_MaterialMapSource::IsLayerData() { return GetCustomPropertyBool(kMapSourceIsLayerData); }

void QTV_MaterialMapSource::SetMapFileName(const char* path) {
  mapFileName_ = path ? path : "";
  std::replace(mapFileName_.begin(), mapFileName_.end(), '\\', '/');
}

// ---------------------------------------------------------------------------
// Layer copies

QTV_MaterialMapSource* QTV_MaterialMapSource::GetLayerData(QTV_LayerDefinition* layer, bool create) {
  // Under the map's lock: the copy this layer already has (`found`), null
  // and `found` when the layer's data is the map itself, null and not
  // `found` when the layer has no copy yet.
  auto existing = [this, layer](bool& found) -> QTV_MaterialMapSource* {
    found = true;
    const uint32_t dataId = FindLayerDataID(layer->GetID());
    if (dataId != 0 && dataId == GetID()) return nullptr;
    auto* copy = dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(dataId));
    found = copy != nullptr;
    return copy;
  };
  int32_t width = 0, height = 0;
  std::string name;
  {
    ThreadLockerGuard guard(&GetLock());
    if (!layer) {
      QTV_LayerGroup* group = GetLayerGroup();
      return !group || group->GetMembers().empty() ? this : nullptr;
    }
    bool found = false;
    QTV_MaterialMapSource* copy = existing(found);
    if (found || !create) return copy;
    width = GetWidth();
    height = GetHeight();
    name = GetName().c_str();
  }

  // The new copy is made outside the map's lock: making an object takes the
  // registry lock, which comes before any object's own lock.
  auto* made = new QTV_MaterialMapSource(true);
  if (!made) return nullptr;
  made->SetName("%s", name.c_str());
  made->SetDimensions(width, height, 3);
  // The contents are hidden by the transparent mask; cleared all the same.
  if (uint8_t* pixels = made->QTV_ImageMap::GetPixels())
    std::memset(pixels, 0, static_cast<size_t>(made->GetByteCount()));
  made->mask_.SetDimensions(width, height, 1);
  if (uint8_t* mask = made->mask_.GetPixels()) std::memset(mask, 0, static_cast<size_t>(made->mask_.GetByteCount()));

  // Another thread may have given the layer its copy meanwhile: that one
  // stands, and the one made here goes (outside the lock, as it was made).
  QTV_MaterialMapSource* answer = made;
  {
    ThreadLockerGuard guard(&GetLock());
    bool found = false;
    QTV_MaterialMapSource* other = existing(found);
    if (found)
      answer = other;
    else
      layer->RegisterLayerData(this, made);
  }
  if (answer != made) delete made;
  return answer;
}

bool QTV_MaterialMapSource::GetLayerData(QTV_MaterialMapSource*& layerData, QTV_MapLayer* layer, bool create) {
  layerData = GetLayerData(static_cast<QTV_LayerDefinition*>(layer), create);
  return layerData != nullptr;
}

void QTV_MaterialMapSource::SetSelfAsLayerData(QTV_MapLayer* layer) {
  if (layer) SetLayerDataID(layer->GetID(), GetID());
}

QTV_MaterialMapSource* QTV_MaterialMapSource::GetFirstLayerData(bool create) {
  QTV_LayerGroup* group = GetLayerGroup();
  if (!group) return nullptr;
  QTV_MapLayer* layer = QTV_LayerGroup::GetFirstMapLayer(group);
  if (!layer) return this;
  return GetLayerData(static_cast<QTV_LayerDefinition*>(layer), create);
}

QTV_MaterialMapSource* QTV_MaterialMapSource::GetCurrentLayerData(bool create) {
  QTV_LayerGroup* group = GetLayerGroup();
  if (!group) return nullptr;
  QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(group);
  if (!layer) return this;
  return GetLayerData(static_cast<QTV_LayerDefinition*>(layer), create);
}

uint8_t* QTV_MaterialMapSource::GetRawPixels(bool create) {
  QTV_LayerGroup* group = GetLayerGroup();
  if (!group) return nullptr;
  QTV_MapLayer* layer = QTV_LayerGroup::GetCurrentMapLayer(group);
  if (!layer) return nullptr;
  QTV_MaterialMapSource* copy = GetLayerData(static_cast<QTV_LayerDefinition*>(layer), create);
  return copy ? copy->GetPixels() : nullptr;
}

// ---------------------------------------------------------------------------
// Pixels, size and contents

uint8_t* QTV_MaterialMapSource::GetPixels() {
  ThreadLockerGuard guard(&GetLock());
  return QTV_ImageMap::GetPixels();
}

uint8_t* QTV_MaterialMapSource::GetMaskPixels() {
  ThreadLockerGuard guard(&GetLock());
  return mask_.GetPixels();
}

void QTV_MaterialMapSource::SetDimensions(int32_t width, int32_t height, int32_t bytesPerPixel) {
  ThreadLockerGuard guard(&GetLock());
  QTV_ImageMap::SetDimensions(width, height, bytesPerPixel);
  if (!HasMask()) return;
  mask_.SetDimensions(GetWidth(), GetHeight(), 1);
  if (uint8_t* mask = mask_.GetPixels()) std::memset(mask, 255, static_cast<size_t>(mask_.GetByteCount()));
}

void QTV_MaterialMapSource::Initialize(int32_t width, int32_t height, const float* colour) {
  ThreadLockerGuard guard(&GetLock());
  SetDimensions(width, height, 3);
  mapFileName_.clear();
  if (colour) {
    const uint8_t pattern[3] = {ColourByte(colour[0]), ColourByte(colour[1]), ColourByte(colour[2])};
    if (uint8_t* pixels = QTV_ImageMap::GetPixels())
      FillPattern(pixels, static_cast<uint64_t>(GetWidth()) * static_cast<uint64_t>(GetHeight()), pattern, 3);
  }
  OnWholeMapChanged();
}

void QTV_MaterialMapSource::InitializeNewMap(const float* colour) {
  const int32_t side = std::min(kDefaultMapSize, kMaxMapSize);
  Initialize(side, side, colour);
}

void QTV_MaterialMapSource::CopyFrom(QTV_MaterialMapSource& other) {
  if (&other == this) return;
  // Both maps' locks in one order whichever map is copied into: creating a
  // layer copies the map into its layer copy, merging copies the other way.
  // A map's lock comes before its layer copies' (GetLayerData makes a copy
  // and ResizeMap resizes them under the map's lock); between two maps of
  // which neither holds the other as a layer copy the lower address comes
  // first. Each map's list of copies is read under its own lock alone.
  auto holdsCopy = [](QTV_MaterialMapSource& map, uint32_t id) {
    ThreadLockerGuard guard(&map.GetLock());
    for (const auto& entry : map.GetLayerDataMap())
      if (entry.second == id && id != map.GetID()) return true;
    return false;
  };
  ThreadLocker* const a = &GetLock();
  ThreadLocker* const b = &other.GetLock();
  bool aFirst = std::less<ThreadLocker*>()(a, b);
  if (holdsCopy(*this, other.GetID()))
    aFirst = true;
  else if (holdsCopy(other, GetID()))
    aFirst = false;
  {
    ThreadLockerGuard firstGuard(aFirst ? a : b);
    ThreadLockerGuard secondGuard(aFirst ? b : a);
    const uint8_t* source = other.GetPixels();
    if (!source) return;
    Initialize(other.GetWidth(), other.GetHeight(), nullptr);
    copiedFromID_ = other.GetID();
    aspectRatio_ = other.aspectRatio_;
    SetCollapsed(other.IsCollapsed());
    if (uint8_t* target = QTV_ImageMap::GetPixels())
      std::memcpy(target, source, static_cast<size_t>(std::min(GetByteCount(), other.GetByteCount())));
    SetMapFileName(other.mapFileName_.c_str());
    SetName("%s", other.GetName().c_str());
  }
  // The properties are copied with the registry lock taken first, so after
  // the maps' own locks are let go.
  CopyCustomPropertiesFrom(other);
}

void QTV_MaterialMapSource::ResizeMap(int32_t width, int32_t height) {
  width = std::min(width, kMaxMapSize);
  height = std::min(height, kMaxMapSize);
  if (width < 1 || height < 1) return;
  ThreadLockerGuard guard(&GetLock());
  Rescale(width, height, 0);
  if (HasMask()) mask_.Rescale(GetWidth(), GetHeight(), 0);
  for (const auto& entry : GetLayerDataMap()) {
    if (entry.second == GetID()) continue;
    if (auto* copy = dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(entry.second)))
      copy->ResizeMap(GetWidth(), GetHeight());
  }
}

// ---------------------------------------------------------------------------
// Change notices and the tile grid

void QTV_MaterialMapSource::OnWholeMapChanged() {
  {
    ThreadLockerGuard guard(&GetLock());
    QTV_ImageMap::OnWholeMapChanged();
  }
  QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
  maps.InvalidateMapBuffer(this);
  maps.InvalidateMapBuffer(&mask_);
  ResetTileGrid();
}

void QTV_MaterialMapSource::OnPartialMapChanged(const float corner[2], const float oppositeCorner[2]) {
  {
    ThreadLockerGuard guard(&GetLock());
    QTV_ImageMap::OnWholeMapChanged();  // the image map's flag and counter only
  }
  if (corner && oppositeCorner) InvalidateTiles(corner[0], corner[1], oppositeCorner[0], oppositeCorner[1]);
}

void QTV_MaterialMapSource::MarkChanged() {
  ThreadLockerGuard guard(&GetLock());
  SetChangedFlag();
}

void QTV_MaterialMapSource::ResetTileGrid() {
  MarkChanged();
  if (!tileFlags_ || !pendingTiles_) {
    pendingCount_ = 0;
    return;
  }
  std::memset(tileFlags_, 0, kTileCount);
  for (int32_t i = 0; i < kTileCount; ++i) pendingTiles_[i] = i;
  pendingCount_ = kTileCount;
}

void QTV_MaterialMapSource::InvalidateTiles(float uMin, float vMin, float uMax, float vMax) {
  const float rectangle[4] = {uMin, vMin, uMax, vMax};
  InvalidateTiles(rectangle, 1, 4);
}

void QTV_MaterialMapSource::InvalidateTiles(const float* rectangles, int32_t count, int32_t stride) {
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  if (width <= 0 || height <= 0 || !tileFlags_ || !pendingTiles_ || count <= 0 || !rectangles) return;
  const float du = 2.0f / static_cast<float>(width);
  const float dv = 2.0f / static_cast<float>(height);
  const int32_t grid = tileGridCount_;
  // The tile ranges first, outside the lock; a range equal to the one before
  // it would find its tiles pending already.
  std::vector<int32_t> ranges;
  ranges.reserve(static_cast<size_t>(count) * 4);
  for (int32_t i = 0; i < count; ++i) {
    const float* rectangle = rectangles + static_cast<int64_t>(i) * stride;
    const int32_t range[4] = {TileIndex(rectangle[0], -du, grid), TileIndex(rectangle[1], -dv, grid),
                              TileIndex(rectangle[2], du, grid), TileIndex(rectangle[3], dv, grid)};
    const size_t n = ranges.size();
    if (n >= 4 && std::equal(range, range + 4, ranges.begin() + static_cast<std::ptrdiff_t>(n - 4))) continue;
    ranges.insert(ranges.end(), range, range + 4);
  }
  ThreadLockerGuard guard(&GetLock());
  QTV_ImageMap::OnWholeMapChanged();  // changed flag and counter
  for (size_t i = 0; i < ranges.size(); i += 4) {
    const int32_t c0 = ranges[i], r0 = ranges[i + 1], c1 = ranges[i + 2], r1 = ranges[i + 3];
    for (int32_t r = r0; r <= r1; ++r) {
      for (int32_t c = c0; c <= c1; ++c) {
        const int32_t tile = c + r * grid;
        if (tileFlags_[tile] == 0) continue;
        if (pendingCount_ >= kTileCount) {
          ResetTileGrid();
          return;
        }
        tileFlags_[tile] = 0;
        pendingTiles_[pendingCount_++] = tile;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Paging

void QTV_MaterialMapSource::AppendToList(QTV_List<QTV_ImageMap*>& list) {
  list.push_back(this);
  list.push_back(&mask_);
  list.push_back(&overdrawBuffer_);
  std::vector<QTV_MaterialMapSource*> copies;
  {
    ThreadLockerGuard guard(&GetLock());
    for (const OrderedEntry& entry : GetOrderedLayerData()) {
      if (entry.dataID == GetID()) continue;
      if (QTV_MaterialMapSource* copy = GetEntryMapSource(entry)) copies.push_back(copy);
    }
  }
  for (QTV_MaterialMapSource* copy : copies) copy->AppendToList(list);
}

void QTV_MaterialMapSource::PageOut() {
  QTV_List<QTV_ImageMap*> family;
  AppendToList(family);
  // Each map under its own lock, never two at once; the base operation pages
  // that one map only.
  for (QTV_ImageMap* map : family)
    if (map && map->IsIntact()) map->QTV_ImageMap::PageOut();
}

bool QTV_MaterialMapSource::IsFamilyTouched() {
  QTV_List<QTV_ImageMap*> family;
  AppendToList(family);
  for (QTV_ImageMap* map : family)
    if (map && map->IsIntact() && map->IsTouched()) return true;
  return false;
}

bool QTV_MaterialMapSource::PageOutUnlessTouched() {
  QTV_List<QTV_ImageMap*> family;
  AppendToList(family);
  for (QTV_ImageMap* map : family)
    if (map && map->IsIntact() && map->IsTouched()) return false;
  // A map handed out between the check above and its turn here stays: the
  // touched mark is set under the same lock that paging takes.
  for (QTV_ImageMap* map : family) {
    if (!map || !map->IsIntact()) continue;
    ThreadLockerGuard guard(&map->GetLock());
    if (!map->IsTouched()) map->QTV_ImageMap::PageOut();
  }
  return true;
}
