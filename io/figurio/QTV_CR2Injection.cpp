// Writing an object's morph targets back into a copy of the character file
// it came from: each morph a target in every actor whose vertices it moves,
// driven by a dial of its name on the BODY actor; the material lines brought
// up to date; optionally a new geometry file and the joints fitted to the
// shape; the program's icon beside the written file as its preview.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/QTV_Random.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_CR2TreeFile.h"
#include "content/QTV_CR2TreeNode.h"
#include "content/QTV_ContentPaths.h"
#include "engine/QTV_Engine.h"
#include "export/QTV_ObjExport.h"
#include "files/QTV_SafeFileWriter.h"
#include "files/QTV_VirtualMemory.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kBodyNotFoundText = 1029;
constexpr int kNoFigureText = 1030;
constexpr int kAbortedText = 1033;
constexpr int kNoMaterialMatchText = 1034;
constexpr float kChangeThreshold = 1.1920929e-7f;
constexpr size_t kPathCapacity = 1000;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

QTV_CR2TreeNode* Add(QTV_CR2TreeNode* parent, const char* name, const char* value) {
  auto* node = new QTV_CR2TreeNode(name, value, 0);
  parent->AddChild(node);
  return node;
}

// Links `node` in front of the first child of `channels`, or as its only one.
void LinkFirst(QTV_CR2TreeNode* channels, QTV_CR2TreeNode* node) {
  if (QTV_TreeNode* first = channels->GetFirstChild())
    first->InsertBefore(node);
  else
    channels->AddChild(node);
}

// The dial and target blocks share their leading lines.
void AddDialLines(QTV_CR2TreeNode* block, const char* name, const char* limit, const char* tracking) {
  Add(block, "name", name);
  Add(block, "initValue", "0");
  Add(block, "hidden", "0");
  Add(block, "forceLimits", "4");
  Add(block, "min", (std::string("-") + limit).c_str());
  Add(block, "max", limit);
  Add(block, "trackingScale", tracking);
  QTV_CR2TreeNode* keys = Add(block, "keys", "");
  Add(keys, "static", "0");
  Add(keys, "k", "0 0");
  Add(block, "interpStyleLocked", "0");
}

// A "GetStringRes(t,i)" text made the stock name when there is one.
std::string StockResolved(const char* text) {
  std::string value = text ? text : "";
  int table = 0, index = 0;
  if (std::sscanf(value.c_str(), "GetStringRes(%d,%d)", &table, &index) != 2) return value;
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", value.c_str());
  GetStringRes(buffer, table, index);
  return *buffer ? std::string(buffer) : value;
}

// The second top-level block of the BODY actor, its "channels".
QTV_CR2TreeNode* BodyChannels(QTV_CR2TreeNode* root) {
  QTV_CR2TreeNode* first = QTV_CR2TreeNode::FindChild(root, "actor", "body:3", ':');
  if (!first) {
    QTV_OS::PrintWarning(Text(kBodyNotFoundText), 1);
    QTV_OS::ShowMessage("%s", "Cannot find the body node! (2)");
    return nullptr;
  }
  QTV_CR2TreeNode* second = QTV_CR2TreeNode::FindNextSibling(first, "actor", "body:3", ':');
  if (!second) {
    QTV_OS::ShowMessage("%s", "Cannot find the body node! (2)");
    return nullptr;
  }
  QTV_CR2TreeNode* channels = QTV_CR2TreeNode::FindChild(second, "channels", nullptr, 0);
  if (!channels) QTV_OS::ShowMessage("%s", "Cannot find the channels node!");
  return channels;
}

// One injection's state: the actor block each polygon group maps to, and
// the figure's and root's names as this file states them.
struct Injection {
  QTV_IOManager* io = nullptr;
  QTV_Mesh* mesh = nullptr;
  QTV_CR2TreeNode* root = nullptr;
  std::map<QTV_Group2*, QTV_CR2TreeNode*> actors;
  std::string figureName;
  std::string rootName;
  int32_t targets = 0;  // targets written
  bool stopped = false;
};

// The morphs of one group of the morph tree (read-only groups and morphs
// pass); false stops the visit.
bool InjectMorphGroup(Injection& run, QTV_TreeGroup* group) {
  if (group->IsReadOnly()) return true;
  QTV_MeshMorphContainer& morphs = run.mesh->GetMorphContainer();
  QTV_MeshGroupContainer& groups = run.mesh->GetGroupContainer();
  for (QTV_BaseClass* member : group->GetMembers()) {
    auto* morph = dynamic_cast<QTV_Morph*>(member);
    if (!morph || morph->IsReadOnly()) continue;
    // The name goes onto the lines of the file: on one line.
    const std::string name = OneLineText(morph->GetName().c_str());
    // The BODY actor is needed before anything of the morph is written.
    QTV_CR2TreeNode* bodyChannels = nullptr;
    if (run.io->CR2SetupFullBodyMorphs && !(bodyChannels = BodyChannels(run.root))) return false;
    const int32_t targetsBefore = run.targets;
    morphs.BeginUsingMorph(morph);
    for (int32_t g = 0; g < groups.GetGroupCount(); ++g) {
      QTV_Group2* polygonGroup = groups.GetGroup(g);
      const auto link = run.actors.find(polygonGroup);
      if (link == run.actors.end()) continue;
      QTV_CR2TreeNode* channels = QTV_CR2TreeNode::FindChild(link->second, "channels", nullptr, 0);
      if (!channels) continue;
      const int32_t count = polygonGroup->GetVertexCount();
      auto changed = [&](int32_t j, const float*& delta) {
        const int32_t vertex = polygonGroup->GetVertex(j);
        if (vertex < 0 || vertex >= run.mesh->GetVertexCount()) return false;
        delta = morph->GetVertex(vertex);
        return std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]) > kChangeThreshold;
      };
      int32_t moved = 0;
      for (int32_t j = 0; j < count; ++j) {
        const float* delta = nullptr;
        if (changed(j, delta)) ++moved;
      }
      if (moved == 0) continue;
      QTV_CR2TreeNode* target = nullptr;
      for (QTV_CR2TreeNode* child = channels->FirstChild(); child && !target; child = child->NextSibling())
        if (StrCmpNoCase(child->GetName(), "targetGeom") == 0 && StrCmpNoCase(child->GetValue(), name.c_str()) == 0)
          target = child;
      if (target) {
        target->DeleteChildren();
      } else {
        target = new QTV_CR2TreeNode("targetGeom", name.c_str(), 0);
        LinkFirst(channels, target);
      }
      target->SetHasBlock(true);
      AddDialLines(target, name.c_str(), "100000", "0.0196772");
      Add(target, "valueOpDeltaAdd", "");
      Add(target, run.figureName.c_str(), "");
      Add(target, run.rootName.c_str(), "");
      Add(target, name.c_str(), "");
      Add(target, "deltaAddDelta", "1.0");
      Add(target, "indexes", std::to_string(moved).c_str());
      Add(target, "numbDeltas", std::to_string(count).c_str());
      QTV_CR2TreeNode* deltas = Add(target, "deltas", "");
      deltas->SetHasBlock(true);
      char line[128];
      for (int32_t j = 0; j < count; ++j) {
        const float* delta = nullptr;
        if (!changed(j, delta)) continue;
        std::snprintf(line, sizeof line, "%d %.8f %.8f %.8f", j, delta[0], delta[1], delta[2]);
        Add(deltas, "d", line);
      }
      ++run.targets;
    }
    morphs.EndUsingMorph(morph);
    QTV_VirtualMemory_Flush();
    // One dial a name, for a morph that moved some body part: a dial already
    // there is renewed in its place.
    if (bodyChannels && run.targets > targetsBefore) {
      QTV_CR2TreeNode* dial = QTV_CR2TreeNode::FindChild(bodyChannels, "valueParm", name.c_str(), 0);
      if (dial) {
        dial->DeleteChildren();
      } else {
        dial = new QTV_CR2TreeNode("valueParm", name.c_str(), 0);
        LinkFirst(bodyChannels, dial);
      }
      dial->SetHasBlock(true);
      AddDialLines(dial, name.c_str(), "10000", "0.02");
    }
  }
  return true;
}

bool VisitMorphGroup(QTV_TreeNode* node, uint32_t, void* user) {
  auto* run = static_cast<Injection*>(user);
  auto* group = dynamic_cast<QTV_TreeGroup*>(node);
  if (!group) return true;
  if (!InjectMorphGroup(*run, group)) {
    run->stopped = true;
    return false;
  }
  return true;
}

// The material lines of the figure's blocks from the object's materials.
void UpdateMaterialBlocks(QTV_Mesh* mesh, QTV_CR2TreeNode* root) {
  QTV_CR2TreeNode* figure = QTV_CR2TreeNode::FindChild(root, "figure", nullptr, 0);
  if (!figure) return;
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  for (QTV_CR2TreeNode* block = figure->FirstChild(); block; block = block->NextSibling()) {
    if (StrCmpNoCase(block->GetName(), "material") != 0) continue;
    QTV_Material* match = nullptr;
    for (int32_t i = 0; i < materials.GetMaterialListCount() && !match; ++i)
      if (QTV_Material* material = materials.GetMaterialAt(i))
        if (QTV_IOManager::CR2NamesMatch(material->GetName().c_str(), block->GetValue())) match = material;
    if (!match) {
      if (StrCmpNoCase(block->GetValue(), "Preview") != 0) QTV_OS::PrintWarning(Text(kNoMaterialMatchText), block->GetValue());
      continue;
    }
    QTV_IOManager::WriteChannelToMaterialBlock(match, "Color", "textureMap", block);
    QTV_IOManager::WriteChannelToMaterialBlock(match, "Bump", "bumpMap", block);
    QTV_IOManager::WriteChannelToMaterialBlock(match, "Transparency", "transparencyMap", block);
  }
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int32_t QTV_IOManager::InjectMorphsIntoCR2Tree(QTV_Mesh* mesh, QTV_CR2TreeNode* root) {
  if (!root || !mesh) return 0;
  QTV_CR2TreeNode* first = QTV_CR2TreeNode::FindChild(root, "actor", nullptr, 0);
  if (!first) return 0;
  QTV_CR2TreeNode* second = QTV_CR2TreeNode::FindNextSibling(first, "actor", first->GetValue(), 0);
  if (!second) return 0;
  Injection run;
  run.io = this;
  run.mesh = mesh;
  run.root = root;
  QTV_MeshGroupContainer& groups = mesh->GetGroupContainer();
  groups.ResolveGroupVertexMaps();
  for (QTV_CR2TreeNode* actor = second; actor; actor = QTV_CR2TreeNode::FindNextSibling(actor, "actor", nullptr, 0)) {
    for (int32_t g = 0; g < groups.GetGroupCount(); ++g) {
      QTV_Group2* group = groups.GetGroup(g);
      if (!group || !CR2NamesMatch(group->GetName().c_str(), actor->GetValue())) continue;
      run.actors[group] = actor;  // a later actor of the same group wins
      break;
    }
  }
  QTV_CR2TreeNode* figure = QTV_CR2TreeNode::FindChild(root, "figure", nullptr, 0);
  if (!figure) {
    QTV_OS::PrintWarning("%s", Text(kNoFigureText));
    return 0;
  }
  // This file's names only: a line the figure lacks is an empty name.
  if (const QTV_CR2TreeNode* name = QTV_CR2TreeNode::FindChild(figure, "name", nullptr, 0))
    run.figureName = StockResolved(name->GetValue());
  if (const QTV_CR2TreeNode* rootLine = QTV_CR2TreeNode::FindChild(figure, "root", nullptr, 0))
    run.rootName = StockResolved(rootLine->GetValue());
  if (QTV_TreeGroup* tree = mesh->GetMorphContainer().GetMorphGroup())
    QTV_TreeGroup::VisitTree(tree, 0, &VisitMorphGroup, &run, false);
  return run.targets;
}

bool QTV_IOManager::InjectMorphsIntoCR2File(const char* sourcePath, const char* outputPath) {
  QTV_TRACE("QTV_IOManager::InjectMorphsIntoCR2File", 1);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
  if (!mesh || !outputPath || !*outputPath) return false;
  QTV_CR2TreeNode* root = ImportCR2Tree(sourcePath, true);
  if (!root) return false;
  struct TreeOwner {
    QTV_CR2TreeNode* root;
    ~TreeOwner() { delete root; }
  } owner{root};

  if (CR2SaveNewOBJ) {
    QTV_OS::ShowMessage("%s", "Please choose a file name (and location) for the newly created OBJ file.");
    char chosen[kPathCapacity] = "";
    char folder[kPathCapacity] = "";
    if (QTV_Engine* engine = QTV_Engine::GetInstance(); engine && engine->exportFolder.Length() < static_cast<int>(kPathCapacity))
      std::strcpy(folder, engine->exportFolder.c_str());
    if (!QTV_OS::SaveFileDialogForExtension(chosen, folder, "Object Files", "OBJ", "", false)) {
      QTV_OS::PrintWarning("%s", Text(kAbortedText));
      return false;
    }
    bool written = false;
    {
      QTV_WeldSuspension unwelded(mesh->GetWeldContainer());
      written = ExportObjectFile(mesh, chosen, false, true);
    }
    if (!written) {
      QTV_OS::PrintWarning("The file %s could not be written.", chosen);
      return false;
    }
    std::string reference = chosen;
    MakeFileNameRuntimeRelative(reference, ':');
    for (QTV_CR2TreeNode* line = QTV_CR2TreeNode::FindChild(root, "figureResFile", nullptr, 0); line;
         line = QTV_CR2TreeNode::FindNextSibling(line, "figureResFile", nullptr, 0))
      line->SetValue(reference.c_str());
  }
  int32_t exportable = 0;
  for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front())
    if (!static_cast<QTV_Morph*>(queue)->IsReadOnly()) ++exportable;
  if (ExportMorphs && InjectMorphsIntoCR2Tree(mesh, root) == 0 && exportable > 0)
    QTV_OS::PrintWarning("No morph target could be written into %s: the file's actors appear only once, or no morph "
                         "moves a body part.",
                         outputPath);
  if (CR2AutoRig) AutoRigCR2File(mesh, root);
  UpdateMaterialBlocks(mesh, root);

  // The new file replaces the old one only once it is written whole: a
  // failed write keeps the old file, also when it is the source itself.
  QTV_SafeFileWriter writer(outputPath);
  if (!writer.File() || !WriteCR2Tree(writer.File(), root->FirstChild(), 0) || !writer.Commit()) {
    QTV_OS::PrintWarning("The file %s could not be written: %s", outputPath,
                         writer.Error().empty() ? "writing failed" : writer.Error().c_str());
    return false;
  }

  // The preview beside it: the program's icon, never over a different picture.
  const std::string icon = std::string(QTV_OS::GetDataFolder().c_str()) + "Ternvale-Icon-91-91.PNG";
  std::string preview = outputPath;
  const size_t dot = preview.rfind('.');
  if (dot != std::string::npos && preview.find_first_of("/\\", dot) == std::string::npos) preview.resize(dot);
  preview += ".png";
  if (!QTV_OS::FileExists(preview.c_str()))
    QTV_OS::CopyFile(preview.c_str(), icon.c_str());
  else if (ReadWhole(preview) != ReadWhole(icon))
    QTV_OS::PrintWarning("The preview %s was kept: it is a different picture.", preview.c_str());
  return true;
}
