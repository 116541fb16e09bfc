// A flat grid of quads for the benches of whole-mesh operations.
#pragma once

#include <cstdio>

#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

namespace bench {

// A new mesh owned by `owner`: side × side vertices one unit apart at height
// z, joined by (side − 1)² quads.
inline QTV_Mesh* MakeQuadGrid(QTV_Object* owner, int side, float z = 0.0f) {
  auto* mesh = new QTV_Mesh(owner);
  mesh->SetCounts(side * side, 0, (side - 1) * (side - 1));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float* p = mesh->GetBasePositions()[y * side + x];
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = z;
    }
  int p = 0;
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x, ++p) {
      const int corners[4] = {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x};
      mesh->SetPolygonCornerCount(p, 4);
      for (int c = 0; c < 4; ++c) mesh->SetPolygonCornerVertex(p, c, corners[c]);
    }
  mesh->AfterRawBuild();
  return mesh;
}

// A grid object named `name` (MakeQuadGrid) added to the scene; answers its mesh.
inline QTV_Mesh* AddGridObject(QTV_ObjectManager* objects, const char* name, int side, float z = 0.0f) {
  auto* object = new QTV_Object();
  QTV_Mesh* mesh = MakeQuadGrid(object, side, z);
  object->SetMesh(mesh);
  object->SetName(name);
  objects->GetObjectTree()->AddMember(object);
  mesh->UpdateOwnerIDs();
  return mesh;
}

// Deltas of a fixed pattern of `seed` for `count` numbers: 0.001 × ((i ×
// (seed + 3)) mod 17).
inline void FillPatternDeltas(float* d, int count, int seed) {
  for (int i = 0; i < count; ++i) d[i] = 0.001f * static_cast<float>((i * (seed + 3)) % 17);
}

// A new morph of the mesh named `name` at `strength`, in use, its deltas
// the pattern of `seed`.
inline QTV_Morph* AddPatternMorph(QTV_Mesh* mesh, const char* name, float strength, int seed) {
  QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
  QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
  container.BeginUsingMorph(morph);
  morph->SetName("%s", name);
  morph->Strength = strength;
  FillPatternDeltas(morph->GetPointerToExpandedArray(), 3 * mesh->GetVertexCount(), seed);
  return morph;
}

}  // namespace bench
