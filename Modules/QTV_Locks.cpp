// Placeholder implementation; replaced by the threads-and-locks module.
#include "QTV_Locks.h"
#include <sched.h>
ThreadLockerGuard::ThreadLockerGuard(ThreadLocker* l) : locker_(l) { locker_->Lock(); }
ThreadLockerGuard::~ThreadLockerGuard() { locker_->Unlock(); }
void QTV_SpinLock::Lock() { while (!TryLock()) sched_yield(); }
void QTV_YieldAndSleep() { sched_yield(); }
