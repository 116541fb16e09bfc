// The vertex weight manager: per-vertex weights computed on a background worker.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <typeinfo>

class QTV_Mesh;

// The factors a weight manager has already cached for one mesh in its
// current pass, read without its locks: one 64-bit cell per vertex, the
// pass's stamp in the high half and the factor's bits in the low half, each
// cell written whole (atomically) once its factor is kept for the pass. A
// vertex whose cell holds another stamp is not known here: its factor is
// asked for the usual way. Valid while the mesh's record stays the prepared
// one and no new pass starts (between PrepareForMesh and the next preparation
// or invalidation, on the interface thread); empty (nothing known) by default.
struct QTV_KnownVertexFactors {
  uint64_t* cells = nullptr;
  int32_t count = 0;  // the vertices the cells cover
  uint32_t stamp = 0;  // never 0 for a view that knows anything
  bool everyOne = false;  // every factor is known to be 1 (the cells unused)

  // Whether the factor of `vertex` is known; it is then put in `factor`.
  bool Find(int32_t vertex, float& factor) const {
    if (everyOne) {
      factor = 1.0f;
      return true;
    }
    if (static_cast<uint32_t>(vertex) >= static_cast<uint32_t>(count)) return false;
    const uint64_t cell = std::atomic_ref<uint64_t>(cells[vertex]).load(std::memory_order_relaxed);
    if (static_cast<uint32_t>(cell >> 32) != stamp) return false;
    factor = std::bit_cast<float>(static_cast<uint32_t>(cell));
    return true;
  }
  // The cell that says `factor` is kept in the pass of `stamp`.
  static uint64_t Cell(uint32_t stamp, float factor) {
    return (static_cast<uint64_t>(stamp) << 32) | std::bit_cast<uint32_t>(factor);
  }
};

class QTV_VertexWeightManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_VertexWeightManagerInterface& Get() { return QTV_Managers::Get<QTV_VertexWeightManagerInterface>(QTV_Managers::eVertexWeight); }

  QTV_VertexWeightManagerInterface() = default;
  ~QTV_VertexWeightManagerInterface() override = default;

  void StopBackgroundWork() override;
  bool IsViewDependent() override;  // true

  // ---- Culling ----
  // Invalidates every weight record (the culling method changed); the same as InvalidateAll.
  virtual void InvalidateAllWeights() { InvalidateAll(); }

  // ---- Version-4 brush stroke ----
  // Whether the selection strengths mask the stroke. Nothing by default.
  virtual void SetUseWeightMap(bool on) {}
  // Whether the factor includes the fade by the facing angle. Nothing by default.
  virtual void SetUseFacingFade(bool on) {}
  // Makes the mesh's weights ready before its vertices are gathered. Nothing by default.
  virtual void PrepareForMesh(QTV_Mesh* mesh) {}
  // The factor 0..1 of a vertex; 1 (no masking) by default.
  virtual float GetVertexFactor(QTV_Mesh* mesh, int32_t vertex) { return 1.0f; }
  // factors[i] = GetVertexFactor(mesh, vertices[i]) for count vertices; a
  // manager may answer them all at once. Asked from one thread.
  virtual void GetVertexFactors(QTV_Mesh* mesh, const int32_t* vertices, int32_t count, float* factors) {
    for (int32_t i = 0; i < count; ++i) factors[i] = GetVertexFactor(mesh, vertices[i]);
  }
  // After PrepareForMesh: a number for the pass in which every vertex of the
  // mesh keeps the factor first answered for it, different for every pass
  // of every mesh; 0 when answers may change at any ask (the default).
  virtual uint64_t GetFactorPass(QTV_Mesh* mesh) { return 0; }
  // After PrepareForMesh: the mesh's factors cached so far in the pass, for
  // worker threads to read while the interface thread waits for them; each
  // is the one GetVertexFactor would answer. This neutral manager knows
  // every factor (1); a derived one that does not say what it knows, none.
  virtual QTV_KnownVertexFactors GetKnownFactors(QTV_Mesh* mesh) {
    QTV_KnownVertexFactors known;
    known.everyOne = typeid(*this) == typeid(QTV_VertexWeightManagerInterface);
    return known;
  }

  // ---- Weight records per mesh ----
  // Makes the mesh's record valid, starting a new pass when it was not. Nothing by default.
  virtual void PrepareMesh(QTV_Mesh* mesh) {}
  // The mesh's cached factors are stale. Nothing by default.
  virtual void Invalidate(QTV_Mesh* mesh) {}
  // Whether the mesh's record is valid for its vertex count; false by default.
  virtual bool Validate(QTV_Mesh* mesh) { return false; }
  // Invalidate for the mesh of every object. Nothing by default.
  virtual void InvalidateAll() {}
  // Deletes every weight record. Nothing by default.
  virtual void DeleteAllRecords() {}
};
