// Mesh elements (connected pieces of a mesh, such as hair strands) and the
// element parser: a breadth-first flood fill over the mesh's connectivity
// whose hooks hear of every vertex and polygon reached, so that one walk can
// build an element, select it, flag it or compute values along it.
#pragma once

#include <cstdint>
#include <vector>

#include "object/QTV_BaseClass.h"
#include "base/QTV_Lists.h"
#include "mesh/QTV_Mesh.h"

// One connected piece of a mesh: its polygons and its vertices (not saved).
class QTV_Element : public virtual QTV_BaseClass {
 public:
  QTV_Element() = default;
  ~QTV_Element() override = default;  // frees both arrays unless they wrap outside data

  QTV_SimpleArray<int> polygons;
  QTV_SimpleArray<int> vertices;
};

// The strand kept by the strand copier.
class QTV_CopyPasteElement : public QTV_Element {};

class QTV_ElementParser {
 public:
  virtual ~QTV_ElementParser() = default;

  // Hooks, each empty here: Begin once with the start vertex before the walk;
  // VisitVertex and VisitPolygon once per index, when the walk first reaches
  // it. Hooks must not change the mesh's counts or connectivity, nor start
  // another walk of the same parser.
  virtual void Begin(int startVertex) {}
  virtual void VisitVertex(int vertex) {}
  virtual void VisitPolygon(int polygon) {}

  // Stores the mesh, calls Begin, then visits the vertices in breadth-first
  // rings around the start vertex; a polygon is visited when the first of its
  // vertices is processed. Answers the number of vertices visited: 0 for a
  // start vertex outside the mesh (after Begin). A null or deleted mesh raises
  // the safe-pointer error. Uses the mesh's vertex-polygon rows, valid after
  // its last rebuild (QTV_Mesh::AfterRawBuild). A parser reused for many
  // walks (one per strand of a mesh) keeps its visited stamps and frontiers,
  // so a walk costs what it reaches, not the size of the mesh.
  unsigned int Parse(QTV_Mesh* mesh, int startVertex);

 protected:
  QTV_SafePtr<QTV_Mesh> mesh_;  // the mesh being walked

 private:
  // One stamp per vertex and polygon: the walk that reached it (each walk is
  // a new stamp, so nothing is cleared between walks), and the two rings.
  std::vector<uint16_t> vertexStamps_;
  std::vector<uint16_t> polygonStamps_;
  std::vector<int32_t> rings_[2];
  uint16_t stamp_ = 0;
};
