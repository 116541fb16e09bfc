// Fuzz target of the material block readers: the input is read as a
// "material" block (its "channel" blocks with their legacy keys), as a
// binding's lines and as a material-set file. The material is then written
// and read back twice; an error the writer raises is a finding, and so (in
// strict mode) is a third writing that differs from the second. The
// set read is matched against a mesh of three materials.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialSets.h"
#include "mesh/QTV_Mesh.h"
#include "fuzz_support.h"

namespace {

void CheckChannels(QTV_Material* material) {
  for (int32_t row = 0; row < material->GetChildCount(); ++row)
    if (!material->GetChild(row).Raw()) fuzz::Finding("channel %d of the material read is gone", row);
}

}  // namespace

int FuzzMaterialReader(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("material.txt", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");
  fuzz::Reclaim();

  std::unique_ptr<QTV_Material> material(new QTV_Material());
  if (fuzz::ReadObject(material.get(), path)) {
    CheckChannels(material.get());
    // A material read starts with the seven standard channels, so a file that
    // renamed one reads back with that channel added again: from the second
    // writing on, what is written reads back the same.
    std::string previous = fuzz::ReadFile(fuzz::WriteObject(material.get(), "material_written.txt", "material"));
    for (int round = 0; round < 2; ++round) {
      std::unique_ptr<QTV_Material> again(new QTV_Material());
      if (!fuzz::ReadObject(again.get(), fuzz::Folder() + "material_written.txt"))
        fuzz::Finding("the material as written cannot be read again");
      CheckChannels(again.get());
      const std::string next = fuzz::ReadFile(fuzz::WriteObject(again.get(), "material_written.txt", "material"));
      if (round == 1 && fuzz::Strict() && fuzz::WithoutIds(previous) != fuzz::WithoutIds(next))
        fuzz::Finding("the material written reads back differently:\n--- written\n%s--- after reading it back\n%s",
                      previous.c_str(), next.c_str());
      previous = next;
    }
  }

  std::unique_ptr<QTV_MaterialMapBinding> binding(new QTV_MaterialMapBinding());
  fuzz::ReadObject(binding.get(), path);

  std::unique_ptr<QTV_MaterialSets> sets(new QTV_MaterialSets());
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    sets->ReadSet(file, "fuzz.qtvMaterialSet");
    std::fclose(file);
  }
  std::unique_ptr<QTV_Mesh> mesh(new QTV_Mesh());
  for (const char* name : {"Torso", "Head", "Eyes"}) {
    auto* m = new QTV_Material();
    m->SetName("%s", name);
    mesh->AppendMaterial(m);
  }
  sets->ApplyBestMatch(mesh.get());
  mesh.reset();
  sets.reset();
  binding.reset();
  material.reset();
  fuzz::Reclaim();
  return 0;
}
