// The termination signals and the table of writes under way.
#include "platform/QTV_Signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int kSlots = 64;
constexpr size_t kPathSize = 4096;
constexpr const char kTemporaryMark[] = ".new-";
constexpr size_t kTemporaryLetters = 6;

// A slot is free (0), being filled (1) or holds a path the handler may remove (2).
struct WriteSlot {
  std::atomic<int> state{0};
  char path[kPathSize];
};
WriteSlot g_slots[kSlots];

constexpr int kTerminationSignals[3] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<bool> g_installed{false};

// Async-signal-safe: only the lengths and letters are looked at.
bool HasTemporaryEnding(const char* name, size_t length) {
  const size_t mark = sizeof(kTemporaryMark) - 1;
  if (length < mark + kTemporaryLetters + 1) return false;
  const char* tail = name + length - kTemporaryLetters - mark;
  for (size_t i = 0; i < mark; ++i)
    if (tail[i] != kTemporaryMark[i]) return false;
  for (size_t i = 0; i < kTemporaryLetters; ++i) {
    const char c = tail[mark + i];
    if (c < 'a' || c > 'z') return false;
  }
  return tail[-1] != '/';
}

void OnTerminationSignal(int signalNumber) {
  const int savedErrno = errno;
  for (WriteSlot& slot : g_slots) {
    if (slot.state.load(std::memory_order_acquire) != 2) continue;
    // Read whole before use: a slot refilled meanwhile gives a name that is
    // checked again, and only a temporary file's name is ever removed.
    char path[kPathSize];
    size_t length = 0;
    while (length + 1 < kPathSize && slot.path[length]) {
      path[length] = slot.path[length];
      ++length;
    }
    path[length] = 0;
    if (slot.state.load(std::memory_order_acquire) == 2 && HasTemporaryEnding(path, length)) unlink(path);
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

bool QTV_IsWriteTemporaryName(const char* name) { return name && HasTemporaryEnding(name, strlen(name)); }

int QTV_RemoveStaleWriteFiles(const char* folder) {
  if (!folder || !*folder) return 0;
  DIR* listing = opendir(folder);
  if (!listing) return 0;
  std::string base(folder);
  if (base.back() != '/') base += '/';
  int removed = 0;
  while (const dirent* entry = readdir(listing)) {
    if (!QTV_IsWriteTemporaryName(entry->d_name)) continue;
    const std::string path = base + entry->d_name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) continue;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer that is still at work holds the lock; the file is removed
    // while this holds it, so no writer can take it up meanwhile.
    struct stat opened;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino &&
        opened.st_dev == info.st_dev && unlink(path.c_str()) == 0)
      ++removed;
    close(fd);
  }
  closedir(listing);
  return removed;
}
