// Image-map layers: the stacked layers of the image maps. Each map source
// keeps one copy of itself per image layer (its layer data); the map's own
// pixels hold the composite of the copies, each laid over the ones below
// through its layer's blend function, weighted by the copy's mask and the
// layer's strength. Hidden layers take no part.
#pragma once

#include <cstdint>

#include "maps/QTV_LayerData.h"

class QTV_MapLayer;

// A layer blend function: lays the rectangle x0..x1, y0..y1 (ends exclusive)
// of a layer copy (3-byte colour, 1-byte mask) over the destination, whose
// colour is accumulated over black and whose alpha is raised accordingly.
// Every buffer is width x height pixels, rows bottom-up.
using QTV_LayerBlendFunction = void (*)(QTV_MapLayer* layer, uint8_t* colour, uint8_t* alpha, const uint8_t* copyColour,
                                        const uint8_t* copyMask, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        int32_t width, int32_t height);

// The blend types.
enum QTV_LayerBlendType : int32_t {
  eLayerBlend_Normal = 0,
};

class QTV_MapLayer : public virtual QTV_LayerDefinition, public virtual QTV_UserAsset {
 public:
  QTV_MapLayer() = default;
  ~QTV_MapLayer() override = default;

  // The blend types 0..29.
  int32_t GetTypeCount() const override { return 30; }
  // "Normal" ... "Natural Contrast Down", and the short names; "undef" outside 0..29.
  void GetTypeName(int32_t type, std::string& name) const override;
  void GetTypeShortName(int32_t type, std::string& name) const override;
  // The "mapLayer" block: the layer keys, "BlendType" and "IsBase"; nothing
  // when the layer is excluded from saving.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // The blend function of the layer's blend type (Normal for types not known here).
  QTV_LayerBlendFunction GetBlendFunction() const;
  // Resets the tile grid of every map source of the map manager's tree that
  // keeps data for this layer, so that the next composite shows the change.
  void OnLayerChanged() override;

  bool IsBase = false;  // the base layer of the image layers
};

// Null for id 0 (no lookup); else the object with that id when it is a
// QTV_MapLayer, else null.
QTV_MapLayer* QTV_MapLayer_FromId(uint32_t id);

// The Normal blend: per pixel m = mask x strength / 255, colour += (copy -
// colour) x m / 255 and alpha += (255 - alpha) x m / 255, each quotient
// truncated toward zero. The strength byte is the layer's strength x 255
// truncated and clamped to 0..255.
void QTV_NormalLayerBlendRun(QTV_MapLayer* layer, uint8_t* colour, uint8_t* alpha, const uint8_t* copyColour,
                             const uint8_t* copyMask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                             int32_t height);
// The same pixel by pixel without vector instructions (the reference the
// vector form must match byte for byte).
void QTV_NormalLayerBlendRunPlain(QTV_MapLayer* layer, uint8_t* colour, uint8_t* alpha, const uint8_t* copyColour,
                                  const uint8_t* copyMask, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                  int32_t width);
// Sets the colour bytes and the alpha byte of every pixel of the rectangle to 0.
void ClearLayerBlendRun(uint8_t* colour, uint8_t* alpha, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t width);
