// Where a brush image falls on a surface: the brush tile mapping as the
// renderer's brush tile view and the painting workers read it. The brush tile
// manager (tools) implements QTV_BrushTileMapping; the renderer reaches it
// through QTV_BrushTileMapping::Get() without seeing the tools library.
//
// The tile matrices are 4 x 4, stored column by column and carry a point p as
// M·p (fourth coordinate 1). They are kept apart by type from the row-by-row
// matrices of the cursor drawing and the stroke stencil.
#pragma once

#include <cstdint>

class QTV_ImageMap;
class QTV_Viewport;

struct QTV_TileMatrix {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // identity

  static QTV_TileMatrix Identity() { return {}; }
  float& At(int row, int column) { return m[column * 4 + row]; }
  float At(int row, int column) const { return m[column * 4 + row]; }
  // Rows 0..2 of M·(x, y, z, 1).
  void Carry(const float p[3], float out[3]) const;
  // this x other.
  QTV_TileMatrix Times(const QTV_TileMatrix& other) const;
};

// The mapping fixed by one set-up for a viewport: a plain value, so that a
// stroke's workers can map through their own copy while the interface thread
// changes the tiling or sets up another viewport.
struct QTV_BrushTileMap {
  int32_t style = 0;               // 0 viewport plane, 1 fixed plane, 2 cylindrical, 3 spherical
  bool directMapping = false;      // map through directMappingMatrix whatever the style
  float repeat = 1.0f;
  float tileHeight = 1.0f;
  float inverseTileWidth = 1.0f;
  float inverseTileHeight = 1.0f;
  float viewportPlaneScaleX = 1.0f;
  float viewportPlaneScaleY = 1.0f;
  QTV_TileMatrix tileMatrix;          // rotation x translation by minus the tile centre
  QTV_TileMatrix directMappingMatrix;
  QTV_TileMatrix viewProjection;      // the set-up viewport's view x projection

  // Brush-image coordinates (u, v, z) of a scene point; reference is a point
  // of the same polygon (its centroid) that keeps the corners of a polygon
  // crossing the seam of the curved styles on one side. A style outside 0..3
  // leaves out as it was.
  void MapPoint(float out[3], const float point[3], const float reference[3]) const;
  void MapTriangle(float out0[3], float out1[3], float out2[3], const float p0[3], const float p1[3],
                   const float p2[3], const float reference[3]) const;
};

class QTV_BrushTileMapping {
 public:
  virtual ~QTV_BrushTileMapping() = default;

  // The engine's brush tile mapping; null while no brush tile manager provides one.
  static QTV_BrushTileMapping* Get();

  // Composes the mapping for the viewport (null: the current viewport's values are not known).
  virtual void SetupForViewport(QTV_Viewport* viewport) = 0;
  // The mapping of the last set-up, as a copy for workers.
  virtual QTV_BrushTileMap GetTileMap() const = 0;
  // MapPoint through the mapping of the last set-up.
  virtual void MapPoint(QTV_Viewport* viewport, float out[3], const float point[3], const float reference[3]) = 0;
  // The brush picture the brush tile view shows (3 bytes a texel) and its
  // alpha (1 byte a texel, the picture's size); null when there is none.
  virtual QTV_ImageMap* GetBrushColorImage() { return nullptr; }
  virtual QTV_ImageMap* GetBrushAlphaImage() { return nullptr; }
};
