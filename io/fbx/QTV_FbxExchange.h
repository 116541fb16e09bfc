// Exchanging geometry with FBX files: every mesh node of a file becomes one
// scene object with its polygons, groups, texture coordinates, materials and
// morphs; each object keeps the file's path ("ORIGINAL_FBX_FILE") so that a
// later export can write the changes back into that file.
//
// The file is read into an FBX document (QTV_FbxDocument.h) and its objects
// and connections are indexed as a scene: models form the node tree under the
// root (id 0), a model's mesh is the "Mesh" geometry connected to it, its
// materials the materials connected to it in connection order. Progress and
// error texts go to standard output; a failed import also warns the user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTV_FbxScene;
class QTV_Material;
class QTV_MaterialChannel;
class QTV_Object;
struct QTV_FbxNode;

class QTV_FbxExchange {
 public:
  QTV_FbxExchange();
  ~QTV_FbxExchange();
  QTV_FbxExchange(const QTV_FbxExchange&) = delete;
  QTV_FbxExchange& operator=(const QTV_FbxExchange&) = delete;

  void SetImportTextures(bool on) { ImportTextures = on; }
  void SetImportMorphs(bool on) { ImportMorphs = on; }
  void SetUseTransparencyColor(bool on) { UseTransparencyColor = on; }

  // Reads the file and imports every mesh node, depth first, each node before
  // its children. True when the file was read, whether or not it held
  // meshes; false (nothing created, a warning naming the file) when it cannot
  // be read, is damaged or protected by a password. The objects are in the
  // scene and registered; the caller's finishing step runs the after-load
  // step once for the whole file.
  bool ImportFile(const std::string& path);
  // Reads the file into Scene and records its version.
  bool LoadScene(const std::string& path);

  // The FBX version of the file last loaded (7, 4, 0 for 7400).
  int32_t FileVersionMajor = 0;
  int32_t FileVersionMinor = 0;
  int32_t FileVersionRevision = 0;
  QTV_Object* CurrentObject = nullptr;
  int32_t ControlPointCount = 0;
  int32_t TextureVertexCount = 0;
  int32_t PolygonCount = 0;
  bool InjectIntoOriginalFile = false;
  std::string FbxFileName;
  std::string WriterFormat;
  bool ExportTextures = true;
  bool ExportMorphs = true;
  bool ImportTextures = true;
  bool ImportMorphs = true;
  bool UseTransparencyColor = true;
  bool UseTransparencyColorForExport = true;

 private:
  void ImportNode(int64_t model, int depth);
  void ImportMesh(int64_t model, int64_t geometryId, const QTV_FbxNode& geometry);
  void BeginMeshObject(int64_t model, const QTV_FbxNode& geometry);
  void ImportPolygons(const QTV_FbxNode& geometry);
  void ImportMaterials(int64_t model);
  void ImportPhong(int64_t id, const QTV_FbxNode& material);
  void ImportLambert(int64_t id, const QTV_FbxNode& material);
  void ImportChannelColor(QTV_MaterialChannel* channel, int64_t material, const QTV_FbxNode& node, const char* name);
  void ImportChannelTextures(QTV_MaterialChannel* channel, int64_t material, const char* name);
  void ImportBlendShapes(int64_t geometryId);
  void FinishMeshObject();
  // Every mesh of the scene checked before anything is created: corner and
  // UV indices within their arrays, arrays that decode.
  bool CheckMeshes(std::string& why) const;

  std::unique_ptr<QTV_FbxScene> Scene;
  // The imported materials' positions in the mesh's list by the model's FBX
  // material number (-1 for a material that was skipped).
  std::vector<int32_t> materialTable_;
  int32_t lastObjectCount_ = 0;  // objects this import made
};
