// FBX records of older forms turned into the form of 7.x that the rest of
// the reader takes: objects with ids, connections by id, geometry and blend
// shapes as objects of their own.
//
// Files of version 6.1 name their objects ("Model::Box") and connect them
// by those names; a mesh's geometry lies inside its "Model" record, its
// shapes inside the geometry ("Shape" records), the properties in
// "Properties60". They become: a "Model" and a "Mesh" geometry of their own
// connected to it; materials, textures, videos, deformers and poses with
// ids; "Connections" by id (a texture connected to a model goes to the
// "DiffuseColor" of the material its polygons use); "GlobalSettings" at the
// top; the header saying 7400. Animation of the 6.1 form ("Takes") and the
// 6.1 settings ("Version5", "Relations") are not carried over.
//
// Files of version 7.1 (and 6.1 ones, once turned) hold a geometry's shapes
// inline ("Shape: "Smile" { Indexes Vertices Normals }"): each becomes a
// "Shape" geometry below a "BlendShapeChannel" of a "BlendShape" deformer of
// the geometry, the channel's percentage taken from the model's property of
// the shape's name.
#pragma once

#include <cstdint>
#include <string>

#include "fbx/QTV_FbxDocument.h"

// Whether the records of a document of that version need QTV_FbxConvert.
bool QTV_FbxNeedsConversion(uint32_t version, const QTV_FbxNode& root);
// Turns the records below `root` into the form of 7.x; false with `why`
// set when they cannot be.
bool QTV_FbxConvert(uint32_t version, QTV_FbxNode& root, std::string& why);
