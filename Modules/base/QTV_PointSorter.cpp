/*
 * Each item carries a row number, a borrowed point and that point's distance from the origin, and
 * a heap sort puts the items in ascending order of distance. Points that lie together have nearly
 * equal distances, so only neighbouring positions need comparing: KeysClose ends the scan cheaply
 * and AreClose measures the real gap. Rows are filled before sorting; afterwards an index means a
 * sorted position.
 */
#include "base/QTV_PointSorter.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kKeyTolerance = 1.1920929e-7f;  // 2^-23

float Distance(const float* a, const float* b, int dimension) {
  float sum = 0.0f;
  for (int k = 0; k < dimension; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(sum);
}

}  // namespace

QTV_PointSorter::QTV_PointSorter(int count, const float* origin, float tolerance, float dimension)
    : dimension_(static_cast<int>(dimension)), count_(count > 0 ? count : 0), tolerance_(tolerance) {
  if (!(dimension_ >= 1)) dimension_ = 1;
  if (dimension_ > 3) dimension_ = 3;
  if (origin)
    for (int k = 0; k < dimension_; ++k) origin_[k] = origin[k];
  if (count_ > 0) items_ = new Item[static_cast<size_t>(count_)];
}

QTV_PointSorter::~QTV_PointSorter() { delete[] items_; }

void QTV_PointSorter::SetPoint(int row, const float* point) {
  if (!Valid(row) || !point) return;
  // Row and slot agree only until Sort moves the items; a later call would overwrite whichever
  // item now stands there.
  items_[row].row = row;
  items_[row].point = point;
  items_[row].key = Distance(point, origin_, dimension_);
}

void QTV_PointSorter::Sort() {
  if (count_ < 1) return;
  // Sift-down within heap[0..size): children move up while their key, less the
  // tolerance, exceeds the key of the item being placed.
  auto siftDown = [](Item* heap, int size, int position) {
    Item placed = heap[position];
    for (;;) {
      int child = 2 * position + 1;
      if (child >= size) break;
      if (child + 1 < size && heap[child + 1].key - kKeyTolerance > heap[child].key) ++child;
      if (!(heap[child].key - kKeyTolerance > placed.key)) break;
      heap[position] = heap[child];
      position = child;
    }
    heap[position] = placed;
  };

  // Starts at the last item that has a child: with 5 items that is 1, whose children are 3 and 4.
  for (int p = (count_ - 2) / 2; p >= 0; --p) siftDown(items_, count_, p);
  std::vector<Item> sorted(static_cast<size_t>(count_));
  for (int size = count_; size > 0; --size) {
    // The root leaves for the back of the result, and the last leaf takes its place.
    sorted[static_cast<size_t>(size - 1)] = items_[0];
    items_[0] = items_[size - 1];
    siftDown(items_, size - 1, 0);
  }
  std::memcpy(items_, sorted.data(), sizeof(Item) * static_cast<size_t>(count_));
}

int QTV_PointSorter::GetIndex(int position) const { return Valid(position) ? items_[position].row : -1; }

bool QTV_PointSorter::KeysClose(int i, int j) const {
  return Valid(i) && Valid(j) && std::fabs(items_[i].key - items_[j].key) <= tolerance_;
}

bool QTV_PointSorter::AreClose(int i, int j) const {
  // The test below is strict, unlike KeysClose: with a tolerance of 0 even identical points are
  // not close.
  if (!Valid(i) || !Valid(j) || !items_[i].point || !items_[j].point) return false;
  return Distance(items_[i].point, items_[j].point, dimension_) < tolerance_;
}
