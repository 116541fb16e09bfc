// Pick trees: a median split of the polygons' box centres on the longest
// axis, down to a few polygons a node; the nodes of a subtree lie after its
// root, so a refit walks the array backwards.
#include "spatial/QTV_OctreePickTree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

using Box = QTV_OctreePickTree::Box;

constexpr int32_t kLeafPolygons = 4;

void EmptyBox(Box& b) {
  for (int k = 0; k < 3; ++k) {
    b.lo[k] = 3.4e38f;
    b.hi[k] = -3.4e38f;
  }
}

void Grow(Box& b, const float* p) {
  for (int k = 0; k < 3; ++k) {
    b.lo[k] = std::min(b.lo[k], p[k]);
    b.hi[k] = std::max(b.hi[k], p[k]);
  }
}

void Unite(Box& b, const Box& o) {
  for (int k = 0; k < 3; ++k) {
    b.lo[k] = std::min(b.lo[k], o.lo[k]);
    b.hi[k] = std::max(b.hi[k], o.hi[k]);
  }
}

// The box of a polygon's displayed corners (corners outside the mesh left out).
Box PolygonBox(const QTV_Mesh* mesh, int32_t polygon) {
  Box b;
  EmptyBox(b);
  const float* positions = mesh->GetDisplayedPositions().GetData();
  const uint32_t vertexCount = static_cast<uint32_t>(mesh->GetVertexCount());
  const auto take = [&](int32_t v) {
    if (static_cast<uint32_t>(v) < vertexCount) Grow(b, positions + 3 * static_cast<int64_t>(v));
  };
  QTV_CornerVertexView view;
  if (mesh->GetCornerVertexView(polygon, view)) {
    for (int32_t c = 0; c < view.count; ++c) take(view.first[static_cast<int64_t>(c) * view.stride]);
  } else {
    const int32_t corners = mesh->GetPolygonCornerCount(polygon);
    for (int32_t c = 0; c < corners; ++c) take(mesh->GetPolygonCornerVertex(polygon, c));
  }
  return b;
}

using Entry = QTV_OctreePickTree::Entry;

struct Builder {
  std::vector<QTV_OctreePickTree::Pair>& pairs;
  std::vector<Entry>& entries;
  std::vector<Box>& boxes;  // per entry
  std::vector<float> centres;  // per entry, 3 each

  QTV_OctreePickTree::Node& At(int32_t pair, int side) { return pairs[static_cast<size_t>(pair)].node[side]; }

  // Node `side` of pair `pair` over entries [first, end).
  void Split(int32_t pair, int side, int32_t first, int32_t end) {
    Box box, centreBox;
    EmptyBox(box);
    EmptyBox(centreBox);
    for (int32_t i = first; i < end; ++i) {
      Unite(box, boxes[static_cast<size_t>(i)]);
      Grow(centreBox, &centres[3 * static_cast<size_t>(i)]);
    }
    At(pair, side).box = box;
    if (end - first <= kLeafPolygons) {
      At(pair, side).first = first;
      At(pair, side).count = end - first;
      return;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (centreBox.hi[k] - centreBox.lo[k] > centreBox.hi[axis] - centreBox.lo[axis]) axis = k;
    const int32_t middle = first + (end - first) / 2;
    // The entries, their boxes and centres move together: sort an index.
    std::vector<int32_t> order(static_cast<size_t>(end - first));
    for (int32_t i = first; i < end; ++i) order[static_cast<size_t>(i - first)] = i;
    std::nth_element(order.begin(), order.begin() + (middle - first), order.end(), [&](int32_t a, int32_t b) {
      const float ca = centres[3 * static_cast<size_t>(a) + axis], cb = centres[3 * static_cast<size_t>(b) + axis];
      return ca < cb || (ca == cb && entries[static_cast<size_t>(a)].position < entries[static_cast<size_t>(b)].position);
    });
    std::vector<Entry> e(order.size());
    std::vector<Box> bx(order.size());
    std::vector<float> c(3 * order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      const size_t from = static_cast<size_t>(order[i]);
      e[i] = entries[from];
      bx[i] = boxes[from];
      std::copy_n(&centres[3 * from], 3, &c[3 * i]);
    }
    std::copy(e.begin(), e.end(), entries.begin() + first);
    std::copy(bx.begin(), bx.end(), boxes.begin() + first);
    std::copy(c.begin(), c.end(), centres.begin() + 3 * static_cast<size_t>(first));
    const int32_t children = static_cast<int32_t>(pairs.size());
    pairs.emplace_back();
    At(pair, side).first = children;
    At(pair, side).count = 0;
    Split(children, 0, first, middle);
    Split(children, 1, middle, end);
  }
};

// The lock of the leaves' index of every mesh.
std::mutex& PickTreeLock() {
  static std::mutex lock;
  return lock;
}

// The lock of a leaf's pick tree: one of a few, by the leaf's address, so
// that trees of different leaves are built on several threads at once.
std::mutex& LeafPickTreeLock(const QTV_OctreeNode<int>* leaf) {
  static std::mutex locks[64];
  return locks[(reinterpret_cast<uintptr_t>(leaf) >> 6) % 64];
}

}  // namespace

void QTV_OctreePickTree::Build(const QTV_OctreeNode<int>* leaf) {
  pairs_.clear();
  entries_.clear();
  const QTV_Mesh* mesh = leaf->mesh;
  if (!mesh) return;
  const QTV_MeshLookupsContainer& lookups = *mesh;
  const int32_t visible = lookups.GetVisiblePolygonListNoRebuild().Count();
  const int32_t polygonCount = mesh->GetPolygonCount();
  const int32_t first = std::max(leaf->polygonBegin, 0), end = std::min(leaf->polygonEnd, visible);
  std::vector<Box> boxes;
  for (int32_t g = first; g < end; ++g) {
    const int32_t p = lookups.GetVisiblePolygon(g);
    if (p < 0 || p >= polygonCount) continue;
    const Box b = PolygonBox(mesh, p);
    if (b.lo[0] > b.hi[0]) continue;  // no corner inside the mesh: nothing to hit
    Entry entry{g, p, mesh->GetPolygonCornerCount(p), {-1, -1, -1, -1}};
    for (int32_t c = 0; c < std::min(entry.cornerCount, kKeptCorners); ++c)
      entry.corners[c] = mesh->GetPolygonCornerVertex(p, c);
    entries_.push_back(entry);
    boxes.push_back(b);
  }
  BuildTree(boxes);
}

void QTV_OctreePickTree::BuildOverBoxes(const std::vector<Box>& boxes) {
  pairs_.clear();
  entries_.clear();
  std::vector<Box> kept;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].lo[0] > boxes[i].hi[0]) continue;
    entries_.push_back({static_cast<int32_t>(i), -1, 0, {-1, -1, -1, -1}});
    kept.push_back(boxes[i]);
  }
  BuildTree(kept);
}

void QTV_OctreePickTree::BuildTree(std::vector<Box>& boxes) {
  if (entries_.empty()) return;
  std::vector<float> centres;
  centres.reserve(3 * boxes.size());
  for (const Box& b : boxes)
    for (int k = 0; k < 3; ++k) centres.push_back(0.5f * (b.lo[k] + b.hi[k]));
  pairs_.reserve(entries_.size() / kLeafPolygons + 2);
  pairs_.emplace_back();
  Node& unused = pairs_[0].node[1];
  EmptyBox(unused.box);
  unused.first = 0;
  unused.count = 0;
  Builder builder{pairs_, entries_, boxes, std::move(centres)};
  builder.Split(0, 0, 0, static_cast<int32_t>(entries_.size()));
}

void QTV_OctreePickTree::Refit(const QTV_OctreeNode<int>* leaf) {
  const QTV_Mesh* mesh = leaf->mesh;
  if (!mesh) return;
  const int32_t polygonCount = mesh->GetPolygonCount();
  // Children pairs lie after their parent's pair: backwards, every child
  // is refitted before its parent. Pair 0 holds the root alone.
  for (size_t n = pairs_.size(); n-- > 0;) {
    for (int side = 0; side < (n == 0 ? 1 : 2); ++side) {
      Node& node = pairs_[n].node[side];
      EmptyBox(node.box);
      if (node.count > 0) {
        for (int32_t i = node.first; i < node.first + node.count; ++i) {
          const int32_t p = entries_[static_cast<size_t>(i)].polygon;
          if (p >= 0 && p < polygonCount) Unite(node.box, PolygonBox(mesh, p));
        }
      } else {
        Unite(node.box, pairs_[static_cast<size_t>(node.first)].node[0].box);
        Unite(node.box, pairs_[static_cast<size_t>(node.first)].node[1].box);
      }
    }
  }
}

const QTV_OctreePickTree* QTV_GetLeafPickTree(QTV_OctreeNode<int>* leaf) {
  using Node = QTV_OctreeNode<int>;
  if (!leaf) return nullptr;
  if (leaf->pickTreeState.load(std::memory_order_acquire) == Node::kPickTreeCurrent) return leaf->pickTree;
  std::lock_guard<std::mutex> guard(LeafPickTreeLock(leaf));
  const uint32_t state = leaf->pickTreeState.load(std::memory_order_acquire);
  if (state == Node::kPickTreeCurrent) return leaf->pickTree;
  // Vertices that move while the tree is made mark it stale again (see
  // QTV_OctreeNode::PickTreeMoved): it is current only if none did.
  leaf->pickTreeState.store(Node::kPickTreeBuilding, std::memory_order_release);
  if (!leaf->pickTree || state == Node::kPickTreeNone) {
    if (!leaf->pickTree) leaf->pickTree = new QTV_OctreePickTree;
    leaf->pickTree->Build(leaf);
  } else {
    leaf->pickTree->Refit(leaf);
  }
  uint32_t building = Node::kPickTreeBuilding;
  leaf->pickTreeState.compare_exchange_strong(building, Node::kPickTreeCurrent, std::memory_order_acq_rel);
  return leaf->pickTree;
}

// ---------------------------------------------------------------------------
// The mesh's index of the leaves

namespace {

struct ScreenBox {
  float lo[2], hi[2];
};

// The projected x and y ranges of a box under an affine matrix, widened a
// little for the rounding of the corner projections they stand for.
ScreenBox ProjectXY(const float m[16], const float* lo, const float* hi) {
  ScreenBox r;
  const float c[3] = {0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2])};
  const float h[3] = {0.5f * (hi[0] - lo[0]), 0.5f * (hi[1] - lo[1]), 0.5f * (hi[2] - lo[2])};
  for (int k = 0; k < 2; ++k) {
    const float centre = c[0] * m[k] + c[1] * m[4 + k] + c[2] * m[8 + k] + m[12 + k];
    const float extent = h[0] * std::fabs(m[k]) + h[1] * std::fabs(m[4 + k]) + h[2] * std::fabs(m[8 + k]);
    // The rounding of a corner's projection grows with its terms, which can
    // cancel out: the slack follows the sum of their sizes.
    const float terms = std::fabs(c[0] * m[k]) + std::fabs(c[1] * m[4 + k]) + std::fabs(c[2] * m[8 + k]) +
                        std::fabs(m[12 + k]) + extent;
    const float slack = 1e-5f * terms + 1e-6f;
    r.lo[k] = centre - extent - slack;
    r.hi[k] = centre + extent + slack;
  }
  return r;
}

}  // namespace

void QTV_OctreeMeshContainer::CollectPickCandidates(const float m[16], const float rectangleMin[2],
                                                    const float rectangleMax[2], std::vector<Node*>& out) {
  if (!root_) BuildOctree();
  if (!root_) return;
  // Held while the index is read too: a pick on another thread may rebuild it.
  std::lock_guard<std::mutex> guard(PickTreeLock());
  UpdatePickIndex();
  if (pickIndex_->IsEmpty()) return;
  const QTV_OctreePickTree::Pair* pairs = pickIndex_->GetPairs().data();
  const QTV_OctreePickTree::Entry* entries = pickIndex_->GetEntries().data();
  const auto reaches = [&](const QTV_OctreePickTree::Node& node) {
    const ScreenBox r = ProjectXY(m, node.box.lo, node.box.hi);
    return r.lo[0] <= rectangleMax[0] && r.hi[0] >= rectangleMin[0] && r.lo[1] <= rectangleMax[1] &&
           r.hi[1] >= rectangleMin[1];
  };
  const QTV_OctreePickTree::Node* stack[64];
  int depth = 0;
  if (reaches(pairs[0].node[0])) stack[depth++] = &pairs[0].node[0];
  while (depth > 0) {
    const QTV_OctreePickTree::Node& node = *stack[--depth];
    if (node.count > 0) {
      for (int32_t i = node.first; i < node.first + node.count; ++i)
        out.push_back(pickIndexLeaves_[static_cast<size_t>(entries[i].position)]);
      continue;
    }
    for (const QTV_OctreePickTree::Node& child : pairs[node.first].node)
      if (depth < 64 && reaches(child)) stack[depth++] = &child;
  }
}

void QTV_OctreeMeshContainer::UpdatePickIndex() {
  const uint32_t generation = pickGeneration_.load(std::memory_order_acquire);
  if (pickIndex_ && pickIndexGeneration_ == generation) return;
  pickIndexLeaves_.clear();
  std::vector<QTV_OctreePickTree::Box> boxes;
  for (Node* leaf : leaves_) {
    if (leaf->GetPolygonRangeSize() <= 0) continue;
    pickIndexLeaves_.push_back(leaf);
    QTV_OctreePickTree::Box b;
    for (int k = 0; k < 3; ++k) {
      b.lo[k] = leaf->contentMin[k];
      b.hi[k] = leaf->contentMax[k];
    }
    boxes.push_back(b);
  }
  if (!pickIndex_) pickIndex_ = new QTV_OctreePickTree;
  pickIndex_->BuildOverBoxes(boxes);
  pickIndexGeneration_ = generation;
}

bool QTV_OctreeMeshContainer::HasPickTreesToMake() const {
  for (const Node* leaf : leaves_)
    if (leaf->GetPolygonRangeSize() > 0 &&
        leaf->pickTreeState.load(std::memory_order_acquire) != Node::kPickTreeCurrent)
      return true;
  return false;
}

int32_t QTV_OctreeMeshContainer::BuildPickTrees() {
  if (!ArePickTreesPending()) return 0;
  QTV_TRACE("QTV_OctreeMeshContainer::BuildPickTrees", 2);
  // A refit changes a tree in place: no pick of the view-dependent workers
  // may be walking it meanwhile.
  if (HasPickTreesToMake()) {
    QTV_Engine* engine = QTV_Engine::GetInstance();
    if (engine && engine->managers) engine->managers->StopViewDependentWork();
  }
  return MakePickTrees(nullptr);
}

int32_t QTV_OctreeMeshContainer::MakePickTrees(const std::atomic<bool>* cancel) {
  if (!ArePickTreesPending()) return 0;
  // The generation before the work: a leaf that moves meanwhile leaves the
  // trees pending for the next call.
  const uint32_t generation = pickGeneration_.load(std::memory_order_acquire);
  std::vector<Node*> missing;
  for (Node* leaf : leaves_)
    if (leaf->GetPolygonRangeSize() > 0 &&
        leaf->pickTreeState.load(std::memory_order_acquire) != Node::kPickTreeCurrent)
      missing.push_back(leaf);
  const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
  // One leaf a run: leaves differ widely in size, and the runs are dealt as
  // the threads come free.
  std::atomic<int32_t> made{0};
  QTV_ThreadCrunchDealt(static_cast<int32_t>(missing.size()), 1, "BuildPickTrees", [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end && !cancelled(); ++i) {
      QTV_GetLeafPickTree(missing[static_cast<size_t>(i)]);
      made.fetch_add(1, std::memory_order_relaxed);
    }
  });
  if (cancelled()) return made.load();
  {
    std::lock_guard<std::mutex> guard(PickTreeLock());
    UpdatePickIndex();
  }
  pickTreesGeneration_.store(generation, std::memory_order_release);
  return made.load();
}
