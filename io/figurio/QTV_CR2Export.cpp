// The character file export: the options settled with the user, the source
// character file found, then the morph injection writes the target as a
// changed copy of the source.
#include <cmath>
#include <cstring>
#include <string>

#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "content/QTV_ContentResolver.h"
#include "engine/QTV_Engine.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int32_t kAutoRigLabel = 581;
constexpr int32_t kSaveNewObjLabel = 583;
constexpr int32_t kFilesDescriptionText = 631;
constexpr int32_t kCannotCreateText = 1020;
constexpr int32_t kLocateSourceText = 1048;
constexpr int32_t kExportingText = 1049;
constexpr int32_t kOriginalText = 1050;
constexpr int32_t kAutoRigWithoutObjQuestion = 1162;
constexpr int32_t kNoDeformationQuestion = 1163;
constexpr int32_t kBakeQuestion = 1164;
constexpr size_t kPathCapacity = 1000;
// A strength or delta component counts as zero up to 2^-23.
constexpr float kZero = 1.1920929e-07f;

const char* Text(int32_t number) { return QTV_UITextTable::GetText(number); }

bool IsZero(float value) { return std::fabs(value) <= kZero; }

// The object's name cut at its last dot; a dot that begins the name stays.
std::string DefaultFileName(const char* name) {
  std::string text = name ? name : "";
  const size_t dot = text.rfind('.');
  if (dot != std::string::npos && dot > 0) text.resize(dot);
  return text;
}

// The file the object was imported from, when it is a character file,
// plain or compressed (the injection reads both and writes a plain one).
std::string RecordedSource(const QTV_Object* object) {
  const std::string file = object->FileName.c_str();
  if (file.size() <= 4) return "";
  const char* extension = file.c_str() + file.size() - 4;
  return StrCmpNoCase(extension, ".CR2") == 0 || StrCmpNoCase(extension, ".CRZ") == 0 ? file : "";
}

bool CopyToBuffer(const std::string& text, char (&buffer)[kPathCapacity]) {
  if (text.size() >= kPathCapacity) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

void QTV_IOManager::SummarizeMorphDeformations(QTV_Mesh* mesh, bool& allStrengthsZero, bool& allDeltasZero) {
  allStrengthsZero = true;
  allDeltasZero = true;
  if (!mesh) return;
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  for (auto queue = morphs.GetMorphQueue(); !queue.empty(); queue.pop_front()) {
    QTV_Morph* morph = queue;
    if (!morph) continue;
    if (!IsZero(morph->Strength)) allStrengthsZero = false;
    // Once one delta moves, the others cannot change the answer: their
    // morphs stay in the paging store.
    if (!allDeltasZero) continue;
    // One morph in memory at a time: taken in, read, given back.
    morphs.BeginUsingMorph(morph);
    const float* deltas = morph->GetPointerToExpandedArray();
    const size_t count = deltas ? static_cast<size_t>(morph->GetVertexCount()) * 3 : 0;
    bool zero = true;
    for (size_t i = 0; i < count; ++i) zero &= IsZero(deltas[i]);
    morphs.EndUsingMorph(morph);
    if (!zero) allDeltasZero = false;
  }
}

bool QTV_IOManager::ExportCR2File(const char* path) {
  QTV_TRACE("QTV_IOManager::ExportCR2File", 1);
  QTV_WaitCursor wait;
  if (CR2AutoRig && !CR2SaveNewOBJ &&
      !QTV_OS::Confirm(Text(kAutoRigWithoutObjQuestion), Text(kAutoRigLabel), Text(kSaveNewObjLabel),
                       Text(kSaveNewObjLabel)))
    return false;

  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr) {
    bool allStrengthsZero = true, allDeltasZero = true;
    SummarizeMorphDeformations(mesh, allStrengthsZero, allDeltasZero);
    const bool undeformed = allStrengthsZero || allDeltasZero;
    if (CR2SaveNewOBJ && !undeformed && !QTV_OS::Confirm("%s", Text(kBakeQuestion))) return false;
    if (CR2AutoRig && undeformed && !QTV_OS::Confirm(Text(kNoDeformationQuestion), Text(kAutoRigLabel))) return false;
  }
  QTV_Object* object = objects ? objects->GetCurrentObject() : nullptr;
  if (!object) return false;

  QTV_String description;
  description.Printf(Text(kFilesDescriptionText), "CR2");
  const std::string defaultName = DefaultFileName(object->GetName().c_str());
  QTV_Engine* engine = QTV_Engine::GetInstance();
  char folder[kPathCapacity] = "";
  if (engine) CopyToBuffer(engine->exportFolder.c_str(), folder);

  char target[kPathCapacity] = "";
  if (path && *path) {
    if (!CopyToBuffer(path, target)) {
      QTV_OS::PrintWarning(Text(kCannotCreateText), path);
      return false;
    }
  } else {
    if (!QTV_OS::SaveFileDialogForExtension(target, folder, description.c_str(), "CR2", defaultName.c_str(), true))
      return false;
    if (engine) engine->exportFolder = folder;
  }

  char source[kPathCapacity] = "";
  const std::string recorded = RecordedSource(object);
  if (!recorded.empty()) {
    // The character file the object records (a project may have brought the
    // record) is read only from inside the content roots, as every file
    // named by another; the user may point at it when it is not there.
    std::string found;
    if (!QTV_ResolveContentReference(recorded, ProjectFileName, found, kQTV_AskForReference)) return false;
    if (!CopyToBuffer(found, source)) return false;
  } else {
    QTV_OS::ShowMessage("%s", Text(kLocateSourceText));
    if (!QTV_OS::OpenFileDialogForExtension(source, folder, description.c_str(), "CR2", "", true)) return false;
    if (engine) engine->exportFolder = folder;
  }

  QTV_OS::PrintMessage(Text(kExportingText), target);
  QTV_OS::PrintMessage(Text(kOriginalText), source);
  return InjectMorphsIntoCR2File(source, target);
}
