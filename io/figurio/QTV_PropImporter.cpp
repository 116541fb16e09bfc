// The prop-file importer.
#include "figurio/QTV_PropImporter.h"

#include <cstdio>
#include <cstring>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_ContentPaths.h"
#include "content/QTV_ContentResolver.h"
#include "content/QTV_FigureFileCheck.h"
#include "figurio/QTV_FigurioMaterials.h"
#include "files/QTV_VirtualMemory.h"
#include "formats/QTV_ObjReader.h"
#include "manager/QTV_IOManager.h"
#include "managers/QTV_ObjectManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"

namespace {

// Turns the prop blocks of a parsed prop file into one scene object. LoadProp sets the paths,
// parses the node tree and hands matching nodes to LoadPropNode, which takes the geometry first
// and then the name, morphs and materials, since these need an object. Both geometry readers end
// in FinishObject, which puts a new object into the scene and runs the after-load step. The
// members object and objectGiven carry the state between these steps: they decide whether an
// object is made or a given one gets a new mesh.
constexpr size_t kPathCapacity = 1000;  // the engine's path buffers

// Null when the interface's manager is not a QTV_IOManager, so callers test the result before
// using it.
QTV_IOManager* IO() { return dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get()); }

// A prop's name: its value up to the first ':'.
std::string PropName(const char* value) {
  // A null value counts as empty. "hat:1" gives "hat", and a value without a colon is kept whole.
  std::string name = value ? value : "";
  const size_t colon = name.find(':');
  if (colon != std::string::npos) name.resize(colon);
  return name;
}

// Falls back to a plain mesh when the manager creates none. The mesh is not attached here: the
// caller sets it on the object or deletes it.
QTV_Mesh* NewMesh(QTV_Object* object) {
  QTV_Mesh* mesh = QTV_ObjectManagerInterface::Get().CreateMesh(object);
  return mesh ? mesh : new QTV_Mesh(object);
}

}  // namespace

FigurioFileImporter::FigurioFileImporter() : GenericTreeImporter(1) { SetName("Figurio Importer"); }

bool FigurioFileImporter::AcceptLine(const char* word) {
  // Whole words are compared, so "vn" still passes. LoadGeoCustom later reads the skipped lines
  // straight from the file.
  return !(StrCmpNoCase(word, "v") == 0 || StrCmpNoCase(word, "vt") == 0 || StrCmpNoCase(word, "f") == 0);
}

PP2FileImporter::PP2FileImporter() { SetName("PP2 Importer"); }

bool PP2FileImporter::AcceptOpenedFile() {
  // The warning names the user's file, not an inflated temporary copy.
  const std::string named = filePath.empty() ? GetFileName() : filePath;
  return TestFigurioFileForDSONScript(named.c_str(), GetFile(), true);
}

void PP2FileImporter::SetPaths(const char* path) {
  filePath = path ? path : "";
  // Either slash ends the folder, and the slash is kept: "a/b/hat.pp2" gives "a/b/". A bare file
  // name gives an empty folder.
  const size_t cut = filePath.find_last_of("/\\");
  fileFolder = cut == std::string::npos ? "" : filePath.substr(0, cut + 1);
}

bool PP2FileImporter::LoadProp(const char* path) {
  QTV_TRACE("PP2FileImporter::LoadProp", 1);
  SetPaths(path);
  QTV_CR2TreeNode* root = ImportTree(path);
  if (!root) return false;
  // Every prop block works on the same object. A later block without geometry still renames it and
  // can add morphs and materials, but a second block with geometry fails, because the object
  // exists by then.
  for (QTV_CR2TreeNode* node = root->FirstChild(); node; node = node->NextSibling())
    if (StrCmpNoCase(node->GetName(), "prop") == 0 && !LoadPropNode(node)) return false;
  return object != nullptr;
}

bool PP2FileImporter::LoadProp(QTV_Object* given, const char* path, const char* propName) {
  QTV_TRACE("PP2FileImporter::LoadProp", 1);
  SetPaths(path);
  QTV_CR2TreeNode* root = ImportTree(path);
  if (!root) return false;
  object = given;
  // Set before any block is read: it makes LoadObjFileGeom reuse the object and keeps FinishObject
  // from adding it to the tree again. A null object makes this a new import.
  objectGiven = given != nullptr;
  // Only the first block of that name is loaded. A null propName matches a block whose name is
  // empty.
  for (QTV_CR2TreeNode* node = root->FirstChild(); node; node = node->NextSibling())
    if (StrCmpNoCase(node->GetName(), "prop") == 0 &&
        StrCmpNoCase(PropName(node->GetValue()).c_str(), propName ? propName : "") == 0)
      return LoadPropNode(node);
  return false;
}

bool PP2FileImporter::LoadPropNode(QTV_CR2TreeNode* node) {
  const std::string name = PropName(node->GetValue());
  if (QTV_CR2TreeNode* custom = QTV_CR2TreeNode::FindChild(node, "geomCustom", nullptr, 0))
    if (!LoadGeoCustom(custom)) return ReportError("%s", "Error in LoadGeoCustom");
  if (QTV_CR2TreeNode* geometry = QTV_CR2TreeNode::FindChild(node, "objFileGeom", nullptr, 0)) {
    if (!LoadObjFileGeom(geometry)) return ReportError("%s", "Error in LoadObjFileGeom");
    // The object is set once LoadObjFileGeom has succeeded. QTV_IOManager::ImportGeometryFile
    // passes this property back as propName to find the same block on a reload.
    object->SetCustomPropertyString("fixedAsset/originalName", name.c_str(), 2);
  }
  if (object && !keepObjectName) object->SetName(name.c_str());
  QTV_IOManager* io = IO();
  // The result is not passed on: a prop whose morphs fail still counts as loaded.
  if (io && io->ImportMorphs) LoadMorphs(node, object);
  if (io && io->ImportMaps && object) io->LoadFigurioMaterials(node, filePath.c_str(), object);
  return true;
}

bool PP2FileImporter::FinishObject() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  // The object joins the tree before it is registered. A given object is neither added nor made
  // current here.
  if (!objectGiven && objects) objects->GetObjectTree()->AddMember(object);
  if (objects && !objectGiven) objects->SetCurrentObject(object);
  if (QTV_IOManager* io = IO()) {
    io->RegisterImportedObject(object);
    io->ProcessAfterLoad();
  }
  // Set again after the after-load step, so that the new object is the current one at the end
  // whatever that step selected.
  if (objects && !objectGiven) objects->SetCurrentObject(object);
  return true;
}

bool PP2FileImporter::LoadGeoCustom(QTV_CR2TreeNode* node) {
  if (!node) return ReportError("%s", "Node is NULL in LoadGeoCustom");
  if (object) return ReportError("%s", "Object has already been created in LoadGeoCustom");
  QTV_IOManager* io = IO();
  if (!io) return ReportError("%s", "Error loading object geometry in LoadGeoCustom");
  QTV_String relative;
  // The object's source record gets the runtime-relative path, while the reading below uses
  // filePath as given.
  io->GetRuntimeRelativePath(relative, QTV_String(filePath.c_str()));
  QTV_ImportSource source;
  source.kind = QTV_ImportSource::eImportSource_PP2;
  source.path = relative.c_str();
  QTV_Object* made = io->CreateImportedObject(source);
  if (!made) return ReportError("%s", "Error loading object geometry in LoadGeoCustom");
  QTV_Mesh* mesh = NewMesh(made);
  made->SetMesh(mesh);
  // Parsing the tree has moved the file position, so the reader is taken back to this node. The
  // "}" passed below marks where the embedded geometry ends.
  SeekTo(node->GetOffset());
  ClearObjLoadWarnings();
  const bool read = GetFile() && LoadObjDataFromStream(GetFile(), filePath.c_str(), mesh, false, "}");
  ShowObjLoadWarnings();
  if (!read) {
    delete made;
    return ReportError("%s", "Error loading object geometry in LoadGeoCustom");
  }
  // Set only after a successful read, so the member never points to the object deleted above.
  object = made;
  return FinishObject();
}

bool PP2FileImporter::LoadObjFileGeom(QTV_CR2TreeNode* node) {
  if (!node) return ReportError("%s", "Node is NULL in LoadObjFileGeom");
  if (objectGiven && !object) return ReportError("%s", "Object is NULL in LoadObjFileGeom");
  if (!objectGiven && object) return ReportError("%s", "Object has already been created in LoadObjFileGeom");
  // The path follows two words.
  const char* value = node->GetValue();
  const char* text = value;
  // The step past the second blank still runs, so text ends on the path's first character: "0 0
  // hat.obj" gives "hat.obj". A value of "0 0" runs to its end and is refused. Two blanks in a row
  // count as both.
  for (int blanks = 0; *text && blanks < 2; ++text)
    if (*text == ' ' || *text == '\t') ++blanks;
  if (!*text || text == value) return ReportError("invalid format in LoadObjFileGeom, %s %s", node->GetName(), value);
  if (std::strlen(text) >= kPathCapacity) return ReportError("%s", QTV_UnresolvedReferenceText(text, filePath).c_str());
  char sourcePath[kPathCapacity];
  std::snprintf(sourcePath, sizeof sourcePath, "%s", text);
  QTV_IOManager::ResolveContentFilePath(sourcePath, "");
  // The geometry only from inside the content roots (or a file the user picks).
  std::string resolved = text;
  const bool inside = QTV_ResolveContentText(resolved, filePath.c_str());
  std::string picked;
  if (!inside && !QTV_ResolveContentReference(text, filePath, picked, kQTV_AskForReference | kQTV_QuietReference))
    return ReportError("%s", QTV_UnresolvedReferenceText(text, filePath).c_str());
  if (!inside) resolved = picked;
  // The compressed twin wins when it is there.
  if (const size_t length = resolved.size();
      inside && length > 0 && (resolved[length - 1] == 'j' || resolved[length - 1] == 'J')) {
    std::string twin = resolved;
    // Only the last letter changes, so "hat.obj" is tried as "hat.obz". A file the user picked is
    // taken as it is.
    twin[length - 1] = 'z';
    if (QTV_IsInsideContentRoots(twin, fileFolder, QTV_ContentRoots())) resolved = twin;
  }
  // Resolving can lengthen the path, so the length is tested again; snprintf would otherwise cut
  // it and name another file.
  if (resolved.size() >= kPathCapacity) return ReportError("%s", QTV_UnresolvedReferenceText(text, filePath).c_str());
  char located[kPathCapacity];
  std::snprintf(located, sizeof located, "%s", resolved.c_str());
  QTV_IOManager* io = IO();
  QTV_Object* target = object;
  QTV_Object* made = nullptr;
  if (!objectGiven) {
    if (!io) return ReportError("Failed to load geometry data in %s", located);
    QTV_ImportSource source;
    source.kind = QTV_ImportSource::eImportSource_OBJ;
    // Records the path the prop file names, not the twin or the picked file that is actually read.
    source.path = sourcePath;
    made = io->CreateImportedObject(source);
    target = made;
  }
  if (!target) return ReportError("Failed to load geometry data in %s", located);
  // Read into a mesh of its own: a given object keeps its mesh when the read fails.
  QTV_Mesh* mesh = NewMesh(target);
  SeekTo(node->GetOffset());
  ClearObjLoadWarnings();
  const bool read = LoadObjFile(located, mesh, false);
  ShowObjLoadWarnings();
  if (!read) {
    // The mesh is not attached yet and needs its own delete. For a given object made is null, and
    // deleting null does nothing.
    delete mesh;
    delete made;
    return ReportError("Failed to load geometry data in %s", located);
  }
  target->SetMesh(mesh);
  object = target;
  return FinishObject();
}

bool PP2FileImporter::LoadMorphs(QTV_CR2TreeNode* propNode, QTV_Object* target) {
  if (!propNode) return ReportError("%s", "Node is NULL in LoadMorphs");
  if (!target) return ReportError("%s", "object is NULL in LoadMorphs");
  QTV_Mesh* mesh = target->GetMesh();
  if (!mesh) return ReportError("%s", "mesh is NULL in LoadMorphs");
  QTV_CR2TreeNode* channels = QTV_CR2TreeNode::FindChild(propNode, "channels", nullptr, 0);
  if (!channels) return false;
  QTV_MorphTreeGroup* group = mesh->GetMorphContainer().GetMorphGroup();
  for (QTV_CR2TreeNode* geom = channels->FirstChild(); geom; geom = geom->NextSibling()) {
    if (StrCmpNoCase(geom->GetName(), "targetGeom") != 0) continue;
    QTV_CR2TreeNode* deltas = QTV_CR2TreeNode::FindChild(geom, "deltas", nullptr, 0);
    if (!deltas) continue;
    // The declared number of deltas; the loop below stops once it has read that many.
    const long expected = GetChildValueInt(geom, "indexes");
    const int32_t vertices = mesh->GetVertexCount();
    const QTV_CR2TreeNode* named = QTV_CR2TreeNode::FindChild(geom, "name", nullptr, 0);
    auto* morph = new QTV_Morph(vertices, static_cast<int32_t>(mesh->GetID()));
    morph->SetName("%s", named ? named->GetValue() : geom->GetValue());
    morph->SetReadOnly(true);
    // The morph starts without effect on the shape.
    morph->Strength = 0.0f;
    SeekTo(deltas->GetOffset());
    FigurioTextFileReadLineBuffer reader(GetFile());
    reader.ReadLine();  // the "deltas" line
    long read = 0;
    // The deltas of this target end at its block's "}": a line beyond it is
    // another target's, never one of these.
    while (read < expected && GetFile() && !std::feof(GetFile())) {
      if (!reader.ReadLine()) break;
      if (std::strcmp(reader.GetName().c_str(), "}") == 0) break;
      // Other lines and a "d" without values are passed over and not counted.
      if (StrCmpNoCase(reader.GetName().c_str(), "d") != 0 || !*reader.GetValue().c_str()) continue;
      int index = 0;
      float x = 0, y = 0, z = 0;
      // Fewer than four converted values, or an empty conversion's negative result, end the import
      // of morphs. Targets already added to the group stay there.
      if (std::sscanf(reader.GetValue().c_str(), "%d %f %f %f", &index, &x, &y, &z) < 4) {
        delete morph;
        return ReportError("%s", "Invalid morph delta in LoadMorphs");
      }
      // Valid indices run from 0 to vertices - 1. The test must come before GetVertex, whose
      // result is written through directly.
      if (index < 0 || index >= vertices) {
        delete morph;
        return ReportError("%s", "Vertex out of range in morph deltas in LoadMorphs");
      }
      float* delta = morph->GetVertex(index);
      // Values are assigned, not added: a repeated index replaces the earlier delta but still
      // counts as read.
      delta[0] = x;
      delta[1] = y;
      delta[2] = z;
      ++read;
    }
    // With "indexes" 3 and two "d" lines before the "}", read is 2 and the target is refused.
    if (read != expected) {
      delete morph;
      return ReportError("%s", "Morph deltas out of sync in LoadMorphs");
    }
    morph->PageOut("PP2FileImporter::LoadMorphs");
    // The group takes the morph over; without a group it is deleted here.
    if (group) group->AddMember(morph);
    else delete morph;
  }
  return true;
}
