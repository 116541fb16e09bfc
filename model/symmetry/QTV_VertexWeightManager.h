// The vertex weight manager: the strength factor 0..1 of every vertex a brush
// touches. A vertex the culling method hides gets 0; otherwise 1, replaced by
// its selection weight when the stroke masks by the selection and multiplied
// by the facing-angle fade when that is on; a mirrored vertex gets the factor
// of its partner. Factors are computed the first time a vertex is asked for
// in a pass and cached in a weight record per mesh (one float per vertex,
// valid while its "VERTEX_WEIGHT_IS_VALID" property is true); mark channel 2
// of the mesh records which vertices have one.
//
// Preparation, the switches and invalidation run on the interface thread;
// GetVertexFactor may be asked from several worker threads at once for one
// prepared mesh: the mark test and marking take the mesh's lock, and the
// factor is stored and read atomically. Beside the record each mesh has a
// cell per vertex that repeats a cached factor with the stamp of its pass
// (GetKnownFactors), so that workers can read the cached factors without
// the lock. The model library registers the manager's factory
// (QTV_RegisterVertexWeightManager).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "managers/QTV_VertexWeightManagerInterface.h"

class QTV_VertexMap1D;
class QTV_Viewport;

class QTV_VertexWeightManager : public QTV_VertexWeightManagerInterface {
 public:
  QTV_VertexWeightManager() = default;
  // Deletes every record.
  ~QTV_VertexWeightManager() override;

  // InvalidateAll (a view change or a stop of all background work).
  void StopBackgroundWork() override;

  void SetUseWeightMap(bool on) override { useWeightMap = on; }
  void SetUseFacingFade(bool on) override { useFacingFade = on; }
  // Makes the mesh's record valid: created or resized to the vertex count
  // (kept entries, new ones 0) and a new pass started unless it was valid.
  void PrepareMesh(QTV_Mesh* mesh) override;
  // PrepareMesh, then the mesh's record is the one GetVertexFactor reads.
  void PrepareForMesh(QTV_Mesh* mesh) override;
  // The cached factor of the vertex, computed and stored on first request in
  // the pass. A vertex outside the mesh answers 0; one outside the prepared
  // record is computed but not cached.
  float GetVertexFactor(QTV_Mesh* mesh, int32_t vertex) override;
  // The same answers as GetVertexFactor, cached the same way: the marks are
  // read and written under one lock each, the missing factors computed on
  // all threads.
  void GetVertexFactors(QTV_Mesh* mesh, const int32_t* vertices, int32_t count, float* factors) override;
  // The pass of the mesh's record while it is the prepared one, valid and
  // covers every vertex (each factor then cached at its first answer); else 0.
  uint64_t GetFactorPass(QTV_Mesh* mesh) override;
  // The cells of the mesh's record while it is the prepared one and covers
  // every vertex; else nothing known. A factor enters its cell when it is
  // stored and marked for the mesh the record belongs to.
  QTV_KnownVertexFactors GetKnownFactors(QTV_Mesh* mesh) override;
  void Invalidate(QTV_Mesh* mesh) override;
  bool Validate(QTV_Mesh* mesh) override;
  void InvalidateAll() override;
  void DeleteAllRecords() override;

  bool useWeightMap = false;
  bool useFacingFade = false;

 private:
  QTV_VertexMap1D* FindRecord(QTV_Mesh* mesh);
  float ComputeFactor(QTV_Mesh* mesh, int32_t vertex);
  // The cell of a factor just stored in the prepared record for `mesh`: the
  // factor with the pass's stamp when the record is the mesh's, else
  // nothing known (another mesh's factor went into the record's entry).
  uint64_t CellFor(const QTV_Mesh* mesh, float factor) const;

  // The known-factor cells of a record and the stamp of its current pass.
  struct Cells {
    std::vector<uint64_t> cells;
    uint32_t stamp = 0;
  };
  // A new pass of the record's cells: a stamp no cell holds.
  void NewCellPass(Cells& cells, int32_t vertices);

  std::map<uint32_t, QTV_VertexMap1D*> weightRecords_;  // owned, by mesh id
  QTV_VertexMap1D* currentRecord_ = nullptr;
  std::map<uint32_t, Cells> cells_;  // by mesh id, one for each record
  Cells* currentCells_ = nullptr;    // those of currentRecord_
  uint32_t currentMeshID_ = 0;       // the mesh currentRecord_ belongs to
  uint32_t lastStamp_ = 0;           // the last stamp given, of any record
  std::map<uint32_t, uint64_t> passes_;  // the pass of each record, by mesh id
  uint64_t lastPass_ = 0;                // the last pass started, of any mesh
  QTV_Viewport* currentViewport_ = nullptr;
};

// Registers the manager's factory in the vertex weight slot of the registry.
void QTV_RegisterVertexWeightManager();
