// The morph manager: owns the tree of morph unions ("Morphs"), knows the
// current union, makes a union current on every mesh, creates a union's
// member on a mesh when a stroke first needs it, keeps every mesh's morph
// tree filed after the union folders and rebuilds the unions from the
// meshes' morphs. The menu commands (new, bake, delete, duplicate, spawn)
// live in QTV_MorphManagerCommands.cpp.
//
// Interface thread only. Undo is reached through the undo manager.
#pragma once

#include <cstdint>
#include <string>

#include "base/QTV_Lists.h"
#include "managers/QTV_MorphManagerInterface.h"
#include "morphs/QTV_MorphUnion.h"

class QTV_Mesh;

class QTV_MorphManager : public QTV_MorphManagerInterface {
 public:
  // The root "Morphs" (hint text 267, node key "morphs", "manager/noRename").
  QTV_MorphManager();
  ~QTV_MorphManager() override;

  QTV_MorphUnionGroup* GetUnionTree() { return &unionTree_; }
  // The scene reset: every folder and union of the tree deleted, no current union.
  void ClearMorphs() override;

  // ---- The current union ----
  // Null when none or stale; the stored id is left alone.
  QTV_SafePtr<QTV_MorphUnion> GetCurrentMorphUnion();
  // A stale id is reset to 0 first.
  uint32_t GetCurrentMorphUnionID();
  // Makes the union current on every mesh (null: no union, the marks cleared).
  // A union with a read-only member is refused, changing nothing.
  void ActivateMorphUnion(QTV_MorphUnion* morphUnion);
  // The union's member on the mesh; with `create` a new one when missing.
  QTV_SafePtr<QTV_Morph> GetUnionMorphOnMesh(QTV_Mesh* mesh, QTV_MorphUnion* morphUnion, bool create);
  void SelectCurrentMorphOnMesh(QTV_Mesh* mesh);
  // At the press of a stroke: with no current union, the root's first union.
  void PrepareMorphForDeforming();
  // Every mesh's morph tree refiled after the union folders.
  void RefileMeshMorphTrees();
  static void ClearCurrentFlagsInTree(QTV_TreeNode* folder);

  // ---- Rebuilding the unions ----
  // Prunes every union to its live namesake morphs and files every mesh
  // morph into the union of its exact name (a new one when none). Passes
  // over the work when everything it reads is as it was after a rebuild
  // that changed nothing (see UnionInputs).
  void RebuildMorphUnions();
  // New lists owned by the caller, morphs in ascending id order.
  QTV_List<QTV_Morph*>* CollectMorphs(bool onlyHighlighted, bool withNamesakes);
  QTV_List<QTV_Morph*>* FindNamesakeMorphs(QTV_Morph* morph);
  void PruneUnionMembersByName(QTV_MorphUnion* morphUnion);

  // ---- Commands (QTV_MorphManagerCommands.cpp) ----
  void CreateNewMorph(const char* name);
  // Asks, empties both undo lists (a bake records nothing), transfers,
  // rebuilds each baked mesh once, reports and refreshes every shape.
  void BakeMorphs();
  // The bake's transfer: the weighted deltas of the morphs behind the
  // highlighted unions added to their meshes' base positions; then the deltas
  // cleared (`clear`) or the morphs' strengths set to 0. Sets the objects'
  // "BAKE_MORPHS_MESH_UNDO" marks; no question, rebuild or undo step. True
  // when some morph was baked.
  bool TransferHighlightedMorphs(bool clear);
  bool DeleteHighlighted(bool ask);
  void DuplicateHighlighted();
  void SpawnMorph();

  // A name free among all unions (case ignored): "name" or "name (n)".
  QTV_String MakeUniqueMorphName(const char* name);

 private:
  void RebuildMorphUnionsNow();
  // Everything the rebuild reads, as bytes: the union tree (folders, members,
  // the unions' names and member ids with what each id resolves to) and
  // every mesh's morphs (ids, names, owners and whether the owner lives).
  void UnionInputs(std::string& out);

  uint32_t currentUnionID_ = 0;
  QTV_MorphUnionGroup unionTree_;
  // The inputs of the last rebuild that changed nothing; empty: none known.
  std::string unchangedInputs_;
};

// Registers the manager's factory in the morph slot of the registry.
void QTV_RegisterMorphManager();
// The engine's morph manager, or null before the engine exists.
QTV_MorphManager* QTV_GetMorphManager();
// Readies the current morph for a deformation (PrepareMorphForDeforming).
// Without a current morph the user is asked to choose one (message 1019 and
// the morph page) and the answer is false.
bool QTV_PrepareCurrentMorphOrAsk();
// The live mesh of an id, or null.
QTV_Mesh* QTV_MeshFromID(int32_t id);
