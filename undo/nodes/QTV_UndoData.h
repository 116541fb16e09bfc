// The data the undo node kinds capture (see QTV_UndoNode.h for the kinds).
// Each class is owned by its node; only the map-source copy reports a size
// (its image and mask bytes), the others count 0 against the budget.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/QTV_BigFlagArray.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "object/QTV_BaseClass.h"

class QTV_Material;

// Kinds 1013 and 1015: one value per polygon; the values may sit in the paging store.
class QTV_UintArrayNode : public QTV_BaseClass {
 public:
  explicit QTV_UintArrayNode(int32_t count);
  // Frees the values, or their block in the paging store.
  ~QTV_UintArrayNode() override;

  int32_t GetCount() const { return count_; }
  // The values, taken back from the paging store first (null for count 0).
  uint32_t* GetValues();
  void PageOut();
  void PageIn();
  bool IsPagedOut() const { return pagingId_ != 0; }

 private:
  int32_t count_ = 0;
  uint32_t* values_ = nullptr;  // owned; null while paged out
  uint32_t pagingId_ = 0;
};

// Kind 1014: copies of a mesh's materials, in list order.
class QTV_MaterialStateUndoNode : public QTV_BaseClass {
 public:
  explicit QTV_MaterialStateUndoNode(int32_t count);
  ~QTV_MaterialStateUndoNode() override;
  int32_t GetCount() const { return int32_t(materials.size()); }
  std::vector<QTV_Material*> materials;  // owned
};

// Kind 1016: the names of a mesh's polygon groups, in list order.
class QTV_GroupStateUndoNode : public QTV_BaseClass {
 public:
  std::vector<QTV_String> names;
};

// Kind 1010: the strength of every morph union.
struct QTV_MorphStrengthUndoNode {
  float strength = 0;
  int32_t unionId = 0;
};
class QTV_MorphStrengthUndoNodeList : public QTV_BaseClass {
 public:
  std::vector<QTV_MorphStrengthUndoNode> strengths;
};

// Kind 1012: copies of every display group, handed to the layer manager by
// the replay (which leaves the node without them).
class QTV_LayerStateUndoNode : public QTV_BaseClass {
 public:
  std::unique_ptr<QTV_DisplayGroupCopies> groups;
};

// Kind 1017: a mesh's element counts.
class QTV_MeshArraySizes_UndoInfo : public QTV_BaseClass {
 public:
  int32_t polygonCount = 0;
  int32_t vertexCount = 0;
  int32_t textureVertexCount = 0;
};

// Kind 1011: a mesh's display-group flag bits, paged out by the compaction.
class QTV_DisplayGroupAssignment_UndoNode : public QTV_BaseClass {
 public:
  ~QTV_DisplayGroupAssignment_UndoNode() override;
  // Hands the bits to the paging store (their sizes are kept).
  void PageOut();
  // The bits back in memory with their saved sizes; false when the block
  // came back with another byte count (the bits are then cleared).
  bool PageIn();
  bool IsPagedOut() const { return pagingId != 0; }

  BigFlagArray flags;
  uint32_t pagingId = 0;
  int32_t pagedBitsPerRow = 0;
  int32_t pagedRows = 0;
  int32_t pagedBytes = 0;
};

// Kind 1005: a whole map source (image and mask); the copy records the id
// of its source as its related id.
class QTV_MapSourceUndoCopy : public QTV_MaterialMapSource {
 public:
  explicit QTV_MapSourceUndoCopy(bool isLayerData) : QTV_MaterialMapSource(isLayerData) {}
  // The image and mask bytes, also while paged out: whole-map copies count
  // against the budget like any other step.
  uint32_t GetMemorySize() const override;
  uint32_t GetSourceID() const { return uint32_t(GetRelatedID()); }
};

// Kind 1007: the map source bound to each channel of each material of a mesh.
struct QTV_MapAssignmentNode {
  int32_t mapSourceId = 0;  // 0: the channel had no map
  QTV_String materialName;
  QTV_String channelName;
};
class QTV_MapAssignments : public QTV_BaseClass {
 public:
  std::vector<QTV_MapAssignmentNode> assignments;
};

// Kind 1008: the brush tiling state.
class QTV_Tiling_UndoNode : public QTV_BaseClass {
 public:
  QTV_TilingState state;
};
