// The morph targets of a mesh and the resolving of its displayed positions:
//
//   displayed(i) = base(i) + sum over the morphs m other than the current one
//                  of Strength(m) * delta(m, i) + Strength(cur) * delta(cur, i)
//
// multiplied by the object transform when asked. The middle term is kept per
// vertex in AllDeformationsMinusCurrent and adjusted morph by morph (switching
// the current morph, a strength change, deleting a morph) instead of summing
// every morph again; the sum also remembers which morphs it holds and with
// which strength, so a morph that joined, left or changed strength behind its
// back makes the next resolve rebuild it rather than show a wrong shape.
//
// Paging: a morph is in use when its Current flag is set and it is the
// current morph or its |Strength| exceeds 2^-23. The deltas of morphs not in
// use live in the paging store; every other use is bracketed with
// BeginUsingMorph / EndUsingMorph.
//
// All operations run on the interface thread; ResolveMorphs spreads its
// per-vertex passes over the thread cruncher.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "base/QTV_Lists.h"
#include "mesh/QTV_MeshContainer.h"
#include "mesh/QTV_VertexMap.h"

class QTV_Morph;
class QTV_MorphTreeGroup;
class QTV_TreeNode;

class QTV_MeshMorphContainer : public QTV_MeshContainerMesh {
 public:
  QTV_MeshMorphContainer() = default;
  // Deletes the morph group with its morphs and child groups.
  virtual ~QTV_MeshMorphContainer();
  QTV_MeshMorphContainer(const QTV_MeshMorphContainer&) = delete;
  QTV_MeshMorphContainer& operator=(const QTV_MeshMorphContainer&) = delete;

  // ---- Container slots ----
  // A new morph group "Morph Targets" (block kind "morphs") with a current
  // "Default Morph" of the mesh's vertex count; an earlier group is deleted.
  void OnSetCounts() override;
  // Every morph resized (kept deltas, new ones zero) and paged out; the
  // deformation buffer zeroed at the new count; the sums invalid.
  void OnSetVertexCount(int32_t oldCount, int32_t newCount) override;

  // ---- The current morph ----
  // Null for id 0; an id that names no live morph is forgotten (set to 0).
  QTV_Morph* GetCurrentMorph();
  uint32_t GetCurrentMorphID() const { return currentMorphID_; }
  // Makes the morph (or none) current: it leaves the sums, the previous one
  // joins them, Current flags follow, then every morph of the group is paged
  // in or out by the in-use test. Setting the current morph again only restores its Current mark.
  void SetCurrentMorph(QTV_Morph* morph);

  // ---- Morphs ----
  QTV_MorphTreeGroup* GetMorphGroup() const { return group_; }
  // Every morph of the group in tree order.
  QTV_RootClassQueue<QTV_Morph*> GetMorphQueue();
  // Appends the morphs of a group subtree in tree order: the node's members,
  // its first child's subtree, then its next sibling's (with the same rule).
  static void CollectMorphs(QTV_TreeNode* node, QTV_RootClassQueue<QTV_Morph*>& queue, bool onlyHighlighted);
  // A morph of the mesh's vertex count owned by the mesh; appended to `group`
  // when given (the group then owns it).
  QTV_Morph* CreateMorph(QTV_TreeNode* group);
  // Pages the morph in and sizes it to the mesh's vertex count.
  void BeginUsingMorph(QTV_Morph* morph);
  // Pages the morph out unless it is in use.
  void EndUsingMorph(QTV_Morph* morph);
  bool IsMorphInUse(QTV_Morph* morph);
  void MarkMorphChanged(QTV_Morph* morph);

  // ---- Resolving ----
  // The next ResolveMorphs rebuilds the sums from every morph.
  void InvalidateResolvedMorphs() { sumsValid_ = false; }
  bool AreResolvedMorphsValid() const { return sumsValid_; }
  // Displayed positions and displayed bounds from the base positions, the
  // sums and the current morph; with applyTransform the visible vertices (all
  // when every vertex is visible) are carried by the object transform.
  void ResolveMorphs(bool applyTransform);
  // Add, subtract, or replace after a strength change, one morph's weighted
  // deltas in valid sums; nothing for null, the current morph or invalid
  // sums. A sum of the wrong size raises an error and changes nothing.
  void AddMorphToOptimizedDeltas(QTV_Morph* morph);
  void SubtractMorphFromOptimizedDeltas(QTV_Morph* morph);
  void UpdateMorphForOptimizedDeltas(QTV_Morph* morph, float oldStrength, float newStrength);

  // While welded: every merged vertex takes its representative's delta,
  // selection weight and flag word.
  void ApplyWeldToMorph(QTV_Morph* morph);

  // ---- Buffers ----
  // The deformers' per-vertex displacement, kept at the vertex count.
  QTV_VertexMap3D& GetDeformationBuffer() { return deformation_; }
  // (Handed out to be written: the sums are no longer known to be all +0.)
  QTV_VertexMap3D& AllDeformationsMinusCurrent() {
    sumsZero_ = false;
    return sums_;
  }

 private:
  enum class SumChange { Add, Subtract };
  // The shared body of add and subtract (the error text names the caller).
  void ChangeSums(QTV_Morph* morph, SumChange change, float strength, const char* errorText);
  // False when the morphs or strengths the sums hold are not those of the group.
  bool SumsMatchGroup();
  void RebuildSums(QTV_Morph* current);

  uint32_t currentMorphID_ = 0;
  bool sumsValid_ = false;
  // Every sum is +0: they were cleared and nothing was added since (the
  // morphs summed all of strength 0). Resolving then adds +0 to each
  // coordinate without reading the sums, whose fresh pages stay untouched.
  bool sumsZero_ = false;
  QTV_VertexMap3D deformation_;
  QTV_VertexMap3D sums_;
  QTV_MorphTreeGroup* group_ = nullptr;
  // The morphs the sums hold, by id, with the strength each was added with.
  std::unordered_map<uint32_t, float> summed_;
};
