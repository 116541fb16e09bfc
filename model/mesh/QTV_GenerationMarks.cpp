#include "mesh/QTV_GenerationMarks.h"

#include <cstring>

#include "base/QTV_Errors.h"

namespace {

// Marks never wrap another owner's buffer.
void RefuseExternalData(const QTV_SimpleArray<unsigned int>& marks) {
  if (marks.WrapsExternalData()) QTV_ThrowError("ExternalDataNotAllowed");
}

}  // namespace

void QTV_GenerationMarks::Reset() {
  RefuseExternalData(*this);
  generation_ = 0;
  count_ = 0;
}

void QTV_GenerationMarks::Resize(int32_t n) {
  if (n < 0) n = 0;
  RefuseExternalData(*this);
  // Every mark is cleared below, so growing copies nothing over.
  if (Capacity() < n) {
    clear();
    if (!allocate(n)) {
      count_ = 0;
      generation_ = 0;
      QTV_ThrowError("Cannot allocate %d visited marks", n);
    }
  }
  count_ = n;
  RefuseExternalData(*this);
  if (n > 0) std::memset(Data(), 0, static_cast<size_t>(n) * sizeof(unsigned int));
  generation_ = 0;
}

void QTV_GenerationMarks::BeginPass(int32_t n) {
  if (n != count_) Resize(n);
  ++generation_;
  if (generation_ == 0xFFFFFFFFu) {
    // The counter is about to wrap: clear the stamps and number the passes
    // again from 1, as after a resize.
    RefuseExternalData(*this);
    if (count_ > 0) std::memset(Data(), 0, static_cast<size_t>(count_) * sizeof(unsigned int));
    generation_ = 1;
  }
}
