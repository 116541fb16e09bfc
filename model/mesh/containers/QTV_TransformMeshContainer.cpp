/*
 * Derives a mesh's forward and inverse matrices from its rotation, scale and translation, and
 * writes and parses those three inputs as text keys. Parsing or resetting touches the inputs
 * alone, so the derived matrices and both identity flags keep their old values until
 * UpdateMatrices runs. That method builds the elementary matrices once and chains them in
 * different orders, the inverse chains holding the inverted factors in reverse.
 */
#include "mesh/containers/QTV_TransformMeshContainer.h"

#include <cmath>
#include <cstring>

#include "base/QTV_Math.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_TextBlock.h"

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

// out = m1 * m2 * ... for column-major matrices (the last factor is applied
// first). MultiplyMatrices works on row-major storage, so a column-major
// product a * b is MultiplyMatrices(b, a).
void Product(float* out, std::initializer_list<const float*> factors) {
  float acc[16], tmp[16];
  SetIdentityMatrix(acc);
  for (const float* f : factors) {
    // In column-major terms this is acc * f: each factor joins on the right, so the list reads
    // like the formula.
    MultiplyMatrices(f, acc, tmp);
    std::memcpy(acc, tmp, sizeof(acc));
  }
  std::memcpy(out, acc, sizeof(acc));
}

bool NearIdentity(const float* m) { return IsIdentityMatrix(m, kEpsilon); }

// A scale of 0 yields 0 instead of a division by zero, so an inverse flattens that axis and does
// not recover the lost coordinate.
float SafeReciprocal(float s) { return std::fabs(s) > kEpsilon ? 1.0f / s : 0.0f; }

// "key\t" and the values with eight decimals: separated by blanks ("%.8f %.8f
// %.8f"), or each followed by one ("%.8f " per value, so the line ends with a
// blank) with `trailingBlanks`.
void WriteNumbers(FILE* file, const char* key, const float* values, int count, bool trailingBlanks) {
  QTV_WriteTextBlockIndent(file);
  std::fputs(key, file);
  std::fputc('\t', file);
  // The longest finite float takes 49 characters here: sign, 39 digits, point and eight decimals.
  char text[64];
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !trailingBlanks) std::fputc(' ', file);
    QTV_FormatFixed(text, sizeof(text), values[i], 8);
    std::fputs(text, file);
    if (trailingBlanks) std::fputc(' ', file);
  }
  std::fputc('\n', file);
}

}  // namespace

QTV_TransformMeshContainer::QTV_TransformMeshContainer() {
  for (float* m : {forward, rotation, scaleRotation, inverse, inverseRotation, inverseScaleRotation}) SetIdentityMatrix(m);
  SetIdentityMatrix(inverseRotationScale);
}

void QTV_TransformMeshContainer::ResetInputs() {
  SetIdentityMatrix(rotation);
  scale[0] = scale[1] = scale[2] = 1.0f;
  translation[0] = translation[1] = translation[2] = 0.0f;
}

void QTV_TransformMeshContainer::UpdateMatrices() {
  float q[3] = {0.0f, 0.0f, 0.0f};
  if (const QTV_Mesh* mesh = GetMesh()) {
    const QTV_MeshBounds& bounds = mesh->GetBounds();
    for (int i = 0; i < 3; ++i) q[i] = (bounds.minimum[i] + bounds.maximum[i]) / 2.0f;
  }
  float s[16], sInverse[16], t[16], tInverse[16], toQ[16], fromQ[16], rt[16];
  SetScaleMatrix(s, scale[0], scale[1], scale[2]);
  SetScaleMatrix(sInverse, SafeReciprocal(scale[0]), SafeReciprocal(scale[1]), SafeReciprocal(scale[2]));
  SetTranslationMatrix(t, translation[0], translation[1], translation[2]);
  SetTranslationMatrix(tInverse, -translation[0], -translation[1], -translation[2]);
  SetTranslationMatrix(toQ, q[0], q[1], q[2]);
  SetTranslationMatrix(fromQ, -q[0], -q[1], -q[2]);
  // The transpose serves as the inverse of the rotation, which holds while the rotation is
  // orthonormal and carries no translation.
  TransposeMatrix(rt, rotation);

  // Rotation turns about q, while scale works from the origin. With q.x = 10, a half turn about z,
  // scale 2 and translation 5, x = 12 goes through 2, -2, 8 and 16 to 21; inverse takes 21 back
  // through 16, 8, -2 and 2 to 12.
  Product(forward, {t, s, toQ, rotation, fromQ});
  Product(scaleRotation, {s, rotation});
  Product(inverse, {toQ, rt, fromQ, sInverse, tInverse});
  std::memcpy(inverseRotation, rt, sizeof(rt));
  Product(inverseScaleRotation, {sInverse, rt});
  Product(inverseRotationScale, {rt, sInverse});
  forwardIsIdentity = NearIdentity(forward);
  scaleRotationIsIdentity = NearIdentity(scaleRotation);
}

void QTV_TransformMeshContainer::WriteTransformKeys(FILE* file) const {
  WriteNumbers(file, "Transform_Pos", translation, 3, false);
  WriteNumbers(file, "Transform_Scale", scale, 3, false);
  WriteNumbers(file, "Transform_RotationMatrix", rotation, 16, true);
}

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
