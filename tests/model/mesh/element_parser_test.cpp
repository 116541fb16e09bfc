#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mesh/QTV_Element.h"
#include "base/QTV_Errors.h"
#include "model/mesh/mesh_fixture.h"

namespace {

// Records the hook calls as "b0", "v3", "p1", ...
class RecordingParser : public QTV_ElementParser {
 public:
  void Begin(int v) override { calls.push_back("b" + std::to_string(v)); }
  void VisitVertex(int v) override { calls.push_back("v" + std::to_string(v)); }
  void VisitPolygon(int p) override { calls.push_back("p" + std::to_string(p)); }
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class ElementParserTest : public testing::Test {
 protected:
  void SetUp() override { previousMode_ = QTV_SetErrorThrowMode(true); }
  void TearDown() override { QTV_SetErrorThrowMode(previousMode_); }
  bool previousMode_ = false;
};

}  // namespace

TEST_F(ElementParserTest, WalkOrders) {
  struct Case {
    const char* name;
    QTV_Mesh* mesh;
    int start;
    unsigned int visited;
    Calls calls;
  } cases[] = {
      {"single triangle", MakeMesh(3, {{0, 1, 2}}), 0, 3, {"b0", "v0", "p0", "v1", "v2"}},
      {"two separate triangles", MakeMesh(6, {{0, 1, 2}, {3, 4, 5}}), 1, 3, {"b1", "v1", "p0", "v0", "v2"}},
      {"start equal to the vertex count", MakeMesh(3, {{0, 1, 2}}), 3, 0, {"b3"}},
      {"negative start", MakeMesh(3, {{0, 1, 2}}), -1, 0, {"b-1"}},
      {"no polygons", MakeMesh(4, {}), 2, 1, {"b2", "v2"}},
      // A strip 0-1-2-3-4 of segments (two-corner polygons): rings outward from 2.
      {"strip from the middle",
       MakeMesh(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}),
       2,
       5,
       {"b2", "v2", "p1", "p2", "v1", "p0", "v3", "p3", "v0", "v4"}},
      // Two triangles sharing the edge 1-2: vertex 3 is reached in the second ring
      // and listed twice in it (from 1 and from 2), visited once.
      {"shared edge",
       MakeMesh(4, {{0, 1, 2}, {1, 3, 2}}),
       0,
       4,
       {"b0", "v0", "p0", "v1", "p1", "v2", "v3"}},
  };
  for (Case& c : cases) {
    RecordingParser parser;
    EXPECT_EQ(parser.Parse(c.mesh, c.start), c.visited) << c.name;
    EXPECT_EQ(parser.calls, c.calls) << c.name;
    delete c.mesh;
  }
}

TEST_F(ElementParserTest, StaleRowsAndBadCornersAreSkipped) {
  // The rows were built for 3 vertices; the mesh now has 5, and polygon 0 names
  // vertices outside the mesh.
  QTV_Mesh* mesh = MakeMesh(3, {{0, 1, 2}});
  mesh->SetVertexCount(5);
  RecordingParser fromNew;
  EXPECT_EQ(fromNew.Parse(mesh, 4), 1u);  // no row yet: no polygons
  EXPECT_EQ(fromNew.calls, (Calls{"b4", "v4"}));
  mesh->SetPolygonCount(0);  // rows still name polygon 0
  RecordingParser fromOld;
  EXPECT_EQ(fromOld.Parse(mesh, 0), 1u);
  delete mesh;

  std::unique_ptr<QTV_Mesh> badOwner(MakeMesh(3, {{0, 7, -1, 2}}));
  QTV_Mesh* bad = badOwner.get();
  RecordingParser parser;
  EXPECT_EQ(parser.Parse(bad, 0), 2u);
  EXPECT_EQ(parser.calls, (Calls{"b0", "v0", "p0", "v2"}));
}

TEST_F(ElementParserTest, NullOrDeletedMeshRaisesTheSafePointerError) {
  auto message = [](QTV_Mesh* mesh, Calls* calls) {
    RecordingParser parser;
    std::string text = "<no error>";
    try {
      parser.Parse(mesh, 0);
    } catch (const std::exception& e) {
      text = e.what();
    }
    *calls = parser.calls;
    return text;
  };
  Calls calls;
  EXPECT_EQ(message(nullptr, &calls), "Item is NULL in QTV_SafePtr<class QTV_Mesh>::operator ->");
  EXPECT_EQ(calls, (Calls{"b0"})) << "Begin comes before the mesh is read";
  QTV_Mesh* mesh = MakeMesh(3, {{0, 1, 2}});
  delete mesh;  // the memory waits in the deferred-deletion queue
  // The safe pointer already refuses to take a deleted mesh, before Begin.
  EXPECT_EQ(message(mesh, &calls), "Item has already been deleted before QTV_SafePtr<class QTV_Mesh>::operator =");
  EXPECT_TRUE(calls.empty());
}

// A walk that builds an element in two passes: count, then fill.
TEST_F(ElementParserTest, ElementCollectsItsPiece) {
  class Collect : public QTV_ElementParser {
   public:
    explicit Collect(QTV_Element* e) : element(e) {}
    void VisitVertex(int v) override { element->vertices.add(v); }
    void VisitPolygon(int p) override { element->polygons.add(p); }
    QTV_Element* element;
  };
  std::unique_ptr<QTV_Mesh> meshOwner(MakeMesh(7, {{0, 1, 2}, {2, 3, 4}, {5, 6, 5}}));
  QTV_Mesh* mesh = meshOwner.get();
  auto elementOwner = std::make_unique<QTV_CopyPasteElement>();
  QTV_CopyPasteElement* element = elementOwner.get();
  EXPECT_EQ(element->vertices.Count(), 0);
  EXPECT_EQ(element->polygons.Count(), 0);
  Collect collect(element);
  EXPECT_EQ(collect.Parse(mesh, 4), 5u);
  EXPECT_EQ(element->vertices.Count(), 5);
  ASSERT_EQ(element->polygons.Count(), 2);
  EXPECT_EQ(element->polygons[0], 1);
  EXPECT_EQ(element->polygons[1], 0);
}

// One parser walking again and again keeps its scratch between walks: every
// walk starts clean, on another mesh too, and after the per-walk stamp has
// gone round its whole range.
TEST_F(ElementParserTest, AReusedParserWalksAsAFreshOne) {
  std::unique_ptr<QTV_Mesh> strip(MakeMesh(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
  std::unique_ptr<QTV_Mesh> triangle(MakeMesh(3, {{0, 1, 2}}));
  RecordingParser reused;
  EXPECT_EQ(reused.Parse(strip.get(), 2), 5u);
  // Enough walks of the triangle for the stamp to come round to the strip's.
  for (int walk = 0; walk < 70000; ++walk) {
    reused.calls.clear();
    ASSERT_EQ(reused.Parse(triangle.get(), walk % 3), 3u) << "walk " << walk;
    if (walk == 65533) {
      // Around the wrap: the strip again, as a fresh parser walks it.
      reused.calls.clear();
      RecordingParser fresh;
      EXPECT_EQ(reused.Parse(strip.get(), 2), fresh.Parse(strip.get(), 2));
      EXPECT_EQ(reused.calls, fresh.calls);
    }
  }
}
