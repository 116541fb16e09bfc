#include <gtest/gtest.h>

#include "culling/QTV_PolygonCuller.h"

namespace {

// A mesh view of one vertex at a given place (the culler reads only the id and the position).
struct PointMesh : QTV_CullingMesh {
  int32_t GetPartnerVertex(int32_t vertex) override { return vertex; }
  int8_t* GetVisibilityCache() override { return nullptr; }
  int32_t GetVertexPolygonCount(int32_t) override { return 0; }
  int32_t GetVertexPolygon(int32_t, int32_t) override { return -1; }
  int32_t GetPolygonCornerCount(int32_t) override { return 0; }
  int32_t GetPolygonCorner(int32_t, int32_t) override { return -1; }
  void GetPolygonNormal(int32_t, float normal[3]) override { normal[0] = normal[1] = 0.0f, normal[2] = 1.0f; }
  void GetVertexInView(int32_t, float position[3]) override { position[0] = position[1] = position[2] = 0.0f; }
};

}  // namespace

// Without a scene every run ends at once; readers never wait for a grid that
// no worker builds, and the result follows Start and ClearResult.
TEST(PolygonCuller, RunsAndResultLifecycleWithoutAScene) {
  QTV_PolygonCuller culler;
  EXPECT_FALSE(culler.IsValidForCurrentViewport());
  for (int32_t method : {QTV_CULL_PER_VERTEX, QTV_CULL_BACKFACE, QTV_CULL_PER_POLYGON}) {
    culler.Start(method);
    EXPECT_TRUE(culler.IsValidForCurrentViewport()) << method;
    culler.WaitForGrid();
    culler.FinishWorkIfNecessary();
    EXPECT_TRUE(culler.IsValidForCurrentViewport()) << method;  // the result outlives the thread
    EXPECT_EQ(culler.GetMethod(), method);
    culler.ClearResult();
    EXPECT_FALSE(culler.IsValidForCurrentViewport()) << method;
  }
  PointMesh mesh;
  const float outsideView[3] = {1.5f, 0.0f, 0.0f};
  EXPECT_TRUE(culler.IsPointOccluded(mesh, 0, outsideView));
}
