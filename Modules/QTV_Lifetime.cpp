// Placeholder implementation; replaced by the deferred-deletion queue.
#include "QTV_Lifetime.h"
#include "QTV_Errors.h"
#include "QTV_Memory.h"
#include <string>
// Takes the items' memory from QTV_Malloc and QTV_Free and checks an item before use: its alive
// mark must equal its own address, which the constructors store and the destructor replaces with
// null.
void* QTV_GarbageCollectionItem::operator new(std::size_t size) { return QTV_Malloc(size); }
void QTV_GarbageCollectionItem::operator delete(void* block) { QTV_Free(block); }
void QTV_ValidateGarbageCollectionItem(const QTV_GarbageCollectionItem* item, const char* name) {
  // Has to come first, since the next test reads the item.
  if (!item) QTV_ThrowError("Item is NULL in %s", name);
  if (item->AliveMark() != item) QTV_ThrowError("Item has already been deleted before %s", name);
}
void QTV_ReclaimDeferredDeletions() {}
const char* QTV_SafePtrAccessorName(const std::type_info&, const char* op) { return op; }
