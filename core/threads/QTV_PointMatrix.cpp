/*
 * Transforms arrays of xyz floats in place. Each public function packs its arguments into a
 * MatrixPass on its own stack, and Crunch runs the matching chunk function over it, directly or
 * split among workers. That stack lifetime suffices because the cruncher returns only after every
 * chunk has ended.
 */
#include "threads/QTV_PointMatrix.h"

#include "base/QTV_Math.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr float kIdentityTolerance = 1e-8f;
// Shorter passes run on the calling thread: waking the workers would cost more.
constexpr int32_t kCrunchMinimum = 4096;

struct MatrixPass {
  float* points = nullptr;
  const int32_t* indices = nullptr;  // null: every point
  const float* m = nullptr;
};

inline void CarryPoint(const float* m, float* p) {
  // Copied first because each output needs all three inputs: with m[1] = 1, m[4] = -1, m[12] = 5
  // and m[0], m[5], m[13] zero, (1, 2) becomes (3, 1); reading the overwritten x would give y = 3.
  const float x = p[0], y = p[1], z = p[2];
  p[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
  p[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
  p[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

int MultByMatrix_ThreadFunc(TThreadCruncherChunk* chunk) {
  const auto* pass = static_cast<const MatrixPass*>(chunk->data);
  // The 64-bit index keeps 3 * i from overflowing beyond 715,827,882 points.
  for (int64_t i = chunk->first; i < chunk->end; ++i) CarryPoint(pass->m, pass->points + 3 * i);
  return 0;
}

// Chunks split the index list, not the points, and write without locks, so a repeated index would
// be transformed twice or raced over by two workers.
int MultByMatrixIndexed_ThreadFunc(TThreadCruncherChunk* chunk) {
  const auto* pass = static_cast<const MatrixPass*>(chunk->data);
  for (int32_t i = chunk->first; i < chunk->end; ++i)
    CarryPoint(pass->m, pass->points + 3 * static_cast<int64_t>(pass->indices[i]));
  return 0;
}

void Crunch(int32_t count, TThreadCruncherFunction function, MatrixPass& pass, const char* name) {
  if (count < kCrunchMinimum) {
    // One chunk covering everything, as slot 0 of 1: 4095 items run here, 4096 go to the cruncher.
    TThreadCruncherChunk chunk{0, count, 0, 1, &pass};
    function(&chunk);
    return;
  }
  QTV_ThreadCrunch(count, function, &pass, name, 100);
}

}  // namespace

void MultiplyPointsByMatrix(float* points, int32_t count, const float* matrix) {
  if (!points || !matrix || count <= 0 || IsIdentityMatrix(matrix, kIdentityTolerance)) return;
  MatrixPass pass;
  pass.points = points;
  pass.m = matrix;
  Crunch(count, MultByMatrix_ThreadFunc, pass, "MultByMatrix_ThreadFunc");
}

void MultiplyIndexedPointsByMatrix(float* points, const float* matrix, const int32_t* indices, int32_t indexCount) {
  if (!points || !matrix || !indices || indexCount <= 0 || IsIdentityMatrix(matrix, kIdentityTolerance)) return;
  MatrixPass pass;
  pass.points = points;
  pass.indices = indices;
  pass.m = matrix;
  Crunch(indexCount, MultByMatrixIndexed_ThreadFunc, pass, "MultByMatrixIndexed_ThreadFunc");
}
