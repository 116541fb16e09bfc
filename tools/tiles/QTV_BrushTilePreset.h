// A brush tile preset: a named copy of the brush tiling (style, orientation,
// centre, size, repeat, auto-align) and the name of the brush image. Its
// "BrushTilePreset" text block travels in project files, so the values read
// back are checked: a style outside 0..3, a centre without three numbers and
// a matrix without sixteen leave the member as it was, and so does a NaN or
// an infinity in any number, with a warning that names the key.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "presets/QTV_Preset.h"
#include "rasterizer/QTV_BrushTileMapping.h"

class QTV_BrushTilePreset : public QTV_Preset {
 public:
  QTV_BrushTilePreset() = default;
  ~QTV_BrushTilePreset() override = default;

  // Copies the brush tile manager's tiling and the current brush image's name.
  void Capture() override;
  // Copies the tiling into the brush tile manager and loads the brush image
  // by its name (a regular file, else a map source of that name) unless the
  // current brush image bears the name already (ignoring case).
  void Apply() override;
  // False (nothing written) when the preset carries "excludeFromSaving".
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // The preset manager's maker of this kind.
  static QTV_Preset* Make();

  int32_t Style = 0;
  QTV_TileMatrix TileRotationMatrix;
  float TileCentre[3] = {0.0f, 0.0f, 0.0f};
  float TileWidth = 1.0f;
  float TileHeight = 1.0f;
  float TileRepeat = 1.0f;
  bool AutoAlignTilingWithViewport = false;
  std::string brushImageFileName;
};
