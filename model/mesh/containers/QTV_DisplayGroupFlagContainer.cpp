/*
 * Keeps one row of group bits per polygon on top of the BigFlagArray storage. The row count is
 * matched to the mesh both when a new polygon count is announced and when the bytes are requested.
 */
#include "mesh/containers/QTV_DisplayGroupFlagContainer.h"

#include "mesh/QTV_Mesh.h"

void QTV_DisplayGroupFlagContainer::OnSetPolygonCount(int32_t oldCount, int32_t newCount) {
  if (GetRowCount() != newCount) Resize(GetWidth(), newCount);
}

void QTV_DisplayGroupFlagContainer::RemoveGroup(int bit) { RemoveBit(bit); }

void QTV_DisplayGroupFlagContainer::Resize(int bitsPerRow, int rows) { BigFlagArray::Resize(bitsPerRow, rows); }

bool QTV_DisplayGroupFlagContainer::GetFlag(int polygon, int group) {
  // The range test must come first, so that GetBit is reached only with indices inside the table.
  return Inside(polygon, group) && GetBit(polygon, group);
}

void QTV_DisplayGroupFlagContainer::SetFlag(int polygon, int group, bool value) {
  if (!Inside(polygon, group)) return;
  if (value)
    SetBit(polygon, group);
  else
    ClearBit(polygon, group);
}

bool QTV_DisplayGroupFlagContainer::MergeFrom(const BigFlagArray& other) { return BigFlagArray::MergeFrom(other); }

bool QTV_DisplayGroupFlagContainer::GetData(char** data, int* byteCount) {
  if (QTV_Mesh* mesh = GetMesh()) {
    const int32_t polygons = mesh->GetPolygonCount();
    // Resizing before the bytes are handed out gives them one row per polygon; without a mesh the
    // table keeps its size.
    if (GetRowCount() != polygons) Resize(GetWidth(), polygons);
  }
  return BigFlagArray::GetData(data, byteCount);
}
