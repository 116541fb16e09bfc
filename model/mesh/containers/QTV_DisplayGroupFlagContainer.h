// The per-polygon display-group flags of a mesh: one bit row per polygon, one
// bit per display group. The container follows the mesh's polygon count
// through the mesh-container notifications.
#pragma once

#include <cstdint>

#include "base/QTV_BigFlagArray.h"
#include "mesh/QTV_MeshContainer.h"

class QTV_DisplayGroupFlagContainer : public QTV_MeshContainerMesh, public BigFlagArray {
 public:
  QTV_DisplayGroupFlagContainer() = default;
  virtual ~QTV_DisplayGroupFlagContainer() = default;

  // Resizes to the new row count (keeping the bits that fit) when it differs.
  void OnSetPolygonCount(int32_t oldCount, int32_t newCount) override;

  // Removes one group from every row; the later groups move down by one.
  virtual void RemoveGroup(int bit);
  // Changes the sizes, keeping the bits that fit.
  virtual void Resize(int bitsPerRow, int rows);
  // False for a polygon or group outside the table.
  virtual bool GetFlag(int polygon, int group);
  // Sets or clears one bit; nothing for a polygon or group outside the table.
  virtual void SetFlag(int polygon, int group, bool value);
  // ORs the other table in when both have the same byte count; whether it merged.
  virtual bool MergeFrom(const BigFlagArray& other);

  // Brings the row count to the mesh's polygon count first, then hands out
  // the table's bytes; true when there is data.
  bool GetData(char** data, int* byteCount);

 private:
  bool Inside(int polygon, int group) const {
    return polygon >= 0 && polygon < GetRowCount() && group >= 0 && group < GetWidth();
  }
};
