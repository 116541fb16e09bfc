/*
 * Blends a layer's copied colours into a map's colour and alpha buffers over a rectangle, and
 * passes a layer's changes on to the map sources that hold data for it. The Normal blend turns the
 * layer's strength into one byte and hands each row of the rectangle to a row routine, SSE2 where
 * the build has it and scalar elsewhere, both giving the same bytes. Rectangles are half-open and
 * are not clipped here, so callers must keep them inside the buffers. Map sources are matched to a
 * layer by its id.
 */
#include "maps/QTV_MapLayer.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_LayerBlendModes.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"

QTV_MapLayer* QTV_MapLayer_FromId(uint32_t id) {
  if (id == 0) return nullptr;
  // The cast also gives null when the id belongs to an object that is not a map layer, so callers
  // need only the one null test.
  return dynamic_cast<QTV_MapLayer*>(QTV_BaseClassA::GetByID(id));
}

QTV_LayerBlendFunction QTV_MapLayer::GetBlendFunction() const { return QTV_LayerBlendCompositor(BlendType); }

void QTV_MapLayer::OnLayerChanged() {
  QTV_TreeGroup* tree = QTV_MapManagerInterface::Get().GetMapTree();
  if (!tree) return;
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue;
  QTV_TreeGroup::CollectMapSources(tree, queue, false);
  const uint32_t id = GetID();
  bool changed = false;
  for (; !queue.empty(); queue.pop_front()) {
    QTV_MaterialMapSource* source = queue;
    // An id of 0 means that this source holds no data for the layer, so its composite cannot
    // depend on it and is left alone.
    if (!source || source->FindLayerDataID(id) == 0) continue;
    // The whole composite changes with the layer: the change is counted, the
    // work buffers go and every tile is composited again before the next draw.
    source->OnWholeMapChanged();
    changed = true;
  }
  // One notice after the loop serves however many sources changed, and none goes out when no map
  // uses the layer.
  if (changed) QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

namespace {

// x / 255 truncated toward zero: the byte product table's entry for x.
inline int32_t Div255(int32_t x) { return x / 255; }

// One row of the Normal blend, `count` pixels from the given positions; s is
// the strength byte.
void NormalBlendRowScalar(uint8_t* c, uint8_t* a, const uint8_t* cc, const uint8_t* cm, int32_t count, int32_t s) {
  for (int32_t x = 0; x < count; ++x, c += 3, cc += 3, ++a, ++cm) {
    // The mask byte scaled by the strength, rounded down: mask 128 at strength 127 gives 16256 /
    // 255 = 63. A weight of 0 would leave the pixel as it is, so skipping it changes no result.
    const int32_t m = Div255(*cm * s);
    if (m == 0) continue;
    // The difference may be negative, and truncation toward zero then matters: from 200 toward 100
    // at weight 128, -12800 / 255 gives -50 and so 150, where rounding down would give 149. The
    // old alpha plays no part in the colour.
    c[0] = static_cast<uint8_t>(c[0] + Div255((cc[0] - c[0]) * m));
    c[1] = static_cast<uint8_t>(c[1] + Div255((cc[1] - c[1]) * m));
    c[2] = static_cast<uint8_t>(c[2] + Div255((cc[2] - c[2]) * m));
    *a = static_cast<uint8_t>(*a + Div255((255 - *a) * m));
  }
}

#if defined(__SSE2__)
// u / 255 truncated for 16-bit lanes u in 0..65280 (exact there).
inline __m128i DivideBy255(__m128i u) {
  // The largest product the callers pass is 255 x 255 = 65025, for which (65025 + 1 + 254) >> 8 =
  // 255. The shifts must be logical, since such products use the lane's top bit.
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(u, _mm_set1_epi16(1)), _mm_srli_epi16(u, 8)), 8);
}

// Eight bytes: v + T((target - v) x weight), T truncating toward zero; the
// weights are 16-bit lanes 0..255.
inline __m128i BlendEight(__m128i v, __m128i target, __m128i weight) {
  const __m128i d = _mm_sub_epi16(target, v);
  // The sign is all ones for a negative difference and 0 otherwise, so xor and subtract negate
  // just the negative lanes. Dividing the magnitude and putting the sign back afterwards gives the
  // truncation toward zero that the scalar row has.
  const __m128i sign = _mm_srai_epi16(d, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(d, sign), sign);
  const __m128i q = DivideBy255(_mm_mullo_epi16(magnitude, weight));
  return _mm_add_epi16(v, _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
}

// The same row sixteen bytes at a time, in pieces of up to 256 pixels whose
// weights are spread over their colour bytes first.
void NormalBlendRowSse2(uint8_t* c, uint8_t* a, const uint8_t* cc, const uint8_t* cm, int32_t count, int32_t s) {
  // A full piece is 768 colour bytes and 256 alpha bytes, both multiples of 16, so only the last,
  // shorter piece reaches the scalar tails. The stack arrays stay small whatever the row's length.
  constexpr int32_t kPiece = 256;
  alignas(16) uint8_t weights[kPiece];
  alignas(16) uint8_t spread[kPiece * 3];
  const __m128i zero = _mm_setzero_si128();
  for (int32_t start = 0; start < count; start += kPiece) {
    const int32_t n = count - start < kPiece ? count - start : kPiece;
    for (int32_t x = 0; x < n; ++x) {
      const uint8_t m = static_cast<uint8_t>(cm[start + x] * s / 255);
      weights[x] = m;
      spread[x * 3] = spread[x * 3 + 1] = spread[x * 3 + 2] = m;
    }
    uint8_t* colour = c + static_cast<size_t>(start) * 3;
    const uint8_t* copy = cc + static_cast<size_t>(start) * 3;
    const int32_t bytes = n * 3;
    int32_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + i));
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy + i));
      const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(spread + i));
      const __m128i lo = BlendEight(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(w, zero));
      const __m128i hi = BlendEight(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(w, zero));
      // Each lane ends between its old value and its target, so the saturating pack never clips.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(colour + i), _mm_packus_epi16(lo, hi));
    }
    // The tail must use the scalar row's arithmetic, or a pixel's result would depend on where it
    // falls in the run.
    for (; i < bytes; ++i) colour[i] = static_cast<uint8_t>(colour[i] + Div255((copy[i] - colour[i]) * spread[i]));
    uint8_t* alpha = a + start;
    const __m128i full = _mm_set1_epi16(255);
    int32_t x = 0;
    for (; x + 16 <= n; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + x));
      const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(weights + x));
      const __m128i vlo = _mm_unpacklo_epi8(v, zero), vhi = _mm_unpackhi_epi8(v, zero);
      // Here the difference 255 - v is never negative, so no sign handling is needed. Alpha can
      // only grow: 100 at weight 128 gains 19840 / 255 = 77 and becomes 177.
      const __m128i lo = _mm_add_epi16(vlo, DivideBy255(_mm_mullo_epi16(_mm_sub_epi16(full, vlo), _mm_unpacklo_epi8(w, zero))));
      const __m128i hi = _mm_add_epi16(vhi, DivideBy255(_mm_mullo_epi16(_mm_sub_epi16(full, vhi), _mm_unpackhi_epi8(w, zero))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + x), _mm_packus_epi16(lo, hi));
    }
    for (; x < n; ++x) alpha[x] = static_cast<uint8_t>(alpha[x] + Div255((255 - alpha[x]) * weights[x]));
  }
}
#endif

}  // namespace

void QTV_NormalLayerBlendRun(QTV_MapLayer* layer, uint8_t* colour, uint8_t* alpha, const uint8_t* copyColour,
                             const uint8_t* copyMask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                             int32_t) {
  if (!colour || !alpha || !copyColour || !copyMask || x1 <= x0) return;
  const float strength = layer ? layer->Strength * 255.0f : 255.0f;
  // Strength is clamped to 0..1 and truncated, so 0.5 gives 127; a NaN fails both comparisons and
  // gives 0, which draws nothing. Without a layer the blend runs at full strength.
  const int32_t s = strength >= 255.0f ? 255 : strength > 0.0f ? static_cast<int32_t>(strength) : 0;
  if (s == 0) return;
  for (int32_t y = y0; y < y1; ++y) {
    // The copy and its mask are indexed like the map itself, so they must have the map's width and
    // origin, not the rectangle's. At width 512, row 2, column 10 is texel 1034 and colour byte
    // 3102.
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
#if defined(__SSE2__)
    NormalBlendRowSse2(colour + start * 3, alpha + start, copyColour + start * 3, copyMask + start, x1 - x0, s);
#else
    NormalBlendRowScalar(colour + start * 3, alpha + start, copyColour + start * 3, copyMask + start, x1 - x0, s);
#endif
  }
}

// The plain form of the Normal blend, for comparison.
void QTV_NormalLayerBlendRunPlain(QTV_MapLayer* layer, uint8_t* colour, uint8_t* alpha, const uint8_t* copyColour,
                                  const uint8_t* copyMask, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                  int32_t width) {
  if (!colour || !alpha || !copyColour || !copyMask || x1 <= x0) return;
  const float strength = layer ? layer->Strength * 255.0f : 255.0f;
  const int32_t s = strength >= 255.0f ? 255 : strength > 0.0f ? static_cast<int32_t>(strength) : 0;
  if (s == 0) return;
  for (int32_t y = y0; y < y1; ++y) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
    // The scalar row is used even in SSE2 builds, which gives the bytes that the vector row has to
    // match.
    NormalBlendRowScalar(colour + start * 3, alpha + start, copyColour + start * 3, copyMask + start, x1 - x0, s);
  }
}

void ClearLayerBlendRun(uint8_t* colour, uint8_t* alpha, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t width) {
  // An empty or reversed range must stop here: a negative x1 - x0 would become a huge size_t count
  // for memset.
  if (!colour || !alpha || x1 <= x0) return;
  const size_t run = static_cast<size_t>(x1 - x0);
  for (int32_t y = y0; y < y1; ++y) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x0);
    std::memset(colour + start * 3, 0, run * 3);
    std::memset(alpha + start, 0, run);
  }
}

// The name follows the type passed in, not this layer's own BlendType.
void QTV_MapLayer::GetTypeName(int32_t type, std::string& name) const { name = QTV_LayerBlendTypeName(type); }

void QTV_MapLayer::GetTypeShortName(int32_t type, std::string& name) const {
  name = QTV_LayerBlendTypeShortName(type);
}
