// The renumbering of a deletion: for every old element index its new index,
// or -1 when the element is deleted. Retained elements keep their order, so a
// new index is the number of retained elements before it and never larger
// than the old one: copies from low to high old index never overwrite an
// element before it is read.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"

class QTV_Mesh;

class QTV_ArrayElementsDeletionMap : public QTV_SimpleArray<int> {
 public:
  // Sized to the mesh's vertex count; the vertices marked in mark channel 6
  // stay -1, every other one gets the next new index.
  void BuildForMarkedVertices(QTV_Mesh* mesh);
  // Sized to the mesh's polygon count; a polygon with a corner whose vertex is
  // deleted in `vertices` (or names no vertex of the map) stays -1, every other
  // one (also one without corners) gets the next new index.
  void BuildForPolygons(QTV_Mesh* mesh, const QTV_ArrayElementsDeletionMap& vertices);

  // n entries, all -1 (retaining none); false when the memory cannot be had.
  bool SetCount(int32_t n);

  int32_t newCount = 0;  // the retained elements: the count after the deletion
};
