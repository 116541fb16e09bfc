// The Hair Strand Creator: the press, the drag of the width line, and the
// build of a (w + 1) x (l + 1) grid of quads standing out of the growth
// surface, root row v = 1 slightly below the surface, tip row v = 0.
#include "hair/QTV_HairStrandCreator.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "events/QTV_Events.h"
#include "framework/QTV_ToolCatalogue.h"
#include "hair/QTV_HairElements.h"
#include "hair/QTV_HairStrandGeometry.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"

// Turns a press, drag and release into new quads appended to the pressed mesh. OnMouse picks the
// growth surface and stores the mesh's id with the click point and normal, OnMotion moves the two
// ends of the width line, and the release hands that state to BuildStrand. BuildStrand works on
// the stored points and normal in place, so they no longer describe the press afterwards. The mesh
// is kept as an id and looked up again at each use, because it may be gone by the next event.
// Widths and lengths scale with the growth surface's size, which is cached on the mesh.
float QTV_HairRootDepth = 0.1f;
bool QTV_HairStrandCreator::fixedWidthMode = false;
float QTV_HairStrandCreator::endNormal[3] = {0.0f, 0.0f, 0.0f};

namespace {

// Lengths below this count as zero: a drag that went nowhere, a cross product of parallel vectors,
// a strand without width.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr int32_t kUndoHairStrandCreation = 1017;
constexpr int32_t kEventInterfaceRefresh = 3010;
constexpr int32_t kMirrorSideText = 1991;
constexpr int32_t kNoGrowthMaterialText = 1944;
constexpr const char* kGrowthSizeValid = "growthSurfaceSizeValid";
constexpr const char* kGrowthSize = "growthSurfaceSize";

// The result is gathered in locals before it is stored, so `out` may be one of the inputs.
// BuildStrand relies on that when it crosses `across` into itself.
void Cross(const float a[3], const float b[3], float out[3]) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Halves go up: 4.5 gives 5, 4.49 gives 4. The division sliders are floats, so BuildStrand needs
// this to get whole quads.
int32_t RoundHalfUp(float value) { return static_cast<int32_t>(std::floor(value + 0.5f)); }

// Id 0 stands for no mesh. An id that now names something other than a mesh also gives null,
// through the dynamic_cast.
QTV_Mesh* MeshOfId(uint32_t id) { return id ? dynamic_cast<QTV_Mesh*>(QTV_BaseClassA::GetByID(id)) : nullptr; }

// A null material counts as unflagged, so callers can pass the result of GetMaterialAt without
// checking it.
bool MaterialFlag(QTV_Material* material, const char* name) {
  return material && material->GetCustomPropertyBool(name);
}

// Reflects a point's coordinate on the axis about the plane at `offset`.
float Mirror(float value, float offset) { return 2.0f * offset - value; }

}  // namespace

QTV_HairStrandCreator::QTV_HairStrandCreator() {
  QTV_InitCatalogueToolFixed(this, "Hair Strand Creator", "Hair Strand Creator", "hairAddStrand");
  SetFlag(kSymmetry, true);
}

// The rows are bound to the addresses of the members, so a changed slider is seen the next time
// the value is read. Root Depth is bound to the global and therefore changes for every creator at
// once.
void QTV_HairStrandCreator::AddToolParameters() {
  AddSliderParameter("Width", "Width", &width, 0.0f, 100.0f);
  AddSliderParameter("Length", "Length", &length, 0.0f, 1000.0f);
  AddSliderParameter("Root Depth", "Root Depth", &QTV_HairRootDepth, 0.0f, 100.0f);
  AddSeparator();
  AddFloatParameter("Width Divisions", "Width Divisions", &widthDivisions, 1.0f, 100.0f);
  AddFloatParameter("Length Divisions", "Length Divisions", &lengthDivisions, 1.0f, 100.0f);
}

bool QTV_HairStrandCreator::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  QTV_TRACE("QTV_HairStrandCreator::OnMouse", 1);
  if (!QTV_Tool::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  // Other buttons are reported as handled, but neither start nor end a strand.
  if (buttonCode != 0) return true;
  // Every phase other than 0 is treated as the release. It builds only when a press got as far as
  // setting `dragging`.
  if (newPhase != 0) {
    QTV_LogLocation("QTV_HairStrandCreator::OnMouse release", __LINE__, 1);
    if (dragging) BuildStrand();
    return true;
  }
  // Cleared before the pick, so a press that fails below leaves no earlier drag for the release to
  // build.
  dragging = false;
  growthMeshId = 0;
  // The mode is decided once per press. Moving the Width slider across 0.001 during a drag does
  // not switch it.
  fixedWidthMode = width > 0.001f;
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  if (!QTV_PickHairGrowthSurface(viewport, x, y, mesh, clickPoint, clickNormal, polygon)) {
    QTV_OS::PrintWarning("Could not find a hair growth material here");
    return true;
  }
  growthMeshId = mesh->GetID();
  // With symmetry on, BuildStrand makes the twin itself, so only one side of the plane may be
  // pressed. The polygon's side is the mean of its corners on the symmetry axis, relative to the
  // plane. With the offset at 0.5 and corners at 1, 2 and 3, the mean is 2 and g is 1.5, which is
  // refused unless FlipSymmetry is set. A g of exactly 0 is accepted either way.
  if (QTV_SymmetryManagerInterface::Get().IsSymmetryActiveFor(mesh)) {
    const int32_t corners = mesh->GetPolygonCornerCount(polygon);
    if (corners <= 0) return false;
    const QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
    // Clamped because it indexes arrays of three floats, here and again in BuildStrand.
    const int32_t axis = std::clamp(symmetry.symmetryAxis, 0, 2);
    float centre = 0.0f;
    int32_t counted = 0;
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(polygon, c);
      if (v < 0 || v >= mesh->GetVertexCount()) continue;
      centre += mesh->GetBasePositions()[v][axis];
      ++counted;
    }
    // Corners with an invalid vertex were skipped above, so `counted` can be 0. The test then
    // avoids a division by zero and takes the centre as 0.
    const float g = (counted ? centre / static_cast<float>(counted) : 0.0f) - symmetry.symmetryOffset;
    const bool flip = QTV_SymmetryManagerInterface::Get().FlipSymmetry;
    if ((g > 0.0f && !flip) || (g < 0.0f && flip)) {
      QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kMirrorSideText));
      return false;
    }
  }
  // The width line starts with no length. In drag mode a release without any motion is therefore
  // refused by BuildStrand as too narrow. In fixed mode it still builds, since the width comes
  // from the slider and GetWidthDirection supplies a direction.
  for (int i = 0; i < 3; ++i) startPoint[i] = endPoint[i] = clickPoint[i];
  dragging = true;
  return true;
}

bool QTV_HairStrandCreator::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Tool::OnMotion(viewport, x, y)) return false;
  QTV_Mesh* mesh = nullptr;
  float point[3], normal[3];
  int32_t polygon = -1;
  // Off the growth surface the line keeps its last ends, and the motion still counts as handled.
  if (!QTV_PickHairGrowthSurface(viewport, x, y, mesh, point, normal, polygon)) return true;
  // The line has to stay on the pressed mesh, as its ends are in that mesh's coordinates. After a
  // build the id is 0, so plain hovering also stops here.
  if (mesh->GetID() != growthMeshId) return true;
  float direction[3];
  GetWidthDirection(direction, clickPoint, point, clickNormal);
  const float size = GetGrowthSurfaceSize();
  // In fixed mode the drag gives only the direction, and the line is centred on the click. A size
  // of 10 and a Width of 0.2 put the ends 1 to each side.
  if (fixedWidthMode) {
    const float half = size * width * 0.5f;
    for (int i = 0; i < 3; ++i) {
      startPoint[i] = clickPoint[i] - half * direction[i];
      endPoint[i] = clickPoint[i] + half * direction[i];
    }
  } else {
    // In drag mode the start stays at the click and only the end follows the cursor. The normal
    // there is kept for BuildStrand to average with the pressed one.
    for (int i = 0; i < 3; ++i) {
      endPoint[i] = point[i];
      endNormal[i] = normal[i];
    }
  }
  return true;
}

void QTV_HairStrandCreator::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  QTV_Mesh* mesh = dragging ? MeshOfId(growthMeshId) : nullptr;
  if (!mesh || !viewport) return;
  const float* forward = mesh->GetTransformContainer().forward;
  const float* view = viewport->ViewProjectionMatrix;
  float ends[2][2];
  const float* points[2] = {startPoint, endPoint};
  for (int e = 0; e < 2; ++e) {
    const float* p = points[e];
    float scene[3];
    // The matrices are column-major, with the translation in elements 12 to 14. The point goes
    // from mesh to scene coordinates here and through the view projection next.
    for (int r = 0; r < 3; ++r) scene[r] = forward[r] * p[0] + forward[4 + r] * p[1] + forward[8 + r] * p[2] + forward[12 + r];
    for (int r = 0; r < 2; ++r)
      ends[e][r] = view[r] * scene[0] + view[4 + r] * scene[1] + view[8 + r] * scene[2] + view[12 + r];
  }
  QTV_GL_BeginOverlay2D();
  for (int pass = 0; pass < 2; ++pass) {
    QTV_GL_SetOverlayLineStyle(pass);
    QTV_GL_LineVertices(ends[0], ends[1]);
    glEnd();
  }
  QTV_GL_EndOverlay2D();
}

// Crossing the normal with the drag and the result with the normal again leaves the part of the
// drag that lies in the surface. For normal (0, 1, 0) and drag direction (0.6, 0.8, 0) the first
// product is (0, 0, -0.6), the second (0.6, 0, 0), and the result (1, 0, 0).
void QTV_HairStrandCreator::GetWidthDirection(float direction[3], const float from[3], const float to[3],
                                              const float normal[3]) {
  float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  QTV_NormalizeApprox(d);
  if (Length(d) < kEpsilon) {
    // Without a drag the direction comes from the normal alone: (0, 0, 1) crossed with up gives
    // (-1, 0, 0).
    const float up[3] = {0.0f, 1.0f, 0.0f};
    Cross(normal, up, d);
    // A normal along y has no part across (0, 1, 0): take the x axis instead,
    // so a strand without drag still gets its width.
    if (Length(d) < kEpsilon) {
      const float side[3] = {1.0f, 0.0f, 0.0f};
      Cross(normal, side, d);
    }
    QTV_NormalizeApprox(d);
  } else {
    float across[3];
    Cross(normal, d, across);
    Cross(across, normal, d);
    QTV_NormalizeApprox(d);
    QTV_NormalizeApprox(d);
  }
  for (int i = 0; i < 3; ++i) direction[i] = d[i];
}

QTV_Mesh* QTV_HairStrandCreator::GetGrowthMesh() {
  // A mesh that no longer exists gives null without a warning. The warning below is for a mesh
  // that exists but has no growth material.
  QTV_Mesh* mesh = MeshOfId(growthMeshId);
  if (!mesh) return nullptr;
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  for (int32_t i = 0; i < materials.GetMaterialListCount(); ++i)
    if (MaterialFlag(materials.GetMaterialAt(i), "hair/isGrowth")) return mesh;
  const QTV_Object* object = mesh->GetUtilitiesContainer().GetObject();
  const std::string name = object ? std::string(object->GetName().c_str()) : std::string(mesh->GetName().c_str());
  // The table's text is the format string here, so it may hold no specifier beyond the one %s for
  // the name.
  QTV_OS::PrintWarning(QTV_UITextTable::GetText(kNoGrowthMaterialText), name.c_str());
  return nullptr;
}

float QTV_HairStrandCreator::GetGrowthSurfaceSize() {
  QTV_Mesh* mesh = GetGrowthMesh();
  if (!mesh) return 0.0f;
  // OnMotion asks for the size at each mouse move over the mesh, so the walk over all polygons
  // must not run each time.
  if (mesh->GetCustomPropertyBool(kGrowthSizeValid)) return mesh->GetCustomPropertyFloat(kGrowthSize);
  float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
  bool any = false;
  // The flag is looked up once per run of polygons sharing a material. The start value is neither
  // a list index nor -1, so the first polygon does its own lookup.
  int32_t lastMaterial = -2;
  bool growth = false;
  const int32_t vertices = mesh->GetVertexCount();
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    const int32_t material = mesh->GetPolygonMaterial(p);
    if (material != lastMaterial) {
      lastMaterial = material;
      growth = MaterialFlag(mesh->GetMaterialContainer().GetMaterialAt(material), "hair/isGrowth");
    }
    if (!growth) continue;
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      if (v < 0 || v >= vertices) continue;
      const float* q = mesh->GetBasePositions()[v];
      for (int i = 0; i < 3; ++i) {
        // The first corner seeds both ends of the box. Starting from the zeros would pull the
        // origin into it and make the size too large for a mesh away from the origin.
        lo[i] = any ? std::min(lo[i], q[i]) : q[i];
        hi[i] = any ? std::max(hi[i], q[i]) : q[i];
      }
      any = true;
    }
  }
  // With no growth corner nothing is cached, so a later call walks the mesh again.
  if (!any) return 0.0f;
  // A box of 3 by 4 by 12 gives a size of 13.
  const float diagonal[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const float size = Length(diagonal);
  mesh->SetCustomPropertyBool(kGrowthSizeValid, true, CustomPropertyFlag_MeshData);
  mesh->SetCustomPropertyFloat(kGrowthSize, size, CustomPropertyFlag_MeshData);
  return size;
}

int32_t QTV_HairStrandCreator::GetCurrentStrandMaterial(QTV_Mesh* mesh, bool create) {
  if (!mesh) return -1;
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  const int32_t count = materials.GetMaterialListCount();
  for (int32_t i = 0; i < count; ++i) {
    QTV_Material* material = materials.GetMaterialAt(i);
    if (MaterialFlag(material, "hair/isStrand") && MaterialFlag(material, "hair/isCurrentHairStrand")) return i;
  }
  for (int32_t i = 0; i < count; ++i) {
    QTV_Material* material = materials.GetMaterialAt(i);
    if (!MaterialFlag(material, "hair/isStrand")) continue;
    // The flag makes the first loop find this material next time, so the choice stays stable and
    // the warning is not repeated.
    material->SetCustomPropertyBool("hair/isCurrentHairStrand", true, CustomPropertyFlag_Saved);
    QTV_OS::PrintWarning("Setting the material '%s' for current hair strand", material->GetName().c_str());
    return i;
  }
  if (!create) return -1;
  std::string name;
  // Counts up to the first free name, ignoring case: when the list has "hairstrands-1", the new
  // one is "HairStrands-2". The list is finite, so the loop ends.
  for (int32_t n = 1;; ++n) {
    name = "HairStrands-" + std::to_string(n);
    bool taken = false;
    for (int32_t i = 0; i < count && !taken; ++i) {
      QTV_Material* material = materials.GetMaterialAt(i);
      taken = material && StrCmpNoCase(material->GetName().c_str(), name.c_str()) == 0;
    }
    if (!taken) break;
  }
  auto* material = new QTV_Material;
  material->SetName("%s", name.c_str());
  QTV_OS::PrintWarning("Creating the material '%s' for current hair strand", name.c_str());
  material->SetCustomPropertyBool("hair/isStrand", true, CustomPropertyFlag_Saved);
  material->SetCustomPropertyBool("hair/isCurrentHairStrand", true, CustomPropertyFlag_Saved);
  materials.AppendMaterial(material);
  return materials.GetMaterialListCount() - 1;
}

bool QTV_HairStrandCreator::BuildStrand() {
  QTV_TRACE("QTV_HairStrandCreator::BuildStrand", 1);
  QTV_Mesh* mesh = MeshOfId(growthMeshId);
  if (!mesh) return false;
  if (!fixedWidthMode) {
    // The strand stands along the middle of the normals at the two ends of the drag: (0, 1, 0) and
    // (1, 0, 0) give about (0.71, 0.71, 0).
    for (int i = 0; i < 3; ++i) clickNormal[i] = (clickNormal[i] + endNormal[i]) * 0.5f;
    QTV_NormalizeApprox(clickNormal);
  }
  // At least one quad each way, as both counts are divisors further down.
  const int32_t w = std::max(1, RoundHalfUp(widthDivisions));
  const int32_t l = std::max(1, RoundHalfUp(lengthDivisions));
  const float size = GetGrowthSurfaceSize();
  // Length is a factor: 0.4 on a growth surface of size 50 gives a strand 20 long.
  const float strandLength = size * length;
  float strandWidth = size * width;
  if (!fixedWidthMode) {
    const float d[3] = {startPoint[0] - endPoint[0], startPoint[1] - endPoint[1], startPoint[2] - endPoint[2]};
    strandWidth = Length(d);
    if (strandWidth < kEpsilon) {
      QTV_OS::PrintWarning("Strand with is too small. Please click and drag to define the strand width");
      return false;
    }
  }
  const int32_t material = GetCurrentStrandMaterial(mesh, true);

  // The twin is mirrored about the mesh's symmetry plane, which lies at the
  // symmetry offset on the axis: a coordinate c becomes 2 * offset - c.
  QTV_SymmetryManagerInterface& symmetryManager = QTV_SymmetryManagerInterface::Get();
  const bool symmetric = symmetryManager.IsSymmetryActiveFor(mesh);
  const int32_t axis = std::clamp(mesh->GetSymmetryContainer().symmetryAxis, 0, 2);
  const float offset = mesh->GetSymmetryContainer().symmetryOffset;
  int32_t passes = symmetric ? 2 : 1;
  if (symmetric) {
    // Keeps the strand from leaning over the plane into its twin. A normal that points to the
    // other side is turned almost parallel to the plane: (0.6, 0.8, 0) on axis 0 without
    // FlipSymmetry becomes about (-0.001, 1, 0).
    if (symmetryManager.FlipSymmetry && clickNormal[axis] < 0.0f) {
      clickNormal[axis] = 0.001f;
      QTV_NormalizeApprox(clickNormal);
    } else if (!symmetryManager.FlipSymmetry && clickNormal[axis] > 0.0f) {
      clickNormal[axis] = -0.001f;
      QTV_NormalizeApprox(clickNormal);
    }
    const bool startBelow = startPoint[axis] - offset < 0.0f;
    const bool endBelow = endPoint[axis] - offset < 0.0f;
    if (startBelow != endBelow) {
      // The width line crosses the plane: one strand, symmetric to the plane.
      if (fixedWidthMode) {
        // In fixed mode the line is centred on the plane and laid along the axis: an offset of 0
        // and a width of 2 put the ends at -1 and 1.
        clickPoint[axis] = offset;
        for (int i = 0; i < 3; ++i) startPoint[i] = endPoint[i] = clickPoint[i];
        startPoint[axis] -= strandWidth * 0.5f;
        endPoint[axis] += strandWidth * 0.5f;
      } else {
        // In drag mode the end becomes the mirror image of the start: -0.7 with an offset of 0
        // gives 0.7. The width measured earlier no longer fits and is taken again in the pass.
        for (int i = 0; i < 3; ++i) endPoint[i] = startPoint[i];
        endPoint[axis] = Mirror(startPoint[axis], offset);
      }
      // Without its part on the axis the normal lies in the plane, so both halves of the strand
      // match. The strand is then its own twin, and one pass is enough.
      clickNormal[axis] = 0.0f;
      QTV_NormalizeApprox(clickNormal);
      passes = 1;
    }
  }

  QTV_Object* object = mesh->GetUtilitiesContainer().GetObject();
  const int32_t columns = w + 1, rows = l + 1;
  for (int32_t pass = 0; pass < passes; ++pass) {
    if (pass == 1) {
      // The normal is a direction, so it only changes sign, while the points are reflected about
      // the offset.
      clickNormal[axis] = -clickNormal[axis];
      startPoint[axis] = Mirror(startPoint[axis], offset);
      endPoint[axis] = Mirror(endPoint[axis], offset);
    }
    // Read in each pass, because the first pass has already grown the mesh by one strand.
    const int32_t v0 = mesh->GetVertexCount();
    const int32_t t0 = mesh->GetTextureVertexCount();
    const int32_t p0 = mesh->GetPolygonCount();
    // The undo step has to come before the counts change, so that it holds the mesh without this
    // strand.
    QTV_UndoManagerInterface::Get().AddUndoStep(object, kUndoHairStrandCreation, "Hair Strand Creation");
    if (QTV_Managers* managers = QTV_Managers::GetCurrent()) managers->StopAllBackgroundWork();
    mesh->SetVertexCount(v0 + columns * rows);
    mesh->SetTextureVertexCount(t0 + columns * rows);
    if (QTV_MorphManager* morphs = QTV_GetMorphManager()) morphs->RebuildMorphUnions();
    mesh->SetPolygonCount(p0 + w * l);

    // The grid: texture vertex (j / w, i / l), one quad per cell, row by row.
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t j = 0; j < columns; ++j) {
        float* uv = mesh->GetTextureVertices()[t0 + i * columns + j];
        uv[0] = static_cast<float>(j) / static_cast<float>(w);
        uv[1] = static_cast<float>(i) / static_cast<float>(l);
      }
    auto at = [&](int32_t r, int32_t c) { return r * columns + c; };
    for (int32_t k = 0; k < l; ++k)
      for (int32_t j = 0; j < w; ++j) {
        QTV_Polygon* quad = mesh->GetPolygon(p0 + k * w + j);
        quad->material = static_cast<int16_t>(material);
        quad->group = 0;
        quad->SetCornerCount(4);
        // Mirroring reverses the winding, so the second pass lists the corners the other way round
        // from the same first corner. With one quad across, the first cell is 0, 1, 3, 2 in the
        // first pass and 0, 2, 3, 1 in the second.
        const int32_t pass0[4] = {at(k, j), at(k, j + 1), at(k + 1, j + 1), at(k + 1, j)};
        const int32_t pass1[4] = {at(k, j), at(k + 1, j), at(k + 1, j + 1), at(k, j + 1)};
        const int32_t* corner = pass == 0 ? pass0 : pass1;
        for (int32_t c = 0; c < 4 && quad->corners; ++c) {
          quad->corners[c].vertex = v0 + corner[c];
          quad->corners[c].textureVertex = t0 + corner[c];
          quad->corners[c].normal = -1;
        }
      }

    // The placement: across the width line, out along the normal; the root
    // row QTV_HairRootDepth row lengths below the line's middle.
    if (!fixedWidthMode) {
      const float d[3] = {startPoint[0] - endPoint[0], startPoint[1] - endPoint[1], startPoint[2] - endPoint[2]};
      strandWidth = Length(d);
    }
    float direction[3], across[3], mid[3];
    GetWidthDirection(direction, startPoint, endPoint, clickNormal);
    Cross(clickNormal, direction, across);
    Cross(across, clickNormal, across);
    for (int i = 0; i < 3; ++i) mid[i] = (startPoint[i] + endPoint[i]) * 0.5f;
    // With a length of 20, 20 rows and a depth of 0.1 this is 10 - 0.1 = 9.9. Row 0 then lands
    // 19.9 out along the normal and the last row 0.1 below the surface, which keeps the root from
    // showing a gap.
    const float rootOffset = strandLength * 0.5f - strandLength / static_cast<float>(l) * QTV_HairRootDepth;
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t j = 0; j < columns; ++j) {
        const float a = static_cast<float>(j) / static_cast<float>(w) - 0.5f;
        const float b = static_cast<float>(i) / static_cast<float>(l) - 0.5f;
        float* p = mesh->GetBasePositions()[v0 + at(i, j)];
        for (int e = 0; e < 3; ++e)
          p[e] = mid[e] + strandWidth * a * across[e] - (strandLength * b - rootOffset) * clickNormal[e];
      }

    // The orientation: quads whose summed normal points down are turned so
    // that it points up.
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t p = p0; p < p0 + w * l; ++p) {
      float n[3];
      QTV_HairPolygonNormal(*mesh, p, n);
      for (int e = 0; e < 3; ++e) sum[e] += n[e];
    }
    // Brought to unit length so that the test below does not depend on the size or number of the
    // quads.
    QTV_NormalizeApprox(sum);
    if (sum[1] < -kEpsilon)
      for (int32_t p = p0; p < p0 + w * l; ++p) QTV_ReversePolygonWinding(*mesh, p);

    // The rebuild copies the positions into the displayed ones, rebuilds the
    // normals, bounds and lookups, and drops the hair caches.
    mesh->ClearFixedAssetMark();
    mesh->GetHotSelectionContainer().GetSelectedVertexCount();
  }
  // Clearing both ends the gesture: another release builds nothing and OnMotion ignores the mesh.
  dragging = false;
  growthMeshId = 0;
  QTV_HairAfterStrandCountChange(*mesh);
  QTV_IOManagerInterface::Get().ProcessAfterLoad();
  QTV_PostEvent(kEventInterfaceRefresh);
  return true;
}
