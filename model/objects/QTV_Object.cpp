// Scene objects: construction, naming, the shape refresh, the "object" and
// "objectReference" blocks, and the resolution of recorded file paths.
#include "objects/QTV_Object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/QTV_Engine.h"
#include "files/QTV_FileHandling.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MaterialManagerInterface.h"
#include "managers/QTV_ObjectManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "object/QTV_TextBlock.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"

namespace {

constexpr int32_t kImportKindDsf = 6;
constexpr int32_t kImportKindDsfUvSet = 7;
constexpr const char* kLoadingFromFixedAsset = "LOADING_FROM_FIXED_ASSET";
constexpr const char* kLoadingFile = "INPUT_LOADING_FILE";

// A bool property of the input/output manager (false without an engine).
bool IOManagerFlag(const char* name) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine || !engine->managers || !engine->managers->ioManager) return false;
  return engine->managers->ioManager->GetCustomPropertyBool(name);
}

// The file the input/output manager is reading (a project or template),
// empty outside a read.
std::string FileBeingLoaded() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine || !engine->managers || !engine->managers->ioManager) return std::string();
  return engine->managers->ioManager->GetCustomPropertyString(kLoadingFile).c_str();
}

// Paths are kept with '/' on this platform; files written elsewhere carry '\'.
std::string WithForwardSlashes(const char* path) {
  std::string out = path ? path : "";
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// The mesh's own block: "meshReference" or the full "mesh".
bool WriteMeshBlock(QTV_Mesh* mesh, FILE* file, bool reference) {
  return reference ? mesh->SaveReferenceToStream_Text(file) : mesh->SaveToStream_Text(file, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

QTV_Object::QTV_Object() {
  SetName("New Object");
  FileName = "";
  OBJFileName = "";
  SetCustomPropertyBool("isFixedAsset", false);
}

QTV_Object::~QTV_Object() {
  QTV_TRACE("QTV_Object::~QTV_Object", 1);
  DeleteMesh();
  // The material and utility managers' groups list per-object items.
  QTV_MaterialManagerInterface::Get().EmptyGroupTree();
  QTV_UtilityManagerInterface::Get().EmptyGroupTree();
}

void QTV_Object::SetName(const char* text) {
  if (!text) return;
  QTV_BaseClassA::SetName("%s", text);
  if (mesh) mesh->SetName("%s", text);
}

void QTV_Object::SetMesh(QTV_Mesh* newMesh) {
  if (newMesh == mesh) return;
  DeleteMesh();
  mesh = newMesh;
  if (mesh && !mesh->GetOwnerObject()) static_cast<QTV_MeshUtilitiesContainer&>(*mesh).SetObject(this);
}

void QTV_Object::DeleteMesh() {
  QTV_Mesh* old = mesh;
  mesh = nullptr;
  if (old && old->IsIntact()) delete old;
}

// ---------------------------------------------------------------------------
// Shape

void QTV_Object::UpdateShape(bool flag) {
  if (!mesh) return;
  (void)flag;  // every caller asks for the full resolve
  mesh->ResolveMorphs(true);
  QTV_MeshBounds& bounds = mesh->GetBounds();
  for (int k = 0; k < 3; ++k) bounds.worldMinimum[k] = bounds.worldMaximum[k] = 0.0f;
  const int32_t vertexCount = mesh->GetVertexCount();
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int32_t visible = lookups.GetVisibleVertexCount();
  // The box of the visible vertices' positions, ranges of them on the
  // workers, merged in any order (a box does not depend on it). In a range
  // the first vertex that has a position opens the box and the later ones
  // widen it; a vertex number outside the positions is passed over.
  std::mutex merge;
  bool first = true;
  const uint32_t limit = static_cast<uint32_t>(std::max(0, std::min(vertexCount, positions.GetCount())));
  const float* points = positions.GetData();
  QTV_MeshParallelFor(visible, "ObjectShapeBounds", [&](int32_t begin, int32_t end) {
    int32_t i = begin;
    while (i < end && static_cast<uint32_t>(lookups.GetVisibleVertex(i)) >= limit) ++i;
    if (i == end) return;
    const float* opening = points + 3 * static_cast<int64_t>(lookups.GetVisibleVertex(i));
    // Each axis in its own pair of registers.
    float lo0 = opening[0], lo1 = opening[1], lo2 = opening[2];
    float hi0 = lo0, hi1 = lo1, hi2 = lo2;
    for (++i; i < end; ++i) {
      const uint32_t v = static_cast<uint32_t>(lookups.GetVisibleVertex(i));
      if (v >= limit) continue;
      const float* p = points + 3 * static_cast<int64_t>(v);
      const float x = p[0], y = p[1], z = p[2];
      lo0 = x < lo0 ? x : lo0;
      lo1 = y < lo1 ? y : lo1;
      lo2 = z < lo2 ? z : lo2;
      hi0 = x > hi0 ? x : hi0;
      hi1 = y > hi1 ? y : hi1;
      hi2 = z > hi2 ? z : hi2;
    }
    const float lo[3] = {lo0, lo1, lo2}, hi[3] = {hi0, hi1, hi2};
    std::lock_guard<std::mutex> guard(merge);
    for (int k = 0; k < 3; ++k) {
      if (first || lo[k] < bounds.worldMinimum[k]) bounds.worldMinimum[k] = lo[k];
      if (first || hi[k] > bounds.worldMaximum[k]) bounds.worldMaximum[k] = hi[k];
    }
    first = false;
  });
}

// ---------------------------------------------------------------------------
// Text blocks

bool QTV_Object::SaveToStream_Text(FILE* file, bool writeBlockLines) {
  QTV_TRACE("QTV_Object::SaveToStream_Text", 1);
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  const bool writingTemplate = IOManagerFlag("OUTPUTTING_TEMPLATE");
  if (writingTemplate &&
      (IOManagerFlag("OUTPUT_OBJECTS_REFERENCE") || !GetCustomPropertyBool("export/Template/doExport")))
    return SaveReferenceToStream_Text(file, writeBlockLines);
  // Inside a template an exported fixed asset is written with its full mesh.
  const bool meshReference = !writingTemplate && GetCustomPropertyBool("isFixedAsset");

  TStartTextFileBlock block("object", GetName().c_str(), file, writeBlockLines);
  if (!QTV_BaseClass::SaveToStream_Text(file, false)) return false;
  QTV_WriteKeyText(file, "FileName", FileName.c_str());
  if (OBJFileName.Length() > 0) QTV_WriteKeyText(file, "OBJFileName", OBJFileName.c_str());
  QTV_WriteKeyInt(file, "RenderDoubleSided", RenderDoubleSided ? 1 : 0);
  QTV_WriteKeyInt(file, "SymmetryEnabled", SymmetryEnabled ? 1 : 0);
  const std::string fbxFile = GetCustomPropertyString("ORIGINAL_FBX_FILE");
  if (!fbxFile.empty()) QTV_WriteKeyText(file, "ORIGINAL_FBX_FILE", fbxFile.c_str());
  if (mesh) WriteMeshBlock(mesh, file, meshReference);
  return true;
}

bool QTV_Object::SaveReferenceToStream_Text(FILE* file, bool writeBlockLines) {
  QTV_TRACE("QTV_Object::SaveReferenceToStream_Text", 1);
  TStartTextFileBlock block("objectReference", GetName().c_str(), file, writeBlockLines);
  if (!mesh) return true;
  // The counts exist only while the block is written.
  SetCustomPropertyInt("vcount", mesh->GetVertexCount(), CustomPropertyFlag_Saved);
  SetCustomPropertyInt("vtcount", mesh->GetTextureVertexCount(), CustomPropertyFlag_Saved);
  SetCustomPropertyInt("pcount", mesh->GetPolygonCount(), CustomPropertyFlag_Saved);
  struct RemoveCounts {
    QTV_Object* object;
    ~RemoveCounts() {
      object->RemoveCustomProperty("vcount");
      object->RemoveCustomProperty("vtcount");
      object->RemoveCustomProperty("pcount");
    }
  } removeCounts{this};
  const bool saved = QTV_BaseClass::SaveToStream_Text(file, false);
  WriteMeshBlock(mesh, file, true);
  return saved;
}

bool QTV_Object::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  if (QTV_BaseClass::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("meshReference")) return ReadMeshBlock(file, true);
  if (line.IsKey("mesh")) return ReadMeshBlock(file, false);
  if (line.IsKey("ORIGINAL_FBX_FILE")) {
    SetCustomPropertyString("ORIGINAL_FBX_FILE", value.c_str());
    return true;
  }
  if (line.IsKey("OBJFileName")) {
    OBJFileName = WithForwardSlashes(value.c_str());
    return true;
  }
  if (line.IsKey("FileName")) {
    FileName = WithForwardSlashes(value.c_str());
    return true;
  }
  if (line.IsKey("RenderDoubleSided")) {
    line.GetBool(RenderDoubleSided);
    return true;
  }
  if (line.IsKey("SymmetryEnabled")) {
    line.GetBool(SymmetryEnabled);
    return true;
  }
  return false;
}

bool QTV_Object::ImportFixedAsset() {
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  const std::string path = WithForwardSlashes(GetCustomPropertyString("fixedAsset/path").c_str());
  const int32_t kind = io.GetImportKindFromFileName(path.c_str());
  // An object whose geometry does not come back is dropped from the scene,
  // and the next save would lose it for good: the user hears of it, once,
  // with the file that named the geometry (a file found only inside the
  // content folders comes back).
  const std::string loading = FileBeingLoaded();
  const std::string namedIn = loading.empty() ? std::string() : " named in " + loading;
  if (!io.ImportGeometryFile(this, path.c_str(), kind) || !mesh) {
    DeleteMesh();
    QTV_OS::PrintWarning("The object '%s' was left out: its geometry could not be imported from '%s'%s.",
                         GetName().c_str(), path.c_str(), namedIn.c_str());
    return false;
  }
  if (kind == kImportKindDsf) {
    const std::string uvSet = WithForwardSlashes(GetCustomPropertyString("fixedAsset/uvset/path").c_str());
    if (!io.ImportGeometryFile(this, uvSet.c_str(), kImportKindDsfUvSet)) {
      DeleteMesh();
      QTV_OS::PrintWarning("The object '%s' was left out: its UV set could not be imported from '%s'%s.",
                           GetName().c_str(), uvSet.c_str(), namedIn.c_str());
      return false;
    }
  }
  return mesh != nullptr;
}

bool QTV_Object::ReadMeshBlock(FILE* file, bool reference) {
  QTV_TRACE("QTV_Object::ReadMeshBlock", 1);
  if (reference) {
    if (!mesh) ImportFixedAsset();
    // Without geometry the block is left to the generic loader, which skips it.
    if (!mesh) return true;
  } else {
    // A second "mesh" block replaces the first: an object owns one mesh.
    QTV_Mesh* created = QTV_ObjectManagerInterface::Get().CreateMesh(this);
    if (!created) created = new QTV_Mesh(this);
    if (!created) QTV_ThrowError("Not enough memory for the mesh of the object '%s'", GetName().c_str());
    SetMesh(created);
  }
  QTV_Mesh* target = mesh;
  target->SetCustomPropertyBool(kLoadingFromFixedAsset, reference);
  struct RemoveMark {
    QTV_Mesh* mesh;
    ~RemoveMark() {
      if (mesh->IsIntact()) mesh->RemoveCustomProperty(kLoadingFromFixedAsset);
    }
  } removeMark{target};
  target->LoadFromStream_Text(file, false);
  target->AfterRawBuild();
  target->SetupAfterLoad();
  // Morphs read with the mesh belong to it from now on; without the owner id
  // rebuilding the morph unions would pass them over.
  target->UpdateOwnerIDs();
  return true;
}

// ---------------------------------------------------------------------------
// Recorded paths

bool ResolveFilePath(const char* path, QTV_String& out) {
  QTV_TRACE("ResolveFilePath", 1);
  if (!path) path = "";
  out = path;
  if (QTV_IsPathInsideZip(path)) return true;
  char buffer[1000];
  if (strlen(path) >= sizeof(buffer)) return false;
  strcpy(buffer, path);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return false;
  bool declined = false;
  const bool found = engine->LocateFile(buffer, QTV_Engine::kLocateAsk, &declined);
  if (!found || declined) return false;
  out = buffer;
  return true;
}

bool ResolveAssetPath(const char* path, QTV_String& out, QTV_String& fragment) {
  std::string file = path ? path : "";
  std::string part;
  const size_t hash = file.rfind('#');
  if (hash != std::string::npos) {
    part = file.substr(hash + 1);
    file.resize(hash);
    const size_t dash = part.rfind('-');
    if (dash != std::string::npos) part.resize(dash);
  }
  fragment = part.c_str();
  return ResolveFilePath(file.c_str(), out);
}
