// The mesh octree: a regular split of the visible vertices' box to the
// maximum depth, filled by base position, packed into the visible lists and
// collapsed where a subtree holds fewer than 10 vertices.
#include "spatial/QTV_OctreeMeshContainer.h"
#include "spatial/QTV_OctreePickTree.h"
#include "spatial/QTV_PickTreesAhead.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/QTV_Check.h"
#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "base/QTV_MemoryAdvice.h"
#include "engine/QTV_Engine.h"
#include "graphics/QTV_GL_Draw.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "mesh/QTV_MeshPages.h"
#include "mesh/QTV_MeshScratch.h"
#include "base/QTV_Trace.h"

namespace {

// ForEachCornerVertex (below) with the mesh's own corner view called
// directly, without the virtual call (see ViewListedCorners): the polygon
// boxes' walk over every polygon.
template <class Take>
inline void ForEachCornerVertexOf(QTV_Mesh* mesh, int32_t p, Take&& take) {
  QTV_CornerVertexView view;
  if (mesh->QTV_Mesh::GetCornerVertexView(p, view)) {
    for (int32_t c = 0; c < view.count; ++c) take(view.first[static_cast<int64_t>(c) * view.stride]);
  } else {
    const int32_t corners = mesh->GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) take(mesh->GetPolygonCornerVertex(p, c));
  }
}

using Node = QTV_OctreeMeshContainer::Node;

// 2^-23: the tolerance of the cell-containment test.
constexpr float kCellTolerance = 1.1920929e-7f;
// A node whose vertex range holds fewer vertices is collapsed into a leaf.
constexpr int32_t kCollapseBelow = 10;

// Also the pick trees being built ahead, which read the tree too.
void StopViewDependentWork() {
  QTV_PickTreesAhead::Stop();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers) engine->managers->StopViewDependentWork();
}

// The octant of the parent's cell for child k (see the octant order in the header).
constexpr int kOctantHigh[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// Appends with the node lists' growth: by the current count, 2 to 10000 at a time.
template <class T>
void Append(QTV_SimpleArray<T>& list, T value) {
  if (list.Count() >= list.Capacity()) {
    int32_t step = list.Count();
    if (step < 2) step = 2;
    if (step > 10000) step = 10000;
    if (!list.allocate(list.Capacity() + step)) QTV_ThrowError("Cannot grow an octree node list to %d entries", list.Capacity() + step);
  }
  list.add(value);
}

// The node's eight children, its cell halved on every axis.
void SplitOnce(Node* node) {
  float mid[3];
  for (int k = 0; k < 3; ++k) mid[k] = (node->cellMin[k] + node->cellMax[k]) * 0.5f;
  for (int c = 0; c < 8; ++c) {
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = kOctantHigh[c][k] ? mid[k] : node->cellMin[k];
      hi[k] = kOctantHigh[c][k] ? node->cellMax[k] : mid[k];
    }
    node->children[c] = new Node(node, lo, hi);
  }
  node->flags |= Node::kHasChildren;
}

void Split(Node* node, int32_t maxDepth) {
  if (node->depth >= maxDepth) {
    node->flags &= ~Node::kHasChildren;
    return;
  }
  SplitOnce(node);
  for (Node* child : node->children) Split(child, maxDepth);
}

bool CellAxisContains(const Node* node, int k, float c) {
  return !(c < node->cellMin[k] - kCellTolerance || c > node->cellMax[k] + kCellTolerance);
}

bool CellContains(const Node* node, const float* p) {
  for (int k = 0; k < 3; ++k)
    if (!CellAxisContains(node, k, p[k])) return false;
  return true;
}

// The octant of a point away from the cell's midpoint planes, by halves.
constexpr int kOctantOf[2][2][2] = {{{0, 4}, {3, 7}}, {{1, 5}, {2, 6}}};  // [x hi][y hi][z hi]

// The leaf a position falls into: the first child (octant order) whose cell
// holds it, else the child with the nearest cell centre.
Node* FindLeaf(Node* node, const float* p) {
  while (node->HasChildren()) {
    // A point farther than the tolerance from every midpoint plane lies in
    // one child's cell only: take it without the ordered scan.
    int high[3];
    bool clear = true;
    for (int k = 0; k < 3 && clear; ++k) {
      const float mid = (node->cellMin[k] + node->cellMax[k]) * 0.5f;
      clear = std::fabs(p[k] - mid) > kCellTolerance;
      high[k] = p[k] > mid;
    }
    if (clear) {
      Node* child = node->children[kOctantOf[high[0]][high[1]][high[2]]];
      if (child && CellContains(child, p)) {
        node = child;
        continue;
      }
    }
    Node* next = nullptr;
    bool all = true;
    for (Node* child : node->children) all = all && child;
    if (all) {
      // Split gives every child on an axis either the low or the high half
      // of the cell: which halves hold the point, per axis, tells which
      // children's cells hold it; the first of those in octant order.
      bool inHalf[2][3];
      for (int k = 0; k < 3; ++k) {
        inHalf[0][k] = CellAxisContains(node->children[0], k, p[k]);
        inHalf[1][k] = CellAxisContains(node->children[6], k, p[k]);
      }
      for (int c = 0; c < 8 && !next; ++c)
        if (inHalf[kOctantHigh[c][0]][0] && inHalf[kOctantHigh[c][1]][1] && inHalf[kOctantHigh[c][2]][2])
          next = node->children[c];
    } else {
      for (Node* child : node->children)
        if (child && CellContains(child, p)) {
          next = child;
          break;
        }
    }
    if (!next) {
      float best = 0.0f;
      for (Node* child : node->children) {
        if (!child) continue;
        float d = 0.0f;
        for (int k = 0; k < 3; ++k) {
          const float c = (child->cellMin[k] + child->cellMax[k]) * 0.5f - p[k];
          d += c * c;
        }
        if (!next || d < best) {
          next = child;
          best = d;
        }
      }
      if (!next) break;
    }
    node = next;
  }
  return node;
}

// FindLeaf's answers for a tree fresh from Split, from a flat copy of the
// split nodes' planes: the same comparisons of the same values, without
// reading the nodes themselves.
class LeafFinder {
 public:
  // Usable() is false when some split node lacks a child (FindLeaf then).
  explicit LeafFinder(Node* root) {
    usable_ = root != nullptr && root->HasChildren() && Add(root) >= 0;
    // The first octant (in octant order) whose halves all hold the point,
    // by which halves hold it on each axis: bit k low, bit 3 + k high.
    for (int bits = 0; bits < 64; ++bits) {
      firstOctant_[bits] = -1;
      for (int c = 0; c < 8; ++c) {
        bool holds = true;
        for (int k = 0; k < 3; ++k) holds = holds && ((bits >> (kOctantHigh[c][k] ? 3 + k : k)) & 1);
        if (holds) {
          firstOctant_[bits] = static_cast<int8_t>(c);
          break;
        }
      }
    }
  }
  bool Usable() const { return usable_; }
  Node* Find(const float* p) const {
    int32_t at = 0;
    for (;;) {
      const Plane& s = splits_[static_cast<size_t>(at)];
      int c = -1;
      // Away from every midpoint plane: the child of the halves above or
      // below them, when its cell holds the point.
      int high[3];
      bool clear = true;
      for (int k = 0; k < 3 && clear; ++k) {
        clear = std::fabs(p[k] - s.mid[k]) > kCellTolerance;
        high[k] = p[k] > s.mid[k];
      }
      if (clear) {
        bool holds = true;
        for (int k = 0; k < 3 && holds; ++k)
          holds = high[k] ? !(p[k] < s.highMin[k] || p[k] > s.highMax[k]) : !(p[k] < s.lowMin[k] || p[k] > s.lowMax[k]);
        if (holds) c = kOctantOf[high[0]][high[1]][high[2]];
      }
      if (c < 0) {
        int bits = 0;
        for (int k = 0; k < 3; ++k) {
          bits |= static_cast<int>(!((p[k] < s.lowMin[k]) | (p[k] > s.lowMax[k]))) << k;
          bits |= static_cast<int>(!((p[k] < s.highMin[k]) | (p[k] > s.highMax[k]))) << (3 + k);
        }
        c = firstOctant_[bits];
        // No child's cell holds the point: the nearest centre, as FindLeaf takes it.
        if (c < 0) return FindLeaf(s.node, p);
      }
      const int32_t next = s.child[c];
      if (next < 0) return s.node->children[c];
      at = next;
    }
  }

 private:
  struct Plane {
    Node* node;
    float mid[3];
    // The low and the high half's cell on each axis, widened by the tolerance.
    float lowMin[3], lowMax[3], highMin[3], highMax[3];
    // The children's entries; -1 for a child without children of its own.
    int32_t child[8];
  };
  // The entry of a node with children; -1 when it or one below lacks a child.
  int32_t Add(Node* node) {
    for (const Node* child : node->children)
      if (!child) return -1;
    const int32_t at = static_cast<int32_t>(splits_.size());
    splits_.push_back(Plane{});
    Plane s{};
    s.node = node;
    const Node* low = node->children[0];
    const Node* high = node->children[6];
    for (int k = 0; k < 3; ++k) {
      s.mid[k] = (node->cellMin[k] + node->cellMax[k]) * 0.5f;
      s.lowMin[k] = low->cellMin[k] - kCellTolerance;
      s.lowMax[k] = low->cellMax[k] + kCellTolerance;
      s.highMin[k] = high->cellMin[k] - kCellTolerance;
      s.highMax[k] = high->cellMax[k] + kCellTolerance;
    }
    for (int c = 0; c < 8; ++c) {
      s.child[c] = -1;
      if (node->children[c]->HasChildren()) {
        const int32_t entry = Add(node->children[c]);
        if (entry < 0) return -1;
        s.child[c] = entry;
      }
    }
    splits_[static_cast<size_t>(at)] = s;
    return at;
  }

  std::vector<Plane> splits_;
  int8_t firstOctant_[64];
  bool usable_ = false;
};

// The leaf numbers (places in the leaf list) of the points that lie well
// inside one cell of a tree split whole to its depth, found from the cell's
// column, row and layer on the regular grid of the split planes instead of
// a walk down the nodes. The planes of an axis are those the splitting
// makes, each the midpoint of its two neighbours as SplitOnce computes it.
//
// A point takes FindLeaf's path without the walk when on every axis it lies
// in [first plane, last plane] and, from each inner plane that bounds its
// interval, farther than the tolerance both by the distance FindLeaf
// compares and beyond the plane widened by the tolerance (the other half's
// cell, widened, does not hold it). The planes farther away on the path
// then give the same answers (rounding is monotonic), so on such an axis
// every level's choice is the half its interval lies in. Both conditions
// grow with the distance from the plane: the points of an interval that
// meet them are those between two bounds, the first and the last value
// that does, found once. An axis whose planes coincide (a flat mesh) holds
// every point on both halves at every level, which no midpoint clears: each
// level then takes the first octant in octant order whose halves hold the
// point, the same table FindLeaf's ordered scan amounts to. Find also
// places a point within the tolerance of one plane or more (see FindNear)
// and answers -1 for any other point, which the walk down the nodes places.
class GridLeafFinder {
 public:
  // Not usable unless the tree is split whole (every node to the depth
  // with all eight children), the depth is 1 to kMaxDepth, and each axis's
  // planes either all coincide or rise strictly. `numberOf` answers a
  // leaf's place in the leaf list.
  template <class NumberOf>
  GridLeafFinder(Node* root, int32_t depth, size_t leafCount, NumberOf&& numberOf) {
    if (!root || depth < 1 || depth > kMaxDepth || leafCount != size_t(1) << (3 * depth)) return;
    const int32_t side = int32_t(1) << depth;
    last_ = side - 1;
    shift_ = depth;
    float planes[3][kSide + 1];
    for (int k = 0; k < 3; ++k) {
      Axis& axis = axes_[k];
      float* b = planes[k];
      b[0] = root->cellMin[k];
      b[side] = root->cellMax[k];
      Bisect(b, 0, side);
      axis.first = b[0];
      axis.last = b[side];
      axis.flat = b[0] == b[side];
      if (axis.flat) {
        // Every point that lies on the plane is in cell 0, and only those.
        if (!std::isfinite(b[0])) return;
        axis.scale = 0.0f;
        axis.low[0] = axis.high[0] = b[0];
        continue;
      }
      for (int32_t i = 0; i <= side; ++i) {
        axis.plane[i] = b[i];
        axis.above[i] = b[i] + kCellTolerance;
        axis.below[i] = b[i] - kCellTolerance;
      }
      for (int32_t i = 0; i < side; ++i)
        if (!(b[i] < b[i + 1])) return;
      axis.scale = static_cast<float>(side) / (b[side] - b[0]);
      if (!std::isfinite(axis.scale) || !(axis.scale > 0.0f)) return;
      for (int32_t i = 0; i < side; ++i) {
        axis.low[i] = i == 0 ? b[0] : ClearAbove(b[i]);
        axis.high[i] = i == last_ ? b[side] : ClearBelow(b[i + 1]);
      }
    }
    for (int k = 0; k < 3; ++k) {
      Axis& axis = axes_[k];
      for (int32_t i = 0; i < side; ++i) {
        uint64_t h = 0;
        for (int32_t d = 0; d < depth; ++d) {
          const uint64_t bits =
              axis.flat ? (uint64_t(1) << k) | (uint64_t(1) << (3 + k))
                        : uint64_t(1) << (((i >> (depth - 1 - d)) & 1) ? 3 + k : k);
          h |= bits << (8 * d);
        }
        axis.levelHalves[i] = h;
      }
    }
    int8_t firstOctant[64];
    FirstOctants(firstOctant);
    // Each cell of the grid to its leaf by the choices above, every leaf
    // checked to be a leaf with the cell's own planes.
    int32_t extent[3];
    for (int k = 0; k < 3; ++k) extent[k] = axes_[k].flat ? 1 : side;
    leafOf_.assign(size_t(1) << (3 * depth), -1);
    for (int32_t ix = 0; ix < extent[0]; ++ix)
      for (int32_t iy = 0; iy < extent[1]; ++iy)
        for (int32_t iz = 0; iz < extent[2]; ++iz) {
          const int32_t cell[3] = {ix, iy, iz};
          Node* node = root;
          for (int32_t d = 0; d < depth && node; ++d) {
            int bits = 0;
            for (int k = 0; k < 3; ++k) {
              if (axes_[k].flat) {
                bits |= (1 << k) | (1 << (3 + k));
              } else {
                const bool high = (cell[k] >> (depth - 1 - d)) & 1;
                bits |= 1 << (high ? 3 + k : k);
              }
            }
            const int c = firstOctant[bits];
            node = node->HasChildren() && c >= 0 ? node->children[c] : nullptr;
          }
          if (!node || node->HasChildren()) return;
          for (int k = 0; k < 3; ++k)
            if (!axes_[k].flat &&
                (node->cellMin[k] != planes[k][cell[k]] || node->cellMax[k] != planes[k][cell[k] + 1]))
              return;
          const int32_t number = numberOf(node);
          if (number < 0) return;
          leafOf_[Cell(cell[0], cell[1], cell[2])] = number;
        }
    // FindNear numbers a leaf by its octants, the first one's the highest
    // digit in base 8 (the leaf list goes depth first in octant order).
    for (int32_t number = 0; number < static_cast<int32_t>(leafCount); ++number) {
      Node* node = root;
      for (int32_t d = depth - 1; d >= 0 && node; d--)
        node = node->HasChildren() ? node->children[(number >> (3 * d)) & 7] : nullptr;
      if (!node || node->HasChildren() || numberOf(node) != number) return;
    }
    std::memcpy(firstOctant_, firstOctant, sizeof(firstOctant_));
    usable_ = true;
  }
  bool Usable() const { return usable_; }
  // The interval a value falls in by its distance from axis k's first
  // plane, held to the grid (NaN to 0).
  int32_t Interval(int k, float c) const {
    const auto& axis = axes_[k];
    const float lastCell = static_cast<float>(last_);
    float t = (c - axis.first) * axis.scale;
    t = t > 0.0f ? t : 0.0f;
    t = t < lastCell ? t : lastCell;
    return static_cast<int32_t>(t);
  }
  // The point's leaf number, -1 when the walk must tell: a point clear of
  // its intervals' planes on every axis straight from the table of cells,
  // any other through FindTied.
  int32_t Find(const float* p) const {
    const Located at = Locate(p);
    if (at.failing == 0) [[likely]]
      return leafOf_[Cell(at.i, at.j, at.k)];
    return FindTied(p, at.i, at.j, at.k, at.failing);
  }

  // A point's intervals on the three axes and the mask of the axes whose
  // bounds it fails (bit a for axis a): a value outside the grid, NaN or
  // not clear of its interval's planes fails them.
  struct Located {
    int32_t i, j, k;
    int failing;
  };
  Located Locate(const float* p) const {
    const float x = p[0], y = p[1], z = p[2];
    const int32_t i = Interval(0, x), j = Interval(1, y), k = Interval(2, z);
    const bool clearX = (x >= axes_[0].low[i]) & (x <= axes_[0].high[i]);
    const bool clearY = (y >= axes_[1].low[j]) & (y <= axes_[1].high[j]);
    const bool clearZ = (z >= axes_[2].low[k]) & (z <= axes_[2].high[k]);
    return {i, j, k,
            static_cast<int>(!clearX) | (static_cast<int>(!clearY) << 1) | (static_cast<int>(!clearZ) << 2)};
  }

  // The last cell a point was found clear in: its bounds on each axis (as
  // Find tests them) and its leaf. Every point between a cell's bounds on
  // all three axes takes that cell's leaf (see above), so a point in the
  // cell of the one before it needs neither its intervals nor the table.
  struct Recent {
    float lo0 = 1.0f, lo1 = 1.0f, lo2 = 1.0f, hi0 = 0.0f, hi1 = 0.0f, hi2 = 0.0f;  // none yet: no point between
    int32_t leaf = -1;
  };
  // Whether the point lies between the recent cell's bounds (its leaf is
  // then recent.leaf).
  static bool InRecent(const float* p, const Recent& recent) {
    const float x = p[0], y = p[1], z = p[2];
    return (x >= recent.lo0) & (x <= recent.hi0) & (y >= recent.lo1) & (y <= recent.hi1) & (z >= recent.lo2) &
           (z <= recent.hi2);
  }
  // Find's answer; a point found clear of its cell's planes makes that
  // cell the recent one.
  int32_t FindNoting(const float* p, Recent& recent) const {
    const Located at = Locate(p);
    if (at.failing == 0) {
      const int32_t leaf = leafOf_[Cell(at.i, at.j, at.k)];
      if (leaf >= 0) {
        recent.lo0 = axes_[0].low[at.i], recent.hi0 = axes_[0].high[at.i];
        recent.lo1 = axes_[1].low[at.j], recent.hi1 = axes_[1].high[at.j];
        recent.lo2 = axes_[2].low[at.k], recent.hi2 = axes_[2].high[at.k];
        recent.leaf = leaf;
      }
      return leaf;
    }
    return FindTied(p, at.i, at.j, at.k, at.failing);
  }

  // A point that fails its intervals' bounds (i, j, k) on the axes of the
  // mask `failing` (bit a for axis a). Within the tolerance of one plane on
  // one axis (and clear of the planes beside it as Find asks) it goes as
  // FindNear takes it: above the plane's level both intervals beside it
  // take the same halves, at that level the octant the table chooses from
  // the other axes' halves and the two the plane's axis holds names one of
  // those intervals, and below it the levels go as for that interval; the
  // leaf is then the one of the cell with that interval on the plane's
  // axis. A point that fails on two or three axes goes to FindNear; -1 for
  // any other point.
  __attribute__((noinline)) int32_t FindTied(const float* p, int32_t i, int32_t j, int32_t k, int failing) const {
    if (failing & (failing - 1)) return FindNear(p);
    const int a = __builtin_ctz(static_cast<unsigned>(failing));
    int32_t cell[3] = {i, j, k};
    const Axis& axis = axes_[a];
    const float c = p[a];
    const int32_t m = NearPlane(axis, c, cell[a]);
    if (m < 0) return -1;
    const int level = shift_ - 1 - __builtin_ctz(static_cast<unsigned>(m));
    const int b = a == 2 ? 0 : a + 1, e = a == 0 ? 2 : a - 1;
    const int bits = (static_cast<int>(!(c > axis.above[m])) << a) | (static_cast<int>(!(c < axis.below[m])) << (3 + a)) |
                     static_cast<int>((axes_[b].levelHalves[cell[b]] >> (8 * level)) & 0xFF) |
                     static_cast<int>((axes_[e].levelHalves[cell[e]] >> (8 * level)) & 0xFF);
    const int octant = firstOctant_[bits];
    if (octant < 0) return -1;
    cell[a] = kOctantHigh[octant][a] ? m : m - 1;
    return leafOf_[Cell(cell[0], cell[1], cell[2])];
  }

  // A point that Find turns away because on some axes it lies within the
  // tolerance of one plane (and clear of all others as Find asks): at the
  // level where that plane is the midpoint no midpoint clears it, and the
  // halves that hold it there, with the other axes' halves, choose the
  // octant by the table; the levels above go as for either interval beside
  // the plane, those below as for the interval the choice took. -1 for any
  // other point.
  int32_t FindNear(const float* p) const {
    // The halves the levels take, a byte a level (see levelHalves), from
    // the axes clear of every plane; per axis on a plane, its level, the
    // halves that hold the point there, and the planes's intervals.
    uint64_t halves = 0;
    int ties = 0;
    int tieAxis[3], tieLevel[3], tieBits[3];
    int32_t tiePlane[3];
    for (int k = 0; k < 3; ++k) {
      const Axis& axis = axes_[k];
      const float c = p[k];
      const int32_t i = Interval(k, c);
      if (c >= axis.low[i] && c <= axis.high[i]) {
        halves |= axis.levelHalves[i];
        continue;
      }
      const int32_t m = NearPlane(axis, c, i);
      if (m < 0) return -1;
      tieAxis[ties] = k;
      tiePlane[ties] = m;
      tieLevel[ties] = shift_ - 1 - __builtin_ctz(static_cast<unsigned>(m));
      tieBits[ties] =
          (static_cast<int>(!(c > axis.above[m])) << k) | (static_cast<int>(!(c < axis.below[m])) << (3 + k));
      ++ties;
    }
    int32_t number = 0;
    // Above a plane's level both intervals beside it take the same halves.
    uint64_t tieHalves[3];
    for (int j = 0; j < ties; ++j) tieHalves[j] = axes_[tieAxis[j]].levelHalves[tiePlane[j]];
    for (int32_t d = 0; d < shift_; ++d) {
      int bits = static_cast<int>((halves >> (8 * d)) & 0xFF);
      for (int j = 0; j < ties; ++j)
        bits |= tieLevel[j] == d ? tieBits[j] : static_cast<int>((tieHalves[j] >> (8 * d)) & 0xFF);
      const int octant = firstOctant_[bits];
      if (octant < 0) return -1;
      // Below the plane's level the halves are those of the interval on the side taken.
      for (int j = 0; j < ties; ++j)
        if (tieLevel[j] == d && !kOctantHigh[octant][tieAxis[j]])
          tieHalves[j] = axes_[tieAxis[j]].levelHalves[tiePlane[j] - 1];
      number = number * 8 + octant;
    }
    return number;
  }

  // The first octant (in octant order) whose halves all hold a point, by
  // which halves hold it on each axis: bit k low, bit 3 + k high; -1 for none.
  static void FirstOctants(int8_t first[64]) {
    for (int bits = 0; bits < 64; ++bits) {
      first[bits] = -1;
      for (int c = 0; c < 8; ++c) {
        bool holds = true;
        for (int k = 0; k < 3; ++k) holds = holds && ((bits >> (kOctantHigh[c][k] ? 3 + k : k)) & 1);
        if (holds) {
          first[bits] = static_cast<int8_t>(c);
          break;
        }
      }
    }
  }

 private:
  static constexpr int32_t kMaxDepth = 6;
  static constexpr int32_t kSide = int32_t(1) << kMaxDepth;

  struct Axis {
    float first = 0.0f, last = 0.0f, scale = 0.0f;
    bool flat = false;
    // The planes, and each plus and minus the tolerance (the cells' bounds
    // widened as FindLeaf widens them).
    float plane[kSide + 1] = {}, above[kSide + 1] = {}, below[kSide + 1] = {};
    // Per interval, the half each level takes for a point in it, byte d for
    // level d: bit k the low half, bit 3 + k the high one (both on a flat axis).
    uint64_t levelHalves[kSide] = {};
    // Per interval, the first and the last value that lies clear of its
    // inner planes (see above); low > high: none.
    float low[kSide] = {}, high[kSide] = {};
  };

  // The inner plane within the tolerance of a value that fails its
  // interval's bounds (i the interval), when the value is clear of the
  // planes beside that one as Find asks; -1 otherwise (and on a flat axis).
  int32_t NearPlane(const Axis& axis, float c, int32_t i) const {
    if (axis.flat) return -1;
    int32_t m = -1;
    if (i >= 1 && std::fabs(c - axis.plane[i]) <= kCellTolerance)
      m = i;
    else if (i + 1 <= last_ && std::fabs(c - axis.plane[i + 1]) <= kCellTolerance)
      m = i + 1;
    if (m < 0 || !(c >= axis.low[m - 1] && c <= axis.high[m])) return -1;
    return m;
  }
  // The planes between b[lo] and b[hi], as the splitting halves the cells.
  static void Bisect(float* b, int32_t lo, int32_t hi) {
    if (hi - lo < 2) return;
    const int32_t mid = (lo + hi) / 2;
    b[mid] = (b[lo] + b[hi]) * 0.5f;
    Bisect(b, lo, mid);
    Bisect(b, mid, hi);
  }
  // The first value above the plane farther than the tolerance from it by
  // FindLeaf's distance and beyond the plane widened by the tolerance.
  static float ClearAbove(float plane) {
    float c = std::nextafter(plane + kCellTolerance, INFINITY);
    while (!(std::fabs(c - plane) > kCellTolerance)) c = std::nextafter(c, INFINITY);
    return c;
  }
  // The last value below the plane clear of it in the same way.
  static float ClearBelow(float plane) {
    float c = std::nextafter(plane - kCellTolerance, -INFINITY);
    while (!(std::fabs(c - plane) > kCellTolerance)) c = std::nextafter(c, -INFINITY);
    return c;
  }
  size_t Cell(int32_t i, int32_t j, int32_t k) const {
    return (((static_cast<size_t>(i) << shift_) | static_cast<size_t>(j)) << shift_) | static_cast<size_t>(k);
  }

  Axis axes_[3];
  int8_t firstOctant_[64] = {};
  int32_t last_ = 0, shift_ = 0;
  std::vector<int32_t> leafOf_;
  bool usable_ = false;
};

// Split as deep as the visible vertices reach: a node that no vertex falls
// into stays a leaf. Each vertex meets the same cells on its way down as in
// a tree split whole (a cell's choice reads only its own children), so the
// vertices end in the same leaves, in the same order of the leaves; the
// cells below the nodes no vertex reaches hold nothing, and the packing
// collapses such a node whole either way. The packed tree is the same; for
// a mesh of few vertices the build makes a fraction of the nodes.
void SplitOccupied(Node* root, int32_t maxDepth, QTV_MeshLookupsContainer& lookups, const QTV_VertexMap3D& positions,
                   int32_t visibleVertices) {
  if (root->depth >= maxDepth) {
    root->flags &= ~Node::kHasChildren;
    return;
  }
  std::vector<Node*> split{root};
  std::unordered_set<Node*> reached;
  while (!split.empty()) {
    for (Node* node : split) SplitOnce(node);
    split.clear();
    reached.clear();
    for (int32_t i = 0; i < visibleVertices; ++i) {
      Node* leaf = FindLeaf(root, positions[lookups.GetVisibleVertex(i)]);
      if (leaf->depth < maxDepth && reached.insert(leaf).second) split.push_back(leaf);
    }
  }
}

void CollectLeavesInto(Node* node, std::vector<Node*>& leaves) {
  if (!node) return;
  if (!node->HasChildren()) {
    leaves.push_back(node);
    return;
  }
  for (Node* child : node->children) CollectLeavesInto(child, leaves);
}

void ClearListsRecursive(Node* node) {
  if (!node) return;
  node->ClearLists();
  for (Node* child : node->children) ClearListsRecursive(child);
}

void Collapse(Node* node) {
  if (!node) return;
  if (node->GetVertexRangeSize() < kCollapseBelow) {
    node->flags &= ~Node::kHasChildren;
    node->DeleteChildren();
    return;
  }
  for (Node* child : node->children) Collapse(child);
}

void DropDisplayLists(Node* node) {
  if (!node) return;
  if (node->displayList) node->displayList->Delete();
  node->flags &= ~Node::kListCurrent;
  for (Node* child : node->children) DropDisplayLists(child);
}

// An ancestor's range takes the leaf's where it is unset, else the union.
void WidenRange(int32_t& begin, int32_t& end, int32_t leafBegin, int32_t leafEnd) {
  if (begin < 0 || leafBegin < begin) begin = leafBegin;
  if (end < 0 || leafEnd > end) end = leafEnd;
}

// Calls f with every corner vertex of the polygon (GetPolygonCornerVertex's answers): one
// call for the whole polygon where the mesh offers its corners as a view.
template <class F>
void ForEachCornerVertex(const QTV_Mesh* mesh, int32_t polygon, F&& f) {
  QTV_CornerVertexView view;
  if (mesh->GetCornerVertexView(polygon, view)) {
    for (int32_t c = 0; c < view.count; ++c) f(view.first[static_cast<int64_t>(c) * view.stride]);
    return;
  }
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  for (int32_t c = 0; c < corners; ++c) f(mesh->GetPolygonCornerVertex(polygon, c));
}

void GrowBox(float* lo, float* hi, const float* p) {
  for (int k = 0; k < 3; ++k) {
    if (p[k] < lo[k]) lo[k] = p[k];
    if (p[k] > hi[k]) hi[k] = p[k];
  }
}

// Below this many vertices in all, leaves are worked on the calling thread.
constexpr int64_t kParallelLeafVertices = 16384;

// Runs body(first, end) over [0, count) on the cruncher; a small amount of
// work runs on the calling thread. Leaves differ widely in size (most of a
// flat mesh's are empty), so the threads take them a few at a time rather
// than one fixed range each.
template <class Body>
void CrunchRange(int32_t count, int64_t work, const char* name, Body& body) {
  if (count <= 0) return;
  if (work < kParallelLeafVertices) {
    body(0, count);
    return;
  }
  QTV_ThreadCrunchDealt(count, 4, name, body);
}

// The mesh's polygon records, where its view of a polygon's corners is the
// record's own (every third entry from the first corner's vertex); null
// otherwise (a welded mesh answers its corners one at a time) and for a
// mesh without polygons.
const QTV_Polygon* PolygonRecordsOf(QTV_Mesh* mesh) {
  QTV_CornerVertexView probe;
  if (mesh->GetPolygonCount() <= 0 || !mesh->QTV_Mesh::GetCornerVertexView(0, probe) || probe.stride != 3) return nullptr;
  const QTV_Polygon* first = mesh->GetPolygon(0);
  return probe.first == (first->corners ? &first->corners[0].vertex : nullptr) ? first : nullptr;
}

// Each visible polygon goes to the leaf of the first of its vertices met,
// leaves and their vertex lists walked in order, and is flagged placed. The
// same answer as that serial walk, in three parallel passes: every polygon's
// owner is the lowest leaf index that reaches it (the lowest of its
// corners' leaves); each leaf lists its own polygons in the order it meets
// them; the placed polygons get the mark.
// Preconditions: the leaves hold their vertices (by the numbers in
// visibleLeaf, one a visible vertex, when it is given: the number of the
// leaf its position falls into, the same wherever a vertex is listed); a
// polygon that is hidden or marked already is not placed.
//
// The owners are found polygon by polygon from the leaves of their
// corners: the same pairs of leaf and polygon as the leaves' walks over
// their vertices' rows, so the same lowest numbers, with no polygon
// claimed by several threads. Where the rows do not hold the polygons'
// corners, each vertex offers its leaf's number to the polygons of its row
// instead. The listing only reads the owners.
void AssignPolygonsToLeaves(QTV_Mesh* mesh, const std::vector<Node*>& leaves, const int32_t* visibleLeaf,
                            int32_t visibleVertices) {
  QTV_MeshFlagsContainer& flags = *mesh;
  const QTV_MeshLookupsContainer& lookups = *mesh;
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const int32_t rows = vertexPolygons.GetRowCount();
  const int32_t polygonCount = mesh->GetPolygonCount();
  const int32_t leafCount = static_cast<int32_t>(leaves.size());
  int64_t work = 0;
  for (const Node* leaf : leaves) work += leaf->vertexList.Count();

  // kUnplaced: not reached yet; kNever: not to be placed.
  constexpr int32_t kUnplaced = INT32_MAX, kNever = -1, kNoLeaf = -1;
  // Every entry is written below, on the worker threads.
  QTV_MeshScratch<int32_t> owners(polygonCount, false, "the octree's polygon owners");
  int32_t* const ownerData = owners.Data();
  QTV_MeshTakePages(ownerData, static_cast<size_t>(polygonCount) * sizeof(int32_t));
  auto owner = [ownerData](int32_t p) { return std::atomic_ref<int32_t>(ownerData[p]); };
  auto never = [&flags](int32_t p) {
    return (flags.GetPolygonFlags(p) & (ePolygonFlag_Hidden | ePolygonFlag_WorkingMark)) != 0;
  };

  // The lowest leaf each vertex with a row lies in (a vertex lies in one).
  QTV_MeshScratch<int32_t> leafOfVertex(rows, false, "the octree's vertex leaves");
  int32_t* const vertexLeaf = leafOfVertex.Data();
  QTV_MeshTakePages(vertexLeaf, static_cast<size_t>(rows) * sizeof(int32_t));
  QTV_MeshParallelFor(rows, "ResetOctreeVertexLeaves", [&](int32_t first, int32_t end) {
    std::fill(vertexLeaf + first, vertexLeaf + end, kNoLeaf);
  });
  auto noteLeaves = [&](int32_t first, int32_t end) {
    for (int32_t k = first; k < end; ++k) {
      const Node* leaf = leaves[static_cast<size_t>(k)];
      const int32_t count = leaf->vertexList.Count();
      for (int32_t i = 0; i < count; ++i) {
        const int32_t v = leaf->vertexList[i];
        if (v < 0 || v >= rows) continue;  // rows of an older build: nothing to assign
        std::atomic_ref<int32_t> entry(vertexLeaf[v]);
        int32_t current = entry.load(std::memory_order_relaxed);
        while ((current == kNoLeaf || current > k) && !entry.compare_exchange_weak(current, k, std::memory_order_relaxed)) {
        }
      }
    }
  };
  if (visibleLeaf) {
    // The leaves' lists hold the visible vertices by these numbers. A
    // number is that of the leaf the vertex's position falls into, so a
    // vertex listed twice has the same number at both places: every store
    // into its entry is of the one value the lowest would be, and none
    // needs to compare.
    QTV_MeshParallelFor(visibleVertices, "NoteOctreeVertexLeaves", [&](int32_t first, int32_t end) {
      for (int32_t i = first; i < end; ++i) {
        const int32_t v = lookups.GetVisibleVertex(i);
        const int32_t k = visibleLeaf[i];
        if (v < 0 || v >= rows || k < 0) continue;
        std::atomic_ref<int32_t>(vertexLeaf[v]).store(k, std::memory_order_relaxed);
      }
    });
  } else {
    CrunchRange(leafCount, work, "NoteOctreeVertexLeaves", noteLeaves);
  }
  // The owners claimed vertex by vertex through the rows.
  auto claimThroughRows = [&] {
    QTV_MeshParallelFor(polygonCount, "ResetOctreeOwners", [&](int32_t first, int32_t end) {
      for (int32_t p = first; p < end; ++p) owner(p).store(never(p) ? kNever : kUnplaced, std::memory_order_relaxed);
    });
    QTV_MeshParallelFor(rows, "ClaimOctreePolygons", [&](int32_t first, int32_t end) {
      for (int32_t v = first; v < end; ++v) {
        const int32_t k = vertexLeaf[v];
        if (k == kNoLeaf) continue;
        const int32_t* row = vertexPolygons.GetRow(v);
        for (int32_t j = 1; j <= row[0]; ++j) {
          const int32_t p = row[j];
          if (p < 0 || p >= polygonCount) continue;
          std::atomic_ref<int32_t> o = owner(p);
          int32_t current = o.load(std::memory_order_relaxed);
          while (current > k && !o.compare_exchange_weak(current, k, std::memory_order_relaxed)) {
          }
        }
      }
    });
  };
  // Each polygon's owner from its corners: the rows list a polygon once per
  // corner naming a vertex with a row, so the lowest leaf among its corners'
  // is the lowest a vertex offers it. One pass over the polygons, without
  // claims; where the rows do not hold every corner once (rows older than
  // the polygons), the vertices offer their leaves through their rows.
  // (A mesh that gives no view of its corners has them claimed through the
  // rows too.)
  // The corners straight from the polygon records (every third entry from
  // the first corner's vertex) where the mesh's view of them is that, a
  // triangle's or a quad's one after the other; otherwise through the view.
  // Straight from the records, every polygon's owner is written, and a
  // placed polygon (a leaf owns it) takes its mark on the way, its flag word
  // just read: no later pass over the owners for the marks. The mark is read
  // by no step before the listing ends (the listing reads the owners), save
  // the claims through the rows, which take the marks off again first.
  std::atomic<int64_t> rowCorners{0};
  std::atomic<bool> unviewed{false};
  const QTV_Polygon* const recordData = PolygonRecordsOf(mesh);
  const bool markWhileOwning = recordData != nullptr;
  QTV_MeshParallelFor(polygonCount, "OwnOctreePolygons", [&](int32_t first, int32_t end) {
    const int32_t* const leafOf = vertexLeaf;
    int32_t* const ownerOf = ownerData;
    const QTV_Polygon* const records = recordData;
    const uint32_t rowLimit = static_cast<uint32_t>(rows);
    int64_t corners = 0;
    for (int32_t p = first; p < end; ++p) {
      const int32_t* corner = nullptr;
      int32_t count = 0, stride = 3;
      if (records) {
        const QTV_Polygon& record = records[p];
        if (record.corners) {
          corner = &record.corners[0].vertex;
          count = record.cornerCount;
        }
      } else {
        QTV_CornerVertexView view;
        if (!mesh->QTV_Mesh::GetCornerVertexView(p, view)) {
          unviewed.store(true, std::memory_order_relaxed);
          return;
        }
        corner = view.first;
        count = view.count;
        stride = view.stride;
      }
      // The lowest leaf offered (kNoLeaf, as unsigned, above every other).
      uint32_t k = kUnplaced;
      auto take = [&](int32_t w) __attribute__((always_inline)) {
        if (static_cast<uint32_t>(w) >= rowLimit) return;
        ++corners;
        k = std::min(k, static_cast<uint32_t>(leafOf[w]));
      };
      if (records && count == 3) {
        take(corner[0]);
        take(corner[3]);
        take(corner[6]);
      } else if (records && count == 4) {
        take(corner[0]);
        take(corner[3]);
        take(corner[6]);
        take(corner[9]);
      } else {
        for (int32_t c = 0; c < count; ++c, corner += stride) take(*corner);
      }
      const uint32_t word = flags.GetPolygonFlags(p);
      const bool skip = (word & (ePolygonFlag_Hidden | ePolygonFlag_WorkingMark)) != 0;
      ownerOf[p] = skip ? kNever : static_cast<int32_t>(k);
      if (markWhileOwning && !skip && k < static_cast<uint32_t>(leafCount))
        flags.SetPolygonFlag(p, ePolygonFlag_WorkingMark);
    }
    rowCorners.fetch_add(corners, std::memory_order_relaxed);
  });
  bool marked = markWhileOwning;
  if (unviewed.load() || rowCorners.load() != static_cast<int64_t>(vertexPolygons.GetStorageSize()) - rows) {
    if (marked) {
      // The marks set above off again (a polygon marked before is kNever,
      // and keeps its mark), so that the claims see the flags as they were.
      QTV_MeshParallelFor(polygonCount, "UnmarkOctreePolygons", [&](int32_t first, int32_t end) {
        for (int32_t p = first; p < end; ++p) {
          const int32_t k = ownerData[p];
          if (k >= 0 && k < leafCount) flags.ClearPolygonFlag(p, ePolygonFlag_WorkingMark);
        }
      });
      marked = false;
    }
    claimThroughRows();
  }

  // Each leaf's polygons in the order its walk meets them first: the walk
  // over its vertices' rows, in list order, the rows of the vertices ahead
  // fetched into the cache meanwhile. A thread tells the polygons its leaf
  // met already by a bit a polygon, and gathers them in a list of its own
  // that the leaf's list then takes whole; the threads take the
  // leaves one at a time (their sizes differ widely). The bits are not
  // cleared behind a leaf: a polygon's bit is set only by the one leaf that
  // owns it, and every other leaf passes the polygon over on its owner
  // before it looks at the bit.
  auto listLeaf = [&](int32_t k, uint64_t* met, std::vector<int32_t>& found) {
    Node* leaf = leaves[static_cast<size_t>(k)];
    const int32_t count = leaf->vertexList.Count();
    // Locals, which the stores into the list found cannot be taken to change.
    const int32_t* const list = leaf->vertexList.Data();
    const int32_t* const owners = ownerData;
    const uint32_t polygonLimit = static_cast<uint32_t>(polygonCount);
    const int32_t rowLimit = rows;
    const QTV_BucketTable& table = vertexPolygons;
    // The list found grows ahead of each row by the row's entries, so that
    // the polygons are written without a test each.
    if (found.size() < 256) found.resize(256);
    int32_t* taken = found.data();
    size_t takenCount = 0;
    constexpr int32_t kRowsAhead = 16;
    for (int32_t i = 0; i < count; ++i) {
      if (i + kRowsAhead < count) {
        const int32_t ahead = list[i + kRowsAhead];
        if (ahead >= 0 && ahead < rowLimit) __builtin_prefetch(table.GetRow(ahead));
      }
      const int32_t v = list[i];
      if (v < 0 || v >= rowLimit) continue;
      const int32_t* row = table.GetRow(v);
      const int32_t entries = row[0];
      if (entries <= 0) continue;
      if (takenCount + static_cast<size_t>(entries) > found.size()) {
        found.resize(std::max(2 * found.size(), takenCount + static_cast<size_t>(entries)));
        taken = found.data();
      }
      for (int32_t j = 1; j <= entries; ++j) {
        const int32_t p = row[j];
        if (static_cast<uint32_t>(p) >= polygonLimit || owners[p] != k) continue;
        uint64_t& word = met[p >> 6];
        const uint64_t bit = uint64_t(1) << (p & 63);
        if (word & bit) continue;
        word |= bit;
        taken[takenCount++] = p;
      }
    }
    if (takenCount == 0) return;
    QTV_SimpleArray<int>& polygons = leaf->polygonList;
    const int64_t total = static_cast<int64_t>(polygons.Count()) + static_cast<int64_t>(takenCount);
    if (total > INT32_MAX || (polygons.Capacity() < total && !polygons.allocate(static_cast<int32_t>(total))))
      QTV_ThrowError("Cannot grow an octree node list to %lld entries", static_cast<long long>(total));
    std::memcpy(polygons.Data() + polygons.Count(), taken, takenCount * sizeof(int32_t));
    polygons.setCount(static_cast<int32_t>(total));
  };
  struct ListShared {
    decltype(listLeaf)* list;
    int32_t leafCount;
    size_t words;
    std::atomic<int32_t> next{0};
  } shared{&listLeaf, leafCount, static_cast<size_t>(polygonCount) / 64 + 1};
  auto listLeaves = [](TThreadCruncherChunk* chunk) -> int {
    auto* s = static_cast<ListShared*>(chunk->data);
    std::vector<uint64_t> met(s->words, 0);
    std::vector<int32_t> found;
    for (int32_t k = s->next.fetch_add(1); k < s->leafCount; k = s->next.fetch_add(1)) (*s->list)(k, met.data(), found);
    return 0;
  };
  if (work < kParallelLeafVertices) {
    TThreadCruncherChunk chunk{0, 1, 0, 1, &shared};
    listLeaves(&chunk);
  } else {
    QTV_ThreadCrunchWide(0, listLeaves, &shared, "ListOctreePolygons");
  }
  // Every polygon a leaf claimed, its leaf listed (marked already when owned
  // straight from the records).
  if (marked) return;
  QTV_MeshParallelFor(polygonCount, "MarkOctreePolygons", [&](int32_t first, int32_t end) {
    for (int32_t p = first; p < end; ++p) {
      const int32_t k = ownerData[p];
      if (k >= 0 && k < leafCount) flags.SetPolygonFlag(p, ePolygonFlag_WorkingMark);
    }
  });
}

// Each visible vertex into the leaf its base position falls into, each
// leaf's list in visible-list order, as adding them one at a time in that
// order gives. The leaves are found on the worker threads; the list is then
// cut into blocks, the vertices counted per block and leaf, every leaf's
// list sized once, and each block writes its vertices at the places its
// counts give. Answers whether leafOf then holds each visible vertex's
// leaf number (the list's size, one entry a visible vertex); false when
// nothing was placed, or when some vertex's leaf is not in the list.
bool DistributeVertices(QTV_MeshLookupsContainer& lookups, const QTV_VertexMap3D& positions, Node* root,
                        int32_t maxDepth, const std::vector<Node*>& leaves, int32_t visibleVertices,
                        QTV_MeshScratch<int32_t>& leafOf) {
  if (visibleVertices <= 0) return false;
  constexpr int32_t kNoLeaf = -1;
  const int64_t leafCount = static_cast<int64_t>(leaves.size());
  // While the vertices are dealt out, each leaf's range start holds its
  // number in the list (the ranges are set when the lists are packed).
  for (int64_t k = 0; k < leafCount; ++k) leaves[static_cast<size_t>(k)]->vertexBegin = static_cast<int32_t>(k);
  auto numberOf = [&](const Node* leaf) {
    const int32_t k = leaf->vertexBegin;
    return k >= 0 && k < leafCount && leaves[static_cast<size_t>(k)] == leaf ? k : kNoLeaf;
  };
  std::atomic<bool> strays{false};
  const LeafFinder finder(root);
  const GridLeafFinder grid(root, maxDepth, leaves.size(), numberOf);
  QTV_MeshParallelFor(visibleVertices, "DistributeOctreeVertices", [&](int32_t first, int32_t end) {
    bool stray = false;
    // Neighbouring vertices of the list mostly lie in one cell: the cell of
    // the last one is tried first. Where they do not (a rough surface whose
    // list goes across many cells), once the misses outweigh the hits (a
    // hit takes off two misses) the next vertices go straight to Find, and
    // the cell is tried again after them.
    constexpr int32_t kMissesBeforeSkip = 8, kSkipped = 256;
    GridLeafFinder::Recent recent;
    int32_t misses = 0, skip = 0;
    for (int32_t i = first; i < end; ++i) {
      const float* p = positions[lookups.GetVisibleVertex(i)];
      int32_t k = kNoLeaf;
      if (grid.Usable()) {
        if (skip > 0) {
          --skip;
          k = grid.Find(p);
        } else if (GridLeafFinder::InRecent(p, recent)) {
          k = recent.leaf;
          misses = misses > 2 ? misses - 2 : 0;
        } else {
          k = grid.FindNoting(p, recent);
          if (++misses == kMissesBeforeSkip) {
            misses = 0;
            skip = kSkipped;
          }
        }
      }
      leafOf[i] = k != kNoLeaf ? k : numberOf(finder.Usable() ? finder.Find(p) : FindLeaf(root, p));
      stray |= leafOf[i] == kNoLeaf;
    }
    if (stray) strays.store(true, std::memory_order_relaxed);
  });
  for (Node* leaf : leaves) leaf->vertexBegin = -1;
  if (strays.load() || leafCount == 0) {
    // A leaf outside the list (a node whose children are missing): one at a time.
    for (int32_t i = 0; i < visibleVertices; ++i)
      FindLeaf(root, positions[lookups.GetVisibleVertex(i)])->AddVertex(lookups.GetVisibleVertex(i));
    return false;
  }
  // Blocks of the list, as many as keep the table of counts small.
  int64_t blockSize = 65536;
  while (blockSize < visibleVertices &&
         ((visibleVertices + blockSize - 1) / blockSize) * leafCount > (int64_t(1) << 22))
    blockSize *= 2;
  const int32_t blocks = static_cast<int32_t>((visibleVertices + blockSize - 1) / blockSize);
  QTV_MeshScratch<int32_t> places(blocks * leafCount, true, "the octree's vertex counts");
  auto blockRange = [&](int32_t b, int32_t& first, int32_t& end) {
    first = static_cast<int32_t>(b * blockSize);
    end = static_cast<int32_t>(std::min<int64_t>(visibleVertices, (b + 1) * blockSize));
  };
  QTV_ThreadCrunchDealt(blocks, 1, "CountOctreeVertices", [&](int32_t firstBlock, int32_t endBlock) {
    for (int32_t b = firstBlock; b < endBlock; ++b) {
      int32_t* counts = places.Data() + b * leafCount;
      int32_t first = 0, end = 0;
      blockRange(b, first, end);
      for (int32_t i = first; i < end; ++i) ++counts[leafOf[i]];
    }
  });
  for (int64_t k = 0; k < leafCount; ++k) {
    int32_t total = 0;
    for (int32_t b = 0; b < blocks; ++b) {
      int32_t& place = places[b * leafCount + k];
      const int32_t count = place;
      place = total;
      total += count;
    }
    if (total == 0) continue;
    auto& list = leaves[static_cast<size_t>(k)]->vertexList;
    if (!list.allocate(total)) QTV_ThrowError("Cannot grow an octree node list to %d entries", total);
    list.setCount(total);
  }
  QTV_ThreadCrunchDealt(blocks, 1, "FillOctreeVertices", [&](int32_t firstBlock, int32_t endBlock) {
    for (int32_t b = firstBlock; b < endBlock; ++b) {
      int32_t* at = places.Data() + b * leafCount;
      int32_t first = 0, end = 0;
      blockRange(b, first, end);
      for (int32_t i = first; i < end; ++i) {
        const int32_t k = leafOf[i];
        leaves[static_cast<size_t>(k)]->vertexList[at[k]++] = lookups.GetVisibleVertex(i);
      }
    }
  });
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

template <class T>
QTV_OctreeNode<T>::QTV_OctreeNode(QTV_OctreeNode* parentNode, const float minimum[3], const float maximum[3])
    : parent(parentNode) {
  if (parentNode) {
    depth = parentNode->depth + 1;
    mesh = parentNode->mesh;
  }
  for (int k = 0; k < 3; ++k) {
    contentMin[k] = cellMin[k] = minimum[k];
    contentMax[k] = cellMax[k] = maximum[k];
  }
}

template <class T>
QTV_OctreeNode<T>::~QTV_OctreeNode() {
  delete pickTree;
  if (displayList) {
    // Off the interface thread the GL list is queued for the interface
    // thread's next flush rather than deleted here.
    displayList->Delete();
    delete displayList;
  }
  DeleteChildren();
}

template <class T>
void QTV_OctreeNode<T>::PickTreeMoved() {
  // A tree being built or refitted may have read the positions before they
  // moved: it ends stale too.
  uint32_t state = pickTreeState.load(std::memory_order_acquire);
  while ((state == kPickTreeCurrent || state == kPickTreeBuilding) &&
         !pickTreeState.compare_exchange_weak(state, kPickTreeStale)) {
  }
  movedSinceFit = true;
  if (mesh) mesh->GetOctreeContainer().NotePickTreeMoved();
}

template <class T>
void QTV_OctreeNode<T>::AddVertex(T vertex) {
  Append(vertexList, vertex);
}

template <class T>
void QTV_OctreeNode<T>::AddPolygon(T polygon) {
  Append(polygonList, polygon);
}

template <class T>
void QTV_OctreeNode<T>::ClearLists() {
  vertexList.clear();
  polygonList.clear();
}

template <class T>
void QTV_OctreeNode<T>::DeleteChildren() {
  for (QTV_OctreeNode*& child : children) {
    delete child;
    child = nullptr;
  }
}

template class QTV_OctreeNode<int>;

// ---------------------------------------------------------------------------
// Container

QTV_OctreeMeshContainer::~QTV_OctreeMeshContainer() { InvalidateOctree(); }

void QTV_OctreeMeshContainer::InvalidateOctree() {
  StopViewDependentWork();
  fitDiagonal_ = -1.0f;
  delete pickIndex_;
  pickIndex_ = nullptr;
  pickIndexLeaves_.clear();
  NotePickTreeMoved();
  delete root_;
  root_ = nullptr;
  polygonLeafIndex_.clear();
  polygonLeafIndex_.shrink_to_fit();
  leaves_.clear();
}

QTV_OctreeMeshContainer::Node* QTV_OctreeMeshContainer::GetRootNode() {
  if (!root_) BuildOctree();
  return root_;
}

std::vector<QTV_OctreeMeshContainer::Node*> QTV_OctreeMeshContainer::GetLeaves() {
  if (!root_) BuildOctree();
  return leaves_;
}

void QTV_OctreeMeshContainer::SetMaxDepth(int32_t depth) {
  if (depth == maxDepth_) return;
  maxDepth_ = depth;
  InvalidateOctree();
}

void QTV_OctreeMeshContainer::CollectLeaves() {
  leaves_.clear();
  CollectLeavesInto(root_, leaves_);
}

namespace {

// The box of the visible vertices' base positions that a walk in list order
// gives (QTV_MeshParallelBox's answer), four lanes at a time on the workers
// (QTV_MeshParallelPointBox). Nothing is written without vertices.
void VisibleVertexBox(const QTV_MeshLookupsContainer& lookups, const QTV_VertexMap3D& positions, int32_t count,
                      float lo[3], float hi[3]) {
  if (count <= 0) return;
  const int32_t* const visible = lookups.GetVisibleVertexListNoRebuild().Data();
  const float* const data = positions.GetData();
  QTV_MeshParallelPointBox(
      count, "OctreeRootBox", [data, visible](int32_t i) { return data + 3 * static_cast<int64_t>(visible[i]); }, lo,
      hi);
}

}  // namespace

void QTV_OctreeMeshContainer::BuildOctree() {
  QTV_TRACE("QTV_OctreeMeshContainer::BuildOctree", 2);
  StopViewDependentWork();
  InvalidateOctree();
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  ++buildCount_;
  QTV_MeshLookupsContainer& lookups = *mesh;
  QTV_MeshFlagsContainer& flags = *mesh;

  const QTV_MeshBounds& bounds = mesh->GetBounds();
  root_ = new Node(nullptr, bounds.minimum, bounds.maximum);
  root_->mesh = mesh;

  // The root's cell: the box of the visible vertices' base positions.
  const int32_t visibleVertices = lookups.GetVisibleVertexCount();
  const int32_t visiblePolygons = lookups.GetVisiblePolygonCount();
  const QTV_VertexMap3D& positions = mesh->GetBasePositions();
  // The box a walk in list order gives (the first vertex sets it, later
  // ones widen it); none without visible vertices.
  for (int k = 0; k < 3; ++k) root_->cellMin[k] = root_->cellMax[k] = 0.0f;
  VisibleVertexBox(lookups, positions, visibleVertices, root_->cellMin, root_->cellMax);

  // The marks of the last build cleared, each word written only where its
  // mark is set: a flag word is read first, so that the pages of a flag
  // array the mesh has only read so far (the system's shared zero page for
  // a fresh mesh) are not taken in by writes that change nothing.
  QTV_MeshParallelFor(visiblePolygons, "ClearOctreePlacedMarks", [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
      const int32_t p = lookups.GetVisiblePolygon(i);
      if (flags.IsPolygonFlagSet(p, ePolygonFlag_WorkingMark)) flags.ClearPolygonFlag(p, ePolygonFlag_WorkingMark);
    }
  });

  // A mesh of fewer vertices than the whole tree has leaves splits only
  // where they fall (the same tree once packed, which a mesh without
  // vertices is not).
  constexpr int32_t kOccupiedSplitBelow = 4096;
  const bool few = maxDepth_ >= 0 && maxDepth_ <= 4 && visibleVertices > 0 && mesh->GetVertexCount() > 0 &&
                   visibleVertices < std::min(kOccupiedSplitBelow, int32_t(1) << (3 * maxDepth_));
  if (few)
    SplitOccupied(root_, maxDepth_, lookups, positions, visibleVertices);
  else
    Split(root_, maxDepth_);

  // The leaves are found in parallel (the tree is only read) and filled in
  // list order.
  CollectLeaves();
  QTV_MeshScratch<int32_t> leafOf(visibleVertices, false, "the octree's vertex leaves");
  QTV_MeshTakePages(leafOf.Data(), static_cast<size_t>(visibleVertices) * sizeof(int32_t));
  const bool placed = DistributeVertices(lookups, positions, root_, maxDepth_, leaves_, visibleVertices, leafOf);

  AssignPolygonsToLeaves(mesh, leaves_, placed ? leafOf.Data() : nullptr, visibleVertices);

  polygonLeafIndex_.assign(static_cast<size_t>(mesh->GetPolygonCount()), -1);
  PackLeafLists();
  ClearNodeMarks(root_);
  RefitNode(root_);
}

void QTV_OctreeMeshContainer::PackLeafLists() {
  QTV_Mesh* mesh = GetMesh();
  if (!root_ || !mesh || mesh->GetVertexCount() == 0) return;
  QTV_MeshLookupsContainer& lookups = *mesh;
  const int32_t polygonCount = lookups.GetVisiblePolygonCount();
  const int32_t vertexCount = lookups.GetVisibleVertexCount();
  // Each leaf's ranges, in leaf order: its lists go in reversed, last entry
  // first, as far as the visible lists reach.
  int32_t writtenPolygons = 0, writtenVertices = 0;
  for (Node* leaf : leaves_) {
    leaf->polygonBegin = writtenPolygons;
    leaf->vertexBegin = writtenVertices;
    writtenPolygons += std::min(leaf->polygonList.Count(), polygonCount - writtenPolygons);
    writtenVertices += std::min(leaf->vertexList.Count(), vertexCount - writtenVertices);
    leaf->polygonEnd = writtenPolygons;
    leaf->vertexEnd = writtenVertices;
    for (Node* up = leaf->parent; up; up = up->parent) {
      WidenRange(up->polygonBegin, up->polygonEnd, leaf->polygonBegin, leaf->polygonEnd);
      WidenRange(up->vertexBegin, up->vertexEnd, leaf->vertexBegin, leaf->vertexEnd);
    }
  }
  // The lists into their ranges of the visible lists, on the worker threads
  // (the ranges lie apart). Entries the leaves did not fill keep their
  // previous order.
  auto pack = [&](int32_t first, int32_t end) {
    for (int32_t k = first; k < end; ++k) {
      const Node* leaf = leaves_[static_cast<size_t>(k)];
      for (int32_t i = leaf->polygonBegin, j = leaf->polygonList.Count() - 1; i < leaf->polygonEnd; ++i, --j)
        lookups.SetVisiblePolygon(i, leaf->polygonList[j]);
      for (int32_t i = leaf->vertexBegin, j = leaf->vertexList.Count() - 1; i < leaf->vertexEnd; ++i, --j)
        lookups.SetVisibleVertex(i, leaf->vertexList[j]);
    }
  };
  CrunchRange(static_cast<int32_t>(leaves_.size()), static_cast<int64_t>(writtenPolygons) + writtenVertices,
              "PackOctreeLists", pack);

  ClearListsRecursive(root_);
  Collapse(root_);
  CollectLeaves();
  BuildPolygonLeafIndex();
  NotePickTreeMoved();
}

void QTV_OctreeMeshContainer::BuildPolygonLeafIndex() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_MeshLookupsContainer& lookups = *mesh;
  const int32_t size = static_cast<int32_t>(polygonLeafIndex_.size());
  const std::vector<Node*> leaves = leaves_;
  int32_t* const index = polygonLeafIndex_.data();
  int64_t work = 0;
  // Whether the leaves' ranges lie apart, each behind the ones before it,
  // as the packing lays them out: it writes every leaf's own polygons into
  // its range, a polygon to the one leaf that owns it, so each entry is
  // then written by one leaf at most and needs no compare-and-swap.
  bool apart = true;
  int32_t reached = 0;
  for (const Node* leaf : leaves) {
    work += leaf->polygonEnd - leaf->polygonBegin;
    if (leaf->polygonEnd <= leaf->polygonBegin) continue;
    apart = apart && leaf->polygonBegin >= reached;
    reached = std::max(reached, leaf->polygonEnd);
  }
  if (apart) {
    // Plain writes, each entry's one.
    auto place = [&](int32_t first, int32_t end) {
      for (int32_t k = first; k < end; ++k) {
        const Node* leaf = leaves[static_cast<size_t>(k)];
        QTV_DCHECK(leaf->polygonEnd <= lookups.GetVisiblePolygonListNoRebuild().Count());
        for (int32_t i = leaf->polygonBegin; i < leaf->polygonEnd; ++i) {
          const int32_t p = lookups.GetVisiblePolygon(i);
          if (p >= 0 && p < size) index[p] = k;
        }
      }
    };
    CrunchRange(static_cast<int32_t>(leaves.size()), work, "OctreePolygonLeaves", place);
    return;
  }
  // The leaves on the worker threads. A polygon in the ranges of several
  // leaves ends with the last of them, as a walk in leaf order gives: an
  // entry only ever takes a larger leaf number than it holds.
  auto fill = [&](int32_t first, int32_t end) {
    for (int32_t k = first; k < end; ++k) {
      const Node* leaf = leaves[static_cast<size_t>(k)];
      QTV_DCHECK(leaf->polygonEnd <= lookups.GetVisiblePolygonListNoRebuild().Count());
      for (int32_t i = leaf->polygonBegin; i < leaf->polygonEnd; ++i) {
        const int32_t p = lookups.GetVisiblePolygon(i);
        if (p < 0 || p >= size) continue;
        std::atomic_ref<int32_t> entry(index[p]);
        int32_t current = entry.load(std::memory_order_relaxed);
        while (current < k && !entry.compare_exchange_weak(current, k, std::memory_order_relaxed)) {
        }
      }
    }
  };
  CrunchRange(static_cast<int32_t>(leaves.size()), work, "OctreePolygonLeaves", fill);
}

void QTV_OctreeMeshContainer::ClearNodeMarks(Node* node) {
  if (!node) return;
  node->mark = false;
  for (Node* child : node->children) ClearNodeMarks(child);
}

namespace {

// The nodes the refit computes: those without children whose vertex range is
// not empty, depth first.
void CollectRefitTargets(Node* node, std::vector<Node*>& targets) {
  if (!node) return;
  if (node->HasChildren() || node->GetVertexRangeSize() <= 0) {
    for (Node* child : node->children) CollectRefitTargets(child, targets);
    return;
  }
  targets.push_back(node);
}

// The hash of the displayed positions of a leaf's vertices, in range order,
// one vertex at a time. One lane per coordinate, so that the three multiply
// chains run side by side. A walk takes the hash into a copy of its own
// frame (the lanes then stay in registers rather than going to memory for
// every vertex) and gives it back when it ends.
struct PositionHash {
  const float* positions;
  uint32_t vertexCount;
  uint64_t lane0 = 0x9E3779B97F4A7C15ull, lane1 = 0xC2B2AE3D27D4EB4Full, lane2 = 0x165667B19E3779F9ull;

  explicit PositionHash(const QTV_Mesh* mesh)
      : positions(mesh->GetDisplayedPositions().GetData()),
        vertexCount(static_cast<uint32_t>(mesh->GetDisplayedPositions().GetCount())) {}
  void Add(int32_t v) {
    uint32_t bits[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    if (static_cast<uint32_t>(v) < vertexCount)
      std::memcpy(bits, positions + 3 * static_cast<int64_t>(v), sizeof(bits));
    constexpr uint64_t kPrime = 0x100000001B3ull;
    lane0 = (lane0 ^ bits[0]) * kPrime;
    lane1 = (lane1 ^ bits[1]) * kPrime;
    lane2 = (lane2 ^ bits[2]) * kPrime;
  }
  uint64_t Final(int32_t count) const {
    uint64_t h = static_cast<uint64_t>(count);
    for (uint64_t l : {lane0, lane1, lane2}) {
      h = (h ^ l ^ (l >> 31)) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    return h;
  }
};

// How far ahead of the vertex being hashed its successor's position is
// fetched into the cache: a leaf's range goes down its rows of the mesh
// backwards, which the processor's own fetching does not follow well.
constexpr int32_t kHashPositionsAhead = 16;

uint64_t HashLeafPositions(const Node* node) {
  const QTV_MeshLookupsContainer& lookups = *node->mesh;
  PositionHash hash(node->mesh);
  for (int32_t i = node->vertexBegin; i < node->vertexEnd; ++i) {
    if (i + kHashPositionsAhead < node->vertexEnd) {
      const int32_t ahead = lookups.GetVisibleVertex(i + kHashPositionsAhead);
      if (static_cast<uint32_t>(ahead) < hash.vertexCount)
        __builtin_prefetch(hash.positions + 3 * static_cast<int64_t>(ahead));
    }
    hash.Add(lookups.GetVisibleVertex(i));
  }
  return hash.Final(node->vertexEnd - node->vertexBegin);
}

// A thread's scratch for fitting leaves, reused from leaf to leaf.
struct FitScratch {
  // The open-addressed set of polygons taken: every slot free (-1) between
  // leaves; a leaf uses its first slots and frees those it took.
  std::vector<int32_t> seen;
  std::vector<int32_t> polygons;              // the polygons taken, in the order met
  std::vector<QTV_CornerVertexView> corners;  // their corner views
};

// How far ahead of the vertex being gone through its polygon row is fetched
// into the cache, and how far ahead of the polygon being fitted its
// successors' corner positions are.
constexpr int32_t kVertexRowsAhead = 16;
constexpr size_t kCornerPositionsAhead = 16;

// The steps of FitLeaf.

// The slots of `seen` for the leaf: at least twice the polygon entries of
// its rows (a power of two, 16 at least), all free (the set grows, its new
// slots free, when it has fewer); answers the mask of those slots. The set
// is not cleared whole for every leaf: each leaf frees the slots it took
// (FreePolygonSet), far fewer than the slots.
inline size_t ClearPolygonSet(const Node* node, const QTV_MeshLookupsContainer& lookups,
                              const QTV_BucketTable& vertexPolygons, int32_t rows, std::vector<int32_t>& seen) {
  int64_t entries = 0;
  for (int32_t i = node->vertexBegin; i < node->vertexEnd; ++i) {
    const int32_t v = lookups.GetVisibleVertex(i);
    if (v < rows) entries += vertexPolygons.GetRow(v)[0];
  }
  size_t size = 16;
  while (size < static_cast<size_t>(2 * entries)) size *= 2;
  if (seen.size() < size) seen.resize(size, -1);
  return size - 1;
}

// Frees the slots of the polygons taken (each is in the set: its probe ends
// at it, past any slot freed before), leaving the set all free.
inline void FreePolygonSet(std::vector<int32_t>& seen, size_t mask, const std::vector<int32_t>& taken) {
  for (const int32_t p : taken) {
    size_t h = (static_cast<uint32_t>(p) * 2654435761u) & mask;
    while (seen[h] != p) h = (h + 1) & mask;
    seen[h] = -1;
  }
}

// True when p was taken already; otherwise takes it.
inline bool TakenBefore(std::vector<int32_t>& seen, size_t mask, int32_t p) {
  for (size_t h = (static_cast<uint32_t>(p) * 2654435761u) & mask;; h = (h + 1) & mask) {
    if (seen[h] == p) return true;
    if (seen[h] < 0) {
      seen[h] = p;
      return false;
    }
  }
}

// The polygons around the leaf's vertices, each once, in the order met; the
// vertices' positions go into the hash on the way.
inline void ListLeafPolygons(const Node* node, const QTV_MeshLookupsContainer& lookups,
                             const QTV_BucketTable& vertexPolygons, int32_t rows, int32_t polygonCount,
                             FitScratch& scratch, size_t mask, PositionHash& leafHash) {
  std::vector<int32_t>& polygons = scratch.polygons;
  polygons.clear();
  PositionHash hash = leafHash;
  for (int32_t i = node->vertexBegin; i < node->vertexEnd; ++i) {
    if (i + kVertexRowsAhead < node->vertexEnd) {
      const int32_t ahead = lookups.GetVisibleVertex(i + kVertexRowsAhead);
      if (ahead < rows) __builtin_prefetch(vertexPolygons.GetRow(ahead));
    }
    const int32_t v = lookups.GetVisibleVertex(i);
    hash.Add(v);
    if (v >= rows) continue;
    const int32_t* row = vertexPolygons.GetRow(v);
    for (int32_t j = 1; j <= row[0]; ++j) {
      const int32_t p = row[j];
      if (p < 0 || p >= polygonCount || TakenBefore(scratch.seen, mask, p)) continue;
      __builtin_prefetch(node->mesh->GetPolygon(p));  // its record, read for its corner view next
      polygons.push_back(p);
    }
  }
  leafHash = hash;
}

// One box as points are taken in, a local per bound, so that a box held in
// a function's frame stays in registers: a box in memory makes every corner
// wait for the store of the one before. Each bound moves exactly as GrowBox
// moves it; the first point replaces the box.
struct Bounds {
  float lo0 = 0, lo1 = 0, lo2 = 0, hi0 = 0, hi1 = 0, hi2 = 0;
  bool any = false;

  void Take(const float* q) {
    const float x = q[0], y = q[1], z = q[2];
    if (!any) {
      lo0 = hi0 = x;
      lo1 = hi1 = y;
      lo2 = hi2 = z;
      any = true;
      return;
    }
    lo0 = x < lo0 ? x : lo0;
    hi0 = x > hi0 ? x : hi0;
    lo1 = y < lo1 ? y : lo1;
    hi1 = y > hi1 ? y : hi1;
    lo2 = z < lo2 ? z : lo2;
    hi2 = z > hi2 ? z : hi2;
  }
  // Takes in a box (lo0, lo1, lo2, hi0, hi1, hi2) that Take made of some
  // points, as taking those points in their order would.
  void TakeBox(float l0, float l1, float l2, float h0, float h1, float h2) {
    if (!any) {
      lo0 = l0, lo1 = l1, lo2 = l2;
      hi0 = h0, hi1 = h1, hi2 = h2;
      any = true;
      return;
    }
    lo0 = l0 < lo0 ? l0 : lo0;
    lo1 = l1 < lo1 ? l1 : lo1;
    lo2 = l2 < lo2 ? l2 : lo2;
    hi0 = h0 > hi0 ? h0 : hi0;
    hi1 = h1 > hi1 ? h1 : hi1;
    hi2 = h2 > hi2 ? h2 : hi2;
  }
  void Store(float* lo, float* hi) const {
    lo[0] = lo0, lo[1] = lo1, lo[2] = lo2;
    hi[0] = hi0, hi[1] = hi1, hi[2] = hi2;
  }
};

// A leaf's content and normal boxes as its polygons are taken in.
struct LeafBoxes {
  const float* positions;
  uint32_t vertexCount;
  const float* normals;
  int32_t normalCount;
  Bounds content, normal;

  void TakeCorner(int32_t w) {
    if (static_cast<uint32_t>(w) < vertexCount) content.Take(positions + 3 * static_cast<int64_t>(w));
  }
  void TakeNormal(int32_t p) {
    if (p < normalCount) normal.Take(normals + 3 * static_cast<int64_t>(p));
  }
};

#if defined(__SSE2__)
// A point of three floats as a vector; `last`: the array's last point, whose
// fourth lane lies past the array (0 then; otherwise the next point's x).
inline __m128 LoadPoint(const float* q, bool last) {
  return last ? _mm_set_ps(0.0f, q[2], q[1], q[0]) : _mm_loadu_ps(q);
}

// Bounds in two vectors: the first point sets the box, later ones move a
// bound lane by lane as Bounds::Take does.
struct LaneBounds {
  __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
  bool any = false;

  explicit LaneBounds(const Bounds& b) : any(b.any) {
    if (any) {
      lo = _mm_set_ps(0.0f, b.lo2, b.lo1, b.lo0);
      hi = _mm_set_ps(0.0f, b.hi2, b.hi1, b.hi0);
    }
  }
  void Take(__m128 v) {
    if (!any) {
      lo = hi = v;
      any = true;
      return;
    }
    lo = _mm_min_ps(v, lo);
    hi = _mm_max_ps(v, hi);
  }
  void Into(Bounds& b) const {
    float l[4], h[4];
    _mm_storeu_ps(l, lo);
    _mm_storeu_ps(h, hi);
    b.any = any;
    b.lo0 = l[0], b.lo1 = l[1], b.lo2 = l[2];
    b.hi0 = h[0], b.hi1 = h[1], b.hi2 = h[2];
  }
};
#endif

// The listed polygons' corner views, their corner arrays and normals fetched
// on the way; false when the mesh gives no view of one of them.
inline bool ViewListedCorners(QTV_Mesh* mesh, FitScratch& scratch, const LeafBoxes& boxes) {
  const std::vector<int32_t>& polygons = scratch.polygons;
  const size_t count = polygons.size();
  std::vector<QTV_CornerVertexView>& views = scratch.corners;
  views.resize(count);
  bool viewed = true;
  for (size_t k = 0; k < count && viewed; ++k) {
    // The mesh's own view, called directly (no class below the mesh has one
    // of its own): one call a polygon, in the fit's innermost loop.
    viewed = mesh->QTV_Mesh::GetCornerVertexView(polygons[k], views[k]);
    if (viewed && views[k].first) __builtin_prefetch(views[k].first);
    if (polygons[k] < boxes.normalCount) __builtin_prefetch(boxes.normals + 3 * static_cast<int64_t>(polygons[k]));
  }
  return viewed;
}

// Inlined always: the compiler takes a function whose only effect is a
// prefetch for one without any, and drops the calls it does not inline early.
__attribute__((always_inline)) inline void FetchCornerPositions(const QTV_CornerVertexView& view, const LeafBoxes& boxes) {
  for (int32_t c = 0; c < view.count; ++c) {
    const int32_t w = view.first[static_cast<int64_t>(c) * view.stride];
    if (static_cast<uint32_t>(w) < boxes.vertexCount) __builtin_prefetch(boxes.positions + 3 * static_cast<int64_t>(w));
  }
}

// Takes in the listed polygons through their views, the positions of the
// polygons ahead fetched meanwhile. The boxes are worked on in a copy of this
// frame's own, kept in registers, and given back at the end.
inline void TakeViewedPolygons(const FitScratch& scratch, LeafBoxes& boxes) {
  const std::vector<int32_t>& polygons = scratch.polygons;
  const std::vector<QTV_CornerVertexView>& views = scratch.corners;
  const size_t count = polygons.size();
  LeafBoxes local = boxes;
#if defined(__SSE2__)
  // Four lanes at a time, each bound moving as Bounds::Take moves it (the
  // vector minimum and maximum keep the bound in hand on equal values and
  // NaN alike); a point's fourth lane is not used.
  LaneBounds content(local.content), normal(local.normal);
  for (size_t k = 0; k < count && k < kCornerPositionsAhead; ++k) FetchCornerPositions(views[k], local);
  for (size_t k = 0; k < count; ++k) {
    if (k + kCornerPositionsAhead < count) FetchCornerPositions(views[k + kCornerPositionsAhead], local);
    const QTV_CornerVertexView& view = views[k];
    for (int32_t c = 0; c < view.count; ++c) {
      const int32_t w = view.first[static_cast<int64_t>(c) * view.stride];
      if (static_cast<uint32_t>(w) < local.vertexCount)
        content.Take(LoadPoint(local.positions + 3 * static_cast<int64_t>(w),
                               static_cast<uint32_t>(w) + 1 == local.vertexCount));
    }
    const int32_t p = polygons[k];
    if (p < local.normalCount)
      normal.Take(LoadPoint(local.normals + 3 * static_cast<int64_t>(p), p + 1 == local.normalCount));
  }
  content.Into(local.content);
  normal.Into(local.normal);
#else
  for (size_t k = 0; k < count && k < kCornerPositionsAhead; ++k) FetchCornerPositions(views[k], local);
  for (size_t k = 0; k < count; ++k) {
    if (k + kCornerPositionsAhead < count) FetchCornerPositions(views[k + kCornerPositionsAhead], local);
    const QTV_CornerVertexView& view = views[k];
    for (int32_t c = 0; c < view.count; ++c) local.TakeCorner(view.first[static_cast<int64_t>(c) * view.stride]);
    local.TakeNormal(polygons[k]);
  }
#endif
  boxes = local;
}

// The boxes into the leaf, the content box widened by the depth-scaled
// margin; the leaf's fit recorded with the hash of its positions (every
// vertex of its range added).
inline void StoreLeafFit(Node* node, const LeafBoxes& boxes, uint64_t fitHash) {
  if (boxes.content.any) boxes.content.Store(node->contentMin, node->contentMax);
  if (boxes.normal.any) boxes.normal.Store(node->normalMin, node->normalMax);
  const float margin = node->mesh->GetBounds().diagonal * 0.0001f / static_cast<float>(1u << (node->depth & 31));
  for (int k = 0; k < 3; ++k) {
    node->contentMin[k] -= margin;
    node->contentMax[k] += margin;
  }
  node->fitHash = fitHash;
  node->PickTreeMoved();
  node->movedSinceFit = false;
}

// A leaf's boxes from the polygons around its vertices, the content box
// widened by the depth-scaled margin. A polygon around several of the leaf's
// vertices is taken once: `seen` is a small open-addressed set of the
// polygons taken, sized to the leaf (the thread's own, reused from leaf to
// leaf), so no scratch the size of the mesh is needed. The polygons are
// listed first and their corners then gone through in that order, the
// records, corner arrays and positions of the polygons ahead fetched while
// the current one is taken in: the same boxes as one walk, without waiting
// on each polygon's memory in turn.
void FitLeaf(Node* node, FitScratch& scratch) {
  QTV_Mesh* mesh = node->mesh;
  const QTV_MeshLookupsContainer& lookups = *mesh;
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const int32_t rows = vertexPolygons.GetRowCount();
  LeafBoxes boxes{mesh->GetDisplayedPositions().GetData(),
                  static_cast<uint32_t>(mesh->GetDisplayedPositions().GetCount()),
                  mesh->GetPolygonNormals().GetData(), mesh->GetPolygonNormals().GetCount(), Bounds{}, Bounds{}};
  const size_t mask = ClearPolygonSet(node, lookups, vertexPolygons, rows, scratch.seen);
  // The packing gave the leaf its range of the visible list as it is now.
  QTV_DCHECK_RANGE(node->vertexBegin, node->vertexEnd, lookups.GetVisibleVertexListNoRebuild().Count());
  PositionHash hash(mesh);
  ListLeafPolygons(node, lookups, vertexPolygons, rows, mesh->GetPolygonCount(), scratch, mask, hash);
  FreePolygonSet(scratch.seen, mask, scratch.polygons);
  if (ViewListedCorners(mesh, scratch, boxes)) {
    TakeViewedPolygons(scratch, boxes);
  } else {
    for (const int32_t p : scratch.polygons) {
      ForEachCornerVertex(mesh, p, [&boxes](int32_t w) { boxes.TakeCorner(w); });
      boxes.TakeNormal(p);
    }
  }
  StoreLeafFit(node, boxes, hash.Final(node->vertexEnd - node->vertexBegin));
}

#if defined(__SSE2__)
// The fit of many small leaves in one pass over the polygons rather than a
// walk over every leaf's vertex rows: each polygon's corner box and normal
// go into the boxes of the leaves its corners lie in (the polygons a leaf's
// rows list are those with a corner among its vertices). The minimum and the
// maximum of a set of values do not depend on the order the values come in,
// save for the two zeros (the first met stays) and NaN (a first normal's NaN
// stays, later ones are passed over): the pass notes, per leaf and lane,
// whether both zeros came in and whether a NaN did, and a leaf whose bound
// may depend on the order is fitted by its walk instead.
struct PolygonPassBox {
  __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
  __m128 normalLo = _mm_set1_ps(INFINITY), normalHi = _mm_set1_ps(-INFINITY);
  // Sign bits: a -0 or +0 came in, in the corners and in the normals.
  __m128 negativeZero = _mm_setzero_ps(), positiveZero = _mm_setzero_ps();
  __m128 normalNegativeZero = _mm_setzero_ps(), normalPositiveZero = _mm_setzero_ps();
  // All bits of a lane: a NaN came in, in a corner or a normal.
  __m128 unordered = _mm_setzero_ps();
  bool anyNormal = false;

  // A polygon's notes of zeros, kept only for a polygon whose corner box or
  // normal has a zero lane: those of the others lie strictly inside their
  // boxes and need no note.
  struct Zeros {
    __m128 negative = _mm_setzero_ps(), positive = _mm_setzero_ps();
    __m128 normalNegative = _mm_setzero_ps(), normalPositive = _mm_setzero_ps();

    void Add(const Zeros& z) {
      negative = _mm_or_ps(negative, z.negative);
      positive = _mm_or_ps(positive, z.positive);
      normalNegative = _mm_or_ps(normalNegative, z.normalNegative);
      normalPositive = _mm_or_ps(normalPositive, z.normalPositive);
    }
  };
  // Whether a bound of x, y or z may depend on the order of the values: a
  // NaN came in, or a bound is zero and both zeros came in.
  static bool MixedZeroBound(__m128 lo, __m128 hi, __m128 negative, __m128 positive) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 zeroBound = _mm_or_ps(_mm_cmpeq_ps(lo, zero), _mm_cmpeq_ps(hi, zero));
    return (_mm_movemask_ps(_mm_and_ps(zeroBound, _mm_and_ps(negative, positive))) & 7) != 0;
  }
  bool DependsOnOrder() const {
    return (_mm_movemask_ps(unordered) & 7) != 0 || MixedZeroBound(lo, hi, negativeZero, positiveZero) ||
           MixedZeroBound(normalLo, normalHi, normalNegativeZero, normalPositiveZero);
  }
  // The boxes as the walk gives them (when they do not depend on the order):
  // the content box when some corner came in, the normal box when a normal did.
  void Into(Bounds& content, Bounds& normal) const {
    float l[4], h[4];
    _mm_storeu_ps(l, lo);
    _mm_storeu_ps(h, hi);
    content.any = l[0] <= h[0];
    content.lo0 = l[0], content.lo1 = l[1], content.lo2 = l[2];
    content.hi0 = h[0], content.hi1 = h[1], content.hi2 = h[2];
    _mm_storeu_ps(l, normalLo);
    _mm_storeu_ps(h, normalHi);
    normal.any = anyNormal;
    normal.lo0 = l[0], normal.lo1 = l[1], normal.lo2 = l[2];
    normal.hi0 = h[0], normal.hi1 = h[1], normal.hi2 = h[2];
  }
};

// Four float lanes, as the pass keeps its block boxes: unlike a store of an
// __m128 (a type that may stand for any other), a store of these can change
// only floats, so the pass keeps the pointers and counts it reads in
// registers across its stores into the boxes.
typedef float PassLanes __attribute__((vector_size(16)));

// A target's boxes in one block of the pass: those of its polygons' corners
// and of their normals. Each bound starts at the infinity every value
// passes, so taking in a box that nothing came into changes no bound.
struct PassBox {
  PassLanes lo = {INFINITY, INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
  PassLanes normalLo = {INFINITY, INFINITY, INFINITY, INFINITY};
  PassLanes normalHi = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
};

// Beside each PassBox, what the few polygons with zeros on a bound or a NaN
// noted for the target (see PolygonPassBox); the others never touch it.
struct PassNotes {
  PolygonPassBox::Zeros zeros;
  __m128 unordered = _mm_setzero_ps();
};

// A thread's boxes of a target into the target's whole box (a box nothing
// came into changes nothing). A normal came in where the normal box holds a
// value (a normal whose x is NaN moves no bound, but its NaN sends the leaf
// to its walk anyway).
void TakePassBox(PolygonPassBox& into, const PassBox& box) {
  into.lo = _mm_min_ps(box.lo, into.lo);
  into.hi = _mm_max_ps(box.hi, into.hi);
  into.normalLo = _mm_min_ps(box.normalLo, into.normalLo);
  into.normalHi = _mm_max_ps(box.normalHi, into.normalHi);
  into.anyNormal = into.anyNormal || box.normalLo[0] <= box.normalHi[0];
}

// A block's notes of a target into the target's whole box.
void TakePassNotes(PolygonPassBox& into, const PassNotes& notes) {
  into.negativeZero = _mm_or_ps(into.negativeZero, notes.zeros.negative);
  into.positiveZero = _mm_or_ps(into.positiveZero, notes.zeros.positive);
  into.normalNegativeZero = _mm_or_ps(into.normalNegativeZero, notes.zeros.normalNegative);
  into.normalPositiveZero = _mm_or_ps(into.normalPositiveZero, notes.zeros.normalPositive);
  into.unordered = _mm_or_ps(into.unordered, notes.unordered);
}

// A point of three floats as a vector, the fourth lane 0, without reading
// past the point.
inline __m128 LoadPosition(const float* q) {
  const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(q)));
  return _mm_movelh_ps(xy, _mm_load_ss(q + 2));
}

// Which zeros a point's lanes hold, into the sign bits of the two notes.
inline void NoteZeros(__m128 v, __m128& negative, __m128& positive) {
  const __m128 isZero = _mm_cmpeq_ps(v, _mm_setzero_ps());
  negative = _mm_or_ps(negative, _mm_and_ps(isZero, v));
  positive = _mm_or_ps(positive, _mm_andnot_ps(v, isZero));
}

// The targets a block of the pass reaches, in the order it reaches them,
// with their boxes and notes; where the threads keep the boxes in tables
// of their own, those the block noted something for (a polygon with a zero
// on a bound or a NaN reached them), with their notes.
struct BlockBoxes {
  std::vector<int32_t> targets;
  std::vector<PassBox> boxes;
  std::vector<PassNotes> notes;
  int64_t rowCorners = 0;  // corners naming a vertex with a row
};

// A target a block of the pass reaches (or notes something for) first: its
// entries, empty, in the block's lists; answers its place there. Out of
// line, so that the pass's loop keeps its values in registers.
__attribute__((noinline)) int32_t AddPassTarget(BlockBoxes& out, int32_t* slot, int32_t t) {
  const int32_t s = static_cast<int32_t>(out.targets.size());
  slot[t] = s;
  out.targets.push_back(t);
  out.boxes.emplace_back();
  out.notes.emplace_back();
  return s;
}

// The polygons in a row of a block that all reach one target alone, with no
// NaN, taken together and given to the target's box once: a pass over a mesh
// whose polygons come in spatial order mostly meets such runs. The zeros the
// run's polygons note (a flat region's normals have zeros in every polygon)
// are gathered in the run too, and go into the target's notes with its box:
// notes are unions, whatever the order they come in.
struct PassRun {
  int32_t target = -1;
  __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
  __m128 normalLo = _mm_set1_ps(INFINITY), normalHi = _mm_set1_ps(-INFINITY);
  PolygonPassBox::Zeros zeros;
  bool noted = false;  // some polygon of the run noted zeros

  void Start(int32_t t, __m128 l, __m128 h) {
    target = t;
    lo = l, hi = h;
    normalLo = _mm_set1_ps(INFINITY), normalHi = _mm_set1_ps(-INFINITY);
    zeros = PolygonPassBox::Zeros{};
    noted = false;
  }
  void TakeZeros(const PolygonPassBox::Zeros& z) {
    zeros.Add(z);
    noted = true;
  }
  void TakeCorners(__m128 l, __m128 h) {
    lo = _mm_min_ps(l, lo);
    hi = _mm_max_ps(h, hi);
  }
  void TakeNormal(__m128 n) {
    normalLo = _mm_min_ps(n, normalLo);
    normalHi = _mm_max_ps(n, normalHi);
  }
  // Into the target's box, boxOf(target) (the normal bounds of a run
  // without normals are the infinities, which move no bound), and its
  // zeros, if any, into the target's notes, notesOf(target).
  template <class BoxOf, class NotesOf>
  void Flush(BoxOf&& boxOf, NotesOf&& notesOf) {
    if (target < 0) return;
    PassBox& box = boxOf(target);
    box.lo = _mm_min_ps(lo, box.lo);
    box.hi = _mm_max_ps(hi, box.hi);
    box.normalLo = _mm_min_ps(normalLo, box.normalLo);
    box.normalHi = _mm_max_ps(normalHi, box.normalHi);
    if (noted) notesOf(target).zeros.Add(zeros);
    target = -1;
  }
};

// Up to this many targets the pass's threads keep tables of their own of
// every target's boxes (64 bytes a target).
constexpr int32_t kDirectPassTargets = 16384;

// The targets' boxes from one pass over the polygons. `hashes` gets each
// target's position hash (its range walked in order) and `boxes` its boxes;
// false, with nothing to use, when the pass cannot stand for the walks: the
// vertex rows do not hold every polygon corner once (rows older than the
// polygons), or a vertex lies in the ranges of two targets.
bool FitByPolygonPass(const std::vector<Node*>& targets, int64_t vertices, std::vector<uint64_t>& hashes,
                      std::vector<PolygonPassBox>& boxes) {
  QTV_Mesh* mesh = targets.front()->mesh;
  const QTV_MeshLookupsContainer& lookups = *mesh;
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const int32_t rows = vertexPolygons.GetRowCount();
  const int32_t polygonCount = mesh->GetPolygonCount();
  const int32_t targetCount = static_cast<int32_t>(targets.size());
  if (rows <= 0 || polygonCount <= 0) return false;
  // Each row vertex's target, plus one (0: none).
  QTV_MeshScratch<int32_t> targetOf(rows, true, "the octree's vertex targets");
  int32_t* const targetOfVertex = targetOf.Data();
  QTV_MeshTakePages(targetOfVertex, static_cast<size_t>(rows) * sizeof(int32_t));
  hashes.assign(targets.size(), 0);
  std::atomic<bool> shared{false};
  auto note = [&](int32_t first, int32_t end) {
    bool twice = false;
    for (int32_t t = first; t < end; ++t) {
      const Node* node = targets[static_cast<size_t>(t)];
      QTV_DCHECK_RANGE(node->vertexBegin, node->vertexEnd, lookups.GetVisibleVertexListNoRebuild().Count());
      PositionHash hash(mesh);
      for (int32_t i = node->vertexBegin; i < node->vertexEnd; ++i) {
        if (i + kHashPositionsAhead < node->vertexEnd) {
          const int32_t ahead = lookups.GetVisibleVertex(i + kHashPositionsAhead);
          if (static_cast<uint32_t>(ahead) < hash.vertexCount)
            __builtin_prefetch(hash.positions + 3 * static_cast<int64_t>(ahead));
          if (static_cast<uint32_t>(ahead) < static_cast<uint32_t>(rows)) __builtin_prefetch(targetOfVertex + ahead, 1);
        }
        const int32_t v = lookups.GetVisibleVertex(i);
        hash.Add(v);
        if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(rows)) continue;
        std::atomic_ref<int32_t> entry(targetOfVertex[v]);
        twice |= entry.load(std::memory_order_relaxed) != 0;
        entry.store(t + 1, std::memory_order_relaxed);
      }
      hashes[static_cast<size_t>(t)] = hash.Final(node->vertexEnd - node->vertexBegin);
    }
    if (twice) shared.store(true, std::memory_order_relaxed);
  };
  CrunchRange(targetCount, vertices, "OctreeFitTargets", note);
  if (shared.load()) return false;
  // The content boxes are widened by a margin: where every target's is
  // above 0, -0 and +0 widen to the same bound and their order does not
  // matter (the normal boxes are not widened).
  bool contentZerosMatter = false;
  for (const Node* node : targets)
    contentZerosMatter |= !(mesh->GetBounds().diagonal * 0.0001f / static_cast<float>(1u << (node->depth & 31)) > 0.0f);

  // Blocks of polygons, each with the boxes of the targets it reaches, as
  // many as keep the blocks' target tables small.
  int64_t blockSize = 16384;
  while (((polygonCount + blockSize - 1) / blockSize) * static_cast<int64_t>(targetCount) > (int64_t(1) << 22))
    blockSize *= 2;
  const int32_t blocks = static_cast<int32_t>((polygonCount + blockSize - 1) / blockSize);
  std::vector<BlockBoxes> blockBoxes(static_cast<size_t>(blocks));
  const float* const positionData = mesh->GetDisplayedPositions().GetData();
  const uint32_t positionCount = static_cast<uint32_t>(mesh->GetDisplayedPositions().GetCount());
  const float* const normalData = mesh->GetPolygonNormals().GetData();
  const int32_t normalCountAll = mesh->GetPolygonNormals().GetCount();
  const int32_t* const targetOfVertexData = targetOfVertex;
  const int32_t rowCount = rows;
  // Below both: a corner with a row and a position, read as four lanes
  // (the last position's fourth lane would lie past the array).
  const uint32_t quickLimitAll = std::min(static_cast<uint32_t>(rows), positionCount > 0 ? positionCount - 1 : 0u);
  // The corners straight from the polygon records (every third entry from
  // the first corner's vertex) where the mesh's view of them is that;
  // otherwise (a welded mesh answers its corners one at a time) each
  // polygon's are gathered into the block's own list, laid out alike.
  const QTV_Polygon* const recordData = PolygonRecordsOf(mesh);
  // Up to kDirectPassTargets targets, each thread keeps its boxes of every
  // target in a table of its own, straight by the target's number (every
  // bound at the infinity every value passes until a polygon comes in), and
  // a target's notes go into the lists of the blocks that noted something
  // for it; with more, each block keeps the boxes of the targets it reaches
  // in its lists. The threads take the blocks one at a time.
  const bool direct = targetCount <= kDirectPassTargets;
  std::vector<std::vector<PassBox>> tables(static_cast<size_t>(kThreadCruncherMaxSlots));
  std::atomic<int32_t> nextBlock{0};
  auto pass = [&](int slotIndex, auto directTag) {
    constexpr bool kDirect = decltype(directTag)::value;
    // The thread's table, made when it takes its first block.
    PassBox* table = nullptr;
    std::vector<int32_t> slots(static_cast<size_t>(targetCount), -1);
    int32_t* const slot = slots.data();
    std::vector<int32_t> gathered;
    // Locals, which the stores into the boxes cannot be taken to change.
    const QTV_Polygon* const records = recordData;
    const float* const positions = positionData;
    const float* const normals = normalData;
    const int32_t* const targetOfVertex = targetOfVertexData;
    const uint32_t vertexCount = positionCount, quickLimit = quickLimitAll;
    const uint32_t rowLimit = static_cast<uint32_t>(rowCount);
    const int32_t normalCount = normalCountAll;
    const bool contentZeros = contentZerosMatter;
    for (int32_t b = nextBlock.fetch_add(1); b < blocks; b = nextBlock.fetch_add(1)) {
      if constexpr (kDirect) {
        if (!table) {
          std::vector<PassBox>& ownTable = tables[static_cast<size_t>(slotIndex)];
          ownTable.assign(static_cast<size_t>(targetCount), PassBox{});
          table = ownTable.data();
        }
      }
      BlockBoxes& out = blockBoxes[static_cast<size_t>(b)];
      PassRun run;
      const int32_t first = static_cast<int32_t>(b * blockSize);
      const int32_t end = static_cast<int32_t>(std::min<int64_t>(polygonCount, (b + 1) * blockSize));
      int64_t rowCorners = 0;
      auto slotOf = [&out, slot](int32_t t) __attribute__((always_inline)) {
        const int32_t s = slot[t];
        return s >= 0 ? s : AddPassTarget(out, slot, t);
      };
      // By reference as a whole: one of the two routes uses only the table.
      auto boxOf = [&](int32_t t) __attribute__((always_inline)) -> PassBox& {
        if constexpr (kDirect)
          return table[t];
        else
          return out.boxes[static_cast<size_t>(slotOf(t))];
      };
      auto notesOf = [&](int32_t t) -> PassNotes& { return out.notes[static_cast<size_t>(slotOf(t))]; };
      for (int32_t p = first; p < end; ++p) {
        // The corners: corner c's vertex at corners[3 * c].
        const int32_t* corners = nullptr;
        int32_t count = 0;
        if (records) {
          const QTV_Polygon& record = records[p];
          if (record.corners) {
            corners = &record.corners[0].vertex;
            count = record.cornerCount;
          }
        } else {
          gathered.clear();
          ForEachCornerVertexOf(mesh, p, [&](int32_t w) { gathered.insert(gathered.end(), {w, -1, -1}); });
          corners = gathered.data();
          count = static_cast<int32_t>(gathered.size() / 3);
        }
        rowCorners += count;
        // The corner box in locals (a box in memory makes every corner wait
        // for the store of the one before), and a sum of the corners, which
        // a NaN among them leaves NaN (as does inf plus -inf, which only
        // sends the leaves to their walks). The targets the corners reach,
        // plus one, each where it differs from the one reached last.
        __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY), sum = _mm_setzero_ps();
        int32_t reached[8];
        int32_t reachedCount = 0;
        bool many = false;
        int32_t last = 0;
        // Up to eight corners reach at most eight targets: the list's room
        // is told only for more (kind 0).
        auto gather = [&](auto kind) __attribute__((always_inline)) {
          auto reach = [&](int32_t e) __attribute__((always_inline)) {
            if (e == 0 || e == last) return;
            if (decltype(kind)::value == 0 && reachedCount == 8)
              many = true;
            else
              reached[reachedCount++] = e;
            last = e;
          };
          auto take = [&](__m128 v) __attribute__((always_inline)) {
            sum = _mm_add_ps(sum, v);
            lo = _mm_min_ps(v, lo);
            hi = _mm_max_ps(v, hi);
          };
          auto corner = [&](int32_t c) __attribute__((always_inline)) {
            const int32_t w = corners[3 * static_cast<int64_t>(c)];
            const uint32_t u = static_cast<uint32_t>(w);
            if (u >= quickLimit) [[unlikely]] {
              // Past the rows or the positions (or both), or the last position.
              if (u >= rowLimit)
                --rowCorners;
              else
                reach(targetOfVertex[w]);
              if (u < vertexCount) take(LoadPosition(positions + 3 * static_cast<int64_t>(w)));
              return;
            }
            reach(targetOfVertex[w]);
            // The fourth lane holds the next point's x: no bound nor note
            // reads it.
            take(_mm_loadu_ps(positions + 3 * static_cast<int64_t>(w)));
          };
          if constexpr (decltype(kind)::value == 3 || decltype(kind)::value == 4) {
            // Triangles and quads, the corners one after the other.
            corner(0);
            corner(1);
            corner(2);
            if constexpr (decltype(kind)::value == 4) corner(3);
          } else {
            for (int32_t c = 0; c < count; ++c) corner(c);
          }
        };
        // The kind of corner list: 3 or 4 corners, up to 8 (1), or more (0).
        if (count == 3)
          gather(std::integral_constant<int, 3>{});
        else if (count == 4)
          gather(std::integral_constant<int, 4>{});
        else if (count <= 8)
          gather(std::integral_constant<int, 1>{});
        else
          gather(std::integral_constant<int, 0>{});
        if (reachedCount == 0) continue;
        const bool hasNormal = p < normalCount;
        const __m128 zero = _mm_setzero_ps();
        __m128 unordered = _mm_cmpunord_ps(sum, sum);
        __m128 n = zero;
        if (hasNormal) {
          n = LoadPoint(normals + 3 * static_cast<int64_t>(p), p + 1 == normalCount);
          unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(n, n));
        }
        // The zeros matter only where a bound of the polygon's own box (or
        // its normal) is zero: elsewhere its zeros lie strictly inside it,
        // beyond no leaf bound. Those polygons' corners are gone through again.
        const int contentZeroBound =
            contentZeros ? _mm_movemask_ps(_mm_or_ps(_mm_cmpeq_ps(lo, zero), _mm_cmpeq_ps(hi, zero))) : 0;
        const bool zeros = ((contentZeroBound | (hasNormal ? _mm_movemask_ps(_mm_cmpeq_ps(n, zero)) : 0)) & 7) != 0;
        const bool nan = (_mm_movemask_ps(unordered) & 7) != 0;
        // A polygon's box and normal into a target's box: without a normal,
        // the infinities, which move no bound.
        const __m128 normalLo = hasNormal ? n : _mm_set1_ps(INFINITY);
        const __m128 normalHi = hasNormal ? n : _mm_set1_ps(-INFINITY);
        auto takeInto = [&boxOf, lo, hi, normalLo, normalHi](int32_t t) __attribute__((always_inline)) {
          PassBox& box = boxOf(t);
          box.lo = _mm_min_ps(lo, box.lo);
          box.hi = _mm_max_ps(hi, box.hi);
          box.normalLo = _mm_min_ps(normalLo, box.normalLo);
          box.normalHi = _mm_max_ps(normalHi, box.normalHi);
        };
        PolygonPassBox::Zeros noted;
        if (zeros) {
          for (int32_t c = 0; c < count && contentZeroBound; ++c) {
            const int32_t w = corners[3 * static_cast<int64_t>(c)];
            if (static_cast<uint32_t>(w) < vertexCount)
              NoteZeros(LoadPosition(positions + 3 * static_cast<int64_t>(w)), noted.negative, noted.positive);
          }
          if (hasNormal) NoteZeros(n, noted.normalNegative, noted.normalPositive);
        }
        if (!nan && !many) {
          if (reachedCount == 1) {
            // A polygon of one target without NaN: into the run, with its zeros.
            const int32_t t = reached[0] - 1;
            if (t != run.target) {
              run.Flush(boxOf, notesOf);
              run.Start(t, lo, hi);
            } else {
              run.TakeCorners(lo, hi);
            }
            if (hasNormal) run.TakeNormal(n);
            if (zeros) run.TakeZeros(noted);
            continue;
          }
          if (!zeros) {
            for (int32_t r = 0; r < reachedCount; ++r) takeInto(reached[r] - 1);
            continue;
          }
        }
        auto into = [&](int32_t t) {
          takeInto(t);
          PassNotes& notes = out.notes[static_cast<size_t>(slotOf(t))];
          notes.unordered = _mm_or_ps(notes.unordered, unordered);
          if (zeros) notes.zeros.Add(noted);
        };
        if (many) {
          // More than eight changes of target among the corners: each
          // corner's target takes the polygon (again where met again, which
          // changes nothing).
          for (int32_t c = 0; c < count; ++c) {
            const int32_t w = corners[3 * static_cast<int64_t>(c)];
            if (static_cast<uint32_t>(w) >= rowLimit) continue;
            const int32_t t = targetOfVertex[w] - 1;
            if (t >= 0) into(t);
          }
          continue;
        }
        for (int32_t r = 0; r < reachedCount; ++r) into(reached[r] - 1);
      }
      run.Flush(boxOf, notesOf);
      out.rowCorners = rowCorners;
      for (const int32_t t : out.targets) slot[t] = -1;
    }
  };
  if (blocks == 1) {
    if (direct)
      pass(0, std::true_type{});
    else
      pass(0, std::false_type{});
  } else {
    struct PassShared {
      decltype(pass)* work;
      bool direct;
    } passShared{&pass, direct};
    QTV_ThreadCrunchWide(
        0,
        [](TThreadCruncherChunk* chunk) -> int {
          const auto* shared = static_cast<PassShared*>(chunk->data);
          if (shared->direct)
            (*shared->work)(chunk->slotIndex, std::true_type{});
          else
            (*shared->work)(chunk->slotIndex, std::false_type{});
          return 0;
        },
        &passShared, "OctreePolygonPass");
  }
  // The rows hold a polygon once per corner naming a vertex with a row,
  // each row led by its count.
  int64_t rowCorners = 0;
  for (const BlockBoxes& block : blockBoxes) rowCorners += block.rowCorners;
  if (rowCorners != static_cast<int64_t>(vertexPolygons.GetStorageSize()) - rows) return false;
  boxes.assign(targets.size(), PolygonPassBox{});
  for (const std::vector<PassBox>& table : tables)
    for (size_t t = 0; t < table.size(); ++t) TakePassBox(boxes[t], table[t]);
  for (const BlockBoxes& block : blockBoxes)
    for (size_t j = 0; j < block.targets.size(); ++j) {
      PolygonPassBox& into = boxes[static_cast<size_t>(block.targets[j])];
      TakePassBox(into, block.boxes[j]);
      TakePassNotes(into, block.notes[j]);
    }
  return true;
}
#endif
// Ancestors take copies of the leaf's boxes the first time in the pass and
// grow to include them afterwards.
void WidenAncestors(const Node* node) {
  for (Node* up = node->parent; up; up = up->parent) {
    if (up->mark) {
      GrowBox(up->contentMin, up->contentMax, node->contentMin);
      GrowBox(up->contentMin, up->contentMax, node->contentMax);
      GrowBox(up->normalMin, up->normalMax, node->normalMin);
      GrowBox(up->normalMin, up->normalMax, node->normalMax);
    } else {
      for (int k = 0; k < 3; ++k) {
        up->contentMin[k] = node->contentMin[k];
        up->contentMax[k] = node->contentMax[k];
        up->normalMin[k] = node->normalMin[k];
        up->normalMax[k] = node->normalMax[k];
      }
    }
    up->mark = true;
  }
}

// The refit's work items are leaves; below this many vertices in all they
// are fitted on the calling thread.
constexpr int64_t kParallelRefitVertices = 16384;

}  // namespace

namespace {

// Fits the listed leaves, on the workers when they hold many vertices; the
// threads take the leaves one at a time (their sizes differ widely).
// Answers how many of them the pass over the polygons fitted.
int32_t FitTargets(const std::vector<Node*>& targets) {
  int64_t vertices = 0;
  for (const Node* target : targets) vertices += target->GetVertexRangeSize();
  // Leaves holding most of the mesh's vertices are fitted in one pass over
  // the polygons: a polygon around vertices of several leaves (most of them,
  // when a rough surface scatters the leaves' vertices) then has its corners
  // read once rather than by every leaf, and no leaf walks its vertices'
  // rows, which list each polygon once for every corner (a large leaf, which
  // holds most of its polygons whole, would find each again in the rows of
  // its other corners and look it up in its set of those taken). The leaves
  // whose bounds the pass cannot tell (see PolygonPassBox) are fitted one by
  // one.
  QTV_Mesh* mesh = targets.empty() ? nullptr : targets.front()->mesh;
  std::vector<uint64_t> hashes;
#if defined(__SSE2__)
  std::vector<PolygonPassBox> passBoxes;
  bool passed = false;
  if (mesh && vertices >= kParallelRefitVertices && 2 * vertices >= mesh->GetVertexCount())
    passed = FitByPolygonPass(targets, vertices, hashes, passBoxes);
  struct Shared {
    const std::vector<Node*>* targets;
    const std::vector<uint64_t>* hashes;
    const PolygonPassBox* boxes;
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> passed{0};
  } shared{&targets, &hashes, passed ? passBoxes.data() : nullptr};
#else
  struct Shared {
    const std::vector<Node*>* targets;
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> passed{0};
  } shared{&targets};
#endif
  auto fitLeaves = [](TThreadCruncherChunk* chunk) -> int {
    auto* s = static_cast<Shared*>(chunk->data);
    const int32_t count = static_cast<int32_t>(s->targets->size());
    FitScratch scratch;
    for (int32_t t = s->next.fetch_add(1); t < count; t = s->next.fetch_add(1)) {
      Node* node = (*s->targets)[static_cast<size_t>(t)];
#if defined(__SSE2__)
      if (s->boxes && !s->boxes[t].DependsOnOrder()) {
        LeafBoxes boxes{nullptr, 0, nullptr, 0, Bounds{}, Bounds{}};
        s->boxes[t].Into(boxes.content, boxes.normal);
        StoreLeafFit(node, boxes, (*s->hashes)[static_cast<size_t>(t)]);
        s->passed.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
#endif
      FitLeaf(node, scratch);
    }
    return 0;
  };
  if (vertices < kParallelRefitVertices) {
    TThreadCruncherChunk chunk{0, 1, 0, 1, &shared};
    fitLeaves(&chunk);
  } else {
    QTV_ThreadCrunchWide(0, fitLeaves, &shared, "RefitOctree");
  }
  return shared.passed.load();
}

bool BoxesMeet(const Node* a, const Node* b) {
  for (int k = 0; k < 3; ++k)
    if (a->contentMin[k] > b->contentMax[k] || b->contentMin[k] > a->contentMax[k]) return false;
  return true;
}

// The leaves (refit targets) under node whose content box meets the box of
// `moved`, each once (the node mark tells the ones listed).
void CollectMeetingTargets(Node* node, const Node* moved, std::vector<Node*>& out) {
  if (!node || !BoxesMeet(node, moved)) return;
  if (node->HasChildren() || node->GetVertexRangeSize() <= 0) {
    for (Node* child : node->children) CollectMeetingTargets(child, moved, out);
    return;
  }
  if (!node->mark) {
    node->mark = true;
    out.push_back(node);
  }
}

// A node's boxes as the union of its children's that hold vertices, the
// children on the marked paths worked out first; leaves keep theirs.
void UniteMarkedPath(Node* node) {
  if (!node->HasChildren() || node->GetVertexRangeSize() <= 0) return;
  bool first = true;
  for (Node* child : node->children) {
    if (!child || child->GetVertexRangeSize() <= 0) continue;
    if (child->mark) UniteMarkedPath(child);
    if (first) {
      std::memcpy(node->contentMin, child->contentMin, sizeof(node->contentMin));
      std::memcpy(node->contentMax, child->contentMax, sizeof(node->contentMax));
      std::memcpy(node->normalMin, child->normalMin, sizeof(node->normalMin));
      std::memcpy(node->normalMax, child->normalMax, sizeof(node->normalMax));
      first = false;
    } else {
      GrowBox(node->contentMin, node->contentMax, child->contentMin);
      GrowBox(node->contentMin, node->contentMax, child->contentMax);
      GrowBox(node->normalMin, node->normalMax, child->normalMin);
      GrowBox(node->normalMin, node->normalMax, child->normalMax);
    }
  }
}

}  // namespace

void QTV_OctreeMeshContainer::RefitNode(Node* node) {
  if (!node || !node->mesh) return;
  std::vector<Node*> targets;
  CollectRefitTargets(node, targets);
  lastPassFits_ = FitTargets(targets);
  for (const Node* target : targets) WidenAncestors(target);
  if (node == root_) fitDiagonal_ = node->mesh->GetBounds().diagonal;
  lastRefitLeaves_ = static_cast<int32_t>(targets.size());
}

bool QTV_OctreeMeshContainer::FindMovedLeaves(std::vector<Node*>& targets, std::vector<uint8_t>& moved) {
  QTV_Mesh* mesh = root_ ? root_->mesh : nullptr;
  if (!mesh || fitDiagonal_ < 0.0f || mesh->GetBounds().diagonal != fitDiagonal_) return false;
  // The leaves whose vertices moved since their fit: their hashes differ, or
  // a stroke marked them (its vertices may have come back since, their
  // normals and the grown boxes not).
  targets.clear();
  CollectRefitTargets(root_, targets);
  moved.assign(targets.size(), 0);
  int64_t vertices = 0;
  for (const Node* target : targets) vertices += target->GetVertexRangeSize();
  auto compare = [&](int32_t first, int32_t end) {
    for (int32_t t = first; t < end; ++t)
      moved[static_cast<size_t>(t)] = targets[static_cast<size_t>(t)]->movedSinceFit ||
                                      HashLeafPositions(targets[static_cast<size_t>(t)]) !=
                                          targets[static_cast<size_t>(t)]->fitHash;
  };
  CrunchRange(static_cast<int32_t>(targets.size()), vertices, "OctreeMovedLeaves", compare);
  return true;
}

void QTV_OctreeMeshContainer::RefitMovedLeaves(const std::vector<Node*>& targets, const std::vector<uint8_t>& moved) {
  // A leaf's box holds the corners of the polygons around its vertices, so a
  // moved vertex's old position lies in its own leaf's box and in the box of
  // every leaf whose polygons it is a corner of: the leaves to fit again are
  // the moved ones and those whose boxes meet theirs.
  ClearNodeMarks(root_);
  std::vector<Node*> dirty;
  for (size_t t = 0; t < targets.size(); ++t)
    if (moved[t]) CollectMeetingTargets(root_, targets[t], dirty);
  lastRefitLeaves_ = static_cast<int32_t>(dirty.size());
  lastPassFits_ = 0;
  if (dirty.empty()) return;
  lastPassFits_ = FitTargets(dirty);
  for (const Node* leaf : dirty)
    for (Node* up = leaf->parent; up && !up->mark; up = up->parent) up->mark = true;
  UniteMarkedPath(root_);
}

void QTV_OctreeMeshContainer::RefitBounds() {
  if (!root_) BuildOctree();
  if (!root_) return;
  ClearNodeMarks(root_);
  std::vector<Node*> targets;
  std::vector<uint8_t> moved;
  if (!FindMovedLeaves(targets, moved)) {
    RefitNode(root_);
    return;
  }
  RefitMovedLeaves(targets, moved);
}

bool QTV_OctreeMeshContainer::RefreshMovedRegion() {
  QTV_Mesh* mesh = GetMesh();
  if (!root_ || !mesh || root_->mesh != mesh) return false;
  if (!mesh->GetDiscontinuousNormalsContainer().IsShared()) return false;
  const int32_t polygonCount = mesh->GetPolygonCount(), vertexCount = mesh->GetVertexCount();
  if (mesh->GetPolygonNormals().GetCount() != polygonCount || mesh->GetVertexNormals().GetCount() != vertexCount)
    return false;
  // Hidden vertices lie in no leaf: their moves would go unseen.
  if (mesh->GetLookupsContainer().GetVisibleVertexCount() != vertexCount) return false;
  StopViewDependentWork();
  std::vector<Node*> targets;
  std::vector<uint8_t> moved;
  if (!FindMovedLeaves(targets, moved)) return false;

  // Every polygon around a vertex of a moved leaf gets its normal again, and
  // every corner of those polygons its vertex normal: a normal that depends
  // on no moved position keeps the value it has. Marked first, computed in
  // index order, each once.
  const QTV_MeshLookupsContainer& lookups = *mesh;
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const int32_t rows = vertexPolygons.GetRowCount();
  std::vector<Node*> movedLeaves;
  for (size_t t = 0; t < targets.size(); ++t)
    if (moved[t]) movedLeaves.push_back(targets[t]);
  if (!movedLeaves.empty()) {
    QTV_MeshScratch<uint8_t> polygonMarks(polygonCount, true, "the moved polygons");
    QTV_MeshScratch<uint8_t> vertexMarks(vertexCount, true, "the moved vertices' neighbours");
    uint8_t* const pm = polygonMarks.Data();
    uint8_t* const vm = vertexMarks.Data();
    int64_t work = 0;
    for (const Node* leaf : movedLeaves) work += leaf->GetVertexRangeSize();
    auto markPolygons = [&](int32_t first, int32_t end) {
      for (int32_t k = first; k < end; ++k) {
        const Node* leaf = movedLeaves[static_cast<size_t>(k)];
        for (int32_t i = leaf->vertexBegin; i < leaf->vertexEnd; ++i) {
          const int32_t v = lookups.GetVisibleVertex(i);
          if (v < 0 || v >= rows) continue;
          const int32_t* row = vertexPolygons.GetRow(v);
          for (int32_t j = 1; j <= row[0]; ++j)
            if (static_cast<uint32_t>(row[j]) < static_cast<uint32_t>(polygonCount))
              std::atomic_ref<uint8_t>(pm[row[j]]).store(1, std::memory_order_relaxed);
        }
      }
    };
    CrunchRange(static_cast<int32_t>(movedLeaves.size()), work, "MarkMovedPolygons", markPolygons);
    QTV_MeshParallelFor(polygonCount, "MovedPolygonNormals", [&](int32_t first, int32_t end) {
      for (int32_t p = first; p < end; ++p) {
        if (!pm[p]) continue;
        mesh->CalculatePolygonNormal(p);
        ForEachCornerVertex(mesh, p, [&](int32_t w) {
          if (static_cast<uint32_t>(w) < static_cast<uint32_t>(vertexCount))
            std::atomic_ref<uint8_t>(vm[w]).store(1, std::memory_order_relaxed);
        });
      }
    });
    QTV_MeshParallelFor(vertexCount, "MovedVertexNormals", [&](int32_t first, int32_t end) {
      for (int32_t v = first; v < end; ++v)
        if (vm[v]) mesh->CalculateVertexNormal(v);
    });
  }
  RefitMovedLeaves(targets, moved);
  return true;
}

void QTV_OctreeMeshContainer::InvalidateDisplayLists() {
  if (!root_) BuildOctree();
  DropDisplayLists(root_);
}

void QTV_OctreeMeshContainer::OctreeBoundsChanged() {
  if (!root_) BuildOctree();
  StopViewDependentWork();
  RefitBounds();
}

void QTV_OctreeMeshContainer::ClearLeafPaintMarks() {
  for (Node* leaf : leaves_) leaf->flags &= ~(Node::kPainted | Node::kPaintedSecond);
}
