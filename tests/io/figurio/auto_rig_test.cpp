// Auto-rigging a character file: the actors from the second section of the
// first actor on, mapped from their group's base box to its deformed box;
// offsets, twist ranges, sphere matrices and centres of the joint channels;
// the lines and actors left alone.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/QTV_CR2TreeNode.h"
#include "figurio/QTV_AutoRig.h"
#include "io/manager/io_manager_scene.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "model/mesh/mesh_fixture.h"
#include "objects/QTV_Object.h"

namespace {

QTV_CR2TreeNode* Node(QTV_CR2TreeNode* parent, const char* name, const char* value = "") {
  auto* node = new QTV_CR2TreeNode(name, value, 0);
  parent->AddChild(node);
  return node;
}

// Eight rows of a sphereMatsRaw block: each row its name and its value.
void SphereRows(QTV_CR2TreeNode* channel, const std::vector<std::pair<const char*, const char*>>& rows) {
  QTV_CR2TreeNode* block = Node(channel, "sphereMatsRaw");
  for (const auto& row : rows) Node(block, row.first, row.second);
}

std::vector<std::string> Rows(QTV_CR2TreeNode* channel) {
  std::vector<std::string> rows;
  QTV_CR2TreeNode* block = QTV_CR2TreeNode::FindChild(channel, "sphereMatsRaw", nullptr, 0);
  for (QTV_CR2TreeNode* row = block ? block->FirstChild() : nullptr; row; row = row->NextSibling())
    rows.push_back(std::string(row->GetName()) + " " + row->GetValue());
  return rows;
}

std::string Value(QTV_CR2TreeNode* parent, const char* name) {
  QTV_CR2TreeNode* node = QTV_CR2TreeNode::FindChild(parent, name, nullptr, 0);
  return node ? node->GetValue() : "(none)";
}

class AutoRig : public IOManagerScene {
 protected:
  AutoRig() : IOManagerScene("auto_rig") {}

  // A mesh of the vertices (base and deformed) with the named groups.
  QTV_Mesh* MakeMesh(const std::vector<std::array<float, 3>>& base, const std::vector<std::array<float, 3>>& deformed,
                     const std::vector<std::pair<const char*, std::vector<int32_t>>>& groups) {
    auto* object = new QTV_Object();
    object->SetName("figure");
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    MeshData data;
    data.positions = base;
    data.polygons = {{0, 1, 2}};
    BuildMesh(mesh, data);
    objects_->GetObjectTree()->AddMember(object);
    // The deformation as two morphs at half strength each, and one at strength 0.
    for (float strength : {0.5f, 0.5f, 0.0f}) {
      auto* morph = new QTV_Morph(mesh->GetVertexCount(), static_cast<int32_t>(mesh->GetID()));
      morph->Strength = strength;
      for (size_t v = 0; v < deformed.size(); ++v)
        for (int k = 0; k < 3; ++k)
          morph->GetVertex(static_cast<int32_t>(v))[k] = strength == 0.0f ? 100.0f : deformed[v][k] - base[v][k];
      mesh->GetMorphContainer().GetMorphGroup()->AddMember(morph);
    }
    // Where the object stands plays no part.
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
      for (int k = 0; k < 3; ++k) mesh->GetDisplayedPositions()[v][k] = 1000.0f;
    for (const auto& [name, vertices] : groups) {
      auto* group = new QTV_Group2();
      group->SetName("%s", name);
      group->SetVertexList(std::vector<int32_t>(vertices));
      mesh->GetGroupList().AddMember(group);
    }
    return mesh;
  }
};

TEST_F(AutoRig, ActorsFromTheRepeatedFirstActorOnAreMappedToTheirDeformedBox) {
  // hip: base box (0,0,0)..(2,4,6), deformed (1,1,1)..(5,9,13): s = 2, cb = (1,2,3), cd = (3,5,7).
  // flat: every base y is 1 (sy = 1 whatever the deformation).
  // head: only entries of -1 and beyond the mesh.
  QTV_Mesh* mesh = MakeMesh({{0, 0, 0}, {2, 4, 6}, {0, 1, 0}, {4, 1, 2}},
                            {{1, 1, 1}, {5, 9, 13}, {0, 3, 0}, {4, 11, 2}},
                            {{"Hip", {0, 1, -1}}, {"flat", {2, 3}}, {"head", {-1, 99, -1}}});
  std::unique_ptr<QTV_CR2TreeNode> root(new QTV_CR2TreeNode("", "", 0));
  QTV_CR2TreeNode* first = Node(root.get(), "actor", "hip:1");
  Node(first, "origin", "1 2 3");  // before the repeated section: left alone
  QTV_CR2TreeNode* hip = Node(root.get(), "actor", "hip:1");
  Node(hip, "origin", "1 2 3");
  Node(hip, "endPoint", "2 2 3 4");  // four values: three mapped, three written
  Node(hip, "center", "1 2");        // two values: unchanged
  QTV_CR2TreeNode* channels = Node(hip, "channels");
  QTV_CR2TreeNode* twist = Node(channels, "twistY", "twist");
  Node(twist, "startPt", "4");
  Node(twist, "endPt", "2");
  QTV_CR2TreeNode* offset = Node(channels, "xOffsetA", "xOffsetA");
  Node(offset, "initValue", "1.5");
  QTV_CR2TreeNode* strange = Node(channels, "qOffsetB", "qOffsetB");  // left whole
  Node(strange, "initValue", "7");
  Node(strange, "center", "1 2 3");
  SphereRows(strange, {{"1", "0 0 0"}, {"0", "1 0 0"}, {"0", "0 1 0"}, {"1", "2 3 1"}});
  QTV_CR2TreeNode* twistQ = Node(channels, "twistQ", "twistQ");  // left whole
  Node(twistQ, "startPt", "4");
  QTV_CR2TreeNode* bend = Node(channels, "jointX", "bend");
  Node(bend, "center", "3 4 5");
  // First matrix: identity moved to cb; the second has a row of four values.
  SphereRows(bend, {{"1", "0 0 0"}, {"0", "1 0 0"}, {"0", "0 1 0"}, {"1", "2 3 1"},
                    {"1", "0 0 0"}, {"0", "1 0 0 9"}, {"0", "0 1 0"}, {"1", "2 3 1"}});
  // A block of six rows: the first matrix rigged, the two rows after it kept.
  QTV_CR2TreeNode* shortBlock = Node(channels, "jointY", "bend");
  SphereRows(shortBlock, {{"1", "0 0 0"}, {"0", "1 0 0"}, {"0", "0 1 0"}, {"1", "2 3 1"}, {"5", "6 7 8"}, {"9", "1 2 3"}});
  QTV_CR2TreeNode* shin = Node(root.get(), "actor", "lShin:1");
  Node(shin, "origin", "1 1 1");
  QTV_CR2TreeNode* body = Node(root.get(), "actor", "BODY:1");
  Node(body, "origin", "1 1 1");
  QTV_CR2TreeNode* flat = Node(root.get(), "actor", "FLAT:3");
  Node(flat, "origin", "2 10 1");
  QTV_CR2TreeNode* head = Node(root.get(), "actor", "head:1");
  Node(head, "origin", "1 1 1");
  Node(head, "center", "0.5 0.5 0.5");

  io_->AutoRigCR2File(mesh, root.get());

  EXPECT_EQ(Value(first, "origin"), "1 2 3");
  EXPECT_EQ(Value(hip, "origin"), "3.000000 5.000000 7.000000");
  EXPECT_EQ(Value(hip, "endPoint"), "5.000000 5.000000 7.000000");
  EXPECT_EQ(Value(hip, "center"), "1 2");
  // Identity orientation: a twist value maps as an offset of its axis does.
  EXPECT_EQ(Value(twist, "startPt"), "9.00000000");
  EXPECT_EQ(Value(twist, "endPt"), "5.00000000");
  EXPECT_EQ(Value(offset, "initValue"), "4.00000000");
  EXPECT_EQ(Value(strange, "initValue"), "7");
  EXPECT_EQ(Value(strange, "center"), "1 2 3");
  EXPECT_EQ(Rows(strange), (std::vector<std::string>{"1 0 0 0", "0 1 0 0", "0 0 1 0", "1 2 3 1"}));
  EXPECT_EQ(Value(twistQ, "startPt"), "4");
  EXPECT_EQ(Value(bend, "center"), "7.000000 9.000000 11.000000");
  const std::vector<std::string> rigged = {"2.00000000 0.00000000 0.00000000 0.00000000",
                                           "0.00000000 2.00000000 0.00000000 0.00000000",
                                           "0.00000000 0.00000000 2.00000000 0.00000000",
                                           "3.00000000 5.00000000 7.00000000 1.00000000"};
  std::vector<std::string> bendRows = rigged;
  bendRows.insert(bendRows.end(), {"1 0 0 0", "0 1 0 0 9", "0 0 1 0", "1 2 3 1"});
  EXPECT_EQ(Rows(bend), bendRows);
  std::vector<std::string> shortRows = rigged;
  shortRows.insert(shortRows.end(), {"5 6 7 8", "9 1 2 3"});
  EXPECT_EQ(Rows(shortBlock), shortRows);

  // No group: warning 1031 naming the actor, except for BODY.
  EXPECT_EQ(log_.warnings, std::vector<std::string>{"Cannot find a group to match the actor \"lShin:1\" in this CR2 file"});
  EXPECT_EQ(Value(shin, "origin"), "1 1 1");
  EXPECT_EQ(Value(body, "origin"), "1 1 1");
  // A flat base axis scales by 1: y = (10 - 1) x 1 + 7; x and z by their boxes.
  EXPECT_EQ(Value(flat, "origin"), "2.000000 16.000000 1.000000");
  // A group without one valid vertex leaves its actor as it was.
  EXPECT_EQ(Value(head, "origin"), "1 1 1");
  EXPECT_EQ(Value(head, "center"), "0.5 0.5 0.5");
}

TEST_F(AutoRig, WithoutDeformationEveryLineKeepsItsNumbersWhateverTheOrientation) {
  QTV_Mesh* mesh = MakeMesh({{0, 0, 0}, {2, 4, 6}, {1, 3, 2}}, {{0, 0, 0}, {2, 4, 6}, {1, 3, 2}}, {{"arm", {0, 1, 2}}});
  std::unique_ptr<QTV_CR2TreeNode> root(new QTV_CR2TreeNode("", "", 0));
  Node(root.get(), "actor", "arm:1");
  QTV_CR2TreeNode* arm = Node(root.get(), "actor", "arm:1");
  Node(arm, "origin", "0.25 1.5 -2");
  Node(arm, "orientation", "0.3 -0.7 1.1");
  QTV_CR2TreeNode* channels = Node(arm, "channels");
  QTV_CR2TreeNode* twist = Node(channels, "twistX", "twist");
  Node(twist, "startPt", "0.75");
  Node(twist, "endPt", "-1.25");
  QTV_CR2TreeNode* bend = Node(channels, "jointZ", "bend");
  SphereRows(bend, {{"0.5", "0.1 0.2 0.3"}, {"0.4", "0.6 0.7 0.8"}, {"0.9", "1.1 1.2 1.3"}, {"1.4", "1.6 1.7 1"},
                    {"2", "0 0 0"}, {"0", "2 0 0"}, {"0", "0 2 0"}, {"0.5", "0.25 0.125 1"}});
  io_->AutoRigCR2File(mesh, root.get());

  EXPECT_EQ(Value(arm, "origin"), "0.250000 1.500000 -2.000000");
  EXPECT_NEAR(std::atof(Value(twist, "startPt").c_str()), 0.75, 1e-5);
  EXPECT_NEAR(std::atof(Value(twist, "endPt").c_str()), -1.25, 1e-5);
  const std::vector<double> expected = {0.5, 0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.8, 0.9, 1.1, 1.2, 1.3, 1.4, 1.6, 1.7, 1,
                                        2,   0,   0,   0,   0,   2,   0,   0,   0,   0,   2,   0,   0.5, 0.25, 0.125, 1};
  const std::vector<std::string> rows = Rows(bend);
  ASSERT_EQ(rows.size(), 8u);
  for (size_t r = 0; r < rows.size(); ++r) {
    std::istringstream words(rows[r]);
    for (size_t k = 0; k < 4; ++k) {
      std::string word;
      words >> word;
      EXPECT_EQ(word.size() - word.find('.'), 9u) << rows[r];  // eight decimals
      EXPECT_NEAR(std::atof(word.c_str()), expected[r * 4 + k], 1e-5) << rows[r];
    }
  }
}

TEST_F(AutoRig, TreesWithoutARepeatedFirstActorStayAsTheyAre) {
  QTV_Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 1, 1}, {0, 1, 0}}, {{0, 0, 0}, {3, 3, 3}, {0, 3, 0}}, {{"hip", {0, 1, 2}}});
  std::unique_ptr<QTV_CR2TreeNode> root(new QTV_CR2TreeNode("", "", 0));
  QTV_CR2TreeNode* hip = Node(root.get(), "actor", "hip:1");
  Node(hip, "origin", "1 1 1");
  QTV_CR2TreeNode* other = Node(root.get(), "actor", "hip:2");
  Node(other, "origin", "1 1 1");
  io_->AutoRigCR2File(mesh, root.get());
  EXPECT_EQ(Value(hip, "origin"), "1 1 1");
  EXPECT_EQ(Value(other, "origin"), "1 1 1");
  std::unique_ptr<QTV_CR2TreeNode> empty(new QTV_CR2TreeNode("", "", 0));
  Node(empty.get(), "figure", "");
  io_->AutoRigCR2File(mesh, empty.get());
  EXPECT_TRUE(log_.warnings.empty());
}

TEST(AutoRigFrame, TheRotationAndItsInverseUndoEachOther) {
  QTV_AutoRigFrame frame;
  frame.SetOrientation(0.3f, -0.7f, 1.1f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float product = 0.0f;
      for (int k = 0; k < 3; ++k) product += frame.R[i][k] * frame.Rinv[k][j];
      EXPECT_NEAR(product, i == j ? 1.0f : 0.0f, 1e-6f) << i << "," << j;
    }
  // R = Rx Ry Rz: a rotation about x alone by a turns (0, 1, 0) into (0, cos a, -sin a).
  frame.SetOrientation(0.5f, 0.0f, 0.0f);
  EXPECT_NEAR(frame.R[1][1], std::cos(0.5f), 1e-7f);
  EXPECT_NEAR(frame.R[1][2], -std::sin(0.5f), 1e-7f);
}

}  // namespace
