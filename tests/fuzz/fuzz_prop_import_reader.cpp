// Fuzz target of the prop-file importer: the input is a prop file beside a
// fixed OBJ file it may name ("objFileGeom 0 0 ball.obj"); it is imported
// with "Import Morphs" on, its embedded geometry and its morph deltas read
// back from the file at their nodes' offsets.
//
// Findings besides crashes and sanitizer reports: an import answering
// success without an object, and a morph sized other than the mesh.
#include <cstddef>
#include <cstdint>
#include <string>

#include "figurio/QTV_PropImporter.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "fuzz_support.h"

namespace {

const char kBall[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

}  // namespace

int FuzzPropImportReader(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  QTV_IOManager* io = fuzz::IOEngine();
  if (!io) return 0;
  fuzz::WriteFile("ball.obj", reinterpret_cast<const uint8_t*>(kBall), sizeof kBall - 1);
  const std::string path = fuzz::WriteFile("prop.pp2", data, size);
  if (path.empty()) return 0;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return 0;
  io->ImportMorphs = true;
  io->ImportMaps = false;
  bool loaded = false;
  QTV_Object* object = nullptr;
  try {
    PP2FileImporter importer;
    loaded = importer.LoadProp(path.c_str());
    object = importer.GetObject();
  } catch (const std::exception&) {
    // A damaged block is refused with an error.
  }
  if (loaded && !object) fuzz::Finding("the import answered success without an object");
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* each = queue;
    QTV_Mesh* mesh = each->GetMesh();
    if (!mesh) continue;
    for (auto morphs = mesh->GetMorphContainer().GetMorphQueue(); !morphs.empty(); morphs.pop_front()) {
      QTV_Morph* morph = morphs;
      if (morph->GetVertexCount() != mesh->GetVertexCount())
        fuzz::Finding("a morph of %d vertices on a mesh of %d", morph->GetVertexCount(), mesh->GetVertexCount());
    }
  }
  objects->RemoveAllObjects();
  fuzz::Reclaim();
  return 0;
}
