// What subsystems below its library ask of the brush tile manager (tools
// library): the brush image the paint brushes lay onto the maps and the brush
// tiling. The library's QTV_BrushTileManager derives from this interface;
// without it the operations do nothing or answer the neutral value.
#pragma once

#include <cstdint>

#include <string>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_ImageMap;
class QTV_MaterialMapSource;
class QTV_Viewport;

// The brush tiling state that an undo step keeps.
struct QTV_TilingState {
  int32_t style = 0;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float centre[3] = {0, 0, 0};
  float width = 0;
  float height = 0;
};

class QTV_BrushTileManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_BrushTileManagerInterface& Get() {
    return QTV_Managers::Get<QTV_BrushTileManagerInterface>(QTV_Managers::eBrushTile);
  }

  QTV_BrushTileManagerInterface() = default;
  ~QTV_BrushTileManagerInterface() override = default;

  void ResetToDefaults() override;

  // ---- tool switch and stroke preparation ----
  // Whether a brush image is loaded; false without a brush tile manager.
  virtual bool IsBrushImageLoaded();
  // The brush tiling switch.
  virtual void SetBrushTiling(bool on);
  // Rebuilds the brush image (the paint colours changed).
  virtual void PrepareBrushImage();
  // Sets the brush tiles up for the viewport (which may be null) before a paint stroke.
  virtual void SetupForViewport(QTV_Viewport* viewport);

  // ---- viewports and the brush shape ----
  // The cached brush tile view is out of date (the viewport changed). Neutral: nothing.
  virtual void Invalidate() {}
  // The factor by which the brush shape overlay is narrowed. Neutral: 1.
  virtual float GetOverlayAspect() { return 1.0f; }
  // The prepared brush image (4 bytes per pixel). Neutral: null (no brush image).
  virtual QTV_ImageMap* GetBrushImage() { return nullptr; }
  // Whether the tiling is shown and applied right now. Neutral: false.
  virtual bool IsTilingActive() { return false; }

  // ---- brush image loading (the input/output manager's loaders) ----
  // Makes the picture file the brush picture; false (no brush image left) when
  // it cannot be read. Neutral: false, nothing changed.
  virtual bool LoadBrushImageFile(const char* path) { return false; }
  // Makes the map source's pixels the brush picture and answers its name in
  // `name`; false when it has none. Neutral: false, nothing changed.
  virtual bool LoadBrushImageFromMapSource(QTV_MaterialMapSource* source, std::string& name) { return false; }
  // Leaves no brush image loaded. Neutral: nothing.
  virtual void ClearBrushImage() {}

  // ---- Version-4 brush stroke ----
  // The switches that mirror the brush picture horizontally and vertically. Neutral: off.
  virtual bool IsBrushTextureFlippedX() { return false; }
  virtual bool IsBrushTextureFlippedY() { return false; }

  // ---- Undo ----
  // The tiling state (style, tile mapping matrix, centre, tile width and
  // height); false without a brush tile manager.
  virtual bool GetTilingState(QTV_TilingState& state) { return false; }
  // Writes the matrix and centre back, then sets width, height and style.
  virtual void SetTilingState(const QTV_TilingState& state) {}
};
