// Orders points by their distance from an origin so that coincident points,
// within a tolerance, become neighbours (used to find welded vertices).
//
// Use: SetPoint for every row, Sort, then for each sorted position compare the
// following positions while KeysClose holds; those for which AreClose holds
// lie on top of each other.
#pragma once

#include <vector>

class QTV_PointSorter {
 public:
  // `dimension` is truncated to a whole number and kept within 1..3 (callers pass 3);
  // the first `dimension` coordinates of `origin` are copied.
  QTV_PointSorter(int count, const float* origin, float tolerance, float dimension);
  ~QTV_PointSorter();
  QTV_PointSorter(const QTV_PointSorter&) = delete;
  QTV_PointSorter& operator=(const QTV_PointSorter&) = delete;

  // For 0 <= row < count: item `row` gets the point (not copied: it must outlive
  // the sorter) and its distance from the origin as key. Other rows are ignored.
  void SetPoint(int row, const float* point);
  // Ascending keys (heap sort; keys within 2^-23 of each other keep no fixed order).
  void Sort();
  // The row at a sorted position; -1 outside 0..count-1.
  int GetIndex(int position) const;
  // |key(i) - key(j)| <= tolerance, i and j sorted positions.
  bool KeysClose(int i, int j) const;
  // The two positions' points are less than the tolerance apart.
  bool AreClose(int i, int j) const;

  int Count() const { return count_; }

 private:
  struct Item {
    int row = -1;
    float key = 0.0f;
    const float* point = nullptr;
  };
  bool Valid(int position) const { return position >= 0 && position < count_; }

  int dimension_;
  int count_;
  float tolerance_;
  float origin_[3] = {0.0f, 0.0f, 0.0f};
  Item* items_ = nullptr;
};
