// Reading the interface graphics pack into the global texture list.
#include "engine/QTV_GraphicsData.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/QTV_Errors.h"
#include "graphics/QTV_GL_Textures.h"
#include "graphics/QTV_ImageLoader.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "files/QTV_PackedFile.h"
#include "files/QTV_PathResolver.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "base/String_Functions.h"

namespace {

constexpr int kTextObsoleteGraphics = 953;
constexpr const char* kRequiredTexture = "BrushTileTool";

}  // namespace

QTV_String QTV_GetGraphicsDataPath() {
  // The content spells the folder "data" and "Data": take the name as stored.
  std::string path = std::string(QTV_OS::GetDataFolder().GetData()) + "Graphics.dat";
  return QTV_String(QTV_ResolvePathOrKeep(path));
}

QTV_GraphicsLoadResult QTV_LoadGraphicsData(const char* packPath, const char* tempFolder, int* textureCount,
                                            int* unpackError) {
  QTV_TRACE("QTV_LoadGraphicsData", 1);
  // Both outputs are zeroed before the first early return, so a caller reads 0 rather than a stale
  // value even when the pack cannot be opened.
  if (textureCount) *textureCount = 0;
  if (unpackError) *unpackError = 0;
  QTV_FilePtr pack;
  if (!packPath || !pack.OpenRead(packPath)) return QTV_GraphicsLoadResult::CannotOpen;

  char entryName[QTV_String::kCapacity];
  char extractedPath[QTV_String::kCapacity];
  char textureName[QTV_String::kCapacity];
  char extension[QTV_String::kCapacity];
  // The two failure channels have different weight: a text in error is only logged and leaves the
  // result alone, while a nonzero writeError decides the return value.
  QTV_String error;
  int count = 0;
  int writeError = 0;
  // False ends the loop at the end of the pack, at a bad entry and at a failed write alike; error
  // and writeError tell these cases apart afterwards.
  while (QTV_ExtractNextPackedFile(&pack, tempFolder ? tempFolder : "", entryName, extractedPath, &error, &writeError)) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // An entry that does not load as an image is skipped and not counted, but the loop goes on to
    // the next one.
    if (QTV_LoadImageFile(extractedPath, &pixels, &width, &height, nullptr, false)) {
      SplitFileExtension(entryName, textureName, extension);
      // On success the pixel buffer belongs to the texture list, so it must not be freed here as
      // well.
      if (QTV_GL_CreateTexture(textureName, pixels, width, height, true)) {
        ++count;
      } else {
        QTV_Free(pixels);  // no texture list: the pixels stay ours
      }
    }
    // This stands outside the image test so that the unpacked copy goes whether or not it could be
    // loaded, before the next entry is unpacked.
    QTV_OS::DeleteFile(extractedPath, false);
  }
  // A damaged pack ends quietly for the user; the log says where.
  if (error.Length() > 0) {
    QTV_LogLocation(packPath, 0, 1);
    QTV_LogLocation(error.GetData(), 0, 1);
  }
  pack.Close();
  // The count is handed out before the result is chosen, so failures report it too: three textures
  // made before the disk fills up give 3 together with CannotUnpack.
  if (textureCount) *textureCount = count;
  // The pack is whole but the unpacked copies could not be written: the
  // installation is not to blame, and the textures after the failure are missing.
  if (writeError != 0) {
    if (unpackError) *unpackError = writeError;
    return QTV_GraphicsLoadResult::CannotUnpack;
  }
  // The test asks the global list, not this pack, so a texture of that name registered earlier
  // also satisfies it. A damaged pack still counts as Loaded when the required entry came before
  // the damage.
  return QTV_GL_FindTexture(kRequiredTexture) ? QTV_GraphicsLoadResult::Loaded : QTV_GraphicsLoadResult::Obsolete;
}

bool QTV_ReportGraphicsLoadResult(QTV_GraphicsLoadResult result, const char* packPath, const char* tempFolder,
                                  int unpackError) {
  switch (result) {
    case QTV_GraphicsLoadResult::Loaded:
      return true;
    case QTV_GraphicsLoadResult::CannotOpen:
      QTV_OS::ShowError("Cannot open the file %s", packPath ? packPath : "");
      return false;
    case QTV_GraphicsLoadResult::CannotUnpack:
      // An unpackError of 0, the default argument, would make strerror describe a success, so EIO
      // takes its place.
      QTV_OS::ShowError(
          "The interface graphics of %s could not be unpacked: the temporary folder %s could not be written (%s).\n\n"
          "Make room there (or raise the file-size limit) and start the program again.",
          packPath ? packPath : "", tempFolder ? tempFolder : "", strerror(unpackError ? unpackError : EIO));
      return false;
    case QTV_GraphicsLoadResult::Obsolete:
      QTV_OS::ShowMessage(QTV_UITextTable::GetText(kTextObsoleteGraphics), QTV_OS::GetProgramFolder(),
                          QTV_PATH_SEPARATOR);
      return false;
  }
  return false;
}

void Ternvale_LoadTextures() {
  QTV_TRACE("Ternvale_LoadTextures", 1);
  // The path and the temporary folder stay in locals because the load and the report both use
  // pointers into them.
  const QTV_String packPath = QTV_GetGraphicsDataPath();
  QTV_String tempFolder;
  QTV_OS::GetTempFolder(tempFolder);
  int unpackError = 0;
  const QTV_GraphicsLoadResult result =
      QTV_LoadGraphicsData(packPath.GetData(), tempFolder.GetData(), nullptr, &unpackError);
  if (!QTV_ReportGraphicsLoadResult(result, packPath.GetData(), tempFolder.GetData(), unpackError))
    QTV_OS::Exit(QTV_kErrorExitCode);
}

void LoadLanguageData() { QTV_TRACE("LoadLanguageData", 1); }
