#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/QTV_MeshPages.h"

namespace {

constexpr uintptr_t kTwoMiB = uintptr_t(1) << 21;

uintptr_t Page() { return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)); }

// A fresh mapping of `bytes` that starts on a 2 MiB boundary, unmapped at the end.
struct FreshMapping {
  explicit FreshMapping(size_t bytes) : length(bytes + kTwoMiB) {
    raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      // Small pages only: a huge page would make the pages around the range resident too.
      madvise(raw, length, MADV_NOHUGEPAGE);
      base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kTwoMiB - 1) & ~(kTwoMiB - 1));
    }
  }
  ~FreshMapping() {
    if (raw != MAP_FAILED) munmap(raw, length);
  }
  size_t length;
  void* raw = MAP_FAILED;
  char* base = nullptr;
};

// The stretches as a walk over the pages gives them: every page that begins
// in the range, grouped by the 2 MiB of addresses it lies in.
std::vector<std::pair<uintptr_t, uintptr_t>> WalkedStretches(uintptr_t start, size_t bytes) {
  std::vector<std::pair<uintptr_t, uintptr_t>> stretches;
  const uintptr_t page = Page();
  for (uintptr_t p = (start + page - 1) / page * page; p + page <= start + bytes; p += page) {
    if (!stretches.empty() && stretches.back().second == p && (p & (kTwoMiB - 1)) != 0)
      stretches.back().second = p + page;
    else
      stretches.push_back({p, p + page});
  }
  return stretches;
}

struct Case {
  const char* name;
  size_t offset;  // from a 2 MiB boundary
  size_t bytes;
};
const Case kCases[] = {
    {"nothing", 0, 0},
    {"inside one page", 100, 2000},
    {"one page less a byte", 0, 4095},
    {"one whole page", 0, 4096},
    {"two MiB from a boundary", 0, kTwoMiB},
    {"two MiB from a page inside", 4096 * 3, kTwoMiB},
    {"odd start and end across three stretches", 12345, 2 * kTwoMiB + 777},
    {"five MiB from a boundary", 0, 5 * (size_t(1) << 20)},
    {"ends a byte short of a boundary", 8192 + 1, 2 * kTwoMiB - 8192 - 2},
    {"a little under two MiB across a boundary", kTwoMiB - 4096 * 9, kTwoMiB - 100000},
    {"a byte under the least taken", 4096, QTV_kMeshTakePagesMinimum - 1},
    {"the least taken", 4096 * 2, QTV_kMeshTakePagesMinimum},
};

}  // namespace

// The stretches cover the pages that begin in the range, each page once, none
// across a 2 MiB boundary, in address order; the partial pages at either end
// are left to whatever shares them.
TEST(MeshTakePages, StretchesAreTheRangesWholePagesCutAtEveryTwoMiB) {
  const uintptr_t base = uintptr_t(64) << 21;  // addresses only, never touched
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QTV_MeshPageStretches stretches(reinterpret_cast<const void*>(base + c.offset), c.bytes);
    const auto walked = WalkedStretches(base + c.offset, c.bytes);
    ASSERT_EQ(stretches.Count(), static_cast<int32_t>(walked.size()));
    for (int32_t k = 0; k < stretches.Count(); ++k) {
      EXPECT_EQ(stretches.First(k), walked[static_cast<size_t>(k)].first) << k;
      EXPECT_EQ(stretches.End(k), walked[static_cast<size_t>(k)].second) << k;
    }
  }
  EXPECT_EQ(QTV_MeshPageStretches(nullptr, 1 << 22).Count(), 0);
}

// Taken ahead, the range's whole pages of at least 2 MiB are in memory and
// hold what they held (written pages their values, fresh ones zeros); the
// pages past the range are not taken. Ranges below the minimum are left.
TEST(MeshTakePages, WholePagesOfTheRangeAreInMemoryWithTheirValues) {
  const uintptr_t page = Page();
#ifdef MADV_POPULATE_WRITE
  {
    FreshMapping probe(page);
    ASSERT_NE(probe.base, nullptr);
    if (madvise(probe.base, page, MADV_POPULATE_WRITE) != 0) GTEST_SKIP() << "the system takes no pages ahead";
  }
#else
  GTEST_SKIP() << "the system takes no pages ahead";
#endif
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t span = c.offset + c.bytes + 4 * page;
    FreshMapping mapping(span);
    ASSERT_NE(mapping.base, nullptr);
    const size_t pages = (span + page - 1) / page;
    // Every seventh page written beforehand, with its number.
    for (size_t p = 0; p < pages; p += 7) std::memcpy(mapping.base + p * page + 8, &p, sizeof(p));
    QTV_MeshTakePages(mapping.base + c.offset, c.bytes);
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(mapping.base, pages * page, resident.data()), 0);
    const size_t firstWhole = (c.offset + page - 1) / page, endWhole = (c.offset + c.bytes) / page;
    const bool taken = c.bytes >= QTV_kMeshTakePagesMinimum;
    for (size_t p = 0; p < pages; ++p) {
      const bool written = p % 7 == 0;
      const bool inside = p >= firstWhole && p < endWhole;
      EXPECT_EQ((resident[p] & 1) != 0, written || (taken && inside)) << "page " << p;
      size_t held = 0;
      if (written || (taken && inside)) std::memcpy(&held, mapping.base + p * page + 8, sizeof(held));
      EXPECT_EQ(held, written ? p : 0) << "page " << p;
    }
  }
}
