// Shared math lookup tables, matrix helpers, powers of two and the box transform.
#include "base/QTV_Math.h"

#include <cmath>
#include <cstring>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"

uint8_t* QTV_DivideBy255Table = nullptr;
float* QTV_ByteToUnitTable = nullptr;
uint8_t* QTV_PowerCurveTable = nullptr;
uint8_t* QTV_MidtoneWeightTable = nullptr;
uint8_t* QTV_RampTable = nullptr;
uint8_t* ByteClampTable = nullptr;
uint8_t* QTV_ContrastTable = nullptr;

namespace {

constexpr int kPowerCurveTableSize = 256 * 256;

template <typename T>
void FreeTable(T*& table) {
  if (table) {
    QTV_Free(table);
    table = nullptr;
  }
}

template <typename T>
T* AllocateTable(int entries, const char* name) {
  T* table = static_cast<T*>(QTV_Malloc(static_cast<uint64_t>(entries) * sizeof(T)));
  if (!table) QTV_ThrowError("Out of memory building the lookup table %s (%d entries)", name, entries);
  return table;
}

void BuildDivideBy255Table() {
  QTV_DivideBy255Table = AllocateTable<uint8_t>(kDivideBy255TableSize, "QTV_DivideBy255Table");
  for (int x = -kDivideBy255TableOffset; x <= kDivideBy255TableOffset; ++x)
    QTV_DivideBy255Table[x + kDivideBy255TableOffset] = static_cast<uint8_t>(x / 255);
}

void BuildByteToUnitTable() {
  QTV_ByteToUnitTable = AllocateTable<float>(256, "QTV_ByteToUnitTable");
  for (int i = 0; i < 256; ++i) QTV_ByteToUnitTable[i] = static_cast<float>(i) / 255.0f;
}

// Single precision throughout: base i / 255, exponent sqrt(j / 255).
void BuildPowerCurveTable() {
  QTV_PowerCurveTable = AllocateTable<uint8_t>(kPowerCurveTableSize, "QTV_PowerCurveTable");
  for (int j = 0; j < 256; ++j) {
    const float exponent = std::sqrt(static_cast<float>(j) / 255.0f);
    for (int i = 0; i < 256; ++i) {
      const float base = static_cast<float>(i) / 255.0f;
      const float value = std::pow(base, exponent) * 255.0f;
      int v = value > 0.0f ? static_cast<int>(value) : 0;
      if (v > 255) v = 255;
      QTV_PowerCurveTable[j * 256 + i] = static_cast<uint8_t>(v);
    }
  }
}

void BuildMidtoneWeightTable() {
  QTV_MidtoneWeightTable = AllocateTable<uint8_t>(256, "QTV_MidtoneWeightTable");
  int w[256];
  // Pass 1: rise, plateau and fall.
  for (int i = 0; i < 50; ++i) w[i] = 255 * i / 50;
  for (int i = 50; i < 200; ++i) w[i] = 255;
  for (int i = 200; i < 256; ++i)
    w[i] = static_cast<int>((1.0f - static_cast<float>(i - 200) / 55.0f) * 255.0f);
  // Pass 2: two in-place smoothing runs over entries 1..253.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 1; i <= 253; ++i) w[i] = (w[i - 1] + w[i] + w[i + 1]) / 3;
  for (int i = 0; i < 256; ++i) QTV_MidtoneWeightTable[i] = static_cast<uint8_t>(w[i]);
}

void BuildContrastTable() {
  QTV_ContrastTable = AllocateTable<uint8_t>(256 * 256, "QTV_ContrastTable");
  for (int r = 0; r < 256; ++r) {
    uint8_t* row = QTV_ContrastTable + r * 256;
    if (r == 127) {
      // Gain 1: the single-precision steps would lower 1..63 by one.
      for (int i = 0; i < 256; ++i) row[i] = static_cast<uint8_t>(i);
      continue;
    }
    const float c = static_cast<float>(r - 127) * 0.0078125f;
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    const float gain = powf(32.0f, c * c * sign);
    for (int i = 0; i < 256; ++i) {
      float x = static_cast<float>(i) / 255.0f;
      x = (x - 0.5f) * gain + 0.5f;
      x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
      row[i] = static_cast<uint8_t>(static_cast<int>(x * 255.0f));
    }
  }
}

}  // namespace

void InitClampTable() {
  if (ByteClampTable) return;
  ByteClampTable = AllocateTable<uint8_t>(kByteClampTableSize, "ByteClampTable");
  memset(ByteClampTable, 0, kByteClampTableOffset);
  for (int v = 0; v < 256; ++v) ByteClampTable[kByteClampTableOffset + v] = static_cast<uint8_t>(v);
  memset(ByteClampTable + kByteClampTableOffset + 256, 255, kByteClampTableOffset);
}

void QTV_InitializeMathLookupTables() {
  QTV_TRACE("QTV_InitializeMathLookupTables", 1);
  FreeTable(QTV_DivideBy255Table);
  FreeTable(QTV_ByteToUnitTable);
  FreeTable(QTV_PowerCurveTable);
  FreeTable(QTV_MidtoneWeightTable);
  FreeTable(QTV_RampTable);
  FreeTable(QTV_ContrastTable);

  BuildDivideBy255Table();
  BuildByteToUnitTable();
  BuildPowerCurveTable();
  BuildMidtoneWeightTable();
  QTV_RampTable = AllocateTable<uint8_t>(256, "QTV_RampTable");
  memset(QTV_RampTable, 255, 256);
  BuildContrastTable();
  InitClampTable();
}

void QTV_FreeMathLookupTables() {
  FreeTable(QTV_DivideBy255Table);
  FreeTable(QTV_ByteToUnitTable);
  FreeTable(QTV_PowerCurveTable);
  FreeTable(QTV_MidtoneWeightTable);
  FreeTable(QTV_RampTable);
  FreeTable(QTV_ContrastTable);
  FreeTable(ByteClampTable);
}

void QTV_FillRampTable(uint8_t* table, float factor) {
  const int start = factor > 0.0001f ? 1 : 0;
  const float endValue = factor * 254.0f + static_cast<float>(start);
  // NaN and negative ends clamp to 0.
  int end = 0;
  if (endValue >= 255.0f)
    end = 255;
  else if (endValue > 0.0f)
    end = static_cast<int>(endValue);
  if (start == 1) table[0] = 0;
  for (int i = start; i < end; ++i) table[i] = static_cast<uint8_t>(255 * (i - start) / (end - start));
  for (int i = end; i < 256; ++i) table[i] = 255;
}

void QTV_BuildRampTable(float factor) {
  if (!QTV_RampTable) QTV_RampTable = AllocateTable<uint8_t>(256, "QTV_RampTable");
  QTV_FillRampTable(QTV_RampTable, factor);
}

// --- Byte HLS -------------------------------------------------------------------------

void RGBToHSLBytes(uint8_t* hls, const uint8_t* rgb) {
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const int sum = mx + mn;
  const int l = sum / 2;
  if (mx == mn) {
    hls[0] = 0;
    hls[1] = static_cast<uint8_t>(l);
    hls[2] = 0;
    return;
  }
  const int d = mx - mn;
  const int s = l < 128 ? 255 * d / sum : 255 * d / (510 - sum);
  int raw = 0;
  if (r == mx) raw = 255 * (g - b) / d;
  if (g == mx) raw = 255 * (b - r) / d + 510;
  if (b == mx) raw = 255 * (r - g) / d + 1020;
  hls[0] = static_cast<uint8_t>(raw / 6);
  hls[1] = static_cast<uint8_t>(l);
  hls[2] = static_cast<uint8_t>(s);
}

float HueToRGBComponent(float m1, float m2, float hue) {
  if (hue > 360.0f)
    hue -= 360.0f;
  else if (hue < 0.0f)
    hue += 360.0f;
  if (hue < 60.0f) return ((m2 - m1) * hue) / 60.0f + m1;
  if (hue < 180.0f) return m2;
  if (hue < 240.0f) return ((m2 - m1) * (240.0f - hue)) / 60.0f + m1;
  return m1;
}

namespace {
inline uint8_t UnitToRoundedByte(float v) {
  const float scaled = v * 255.0f;
  const int t = static_cast<int>(scaled);
  return static_cast<uint8_t>(scaled - static_cast<float>(t) >= 0.5f ? t + 1 : t);
}
}  // namespace

void HSLToRGBBytes(uint8_t* rgb, const uint8_t* hls) {
  const uint8_t lightness = hls[1];
  if (lightness == 255 || lightness == 0 || hls[2] == 0) {
    rgb[0] = rgb[1] = rgb[2] = lightness;
    return;
  }
  const float h = static_cast<float>(hls[0]) / 255.0f * 360.0f;
  const float l = static_cast<float>(lightness) / 255.0f;
  const float s = static_cast<float>(hls[2]) / 255.0f;
  const float m2 = l <= 0.5f ? (s + 1.0f) * l : (s + l) - s * l;
  const float m1 = (l + l) - m2;
  rgb[0] = UnitToRoundedByte(HueToRGBComponent(m1, m2, h + 120.0f));
  rgb[1] = UnitToRoundedByte(HueToRGBComponent(m1, m2, h));
  rgb[2] = UnitToRoundedByte(HueToRGBComponent(m1, m2, h - 120.0f));
}

// --- Matrices -------------------------------------------------------------------------

void SetIdentityMatrix(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void SetScaleMatrix(float* m, float x, float y, float z) {
  SetIdentityMatrix(m);
  m[0] = x;
  m[5] = y;
  m[10] = z;
}

void SetTranslationMatrix(float* m, float x, float y, float z) {
  SetIdentityMatrix(m);
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

void SetTranslationMatrixFromPoint(float* m, const float* point) {
  SetTranslationMatrix(m, point[0], point[1], point[2]);
}

void TranslateMatrix(float* m, float x, float y, float z) {
  float translation[16];
  float product[16];
  SetTranslationMatrix(translation, x, y, z);
  MultiplyMatrices(m, translation, product);
  memcpy(m, product, sizeof(product));
}

void MultiplyMatrices(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
      out[4 * r + c] = sum;
    }
}

bool InvertMatrix(const float* m, float* out) {
  // The cofactors of each entry; the determinant expands along the first column.
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f || !std::isfinite(det)) return false;
  for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
  return true;
}

void TransposeMatrix(float* out, const float* in) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * r + c] = in[4 * c + r];
}

void TransposeMatrixInPlace(float* m) {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) {
      const float t = m[4 * r + c];
      m[4 * r + c] = m[4 * c + r];
      m[4 * c + r] = t;
    }
}

bool IsIdentityMatrix(const float* m, float tolerance) {
  for (int i = 0; i < 16; ++i) {
    const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
    if (std::fabs(m[i] - expected) > tolerance) return false;
  }
  return true;
}

bool MatricesEqual(const float* a, const float* b, float tolerance) {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a[i] - b[i]) > tolerance) return false;
  return true;
}

// --- Powers of two (worked in 64 bits so that no step overflows) -----------------------

namespace {

constexpr int64_t kLargestInt = 0x7fffffff;

int64_t NextPowerOfTwo64(int64_t n) {
  int64_t b = 1;
  while (b < n) b <<= 1;
  return b;
}

int FitOrZero(int64_t v) { return v > kLargestInt ? 0 : static_cast<int>(v); }

}  // namespace

int NextPowerOfTwo(int n) {
  if (n <= 0) return 0;
  return FitOrZero(NextPowerOfTwo64(n));
}

int NearestPowerOfTwo(int n) {
  if (n <= 0) return 0;
  const int64_t b = NextPowerOfTwo64(n);
  if (n != b && n - b / 2 < b - n) return static_cast<int>(b / 2);
  return FitOrZero(b);
}

int LargestPowerOfTwoAtMost(int n) {
  if (n <= 0) return 0;
  if (n <= 2) return n;
  int64_t b = 4;
  while (b < n) b <<= 1;
  return static_cast<int>(n < b ? b / 2 : b);
}

// --- Box transform ----------------------------------------------------------------------

void ComputeBoundingBox(float* minCorner, float* maxCorner, const float* m, bool perspective,
                        const float* sourceMin, const float* sourceMax) {
  if (sourceMin) memcpy(minCorner, sourceMin, 3 * sizeof(float));
  if (sourceMax) memcpy(maxCorner, sourceMax, 3 * sizeof(float));
  const float lo[3] = {minCorner[0], minCorner[1], minCorner[2]};
  const float hi[3] = {maxCorner[0], maxCorner[1], maxCorner[2]};
  constexpr float kSmallestW = 1.1920929e-7f;  // 2^-23

  float outMin[3] = {0, 0, 0};
  float outMax[3] = {0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    const float x = (corner & 1) ? hi[0] : lo[0];
    const float y = (corner & 2) ? hi[1] : lo[1];
    const float z = (corner & 4) ? hi[2] : lo[2];
    float p[3] = {m[0] * x + m[4] * y + m[8] * z + m[12],  //
                  m[1] * x + m[5] * y + m[9] * z + m[13],  //
                  m[2] * x + m[6] * y + m[10] * z + m[14]};
    if (perspective) {
      const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
      if (std::fabs(w) > kSmallestW) {
        for (float& v : p) v /= w;
      } else {
        p[0] = p[1] = p[2] = 0.0f;
      }
    }
    for (int a = 0; a < 3; ++a) {
      if (corner == 0 || p[a] < outMin[a]) outMin[a] = p[a];
      if (corner == 0 || p[a] > outMax[a]) outMax[a] = p[a];
    }
  }
  memcpy(minCorner, outMin, sizeof(outMin));
  memcpy(maxCorner, outMax, sizeof(outMax));
}

bool QTV_PointInPolygon(const float* points, int32_t count, const float point[2], float& minDistanceSq) {
  if (!points || count <= 0) return false;
  constexpr double kPi = 3.1415926535898;
  constexpr double kTwoPi = 6.283185307;
  const float px = point[0], py = point[1];
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const float* s = points + 2 * i;
    const float* e = points + 2 * ((i + 1) % count);
    const float dx = e[0] - s[0], dy = e[1] - s[1];
    float t = (px - s[0]) * dx + (py - s[1]) * dy;
    const float length = dx * dx + dy * dy;
    float qx, qy;
    if (t <= 0.0f) {
      qx = s[0];
      qy = s[1];
    } else if (length <= t) {
      qx = e[0];
      qy = e[1];
    } else {
      t *= length > 1.1920929e-7f ? 1.0f / length : 0.0f;
      qx = s[0] + t * dx;
      qy = s[1] + t * dy;
    }
    const float distance = (qx - px) * (qx - px) + (qy - py) * (qy - py);
    if (distance < minDistanceSq) minDistanceSq = distance;
    double a = std::atan2(static_cast<double>(e[1] - py), static_cast<double>(e[0] - px)) -
               std::atan2(static_cast<double>(s[1] - py), static_cast<double>(s[0] - px));
    while (a > kPi) a -= kTwoPi;
    while (a < -kPi) a += kTwoPi;
    sum += a;
  }
  return std::fabs(sum) >= kPi;
}
