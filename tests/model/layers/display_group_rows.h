// A mesh's display-group membership as lists, for comparing before and after.
#pragma once

#include <vector>

#include "mesh/QTV_Mesh.h"

// Every polygon's row of the membership, as the columns set.
inline std::vector<std::vector<int>> DisplayGroupRows(QTV_Mesh* mesh) {
  std::vector<std::vector<int>> rows;
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    std::vector<int> row;
    for (int c = 0; c < flags.GetWidth(); ++c)
      if (flags.GetFlag(p, c)) row.push_back(c);
    rows.push_back(row);
  }
  return rows;
}
