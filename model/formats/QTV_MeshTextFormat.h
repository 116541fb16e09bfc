// Slots of the mesh's native text block for the parts of it that other
// libraries own: the display-group flags of the layer manager and the
// material-map blocks of the map manager. An empty slot leaves that part out:
// nothing is written and a block of that kind is skipped when read.
#pragma once

#include <cstdio>

class QTV_Mesh;

struct QTV_MeshTextFormatServices {
  // Writes the mesh's display-group flags as the compressed block "LayerFlags".
  void (*writeLayerFlags)(QTV_Mesh* mesh, FILE* file) = nullptr;
  // Reads the nested block whose key line ("LayerFlags", or "PolygonLayerFlags"
  // with polygonFlags) was just read; true when the block was consumed.
  bool (*readLayerFlags)(QTV_Mesh* mesh, FILE* file, bool polygonFlags) = nullptr;
  // Creates a material-map binding for the mesh and reads the "map" block into
  // its map source; true when the block was consumed.
  bool (*readMapBlock)(QTV_Mesh* mesh, FILE* file, const char* value) = nullptr;
};

QTV_MeshTextFormatServices& QTV_GetMeshTextFormatServices();
