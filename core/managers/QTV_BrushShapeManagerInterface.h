// What subsystems below its library ask of the brush shape manager (tools
// library): the brush shape picture, the overlay built from it for the tool in
// use, the cursor outline and previews.
// The library's QTV_BrushShapeManager derives from this interface; without it
// the operations do nothing or answer the neutral value.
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

// The brush shape at the stroke-stencil scale and its outline mask, one byte
// per pixel each, rows bottom first, both width x height.
struct QTV_BrushShapeStencil {
  const uint8_t* shape = nullptr;
  const uint8_t* mask = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

class QTV_BrushShapeManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_BrushShapeManagerInterface& Get() {
    return QTV_Managers::Get<QTV_BrushShapeManagerInterface>(QTV_Managers::eBrushShape);
  }

  QTV_BrushShapeManagerInterface() = default;
  ~QTV_BrushShapeManagerInterface() override = default;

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
  // The brush shape and its mask at the stroke-stencil scale, as the last
  // rebuild left them; false (stencil untouched) when there are none.
  virtual bool GetBrushShapeStencil(QTV_BrushShapeStencil& stencil) { return false; }

  // ---- Brush shape pictures ----
  // Reads a picture file as the brush shape (grey, rows bottom first, its
  // outline mask rebuilt, the overlay invalidated); false when the file could
  // not be read, the shape then unchanged. Neutral: false.
  virtual bool ReadShapePicture(const char* path) { return false; }

  // ---- Engine ----
  // Loads the default brush shape picture when no shape is loaded yet, or
  // always when forced (the end of the interface set-up, project loads).
  virtual void LoadShapeImage(bool force) {}
  // Stops the brush-overlay worker and frees its buffers (the exit sequence).
  virtual void ReleaseOverlayWorker() {}
};
