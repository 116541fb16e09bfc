/*
 * Turns a translation, a scale and a rotation into a forward matrix, its inverse and the rotation
 * and scale variants, and writes and parses those three inputs as text keys. ResetInputs and
 * ParseTransformKey change inputs only, so UpdateMatrices has to run afterwards before the derived
 * matrices and identity flags match. Matrices are 16 column-major floats with the translation in
 * elements 12 to 14.
 */
#include "QTV_TransformMeshContainer.h"

#include <cmath>
#include <cstring>

#include "QTV_Mesh.h"
#include "QTV_TextBlock.h"

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Scale(float* m, float x, float y, float z) {
  Identity(m);
  m[0] = x;
  m[5] = y;
  m[10] = z;
}

void Translation(float* m, float x, float y, float z) {
  Identity(m);
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

// out = a * b for column-major matrices (b is applied first); out is neither.
void Multiply(const float* a, const float* b, float* out) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
}

// out = m1 * m2 * ... (the last factor is applied first).
void Product(float* out, std::initializer_list<const float*> factors) {
  // The product grows in a local, so out is written only after every factor has been read; tmp is
  // needed because Multiply must not write into its own input.
  float acc[16], tmp[16];
  Identity(acc);
  for (const float* f : factors) {
    Multiply(acc, f, tmp);
    std::memcpy(acc, tmp, sizeof(acc));
  }
  std::memcpy(out, acc, sizeof(acc));
}

void Transpose(const float* in, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = in[r * 4 + c];
}

bool NearIdentity(const float* m) {
  for (int i = 0; i < 16; ++i) {
    // Multiples of 5 (0, 5, 10, 15) are the diagonal.
    const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
    if (std::fabs(m[i] - expected) > kEpsilon) return false;
  }
  return true;
}

// A scale of 2 gives 0.5, but a scale near 0 gives 0 instead of infinity: the inverse matrices
// then flatten that axis and do not undo the forward one.
float SafeReciprocal(float s) { return std::fabs(s) > kEpsilon ? 1.0f / s : 0.0f; }

void WriteNumbers(FILE* file, const char* key, const float* values, int count) {
  QTV_WriteTextBlockIndent(file);
  std::fputs(key, file);
  std::fputc('\t', file);
  char text[64];
  for (int i = 0; i < count; ++i) {
    if (i > 0) std::fputc(' ', file);
    QTV_FormatFixed(text, sizeof(text), values[i], 8);
    std::fputs(text, file);
  }
  std::fputc('\n', file);
}

}  // namespace

QTV_TransformMeshContainer::QTV_TransformMeshContainer() {
  for (float* m : {forward, rotation, scaleRotation, inverse, inverseRotation, inverseScaleRotation}) Identity(m);
}

void QTV_TransformMeshContainer::ResetInputs() {
  Identity(rotation);
  scale[0] = scale[1] = scale[2] = 1.0f;
  translation[0] = translation[1] = translation[2] = 0.0f;
}

void QTV_TransformMeshContainer::UpdateMatrices() {
  // The rotation pivot is the middle of the mesh bounds, e.g. -1 and 3 give 1; without a mesh it
  // is the origin.
  float q[3] = {0.0f, 0.0f, 0.0f};
  if (const QTV_Mesh* mesh = GetMesh()) {
    const QTV_MeshBounds& bounds = mesh->GetBounds();
    for (int i = 0; i < 3; ++i) q[i] = (bounds.minimum[i] + bounds.maximum[i]) / 2.0f;
  }
  float s[16], sInverse[16], t[16], tInverse[16], toQ[16], fromQ[16], rt[16];
  Scale(s, scale[0], scale[1], scale[2]);
  Scale(sInverse, SafeReciprocal(scale[0]), SafeReciprocal(scale[1]), SafeReciprocal(scale[2]));
  Translation(t, translation[0], translation[1], translation[2]);
  Translation(tInverse, -translation[0], -translation[1], -translation[2]);
  Translation(toQ, q[0], q[1], q[2]);
  Translation(fromQ, -q[0], -q[1], -q[2]);
  // The transpose equals the inverse only while rotation is a pure rotation, which the inverse
  // matrices rely on.
  Transpose(rotation, rt);

  // Rotation turns about q, while scale works from the origin. With no rotation, scale 2 and
  // translation 5, x = 3 becomes 3 * 2 + 5 = 11; the inverse takes the opposite steps in reverse
  // order, (11 - 5) / 2 = 3.
  Product(forward, {t, s, toQ, rotation, fromQ});
  Product(scaleRotation, {s, rotation});
  Product(inverse, {toQ, rt, fromQ, sInverse, tInverse});
  std::memcpy(inverseRotation, rt, sizeof(rt));
  Product(inverseScaleRotation, {sInverse, rt});
  forwardIsIdentity = NearIdentity(forward);
  scaleRotationIsIdentity = NearIdentity(scaleRotation);
}

void QTV_TransformMeshContainer::WriteTransformKeys(FILE* file) const {
  WriteNumbers(file, "Transform_Pos", translation, 3);
  WriteNumbers(file, "Transform_Scale", scale, 3);
  WriteNumbers(file, "Transform_RotationMatrix", rotation, 16);
}

// False leaves the inputs untouched and tells the caller that the line holds some other key.
bool QTV_TransformMeshContainer::ParseTransformKey(QTV_TextBlockLine& line) {
  if (line.IsKey("Transform_Pos"))
    line.GetVector3(translation);
  else if (line.IsKey("Transform_Scale"))
    line.GetVector3(scale);
  else if (line.IsKey("Transform_RotationMatrix"))
    line.GetMatrix4x4(rotation);
  else
    return false;
  return true;
}
