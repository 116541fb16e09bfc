// Fuzz target of the scene blocks of a project: the object tree ("objects":
// folders as "group" blocks, "object" blocks with their meshes, polygroups
// and morph trees, "objectReference" blocks) and the morph union tree
// ("morphs"), read from a file into the running engine's managers the way
// the project reader hands them over, followed by what the project reader
// does after reading (owners of the morphs, the unions rebuilt). Everything
// the writer can put out is asked for, in the encoding of the arrays that the
// input's length chooses.
//
// Then the scene is used as the program would use it: every morph is taken
// into use and the morphs are resolved, every polygon corner must name a
// vertex of its mesh, and the scene is written and read back. An error the
// readers raise is their answer to damaged input; an error the writer
// raises for data the readers accepted is a finding, and so (in strict mode)
// is a scene read back that holds fewer objects, vertices, polygons, morphs
// or unions than the one read first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "engine/QTV_Engine.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_CustomProperties.h"
#include "object/QTV_TextBlock.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "fuzz_support.h"

namespace {

// Reads the top-level blocks of the file into the two trees; false when a reader raised an error.
bool ReadScene(const std::string& path, QTV_ObjectManager* objects, QTV_MorphManager* morphs) {
  const bool clean = fuzz::ReadTopLevelBlocks(path, [&](FILE* file, const char* key, const char*) {
    if (std::strcmp(key, "objects") == 0)
      objects->GetObjectTree()->LoadFromStream_Text(file, false);
    else if (std::strcmp(key, "morphs") == 0)
      morphs->GetUnionTree()->LoadFromStream_Text(file, false);
    else
      return false;
    return true;
  });
  if (!clean) return false;
  try {
    objects->UpdateOwnerIDs();
    morphs->RebuildMorphUnions();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void CheckAndUse(QTV_ObjectManager* objects) {
  for (auto meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front()) {
    QTV_Mesh* mesh = meshes;
    const int32_t vertices = mesh->GetVertexCount();
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
      const QTV_Polygon* polygon = mesh->GetPolygon(p);
      if (polygon->cornerCount > 0 && !polygon->corners) fuzz::Finding("polygon %d has no corners", p);
      for (int32_t c = 0; c < polygon->cornerCount; ++c)
        if (polygon->corners[c].vertex < 0 || polygon->corners[c].vertex >= vertices)
          fuzz::Finding("corner %d of polygon %d names vertex %d of %d", c, p, polygon->corners[c].vertex, vertices);
    }
    QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
    for (auto morphs = container.GetMorphQueue(); !morphs.empty(); morphs.pop_front()) {
      QTV_Morph* morph = morphs;
      container.BeginUsingMorph(morph);
      if (morph->GetVertexCount() != vertices)
        fuzz::Finding("morph '%s' in use has %d deltas for %d vertices", morph->GetName().c_str(),
                      morph->GetVertexCount(), vertices);
      volatile float sum = 0;
      if (const float* deltas = morph->GetPointerToExpandedArray())
        for (int32_t i = 0; i < 3 * vertices; ++i) sum = sum + deltas[i];
      container.EndUsingMorph(morph);
    }
    container.ResolveMorphs(false);
  }
}

void WriteScene(const std::string& path, QTV_ObjectManager* objects, QTV_MorphManager* morphs) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) fuzz::Finding("cannot create %s", path.c_str());
  const int32_t depth = QTV_TextBlockDepth;
  std::string raised;
  try {
    objects->GetObjectTree()->SaveToStream_Text(file, true);
    morphs->GetUnionTree()->SaveToStream_Text(file, true);
  } catch (const std::exception& error) {
    raised = error.what();
  }
  std::fclose(file);
  if (!raised.empty()) fuzz::Finding("writing the scene that was read raised: %s", raised.c_str());
  if (QTV_TextBlockDepth != depth) fuzz::Finding("writing left the block depth at %d", QTV_TextBlockDepth);
}

// What a scene holds, to compare the scene read with the one read back. The
// one read back may hold more (a mesh read without its arrays is written with
// its counts, and reading those makes its default morph), never less.
struct Census {
  int32_t objects = 0, vertices = 0, polygons = 0, morphs = 0, unions = 0;
  std::string names;  // the objects' names with their morphs', then the unions'
  bool HoldsAll(const Census& o) const {
    return objects >= o.objects && vertices >= o.vertices && polygons >= o.polygons && morphs >= o.morphs &&
           unions >= o.unions;
  }
  std::string Text() const {
    return std::to_string(objects) + " objects, " + std::to_string(vertices) + " vertices, " +
           std::to_string(polygons) + " polygons, " + std::to_string(morphs) + " morphs, " + std::to_string(unions) +
           " unions: " + names;
  }
};

Census Count(QTV_ObjectManager* objects, QTV_MorphManager* morphs) {
  Census census;
  for (auto meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front()) {
    QTV_Mesh* mesh = meshes;
    ++census.objects;
    census.vertices += mesh->GetVertexCount();
    census.polygons += mesh->GetPolygonCount();
    QTV_Object* owner = mesh->GetOwnerObject();
    census.names += "'" + (owner ? owner->GetName() : std::string()) + "' (";
    for (auto list = mesh->GetMorphContainer().GetMorphQueue(); !list.empty(); list.pop_front()) {
      ++census.morphs;
      census.names += " '" + list->GetName() + "'";
    }
    census.names += " ) ";
  }
  std::unique_ptr<QTV_List<QTV_BaseClass*>> unions(
      QTV_TreeGroup::CollectNodes(morphs->GetUnionTree(), false, true, false));
  census.names += "unions (";
  for (QTV_BaseClass* item : *unions) {
    if (!dynamic_cast<QTV_MorphUnion*>(item)) continue;
    ++census.unions;
    census.names += " '" + item->GetName() + "'";
  }
  census.names += " )";
  return census;
}

// The roots of the two trees as the engine made them: a file may rename them,
// hide them or give them properties, which must not carry over to the next input.
void ResetRoot(QTV_TreeGroup* root, const std::string& name) {
  root->SetName("%s", name.c_str());
  root->hidden = false;
  root->RemoveCustomPropertiesWithFlags(CustomPropertyFlag_Saved);
}

void ResetScene(QTV_ObjectManager* objects, QTV_MorphManager* morphs) {
  static const std::string objectRoot = objects->GetObjectTree()->GetName();
  static const std::string unionRoot = morphs->GetUnionTree()->GetName();
  morphs->ActivateMorphUnion(nullptr);
  objects->RemoveAllObjects();
  morphs->GetUnionTree()->DeleteChildren();
  ResetRoot(objects->GetObjectTree(), objectRoot);
  ResetRoot(morphs->GetUnionTree(), unionRoot);
  fuzz::Reclaim();
}

}  // namespace

int FuzzSceneReader(const uint8_t* data, size_t size) {
  static const bool outputsSet = [] {
    QTV_IOManagerInterface* io = fuzz::Engine()->managers ? fuzz::Engine()->managers->ioManager : nullptr;
    if (!io) fuzz::Finding("the engine has no input/output manager");
    for (const char* flag :
         {"OUTPUT_MATERIALS", "OUTPUT_GROUPS", "OUTPUT_MORPHS", "OUTPUT_SELECTIONS", "OUTPUT_DISPLAY_GROUPS"})
      io->SetCustomPropertyBool(flag, true);
    return true;
  }();
  (void)outputsSet;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  if (!objects || !morphs) fuzz::Finding("the engine has no object or morph manager");
  ResetScene(objects, morphs);
  const std::string path = fuzz::WriteFile("scene.txt", data, size);
  if (path.empty()) fuzz::Finding("cannot write the input to a file");

  if (ReadScene(path, objects, morphs)) {
    CheckAndUse(objects);
    const Census read = Count(objects, morphs);
    const std::string written = fuzz::Folder() + "scene_written.txt";
    // Both encodings of the arrays, chosen by the input's length.
    QTV_SetUseBinaryData(size % 2 == 1);
    WriteScene(written, objects, morphs);
    QTV_SetUseBinaryData(false);
    ResetScene(objects, morphs);
    if (!ReadScene(written, objects, morphs)) fuzz::Finding("the scene as written cannot be read again");
    CheckAndUse(objects);
    const Census again = Count(objects, morphs);
    // Items the file itself marks as left out of saving are not expected back.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!again.HoldsAll(read) && fuzz::Strict() && text.find("excludeFromSaving") == std::string::npos)
      fuzz::Finding("the scene read back holds less.\nRead first: %s\nRead back: %s", read.Text().c_str(),
                    again.Text().c_str());
  }
  ResetScene(objects, morphs);
  return 0;
}
