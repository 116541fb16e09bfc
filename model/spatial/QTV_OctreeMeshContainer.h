// The octree of a mesh's visible geometry. Its leaves own contiguous ranges of
// the lookups container's visible vertex and polygon lists: packing reorders
// those lists so that every node, leaf or not, covers one range of each. Each
// node carries its cell box, the box of its content, the box of its polygon
// normals and a display list, so that drawing, culling and picking skip whole
// subtrees and redraw only what changed.
//
// Built lazily (the first getter that needs the root builds it), discarded by
// InvalidateOctree, refitted by OctreeBoundsChanged after vertices moved.
// There is no lock: whoever builds, discards or refits first stops the
// view-dependent workers that walk the tree (QTV_Managers::StopViewDependentWork).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/QTV_Lists.h"
#include "mesh/QTV_MeshContainer.h"

struct QTV_DisplayList;
struct QTV_ViewportView;
class QTV_OctreePickTree;

template <class T>
class QTV_OctreeNode {
 public:
  // Flag bits.
  static constexpr uint32_t kHasChildren = 2;
  static constexpr uint32_t kSelected = 0x10000;      // the leaf holds a selected vertex or polygon
  static constexpr uint32_t kPainted = 0x40000;       // the touch-up brush painted one of its polygons
  static constexpr uint32_t kPaintedSecond = 0x80000;  // cleared together with kPainted
  static constexpr uint32_t kListCurrent = 0x100000;   // the renderer's display list is current

  // Cell and content box both set to the given box; ranges -1; depth the
  // parent's + 1 (0 without a parent); mesh the parent's; no children.
  QTV_OctreeNode(QTV_OctreeNode* parent, const float minimum[3], const float maximum[3]);
  // Releases the display list, deletes the children, frees the lists.
  virtual ~QTV_OctreeNode();
  QTV_OctreeNode(const QTV_OctreeNode&) = delete;
  QTV_OctreeNode& operator=(const QTV_OctreeNode&) = delete;

  // Build-time lists; the capacity grows by the count, 2 to 10000 at a time.
  void AddVertex(T vertex);
  void AddPolygon(T polygon);
  void ClearLists();
  // Deletes the eight children (they become null).
  void DeleteChildren();

  bool HasChildren() const { return (flags & kHasChildren) != 0; }
  // The leaf's vertices moved: its pick tree (if any) is refitted before the
  // next pick uses it. Whoever moves vertices calls it for every leaf whose
  // polygons changed (the refit does for the leaves it fits).
  // The leaf's box may have changed too: the mesh's pick index of the
  // leaves is brought up to date before the next pick, and the next refit
  // fits the leaf again whatever its positions' hash says.
  void PickTreeMoved();
  int32_t GetVertexRangeSize() const { return vertexEnd - vertexBegin; }
  int32_t GetPolygonRangeSize() const { return polygonEnd - polygonBegin; }

  // ---- Fields, read and written directly by the tree's clients ----
  QTV_DisplayList* displayList = nullptr;  // owned; its GL list is released when lists are dropped
  bool mark = false;                       // refit mark
  QTV_SimpleArray<T> vertexList;           // build time only
  QTV_SimpleArray<T> polygonList;          // build time only
  int32_t depth = 0;
  uint32_t flags = 0;
  QTV_OctreeNode* parent = nullptr;
  // Octants as (x, y, z) halves, lo/hi: 0 lll, 1 hll, 2 hhl, 3 lhl, 4 llh, 5 hlh, 6 hhh, 7 lhh.
  QTV_OctreeNode* children[8] = {};
  QTV_Mesh* mesh = nullptr;
  float contentMin[3], contentMax[3];
  float cellMin[3], cellMax[3];
  float normalMin[3] = {0.0f, 0.0f, 0.0f}, normalMax[3] = {0.0f, 0.0f, 0.0f};
  int32_t polygonBegin = -1, polygonEnd = -1;  // half-open range into the visible polygon list
  int32_t vertexBegin = -1, vertexEnd = -1;    // half-open range into the visible vertex list
  // The leaf's pick tree (owned, built ahead by BuildPickTrees or by the
  // first pick that reaches the leaf) and its state: none, stale (refit
  // before use), current, or being built or refitted (a move meanwhile
  // leaves it stale).
  static constexpr uint32_t kPickTreeNone = 0, kPickTreeStale = 1, kPickTreeCurrent = 2, kPickTreeBuilding = 3;
  QTV_OctreePickTree* pickTree = nullptr;
  std::atomic<uint32_t> pickTreeState{kPickTreeNone};
  // A fitted leaf: a hash of its vertices' displayed positions when it was
  // last fitted (the refit after a change fits again only the leaves whose
  // vertices, or whose neighbours' vertices, moved since).
  uint64_t fitHash = 0;
  // PickTreeMoved since the leaf's last fit: its vertices, or those of its
  // polygons, may have moved (and moved back) without a refit.
  bool movedSinceFit = false;
};

extern template class QTV_OctreeNode<int>;
using QTV_OctreeNodeInt = QTV_OctreeNode<int>;

class QTV_OctreeMeshContainer : public QTV_MeshContainerMesh {
 public:
  using Node = QTV_OctreeNode<int>;

  QTV_OctreeMeshContainer() = default;
  // InvalidateOctree.
  virtual ~QTV_OctreeMeshContainer();

  // ---- Slots after the container interface ----
  // Builds when missing; releases every node's display list and clears its kListCurrent.
  virtual void InvalidateDisplayLists();
  // Builds when missing; stops the view-dependent workers; RefitBounds.
  virtual void OctreeBoundsChanged();
  // Builds the tree from scratch: split to the maximum depth, distribute the
  // visible vertices by base position, assign each visible polygon that is
  // not hidden to the leaf of the first of its vertices met, pack, refit.
  virtual void BuildOctree();
  // Packs the leaves' lists into the visible lists, collapses nodes of fewer
  // than 10 vertices, recollects the leaves and builds the polygon leaf index.
  virtual void PackLeafLists();
  virtual void BuildPolygonLeafIndex();

  // ---- Picking (QTV_OctreePickTree.cpp) ----
  // The leaves with polygons a pick at the projected rectangle may reach, by
  // a bounding-volume hierarchy over the leaves' content boxes (rebuilt
  // when a leaf moved since): a superset of those whose boxes reach it.
  void CollectPickCandidates(const float viewProjection[16], const float rectangleMin[2],
                             const float rectangleMax[2], std::vector<Node*>& out);
  // A leaf's pick tree or box changed (QTV_OctreeNode::PickTreeMoved).
  void NotePickTreeMoved() { pickGeneration_.fetch_add(1, std::memory_order_relaxed); }
  // Builds, on the workers, the pick tree of every leaf with polygons that
  // has none and refits the stale ones, and the index of the leaves: the
  // work the next picks would do leaf by leaf, done ahead. Nothing without
  // a tree or when nothing changed since the last call; answers the leaf
  // trees built or refitted. Interface thread; picks may run meanwhile.
  // The viewports' idle pass has QTV_PickTreesAhead do the same work off
  // the interface thread after a mesh was built or changed.
  int32_t BuildPickTrees();
  // The tree is built and a leaf's pick tree or box changed since the last
  // BuildPickTrees (or it never ran for this tree).
  bool ArePickTreesPending() const {
    return root_ && pickTreesGeneration_.load(std::memory_order_acquire) !=
                        pickGeneration_.load(std::memory_order_relaxed);
  }

  // ---- Other operations ----
  // Stops the view-dependent workers; deletes the tree, the leaf list and the index.
  void InvalidateOctree();
  bool IsBuilt() const { return root_ != nullptr; }
  // How many times the tree was built from scratch (BuildOctree); a tree
  // built again since a caller looked is another tree.
  uint32_t GetBuildCount() const { return buildCount_; }
  // Each of these builds the tree when missing.
  Node* GetRootNode();
  // The leaf of a visible polygon that is not hidden; null for any other polygon.
  // Inline: the strokes ask it for every polygon around the moved vertices.
  Node* GetPolygonLeaf(int32_t polygon) {
    if (!root_) [[unlikely]]
      BuildOctree();
    if (static_cast<size_t>(static_cast<uint32_t>(polygon)) >= polygonLeafIndex_.size()) return nullptr;
    const int32_t leaf = polygonLeafIndex_[static_cast<uint32_t>(polygon)];
    return static_cast<size_t>(static_cast<uint32_t>(leaf)) < leaves_.size() ? leaves_[static_cast<uint32_t>(leaf)]
                                                                               : nullptr;
  }
  // A copy of the leaf list (depth first, in child order).
  std::vector<Node*> GetLeaves();
  // A different depth discards the tree.
  void SetMaxDepth(int32_t depth);
  int32_t GetMaxDepth() const { return maxDepth_; }
  static int32_t GetDefaultMaxDepth() { return 4; }
  // Clears the refit mark of the node and all its descendants.
  static void ClearNodeMarks(Node* node);
  // Builds when missing; clears the marks; the leaves whose boxes may have
  // changed since the last fit are fitted again, and their ancestors take the
  // union of their children: the same boxes as RefitNode(root), at the cost
  // of a pass over the positions and of the moved region. The whole tree is
  // fitted when it never was, or when the margin (the base diagonal) changed.
  void RefitBounds();
  // Content box: the displayed corners of the polygons of the node's vertices,
  // widened by diagonal * 0.0001 / 2^depth; normal box: their polygon normals;
  // ancestors take copies (first time in the pass) or grow. Every leaf under
  // the node is fitted.
  void RefitNode(Node* node);
  // After vertices moved and nothing else changed (no polygon or vertex
  // added or removed, no hidden flags): the polygon and vertex normals
  // around the moved vertices, then RefitBounds' work, the moved leaves found
  // once for both. The normals are those of QTV_Mesh::CalculateNormals(false)
  // and the boxes those of RefitBounds. False, with nothing done, where that
  // cannot be told from the leaves (no fitted tree, a changed margin, or
  // corner normals of their own that need the hard-edge pass): the caller
  // then recalculates all the normals and refits.
  bool RefreshMovedRegion();
  // The leaves the last RefitBounds fitted (all of them after a full fit).
  int32_t GetLastRefitLeafCount() const { return lastRefitLeaves_; }
  // Of those, the leaves whose boxes came from the one pass over the polygons
  // that fits many small leaves at once (the others walked their own rows).
  int32_t GetLastPolygonPassFitCount() const { return lastPassFits_; }
  // Clears kPainted and kPaintedSecond on every leaf.
  void ClearLeafPaintMarks();

  // ---- View tests (QTV_OctreeQueries.cpp) ----
  // True: skip the node. Frustum (content box against the view's frustum,
  // margin 2^-23), backface (normal box against the view direction) and
  // screen-rectangle tests (projected content box grown by 0.01 against the
  // rectangle), each when asked; symmetric makes the boxes symmetric about
  // the mesh's symmetry plane first.
  bool IsNodeCulled(const QTV_ViewportView* view, Node* node, bool frustumTest, bool backfaceTest, bool rectangleTest,
                    const float rectangleMin[3], const float rectangleMax[3], bool symmetric);
  // The polygon's view box leaves [-1.01, 1.01] in x or y (false when skip
  // or not test). The middle arguments are the shared filter layout, unused.
  bool IsPolygonOutsideView(int32_t polygon, bool test, bool unused1, bool unused2, void* unused3, void* unused4,
                            bool skip);
  // The vertex in view leaves [-1, 1] in x or y (false when not test, and
  // always false when mirrored).
  bool IsVertexOutsideView(int32_t vertex, bool test, bool unused1, bool unused2, void* unused3, void* unused4,
                           bool mirrored);

 private:
  void CollectLeaves();
  // The index of the leaves again when a leaf changed since it was built;
  // the caller holds the index lock (QTV_OctreePickTree.cpp).
  void UpdatePickIndex();
  // BuildPickTrees' work: the trees of the leaves that are not current and
  // the index; with `cancel` set meanwhile, the leaves not begun are left
  // and the trees stay pending. Answers the leaves made.
  friend class QTV_PickTreesAhead;
  int32_t MakePickTrees(const std::atomic<bool>* cancel);
  // A leaf with polygons whose tree is not current.
  bool HasPickTreesToMake() const;
  // The refit targets (leaves with vertices) and which of them moved since
  // their fit; false when the whole tree must be fitted.
  bool FindMovedLeaves(std::vector<Node*>& targets, std::vector<uint8_t>& moved);
  // Fits the moved leaves and those whose boxes meet theirs, and their ancestors.
  void RefitMovedLeaves(const std::vector<Node*>& targets, const std::vector<uint8_t>& moved);

  std::vector<int32_t> polygonLeafIndex_;  // per polygon: position of its leaf in the leaf list, -1 for none
  int32_t maxDepth_ = 2;
  Node* root_ = nullptr;
  // The base diagonal of the last fit of the whole tree; negative: none yet.
  float fitDiagonal_ = -1.0f;
  int32_t lastRefitLeaves_ = 0;
  int32_t lastPassFits_ = 0;
  uint32_t buildCount_ = 0;
  // The pick index of the leaves (owned) and the generation it was built at.
  QTV_OctreePickTree* pickIndex_ = nullptr;
  uint32_t pickIndexGeneration_ = 0;
  std::vector<Node*> pickIndexLeaves_;
  std::atomic<uint32_t> pickGeneration_{1};
  // The generation the last BuildPickTrees left every tree current at.
  std::atomic<uint32_t> pickTreesGeneration_{0};
  std::vector<Node*> leaves_;
};
