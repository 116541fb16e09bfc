// Mesh containers: the parts of a mesh that keep per-vertex, per-texture-vertex
// or per-polygon data. Every count change of the mesh is announced to all of
// them in registration order, with the old and the new count, so that each
// container keeps its arrays sized to the mesh.
#pragma once

#include <cstdint>
#include <vector>

class QTV_Mesh;

// The five notifications, in this slot order; each does nothing unless a
// container overrides it.
class QTV_MeshContainerTemp {
 public:
  virtual void OnAfterRawBuild() {}
  virtual void OnSetCounts() {}
  virtual void OnSetVertexCount(int32_t oldCount, int32_t newCount) {}
  virtual void OnSetTextureVertexCount(int32_t oldCount, int32_t newCount) {}
  virtual void OnSetPolygonCount(int32_t oldCount, int32_t newCount) {}

 protected:
  ~QTV_MeshContainerTemp() = default;  // containers are parts of their mesh
};

// The base of every mesh container: it knows its mesh (null until registered).
class QTV_MeshContainerMesh : public QTV_MeshContainerTemp {
 public:
  QTV_Mesh* GetMesh() const { return mesh_; }
  void SetMesh(QTV_Mesh* mesh) { mesh_ = mesh; }

 protected:
  ~QTV_MeshContainerMesh() = default;

 private:
  QTV_Mesh* mesh_ = nullptr;
};

// The mesh's list of its containers, in registration order; it does not own them.
class QTV_MeshContainerOwner {
 public:
  // Nothing for a null container; otherwise gives it the mesh and appends it.
  void Register(QTV_MeshContainerMesh* container, QTV_Mesh* mesh) {
    if (!container) return;
    container->SetMesh(mesh);
    containers_.push_back(container);
  }

  // Each broadcast calls its slot on every container, first to last.
  void NotifyAfterRawBuild() {
    for (QTV_MeshContainerTemp* c : containers_) c->OnAfterRawBuild();
  }
  void NotifySetCounts() {
    for (QTV_MeshContainerTemp* c : containers_) c->OnSetCounts();
  }
  void NotifySetVertexCount(int32_t oldCount, int32_t newCount) {
    for (QTV_MeshContainerTemp* c : containers_) c->OnSetVertexCount(oldCount, newCount);
  }
  void NotifySetTextureVertexCount(int32_t oldCount, int32_t newCount) {
    for (QTV_MeshContainerTemp* c : containers_) c->OnSetTextureVertexCount(oldCount, newCount);
  }
  void NotifySetPolygonCount(int32_t oldCount, int32_t newCount) {
    for (QTV_MeshContainerTemp* c : containers_) c->OnSetPolygonCount(oldCount, newCount);
  }

  int32_t GetContainerCount() const { return static_cast<int32_t>(containers_.size()); }

 protected:
  ~QTV_MeshContainerOwner() = default;

 private:
  std::vector<QTV_MeshContainerTemp*> containers_;
};
