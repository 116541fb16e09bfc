// Fuzz target of the OBJ reader: the input is read as an OBJ stream, with the
// internal-name switch and the end keyword taken from its first byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "mesh/QTV_Mesh.h"
#include "formats/QTV_ObjReader.h"
#include "fuzz_support.h"

namespace {
// An empty folder of its own, so that "mtllib" lines find nothing beside the file.
const std::string& ObjPath() {
  static const std::string path = [] {
    std::string folder = fuzz::Folder() + "obj";
    if (mkdir(folder.c_str(), 0700) != 0) folder = "/nonexistent";
    return folder + "/fuzz.obj";
  }();
  return path;
}
}  // namespace

int FuzzObjReader(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  FILE* stream = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
  if (!stream && size > 1) return 0;
  if (!stream) stream = std::tmpfile();
  auto* mesh = new QTV_Mesh();
  ClearObjLoadWarnings();
  if (options & 4) SuppressObjUvWarning();
  LoadObjDataFromStream(stream, ObjPath().c_str(), mesh, (options & 1) != 0, (options & 2) ? "}" : nullptr);
  std::fclose(stream);
  // Every polygon the reader kept must be whole.
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    const QTV_Polygon* polygon = mesh->GetPolygon(p);
    if (polygon->cornerCount > 0 && !polygon->corners) std::abort();
    for (int32_t c = 0; c < polygon->cornerCount; ++c)
      if (polygon->corners[c].vertex < 0 || polygon->corners[c].vertex >= mesh->GetVertexCount()) std::abort();
  }
  delete mesh;
  fuzz::Reclaim();
  return 0;
}
