// Lock guard, the spin lock's wait and the shortest sleep.
#include "base/QTV_Locks.h"

#include <sched.h>

#include "base/QTV_Errors.h"
#include "platform/QTV_OS.h"

ThreadLockerGuard::ThreadLockerGuard(ThreadLocker* locker) {
  locker_ = locker;
  locker_->Lock();
}

ThreadLockerGuard::~ThreadLockerGuard() {
  // A destructor must not throw (it may run while unwinding): a locker that
  // died meanwhile is reported by the check and then left alone.
  try {
    locker_->Unlock();
  } catch (...) {
  }
}

void QTV_RaiseVariableNotInitialized() { QTV_ThrowError("QTV_ThreadSafeVariable not initialized"); }

void QTV_SpinLock::Yield() { sched_yield(); }

void QTV_YieldAndSleep() {
  sched_yield();
  QTV_OS::MicroSleep();
}
