// Detail header of the mesh model: a container of a mesh reached from the
// code of another container, or null while that container has not joined the
// mesh. Containers are virtual bases of QTV_Mesh, so this is an upcast.
#pragma once

#include <type_traits>

template <class Container, class Mesh>
Container* QTV_FindMeshContainer(Mesh* mesh) {
  if constexpr (std::is_base_of_v<Container, Mesh>)
    return mesh;
  else
    return nullptr;
}
