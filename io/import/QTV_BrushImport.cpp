// Brush pictures and brush shapes from files and from map sources, and the
// sampled brushes of an ABR brush set.
#include <string>
#include <vector>

#include "base/QTV_Trace.h"
#include "brushes/QTV_AbrBrushSet.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "manager/QTV_IOManager.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "maps/QTV_ImageMap.h"
#include "maps/QTV_MaterialMapSource.h"
#include "platform/QTV_OS.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "texts/QTV_UITextTable.h"

// Brings brush material in from outside: samples taken out of an ABR set, a picture file set as
// the brush image, or a map source turned into a grey brush shape. Each function reports success
// as a bool, and the count starts at zero before extraction.
bool ReadABRSampleBrushes(FILE* file, const std::string& folder, int32_t& brushCount,
                          std::vector<std::string>& written) {
  brushCount = 0;
  return QTV_ExtractAbrSamples(file, folder, brushCount, written);
}

bool QTV_IOManager::LoadBrushImage(const char* path) {
  QTV_TRACE("QTV_IOManager::LoadBrushImage", 1);
  if (!path || !QTV_OS::FileExists(path)) return false;
  // Posted before the load, so the tool page is rebuilt even when the picture is refused.
  QTV_PostEvent(eEventRebuildToolPage);
  if (SetBrushImageFromFile(path)) return true;
  QTV_OS::PrintWarning(QTV_UITextTable::GetText(1021), path);
  return false;
}

bool QTV_IOManager::SetBrushShapeFromMapSource(QTV_MaterialMapSource* source) {
  QTV_TRACE("QTV_IOManager::SetBrushShapeFromMapSource", 1);
  auto* shapes = dynamic_cast<QTV_BrushShapeManager*>(&QTV_BrushShapeManagerInterface::Get());
  if (!source || !shapes || source->GetWidth() <= 0 || source->GetHeight() <= 0) return false;
  QTV_ImageMap grey;
  grey.Copy(*source);
  // One byte per pixel, as the loop below expects; working on a copy leaves the source's colours
  // alone.
  grey.SetColorDepth(1);
  uint8_t* pixels = grey.GetPixels();
  if (!pixels) return false;
  // The mask, where it covers the picture, fades the shape.
  QTV_ImageMap& mask = source->GetMask();
  const uint8_t* alpha = source->GetMaskPixels();
  if (alpha && mask.GetWidth() == grey.GetWidth() && mask.GetHeight() == grey.GetHeight()) {
    const int64_t count = static_cast<int64_t>(grey.GetWidth()) * grey.GetHeight();
    // Mask 255 keeps a pixel and 0 clears it; 200 under mask 128 gives 25600 / 255, cut to 100.
    for (int64_t i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>(pixels[i] * alpha[i] / 255);
  }
  shapes->SetShapePicture(grey);
  return true;
}
