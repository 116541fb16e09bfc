// The maps a mesh's material library names (QTV_Mesh::SaveObj writes the library).
#pragma once

#include <vector>

class QTV_Mesh;
class QTV_MaterialMapSource;

// The map sources bound to the channels the library names, each once, in
// the order the library names them first.
std::vector<QTV_MaterialMapSource*> QTV_MtlMapSources(QTV_Mesh* mesh);
