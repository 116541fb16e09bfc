// The blur-mask post-pass: a map of a group whose configuration carries
// "<group>_BlurMap.png" is softened where the mask is bright. The noise comes
// from a generator of the call's own (the engine's blurSeed, else the clock),
// never from the program's shared one.
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/QTV_VarnockLookupKernels.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "files/QTV_FileHandling.h"
#include "graphics/QTV_ImageLoader.h"
#include "maps/QTV_MaterialMapSource.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "packs/QTV_VarnockPackFiles.h"
#include "platform/QTV_OS.h"

void QTV_VarnockTransferEngine::ApplyBlurMap(MapGroupInfo* group, QTV_MaterialMapSource* map) {
  if (!group || !map) return;
  const std::string path = ConfigurationFolder() + group->name + "_BlurMap" + ".png";
  BlurWithMask(group, map, path.c_str(), 20, 3);
}

void QTV_VarnockTransferEngine::BlurWithMask(MapGroupInfo* group, QTV_MaterialMapSource* map, const char* maskPath,
                                             int radius, int passes) {
  if (!group || !map || !maskPath) return;
  std::string copy;
  const char* readPath = maskPath;
  // The image reader is given a plain file, so a mask inside a pack is first unpacked to a
  // temporary copy. Warnings keep naming maskPath, the path the user knows.
  if (QTV_IsPathInsideZip(maskPath)) {
    uint64_t size = 0;
    if (!QTV_VarnockFileSize(maskPath, size)) return;  // no mask in the pack
    // The size is tested first, so an oversized member is refused without being unpacked.
    if (size > kVarnockImageFileLimit || !QTV_VarnockExtractToTempFile(maskPath, kVarnockImageFileLimit, "png", copy)) {
      QTV_OS::PrintWarning("Error loading the file %s", maskPath);
      return;
    }
    readPath = copy.c_str();
  } else if (!QTV_OS::FileExists(maskPath)) {
    return;
  }

  QTV_ImageFileData picture;
  const bool read = QTV_ReadImageFile(readPath, picture, false);
  // The copy goes before the result is tested, so a failed read leaves no temporary file behind
  // either.
  if (!copy.empty()) std::remove(copy.c_str());
  if (!read) {
    QTV_OS::PrintWarning("Error loading the file %s", maskPath);
    return;
  }
  const int32_t width = map->GetWidth(), height = map->GetHeight();
  uint8_t* pixels = map->GetPixels();
  // The blur reads and writes three colour bytes per pixel, so narrower maps are left alone.
  if (!pixels || width <= 0 || height <= 0 || map->GetBytesPerPixel() < 3) return;
  const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  std::vector<uint8_t> grey(count), mask(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < count; ++i)
    grey[i] = static_cast<uint8_t>((picture.rgb[3 * i] + picture.rgb[3 * i + 1] + picture.rgb[3 * i + 2]) / 3);
  // The blur indexes the mask with the map's own width and height, so a picture of another size
  // must be resized first.
  if (picture.width == width && picture.height == height) mask = grey;
  else if (!ResizeImage(mask.data(), width, height, grey.data(), picture.width, picture.height, 1)) return;

  // A nonzero blurSeed makes the noise repeatable; zero takes the low 32 bits of the clock.
  uint32_t seed = blurSeed;
  if (seed == 0)
    seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFFFFFu);
  QTV_BlurWithMaskPixels(pixels, map->GetBytesPerPixel(), width, height, mask.data(), radius, passes, seed);
  // Reached only after the blur was called; the returns above leave the pixels as they were and
  // report no change.
  map->OnWholeMapChanged();
}
