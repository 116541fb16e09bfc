// The mirror partners of a mesh read with its object: the read leaves them
// stale and works none of them out; the first use of symmetry (a symmetric
// tool, morph mirroring, the asymmetry report) calculates them, and they are
// then the very partners a calculation straight after the read gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formats/QTV_ObjReader.h"
#include "model/symmetry/symmetry_scene.h"
#include "qtv_test_data.h"

namespace {

class PartnersAfterReadTest : public SymmetrySceneTest {
 protected:
  // An object read from the block `text`, the way the scene reader reads it.
  QTV_Object* Read(const std::string& text) {
    QTV_Object* object = manager_->CreateObject();
    FILE* file = Readable(text);
    object->LoadFromStream_Text(file, false);
    fclose(file);
    EXPECT_NE(object->GetMesh(), nullptr);
    return object;
  }
};

// Both partner tables of both element kinds and the on-plane marks.
std::vector<int32_t> Partners(QTV_Mesh* mesh) {
  const QTV_MeshSymmetryContainer& s = mesh->GetSymmetryContainer();
  std::vector<int32_t> out;
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
    out.push_back(s.GetFirstPartnerVertex(v));
    out.push_back(s.GetSecondPartnerVertex(v));
    out.push_back(s.IsOnSymmetryPlane(v) ? 1 : 0);
  }
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    out.push_back(s.GetFirstPartnerPolygon(p));
    out.push_back(s.GetSecondPartnerPolygon(p));
  }
  return out;
}

// What a mesh holds before any partner was worked out: every element its own.
std::vector<int32_t> OwnPartners(QTV_Mesh* mesh) {
  std::vector<int32_t> out;
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) out.insert(out.end(), {v, v, 0});
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) out.insert(out.end(), {p, p});
  return out;
}

}  // namespace

TEST_F(PartnersAfterReadTest, ReadLeavesThePartnersToTheFirstUseWhichGetsThoseOfAnEagerCalculation) {
  const std::string spot = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  struct Settings {
    const char* what;
    bool grid;  // the column grid, else the spot mesh
    int32_t axis;
    float offset;
    bool preSmooth;
  };
  const Settings settings[] = {
      {"spot along x", false, 0, 0.0f, false},
      {"spot along z, pre-smoothed", false, 2, 0.0f, true},
      {"grid with its plane moved", true, 0, 1.0f, false},
  };
  struct Use {
    const char* what;
    std::function<void(QTV_SymmetryManager&, QTV_Mesh*)> first;
  };
  const Use uses[] = {
      {"symmetric tool",
       [this](QTV_SymmetryManager& symmetry, QTV_Mesh* mesh) {
         SymmetricToolAndSwitch();
         symmetry.ApplySymmetryMode(mesh);
       }},
      {"morph mirroring",
       [](QTV_SymmetryManager&, QTV_Mesh* mesh) {
         std::vector<float> deltas(3 * static_cast<size_t>(mesh->GetVertexCount()), 0.25f);
         mesh->GetSymmetryContainer().MakeSymmetric(deltas.data(), true, false, nullptr);
       }},
      {"asymmetry report", [](QTV_SymmetryManager& symmetry, QTV_Mesh*) { symmetry.ReportAsymmetricVertices(); }},
  };
  for (const Settings& setting : settings) {
    for (const Use& use : uses) {
      SCOPED_TRACE(std::string(setting.what) + ", first used by " + use.what);
      FlagTools::hasTool = false;
      Symmetry().UseSymmetry = false;
      QTV_Object* source = nullptr;
      if (setting.grid) {
        source = AddObject("Source", ColumnGrid(6));
      } else {
        source = manager_->CreateObject();
        source->SetMesh(new QTV_Mesh(source));
        ASSERT_TRUE(LoadObjFile(spot.c_str(), source->GetMesh(), false)) << spot;
        source->SetName("Source");
      }
      QTV_MeshSymmetryContainer& written = source->GetMesh()->GetSymmetryContainer();
      written.symmetryAxis = setting.axis;
      written.symmetryOffset = setting.offset;
      written.symmetryPreSmooth = setting.preSmooth;
      const std::string text = Written([&](FILE* f) { source->SaveToStream_Text(f, true); });

      // What the read used to leave: the partners calculated straight after it.
      QTV_Mesh* eager = Read(text)->GetMesh();
      ASSERT_NE(eager, nullptr);
      Symmetry().CalculateSymmetry(eager, eager->GetSymmetryContainer().symmetryAxis);
      const std::vector<int32_t> expected = Partners(eager);
      ASSERT_NE(expected, OwnPartners(eager)) << "the mesh has mirror partners";

      QTV_Mesh* mesh = Read(text)->GetMesh();
      ASSERT_NE(mesh, nullptr);
      QTV_SymmetryCalculator* calculator = Symmetry().FindCalculator(mesh);
      EXPECT_TRUE(!calculator || !calculator->IsFinished());
      EXPECT_EQ(Partners(mesh), OwnPartners(mesh)) << "no partner is worked out by the read";

      use.first(Symmetry(), mesh);
      calculator = Symmetry().FindCalculator(mesh);
      ASSERT_NE(calculator, nullptr);
      EXPECT_TRUE(calculator->IsFinished());
      EXPECT_EQ(Partners(mesh), expected);
      manager_->RemoveAllObjects();
    }
  }
}
