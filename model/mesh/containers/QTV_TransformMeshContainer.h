// The object transform of one mesh: the inputs (rotation R, per-axis scale,
// translation) and six matrices derived from them that carry points and
// directions between the mesh's untransformed space (base positions plus
// morphs) and scene space.
//
// Matrices are 16 floats stored column by column: p' = M * p with entries
// 12, 13 and 14 the translation (x' = m0 x + m4 y + m8 z + m12). Writers of the
// inputs call UpdateMatrices (directly or through the mesh's bounds or morph
// recalculation) before the derived matrices are read again. No lock: readers
// on worker threads only read while no recalculation of the same mesh runs.
#pragma once

#include <cstdio>

#include "mesh/QTV_MeshContainer.h"

class QTV_TextBlockLine;

class QTV_TransformMeshContainer : public QTV_MeshContainerMesh {
 public:
  // All matrices identity, scale 1, translation 0, both flags set.
  QTV_TransformMeshContainer();
  virtual ~QTV_TransformMeshContainer() = default;

  // Recomputes the derived matrices and flags from R, scale, translation and
  // the centre q of the mesh's base bounding box (the origin without a mesh):
  //   forward = T(translation) S T(q) R T(-q)
  //   scaleRotation = S R
  //   inverse = T(q) R^T T(-q) S' T(-translation), S' = 1/s per axis (0 for |s| <= 2^-23)
  //   inverseRotation = R^T,  inverseScaleRotation = S' R^T
  //   inverseRotationScale = R^T S', the inverse of scaleRotation (S' R^T is
  //   not, once the scale is non-uniform and R is not the identity)
  void UpdateMatrices();

  // Resets the inputs (translation 0, rotation identity, scale 1); the
  // derived matrices follow at the next UpdateMatrices.
  void ResetInputs();

  // The mesh text block's keys "Transform_Pos", "Transform_Scale" and
  // "Transform_RotationMatrix" (numbers written with "%.8f").
  void WriteTransformKeys(FILE* file) const;
  // Takes one of those keys; true when the line was one of them.
  bool ParseTransformKey(QTV_TextBlockLine& line);

  // ---- Fields, read and written directly ----
  bool forwardIsIdentity = true;        // forward within 2^-23 of the identity, entry by entry
  bool scaleRotationIsIdentity = true;  // the same for scaleRotation
  float forward[16];                    // untransformed space to scene space
  float rotation[16];                   // input: the object's rotation R
  float scaleRotation[16];              // S R
  float inverse[16];                    // scene space to untransformed space
  float inverseRotation[16];            // R^T
  float inverseScaleRotation[16];       // S' R^T
  float inverseRotationScale[16];       // R^T S': carries a scene-space displacement back into a delta
  float scale[3] = {1.0f, 1.0f, 1.0f};  // input
  float translation[3] = {0.0f, 0.0f, 0.0f};  // input
};
