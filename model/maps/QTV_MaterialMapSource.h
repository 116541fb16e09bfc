// A texture map painted on objects: an image map with a mask and one copy of
// itself per image layer of its layer group. File name and format, the
// overdraw buffer and the tile grid come with the materials code.
#pragma once

#include <cstdint>
#include <map>

#include "maps/QTV_ImageMap.h"
#include "maps/QTV_OverdrawBuffer.h"

class QTV_LayerGroup;
class QTV_MapLayer;

class QTV_MaterialMapSource : public virtual QTV_ImageMap {
 public:
  // isLayerData: true for a layer copy, false for a map in its own right.
  explicit QTV_MaterialMapSource(bool isLayerData = false);
  // Deletes every layer copy it lists that is still alive.
  ~QTV_MaterialMapSource() override;

  // The source's data for a layer. Without a layer: the source itself, unless
  // its layer group has layers (then null). With a layer: null when the
  // layer's copy is the source itself; the existing copy; or, with create, a
  // new copy (3 bytes per pixel at the source's size, a mask of that size
  // filled with 0, the source's name). Answers whether there is data.
  bool GetLayerData(QTV_MaterialMapSource*& layerData, QTV_MapLayer* layer, bool create);
  // Makes the source itself its data for the layer (the base layer).
  void SetSelfAsLayerData(QTV_MapLayer* layer);

  // The layer group whose layers the source follows (none: null).
  void SetLayerGroup(QTV_LayerGroup* group);
  QTV_LayerGroup* GetLayerGroup() const;

  // Set for the sources that a paint stroke can change; the map worker keeps
  // work copies of those.
  bool IsPaintTarget() const { return paintTarget_; }
  void SetPaintTarget(bool paintTarget) { paintTarget_ = paintTarget; }
  bool IsLayerData() const { return isLayerData_; }
  QTV_ImageMap& GetMask() { return mask_; }
  // Which texels the UV layouts of the meshes bound to the map cover.
  QTV_OverdrawBuffer& GetOverdrawBuffer() { return overdrawBuffer_; }

 private:
  bool isLayerData_;
  bool paintTarget_ = false;
  QTV_ImageMap mask_;
  QTV_OverdrawBuffer overdrawBuffer_;
  int32_t layerGroupID_ = 0;
  std::map<int32_t, int32_t> dataByLayer_;  // layer id -> id of the copy for it (owned unless this)
};
