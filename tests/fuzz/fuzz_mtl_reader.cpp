// Fuzz target of the MTL reader and writer: the input is read as the library
// of a mesh with three materials, which is then written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "formats/QTV_MtlReader.h"
#include "fuzz_support.h"

namespace {
const std::string& Folder() {
  static const std::string folder = [] {
    std::string f = fuzz::Folder() + "mtl";
    if (mkdir(f.c_str(), 0700) != 0) fuzz::Finding("cannot create %s", f.c_str());
    return f + "/";
  }();
  return folder;
}
}  // namespace

int FuzzMtlReader(const uint8_t* data, size_t size) {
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
  fuzz::Reclaim();
  return 0;
}
