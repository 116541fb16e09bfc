// The undo manager: the undo list and the redo list, each kept within the
// "UndoLimit" budget, the recorders through which the program records its
// changes, replay (Undo, Redo) and the compaction worker that makes recorded
// steps smaller in the background.
//
// The undo lock guards both lists: every recorder, every list change, every
// compaction pass and a whole replay hold it (re-entrant). A node's own lock
// comes after the undo lock when both are taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/QTV_Locks.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "nodes/QTV_UndoNode.h"

class QTV_Material;
class QTV_Mesh;
class QTV_Object;
class QTV_Morph;
class QTV_MaterialMapSource;
class QTV_Undo_Node_Paint;
class QTV_Workhorse;

class QTV_UndoManager : public QTV_UndoManagerInterface {
 public:
  enum List { eUndoList, eRedoList };

  // The engine's undo manager, or null when the slot holds another class.
  static QTV_UndoManager* GetInstance();

  QTV_UndoManager();
  // Deletes the compaction worker; does not empty the lists.
  ~QTV_UndoManager() override;

  // ---- Budget ----
  // "UndoLimit" in bytes (64-bit; a negative setting counts as 0).
  static int64_t GetLimitBytes();
  static constexpr int32_t kDefaultUndoLimit = 1024;  // megabytes

  // ---- Nodes and lists ----
  // Builds a node of `kind` for the object (may be null) and captures the
  // kind's data; in no list yet. Null when recording is off, the kind is below
  // 1000, or a morph node finds no current morph.
  QTV_Undo_Node* CreateUndoNode(QTV_Object* object, int32_t kind);
  // Appends the node to the list and trims the list's oldest steps to the budget.
  void AddUndoRedoNode(List list, QTV_Undo_Node* node);
  // CreateUndoNode, AddUndoRedoNode, then the message (may be null).
  QTV_Undo_Node* RecordNode(List list, QTV_Object* object, int32_t kind, const char* message);
  // Records into the undo list; clears the redo list unless keepRedo.
  QTV_Undo_Node* AddUndoStep(QTV_Object* object, int32_t kind, const char* message, bool keepRedo);
  // Records into the redo list (kind 1017 is refused).
  QTV_Undo_Node* AddRedoStep(QTV_Object* object, int32_t kind, const char* message);
  // Deletes every node of the list.
  void DeleteNodes(List list);
  // The oldest node of a list (null when empty).
  QTV_Undo_Node* GetFirstNode(List list);
  // The newest node of the undo list, under the undo lock.
  QTV_Undo_Node* GetLastUndoNode();
  // Sum of the list's node sizes as last refreshed.
  int64_t GetListSize(List list);
  int32_t GetNodeCount(List list);
  bool HasUndo();
  bool HasRedo();
  ThreadLocker& GetUndoLock() { return undoLock_; }

  // ---- Recorders ----
  void AddUndoStep(QTV_Object* object, int32_t kind, const char* message) override;
  void ClearUndoList() override;
  void ClearRedoList() override;
  void AddMorphUndo(QTV_Object* object, QTV_Morph* morph, const char* message) override;
  void AddMorphStrengthUndo(const char* message) override;
  void AddDisplayGroupAssignmentUndo(QTV_Object* object, const char* message);
  void AddLayerStateUndo(const char* message);
  void AddPolygonMaterialUndo(QTV_Object* object, const char* label) override;
  void AddMaterialStateUndo(QTV_Object* object, const char* label) override;
  void AddPolygonGroupUndo(QTV_Object* object, const char* message);
  void AddGroupStateUndo(QTV_Object* object, const char* message);
  void AddMapSourceUndo(QTV_MaterialMapSource* source, bool keepRedo) override;
  void AddMapSourceRedo(QTV_MaterialMapSource* source);
  void AddMapAssignmentsUndo(QTV_Object* object, const char* description, bool keepRedo) override;
  void RecordMapAssignments(QTV_Object* object, List list, const char* message);
  void AddTilingUndo(const char* message, bool keepRedo);
  void RecordTilingState(List list, const char* message);

  // ---- Paint undo ----
  // Clears the redo list and records an empty, incomplete paint node (kind
  // 1003) into the undo list. Returns that node, or null when nothing was
  // recorded (recording off): the stroke then fills no node at all.
  QTV_Undo_Node* AddPaintUndo(const char* message);
  // The stroke has filled `node` (called after it released the node's lock):
  // marks it complete, refreshes its size from the data it now holds and
  // trims the undo list to the budget. A node no longer in the undo list is
  // left alone.
  void CompletePaintUndo(QTV_Undo_Node* node);
  // The newest undo node's data when it is paint data (no lock taken).
  QTV_Undo_Node_Paint* GetLastPaintUndoData();
  // A new, empty paint data object for a kind-1003 node.
  static QTV_BaseClass* CreatePaintData();
  // Restores the paint maps of `data` and, with `inverse` (the other list's new
  // paint data, may be null), captures what the restore overwrites.
  static void ReplayPaintData(QTV_BaseClass* data, QTV_BaseClass* inverse);
  // Whether a node can still restore something (prunes dead paint maps).
  static bool IsStillValid(QTV_Undo_Node* node);

  // ---- Replay ----
  void Undo();
  void Redo();

  // ---- Engine ----
  // Starts the compaction worker once the engine has made its managers.
  void Initialize() override;
  // Stops the compaction worker and waits for it; the next idle pass starts
  // it again unless StopOptimizeWorker has ended it for good.
  void StopBackgroundWork() override;
  // Starts the compaction worker again after StopBackgroundWork, and keeps a
  // morph copy ready for the current mesh (PrepareMorphCopy).
  void OnIdle() override;
  // Makes the next morph step's copy for `mesh` ahead of time, when the mesh
  // has a current morph and no copy of its size waits yet: a step then fills
  // memory that is already in place instead of first touching megabytes of
  // fresh pages at the stroke's press. The pages are touched on the workers.
  void PrepareMorphCopy(QTV_Mesh* mesh);
  bool HasMorphCopyFor(const QTV_Mesh* mesh) const;

  // ---- Compaction worker ----
  void StartOptimizeWorker();
  void StopOptimizeWorker() override;
  bool IsOptimizeWorkerRunning();
  void PauseOptimizeWorker();
  void ResumeOptimizeWorker();
  void PauseUndoWorker(bool pause) override;
  // One compaction pass over the list within the time slice (seconds);
  // whether it found work (a node shrunk or dropped, or the slice ran out).
  bool OptimizeUndoList(double slice);
  bool OptimizeRedoList(double slice);
  // Hands the heap's free pages back to the system when a compaction pass
  // or the budget has released undo data since the last time; whether it
  // did. The worker calls it once its passes find nothing more to do.
  //
  // Painting leaves the heap full of holes: a stroke's large short-lived
  // buffers (several megabytes at a time for drawing its previews) are freed
  // while the small records that its undo step keeps sit between them, so
  // the freed room is neither merged nor given back, and the next stroke's
  // buffers take fresh pages. Without this the process grows by megabytes a
  // stroke, however small the steps that the budget counts.
  bool ReleaseFreedMemory();

 protected:
  // The first node of each list, oldest first.
  QTV_Undo_Node* firstNode_[2] = {nullptr, nullptr};

 private:
  void Replay(List list);
  void ReplayNode(List list, QTV_Undo_Node* node);
  void ReplayOtherKind(List list, QTV_Undo_Node* node, QTV_Object* object, QTV_Mesh* mesh);
  // Records the inverse of a node into the other list.
  QTV_Undo_Node* RecordInverse(List list, QTV_Object* object, QTV_Undo_Node* node);
  // The mesh's materials become `materials` (owned by the mesh); the old ones are deleted.
  static void ReplaceMeshMaterials(QTV_Mesh* mesh, const std::vector<QTV_Material*>& materials);
  void RecordMapSource(List list, QTV_MaterialMapSource* source);
  void ReportModified(QTV_BaseClass* asset);
  // Under the undo lock: clears the redo list, records into the undo list.
  void RecordClearingRedo(QTV_Object* object, int32_t kind, const char* message);
  // The source's deltas into `to` (sized to match); `to` records the source's id.
  static void CopyDeltas(QTV_Morph* to, QTV_Morph* from);
  // Swaps the deltas of two morphs of one vertex count; false (nothing
  // changed) when the counts differ or either has no deltas.
  static bool TradeDeltas(QTV_Morph* a, QTV_Morph* b);
  static QTV_BaseClass* CaptureMorphStrengths();
  static QTV_BaseClass* CaptureDisplayGroupFlags(QTV_Mesh* mesh);
  static QTV_BaseClass* CaptureGroupNames(QTV_Mesh* mesh);
  // Captures the kind's data into the node; false when no node may be made.
  bool CaptureData(QTV_Undo_Node* node, QTV_Object* object);
  void Unlink(List list, QTV_Undo_Node* node);
  // Refreshes every node's size of the list and drops its oldest steps while
  // the sum exceeds the budget; a single step always stays.
  void TrimToBudget(List list);
  // The compaction over one list (in the worker's sources).
  bool OptimizeUndoNodes(List list, double slice);
  void CreateOptimizeWorker();
  // New or completed nodes: a resting compaction worker looks at once.
  void WakeOptimizeWorker();
  void DeleteOptimizeWorker();

  ThreadLocker undoLock_;
  // A replayed morph copy that the inverse capture may take over: its deltas
  // trade places with the current morph's, so replay neither allocates nor
  // copies a fresh buffer. Set only for that capture; null once taken.
  QTV_Morph* morphToTrade_ = nullptr;
  // A morph made by PrepareMorphCopy (owned, not in any tree) for the mesh
  // with that id, taken by the next morph step of that mesh and size.
  QTV_Morph* spareMorphCopy_ = nullptr;
  uint32_t spareMorphMeshID_ = 0;
  QTV_Workhorse* optimizeWorker_ = nullptr;  // owned
  // Set by StartOptimizeWorker, cleared by StopOptimizeWorker: whether the
  // idle pass restarts a worker that StopBackgroundWork stopped.
  bool optimizeWorkerWanted_ = false;
  // Set when undo data was compacted or deleted, cleared by ReleaseFreedMemory.
  std::atomic<bool> memoryToRelease_{false};
};

// Puts the undo manager in the registry's undo slot (before the engine starts).
void QTV_RegisterUndoManager();
