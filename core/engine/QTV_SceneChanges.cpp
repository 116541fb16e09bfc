#include "engine/QTV_SceneChanges.h"

#include <atomic>
#include <cstdint>

namespace {
// Strokes record their steps off the interface thread too.
std::atomic<uint64_t> g_changes{0};
std::atomic<uint64_t> g_changesWhenSaved{0};
}  // namespace

namespace QTV_SceneChanges {
void Note() { g_changes.fetch_add(1, std::memory_order_relaxed); }
void MarkSaved() { g_changesWhenSaved.store(g_changes.load(std::memory_order_relaxed), std::memory_order_relaxed); }
bool HasUnsaved() { return g_changes.load(std::memory_order_relaxed) != g_changesWhenSaved.load(std::memory_order_relaxed); }
}  // namespace QTV_SceneChanges
