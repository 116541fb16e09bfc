#include "QTV_Polygon.h"

#include "QTV_Memory.h"

// Corner arrays come from the memory service one by one for now; the corner
// pools take this over without changing the record.

void QTV_Polygon::SetCornerCount(int32_t n) {
  ReleaseCorners();
  cornerCount = static_cast<int16_t>(n);
  const uint16_t count = static_cast<uint16_t>(cornerCount);
  if (count == 0 || count > MaxCorners) return;
  corners = static_cast<QTV_PolygonCorner*>(QTV_Malloc(sizeof(QTV_PolygonCorner) * count));
  if (!corners) return;
  for (uint16_t i = 0; i < count; ++i) corners[i] = QTV_PolygonCorner();
}

void QTV_Polygon::ReleaseCorners() {
  if (!corners) return;
  QTV_Free(corners);
  corners = nullptr;
}

void QTV_Polygon::CopyFrom(const QTV_Polygon& other) {
  CopyAttributesFrom(other);
  SetCornerCount(other.cornerCount);
  if (!corners || !other.corners) return;
  for (int32_t i = 0; i < cornerCount; ++i) corners[i].CopyFrom(other.corners[i]);
}
