// Fuzz target of the mesh's native text block reader: the input is read as a
// "mesh" block into a fresh mesh owned by an object, followed by the rebuild
// the object reader runs. Errors the reader raises are the expected answer to
// damaged input; anything else (a crash, a sanitizer report, a corner naming
// no vertex after the rebuild) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/QTV_Errors.h"
#include "base/QTV_Lifetime.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool throwMode = QTV_SetErrorThrowMode(true) || true;
  (void)throwMode;
  FILE* stream = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::tmpfile();
  if (!stream) return 0;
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
        if (polygon->corners[c].vertex < 0 || polygon->corners[c].vertex >= mesh->GetVertexCount()) std::abort();
    }
  } catch (const std::exception&) {
  }
  std::fclose(stream);
  delete object;
  for (int i = 0; i < 11; ++i) QTV_ReclaimDeferredDeletions();
  return 0;
}
