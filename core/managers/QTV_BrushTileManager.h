// The brush tile manager: the brush tiles.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_ImageMap;
class QTV_Viewport;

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
  // The prepared brush image (4 bytes per pixel); null without a brush image (neutral).
  virtual QTV_ImageMap* GetBrushImage() { return nullptr; }
  // The aspect by which the brush shape overlay is narrowed; 1 without a brush tile manager.
  virtual float GetOverlayAspect() { return 1.0f; }
};
