// Opening a project: the normals and the octree a mesh's rebuild made are
// kept by the after-load when nothing moved them, refitted when a morph moved
// the shape, and in every case equal to what a full bounds pass makes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "io/project/project_scene.h"
#include "qtv_test_data.h"

namespace {

// What the normals, the visible lists and the octree of a mesh hold.
struct MeshFit {
  std::vector<float> vertexNormals, polygonNormals, cornerNormals, displayed;
  std::vector<int32_t> visibleVertices, visiblePolygons, cornerIndexes;
  std::vector<float> boxes;     // per leaf: cell, content and normal boxes
  std::vector<int32_t> ranges;  // per leaf: polygon and vertex ranges
  std::vector<int32_t> polygonLeaves;
};

std::vector<float> Floats(const QTV_VertexMap3D& map) {
  const float* data = map.GetData();
  return data ? std::vector<float>(data, data + 3 * static_cast<size_t>(map.GetCount())) : std::vector<float>();
}

MeshFit FitOf(QTV_Mesh* mesh) {
  MeshFit fit;
  fit.vertexNormals = Floats(mesh->GetVertexNormals());
  fit.polygonNormals = Floats(mesh->GetPolygonNormals());
  fit.cornerNormals = Floats(mesh->GetDiscontinuousNormalsContainer().GetCornerNormals());
  fit.displayed = Floats(mesh->GetDisplayedPositions());
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  for (int32_t i = 0; i < lookups.GetVisibleVertexCount(); ++i) fit.visibleVertices.push_back(lookups.GetVisibleVertex(i));
  for (int32_t i = 0; i < lookups.GetVisiblePolygonCount(); ++i)
    fit.visiblePolygons.push_back(lookups.GetVisiblePolygon(i));
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c)
      fit.cornerIndexes.push_back(mesh->GetDiscontinuousNormalsContainer().GetCornerNormalIndex(p, c));
  }
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  const std::vector<QTV_OctreeMeshContainer::Node*> leaves = octree.GetLeaves();
  for (const QTV_OctreeMeshContainer::Node* leaf : leaves) {
    for (const float* box : {leaf->cellMin, leaf->cellMax, leaf->contentMin, leaf->contentMax, leaf->normalMin,
                             leaf->normalMax})
      fit.boxes.insert(fit.boxes.end(), box, box + 3);
    fit.ranges.insert(fit.ranges.end(), {leaf->polygonBegin, leaf->polygonEnd, leaf->vertexBegin, leaf->vertexEnd});
  }
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    const QTV_OctreeMeshContainer::Node* leaf = octree.GetPolygonLeaf(p);
    int32_t index = -1;
    for (size_t k = 0; k < leaves.size(); ++k)
      if (leaves[k] == leaf) index = static_cast<int32_t>(k);
    fit.polygonLeaves.push_back(index);
  }
  return fit;
}

void ExpectSameFit(const MeshFit& kept, const MeshFit& fresh, const char* what) {
  EXPECT_EQ(kept.displayed, fresh.displayed) << what;
  EXPECT_EQ(kept.vertexNormals, fresh.vertexNormals) << what;
  EXPECT_EQ(kept.polygonNormals, fresh.polygonNormals) << what;
  EXPECT_EQ(kept.cornerNormals, fresh.cornerNormals) << what;
  EXPECT_EQ(kept.cornerIndexes, fresh.cornerIndexes) << what;
  EXPECT_EQ(kept.visibleVertices, fresh.visibleVertices) << what;
  EXPECT_EQ(kept.visiblePolygons, fresh.visiblePolygons) << what;
  EXPECT_EQ(kept.boxes, fresh.boxes) << what;
  EXPECT_EQ(kept.ranges, fresh.ranges) << what;
  EXPECT_EQ(kept.polygonLeaves, fresh.polygonLeaves) << what;
}

class ProjectOpenFitsTest : public ProjectScene {
 protected:
  ProjectOpenFitsTest() : ProjectScene("project_open_fits") {}

  // A side x side grid of quads with a bump, its texture coordinates by vertex.
  QTV_Object* ImportGrid(int side) {
    std::string text;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        text += "v " + std::to_string(0.1 * x) + " " + std::to_string(0.1 * y) + " " +
                std::to_string(0.01 * ((x * 7 + y * 13) % 11)) + "\n";
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        text += "vt " + std::to_string(x / double(side - 1)) + " " + std::to_string(y / double(side - 1)) + "\n";
    for (int y = 0; y + 1 < side; ++y)
      for (int x = 0; x + 1 < side; ++x) {
        const int a = y * side + x + 1;
        text += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(a + 1) + "/" +
                std::to_string(a + 1) + " " + std::to_string(a + side + 1) + "/" + std::to_string(a + side + 1) +
                " " + std::to_string(a + side) + "/" + std::to_string(a + side) + "\n";
      }
    return io_->ImportObjFile(WriteFile("grid.obj", text).c_str());
  }
  QTV_Mesh* LoadedMesh() {
    QTV_Object* object = objects_->GetCurrentObject();
    return object ? object->GetMesh() : nullptr;
  }
};

TEST_F(ProjectOpenFitsTest, OpenFitsTheOctreeOnceAndMatchesAFullPass) {
  struct Case {
    const char* what;
    float strength;       // of a morph moving a corner of the grid
    float smoothingAngle;  // the mesh's hard-edge angle
  };
  const Case cases[] = {
      {"nothing moved", 0.0f, 180.0f},
      {"a morph moves the shape", 0.5f, 180.0f},
      {"hard edges, nothing moved", 0.0f, 20.0f},
      {"hard edges and a moved shape", 1.0f, 20.0f},
  };
  for (const Case& c : cases) {
    io_->NewProject();
    QTV_Object* object = ImportGrid(40);
    ASSERT_NE(object, nullptr) << c.what << "\n" << Warnings();
    QTV_Mesh* mesh = object->GetMesh();
    mesh->GetDiscontinuousNormalsContainer().SetMaxSmoothingAngle(c.smoothingAngle);
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
    ASSERT_NE(morph, nullptr);
    morph->SetName("Corner");
    morph->Strength = c.strength;
    morphs.BeginUsingMorph(morph);
    float* deltas = morph->GetPointerToExpandedArray();
    for (int v = 0; v < 300; ++v) deltas[3 * v + 2] = 0.05f * static_cast<float>(v % 7);
    morphs.EndUsingMorph(morph);
    const std::string path = root_ + "/fits.ternvale";
    ASSERT_TRUE(io_->SaveProjectToFile(path.c_str())) << c.what << "\n" << Warnings();

    io_->NewProject();
    ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str())) << c.what << "\n" << Warnings();
    QTV_Mesh* loaded = LoadedMesh();
    ASSERT_NE(loaded, nullptr) << c.what;
    // The rebuild while the mesh was read built the octree; the after-load
    // kept it (refitted where the morph moved the shape).
    EXPECT_EQ(loaded->GetOctreeContainer().GetBuildCount(), 1u) << c.what;
    EXPECT_FALSE(io_->keepMeshFitsAfterLoad) << c.what;
    const MeshFit kept = FitOf(loaded);

    // A full pass works everything out again from scratch.
    objects_->CalculateBounds();
    EXPECT_EQ(loaded->GetOctreeContainer().GetBuildCount(), 2u) << c.what;
    ExpectSameFit(kept, FitOf(loaded), c.what);
  }
}

TEST_F(ProjectOpenFitsTest, KeptFitsFollowWhatChangedSince) {
  // After a change the pass that keeps current fits works out what changed,
  // and ends where a full pass ends.
  struct Case {
    const char* what;
    void (*change)(QTV_Mesh* mesh);
    bool rebuilt;  // the octree built again
  };
  const Case cases[] = {
      {"nothing", [](QTV_Mesh*) {}, false},
      {"a base position moved",
       [](QTV_Mesh* mesh) {
         mesh->GetBasePositions()[5][2] += 0.5f;
         mesh->ResolveMorphs(true);
       },
       true},
      {"the smoothing angle changed",
       [](QTV_Mesh* mesh) { mesh->GetDiscontinuousNormalsContainer().SetMaxSmoothingAngle(10.0f); }, false},
      {"a displayed position moved", [](QTV_Mesh* mesh) { mesh->GetDisplayedPositions()[7][1] += 0.25f; }, false},
  };
  // The pass that keeps fits is the project read's: its notes are made
  // while the read's scope is open.
  QTV_Mesh::FitNoteScope notes;
  for (const Case& c : cases) {
    objects_->RemoveAllObjects();
    QTV_Object* object = ImportGrid(20);
    ASSERT_NE(object, nullptr) << c.what << "\n" << Warnings();
    QTV_Mesh* mesh = object->GetMesh();
    objects_->CalculateBounds();
    const uint32_t builds = mesh->GetOctreeContainer().GetBuildCount();
    c.change(mesh);
    objects_->CalculateBounds(true);
    EXPECT_EQ(mesh->GetOctreeContainer().GetBuildCount(), builds + (c.rebuilt ? 1u : 0u)) << c.what;
    const MeshFit kept = FitOf(mesh);
    objects_->CalculateBounds();
    ExpectSameFit(kept, FitOf(mesh), c.what);
  }
}

TEST_F(ProjectOpenFitsTest, OnlyAReadThatChecksThemNotesFits) {
  // Working a note out is a pass over every position and normal: an import,
  // a rebuild or a bounds pass outside a project read makes none (a check
  // then finds nothing current), one inside the read's scope makes both.
  enum class Then { kNothing, kBoundsPass, kRebuild };
  struct Case {
    const char* what;
    bool inScope;
    Then then;
  };
  const Case cases[] = {
      {"an OBJ import", false, Then::kNothing},
      {"an OBJ import and a bounds pass", false, Then::kBoundsPass},
      {"an OBJ import and a rebuild", false, Then::kRebuild},
      {"an OBJ import inside the scope", true, Then::kNothing},
      {"a bounds pass inside the scope", true, Then::kBoundsPass},
      {"a rebuild inside the scope", true, Then::kRebuild},
  };
  for (const Case& c : cases) {
    objects_->RemoveAllObjects();
    std::optional<QTV_Mesh::FitNoteScope> scope;
    if (c.inScope) scope.emplace();
    QTV_Object* object = ImportGrid(12);
    ASSERT_NE(object, nullptr) << c.what << "\n" << Warnings();
    QTV_Mesh* mesh = object->GetMesh();
    if (c.then == Then::kBoundsPass) objects_->CalculateBounds();
    if (c.then == Then::kRebuild) mesh->AfterRawBuild();
    scope.reset();
    EXPECT_FALSE(QTV_Mesh::AreFitNotesMade()) << c.what;
    EXPECT_EQ(mesh->AreNormalsCurrent(), c.inScope) << c.what;
    EXPECT_EQ(mesh->IsOctreeLayoutCurrent(), c.inScope) << c.what;
  }
}

TEST_F(ProjectOpenFitsTest, AnFbxImportNotesNoFits) {
  ASSERT_TRUE(io_->ImportFbxFile(QTV_TestDataFile("/models/fbx/box.fbx").c_str())) << Warnings();
  QTV_Mesh* mesh = nullptr;
  for (auto queue = objects_->GetObjectQueue(0); !queue.empty() && !mesh; queue.pop_front())
    mesh = static_cast<QTV_Object*>(queue)->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_FALSE(mesh->AreNormalsCurrent());
  EXPECT_FALSE(mesh->IsOctreeLayoutCurrent());
}

}  // namespace
