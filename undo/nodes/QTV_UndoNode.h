// An undo node: one recorded change of a kind (1000-1017), the data captured
// for it, its message, its size for the budget and its step (the canvas
// repaint count when it was made). Nodes form the undo and the redo list
// through their previous and next links; a list owns its nodes and a node
// owns its data.
#pragma once

#include <cstdint>

#include "base/QTV_Locks.h"
#include "base/QTV_String.h"
#include "object/QTV_BaseClass.h"

// The kinds of change.
enum : int32_t {
  kUndoStepLabel = 1000,          // a message only
  kUndoHotSelection = 1001,       // QTV_Selection
  kUndoMorph = 1002,              // QTV_Morph copy
  kUndoPaint = 1003,              // QTV_Undo_Node_Paint
  kUndoTransform = 1004,          // the node's own transform fields
  kUndoMapSource = 1005,          // QTV_MaterialMapSource copy
  kUndoMapAssignments = 1007,     // QTV_MapAssignments
  kUndoTiling = 1008,             // QTV_Tiling_UndoNode
  kUndoMorphStrengths = 1010,     // QTV_MorphStrengthUndoNodeList
  kUndoDisplayGroupFlags = 1011,  // QTV_DisplayGroupAssignment_UndoNode
  kUndoLayerState = 1012,         // QTV_LayerStateUndoNode
  kUndoPolygonMaterials = 1013,   // QTV_UintArrayNode
  kUndoMaterialState = 1014,      // QTV_MaterialStateUndoNode
  kUndoPolygonGroups = 1015,      // QTV_UintArrayNode
  kUndoGroupState = 1016,         // QTV_GroupStateUndoNode
  kUndoMeshSizes = 1017,          // QTV_MeshArraySizes_UndoInfo
  kUndoFirstKind = 1000,
  kUndoLastKind = 1017,
};

// The message that makes a node's replay silent (compared without case).
inline constexpr const char* kNoUndoMessage = "NO_UNDO_MESSAGE";

class QTV_Undo_Node : public ThreadLocker, public QTV_BaseClass {
 public:
  // A node of `kind` whose step is `step`; no data, object id -1.
  QTV_Undo_Node(int32_t kind, int32_t step);
  // Deletes the data.
  ~QTV_Undo_Node() override;
  QTV_Undo_Node(const QTV_Undo_Node&) = delete;
  QTV_Undo_Node& operator=(const QTV_Undo_Node&) = delete;

  // Takes ownership of `data` (deleting any previous data) and sets the size from it.
  void SetData(QTV_BaseClass* data);
  // Gives up the data without deleting it.
  QTV_BaseClass* ReleaseData();
  QTV_BaseClass* GetData() const { return data; }
  // The size refreshed from the data (0 without data).
  int64_t RefreshSize();
  // Whether the message makes the replay silent.
  bool IsSilent() const;

  // Appends `node` after the last node of the chain that starts at `first`.
  static void AppendToChain(QTV_Undo_Node* first, QTV_Undo_Node* node);
  // The last node of the chain from `node` on (null for null).
  static QTV_Undo_Node* GetLastInChain(QTV_Undo_Node* node);

  QTV_String message;
  int32_t kind = 0;
  bool firstPassDone = false;
  bool compacted = false;
  bool complete = true;
  QTV_Undo_Node* previous = nullptr;
  QTV_Undo_Node* next = nullptr;
  int64_t size = 0;  // bytes counted for the budget
  int32_t objectId = -1;
  int32_t step = 0;
  float translation[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  float rotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

 private:
  QTV_BaseClass* data = nullptr;  // owned
};
