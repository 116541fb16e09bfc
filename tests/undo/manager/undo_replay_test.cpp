/*
 * Records undo steps of several kinds, changes what they cover, and checks what Undo and Redo
 * bring back and leave in the two lists. The usual path is to set a state, record it before the
 * change, make the change, undo and compare with the old state, then redo and compare with the new
 * one. Undo takes a step off the undo list and normally leaves an inverse on the redo list for
 * Redo to play. Nodes recorded with no Repaint() between them join one step, so where Repaint()
 * stands decides how much one Undo takes back. The fixtures share the scene's undo manager, engine
 * and message log, and two of them put small managers of their own into the engine for tiling and
 * display groups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_ObjectManager.h"
#include "nodes/QTV_UndoData.h"
#include "undo/manager/undo_scene.h"

namespace {

constexpr QTV_UndoManager::List kUndo = QTV_UndoManager::eUndoList;
constexpr QTV_UndoManager::List kRedo = QTV_UndoManager::eRedoList;

// Adds a way to run Undo or Redo and see only the messages that this one replay caused.
class UndoReplayTest : public UndoScene {
 protected:
  // The messages shown by one replay.
  std::vector<std::string> Shown(void (QTV_UndoManager::*replay)()) {
    // Both logs are emptied first, since recording and earlier replays may have left entries in
    // them.
    log_.messages.clear();
    log_.repeats.clear();
    (undo_->*replay)();
    std::vector<std::string> shown = log_.messages;
    // Repeats are logged apart from the messages, so they come after all of them here and the
    // order between the two kinds is not kept.
    shown.insert(shown.end(), log_.repeats.begin(), log_.repeats.end());
    return shown;
  }
};

// Three nodes recorded without a repaint between them make one step: the label and one assignment
// per object. Only the label's text is announced, although the node for the second object carries
// the message "assign b".
TEST_F(UndoReplayTest, AStepLabelIsTheOnlyAnnouncement) {
  QTV_Object* a = AddObject("a", 3);
  QTV_Object* b = AddObject("b", 3);
  undo_->AddUndoStep(nullptr, kUndoStepLabel, "Create Display Groups From Materials", false);
  undo_->AddDisplayGroupAssignmentUndo(a, nullptr);
  undo_->AddDisplayGroupAssignmentUndo(b, "assign b");

  EXPECT_EQ(Shown(&QTV_UndoManager::Undo),
            (std::vector<std::string>{"Undoing... Create Display Groups From Materials"}));
  // Each of the three nodes, the label included, gave an inverse, so Redo can announce the same
  // label again.
  EXPECT_EQ(Count(kRedo), 3);
  EXPECT_EQ(Shown(&QTV_UndoManager::Redo),
            (std::vector<std::string>{"Redoing... Create Display Groups From Materials"}));
  EXPECT_EQ(Count(kUndo), 3);
  EXPECT_FALSE(undo_->HasRedo());
}

// Records one node per case and compares what its Undo and its Redo announce.
TEST_F(UndoReplayTest, EachNodeAnnouncesItsMessageOrItsKind) {
  QTV_Object* object = AddObject("body", 3);
  struct Case {
    int32_t kind;
    const char* message;
    std::vector<std::string> undoing, redoing;
  };
  // A message replaces the wording of the kind, and a null message falls back on it, if the kind
  // has one: the polygon material kind stays silent. NO_UNDO_MESSAGE silences the node in upper or
  // lower case. A label without text still announces the bare prefix. The "100% done" case shows
  // that a percent sign in a message comes through as plain text.
  const std::vector<Case> cases = {
      {kUndoHotSelection, nullptr, {"Undoing selection"}, {"Redoing selection"}},
      {kUndoMorph, nullptr, {"Undoing deformation"}, {"Redoing deformation"}},
      {kUndoHotSelection, "Grow", {"Undoing... Grow"}, {"Redoing... Grow"}},
      {kUndoLayerState, "NO_UNDO_MESSAGE", {}, {}},
      {kUndoLayerState, "no_undo_message", {}, {}},
      {kUndoPolygonMaterials, nullptr, {}, {}},
      {kUndoStepLabel, nullptr, {"Undoing... "}, {"Redoing... "}},
      {kUndoHotSelection, "100% done", {"Undoing... 100% done"}, {"Redoing... 100% done"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Repaint();
    undo_->AddUndoStep(object, c.kind, c.message, false);
    EXPECT_EQ(Shown(&QTV_UndoManager::Undo), c.undoing);
    Repaint();
    EXPECT_EQ(Shown(&QTV_UndoManager::Redo), c.redoing);
    // The redo put the step back on the undo list, so it is cleared and the next case starts
    // without it.
    undo_->ClearUndoList();
  }
}

// One million vertices have 3,000,000 floats, or 12,000,000 bytes of expanded deltas, which fit
// the limit of 1024 that the scene sets.
TEST_F(UndoReplayTest, AMillionVertexMorphStepUndoesAndRedoesBitForBit) {
  const int vertices = 1000000;
  QTV_Object* object = AddObject("body", vertices);
  QTV_MeshMorphContainer& morphs = object->GetMesh()->GetMorphContainer();
  QTV_Morph* morph = morphs.GetCurrentMorph();
  ASSERT_NE(morph, nullptr);
  morphs.BeginUsingMorph(morph);
  float* deltas = morph->GetPointerToExpandedArray();
  // The values run from -0.3 at i = 0 to about 0.712 at i = 1012 and then start again. As 1013 is
  // no multiple of 3, the pattern shifts between the axes, and a block of deltas put back at a
  // wrong offset would most likely differ.
  for (int i = 0; i < vertices * 3; ++i) deltas[i] = float(i % 1013) * 0.001f - 0.3f;
  std::vector<float> before(deltas, deltas + size_t(vertices) * 3);

  undo_->AddUndoStep(object, kUndoMorph, nullptr, false);
  // The pointer is fetched again after recording, so the test does not rely on the step leaving
  // the array where it was.
  deltas = morph->GetPointerToExpandedArray();
  // A third has no exact float value, so adding it rounds. Taking it off again would not reliably
  // give the old bits, which makes the comparison below a check for stored values and not for
  // reversed arithmetic.
  for (int i = 0; i < vertices * 3; ++i) deltas[i] += 1.0f / 3.0f;
  std::vector<float> after(deltas, deltas + size_t(vertices) * 3);

  undo_->Undo();
  morphs.BeginUsingMorph(morph);
  // The comparison is on raw bytes, four per float, with no tolerance.
  EXPECT_EQ(std::memcmp(morph->GetPointerToExpandedArray(), before.data(), before.size() * 4), 0);
  EXPECT_EQ(morphs.GetCurrentMorph(), morph);
  Repaint();
  undo_->Redo();
  morphs.BeginUsingMorph(morph);
  EXPECT_EQ(std::memcmp(morph->GetPointerToExpandedArray(), after.data(), after.size() * 4), 0);
  EXPECT_EQ(Count(kUndo), 1);
  EXPECT_FALSE(undo_->HasRedo());
}

// A morph step takes the copy the idle pass made ahead only for its own mesh
// and size; every way, undo and redo give back the deltas bit for bit, and
// a copy made for another mesh stays for that mesh.
TEST_F(UndoReplayTest, AMorphStepTakesTheCopyMadeAheadOnlyForItsMeshAndUndoesBitForBit) {
  // The three rounds differ only in which mesh, if any, has a copy made ahead when the step is
  // recorded.
  enum Ahead { kNone, kThisMesh, kOtherMesh };
  for (Ahead ahead : {kNone, kThisMesh, kOtherMesh}) {
    SCOPED_TRACE(static_cast<int>(ahead));
    const int vertices = 70000;
    QTV_Object* object = AddObject("body", vertices);
    // The other mesh has the same vertex count, so a copy picked by size alone would be taken for
    // the wrong mesh and fail the checks below.
    QTV_Object* other = AddObject("other", vertices);
    QTV_Mesh* mesh = object->GetMesh();
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    QTV_Morph* morph = morphs.GetCurrentMorph();
    ASSERT_NE(morph, nullptr);
    // The copy is made before the deltas are written. The step must therefore end up with the
    // deltas as they are at recording, not as they were when the copy was made.
    if (ahead == kThisMesh) undo_->PrepareMorphCopy(mesh);
    if (ahead == kOtherMesh) undo_->PrepareMorphCopy(other->GetMesh());
    EXPECT_EQ(undo_->HasMorphCopyFor(mesh), ahead == kThisMesh);
    morphs.BeginUsingMorph(morph);
    const int count = morph->GetVertexCount();
    float* deltas = morph->GetPointerToExpandedArray();
    for (int i = 0; i < count * 3; ++i) deltas[i] = float(i % 1013) * 0.001f - 0.3f;
    std::vector<float> before(deltas, deltas + size_t(count) * 3);

    undo_->AddUndoStep(object, kUndoMorph, nullptr, false);
    // Recording uses up the copy of its own mesh, so none is left for it in any round, while a
    // copy for the other mesh must still be there.
    EXPECT_FALSE(undo_->HasMorphCopyFor(mesh));
    EXPECT_EQ(undo_->HasMorphCopyFor(other->GetMesh()), ahead == kOtherMesh);
    morphs.BeginUsingMorph(morph);
    deltas = morph->GetPointerToExpandedArray();
    for (int i = 0; i < count * 3; ++i) deltas[i] += 1.0f / 3.0f;
    std::vector<float> after(deltas, deltas + size_t(count) * 3);

    undo_->Undo();
    morphs.BeginUsingMorph(morph);
    ASSERT_EQ(morph->GetVertexCount(), count);
    EXPECT_EQ(std::memcmp(morph->GetPointerToExpandedArray(), before.data(), before.size() * 4), 0);
    Repaint();
    undo_->Redo();
    morphs.BeginUsingMorph(morph);
    EXPECT_EQ(std::memcmp(morph->GetPointerToExpandedArray(), after.data(), after.size() * 4), 0);
    // The lists go before the objects, in the same order as in TearDown(), so no step outlives the
    // object it was recorded for. The next round then builds both objects afresh under the same
    // names.
    undo_->ClearUndoList();
    undo_->ClearRedoList();
    QTV_GetObjectManager()->RemoveAllObjects();
  }
}

namespace {

// The normals and the octree's boxes of a mesh, to compare two follow-ups.
std::vector<float> NormalsAndBoxes(QTV_Mesh* mesh) {
  // GetCount() counts normals of three floats each, hence the factor 3 for the end of the range.
  std::vector<float> out(mesh->GetPolygonNormals().GetData(),
                         mesh->GetPolygonNormals().GetData() + 3 * mesh->GetPolygonNormals().GetCount());
  out.insert(out.end(), mesh->GetVertexNormals().GetData(),
             mesh->GetVertexNormals().GetData() + 3 * mesh->GetVertexNormals().GetCount());
  // Walks the tree with a stack of its own instead of recursion. The order depends only on the
  // shape of the tree, so two results can be compared element by element as long as no node was
  // added or removed in between.
  std::vector<QTV_OctreeNode<int>*> stack{mesh->GetRootNode()};
  while (!stack.empty()) {
    QTV_OctreeNode<int>* node = stack.back();
    stack.pop_back();
    out.insert(out.end(), node->contentMin, node->contentMin + 3);
    out.insert(out.end(), node->contentMax, node->contentMax + 3);
    out.insert(out.end(), node->normalMin, node->normalMin + 3);
    out.insert(out.end(), node->normalMax, node->normalMax + 3);
    // A node may have empty child slots, which are skipped.
    for (QTV_OctreeNode<int>* child : node->children)
      if (child) stack.push_back(child);
  }
  return out;
}

}  // namespace

// Undoing a stroke on a waved 64 x 64 grid: the follow-up works out the
// normals and the octree around the moved vertices only, and leaves what
// recalculating the whole mesh leaves, though the stroke had grown the
// leaves and the positions came back exactly to those of the last fit.
TEST_F(UndoReplayTest, UndoingAStrokeLeavesTheNormalsAndOctreeOfAWholeFollowUp) {
  // 64 cells a side give 65 x 65 = 4225 vertices and 4096 four-sided polygons.
  constexpr int n = 64;
  auto* object = new QTV_Object();
  auto* mesh = new QTV_Mesh(object);
  object->SetMesh(mesh);
  MeshData data;
  // Vertices are stored row by row, so the one at (x, y) has the index y * (n + 1) + x, which the
  // polygons and the patch below rely on. The wave makes the normals vary over the grid, so stale
  // ones would show.
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      data.positions.push_back({float(x) / n, float(y) / n, 0.05f * std::sin(0.4f * float(x)) * std::cos(0.3f * float(y))});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // The lower left corner of the cell. For x = 1, y = 0 it is 1 and the polygon is 1, 2, 67,
      // 66.
      const int a = y * (n + 1) + x;
      data.polygons.push_back({a, a + 1, a + n + 2, a + n + 1});
    }
  BuildMesh(mesh, data);
  object->SetName("grid");
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  objects->GetObjectTree()->AddMember(object);
  objects->OnShapeChanged(object, false, true, true);
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  QTV_Morph* morph = morphs.GetCurrentMorph();
  ASSERT_NE(morph, nullptr);
  // A copy of the displayed positions, not of the deltas, because Undo has to bring both back in
  // step.
  const std::vector<float> before(mesh->GetDisplayedPositions().GetData(),
                                  mesh->GetDisplayedPositions().GetData() + 3 * mesh->GetVertexCount());

  undo_->AddUndoStep(object, kUndoMorph, nullptr, false);
  // The stroke: deltas and positions of a patch lifted, its normals worked
  // out, the leaves of the polygons around it grown and marked.
  morphs.BeginUsingMorph(morph);
  float* deltas = morph->GetPointerToExpandedArray();
  std::vector<int32_t> moved;
  // The patch is 14 x 10 = 140 vertices, from index 20 * 65 + 10 = 1310 to 29 * 65 + 23 = 1908,
  // well inside the border of the grid.
  for (int y = 20; y < 30; ++y)
    for (int x = 10; x < 24; ++x) moved.push_back(y * (n + 1) + x);
  // The lift goes into the z delta and by the same amount into the displayed position, so the two
  // stay in agreement as they would after a real stroke.
  for (int32_t v : moved) {
    deltas[3 * v + 2] += 0.2f;
    mesh->GetDisplayedPositions()[v][2] += 0.2f;
  }
  morph->MarkDeltasChanged();
  morphs.EndUsingMorph(morph);
  mesh->CalculateNormals(false);
  for (int32_t v : moved) {
    const float* p = mesh->GetDisplayedPositions()[v];
    // The first entry of a row is the number of polygons at the vertex and the polygons follow it,
    // so the loop runs from 1 up to and including row[0].
    const int32_t* row = mesh->GetVertexPolygons().GetRow(v);
    for (int32_t j = 1; j <= row[0]; ++j)
      for (QTV_OctreeNode<int>* node = mesh->GetPolygonLeaf(row[j]); node; node = node->parent) {
        // Boxes only grow here, on the leaf and on every parent up to the root, so that each still
        // encloses the moved point. After the undo they are too large, and nothing but a refit
        // makes them tight again.
        for (int k = 0; k < 3; ++k) {
          node->contentMin[k] = std::min(node->contentMin[k], p[k]);
          node->contentMax[k] = std::max(node->contentMax[k], p[k]);
        }
        node->PickTreeMoved();
      }
  }

  undo_->Undo();
  EXPECT_EQ(std::memcmp(mesh->GetDisplayedPositions().GetData(), before.data(), before.size() * 4), 0);
  // Counts the leaves that hold vertices as a yardstick. The refit count is read before the whole
  // tree is refitted below, since it has to describe the follow-up of the undo.
  int32_t leavesWithVertices = 0;
  for (QTV_OctreeNode<int>* leaf : mesh->GetLeaves()) leavesWithVertices += leaf->GetVertexRangeSize() > 0 ? 1 : 0;
  EXPECT_LT(mesh->GetLastRefitLeafCount(), leavesWithVertices / 2);  // the region around the patch only
  // Taken before the recalculation, which overwrites the normals and boxes in place.
  const std::vector<float> followedUp = NormalsAndBoxes(mesh);
  // The reference result: all normals, then all marks cleared and the tree refitted from its root.
  mesh->CalculateNormals(false);
  mesh->ClearNodeMarks(mesh->GetRootNode());
  mesh->RefitNode(mesh->GetRootNode());
  // Exact equality without tolerance: working on the region alone must give the very values that
  // the whole mesh gives.
  EXPECT_TRUE(followedUp == NormalsAndBoxes(mesh));
}

// With recording switched off after the step, Undo still restores the morph
// (its copy is written back, no inverse takes it over) and nothing can be redone.
TEST_F(UndoReplayTest, MorphStepRecordedBeforeRecordingWasSwitchedOffStillUndoes) {
  QTV_Object* object = AddObject("body", 50);
  QTV_MeshMorphContainer& morphs = object->GetMesh()->GetMorphContainer();
  QTV_Morph* morph = morphs.GetCurrentMorph();
  morphs.BeginUsingMorph(morph);
  float* deltas = morph->GetPointerToExpandedArray();
  // 50 vertices with three components each make 150 floats.
  for (int i = 0; i < 150; ++i) deltas[i] = float(i);
  undo_->AddUndoStep(object, kUndoMorph, nullptr, false);
  deltas = morph->GetPointerToExpandedArray();
  for (int i = 0; i < 150; ++i) deltas[i] = -1.0f;

  // A limit of 0 switches recording off. It is set only after the step is in the list, so Undo has
  // a step to replay but may not record its inverse.
  engine_->undoLimit = 0;
  undo_->Undo();
  morphs.BeginUsingMorph(morph);
  deltas = morph->GetPointerToExpandedArray();
  // The assertion ends the test at the first wrong value instead of reporting up to 150 of them.
  for (int i = 0; i < 150; ++i) ASSERT_EQ(deltas[i], float(i)) << i;
  EXPECT_FALSE(undo_->HasUndo());
  EXPECT_FALSE(undo_->HasRedo());
}

// Kind 1010 records every union's strength, takes the unions and their
// morphs back to it, and records the strengths it overwrote for Redo.
TEST_F(UndoReplayTest, MorphStrengthStepsRestoreEveryUnionAndItsMorphs) {
  QTV_Object* a = AddObject("a", 4);
  QTV_Object* b = AddObject("b", 4);
  std::vector<QTV_Morph*> morphs;
  // Both objects get morphs of the same two names, four in all, kept in a list so that each can be
  // checked against its union.
  for (QTV_Object* object : {a, b}) {
    for (const char* name : {"Brow", "Smile"}) {
      QTV_MeshMorphContainer& container = object->GetMesh()->GetMorphContainer();
      QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
      morph->SetName("%s", name);
      morphs.push_back(morph);
    }
  }
  QTV_MorphManager* manager = QTV_GetMorphManager();
  ASSERT_NE(manager, nullptr);
  manager->RebuildMorphUnions();
  // These pointers are used until the end of the test, so the unions must not be rebuilt after
  // this point.
  QTV_List<QTV_MorphUnion*> unions;
  QTV_CollectMorphUnions(manager->GetUnionTree(), false, unions);
  ASSERT_GE(unions.size(), 2u);
  // Gives each union a strength of its own, for example 0.25, 0.375 and 0.5 from a base of 0.25,
  // so a value restored to its neighbour is noticed. Steps of one eighth are exact in a float,
  // which lets the checks use plain equality.
  const auto setAll = [&](float base) {
    for (size_t i = 0; i < unions.size(); ++i) {
      unions[i]->Strength = base + 0.125f * float(i);
      unions[i]->ApplyStrengthToMorphs();
    }
  };
  // Checks the unions first and then finds, by id, the union that lists each morph and compares
  // their strengths. A failed assertion leaves only this lambda, and the test itself goes on.
  const auto expectAll = [&](float base, const char* when) {
    for (size_t i = 0; i < unions.size(); ++i) EXPECT_EQ(unions[i]->Strength, base + 0.125f * float(i)) << when;
    for (QTV_Morph* morph : morphs) {
      QTV_MorphUnion* owner = nullptr;
      for (QTV_MorphUnion* u : unions)
        for (uint32_t id : u->members)
          if (id == morph->GetID()) owner = u;
      ASSERT_NE(owner, nullptr) << morph->GetName().c_str();
      EXPECT_EQ(morph->Strength, owner->Strength) << when << " " << morph->GetName().c_str();
    }
  };

  setAll(0.25f);
  undo_->AddMorphStrengthUndo("strengths");
  QTV_Undo_Node* node = undo_->GetLastUndoNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind, kUndoMorphStrengths);
  // The node counts as 0 bytes against the undo budget.
  EXPECT_EQ(node->size, 0);
  auto* data = dynamic_cast<QTV_MorphStrengthUndoNodeList*>(node->GetData());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->strengths.size(), unions.size());
  // The entries are in the order in which the unions were collected, and each names its union by
  // id instead of by pointer.
  for (size_t i = 0; i < unions.size(); ++i) {
    EXPECT_EQ(data->strengths[i].unionId, int32_t(unions[i]->GetID()));
    EXPECT_EQ(data->strengths[i].strength, unions[i]->Strength);
  }

  setAll(0.5f);
  undo_->Undo();
  expectAll(0.25f, "undone");
  EXPECT_FALSE(undo_->HasUndo());
  // The inverse is a node of the same kind, holding the 0.5 series that Undo overwrote.
  ASSERT_EQ(Count(kRedo), 1);
  EXPECT_EQ(undo_->GetFirstNode(kRedo)->kind, kUndoMorphStrengths);

  Repaint();
  undo_->Redo();
  expectAll(0.5f, "redone");
  EXPECT_EQ(Count(kUndo), 1);
  EXPECT_FALSE(undo_->HasRedo());
}

// Without unions the step holds an empty list and its replay changes nothing.
TEST_F(UndoReplayTest, MorphStrengthStepWithoutUnionsRestoresNothing) {
  // No object has been added, so there is no morph to form a union from.
  undo_->AddMorphStrengthUndo("strengths");
  QTV_Undo_Node* node = undo_->GetLastUndoNode();
  ASSERT_NE(node, nullptr);
  auto* data = dynamic_cast<QTV_MorphStrengthUndoNodeList*>(node->GetData());
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->strengths.empty());
  undo_->Undo();
  EXPECT_FALSE(undo_->HasUndo());
  // Even an empty step leaves an inverse, unlike the step of a deleted morph in the next test.
  EXPECT_EQ(Count(kRedo), 1);
}

// A step whose morph no longer exists is used up by Undo without an inverse, and the current morph
// stays as it was.
TEST_F(UndoReplayTest, UndoOfADeletedMorphMovesNothingToTheRedoList) {
  QTV_Object* object = AddObject("body", 5);
  QTV_MeshMorphContainer& morphs = object->GetMesh()->GetMorphContainer();
  QTV_Morph* original = morphs.GetCurrentMorph();
  QTV_Morph* doomed = morphs.CreateMorph(nullptr);
  // The step is recorded for the current morph, so the doomed one has to be current at that
  // moment.
  morphs.SetCurrentMorph(doomed);
  undo_->AddUndoStep(object, kUndoMorph, nullptr, false);
  // The original is made current again before the delete, so the container is not left with a
  // deleted morph as its current one.
  morphs.SetCurrentMorph(original);
  delete doomed;

  undo_->Undo();
  EXPECT_FALSE(undo_->HasUndo());
  EXPECT_FALSE(undo_->HasRedo());
  EXPECT_EQ(morphs.GetCurrentMorph(), original);
}

// The mesh has a single polygon, whose count stays the same throughout, so both of its values can
// be written back.
TEST_F(UndoReplayTest, PolygonValuesComeBackOnlyWhenTheCountStillMatches) {
  QTV_Object* object = AddObject("body", 3);
  QTV_Mesh* mesh = object->GetMesh();
  mesh->SetPolygonMaterial(0, 4);
  mesh->SetPolygonGroup(0, 2);
  undo_->AddPolygonMaterialUndo(object, nullptr);
  // No repaint separates the two recordings, so materials and groups share one step and the single
  // Undo below restores both.
  undo_->AddPolygonGroupUndo(object, nullptr);
  mesh->SetPolygonMaterial(0, 9);
  mesh->SetPolygonGroup(0, 8);
  undo_->Undo();
  EXPECT_EQ(mesh->GetPolygonMaterial(0), 4);
  EXPECT_EQ(mesh->GetPolygonGroup(0), 2);
  undo_->Redo();
  EXPECT_EQ(mesh->GetPolygonMaterial(0), 9);
  EXPECT_EQ(mesh->GetPolygonGroup(0), 8);
}

TEST_F(UndoReplayTest, SelectionStepsRestoreTheHotSelection) {
  QTV_Object* object = AddObject("body", 4);
  QTV_MeshHotSelectionContainer& hot = object->GetMesh()->GetHotSelectionContainer();
  hot.SetVertexSelection(2, 0.5f);
  undo_->AddUndoStep(object, kUndoHotSelection, nullptr, false);
  hot.SetVertexSelection(2, 1.0f);
  hot.SetVertexSelection(3, 0.25f);
  undo_->Undo();
  EXPECT_EQ(hot.GetVertexSelection(2), 0.5f);
  // Vertex 3 was not selected at recording and reads 0 again. The replay therefore restores the
  // whole selection, including vertices selected since.
  EXPECT_EQ(hot.GetVertexSelection(3), 0.0f);
  undo_->Redo();
  EXPECT_EQ(hot.GetVertexSelection(2), 1.0f);
  EXPECT_EQ(hot.GetVertexSelection(3), 0.25f);
}

// With a budget of 1 MB, steps that are larger than that push out the older ones, yet the newest
// is kept so that the last change can be undone.
TEST_F(UndoReplayTest, ADroppedStepIsNeverReached) {
  engine_->undoLimit = 1;
  // 3 * 1048576 / 12 = 262144 vertices. At 12 bytes of deltas each that is 3 MB, three times the
  // limit for a single step.
  QTV_Object* object = AddObject("morphed", 3 * 1048576 / 12);
  for (int i = 0; i < 3; ++i) {
    undo_->AddUndoStep(object, kUndoMorph, nullptr, false);
    // Each recording must be a step of its own, since older steps can only be dropped if they are
    // separate.
    Repaint();
  }
  ASSERT_EQ(Count(kUndo), 1);
  undo_->Undo();
  EXPECT_FALSE(undo_->HasUndo());
  // Only the warning of the second Undo is of interest, which must find the list empty and not one
  // of the dropped steps.
  log_.warnings.clear();
  undo_->Undo();
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"There is nothing to undo"}));
}

}  // namespace

namespace {

// Helpers to create named map sources, bind them to a mesh and read back what a channel is bound
// to.
class UndoMapAssignmentTest : public UndoScene {
 protected:
  QTV_MaterialMapSource* NewSource(const char* name) {
    auto* source = new QTV_MaterialMapSource();
    source->SetName("%s", name);
    return source;
  }
  // Returns the id to store in a channel, or 0 for no source, which leaves the channel unbound.
  // The result of the lookup is used unchecked, so it has to yield a binding even for a source
  // that is new to the mesh.
  int32_t Bind(QTV_Mesh* mesh, QTV_MaterialMapSource* source) {
    return source ? int32_t(mesh->GetMaterialContainer().FindMapBinding(source, true)->GetID()) : 0;
  }
  QTV_MaterialMapSource* Bound(QTV_MaterialChannel* channel) { return channel->GetMapSource(); }
};

TEST_F(UndoMapAssignmentTest, UndoAndRedoBindTheChannelsBothWays) {
  QTV_Object* object = AddObject("body", 3);
  QTV_Mesh* mesh = object->GetMesh();
  auto* material = new QTV_Material();
  material->SetName("%s", "skin");
  mesh->AppendMaterial(material);
  QTV_MaterialMapSource* skin = NewSource("skin.png");
  QTV_MaterialMapSource* scratch = NewSource("scratch.png");
  // Two channels share one map source, so the replay has to restore it for each channel and not
  // just once per source.
  material->Color->bindingID = Bind(mesh, skin);
  material->Bump->bindingID = Bind(mesh, skin);

  undo_->AddMapAssignmentsUndo(object, "Apply", false);
  auto* data = dynamic_cast<QTV_MapAssignments*>(undo_->GetFirstNode(kUndo)->GetData());
  ASSERT_NE(data, nullptr);
  // There is one entry for every channel of every material, bound or not. This is how an undo can
  // also clear a channel that was empty at recording.
  ASSERT_EQ(data->assignments.size(), size_t(mesh->GetMaterialListCount() * QTV_Material::kChannelCount));
  int skinChannels = 0;
  for (const QTV_MapAssignmentNode& assignment : data->assignments)
    if (assignment.mapSourceId == int32_t(skin->GetID())) {
      ++skinChannels;
      EXPECT_STREQ(assignment.materialName.c_str(), "skin");
    }
  EXPECT_EQ(skinChannels, 2);

  material->Color->bindingID = Bind(mesh, scratch);
  material->Bump->bindingID = 0;
  Repaint();
  undo_->Undo();
  EXPECT_EQ(Bound(material->Color), skin);
  EXPECT_EQ(Bound(material->Bump), skin) << "two channels of one map source";
  Repaint();
  undo_->Redo();
  EXPECT_EQ(Bound(material->Color), scratch);
  EXPECT_EQ(Bound(material->Bump), nullptr);

  // A map source deleted in between leaves its channel unbound.
  Repaint();
  undo_->Undo();
  ASSERT_TRUE(undo_->HasRedo());
  // The step refers to the map source by id, so after the delete the lookup finds nothing and the
  // channel is left empty. That a redo exists is asserted first, or the check below would prove
  // nothing.
  delete scratch;
  Repaint();
  undo_->Redo();
  EXPECT_EQ(Bound(material->Color), nullptr);
  delete skin;
}

}  // namespace

namespace {

class UndoMeshStateTest : public UndoScene {};

// Names in list order. The tests compare these instead of pointers, so they hold even when a
// replay puts copies of the materials into the list.
std::vector<std::string> MaterialNames(QTV_Mesh* mesh) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < mesh->GetMaterialListCount(); ++i) names.push_back(mesh->GetMaterialAt(i)->GetName());
  return names;
}

TEST_F(UndoMeshStateTest, MaterialStatesComeBackAsCopies) {
  QTV_Object* object = AddObject("body", 3);
  QTV_Mesh* mesh = object->GetMesh();
  auto* skin = new QTV_Material();
  skin->SetName("%s", "skin");
  mesh->AppendMaterial(skin);
  const std::vector<std::string> before = MaterialNames(mesh);

  undo_->AddMaterialStateUndo(object, "Create Material");
  auto* extra = new QTV_Material();
  extra->SetName("%s", "extra");
  mesh->AppendMaterial(extra);
  // Built from the names found earlier, as the mesh may have materials of its own besides the one
  // added here.
  std::vector<std::string> after = before;
  after.push_back("extra");
  ASSERT_EQ(MaterialNames(mesh), after);

  undo_->Undo();
  EXPECT_EQ(MaterialNames(mesh), before);
  Repaint();
  undo_->Redo();
  EXPECT_EQ(MaterialNames(mesh), after);
}

// This kind records the element counts only. Undo cuts the mesh back to them and leaves no
// inverse, so nothing can be redone.
TEST_F(UndoMeshStateTest, MeshSizesShrinkBackAndCannotBeRedone) {
  QTV_Object* object = AddObject("body", 3);
  QTV_Mesh* mesh = object->GetMesh();
  undo_->AddUndoStep(object, kUndoMeshSizes, "Hair Strand Creation", false);
  mesh->SetVertexCount(6);
  mesh->SetTextureVertexCount(4);
  undo_->Undo();
  EXPECT_EQ(mesh->GetVertexCount(), 3);
  EXPECT_EQ(mesh->GetTextureVertexCount(), 0);
  // The triangle uses vertices 0 to 2, which survive the cut from 6 back to 3.
  EXPECT_EQ(mesh->GetPolygonCount(), 1);
  EXPECT_FALSE(undo_->HasRedo());
}

TEST_F(UndoMeshStateTest, DisplayGroupFlagsComeBack) {
  QTV_Object* object = AddObject("body", 3);
  QTV_DisplayGroupFlagContainer& flags = object->GetMesh()->GetDisplayGroupFlags();
  // The sizes cover the indices used below: 0 for the first, up to 3 for the second.
  flags.Resize(4, 1);
  flags.SetFlag(0, 2, true);
  undo_->AddDisplayGroupAssignmentUndo(object, nullptr);
  // One flag is cleared and another set, so the undo has to work in both directions and not merely
  // add flags back.
  flags.SetFlag(0, 2, false);
  flags.SetFlag(0, 3, true);
  undo_->Undo();
  EXPECT_TRUE(flags.GetFlag(0, 2));
  EXPECT_FALSE(flags.GetFlag(0, 3));
  Repaint();
  undo_->Redo();
  EXPECT_FALSE(flags.GetFlag(0, 2));
  EXPECT_TRUE(flags.GetFlag(0, 3));
}

}  // namespace

namespace {

// Holds one tiling state by value and reports that it has one, so a test can set it, let the undo
// manager read it and see what is written back.
class TilingManager : public QTV_BrushTileManagerInterface {
 public:
  bool GetTilingState(QTV_TilingState& out) override {
    out = state;
    return true;
  }
  void SetTilingState(const QTV_TilingState& in) override { state = in; }
  QTV_TilingState state;
};

class UndoTilingTest : public UndoScene {
 protected:
  TilingManager tiles_;
  // Declared after tiles_, because members are destroyed in reverse order: the slot goes first and
  // never outlives the manager it was given.
  EngineManager<QTV_BrushTileManagerInterface, &QTV_Managers::brushTileManager> tilesSlot_{QTV_Managers::eBrushTile, &tiles_};
};

// Changes a whole number, a fraction and one matrix element. The values are exact in a float, so
// they can be compared for equality.
TEST_F(UndoTilingTest, TheTilingStateComesBackBothWays) {
  tiles_.state.style = 2;
  tiles_.state.width = 0.25f;
  tiles_.state.matrix[12] = 3.0f;
  undo_->AddTilingUndo("Tiling", false);
  tiles_.state.style = 1;
  tiles_.state.width = 0.5f;
  tiles_.state.matrix[12] = 0.0f;

  log_.messages.clear();
  undo_->Undo();
  EXPECT_EQ(tiles_.state.style, 2);
  EXPECT_EQ(tiles_.state.width, 0.25f);
  EXPECT_EQ(tiles_.state.matrix[12], 3.0f);
  Repaint();
  undo_->Redo();
  EXPECT_EQ(tiles_.state.style, 1);
  EXPECT_EQ(tiles_.state.width, 0.5f);
}

}  // namespace

namespace {

// Display groups as names; the copies are what the layer manager hands out.
struct NamedGroupCopies : QTV_DisplayGroupCopies {
  std::vector<std::string> names;
};

// Keeps the display groups as plain strings and counts how often copies are made and taken back.
class NamedGroupLayerManager : public QTV_LayerManagerInterface {
 public:
  std::unique_ptr<QTV_DisplayGroupCopies> CopyDisplayGroups() override {
    auto copies = std::make_unique<NamedGroupCopies>();
    copies->names = groups;
    ++copiesMade;
    return copies;
  }
  // Takes over the copies and replaces all groups with them. A null pointer or copies of another
  // type leave the list empty, and the call is counted in either case.
  void TakeDisplayGroups(std::unique_ptr<QTV_DisplayGroupCopies> copies) override {
    auto* named = dynamic_cast<NamedGroupCopies*>(copies.get());
    groups = named ? named->names : std::vector<std::string>{};
    ++taken;
  }
  std::vector<std::string> groups;
  int copiesMade = 0;
  int taken = 0;
};

class UndoLayerStateTest : public UndoScene {
 protected:
  NamedGroupLayerManager layers_;
  EngineManager<QTV_LayerManagerInterface, &QTV_Managers::layerManager> layersSlot_{QTV_Managers::eLayer, &layers_};
};

TEST_F(UndoLayerStateTest, EveryDisplayGroupComesBackBothWays) {
  layers_.groups = {"All Polygons", "Hidden Layer", "Locked Layer"};
  undo_->AddLayerStateUndo("Create Display Group");
  layers_.groups.push_back("New Display Group");
  const std::vector<std::string> before = {"All Polygons", "Hidden Layer", "Locked Layer"};
  const std::vector<std::string> after = {"All Polygons", "Hidden Layer", "Locked Layer", "New Display Group"};

  // Empties the queue of this event, so that the one found after Undo can only come from the
  // replay.
  PumpEvents({3009});
  undo_->Undo();
  EXPECT_EQ(layers_.groups, before);
  EXPECT_EQ(PumpEvents({3009}), std::vector<int32_t>{3009});
  ASSERT_TRUE(undo_->HasRedo());
  Repaint();
  undo_->Redo();
  EXPECT_EQ(layers_.groups, after);
  // One take for Undo and one for Redo.
  EXPECT_EQ(layers_.taken, 2);
  // The step costs nothing against the budget, so it alone never trims.
  ASSERT_TRUE(undo_->HasUndo());
}

}  // namespace

namespace {

class UndoGroupStateTest : public UndoScene {};

std::vector<std::string> GroupNames(QTV_Mesh* mesh) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < mesh->GetGroupCount(); ++i) names.push_back(mesh->GetGroup(i)->GetName());
  return names;
}

// "head", "arm" and "leg" are not in alphabetical order, so a replay that sorted the groups would
// fail.
TEST_F(UndoGroupStateTest, GroupNamesComeBackInOrder) {
  QTV_Object* object = AddObject("body", 3);
  QTV_Mesh* mesh = object->GetMesh();
  for (const char* name : {"head", "arm"}) {
    auto* group = new QTV_Group2();
    group->SetName("%s", name);
    mesh->GetGroupList().AddMember(group);
  }
  // Read from the mesh instead of written out, so groups that the mesh already had are covered
  // too.
  const std::vector<std::string> before = GroupNames(mesh);
  undo_->AddGroupStateUndo(object, "Create Group");
  auto* leg = new QTV_Group2();
  leg->SetName("%s", "leg");
  mesh->GetGroupList().AddMember(leg);
  const std::vector<std::string> after = GroupNames(mesh);

  undo_->Undo();
  EXPECT_EQ(GroupNames(mesh), before);
  Repaint();
  undo_->Redo();
  EXPECT_EQ(GroupNames(mesh), after);
}

}  // namespace
