#include <algorithm>
#include "mesh/containers/QTV_MeshMorphContainer.h"

#include <cmath>
#include <cstring>

#include "base/QTV_Errors.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshFlagsContainer.h"
#include "mesh/containers/QTV_MeshLookupsContainer.h"
#include "morphs/QTV_Morph.h"
#include "threads/QTV_PointMatrix.h"
#include "threads/QTV_ThreadCruncher.h"
#include "base/QTV_Trace.h"
#include "mesh/containers/QTV_WeldMeshContainer.h"
#include "mesh/containers/QTV_MeshHotSelectionContainer.h"

namespace {

constexpr float kInUseStrength = 1.1920929e-7f;  // 2^-23
// Passes shorter than this run on the calling thread only.
constexpr int32_t kCrunchMinimum = 4096;

// ---------------------------------------------------------------------------
// The per-vertex passes of resolving. Each chunk writes only its own range of
// the sums and displayed positions and keeps bounds of its own, merged after
// the pass.

struct ResolvePass {
  // The positions the sums go onto, and where the results go (the base and
  // the displayed positions: the copy of one into the other and the pass in
  // one walk).
  const float* source = nullptr;
  float* displayed = nullptr;
  float* sums = nullptr;
  const float* delta = nullptr;
  float strength = 0.0f;
  // The sums are all +0 (not read): each coordinate gets +0 added instead.
  bool zeroSums = false;
  float minimum[kThreadCruncherMaxSlots][3];
  float maximum[kThreadCruncherMaxSlots][3];
};

void Extend(ResolvePass* pass, int slot, const float* p) {
  for (int k = 0; k < 3; ++k) {
    if (p[k] < pass->minimum[slot][k]) pass->minimum[slot][k] = p[k];
    if (p[k] > pass->maximum[slot][k]) pass->maximum[slot][k] = p[k];
  }
}

int ResolveMorphs_CalculateAllDeformationsMinusCurrent_ThreadFunc(TThreadCruncherChunk* chunk) {
  auto* pass = static_cast<ResolvePass*>(chunk->data);
  const float s = pass->strength;
  for (int64_t k = 3 * static_cast<int64_t>(chunk->first); k < 3 * static_cast<int64_t>(chunk->end); ++k)
    pass->sums[k] = s * pass->delta[k] + pass->sums[k];
  return 0;
}

// The resolving passes read the sums (kZeroSums false) or, where they are
// all +0, add +0 in their place: the same floats (d + +0 turns -0 into +0
// and keeps NaN), without the sums' memory.
template <bool kZeroSums>
inline float PlusSum(float d, const float* sum, int k) {
  if constexpr (kZeroSums) return d + 0.0f;
  return d + sum[k];
}

template <bool kZeroSums>
int ResolveMorphs_With_CMorph_Pass(TThreadCruncherChunk* chunk) {
  auto* pass = static_cast<ResolvePass*>(chunk->data);
  const float s = pass->strength;
  for (int64_t i = chunk->first; i < chunk->end; ++i) {
    const float* from = pass->source + 3 * i;
    float* d = pass->displayed + 3 * i;
    const float* sum = kZeroSums ? nullptr : pass->sums + 3 * i;
    const float* delta = pass->delta + 3 * i;
    for (int k = 0; k < 3; ++k) {
      const float p = PlusSum<kZeroSums>(from[k], sum, k);
      d[k] = p + s * delta[k];
    }
    Extend(pass, chunk->slotIndex, d);
  }
  return 0;
}

int ResolveMorphs_With_CMorph_ThreadFunc(TThreadCruncherChunk* chunk) {
  return static_cast<ResolvePass*>(chunk->data)->zeroSums ? ResolveMorphs_With_CMorph_Pass<true>(chunk)
                                                           : ResolveMorphs_With_CMorph_Pass<false>(chunk);
}

// The current morph's deltas all +0: each coordinate gets strength × +0
// added, the same product for all, so the deltas are not read (nor their
// untouched pages faulted in). The sum is kept, not left out: it turns -0
// into +0 for a strength of +0, and anything into NaN for one that is not
// finite, as the products would.
template <bool kZeroSums>
int ResolveMorphs_With_ZeroCMorph_Pass(TThreadCruncherChunk* chunk) {
  auto* pass = static_cast<ResolvePass*>(chunk->data);
  const float z = pass->strength * 0.0f;
  for (int64_t i = chunk->first; i < chunk->end; ++i) {
    const float* from = pass->source + 3 * i;
    float* d = pass->displayed + 3 * i;
    const float* sum = kZeroSums ? nullptr : pass->sums + 3 * i;
    for (int k = 0; k < 3; ++k) {
      const float p = PlusSum<kZeroSums>(from[k], sum, k);
      d[k] = p + z;
    }
    Extend(pass, chunk->slotIndex, d);
  }
  return 0;
}

int ResolveMorphs_With_ZeroCMorph_ThreadFunc(TThreadCruncherChunk* chunk) {
  return static_cast<ResolvePass*>(chunk->data)->zeroSums ? ResolveMorphs_With_ZeroCMorph_Pass<true>(chunk)
                                                           : ResolveMorphs_With_ZeroCMorph_Pass<false>(chunk);
}

template <bool kZeroSums>
int ResolveMorphs_Without_CMorph_Pass(TThreadCruncherChunk* chunk) {
  auto* pass = static_cast<ResolvePass*>(chunk->data);
  for (int64_t i = chunk->first; i < chunk->end; ++i) {
    const float* from = pass->source + 3 * i;
    float* d = pass->displayed + 3 * i;
    const float* sum = kZeroSums ? nullptr : pass->sums + 3 * i;
    for (int k = 0; k < 3; ++k) d[k] = PlusSum<kZeroSums>(from[k], sum, k);
    Extend(pass, chunk->slotIndex, d);
  }
  return 0;
}

int ResolveMorphs_Without_CMorph_ThreadFunc(TThreadCruncherChunk* chunk) {
  return static_cast<ResolvePass*>(chunk->data)->zeroSums ? ResolveMorphs_Without_CMorph_Pass<true>(chunk)
                                                           : ResolveMorphs_Without_CMorph_Pass<false>(chunk);
}

// Runs a pass over `count` items: on the cruncher with all processors, or on
// the calling thread for short passes (one chunk, slot 0).
void Crunch(int32_t count, TThreadCruncherFunction function, void* data, const char* name) {
  if (count <= 0) return;
  if (count < kCrunchMinimum) {
    TThreadCruncherChunk chunk{0, count, 0, 1, data};
    function(&chunk);
    return;
  }
  QTV_ThreadCrunch(count, function, data, name, 100);
}

void AppendMembers(QTV_TreeGroup* group, QTV_RootClassQueue<QTV_Morph*>& queue, bool onlyHighlighted) {
  for (QTV_BaseClass* member : group->GetMemberSnapshot()) {
    auto* morph = dynamic_cast<QTV_Morph*>(member);
    if (!morph || !morph->IsIntact()) continue;
    if (onlyHighlighted && !morph->IsHighlighted()) continue;
    queue.push_back(morph);
  }
}

}  // namespace

QTV_MeshMorphContainer::~QTV_MeshMorphContainer() {
  delete group_;  // the group deletes its morphs and child groups
  group_ = nullptr;
}

// ---------------------------------------------------------------------------
// Container slots

void QTV_MeshMorphContainer::OnSetCounts() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  auto* group = new QTV_MorphTreeGroup(mesh, "Morph Targets", "morphs");
  if (!group) QTV_ThrowError("Cannot create the morph group");
  QTV_MorphTreeGroup* previous = group_;
  group_ = group;
  delete previous;
  currentMorphID_ = 0;
  summed_.clear();
  sumsValid_ = false;
  QTV_Morph* morph = CreateMorph(group_);
  morph->SetName("%s", "Default Morph");
  SetCurrentMorph(morph);
}

void QTV_MeshMorphContainer::OnSetVertexCount(int32_t, int32_t newCount) {
  const int32_t n = newCount < 0 ? 0 : newCount;
  QTV_RootClassQueue<QTV_Morph*> morphs = GetMorphQueue();
  for (; !morphs.empty(); morphs.pop_front()) {
    QTV_Morph* morph = morphs;
    morph->PageIn("OnSetVertexCount");
    morph->SetVertexCount(n);
    morph->PageOut("OnSetVertexCount");
  }
  // A new array is zero from the allocator; one of the same count is cleared.
  const bool sameCount = deformation_.GetCount() == n;
  deformation_.SetCount(n, false, true);
  if (sameCount && n > 0) std::memset(deformation_.GetData(), 0, static_cast<size_t>(n) * 3 * sizeof(float));
  sumsValid_ = false;
  summed_.clear();
}

// ---------------------------------------------------------------------------
// Current morph

QTV_Morph* QTV_MeshMorphContainer::GetCurrentMorph() {
  if (currentMorphID_ == 0) return nullptr;
  auto* morph = dynamic_cast<QTV_Morph*>(QTV_BaseClassA::GetByID(currentMorphID_));
  if (!morph) currentMorphID_ = 0;
  return morph;
}

void QTV_MeshMorphContainer::SetCurrentMorph(QTV_Morph* morph) {
  if (morph && morph->GetID() == currentMorphID_) {
    // Already current: only its mark is made right again, so that the in-use
    // test keeps it in memory while a stroke works on it.
    morph->Current = true;
    return;
  }
  QTV_Morph* old = GetCurrentMorph();
  SubtractMorphFromOptimizedDeltas(morph);  // the new current morph leaves the sums
  if (old && old != morph) old->Current = false;
  if (morph) {
    currentMorphID_ = morph->GetID();
    morph->Current = true;
    morph->PageIn("SetCurrentMorph");
  } else {
    currentMorphID_ = 0;
  }
  AddMorphToOptimizedDeltas(old);  // the previous current morph joins them
  QTV_RootClassQueue<QTV_Morph*> morphs = GetMorphQueue();
  for (; !morphs.empty(); morphs.pop_front()) {
    QTV_Morph* m = morphs;
    if (IsMorphInUse(m))
      m->PageIn("SetCurrentMorph");
    else
      m->PageOut("SetCurrentMorph");
  }
}

// ---------------------------------------------------------------------------
// Morphs

QTV_RootClassQueue<QTV_Morph*> QTV_MeshMorphContainer::GetMorphQueue() {
  QTV_RootClassQueue<QTV_Morph*> queue;
  if (group_) CollectMorphs(group_, queue, false);
  return queue;
}

void QTV_MeshMorphContainer::CollectMorphs(QTV_TreeNode* node, QTV_RootClassQueue<QTV_Morph*>& queue,
                                           bool onlyHighlighted) {
  // Siblings iteratively, children recursively (trees are shallow; siblings may be many).
  for (; node; node = node->GetNextSibling()) {
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) AppendMembers(group, queue, onlyHighlighted);
    if (QTV_TreeNode* child = node->GetFirstChild()) CollectMorphs(child, queue, onlyHighlighted);
  }
}

QTV_Morph* QTV_MeshMorphContainer::CreateMorph(QTV_TreeNode* group) {
  QTV_Mesh* mesh = GetMesh();
  const int32_t vertices = mesh ? static_cast<QTV_MeshRoot*>(mesh)->GetVertexCount() : 0;
  const int32_t meshID = mesh ? static_cast<int32_t>(static_cast<QTV_MeshRoot*>(mesh)->GetID()) : 0;
  auto* morph = new QTV_Morph(vertices, meshID);
  if (!morph) QTV_ThrowError("Cannot create a morph of %d vertices", vertices);
  if (auto* tree = dynamic_cast<QTV_TreeGroup*>(group)) tree->AddMember(morph);
  return morph;
}

void QTV_MeshMorphContainer::BeginUsingMorph(QTV_Morph* morph) {
  if (!morph) return;
  morph->PageIn("BeginUsingMorph");
  QTV_Mesh* mesh = GetMesh();
  const int32_t vertices = mesh ? static_cast<QTV_MeshRoot*>(mesh)->GetVertexCount() : 0;
  if (morph->GetVertexCount() != vertices) morph->SetVertexCount(vertices);
}

void QTV_MeshMorphContainer::EndUsingMorph(QTV_Morph* morph) {
  if (morph && !IsMorphInUse(morph)) morph->PageOut("EndUsingMorph");
}

bool QTV_MeshMorphContainer::IsMorphInUse(QTV_Morph* morph) {
  if (!morph || !morph->Current) return false;
  return morph->GetID() == currentMorphID_ || std::fabs(morph->Strength) > kInUseStrength;
}

void QTV_MeshMorphContainer::MarkMorphChanged(QTV_Morph* morph) {
  if (morph) morph->MarkChanged();
}

// ---------------------------------------------------------------------------
// Incremental sums

void QTV_MeshMorphContainer::ChangeSums(QTV_Morph* morph, SumChange change, float strength, const char* errorText) {
  if (!morph || !sumsValid_ || morph == GetCurrentMorph()) return;
  QTV_Mesh* mesh = GetMesh();
  const int32_t vertices = mesh ? static_cast<QTV_MeshRoot*>(mesh)->GetVertexCount() : 0;
  if (sums_.GetCount() != vertices) QTV_ThrowError("%s", errorText);
  // The sums remember what each morph added, so a morph that is added twice,
  // or subtracted without having been added, changes them by the difference
  // only and they stay the sum over the group.
  const uint32_t id = morph->GetID();
  const auto held = summed_.find(id);
  const float before = held == summed_.end() ? 0.0f : held->second;
  const float after = change == SumChange::Add ? strength : 0.0f;
  if (change == SumChange::Add)
    summed_[id] = after;
  else if (held != summed_.end())
    summed_.erase(held);
  if (before == after) return;
  sumsZero_ = false;
  BeginUsingMorph(morph);
  int32_t first = 0;
  float* delta = nullptr;
  if (morph->GetFirstDelta(first, delta)) {  // pages the deltas in; false without any
    // The deltas the morph's walk visits, vertex 0 up to the smaller of its
    // vertex count and its map's length, in one pass over the two separate
    // arrays: each sum moves by (new - old) x delta.
    QTV_VertexMap3D& deltas = morph->GetDeltaMap();
    const int64_t n =
        3 * static_cast<int64_t>(std::min({morph->GetVertexCount(), deltas.GetCount(), sums_.GetCount()}));
    const float* __restrict d = deltas.GetData();
    float* __restrict s = sums_.GetData();
    const float change = after - before;
    for (int64_t k = 0; k < n; ++k) s[k] += change * d[k];
  }
  EndUsingMorph(morph);
}

void QTV_MeshMorphContainer::AddMorphToOptimizedDeltas(QTV_Morph* morph) {
  if (!morph) return;
  ChangeSums(morph, SumChange::Add, morph->Strength,
             "AllDeformationsMinusCurrent().GetSize() != GetVCount() in AddMorphToOptimizedDeltas");
}

void QTV_MeshMorphContainer::SubtractMorphFromOptimizedDeltas(QTV_Morph* morph) {
  if (!morph) return;
  ChangeSums(morph, SumChange::Subtract, morph->Strength,
             "AllDeformationsMinusCurrent().GetSize() != GetVCount() in SubtractMorphFromOptimizedDeltas");
}

void QTV_MeshMorphContainer::UpdateMorphForOptimizedDeltas(QTV_Morph* morph, float oldStrength, float newStrength) {
  if (!morph || !sumsValid_ || morph == GetCurrentMorph()) return;
  QTV_Mesh* mesh = GetMesh();
  const int32_t vertices = mesh ? static_cast<QTV_MeshRoot*>(mesh)->GetVertexCount() : 0;
  if (sums_.GetCount() != vertices)
    QTV_ThrowError("AllDeformationsMinusCurrent().GetSize() != mesh()->GetVCount() in UpdateMorphForOptimizedDeltas");
  // What the sums hold of the morph is replaced by its new contribution; a
  // morph they do not hold yet is taken to have been added with oldStrength.
  if (summed_.find(morph->GetID()) == summed_.end()) summed_[morph->GetID()] = oldStrength;
  morph->Strength = newStrength;
  ChangeSums(morph, SumChange::Add, newStrength, "");
}

bool QTV_MeshMorphContainer::SumsMatchGroup() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh || sums_.GetCount() != static_cast<QTV_MeshRoot*>(mesh)->GetVertexCount()) return false;
  const uint32_t current = currentMorphID_;
  size_t held = 0;
  QTV_RootClassQueue<QTV_Morph*> morphs = GetMorphQueue();
  for (; !morphs.empty(); morphs.pop_front()) {
    QTV_Morph* morph = morphs;
    if (morph->GetID() == current) continue;
    const auto found = summed_.find(morph->GetID());
    if (found == summed_.end() || found->second != morph->Strength) return false;
    ++held;
  }
  return held == summed_.size();
}

void QTV_MeshMorphContainer::RebuildSums(QTV_Morph* current) {
  const int32_t n = static_cast<QTV_MeshRoot*>(GetMesh())->GetVertexCount();
  summed_.clear();
  // A new array is zero from the allocator; one of the same count is cleared.
  const bool sameCount = sums_.GetCount() == n;
  sums_.SetCount(n, false, true);
  if (sameCount && n > 0) std::memset(sums_.GetData(), 0, static_cast<size_t>(n) * 3 * sizeof(float));
  sumsZero_ = true;
  ResolvePass pass;
  pass.sums = sums_.GetData();
  QTV_RootClassQueue<QTV_Morph*> morphs = GetMorphQueue();
  for (; !morphs.empty(); morphs.pop_front()) {
    QTV_Morph* morph = morphs;
    if (morph == current) continue;
    if (morph->Strength == 0.0f) {
      // Adds nothing: its deltas are not taken back from the paging store.
      summed_[morph->GetID()] = 0.0f;
      continue;
    }
    BeginUsingMorph(morph);
    pass.strength = morph->Strength;
    pass.delta = morph->GetPointerToExpandedArray();
    if (pass.delta) {
      Crunch(n, ResolveMorphs_CalculateAllDeformationsMinusCurrent_ThreadFunc, &pass,
             "ResolveMorphs_CalculateAllDeformationsMinusCurrent_ThreadFunc");
      sumsZero_ = false;
    }
    summed_[morph->GetID()] = morph->Strength;
    EndUsingMorph(morph);
  }
  sumsValid_ = true;
}

// ---------------------------------------------------------------------------
// Resolving

void QTV_MeshMorphContainer::ResolveMorphs(bool applyTransform) {
  QTV_TRACE("QTV_MeshMorphContainer::ResolveMorphs", 1);
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_MeshRoot& root = *mesh;
  const int32_t n = root.GetVertexCount();
  // The displayed positions start as the base ones: the pass below reads
  // the base positions and writes the displayed ones (as many), rather than
  // copying them first and passing over the copy.
  if (root.GetDisplayedPositions().GetCount() != n) root.GetDisplayedPositions().SetCount(n, false, false);
  QTV_MeshBounds& bounds = root.GetBounds();
  for (int k = 0; k < 3; ++k) {
    bounds.displayedMinimum[k] = bounds.minimum[k];
    bounds.displayedMaximum[k] = bounds.maximum[k];
  }
  QTV_Morph* current = GetCurrentMorph();
  if (!sumsValid_ || !SumsMatchGroup()) RebuildSums(current);

  ResolvePass pass;
  for (int slot = 0; slot < kThreadCruncherMaxSlots; ++slot)
    for (int k = 0; k < 3; ++k) {
      pass.minimum[slot][k] = bounds.displayedMinimum[k];
      pass.maximum[slot][k] = bounds.displayedMaximum[k];
    }
  pass.source = root.GetBasePositions().GetData();
  pass.displayed = root.GetDisplayedPositions().GetData();
  pass.sums = sums_.GetData();
  pass.zeroSums = sumsZero_;
  bool zeroCurrent = false;
  if (current) {
    BeginUsingMorph(current);
    pass.strength = current->Strength;
    // (As the default morph of an imported figure is until something edits it.)
    zeroCurrent = n > 0 && current->GetVertexCount() == n && current->HoldsAllocatedZeros();
    if (!zeroCurrent) pass.delta = current->GetPointerToExpandedArray();
  }
  if (zeroCurrent)
    Crunch(n, ResolveMorphs_With_ZeroCMorph_ThreadFunc, &pass, "ResolveMorphs_With_ZeroCMorph_ThreadFunc");
  else if (current && pass.delta)
    Crunch(n, ResolveMorphs_With_CMorph_ThreadFunc, &pass, "ResolveMorphs_With_CMorph_ThreadFunc");
  else
    Crunch(n, ResolveMorphs_Without_CMorph_ThreadFunc, &pass, "ResolveMorphs_Without_CMorph_ThreadFunc");
  if (current) EndUsingMorph(current);
  if (n > 0)
    for (int slot = 0; slot < kThreadCruncherMaxSlots; ++slot)
      for (int k = 0; k < 3; ++k) {
        if (pass.minimum[slot][k] < bounds.displayedMinimum[k]) bounds.displayedMinimum[k] = pass.minimum[slot][k];
        if (pass.maximum[slot][k] > bounds.displayedMaximum[k]) bounds.displayedMaximum[k] = pass.maximum[slot][k];
      }

  QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
  transform.UpdateMatrices();
  if (!applyTransform || n <= 0) return;
  float* points = root.GetDisplayedPositions().GetData();
  QTV_MeshLookupsContainer& lookups = *mesh;
  const int32_t visible = lookups.GetVisibleVertexCount();
  if (visible < n)
    MultiplyIndexedPointsByMatrix(points, transform.forward, lookups.GetVisibleVertexList().Data(), visible);
  else
    MultiplyPointsByMatrix(points, n, transform.forward);
}

// ---------------------------------------------------------------------------
// Weld

void QTV_MeshMorphContainer::ApplyWeldToMorph(QTV_Morph* morph) {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh || !morph) return;
  QTV_WeldMeshContainer& weld = *mesh;
  if (!weld.IsWelded() || morph->GetVertexCount() == 0) return;
  // Taken into use before it is resized, so that paged-out deltas are kept.
  BeginUsingMorph(morph);
  const int32_t n = static_cast<QTV_MeshRoot*>(mesh)->GetVertexCount();
  float* deltas = morph->GetPointerToExpandedArray();
  QTV_MeshFlagsContainer& flags = *mesh;
  QTV_MeshHotSelectionContainer& selection = *mesh;
  for (int32_t i = 0; i < n && deltas; ++i) {
    const int32_t r = weld.GetWeldRepresentative(i);
    if (r == i || r < 0 || r >= n) continue;
    std::memcpy(deltas + 3 * static_cast<int64_t>(i), deltas + 3 * static_cast<int64_t>(r), 3 * sizeof(float));
    selection.SetVertexSelectionWelded(i, selection.GetVertexSelection(r));
    if (i < flags.GetVertexFlagCount() && r < flags.GetVertexFlagCount())
      flags.SetVertexFlags(i, flags.GetVertexFlags(r));
  }
  if (!IsMorphInUse(morph)) morph->PageOut("ApplyWeldToMorph");
  morph->MarkChanged();
}
