/*
 * Turns a picked strand into a weighted hot selection based on root distances.
 * WeightStrandByRootDistance chooses a centre on the root-distance scale, gives each usable vertex
 * of the strand a weight that falls with its distance from that centre, then stretches the weights
 * to the full range. When the mesh has no root distances or the material is not a strand,
 * QTV_UnselectElement takes the strand out of the selection. The last clicked centre is kept in a
 * static, so a later Shift click can reuse it.
 */
#include "hair/QTV_HairPickerBase.h"

#include <algorithm>
#include <cmath>

#include "framework/QTV_Tools.h"
#include "hair/QTV_HairElements.h"
#include "hair/QTV_HairRootDistances.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

float QTV_HairPickerBase::lastClickedOrigin = 1.0f;

namespace {

constexpr int kNotAStrandText = 1942;

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// The first corner vertex of the polygon, or -1.
int32_t FirstCornerVertex(QTV_Mesh& mesh, int32_t polygon) {
  // A polygon index outside the mesh or a polygon without corners gives -1, which callers must
  // test before starting a walk from it.
  if (polygon < 0 || polygon >= mesh.GetPolygonCount() || mesh.GetPolygonCornerCount(polygon) <= 0) return -1;
  return mesh.GetPolygonCornerVertex(polygon, 0);
}

bool VertexUsable(QTV_Mesh& mesh, int32_t vertex) {
  return (mesh.GetFlagsContainer().GetVertexFlags(vertex) & (eVertexFlag_Hidden | eVertexFlag_Locked)) == 0;
}

}  // namespace

// The walk runs inside the constructor, so declaring a local is all a caller does. At that point
// virtual calls reach this class's VisitVertex, and an override in a further derived class would
// not be used.
QTV_UnselectElement::QTV_UnselectElement(QTV_Mesh* mesh, int32_t polygon) {
  if (!mesh) return;
  const int32_t start = FirstCornerVertex(*mesh, polygon);
  if (start < 0) return;
  Parse(mesh, start);
  mesh->GetHotSelectionContainer().InvalidateSelectionArrays();
}

void QTV_UnselectElement::VisitVertex(int vertex) { mesh_->GetHotSelectionContainer().SetVertexSelectionWelded(vertex, 0.0f); }

void QTV_HairPickerBase::WeightStrandByRootDistance(QTV_Object* object, int32_t polygon) {
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount()) return;
  // This test comes before the one for Alt, so without a map the strand is unselected even while
  // Alt is held.
  if (!EnsureRootDistanceMap(*mesh)) {
    QTV_UnselectElement unselect(mesh, polygon);
    return;
  }
  if (QTV_OS::IsAltPressed()) return;
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  const bool keep = QTV_OS::IsShiftPressed() && hot.GetSelectedVertexCount() > 0;
  const float size = Tool ? Tool->GetSize() : 0.0f;
  const float hardness = Tool ? Tool->GetHardness() : 0.0f;

  const int32_t materialIndex = mesh->GetPolygonMaterial(polygon);
  if (materialIndex < 0 || materialIndex >= mesh->GetMaterialCount()) {
    QTV_OS::PrintWarning("Invalid material index at polygon %d", polygon);
    return;
  }
  QTV_Material* material = mesh->GetMaterialContainer().GetMaterialAt(materialIndex);
  if (!material || !material->GetCustomPropertyBool(kHairIsStrand)) {
    QTV_OS::PrintWarning(QTV_UITextTable::GetText(kNotAStrandText), material ? material->GetName().c_str() : "");
    QTV_UnselectElement unselect(mesh, polygon);
    return;
  }
  QTV_SimpleArray<float> rd;
  if (!GetRootDistanceMap(rd, *mesh, true)) return;

  // The origin.
  float centre = 1.0f;
  switch (selectionOrigin) {
    case eHairOrigin_ClickedPoint:
      // With Shift the new strand takes the centre of the previous click, so strands added one
      // after another are weighted around the same height. The static is left unchanged in that
      // case.
      if (keep) {
        centre = lastClickedOrigin;
      } else {
        if (usePickedAverage) {
          const int32_t corners = mesh->GetPolygonCornerCount(polygon);
          float sum = 0.0f;
          for (int32_t c = 0; c < corners; ++c) {
            const int32_t v = mesh->GetPolygonCornerVertex(polygon, c);
            if (v >= 0 && v < rd.Count()) sum += rd[v];
          }
          // Corner distances of 0.2, 0.2, 0.4 and 0.4 give a centre of 0.3.
          centre = corners > 0 ? sum / static_cast<float>(corners) : 0.0f;
        } else {
          centre = fixedOrigin;
        }
        lastClickedOrigin = centre;
      }
      break;
    case eHairOrigin_Root:
      centre = 0.0f;
      break;
    case eHairOrigin_Variable:
      centre = variableOrigin;
      break;
    // The tip origin lands here and keeps the initial centre of 1.
    default:
      break;
  }
  origin = centre;

  // The weights, over the polygons of the picked strand itself.
  const int32_t start = FirstCornerVertex(*mesh, polygon);
  QTV_Element strand;
  QTV_CreateElement creator;
  creator.Create(mesh, start, &strand);
  mesh->NewMarkPass(eCFlag_Channel_User01);
  const int32_t vertexCount = mesh->GetVertexCount();
  const bool clickedPoint = selectionOrigin == eHairOrigin_ClickedPoint;
  // Half the size serves as the standard deviation of the bell curve below. The floor keeps a size
  // of 0 from dividing by zero.
  const float sigma = std::max(size * 0.5f, 0.001f);
  for (int32_t i = 0; i < strand.polygons.Count(); ++i) {
    const int32_t p = strand.polygons[i];
    if (mesh->IsPolygonHidden(p) || mesh->IsPolygonLocked(p)) continue;
    const int32_t corners = mesh->GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertexCount || !VertexUsable(*mesh, v) || mesh->IsVertexMarked(eCFlag_Channel_User01, v))
        continue;
      mesh->MarkVertex(eCFlag_Channel_User01, v);
      float d = std::fabs(centre - rd[v]);
      float weight;
      if (clickedPoint) {
        d = Clamp01(d);
        // With size 0.5, sigma is 0.25, and a vertex 0.25 from the centre gets e to the power
        // -0.5, about 0.61.
        weight = Clamp01(std::pow(2.71828f, -(d * d) / (2.0f * sigma * sigma)));
        // Hardness blends the curve towards a step at 0.1: a weight of 0.61 becomes about 0.8 at
        // hardness 0.5 and 1 at hardness 1, while 0.05 drops to 0 at hardness 1.
        weight += ((weight > 0.1f ? 1.0f : 0.0f) - weight) * hardness;
      } else {
        weight = (d < size || std::isnan(d)) ? QTV_BrushFalloff(d, size, hardness) : 0.0f;
        weight = Clamp01(weight);
      }
      // With a stiffness of 0.5, a vertex at root distance 0.25 keeps 0.5 to the fourth power,
      // 0.0625 of its weight; from 0.5 upwards nothing is taken away. The threshold also avoids a
      // division by zero.
      if (rootStiffness > 0.001f) weight *= std::pow(Clamp01(rd[v] / rootStiffness), 4.0f);
      hot.SetVertexSelectionWelded(v, weight);
    }
  }

  // Stretch the strand's weights to 0..1.
  QTV_SimpleArray<float> weights;
  hot.ShareVertexSelection(weights);
  // Nothing copies the array back afterwards, so the stretch relies on it being the selection's
  // own storage.
  QTV_NormalizeFloatArrayInElement normalise(weights.Data());
  normalise.Parse(mesh, start);
  // The first walk supplies the minimum and maximum, the second applies the scale: weights from
  // 0.2 to 0.6 get a scale of 2.5. Nearly equal weights stay as they are, since their tiny range
  // would blow up the scale.
  if (!(normalise.minimum + kHairEpsilon > normalise.maximum)) {
    normalise.scale = 1.0f / (normalise.maximum - normalise.minimum);
    normalise.pass = 1;
    normalise.Parse(mesh, start);
  }
  hot.InvalidateSelectionArrays();
}
