// The brush shape manager: the brush shape picture and every image derived
// from it for the tool in use (the shape turned and sized for the stroke
// stencil with its outline mask, the cursor copy at the viewport's scale with
// its outline points and stippled preview, the brush-image preview texture),
// and the stroke overlay into which the paint brushes stamp a stroke.
//
// The derived images are rebuilt lazily: callers ask ValidateOverlay and, when
// it answers false, run SetupOverlayAndBrushShape before reading them.
// Everything that changes what they would look like calls InvalidateOverlay.
// Every image is one byte per pixel, rows bottom first. Interface thread only.
#pragma once

#include <cstdint>

#include "managers/QTV_BrushShapeManagerInterface.h"
#include "maps/QTV_ImageMap.h"

struct QTV_ViewportInfo;

class QTV_BrushShapeManager : public QTV_BrushShapeManagerInterface {
 public:
  QTV_BrushShapeManager();
  // Deletes the preview texture and frees the outline points.
  ~QTV_BrushShapeManager() override;

  // ---- Overlay state ----
  void InvalidateOverlay() { OverlayValid = false; }
  // False without a current viewport; clears the flag when the viewport's
  // pixel size, or the current tool's size or hardness (by more than 1e-4),
  // differ from the last rebuild. The angle, strength, density and the
  // picture are not compared: their changes invalidate the overlay themselves.
  bool ValidateOverlay();
  // Rebuilds every derived image for the tool (null: the current tool) and
  // the viewport (null: the current viewport), then sets the flag.
  void SetupOverlayAndBrushShape(QTV_Viewport* viewport, QTV_Tool* tool) override;
  // Size in pixels of the turned shape for an area of areaWidth x areaHeight
  // pixels (both sides follow the area's width: a square shape gives a square
  // overlay).
  void ComputeOverlaySize(int32_t& width, int32_t& height, int32_t areaWidth, int32_t areaHeight, QTV_Tool* tool);
  // Mirrors StrokeOverlay for the screen mirroring that is on (each pixel
  // and its partner both take the larger value).
  void MirrorOverlay();
  // Widens StrokeOverlay by a maximum filter of (2 x radius + 1) pixels square.
  void DilateOverlay(int32_t radius);
  // The brush image cut to BrushShapeImage as a texture of at most 512 x 512
  // texels; nothing without a brush image.
  void BuildBrushImagePreviewTexture();

  // ---- Loading ----
  // Loads the default shape "BrushShapes/01-Simple/Simple-0001.png" of the
  // data folder through the input/output manager's brush shape loader, when
  // no shape is loaded yet or when forced. A missing file shows the error box
  // naming it; while no shape is loaded (the start-up) the program then ends
  // with the error code (through the engine's process-end handler, so a
  // test's handler may return instead), otherwise the shape stays as it was.
  void LoadShapeImage(bool force) override;
  // Reads the picture as grey, its longer side scaled to 4096 pixels, as the
  // shape (see SetShapePicture); false (shape unchanged) when it cannot be read.
  bool ReadShapePicture(const char* path) override;
  // Makes the grey picture (taken over; left empty) the shape: the hull
  // map is rebuilt (QTV_BuildBrushShapeHull), the overlay invalidated and the interface updated.
  void SetShapePicture(QTV_ImageMap& grey);

  // ---- The interface's operations ----
  void InvalidateBrushOverlay() override { InvalidateOverlay(); }
  bool ValidateBrushOverlay() override { return ValidateOverlay(); }
  const int32_t* GetOutlinePoints(int32_t& pairCount) override;
  // CursorPreviewImage's alpha texture (made when missing, at most 512 x 512).
  bool GetCursorPreview(QTV_CursorPreview& preview) override;
  bool GetBrushShapeStencil(QTV_BrushShapeStencil& stencil) override;

  // The hardness boost of a byte: min(255, v x (k + 1)), k = byte(hardness^6 x 255).
  static uint8_t HardnessFactor(float hardness);
  static uint8_t Boost(uint8_t value, uint8_t factor) {
    const int32_t boosted = static_cast<int32_t>(value) * (factor + 1);
    return static_cast<uint8_t>(boosted > 255 ? 255 : boosted);
  }

  // ---- Members, read directly by the brushes and the cursor ----
  float SetupSize = -1.0f;      // tool size at the last rebuild
  float SetupHardness = -1.0f;  // tool hardness at the last rebuild
  bool OverlayValid = false;
  uint32_t BrushImagePreviewTexture = 0;  // GL name; 0 until first built
  uint32_t BrushImagePreviewTextureEpoch = 0;  // the GL context epoch of that name
  QTV_ImageMap ShapeImage;                // the picture; empty until the first load
  QTV_ImageMap HardShapeImage;            // the picture with the hardness boost
  QTV_ImageMap ShapeOutlineImage;         // the hull map: 255 on the shape and inside its outline
  QTV_ImageMap StrokeOverlay;             // one byte per pixel of the current viewport
  QTV_ImageMap BrushShapeImage;           // the shape turned and scaled for the stroke stencil
  QTV_ImageMap BrushShapeOutlineImage;    // the outline mask sampled like BrushShapeImage
  QTV_ImageMap CursorShapeImage;          // BrushShapeImage at the viewport's scale, boosted
  QTV_ImageMap CursorResampleImage;       // the same without the boost
  QTV_ImageMap CursorPreviewImage;        // CursorShapeImage stippled by density, scaled by strength
  int32_t* OutlinePoints = nullptr;       // OutlinePointCount pairs (dx, dy); QTV_Malloc
  int32_t OutlinePointCount = 0;
};

// The size of the brush stroke stencil for a viewport: the viewport's pixel
// size while the current tool is a paint brush that answers
// UsesViewportSizedOverlay; otherwise the width is
// (1 - s) x 8192 + s x 1920 (s the current tool's size in 0..1, 1 without a
// tool) rounded and cut down to a multiple of 8, the height that width times
// the viewport's aspect ratio, rounded.
void QTV_GetStencilBufferSize(const QTV_ViewportInfo& viewport, QTV_Tool* currentTool, int32_t& width,
                              int32_t& height);

// Registers the brush shape manager for its slot (QTV_RegisterToolsLibrary).
void QTV_RegisterBrushShapeManager();
