// An OBJ file of the current object, vertex for vertex, as a new morph
// target of its mesh: the file's positions less the mesh's base positions.
#include <string>

#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "formats/QTV_ObjReader.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kNoObjectText = 259;
constexpr int kImportErrorText = 1992;

// The file's name without folder and its last extension.
std::string MorphName(const std::string& path) {
  // Only a '/' ends the folder part. "/in/smile.v2.obj" becomes "smile.v2.obj" and then
  // "smile.v2". A dot in first place is kept, so ".obj" stays ".obj" instead of shrinking to an
  // empty name.
  std::string name = path;
  const size_t cut = name.find_last_of('/');
  if (cut != std::string::npos) name = name.substr(cut + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// "autoWrapUVs" on for the read only, however it ends.
class AutoWrapForRead {
 public:
  AutoWrapForRead() : engine_(QTV_Engine::GetInstance()) {
    if (engine_) engine_->SetCustomPropertyBool("autoWrapUVs", true, 0);
  }
  ~AutoWrapForRead() {
    if (engine_) engine_->SetCustomPropertyBool("autoWrapUVs", false, 0);
  }
  // A copy's destructor would switch the property off while the read is still going on.
  AutoWrapForRead(const AutoWrapForRead&) = delete;
  AutoWrapForRead& operator=(const AutoWrapForRead&) = delete;

 private:
  QTV_Engine* engine_;
};

}  // namespace

QTV_Morph* QTV_IOManager::ImportMorph(const char* path) {
  QTV_TRACE("QTV_IOManager::ImportMorph", 1);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
  if (!mesh) {
    QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kNoObjectText));
    return nullptr;
  }
  QTV_Mesh read(nullptr);
  ClearObjLoadWarnings();
  SuppressObjUvWarning();
  bool loaded = false;
  {
    // The inner block ends the guard's life right after the read, so the property is off again
    // before a warning or an error is shown. A null path never reaches the reader and is reported
    // as a failed load.
    AutoWrapForRead wrap;
    loaded = path && LoadObjFile(path, &read, true);
  }
  ShowObjLoadWarnings();
  if (!loaded) {
    QTV_OS::ShowError(QTV_UITextTable::GetText(kImportErrorText), path ? path : "");
    return nullptr;
  }
  const int32_t n = mesh->GetVertexCount();
  const int32_t m = read.GetVertexCount();
  // Surplus vertices are left out: with 100 in the mesh and 120 in the file, the first 100 are
  // used.
  if (m > n && !QTV_OS::Confirm("%s",
                                "This object as more vertices than the target object.\n\n Would you like to try and "
                                "load it as a morph anyway ( The result may me undesireable )?"))
    return nullptr;
  // The loop below reads three floats of the file for each of the mesh's n vertices, so a shorter
  // file would be read past its end.
  if (m < n) {
    QTV_OS::ShowError(
        "Cannot import this object as a morph target since it has less vertices as the current object (%d, should be "
        "%d)",
        m, n);
    return nullptr;
  }
  // Nothing is created before the last check has passed, so a refused or cancelled import leaves
  // no empty morph behind.
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
  morphs.BeginUsingMorph(morph);
  const float* base = mesh->GetBasePositions().GetData();
  const float* target = read.GetBasePositions().GetData();
  // Vertices are paired by index alone. A base x of 1.0 and a file x of 1.5 give a delta of 0.5.
  for (int32_t i = 0; i < n; ++i) {
    float* delta = morph->GetVertex(i);
    for (int a = 0; a < 3; ++a) delta[a] = target[3 * i + a] - base[3 * i + a];
  }
  morph->SetName("%s", MorphName(path).c_str());
  morph->MarkDeltasChanged();
  morphs.EndUsingMorph(morph);
  morphs.InvalidateResolvedMorphs();
  objects->OnShapeChanged(true, true, true);
  QTV_PostEvent(eEventUpdateInterface);
  return morph;
}
