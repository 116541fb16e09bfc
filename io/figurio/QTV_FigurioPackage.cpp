// Figurio content packages: the current object's bound maps saved below the
// content folder's "Runtime/Textures", then one library file that names them
// below "Runtime/Libraries" (a material pose, or a character file written by
// ExportCR2File).
//
// The settings come from the export window and from project files, so every
// sub-path, the file name and each map's name is checked before anything is
// written: no part may lead out of the content folder. A map source takes its
// new file name only once its file was written, and each map source is
// written once per run however many channels it is bound to.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "export/QTV_ExportPackagePaths.h"
#include "export/QTV_ObjExport.h"
#include "figurio/QTV_FigurioExport.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_SafeFileNames.h"
#include "files/QTV_SafeFileWriter.h"
#include "graphics/QTV_ImageHeader.h"
#include "graphics/QTV_SafeImageFile.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int32_t kAbortedByUserText = 1814;
constexpr int32_t kCannotCreatePathText = 1960;
constexpr int32_t kMaterialPoseKind = 14;
constexpr const char* kRuntimePart = "/runtime/";

const char* Text(int32_t number) { return QTV_UITextTable::GetText(number); }

// The settings of one package kind.
struct PackageKeys {
  const char* contentFolder;
  const char* textureSubPath;
  const char* librarySubPath;
  const char* fileName;
  const char* libraryFolder;  // below "Runtime/Libraries"
  const char* extension;
};
constexpr PackageKeys kCharacterPackage = {"export/CR2/contentPath", "export/CR2/textureSubPath",
                                           "export/CR2/subPath",     "export/CR2/fileName",
                                           "Character",              ".CR2"};
constexpr PackageKeys kMaterialPosePackage = {"export/Mat/contentPath", "export/Mat/textureSubPath",
                                              "export/Mat/matSubPath",  "export/Mat/matFileName",
                                              "Pose",                   ".pz2"};

std::string WithSeparator(std::string folder) {
  for (char& c : folder)
    if (c == '\\') c = '/';
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The content root: the content folder up to its first runtime part, which
// the package's "Runtime" folder then is; the folder itself without one.
std::string ContentRoot(const std::string& contentFolder) {
  const size_t at = Lowered(contentFolder).find(kRuntimePart);
  return at == std::string::npos ? contentFolder : contentFolder.substr(0, at + 1);
}

void WarnLeadsOutside(const char* key, const std::string& subPath) {
  QTV_OS::PrintWarning("The setting %s (\"%s\") leads outside the content folder; nothing was exported.", key,
                       subPath.c_str());
}

bool HasParts(const std::string& subPath) { return subPath.find_first_not_of("/\\.") != std::string::npos; }

// The folder joined with a sub-path from the settings, ending with '/'.
// Refused, with a warning naming the setting, when a part leads out of it.
bool JoinSetting(const std::string& folder, const std::string& subPath, const char* key, std::string& out) {
  if (!QTV_IsExportSubPathAllowed(subPath)) {
    WarnLeadsOutside(key, subPath);
    return false;
  }
  if (!HasParts(subPath)) {
    out = folder;
    return true;
  }
  // The settings' sub-paths begin with a separator: they are read below the folder.
  const std::string relative = subPath.substr(subPath.find_first_not_of("/\\"));
  if (!QTV_JoinInside(folder.c_str(), relative.c_str(), out)) {
    WarnLeadsOutside(key, subPath);
    return false;
  }
  out = WithSeparator(out);
  return true;
}

bool MakeFolder(const std::string& folder) {
  if (QTV_DirectoryExists(folder.c_str()) || QTV_CreateFolder(folder.c_str(), true)) return true;
  QTV_OS::PrintWarning(Text(kCannotCreatePathText), folder.c_str());
  return false;
}

// The live map sources bound to the mesh, each once, in binding order.
std::vector<QTV_MaterialMapSource*> BoundMapSources(QTV_Mesh* mesh) {
  std::vector<QTV_MaterialMapSource*> all, once;
  mesh->GetMaterialContainer().CollectBoundMapSources(false, all);
  std::set<QTV_MaterialMapSource*> seen;
  for (QTV_MaterialMapSource* source : all)
    if (source && seen.insert(source).second) once.push_back(source);
  return once;
}

// The last chunk of every PNG file: IEND, empty, with its CRC.
constexpr unsigned char kPngEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// Whether the PNG picture at `path` is whole: its header gives the size
// written and it ends with the IEND chunk, which the encoder writes last.
// Reading the trailer spares decoding a picture of many megapixels again.
bool IsWholePng(const std::string& path, int32_t width, int32_t height) {
  QTV_ImageHeader header;
  if (QTV_ReadImageHeader(path.c_str(), header) != QTV_ImageHeaderResult::Ok || header.kind != QTV_ImageKind::PNG ||
      header.width != width || header.height != height)
    return false;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  unsigned char tail[sizeof kPngEnd] = {};
  const bool read = std::fseek(in, -static_cast<long>(sizeof tail), SEEK_END) == 0 &&
                    std::fread(tail, 1, sizeof tail, in) == sizeof tail;
  std::fclose(in);
  return read && std::memcmp(tail, kPngEnd, sizeof tail) == 0;
}

// Writes the map through the safe writer (the toolkit picks the image type
// from the extension, so the picture goes to a scratch file that carries
// it); the previous file is kept on failure. A PNG file is checked by its
// header and trailer, any other kind by reading it back. The reason of a
// failure goes to `reason`.
bool WriteMapFile(QTV_IOManager& io, QTV_MaterialMapSource* source, const std::string& path, std::string& reason) {
  QTV_SafeFileWriter writer(path.c_str());
  bool written = writer.File() != nullptr;
  if (written) {
    const std::string scratch = writer.TemporaryPath() + "." + qtv_export::PathExtension(path);
    errno = 0;
    written = io.SaveMapSourceToFile(source, scratch.c_str(), false);
    if (!written) {
      QTV_AbandonScratchImage(writer, scratch, errno);
    } else if (IsWholePng(scratch, source->GetWidth(), source->GetHeight())) {
      written = QTV_CommitScratchFile(writer, scratch);
    } else {
      written = QTV_CommitScratchImage(writer, scratch, source->GetWidth(), source->GetHeight());
    }
  }
  reason = writer.Error();
  return written;
}

}  // namespace

bool QTV_IOManager::ExportFigurioMaterials(const char*, const char*, int32_t mode) {
  QTV_TRACE("QTV_IOManager::ExportFigurioMaterials", 1);
  if (mode != 0 && mode != 1) return false;
  const PackageKeys& keys = mode == 0 ? kCharacterPackage : kMaterialPosePackage;
  const std::string contentText = GetCustomPropertyString(keys.contentFolder);
  const std::string textureSubPath = GetCustomPropertyString(keys.textureSubPath);
  const std::string librarySubPath = GetCustomPropertyString(keys.librarySubPath);
  const std::string fileName = GetCustomPropertyString(keys.fileName);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
  if (!mesh) return false;
  QTV_WaitCursor wait;

  // Everything that names a place is checked before anything is written.
  if (contentText.empty() || !QTV_DirectoryExists(contentText.c_str())) {
    QTV_OS::PrintWarning("%s: %s", kInvalidContentFolderText, contentText.c_str());
    return false;
  }
  for (const char* key : {keys.textureSubPath, keys.librarySubPath})
    if (const std::string subPath = GetCustomPropertyString(key); !QTV_IsExportSubPathAllowed(subPath)) {
      WarnLeadsOutside(key, subPath);
      return false;
    }
  if (!QTV_IsSafeFileName(fileName.c_str())) {
    QTV_OS::PrintWarning("The setting %s (\"%s\") is not a file name; nothing was exported.", keys.fileName,
                         fileName.c_str());
    return false;
  }
  const std::vector<QTV_MaterialMapSource*> maps = BoundMapSources(mesh);
  for (QTV_MaterialMapSource* source : maps)
    if (!QTV_IsSafeFileName(source->GetName().c_str())) {
      QTV_OS::PrintWarning("The map \"%s\" does not have a file name that can be written into the content folder; "
                           "nothing was exported.",
                           QTV_HostFileText(source->GetName().c_str()).c_str());
      return false;
    }

  // The folders: the runtime folder (found without case and reused), its
  // libraries and textures, the texture folder of the sub-path.
  const std::string contentFolder = WithSeparator(contentText);
  const std::string root = ContentRoot(contentFolder);
  std::string runtime, libraries, textures, textureFolder;
  if (!EnsureSubFolder(runtime, root.c_str(), "Runtime") ||
      !EnsureSubFolder(libraries, runtime.c_str(), "Libraries") ||
      !EnsureSubFolder(textures, runtime.c_str(), "Textures"))
    return false;
  if (!JoinSetting(textures, textureSubPath, keys.textureSubPath, textureFolder)) return false;
  if (!MakeFolder(textureFolder)) return false;

  // The maps, each once; one overwrite question for the whole run.
  bool ask = true;
  bool allMapsWritten = true;
  for (QTV_MaterialMapSource* source : maps) {
    const std::string mapFile = textureFolder + source->GetName().c_str();
    if (!ConfirmOverwriteOnce(mapFile.c_str(), ask, Text(kAbortedByUserText))) return false;
    std::string reason;
    if (!WriteMapFile(*this, source, mapFile, reason)) {
      // The source keeps naming the file it had: the new one does not exist.
      qtv_export::WarnCannotCreate(mapFile, reason);
      allMapsWritten = false;
      continue;
    }
    source->SetMapFileName(mapFile.c_str());
  }
  // A library file would name maps that were not written.
  if (!allMapsWritten) return false;

  std::string kindFolder, libraryFolder;
  if (!EnsureSubFolder(kindFolder, libraries.c_str(), keys.libraryFolder)) return false;
  if (!JoinSetting(kindFolder, librarySubPath, keys.librarySubPath, libraryFolder)) return false;
  if (!MakeFolder(libraryFolder)) return false;
  const std::string libraryFile = libraryFolder + fileName + keys.extension;
  if (!ConfirmOverwriteOnce(libraryFile.c_str(), ask, Text(kAbortedByUserText))) return false;
  if (mode == 0) return ExportCR2File(libraryFile.c_str());
  return WriteFigurioMaterialCollection(libraryFile.c_str(), kMaterialPoseKind);
}
