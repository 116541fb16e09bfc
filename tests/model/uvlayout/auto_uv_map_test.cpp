/*
 * Runs the automatic UV mapping on small meshes and checks the coordinates it writes, the
 * materials it marks and the warnings it logs. The fixture gives a mesh named materials and a
 * selection; AutoUVMapMesh then returns whether anything was laid out. Materials are taken whole:
 * one unselected polygon keeps its material out, together with the selected polygons that use it.
 * The mapping settings are global, so the test that changes them also restores them. The last test
 * needs no scene and checks the projection of a single vertex by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "maps/QTV_Material.h"
#include "model/uvlayout/uv_layout_fixture.h"
#include "qtv_engine_scene.h"

namespace {

// The custom property that the mapping sets on each material it laid out; Applies reads it back.
const char* const kApply = "ApplyMapToThisMaterialAfterAutoUVMap";

class AutoUVMap : public EngineScene {
 protected:
  AutoUVMap() : EngineScene("auto_uv_map") {}

  // A mesh whose polygons use the materials named, one per polygon entry.
  MeshPtr WithMaterials(const MeshData& data, std::initializer_list<const char*> names,
                        const std::vector<int>& polygonMaterials) {
    MeshPtr mesh = NewMesh(data);
    QTV_MeshMaterialContainer& container = mesh->GetMaterialContainer();
    std::vector<QTV_Material*> previous, materials;
    // The mesh comes with materials of its own. They are noted before the swap and deleted only
    // after it, so the container never points to a deleted material.
    for (int i = 0; i < container.GetMaterialListCount(); ++i) previous.push_back(container.GetMaterialAt(i));
    for (const char* name : names) {
      materials.push_back(new QTV_Material());
      // SetName takes a format string; passing the name as an argument keeps a percent sign in it
      // literal.
      materials.back()->SetName("%s", name);
    }
    container.ReplaceMaterials(materials);
    for (QTV_Material* material : previous) delete material;
    // Each entry is an index into the names: {0, 0, 1, 1} gives the first two polygons the first
    // name.
    for (size_t p = 0; p < polygonMaterials.size(); ++p)
      mesh->SetPolygonMaterial(static_cast<int>(p), polygonMaterials[p]);
    return mesh;
  }

  // Polygon and vertex weights are stored separately, so both are set here; a test can then lower
  // one polygon without touching its vertices.
  static void SelectAll(QTV_Mesh* mesh, float weight = 1.0f) {
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonSelection(p, weight);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVertexSelection(v, weight);
  }

  static bool Applies(QTV_Mesh* mesh, int material) {
    return mesh->GetMaterial(material)->GetCustomPropertyBool(kApply);
  }

  static void PolygonUVBox(QTV_Mesh* mesh, int p, float lo[2], float hi[2]) {
    const float* uv = mesh->GetTextureVertices().GetData();
    // The box starts inside out, so the first corner sets both ends. Texture vertex t keeps its
    // pair at t * 2 and t * 2 + 1.
    lo[0] = lo[1] = 1e9f;
    hi[0] = hi[1] = -1e9f;
    for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
      const int t = mesh->GetPolygonCornerTextureVertex(p, c);
      for (int k = 0; k < 2; ++k) {
        lo[k] = std::min(lo[k], uv[t * 2 + k]);
        hi[k] = std::max(hi[k], uv[t * 2 + k]);
      }
    }
  }
};

TEST_F(AutoUVMap, SelectedCubeBecomesSixEqualRectanglesInsideTheMargins) {
  MeshPtr mesh = WithMaterials(Cube(), {"Body"}, {0, 0, 0, 0, 0, 0});
  SelectAll(mesh.get());
  // Starts from the defaults so that only the map size differs, and the margin can be worked out
  // from it.
  QTV_GetAutoUVSettings() = QTV_AutoUVSettings();
  QTV_GetAutoUVSettings().mapWidth = 300;
  QTV_GetAutoUVSettings().mapHeight = 300;
  ASSERT_TRUE(AutoUVMapMesh(mesh.get()));
  // Puts the global settings back for the tests that run after this one.
  QTV_GetAutoUVSettings() = QTV_AutoUVSettings();
  EXPECT_TRUE(Applies(mesh.get(), 0));
  // The margin is 3 pixels of 300, or 0.01, so the layout should span 0.01 to 0.99 on both axes.
  const float margin = 3.0f / 300.0f;
  float low[2] = {1, 1}, high[2] = {0, 0};
  std::vector<std::array<float, 4>> boxes;
  for (int p = 0; p < 6; ++p) {
    float lo[2], hi[2];
    PolygonUVBox(mesh.get(), p, lo, hi);
    // Rules out faces collapsed to a point or a line, which would pass the equal size check below.
    EXPECT_GT(hi[0] - lo[0], 0.05f) << p;
    if (!boxes.empty()) {  // equal squares, stretched alike to fill the square
      EXPECT_NEAR(hi[0] - lo[0], boxes[0][2] - boxes[0][0], 1e-3f) << p;
      EXPECT_NEAR(hi[1] - lo[1], boxes[0][3] - boxes[0][1], 1e-3f) << p;
    }
    for (int k = 0; k < 2; ++k) low[k] = std::min(low[k], lo[k]), high[k] = std::max(high[k], hi[k]);
    boxes.push_back({lo[0], lo[1], hi[0], hi[1]});
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(low[k], margin, 1e-4f);
    EXPECT_NEAR(high[k], 1.0f - margin, 1e-4f);
  }
  // No two faces overlap.
  for (size_t a = 0; a < boxes.size(); ++a)
    for (size_t b = a + 1; b < boxes.size(); ++b) {
      // Two boxes are apart when one ends before the other begins on either axis; the slack of
      // 1e-5 lets them touch.
      const bool apart = boxes[a][2] <= boxes[b][0] + 1e-5f || boxes[b][2] <= boxes[a][0] + 1e-5f ||
                         boxes[a][3] <= boxes[b][1] + 1e-5f || boxes[b][3] <= boxes[a][1] + 1e-5f;
      EXPECT_TRUE(apart) << a << " " << b;
    }
  // Corners of one face share a texture vertex per vertex again; faces keep their own.
  EXPECT_EQ(mesh->GetTextureVertexCount(), 24);
}

TEST_F(AutoUVMap, FlatPlaneCornersOfOneVertexShareATextureVertex) {
  MeshPtr mesh = WithMaterials(QuadGrid(3), {"Plane"}, {0, 0, 0, 0});
  SelectAll(mesh.get());
  ASSERT_TRUE(AutoUVMapMesh(mesh.get()));
  // The four quads have 16 corners on 3 x 3 = 9 vertices. They form one flat piece, so corners on
  // the same vertex come down to one texture vertex.
  EXPECT_EQ(mesh->GetTextureVertexCount(), 9);
  for (int p = 0; p < 4; ++p)
    for (int c = 0; c < 4; ++c) {
      const int t = mesh->GetPolygonCornerTextureVertex(p, c);
      // A fatal check, because t is used as an index right after it.
      ASSERT_GE(t, 0);
      for (int k = 0; k < 2; ++k) {
        EXPECT_GE(mesh->GetTextureVertices()[t][k], 0.0f);
        EXPECT_LE(mesh->GetTextureVertices()[t][k], 1.0f);
      }
    }
}

TEST_F(AutoUVMap, SelectionThresholdDecidesWhichMaterialsAreLaidOut) {
  struct Case {
    float weight;
    bool laidOut;
  } cases[] = {{0.0499f, false}, {0.05f, true}};
  for (const Case& c : cases) {
    MeshData data = QuadGrid(2);
    // A new mesh for each case keeps the property set by one case from showing up in the next.
    MeshPtr mesh = WithMaterials(data, {"Only"}, {0});
    SelectAll(mesh.get(), c.weight);
    EXPECT_EQ(AutoUVMapMesh(mesh.get()), c.laidOut) << c.weight;
    EXPECT_EQ(Applies(mesh.get(), 0), c.laidOut) << c.weight;
  }
  // A material with no selected polygon is passed over silently; the warning is for partly
  // selected ones.
  EXPECT_TRUE(log_.warnings.empty());
}

TEST_F(AutoUVMap, MaterialSharedWithAnUnselectedPolygonIsLeftOutWithAWarning) {
  MeshData data = QuadGrid(3);
  // Every corner shares one texture vertex at a value that is easy to recognise, so polygons that
  // were not laid out can be told by it.
  data.uvs = {{0.1f, 0.2f}};
  data.polygonUVs = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  MeshPtr mesh = WithMaterials(data, {"Skin", "Eyes"}, {0, 0, 1, 1});
  SelectAll(mesh.get());
  // Only the polygon weight drops to 0, while its vertices stay fully selected. That is enough to
  // leave out Skin, and with it polygon 0, which is still selected.
  mesh->SetPolygonSelection(1, 0.0f);
  // Still true, because Eyes is fully selected and gets its layout.
  ASSERT_TRUE(AutoUVMapMesh(mesh.get()));
  EXPECT_FALSE(Applies(mesh.get(), 0));
  EXPECT_TRUE(Applies(mesh.get(), 1));
  ASSERT_EQ(log_.warnings.size(), 1u);
  const std::string& warning = log_.warnings[0];
  EXPECT_NE(warning.find("1 polygons have been omitted"), std::string::npos) << warning;
  EXPECT_NE(warning.find("\n-Skin"), std::string::npos) << warning;
  EXPECT_EQ(warning.find("Eyes"), std::string::npos) << warning;
  // The left-out polygons keep their coordinates.
  for (int p : {0, 1})
    for (int c = 0; c < 4; ++c) {
      // The index is looked up again through the corner, so the check holds even if the texture
      // vertices were renumbered.
      const int t = mesh->GetPolygonCornerTextureVertex(p, c);
      EXPECT_FLOAT_EQ(mesh->GetTextureVertices()[t][0], 0.1f);
      EXPECT_FLOAT_EQ(mesh->GetTextureVertices()[t][1], 0.2f);
    }
}

TEST_F(AutoUVMap, NothingToLayOutLeavesTheCoordinates) {
  MeshData data = QuadGrid(2);
  data.uvs = {{0.3f, 0.4f}};
  data.polygonUVs = {{0, 0, 0, 0}};
  MeshPtr mesh = WithMaterials(data, {"Only"}, {0});
  SelectAll(mesh.get());
  // The only polygon is selected but hidden, so nothing remains to lay out: the call returns false
  // and the single texture vertex stays as it was.
  mesh->SetPolygonFlag(0, kAutoMapPolygonHidden);
  EXPECT_FALSE(AutoUVMapMesh(mesh.get()));
  EXPECT_FALSE(Applies(mesh.get(), 0));
  EXPECT_EQ(mesh->GetTextureVertexCount(), 1);
  EXPECT_FLOAT_EQ(mesh->GetTextureVertices()[0][0], 0.3f);
}

TEST(ProjectVertexToChart, RotatesAndScalesThePlaneCoordinates) {
  MeshData data;
  data.positions = {{2, 3, 5}};
  // The projection needs only a vertex position, so the mesh has one vertex and no polygon.
  data.polygons = {};
  MeshPtr mesh = NewMesh(data);
  const float center[3] = {0, 0, 1}, normal[3] = {0, 0, 1}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
  const float a = 0.5f;
  // The plane coordinates are multiplied from the left as a row, so x becomes 2 * m[0] + 3 * m[4]
  // = 2 cos a + 3 sin a. With a = 0.5 and scale 2 this gives about 6.39, and y about 3.35.
  float m[16] = {std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float out[3];
  QTV_ProjectVertexToChart(mesh.get(), 0, center, normal, u, v, m, 2.0f, out);
  EXPECT_NEAR(out[0], (2 * std::cos(a) + 3 * std::sin(a)) * 2, 1e-5f);
  EXPECT_NEAR(out[1], (-2 * std::sin(a) + 3 * std::cos(a)) * 2, 1e-5f);
  // The vertex lies 5 - 1 = 4 above the plane along the normal; that height is dropped.
  EXPECT_NEAR(out[2], 0.0f, 1e-6f);
}

}  // namespace
