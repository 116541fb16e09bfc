// Opening files (the open-project dialog, files dropped on the viewports, the
// start-up argument) and starting a new project.
#include "manager/QTV_IOManager.h"

#include <cstring>
#include <string>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "maps/QTV_MapManager.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int kOpenProjectQuestion = 381;
constexpr int kNewProjectQuestion = 388;
constexpr int kUnsupportedExtensionText = 488;
constexpr int kLoadingProjectText = 1092;
constexpr int kNewProjectText = 1118;
constexpr size_t kPathCapacity = 1000;  // the dialogs' path buffers

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// The project kinds of the open dialog: this program's projects and those of
// its predecessor, which are only ever read.
struct ProjectKind {
  const char* label;
  const char* extension;
};
constexpr ProjectKind kProjectKinds[] = {{"Project", "ternvale"}, {"Legacy Project", "Quellor"}};

bool IsProjectExtension(const std::string& extension) {
  for (const ProjectKind& kind : kProjectKinds)
    if (StrCmpNoCase(extension.c_str(), kind.extension) == 0) return true;
  return false;
}

// "All Project Files" first, then one entry per kind; every pattern matches
// its extension in any case.
std::string ProjectFileDialogDescription() {
  std::string all = "All Project Files|";
  std::string kinds;
  for (const ProjectKind& kind : kProjectKinds) {
    const std::string pattern = QTV_IOManager::GetAnyCasePattern(kind.extension);
    if (&kind != kProjectKinds) all += ";";
    all += pattern;
    kinds += std::string("|") + kind.label + " Files|" + pattern;
  }
  return all + kinds;
}

// Whether the scene holds an object or a map source: then it is asked before
// it is discarded.
bool SceneHoldsAnything() {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    if (!objects->GetObjectQueue(0).empty()) return true;
  QTV_MapManager* maps = QTV_GetMapManager();
  if (!maps || !maps->GetMapTree()) return false;
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(maps->GetMapTree(), sources, false);
  return !sources.empty();
}

}  // namespace

void QTV_IOManager::LoadProjectDialog() {
  QTV_TRACE("QTV_IOManager::LoadProjectDialog", 1);
  if (SceneHoldsAnything() && !QTV_OS::Confirm("%s", Text(kOpenProjectQuestion))) return;
  char chosen[kPathCapacity] = "";
  char folder[kPathCapacity] = "";
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && static_cast<size_t>(engine->projectsFolder.Length()) < kPathCapacity)
    std::strcpy(folder, engine->projectsFolder.c_str());
  if (!QTV_OS::OpenFileDialog(chosen, folder, ProjectFileDialogDescription().c_str(), "", false)) return;
  QTV_OS::PrintMessage(Text(kLoadingProjectText), chosen);
  LoadProjectFromFile(chosen);
}

void QTV_IOManager::NewProject() {
  QTV_TRACE("QTV_IOManager::NewProject", 1);
  if (SceneHoldsAnything() && !QTV_OS::Confirm("%s", Text(kNewProjectQuestion))) return;
  QTV_OS::PrintMessageNoRepeat("%s", Text(kNewProjectText));
  SetDefaultExportProperties();
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ResetScene();
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->ResetViewportsToDefaults();
  AfterLoadOrNewProject();
  // The new project has no file yet: the next plain save asks for one.
  ProjectFileName.clear();
  QTV_PostEvent(eEventAllViewportsChanged);
}

bool QTV_IOManager::IsOperationAvailable(QTV_IOOperation operation) {
  if (const int32_t sets = SetsOperationAvailability(operation); sets >= 0) return sets != 0;  // sets, brush sets, rigging
  switch (operation) {
    default:  // answered above
      break;
    case QTV_IOOperation::NewProject:
    case QTV_IOOperation::LoadProject:
    case QTV_IOOperation::SaveProject:
    case QTV_IOOperation::SaveProjectAs:
    case QTV_IOOperation::SaveProjectMaps:
    case QTV_IOOperation::ImportImageMap:
      return true;
    // Exports
    case QTV_IOOperation::ExportTemplate:
    case QTV_IOOperation::ExportImageMaps:
    case QTV_IOOperation::ExportMorph:
      return true;
    case QTV_IOOperation::ImportMapIntoLayer:
      return true;
    // Figure-host and DAZ Studio exports
    case QTV_IOOperation::ExportMorphInjectionPose:
    case QTV_IOOperation::WriteFigurioMaterialCollection:
    case QTV_IOOperation::ExportFigurioMaterials:
    case QTV_IOOperation::ExportCR2File:
    case QTV_IOOperation::ExportDufMaterialPreset:
    case QTV_IOOperation::ExportDufMaterials:
    case QTV_IOOperation::ExportDsfMorphs:
      return true;
  }
  return false;
}

void QTV_IOManager::OpenFile(const char* path) {
  QTV_TRACE("QTV_IOManager::OpenFile", 1);
  if (!path || !*path) return;
  if (!QTV_OS::FileExists(path)) {
    QTV_OS::PrintWarning("The file %s does not exist.", path);
    return;
  }
  const std::string extension = GetFileExtension(path);
  // A project replaces the scene: asked when the scene has something to lose.
  if (IsProjectExtension(extension)) {
    if (!SceneHoldsAnything() || QTV_OS::Confirm("%s", Text(kOpenProjectQuestion))) LoadProjectFromFile(path);
    return;
  }
  // The import kinds, then the image kinds; a kind that only the extension
  // map knows (a compressed OBJ) is imported at once.
  if (GetImportExportInfoForFile(path) || GetFileKindForExtension(path) >= 0) {
    OpenImportFile(path);
    return;
  }
  QTV_OS::PrintWarning(Text(kUnsupportedExtensionText), extension.c_str());
}
