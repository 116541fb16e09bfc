// Picking an object for painting: at most one message about why a stroke at
// the pointer may not do what the user expects, then the message line flashes.
#include <vector>

#include "events/QTV_Events.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_ObjectManagerDetail.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Text ids into QTV_UITextTable. The no-UV and no-map texts serve as format strings and take names
// as arguments; the other two are printed through "%s".
constexpr int kNoUVMappingText = 1190;
constexpr int kSymmetryText = 1192;
constexpr int kSelectionLimitsPaintText = 1247;
constexpr int kNoMapInChannelText = 1257;
// A single-bit mask on the flag word, not a threshold: words of 128 and 255 pass the test, words
// of 127 and 256 fail it.
constexpr uint32_t kClearlySelected = 128;

// The message, then the flash of the message line.
void Report(const char* format, QTV_PrintfArg a1 = {}, QTV_PrintfArg a2 = {}, QTV_PrintfArg a3 = {}) {
  QTV_OS::PrintMessageNoRepeat(format, a1, a2, a3);
  QTV_PostEvent(eEventFlashMessageBar);
}

}  // namespace

void QTV_ObjectManager::PickObjectForPainting(QTV_Viewport* viewport, float x, float y, bool checkPaintable,
                                              bool noteSelection, bool warnSymmetry) {
  QTV_TRACE("QTV_ObjectManager::PickObjectForPainting", 1);
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  if (!viewports.PickSurfacePoint(viewport, x, y, &mesh, &polygon) || !mesh) return;
  QTV_Object* object = mesh->GetObject();
  if (!object || !object->IsIntact() || !object->GetMesh()) return;
  // The object's current mesh replaces the one that was hit, so the polygon index is checked again
  // against this mesh before anything is read through it.
  mesh = object->GetMesh();
  if (polygon < 0 || polygon >= mesh->GetPolygonCount()) return;

  // Summed over the whole scene, so a selection on another object also counts for the last message
  // below.
  int32_t selectionTotal = 0;
  for (QTV_Object* each : QTV_CollectTreeObjects(objectTree, OBJECT_QUEUE_WITH_SELECTION))
    selectionTotal += each->GetMesh()->GetSelectedVertexCount();

  bool mirrored = false;
  int32_t selectedCorners = 0;
  const int32_t corners = mesh->GetPolygonCornerCount(polygon);
  const int32_t vertices = mesh->GetVertexCount();
  for (int32_t c = 0; c < corners; ++c) {
    const int32_t v = mesh->GetPolygonCornerVertex(polygon, c);
    // A corner whose vertex index lies outside the mesh is skipped, which keeps the partner and
    // flag reads in range.
    if (v < 0 || v >= vertices) continue;
    // A vertex without a mirror partner is its own partner; one corner with a different partner
    // marks the polygon as mirrored.
    if (mesh->GetPartnerVertex(v) != v) mirrored = true;
    if (mesh->GetVertexFlags(v) & kClearlySelected) ++selectedCorners;
  }

  QTV_Material* material = mesh->GetMaterialAt(mesh->GetPolygonMaterial(polygon));
  QTV_MaterialChannel* channel = nullptr;
  if (material) {
    const char* shown = viewports.GetViewportChannelName(viewport);
    if (shown) channel = QTV_Material::GetChannelForViewport(shown, material);
  }

  const char* name = object->GetName().c_str();
  // The first matching case wins, so a mesh without UVs never reaches the channel, symmetry or
  // selection messages.
  if (checkPaintable && mesh->GetTextureVertexCount() == 0) {
    Report(QTV_UITextTable::GetText(kNoUVMappingText), name);
  } else if (checkPaintable && material && channel && channel->bindingID == 0) {
    Report(QTV_UITextTable::GetText(kNoMapInChannelText), name, channel->GetName().c_str(),
           material->GetName().c_str());
  } else if (warnSymmetry && mirrored && object->SymmetryEnabled) {
    Report("%s", QTV_UITextTable::GetText(kSymmetryText));
  } else if (noteSelection && selectedCorners == 0 && selectionTotal > 0) {
    // Shown when no corner of the picked polygon is selected while something in the scene is.
    Report("%s", QTV_UITextTable::GetText(kSelectionLimitsPaintText));
  }
}
