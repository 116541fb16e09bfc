// Baking morphs with the real undo, morph and object managers: the bake
// cannot be undone, so it leaves both undo lists empty and records nothing.
// Undo and Redo after a bake must find nothing to replay and leave every
// base and displayed position as the bake left it, bit for bit; a step
// replayed on the baked base would add the deformation a second time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/QTV_ObjReader.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphUnion.h"
#include "qtv_test_data.h"
#include "texts/QTV_UITextTable.h"
#include "undo/manager/undo_scene.h"

namespace {

constexpr QTV_UndoManager::List kUndo = QTV_UndoManager::eUndoList;
constexpr QTV_UndoManager::List kRedo = QTV_UndoManager::eRedoList;
const char* const kMark = "BAKE_MORPHS_MESH_UNDO";

std::vector<float> Floats(const QTV_VertexMap3D& map) {
  return std::vector<float>(map.GetData(), map.GetData() + size_t(map.GetCount()) * 3);
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class BakeUndoTest : public UndoScene {
 protected:
  // Spot and a copy of it, each with a "Smile" morph at strength 0.5 whose
  // deltas differ per vertex and axis (and between the two meshes), filed in
  // one union; a third object with a morph of its own that is not baked.
  void MakeScene() {
    spot_ = LoadSpot("Spot");
    copy_ = LoadSpot("Spot Copy");
    other_ = AddObject("Other", 5);
    ASSERT_TRUE(spot_ && copy_);
    smiles_ = {AddMorph(spot_, "Smile", 1), AddMorph(copy_, "Smile", 2)};
    AddMorph(other_, "Blink", 3);
    QTV_MorphManager* morphs = QTV_GetMorphManager();
    morphs->RebuildMorphUnions();
    smile_ = QTV_MorphUnionGroup::FindMorphUnionByName(morphs->GetUnionTree(), "Smile");
    ASSERT_NE(smile_, nullptr);
    ASSERT_EQ(smile_->members.size(), 2u);
    EXPECT_EQ(smile_->Strength, 0.5f);
    morphs->GetUnionTree()->ClearHighlight();
    smile_->SetHighlighted(true);
    QTV_GetObjectManager()->OnShapeChanged(true, true, true);

    // A history from before the bake, on both lists.
    undo_->AddMorphStrengthUndo("before");
    Repaint();
    undo_->AddMorphStrengthUndo("before");
    Repaint();
    undo_->Undo();
    Repaint();
    ASSERT_EQ(Count(kUndo), 1);
    ASSERT_EQ(Count(kRedo), 1);
  }

  QTV_Object* LoadSpot(const char* name) {
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    const std::string path = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
    EXPECT_TRUE(LoadObjFile(path.c_str(), mesh, false)) << path;
    object->SetName(name);
    QTV_GetObjectManager()->GetObjectTree()->AddMember(object);
    return mesh->GetVertexCount() > 3 ? object : nullptr;
  }

  static QTV_Morph* AddMorph(QTV_Object* object, const char* name, int seed) {
    QTV_MeshMorphContainer& c = object->GetMesh()->GetMorphContainer();
    QTV_Morph* m = c.CreateMorph(c.GetMorphGroup());
    c.BeginUsingMorph(m);
    m->SetName("%s", name);
    m->Strength = 0.5f;
    for (int32_t i = 0; i < m->GetVertexCount(); ++i)
      for (int a = 0; a < 3; ++a)
        m->GetVertex(i)[a] = static_cast<float>(std::sin(0.37 * i + 1.7 * seed + a) * 0.01 * (a + 1 + seed));
    c.EndUsingMorph(m);
    return m;
  }

  static std::vector<float> Deltas(QTV_Morph* morph) {
    std::vector<float> out;
    for (int32_t i = 0; i < morph->GetVertexCount(); ++i) out.insert(out.end(), morph->GetVertex(i), morph->GetVertex(i) + 3);
    return out;
  }

  // Base and displayed positions of every object, in one list.
  std::vector<std::vector<float>> Positions() {
    std::vector<std::vector<float>> out;
    for (QTV_Object* o : {spot_, copy_, other_}) {
      out.push_back(Floats(o->GetMesh()->GetBasePositions()));
      out.push_back(Floats(o->GetMesh()->GetDisplayedPositions()));
    }
    return out;
  }

  void Bake(bool clear) {
    script_.QueueBoxAnswers({QTV_Box::Yes, clear ? QTV_Box::Yes : QTV_Box::No});
    log_.messages.clear();
    log_.repeats.clear();
    QTV_GetMorphManager()->BakeMorphs();
  }

  QTV_Object *spot_ = nullptr, *copy_ = nullptr, *other_ = nullptr;
  std::vector<QTV_Morph*> smiles_;
  QTV_MorphUnion* smile_ = nullptr;
};

TEST_F(BakeUndoTest, ClearingBakeMovesTheBaseOnceAndLeavesNothingToUndoOrRedo) {
  MakeScene();
  if (HasFatalFailure()) return;
  const std::vector<float> spotBase = Floats(spot_->GetMesh()->GetBasePositions());
  const std::vector<float> copyBase = Floats(copy_->GetMesh()->GetBasePositions());
  const std::vector<float> otherBase = Floats(other_->GetMesh()->GetBasePositions());
  const std::vector<std::vector<float>> deltas = {Deltas(smiles_[0]), Deltas(smiles_[1])};

  Bake(true);
  EXPECT_EQ(Count(kUndo), 0);
  EXPECT_EQ(Count(kRedo), 0);
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), QTV_UITextTable::GetText(1243));

  // Exactly half of each delta on its own mesh; the third mesh stays.
  const std::vector<float>* bases[] = {&spotBase, &copyBase};
  QTV_Object* owners[] = {spot_, copy_};
  for (int m = 0; m < 2; ++m) {
    std::vector<float> expected = *bases[m];
    for (size_t k = 0; k < expected.size(); ++k) expected[k] += 0.5f * deltas[m][k];
    EXPECT_TRUE(SameBits(Floats(owners[m]->GetMesh()->GetBasePositions()), expected)) << owners[m]->GetName();
    for (float d : Deltas(smiles_[m])) ASSERT_EQ(d, 0.0f);
    EXPECT_EQ(smiles_[m]->Strength, 0.5f);
  }
  EXPECT_TRUE(SameBits(Floats(other_->GetMesh()->GetBasePositions()), otherBase));
  EXPECT_EQ(smile_->Strength, 0.5f);
  EXPECT_TRUE(spot_->GetCustomPropertyBool(kMark));
  EXPECT_TRUE(copy_->GetCustomPropertyBool(kMark));
  EXPECT_FALSE(other_->GetCustomPropertyBool(kMark));

  // Undo and Redo find nothing; no position moves by a single bit.
  const std::vector<std::vector<float>> baked = Positions();
  log_.warnings.clear();
  Repaint();
  undo_->Undo();
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"There is nothing to undo"}));
  for (size_t i = 0; i < baked.size(); ++i) EXPECT_TRUE(SameBits(Positions()[i], baked[i])) << i;
  log_.warnings.clear();
  Repaint();
  undo_->Redo();
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"There is nothing to redo"}));
  for (size_t i = 0; i < baked.size(); ++i) EXPECT_TRUE(SameBits(Positions()[i], baked[i])) << i;
  EXPECT_EQ(smiles_[0]->Strength, 0.5f);
  EXPECT_EQ(smile_->Strength, 0.5f);
}

TEST_F(BakeUndoTest, ZeroingBakeKeepsTheDeltasAndTheShownShape) {
  MakeScene();
  if (HasFatalFailure()) return;
  const std::vector<std::vector<float>> deltas = {Deltas(smiles_[0]), Deltas(smiles_[1])};
  const std::vector<float> shown[] = {Floats(spot_->GetMesh()->GetDisplayedPositions()),
                                      Floats(copy_->GetMesh()->GetDisplayedPositions())};

  Bake(false);
  EXPECT_EQ(Count(kUndo), 0);
  EXPECT_EQ(Count(kRedo), 0);
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.back(), QTV_UITextTable::GetText(1059));
  QTV_Object* owners[] = {spot_, copy_};
  for (int m = 0; m < 2; ++m) {
    EXPECT_EQ(smiles_[m]->Strength, 0.0f);
    EXPECT_TRUE(SameBits(Deltas(smiles_[m]), deltas[m])) << m;
    EXPECT_TRUE(SameBits(Floats(owners[m]->GetMesh()->GetDisplayedPositions()), shown[m])) << m;
  }
  EXPECT_EQ(smile_->Strength, 0.0f);

  const std::vector<std::vector<float>> baked = Positions();
  log_.warnings.clear();
  Repaint();
  undo_->Undo();
  undo_->Redo();
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"There is nothing to undo", "There is nothing to redo"}));
  for (size_t i = 0; i < baked.size(); ++i) EXPECT_TRUE(SameBits(Positions()[i], baked[i])) << i;
  EXPECT_EQ(smile_->Strength, 0.0f);
}

}  // namespace
