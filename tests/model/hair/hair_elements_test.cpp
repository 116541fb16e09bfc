// Strand elements: building, collecting, the whole-strand selection rule and
// the winding flip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/hair/hair_scene.h"

namespace {

// Copies the array before sorting, so the element keeps its stored order and two elements gathered
// from different start vertices can be compared as sets.
std::vector<int> Sorted(const QTV_SimpleArray<int>& array) {
  std::vector<int> out(array.Data(), array.Data() + array.Count());
  std::sort(out.begin(), out.end());
  return out;
}

// Two strands of 3 × 3 vertices; the second's first vertex replaced by the
// first's last, so that they share one vertex.
HairMeshData TwoStrandsSharingAVertex() {
  HairMeshData hair;
  hair.AddStrand(0, 0, 0, 3, 3);
  const int second = hair.AddStrand(1, 0, 0, 3, 3);
  // Rewires polygon corners alone: the second strand starts at vertex 9, so each 9 becomes 8.
  // Position 9 stays in the mesh with no polygon using it, and the UV indices are untouched.
  for (std::vector<int>& polygon : hair.data.polygons)
    for (int& v : polygon)
      if (v == second) v = second - 1;
  return hair;
}

}  // namespace

TEST_F(HairScene, StrandsSharingAVertexAreOneElement) {
  HairMeshData separate;
  separate.AddStrand(0, 0, 0, 3, 3);
  separate.AddStrand(1, 0, 0, 3, 3);
  struct Case {
    const char* what;
    HairMeshData hair;
    size_t elements;
    int usedVertices;  // the shared vertex's replaced twin is used by no polygon
  } cases[] = {{"sharing a vertex", TwoStrandsSharingAVertex(), 1, 17}, {"apart", separate, 2, 18}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTV_Mesh* mesh = AddHairObject(c.what, c.hair);
    SelectAll(mesh, 1.0f);
    QTV_List<QTV_SafePtr<QTV_Element>> selected;
    mesh->CollectSelectedElements(selected);
    EXPECT_EQ(selected.size(), c.elements);
    // Lists all eight polygons, so the copy elements must cover the whole mesh whatever the
    // selection is.
    std::vector<int32_t> polygons(static_cast<size_t>(mesh->GetPolygonCount()));
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) polygons[static_cast<size_t>(p)] = p;
    QTV_List<QTV_SafePtr<QTV_CopyPasteElement>> copied;
    mesh->CreateCopyPasteElements(polygons, copied);
    EXPECT_EQ(copied.size(), c.elements);
    size_t vertices = 0, polygonsSeen = 0;
    for (auto& e : copied) {
      vertices += static_cast<size_t>(e->vertices.Count());
      polygonsSeen += static_cast<size_t>(e->polygons.Count());
    }
    // The counts are summed over the elements, so a vertex stored twice would show up here.
    // Sharing gives 18 - 1 = 17 in one element, apart gives 9 + 9 = 18 in two.
    EXPECT_EQ(static_cast<int>(vertices), c.usedVertices);
    EXPECT_EQ(static_cast<int>(polygonsSeen), mesh->GetPolygonCount());
    // The lists hold elements that have to be released explicitly; the last check confirms that
    // releasing also empties the list.
    QTV_ReleaseElements(selected);
    QTV_ReleaseElements(copied);
    EXPECT_TRUE(selected.empty());
  }
}

TEST_F(HairScene, CreatingFromAnotherStartStoresTheSameSets) {
  HairMeshData hair;
  hair.AddStrand(0, 0, 0, 4, 6);
  QTV_Mesh* mesh = AddHairObject("strand", hair);
  QTV_Element a, b;
  QTV_CreateElement creator;
  // Vertices 0 and 23 are opposite corners of the 4 × 6 strand. The same creator serves all the
  // calls, so nothing left over from one walk may leak into the next.
  EXPECT_EQ(creator.Create(mesh, 0, &a), 24u);
  EXPECT_EQ(creator.Create(mesh, 23, &b), 24u);
  // The start vertex is stored first, which is why the two arrays differ in order and are sorted
  // before they are compared.
  EXPECT_EQ(a.vertices[0], 0);
  EXPECT_EQ(b.vertices[0], 23);
  EXPECT_EQ(Sorted(a.vertices), Sorted(b.vertices));
  EXPECT_EQ(Sorted(a.polygons), Sorted(b.polygons));
  EXPECT_EQ(a.polygons.Count(), 15);
  QTV_Element outside;
  // 24 is one past the last vertex. The call answers 0 and leaves the element empty.
  EXPECT_EQ(creator.Create(mesh, 24, &outside), 0u);
  EXPECT_EQ(outside.vertices.Count(), 0);
  EXPECT_EQ(outside.polygons.Count(), 0);
}

TEST_F(HairScene, CollectingStartsAtWeightPointZeroFourNineNine) {
  struct Case {
    // 0.0499 itself counts as selected; 0.0498 is just below the limit.
    float weight;
    size_t collected;
  } cases[] = {{0.0498f, 0}, {0.0499f, 1}, {1.0f, 1}};
  HairMeshData hair;
  hair.AddStrand(0, 0, 0, 3, 3);
  QTV_Mesh* mesh = AddHairObject("strand", hair);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    // The mesh is shared by the cases, so the weights go back to zero before each one.
    SelectAll(mesh, 0.0f);
    // Vertex 4 is the middle of the 3 × 3 strand. One vertex at the limit is enough to collect the
    // whole strand.
    mesh->GetHotSelectionContainer().SetVertexSelection(4, c.weight);
    QTV_List<QTV_SafePtr<QTV_Element>> list;
    mesh->CollectSelectedElements(list);
    EXPECT_EQ(list.size(), c.collected);
    QTV_ReleaseElements(list);
  }
}

// A strand is complete when every polygon is selected above 0.299; a polygon
// at 0.299 makes it partial unless it is hidden or locked.
TEST_F(HairScene, WholeStrandRuleMarksCompleteStrandsOnly) {
  struct Case {
    const char* what;
    float weakWeight;      // the weight of vertex 0 (a corner of polygon 0 only)
    uint32_t weakFlags;    // flag bits given to polygon 0
    bool complete;
  } cases[] = {
      {"all selected", 1.0f, 0, true},
      {"one polygon at 0.299", 0.299f, 0, false},
      {"one polygon just above 0.299", 0.2991f, 0, true},
      {"the weak polygon hidden", 0.299f, 1, true},
      {"the weak polygon locked", 0.299f, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HairMeshData hair;
    hair.AddStrand(0, 0, 0, 3, 3);
    hair.AddStrand(5, 0, 0, 3, 3);  // not selected: its marks stay as they were
    QTV_Mesh* mesh = AddHairObject(c.what, hair);
    mesh->GetFlagsContainer().SetPolygonFlag(0, c.weakFlags);
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    for (int v = 0; v < 9; ++v) hot.SetVertexSelection(v, v == 0 ? c.weakWeight : 1.0f);
    hot.OnSelectionChanged();
    if (c.weakFlags == 0) {
      // A polygon takes the weight of its weakest corner: 0.299 beside three corners at 1 gives
      // 0.299. That is how one vertex can make the strand partial.
      EXPECT_FLOAT_EQ(hot.GetPolygonSelection(0), c.weakWeight);
    }
    // The new pass comes before the mark on vertex 12, because that mark has to be on the channel
    // when the rule runs.
    mesh->NewMarkPass(eCFlag_Channel_User07);
    mesh->MarkVertex(eCFlag_Channel_User07, 12);  // a vertex of the unselected strand
    EnforceAllOrNothingElementSelection(*mesh, false, true, eCFlag_Channel_User07);
    // The outcome holds for the strand as a whole: with polygon 0 at 0.299, the three fully
    // selected polygons and their vertices stay unmarked too.
    for (int v = 0; v < 9; ++v) EXPECT_EQ(mesh->IsVertexMarked(eCFlag_Channel_User07, v), c.complete) << v;
    for (int p = 0; p < 4; ++p) EXPECT_EQ(mesh->IsPolygonMarked(eCFlag_Channel_User07, p), c.complete) << p;
    // The second strand owns vertices 9 to 17. Its mark on 12 survives and 13 gains none, so the
    // rule neither clears nor sets marks on a strand without selection.
    EXPECT_TRUE(mesh->IsVertexMarked(eCFlag_Channel_User07, 12));
    EXPECT_FALSE(mesh->IsVertexMarked(eCFlag_Channel_User07, 13));
  }
}

TEST_F(HairScene, WholeStrandRuleRefusesReservedAndMissingChannels) {
  HairMeshData hair;
  hair.AddStrand(0, 0, 0, 3, 3);
  QTV_Mesh* mesh = AddHairObject("strand", hair);
  SelectAll(mesh, 1.0f);
  // User01 is refused whether or not marks are to be set, while a missing channel is an error just
  // when they are.
  struct Case {
    bool doSet;
    int32_t channel;
    std::string error;
  } cases[] = {
      {true, eCFlag_Channel_None,
       "cFlag must be specified when doSetCFlags is true in EnforceAllOrNothingElementSelection"},
      {false, eCFlag_Channel_User01,
       "cFlag cannot be eCFlag_Channel_User01 in EnforceAllOrNothingElementSelection ( reserved )"},
      {true, eCFlag_Channel_User01,
       "cFlag cannot be eCFlag_Channel_User01 in EnforceAllOrNothingElementSelection ( reserved )"},
      {false, eCFlag_Channel_None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string raised =
        RaisedError([&] { EnforceAllOrNothingElementSelection(*mesh, false, c.doSet, c.channel); });
    // An expected message need only be contained in the raised text, but the accepted case must
    // raise nothing at all.
    if (c.error.empty())
      EXPECT_EQ(raised, "");
    else
      EXPECT_NE(raised.find(c.error), std::string::npos) << raised;
  }
}

TEST_F(HairScene, ReversingSwapsWholeCornerRecords) {
  HairMeshData hair;
  hair.AddPolygon({0, 1, 2}, {0, 1, 2}, kStrandMaterial);
  // The UV indices run against the vertices, so moving vertices without their UVs would show:
  // corner 0 would become (3, 3) instead of (3, 0).
  hair.AddPolygon({0, 1, 2, 3}, {3, 2, 1, 0}, kStrandMaterial);
  hair.AddPolygon({3}, {3}, kStrandMaterial);
  hair.data.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  hair.data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  QTV_Mesh mesh;
  BuildHairMesh(&mesh, hair);
  auto corners = [&](int p) {
    std::vector<std::pair<int, int>> out;
    for (int c = 0; c < mesh.GetPolygonCornerCount(p); ++c)
      out.emplace_back(mesh.GetPolygonCornerVertex(p, c), mesh.GetPolygonCornerTextureVertex(p, c));
    return out;
  };
  using C = std::vector<std::pair<int, int>>;
  struct Case {
    int polygon;
    // The middle corner of the triangle stays in place, and a polygon with one corner is left as
    // it was.
    C after;
  } cases[] = {
      {0, C{{2, 2}, {1, 1}, {0, 0}}},
      {1, C{{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      {2, C{{3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.polygon);
    const C before = corners(c.polygon);
    QTV_ReversePolygonWinding(mesh, c.polygon);
    EXPECT_EQ(corners(c.polygon), c.after);
    // Reversing twice must restore the starting order, which also leaves the mesh ready for the
    // next case.
    QTV_ReversePolygonWinding(mesh, c.polygon);
    EXPECT_EQ(corners(c.polygon), before);
  }
  QTV_ReversePolygonWinding(mesh, 3);  // outside the mesh: nothing
}

// A material index outside the list is neither strand nor growth.
TEST_F(HairScene, MaterialOutsideTheListIsNoStrand) {
  HairMeshData hair;
  hair.AddStrand(0, 0, 0, 3, 3);
  // Material 7 lies beyond the three materials that BuildHairMesh appends. The first strand has
  // four polygons, so this one begins at polygon 4.
  hair.AddStrand(5, 0, 0, 3, 3, 0.1f, 7);
  QTV_Mesh* mesh = AddHairObject("strands", hair);
  // Makes sure the index was stored as given; if it had been clamped to a real material, the
  // checks below would prove nothing.
  ASSERT_EQ(mesh->GetPolygonMaterial(4), 7);
  // The polygons of the unlisted material come first, so they have to be skipped without ending
  // the search before polygon 0 is reached.
  std::vector<int32_t> polygons = {4, 5, 0};
  QTV_List<QTV_SafePtr<QTV_CopyPasteElement>> copied;
  mesh->CreateCopyPasteElements(polygons, copied);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0]->vertices[0], 0);
  QTV_ReleaseElements(copied);
  QTV_List<QTV_SafePtr<QTV_Element>> strands;
  CollectStrandElements(*mesh, strands);
  EXPECT_EQ(strands.size(), 1u);
  QTV_ReleaseElements(strands);
  QTV_HairMaterialFlag strand(kHairIsStrand);
  // -1 and 3 are the nearest indices on either side of the valid range 0 to 2.
  EXPECT_FALSE(strand.OfMaterial(*mesh, -1));
  EXPECT_FALSE(strand.OfMaterial(*mesh, 3));
  EXPECT_TRUE(strand.OfMaterial(*mesh, kStrandMaterial));
}
