// The termination signals and the table of writes under way.
#include "platform/QTV_Signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kSlots = 64;
constexpr size_t kPathSize = 4096;

// A slot is free (0), being filled (1) or holds a path the handler may
// remove (2); its serial changes with every filling, so that the handler can
// tell a path it read whole from one the slot was refilled with meanwhile.
struct WriteSlot {
  std::atomic<int> state{0};
  std::atomic<unsigned> serial{0};
  char path[kPathSize];
};
WriteSlot g_slots[kSlots];

constexpr int kTerminationSignals[3] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<bool> g_installed{false};

void OnTerminationSignal(int signalNumber) {
  const int savedErrno = errno;
  for (WriteSlot& slot : g_slots) {
    // The serial first: a filling changes it only once the slot has left 2.
    const unsigned serial = slot.serial.load(std::memory_order_acquire);
    if (slot.state.load(std::memory_order_acquire) != 2) continue;
    // Read whole before use: only a path that stayed listed all along, the
    // same filling, is removed.
    char path[kPathSize];
    size_t length = 0;
    while (length + 1 < kPathSize && slot.path[length]) {
      path[length] = slot.path[length];
      ++length;
    }
    path[length] = 0;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (length > 0 && slot.state.load(std::memory_order_acquire) == 2 &&
        slot.serial.load(std::memory_order_acquire) == serial)
      unlink(path);
  }
  errno = savedErrno;
  // The end the signal would have brought, with its exit status.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

int QTV_RegisterWriteInProgress(const char* temporaryPath) {
  if (!temporaryPath || strlen(temporaryPath) >= kPathSize) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!g_slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
    g_slots[i].serial.fetch_add(1, std::memory_order_acq_rel);
    strcpy(g_slots[i].path, temporaryPath);
    g_slots[i].state.store(2, std::memory_order_release);
    return i;
  }
  return -1;
}

void QTV_UnregisterWriteInProgress(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  g_slots[slot].state.store(0, std::memory_order_release);
}

int QTV_CountWritesInProgress() {
  int count = 0;
  for (const WriteSlot& slot : g_slots) count += slot.state.load() == 2;
  return count;
}

void QTV_InstallTerminationHandlers() {
  if (g_installed.exchange(true)) return;
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kTerminationSignals) sigaddset(&action.sa_mask, signalNumber);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kTerminationSignals) {
    // A signal the process was started to ignore (nohup) stays ignored.
    struct sigaction previous;
    if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signalNumber, &action, nullptr);
  }
}
