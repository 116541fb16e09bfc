// Pieces of FBX scenes that the import tests and the import bench build
// alike: a mesh model with one UV set indexed by corner, and blend shapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fbx/QTV_FbxScene.h"

// Adds the model "Grid" under the root and its mesh geometry: the control
// points, the corners (each polygon's last one bitwise negated, compressed)
// and the UV set "UVMap" with its corner indexes. The points and the UV set
// are stored compressed where asked. Answers the geometry's id.
inline int64_t QTV_AddFbxGridMesh(QTV_FbxScene& scene, const std::vector<double>& points,
                                  const std::vector<int32_t>& corners, const std::vector<double>& uv,
                                  const std::vector<int32_t>& uvIndex, bool compressPoints, bool compressUV) {
  const int64_t model = scene.AddObject("Model", "Grid", "Model", "Mesh");
  scene.Connect(model, 0);
  const int64_t geometryId = scene.AddObject("Geometry", "Grid", "Geometry", "Mesh");
  scene.Connect(geometryId, model);
  QTV_FbxNode& geometry = *scene.Object(geometryId);
  QTV_FbxScene::SetChild(geometry, "Vertices", QTV_FbxProperty::Doubles(points, compressPoints));
  QTV_FbxScene::SetChild(geometry, "PolygonVertexIndex", QTV_FbxProperty::Int32s(corners, true));
  QTV_FbxNode& set = geometry.Add("LayerElementUV");
  set.properties = {QTV_FbxProperty::Int32(0)};
  QTV_FbxScene::SetChild(set, "Name", QTV_FbxProperty::String("UVMap"));
  QTV_FbxScene::SetChild(set, "MappingInformationType", QTV_FbxProperty::String("ByPolygonVertex"));
  QTV_FbxScene::SetChild(set, "ReferenceInformationType", QTV_FbxProperty::String("IndexToDirect"));
  QTV_FbxScene::SetChild(set, "UV", QTV_FbxProperty::Doubles(uv, compressUV));
  QTV_FbxScene::SetChild(set, "UVIndex", QTV_FbxProperty::Int32s(uvIndex, compressUV));
  return geometryId;
}

// Adds the blend shape deformer of a geometry; answers its id.
inline int64_t QTV_AddFbxBlendShape(QTV_FbxScene& scene, int64_t geometryId) {
  const int64_t blend = scene.AddObject("Deformer", "Morpher", "Deformer", "BlendShape");
  scene.Connect(blend, geometryId);
  return blend;
}

// Adds a channel of the blend shape at `percent` and its shape, which moves
// the points `indexes` by `deltas` (x, y, z each), both stored compressed.
inline void QTV_AddFbxShape(QTV_FbxScene& scene, int64_t blend, const std::string& name, double percent,
                            const std::vector<int32_t>& indexes, const std::vector<double>& deltas) {
  const int64_t channel = scene.AddObject("Deformer", name, "SubDeformer", "BlendShapeChannel");
  QTV_FbxScene::SetChild(*scene.Object(channel), "DeformPercent", QTV_FbxProperty::Double(percent));
  scene.Connect(channel, blend);
  const int64_t shape = scene.AddObject("Geometry", name, "Geometry", "Shape");
  QTV_FbxNode& node = *scene.Object(shape);
  QTV_FbxScene::SetChild(node, "Indexes", QTV_FbxProperty::Int32s(indexes, true));
  QTV_FbxScene::SetChild(node, "Vertices", QTV_FbxProperty::Doubles(deltas, true));
  scene.Connect(shape, channel);
}
