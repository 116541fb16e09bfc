// Lifetime marks, safe pointers and deferred deletion.
//
// Every engine object derives (virtually) from QTV_GarbageCollectionItem.
// Deleting one runs its destructor at once and queues its memory, which the
// idle pass frees ten reclaim passes later; safe pointers test the marks
// before every use so that a stale pointer is reported instead of followed.
#pragma once

#include <cstddef>
#include <typeinfo>

class QTV_GarbageCollectionItem {
 public:
  QTV_GarbageCollectionItem() : created_(this), alive_(this) {}
  QTV_GarbageCollectionItem(const QTV_GarbageCollectionItem&) : created_(this), alive_(this) {}
  QTV_GarbageCollectionItem& operator=(const QTV_GarbageCollectionItem&) { return *this; }
  virtual ~QTV_GarbageCollectionItem() { alive_ = nullptr; }
  virtual void GarbageCollectionSlot() {}

  static void* operator new(std::size_t size);
  static void operator delete(void* block);

  const void* CreatedMark() const { return created_; }
  const void* AliveMark() const { return alive_; }

 private:
  const void* created_;
  const void* volatile alive_;
};

// The common virtual root of all engine classes.
class QTV_RootClass : public virtual QTV_GarbageCollectionItem {
 public:
  virtual void RootClassSlot() {}
};

// Returns when the item is intact; otherwise reports "Item is NULL in %s" or
// "Item has already been deleted before %s" and does not return.
void QTV_ValidateGarbageCollectionItem(const QTV_GarbageCollectionItem* item, const char* accessorName);

// Frees every queued block that is old enough; once per idle pass.
void QTV_ReclaimDeferredDeletions();

// Accessor-name text of the form "QTV_SafePtr<class X>::operator ->".
const char* QTV_SafePtrAccessorName(const std::type_info& type, const char* operation);

template <class T>
class QTV_SafePtr {
 public:
  QTV_SafePtr() = default;
  QTV_SafePtr(T* p) : p_(p) {
    if (p_) QTV_ValidateGarbageCollectionItem(p_, QTV_SafePtrAccessorName(typeid(T), "QTV_SafePtr"));
  }
  QTV_SafePtr& operator=(T* p) {
    if (p) QTV_ValidateGarbageCollectionItem(p, QTV_SafePtrAccessorName(typeid(T), "operator ="));
    p_ = p;
    return *this;
  }
  T* operator->() const {
    QTV_ValidateGarbageCollectionItem(p_, QTV_SafePtrAccessorName(typeid(T), "operator ->"));
    return p_;
  }
  operator T*() const {
    if (p_) QTV_ValidateGarbageCollectionItem(p_, QTV_SafePtrAccessorName(typeid(T), "operator T *"));
    return p_;
  }
  T* Raw() const { return p_; }

 private:
  T* p_ = nullptr;
};
