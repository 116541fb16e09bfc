// Lifetime marks, safe pointers and deferred deletion.
//
// Every engine object derives (virtually) from QTV_GarbageCollectionItem.
// Deleting one runs its destructor at once and queues its memory, which the
// idle pass frees ten reclaim passes later; safe pointers test the marks
// before every use so that a stale pointer is reported instead of followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>

class QTV_GarbageCollectionItem {
 public:
  QTV_GarbageCollectionItem() : created_(this), alive_(this) {}
  QTV_GarbageCollectionItem(const QTV_GarbageCollectionItem&) : created_(this), alive_(this) {}
  QTV_GarbageCollectionItem& operator=(const QTV_GarbageCollectionItem&) { return *this; }
  virtual ~QTV_GarbageCollectionItem() { alive_ = nullptr; }
  virtual void GarbageCollectionSlot() {}

  // Memory from QTV_Malloc (with its retries); null when it gives up, in
  // which case the new-expression yields null and constructs nothing.
  static void* operator new(std::size_t size) noexcept;
  // Queues the block; QTV_ReclaimDeferredDeletions frees it ten passes later.
  static void operator delete(void* block);

  const void* CreatedMark() const { return created_; }
  const void* AliveMark() const { return alive_; }
  // Both marks hold this item's address: constructed and not yet destroyed.
  bool IsIntact() const { return created_ == this && alive_ == this; }

 private:
  const void* created_;
  const void* volatile alive_;  // volatile: the destructor's store must stay
};

// The common virtual root of all engine classes.
class QTV_RootClass : public virtual QTV_GarbageCollectionItem {
 public:
  virtual void RootClassSlot() {}
};

// Returns when the item is intact; otherwise raises "Item is NULL in %s",
// "Item was not created before %s" or "Item has already been deleted before %s"
// through QTV_ThrowError and does not return.
void QTV_ValidateGarbageCollectionItem(const QTV_GarbageCollectionItem* item, const char* accessorName);

// Frees every queued block that has waited ten passes; once per idle pass.
void QTV_ReclaimDeferredDeletions();
// The reclaim pass counter (0 at start, one more after every pass).
int64_t QTV_GetReclaimPassCount();
// True while `block` (the address operator new gave) waits in the deletion queue.
bool QTV_IsDeletionPending(const void* block);

// A type in the program's naming form: "class X", "class X *",
// "class QTV_SafePtr<class X> ".
std::string QTV_TypeDisplayName(const std::type_info& type);
// Accessor name "<holder>::<operation>" with the holder type in naming form,
// e.g. "QTV_SafePtr<class X>::operator ->". With `convertsTo`, the operation
// is followed by the target type: "QTV_SafePtr<class X>::operator class X *".
// The text stays valid for the whole run.
const char* QTV_AccessorName(const std::type_info& holder, const char* operation,
                             const std::type_info* convertsTo = nullptr);
// "QTV_SafePtr<class X>::<operation>" for the target type X; the operation
// "operator T *" is written out as "operator class X *".
const char* QTV_SafePtrAccessorName(const std::type_info& type, const char* operation);

// Validates `item` for an accessor of `holder`; the accessor name is only
// built when the check fails.
inline void QTV_CheckItem(const QTV_GarbageCollectionItem* item, const std::type_info& holder, const char* operation,
                          const std::type_info* convertsTo = nullptr) {
  if (!item || !item->IsIntact()) QTV_ValidateGarbageCollectionItem(item, QTV_AccessorName(holder, operation, convertsTo));
}

// A pointer to an engine object that checks the object's marks on each use.
// It never owns the object.
template <class T>
class QTV_SafePtr {
 public:
  QTV_SafePtr() = default;
  QTV_SafePtr(T* p) : p_(p) {
    if (p_ && !Intact(p_)) Fail(p_, "QTV_SafePtr");
  }
  QTV_SafePtr& operator=(T* p) {
    if (p && !Intact(p)) Fail(p, "operator =");
    p_ = p;
    return *this;
  }
  T* operator->() const {
    if (!Intact(p_)) Fail(p_, "operator ->");
    return p_;
  }
  operator T*() const {
    if (p_ && !Intact(p_)) Fail(p_, "operator T *");
    return p_;
  }
  T* Raw() const { return p_; }

 private:
  static bool Intact(const QTV_GarbageCollectionItem* item) { return item && item->IsIntact(); }
  // Out of the hot path: the name is only built when a check fails.
  static void Fail(const QTV_GarbageCollectionItem* item, const char* operation) {
    QTV_ValidateGarbageCollectionItem(item, QTV_SafePtrAccessorName(typeid(T), operation));
  }

  T* p_ = nullptr;
};

// Temporary copies of zip-pack entries, deleted when their file is closed
// (the process-wide QTV_TempFileTracker, guarded by its lock).
// Records the copy `path` opened as `handle`.
void QTV_RegisterTempFile(const void* handle, const char* path);
// Deletes the copy recorded for `handle` and forgets it; unknown handles change nothing.
void QTV_ForgetTempFile(const void* handle);
