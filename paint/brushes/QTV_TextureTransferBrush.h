// The texture transfer brush: moves texture between two objects of the same
// vertex and polygon counts and different UV layouts. Every texel the stroke
// covers on the painted object takes the colour the other object (the last
// one in tree order) shows at the same place of the same polygon, read
// through that object's own UVs and map. Blends as Normal.
#pragma once

#include "brushes/QTV_TouchupBrushKinds.h"

class QTV_TextureTransferBrush : public QTV_ColorBrush {
 public:
  QTV_TextureTransferBrush();

  bool AllowsNoCulling() override { return true; }
  bool AllowsBackfaceCulling() override { return true; }
  int32_t GetHiddenSurfaceRemovalMethod() override { return QTV_PaintBrush_Base::GetHiddenSurfaceRemovalMethod(); }
  // The stroke shows as the heat tint.
  bool SkipsLivePreview() override { return true; }
  // Keeps the stroke's viewport, whose channel names the source map.
  void ApplyPaint(QTV_Mesh* mesh, QTV_Viewport* viewport) override;
  // Binds the source of the record's fan triangle: its UVs as the colour
  // coordinates and its map as the colour image; false (nothing painted)
  // without a source of the same counts or a map for the shown channel.
  bool PrepareTriangle(QTV_RasterizeOptions& options) override;
  // The Normal blend of the source's colour, read at its own bytes per texel
  // (1: grey, 3: RGB, 4: RGB with the alpha left out).
  bool RasterizeTriangle(void* options) override;

  QTV_Viewport* strokeViewport = nullptr;
};

void QTV_RegisterTextureTransferBrush();
