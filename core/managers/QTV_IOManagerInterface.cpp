/*
 * Supplies the fallback behaviour for importing, exporting and project handling. Most calls print
 * a warning and, where they return a result, answer false. The brush image calls do real work:
 * they pass the picture to the brush tile manager and keep brushImageName_ in step with the
 * outcome. Several methods call other virtual methods, so an override of one also changes those
 * built on it.
 */
#include "managers/QTV_IOManagerInterface.h"

#include "managers/QTV_BrushTileManagerInterface.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

void QTV_IOManagerInterface::ExportImageMaps(QTV_MaterialMapSource*) {
  QTV_OS::PrintWarning("%s", "Exporting image maps is not available.");
}
void QTV_IOManagerInterface::ExportImageMapLayer(QTV_MaterialMapSource*) {
  QTV_OS::PrintWarning("%s", "Exporting image maps is not available.");
}
QTV_MaterialMapSource* QTV_IOManagerInterface::ImportImageMaps(const std::vector<std::string>& paths) {
  QTV_MaterialMapSource* first = nullptr;
  // A path that fails does not stop the loop, and later paths are still imported after the first
  // success. With three paths of which the first fails, the second's source is returned and the
  // third is loaded too. An empty list gives null.
  for (const std::string& path : paths)
    if (QTV_MaterialMapSource* source = ImportImageMap(path.c_str()); source && !first) first = source;
  return first;
}
void QTV_IOManagerInterface::ImportMapIntoLayer(QTV_MaterialMapSource*, const char*) {
  QTV_OS::PrintWarning("%s", "Importing into an image layer is not available.");
}

bool QTV_IOManagerInterface::SetBrushImageFromFile(const char* path) {
  if (!path || !*path) {  // no name: the brush image is cleared
    QTV_BrushTileManagerInterface::Get().ClearBrushImage();
    // The name is emptied together with the image, so GetBrushImageName never reports a picture
    // that was cleared here.
    brushImageName_.clear();
    return false;
  }
  const bool loaded = path && *path && QTV_BrushTileManagerInterface::Get().LoadBrushImageFile(path);
  brushImageName_ = loaded ? path : "";
  return loaded;
}

bool QTV_IOManagerInterface::SetBrushImageFromMapSource(QTV_MaterialMapSource* source) {
  std::string name;
  // The name goes into a local first, so a null source or a failed load leaves brushImageName_ as
  // it was, unlike the file variant, which empties it.
  if (!source || !QTV_BrushTileManagerInterface::Get().LoadBrushImageFromMapSource(source, name)) return false;
  brushImageName_ = name;
  return true;
}

void QTV_IOManagerInterface::OpenFile(const char* path) {
  // A null path is printed as empty text, because passing null to %s is undefined.
  QTV_OS::PrintWarning("Opening the file %s is not available.", path ? path : "");
}

void QTV_IOManagerInterface::ImportFileByKind(const char* path) {
  QTV_OS::PrintWarning("Importing the file %s is not available.", path ? path : "");
}

bool QTV_IOManagerInterface::ImportFbxFile(const char* path) {
  // This is a virtual call, so an overridden ImportFileByKind runs here, but the answer stays
  // false whatever it does.
  ImportFileByKind(path);
  return false;
}

bool QTV_IOManagerInterface::ExportFbx() {
  QTV_OS::PrintWarning("%s", "Exporting FBX files is not available.");
  return false;
}

bool QTV_IOManagerInterface::ImportDialog() {
  QTV_OS::PrintWarning("%s", "Importing files is not available.");
  return false;
}

bool QTV_IOManagerInterface::SaveProjectToFile(const char* path) {
  // The table text is passed as an argument, not as the format, so a percent sign in it prints
  // literally.
  QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(1100));
  return false;
}

namespace {
void ProjectsNotAvailable() { QTV_OS::PrintWarning("%s", "Project files are not available."); }
}  // namespace

void QTV_IOManagerInterface::NewProject() { ProjectsNotAvailable(); }
void QTV_IOManagerInterface::LoadProjectDialog() { ProjectsNotAvailable(); }
void QTV_IOManagerInterface::SaveProjectWithDialog(bool) { ProjectsNotAvailable(); }
void QTV_IOManagerInterface::SaveProjectAs() { ProjectsNotAvailable(); }
void QTV_IOManagerInterface::SaveProjectMaps(bool) {
  QTV_OS::PrintWarning("%s", "Exporting image maps is not available.");
}
bool QTV_IOManagerInterface::SaveMapSourceToFile(QTV_MaterialMapSource*, const char*, bool) {
  QTV_OS::PrintWarning("%s", "Exporting image maps is not available.");
  return false;
}

bool QTV_IOManagerInterface::ConfirmOverwriteOnce(const char* path, bool&, const char*) {
  // A null path counts as free to write. The ask flag is neither read nor changed, and no message
  // is printed.
  return !path || !QTV_OS::FileExists(path);
}

bool QTV_IOManagerInterface::ExportDufMaterialPreset(const char*) {
  QTV_OS::PrintWarning("%s", "Exporting DUF material presets is not available.");
  return false;
}

bool QTV_IOManagerInterface::WriteFigurioMaterialCollection(const char*, int32_t) {
  QTV_OS::PrintWarning("%s", "Exporting material files is not available.");
  return false;
}
