// One 32-bit flag word per vertex, texture vertex and polygon of a mesh.
//
// Vertex bits: 1 hidden, 2 working mark (selection and group rebuilds),
// 4 locked, 8 locked with rigid edges, 16 on an open edge, 32 selected,
// 64 on the symmetry plane, 128 clearly selected, 256 on a texture seam,
// 512 concavity cached.
// Polygon bits: 1 hidden, 2 working mark, 4 locked, 16 selected, 32 selected
// (second mark), 64 clearly selected, 128 placed by the UV layout, 512 UVs
// leave their map, 1024 overlapping in texture space, 2048 map not paintable.
// Mask 5 is the program-wide test for hidden or locked.
//
// Every access is an atomic operation on its word (relaxed order), so
// workers that set or clear bits of words another thread also writes (the
// chisels clear bit 512 of neighbouring vertices) lose no other bit. No lock.
// Element indices are not tested: callers stay below the current counts.
#pragma once

#include <atomic>
#include <cstdint>

#include "mesh/QTV_MeshContainer.h"

enum QTV_VertexFlagBits : uint32_t {
  eVertexFlag_Hidden = 1,
  eVertexFlag_WorkingMark = 2,
  eVertexFlag_Locked = 4,
  eVertexFlag_RigidLocked = 8,
  eVertexFlag_OpenEdge = 16,
  eVertexFlag_Selected = 32,
  eVertexFlag_OnSymmetryPlane = 64,
  eVertexFlag_ClearlySelected = 128,
  eVertexFlag_TextureSeam = 256,
  eVertexFlag_ConcavityCached = 512,
};

enum QTV_PolygonFlagBits : uint32_t {
  ePolygonFlag_Hidden = 1,
  ePolygonFlag_WorkingMark = 2,
  ePolygonFlag_Locked = 4,
  ePolygonFlag_Selected = 16,
  ePolygonFlag_SelectedSecond = 32,
  ePolygonFlag_ClearlySelected = 64,
  ePolygonFlag_LayoutPlaced = 128,
  ePolygonFlag_UVOutsideMap = 512,
  ePolygonFlag_UVOverlapping = 1024,
  ePolygonFlag_MapNotPaintable = 2048,
};

// Hidden or locked: the element may not be edited.
constexpr uint32_t kFlag_HiddenOrLocked = 5;

class QTV_MeshFlagsContainer : public QTV_MeshContainerMesh {
 public:
  QTV_MeshFlagsContainer() = default;
  virtual ~QTV_MeshFlagsContainer();
  QTV_MeshFlagsContainer(const QTV_MeshFlagsContainer&) = delete;
  QTV_MeshFlagsContainer& operator=(const QTV_MeshFlagsContainer&) = delete;

  // Resize the matching array: old words kept, new words 0.
  void OnSetVertexCount(int32_t oldCount, int32_t newCount) override;
  void OnSetTextureVertexCount(int32_t oldCount, int32_t newCount) override;
  void OnSetPolygonCount(int32_t oldCount, int32_t newCount) override;

  // True when the word has any bit of the mask.
  bool IsVertexFlagSet(int32_t vertex, uint32_t mask) const { return (Load(vertices_, vertex) & mask) != 0; }
  void SetVertexFlag(int32_t vertex, uint32_t mask) { Ref(vertices_, vertex).fetch_or(mask, kOrder); }
  void ClearVertexFlag(int32_t vertex, uint32_t mask) { Ref(vertices_, vertex).fetch_and(~mask, kOrder); }
  uint32_t GetVertexFlags(int32_t vertex) const { return Load(vertices_, vertex); }
  void SetVertexFlags(int32_t vertex, uint32_t word) { Ref(vertices_, vertex).store(word, kOrder); }
  // Clears the bits of clearMask and sets those of setMask in one atomic step.
  void UpdateVertexFlags(int32_t vertex, uint32_t clearMask, uint32_t setMask);

  bool IsPolygonFlagSet(int32_t polygon, uint32_t mask) const { return (Load(polygons_, polygon) & mask) != 0; }
  void SetPolygonFlag(int32_t polygon, uint32_t mask) { Ref(polygons_, polygon).fetch_or(mask, kOrder); }
  void ClearPolygonFlag(int32_t polygon, uint32_t mask) { Ref(polygons_, polygon).fetch_and(~mask, kOrder); }
  uint32_t GetPolygonFlags(int32_t polygon) const { return Load(polygons_, polygon); }
  void SetPolygonFlags(int32_t polygon, uint32_t word) { Ref(polygons_, polygon).store(word, kOrder); }
  // Clears the bits of clearMask and sets those of setMask in one atomic step.
  void UpdatePolygonFlags(int32_t polygon, uint32_t clearMask, uint32_t setMask);

  uint32_t GetTextureVertexFlags(int32_t textureVertex) const { return Load(textureVertices_, textureVertex); }
  void SetTextureVertexFlags(int32_t textureVertex, uint32_t word) {
    Ref(textureVertices_, textureVertex).store(word, kOrder);
  }

  // Takes the pages of the words [first, first + count) into use on the
  // calling thread, every bit kept (QTV_TouchPages): for a reader filling a
  // new mesh on the workers, so that each page of fresh words is first
  // touched by a write on the thread that fills its elements.
  void TouchVertexFlagPages(int32_t first, int32_t count);
  void TouchPolygonFlagPages(int32_t first, int32_t count);

  int32_t GetVertexFlagCount() const { return vertices_.count; }
  int32_t GetTextureVertexFlagCount() const { return textureVertices_.count; }
  int32_t GetPolygonFlagCount() const { return polygons_.count; }

  // One array of words; capacity grows to exactly the count asked for.
  struct Words {
    uint32_t* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    bool external = false;  // never set here; resizing such an array is refused
  };
  // Resizes to `count`: "ExternalDataNotAllowed" for wrapped data; words from
  // `oldCount` on are set to 0; a shrink keeps the capacity.
  static void Resize(Words& words, int32_t oldCount, int32_t count);

 private:
  static constexpr std::memory_order kOrder = std::memory_order_relaxed;
  static std::atomic_ref<uint32_t> Ref(const Words& words, int32_t i) { return std::atomic_ref<uint32_t>(words.data[i]); }
  static uint32_t Load(const Words& words, int32_t i) { return Ref(words, i).load(kOrder); }

  Words vertices_;
  Words textureVertices_;
  Words polygons_;
};
