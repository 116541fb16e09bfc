// The layer composite of a map source: the pending tiles of its tile grid are
// built again from the visible layer copies, run by run on the thread cruncher.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/QTV_Engine.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// One visible layer copy, its buffers fetched on the calling thread.
struct ResolveMapLayerSource {
  QTV_MapLayer* layer;
  const uint8_t* pixels;
  const uint8_t* mask;
  QTV_LayerBlendFunction blend;
};

// What every worker of a pass reads; the runs are dealt to the workers in
// turn (run i to worker i mod workers), so each pixel has one writer.
struct ResolveMapLayerPass {
  uint8_t* pixels;
  uint8_t* mask;
  int32_t width, height;
  uint8_t firstChecker[3];
  uint8_t secondChecker[3];
  bool noCheckerboard;
  std::vector<QTV_TileRun> runs;
  std::vector<ResolveMapLayerSource> sources;
};

// Entry a x 256 + c: (c x 255) / a, at most 255 (a = 0: 0). A Lighten layer
// lifts the premultiplied colour without regard to the alpha, so a colour
// byte can exceed its alpha byte; its straight colour is then full.
const uint8_t* UnpremultiplyTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(256 * 256, 0);
    for (int a = 1; a < 256; ++a)
      for (int c = 0; c < 256; ++c) {
        const int straight = c * 255 / a;
        t[static_cast<size_t>(a) * 256 + static_cast<size_t>(c)] = static_cast<uint8_t>(straight > 255 ? 255 : straight);
      }
    return t;
  }();
  return table.data();
}

constexpr uint8_t kBlack[3] = {0, 0, 0};

// Whether the sixteen alpha bytes at `a` are all 255.
inline bool AllOpaque16(const uint8_t* a) {
  uint64_t low, high;
  std::memcpy(&low, a, 8);
  std::memcpy(&high, a + 8, 8);
  return (low & high) == ~uint64_t{0};
}

// The finishing job: straight colour again, laid over the checkerboard unless
// the pass runs without it; the mask keeps the composite's alpha.
void ResolveMapLayer_FinishRun(const ResolveMapLayerPass& pass, const QTV_TileRun& run) {
  const uint8_t* divide = UnpremultiplyTable();
  for (int32_t y = run.y0; y < run.y1; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(pass.width);
    uint8_t* c = pass.pixels + (row + static_cast<size_t>(run.x0)) * 3;
    const uint8_t* a = pass.mask + row + static_cast<size_t>(run.x0);
    for (int32_t x = run.x0; x < run.x1; ++x, c += 3, ++a) {
      // Opaque pixels keep their colour either way, sixteen at a time where
      // the next sixteen are all opaque; transparent ones become 0 or the
      // checker.
      while (x + 16 <= run.x1 && AllOpaque16(a)) x += 16, c += 48, a += 16;
      if (x == run.x1) break;
      if (*a == 255) continue;
      if (*a == 0) {
        const uint8_t* k = pass.noCheckerboard ? kBlack : ((x / 4 + y / 4) & 1) ? pass.firstChecker : pass.secondChecker;
        c[0] = k[0], c[1] = k[1], c[2] = k[2];
        continue;
      }
      const uint8_t* line = divide + static_cast<size_t>(*a) * 256;
      c[0] = line[c[0]];
      c[1] = line[c[1]];
      c[2] = line[c[2]];
      if (pass.noCheckerboard) continue;
      const uint8_t* k = ((x / 4 + y / 4) & 1) ? pass.firstChecker : pass.secondChecker;
      const int32_t alpha = *a;
      c[0] = static_cast<uint8_t>(k[0] + (c[0] - k[0]) * alpha / 255);
      c[1] = static_cast<uint8_t>(k[1] + (c[1] - k[1]) * alpha / 255);
      c[2] = static_cast<uint8_t>(k[2] + (c[2] - k[2]) * alpha / 255);
    }
  }
}

// Runs the jobs of the worker's runs: clearing, one blend per visible copy,
// finishing. They go row by row, so that a destination row stays in the
// cache while every layer is laid over it; each row gets the jobs in the
// job order, and rows do not depend on one another.
int ResolveMapLayer_Func(TThreadCruncherChunk* chunk) {
  const auto& pass = *static_cast<const ResolveMapLayerPass*>(chunk->data);
  const size_t step = static_cast<size_t>(chunk->slotCount > 0 ? chunk->slotCount : 1);
  for (size_t i = static_cast<size_t>(chunk->slotIndex); i < pass.runs.size(); i += step) {
    const QTV_TileRun& run = pass.runs[i];
    for (int32_t y = run.y0; y < run.y1; ++y) {
      const QTV_TileRun row = {run.x0, y, run.x1, y + 1};
      ClearLayerBlendRun(pass.pixels, pass.mask, row.x0, row.y0, row.x1, row.y1, pass.width);
      for (const ResolveMapLayerSource& source : pass.sources)
        source.blend(source.layer, pass.pixels, pass.mask, source.pixels, source.mask, row.x0, row.y0, row.x1, row.y1,
                     pass.width, pass.height);
      ResolveMapLayer_FinishRun(pass, row);
    }
  }
  return 0;
}

// The engine's checker colours; the engine's defaults without an engine.
void GetCheckerColours(uint8_t first[3], uint8_t second[3]) {
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    engine->GetCheckerColorsRGB8(first, second);
    return;
  }
  const uint8_t red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
  std::memcpy(first, red, 3);
  std::memcpy(second, green, 3);
}

// Gives the map a mask of its own size filled with `value` when it has none.
void EnsureMask(QTV_MaterialMapSource& copy, int32_t width, int32_t height, uint8_t value) {
  QTV_ImageMap& mask = copy.GetMask();
  if (copy.GetMaskPixels() && mask.GetWidth() == width && mask.GetHeight() == height) return;
  mask.SetDimensions(width, height, 1);
  if (uint8_t* pixels = mask.GetPixels()) std::memset(pixels, value, static_cast<size_t>(mask.GetByteCount()));
}

}  // namespace

void QTV_MaterialMapSource::ResolveMapLayers(bool noCheckerboard) { ResolveMapLayers(noCheckerboard, 100); }

void QTV_MaterialMapSource::ResolveMapLayers(bool noCheckerboard, int percent) {
  QTV_LayerGroup* group = GetLayerGroup();
  if (!group || group->GetMembers().empty()) return;
  ThreadLockerGuard guard(&GetLock());
  if (pendingCount_ == 0 || !tileFlags_ || !pendingTiles_) return;

  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  if (width <= 0 || height <= 0) return;
  if (!mask_.GetPixels() || mask_.GetWidth() != width || mask_.GetHeight() != height)
    mask_.SetDimensions(width, height, 1);

  // The copies in layer order, each at the source's size; every copy above the
  // first, and the lowest visible one, has a mask.
  ResolveMapLayerPass pass;
  std::vector<QTV_MaterialMapSource*> copies;
  for (const OrderedEntry& entry : GetOrderedLayerData()) {
    if (entry.dataID == GetID()) continue;
    QTV_MaterialMapSource* copy = GetEntryMapSource(entry);
    if (!copy) continue;
    if (copy->GetWidth() != width || copy->GetHeight() != height) copy->ResizeMap(width, height);
    if (!copies.empty()) EnsureMask(*copy, width, height, 255);
    copies.push_back(copy);
  }
  bool lowest = true;
  for (QTV_MaterialMapSource* copy : copies) {
    QTV_MapLayer* layer = copy->GetMapLayer();
    if (!layer || layer->IsHidden()) continue;
    if (lowest) EnsureMask(*copy, width, height, 255);
    lowest = false;
    const uint8_t* pixels = copy->GetPixels();
    const uint8_t* mask = copy->GetMaskPixels();
    // A copy whose buffers could not be had (no memory) is left out.
    if (!pixels || !mask || copy->GetWidth() != width || copy->GetHeight() != height) continue;
    if (copy->mask_.GetWidth() != width || copy->mask_.GetHeight() != height) continue;
    pass.sources.push_back({layer, pixels, mask, layer->GetBlendFunction()});
  }

  pass.pixels = QTV_ImageMap::GetPixels();
  pass.mask = mask_.GetPixels();
  if (!pass.pixels || !pass.mask || GetBytesPerPixel() != 3) return;
  pass.width = width;
  pass.height = height;
  pass.noCheckerboard = noCheckerboard;
  GetCheckerColours(pass.firstChecker, pass.secondChecker);

  CollectPendingRuns(pass.runs);
  if (!pass.runs.empty())
    QTV_ThreadCrunch(static_cast<int32_t>(pass.runs.size()), &ResolveMapLayer_Func, &pass, "ResolveMapLayers", percent);

  for (int32_t i = 0; i < pendingCount_; ++i)
    if (pendingTiles_[i] >= 0 && pendingTiles_[i] < kTileCount) tileFlags_[pendingTiles_[i]] = 1;
  pendingCount_ = 0;
}

void QTV_MaterialMapSource::CollectPendingRuns(std::vector<QTV_TileRun>& runs) {
  if (!tileFlags_ || !pendingTiles_) return;
  const int32_t count = tileGridCount_;
  const int64_t width = GetWidth();
  const int64_t height = GetHeight();
  for (int32_t i = 0; i < pendingCount_; ++i) {
    const int32_t tile = pendingTiles_[i];
    if (tile < 0 || tile >= kTileCount || tileFlags_[tile] != 0) continue;
    const int32_t row = tile / count;
    const int32_t c0 = tile % count;
    int32_t c1 = c0;
    while (c1 < count && tileFlags_[row * count + c1] == 0) tileFlags_[row * count + c1++] = 1;
    runs.push_back({static_cast<int32_t>(c0 * width / count), static_cast<int32_t>(row * height / count),
                    static_cast<int32_t>(c1 * width / count), static_cast<int32_t>((row + 1) * height / count)});
  }
}

uint8_t* QTV_MaterialMapSource::GetResolvedPixels() {
  ThreadLockerGuard guard(&GetLock());
  ResolveMapLayers(false);
  return GetPixels();
}

uint8_t* QTV_MaterialMapSource::GetResolvedMaskPixels() {
  ThreadLockerGuard guard(&GetLock());
  ResolveMapLayers(false);
  return GetMaskPixels();
}
