// Destination maps: made before the transfer (named after the file they will
// be written to and bound to their channel), written after it, with the
// material file and its thumbnail.
//
// Paths come from templates, the source file's name and the pack's group
// names: each one is joined to the output folder with QTV_JoinInside, so no
// template or name can make the export write outside the folder the user
// chose (error 5). Maps are written through the safe writer: a failed write
// leaves the file that was there. A map or material file that cannot be
// written fails the run (error 8), and no material file is written that
// would name a map that was not. Cancel stops the export between two files.
#include <cstdio>
#include <string>
#include <vector>

#include "base/String_Functions.h"
#include "engine/QTV_VarnockDetail.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "files/QTV_FileHandling.h"
#include "files/QTV_PathResolver.h"
#include "files/QTV_SafeFileNames.h"
#include "files/QTV_SafeFileWriter.h"
#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_SafeImageFile.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"

namespace {

// Every occurrence, the replacement not searched again; false when there was none.
bool ReplaceToken(std::string& text, const std::string& token, const std::string& replacement) {
  bool found = false;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + replacement.size())) {
    text.replace(at, token.size(), replacement);
    found = true;
  }
  return found;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string WithoutExtension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}
std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The map, or its copy for the current image layer when it keeps one.
QTV_MaterialMapSource* ImageToWrite(QTV_MaterialMapSource* map) {
  QTV_MaterialMapSource* layer = map ? map->GetCurrentLayerData(true) : nullptr;
  return layer ? layer : map;
}

// The picture goes to a scratch file beside the safe writer's temporary file
// (the toolkit's writers pick the type from the extension), is read back, and
// its bytes become the temporary file's.
bool SaveImageSafely(QTV_MaterialMapSource* image, const std::string& path) {
  QTV_SafeFileWriter writer(path.c_str());
  if (!writer.File()) return false;
  const std::string scratch = writer.TemporaryPath() + "." + ExtensionOf(path);
  if (!image->SaveToFile(scratch.c_str())) {
    std::remove(scratch.c_str());
    return false;
  }
  return QTV_CommitScratchImage(writer, scratch, image->GetWidth(), image->GetHeight());
}

}  // namespace

bool QTV_CreateFolderForFile(const char* path) { return QTV_CreateFolder(path, true); }

bool QTV_VarnockTransferEngine::BuildTexturePath(std::string& path, const QTV_DestMapInfo* tile) {
  path.clear();
  const std::string groupName = tile && tile->mapGroup ? tile->mapGroup->name : std::string();
  const std::string channel = tile ? tile->channel : std::string();
  std::string relative;
  if (simpleFileNames) {
    relative = filePrefix + groupName + "_" + channel + "." + imageExtension;
  } else {
    relative = "Runtime/Textures/" + textureFilesPath + "." + imageExtension;
    ReplaceToken(relative, "%SOURCE%", sourceName);
    if (!ReplaceToken(relative, "%GROUP%", groupName)) {
      QTV_OS::ShowError("The token %s is required in the Texture Files path", "%GROUP%");
      SetError(5);
      return false;
    }
    if (!ReplaceToken(relative, "%CHANNEL%", channel)) {
      QTV_OS::ShowError("The token %s is required in the Texture Files path", "%CHANNEL%");
      SetError(5);
      return false;
    }
  }
  if (!QTV_JoinInside(outputFolder.c_str(), relative.c_str(), path)) {
    QTV_OS::ShowError("The file %s does not lie inside the folder %s", relative.c_str(), outputFolder.c_str());
    SetError(5);
    return false;
  }
  return true;
}

bool QTV_VarnockTransferEngine::BuildMaterialFilePath(std::string& path) {
  path.clear();
  const char* folder = "";
  const char* extension = "";
  switch (materialFormat) {
    case kVarnockDufPreset: folder = "People/", extension = "DUF"; break;
    case kVarnockFigurioPose: folder = "Runtime/Libraries/Pose/", extension = "PZ2"; break;
    case kVarnockFigurioMaterials: folder = "Runtime/Libraries/Materials/", extension = "MC6"; break;
    default: break;
  }
  std::string relative = std::string(folder) + materialFilePath + "." + extension;
  ReplaceToken(relative, "%SOURCE%", sourceName);
  if (!QTV_JoinInside(outputFolder.c_str(), relative.c_str(), path)) {
    QTV_OS::ShowError("The file %s does not lie inside the folder %s", relative.c_str(), outputFolder.c_str());
    SetError(5);
    return false;
  }
  return true;
}

void QTV_VarnockTransferEngine::CreateDestMap(QTV_DestMapInfo* tile) {
  if (!tile || !tile->mapGroup) return;
  MapGroupInfo* group = tile->mapGroup;
  auto known = group->channelMaps.find(tile->channel);
  if (known != group->channelMaps.end() && known->second) {
    tile->mapSource = known->second;
    return;
  }
  std::string path;
  if (!BuildTexturePath(path, tile)) return;
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_MaterialMapSource* map =
      maps ? maps->CreateNewImageMap(FileNameOf(path).c_str(), group->width, group->height) : nullptr;
  if (!map) {
    QTV_OS::ShowError("Error creating new map %s, ( %dx%d)", path.c_str(), group->width, group->height);
    SetError(5);
    return;
  }
  map->SetMapFileName(path.c_str());
  QTV_MaterialMapSource* image = ImageToWrite(map);
  if (tile->channel == "Bump") image->ClearToColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
  else image->ClearToColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
  if (image->GetMask().GetWidth() > 0) image->GetMask().Fill(255);
  group->channelMaps[tile->channel] = map;
  tile->mapSource = map;

  QTV_MaterialManager* materials = QTV_GetMaterialManager();
  for (const auto& material : group->materials) {
    if (!material.Raw() || !material.Raw()->IsIntact()) continue;
    for (QTV_MaterialChannel* channel : QTV_VarnockLiveItems<QTV_MaterialChannel>(material->GetChannels())) {
      if (channel->GetName() != tile->channel) continue;
      if (tile->channel == "Transparency") channel->Strength = 1.0f;
      if (QTV_Managers* managers = QTV_Managers::GetCurrent()) managers->ClearHighlightsExcept(nullptr);
      channel->SetHighlighted(true);
      if (materials) materials->OnMaterialChannelMapSelected(channel, map, true);
      else if (maps && destMesh) maps->AssignMapToMaterialChannel(destMesh, map, material, tile->channel.c_str());
    }
  }
  map->ClearTouched();
}

void QTV_VarnockTransferEngine::ExportResults() {
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  writtenFiles.clear();
  unwrittenFiles.clear();
  cancelledWhileWriting = false;
  // Cancel is looked at before every file: the files written so far stay,
  // and the material file is written only after every map.
  auto cancelledBeforeNextFile = [&] {
    ReportProgress(progress);
    if (cancelled) cancelledWhileWriting = true;
    return cancelled;
  };
  // The user's leave to replace the file, and its folder: false (cancelled,
  // or the error set) when the file may not be written.
  auto readyToWrite = [&](const std::string& file) {
    if (!io.ConfirmOverwriteOnce(file.c_str(), askBeforeOverwrite, nullptr)) {
      cancelled = true;
      return false;
    }
    if (!QTV_CreateFolderForFile(file.c_str())) {
      QTV_OS::ShowError("Cannot create the path for the file %s", file.c_str());
      SetError(5);
      return false;
    }
    return true;
  };
  for (size_t g = 0; g < mapGroups.size(); ++g) {
    MapGroupInfo* group = mapGroups[g].get();
    for (auto it = group->channelMaps.begin(); it != group->channelMaps.end(); ++it) {
      QTV_MaterialMapSource* map = it->second;
      if (!map) continue;
      if (cancelledBeforeNextFile()) return;
      QTV_MaterialMapSource* image = ImageToWrite(map);
      if (!manualBleedDisabled && image->GetBytesPerPixel() == 3) {
        QTV_OverdrawBuffer& overdraw = map->GetOverdrawBuffer();
        if (overdraw.GetWidth() == image->GetWidth() && overdraw.GetHeight() == image->GetHeight()) {
          uint8_t* mask = image->GetMask().GetWidth() > 0 ? image->GetMaskPixels() : nullptr;
          QTV_MapManager::BleedRGBMapBasedOnOverdrawBuffer(overdraw.GetPixelsNoWait(), image->GetPixels(), mask,
                                                           image->GetWidth(), image->GetHeight(),
                                                           clientMode ? 0.0f : 1.0f, 16.0f, false, nullptr);
        }
      }
      if (clientMode && outputSize != 2) {
        const int divisor = outputSize == 0 ? 4 : 2;
        const int32_t width = image->GetWidth() / divisor, height = image->GetHeight() / divisor;
        if (width > 0 && height > 0) map->ResizeMap(width, height);
        image = ImageToWrite(map);
      }
      ApplyBlurMap(group, map);
      const std::string path = map->GetMapFileName();
      if (!readyToWrite(path)) return;
      if (!SaveImageSafely(image, path)) {
        // The other maps are still written; the material file is not.
        QTV_OS::ShowError("Error exporting the file...\n\n%s", path.c_str());
        unwrittenFiles.push_back(path);
        continue;
      }
      writtenFiles.push_back(path);
      map->SetMapFileName(path.c_str());
      map->ClearTouched();
    }
  }

  if (destMesh && destMesh->GetOwnerObject())
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->SetCurrentObject(destMesh->GetOwnerObject());
  std::string path;
  if (!BuildMaterialFilePath(path)) return;
  // A material file names every map of the groups: with one missing it would
  // point the figure at a file that is not there (or at an older one).
  if (!unwrittenFiles.empty()) {
    std::string list;
    for (const std::string& file : unwrittenFiles) list += "\n" + file;
    SetError(8, "The material file " + path + " was not written: it would name maps that could not be written:" + list);
    return;
  }
  if (cancelledBeforeNextFile()) return;
  if (!readyToWrite(path)) return;
  // The writers report a failure on the message line only, which a run
  // may have switched off: the failure is reported here, with the file.
  bool written = true;
  switch (materialFormat) {
    case kVarnockDufPreset: written = io.ExportDufMaterialPreset(path.c_str()); break;
    case kVarnockFigurioPose:
    case kVarnockFigurioMaterials: written = io.WriteFigurioMaterialCollection(path.c_str(), materialFormat); break;
    default: break;
  }
  if (!written) {
    unwrittenFiles.push_back(path);
    SetError(8, "Error exporting the file...\n\n" + path);
    return;
  }
  writtenFiles.push_back(path);
  // The source's thumbnail, "<name>.png" or "<file>.png" in any case, as
  // content files are named, becomes the material file's one thumbnail: it
  // replaces whatever picture of the material file's name is there (the
  // material writer's own icon included).
  if (sourceMaterialPath.empty()) return;
  const std::string folder = FolderOf(sourceMaterialPath);
  std::string thumbnail;
  for (const std::string& name : {WithoutExtension(FileNameOf(sourceMaterialPath)) + ".png",
                                  FileNameOf(sourceMaterialPath) + ".png"}) {
    std::string stored;
    if (QTV_FindStoredName(folder, name, stored) && QTV_OS::FileExists((folder + stored).c_str())) {
      thumbnail = folder + stored;
      break;
    }
  }
  if (thumbnail.empty()) return;
  const std::string name = WithoutExtension(FileNameOf(path)) + ".png";
  std::string stored;
  const std::string target = FolderOf(path) + (QTV_FindStoredName(FolderOf(path), name, stored) ? stored : name);
  QTV_OS::CopyFile(target.c_str(), thumbnail.c_str());
}
