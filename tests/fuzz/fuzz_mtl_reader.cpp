// Fuzz target of the MTL reader and writer: the input is read as the library
// of a mesh with three materials, which is then written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/QTV_Lifetime.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "formats/QTV_MtlReader.h"

namespace {
const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string f = std::string(tmp && *tmp ? tmp : "/tmp") + "/ternvale-fuzz-mtl-XXXXXX";
    if (!mkdtemp(f.data())) return std::string("/tmp/");
    return f + "/";
  }();
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string library = Folder() + "fuzz.mtl";
  FILE* file = std::fopen(library.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  auto* mesh = new QTV_Mesh();
  for (const char* name : {"default", "skin", "Eyes_Left"}) {
    auto* material = new QTV_Material();
    material->SetName("%s", name);
    mesh->AppendMaterial(material);
  }
  SetMtlImportMaps(size % 2 == 0);
  const std::string objPath = Folder() + "fuzz.obj";
  LoadMtlFile("fuzz.mtl", mesh, objPath.c_str());
  const std::string written = Folder() + "written.mtl";
  if (mesh->SaveObj(written.c_str())) LoadMtlFile("written.mtl", mesh, objPath.c_str());
  delete mesh;
  for (int i = 0; i < 11; ++i) QTV_ReclaimDeferredDeletions();
  return 0;
}
