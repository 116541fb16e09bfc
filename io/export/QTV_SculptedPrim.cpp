// Sculpted-prim images.
#include "export/QTV_SculptedPrim.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "manager/QTV_IOManager.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "maps/QTV_ImageMap.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Renders an object's shape into a 32 x 32 RGB image in which the texture coordinates choose the
// pixel and the position inside the bounding box gives the colour. QTV_SculptedPrimCB asks the
// user, collects the objects, and renders, rescales and saves one image for each.
// QTV_RenderSculptedPrim plots polygon corners, using a depth buffer both to settle collisions and
// to record which pixels were written. QTV_FillSculptedPrimHoles then spreads colour into the
// pixels that no corner reached.
constexpr int32_t kSide = 32;
constexpr int kHighlightText = 1244;
constexpr size_t kPathCapacity = 1000;
constexpr const char* kQuestion =
    "This is an experimental export type. If your object started off as a sphere (with spherical UV mapping)and "
    "you morph it into a particular shape, this feature will export a Sculpted Prim image for 'Second Life' to "
    "reconstruct that shape.\n\nIn the mean time, use it at your own risk.\n\nDo you wish to continue?";

// The object's name without folder and extension.
std::string ShortName(const std::string& name) {
  std::string text = name;
  const size_t cut = text.find_last_of("/\\");
  if (cut != std::string::npos) text = text.substr(cut + 1);
  const size_t dot = text.rfind('.');
  // A dot in first place is kept, so a name such as ".shape" does not become empty. "a/b.c.obj"
  // becomes "b.c".
  if (dot != std::string::npos && dot > 0) text.resize(dot);
  return text;
}

}  // namespace

// Grows the written area by one pixel ring per pass until nothing is left to fill. The depth
// buffer decides what counts as written: anything below FLT_EPSILON is a hole. On return the
// depths are reduced to 1 or 0 and the original values are lost.
void QTV_FillSculptedPrimHoles(uint8_t* pixels, int32_t width, int32_t height, float* depthBuffer) {
  if (!pixels || !depthBuffer || width <= 0 || height <= 0) return;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Results of a pass are collected apart from the source, so a pixel filled in this pass does not
  // influence its neighbours until the next and the scan direction has no effect. The fourth byte
  // is the written mark.
  std::vector<uint8_t> next(count * 4);
  bool again = true;
  while (again) {
    int32_t unwritten = 0, filled = 0;
    for (int32_t row = 0; row < height; ++row) {
      for (int32_t column = 0; column < width; ++column) {
        const size_t at = static_cast<size_t>(row) * width + column;
        uint8_t* out = &next[at * 4];
        if (depthBuffer[at] >= FLT_EPSILON) {
          std::memcpy(out, pixels + at * 3, 3);
          out[3] = 1;
          continue;
        }
        ++unwritten;
        int32_t sum[3] = {0, 0, 0}, neighbours = 0;
        for (int32_t r = std::max(0, row - 1); r <= std::min(height - 1, row + 1); ++r)
          for (int32_t c = std::max(0, column - 1); c <= std::min(width - 1, column + 1); ++c) {
            const size_t n = static_cast<size_t>(r) * width + c;
            // The pixel itself is inside the 3 x 3 window but drops out here, being a hole.
            if (depthBuffer[n] < FLT_EPSILON) continue;
            for (int a = 0; a < 3; ++a) sum[a] += pixels[n * 3 + a];
            ++neighbours;
          }
        if (neighbours == 0) {
          out[0] = out[1] = out[2] = 0;
          out[3] = 0;
          continue;
        }
        // The integer division rounds down: neighbours of 10 and 11 average to 10.
        for (int a = 0; a < 3; ++a) out[a] = static_cast<uint8_t>(sum[a] / neighbours);
        out[3] = 1;
        ++filled;
      }
    }
    for (size_t at = 0; at < count; ++at) {
      std::memcpy(pixels + at * 3, &next[at * 4], 3);
      depthBuffer[at] = next[at * 4 + 3] ? 1.0f : 0.0f;
    }
    // Stops when there were no holes, or when a pass filled none. The second condition ends the
    // loop for an image with no written pixel at all, where no hole would ever find a neighbour.
    again = unwritten > 0 && filled > 0;
  }
}

// The caller supplies 32 x 32 x 3 bytes of pixels and 32 x 32 floats of depth; both are cleared
// here before use. False means there was nothing to render: no mesh, no texture vertices, no
// positions, or a box without extent.
bool QTV_RenderSculptedPrim(QTV_Object* object, uint8_t* pixels, float* depthBuffer) {
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh || mesh->GetTextureVertexCount() <= 0 || !pixels || !depthBuffer) return false;
  std::memset(pixels, 0, kSide * kSide * 3);
  std::fill(depthBuffer, depthBuffer + kSide * kSide, 0.0f);
  // The box of the shape as shown (morphs applied).
  const QTV_VertexMap3D& displayed =
      mesh->GetDisplayedPositions().GetCount() == mesh->GetVertexCount() ? mesh->GetDisplayedPositions()
                                                                          : mesh->GetBasePositions();
  const float* p = displayed.GetData();
  const int32_t vertices = mesh->GetVertexCount();
  if (!p || vertices <= 0) return false;
  float lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
  for (int32_t v = 1; v < vertices; ++v)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[3 * v + a]);
      hi[a] = std::max(hi[a], p[3 * v + a]);
    }
  float side = 0.0f;
  // One scale, the longest side, serves all three axes, so the proportions survive. In a box of 2
  // x 1 x 1 only x reaches 255, while y and z stop at 127.
  for (int a = 0; a < 3; ++a) side = std::max(side, hi[a] - lo[a]);
  // All points coincide here, and the division by side below needs a real extent.
  if (side < FLT_EPSILON) return false;
  const float* uv = mesh->GetTextureVertices().GetData();
  const int32_t uvCount = mesh->GetTextureVertexCount();
  auto write = [&](const QTV_PolygonCorner& corner) {
    if (corner.vertex < 0 || corner.vertex >= vertices || corner.textureVertex < 0 || corner.textureVertex >= uvCount)
      return;
    const float* position = p + 3 * corner.vertex;
    const float u = uv[2 * corner.textureVertex], v = uv[2 * corner.textureVertex + 1];
    // The formula comes down to 31 * u + 0.5 cut to an integer, the nearest of 32 columns: u = 0
    // gives 0, 0.5 gives 16 and 1 gives 31. Coordinates that land outside the image are dropped,
    // not wrapped.
    const int32_t column = static_cast<int32_t>((u * 31.0f * 0.03125f + 0.015625f) * kSide);
    const int32_t row = static_cast<int32_t>((v * 31.0f * 0.03125f + 0.015625f) * kSide);
    if (column < 0 || column >= kSide || row < 0 || row >= kSide) return;
    float n[3];
    for (int a = 0; a < 3; ++a) n[a] = (position[a] - lo[a]) / side;
    // Measures the distance from the box's low corner. The three values are at most 1, so the
    // length is at most the square root of 3 and the divisor keeps the depth just under 1.
    const float depth = static_cast<float>(std::sqrt(static_cast<double>(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])) / 1.73206);
    const size_t at = static_cast<size_t>(row) * kSide + column;
    // When several corners share a pixel, the one farthest from the low corner wins; at equal
    // depth the later one replaces the earlier.
    if (depthBuffer[at] > depth) return;
    depthBuffer[at] = depth;
    for (int a = 0; a < 3; ++a) pixels[at * 3 + a] = static_cast<uint8_t>(static_cast<int32_t>(n[a] * 255.0f) & 0xFF);
  };
  for (int32_t i = 0; i < mesh->GetPolygonCount(); ++i) {
    const QTV_Polygon* polygon = mesh->GetPolygon(i);
    if (!polygon || !polygon->corners || polygon->cornerCount < 3) continue;
    // Walks the polygon as a triangle fan: a quad gives corners 0, 1, 2 and 0, 2, 3. Only the
    // corners are plotted, not the area between them, which is why the hole filling has to follow.
    for (int32_t k = 2; k < polygon->cornerCount; ++k) {
      write(polygon->corners[0]);
      write(polygon->corners[k - 1]);
      write(polygon->corners[k]);
    }
  }
  QTV_FillSculptedPrimHoles(pixels, kSide, kSide, depthBuffer);
  return true;
}

bool QTV_SculptedPrimCB(int32_t request) {
  QTV_TRACE("QTV_SculptedPrimCB", 1);
  // Zero is the one request handled; anything else returns before the user is asked.
  if (request != 0) return false;
  if (!QTV_OS::Confirm("%s", kQuestion)) return false;
  auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!io || !objects) return false;
  const int32_t output = io->SculptedPrimDoubleSize ? 2 * kSide : kSide;
  bool onlyHighlighted = false, onlyCurrent = false;
  if (!QTV_UtilityManagerInterface::Get().ChooseObjectScope(onlyHighlighted, onlyCurrent, nullptr, true,
                                                           QTV_UITextTable::GetText(kHighlightText))) {
    QTV_PostEvent(eEventShowManagerPage);
    QTV_PostEvent(eEventUpdateInterfaceNow);
    return false;
  }
  // Replaced by the extension the user picks, so the next object's proposed name offers the same
  // kind of file.
  std::string extension = "PNG";
  QTV_ImageMap image;
  std::vector<float> depth(kSide * kSide);
  QTV_Object* current = objects->GetCurrentObject();
  // The selection is gathered completely before any save dialog opens, so the queue is not being
  // walked while dialogs run.
  std::vector<QTV_Object*> chosen;
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    if (onlyCurrent && object != current) continue;
    if (onlyHighlighted && !object->IsHighlighted()) continue;
    chosen.push_back(object);
  }
  for (QTV_Object* object : chosen) {
    const std::string name = object->GetName().c_str();
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh || mesh->GetTextureVertexCount() <= 0) {
      QTV_OS::PrintWarning("The object '%s' has no UV's, so we can't export a sculpted prim for it", name.c_str());
      continue;
    }
    // Only a warning: a mesh with another polygon count is still exported.
    if (mesh->GetPolygonCount() != kSide * kSide)
      QTV_OS::PrintWarning(
          "The object '%s' appears not to be a 32x32 primitive, so the exported map may not be as expected. Use at "
          "your own risk.",
          name.c_str());
    const std::string proposed = ShortName(name) + "-Sculpt." + extension;
    char chosenPath[kPathCapacity] = "";
    char folder[kPathCapacity] = "";
    if (QTV_Engine* engine = QTV_Engine::GetInstance(); engine && engine->exportFolder.Length() < static_cast<int>(kPathCapacity))
      std::strcpy(folder, engine->exportFolder.c_str());
    const std::string filter = QTV_IOManager::GetFileDialogDescription(io->ImageExportKinds, nullptr);
    // Cancelling ends the whole run with false, though images saved for earlier objects remain.
    if (!QTV_OS::SaveFileDialog(chosenPath, folder, filter.c_str(), proposed.c_str(), false)) return false;
    extension = QTV_IOManager::GetFileExtension(chosenPath);
    image.SetDimensions(kSide, kSide, 3);
    image.Fill(0);
    if (!QTV_RenderSculptedPrim(object, image.GetPixels(), depth.data())) {
      QTV_OS::PrintWarning("The object '%s' has invalid geometry (all points are the same). Cannot export",
                           name.c_str());
      continue;
    }
    image.OnWholeMapChanged();
    // Rendering is done at 32 x 32 whatever the option says; the doubled size is reached by
    // rescaling just before saving.
    image.Rescale(output, output, 1);
    // A failed save is reported and the loop continues, so the final true does not mean that every
    // image was written.
    if (!image.SaveToFile(chosenPath))
      QTV_OS::PrintWarning("The file %s could not be written.", chosenPath);
    image.Rescale(kSide, kSide, 0);
  }
  return true;
}

bool QTV_IOManager::ExportSculptedPrim() {
  QTV_OS::ShowWaitCursor();
  const bool done = QTV_SculptedPrimCB(0);
  QTV_OS::RestoreCursor();
  return done;
}
