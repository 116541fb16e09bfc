// The brush tile manager: the brush image that the paint brushes lay onto the
// maps and the brush tiling, which decides where in the brush image a point on
// a surface falls (viewport plane, fixed plane, cylinder or sphere). It
// prepares the brush image from the loaded picture (stencil conversion, tint
// by the primary colour, flips), splits it into colour and alpha companions,
// and keeps the tile preview (a checkerboard until the renderer draws the
// brush tile view into it).
//
// Everything runs on the interface thread except the mapping, which painting
// workers and the renderer read. Workers map through the copy GetTileMap
// answers at their stroke's start; a brush image change asked for while a
// stroke runs waits for its end (the next idle pass), so the images the
// workers read never change under them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "managers/QTV_BrushTileManagerInterface.h"
#include "maps/QTV_ImageMap.h"
#include "rasterizer/QTV_BrushTileMapping.h"

class QTV_Mesh;

class QTV_BrushTileManager : public QTV_BrushTileManagerInterface, public QTV_BrushTileMapping {
 public:
  QTV_BrushTileManager();
  ~QTV_BrushTileManager() override;

  static QTV_BrushTileManager* GetActive();  // the engine's manager, or null

  // The tiling back to its defaults; the brush image stays.
  void ResetToDefaults() override;
  // Runs the brush image change a stroke held back, once the stroke has ended.
  void OnIdle() override;

  // ---- the interface ----
  bool IsBrushImageLoaded() override { return HasBrushImage; }
  void SetBrushTiling(bool on) override { TileBrushTexture = on; }
  void PrepareBrushImage() override;
  void SetupForViewport(QTV_Viewport* viewport) override;
  void Invalidate() override { RenderedTileValid = false; }
  float GetOverlayAspect() override;
  bool IsTilingActive() override;
  // Only a regular file is opened; its picture is capped like every image read.
  bool LoadBrushImageFile(const char* path) override;
  bool LoadBrushImageFromMapSource(QTV_MaterialMapSource* source, std::string& name) override;
  // The tiling an undo step keeps: style, rotation matrix, centre, width and height.
  bool GetTilingState(QTV_TilingState& state) override;
  void SetTilingState(const QTV_TilingState& state) override;

  // ---- the mapping ----
  QTV_BrushTileMap GetTileMap() const override;
  void MapPoint(QTV_Viewport* viewport, float out[3], const float point[3], const float reference[3]) override;
  void MapTriangle(QTV_Viewport* viewport, float out0[3], float out1[3], float out2[3], const float p0[3],
                   const float p1[3], const float p2[3], const float reference[3]);
  // The geometry brushes' fitted mapping: the brush image stretched once over
  // a shape's bounds in the viewport (normalised coordinates; the first
  // corner lands on image (0, 0), the second on (1, 1)). The matrix becomes
  // the direct mapping (fitBrushImageToShape on, shapeFitMatrix the matrix)
  // with both tile scales 1, until the next set-up for a viewport. Bounds of
  // zero width or height fit nothing: the switch goes off and false comes back,
  // so the image maps as unfitted.
  bool FitBrushImageToShape(QTV_Viewport* viewport, float minX, float minY, float maxX, float maxY);
  bool IsBrushImageFittedToShape() const { return DirectMapping; }
  void ArmBrushImageFit(bool on) { DirectMapping = on; }
  // The triangle of three mesh vertices (their displayed positions), each
  // replaced by its mirror partner when brush image symmetry applies to the
  // mesh. Through `map`, a worker's copy of the mapping.
  static void MapMeshTriangle(const QTV_BrushTileMap& map, QTV_Mesh* mesh, const int32_t vertices[3], float out0[3],
                              float out1[3], float out2[3], const float reference[3]);
  void MapMeshTriangle(QTV_Mesh* mesh, QTV_Viewport* viewport, const int32_t vertices[3], float out0[3], float out1[3],
                       float out2[3], const float reference[3]);

  // ---- the brush image ----
  // Makes a copy of the pixels (bytes per pixel 1, 3 or 4) the brush picture,
  // stored with 4 bytes per pixel, prepares it and makes the checkerboard.
  // False (nothing changed) for an empty or oversized picture.
  bool SetBrushImagePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel);
  // Leaves no brush image loaded (a failed load, Clear Brush Image); held
  // back while a stroke runs.
  void ClearBrushImage() override;
  // Fills the tile preview with 16-pixel black and white squares, black at the bottom left.
  void MakeCheckerImage();
  QTV_ImageMap* GetBrushImage() override { return HasBrushImage ? &BrushImage : nullptr; }
  QTV_ImageMap* GetBrushImageRGB() { return HasBrushImage ? &BrushImageRGB : nullptr; }
  QTV_ImageMap* GetBrushImageAlpha() { return HasBrushImage ? &BrushImageAlpha : nullptr; }
  // The brush tile view of the current viewport, rendered again only when it
  // is out of date (Invalidate, a new picture, a viewport of another size);
  // the checkerboard while no renderer draws it. Null without a brush image.
  QTV_ImageMap* GetRenderedTileImage();
  // The companions the renderer's brush tile view reads.
  QTV_ImageMap* GetBrushColorImage() override { return GetBrushImageRGB(); }
  QTV_ImageMap* GetBrushAlphaImage() override { return GetBrushImageAlpha(); }
  QTV_ImageMap& GetBrushPicture() { return BrushPicture; }

  int32_t GetStyle() const { return Style; }
  void SetStyle(int32_t style) { Style = style; }  // any value is stored; only 0..3 map
  void SetTileWidth(float width);
  void SetTileHeight(float height);
  float GetTileWidth() const { return TileWidth; }
  float GetTileHeight() const { return TileHeight; }
  float GetInverseTileWidth() const { return InverseTileWidth; }
  float GetInverseTileHeight() const { return InverseTileHeight; }
  float GetViewportPlaneScaleX() const { return ViewportPlaneScaleX; }
  float GetViewportPlaneScaleY() const { return ViewportPlaneScaleY; }
  float GetImageAspect() const { return ImageAspect; }
  bool IsRenderedTileValid() const { return RenderedTileValid; }
  // Whether a brush image change waits for the running stroke's end.
  bool IsBrushImageChangePending() const { return preparationPending_ || !pendingPicture_.empty(); }

  // The largest side of a brush picture.
  static constexpr int32_t kMaxPictureSide = 20000;

  // ---- settings (the preset, project and undo code read and write them) ----
  bool MixColorAndTexture = false;
  bool AutoAlignTilingWithViewport = false;
  QTV_TileMatrix TileRotationMatrix;
  float TileCentre[3] = {0.0f, 0.0f, 0.0f};
  float TileRepeat = 1.0f;
  bool DirectMapping = false;
  QTV_TileMatrix DirectMappingMatrix;
  bool TileBrushTexture = true;
  bool IsBrushTextureFlippedX() override { return FlipBrushTextureX; }
  bool IsBrushTextureFlippedY() override { return FlipBrushTextureY; }
  bool FlipBrushTextureX = false;
  bool FlipBrushTextureY = false;

 private:
  bool StrokeRunning() const;
  void PrepareNow();
  void TakePicture(std::vector<uint8_t>& rgba, int32_t width, int32_t height);

  bool RenderedTileValid = false;
  float TileWidth = 1.0f;
  float TileHeight = 1.0f;
  float InverseTileWidth = 1.0f;
  float InverseTileHeight = 1.0f;
  float ViewportPlaneScaleX = 1.0f;
  float ViewportPlaneScaleY = 1.0f;
  int32_t Style = 0;
  float ImageAspect = 1.0f;
  bool HasBrushImage = false;
  QTV_ImageMap BrushPicture;
  QTV_ImageMap BrushImage;
  QTV_ImageMap BrushImageRGB;
  QTV_ImageMap BrushImageAlpha;
  QTV_ImageMap TilePreviewImage;
  QTV_TileMatrix TileMatrix;

  QTV_BrushTileMap map_;  // the mapping of the last set-up
  bool preparationPending_ = false;
  std::vector<uint8_t> pendingPicture_;  // RGBA, held back while a stroke runs
  int32_t pendingWidth_ = 0;
  int32_t pendingHeight_ = 0;
};

// Registers the manager for its slot (the tools library's registration calls it).
void QTV_RegisterBrushTileManager();
