// Polygon records: one small fixed-size record per polygon in the mesh's
// polygon array, with its corners in a separate array of corner-count entries.
#pragma once

#include <cstdint>

struct QTV_PolygonCorner {
  int32_t vertex = -1;
  int32_t textureVertex = -1;  // -1 when unset or when the mesh has no texture vertices
  int32_t normal = -1;         // hard-edge normal index; -1 when unset

  void CopyFrom(const QTV_PolygonCorner& other) { *this = other; }
};

// The mesh builds records in place (constructor values) and moves them as
// bytes when its polygon array is reallocated.
struct QTV_Polygon {
  static constexpr int32_t MaxCorners = 999;

  int16_t material = -1;
  int16_t group = -1;
  int16_t cornerCount = 0;
  QTV_PolygonCorner* corners = nullptr;  // null when the count is 0 or above MaxCorners

  // Releases the current corners, stores n and takes a new array of n corners,
  // each (-1, -1, -1); no array for 0 or for a count above MaxCorners (read as
  // unsigned 16-bit).
  void SetCornerCount(int32_t n);
  // Gives the corner array back; the corner count is left unchanged.
  void ReleaseCorners();
  // Material, group and a copy of every corner.
  void CopyFrom(const QTV_Polygon& other);
  void CopyAttributesFrom(const QTV_Polygon& other) {
    material = other.material;
    group = other.group;
  }
};
