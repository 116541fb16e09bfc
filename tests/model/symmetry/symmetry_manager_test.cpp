/*
 * Checks how the symmetry manager decides whether mirroring applies to a mesh, picks the partner
 * table to read, and creates, reuses, invalidates and drops the calculator that fills those
 * tables. The scene fixture supplies objects, a fake tool manager and the captured log. Tests set
 * the tool flags and switches first, then call the manager and read the outcome from the mesh's
 * symmetry container or from the calculator's finished state. Most meshes come from ColumnGrid,
 * where vertex index = row * 5 + (x + 2), so in row 0 vertex 0 lies at x = -2, vertex 2 on the
 * plane and vertex 4 at x = +2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "model/symmetry/symmetry_scene.h"
#include "texts/QTV_UITextTable.h"
#include "threads/QTV_Workhorse.h"

namespace {

class SymmetryManagerTest : public SymmetrySceneTest {};

}  // namespace

TEST_F(SymmetryManagerTest, EngineServesTheModelsManagers) {
  // Casting the address rather than the reference makes a wrong type show up as null, which the
  // expectation can report, instead of as a thrown bad_cast.
  EXPECT_NE(dynamic_cast<QTV_SymmetryManager*>(&QTV_SymmetryManagerInterface::Get()), nullptr);
  EXPECT_NE(dynamic_cast<QTV_VertexWeightManager*>(&QTV_VertexWeightManagerInterface::Get()), nullptr);
  EXPECT_FALSE(Symmetry().UseSymmetry);
  EXPECT_FALSE(Symmetry().FlipSymmetry);
}

TEST_F(SymmetryManagerTest, ActiveOnlyWithASymmetricToolTheSwitchAndThePermission) {
  QTV_Object* object = AddObject("Box", ColumnGrid(3));
  QTV_Mesh* loose = new QTV_Mesh();  // a mesh without an object
  BuildMesh(loose, ColumnGrid(3));
  struct Case {
    const char* what;
    bool tool;
    uint32_t flags;
    bool use;
    bool enabled;
    bool objectMesh, looseMesh, noMesh;
  };
  // 0x10 is the fixture's kSymmetricTool bit, and the second row shows that another bit beside it
  // does no harm. Only the last row tells the three meshes apart: the object's own switch refuses
  // its mesh, while the loose mesh and null have no object to refuse them.
  const Case cases[] = {
      {"no current tool", false, 0x10, true, true, false, false, false},
      {"symmetric tool, switch on", true, 0x10 | 0x200, true, true, true, true, true},
      {"tool without symmetry", true, 0x200, true, true, false, false, false},
      {"switch off", true, 0x10, false, true, false, false, false},
      {"object not enabled", true, 0x10, true, false, false, true, true},
  };
  for (const Case& c : cases) {
    // Each round writes all four inputs, so no case depends on what the one before it left behind.
    // The tool fields are static and would otherwise carry over.
    FlagTools::hasTool = c.tool;
    FlagTools::toolFlags = c.flags;
    Symmetry().UseSymmetry = c.use;
    object->SymmetryEnabled = c.enabled;
    EXPECT_EQ(Symmetry().IsSymmetryActiveFor(object->GetMesh()), c.objectMesh) << c.what;
    EXPECT_EQ(Symmetry().IsSymmetryActiveFor(loose), c.looseMesh) << c.what;
    EXPECT_EQ(Symmetry().IsSymmetryActiveFor(nullptr), c.noMesh) << c.what;
  }
  delete loose;
}

TEST_F(SymmetryManagerTest, ModesFollowTheSwitchesAndActivePartnersAreCalculated) {
  QTV_Object* object = AddObject("Grid", ColumnGrid(4));
  QTV_Mesh* mesh = object->GetMesh();
  QTV_MeshSymmetryContainer& s = mesh->GetSymmetryContainer();

  // No tool is set yet, so the mode is 0 and a partner lookup answers the vertex it was asked
  // about.
  Symmetry().ApplySymmetryModeToAll();
  EXPECT_EQ(s.GetSymmetryMode(), 0);
  EXPECT_EQ(s.GetPartnerVertex(4), 4);
  EXPECT_EQ(Symmetry().FindCalculator(mesh), nullptr);  // nothing calculated while inactive

  SymmetricToolAndSwitch(false);
  Symmetry().ApplySymmetryModeToAll();
  EXPECT_EQ(s.GetSymmetryMode(), 2);
  ASSERT_NE(Symmetry().FindCalculator(mesh), nullptr);
  EXPECT_TRUE(Symmetry().FindCalculator(mesh)->IsFinished());
  EXPECT_EQ(s.GetPartnerVertex(4), 0);  // mode 2 reads the first table: +x to -x
  EXPECT_EQ(s.GetPartnerVertex(0), 0);
  EXPECT_EQ(s.GetPartnerVertex(2), 2);  // on the plane

  // The tool and the switch stay on from above, so flipping alone moves the mode from 2 to 1. The
  // direction reverses with it: now 0 reads 4, and 4 keeps itself.
  Symmetry().FlipSymmetry = true;
  Symmetry().UpdateMeshSymmetry(mesh);  // the older name of ApplySymmetryMode
  EXPECT_EQ(s.GetSymmetryMode(), 1);
  EXPECT_EQ(s.GetPartnerVertex(0), 4);
  EXPECT_EQ(s.GetPartnerVertex(4), 4);

  object->SymmetryEnabled = false;
  Symmetry().UpdateAllMeshSymmetry();  // the older name of ApplySymmetryModeToAll
  EXPECT_EQ(s.GetSymmetryMode(), 0);
}

TEST_F(SymmetryManagerTest, PartnersAreCalculatedOnceUntilInvalidated) {
  QTV_Object* object = AddObject("Grid", ColumnGrid(4));
  QTV_Mesh* mesh = object->GetMesh();
  QTV_SymmetryManager& symmetry = Symmetry();

  // Calculation on request does not need symmetry to be active: no tool or switch is set at this
  // point.
  symmetry.EnsureSymmetryCalculated(mesh);
  QTV_SymmetryCalculator* calculator = symmetry.FindCalculator(mesh);
  ASSERT_NE(calculator, nullptr);
  EXPECT_TRUE(calculator->IsFinished());
  // A changed axis is used at the next request, not at the change: rows 0
  // and 3, 1 and 2 are mirrors across y = 1.5.
  mesh->GetSymmetryContainer().symmetryAxis = 1;
  mesh->GetSymmetryContainer().symmetryOffset = 1.5f;
  EXPECT_EQ(mesh->GetSymmetryContainer().GetFirstPartnerVertex(4), 0);
  symmetry.EnsureSymmetryCalculated(mesh);
  EXPECT_EQ(mesh->GetSymmetryContainer().GetFirstPartnerVertex(4), 0);
  symmetry.InvalidateSymmetry(mesh);
  EXPECT_FALSE(calculator->IsFinished());
  symmetry.EnsureSymmetryCalculated(mesh);
  EXPECT_TRUE(calculator->IsFinished());
  EXPECT_EQ(mesh->GetSymmetryContainer().symmetryAxis, 1);
  EXPECT_EQ(mesh->GetSymmetryContainer().GetFirstPartnerVertex(4), 4);  // rows pair along y now
  EXPECT_EQ(mesh->GetSymmetryContainer().GetFirstPartnerVertex(19), 4);
  // Rows 1 and 2 share polygons across the plane: row 2 touches both sides and
  // keeps itself, so row 1 finds no partner.
  EXPECT_EQ(mesh->GetSymmetryContainer().GetSecondPartnerVertex(6), 6);
  EXPECT_TRUE(mesh->GetSymmetryContainer().IsOnSymmetryPlane(11));

  // A refresh after an import or a settings change makes them stale too.
  symmetry.RefreshMeshSymmetry(mesh, true);
  EXPECT_FALSE(calculator->IsFinished());  // inactive: not calculated again
  SymmetricToolAndSwitch();
  // With the tool and switch now on, the same kind of refresh also recalculates, and the unflipped
  // switch gives mode 2.
  symmetry.OnSymmetrySettingsChanged(true);
  EXPECT_TRUE(calculator->IsFinished());
  EXPECT_EQ(mesh->GetSymmetryContainer().GetSymmetryMode(), 2);
}

TEST_F(SymmetryManagerTest, PrecisionIsUsedWithin3To10) {
  // Open-edge vertices at x = c are on the plane when |c| is below the
  // tolerance: 2.2e-3 at precision 3 and 2.2e-10 at 10 for this strip.
  struct Case {
    float precision, column;
    bool onPlane;
  };
  // The first two columns are chosen so that an unclamped precision would give the opposite
  // answer. Precision 1 would allow about 0.22 and accept 0.05, but 3 allows 2.2e-3 and rejects
  // it; precision 12 would allow about 2.2e-12 and reject 2e-11, but 10 accepts it. The NaN row
  // needs a tolerance above 1e-7, so NaN must not end up at the 10 end.
  for (const Case& c : {Case{1.0f, 0.05f, false}, Case{12.0f, 2e-11f, true}, Case{NAN, 1e-7f, true}}) {
    MeshData data;
    for (int y = 0; y < 3; ++y) {
      data.positions.push_back({c.column, static_cast<float>(y), 0});
      data.positions.push_back({1, static_cast<float>(y), 0});
    }
    // Row y holds vertices 2y and 2y + 1, so vertices 0, 2 and 4 form the open edge at x = c.
    data.polygons = {{0, 1, 3, 2}, {2, 3, 5, 4}};
    QTV_Object* object = AddObject("Strip", data);
    QTV_Mesh* mesh = object->GetMesh();
    mesh->GetSymmetryContainer().symmetryPrecision = c.precision;
    Symmetry().CalculateSymmetry(mesh, 0);
    EXPECT_EQ(mesh->GetSymmetryContainer().IsOnSymmetryPlane(0), c.onPlane) << c.precision;
  }
}

TEST_F(SymmetryManagerTest, ReportsAsymmetricVerticesOncePerObject) {
  // 100 vertices; five on the +x side moved 1 % of the diagonal.
  MeshData data = ColumnGrid(20);
  const float diagonal = std::sqrt(4.0f * 4.0f + 19.0f * 19.0f);
  // Index y * 5 + 3 is the x = +1 column, so rows 5 to 9 move vertices 28, 33, 38, 43 and 48 along
  // z by about 0.19.
  for (int y = 5; y < 10; ++y) data.positions[y * 5 + 3][2] += 0.01f * diagonal;
  // The name holds format specifiers on purpose: the warning must insert it as an argument and
  // never use it as the format.
  QTV_Object* bent = AddObject("Bent %s %d", data);
  AddObject("Straight", ColumnGrid(20));

  Symmetry().ReportAsymmetricVertices();  // inactive: every lookup answers its argument
  EXPECT_TRUE(log_.warnings.empty());

  SymmetricToolAndSwitch();
  Symmetry().ReportAsymmetricVertices();
  char expected[512];
  std::snprintf(expected, sizeof(expected), QTV_UITextTable::GetText(432), bent->GetName().c_str(), 5, 100);
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], expected);
  // Position 0 means the warning starts with this sentence, which pins the table's wording as well
  // as the numbers.
  EXPECT_EQ(log_.warnings[0].find("In the object " + bent->GetName() + ", 5 (of 100) vertices are not very symmetrical."),
            0u);
}

TEST_F(SymmetryManagerTest, CountChangeMakesThePartnersStaleAndKeepsThemInsideTheMesh) {
  // The grid has 15 vertices, so 8 shrinks the mesh and 18 grows it.
  for (const int count : {8, 18}) {
    QTV_Object* object = AddObject("Box", ColumnGrid(3));
    QTV_Mesh* mesh = object->GetMesh();
    Symmetry().CalculateSymmetry(mesh, 0);
    QTV_SymmetryCalculator* calculator = Symmetry().FindCalculator(mesh);
    ASSERT_TRUE(calculator && calculator->IsFinished());
    // Vertex 10 has partner 14, which would lie outside the mesh once only 8 vertices remain.
    ASSERT_EQ(mesh->GetSymmetryContainer().GetSecondPartnerVertex(10), 14);

    mesh->SetVertexCount(count);
    EXPECT_FALSE(calculator->IsFinished()) << count;
    const QTV_MeshSymmetryContainer& s = mesh->GetSymmetryContainer();
    for (int v = 0; v < count; ++v) {
      EXPECT_LT(s.GetFirstPartnerVertex(v), count) << v;
      EXPECT_LT(s.GetSecondPartnerVertex(v), count) << v;
    }
    // The grid's 8 quads drop to 2, so partner polygons have to be brought into range as well.
    mesh->SetPolygonCount(2);
    for (int p = 0; p < 2; ++p) {
      EXPECT_LT(s.GetFirstPartnerPolygon(p), 2) << p;
      EXPECT_LT(s.GetSecondPartnerPolygon(p), 2) << p;
    }
  }
}

TEST_F(SymmetryManagerTest, CalculatorsComeAndGoWithMeshes) {
  QTV_Object* object = AddObject("Grid", ColumnGrid(3));
  QTV_SymmetryManager& symmetry = Symmetry();

  // A mesh made for an object gets its calculator, unstarted.
  QTV_Mesh* made = manager_->CreateMesh(object);
  ASSERT_NE(made, nullptr);
  ASSERT_NE(symmetry.FindCalculator(made), nullptr);
  EXPECT_FALSE(symmetry.FindCalculator(made)->IsFinished());
  // A second request returns the existing calculator, so a mesh never has two.
  EXPECT_EQ(symmetry.CreateCalculator(made), symmetry.FindCalculator(made));
  // A deleted mesh takes its calculator along.
  const size_t live = QTV_AllWorkhorses.LiveCount();
  delete made;
  // The count is taken just before the delete, so the drop of one is the calculator of this mesh.
  EXPECT_EQ(QTV_AllWorkhorses.LiveCount(), live - 1);

  QTV_Mesh* mesh = object->GetMesh();
  symmetry.CalculateSymmetry(mesh, 0);
  ASSERT_NE(symmetry.FindCalculator(mesh), nullptr);
  symmetry.StopBackgroundWork();  // nothing running: the result stays
  EXPECT_TRUE(symmetry.FindCalculator(mesh)->IsFinished());
  symmetry.RemoveCalculator(mesh);
  EXPECT_EQ(symmetry.FindCalculator(mesh), nullptr);
  symmetry.EnsureSymmetryCalculated(mesh);  // made again on demand
  EXPECT_NE(symmetry.FindCalculator(mesh), nullptr);
  // Initializing again drops the calculators already made, so a pointer from FindCalculator must
  // not be kept across it.
  symmetry.Initialize();
  EXPECT_EQ(symmetry.FindCalculator(mesh), nullptr);
  EXPECT_EQ(symmetry.CreateCalculator(nullptr), nullptr);
}
