#include "culling/QTV_CullingGrid.h"

#include <algorithm>
#include <cmath>

int32_t QTV_CullingPolygons::AddPolygon(const int32_t* vertices, int32_t count) {
  if (cornerStart.empty()) cornerStart.push_back(0);
  corners.insert(corners.end(), vertices, vertices + count);
  cornerStart.push_back(static_cast<int32_t>(corners.size()));
  return GetPolygonCount() - 1;
}

int32_t QTV_CullingGrid::GetSizeFor(int64_t polygons) {
  const int64_t root = polygons > 0 ? static_cast<int64_t>(std::sqrt(static_cast<double>(polygons))) : 0;
  return static_cast<int32_t>(std::clamp<int64_t>(4 * root, 10, 2000));
}

void QTV_CullingGrid::Initialize(int32_t n) {
  n_ = std::max(n, 1);
  cellStart_.assign(static_cast<size_t>(n_) * n_ + 1, 0);
  storage_.clear();
  for (int axis = 0; axis < 3; ++axis) {
    boxMin_[axis] = 2.0f;
    boxMax_[axis] = -2.0f;
  }
  sets_ = nullptr;
}

void QTV_CullingGrid::Release() {
  cellStart_.clear();
  cellStart_.shrink_to_fit();
  storage_.clear();
  storage_.shrink_to_fit();
  sets_ = nullptr;
  n_ = 0;
}

void QTV_CullingGrid::PolygonBox(const QTV_CullingPolygons& set, int32_t polygon, float minimum[3],
                                 float maximum[3]) const {
  const int32_t begin = set.cornerStart[polygon], end = set.cornerStart[polygon + 1];
  for (int axis = 0; axis < 3; ++axis) minimum[axis] = maximum[axis] = 0.0f;
  for (int32_t c = begin; c < end; ++c) {
    const float* q = set.GetPosition(set.corners[c]);
    for (int axis = 0; axis < 3; ++axis) {
      if (c == begin || q[axis] < minimum[axis]) minimum[axis] = q[axis];
      if (c == begin || q[axis] > maximum[axis]) maximum[axis] = q[axis];
    }
  }
}

bool QTV_CullingGrid::CellRange(const float minimum[3], const float maximum[3], int32_t range[4]) const {
  for (int axis = 0; axis < 2; ++axis) {
    const float extent = boxMax_[axis] - boxMin_[axis];
    if (!(extent > 0.0f)) return false;
    const int32_t lo = static_cast<int32_t>(std::floor((minimum[axis] - boxMin_[axis]) / extent * n_));
    const int32_t hi = static_cast<int32_t>(std::ceil((maximum[axis] - boxMin_[axis]) / extent * n_));
    range[2 * axis] = std::clamp(lo, 0, n_ - 1);
    range[2 * axis + 1] = std::clamp(hi, 0, n_ - 1);
  }
  return true;
}

bool QTV_CullingGrid::Build(std::vector<QTV_CullingPolygons>& sets, QTV_CullingGridAbort* abort) {
  if (cellStart_.size() != static_cast<size_t>(n_) * n_ + 1) Initialize(n_);
  // The box of every corner of every candidate, widened by a thousandth on each side.
  float minimum[3], maximum[3];
  for (QTV_CullingPolygons& set : sets) {
    set.boxes.assign(6 * static_cast<size_t>(set.GetPolygonCount()), 0.0f);
    for (int32_t polygon : set.candidates) {
      float* box = &set.boxes[6 * static_cast<size_t>(polygon)];
      PolygonBox(set, polygon, box, box + 3);
    }
  }
  for (const QTV_CullingPolygons& set : sets)
    for (int32_t polygon : set.candidates) {
      PolygonBox(set, polygon, minimum, maximum);
      if (set.cornerStart[polygon] == set.cornerStart[polygon + 1]) continue;
      for (int axis = 0; axis < 3; ++axis) {
        boxMin_[axis] = std::min(boxMin_[axis], minimum[axis]);
        boxMax_[axis] = std::max(boxMax_[axis], maximum[axis]);
      }
    }
  for (int axis = 0; axis < 3; ++axis) {
    const float margin = 0.001f * (boxMax_[axis] - boxMin_[axis]);
    boxMin_[axis] -= margin;
    boxMax_[axis] += margin;
  }
  // Pass 0 counts entries per cell, pass 1 fills one block in cell order.
  std::vector<int32_t> fill;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t s = 0; s < sets.size(); ++s) {
      const QTV_CullingPolygons& set = sets[s];
      for (int32_t polygon : set.candidates) {
        if (abort && abort->ShouldAbortGrid()) {
          Initialize(n_);
          return false;
        }
        const float* box = &set.boxes[6 * static_cast<size_t>(polygon)];
        int32_t range[4];
        if (!CellRange(box, box + 3, range)) continue;
        for (int32_t y = range[2]; y <= range[3]; ++y)
          for (int32_t x = range[0]; x <= range[1]; ++x) {
            const size_t cell = static_cast<size_t>(x) + static_cast<size_t>(y) * n_;
            if (pass == 0) {
              cellStart_[cell + 1] += 2;
            } else {
              storage_[fill[cell]++] = static_cast<int32_t>(s);
              storage_[fill[cell]++] = polygon;
            }
          }
      }
    }
    if (pass == 0) {
      for (size_t cell = 1; cell < cellStart_.size(); ++cell) cellStart_[cell] += cellStart_[cell - 1];
      storage_.assign(static_cast<size_t>(cellStart_.back()), 0);
      fill.assign(cellStart_.begin(), cellStart_.end() - 1);
    }
  }
  sets_ = &sets;
  return true;
}

bool QTV_CullingGrid::PolygonOccludes(const QTV_CullingPolygons& set, int32_t polygon, uint32_t meshID,
                                      int32_t vertex, const float p[3]) const {
  const float* minimum = &set.boxes[6 * static_cast<size_t>(polygon)];
  const float* maximum = minimum + 3;
  const float t = boxTolerance_;
  if (p[0] < minimum[0] - t || p[0] > maximum[0] + t || p[1] < minimum[1] - t || p[1] > maximum[1] + t) return false;
  if (minimum[2] - t > p[2]) return false;  // the polygon lies wholly behind the point
  const int32_t begin = set.cornerStart[polygon], end = set.cornerStart[polygon + 1];
  if (set.meshID == meshID)
    for (int32_t c = begin; c < end; ++c)
      if (set.corners[c] == vertex) return false;
  const float* a = set.GetPosition(set.corners[begin]);
  for (int32_t i = begin + 2; i < end; ++i) {
    const float* b = set.GetPosition(set.corners[i - 1]);
    const float* c = set.GetPosition(set.corners[i]);
    const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double d[3] = {double(p[0]) - a[0], double(p[1]) - a[1], double(p[2]) - a[2]};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (n[2] < 0.0) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
    if (!(d[0] * n[0] + d[1] * n[1] + d[2] * n[2] > planeTolerance_)) continue;  // not behind the plane
    const double aa = e1[0] * e1[0] + e1[1] * e1[1], cc = e2[0] * e2[0] + e2[1] * e2[1];
    const double bb = e1[0] * e2[0] + e1[1] * e2[1];
    const double det = aa * cc - bb * bb;
    if (std::fabs(det) < 1e-30) continue;
    const double d1 = d[0] * e1[0] + d[1] * e1[1], d2 = d[0] * e2[0] + d[1] * e2[1];
    const double s = (d2 * aa - d1 * bb) / det;  // weight of c
    const double r = (d1 * cc - d2 * bb) / det;  // weight of b
    if (s > -1e-5 && r > -1e-5 && s + r < 1.00001) return true;
  }
  return false;
}

bool QTV_CullingGrid::IsOccluded(uint32_t meshID, int32_t vertex, const float p[3], bool outsideCountsVisible) const {
  if (!outsideCountsVisible && (p[0] < -1.0f || p[0] > 1.0f || p[1] < -1.0f || p[1] > 1.0f)) return true;
  if (!sets_ || n_ <= 0) return !outsideCountsVisible;
  const float ex = boxMax_[0] - boxMin_[0], ey = boxMax_[1] - boxMin_[1];
  const float fx = ex > 0.0f ? (p[0] - boxMin_[0]) / ex * n_ : -1.0f;
  const float fy = ey > 0.0f ? (p[1] - boxMin_[1]) / ey * n_ : -1.0f;
  // Columns and rows truncate toward zero, as cell ranges do.
  if (!(fx > -1.0f) || !(fy > -1.0f) || fx >= float(n_) || fy >= float(n_)) return !outsideCountsVisible;
  const size_t cell = static_cast<size_t>(static_cast<int32_t>(fx)) + static_cast<size_t>(static_cast<int32_t>(fy)) * n_;
  for (int32_t e = cellStart_[cell]; e < cellStart_[cell + 1]; e += 2)
    if (PolygonOccludes((*sets_)[storage_[e]], storage_[e + 1], meshID, vertex, p)) return true;
  return false;
}
