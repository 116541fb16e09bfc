// Fuzz target of the DUF readers: the input is loaded as a scene (with its
// morphs) from a fixture library holding a quad DSF, and applied as a
// material preset to a fixture quad.
//
// Findings besides crashes and sanitizer reports: a scene that failed but
// left objects behind; a preset that left a transparency marker.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "daz/QTV_DazImporters.h"
#include "engine/QTV_Engine.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "fuzz_support.h"
#include "qtv_daz_texts.h"

namespace {


int ObjectCount() {
  int count = 0;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) ++count;
  return count;
}

}  // namespace

int FuzzDazSceneReader(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  fuzz::IOEngine();
  QTV_Engine* engine = fuzz::Engine();
  std::error_code ec;
  std::filesystem::create_directories(fuzz::Folder() + "library/data/quad", ec);
  std::filesystem::create_directories(fuzz::Folder() + "library/People", ec);
  static const std::string quad = QuadDsf();
  const std::string fixture =
      fuzz::WriteFile("library/data/quad/quad.dsf", reinterpret_cast<const uint8_t*>(quad.data()), quad.size());
  const std::string path = fuzz::WriteFile("library/People/input.duf", data, size);
  if (path.empty() || fixture.empty()) return 0;
  const int before = ObjectCount();
  {
    DufFileImporter importer;
    importer.SetLoadImageFiles(false);
    importer.SetLoadMorphs(true);
    if (!importer.LoadScene(path.c_str()) && ObjectCount() != before)
      fuzz::Finding("a scene that failed left %d objects", ObjectCount() - before);
  }
  {
    QTV_Object quad;
    {
      DsfFileImporter importer;
      if (!importer.LoadGeometry(fixture.c_str(), "geo", &quad)) fuzz::Finding("the fixture quad did not load");
    }
    QTV_Mesh* mesh = quad.GetMesh();
    DufFileImporter importer;
    if (importer.ImportTree(path.c_str())) importer.ImportMaterials(mesh);
    for (int32_t m = 0; m < mesh->GetMaterialContainer().GetMaterialListCount(); ++m) {
      QTV_Material* material = mesh->GetMaterialContainer().GetMaterialAt(m);
      material->CacheChannels();
      if (material->Transparency &&
          material->Transparency->GetCustomPropertyBool("import/PostAdjustTransparencyForDAZImport"))
        fuzz::Finding("a preset left its transparency marker");
    }
  }
  engine->ResetScene();
  fuzz::Reclaim();
  return 0;
}
