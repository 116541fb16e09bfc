// Reference image objects: an image file as a flat, double-sided rectangle
// with the image's proportions and the image as its colour texture, placed
// facing the camera at a point of a viewport.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "events/QTV_Events.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_ObjectManagerDetail.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "base/String_Functions.h"

namespace {

constexpr int kUseExistingMapText = 1220;

// The map source for the image: a new one, or (when the name is taken and
// the user agrees) the existing map of that name. Maps are named by the
// file's name with its extension, as the import names them. Null, after a
// warning naming the file, when the image cannot be imported.
QTV_MaterialMapSource* MapSourceFor(const char* path) {
  std::vector<char> buffer(strlen(path) + 1);
  GetFileNameFromPath(buffer.data(), path, false);
  const char* name = buffer.data();
  QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
  if (!maps.IsMapNameAvailable(name)) {
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(maps.GetMapTree(), sources, false);
    for (; !sources.empty(); sources.pop_front()) {
      QTV_MaterialMapSource* source = sources;
      if (StrCmpNoCase(source->GetName().c_str(), name) != 0) continue;
      if (QTV_OS::Confirm(QTV_UITextTable::GetText(kUseExistingMapText), source->GetName().c_str())) return source;
      break;
    }
  }
  // A picture that gives no map is reported by the import, naming the file.
  return QTV_IOManagerInterface::Get().ImportImageMap(path);
}

float AspectOf(const QTV_MaterialMapSource* source) {
  const int32_t height = source->GetHeight();
  return height == 0 ? 1.0f : static_cast<float>(source->GetWidth()) / static_cast<float>(height);
}

}  // namespace

void QTV_ObjectManager::ImportImageAsReferenceObject(QTV_Viewport* viewport, const char* path, int32_t x,
                                                     int32_t y) {
  QTV_TRACE("QTV_ObjectManager::ImportImageAsReferenceObject", 1);
  // An empty path would have the import ask for a file: there is no image to place.
  if (!path || !*path) return;
  QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  QTV_StopViewDependentManagerWork();

  QTV_Object* object = CreateObject();
  auto* mesh = new QTV_Mesh(object);
  if (!mesh) QTV_ThrowError("Not enough memory for the reference object");
  object->SetMesh(mesh);
  mesh->BuildUnitQuad(0.0f, 0.0f, true);
  object->RenderDoubleSided = true;
  object->SymmetryEnabled = false;

  std::vector<char> name(strlen(path) + 1);
  GetFileNameFromPath(name.data(), path, true);
  object->SetName(name.data());
  if (!io.RegisterImportedObject(object)) object->UpdateShape(true);

  // Without a map the object stays an untextured square of side 1.
  QTV_MaterialMapSource* source = MapSourceFor(path);
  QTV_Material* material = mesh->GetMaterialAt(0);
  if (source && material) maps.AssignMapToMaterialChannel(mesh, source, material, "Color");
  mesh->GetMapList().current = 0;

  // The image's proportions: a 2:1 image gives a rectangle 1 wide and 0.5 high.
  const int32_t vertices = mesh->GetVertexCount();
  if (source && vertices > 0) {
    const float aspect = AspectOf(source);
    if (aspect > FLT_EPSILON) {
      QTV_MeshBounds& bounds = mesh->GetBounds();
      for (int32_t v = 0; v < vertices; ++v) {
        float& py = mesh->GetBasePositions()[v][1];
        py /= aspect;
        if (v == 0 || py < bounds.minimum[1]) bounds.minimum[1] = py;
        if (v == 0 || py > bounds.maximum[1]) bounds.maximum[1] = py;
      }
    }
  }

  // Placed where the pixel lies, facing the camera, at most 8 scene radii from the scene's centre.
  float scale = 1.0f;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[16];
  if (QTV_ViewportManagerInterface::Get().GetReferencePlacement(viewport, x, y, &scale, position, rotation)) {
    QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
    for (int k = 0; k < 3; ++k) {
      transform.scale[k] = scale;
      const float reach = 8.0f * sceneRadius;
      transform.translation[k] = std::fmin(std::fmax(position[k], sceneCentre[k] - reach), sceneCentre[k] + reach);
    }
    std::memcpy(transform.rotation, rotation, sizeof(rotation));
    transform.UpdateMatrices();
  }

  mesh->RefreshBoundMaps();
  maps.OnMapBindingsChanged();
  OnShapeChanged(object, true, true, true);
  io.ProcessAfterLoad();
  QTV_PostEvent(eEventUpdateInterface);
}
