// Fuzz target of the open-project operation over a scene that has something
// to lose: two objects with morphs, two maps, a user display group, a step
// on the undo list and the project's file name. The input is opened over it
// with the input/output manager's LoadProjectFromFile. A refused file must
// leave everything as it was: the scene written as the save writes it (ID
// lines aside), the object and map counts, the undo list, ProjectFileName,
// and the input file itself. A file that opens replaces the scene; the next
// input then opens the rich project again first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/QTV_Engine.h"
#include "layers/QTV_LayerManager.h"
#include "manager/QTV_IOManager.h"
#include "manager/QTV_UndoManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "fuzz_support.h"

namespace {

// The warnings of the open, which a finding quotes.
std::string g_warnings;
void KeepWarning(const QTV_String& text) {
  if (g_warnings.size() < 2000) g_warnings += std::string(text.c_str()) + "\n";
}

// Everything a refused open must leave alone.
struct SceneState {
  std::string written;  // the scene as the save writes it, without ID lines
  std::string fileName;
  int32_t objects = 0;
  int32_t maps = 0;
  int32_t undoSteps = 0;
  bool operator==(const SceneState&) const = default;
};

QTV_UndoManager* Undo() { return dynamic_cast<QTV_UndoManager*>(&QTV_UndoManagerInterface::Get()); }

SceneState Capture(QTV_IOManager* io) {
  SceneState state;
  io->SetNormalSaveFlags();
  io->MarkItemsForSaving();
  const std::string path = fuzz::WriteWith("scene_written.ternvale", "open scene", [&](FILE* file) {
    QTV_SetUseBinaryData(true);
    QTV_TextBlockDepth = 0;
    io->SaveToStream_Text(file, true);
    QTV_SetUseBinaryData(false);
    --QTV_TextBlockDepth;
  });
  io->ClearTemporaryProperties();
  state.written = fuzz::WithoutIds(fuzz::ReadFile(path));
  state.fileName = io->ProjectFileName;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) state.objects = objects->GetObjectCount();
  if (QTV_MapManager* maps = QTV_GetMapManager()) {
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(maps->GetMapTree(), sources, false);
    state.maps = static_cast<int32_t>(sources.size());
  }
  if (QTV_UndoManager* undo = Undo()) state.undoSteps = undo->GetNodeCount(QTV_UndoManager::eUndoList);
  return state;
}

// An object imported from a quad with the morph `morph` and a map of its own on its Color channel.
QTV_Object* AddObject(QTV_IOManager* io, const char* name, const char* morph, const char* map, int seed) {
  const char kQuad[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
  const std::string obj = fuzz::WriteFile(std::string(name) + ".obj", reinterpret_cast<const uint8_t*>(kQuad),
                                          sizeof(kQuad) - 1);
  io->ImportMaps = false;
  QTV_Object* object = io->ImportObjFile(obj.c_str());
  if (!object || !object->GetMesh()) fuzz::Finding("the rich scene's quad cannot be imported");
  object->SetName(name);
  QTV_Mesh* mesh = object->GetMesh();
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  QTV_Morph* added = morphs.CreateMorph(morphs.GetMorphGroup());
  if (!added) fuzz::Finding("the rich scene's morph cannot be made");
  added->SetName("%s", morph);
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) added->GetVertex(v)[2] = 0.25f * static_cast<float>(v + seed);
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_MaterialMapSource* source = maps ? maps->CreateMapSource() : nullptr;
  if (!source) fuzz::Finding("the rich scene's map cannot be made");
  source->Initialize(8, 8, nullptr);
  source->SetName("%s", map);
  if (uint8_t* pixels = source->GetPixels())
    for (int i = 0; i < 8 * 8 * 3; ++i) pixels[i] = static_cast<uint8_t>(i * seed + 3);
  maps->AssignMapToMaterialChannel(mesh, source, mesh->GetMaterialAt(0), "Color");
  return object;
}

// The rich project, built once and saved as the program saves it.
const std::string& RichProject(QTV_IOManager* io) {
  static const std::string path = [io]() {
    fuzz::Engine()->ResetScene();
    AddObject(io, "cube", "Lift", "skin.png", 5);
    AddObject(io, "plate", "Bend", "rust.png", 11);
    if (QTV_LayerManager* layers = QTV_LayerManager::GetActive()) {
      if (QTV_DisplayGroup* group = layers->AddNewDisplayGroup()) group->SetName("%s", "Arm");
      layers->RebuildLayerLists();
      layers->ResizeDisplayGroupFlags();
    }
    const std::string rich = fuzz::Folder() + "rich.ternvale";
    if (!io->SaveProjectToFile(rich.c_str())) fuzz::Finding("the rich project cannot be saved");
    return rich;
  }();
  return path;
}

// The rich scene open, with one step on its undo list; answers its state.
SceneState OpenRichScene(QTV_IOManager* io) {
  static SceneState opened;
  static bool open = false;
  const std::string& rich = RichProject(io);
  if (open && Capture(io) == opened) return opened;
  if (!io->LoadProjectFromFile(rich.c_str())) fuzz::Finding("the rich project does not open");
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Object* current = objects ? objects->GetCurrentObject().Raw() : nullptr;
  if (!current || !Undo()) fuzz::Finding("the rich project opened without a current object");
  Undo()->AddMaterialStateUndo(current, "materials");
  opened = Capture(io);
  open = true;
  if (opened.objects != 2 || opened.maps != 2 || opened.undoSteps < 1)
    fuzz::Finding("the rich project opened with %d objects, %d maps and %d undo steps", opened.objects, opened.maps,
                  opened.undoSteps);
  return opened;
}

}  // namespace

int FuzzProjectOpenReader(const uint8_t* data, size_t size) {
  QTV_IOManager* io = fuzz::IOEngine();
  const SceneState before = OpenRichScene(io);
  const std::string path = fuzz::WriteFile("opened.ternvale", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  g_warnings.clear();
  QTV_OS::SetWarningHandler(&KeepWarning);
  const bool opened = io->LoadProjectFromFile(path.c_str());
  if (QTV_TextBlockDepth != 0) fuzz::Finding("opening left the block depth at %d", QTV_TextBlockDepth);
  if (fuzz::ReadFile(path) != bytes) fuzz::Finding("opening the file changed it");
  if (opened) {
    if (io->ProjectFileName != path) fuzz::Finding("an opened project is not the project's file");
    fuzz::Reclaim();
    return 0;
  }
  const SceneState after = Capture(io);
  if (after.fileName != before.fileName)
    fuzz::Finding("a refused project changed the file name to '%s' (%s)", after.fileName.c_str(), g_warnings.c_str());
  if (after.objects != before.objects || after.maps != before.maps)
    fuzz::Finding("a refused project left %d objects and %d maps of %d and %d", after.objects, after.maps,
                  before.objects, before.maps);
  if (after.undoSteps != before.undoSteps)
    fuzz::Finding("a refused project left %d undo steps of %d", after.undoSteps, before.undoSteps);
  if (after.written != before.written)
    fuzz::Finding("a refused project changed the open scene (%s)", g_warnings.c_str());
  fuzz::Reclaim();
  return 0;
}
