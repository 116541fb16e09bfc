// Many workers painting one map give the image one worker gives, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "effect_scene.h"
#include "effects/QTV_TouchupEffects.h"
#include "qtv_test_data.h"

namespace {

// The UV triangles of an OBJ file (faces fanned), in 0..1.
std::vector<std::array<float, 6>> UvTriangles(const std::string& path) {
  // A file that cannot be opened yields no lines, so the result is an empty list and not an error;
  // the test's size check stops on that.
  std::ifstream in(path);
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::array<float, 6>> triangles;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "vt") {
      float u = 0, v = 0;
      words >> u >> v;
      uvs.push_back({u, v});
    } else if (kind == "f") {
      std::vector<int> corners;
      std::string corner;
      while (words >> corner) {
        const size_t slash = corner.find('/');
        if (slash == std::string::npos) break;
        // stoi stops at a second slash, so "5/7/3" gives 7, kept as index 6 because OBJ counts
        // from 1.
        corners.push_back(std::stoi(corner.substr(slash + 1)) - 1);
      }
      // Corners 0, 1, 2, 3 give the triangles 0 1 2 and 0 2 3; fewer than three corners give none.
      for (size_t i = 2; i < corners.size(); ++i) {
        const auto& a = uvs[corners[0]];
        const auto& b = uvs[corners[i - 1]];
        const auto& c = uvs[corners[i]];
        triangles.push_back({a[0], a[1], b[0], b[1], c[0], c[1]});
      }
    }
  }
  return triangles;
}

// Paints every triangle with `threads` workers (triangle i on worker i % threads).
std::vector<uint8_t> PaintSpot(int32_t effect, int threads, const std::vector<std::array<float, 6>>& triangles) {
  const int32_t size = 256;
  EffectScene scene(size, size, 3);
  for (int32_t i = 0; i < size * size * 3; ++i) scene.read[i] = static_cast<uint8_t>((i * 7919) % 251);
  scene.write = scene.read;
  scene.stroke.settings.lowSaturationCutoff = 0.1f;
  scene.stroke.BuildRamp();
  const uint8_t brush[3] = {180, 220, 90};
  // The workers share the scene, but each triangle has its own options record and one owner: of 8
  // workers, worker 3 takes triangles 3, 11, 19 and so on.
  auto work = [&](int worker) {
    for (size_t t = worker; t < triangles.size(); t += threads) {
      QTV_RasterizeOptions o = scene.Options(0, brush, 200);
      for (int i = 0; i < 3; ++i) {
        o.vertexPosition[i][0] = o.vertexAlphaCoord[i][0] = triangles[t][2 * i] * size;
        o.vertexPosition[i][1] = o.vertexAlphaCoord[i][1] = triangles[t][2 * i + 1] * size;
      }
      // Triangles of different workers can meet in the same texels. The one-worker run gets the
      // table too, so the thread count is the only difference between the runs.
      o.lockTable = QTV_GetTexelLockTable();
      QTV_RasterizeTouchupEffect(effect, o, scene.stroke);
    }
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < threads; ++w) workers.emplace_back(work, w);
  // The picture may be read only once every worker has ended, and a std::thread destroyed while
  // still joinable would end the program.
  for (std::thread& t : workers) t.join();
  return scene.write;
}

TEST(TouchupEffectThreads, EightWorkersPaintSpotLikeOne) {
  const auto triangles = UvTriangles(QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
  ASSERT_GT(triangles.size(), 1000u);
  for (int32_t effect : {8, 12}) {
    const std::vector<uint8_t> one = PaintSpot(effect, 1, triangles);
    const std::vector<uint8_t> eight = PaintSpot(effect, 8, triangles);
    EXPECT_EQ(one, eight) << effect;
    // The stroke changed the map.
    EffectScene untouched(256, 256, 3);
    // Must repeat PaintSpot's starting pattern exactly, or the inequality would hold even if
    // nothing were painted.
    for (int32_t i = 0; i < 256 * 256 * 3; ++i) untouched.read[i] = static_cast<uint8_t>((i * 7919) % 251);
    EXPECT_NE(one, untouched.read) << effect;
  }
}

}  // namespace
