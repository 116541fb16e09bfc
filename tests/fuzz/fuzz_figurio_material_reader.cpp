// Fuzz target of the character file's material readers: the input is read as
// a content tree and every "material" block in it (at the top, or inside a
// "figure" or "mtlCollection" block) is read into a fresh material through
// its plain keys and its shader tree, against a fixture content library; the
// channels' map names are then written back into the block and the tree
// written out.
//
// Findings besides crashes and sanitizer reports: a channel's map name that
// leads outside the fixture library (a resolved map is either a file inside
// it or a bare file name).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/String_Functions.h"
#include "content/QTV_CR2TreeFile.h"
#include "content/QTV_CR2TreeNode.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "fuzz_support.h"

namespace {

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

void CollectMaterialBlocks(QTV_CR2TreeNode* parent, bool top, std::vector<QTV_CR2TreeNode*>& blocks) {
  for (QTV_CR2TreeNode* node = parent->FirstChild(); node; node = node->NextSibling()) {
    if (StrCmpNoCase(node->GetName(), "material") == 0) blocks.push_back(node);
    else if (top && (StrCmpNoCase(node->GetName(), "figure") == 0 || StrCmpNoCase(node->GetName(), "mtlCollection") == 0))
      CollectMaterialBlocks(node, false, blocks);
  }
}

void CheckInsideLibrary(QTV_MaterialChannel* channel, const std::string& library) {
  if (!channel) return;
  const std::string name = channel->GetImportMapFileName();
  if (name.find('/') == std::string::npos) return;  // a bare file name: not found
  const std::string real = RealPath(name);
  if (real.empty()) fuzz::Finding("a map was resolved to a path that does not exist: %s", name.c_str());
  else if (real.compare(0, library.size(), library) != 0)
    fuzz::Finding("a map was resolved outside the library: %s", name.c_str());
}

}  // namespace

int FuzzFigurioMaterialReader(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const std::string path = fuzz::WriteFile("materials.cr2", data, size);
  if (path.empty()) return 0;

  const std::string library = fuzz::Folder() + "library/";
  std::error_code ec;
  std::filesystem::create_directories(library + "Runtime/Textures/Skin", ec);
  fuzz::WriteFile("library/Runtime/Textures/Skin/skin.png", reinterpret_cast<const uint8_t*>("png"), 3);
  fuzz::WriteFile("outside.png", reinterpret_cast<const uint8_t*>("png"), 3);
  const std::string realLibrary = RealPath(library) + "/";
  const std::string folder = library + "Runtime/Textures/";

  std::unique_ptr<QTV_CR2TreeNode> root(ImportCR2Tree(path.c_str(), true));
  if (!root) return 0;
  std::vector<QTV_CR2TreeNode*> blocks;
  CollectMaterialBlocks(root.get(), true, blocks);
  for (size_t i = 0; i < blocks.size() && i < 64; ++i) {
    QTV_Material material;
    QTV_IOManager::LoadFigurioMaterialBlock(&material, blocks[i], nullptr, folder.c_str());
    QTV_IOManager::LoadFigurioShaderTree(&material, blocks[i], nullptr, folder.c_str());
    for (QTV_MaterialChannel* channel :
         {static_cast<QTV_MaterialChannel*>(material.Color), static_cast<QTV_MaterialChannel*>(material.Specular),
          static_cast<QTV_MaterialChannel*>(material.Ambient), static_cast<QTV_MaterialChannel*>(material.Transparency),
          static_cast<QTV_MaterialChannel*>(material.Bump), static_cast<QTV_MaterialChannel*>(material.Displacement)})
      CheckInsideLibrary(channel, realLibrary);
    QTV_IOManager::WriteChannelToMaterialBlock(&material, "Color", "textureMap", blocks[i]);
    QTV_IOManager::WriteChannelToMaterialBlock(&material, "Bump", "bumpMap", blocks[i]);
    QTV_IOManager::WriteChannelToMaterialBlock(&material, "Transparency", "transparencyMap", blocks[i]);
  }
  fuzz::WriteWith("written.cr2", "the material blocks", [&](FILE* file) {
    if (!WriteCR2Tree(file, root->FirstChild(), 0)) fuzz::Finding("the tree that was read could not be written");
  });
  return 0;
}
