// Character files into the scene: the figure's geometry file as one object,
// its material blocks, and the morph targets of its actors read line by line
// with the parts of one full-body dial joined into one morph.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_CR2TreeFile.h"
#include "content/QTV_CR2TreeNode.h"
#include "content/QTV_ContentPaths.h"
#include "figurio/QTV_CR2FileScanner.h"
#include "files/QTV_VirtualMemory.h"
#include "manager/QTV_IOManager.h"
#include "manager/QTV_IOPaths.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kUnsupportedCR2Text = 380;
constexpr int kOutOfSyncText = 294;
constexpr int kReplacementPartsText = 409;
constexpr int kNoGeometryText = 1990;
constexpr int kImportErrorText = 1992;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }


// Splits a trimmed line into its first word and the rest without quotes.
void SplitLine(const char* line, std::string& word, std::string& rest) {
  const std::string text = line ? line : "";
  const size_t end = text.find_first_of(" \t");
  word = text.substr(0, end);
  rest.clear();
  if (end == std::string::npos) return;
  for (size_t i = end; i < text.size(); ++i)
    if (text[i] != '"') rest += text[i];
  const size_t first = rest.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    rest.clear();
    return;
  }
  rest = rest.substr(first, rest.find_last_not_of(" \t\r\n") - first + 1);
}

QTV_MorphTreeGroup* NewMorphFolder(const char* name) {
  auto* group = new QTV_MorphTreeGroup();
  group->SetName("%s", name);
  group->SetReadOnly(true);
  return group;
}

// Depth first from the node through its children: the first group whose
// name equals `stored` without case.
QTV_TreeGroup* FindGroupNamed(QTV_TreeNode* node, const std::string& stored) {
  for (; node; node = node->GetNextSibling()) {
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node))
      if (StrCmpNoCase(group->GetName().c_str(), stored.c_str()) == 0) return group;
    if (QTV_TreeGroup* found = FindGroupNamed(node->GetFirstChild(), stored)) return found;
  }
  return nullptr;
}

// The mesh's first polygon group whose name agrees with the actor's up to
// the first ':' of each.
QTV_Group2* FindActorGroup(QTV_Mesh* mesh, const char* actor) {
  QTV_MeshGroupContainer& groups = mesh->GetGroupContainer();
  for (int32_t i = 0; i < groups.GetGroupCount(); ++i)
    if (QTV_Group2* group = groups.GetGroup(i))
      if (QTV_IOManager::CR2NamesMatch(group->GetName().c_str(), actor)) return group;
  return nullptr;
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Morphs paged out over the program's run: every tenth flushes the paging queue.
int g_pagedOutMorphs = 0;

}  // namespace

// ---------------------------------------------------------------------------
// The figure and its geometry

bool QTV_IOManager::LoadCR2File(const char* path) {
  QTV_TRACE("QTV_IOManager::LoadCR2File", 1);
  QTV_CR2TreeNode* root = ImportCR2Tree(path, false);
  if (!root) return false;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  bool made = false;
  for (QTV_CR2TreeNode* node = root->FirstChild(); node && !made; node = node->NextSibling()) {
    if (StrCmpNoCase(node->GetName(), "figure") != 0) continue;
    QTV_Object* object = LoadFigureResFile(node, path);
    if (!object) {
      QTV_OS::PrintWarning("%s", Text(kNoGeometryText));
      continue;
    }
    made = true;
    if (objects) objects->GetObjectTree()->AddMember(object);
    object->FileName = path;
    if (ImportMaps) LoadFigurioMaterials(node, path, object);
    // The figure stays whole without its morphs: it is set up in the scene
    // either way, the user told when the morphs could not be read.
    if (ImportMorphs && !LoadCR2Morphs(path, object))
      QTV_OS::PrintWarning("The morph targets of %s could not be read: the figure was imported without them.", path);
    RegisterImportedObject(object);
    if (objects) objects->SetCurrentObject(object);
  }
  delete root;
  // Without a figure whose geometry was found nothing was imported.
  return made;
}

QTV_Object* QTV_IOManager::LoadFigureResFile(const QTV_CR2TreeNode* figureNode, const char* characterFilePath) {
  if (!figureNode) return nullptr;
  // The nearest figureResFile line before the figure block; one after it never counts.
  const QTV_CR2TreeNode* reference = nullptr;
  for (const QTV_TreeNode* node = figureNode->GetPreviousSibling(); node && !reference;
       node = node->GetPreviousSibling()) {
    const auto* line = static_cast<const QTV_CR2TreeNode*>(node);
    if (StrCmpNoCase(line->GetName(), "figureResFile") == 0) reference = line;
  }
  if (!reference) return nullptr;
  QTV_String geometry = reference->GetValue();
  const std::string alternative = GetCustomPropertyString("import/CR2/importAltObject").c_str();
  // The geometry comes only from a file the resolver found (or the user
  // picked); an alternative object given for the import stands in for it.
  const bool found = FindReferencedFile(geometry, QTV_String(characterFilePath ? characterFilePath : ""));
  if (!found && alternative.empty()) return nullptr;
  std::string recorded = geometry.c_str();
  MakeFileNameRuntimeRelative(recorded, '/');
  std::string load = geometry.c_str();
  if (!alternative.empty()) load = alternative;

  QTV_ImportSource source;
  source.kind = QTV_ImportSource::eImportSource_CR2;
  source.path = recorded;
  QTV_Object* object = CreateImportedObject(source);
  if (!object) return nullptr;
  if (!LoadObject(load.c_str(), object, true)) {
    delete object;
    return nullptr;
  }
  object->OBJFileName = load.c_str();
  if (const QTV_CR2TreeNode* name = QTV_CR2TreeNode::FindChild(figureNode, "name", nullptr, 0))
    object->SetName(name->GetValue());
  return object;
}

// ---------------------------------------------------------------------------
// Morph targets

namespace {

// One delta as read from a "deltas" block: the mesh vertex and its delta.
struct VertexDelta {
  int32_t vertex;
  float delta[3];
};

// The deltas of a part of a full-body dial, kept apart from its morph (which
// holds no array while the part waits for the join): in the paging store, or
// in memory when there is none.
class PartDeltas {
 public:
  PartDeltas() = default;
  PartDeltas(const PartDeltas&) = delete;
  PartDeltas& operator=(const PartDeltas&) = delete;
  ~PartDeltas() { Release(); }

  void Keep(const std::vector<VertexDelta>& deltas, QTV_TreeGroup* group) {
    Release();
    actorGroup = group;
    count_ = deltas.size();
    const uint64_t bytes = count_ * sizeof(VertexDelta);
    void* block = bytes ? QTV_Malloc(bytes) : nullptr;
    if (!block) {
      count_ = 0;
      return;
    }
    std::memcpy(block, deltas.data(), bytes);
    if (QTV_VirtualMemory_IsInitialized()) {
      uint32_t id = 0;
      QTV_VirtualMemory_Store(&block, bytes, &id, __FILE__, __LINE__);
      if (id != 0) {
        stored_ = id;
        return;
      }
    }
    block_ = static_cast<VertexDelta*>(block);
  }
  // The deltas in memory (taken back from the paging store); count() of them.
  const VertexDelta* Take() {
    if (stored_ != 0) {
      void* block = nullptr;
      uint64_t size = 0;
      if (QTV_VirtualMemory_Retrieve(&block, &size, &stored_) && block) {
        block_ = static_cast<VertexDelta*>(block);
        if (size / sizeof(VertexDelta) < count_) count_ = static_cast<size_t>(size / sizeof(VertexDelta));
      }
    }
    return block_;
  }
  size_t count() const { return block_ ? count_ : 0; }
  void Release() {
    if (stored_ != 0) QTV_VirtualMemory_Free(stored_);
    stored_ = 0;
    if (block_) QTV_Free(block_);
    block_ = nullptr;
    count_ = 0;
  }

  QTV_TreeGroup* actorGroup = nullptr;  // the group the part's morph was filed in

 private:
  VertexDelta* block_ = nullptr;
  uint32_t stored_ = 0;
  size_t count_ = 0;
};

// The state of one morph reading run.
struct MorphRead {
  QTV_IOManager* io = nullptr;
  QTV_Mesh* mesh = nullptr;
  CR2FileScanner* reader = nullptr;
  QTV_TreeGroup* root = nullptr;       // "Morph Targets"
  QTV_TreeGroup* fileGroup = nullptr;  // the character file's folder
  QTV_TreeGroup* actorGroup = nullptr;
  TJoinFullBodyMorphsNode* join = nullptr;
  std::string morphName;
  float factor = 1.0f;
  long numbDeltas = 0;
  long indexes = 0;
  bool outOfSync = false;
  // The block being read, one entry per vertex; `slot` gives a vertex's
  // entry (-1: none yet) and is cleared again after each block.
  std::vector<VertexDelta> deltas;
  std::vector<int32_t> slot;
  // The deltas of the parts of full-body dials, by their (empty) morphs.
  std::map<QTV_Morph*, std::unique_ptr<PartDeltas>> parts;
};

// A part's morph given its whole array: the part's deltas at their vertices.
void ExpandPart(QTV_Morph* morph, PartDeltas& part, int32_t vertices) {
  const VertexDelta* entries = part.Take();
  morph->SetVertexCount(vertices);
  float* array = morph->GetPointerToExpandedArray();
  for (size_t k = 0; array && entries && k < part.count(); ++k)
    if (entries[k].vertex >= 0 && entries[k].vertex < vertices)
      std::memcpy(array + 3 * static_cast<int64_t>(entries[k].vertex), entries[k].delta, sizeof entries[k].delta);
  part.Release();
}

// A morph read whole goes to the paging store; every tenth flushes its queue.
void PageOutReadMorph(QTV_Morph* morph) {
  morph->PageOut("QTV_IOManager::LoadCR2Morphs");
  if (++g_pagedOutMorphs >= 10) {
    g_pagedOutMorphs = 0;
    QTV_VirtualMemory_Flush();
  }
}

// The next line of a delta block, trimmed (not zero-terminated). Delta
// lines change nothing the reader tracks: only braces are handed to it.
struct DeltaLine {
  const char* text = nullptr;
  size_t length = 0;
  bool Is(char c) const { return length == 1 && text[0] == c; }
};

bool NextDeltaLine(CR2FileScanner& reader, DeltaLine& line) {
  if (!reader.TakeUntrackedLine(line.text, line.length)) return false;
  if (line.Is('{')) reader.TrackLine("{");
  if (line.Is('}')) reader.TrackLine("}");
  return !reader.Failed();
}

// The "deltas" block of the current targetGeom, read up to its "}".
void ReadDeltas(MorphRead& run, const char* line) {
  DeltaLine next;
  auto skipBlock = [&]() {
    // The block's lines are read and dropped here so that none is taken for
    // a line of the actor.
    if (std::strcmp(line, "}") == 0) return;
    while (NextDeltaLine(*run.reader, next))
      if (next.Is('}')) break;
  };
  QTV_Group2* group = FindActorGroup(run.mesh, run.reader->actorName.c_str());
  long wanted = run.indexes;
  if (!group || run.numbDeltas <= 0) return skipBlock();
  if (wanted > run.numbDeltas) wanted = run.numbDeltas;
  if (wanted <= 0) return skipBlock();
  const int32_t groupVertices = group->GetVertexCount();
  if (groupVertices != run.numbDeltas) {
    QTV_OS::PrintWarning(Text(kOutOfSyncText), run.morphName.c_str(), run.reader->actorName.c_str());
    run.outOfSync = true;
    return skipBlock();
  }
  const int32_t vertices = run.mesh->GetVertexCount();
  if (static_cast<int32_t>(run.slot.size()) != vertices) run.slot.assign(static_cast<size_t>(vertices), -1);
  run.deltas.clear();
  long taken = 0;
  if (std::strcmp(line, "}") != 0) {
    while (NextDeltaLine(*run.reader, next)) {
      if (next.Is('}')) break;
      int index = 0;
      float d[3];
      if (!ParseCR2DeltaLine(next.text, next.length, index, d)) continue;
      if (taken >= wanted || index < 0 || index >= groupVertices || group->IsSharedVertex(index)) continue;
      const int32_t vertex = group->GetVertex(index);
      if (vertex < 0 || vertex >= vertices) continue;
      // A vertex named again keeps its last delta.
      int32_t& at = run.slot[static_cast<size_t>(vertex)];
      if (at < 0) {
        at = static_cast<int32_t>(run.deltas.size());
        run.deltas.push_back(VertexDelta{vertex, {d[0], d[1], d[2]}});
      } else {
        std::memcpy(run.deltas[static_cast<size_t>(at)].delta, d, sizeof d);
      }
      ++taken;
    }
  }
  for (const VertexDelta& entry : run.deltas) run.slot[static_cast<size_t>(entry.vertex)] = -1;
  if (taken == 0) return;
  if (!run.actorGroup) QTV_ThrowError("%s", "TreeGroup == NULL in void QTV_IOManager::ImportCR2File()");
  auto* morph = new QTV_Morph(run.join ? 0 : vertices, static_cast<int32_t>(run.mesh->GetID()));
  morph->SetName("%s", run.morphName.c_str());
  morph->SetReadOnly(true);
  morph->Strength = 0.0f;
  if (run.join) {
    // A part of a full-body dial: most are joined and deleted, so its deltas
    // wait apart and the morph gets its array only if it stays on its own.
    auto part = std::make_unique<PartDeltas>();
    part->Keep(run.deltas, run.actorGroup);
    run.parts[morph] = std::move(part);
    run.join->morphs->push_back(new TJoinFullBodyMorphs_MorphNode(morph, run.factor));
  } else {
    float* array = morph->GetPointerToExpandedArray();
    for (size_t k = 0; array && k < run.deltas.size(); ++k)
      std::memcpy(array + 3 * static_cast<int64_t>(run.deltas[k].vertex), run.deltas[k].delta, 3 * sizeof(float));
    PageOutReadMorph(morph);
  }
  run.actorGroup->AddMember(morph);
}

// Joins the per-actor parts of each full-body dial fed by two or more actors
// into one morph of the tree's root, the longer scaled delta winning on a
// seam (of equal lengths the part read first); the parts are deleted. A dial with one part keeps it as the actor's
// morph. The mesh's weld is put back as it was; the caller rebuilds the mesh.
void JoinFullBodyMorphs(CR2FileScanner& reader, QTV_Mesh* mesh, QTV_TreeGroup* root,
                        std::map<QTV_Morph*, std::unique_ptr<PartDeltas>>& parts) {
  QTV_WeldMeshContainer& weld = mesh->GetWeldContainer();
  const int32_t vertices = mesh->GetVertexCount();
  // A part that stays on its own gets its array; the morphs of the joined
  // parts go before the weld (its rebuild would give every morph of the tree
  // a whole array), their deltas kept by part.
  std::map<const TJoinFullBodyMorphs_MorphNode*, std::unique_ptr<PartDeltas>> joined;
  for (auto& entry : reader.joinNodes) {
    TJoinFullBodyMorphsNode* node = entry.second;
    if (!node || !node->morphs) continue;
    const bool join = node->morphs->size() >= 2;
    for (TJoinFullBodyMorphs_MorphNode* part : *node->morphs) {
      const auto found = part->morph ? parts.find(part->morph) : parts.end();
      if (found == parts.end()) continue;
      if (!join) {
        ExpandPart(part->morph, *found->second, vertices);
        PageOutReadMorph(part->morph);
        parts.erase(found);
        continue;
      }
      // The part leaves its actor group and goes.
      QTV_TreeNode* group = found->second->actorGroup ? static_cast<QTV_TreeNode*>(found->second->actorGroup) : root;
      QTV_TreeGroup::RemoveAndDeleteMember(group, part->morph);
      part->morph = nullptr;
      joined[part] = std::move(found->second);
      parts.erase(found);
    }
  }
  if (joined.empty()) {
    QTV_TreeGroup::UpdateGroupPaths(root);
    return;
  }
  const bool wasWelded = weld.IsWelded();
  std::vector<int32_t> keptMap;
  if (!wasWelded) {
    keptMap.resize(static_cast<size_t>(vertices));
    for (int32_t v = 0; v < vertices; ++v) keptMap[static_cast<size_t>(v)] = weld.GetWeldRepresentative(v);
    const float* precision = QTV_UtilityManagerInterface::Get().GetWeldThreshold();
    weld.WeldAllVertices(std::pow(10.0f, -(precision ? *precision : 8.0f)));
  }
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  auto* top = dynamic_cast<QTV_TopTreeGroup*>(root);
  for (auto& entry : reader.joinNodes) {
    TJoinFullBodyMorphsNode* node = entry.second;
    if (!node || !node->morphs || node->morphs->size() < 2) continue;
    QTV_Morph* full = morphs.CreateMorph(root);
    morphs.BeginUsingMorph(full);
    full->SetName("%s", node->GetName().c_str());
    full->Strength = 0.0f;
    if (top) top->ClearHighlight();
    float* target = full->GetPointerToExpandedArray();
    // The place in the dial's list of the part whose delta a vertex holds:
    // of equal lengths on a seam the earlier part's stays.
    std::vector<int32_t> rank(target ? static_cast<size_t>(vertices) : 0, INT32_MAX);
    int32_t partRank = 0;
    for (TJoinFullBodyMorphs_MorphNode* part : *node->morphs) {
      const int32_t thisRank = partRank++;
      const auto found = joined.find(part);
      if (found == joined.end()) continue;
      const VertexDelta* entries = found->second->Take();
      const float factor = part->weight;
      for (size_t k = 0; target && entries && k < found->second->count(); ++k) {
        const VertexDelta& d = entries[k];
        if (d.vertex < 0 || d.vertex >= vertices) continue;
        if (d.delta[0] == 0.0f && d.delta[1] == 0.0f && d.delta[2] == 0.0f) continue;
        const float scaled[3] = {d.delta[0] * factor, d.delta[1] * factor, d.delta[2] * factor};
        float* at = target + 3 * static_cast<int64_t>(d.vertex);
        if (Length(scaled) > Length(at)) {
          std::memcpy(at, scaled, sizeof scaled);
          rank[static_cast<size_t>(d.vertex)] = thisRank;
        }
      }
      joined.erase(found);
    }
    // Welded vertices share one delta: the longest of theirs goes to the
    // representative (of equal lengths the earlier part's), then back to all.
    for (int32_t i = 0; target && i < vertices; ++i) {
      const int32_t v = weld.GetWeldRepresentative(i);
      if (v < 0 || v >= vertices || v == i) continue;
      const float mine = Length(target + 3 * static_cast<int64_t>(i));
      const float theirs = Length(target + 3 * static_cast<int64_t>(v));
      if (mine > theirs || (mine == theirs && rank[static_cast<size_t>(i)] < rank[static_cast<size_t>(v)])) {
        std::memcpy(target + 3 * static_cast<int64_t>(v), target + 3 * static_cast<int64_t>(i), 3 * sizeof(float));
        rank[static_cast<size_t>(v)] = rank[static_cast<size_t>(i)];
      }
    }
    for (int32_t i = 0; target && i < vertices; ++i) {
      const int32_t v = weld.GetWeldRepresentative(i);
      if (v >= 0 && v < vertices && v != i)
        std::memcpy(target + 3 * static_cast<int64_t>(i), target + 3 * static_cast<int64_t>(v), 3 * sizeof(float));
    }
    full->MarkDeltasChanged();
    morphs.EndUsingMorph(full);
  }
  if (!wasWelded) {
    for (int32_t v = 0; v < vertices && v < weld.GetWeldMapCount(); ++v)
      weld.SetWeldRepresentative(v, keptMap[static_cast<size_t>(v)]);
    weld.SetWelded(false);
  }
  QTV_TreeGroup::UpdateGroupPaths(root);
}

}  // namespace

bool QTV_IOManager::LoadCR2Morphs(const char* path, QTV_Object* object) {
  QTV_TRACE("QTV_IOManager::LoadCR2Morphs", 1);
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh) return false;
  CR2FileScanner reader(path);
  if (!reader.IsOpen()) {
    QTV_OS::PrintWarning(Text(kImportErrorText), path ? path : "");
    return false;
  }
  reader.ScanFigureHeader();

  MorphRead run;
  run.io = this;
  run.mesh = mesh;
  run.reader = &reader;
  run.root = mesh->GetMorphContainer().GetMorphGroup();
  if (!run.root) return false;
  run.fileGroup = NewMorphFolder(qtv_io::FileNamePart(path).c_str());
  run.root->AddChild(run.fileGroup);
  mesh->GetGroupContainer().ResolveGroupVertexMaps();

  std::set<std::string> replacementParts;
  bool skip = false;
  char line[QTV_String::kCapacity];
  std::string word, rest;
  while (!reader.AtEnd() && !reader.Failed()) {
    const bool wasInActor = reader.inActor;
    reader.ReadNextLine(line);
    if (!reader.inActor) continue;
    SplitLine(line, word, rest);
    const std::string actor = reader.actorName.c_str();
    if (!wasInActor) {
      skip = false;
      // An actor's later blocks file their morphs in the group of its first.
      const std::string stored = StoredName(actor.c_str());
      run.actorGroup = FindGroupNamed(run.root, stored);
      if (!run.actorGroup) {
        run.actorGroup = NewMorphFolder(actor.c_str());
        run.fileGroup->AddChild(run.actorGroup);
      }
    }
    if (StrCmpNoCase(word.c_str(), "geomCustom") == 0) {
      replacementParts.insert(actor);
      skip = true;
    }
    if (StrCmpNoCase(word.c_str(), "name") == 0 && replacementParts.count(actor)) {
      skip = true;
      continue;
    }
    if (skip) continue;
    if (StrCmpNoCase(word.c_str(), "targetGeom") == 0) {
      run.morphName = rest;
      run.join = nullptr;
      run.factor = 1.0f;
      // Each morph states its own counts: none carries over from the last.
      run.numbDeltas = 0;
      run.indexes = 0;
    } else if (StrCmpNoCase(word.c_str(), "valueOpDeltaAdd") == 0) {
      char figure[QTV_String::kCapacity], master[QTV_String::kCapacity], channel[QTV_String::kCapacity];
      reader.ReadNextLine(figure);
      reader.ReadNextLine(master);
      if (StrNCmpNoCase(master, "BODY", 4) == 0) {
        reader.ReadNextLine(channel);
        const std::string key = StoredName(channel);
        TJoinFullBodyMorphsNode*& node = reader.joinNodes[key];
        if (!node) {
          node = new TJoinFullBodyMorphsNode();
          node->SetName("%s", channel);
        }
        run.join = node;
      }
    } else if (StrCmpNoCase(word.c_str(), "deltaAddDelta") == 0) {
      if (run.join) run.factor = static_cast<float>(std::atof(rest.c_str()));
    } else if (StrCmpNoCase(word.c_str(), "numbDeltas") == 0) {
      run.numbDeltas = std::atol(rest.c_str());
    } else if (StrCmpNoCase(word.c_str(), "indexes") == 0) {
      run.indexes = std::atol(rest.c_str());
    } else if (StrCmpNoCase(word.c_str(), "deltas") == 0) {
      ReadDeltas(run, line);
    }
  }

  if (run.outOfSync) QTV_OS::PrintWarning("%s", Text(kUnsupportedCR2Text));
  object->FileName = path;
  JoinFullBodyMorphs(reader, mesh, run.root, run.parts);
  // Parts left over (a dial's node gone) keep their deltas as actor morphs.
  for (auto& [morph, part] : run.parts) {
    ExpandPart(morph, *part, mesh->GetVertexCount());
    PageOutReadMorph(morph);
  }
  run.parts.clear();
  mesh->AfterRawBuild();
  // Actor groups left empty go; the file's group stays.
  std::vector<QTV_TreeGroup*> empty;
  for (QTV_TreeNode* child = run.fileGroup->GetFirstChild(); child; child = child->GetNextSibling())
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(child); group && group->GetMembers().empty() && !group->GetFirstChild())
      empty.push_back(group);
  for (QTV_TreeGroup* group : empty) {
    group->Detach();
    delete group;
  }
  reader.Close();
  if (!replacementParts.empty())
    QTV_OS::PrintWarning(Text(kReplacementPartsText), static_cast<int>(replacementParts.size()));
  return true;
}
