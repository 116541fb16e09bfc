// Name registry, Base64 (RFC 4648) and float-array arithmetic.
#include "base/QTV_Utilities.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "base/QTV_Memory.h"

// ---------------------------------------------------------------------------
// Name registry

namespace {

// Both maps hold the same pairs, one for each direction, so a new name must be entered in both;
// lock guards the maps and next together.
struct NameRegistry {
  std::mutex lock;
  std::map<std::string, int> idsByName;
  std::map<int, std::string> namesById;  // map nodes never move: c_str() stays valid
  int next = 0;
};

// Built at the first call, which C++ makes thread-safe, so a lookup during static initialisation
// already finds it.
NameRegistry& Registry() {
  static NameRegistry* const registry = new NameRegistry();  // kept until the process ends
  return *registry;
}

}  // namespace

int QTV_GetIdForName(const char* name) {
  NameRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // A null name shares the entry of the empty name.
  const std::string key = name ? name : "";
  auto found = r.idsByName.find(key);
  if (found != r.idsByName.end()) return found->second;
  const int id = r.next++;
  r.idsByName.emplace(key, id);
  r.namesById.emplace(id, key);
  return id;
}

const char* QTV_GetNameForId(int id) {
  NameRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto found = r.namesById.find(id);
  // The pointer may outlive the guard because entries are neither erased nor changed.
  return found == r.namesById.end() ? nullptr : found->second.c_str();
}

// ---------------------------------------------------------------------------
// Base64

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Also the value of '9' (26 + 26 + 9), so a decoded value alone does not tell a foreign character
// from that digit.
constexpr unsigned char kNotInAlphabet = 61;

struct DecodeTable {
  unsigned char values[256];
  DecodeTable() {
    // The fill has to come first, as the 64 alphabet entries then overwrite it.
    memset(values, kNotInAlphabet, sizeof(values));
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  }
};

const DecodeTable kDecode;

}  // namespace

char* Base64Encode(const char* data, int length, int* encodedLength) {
  // Null or negative input counts as empty and still gets a buffer, which holds just the
  // terminating zero.
  if (length < 0 || !data) length = 0;
  // Rounds up to whole groups: 3 bytes give 4 characters, 4 bytes give 8.
  const int outLength = 4 * ((length + 2) / 3);
  char* out = static_cast<char*>(QTV_Malloc(static_cast<uint64_t>(outLength) + 1));
  if (encodedLength) *encodedLength = out ? outLength : 0;
  if (!out) return nullptr;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
  int o = 0;
  for (int i = 0; i < length; i += 3) {
    const int left = length - i;
    // Packs up to three bytes into 24 bits, absent ones as zero, to be cut into four 6-bit
    // indexes. "M" (0x4D) gives 0x4D0000, hence 19, 16 and two pads: "TQ==".
    const unsigned v = (unsigned{in[i]} << 16) | (left > 1 ? unsigned{in[i + 1]} << 8 : 0u) | (left > 2 ? unsigned{in[i + 2]} : 0u);
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = left > 2 ? kAlphabet[v & 63] : '=';
  }
  out[o] = 0;
  return out;
}

char* Base64Decode(const char* text, int length, int* decodedLength) {
  if (length < 0 || !text) length = 0;
  // In 64 bits: 3 x length passes 2^31 for texts of 716 million characters.
  const int64_t n = length;
  // An upper bound: an incomplete last group is given three bytes, so 6 characters reserve 6 bytes
  // and yield at most 4.
  const int64_t room = (n % 4 == 0) ? 3 * n / 4 : 3 * (n / 4) + 3;
  char* out = static_cast<char*>(QTV_Malloc(static_cast<uint64_t>(room) + 1));
  if (decodedLength) *decodedLength = 0;
  if (!out) return nullptr;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  int o = 0;
  for (int64_t i = 0; i + 1 < n; i += 4) {
    const unsigned a = kDecode.values[in[i]];
    const unsigned b = kDecode.values[in[i + 1]];
    out[o++] = static_cast<char>((a << 2) | (b >> 4));
    if (i + 2 >= length || in[i + 2] == '=') break;
    const unsigned c = kDecode.values[in[i + 2]];
    out[o++] = static_cast<char>(((b & 15) << 4) | (c >> 2));
    if (i + 3 >= length || in[i + 3] == '=') break;
    const unsigned d = kDecode.values[in[i + 3]];
    out[o++] = static_cast<char>(((c & 3) << 6) | d);
  }
  // The data may hold zeros itself, so its extent is decodedLength, which leaves this one out.
  out[o] = 0;
  if (decodedLength) *decodedLength = o;
  return out;
}

// Checks characters, not structure: "=" passes at any place, and a length of 0 gives true.
bool IsBase64Text(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '/' || c == '=';
    if (!ok) return false;
  }
  return true;
}

void QTV_SafeFree(void* p) {
  if (p) QTV_Free(p);
}

// ---------------------------------------------------------------------------
// Float arrays

bool FloatsNearlyEqual(float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; }

// Element i is read before it is written, which is what lets out be a or b.
void VectorDifference(float* out, const float* a, const float* b, int count) {
  for (int i = 0; i < count; ++i) out[i] = a[i] - b[i];
}

float VectorLength(const float* v, int count) {
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}

void ScaleVector(float* v, float factor, int count) {
  for (int i = 0; i < count; ++i) v[i] *= factor;
}
