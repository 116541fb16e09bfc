#include "manager/QTV_UndoManager.h"

#include "engine/QTV_Engine.h"
#include "engine/QTV_SceneChanges.h"
#include "managers/QTV_Managers.h"
#include "objects/QTV_Object.h"

namespace {

QTV_Manager* CreateUndoManager(QTV_Managers& registry) {
  QTV_UndoManager* manager = new QTV_UndoManager;
  registry.undoManager = manager;
  return manager;
}

int32_t CurrentStep() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->repaintCounter : 0;
}

}  // namespace

void QTV_RegisterUndoManager() { QTV_Managers::SetFactory(QTV_Managers::eUndo, &CreateUndoManager); }

QTV_UndoManager* QTV_UndoManager::GetInstance() { return dynamic_cast<QTV_UndoManager*>(&QTV_UndoManagerInterface::Get()); }

QTV_UndoManager::QTV_UndoManager() { CreateOptimizeWorker(); }

QTV_UndoManager::~QTV_UndoManager() {
  DeleteOptimizeWorker();
  delete spareMorphCopy_;
}

int64_t QTV_UndoManager::GetLimitBytes() {
  // Without an engine (tools and measurements that use the manager alone)
  // the budget is the setting's default.
  QTV_Engine* engine = QTV_Engine::GetInstance();
  const int64_t megabytes = engine ? engine->undoLimit : kDefaultUndoLimit;
  return megabytes > 0 ? megabytes * 1048576 : 0;
}

// ---- Nodes and lists ----

QTV_Undo_Node* QTV_UndoManager::CreateUndoNode(QTV_Object* object, int32_t kind) {
  QTV_SceneChanges::Note();  // each step records a change, kept or not
  if (GetLimitBytes() == 0 || kind < kUndoFirstKind) return nullptr;
  QTV_Undo_Node* node = new QTV_Undo_Node(kind, CurrentStep());
  if (!CaptureData(node, object)) {
    delete node;
    return nullptr;
  }
  if (node->GetData()) node->RefreshSize();
  if (object) node->objectId = int32_t(object->GetID());
  return node;
}

void QTV_UndoManager::AddUndoRedoNode(List list, QTV_Undo_Node* node) {
  if (!node) return;
  ThreadLockerGuard guard(&undoLock_);
  if (firstNode_[list]) {
    QTV_Undo_Node::AppendToChain(firstNode_[list], node);
  } else {
    node->previous = nullptr;
    node->next = nullptr;
    firstNode_[list] = node;
  }
  TrimToBudget(list);
  WakeOptimizeWorker();
}

void QTV_UndoManager::TrimToBudget(List list) {
  ThreadLockerGuard guard(&undoLock_);
  const int64_t limit = GetLimitBytes();
  int64_t sum = 0;
  for (QTV_Undo_Node* n = firstNode_[list]; n; n = n->next) sum += n->RefreshSize();
  while (sum > limit) {
    QTV_Undo_Node* first = firstNode_[list];
    QTV_Undo_Node* after = first;
    int64_t stepSize = 0;
    while (after && after->step == first->step) {
      stepSize += after->size;
      after = after->next;
    }
    // A single step stays, even above the budget, until the next one arrives.
    if (!after) break;
    sum -= stepSize;
    memoryToRelease_ = true;
    while (firstNode_[list] != after) {
      QTV_Undo_Node* drop = firstNode_[list];
      firstNode_[list] = drop->next;
      delete drop;
    }
    after->previous = nullptr;
  }
}

QTV_Undo_Node* QTV_UndoManager::RecordNode(List list, QTV_Object* object, int32_t kind, const char* message) {
  ThreadLockerGuard guard(&undoLock_);
  QTV_Undo_Node* node = CreateUndoNode(object, kind);
  if (!node) return nullptr;
  AddUndoRedoNode(list, node);
  if (message) node->message = message;
  return node;
}

void QTV_UndoManager::DeleteNodes(List list) {
  ThreadLockerGuard guard(&undoLock_);
  QTV_Undo_Node* node = firstNode_[list];
  firstNode_[list] = nullptr;
  if (node) memoryToRelease_ = true;
  while (node) {
    QTV_Undo_Node* next = node->next;
    delete node;
    node = next;
  }
}

void QTV_UndoManager::Unlink(List list, QTV_Undo_Node* node) {
  if (node->previous) node->previous->next = node->next;
  else firstNode_[list] = node->next;
  if (node->next) node->next->previous = node->previous;
  node->previous = node->next = nullptr;
}

QTV_Undo_Node* QTV_UndoManager::GetFirstNode(List list) {
  ThreadLockerGuard guard(&undoLock_);
  return firstNode_[list];
}

QTV_Undo_Node* QTV_UndoManager::GetLastUndoNode() {
  ThreadLockerGuard guard(&undoLock_);
  return QTV_Undo_Node::GetLastInChain(firstNode_[eUndoList]);
}

int64_t QTV_UndoManager::GetListSize(List list) {
  ThreadLockerGuard guard(&undoLock_);
  int64_t sum = 0;
  for (QTV_Undo_Node* n = firstNode_[list]; n; n = n->next) sum += n->size;
  return sum;
}

int32_t QTV_UndoManager::GetNodeCount(List list) {
  ThreadLockerGuard guard(&undoLock_);
  int32_t count = 0;
  for (QTV_Undo_Node* n = firstNode_[list]; n; n = n->next) ++count;
  return count;
}

bool QTV_UndoManager::HasUndo() {
  ThreadLockerGuard guard(&undoLock_);
  return firstNode_[eUndoList] != nullptr;
}

bool QTV_UndoManager::HasRedo() {
  ThreadLockerGuard guard(&undoLock_);
  return firstNode_[eRedoList] != nullptr;
}

void QTV_UndoManager::ClearUndoList() { DeleteNodes(eUndoList); }
void QTV_UndoManager::ClearRedoList() { DeleteNodes(eRedoList); }

void QTV_UndoManager::PauseUndoWorker(bool pause) {
  if (pause) PauseOptimizeWorker();
  else ResumeOptimizeWorker();
}
