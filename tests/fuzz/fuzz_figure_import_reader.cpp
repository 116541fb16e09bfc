// Fuzz target of the character-file import with its morphs: the input is a
// character file beside a fixed geometry file of three body parts (two of
// them meeting on a seam); it is imported with "Import Morphs" on, its
// per-actor morphs read line by line and the full-body dials joined.
//
// Findings besides crashes and sanitizer reports: more than one object made,
// a morph sized other than the mesh, and a weld the join left changed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "fuzz_support.h"

namespace {

const char kGeometry[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 1 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 3 0 0\nv 4 0 0\nv 4 1 0\nv 3 1 0\n"
    "g hip\nf 1 2 3 4\ng chest\nf 5 6 7 8\ng abdomen\nf 9 10 11 12\n";

}  // namespace

int FuzzFigureImportReader(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  QTV_IOManager* io = fuzz::IOEngine();
  if (!io) return 0;
  fuzz::WriteFile("figure.obj", reinterpret_cast<const uint8_t*>(kGeometry), sizeof kGeometry - 1);
  const std::string path = fuzz::WriteFile("figure.cr2", data, size);
  if (path.empty()) return 0;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return 0;
  io->ImportMorphs = true;
  io->ImportMaps = false;
  try {
    io->LoadCR2File(path.c_str());
  } catch (const std::exception&) {
    // An unmatched brace or a damaged block is refused with an error.
  }
  int count = 0;
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    ++count;
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    if (mesh->GetWeldContainer().IsWelded()) fuzz::Finding("the morph join left the mesh welded");
    for (auto morphs = mesh->GetMorphContainer().GetMorphQueue(); !morphs.empty(); morphs.pop_front()) {
      QTV_Morph* morph = morphs;
      if (morph->GetVertexCount() != mesh->GetVertexCount())
        fuzz::Finding("a morph of %d vertices on a mesh of %d", morph->GetVertexCount(), mesh->GetVertexCount());
    }
  }
  if (count > 1) fuzz::Finding("one character file made %d objects", count);
  objects->RemoveAllObjects();
  fuzz::Reclaim();
  return 0;
}
