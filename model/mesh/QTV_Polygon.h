// Polygon records: one small fixed-size record per polygon in the mesh's
// polygon array, with its corners in an array of corner-count entries taken
// from the corner pool for that count (QTV_CornerPool.h).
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
  // unsigned 16-bit), nor when no memory can be had.
  void SetCornerCount(int32_t n);
  // Gives the corner array back to the pool of the current corner count; the
  // count is left unchanged. An array that pool does not know is left alone.
  void ReleaseCorners();
  // Material, group and a copy of every corner (new array from the pool).
  void CopyFrom(const QTV_Polygon& other);
  void CopyAttributesFrom(const QTV_Polygon& other) {
    material = other.material;
    group = other.group;
  }
  // Drops corner `index` (later corners move down); the array moves to the
  // pool of the smaller count, so that it goes back to the right pool later.
  void RemoveCorner(int32_t index);
};

static_assert(sizeof(QTV_PolygonCorner) == 12, "corner records are three int32");
static_assert(sizeof(QTV_Polygon) == 16, "polygon records are 16 bytes");

// Fills `count` records from a stored polygon array (little-endian, packed):
// per polygon int16 material, int16 group, int16 corner count n, then n times
// int32 vertex and int32 texture vertex. Corner normals are -1. Any corners a
// record held are given back first. Indices are not range-tested (the mesh's
// rebuild repairs them). With `length` (bytes in the buffer, -1 = trusted)
// reading stops at a record the buffer does not hold in full: that record and
// all after it are left without corners, and the answer is false.
bool ConvertArrayToPolygons(QTV_Polygon* polygons, int32_t count, const char* buffer, int64_t length = -1);
// The bytes the stored array of these records takes.
int64_t PolygonArrayByteSize(const QTV_Polygon* polygons, int32_t count);
