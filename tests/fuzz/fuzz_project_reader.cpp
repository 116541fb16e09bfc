// Fuzz target of the project file: the input read into an empty scene of the
// running engine (every engine library registered, as the program does)
// with the input/output manager's LoadProject_v2, then the scene written as
// the project save writes it and read back into an empty scene.
//
// An error the readers raise ends the load with a warning: their answer to
// damaged input. What was read must be writable: an error the writer raises,
// a block depth it leaves changed, or a file it wrote that does not read back
// to its end is a finding. In strict mode the scene read back must also hold
// as many objects and map sources as the one read first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "engine/QTV_Engine.h"
#include "manager/QTV_IOManager.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "fuzz_support.h"

namespace {

QTV_Engine* ProjectEngine() {
  fuzz::IOEngine();
  return fuzz::Engine();
}

QTV_IOManager* Manager() { return fuzz::IOEngine(); }

// What the scene holds, for the strict comparison.
struct Census {
  int32_t objects = 0;
  int32_t maps = 0;
};

Census Count() {
  Census census;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) census.objects = objects->GetObjectCount();
  if (QTV_MapManager* maps = QTV_GetMapManager()) {
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(maps->GetMapTree(), sources, false);
    census.maps = static_cast<int32_t>(sources.size());
  }
  return census;
}

// The scene reset of the open-project operation. The image layers are
// emptied here as well: the scene reset leaves them to the layer manager.
void EmptyScene() {
  ProjectEngine()->ResetScene();
  if (QTV_MapManager* maps = QTV_GetMapManager())
    if (QTV_LayerGroup* layers = maps->GetImageLayerGroup()) {
      maps->DeleteAllMapSources();
      layers->DeleteChildren();
    }
  fuzz::Reclaim();
}

// The scene written as the project save writes it.
std::string Save(QTV_IOManager* io) {
  io->SetNormalSaveFlags();
  io->MarkItemsForSaving();
  const std::string path = fuzz::WriteWith("project_written.ternvale", "project", [&](FILE* file) {
    QTV_SetUseBinaryData(true);
    QTV_TextBlockDepth = 0;
    struct BinaryOff {
      ~BinaryOff() { QTV_SetUseBinaryData(false); }
    } off;
    io->SaveToStream_Text(file, true);
    if (QTV_TextBlockDepth != 1) fuzz::Finding("the writer left the block depth at %d, not 1", QTV_TextBlockDepth);
    --QTV_TextBlockDepth;
    QTV_WriteTextBlockIndent(file);
    std::fputs("}\n", file);
  });
  io->ClearTemporaryProperties();
  return path;
}

}  // namespace

int FuzzProjectReader(const uint8_t* data, size_t size) {
  ProjectEngine();
  QTV_IOManager* io = Manager();
  EmptyScene();
  const std::string path = fuzz::WriteFile("project.ternvale", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");

  const bool complete = io->LoadProject_v2(path.c_str());
  if (QTV_TextBlockDepth != 0) fuzz::Finding("reading left the block depth at %d", QTV_TextBlockDepth);
  const Census read = Count();

  const std::string written = Save(io);
  EmptyScene();
  if (!io->LoadProject_v2(written.c_str()))
    fuzz::Finding("the project as written cannot be read again (the input %s read to its end)",
                  complete ? "was" : "was not");
  const Census again = Count();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (fuzz::Strict() && text.find("excludeFromSaving") == std::string::npos &&
      (again.objects < read.objects || again.maps < read.maps))
    fuzz::Finding("the project read back holds less: %d objects and %d maps read first, %d and %d read back",
                  read.objects, read.maps, again.objects, again.maps);
  EmptyScene();
  return 0;
}
