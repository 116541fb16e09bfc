// Fuzz target of a conversion configuration's text files: the input, cut at
// its first three form feeds, is "settings.ini", "DestMapGroups.txt" and the
// two bleed-index files of a loose configuration folder. The settings are
// read into a configuration, the rules into map groups of a mesh with a few
// materials (in client and in authoring mode), the bleed indices onto it.
//
// Findings besides crashes and sanitizer reports: a group whose name could
// name a file outside the output folder or whose size lies outside 1 to
// 20000; a description longer than the 254 characters of a settings line; a
// bleed group outside 0 to 255; a geometry name that still holds a folder
// separator.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "files/QTV_Compression.h"
#include "files/QTV_SafeFileNames.h"
#include "fuzz_support.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "packs/QTV_VarnockFigureFiles.h"

namespace {

const char* const kMaterials[] = {"Skin", "Lips", "Body", "1"};

QTV_Mesh* MeshWithMaterials() {
  auto* mesh = new QTV_Mesh();
  for (const char* name : kMaterials) {
    auto* material = new QTV_Material();
    material->SetName("%s", name);
    mesh->AppendMaterial(material);
  }
  return mesh;
}

}  // namespace

int FuzzVarnockRulesReader(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() < 3) {
    const size_t cut = input.find('\f', start);
    if (cut == std::string::npos) break;
    parts.push_back(input.substr(start, cut - start));
    start = cut + 1;
  }
  parts.push_back(input.substr(std::min(start, input.size())));
  parts.resize(4);

  const std::string folder = fuzz::Folder() + "config/";
  mkdir(folder.c_str(), 0700);
  fuzz::EmptyFolder(folder);
  const char* const names[] = {"settings.ini", "DestMapGroups.txt", "SourceBleedIndices.txt", "DestBleedIndices.txt"};
  for (int i = 0; i < 4; ++i)
    fuzz::WriteFile(std::string("config/") + names[i], reinterpret_cast<const uint8_t*>(parts[i].data()),
                    parts[i].size());

  VarnockConfiguration configuration;
  configuration.folder = folder;
  configuration.ReadSettings((folder + "settings.ini").c_str());
  if (configuration.description.size() > 254)
    fuzz::Finding("a description of %zu characters was read", configuration.description.size());

  // Once as it is, once under a compressed file's name as it is (the inflation
  // fails and the file is read plain) and once deflated (read through the
  // inflated temporary copy).
  fuzz::WriteFile("config/figure.crz", reinterpret_cast<const uint8_t*>(parts[0].data()), parts[0].size());
  void* packed = nullptr;
  int64_t packedSize = 0;
  if (QTV_CompressBuffer(&packed, &packedSize, parts[0].data(), static_cast<int64_t>(parts[0].size()))) {
    fuzz::WriteFile("config/packed.crz", static_cast<const uint8_t*>(packed), static_cast<size_t>(packedSize));
    QTV_Free(packed);
  }
  for (const char* figure : {"settings.ini", "figure.crz", "packed.crz"}) {
    std::string geometry;
    const bool named = QTV_GetFigureResFileName((folder + figure).c_str(), geometry);
    if (named != !geometry.empty() || geometry.find_first_of(":\\/") != std::string::npos)
      fuzz::Finding("the geometry name \"%s\" was read from %s", geometry.c_str(), figure);
  }

  QTV_Mesh* mesh = MeshWithMaterials();
  for (bool client : {true, false}) {
    QTV_VarnockTransferEngine engine;
    engine.configuration = &configuration;
    engine.clientMode = client;
    engine.outputSize = client ? 2 : 0;
    engine.ReadMapGroups(mesh, "DestMapGroups.txt");
    for (int g = 0; g < engine.GetMapGroupCount(); ++g) {
      const MapGroupInfo* group = engine.GetMapGroup(g);
      if (!QTV_IsSafeFileName(group->name.c_str()) || group->name.find(':') != std::string::npos)
        fuzz::Finding("the map group name \"%s\" was taken", group->name.c_str());
      const int limit = kVarnockMaxGroupSide;
      if (group->width > limit || group->height > limit || group->width < 0 || group->height < 0 ||
          (client && (group->width < 1 || group->height < 1)))
        fuzz::Finding("a map group of %d x %d was made", group->width, group->height);
    }
    engine.ReadBleedGroups(mesh, "SourceBleedIndices.txt");
    engine.ReadBleedGroups(mesh, "DestBleedIndices.txt");
  }
  for (int i = 0; i < mesh->GetMaterialListCount(); ++i) {
    const int32_t group = mesh->GetMaterialAt(i)->GetCustomPropertyInt("bleedGroup");
    if (group < 0 || group > 255) fuzz::Finding("the bleed group %d was set", group);
  }
  delete mesh;
  fuzz::Reclaim();
  return 0;
}
