// "Export Morph": every morph union of the tree written as an OBJ file of the
// current object's mesh with that union's morph at full strength.
#include <cstring>
#include <string>

#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "export/QTV_ObjExport.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"

namespace {

constexpr size_t kPathCapacity = 1000;


}  // namespace

// Asks for one file per union, one dialog after another, and hands each chosen path to
// ExportMorphAsObject. Without a current object no dialog opens.
void QTV_IOManager::ExportMorphAsObjectDialog() {
  QTV_TRACE("QTV_IOManager::ExportMorphAsObjectDialog", 1);
  QTV_WaitCursor wait;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  if (!objects || !morphs || !objects->GetCurrentObject()) return;

  QTV_ImportExportInfo objKind{eFileKind_OBJ, "OBJ", "OBJ", "OBJ File", false};
  const QTV_List<QTV_ImportExportInfo*> kinds{&objKind};
  const std::string filter = GetFileDialogDescription(kinds, nullptr);

  QTV_List<QTV_MorphUnion*> found;
  QTV_CollectMorphUnions(morphs->GetUnionTree(), false, found);
  // A union may be destroyed while a dialog is open, so the list is held by safe pointers and each
  // entry is tested again before use.
  std::vector<QTV_SafePtr<QTV_MorphUnion>> unions(found.begin(), found.end());
  for (const QTV_SafePtr<QTV_MorphUnion>& entry : unions) {
    QTV_MorphUnion* morphUnion = entry.Raw();
    if (!QTV_IsLive(morphUnion)) continue;
    char chosen[kPathCapacity] = "";
    char folder[kPathCapacity] = "";
    QTV_Engine* engine = QTV_Engine::GetInstance();
    // A folder of up to 999 characters fits with its final null; a longer one is not copied and
    // the dialog gets an empty start folder.
    if (engine && static_cast<size_t>(engine->exportFolder.Length()) < kPathCapacity)
      std::strcpy(folder, engine->exportFolder.c_str());
    // A cancelled dialog passes over its union only.
    if (!QTV_OS::SaveFileDialog(chosen, folder, filter.c_str(), morphUnion->GetName().c_str(), true)) continue;
    // Kept at once, so the next union's dialog starts in the folder left by this one.
    if (engine) engine->exportFolder = folder;
    if (QTV_IsLive(morphUnion)) ExportMorphAsObject(chosen, morphUnion);
  }
}

// Borrows the mesh's displayed positions for the export: they are overwritten with base plus
// morph, the file is written, and only then is the displayed shape rebuilt.
void QTV_IOManager::ExportMorphAsObject(const char* path, QTV_MorphUnion* morphUnion) {
  QTV_TRACE("QTV_IOManager::ExportMorphAsObject", 1);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
  if (!mesh) {
    QTV_OS::ShowError("Please select a current object");
    return;
  }
  if (!morphUnion) return;
  morphUnion->RemoveDeadMembers();
  QTV_Morph* morph = nullptr;
  // Takes the first member that belongs to the current mesh; members owned by another mesh are
  // passed over, as their deltas are not meant for these vertices.
  for (uint32_t id : morphUnion->members) {
    QTV_Morph* candidate = QTV_MorphUnion::Resolve(id);
    if (!candidate || candidate->owningMeshID == 0) continue;
    if (dynamic_cast<QTV_Mesh*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(candidate->owningMeshID))) != mesh)
      continue;
    morph = candidate;
    break;
  }
  if (!morph) {
    QTV_OS::ShowError("Please select a current morph");
    return;
  }
  const int32_t count = mesh->GetVertexCount();
  // The loop below uses one index for morph, base and displayed positions, so unequal or short
  // arrays end the export before anything is changed.
  if (count != morph->GetVertexCount()) return;
  QTV_VertexMap3D& current = mesh->GetDisplayedPositions();
  const QTV_VertexMap3D& base = mesh->GetBasePositions();
  if (current.GetCount() < count || base.GetCount() < count) return;

  // The shape is base plus the morph at full strength, placed as the object
  // is: the writer carries it back into the object's own coordinates.
  const QTV_TransformMeshContainer& placement = mesh->GetTransformContainer();
  const bool placed = !placement.forwardIsIdentity;
  const float* f = placement.forward;
  QTV_MeshMorphContainer& morphContainer = mesh->GetMorphContainer();
  // Begin and end must stay paired around the reads of the morph, so the tests that can return
  // come before.
  morphContainer.BeginUsingMorph(morph);
  for (int32_t j = 0; j < count; ++j) {
    const float* delta = morph->GetVertex(j);
    const float x = base[j][0] + delta[0];
    const float y = base[j][1] + delta[1];
    const float z = base[j][2] + delta[2];
    float* out = current[j];
    if (placed) {
      // The matrix is laid out for row vectors, with the translation in f[12] to f[14]: with no
      // rotation or scaling and f[12] = 10, x = 1 gives 11.
      out[0] = x * f[0] + y * f[4] + z * f[8] + f[12];
      out[1] = x * f[1] + y * f[5] + z * f[9] + f[13];
      out[2] = x * f[2] + y * f[6] + z * f[10] + f[14];
    } else {
      out[0] = x;
      out[1] = y;
      out[2] = z;
    }
  }
  morphContainer.EndUsingMorph(morph);

  ExportObjectFile(mesh, path, false, true);

  // The displayed shape again, from the active morphs and the placement.
  QTV_Object* owner = mesh->GetOwnerObject();
  if (objects && owner) objects->OnShapeChanged(owner, false, true, true);
}
