// The hover text: what lies under the resting mouse (viewport and display
// mode, object, polygon with its corners, the nearest corner, its texture
// coordinates) with a warning above it when the polygon cannot or should not
// be edited with the current tool. Built on the interface thread from the
// hover thread's result and handed to the interface hint.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/QTV_Engine.h"
#include "layers/QTV_DisplayGroup.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_BaseClassA.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportHoverManager.h"

namespace {

// The single-precision machine epsilon. QTV_AppendNumber treats a magnitude at or below it as zero
// and prints it without decimals.
constexpr float kEpsilon = 1.1920929e-7f;
// The polygon line writes out at most this many corners; a polygon with more of them ends its list
// with "...".
constexpr int32_t kListedCorners = 10;

// Polygon flag bits.
constexpr uint32_t kPolygonLocked = 4;
// Tested when the engine's selection mode is 1; mode 0 looks at kVertexSelected on the corners
// instead.
constexpr uint32_t kPolygonSelected = 64;
// This bit and the two overlap bits below count only while the paint brush is the current tool,
// see UpdatePolyInfoNode.
constexpr uint32_t kPolygonOutOfRange = 512;
constexpr uint32_t kPolygonOverlapping = 1024;
// Gives no warning by itself: it only sharpens the overlap warning when kPolygonOverlapping is set
// too.
constexpr uint32_t kPolygonExcessiveOverlap = 2048;
// Vertex flag bit.
constexpr uint32_t kVertexSelected = 128;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// Mode 3 is named after the viewport's material channel, so the channel "Color" gives "Color
// Maps". A mode not listed gives an empty string and leaves the label in the hover text without a
// value.
std::string DisplayModeText(const QTV_Viewport& viewport) {
  switch (viewport.DisplayMode) {
    case 1: return Text(1133);
    case 2: return Text(1134);
    case 3: return std::string(viewport.MaterialChannelName.c_str()) + " Maps";
    case 4: return Text(1135);
    case 5: return Text(1806);
    default: return std::string();
  }
}

// The hover result carries an id, with 0 for no object. The cast also turns an id that belongs to
// something other than an object into null, so callers have to test the result.
QTV_Object* ObjectById(int32_t id) {
  if (id == 0) return nullptr;
  return dynamic_cast<QTV_Object*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id)));
}

// Whether a selection is present: the objects that hold one have at least
// one selected vertex in all.
bool IsSelectionPresent() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return false;
  int32_t count = 0;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(1); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    if (QTV_Mesh* mesh = object->GetMesh()) count += mesh->GetHotSelectionContainer().GetSelectedVertexCount();
  }
  return count > 0;
}

// The polygon lies outside a present selection of the current tool.
bool IsWeaklySelected(QTV_Mesh* mesh, int32_t polygon) {
  // The tool is asked first, because IsSelectionPresent walks the objects and that walk is wasted
  // when the tool ignores selections.
  if (!QTV_ToolManagerInterface::Get().CurrentToolRespectsSelection() || !IsSelectionPresent()) return false;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  // Without an engine the corners' vertex flags decide, as in mode 0.
  const int32_t type = engine ? engine->selectionMode : 0;
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  if (type == 0) {
    // One selected corner is enough to count as selected: with corners 5, 8 and 9 of which only 8
    // carries the flag, the loop returns false at the second corner.
    const int32_t n = mesh->GetPolygonCornerCount(polygon);
    for (int32_t i = 0; i < n; ++i)
      if (flags.IsVertexFlagSet(mesh->GetPolygonCornerVertex(polygon, i), kVertexSelected)) return false;
    return true;
  }
  if (type == 1) return !flags.IsPolygonFlagSet(polygon, kPolygonSelected);
  // Selection modes other than 0 and 1 give no warning.
  return false;
}

// Applies when fading is switched on and the current tool uses it. The polygon number indexes the
// normals directly, so the caller must have checked its range, as UpdatePolyInfoNode does.
bool IsSteepForFade(QTV_Mesh* mesh, int32_t polygon, const QTV_Viewport& viewport) {
  QTV_FadeByAngleManager& fade = QTV_FadeByAngleManager::Get();
  if (!fade.enabled || !QTV_ToolManagerInterface::Get().CurrentToolFadesByAngle()) return false;
  const float* normal = mesh->GetPolygonNormals()[polygon];
  return fade.ComputeFadeFactor(viewport.ViewDirection, normal) < 0.4f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

void QTV_AppendNumber(std::string& text, float value, int32_t precision) {
  const float magnitude = std::fabs(value);
  int32_t decimals = 0;
  // Zero has to stay out of the logarithm, whose minus infinity cannot be converted to an integer;
  // it prints as "0".
  if (magnitude > kEpsilon) {
    // With precision 4, the value 12.34 has a logarithm of about 1.09, so k is 1 and 4 - 1 - 1 = 2
    // decimals give "12.34". The value 12345 has k = 4, which is not below the precision, and
    // prints without decimals.
    const int32_t k = static_cast<int32_t>(std::log10(magnitude));  // truncated toward zero
    if (k >= 0)
      decimals = k < precision ? precision - k - 1 : 0;
    else
      decimals = std::min(-k, precision);
  }
  char format[16];
  // Builds the real format in a first step: the percent sign goes in as a character, so 2 decimals
  // make "%.2f".
  std::snprintf(format, sizeof(format), "%c.%df", '%', decimals);
  char number[64];
  std::snprintf(number, sizeof(number), format, static_cast<double>(value));
  text += number;
}

// Projects each corner and keeps the one nearest on the screen. The outputs position and uv are
// written only when there is something to store, so the caller must initialise them; uv belongs to
// the returned corner only while textureVertex is not -1.
void FindClosestPolyCorner(QTV_Mesh* mesh, const QTV_Viewport* viewport, int32_t polygon, float nx, float ny,
                           int32_t& vertex, int32_t& textureVertex, float position[3], float uv[2]) {
  vertex = -1;
  textureVertex = -1;
  if (!mesh || !viewport) return;
  // Points are row vectors with the translation in m[12] and m[13]. Depth is not computed, because
  // nearness is judged on the screen plane alone.
  const float* m = viewport->ViewProjectionMatrix;
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  float nearest = 1e30f;
  const int32_t n = mesh->GetPolygonCornerCount(polygon);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = mesh->GetPolygonCornerVertex(polygon, i);
    const float* p = positions[v];
    const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    const float distance = std::sqrt((x - nx) * (x - nx) + (y - ny) * (y - ny));
    // Written so that a distance that is not a number is skipped as well; of two equally near
    // corners the earlier one stays.
    if (!(nearest > distance)) continue;
    vertex = v;
    // The stored position is the mesh's displayed one, not the projected one, since it is shown to
    // the user.
    for (int k = 0; k < 3; ++k) position[k] = p[k];
    textureVertex = mesh->GetPolygonCornerTextureVertex(polygon, i);
    if (textureVertex != -1) {
      const float* t = mesh->GetTextureVertices()[textureVertex];
      uv[0] = t[0];
      uv[1] = t[1];
    }
    nearest = distance;
  }
}

// Answers from a finished culling result and starts no calculation; while none is ready the
// polygon counts as visible.
bool IsPolyCulled(QTV_Mesh* mesh, int32_t polygon) {
  QTV_CullingManager& culling = QTV_CullingManager::Get();
  const int32_t method = culling.GetEffectiveMethod();
  if (method == QTV_CULL_SMART || method == QTV_CULL_PER_PIXEL || method == QTV_CULL_PER_PIXEL_HARD) return false;
  if (!culling.IsResultReady(false)) return false;
  int32_t toolMethod = 0;
  if (!QTV_ToolManagerInterface::Get().GetCurrentToolCullingMethod(method, toolMethod) || toolMethod == QTV_CULL_NONE)
    return false;
  // Only a mesh that offers the culling query can be culled.
  auto* cullingMesh = dynamic_cast<QTV_CullingMesh*>(mesh);
  if (!cullingMesh) return false;
  const int32_t n = mesh->GetPolygonCornerCount(polygon);
  // A single hidden corner is enough to report the polygon.
  for (int32_t i = 0; i < n; ++i)
    if (culling.IsVertexHidden(*cullingMesh, mesh->GetPolygonCornerVertex(polygon, i))) return true;
  return false;
}

bool IsPolyOnSymmetricSide(QTV_Mesh* mesh, int32_t polygon) {
  if (!QTV_SymmetryManagerInterface::Get().IsSymmetryActiveFor(mesh)) return false;
  const int32_t partner = mesh->GetSymmetryContainer().GetPartnerPolygon(polygon);
  // For polygon 7, a partner 12 gives true, while -1 or 7 itself gives false.
  return partner >= 0 && partner != polygon;
}

// ---------------------------------------------------------------------------
// The warning and the text

void QTV_ViewportHoverManager::UpdatePolyInfoNode() {
  // Cleared before the early returns, so that the warning of an earlier polygon cannot stay
  // behind.
  polyInfoText.clear();
  int32_t id = 0, p = -1, x = -1, y = -1;
  QTV_Viewport* viewport = nullptr;
  if (!GetHoverResult(id, p, x, y, viewport) || id == 0 || !viewport) return;
  QTV_Object* object = ObjectById(id);
  QTV_Mesh* m = object ? object->GetMesh() : nullptr;
  // The number comes from an earlier pick, so it is compared with the present polygon count before
  // flags and normals are read with it.
  if (!m || p < 0 || p >= m->GetPolygonCount()) return;

  const bool paintTool = QTV_ToolManagerInterface::Get().IsPaintBrushCurrent();
  const QTV_MeshFlagsContainer& flags = m->GetFlagsContainer();
  const bool locked = flags.IsPolygonFlagSet(p, kPolygonLocked);
  const bool outOfRange = paintTool && flags.IsPolygonFlagSet(p, kPolygonOutOfRange);
  const bool overlapping = paintTool && flags.IsPolygonFlagSet(p, kPolygonOverlapping);
  const bool excessive = paintTool && flags.IsPolygonFlagSet(p, kPolygonExcessiveOverlap);
  // Reference objects are not marked by the mesh yet; the test stays false.
  const bool reference = false;

  // The first match wins, so a locked polygon that also overlaps shows only the lock text. The
  // combined overlap test has to precede the plain one, which would otherwise hide it.
  if (locked)
    polyInfoText = Text(1663);
  else if (outOfRange)
    polyInfoText = "OUT OF UV {0..1} RANGE. Cannot paint.";
  else if (reference)
    polyInfoText = Text(1760);
  else if (IsPolyOnSymmetricSide(m, p))
    polyInfoText = Text(1592);
  else if (IsWeaklySelected(m, p))
    polyInfoText = Text(1664);
  else if (overlapping && excessive)
    polyInfoText = "Excessive OVERLAPPING in texture space. Cannot paint.";
  else if (overlapping)
    polyInfoText = Text(1665);
  else if (IsPolyCulled(m, p))
    polyInfoText = Text(1666);
  else if (IsSteepForFade(m, p, *viewport))
    polyInfoText = Text(1667);
}

// Takes the warning from polyInfoText, so UpdatePolyInfoNode has to run first for the same result.
// When it returns false, text is empty.
bool QTV_ViewportHoverManager::BuildHoverText(std::string& text, bool& warning) {
  text.clear();
  warning = false;
  int32_t id = 0, p = -1, x = -1, y = -1;
  QTV_Viewport* viewport = nullptr;
  // The return value is not needed: without a result the viewport comes back null.
  GetHoverResult(id, p, x, y, viewport);
  if (!viewport) return false;

  const std::string viewportLine =
      "[b]Viewport:[/b] " + std::string(viewport->GetName().c_str()) + " [b]Display Mode:[/b] " + DisplayModeText(*viewport) + "\n";
  QTV_Object* object = ObjectById(id);
  // Over empty space the viewport line alone is still worth showing.
  if (!object) {
    text = viewportLine;
    return true;
  }
  QTV_Mesh* mesh = object->GetMesh();
  if (!mesh || p < 0 || p >= mesh->GetPolygonCount()) return false;

  const std::string warningPart = polyInfoText.empty() ? std::string() : polyInfoText + "\n";
  const std::string objectLine = "[b]Object:[/b] " + std::string(object->GetName().c_str()) + "\n";
  QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();

  std::string polygonPart = "[b]Polygon:[/b] " + std::to_string(p) + "    [b]Select:[/b] ";
  // Selection is shown as a percentage: 0.5 becomes 50, printed as "50".
  QTV_AppendNumber(polygonPart, selection.GetPolygonSelection(p) * 100.0f, 1);
  const int32_t n = mesh->GetPolygonCornerCount(p);
  polygonPart += "\n    [b]Point Count:[/b]: ";
  QTV_AppendNumber(polygonPart, static_cast<float>(n), 0);
  polygonPart += "\n    [b]Points:[/b] ";
  const int32_t listed = std::min(n, kListedCorners);
  for (int32_t i = 0; i < listed; ++i) {
    polygonPart += " {";
    QTV_AppendNumber(polygonPart, static_cast<float>(mesh->GetPolygonCornerVertex(p, i)), 0);
    const int32_t t = mesh->GetPolygonCornerTextureVertex(p, i);
    // A corner without a texture vertex shows its vertex alone, as {12} instead of {12, 40}.
    if (t != -1) {
      polygonPart += ", ";
      QTV_AppendNumber(polygonPart, static_cast<float>(t), 0);
    }
    polygonPart += "}";
    if (i + 1 < listed) polygonPart += ", ";
  }
  if (n > kListedCorners) polygonPart += "...";
  polygonPart += "\n";

  int32_t vertex = -1, textureVertex = -1;
  float position[3] = {0.0f, 0.0f, 0.0f}, uv[2] = {0.0f, 0.0f};
  // The result holds the mouse in pixels, while the corner search measures in normalised
  // coordinates.
  FindClosestPolyCorner(mesh, viewport, p, viewport->ScreenToNormalizedX(static_cast<float>(x)),
                        viewport->ScreenToNormalizedY(static_cast<float>(y)), vertex, textureVertex, position, uv);
  std::string vertexLine, uvLine;
  // Stays -1 for a polygon without corners, and both the vertex and the UV line are then left out.
  if (vertex != -1) {
    vertexLine = "[b]Vertex:[/b] " + std::to_string(vertex) + ", {";
    for (int k = 0; k < 3; ++k) {
      if (k) vertexLine += ", ";
      QTV_AppendNumber(vertexLine, position[k], 4);
    }
    vertexLine += "}    [b]Select:[/b] ";
    QTV_AppendNumber(vertexLine, selection.GetVertexSelection(vertex) * 100.0f, 1);
    vertexLine += "\n";
    if (textureVertex != -1) {
      uvLine = "[b]UV:[/b] " + std::to_string(textureVertex) + ", {";
      QTV_AppendNumber(uvLine, uv[0], 4);
      uvLine += ", ";
      QTV_AppendNumber(uvLine, uv[1], 4);
      uvLine += "}\n";
    }
  }
  // The display groups holding the polygon, in list order.
  std::string groupPart;
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
  const int32_t groupCount = layers.GetDisplayGroupCount();
  for (int32_t i = 0; i < groupCount; ++i) {
    QTV_DisplayGroup* group = layers.GetDisplayGroupByIndex(i);
    if (!group || !group->ContainsPolygon(mesh, static_cast<uint32_t>(p))) continue;
    // The heading is written with the first group found, so a polygon in no group gets no empty
    // section.
    if (groupPart.empty()) groupPart = "[b]In Layers...[/b]\n";
    groupPart += "    " + std::string(group->GetName().c_str()) + "\n";
  }
  // The display order differs from the building order: the vertex line stands before the polygon
  // part.
  text = warningPart + viewportLine + objectLine + vertexLine + polygonPart + uvLine + groupPart;
  warning = !warningPart.empty();
  return true;
}

// The warning is renewed first because BuildHoverText copies it into the text.
void QTV_ViewportHoverManager::ShowHoverText() {
  UpdatePolyInfoNode();
  std::string text;
  bool warning = false;
  if (!BuildHoverText(text, warning)) return;
  // The text goes in as an argument and not as the format, since object, viewport and group names
  // may contain percent signs.
  QTV_OS::PrintHint("%s", text.c_str());
}
