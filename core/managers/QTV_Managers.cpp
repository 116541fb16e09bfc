/*
 * Builds the registry, looks managers up and passes engine-wide calls on to them. Two process-wide
 * tables of atomics stand beside the registry: one of factories, which its constructor consults,
 * and one of standalone managers, which lookup turns to when no registry can answer. Lookup and
 * broadcasts both rest on the list the constructor fills, where a manager's index equals its slot
 * number.
 */
#include "managers/QTV_Managers.h"

#include <atomic>

#include "base/QTV_Errors.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"

QTV_Managers::Factory QTV_DefaultManagerFactory(QTV_Managers::Slot slot);  // QTV_ManagerDefaults.cpp

namespace {
// Registered before the engine exists, read when it builds the registry.
std::atomic<QTV_Managers::Factory> g_factories[QTV_Managers::eSlotCount];
// Managers of code that runs without an engine (SetStandalone).
std::atomic<QTV_Manager*> g_standalone[QTV_Managers::eSlotCount];

bool IsSlot(QTV_Managers::Slot slot) { return slot >= 0 && slot < QTV_Managers::eSlotCount; }
}  // namespace

void QTV_Managers::SetFactory(Slot slot, Factory factory) {
  // Setters raise an error on a bad slot, whereas GetFactory, Find and GetStandalone answer null.
  if (!IsSlot(slot)) QTV_ThrowError("Manager slot %d is out of range in QTV_Managers::SetFactory()", (int)slot);
  g_factories[slot].store(factory);
}

QTV_Managers::Factory QTV_Managers::GetFactory(Slot slot) {
  if (!IsSlot(slot)) return nullptr;
  Factory factory = g_factories[slot].load();
  return factory ? factory : QTV_DefaultManagerFactory(slot);
}

QTV_Managers* QTV_Managers::GetCurrent() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  // The engine's pointer is passed on as it is, so an engine whose registry is still null also
  // answers null, and Find then turns to the standalone table.
  return engine ? engine->managers : nullptr;
}

QTV_Manager* QTV_Managers::Find(Slot slot) { return IsSlot(slot) ? Find(GetCurrent(), slot) : nullptr; }

QTV_Manager* QTV_Managers::Find(QTV_Managers* registry, Slot slot) {
  if (!IsSlot(slot)) return nullptr;
  if (registry) {
    // The size check matters while the constructor is still filling the list: when the factory of
    // slot 5 runs, slots 0 to 4 are found here, while slot 5 and above fall through to the
    // standalone table.
    if (slot < static_cast<Slot>(registry->managers_.size())) return registry->managers_[slot];
  }
  return g_standalone[slot].load();
}

void QTV_Managers::SetStandalone(Slot slot, QTV_Manager* manager) {
  if (!IsSlot(slot)) QTV_ThrowError("Manager slot %d is out of range in QTV_Managers::SetStandalone()", (int)slot);
  g_standalone[slot].store(manager);
}

QTV_Manager* QTV_Managers::GetStandalone(Slot slot) { return IsSlot(slot) ? g_standalone[slot].load() : nullptr; }

QTV_Managers::QTV_Managers() {
  QTV_TRACE("QTV_Managers::QTV_Managers", 1);
  managers_.reserve(eSlotCount);
  for (int32_t i = 0; i < eSlotCount; ++i) {
    Factory factory = GetFactory(static_cast<Slot>(i));
    QTV_Manager* manager = factory ? factory(*this) : nullptr;
    // Every broadcast relies on all 24 being there.
    if (!manager) QTV_ThrowError("QTV_Managers could not create the manager of slot %d", i);
    // Appending in loop order makes index i the manager of slot i, which Find relies on. The
    // factory has already run, so a typed field it sets is filled before the list entry exists.
    managers_.push_back(manager);
  }
}

QTV_RootClassQueue<QTV_Manager*> QTV_Managers::GetManagerQueue() const {
  return managers_.GetParsingQueue<QTV_Manager>();
}

// Each broadcast walks a fresh snapshot, so every manager is visited in
// registry order whatever the called operations do.
void QTV_Managers::InitializeAll() {
  QTV_TRACE("QTV_Managers::InitializeAll", 1);
  for (auto queue = GetManagerQueue(); !queue.empty(); queue.pop_front()) queue->Initialize();
}

void QTV_Managers::OnIdleAll() {
  for (auto queue = GetManagerQueue(); !queue.empty(); queue.pop_front()) queue->OnIdle();
}

void QTV_Managers::StopAllBackgroundWork() {
  QTV_TRACE("QTV_Managers::StopAllBackgroundWork", 1);
  for (auto queue = GetManagerQueue(); !queue.empty(); queue.pop_front()) queue->StopBackgroundWork();
}

void QTV_Managers::StopViewDependentWork() {
  QTV_TRACE("QTV_Managers::StopViewDependentWork", 1);
  for (auto queue = GetManagerQueue(); !queue.empty(); queue.pop_front()) {
    // The question is put afresh at each call, so a manager may change its answer; the base's
    // false leaves its work running.
    if (queue->IsViewDependent()) queue->StopBackgroundWork();
  }
}

void QTV_Managers::ResetAllToDefaults() {
  QTV_TRACE("QTV_Managers::ResetAllToDefaults", 1);
  for (auto queue = GetManagerQueue(); !queue.empty(); queue.pop_front()) queue->ResetToDefaults();
}

void QTV_Managers::ClearHighlightsExcept(QTV_BaseClassA* item) {
  QTV_TRACE("QTV_Managers::ClearHighlightsExcept", 1);
  for (auto queue = GetManagerQueue(); !queue.empty(); queue.pop_front()) queue->ClearHighlightsExcept(item);
}
