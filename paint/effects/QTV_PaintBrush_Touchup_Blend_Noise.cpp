// The Noise effect's triangle routine.
#include "effects/QTV_TouchupEffects.h"

#include "base/QTV_Random.h"
#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffectFrame.h"

namespace {

// Each painting thread's own source of triangle seeds: seeded with one draw
// from the shared generator, and again whenever the shared one was seeded
// since. Triangles draw their seeds from it without the shared generator's
// lock, which every thread would otherwise take for every triangle.
struct ThreadSeeds {
  qtv_effects::NoiseGenerator generator;
  uint32_t seedCount = 0;
  bool seeded = false;
};
thread_local ThreadSeeds t_seeds;

int32_t NextTriangleSeed() {
  ThreadSeeds& seeds = t_seeds;
  const uint32_t count = QTV_RandomSeedCount();
  if (!seeds.seeded || seeds.seedCount != count) {
    seeds.generator.Seed(QTV_RandomInt(100000) + 100000);
    seeds.seedCount = count;
    seeds.seeded = true;
  }
  return seeds.generator.Draw(100000) + 100000;
}

// The triangle's own generator, seeded with the triangle's draw: its texels
// draw without any lock.
void SetUpNoise(QTV_Shader_Noise& shader) { shader.generator.Seed(NextTriangleSeed()); }

}  // namespace

bool TouchupBrush_RasterizeTriangle_Noise(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  QTV_TRACE("QTV_TouchupBrush::RasterizeTriangle_Noise", 2);
  return QTV_RunTouchupEffect<QTV_Shader_Noise, 0x52A3DD>(options, stroke, &SetUpNoise);
}

std::unique_ptr<QTV_TouchupEffectRun> TouchupBrush_MakeRun_Noise(const QTV_RasterizeOptions& options, const QTV_TouchupStrokeSnapshot& stroke) {
  // Each triangle draws its own seed, as the routine does.
  return QTV_MakeTouchupEffectRun<QTV_Shader_Noise, 0x52A3DD>(options, stroke, &SetUpNoise, true);
}
