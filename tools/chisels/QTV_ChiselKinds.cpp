// The four sculpting chisels: their displacements, preparations and rows.
#include <algorithm>
#include <cmath>

#include "chisels/QTV_Chisel.h"
#include "chisels/QTV_ChiselSettings.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_ToolCatalogue.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_BaseClassA.h"
#include "texts/QTV_UITextTable.h"

namespace {

const char* Text(int number) { return QTV_UITextTable::GetText(number); }
inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The row's tool when it is a T; null for id 0, no row, or another tool.
template <class T>
T* ChoiceRowTool(const QTVEvent& event) {
  // Id 0 is rejected before the lookup, so it is never passed to GetByID.
  if (event.objectId == 0) return nullptr;
  // dynamic_cast turns a null pointer into null, so an id without an object and an object that is
  // not a row end in the same null result.
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  return row ? dynamic_cast<T*>(row->owner) : nullptr;
}

// Holds pointers, not copies: the strings have to stay alive until AnswerChoice has used them.
struct Choice {
  const char* label;
  const char* description;
};

// The option-list protocol over a table of labels and descriptions; the
// chosen index is stored unchecked.
bool AnswerChoice(QTVEvent& event, int32_t& current, const Choice* choices, int32_t count) {
  // Read before the switch, because the same event value carries both the question and the answer:
  // it is the list index for label, description and set, while current and count overwrite it with
  // their reply.
  const int32_t i = event.GetIntValue();
  const bool inList = i >= 0 && i < count;
  switch (event.GetID()) {
    case QTV_CHOICE_LABEL:
      event.AddStringParameter(inList ? choices[i].label : "ERROR", 0);
      return true;
    case QTV_CHOICE_DESCRIPTION:
      event.AddStringParameter(inList ? choices[i].description : "", 0);
      return true;
    case QTV_CHOICE_CURRENT:
      event.SetIntValue(current);
      return true;
    case QTV_CHOICE_SET:
      current = i;
      // Posted after the new index is stored, so a page built in response reads the new type and
      // sets the enabled state of its rows from it.
      QTV_PostEvent(eEventRebuildToolPage);
      return true;
    case QTV_CHOICE_COUNT:
      event.SetIntValue(count);
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Bulge

QTV_BulgeChisel::QTV_BulgeChisel() {
  QTV_InitCatalogueTool(this, 1843, "Chisel-Bulge");
  DeclarePlainAnswers(this);
  DeclareOwnVertexDeform(this);
}

// A spike scales the strength by the signed square of Sharpness: 0.5 gives 0.25 of the strength
// and 0 gives none. Multiplying by the absolute value, not squaring, would keep the sign of a
// negative Sharpness.
float QTV_BulgeChisel::GetStrokeStrength() {
  const float e = GetEffectiveStrength();
  return BulgeType == kSpike ? Sharpness * std::fabs(Sharpness) * e : e;
}

// Mushroom prepares nothing beyond the base, since DeformVertex takes its direction from the
// vertex normals and not from the stroke centre.
void QTV_BulgeChisel::ResetStrokeState(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  QTV_Chisel::ResetStrokeState(mesh, viewport);
  if (BulgeType == kNormal || BulgeType == kSpike) {
    ComputeStrokeCentre(mesh);
  } else if (BulgeType == kRound) {
    ComputeStrokeCentre(mesh);
    // Round pushes vertices away from strokeVectorA, so the centre is moved one brush radius along
    // strokeVectorB: backwards normally, forwards when Alt was down at the press. This has to
    // follow ComputeStrokeCentre, because it shifts the centre found there.
    const float r = altAtPress ? WorldBrushRadius() : -WorldBrushRadius();
    for (int k = 0; k < 3; ++k) strokeVectorA[k] += strokeVectorB[k] * r;
  }
}

// The displacement at full weight is a tenth of the brush radius times the strength: radius 20 and
// strength 0.5 give 1.0, or -1.0 with Alt. Round is left out of the negation because its Alt case
// already puts the centre on the other side; negating here too would cancel that.
float QTV_BulgeChisel::GetKindStrength() {
  float k = 0.1f * WorldBrushRadius() * GetEffectiveStrength();
  if (altAtPress && BulgeType != kRound) k = -k;
  return k;
}

// Writes a displacement, not a position. A type without a case, or a vertex without a normal under
// Mushroom, leaves out as the caller passed it.
void QTV_BulgeChisel::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t v, const float* b, float a, float* out,
                                   const float* p, const float*, float w) {
  switch (BulgeType) {
    case kNormal:
      for (int k = 0; k < 3; ++k) out[k] = b[k] * a;
      break;
    case kMushroom: {
      const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
      if (v < normals.GetCount())
        for (int k = 0; k < 3; ++k) out[k] = normals[v][k] * a;
      break;
    }
    // Adds to the push along b a pull towards the stroke centre, as a fraction of the distance
    // left: where w * currentStrength is 0.25, the vertex covers a quarter of its way to
    // strokeVectorA.
    case kSpike:
      for (int k = 0; k < 3; ++k) out[k] = b[k] * a + (strokeVectorA[k] - p[k]) * (w * currentStrength);
      break;
    case kRound: {
      // Only the direction from the shifted centre counts. After normalising, near and far
      // vertices differ by their weight a alone.
      float d[3] = {p[0] - strokeVectorA[0], p[1] - strokeVectorA[1], p[2] - strokeVectorA[2]};
      QTV_NormalizeApprox(d);
      for (int k = 0; k < 3; ++k) out[k] = d[k] * a;
      break;
    }
    default:
      break;
  }
}

void QTV_BulgeChisel::AddToolParameters() {
  QTV_Chisel::AddToolParameters();
  QTV_Parameter* sharpness = AddSliderParameter("Sharpness", "Sharpness", &Sharpness, 0.0f, 1.0f);
  // The state is worked out once, while the page is built; it follows a change of type because
  // AnswerChoice asks for a rebuild.
  if (sharpness) sharpness->enabled = BulgeType == kSpike;
  AddChoiceParameter(Text(249), "", &QTV_BulgeChisel::OnTypeListEvent, true);
}

bool QTV_BulgeChisel::OnTypeListEvent(QTVEvent& event) {
  QTV_BulgeChisel* chisel = ChoiceRowTool<QTV_BulgeChisel>(event);
  if (!chisel) return false;
  static const Choice kChoices[] = {
      {"Normal", "Normal"}, {"Mushroom", "Mushroom"}, {"Spike", "Spike"}, {"Round", "Round"}};
  // The chosen index goes into BulgeType as it is, so the table's order has to match the type
  // constants, and the count has to match the table's length.
  return AnswerChoice(event, chisel->BulgeType, kChoices, 4);
}

// ---------------------------------------------------------------------------
// Contour

QTV_ContourChisel::QTV_ContourChisel() {
  QTV_InitCatalogueTool(this, 1847, "Chisel-Countour");
  DeclarePlainAnswers(this);
}

// Draws vertices towards the line the pointer is following on screen. The vertex is projected,
// moved to the nearest point of that line, projected back, and the result is kept tangent to the
// surface. The pull grows with the distance from the line.
void QTV_ContourChisel::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t v, const float*, float a, float* out,
                                     const float* p, const float*, float) {
  const float x0 = previousX, y0 = previousY;
  float u[3] = {currentX - x0, currentY - y0, 0.0f};
  QTV_NormalizeApprox(u);
  // A usable direction has a length near 1 after normalising, so 0.1 separates it clearly from a
  // zero move. out is not written in that case.
  if (std::sqrt(Dot(u, u)) < 0.1f) return;  // the pointer did not move
  float n[3] = {u[0], u[1], u[2]};
  QTV_NormalizeApprox(n);
  float s[3];
  ToScreen(p, s);
  const float r[3] = {s[0] - x0, s[1] - y0, 0.0f};
  const float t = Dot(n, r);
  // The offset from the vertex to its foot on the line. With the previous pointer at (100, 100),
  // the current one at (110, 100) and the vertex at (104, 130), n is (1, 0), r is (4, 30), t is 4
  // and o is (0, -30), so the vertex aims at (104, 100). The third component stays 0, which keeps
  // the screen depth.
  const float o[3] = {t * n[0] - r[0], t * n[1] - r[1], t * n[2] - r[2]};
  const float moved[3] = {s[0] + o[0], s[1] + o[1], s[2] + o[2]};
  float q[3];
  FromScreen(moved, q);
  const float size = GetSize();
  // Distance from the line relative to the brush size: 30 away with size 60 gives 0.5, and a
  // vertex on the line gets 0. A size of 0 gives no displacement instead of a division by zero.
  const float scale = size > 0.0f ? std::sqrt(Dot(o, o)) / size : 0.0f;
  float d[3] = {(q[0] - p[0]) * scale, (q[1] - p[1]) * scale, (q[2] - p[2]) * scale};
  const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
  if (v < normals.GetCount()) {
    const float* nv = normals[v];
    const float along = Dot(d, nv);
    // Removes the part along the vertex normal, so the vertex slides over the surface without
    // raising or denting it. Without a normal the full displacement stays.
    for (int k = 0; k < 3; ++k) d[k] -= nv[k] * along;
  }
  for (int k = 0; k < 3; ++k) out[k] = d[k] * a;
}

// ---------------------------------------------------------------------------
// Resurface

QTV_ResurfaceChisel::QTV_ResurfaceChisel() {
  QTV_InitCatalogueTool(this, 1845, "Chisel-Resurface");
  DeclarePlainAnswers(this);
}

// Does not call the base preparation; the stroke centre is the only thing set up here for
// DeformVertex.
void QTV_ResurfaceChisel::ResetStrokeState(QTV_Mesh* mesh, QTV_Viewport*) { ComputeStrokeCentre(mesh); }

// Moves the vertex along b towards the plane through the stroke centre, then adds a share of that
// move's length in the direction of b. The length has no sign, so with b of unit length and
// BuildUp 0.5 a move of 0.2 becomes 0.3 and a move of -0.2 becomes -0.1. At BuildUp 1 vertices
// above the plane stay put and only the lower ones rise; at -1 it is the reverse.
void QTV_ResurfaceChisel::DeformVertex(QTV_Mesh*, QTV_Viewport*, int32_t, const float* b, float a, float* out,
                                       const float* p, const float*, float) {
  const float toCentre[3] = {strokeVectorA[0] - p[0], strokeVectorA[1] - p[1], strokeVectorA[2] - p[2]};
  const float t = Dot(toCentre, b) * a;
  const float u[3] = {b[0] * t, b[1] * t, b[2] * t};
  const float build = std::sqrt(Dot(u, u)) * BuildUp;
  for (int k = 0; k < 3; ++k) out[k] = u[k] + b[k] * build;
}

void QTV_ResurfaceChisel::AddToolParameters() {
  QTV_Chisel::AddToolParameters();
  AddSliderParameter("Build Up", "Build Up", &BuildUp, -1.0f, 1.0f);
}

// ---------------------------------------------------------------------------
// Touch-up

QTV_TouchupChisel::QTV_TouchupChisel() {
  QTV_InitCatalogueTool(this, 1849, "Chisel-Touchup");
  DeclarePlainAnswers(this);
}

// Smooth and Unmorph report 0, whatever the shared Post Smooth amount is; the other types use the
// base's value.
float QTV_TouchupChisel::GetPostSmooth() {
  return TouchupType == kSmooth || TouchupType == kUnmorph ? 0.0f : QTV_Chisel::GetPostSmooth();
}

// Prepares strokeVectorA or strokeVectorB for the type in use. The base runs first, so what is
// written here replaces its values.
void QTV_TouchupChisel::ResetStrokeState(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  QTV_Chisel::ResetStrokeState(mesh, viewport);
  switch (TouchupType) {
    case kSmudge: {
      float d[3] = {currentX - previousX, currentY - previousY, 0.0f};
      // The switches act on the screen axes, before the move is turned into world space; with both
      // off, the smudge vector is zero.
      if (!IsHorizontalOn()) d[0] = 0.0f;
      if (!IsVerticalOn()) d[1] = 0.0f;
      // The camera-to-world rotation: the transpose of the view's rotation.
      const float* m = strokeView_.viewMatrix;
      float columns[3][3];
      for (int c = 0; c < 3; ++c) {
        float axis[3] = {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]};
        // Normalising strips any scale from the view matrix, so only its rotation turns the move;
        // the size comes from zoom below.
        QTV_NormalizeApprox(axis);
        std::copy(axis, axis + 3, columns[c]);
      }
      const float zoom = strokeView_.zoom;
      for (int k = 0; k < 3; ++k) strokeVectorB[k] = Dot(columns[k], d) * zoom;
      break;
    }
    case kSharpen:
      std::copy(Record()->direction, Record()->direction + 3, strokeVectorB);
      break;
    case kFlatten:
      ComputeStrokeCentre(mesh);
      break;
    default:
      break;
  }
}

void QTV_TouchupChisel::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t v, const float* b, float a, float* out,
                                     const float* p, const float* delta, float) {
  const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  // A vertex without a normal gets a zero vector, so Smudge then removes nothing from the move.
  const float* n = v < normals.GetCount() ? normals[v] : zero;
  switch (TouchupType) {
    case kSmooth:
      ComputeSmoothedPosition(out, mesh, v, a);
      break;
    case kSmudge: {
      const float along = Dot(b, n);
      // Takes the part along the normal out of the smudge direction, so vertices are dragged along
      // the surface.
      for (int k = 0; k < 3; ++k) out[k] = (b[k] - n[k] * along) * a;
      break;
    }
    case kSharpen: {
      const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
      if (v >= vertexPolygons.GetRowCount()) break;
      const int32_t vertexCount = mesh->GetVertexCount();
      const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
      float sum[3] = {0.0f, 0.0f, 0.0f};
      float total = 0.0f;
      int32_t corners = 0;
      const int32_t* row = vertexPolygons.GetRow(v);
      // The first entry of a row is its length; the polygon numbers start at index 1.
      for (int32_t i = 1; i <= row[0]; ++i) {
        const int32_t polygon = row[i];
        if (polygon < 0 || polygon >= mesh->GetPolygonCount()) continue;
        const int32_t count = mesh->GetPolygonCornerCount(polygon);
        for (int32_t c = 0; c < count; ++c) {
          const int32_t u = mesh->GetPolygonCornerVertex(polygon, c);
          // Counted before the checks, so skipped corners still lower the average used for h. A
          // vertex shared by several polygons counts once for each of them.
          ++corners;
          if (u < 0 || u >= vertexCount || u >= normals.GetCount()) continue;
          // Weighs a neighbour by how far its normal turns from this one: 0 for parallel normals,
          // 1 at a right angle or beyond. The weighted mean therefore lies towards the crease.
          const float g = 1.0f - std::max(Dot(normals[u], n), 0.0f);
          for (int k = 0; k < 3; ++k) sum[k] += g * positions[u][k];
          total += g;
        }
      }
      // On a flat area all the weights are about 0, so there is no crease to move to, and the
      // division below would have no usable total.
      if (total <= 1.1920929e-7f || corners == 0) break;
      float m[3];
      for (int k = 0; k < 3; ++k) m[k] = sum[k] / total - p[k];
      // The fourth root lifts weak creases: an average weight of 0.0625 already gives half of a.
      const float h = std::clamp(std::pow(total / static_cast<float>(corners), 0.25f), 0.0f, 1.0f) * a;
      const float along = Dot(m, b);
      // Dropping the part along b gathers vertices towards the crease sideways, without lifting or
      // sinking them in that direction.
      for (int k = 0; k < 3; ++k) out[k] = (m[k] - b[k] * along) * h;
      break;
    }
    case kFlatten: {
      const float toCentre[3] = {strokeVectorA[0] - p[0], strokeVectorA[1] - p[1], strokeVectorA[2] - p[2]};
      // The distance to the plane through the stroke centre, measured along b. With a at 1 and b
      // of unit length the vertex lands on the plane.
      const float t = Dot(toCentre, b) * a;
      for (int k = 0; k < 3; ++k) out[k] = b[k] * t;
      break;
    }
    case kUnmorph: {
      // The delta lives in the mesh's untransformed space; the displacement
      // that takes it back is carried forward through S·R.
      const QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
      if (transform.scaleRotationIsIdentity) {
        // With a at 1 this takes back the whole delta; smaller weights take back that share of it.
        for (int k = 0; k < 3; ++k) out[k] = -delta[k] * a;
      } else {
        const float* f = transform.scaleRotation;
        for (int k = 0; k < 3; ++k) out[k] = -(f[k] * delta[0] + f[4 + k] * delta[1] + f[8 + k] * delta[2]) * a;
      }
      break;
    }
    default:
      break;
  }
}

void QTV_TouchupChisel::AddToolParameters() {
  QTV_Chisel::AddToolParameters();
  AddChoiceParameter(Text(249), "", &QTV_TouchupChisel::OnTypeListEvent, true);
  // These rows stay visible for the other types but are enabled only for Smooth.
  const bool smooth = TouchupType == kSmooth;
  if (QTV_Parameter* group = AddCheckBoxGroupParameter(Text(1912), "", Text(1913), Text(663), &preventShrinking,
                                                       Text(1914), Text(370), &preventSpreading, nullptr, nullptr,
                                                       nullptr))
    group->enabled = smooth;
  if (QTV_Parameter* row = AddCheckBoxParameter(Text(1910), Text(1911), &reduceOpenEdgeShrinking))
    row->enabled = smooth;
}

// Finds the changed row by the address of its value and keeps the two options exclusive: switching
// one on clears the other. Switching one off changes nothing else, so both may be off.
void QTV_TouchupChisel::OnParameterChanged(QTV_Parameter* row) {
  if (!row || !row->value) return;
  if (row->value == &preventShrinking && preventShrinking) preventSpreading = false;
  if (row->value == &preventSpreading && preventSpreading) preventShrinking = false;
}

bool QTV_TouchupChisel::OnTypeListEvent(QTVEvent& event) {
  QTV_TouchupChisel* chisel = ChoiceRowTool<QTV_TouchupChisel>(event);
  if (!chisel) return false;
  // Built on each call, unlike the Bulge table, so the labels are looked up in the text table
  // every time. The order has to match the TouchupType constants, as the index is stored directly.
  const Choice choices[] = {{Text(102), Text(103)},
                            {"Smudge", "Smudge"},
                            {"Sharpen", "Sharpen"},
                            {Text(673), Text(674)},
                            {Text(427), Text(428)}};
  return AnswerChoice(event, chisel->TouchupType, choices, 5);
}
