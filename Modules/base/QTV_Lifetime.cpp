// Lifetime marks, the deferred-deletion queue, accessor names for failed
// checks and the temporary-file tracker.
#include "base/QTV_Lifetime.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "base/QTV_Errors.h"
#include "base/QTV_Locks.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"

// ---------------------------------------------------------------------------
// Deferred deletion. The queue is a singly linked FIFO of small nodes taken
// from the C library, so it works during static initialisation and after the
// static destructors of other files have run. Blocks still queued when the
// process ends are left to the system.
namespace {

struct PendingBlock {
  int64_t pass;
  void* block;
  PendingBlock* next;
};

constinit QTV_SpinLock g_queueLock;
constinit PendingBlock* g_queueHead = nullptr;
constinit PendingBlock* g_queueTail = nullptr;
constinit std::atomic<int64_t> g_passCounter{0};

constexpr int64_t kPassesBeforeFree = 10;

}  // namespace

void* QTV_GarbageCollectionItem::operator new(std::size_t size) noexcept { return QTV_Malloc(size); }

void QTV_GarbageCollectionItem::operator delete(void* block) {
  if (!block) return;
  auto* node = static_cast<PendingBlock*>(std::malloc(sizeof(PendingBlock)));
  if (!node) {
    // No room to queue it: give the memory back at once rather than leak it.
    QTV_Free(block);
    return;
  }
  node->block = block;
  node->next = nullptr;
  g_queueLock.Lock();
  node->pass = g_passCounter.load(std::memory_order_relaxed);
  if (g_queueTail)
    g_queueTail->next = node;
  else
    g_queueHead = node;
  g_queueTail = node;
  g_queueLock.Unlock();
}

void QTV_ReclaimDeferredDeletions() {
  const int64_t now = g_passCounter.load(std::memory_order_relaxed);
  for (;;) {
    g_queueLock.Lock();
    PendingBlock* front = g_queueHead;
    // Pass numbers never decrease along the queue: the first young entry ends the pass.
    if (!front || front->pass > now - kPassesBeforeFree) {
      g_queueLock.Unlock();
      break;
    }
    g_queueHead = front->next;
    if (!g_queueHead) g_queueTail = nullptr;
    g_queueLock.Unlock();
    QTV_Free(front->block);
    std::free(front);
  }
  g_passCounter.store(now + 1, std::memory_order_relaxed);
}

int64_t QTV_GetReclaimPassCount() { return g_passCounter.load(std::memory_order_relaxed); }

bool QTV_IsDeletionPending(const void* block) {
  bool found = false;
  g_queueLock.Lock();
  for (PendingBlock* node = g_queueHead; node && !found; node = node->next) found = node->block == block;
  g_queueLock.Unlock();
  return found;
}

void QTV_ValidateGarbageCollectionItem(const QTV_GarbageCollectionItem* item, const char* accessorName) {
  if (!item) QTV_ThrowError("Item is NULL in %s", accessorName);
  if (item->CreatedMark() != item) QTV_ThrowError("Item was not created before %s", accessorName);
  if (item->AliveMark() != item) QTV_ThrowError("Item has already been deleted before %s", accessorName);
}

// ---------------------------------------------------------------------------
// Type names in the program's naming form. The compiler's demangled name
// ("QTV_List<QTV_SafePtr<Foo> >", "Foo*") is rewritten so that class types
// read "class Foo", pointers "class Foo *" and template arguments are
// separated by a bare comma.
namespace {

bool IsBuiltinWord(const std::string& word) {
  static const char* const kWords[] = {"void",     "bool",     "char",    "signed",   "unsigned", "short",
                                       "int",      "long",     "float",   "double",   "wchar_t",  "char8_t",
                                       "char16_t", "char32_t", "__int128", "decltype", "const",    "volatile"};
  for (const char* w : kWords)
    if (word == w) return true;
  return false;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
}

std::string ToDisplayForm(const std::string& demangled) {
  std::string out;
  bool atTypeStart = true;
  for (size_t i = 0; i < demangled.size();) {
    const char c = demangled[i];
    if (atTypeStart && IsNameChar(c) && !(c >= '0' && c <= '9')) {
      size_t end = i;
      while (end < demangled.size() && IsNameChar(demangled[end])) ++end;
      if (!IsBuiltinWord(demangled.substr(i, end - i))) out += "class ";
      out.append(demangled, i, end - i);
      i = end;
      atTypeStart = false;
      continue;
    }
    if (c == '<' || c == ',') {
      out += c;
      ++i;
      while (i < demangled.size() && demangled[i] == ' ') ++i;
      atTypeStart = true;
      continue;
    }
    if (c == '*' || c == '&') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (c == '>') {
      if (!out.empty() && out.back() == '>') out += ' ';
    } else if (c == ' ' && i + 1 < demangled.size() && demangled[i + 1] == '>') {
      ++i;  // re-added above when two '>' meet
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::string Demangle(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(type.name());
}

std::mutex g_nameMutex;
std::map<std::string, std::string>& NameCache() {
  static auto* cache = new std::map<std::string, std::string>;  // kept for the whole run
  return *cache;
}

const char* CachedName(const std::string& key, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_nameMutex);
  auto& cache = NameCache();
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, text).first;
  return it->second.c_str();
}

std::string WithoutClassWord(std::string text) {
  if (text.rfind("class ", 0) == 0) text.erase(0, 6);
  return text;
}

}  // namespace

std::string QTV_TypeDisplayName(const std::type_info& type) { return ToDisplayForm(Demangle(type)); }

const char* QTV_AccessorName(const std::type_info& holder, const char* operation, const std::type_info* convertsTo) {
  std::string key = std::string(holder.name()) + '\x01' + operation + '\x01' + (convertsTo ? convertsTo->name() : "");
  std::string text = WithoutClassWord(QTV_TypeDisplayName(holder)) + "::" + operation;
  if (convertsTo) text += " " + QTV_TypeDisplayName(*convertsTo);
  return CachedName(key, text);
}

const char* QTV_SafePtrAccessorName(const std::type_info& type, const char* operation) {
  const std::string target = QTV_TypeDisplayName(type);
  std::string op = operation;
  if (op == "operator T *") op = "operator " + target + " *";
  std::string key = std::string("QTV_SafePtr\x01") + type.name() + '\x01' + operation;
  return CachedName(key, "QTV_SafePtr<" + target + (target.back() == '>' ? " >::" : ">::") + op);
}

// ---------------------------------------------------------------------------
// Temporary-file tracker: extracted copies of zip entries by open file handle.
namespace {

class QTV_TempFileTracker_Node : public QTV_GarbageCollectionItem {
 public:
  QTV_TempFileTracker_Node(const void* key, const char* path) : key_(key), path_(path ? path : "") {}
  const std::string& Path() const { return path_; }

 private:
  const void* key_;
  std::string path_;
};

}  // namespace

class QTV_TempFileTracker : public ThreadLocker {
 public:
  void Add(const void* key, const char* path) {
    ThreadLockerGuard guard(this);
    auto* node = new QTV_TempFileTracker_Node(key, path);
    if (!node) return;  // out of memory: the copy stays behind in the temporary folder
    auto it = nodes_.find(key);
    if (it != nodes_.end()) {
      delete it->second;  // the handle was reused: the new copy replaces the old record
      it->second = node;
    } else {
      nodes_.emplace(key, node);
    }
  }

  void Remove(const void* key) {
    ThreadLockerGuard guard(this);
    auto it = nodes_.find(key);
    if (it == nodes_.end()) return;
    QTV_TempFileTracker_Node* node = it->second;
    nodes_.erase(it);
    if (node) {
      if (!node->Path().empty()) QTV_OS::DeleteFile(node->Path().c_str(), false);  // not to the trash
      delete node;
    }
  }

 private:
  std::map<const void*, QTV_TempFileTracker_Node*> nodes_;
};

namespace {

// Built on first use in static storage and never destroyed, so files closed
// by static destructors still find it.
QTV_TempFileTracker& Tracker() {
  alignas(QTV_TempFileTracker) static unsigned char storage[sizeof(QTV_TempFileTracker)];
  static QTV_TempFileTracker* tracker = ::new (storage) QTV_TempFileTracker;
  return *tracker;
}

// Builds the tracker before the program's main code runs.
[[maybe_unused]] QTV_TempFileTracker& g_trackerAtStart = Tracker();

}  // namespace

void QTV_RegisterTempFile(const void* handle, const char* path) { Tracker().Add(handle, path); }

void QTV_ForgetTempFile(const void* handle) { Tracker().Remove(handle); }
