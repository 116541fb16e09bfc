// Auto-rigging a character file before the morph injection writes it.
#include "figurio/QTV_AutoRig.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_String.h"
#include "base/String_Functions.h"
#include "content/QTV_CR2TreeNode.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "object/QTV_TextBlock.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Moves the joint data of a character file's tree so that it follows the mesh's morphs.
// AutoRigCR2File adds the morph deltas to the base positions, boxes each actor's group in both
// shapes, and turns the two boxes and the orientation line into one frame. The point, offset,
// twist and sphere matrix steps then read numbers from node text, map them through that frame and
// write them back in place. The frame must be complete before the first line is rewritten, and a
// second run on the same tree would apply the mapping again.
constexpr int32_t kNoGroupText = 1031;
// A box no thicker than this on an axis counts as flat there and keeps a scale of 1, which avoids
// dividing by nearly zero.
constexpr float kFlatExtent = 1.1920929e-7f;  // 2^-23

using Matrix = float[3][3];

// The closing zero byte is treated as a separator too, so the last word is stored before the loop
// ends. Runs of blanks give no empty words, and null text gives an empty list.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* c = text ? text : ""; ; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n' || *c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (!*c) break;
    } else {
      word += *c;
    }
  }
  return words;
}

float Number(const std::string& text) { return static_cast<float>(QTV_TextToDouble(text.c_str())); }

std::string Fixed(float value, int decimals) {
  // The largest float has 39 digits before the point; with a sign, the point, 8 decimals and the
  // closing zero that is 50 characters.
  char text[64];
  QTV_FormatFixed(text, sizeof(text), value, decimals);
  return text;
}

std::string Fixed3(const float v[3], int decimals) {
  return Fixed(v[0], decimals) + " " + Fixed(v[1], decimals) + " " + Fixed(v[2], decimals);
}

// out = v x M, each component formed in single precision.
void Times(const float v[3], const Matrix& m, float out[3]) {
  float r[3];
  for (int j = 0; j < 3; ++j) r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
  std::memcpy(out, r, sizeof(r));
}

// The result is built in r and copied at the end, so out may be one of the inputs. SetOrientation
// relies on this when it multiplies R into itself.
void Product(const Matrix& a, const Matrix& b, Matrix& out) {
  Matrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  std::memcpy(out, r, sizeof(r));
}

// Vectors are rows multiplied from the left: a quarter turn takes (0, 1, 0) to (0, 0, -1).
void RotationX(float a, Matrix& m) {
  const float c = std::cos(a), s = std::sin(a);
  const Matrix r = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
  std::memcpy(m, r, sizeof(r));
}
void RotationY(float a, Matrix& m) {
  const float c = std::cos(a), s = std::sin(a);
  const Matrix r = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
  std::memcpy(m, r, sizeof(r));
}
// By the same row convention a quarter turn takes (1, 0, 0) to (0, -1, 0).
void RotationZ(float a, Matrix& m) {
  const float c = std::cos(a), s = std::sin(a);
  const Matrix r = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  std::memcpy(m, r, sizeof(r));
}

int32_t AxisOf(char c) {
  switch (c) {
    case 'x': case 'X': return 0;
    case 'y': case 'Y': return 1;
    case 'z': case 'Z': return 2;
    default: return -1;
  }
}

// The sphere matrices of a channel: two 4 x 4 matrices of four rows each,
// every row a number (its name) and three numbers (its value).
void RigSphereMatrices(QTV_CR2TreeNode* block, const QTV_AutoRigFrame& f) {
  // The row pointer runs on through both matrices: rows 1 to 4 fill the first and rows 5 to 8 the
  // second.
  QTV_CR2TreeNode* row = block->FirstChild();
  for (int32_t matrix = 0; matrix < 2; ++matrix) {
    QTV_CR2TreeNode* rows[4];
    float F[4][4];
    for (int32_t r = 0; r < 4; ++r, row = row ? row->NextSibling() : nullptr) {
      // A matrix whose rows run out, or a row without exactly three values,
      // ends the block's rigging: that matrix stays as it is.
      if (!row) return;
      const std::vector<std::string> values = Words(row->GetValue());
      if (values.size() != 3) return;
      rows[r] = row;
      // A row is stored split after its first number, so "1 0 0 0" has the name "1" and the value
      // "0 0 0".
      F[r][0] = Number(row->GetName());
      for (int32_t k = 0; k < 3; ++k) F[r][k + 1] = Number(values[static_cast<size_t>(k)]);
    }
    // The fourth row holds the translation. The scaling below touches only the first three rows,
    // each by the factor of its own axis.
    const float T[3] = {F[3][0], F[3][1], F[3][2]};
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t k = 0; k < 4; ++k) F[j][k] *= f.s[j];
    float d[3], e[3], eR[3], moved[3];
    for (int32_t k = 0; k < 3; ++k) d[k] = f.cb[k] - T[k];
    // The offset is taken through the inverse rotation, scaled there and turned back, so the scale
    // acts along the joint's axes.
    Times(d, f.Rinv, e);
    for (int32_t k = 0; k < 3; ++k) e[k] *= f.s[k];
    Times(e, f.R, eR);
    // Without rotation this equals the point mapping. With T = 3, cb = 1, s = 2 and cd = 5, d is
    // -2 and eR is -4, giving -4 + (3 + 2 - 1) * 2 + 5 = 9, the same as (3 - 1) * 2 + 5.
    for (int32_t k = 0; k < 3; ++k) moved[k] = eR[k] + (T[k] - d[k] - f.cb[k]) * f.s[k] + f.cd[k];
    for (int32_t k = 0; k < 3; ++k) F[3][k] = moved[k];
    // Nothing is written until all four rows have been read, so a matrix is changed whole or not
    // at all. A first matrix already written stays changed when the second one turns out
    // incomplete.
    for (int32_t r = 0; r < 4; ++r) {
      rows[r]->SetName(Fixed(F[r][0], 8).c_str());
      rows[r]->SetValue(Fixed3(&F[r][1], 8).c_str());
    }
  }
}

// The base positions with every morph's deltas added at its strength: the
// shape the morphs give, without the object's placement.
std::vector<float> DeformedPositions(QTV_Mesh* mesh) {
  const QTV_VertexMap3D& base = mesh->GetBasePositions();
  const int32_t n = base.GetCount();
  std::vector<float> deformed(base.GetData() ? base.GetData() : nullptr,
                              base.GetData() ? base.GetData() + static_cast<size_t>(n) * 3 : nullptr);
  // Without base data the vector starts empty, and this fills it with zeros so that every vertex
  // index below n can be read.
  deformed.resize(static_cast<size_t>(n) * 3, 0.0f);
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  for (QTV_RootClassQueue<QTV_Morph*> queue = morphs.GetMorphQueue(); !queue.empty(); queue.pop_front()) {
    QTV_Morph* morph = queue;
    const float strength = morph->Strength;
    // The delta loop reads three floats for each mesh vertex, so a morph of another vertex count
    // would not line up. Testing the strength first also avoids taking in a morph that adds
    // nothing.
    if (strength == 0.0f || morph->GetVertexCount() != n) continue;
    // The delta pointer is used only between this call and EndUsingMorph. At strength 0.5 a delta
    // of 0.2 adds 0.1.
    morphs.BeginUsingMorph(morph);
    if (const float* delta = morph->GetPointerToExpandedArray())
      for (size_t i = 0; i < deformed.size(); ++i) deformed[i] += delta[i] * strength;
    morphs.EndUsingMorph(morph);
  }
  return deformed;
}

}  // namespace

void QTV_AutoRigFrame::SetOrientation(float x, float y, float z) {
  Matrix rx, ry, rz;
  RotationX(x, rx);
  RotationY(y, ry);
  RotationZ(z, rz);
  // R has to be finished first, because the three axis matrices are overwritten for the inverse
  // below.
  Product(rx, ry, R);
  Product(R, rz, R);
  // The inverse of a product is the inverses in reverse order, and a rotation is undone by the
  // opposite angle.
  RotationZ(-z, rz);
  RotationY(-y, ry);
  RotationX(-x, rx);
  Product(rz, ry, Rinv);
  Product(Rinv, rx, Rinv);
}

void QTV_AutoRigPoint(QTV_CR2TreeNode* node, const QTV_AutoRigFrame& f) {
  if (!node) return;
  const std::vector<std::string> words = Words(node->GetValue());
  if (words.size() < 3) return;
  float v[3];
  // The centre of the base box lands on the centre of the deformed box, and distances from it grow
  // by the axis scale.
  for (int32_t k = 0; k < 3; ++k) v[k] = (Number(words[static_cast<size_t>(k)]) - f.cb[k]) * f.s[k] + f.cd[k];
  node->SetValue(Fixed3(v, 6).c_str());
}

// Works like one component of QTV_AutoRigPoint. An axis outside 0 to 2 would index past the
// frame's arrays, so it leaves the node alone.
void QTV_AutoRigOffset(QTV_CR2TreeNode* node, const QTV_AutoRigFrame& f, int32_t axis) {
  if (!node || axis < 0 || axis > 2) return;
  const float value = (Number(node->GetValue()) - f.cb[axis]) * f.s[axis] + f.cd[axis];
  node->SetValue(Fixed(value, 8).c_str());
}

void QTV_AutoRigTwistRange(QTV_CR2TreeNode* node, const QTV_AutoRigFrame& f, int32_t axis) {
  if (!node || axis < 0 || axis > 2) return;
  // The value becomes a full vector because, once rotated, the other two components of the box
  // centre contribute to the result as well.
  float v[3] = {0.0f, 0.0f, 0.0f};
  v[axis] = Number(node->GetValue());
  float d[3], e[3], w[3];
  for (int32_t k = 0; k < 3; ++k) d[k] = v[k] - f.cb[k];
  // R is applied first and Rinv afterwards, the reverse of the order used for the sphere matrices.
  // Without rotation both cancel out and the result is (value - cb) * s + cd.
  Times(d, f.R, e);
  for (int32_t k = 0; k < 3; ++k) e[k] *= f.s[k];
  Times(e, f.Rinv, w);
  node->SetValue(Fixed(w[axis] + f.cd[axis], 8).c_str());
}

void QTV_AutoRigChannel(QTV_CR2TreeNode* channel, const QTV_AutoRigFrame& f) {
  if (!channel) return;
  const char* name = channel->GetName();
  const size_t length = std::strlen(name);
  // The axis letter comes first, so the comparison starts at the second character. Seven
  // characters are the shortest match, as in "xOffset".
  if (length >= 7 && strncasecmp(name + 1, "Offset", 6) == 0) {
    const int32_t axis = AxisOf(name[0]);
    if (axis < 0) return;
    QTV_AutoRigOffset(QTV_CR2TreeNode::FindChild(channel, "initValue", nullptr, 0), f, axis);
  } else if (length >= 5 && strncasecmp(name, "twist", 5) == 0) {
    // "twisty" gives axis 1. A bare "twist" has its closing zero byte here, which AxisOf answers
    // with -1.
    const int32_t axis = AxisOf(name[5]);
    if (axis < 0) return;
    QTV_AutoRigTwistRange(QTV_CR2TreeNode::FindChild(channel, "startPt", nullptr, 0), f, axis);
    QTV_AutoRigTwistRange(QTV_CR2TreeNode::FindChild(channel, "endPt", nullptr, 0), f, axis);
  }
  // Looked for in offset, twist and other channels alike. An incomplete matrix ends only that
  // helper, so the center lines below are still moved.
  if (QTV_CR2TreeNode* spheres = QTV_CR2TreeNode::FindChild(channel, "sphereMatsRaw", nullptr, 0))
    RigSphereMatrices(spheres, f);
  for (QTV_CR2TreeNode* child = channel->FirstChild(); child; child = child->NextSibling())
    if (StrCmpNoCase(child->GetName(), "center") == 0) QTV_AutoRigPoint(child, f);
}

// The tree is changed in place, and the mesh is only measured.
void QTV_IOManager::AutoRigCR2File(QTV_Mesh* mesh, QTV_CR2TreeNode* root) {
  if (!mesh || !root) return;
  QTV_CR2TreeNode* first = QTV_CR2TreeNode::FindChild(root, "actor", nullptr, 0);
  if (!first) return;
  // The first actor section names the parts; the rigging starts at the
  // section that repeats the first actor.
  QTV_CR2TreeNode* actor = QTV_CR2TreeNode::FindNextSibling(first, "actor", first->GetValue(), 0);
  const QTV_VertexMap3D& base = mesh->GetBasePositions();
  const int32_t vertexCount = base.GetCount();
  // Computed once for the whole mesh, so the actors share one deformed shape and each morph is
  // taken in at most once.
  const std::vector<float> deformed = DeformedPositions(mesh);
  QTV_MeshGroupContainer& groups = mesh->GetGroupContainer();

  for (; actor; actor = QTV_CR2TreeNode::FindNextSibling(actor, "actor", nullptr, 0)) {
    const char* actorName = actor->GetValue();
    QTV_Group2* group = nullptr;
    const int32_t groupCount = groups.GetGroupCount();
    for (int32_t g = 0; g < groupCount && !group; ++g) {
      QTV_Group2* candidate = groups.GetGroup(g);
      // The first group whose name matches is used; the loop condition stops the search there.
      if (candidate && CR2NamesMatch(candidate->GetName().c_str(), actorName)) group = candidate;
    }
    if (!group) {
      // A BODY actor without a group is passed over silently; the other actors without one are
      // named in a warning.
      if (!CR2NamesMatch(actorName, "BODY"))
        QTV_OS::PrintWarning(QTV_UITextTable::GetText(kNoGroupText), actorName);
      continue;
    }
    // An actor without an origin line is left unchanged, including its channels.
    if (!QTV_CR2TreeNode::FindChild(actor, "origin", nullptr, 0)) continue;

    // Boxes over the group's vertices; an entry of -1 (or any index outside
    // the mesh) is skipped, and a group without one valid vertex leaves the
    // actor as it is.
    float baseMin[3], baseMax[3], defMin[3], defMax[3];
    bool any = false;
    for (int32_t entry = 0; entry < group->GetVertexCount(); ++entry) {
      const int32_t v = group->GetVertex(entry);
      if (v < 0 || v >= vertexCount) continue;
      const float* b = base[v];
      const float* d = deformed.data() + static_cast<size_t>(v) * 3;
      for (int32_t k = 0; k < 3; ++k) {
        // The first valid vertex sets both boxes. Starting from zero instead would stretch them to
        // the coordinate origin for a part that lies away from it.
        if (!any) {
          baseMin[k] = baseMax[k] = b[k];
          defMin[k] = defMax[k] = d[k];
        } else {
          baseMin[k] = std::min(baseMin[k], b[k]);
          baseMax[k] = std::max(baseMax[k], b[k]);
          defMin[k] = std::min(defMin[k], d[k]);
          defMax[k] = std::max(defMax[k], d[k]);
        }
      }
      any = true;
    }
    if (!any) continue;

    QTV_AutoRigFrame frame;
    for (int32_t k = 0; k < 3; ++k) {
      const float extent = baseMax[k] - baseMin[k];
      // A base box from 0 to 2 deformed to 1 to 5 gives s = 2, cb = 1 and cd = 3, so the base edge
      // 2 maps to (2 - 1) * 2 + 3 = 5, the deformed edge.
      frame.s[k] = extent > kFlatExtent ? (defMax[k] - defMin[k]) / extent : 1.0f;
      frame.cb[k] = (baseMin[k] + baseMax[k]) * 0.5f;
      frame.cd[k] = (defMin[k] + defMax[k]) * 0.5f;
    }
    if (QTV_CR2TreeNode* orientation = QTV_CR2TreeNode::FindChild(actor, "orientation", nullptr, 0)) {
      const std::vector<std::string> words = Words(orientation->GetValue());
      float angle[3] = {0.0f, 0.0f, 0.0f};
      // Missing angles stay 0, and an actor without an orientation line keeps the frame's identity
      // matrices.
      for (size_t k = 0; k < 3 && k < words.size(); ++k) angle[k] = Number(words[k]);
      frame.SetOrientation(angle[0], angle[1], angle[2]);
    }

    // The orientation line is only read: joints are moved and scaled but not turned. Several
    // center lines directly under the actor are each mapped.
    for (QTV_CR2TreeNode* child = actor->FirstChild(); child; child = child->NextSibling()) {
      const char* name = child->GetName();
      if (StrCmpNoCase(name, "origin") == 0 || StrCmpNoCase(name, "endPoint") == 0 ||
          StrCmpNoCase(name, "center") == 0) {
        QTV_AutoRigPoint(child, frame);
      } else if (StrCmpNoCase(name, "channels") == 0) {
        for (QTV_CR2TreeNode* channel = child->FirstChild(); channel; channel = channel->NextSibling())
          QTV_AutoRigChannel(channel, frame);
      }
    }
  }
}
