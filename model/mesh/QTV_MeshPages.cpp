#include "mesh/QTV_MeshPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr uintptr_t kStretch = uintptr_t(1) << 21;

uintptr_t PageSize() {
  static const uintptr_t size = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<uintptr_t>(page) : uintptr_t(4096);
  }();
  return size;
}

#ifdef MADV_POPULATE_WRITE
// Whether this system knows the advice (older kernels answer EINVAL for
// it): asked once, of a page of our own, so that a system without it costs
// no failing call for every stretch of every pass.
bool SystemTakesPages() {
  static const bool takes = [] {
    const size_t page = static_cast<size_t>(PageSize());
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    const bool known = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
    munmap(probe, page);
    return known;
  }();
  return takes;
}
#endif

}  // namespace

QTV_MeshPageStretches::QTV_MeshPageStretches(const void* data, size_t bytes) {
  if (!data || bytes == 0) return;
  const uintptr_t page = PageSize();
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  if (bytes > UINTPTR_MAX - start) return;
  // The pages that begin in the range: the one it starts inside, when it
  // starts inside one, is shared with whatever lies before.
  begin_ = (start + page - 1) & ~(page - 1);
  end_ = (start + bytes) & ~(page - 1);
  if (end_ <= begin_) return;
  firstStretch_ = begin_ & ~(kStretch - 1);
  count_ = static_cast<int32_t>((end_ - firstStretch_ + kStretch - 1) / kStretch);
}

uintptr_t QTV_MeshPageStretches::First(int32_t k) const {
  return std::max(begin_, firstStretch_ + static_cast<uintptr_t>(k) * kStretch);
}

uintptr_t QTV_MeshPageStretches::End(int32_t k) const {
  return std::min(end_, firstStretch_ + static_cast<uintptr_t>(k + 1) * kStretch);
}

void QTV_MeshTakePages(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes < QTV_kMeshTakePagesMinimum || !SystemTakesPages()) return;
  const QTV_MeshPageStretches stretches(data, bytes);
  if (stretches.Count() <= 0) return;
  // One stretch a run: the runs go to as many threads as there are
  // stretches (up to the cruncher's), each writing page tables of its own.
  QTV_ThreadCrunchDealt(stretches.Count(), 1, "MeshTakePages", [&stretches](int32_t first, int32_t end) {
    for (int32_t k = first; k < end; ++k) {
      const uintptr_t from = stretches.First(k), to = stretches.End(k);
      // A stretch the system cannot fill (short of memory) answers an
      // error: the pass then takes those pages itself.
      if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
  });
#else
  (void)data;
  (void)bytes;
#endif
}
