// The texts that drags of the program carry besides its private format: the
// drag text of an image-layer row, "IMAGE_MAP_LAYER-<engine id>". Plain
// functions without toolkit types, so that the fuzz targets can read them.
#pragma once

#include <cstdint>
#include <string>

namespace QTV::GUI {

// The row's drag text for the layer id.
std::string MakeLayerDragText(uint32_t layerId);
// The layer id a drag text names: the word "IMAGE_MAP_LAYER", one '-' and a
// decimal id of 1 to 10 digits that fits 32 bits, nothing else. False (id 0)
// for anything else.
bool ParseLayerDragText(const char* text, size_t length, uint32_t& layerId);

}  // namespace QTV::GUI
