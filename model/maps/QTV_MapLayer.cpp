#include "maps/QTV_MapLayer.h"

#include <cstring>

#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"

QTV_MapLayer* QTV_MapLayer_FromId(uint32_t id) {
  if (id == 0) return nullptr;
  return dynamic_cast<QTV_MapLayer*>(QTV_BaseClassA::GetByID(id));
}

QTV_LayerBlendFunction QTV_MapLayer::GetBlendFunction() const {
  switch (BlendType) {
    case eLayerBlend_Normal:
    default: return &QTV_NormalLayerBlendRun;
  }
}

void QTV_MapLayer::OnLayerChanged() {
  QTV_TreeGroup* tree = QTV_MapManagerInterface::Get().GetMapTree();
  if (!tree) return;
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
  QTV_TreeGroup::CollectMapSources(tree, queue, false);
  const uint32_t id = GetID();
  for (; !queue.empty(); queue.pop_front()) {
    QTV_MaterialMapSource* source = queue;
    if (source && source->FindLayerDataID(id) != 0) source->ResetTileGrid();
  }
}

namespace {

// x / 255 truncated toward zero: the byte product table's entry for x.
inline int32_t Div255(int32_t x) { return x / 255; }

}  // namespace

void QTV_NormalLayerBlendRun(QTV_MapLayer* layer, uint8_t* colour, uint8_t* alpha, const uint8_t* copyColour,
                             const uint8_t* copyMask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                             int32_t) {
  if (!colour || !alpha || !copyColour || !copyMask) return;
  float strength = layer ? layer->Strength * 255.0f : 255.0f;
  const int32_t s = strength >= 255.0f ? 255 : strength <= 0.0f ? 0 : static_cast<int32_t>(strength);
  if (s == 0) return;
  for (int32_t y = y0; y < y1; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    uint8_t* c = colour + (row + static_cast<size_t>(x0)) * 3;
    uint8_t* a = alpha + row + static_cast<size_t>(x0);
    const uint8_t* cc = copyColour + (row + static_cast<size_t>(x0)) * 3;
    const uint8_t* cm = copyMask + row + static_cast<size_t>(x0);
    for (int32_t x = x0; x < x1; ++x, c += 3, cc += 3, ++a, ++cm) {
      const int32_t m = Div255(*cm * s);
      if (m == 0) continue;
      c[0] = static_cast<uint8_t>(c[0] + Div255((cc[0] - c[0]) * m));
      c[1] = static_cast<uint8_t>(c[1] + Div255((cc[1] - c[1]) * m));
      c[2] = static_cast<uint8_t>(c[2] + Div255((cc[2] - c[2]) * m));
      *a = static_cast<uint8_t>(*a + Div255((255 - *a) * m));
    }
  }
}

void ClearLayerBlendRun(uint8_t* colour, uint8_t* alpha, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t width) {
  if (!colour || !alpha || x1 <= x0) return;
  const size_t run = static_cast<size_t>(x1 - x0);
  for (int32_t y = y0; y < y1; ++y) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
    std::memset(colour + start * 3, 0, run * 3);
    std::memset(alpha + start, 0, run);
  }
}
