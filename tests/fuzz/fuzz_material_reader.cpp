// Fuzz target of the material block readers: the input is read as a
// "material" block (its "channel" blocks with their legacy keys), as a
// binding's lines and as a material-set file. The material is then written
// and read back twice; an error the writer raises is a finding, and so (in
// strict mode) is a third writing that differs from the second. The
// set read is matched against a mesh of three materials.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialSets.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_TextBlock.h"
#include "fuzz_support.h"

namespace {

// Reads the file at `path` into the object; false when the reader raised an error.
bool Read(QTV_BaseClassA* object, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) fuzz::Finding("cannot open %s", path.c_str());
  bool clean = true;
  try {
    object->LoadFromStream_Text(file, false);
  } catch (const std::exception&) {
    clean = false;
  }
  std::fclose(file);
  return clean;
}

std::string Write(QTV_Material* material, const char* name) {
  const std::string path = fuzz::Folder() + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) fuzz::Finding("cannot create %s", path.c_str());
  const int32_t depth = QTV_TextBlockDepth;
  std::string raised;
  try {
    material->SaveToStream_Text(file, true);
  } catch (const std::exception& error) {
    raised = error.what();
  }
  std::fclose(file);
  if (!raised.empty()) fuzz::Finding("writing the material that was read raised: %s", raised.c_str());
  if (QTV_TextBlockDepth != depth) fuzz::Finding("writing left the block depth at %d", QTV_TextBlockDepth);
  return path;
}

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
  if (Read(material.get(), path)) {
    CheckChannels(material.get());
    // A material read starts with the seven standard channels, so a file that
    // renamed one reads back with that channel added again: from the second
    // writing on, what is written reads back the same.
    std::string previous = fuzz::ReadFile(Write(material.get(), "material_written.txt"));
    for (int round = 0; round < 2; ++round) {
      std::unique_ptr<QTV_Material> again(new QTV_Material());
      if (!Read(again.get(), fuzz::Folder() + "material_written.txt"))
        fuzz::Finding("the material as written cannot be read again");
      CheckChannels(again.get());
      const std::string next = fuzz::ReadFile(Write(again.get(), "material_written.txt"));
      if (round == 1 && fuzz::Strict() && fuzz::WithoutIds(previous) != fuzz::WithoutIds(next))
        fuzz::Finding("the material written reads back differently:\n--- written\n%s--- after reading it back\n%s",
                      previous.c_str(), next.c_str());
      previous = next;
    }
  }

  std::unique_ptr<QTV_MaterialMapBinding> binding(new QTV_MaterialMapBinding());
  Read(binding.get(), path);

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
