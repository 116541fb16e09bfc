// The OpenGL per-node functions: immediate mode on the GL thread, every
// polygon its own primitive.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "layers/QTV_DisplayGroup.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "rasterizer/QTV_BrushTileMapping.h"
#include "renderer/QTV_QuickRender.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_RendererNodes.h"
#include "renderer/QTV_RendererShared.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "viewports/QTV_ViewportManager.h"

// ---- Shared helpers ----

QTV_SelectionMarking::QTV_SelectionMarking(QTV_Mesh* mesh, bool marking) : mesh_(mesh) {
  // With marking off or no mesh, nothing below is sampled and no manager is asked. The conditions
  // that follow are read once, here, so a marking describes the state at construction, while the
  // selection weights and symmetry partners are looked up live in the factor methods.
  if (!marking || !mesh) return;
  selected_ = QTV_SelectionManagerInterface::Get().GetSelectedVertexCount() != 0;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  // Selection mode 1 is the polygon mode; without an engine the marking counts as not being in it.
  polygonMode_ = engine && engine->selectionMode == 1;
  symmetry_ = QTV_SymmetryManagerInterface::Get().IsSymmetryActiveFor(mesh);
  const QTV_ViewportManager* viewports = QTV_GetViewportManager();
  showing_ = QTV_ToolManagerInterface::Get().IsSelecting() || (viewports && viewports->IsTemporaryHotSelection());
}

// A polygon that is its own symmetry partner, as one on the symmetry plane may be, does not count
// as mirrored. The symmetry flag is tested first, so the mesh is not touched while symmetry is
// off.
bool QTV_SelectionMarking::Mirrored(int32_t polygon) const {
  return symmetry_ && mesh_->GetSymmetryContainer().GetPartnerPolygon(polygon) != polygon;
}

// Brightness of a polygon, from 0.4 to 1 for weights in 0..1. A mirrored polygon starts at 0.8,
// and a polygon weight w scales it by 0.5 + 0.5w, so unselected areas drop to half rather than to
// black. Example: mirrored with weight 0.5 gives 0.8 * 0.75 = 0.6.
float QTV_SelectionMarking::PolygonFactor(int32_t polygon) const {
  float f = Mirrored(polygon) ? 0.8f : 1.0f;
  if (PolygonWeights()) f *= 0.5f + 0.5f * mesh_->GetHotSelectionContainer().GetPolygonSelection(polygon);
  return f;
}

// The per-corner counterpart of PolygonFactor; the callers multiply the two. Weight 0 gives 0.5,
// weight 1 gives 1, and without vertex weights the result is a neutral 1.
float QTV_SelectionMarking::VertexFactor(int32_t vertex) const {
  return VertexWeights() ? 0.5f + 0.5f * mesh_->GetHotSelectionContainer().GetVertexSelection(vertex) : 1.0f;
}

void QTV_GetWireframeColour(float out[3]) { out[0] = out[1] = out[2] = 0.0f; }

// GL_POLYGON takes all vertices up to glEnd as one polygon, so polygons of five or more corners
// need a glBegin/glEnd pair of their own. GL expects them to be convex.
uint32_t QTV_PolygonPrimitive(int32_t corners) {
  return corners == 3 ? GL_TRIANGLES : (corners == 4 ? GL_QUADS : GL_POLYGON);
}

bool QTV_MaterialColorOf(QTV_Mesh* mesh, int32_t index, float out[3]) {
  QTV_Material* material = mesh ? mesh->GetMaterial(index) : nullptr;
  QTV_MaterialChannel* channel = material ? material->FindChannelByName("Color") : nullptr;
  if (!channel) return false;
  for (int i = 0; i < 3; ++i) out[i] = channel->color[i];
  return true;
}

// The index is clamped, so -5 gives entry 0 and 300 gives entry 255. The table is a function
// static: it is built on the first call and the returned pointer stays valid afterwards, which
// lets callers keep it.
const float* QTV_HeatColor(int32_t index) {
  struct Table {
    float entries[256][3];
    Table() {
      for (int i = 0; i < 256; ++i) {
        // c runs from 0 to 1 over the table and takes the hue from 240 (blue) down to 0 (red). The
        // saturation term starts at 0.5 and is capped at 1 from c = 0.05, so from entry 13 on it
        // no longer changes.
        const float c = static_cast<float>(i) / 255.0f;
        const float saturation = std::min(1.0f, std::max(0.0f, 10.0f * c + 0.5f));
        HSLToRGB(240.0f - 240.0f * c, 0.4f * (1.0f - c) + 0.5f * c, saturation, &entries[i][0], &entries[i][1],
                 &entries[i][2]);
      }
    }
  };
  static const Table table;
  return table.entries[std::clamp(index, 0, 255)];
}

namespace {

using Node = QTV_OctreeNode<int>;

// The polygon walk of the fill functions: every polygon its own primitive (a
// first quad continues the GL_QUADS opened at the start), flat or corner normals.
struct GLWalk {
  // A null node yields a null mesh, so callers need just the one test of walk.mesh before using
  // the other methods, which dereference it unchecked.
  GLWalk(QTV_Renderer4* renderer, Node* node)
      : data(renderer->GetRenderData()), node(node), mesh(node ? node->mesh : nullptr) {}
  // Leaves a primitive open; the caller must close it with glEnd after its loop, also when the
  // loop draws nothing or stops early.
  void Begin() {
    glBegin(GL_QUADS);
    first = true;
  }
  // Must be called with a primitive open, and leaves one open. For corner counts 4, 4, 3 the first
  // quad goes into the GL_QUADS from Begin, the second closes that and opens a new GL_QUADS, and
  // the triangle closes that and opens GL_TRIANGLES. If the first polygon is not a quad, the empty
  // GL_QUADS is closed without drawing anything.
  void StartPolygon(int32_t corners) {
    if (!(first && corners == 4)) {
      glEnd();
      glBegin(QTV_PolygonPrimitive(corners));
    }
    first = false;
  }
  // PolygonNormal and CornerNormal test the same flag in opposite ways, so callers call both and
  // just one sends a normal. One flat normal per polygon is enough because GL keeps the current
  // normal for the vertices that follow.
  void PolygonNormal(int32_t polygon) {
    if (data->FlatNormals) glNormal3fv(mesh->GetPolygonNormals()[polygon]);
  }
  void CornerNormal(int32_t polygon, int32_t corner) {
    if (data->FlatNormals) return;
    // Corner normals are indexed per polygon corner and not per vertex, so a vertex on a hard edge
    // can carry a different normal in each adjoining polygon.
    const auto& normals = mesh->GetDiscontinuousNormalsContainer();
    glNormal3fv(normals.GetCornerNormals()[normals.GetCornerNormalIndex(polygon, corner)]);
  }
  void Vertex(int32_t vertex) { glVertex3fv(mesh->GetDisplayedPositions()[vertex]); }
  // A node's range counts positions in the list of visible polygons, not polygon numbers, so i has
  // to be mapped before it is used on the mesh.
  int32_t Polygon(int32_t i) { return mesh->GetLookupsContainer().GetVisiblePolygon(i); }

  QTV_ViewportRenderData* data;
  Node* node;
  QTV_Mesh* mesh;
  bool first = true;
};

// Whether the tint applies: an on-screen draw with a selection or symmetry.
bool TintActive(const QTV_ViewportRenderData* data, const QTV_SelectionMarking& marking) {
  return data->ShowSelectionTint && marking.Active();
}

// The surface of a colour per corner, tinted by selection and symmetry.
template <class CornerColour>
void DrawTintedSurface(QTV_Renderer4* renderer, Node* node, CornerColour&& cornerColour) {
  GLWalk walk(renderer, node);
  if (!walk.mesh) return;
  QTV_Mesh* mesh = walk.mesh;
  const QTV_SelectionMarking marking(mesh, true);
  const bool tint = TintActive(walk.data, marking);
  // Lets glColor drive the diffuse material while GL_COLOR_MATERIAL is enabled, which is left to
  // the caller. It stands before Begin because GL rejects this call between glBegin and glEnd.
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  walk.Begin();
  for (int32_t i = node->polygonBegin; i < node->polygonEnd; ++i) {
    const int32_t polygon = walk.Polygon(i);
    const int32_t n = mesh->GetPolygonCornerCount(polygon);
    walk.StartPolygon(n);
    walk.PolygonNormal(polygon);
    const float polygonFactor = tint ? marking.PolygonFactor(polygon) : 1.0f;
    for (int32_t c = 0; c < n; ++c) {
      const int32_t vertex = mesh->GetPolygonCornerVertex(polygon, c);
      float colour[3];
      cornerColour(vertex, colour);
      // Both factors multiply: a mirrored polygon with a vertex of weight 0, and no polygon
      // weights, is drawn at 0.8 * 0.5 = 0.4 of its colour.
      const float d = tint ? polygonFactor * marking.VertexFactor(vertex) : 1.0f;
      glColor3f(colour[0] * d, colour[1] * d, colour[2] * d);
      walk.CornerNormal(polygon, c);
      walk.Vertex(vertex);
    }
  }
  glEnd();
  // The current colour is GL state that outlives this function, so it goes back to white for
  // whatever is drawn next.
  glColor3f(1.0f, 1.0f, 1.0f);
}

const char* ViewportChannel(QTV_ViewportRenderData* data) {
  const char* channel = QTV_ViewportManagerInterface::Get().GetViewportChannelName(&data->Camera);
  return channel ? channel : "Color";
}

QTV_GL_Texture* NoUVMapTexture() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->noUVMapTexture : nullptr;
}

}  // namespace

void DrawOctreeNode_SimpleGrey_GL(QTV_Renderer4* renderer, Node* node) {
  DrawTintedSurface(renderer, node, [](int32_t, float colour[3]) {
    colour[0] = 0.7f, colour[1] = 0.7f, colour[2] = 0.8f;
  });
}

void DrawOctreeNode_ConcaveShading_GL(QTV_Renderer4* renderer, Node* node) {
  // Checked here as well as in DrawTintedSurface, because the mesh is already used before that
  // call.
  if (!node || !node->mesh) return;
  QTV_Mesh* mesh = node->mesh;
  mesh->GetConcaveContainer().InvalidateAll();
  DrawTintedSurface(renderer, node, [mesh](int32_t vertex, float colour[3]) {
    // The sign of m picks the ramp, so at most one of t and s is non-zero. At 0 the colour is the
    // brown (0.6, 0.3, 0.15); positive values run to dark blue (0, 0, 0.4) at 1, and negative ones
    // blend to white at -1. Example: m = -0.5 gives s = 0.5 and (0.8, 0.65, 0.575).
    const float m = mesh->GetConcaveContainer().GetConcavity(vertex);
    // The exponent below 1 makes small positive values show sooner: 0.5 becomes about 0.59.
    const float t = std::pow(std::clamp(m, 0.0f, 1.0f), 0.75f);
    const float s = std::clamp(-m, 0.0f, 1.0f);
    const float base[3] = {0.6f - 0.6f * t, 0.3f - 0.3f * t, 0.15f + 0.25f * t};
    for (int i = 0; i < 3; ++i) colour[i] = base[i] + (1.0f - base[i]) * s;
  });
}

void DrawOctreeNode_BrushTile_GL(QTV_Renderer4* renderer, Node* node) {
  GLWalk walk(renderer, node);
  if (!walk.mesh) return;
  QTV_Mesh* mesh = walk.mesh;
  QTV_BrushTileMapping* tiles = QTV_BrushTileMapping::Get();
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glColor3f(1.0f, 1.0f, 1.0f);
  bool textured = false;
  QTV_BrushTileManagerInterface& tileManager = QTV_BrushTileManagerInterface::Get();
  if (QTV_ImageMap* image = tileManager.IsBrushImageLoaded() ? tileManager.GetBrushImage() : nullptr) {
    // The texture is brought up to date before its name is read. A name of 0 leaves the surface
    // untextured, and the flag then skips the unbinding at the end.
    image->UpdateGLTexture();
    if (image->GetTextureName()) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, image->GetTextureName());
      // Repeat wrapping lets coordinates outside 0..1 tile the brush image over the surface.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      textured = true;
    }
  }
  // Fetched once, so the whole node is drawn with one mapping.
  const QTV_BrushTileMap map = tiles ? tiles->GetTileMap() : QTV_BrushTileMap();
  walk.Begin();
  for (int32_t i = node->polygonBegin; i < node->polygonEnd; ++i) {
    // Breaks rather than returns, so that the glEnd and the texture cleanup below still run.
    if (walk.data->CancelRequested) break;
    const int32_t polygon = walk.Polygon(i);
    const int32_t n = mesh->GetPolygonCornerCount(polygon);
    walk.StartPolygon(n);
    walk.PolygonNormal(polygon);
    // The average of the polygon's corners, handed to MapPoint with each corner. Example: corners
    // (0,0,0), (2,0,0), (2,2,0), (0,2,0) give (1,1,0).
    float centre[3] = {0, 0, 0};
    for (int32_t c = 0; c < n; ++c) {
      const float* p = mesh->GetDisplayedPositions()[mesh->GetPolygonCornerVertex(polygon, c)];
      for (int k = 0; k < 3; ++k) centre[k] += p[k] / static_cast<float>(n);
    }
    for (int32_t c = 0; c < n; ++c) {
      const int32_t vertex = mesh->GetPolygonCornerVertex(polygon, c);
      // Stays at zero when there is no tile mapping.
      float uvw[3] = {0, 0, 0};
      if (tiles) map.MapPoint(uvw, mesh->GetDisplayedPositions()[vertex], centre);
      glTexCoord3fv(uvw);
      walk.CornerNormal(polygon, c);
      walk.Vertex(vertex);
    }
  }
  glEnd();
  if (textured) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
}

void DrawOctreeNode_ResolutionVisualizer_GL(QTV_Renderer4* renderer, Node* node) {
  GLWalk walk(renderer, node);
  if (!walk.mesh) return;
  QTV_Mesh* mesh = walk.mesh;
  const bool hasUVs = mesh->GetTextureVertexCount() > 0;
  const char* channel = ViewportChannel(walk.data);
  glColor3f(1.0f, 1.0f, 1.0f);
  bool placeholder = false, coloured = false;
  // Switches to the placeholder look: white under the engine's texture, or plain white if there is
  // none. It sets a texture, so it has to run outside glBegin/glEnd; its callers see to that.
  auto usePlaceholder = [&]() {
    if (QTV_GL_Texture* texture = NoUVMapTexture()) {
      texture->Set();
      placeholder = true;
    }
    coloured = false;
    glColor3f(1.0f, 1.0f, 1.0f);
  };
  // Without texture vertices this one call serves the whole node, since the material switch in the
  // loop requires them.
  if (!hasUVs) usePlaceholder();
  walk.Begin();
  int32_t previousMaterial = -1;
  bool firstPolygon = true;
  for (int32_t i = node->polygonBegin; i < node->polygonEnd; ++i) {
    if (walk.data->CancelRequested) break;
    const int32_t polygon = walk.Polygon(i);
    const int32_t n = mesh->GetPolygonCornerCount(polygon);
    // The separate first-polygon test makes the setup run even when the first material index
    // equals the initial -1.
    if (hasUVs && (firstPolygon || mesh->GetPolygonMaterial(polygon) != previousMaterial)) {
      previousMaterial = mesh->GetPolygonMaterial(polygon);
      // Texture state cannot change inside a primitive, so the open one is closed first. Reopening
      // as GL_QUADS with `first` set puts the walk back in the state Begin leaves, which
      // StartPolygon relies on.
      glEnd();
      // Only the presence of a map matters here: the surface is coloured by its texture
      // coordinates, with texturing off, and the map itself is not sampled.
      if (mesh->GetMaterialContainer().GetPolygonMapBinding(channel, polygon)) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        coloured = true;
      } else {
        usePlaceholder();
      }
      glBegin(GL_QUADS);
      walk.first = true;
    }
    firstPolygon = false;
    walk.StartPolygon(n);
    walk.PolygonNormal(polygon);
    for (int32_t c = 0; c < n; ++c) {
      float uv[2] = {0.0f, 0.0f};
      if (coloured) {
        const float* t = mesh->GetTextureVertices()[mesh->GetPolygonCornerTextureVertex(polygon, c)];
        // Red falls and green rises with u, blue rises with v, each scaled by 0.6. Example: uv
        // (0.25, 0.5) gives (0.45, 0.15, 0.3). The clamps act on coordinates outside 0..1: u = 2
        // gives red 0 and green 1.
        glColor3f(std::clamp((1.0f - t[0]) * 0.6f, 0.0f, 1.0f), std::clamp(t[0] * 0.6f, 0.0f, 1.0f),
                  std::clamp(t[1] * 0.6f, 0.0f, 1.0f));
      } else {
        // The coordinates are zero here, so the placeholder is sampled at a single point.
        glTexCoord2fv(uv);
      }
      walk.CornerNormal(polygon, c);
      walk.Vertex(mesh->GetPolygonCornerVertex(polygon, c));
    }
  }
  glEnd();
  glColor3f(1.0f, 1.0f, 1.0f);
  if (placeholder) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
}

void DrawOctreeNode_Textured_GL(QTV_Renderer4* renderer, Node* node) {
  GLWalk walk(renderer, node);
  if (!walk.mesh) return;
  QTV_Mesh* mesh = walk.mesh;
  // The caller's two-sided lighting setting is saved here and put back at the end; the plane is to
  // be lit from behind as well.
  GLint twoSided = 0;
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glColor3f(1.0f, 1.0f, 1.0f);
  glDisable(GL_TEXTURE_2D);
  const bool hasUVs = mesh->GetTextureVertexCount() > 0;
  int32_t previousMaterial = -1;
  walk.Begin();
  for (int32_t i = node->polygonBegin; i < node->polygonEnd; ++i) {
    const int32_t polygon = walk.Polygon(i);
    const int32_t n = mesh->GetPolygonCornerCount(polygon);
    const int32_t index = mesh->GetPolygonMaterial(polygon);
    walk.StartPolygon(n);
    if (index != previousMaterial) {
      previousMaterial = index;
      if (QTV_Material* material = mesh->GetMaterial(index)) {
        if (QTV_MaterialChannel* specular = material->FindChannelByName("Specular")) {
          const GLfloat colour[4] = {specular->color[0], specular->color[1], specular->color[2], 1.0f};
          glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
        }
        QTV_MaterialChannel* channel = material->FindChannelByName("Color");
        QTV_MaterialMapSource* source = channel ? channel->GetBoundMapSource() : nullptr;
        if (source) {
          // StartPolygon has just opened a primitive for this polygon with no vertices in it, so
          // closing it draws nothing. The texture calls need to be outside a primitive, and the
          // one reopened below must match this polygon's corner count.
          glEnd();
          source->UpdateGLTexture();
          glEnable(GL_TEXTURE_2D);
          glBindTexture(GL_TEXTURE_2D, source->GetTextureName());
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
          glBegin(QTV_PolygonPrimitive(n));
        } else {
          glDisable(GL_TEXTURE_2D);
        }
      }
    }
    for (int32_t c = 0; c < n; ++c) {
      if (hasUVs) glTexCoord2fv(mesh->GetTextureVertices()[mesh->GetPolygonCornerTextureVertex(polygon, c)]);
      // Takes the smooth vertex normals whatever FlatNormals says, instead of going through the
      // walk's normal methods.
      const float* normal = mesh->GetVertexNormals()[mesh->GetPolygonCornerVertex(polygon, c)];
      glNormal3fv(normal);
      walk.Vertex(mesh->GetPolygonCornerVertex(polygon, c));
    }
  }
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided);
}

void DrawOctreeNode_TexturedView_GL(QTV_Renderer4* renderer, Node* node) {
  GLWalk walk(renderer, node);
  if (!walk.mesh) return;
  QTV_Mesh* mesh = walk.mesh;
  QTV_ViewportRenderData* data = walk.data;
  const QTV_SelectionMarking marking(mesh, true);
  const bool tint = TintActive(data, marking);
  const bool hasUVs = mesh->GetTextureVertexCount() > 0;
  const char* channel = ViewportChannel(data);
  glColor3f(1.0f, 1.0f, 1.0f);
  // textureSet records that a texture was set at some point, for the cleanup at the end; sendUVs
  // belongs to the current material and says whether its own map is bound.
  bool textureSet = false, sendUVs = false;
  if (!hasUVs)
    if (QTV_GL_Texture* texture = NoUVMapTexture()) texture->Set(), textureSet = true;
  walk.Begin();
  int32_t previousMaterial = -1;
  bool firstPolygon = true;
  for (int32_t i = node->polygonBegin; i < node->polygonEnd; ++i) {
    const int32_t polygon = walk.Polygon(i);
    const int32_t n = mesh->GetPolygonCornerCount(polygon);
    walk.StartPolygon(n);
    if (data->CancelRequested) break;
    // As StartPolygon has already run, the glEnd in this block closes an empty primitive, and the
    // glBegin at its end opens one for the same corner count.
    if (hasUVs && (firstPolygon || mesh->GetPolygonMaterial(polygon) != previousMaterial)) {
      previousMaterial = mesh->GetPolygonMaterial(polygon);
      glEnd();
      glColor3f(1.0f, 1.0f, 1.0f);
      // Real coordinates are sent once a map with a texture name is bound; until then the corners
      // get (0, 0).
      sendUVs = false;
      if (QTV_MaterialMapSource* source = mesh->GetMaterialContainer().GetPolygonMapBinding(channel, polygon)) {
        source->UpdateGLTexture();
        if (source->GetTextureName()) {
          glEnable(GL_TEXTURE_2D);
          glBindTexture(GL_TEXTURE_2D, source->GetTextureName());
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
          textureSet = true;
          sendUVs = true;
        }
      } else if (QTV_GL_Texture* texture = NoUVMapTexture()) {
        texture->Set();
        textureSet = true;
      }
      glBegin(QTV_PolygonPrimitive(n));
    }
    firstPolygon = false;
    walk.PolygonNormal(polygon);
    const float polygonFactor = tint ? marking.PolygonFactor(polygon) : 1.0f;
    for (int32_t c = 0; c < n; ++c) {
      const int32_t vertex = mesh->GetPolygonCornerVertex(polygon, c);
      if (sendUVs)
        glTexCoord2fv(mesh->GetTextureVertices()[mesh->GetPolygonCornerTextureVertex(polygon, c)]);
      else
        glTexCoord2f(0.0f, 0.0f);
      if (tint) {
        // Equal red, green and blue change the brightness but not the hue. The colour is set
        // before glVertex, which captures the current colour, normal and texture coordinate.
        const float f = polygonFactor * marking.VertexFactor(vertex);
        glColor3f(f, f, f);
      }
      walk.CornerNormal(polygon, c);
      walk.Vertex(vertex);
    }
  }
  glEnd();
  glColor3f(1.0f, 1.0f, 1.0f);
  if (textureSet) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }
}

namespace {
// The walk of the layer, material and heat colours.
template <class PolygonColour, class CornerColour>
void DrawColouredSurface(QTV_Renderer4* renderer, Node* node, bool cancellable, const float start[3],
                         PolygonColour&& polygonColour, CornerColour&& cornerColour) {
  // Both callbacks run between glBegin and glEnd, so they may use glColor but no calls that change
  // texture or enable state. polygonColour runs once before a polygon's corners and cornerColour
  // before each vertex, so state set by the first can be read by the second.
  GLWalk walk(renderer, node);
  if (!walk.mesh) return;
  QTV_Mesh* mesh = walk.mesh;
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glColor3fv(start);
  walk.Begin();
  for (int32_t i = node->polygonBegin; i < node->polygonEnd; ++i) {
    const int32_t polygon = walk.Polygon(i);
    const int32_t n = mesh->GetPolygonCornerCount(polygon);
    walk.StartPolygon(n);
    // The primitive is open at this point, and the glEnd after the loop closes it.
    if (cancellable && walk.data->CancelRequested) break;
    polygonColour(polygon);
    walk.PolygonNormal(polygon);
    for (int32_t c = 0; c < n; ++c) {
      const int32_t vertex = mesh->GetPolygonCornerVertex(polygon, c);
      cornerColour(polygon, vertex);
      walk.CornerNormal(polygon, c);
      walk.Vertex(vertex);
    }
  }
  glEnd();
  glColor3f(1.0f, 1.0f, 1.0f);
}

// Layer and material colours: the current colour, tinted per corner.
void DrawGroupColours(QTV_Renderer4* renderer, Node* node, bool byMaterial) {
  if (!node || !node->mesh) return;
  QTV_Mesh* mesh = node->mesh;
  QTV_ViewportRenderData* data = renderer->GetRenderData();
  const QTV_SelectionMarking marking(mesh, true);
  const bool tint = TintActive(data, marking);
  const float white[3] = {1, 1, 1};
  // Shared by the two callbacks: the polygon one stores the untinted colour, the corner one scales
  // it. Tinting works from this copy because the tinted glColor calls overwrite GL's current
  // colour.
  float colour[3] = {1, 1, 1};
  int32_t previousMaterial = -1;
  QTV_LayerManagerInterface& layers = QTV_LayerManagerInterface::Get();
  DrawColouredSurface(
      renderer, node, true, white,
      [&](int32_t polygon) {
        if (!byMaterial) {
          // Each polygon in the colour of the display group that stands for it.
          QTV_DisplayGroup* group = layers.GetDisplayGroupOfPolygon(mesh, static_cast<uint32_t>(polygon));
          if (!group) return;
          for (int i = 0; i < 3; ++i) colour[i] = group->Color[i];
          glColor3fv(colour);
          return;
        }
        const int32_t index = mesh->GetPolygonMaterial(polygon);
        // Runs of polygons of one material skip the channel lookup by name.
        if (index == previousMaterial) return;
        previousMaterial = index;
        if (!QTV_MaterialColorOf(mesh, index, colour)) return;
        glColor3fv(colour);
      },
      [&](int32_t polygon, int32_t vertex) {
        if (!tint) return;
        // Example: a mirrored polygon without selection weights has b = 0.8, so a channel of 0.5
        // is sent as 0.4.
        const float b = marking.PolygonFactor(polygon) * marking.VertexFactor(vertex);
        glColor3f(b * colour[0], b * colour[1], b * colour[2]);
      });
}
}  // namespace

void DrawOctreeNode_LayerColors_GL(QTV_Renderer4* renderer, Node* node) { DrawGroupColours(renderer, node, false); }

void DrawOctreeNode_MaterialColors_GL(QTV_Renderer4* renderer, Node* node) { DrawGroupColours(renderer, node, true); }

void DrawOctreeNode_HotSelection_GL(QTV_Renderer4* renderer, Node* node) {
  if (!node || !node->mesh) return;
  QTV_Mesh* mesh = node->mesh;
  // Used for its Mirrored test alone; the selection weights are shown as heat colours instead of
  // as a tint.
  const QTV_SelectionMarking symmetry(mesh, true);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  const bool polygonMode = engine && engine->selectionMode == 1;
  // Outside the 0..255 that heat returns, so the first colour call is sent whatever its index.
  int32_t lastIndex = -10000;
  bool lastMirrored = false;
  int32_t polygonIndex = 0;
  bool mirrored = false;
  // Sends a colour when the index or the mirrored state differs from the last call, which saves GL
  // calls over evenly weighted areas. Mirrored polygons get the heat colour at 0.8 brightness. It
  // reads `mirrored`, so the polygon callback has to set that first.
  auto colourCall = [&](int32_t index) {
    if (index == lastIndex && mirrored == lastMirrored) return;
    lastIndex = index, lastMirrored = mirrored;
    const float* c = QTV_HeatColor(index);
    if (mirrored)
      glColor3f(c[0] * 0.8f, c[1] * 0.8f, c[2] * 0.8f);
    else
      glColor3fv(c);
  };
  // Clamps, then truncates: 0.5 gives 127, and 255 is reached at a weight of 1.
  auto heat = [](float w) { return static_cast<int32_t>(std::clamp(w, 0.0f, 1.0f) * 255.0f); };
  DrawColouredSurface(
      renderer, node, false, QTV_HeatColor(0),
      [&](int32_t polygon) {
        mirrored = symmetry.Mirrored(polygon);
        // In polygon mode one colour is set here and holds for all corners; otherwise the corner
        // callback sets one per vertex and GL interpolates between them under smooth shading.
        if (polygonMode) {
          polygonIndex = heat(mesh->GetHotSelectionContainer().GetPolygonSelection(polygon));
          colourCall(polygonIndex);
        }
      },
      [&](int32_t, int32_t vertex) {
        if (!polygonMode) colourCall(heat(mesh->GetHotSelectionContainer().GetVertexSelection(vertex)));
      });
}

namespace {
// Puts a capability back as it was unless released.
struct QTV_GLCapabilityScope {
  QTV_GLCapabilityScope(GLenum capability, bool enable) : capability(capability) {
    // The old state must be read before the change below, or there would be nothing to go back to.
    wasEnabled = glIsEnabled(capability) == GL_TRUE;
    enabled = enable;
    if (enable)
      glEnable(capability);
    else
      glDisable(capability);
  }
  // Touches GL only where the constructor really changed the state: a capability that was already
  // as requested is left alone.
  ~QTV_GLCapabilityScope() {
    if (released) return;
    if (wasEnabled && !enabled) glEnable(capability);
    if (!wasEnabled && enabled) glDisable(capability);
  }
  void Restore() {
    if (wasEnabled)
      glEnable(capability);
    else
      glDisable(capability);
    // Keeps the destructor from acting again, so later changes to the capability are not undone at
    // the end of the scope.
    released = true;
  }
  GLenum capability;
  bool wasEnabled = false, enabled = false, released = false;
};

void DrawOverlay(QTV_Renderer4* renderer, Node* node, bool wireframe) {
  if (!node || !node->mesh) return;
  QTV_Mesh* mesh = node->mesh;
  // The overlay is drawn unlit, with back faces included and against the depth buffer, whatever
  // the surface pass had set. The scopes remember the previous states.
  QTV_GLCapabilityScope lighting(GL_LIGHTING, false), cull(GL_CULL_FACE, false),
      material(GL_COLOR_MATERIAL, true), depth(GL_DEPTH_TEST, true);
  glDisable(GL_TEXTURE_2D);
  // Accepts equal depth, so that lines and points lying on the surface already drawn are not
  // rejected.
  glDepthFunc(GL_LEQUAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  float colour[3];
  QTV_GetWireframeColour(colour);
  glColor3fv(colour);
  // The overlay tests depth but does not write it, so it cannot hide anything drawn later.
  glDepthMask(GL_FALSE);
  auto& lookups = mesh->GetLookupsContainer();
  if (wireframe) {
    // Polygons are rasterized as their outlines, so a quad shows its four edges and no diagonal.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    for (int32_t i = node->polygonBegin; i < node->polygonEnd; ++i) {
      const int32_t polygon = lookups.GetVisiblePolygon(i);
      const int32_t n = mesh->GetPolygonCornerCount(polygon);
      glBegin(QTV_PolygonPrimitive(n));
      glNormal3fv(mesh->GetPolygonNormals()[polygon]);
      for (int32_t c = 0; c < n; ++c) glVertex3fv(mesh->GetDisplayedPositions()[mesh->GetPolygonCornerVertex(polygon, c)]);
      glEnd();
    }
  } else {
    glPointSize(3.0f);
    // Points need no primitive per polygon, so one GL_POINTS spans the loop. A vertex shared by
    // several polygons is drawn once for each.
    glBegin(GL_POINTS);
    for (int32_t i = node->polygonBegin; i < node->polygonEnd; ++i) {
      const int32_t polygon = lookups.GetVisiblePolygon(i);
      glNormal3fv(mesh->GetPolygonNormals()[polygon]);
      for (int32_t c = 0; c < mesh->GetPolygonCornerCount(polygon); ++c)
        glVertex3fv(mesh->GetDisplayedPositions()[mesh->GetPolygonCornerVertex(polygon, c)]);
    }
    glEnd();
  }
  glColor3f(1.0f, 1.0f, 1.0f);
  // Depth writes and the fill mode are set to fixed values rather than to saved ones, so callers
  // get them on and GL_FILL whatever they had before.
  glDepthMask(GL_TRUE);
  if (wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  lighting.Restore(), cull.Restore(), material.Restore(), depth.Restore();
}
}  // namespace

void DrawOctreeNode_WireFrameOverlay_GL(QTV_Renderer4* renderer, Node* node) { DrawOverlay(renderer, node, true); }

void DrawOctreeNode_VertexOverlay_GL(QTV_Renderer4* renderer, Node* node) { DrawOverlay(renderer, node, false); }

void CollectOctreeNode_QuickRender(QTV_Renderer4* renderer, Node* node) {
  // Draws nothing itself: the visible polygon numbers go to the quick-render list in node order,
  // and an empty range adds none.
  if (!node || !node->mesh) return;
  auto& lookups = node->mesh->GetLookupsContainer();
  for (int32_t i = node->polygonBegin; i < node->polygonEnd; ++i)
    QTV_AppendQuickRenderPolygon(lookups.GetVisiblePolygon(i));
}
