// The utility manager's selection queries: the box and the weighted normal
// and centre of the selected vertices of the chosen objects (optionally of
// the mirror image of the selection), and the object scope of an operation.
#include "engine/QTV_Engine.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "platform/QTV_OS.h"
#include "utilities/QTV_UtilityDetail.h"
#include "utilities/QTV_UtilityManager.h"

using qtv_utility::Objects;

namespace {

// Hidden, or hidden through a display group.
constexpr uint32_t kHiddenFlags = 1 | 4;

// The chosen objects' meshes; in the mirrored mode each mesh's symmetry mode
// is brought up to date first, so that its partners read the mirror image.
std::vector<QTV_Mesh*> ChosenMeshes(bool mirrored) {
  std::vector<QTV_Mesh*> meshes;
  for (QTV_Object* object : Objects(qtv_utility::kChosenObjects)) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    // The update must come before any partner lookup; WeightVertex and WeightPolygon read the
    // symmetry container as it stands.
    if (mirrored) QTV_SymmetryManagerInterface::Get().UpdateMeshSymmetry(mesh);
    meshes.push_back(mesh);
  }
  return meshes;
}

// The element whose weight stands for `index`: its partner in the mirrored mode.
int32_t WeightVertex(const QTV_Mesh* mesh, int32_t vertex, bool mirrored) {
  if (!mirrored) return vertex;
  const int32_t partner = mesh->GetSymmetryContainer().GetPartnerVertex(vertex);
  // An element without a usable partner stands for itself, so it counts by its own weight. If
  // vertex 7 has partner 12, the weight of 12 decides about the position of 7.
  return partner >= 0 && partner < mesh->GetVertexCount() ? partner : vertex;
}
int32_t WeightPolygon(const QTV_Mesh* mesh, int32_t polygon, bool mirrored) {
  if (!mirrored) return polygon;
  const int32_t partner = mesh->GetSymmetryContainer().GetPartnerPolygon(polygon);
  return partner >= 0 && partner < mesh->GetPolygonCount() ? partner : polygon;
}

}  // namespace

// The box is shared by all chosen meshes. When no vertex qualifies the answer is false and minimum
// and maximum keep the caller's values.
bool QTV_UtilityManager::GetSelectionBounds(float minimum[3], float maximum[3], bool mirrored, const float* m) {
  bool found = false;
  for (QTV_Mesh* mesh : ChosenMeshes(mirrored)) {
    const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
    const QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
    const int32_t vertices = mesh->GetVertexCount();
    for (int32_t i = 0; i < vertices; ++i) {
      const int32_t w = WeightVertex(mesh, i, mirrored);
      // The comparison is strict and negated: a weight of 0.05 counts, 0.04 does not, and a weight
      // that is not a number is skipped as well.
      if (flags.IsVertexFlagSet(w, kHiddenFlags) || !(hot.GetVertexSelection(w) > qtv_utility::kExtentWeight))
        continue;
      const float* p = positions[i];
      float point[3] = {p[0], p[1], p[2]};
      if (m) {
        // The point is multiplied as a row vector, with the translation in m[12] to m[14] and no
        // perspective divide. An identity matrix with m[12] = 5 takes (1, 2, 3) to (6, 2, 3).
        // Transforming before the comparison gives a box aligned to the target axes.
        point[0] = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        point[1] = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
        point[2] = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
      }
      // The first point found sets both corners, so the caller's initial values never enter the
      // box.
      for (int k = 0; k < 3; ++k) {
        if (!found || point[k] < minimum[k]) minimum[k] = point[k];
        if (!found || point[k] > maximum[k]) maximum[k] = point[k];
      }
      found = true;
    }
  }
  return found;
}

bool QTV_UtilityManager::GetSelectionNormalAndCentre(float normal[3], float centre[3], bool mirrored) {
  QTV_UtilityManagerInterface::GetSelectionNormalAndCentre(normal, centre, mirrored);  // the starting values
  QTV_Engine* engine = QTV_Engine::GetInstance();
  // Mode 0 sums vertex normals and mode 1 polygon normals, while the centre comes from the
  // vertices in both. Without an engine mode 0 is used; in another mode the outputs keep their
  // starting values.
  const int32_t type = engine ? engine->selectionMode : 0;
  if (type != 0 && type != 1) return false;
  double weightSum = 0.0;
  double positionSum[3] = {0.0, 0.0, 0.0};
  double normalSum[3] = {0.0, 0.0, 0.0};
  const auto add = [](double sum[3], const float* v, double g) {
    for (int k = 0; k < 3; ++k) sum[k] += g * v[k];
  };
  for (QTV_Mesh* mesh : ChosenMeshes(mirrored)) {
    const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
    const QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    const int32_t vertices = mesh->GetVertexCount();
    for (int32_t i = 0; i < vertices; ++i) {
      if (flags.IsVertexFlagSet(i, kHiddenFlags)) continue;
      const double g = hot.GetVertexSelection(WeightVertex(mesh, i, mirrored));
      if (!(g > qtv_utility::kNearZero)) continue;
      weightSum += g;
      add(positionSum, mesh->GetDisplayedPositions()[i], g);
      if (type == 0) add(normalSum, mesh->GetVertexNormals()[i], g);
    }
    if (type != 1) continue;
    const int32_t polygons = mesh->GetPolygonCount();
    for (int32_t i = 0; i < polygons; ++i) {
      if (flags.IsPolygonFlagSet(i, kHiddenFlags)) continue;
      const double g = hot.GetPolygonSelection(WeightPolygon(mesh, i, mirrored));
      if (g > qtv_utility::kNearZero) add(normalSum, mesh->GetPolygonNormals()[i], g);
    }
  }
  // The vertex weights alone decide this, since they divide the position sum; polygon weights do
  // not count towards it.
  if (!(weightSum > 0.0)) return false;
  const double length =
      std::sqrt(normalSum[0] * normalSum[0] + normalSum[1] * normalSum[1] + normalSum[2] * normalSum[2]);
  // Normals that cancel out leave a sum of almost no length; the normal then keeps its starting
  // value while the centre is still written. For the centre, x = 0 with weight 1 and x = 4 with
  // weight 0.5 give 2 / 1.5, about 1.33.
  for (int k = 0; k < 3; ++k) {
    if (length > qtv_utility::kNearZero) normal[k] = static_cast<float>(normalSum[k] / length);
    centre[k] = static_cast<float>(positionSum[k] / weightSum);
  }
  return true;
}

bool QTV_UtilityManager::ChooseObjectScope(bool& onlyHighlighted, bool& onlyCurrent, const char* question,
                                           bool requireHighlight, const char* warning) {
  // Both flags false together with the answer true means all objects. The answer false means that
  // the operation should not run.
  onlyHighlighted = onlyCurrent = false;
  const std::vector<QTV_Object*> objects = Objects(0);
  size_t highlighted = 0;
  for (QTV_Object* object : objects)
    if (object->IsHighlighted()) ++highlighted;
  if (objects.empty()) return false;
  // A single object is taken before highlights are looked at, so requireHighlight cannot turn it
  // down.
  if (objects.size() == 1) {
    onlyCurrent = true;
    return true;
  }
  // Existing highlights settle the scope without a question, even when they are not required. The
  // question is reached only with several objects, none of them highlighted; declining it narrows
  // the scope to the current object.
  if (requireHighlight || highlighted > 0) {
    if (highlighted == 0) {
      if (warning) QTV_OS::PrintWarningNoRepeat("%s", warning);
      return false;
    }
    onlyHighlighted = true;
    return true;
  }
  // The question's text holds the number of objects as its one argument.
  if (!QTV_OS::Confirm(question ? question : "%d", static_cast<int32_t>(objects.size()))) onlyCurrent = true;
  return true;
}
