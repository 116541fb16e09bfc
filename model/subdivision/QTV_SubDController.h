// What a subdivision step asks and tells its caller: whether to split a
// polygon side, and that a level was built or a vertex created. The default
// splits every side and listens to nothing; `smoothVertices` turns on the
// averaging pass after each step.
#pragma once

#include <cstdint>

class QTV_SubDMesh;

class QTV_SubDController {
 public:
  QTV_SubDController() = default;
  virtual ~QTV_SubDController() = default;

  // A new edge point or face point of `level` exists at `vertex`.
  virtual void OnVertexCreated(QTV_SubDMesh* level, int32_t vertex) {}
  // Level 0 of a mesh has been built.
  virtual void OnBaseLevelBuilt(QTV_SubDMesh* level) {}
  // A step from `previous` begins.
  virtual void OnBeginSubdivide(QTV_SubDMesh* previous) {}
  // A step from `previous` ends, also when it refused; calls OnEndSubdivide.
  virtual void EndSubdivide(QTV_SubDMesh* previous) { OnEndSubdivide(previous); }
  // Whether the side from corner `corner` to corner `next` of the polygon is split.
  virtual bool ShouldSplitEdge(QTV_SubDMesh* previous, int32_t polygon, int32_t corner, int32_t next) { return true; }
  virtual void OnEndSubdivide(QTV_SubDMesh* previous) {}

  bool smoothVertices = false;
};
