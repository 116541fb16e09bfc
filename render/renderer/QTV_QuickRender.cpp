/*
 * Splits a mesh's polygons into small flat-coloured quads on several threads and draws them with
 * immediate-mode OpenGL on the interface thread. PrepareQuickRenderData resets the shared state;
 * then, for each mesh, the polygon list is filled and QuickRenderMesh runs the chunks, which claim
 * polygons, split them and shade the pieces. Opaque pieces pass through a locked queue per slot to
 * the drawing chunk while shading goes on. Translucent ones wait in depth buckets until
 * FlushQuickRenderTranslucency draws them back to front. Input seen on the way switches the
 * remaining polygons to a fixed edge threshold, and Escape ends the work.
 */
#include "renderer/QTV_QuickRender.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/QTV_Errors.h"
#include "base/QTV_Math.h"
#include "base/QTV_Memory.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_GenerationMarks.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_RenderManager.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr float kTiny = 1.1920929e-7f;  // 2^-23
constexpr int32_t kBlockSize = 1000;
// Quads drawn before a glBegin/glEnd pair is closed and a new one opened.
constexpr int32_t kBatch = 10001;

// Records do not move once handed out, so the next links and bucket heads that point into a block
// stay valid until the flush recycles it or ReleaseQuickRenderData frees it.
struct QuickRenderQuadBlock {
  int32_t capacity = 0;
  int32_t used = 0;
  QuickRenderQuad* records = nullptr;
};

// Each shading chunk fills the slot of its own index. The lock covers the hand-over of opaque and
// finished to the drawing chunk; the buckets, current and the block queues are used without it,
// first by the shading chunk and later by the flush.
struct QuickRenderSlot {
  std::atomic<int32_t> lock{0};
  std::atomic<bool> finished{false};
  std::deque<QuickRenderQuad> opaque;
  std::vector<QuickRenderQuad*> buckets;  // kQuickRenderBuckets heads, newest first
  QuickRenderQuadBlock* current = nullptr;
  std::deque<QuickRenderQuadBlock*> freeBlocks, usedBlocks;

  void Lock() {
    int32_t expected = 0;
    while (!lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
      // A failed exchange writes the value it found into expected. Without this reset the next try
      // would compare against 1 and succeed on a lock that another thread holds.
      expected = 0;
      std::this_thread::yield();
    }
  }
  bool TryLock() {
    int32_t expected = 0;
    return lock.compare_exchange_strong(expected, 1, std::memory_order_acquire);
  }
  void Unlock() { lock.store(0, std::memory_order_release); }
  void Prepare() {
    current = nullptr;
    buckets.assign(kQuickRenderBuckets, nullptr);
  }
};

QuickRenderSlot g_slots[kQuickRenderSlots];
std::atomic<bool> g_interrupted{false}, g_stopRequested{false}, g_inputSeen{false};
std::atomic<bool> g_lighting{false};  // the frame's lighting switch, written by every worker's set-up
// Filled before a pass and read by the shading chunks without a lock, so it must not change while
// they run.
std::vector<int32_t> g_polygons;
QTV_GenerationMarks g_claims;
std::mutex g_claimLock;
uint8_t* g_specular = nullptr;

const QTV_RenderManager& Settings() {
  if (QTV_RenderManager* manager = QTV_RenderManager::GetRenderManager()) return *manager;
  // Made once, by whichever worker comes first; the others wait for it.
  static const QTV_RenderManager* const defaults = new QTV_RenderManager();
  return *defaults;
}

// The offset lets k be negative, as the transparency step in ShadeQuad needs; the result is the
// low byte of the table entry.
inline uint8_t Product(int32_t k) { return QTV_DivideBy255Table[k + kDivideBy255TableOffset]; }

// A map of 1, 3 or 4 bytes a texel read by its own depth.
struct MapImage {
  const uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0, depth = 3;

  // Bilinear at texel position (x, y), x - 0.5 and y - 0.5 kept on the map;
  // grey spreads over the three channels.
  void Sample(float x, float y, uint8_t out[3], int channels) const {
    // Texel centres lie at half positions. Between grey texels 10 and 20 at the start of a row, x
    // = 1.0 gives fx = 0.5 and the value 15. Positions off the map take the border texel, so a map
    // does not repeat.
    float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(width - 1));
    float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(height - 1));
    // std::clamp lets a NaN through, and converting one to an integer is undefined, so a NaN
    // position reads from 0.
    if (!(fx == fx)) fx = 0.0f;
    if (!(fy == fy)) fy = 0.0f;
    const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
    const int32_t x1 = std::min(width - 1, x0 + 1), y1 = std::min(height - 1, y0 + 1);
    fx -= static_cast<float>(x0);
    fy -= static_cast<float>(y0);
    auto at = [&](int32_t xx, int32_t yy, int c) {
      return static_cast<float>(pixels[(static_cast<int64_t>(yy) * width + xx) * depth + (depth == 1 ? 0 : c)]);
    };
    for (int c = 0; c < channels; ++c) {
      const float v = (at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx) * (1 - fy) +
                      (at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx) * fy;
      out[c] = static_cast<uint8_t>(static_cast<int32_t>(v));
    }
  }
  uint8_t First(float x, float y) const {
    uint8_t v[3];
    Sample(x, y, v, 1);
    return v[0];
  }
};

struct QuickRenderChannel {
  MapImage map;
  float strength = 0.0f;
  uint8_t strengthByte = 0;
  float scaledStrength = 0.0f;
  float offset = 0.0f;
  uint8_t colour[3] = {0, 0, 0};
  float stepU = 1.0e10f, stepV = 1.0e10f;

  bool HasMap() const { return map.pixels != nullptr; }
  // Starts from the defaults, so a missing channel ends with strength 0, black and no map. A
  // channel whose map is absent, empty or of another depth keeps its strength, offset and colour.
  // The pixels are borrowed from the map source and must stay alive while the channel is in use.
  void Set(QTV_MaterialChannel* channel, float texelFactor) {
    *this = QuickRenderChannel();
    if (!channel) return;
    strength = channel->Strength;
    strengthByte = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(strength * 255.0f), 0, 255));
    offset = channel->Offset;
    for (int i = 0; i < 3; ++i)
      colour[i] = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(channel->color[i] * 255.0f), 0, 255));
    QTV_MaterialMapSource* source = channel->GetBoundMapSource();
    const uint8_t* pixels = source ? source->GetPixels() : nullptr;
    const int32_t depth = source ? source->GetBytesPerPixel() : 0;
    if (!pixels || source->GetWidth() < 1 || source->GetHeight() < 1 || (depth != 1 && depth != 3 && depth != 4))
      return;
    map = {pixels, source->GetWidth(), source->GetHeight(), depth};
    // The largest texture span an edge may have before SubdivideQuad splits it, as a fraction of
    // the map: a factor of 0.2 on a map 100 texels wide allows 0.002, a fifth of a texel.
    stepU = texelFactor / static_cast<float>(map.width);
    stepV = texelFactor / static_cast<float>(map.height);
  }
};

enum Record { kColor, kAmbient, kSpecular, kBump, kDisplacement, kTransparency, kGlossy, kRecordCount };

struct QuickPoint {
  float position[3];
  float offset[3];
  float normal[3];
  float uv[2];
};

QuickPoint Mid(const QuickPoint& a, const QuickPoint& b) {
  QuickPoint m;
  for (int i = 0; i < 3; ++i) {
    m.position[i] = (a.position[i] + b.position[i]) * 0.5f;
    m.offset[i] = (a.offset[i] + b.offset[i]) * 0.5f;
    // The mean is not brought back to unit length, so where the two normals diverge, a
    // displacement along it comes out shorter.
    m.normal[i] = (a.normal[i] + b.normal[i]) * 0.5f;
  }
  m.uv[0] = (a.uv[0] + b.uv[0]) * 0.5f;
  m.uv[1] = (a.uv[1] + b.uv[1]) * 0.5f;
  return m;
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Normalize(float v[3]) {
  const float l = std::sqrt(Dot(v, v));
  if (l > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

struct QuickRenderContext {
  const QTV_Viewport* viewport = nullptr;
  float transform[16] = {};
  float view[3] = {};
  float edgeScale = 1.0f;
  bool singleSided = true;
  float edgeThreshold = 0.0016f;
  float texelFactor = 1.0f;
  int32_t maxDepth = 10;
  QuickRenderChannel channels[kRecordCount];
  QTV_Mesh* mesh = nullptr;
  int32_t slot = 0;
  bool lighting = false;

  void ResetChannels() {
    for (QuickRenderChannel& c : channels) c = QuickRenderChannel();
  }

  void Setup(const QTV_Viewport& camera, QTV_Mesh* m, int32_t s) {
    *this = QuickRenderContext();
    viewport = &camera;
    mesh = m;
    slot = s;
    lighting = camera.HasShadingFlag(QTV_Viewport::kUseLighting);
    g_lighting = lighting;
    std::memcpy(transform, camera.ViewProjectionMatrix, sizeof(transform));
    std::memcpy(view, camera.ViewDirection, sizeof(view));
    const float nearClip = camera.GetNearClip();
    // SubdivideQuad multiplies squared edge lengths by this, so the threshold applies to length
    // over near distance, squared, and no square root is needed per edge.
    edgeScale = 1.0f / (nearClip * nearClip);
    maxDepth = static_cast<int32_t>(std::log(1024.0) / std::log(2.0));
    const float q = Settings().RenderQuality;
    // Quality 0 allows an edge one whole texel, quality 1 a fifth of a texel.
    texelFactor = 1.0f - 0.8f * q;
    edgeThreshold = QuickRenderEdgeThreshold(q, camera.ScreenWidth, camera.ScreenHeight);
    QTV_Object* owner = m->GetOwnerObject();
    singleSided = !(owner && owner->RenderDoubleSided);
  }

  // The matrix is stored by columns and the point counts as having w = 1. There is no division by
  // w, so the results compare with the -1..1 limits in SubdivideQuad only for a matrix that leaves
  // w at 1.
  void Transform(const float p[3], float out[3]) const {
    const float* m = transform;
    out[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    out[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    out[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
  }
  void Displaced(const QuickPoint& p, float out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = p.position[i] + p.offset[i];
  }

  // Needs mesh and lighting from Setup. A channel that is switched off keeps the reset values; for
  // Transparency that means strength 0, hence opaque quads. Since the split steps are computed
  // here from texelFactor, a later change of that factor counts only from the next call.
  void SetMaterial(QTV_Material* material) {
    ResetChannels();
    if (!material) return;
    const QTV_RenderManager& s = Settings();
    struct Row {
      Record record;
      const char* name;
      bool on;
    } rows[] = {{kColor, "Color", s.RenderColorMaps},
                {kAmbient, "Ambient", s.RenderAmbientMaps && lighting},
                {kSpecular, "Specular", s.RenderSpecularMaps && lighting},
                {kBump, "Bump", s.RenderBumpMaps && lighting},
                {kDisplacement, "Displacement", s.RenderDisplacementMaps},
                {kTransparency, "Transparency", s.RenderTransparencyMaps},
                {kGlossy, "Glossy", s.RenderSpecularMaps}};
    for (const Row& row : rows)
      if (row.on) channels[row.record].Set(material->FindChannelByName(row.name), texelFactor);
    // The displacement is relative to the size of the mesh: strength 0.01 on a diagonal of 200
    // with a global strength of 1 gives a scale of 2 units.
    channels[kDisplacement].scaledStrength =
        channels[kDisplacement].strength * mesh->GetBounds().diagonal * s.GlobalDisplacementStrength;
    channels[kBump].scaledStrength = channels[kBump].strength * 0.05f * s.GlobalBumpStrength;
  }

  // The displacement of a point from the Displacement map along its normal.
  void DisplaceFromMap(QuickPoint& p) const {
    // The offset is replaced, not added to, so displacing a point twice is harmless. With a map
    // value of 0.75, an offset of 0.5 and a scale of 2, the point moves by 0.5 times its normal.
    const QuickRenderChannel& d = channels[kDisplacement];
    const float v = QTV_ByteToUnitTable[d.map.First(p.uv[0] * static_cast<float>(d.map.width),
                                                     p.uv[1] * static_cast<float>(d.map.height))];
    const float amount = (v - d.offset) * d.scaledStrength;
    for (int i = 0; i < 3; ++i) p.offset[i] = amount * p.normal[i];
  }

  // Splits the quad around its centre until no edge is both long enough and wide enough in texture
  // space, or until maxDepth is reached, and then passes it to ShadeQuad. Corners run in order and
  // edge j joins corners j and j + 1. A triangle repeats its third corner; the zero-length edge
  // between the two never splits.
  void SubdivideQuad(const QuickPoint* q[4], int32_t depth) {
    if (QTV_ErrorReported) return;
    float t[4][3];
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (int k = 0; k < 4; ++k) {
      float p[3];
      Displaced(*q[k], p);
      Transform(p, t[k]);
      minX = std::min(minX, t[k][0]), maxX = std::max(maxX, t[k][0]);
      minY = std::min(minY, t[k][1]), maxY = std::max(maxY, t[k][1]);
    }
    bool split[4] = {false, false, false, false};
    bool any = false;
    for (int j = 0; j < 4; ++j) {
      const QuickPoint& a = *q[j];
      const QuickPoint& b = *q[(j + 1) & 3];
      float d2 = 0.0f;
      for (int i = 0; i < 3; ++i) d2 += (a.position[i] - b.position[i]) * (a.position[i] - b.position[i]);
      if (d2 * edgeScale < edgeThreshold) continue;
      const float du = std::fabs(a.uv[0] - b.uv[0]), dv = std::fabs(a.uv[1] - b.uv[1]);
      for (const QuickRenderChannel& c : channels)
        if (c.HasMap() && (du > c.stepU || dv > c.stepV)) split[j] = true;
      any |= split[j];
    }
    // The four displaced corners all lie beyond the same side of the view, so the quad and
    // whatever it would split into are dropped.
    if (minX > 1.0f || maxX < -1.0f || minY > 1.0f || maxY < -1.0f) return;
    if (!any || depth >= maxDepth) {
      ShadeQuad(q, t);
      return;
    }
    // The outline as a ring: corners at even places, edge midpoints at odd ones, and only for
    // edges that split. An edge is judged by its own two ends, so the other quad on that edge
    // reaches the same decision.
    QuickPoint ring[8];
    bool exists[8];
    for (int k = 0; k < 4; ++k) {
      ring[2 * k] = *q[k];
      exists[2 * k] = true;
      exists[2 * k + 1] = split[k];
      if (split[k]) ring[2 * k + 1] = Mid(*q[k], *q[(k + 1) & 3]);
    }
    QuickPoint centre = Mid(Mid(*q[0], *q[1]), Mid(*q[2], *q[3]));
    // The walk starts at a midpoint and takes two ring steps per piece. With all four edges split
    // it starts at 7 and makes (7,0,1), (1,2,3), (3,4,5) and (5,6,7), each with the centre.
    // Starting at 7 when edges 3 and 0 both split keeps corner 0 in the middle of a piece.
    int start = 1;
    if (split[0])
      start = split[3] ? 7 : 1;
    else
      start = split[1] ? 3 : (split[2] ? 5 : 7);
    auto next = [&](int i) {
      do i = (i + 1) & 7;
      while (!exists[i]);
      return i;
    };
    const bool displace = channels[kDisplacement].HasMap();
    int u = start;
    for (int guard = 0; guard < 8; ++guard) {
      const int z = next(u);
      // When one step already reaches the start, only a triangle is left. With edge 0 alone split,
      // the pieces are (1,2,4), (4,6,0) and the triangle (0,1).
      const int y = z == start ? z : next(z);
      QuickPoint sub[4] = {centre, ring[u], ring[z], ring[y]};
      // The ring's corners are displaced anew along with the new points, so from the first split
      // on the map decides the offsets, not the mesh's own vectors. Pieces that share a point
      // compute the same offset for it.
      if (displace)
        for (QuickPoint& p : sub) DisplaceFromMap(p);
      const QuickPoint* subQuad[4] = {&sub[0], &sub[1], &sub[2], z == start ? &sub[2] : &sub[3]};
      SubdivideQuad(subQuad, depth + 1);
      if (z == start || y == start) break;
      u = y;
    }
  }

  void ShadeQuad(const QuickPoint* q[4], const float t[4][3]) {
    // The position comparison also finds triangles whose last two corners are separate but equal
    // points.
    const bool triangle = q[3] == q[2] || std::memcmp(q[3]->position, q[2]->position, sizeof(float) * 3) == 0;
    float p[4][3];
    for (int k = 0; k < 4; ++k) Displaced(*q[k], p[k]);
    float zmax = t[0][2];
    for (int k = 1; k < 4; ++k) zmax = std::max(zmax, t[k][2]);
    float e1[3], e2[3], e3[3], n1[3], n2[3] = {0, 0, 0}, n[3];
    for (int i = 0; i < 3; ++i) e1[i] = p[1][i] - p[0][i], e2[i] = p[2][i] - p[0][i], e3[i] = p[3][i] - p[0][i];
    Cross(e1, e2, n1);
    if (!triangle) Cross(e2, e3, n2);
    for (int i = 0; i < 3; ++i) n[i] = n1[i] + n2[i];
    Normalize(n);
    // Dropped only if every half faces away; a folded quad with one half towards the viewer is
    // still drawn whole.
    if (singleSided && Dot(n1, view) < 0.0f && (triangle || Dot(n2, view) < 0.0f)) return;
    const int corners = triangle ? 3 : 4;
    float u = 0.0f, v = 0.0f;
    // The whole piece gets one colour, sampled at the mean texture position of its corners.
    for (int k = 0; k < corners; ++k) u += q[k]->uv[0], v += q[k]->uv[1];
    u /= static_cast<float>(corners);
    v /= static_cast<float>(corners);
    const QuickRenderChannel& bump = channels[kBump];
    if (bump.HasMap()) {
      float h[4], mean = 0.0f, c[3] = {0, 0, 0};
      for (int k = 0; k < corners; ++k) {
        float e[2] = {q[k]->uv[0] - u, q[k]->uv[1] - v};
        const float l2 = e[0] * e[0] + e[1] * e[1];
        if (l2 > kTiny) e[0] /= std::sqrt(l2), e[1] /= std::sqrt(l2);
        // Each height is read about one texel away from the middle, in the direction of its
        // corner.
        h[k] = QTV_ByteToUnitTable[bump.map.First(static_cast<float>(bump.map.width) * u + e[0],
                                                  static_cast<float>(bump.map.height) * v + e[1])] *
               bump.scaledStrength;
        mean += h[k] / static_cast<float>(corners);
        for (int i = 0; i < 3; ++i) c[i] += p[k][i] / static_cast<float>(corners);
      }
      for (int k = 0; k < corners; ++k) {
        float d[3] = {c[0] - p[k][0], c[1] - p[k][1], c[2] - p[k][2]};
        Normalize(d);
        // The direction runs from the corner to the middle, so a corner higher than the mean tips
        // the normal away from itself, as a slope would.
        for (int i = 0; i < 3; ++i) n[i] += (h[k] - mean) * 100.0f * d[i];
      }
      Normalize(n);
    }
    auto texel = [&](Record r, uint8_t out[3]) {
      const QuickRenderChannel& ch = channels[r];
      if (ch.HasMap())
        ch.map.Sample(static_cast<float>(ch.map.width) * u, static_cast<float>(ch.map.height) * v, out, 3);
      else
        std::memcpy(out, ch.colour, 3);
    };
    uint8_t colour[3], ambient[3], specular[3];
    texel(kColor, colour);
    texel(kAmbient, ambient);
    texel(kSpecular, specular);
    const QuickRenderChannel& transparency = channels[kTransparency];
    uint8_t alpha;
    if (transparency.HasMap()) {
      const int32_t s = transparency.map.First(static_cast<float>(transparency.map.width) * u,
                                               static_cast<float>(transparency.map.height) * v);
      // A map value of 255 gives the product 0, and 0 - 1 wraps to 255, opaque. A value of 0 at
      // full strength divides -65025 by 255 to -255, whose low byte is 1, and ends at 0, fully
      // clear.
      alpha = static_cast<uint8_t>(Product((s - 255) * transparency.strengthByte) - 1);
    } else {
      alpha = static_cast<uint8_t>(255 - transparency.strengthByte);
    }
    if (Settings().RenderMixColors && channels[kColor].HasMap())
      for (int c = 0; c < 3; ++c) colour[c] = Product(colour[c] * channels[kColor].colour[c]);
    // The absolute value lights both sides alike, which double-sided meshes need.
    const float light = lighting ? std::fabs(Dot(n, view)) : 1.0f;
    const int32_t l = std::clamp(static_cast<int32_t>(light * 255.0f), 0, 255);
    uint8_t final[3];
    for (int c = 0; c < 3; ++c) final[c] = Product(colour[c] * std::min(l + ambient[c], 255));
    if (lighting) {
      const QuickRenderChannel& glossy = channels[kGlossy];
      const int32_t g =
          glossy.HasMap()
              ? Product(glossy.strengthByte * glossy.map.First(static_cast<float>(glossy.map.width) * u,
                                                                static_cast<float>(glossy.map.height) * v))
              : glossy.strengthByte;
      // A row per glossiness, a column per light level; glossiness 0 selects the all-zero row and
      // adds no highlight.
      const int32_t s = SpecularPowerTable()[g * 256 + l];
      for (int c = 0; c < 3; ++c)
        final[c] = static_cast<uint8_t>(std::min(std::max<int32_t>(final[c], ambient[c]) + Product(specular[c] * s), 255));
    }
    QuickRenderQuad quad;
    // The corners are kept untransformed with their displacement applied, so the GL matrices in
    // force while drawing must match the camera used here.
    std::memcpy(quad.corners, p, sizeof(quad.corners));
    quad.next = nullptr;
    quad.colour[0] = final[0], quad.colour[1] = final[1], quad.colour[2] = final[2], quad.colour[3] = alpha;
    QuickRenderSlot& s = g_slots[slot];
    if (alpha == 255) {
      s.Lock();
      s.opaque.push_back(quad);
      s.Unlock();
      return;
    }
    if (!s.current || s.current->used >= s.current->capacity) {
      QuickRenderQuadBlock* block = nullptr;
      // Blocks recycled by the flush are used up before new memory is taken. If no memory can be
      // had, this quad is left out and the next one tries again.
      if (!s.freeBlocks.empty()) {
        block = s.freeBlocks.front();
        s.freeBlocks.pop_front();
        block->used = 0;
      } else {
        block = new QuickRenderQuadBlock;
        block->capacity = kBlockSize;
        block->records = static_cast<QuickRenderQuad*>(QTV_Malloc(sizeof(QuickRenderQuad) * kBlockSize));
        if (!block->records) {
          delete block;
          return;
        }
      }
      s.usedBlocks.push_back(block);
      s.current = block;
    }
    QuickRenderQuad* record = &s.current->records[s.current->used++];
    *record = quad;
    if (s.buckets.size() != kQuickRenderBuckets) s.buckets.assign(kQuickRenderBuckets, nullptr);
    // The farthest corner picks the bucket. Only this slot's shading chunk touches its buckets, so
    // linking in at the head needs no lock.
    QuickRenderQuad*& head = s.buckets[QuickRenderBucket(zmax)];
    record->next = head;
    head = record;
  }
};

// The input poll of the drawing chunk.
void PollInput() {
  bool seen = false;
  if (QTV_OS::MouseStateHandler mouse = QTV_OS::GetMouseStateHandler())
    seen |= (mouse() & (QTV_MouseButton::Left | QTV_MouseButton::Middle)) != 0;
  if (QTV_OS::KeyStateHandler keys = QTV_OS::GetKeyStateHandler()) {
    seen |= keys(QTV_Key::F1) || keys(QTV_Key::F2) || keys(QTV_Key::F3);
    if (keys(QTV_Key::Escape)) {
      g_stopRequested = true;
      seen = true;
    }
  }
  // The flags are only ever set here; PrepareQuickRenderData clears them, so input seen during one
  // mesh still counts for the next.
  if (seen) g_inputSeen = true;
}

void DrawQuads(const std::deque<QuickRenderQuad>& quads) {
  glBegin(GL_QUADS);
  int32_t count = 0;
  for (const QuickRenderQuad& quad : quads) {
    glColor3ub(quad.colour[0], quad.colour[1], quad.colour[2]);
    for (const float* corner : quad.corners) glVertex3fv(corner);
    if (++count % kBatch == 0) {
      glEnd();
      glBegin(GL_QUADS);
    }
  }
  PollInput();
  glEnd();
}

}  // namespace

// The cruncher function of QuickRenderMesh: chunk 0 draws, the others shade.
// With a single chunk the calling thread shades first and then draws.
int DrawOctreeNode_QuickRender_GL_ThreadFunc(TThreadCruncherChunk* chunk) {
  auto* job = static_cast<QuickRenderJob*>(chunk->data);
  // The chunk index doubles as the slot index, so there may be no more than kQuickRenderSlots
  // chunks.
  const int32_t k = chunk->slotIndex, n = chunk->slotCount;
  if (k >= 1) {
    QuickRenderPolygons(job->renderer->GetRenderData(), job->mesh, k);
    // Set after the last quad has been queued, so whoever sees the flag and an empty queue under
    // the lock knows that nothing more will come.
    g_slots[k].Lock();
    g_slots[k].finished = true;
    g_slots[k].Unlock();
    return 0;
  }
  // A GL context is current on one thread only, so drawing elsewhere would not reach it.
  if (QTV_OS::IsOffInterfaceThread()) {
    QTV_OS::PrintWarning("%s", "Error... attempting to render in a thread other than main");
    return 0;
  }
  int32_t first = 1, last = n - 1;
  if (n == 1) {
    QuickRenderPolygons(job->renderer->GetRenderData(), job->mesh, 0);
    g_slots[0].finished = true;
    first = last = 0;
  }
  std::deque<QuickRenderQuad> local;
  for (;;) {
    std::this_thread::yield();
    if (QTV_ErrorReported) break;
    int32_t finished = 0;
    for (int32_t j = first; j <= last; ++j) {
      QuickRenderSlot& slot = g_slots[j];
      // A slot that is busy is passed over until the next round, so the drawing chunk does not
      // wait for a shading one. It is not counted as finished in this round.
      if (!slot.TryLock()) continue;
      const bool empty = slot.opaque.empty();
      local.insert(local.end(), slot.opaque.begin(), slot.opaque.end());
      slot.opaque.clear();
      if (empty && slot.finished) ++finished;
      slot.Unlock();
      // The quads are drawn from the local copy after the lock is released, so the shading chunk
      // can go on queueing meanwhile.
      if (!local.empty()) {
        DrawQuads(local);
        local.clear();
      }
    }
    // Input is also seen between passes that drew nothing.
    PollInput();
    if (finished == last - first + 1 || g_stopRequested) break;
  }
  return 0;
}

void PrepareQuickRenderData() {
  g_interrupted = false;
  g_stopRequested = false;
  g_inputSeen = false;
  for (QuickRenderSlot& slot : g_slots) {
    // Sets the lock free whatever its state, so no chunk may be at work when this runs.
    slot.Unlock();
    slot.Prepare();
    slot.finished = false;
  }
  // The table is built on first use without any lock, so this call has it made before several
  // threads ask for it.
  SpecularPowerTable();
}

void BeginQuickRenderMesh(QTV_Renderer4* /*renderer*/, QTV_Mesh* mesh) {
  g_polygons.clear();
  if (mesh && mesh->GetPolygonCount() > 0) g_polygons.reserve(static_cast<size_t>(mesh->GetPolygonCount()));
}

// Called between BeginQuickRenderMesh and QuickRenderMesh. Chunks walk the list in this order, so
// polygons grouped by material need fewer SetMaterial calls.
void QTV_AppendQuickRenderPolygon(int32_t polygon) { g_polygons.push_back(polygon); }

// Takes back the claims and finished flags of the previous mesh. With a stale finished flag the
// drawing chunk could stop before shading has begun. The buckets are left alone, so translucent
// quads of several meshes gather for one flush.
void StartQuickRenderPass(QTV_Mesh* mesh) {
  {
    std::lock_guard<std::mutex> hold(g_claimLock);
    g_claims.BeginPass(mesh->GetPolygonCount());
  }
  for (QuickRenderSlot& slot : g_slots) slot.finished = false;
}

void QuickRenderMesh(QTV_Renderer4* renderer, QTV_Mesh* mesh) {
  StartQuickRenderPass(mesh);
  QuickRenderJob job{renderer, mesh};
  QTV_ThreadCrunch(10000000, &DrawOctreeNode_QuickRender_GL_ThreadFunc, &job, "DrawOctreeNode_QuickRender_GL_ThreadFunc",
                   100);
}

void QuickRenderPolygons(QTV_ViewportRenderData* data, QTV_Mesh* mesh, int32_t slot) {
  if (!data || !mesh) return;
  QuickRenderContext context;
  context.Setup(data->Camera, mesh, slot);
  const auto& offsets = mesh->GetVertexOffsets();
  const bool haveOffsets = offsets.GetCount() == mesh->GetVertexCount() && offsets.GetData();
  const bool hasUVs = mesh->GetTextureVertexCount() > 0;
  int32_t previousMaterial = -1;
  bool first = true;
  bool coarse = false;
  for (int32_t polygon : g_polygons) {
    {
      // All chunks walk the same list, and checking and marking under one lock gives each polygon
      // to a single chunk. A polygon listed twice is shaded once. The lock is released before the
      // shading.
      std::lock_guard<std::mutex> hold(g_claimLock);
      if (polygon < 0 || polygon >= g_claims.Count() || g_claims.IsMarked(polygon)) continue;
      g_claims.Mark(polygon);
    }
    const int32_t n = mesh->GetPolygonCornerCount(polygon);
    // The exchange returns the old value, so only one chunk prints the warning.
    if (g_inputSeen && !g_interrupted.exchange(true))
      QTV_OS::PrintWarning("%s", "Render Interupted due to user input");
    if (g_stopRequested) break;
    if (g_interrupted && !coarse) {
      coarse = true;
      // 0.0016 is (4 / 100) squared, what QuickRenderEdgeThreshold gives at quality 0. It applies
      // from this polygon on.
      context.edgeThreshold = 0.0016f;
      context.texelFactor = 0.2f;
    }
    if (g_interrupted) context.edgeThreshold = 0.0016f;
    const int32_t material = mesh->GetPolygonMaterial(polygon);
    // The separate flag is needed because the first polygon's material could itself be -1, which
    // would pass for unchanged.
    if (first || material != previousMaterial) {
      first = false;
      previousMaterial = material;
      context.SetMaterial(mesh->GetMaterial(material));
    }
    // 32 fan quads cover a polygon of up to 66 corners.
    int32_t fan[32][4];
    const int32_t quads = QuickRenderFan(n, fan, 32);
    const bool displaced = context.channels[kDisplacement].HasMap();
    for (int32_t f = 0; f < quads; ++f) {
      QuickPoint points[4];
      float transformed[4][3];
      for (int j = 0; j < 4; ++j) {
        const int32_t corner = fan[f][j];
        const int32_t vertex = mesh->GetPolygonCornerVertex(polygon, corner);
        QuickPoint& p = points[j];
        std::memcpy(p.position, mesh->GetDisplayedPositions()[vertex], sizeof(p.position));
        std::memcpy(p.normal, mesh->GetVertexNormals()[vertex], sizeof(p.normal));
        p.uv[0] = p.uv[1] = 0.0f;
        if (hasUVs) {
          const float* t = mesh->GetTextureVertices()[mesh->GetPolygonCornerTextureVertex(polygon, corner)];
          p.uv[0] = t[0], p.uv[1] = t[1];
        }
        // A mesh without per-vertex displacement vectors has zero offsets.
        for (int i = 0; i < 3; ++i) p.offset[i] = (displaced && haveOffsets) ? offsets[vertex][i] : 0.0f;
        float d[3];
        context.Displaced(p, d);
        context.Transform(d, transformed[j]);
      }
      const bool triangle = fan[f][3] == fan[f][2];
      // Twice the signed area of each half on screen; a quad goes when no half is positive.
      // Displaced quads skip this test, since their pieces may turn towards the viewer, and are
      // left to the one in ShadeQuad.
      if (context.singleSided && !displaced) {
        const float(*t)[3] = transformed;
        const float a = (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * (t[2][0] - t[0][0]);
        const float b = (t[3][1] - t[0][1]) * (t[2][0] - t[0][0]) - (t[3][0] - t[0][0]) * (t[2][1] - t[0][1]);
        if (a < kTiny && (triangle || b < kTiny)) continue;
      }
      const QuickPoint* quad[4] = {&points[0], &points[1], &points[2], triangle ? &points[2] : &points[3]};
      context.SubdivideQuad(quad, 0);
    }
  }
}

void FlushQuickRenderTranslucency() {
  // Depth is still tested against the opaque quads but not written, so a translucent quad does not
  // hide another one drawn after it.
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  int32_t count = 0;
  // Buckets outside, slots inside: the quads of all chunks mix by depth. Within a bucket the order
  // is by slot and newest first, not by depth. No lock is taken, so shading must have ended.
  for (int32_t b = 0; b < kQuickRenderBuckets; ++b)
    for (QuickRenderSlot& slot : g_slots) {
      if (slot.buckets.size() != kQuickRenderBuckets) continue;
      for (QuickRenderQuad* quad = slot.buckets[b]; quad; quad = quad->next) {
        glColor4ubv(quad->colour);
        for (const float* corner : quad->corners) glVertex3fv(corner);
        if (++count % kBatch == 0) {
          glEnd();
          glBegin(GL_QUADS);
        }
      }
      // The blocks are recycled below, so a head left here would lead into records that are later
      // overwritten.
      slot.buckets[b] = nullptr;
    }
  glEnd();
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  if (g_interrupted) QTV_PostEvent(eEventAllViewportsChanged);
  for (QuickRenderSlot& slot : g_slots) {
    for (QuickRenderQuadBlock* block : slot.usedBlocks) slot.freeBlocks.push_back(block);
    slot.usedBlocks.clear();
    slot.current = nullptr;
  }
}

void ReleaseQuickRenderData() {
  for (QuickRenderSlot& slot : g_slots) {
    // The records come from QTV_Malloc and the blocks from new, so each goes back its own way. The
    // bucket heads point into the freed records and are cleared as well.
    for (auto* queue : {&slot.freeBlocks, &slot.usedBlocks}) {
      for (QuickRenderQuadBlock* block : *queue) {
        QTV_Free(block->records);
        delete block;
      }
      queue->clear();
    }
    slot.current = nullptr;
    std::fill(slot.buckets.begin(), slot.buckets.end(), nullptr);
  }
}

// Quads fanned around corner 0, the last a triangle with a repeated corner when the count is odd:
// 5 corners give (0,1,2,3) and (0,3,4,4), 6 give (0,1,2,3) and (0,3,4,5). The return value is the
// number of quads written, at most capacity.
int32_t QuickRenderFan(int32_t cornerCount, int32_t (*quads)[4], int32_t capacity) {
  if (cornerCount < 3) return 0;
  const int32_t count = std::min((cornerCount - 1) / 2, capacity);
  for (int32_t f = 0; f < count; ++f) {
    quads[f][0] = 0;
    quads[f][1] = 2 * f + 1;
    quads[f][2] = 2 * f + 2;
    quads[f][3] = 2 * f + 3 == cornerCount ? 2 * f + 2 : 2 * f + 3;
  }
  return count;
}

// Far to near: z = 1 falls into bucket 0, z = 0 into the middle one and z = -1 into the last.
// Depths outside that range go to the end buckets, and the negated comparison sends a NaN to
// bucket 0.
int32_t QuickRenderBucket(float z) {
  const float v = (1.0f - z) * 0.5f * static_cast<float>(kQuickRenderBuckets);
  if (!(v > 0.0f)) return 0;
  if (v >= static_cast<float>(kQuickRenderBuckets - 1)) return kQuickRenderBuckets - 1;
  return static_cast<int32_t>(v);
}

// Returns null when memory runs out, and the next call then tries again. The table is kept for
// later pictures; ReleaseQuickRenderData does not free it.
const uint8_t* SpecularPowerTable() {
  if (!g_specular) {
    auto* table = static_cast<uint8_t*>(QTV_Malloc(65536));
    if (!table) return nullptr;
    std::memset(table, 0, 65536);
    for (int g = 1; g < 256; ++g)
      for (int l = 0; l < 256; ++l) {
        // The exponent is 255 / g: g = 51 raises the light to the fifth power, so l = 128 gives 8.
        // Row 0 would divide by zero and stays at the zeros set above.
        const double v = std::pow(l / 255.0, 1.0 / (g / 255.0));
        table[g * 256 + l] = static_cast<uint8_t>(static_cast<int>(std::min(1.0, std::max(0.0, v)) * 255.0));
      }
    g_specular = table;
  }
  return g_specular;
}

// The longer side, held to 100..1024, is scaled by quality: 0 gives 4 / 100 and so 0.0016, while 1
// at 1024 pixels gives 4 / 1024 and about 0.000015. The result is squared because SubdivideQuad
// compares squared lengths.
float QuickRenderEdgeThreshold(float quality, int32_t width, int32_t height) {
  const float s = std::clamp(static_cast<float>(std::max(width, height)), 100.0f, 1024.0f);
  const float r = 4.0f / static_cast<float>(static_cast<int32_t>((s - 100.0f) * quality + 100.0f));
  return r * r;
}

// Counts the quads still queued; those the drawing chunk has already taken are not included.
int32_t QuickRenderOpaqueCount(int32_t slot) {
  QuickRenderSlot& s = g_slots[slot];
  s.Lock();
  const auto count = static_cast<int32_t>(s.opaque.size());
  s.Unlock();
  return count;
}

// Walks every chain without the lock, so the slot must not be shading meanwhile. After a flush the
// result is 0.
int32_t QuickRenderTranslucentCount(int32_t slot) {
  int32_t count = 0;
  for (QuickRenderQuad* head : g_slots[slot].buckets)
    for (QuickRenderQuad* q = head; q; q = q->next) ++count;
  return count;
}

bool QuickRenderInterrupted() { return g_interrupted; }
bool QuickRenderInputSeen() { return g_inputSeen; }
