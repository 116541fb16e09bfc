// Fuzz target of the mesh's native text block reader: the input is read as a
// "mesh" block into a fresh mesh owned by an object, followed by the rebuild
// the object reader runs. The input is a file, as a project is, so that the
// reader can check sizes against what the file holds. Errors the reader
// raises are the expected answer to damaged input; anything else (a crash, a
// sanitizer report, a corner naming no vertex after the rebuild) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "fuzz_support.h"

int FuzzNativeMeshReader(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("native.mesh", data, size);
  FILE* stream = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!stream) fuzz::Finding("cannot write the input to a file");
  auto* object = new QTV_Object();
  auto* mesh = new QTV_Mesh(object);
  object->SetMesh(mesh);
  try {
    mesh->LoadFromStream_Text(stream, false);
    mesh->AfterRawBuild();
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
      const QTV_Polygon* polygon = mesh->GetPolygon(p);
      if (!polygon->corners) continue;
      for (int32_t c = 0; c < polygon->cornerCount; ++c)
        if (polygon->corners[c].vertex < 0 || polygon->corners[c].vertex >= mesh->GetVertexCount())
          fuzz::Finding("corner %d of polygon %d names vertex %d of %d", c, p, polygon->corners[c].vertex,
                        mesh->GetVertexCount());
    }
  } catch (const std::exception&) {
  }
  std::fclose(stream);
  delete object;
  fuzz::Reclaim();
  return 0;
}
