// Helpers shared by the engine's source files (not part of its interface).
#pragma once

#include <vector>

// The live entries of a QTV_List that are U, in list order.
template <class U, class List>
std::vector<U*> QTV_VarnockLiveItems(const List& list) {
  std::vector<U*> items;
  for (auto queue = list.template GetParsingQueue<U>(); !queue.empty(); queue.pop_front()) items.push_back(queue);
  return items;
}

#include <cstdint>

class QTV_Mesh;

// The box of the polygon's corner UVs; (0, 0) and (0, 0) without corners.
void GetPolygonUVBounds(QTV_Mesh* mesh, int32_t polygon, float uvMin[2], float uvMax[2]);

class QTV_Material;

// The live materials of the mesh, in list order.
std::vector<QTV_Material*> QTV_VarnockMaterials(QTV_Mesh* mesh);
