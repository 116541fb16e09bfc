// The brush shape manager: the brush shapes and the brush overlay.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include <cstdint>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Tool;
class QTV_Viewport;

// The cursor preview image as a GL texture.
struct QTV_CursorPreview {
  uint32_t texture = 0;  // GL texture name, 0 when there is none
  int32_t width = 0;     // image size in pixels
  int32_t height = 0;
};

class QTV_BrushShapeManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_BrushShapeManager& Get() { return QTV_Managers::Get<QTV_BrushShapeManager>(QTV_Managers::eBrushShape); }

  QTV_BrushShapeManager() = default;
  ~QTV_BrushShapeManager() override = default;

  // ---- tools ----
  // Marks the brush overlay for a rebuild.
  virtual void InvalidateBrushOverlay();
  // Whether the overlay is up to date; true without a brush shape manager (a valid empty overlay).
  virtual bool ValidateBrushOverlay();
  // Builds the overlay and the brush shape of the tool for the viewport.
  virtual void SetupOverlayAndBrushShape(QTV_Viewport* viewport, QTV_Tool* tool);
  // Pairs of pixel offsets (dx, dy) from the brush centre; null (pairCount 0) when there are none.
  virtual const int32_t* GetOutlinePoints(int32_t& pairCount);
  // The preview texture, created (at most 512 x 512 texels) when missing;
  // false (preview untouched) when there is no image.
  virtual bool GetCursorPreview(QTV_CursorPreview& preview);

  // ---- Engine ----
  // Loads the brush shape picture (the end of the interface set-up).
  virtual void LoadBrushShapeImage() {}
  // Stops the brush-overlay worker and frees its buffers (the exit sequence).
  virtual void ReleaseOverlayWorker() {}

  // ---- Version-4 brush stroke ----
  // The brush shape picture and its outline mask, one byte per pixel and of
  // the same size; false (outputs untouched) when there is no picture.
  virtual bool GetBrushShapeImages(const uint8_t*& shape, const uint8_t*& mask, int32_t& width, int32_t& height) {
    return false;
  }

};
