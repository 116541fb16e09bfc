// Fuzz target of the three set readers: the input read as a display-group
// set, a morph set and a selection set onto the current object of the running
// engine (every engine library registered, as the program does), a quad of
// four vertices and one polygon. An error a block reader raises ends the
// read with a warning: its answer to damaged input. Every morph and selection
// read must hold the mesh's counts, and the mesh must keep them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/QTV_Engine.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "fuzz_support.h"

namespace {

constexpr int32_t kVertices = 4;
constexpr int32_t kPolygons = 1;

QTV_IOManager* SetEngine() { return fuzz::IOEngine(); }

// The current object: a quad, made again when an input took it away.
QTV_Mesh* CurrentQuad() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) fuzz::Finding("the engine has no object manager");
  if (QTV_Mesh* mesh = objects->GetCurrentMesh()) return mesh;
  auto* object = new QTV_Object();
  object->SetName("quad");
  auto* mesh = new QTV_Mesh(object);
  object->SetMesh(mesh);
  mesh->SetCounts(kVertices, 0, kPolygons);
  const float corners[kVertices][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int32_t v = 0; v < kVertices; ++v)
    for (int32_t k = 0; k < 3; ++k) mesh->GetBasePositions()[v][k] = corners[v][k];
  mesh->SetPolygonCornerCount(0, kVertices);
  for (int32_t c = 0; c < kVertices; ++c) mesh->SetPolygonCornerVertex(0, c, c);
  mesh->AfterRawBuild();
  objects->GetObjectTree()->AddMember(object);
  objects->SetCurrentObject(object);
  return objects->GetCurrentMesh();
}

void Check(QTV_Mesh* mesh) {
  if (mesh->GetVertexCount() != kVertices || mesh->GetPolygonCount() != kPolygons)
    fuzz::Finding("the set changed the mesh's counts to %d and %d", mesh->GetVertexCount(), mesh->GetPolygonCount());
  for (auto morphs = mesh->GetMorphContainer().GetMorphQueue(); !morphs.empty(); morphs.pop_front()) {
    QTV_Morph* morph = morphs;
    if (morph->GetVertexCount() != kVertices)
      fuzz::Finding("morph '%s' holds %d vertices", morph->GetName().c_str(), morph->GetVertexCount());
  }
  for (auto selections = mesh->GetHotSelectionContainer().GetSelectionQueue(); !selections.empty();
       selections.pop_front()) {
    QTV_StoredSelection* selection = selections;
    const int32_t type = selection->GetSelectionType();
    const int32_t wanted = type == 0 ? kVertices : type == 1 ? kPolygons : selection->GetVCount();
    if (selection->GetVCount() != wanted) fuzz::Finding("a selection holds %d weights", selection->GetVCount());
  }
}

}  // namespace

int FuzzSetFileReader(const uint8_t* data, size_t size) {
  QTV_IOManager* io = SetEngine();
  const std::string path = fuzz::WriteFile("input.set", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");
  fuzz::Reclaim();
  CurrentQuad();
  io->ImportDisplayGroupSet(path.c_str());
  io->ImportMorphSet(path.c_str(), false);
  Check(CurrentQuad());
  io->ImportSelectionSet(path.c_str(), false);
  Check(CurrentQuad());
  return 0;
}
