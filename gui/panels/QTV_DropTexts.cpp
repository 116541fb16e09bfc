/*
 * Writes a layer id into a drag text and reads it back, accepting only texts that
 * MakeLayerDragText could have written for a nonzero id.
 */
#include "panels/QTV_DropTexts.h"

#include <cstring>

namespace QTV::GUI {

namespace {
constexpr char kLayerWord[] = "IMAGE_MAP_LAYER-";
constexpr size_t kLayerWordLength = sizeof(kLayerWord) - 1;
constexpr size_t kMaxDigits = 10;
}  // namespace

std::string MakeLayerDragText(uint32_t layerId) { return kLayerWord + std::to_string(layerId); }

bool ParseLayerDragText(const char* text, size_t length, uint32_t& layerId) {
  layerId = 0;
  // The length is checked first, so memcmp stays inside the text.
  if (!text || length <= kLayerWordLength || length - kLayerWordLength > kMaxDigits) return false;
  if (std::memcmp(text, kLayerWord, kLayerWordLength) != 0) return false;
  if (text[kLayerWordLength] == '0') return false;  // the row's own form has no leading zero
  uint64_t value = 0;
  for (size_t i = kLayerWordLength; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Ten digits give at most 9999999999, which fits 64 bits, so the comparison with UINT32_MAX
    // sees the true value.
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (value == 0 || value > UINT32_MAX) return false;
  layerId = static_cast<uint32_t>(value);
  return true;
}

}  // namespace QTV::GUI
