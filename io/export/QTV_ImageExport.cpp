// Image maps written as image files: the whole map (its layers composited,
// its mask as alpha) or its copy for the current image layer.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "export/QTV_ObjExport.h"
#include "files/QTV_SafeFileWriter.h"
#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_SafeImageFile.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kNoLayerDataText = 1633;
constexpr size_t kPathCapacity = 1000;
constexpr const char* kFileExistsQuestion = "The file %s exists.\n\nDo you want to overwrite it?";


// The position of the first kind whose extension is the name's (without
// case), or -1.
int32_t KindOfName(const QTV_List<QTV_ImportExportInfo*>& kinds, const std::string& name) {
  const std::string extension = qtv_export::PathExtension(name);
  if (extension.empty()) return -1;
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] && StrCmpNoCase(kinds[i]->extension, extension.c_str()) == 0) return static_cast<int32_t>(i);
  return -1;
}

// Writes an image file through the safe writer: the toolkit's handler picks
// the type from the extension, so the picture goes to a scratch file beside
// the temporary one that carries the extension, whose bytes then become the
// temporary file's. The toolkit's writers do not all report a short write,
// so the scratch file must read back as a picture of the size written.
// False (the previous file kept, no scratch file left, the reason in
// `reason`) on any failure.
template <class WritePicture>
bool WriteImageSafely(const std::string& path, int width, int height, WritePicture&& writePicture,
                      std::string& reason) {
  QTV_SafeFileWriter writer(path.c_str());
  bool written = writer.File() != nullptr;
  if (written) {
    const std::string extension = qtv_export::PathExtension(path);
    const std::string scratch = writer.TemporaryPath() + "." + extension;
    errno = 0;
    written = writePicture(scratch.c_str());
    if (!written) QTV_AbandonScratchImage(writer, scratch, errno);
    written = written && QTV_CommitScratchImage(writer, scratch, width, height);
  }
  reason = writer.Error();
  return written;
}

}  // namespace

namespace qtv_export {

// Steps shared by both image exports after the dialog: the path made to end
// in an image kind's extension (the map's file format set to a matching
// kind), asking before a file of a changed name is replaced. False when the
// user declined.
bool SettleImagePath(QTV_IOManager& io, QTV_MaterialMapSource* source, std::string& path) {
  const QTV_List<QTV_ImportExportInfo*>& kinds = io.ImageExportKinds;
  const std::string extension = path.find('.') == std::string::npos ? std::string() : PathExtension(path);
  bool matched = false;
  for (const QTV_ImportExportInfo* kind : kinds)
    if (kind && !extension.empty() && StrCmpNoCase(kind->extension, extension.c_str()) == 0) {
      source->SetFileFormat(kind->extension);
      matched = true;
    }
  if (matched || kinds.empty() || !kinds[0]) return true;
  std::string base = path.find('.') == std::string::npos ? path : PathBase(path);
  path = base + "." + kinds[0]->extension;
  return !QTV_OS::FileExists(path.c_str()) || QTV_OS::Confirm(kFileExistsQuestion, path.c_str());
}

// The save dialog of both image exports; false when cancelled.
bool AskImagePath(const std::string& filter, const std::string& proposed, std::string& path) {
  char chosen[kPathCapacity] = "";
  char folder[kPathCapacity] = "";
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && static_cast<size_t>(engine->exportFolder.Length()) < kPathCapacity)
    std::strcpy(folder, engine->exportFolder.c_str());
  if (!QTV_OS::SaveFileDialog(chosen, folder, filter.c_str(), proposed.c_str(), true)) return false;
  if (engine) engine->exportFolder = folder;
  path = chosen;
  return !path.empty();
}

std::string ProposedImageName(const QTV_List<QTV_ImportExportInfo*>& kinds, const std::string& name, int32_t kind) {
  if (kind >= 0) return name;
  if (!kinds.empty() && kinds[0]) return name + "." + kinds[0]->extension;
  return name + ".PNG";
}

}  // namespace qtv_export

void QTV_IOManager::ExportImageMaps(QTV_MaterialMapSource* source) {
  QTV_TRACE("QTV_IOManager::ExportImageMap", 1);
  using namespace qtv_export;
  QTV_WaitCursor wait;
  if (!source) return;
  const std::string name = source->GetName().c_str();
  const int32_t kind = KindOfName(ImageExportKinds, name);
  SetPreferredExportKind(kind);
  const std::string filter = GetFileDialogDescription(ImageExportKinds, nullptr);
  std::string path;
  if (!AskImagePath(filter, ProposedImageName(ImageExportKinds, name, kind), path)) return;
  if (!SettleImagePath(*this, source, path)) return;
  if (!source->GetResolvedPixels()) return;
  std::string reason;
  const bool written = WriteImageSafely(
      path, source->GetWidth(), source->GetHeight(),
      [&](const char* scratch) { return SaveMapSourceToFile(source, scratch, false); }, reason);
  if (!written) {
    WarnCannotCreate(path, reason);
    return;
  }
  source->SetMapFileName(path.c_str());
  const size_t slash = path.rfind('/');
  source->SetName("%s", slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
}

void QTV_IOManager::ExportImageMapLayer(QTV_MaterialMapSource* source) {
  QTV_TRACE("QTV_IOManager::ExportImageMapFromCurrentLayer", 1);
  using namespace qtv_export;
  QTV_WaitCursor wait;
  if (!source) return;
  // The filter follows the last whole-map export; the proposal this map's name.
  const std::string filter = GetFileDialogDescription(ImageExportKinds, nullptr);
  const std::string name = source->GetName().c_str();
  const int32_t kind = KindOfName(ImageExportKinds, name);
  std::string path;
  if (!AskImagePath(filter, ProposedImageName(ImageExportKinds, name, kind), path)) return;
  if (!SettleImagePath(*this, source, path)) return;

  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_LayerGroup* group = maps ? maps->GetImageLayerGroup() : nullptr;
  QTV_MapLayer* layer = group ? QTV_LayerGroup::GetCurrentMapLayer(group) : nullptr;
  QTV_MaterialMapSource* data = nullptr;
  if (!layer || !source->GetLayerData(data, layer, false) || !data || data == source) {
    QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kNoLayerDataText));
    return;
  }
  if (!data->GetPixels()) return;
  std::string reason;
  if (!WriteImageSafely(
          path, data->GetWidth(), data->GetHeight(), [&](const char* scratch) { return data->SaveToFile(scratch); },
          reason))
    WarnCannotCreate(path, reason);
}
