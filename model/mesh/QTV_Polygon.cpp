#include "mesh/QTV_Polygon.h"

#include <cstring>
#include <vector>

#include "mesh/QTV_CornerPool.h"
#include "mesh/QTV_MeshParallel.h"
#include "base/QTV_Trace.h"

namespace {

// A pool array for n corners, each (-1, -1, -1); null for 0, for counts above
// the largest pool and when memory ran out.
QTV_PolygonCorner* TakeCorners(uint16_t n) {
  if (n == 0 || n > QTV_Polygon::MaxCorners) return nullptr;
  auto* corners = static_cast<QTV_PolygonCorner*>(QTV_CornerPoolTable::Get().GetPool(n).Allocate());
  if (corners)
    for (uint16_t i = 0; i < n; ++i) corners[i] = QTV_PolygonCorner();
  return corners;
}

template <class T>
T ReadLittleEndian(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));  // the program runs on little-endian machines only
  return value;
}

}  // namespace

void QTV_Polygon::SetCornerCount(int32_t n) {
  ReleaseCorners();
  cornerCount = static_cast<int16_t>(n);
  corners = TakeCorners(static_cast<uint16_t>(cornerCount));
}

void QTV_Polygon::ReleaseCorners() {
  const auto n = static_cast<uint16_t>(cornerCount);
  if (!corners || n > MaxCorners) return;
  if (QTV_CornerPoolTable::Get().GetPool(n).Release(corners)) corners = nullptr;
}

void QTV_Polygon::CopyFrom(const QTV_Polygon& other) {
  if (&other == this) return;
  CopyAttributesFrom(other);
  SetCornerCount(other.cornerCount);
  if (!corners || !other.corners) return;
  for (int32_t i = 0; i < cornerCount; ++i) corners[i].CopyFrom(other.corners[i]);
}

void QTV_Polygon::RemoveCorner(int32_t index) {
  const int32_t n = cornerCount;
  if (!corners || index < 0 || index >= n) return;
  QTV_PolygonCorner* moved = TakeCorners(static_cast<uint16_t>(n - 1));
  if (moved || n == 1) {
    for (int32_t i = 0, j = 0; i < n; ++i)
      if (i != index) moved[j++] = corners[i];
    ReleaseCorners();
    corners = moved;
  } else {
    // No memory for the smaller array: shift in place and keep the old one,
    // which then stays with its pool until the process ends.
    std::memmove(corners + index, corners + index + 1, sizeof(QTV_PolygonCorner) * static_cast<size_t>(n - 1 - index));
  }
  cornerCount = static_cast<int16_t>(n - 1);
}

namespace {

// Corner arrays taken ahead for a run of stored records with one corner
// count, under one lock of the pool: the arrays and their order are those
// the records would take one at a time.
class RunOfCornerArrays {
 public:
  // An array for record i of n corners, from the run (its corners unset: the
  // caller writes them all), or a new run when the run is spent or of
  // another count.
  QTV_PolygonCorner* Take(const QTV_Polygon* polygons, int32_t i, int32_t count, const char* p, int64_t left,
                          uint16_t n) {
    if (next_ >= taken_ || n != corners_) Fill(polygons, i, count, p, left, n);
    if (next_ >= taken_) return TakeCorners(n);
    return static_cast<QTV_PolygonCorner*>(arrays_[next_++]);
  }

 private:
  static constexpr int32_t kRun = 256;

  // Looks ahead from record i (at p, `left` bytes, -1 = trusted) for records
  // of n corners that the reader will decode in full and that hold no
  // corners (a record giving corners back first would change which arrays
  // the pool hands out), and takes their arrays.
  void Fill(const QTV_Polygon* polygons, int32_t i, int32_t count, const char* p, int64_t left, uint16_t n) {
    next_ = taken_ = 0;
    corners_ = n;
    if (n == 0 || n > QTV_Polygon::MaxCorners) return;
    int32_t run = 0;
    const int64_t bytes = 6 + 8 * static_cast<int64_t>(n);
    for (int32_t k = i; k < count && run < kRun; ++k, ++run) {
      if (left >= 0 && left < bytes) break;
      if (ReadLittleEndian<int16_t>(p + 4) != static_cast<int16_t>(n) || (k > i && polygons[k].corners)) break;
      p += bytes;
      if (left >= 0) left -= bytes;
    }
    taken_ = QTV_CornerPoolTable::Get().GetPool(n).AllocateMany(run, arrays_);
  }

  void* arrays_[kRun];
  int32_t next_ = 0;
  int32_t taken_ = 0;
  uint16_t corners_ = 0;
};

}  // namespace

bool ConvertArrayToPolygons(QTV_Polygon* polygons, int32_t count, const char* buffer, int64_t length) {
  QTV_TRACE("ConvertArrayToPolygons", 1);
  // First pass, in record order: each record's header, and its corner array
  // from the pool (the order decides which arrays the records get). The
  // offset of every kStride-th record is kept for the second pass.
  constexpr int32_t kStride = 1024;
  std::vector<int64_t> offsets;
  offsets.reserve(static_cast<size_t>(count / kStride) + 1);
  const char* p = buffer;
  int64_t left = length;
  int32_t decoded = 0;  // records read in full; those after have no corners
  bool complete = true;
  RunOfCornerArrays run;
  for (int32_t i = 0; i < count; ++i) {
    QTV_Polygon& record = polygons[i];
    record.ReleaseCorners();
    record.material = -1;
    record.group = -1;
    record.cornerCount = 0;
    record.corners = nullptr;
    if (!complete) continue;
    if (length >= 0 && left < 6) {
      complete = false;
      continue;
    }
    const auto material = ReadLittleEndian<int16_t>(p);
    const auto group = ReadLittleEndian<int16_t>(p + 2);
    const auto n = ReadLittleEndian<int16_t>(p + 4);
    const int64_t cornerBytes = n > 0 ? static_cast<int64_t>(n) * 8 : 0;
    if (length >= 0 && (n < 0 || left - 6 < cornerBytes)) {
      complete = false;
      continue;
    }
    if (i % kStride == 0) offsets.push_back(p - buffer);
    record.material = material;
    record.group = group;
    record.cornerCount = n;
    if (n > 0) record.corners = run.Take(polygons, i, count, p, left, static_cast<uint16_t>(n));
    p += 6 + cornerBytes;
    left -= 6 + cornerBytes;
    decoded = i + 1;
  }

  // Second pass, on the worker threads: the corners of the records read in
  // full. Each record holds an array of its own by now, so the ranges write
  // apart; on a fresh pool this is the first touch of the corner memory.
  QTV_MeshParallelFor(decoded, "StoredPolygonCorners", [&](int32_t first, int32_t end) {
    const char* at = buffer + offsets[static_cast<size_t>(first / kStride)];
    auto recordBytes = [](const QTV_Polygon& record) {
      return 6 + (record.cornerCount > 0 ? 8 * static_cast<int64_t>(record.cornerCount) : 0);
    };
    for (int32_t i = first - first % kStride; i < first; ++i) at += recordBytes(polygons[i]);
    for (int32_t i = first; i < end; ++i) {
      const QTV_Polygon& record = polygons[i];
      const int32_t n = record.cornerCount;
      if (!record.corners) {
        at += recordBytes(record);
        continue;
      }
      at += 6;
      QTV_PolygonCorner* corners = record.corners;
      for (int32_t c = 0; c < n; ++c, at += 8) {
        corners[c].vertex = ReadLittleEndian<int32_t>(at);
        corners[c].textureVertex = ReadLittleEndian<int32_t>(at + 4);
        corners[c].normal = -1;
      }
    }
  });
  return complete;
}

int64_t PolygonArrayByteSize(const QTV_Polygon* polygons, int32_t count) {
  int64_t bytes = 0;
  for (int32_t i = 0; i < count; ++i) bytes += 6 + 8 * static_cast<int64_t>(polygons[i].cornerCount < 0 ? 0 : polygons[i].cornerCount);
  return bytes;
}
