// The last container of every mesh: the mesh's link to the object that owns
// it, and three texture-space utilities: giving every polygon corner a texture
// vertex of its own, dropping texture vertices no corner refers to, and the
// UV-overlap test that decides whether a mesh's texture layout can be painted.
// It follows no count change.
//
// Threads: TestUVOverlap runs on the overdraw-buffer worker while the
// interface thread runs (which stops background work before it changes
// meshes or bindings: the material container stops the worker itself before
// it creates or drops a binding); the other operations run on the interface
// thread. The cancel flag is set by another thread while the test runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "mesh/QTV_MeshContainer.h"

class QTV_Object;

// One map binding as the UV-overlap test sees it: the polygons painted into
// the map, the map's size, and what marks the map as not paintable.
struct QTV_UVOverlapBinding {
  const int32_t* polygons = nullptr;
  int32_t polygonCount = 0;
  int32_t mapWidth = 0;
  int32_t mapHeight = 0;
  bool paintable = false;
  bool live = false;   // the binding has a live map source
  void* source = nullptr;  // handed to the marker
};

// Draws one UV triangle (corners in texel coordinates) into a width x height
// counting map of one byte per texel and answers the texels it covered and
// how many of them it covered for the third time or later. The renderer's
// counter is handed in by the overdraw worker.
using QTV_UVOverlapCounter = void (*)(uint8_t* map, int32_t width, int32_t height, const float corners[3][2],
                                      int32_t& drawn, int32_t& overlapping);

class QTV_MeshUtilitiesContainer : public QTV_MeshContainerMesh {
 public:
  QTV_MeshUtilitiesContainer() = default;
  virtual ~QTV_MeshUtilitiesContainer() = default;

  // The owning object (null for meshes of imports and tools); set by the mesh.
  QTV_Object* GetObject() const { return object_; }
  void SetObject(QTV_Object* object) { object_ = object; }

  // Corner k of the mesh (counting polygons in order) gets texture vertex k,
  // holding the (u, v) its old texture vertex had ((0, 0) without one).
  void MakeTextureVerticesFree();
  // Drops the texture vertices no corner refers to and renumbers the rest in
  // order. Corners without a texture vertex (or with one outside the mesh)
  // keep none; no polygon loses corners.
  void CompactTextureVertices();
  // Clears polygon bits 1024 and 2048, then tests the paintable bindings of
  // the mesh's map list: bit 512 for texture triangles outside their map, bit
  // 1024 for overlapping polygons, and a map painted by too many overlapping
  // polygons (or covered more than twice by area) gets the property
  // "utility/cannotBePaintedDueToExcessiveUVOverlapping" and bits 1024 and
  // 2048 on its polygons. A set cancel flag ends the test between triangles.
  // `count` draws the triangles; without one only the area test is made.
  void TestUVOverlap(const std::atomic<uint8_t>* cancel, QTV_UVOverlapCounter count);
  // The same over bindings given by the caller; `mark` marks a map source.
  void TestUVOverlap(const std::vector<QTV_UVOverlapBinding>& bindings, const std::atomic<uint8_t>* cancel,
                     void (*mark)(void* source), QTV_UVOverlapCounter count);

 private:
  QTV_Object* object_ = nullptr;
};
