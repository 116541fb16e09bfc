// The pick tree of one octree leaf: a bounding-volume hierarchy over the
// leaf's polygons (its range of the visible polygon list), so that a pick
// tests the few polygons whose boxes reach the pick instead of all of them.
// Boxes are in scene space, of the displayed positions.
//
// Built ahead for every leaf on the workers, in the background, when the
// program is idle after the octree was built (QTV_PickTreesAhead), or else the
// first time a pick reaches the leaf; when the leaf's vertices move (a refit
// of the leaf, or a stroke growing it) the tree is marked stale and the next
// idle pass or pick refits its boxes, keeping its shape.
#pragma once

#include <cstdint>
#include <vector>

template <class T>
class QTV_OctreeNode;

class QTV_OctreePickTree {
 public:
  struct Box {
    float lo[3], hi[3];
  };
  // A node: leaf when count > 0 (polygon entries first .. first + count - 1),
  // else its two children are the pair `first`, after its own in the array.
  struct Node {
    Box box;
    int32_t first;
    int32_t count;
  };
  // Children come in pairs, one cache line each; pair 0 holds the root alone.
  struct alignas(64) Pair {
    Node node[2];
  };

  // The tree of the leaf's polygons as they are now.
  void Build(const QTV_OctreeNode<int>* leaf);
  // A tree over the given boxes (entries: position = the box's index).
  void BuildOverBoxes(const std::vector<Box>& boxes);
  // The boxes again from the polygons' current positions, the shape kept.
  void Refit(const QTV_OctreeNode<int>* leaf);

  // A polygon of the leaf: its position in the visible polygon list, the
  // polygon, its corner count and, for up to four corners, its corner
  // vertices (kept here so that a pick reads the tree and the positions
  // only; the tree is dropped with the octree when the polygons change).
  struct Entry {
    int32_t position;
    int32_t polygon;
    int32_t cornerCount;
    int32_t corners[4];
  };
  static constexpr int32_t kKeptCorners = 4;

  const std::vector<Pair>& GetPairs() const { return pairs_; }
  bool IsEmpty() const { return pairs_.empty(); }
  const std::vector<Entry>& GetEntries() const { return entries_; }

 private:
  // The tree over entries_ with their boxes.
  void BuildTree(std::vector<Box>& boxes);

  std::vector<Pair> pairs_;
  std::vector<Entry> entries_;
};

// The leaf's pick tree, built or refitted first when needed. Safe to call
// from several threads at once (one of them builds).
const QTV_OctreePickTree* QTV_GetLeafPickTree(QTV_OctreeNode<int>* leaf);
