// Visited marks that cost nothing to clear: each element stores the number of
// the pass in which it was last marked, and starting a new pass only advances
// the current pass number, so every older mark goes stale at once.
//
//   marks.BeginPass(vertexCount);
//   for (...) if (!marks.IsMarked(v)) { marks.Mark(v); ... }
//
// No lock of its own: one thread uses an instance at a time, or its owner
// guards it (the mesh's mark channels do). Element indices are not checked;
// they lie in 0 .. Count() - 1 of the current pass.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"

class QTV_GenerationMarks : public QTV_SimpleArray<unsigned int> {
 public:
  QTV_GenerationMarks() = default;

  // Generation 0 and no marks; the storage is kept.
  void Reset();
  // Exactly n marks, all cleared, generation 0. The storage only grows.
  void Resize(int32_t n);
  // Starts a new pass over n elements: resizes when n differs from the last
  // pass, then advances the generation; nothing is marked afterwards.
  void BeginPass(int32_t n);

  void Mark(int32_t i) { Data()[i] = generation_; }
  void Unmark(int32_t i) { Data()[i] = ~generation_; }
  bool IsMarked(int32_t i) const { return Data()[i] == generation_; }

  // The number of marks of the current pass (the storage may hold more).
  int32_t Count() const { return count_; }
  uint32_t GetGeneration() const { return generation_; }
  // Sets the pass number directly; lets tests reach the counter's wrap.
  void SetGeneration(uint32_t generation) { generation_ = generation; }

 private:
  int32_t count_ = 0;
  uint32_t generation_ = 0;
};
