// The brush tile manager: the brush tiles.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include <cstdint>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Viewport;

// The brush tiling state that an undo step keeps.
struct QTV_TilingState {
  int32_t style = 0;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float centre[3] = {0, 0, 0};
  float width = 0;
  float height = 0;
};

class QTV_BrushTileManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_BrushTileManager& Get() { return QTV_Managers::Get<QTV_BrushTileManager>(QTV_Managers::eBrushTile); }

  QTV_BrushTileManager() = default;
  ~QTV_BrushTileManager() override = default;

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

  // ---- undo ----
  // The tiling state (style, tile mapping matrix, centre, tile width and
  // height); false without a brush tile manager.
  virtual bool GetTilingState(QTV_TilingState& state) { return false; }
  // Writes the matrix and centre back, then sets width, height and style.
  virtual void SetTilingState(const QTV_TilingState& state) {}
};
