// Fuzz target of the drag text an image-layer row carries
// ("IMAGE_MAP_LAYER-<id>"). Any text either names a layer id that writes back
// to exactly the same text, or is refused with no id at all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "panels/QTV_DropTexts.h"

int FuzzDropTextReader(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  uint32_t id = 12345;
  if (QTV::GUI::ParseLayerDragText(text, size, id)) {
    if (id == 0) fuzz::Finding("a read drag text names id 0");
    if (QTV::GUI::MakeLayerDragText(id) != std::string(text, size))
      fuzz::Finding("the drag text of id %u is not the text read", id);
  } else if (id != 0) {
    fuzz::Finding("a refused drag text left id %u", id);
  }
  return 0;
}
