// The messages of the DAZ Studio importers, in one place.
#pragma once

// Holds the importers' printf-style messages as default member values, so that a caller picks a
// text by member name through the one kDazText object. The placeholders are a contract with the
// callers: changing their number, order or type means changing each call too, with %s taking a C
// string and %d an int. For example, refusedCount takes the count as written, the key and the
// file, in that order.
struct QTV_DazTexts {
  // Counts and arrays
  const char* refusedCount = "The count %s of '%s' in %s is negative or more than the file can hold";
  const char* missingValues = "Cannot find 'values' in %s, %s";
  // Geometry
  const char* noGeometryLibrary = "geometry_library not found in %s";
  const char* noGeometryNode = "geometryNode %s not found in %s";
  const char* noVerticesOrPolygons = "Cannot find vertices or polygons in %s, %s";
  const char* noMaterialValues = "Error loading materials... cannot find 'values'";
  const char* wrongMaterialCount = "Wrong number of materials read. %d, should be %d";
  const char* wrongGroupCount = "Wrong number of groups read. %d, should be %d";
  const char* invalidVertex = "Invalid vertex data";
  const char* wrongVertexCount = "Wrong number of vertices read. %d, should be %d";
  const char* noPolygons = "Polygon data not found";
  const char* badPolygon = "Error reading polygon data";
  const char* polygonVertexOutOfRange = "Invalid polygon data, vertex out of range";
  const char* wrongPolygonCount = "Wrong number of polygons read. %d, should be %d";
  // UV sets
  const char* noUVSetLibrary = "uv_set_library not found in %s, %s";
  const char* noUVSetEntry = "referenceNode not found in %s, %s";
  const char* noUVs = "UV's not found in %s, %s";
  const char* noUVValues = "Values not found in %s, %s";
  const char* invalidUV = "Invalid UV's in %s, %s";
  const char* uvCountOutOfSync = "UV's out of sync in %s, %s ( %d, %d )";
  const char* noCornerOverrides = "Cannot find polygon_vertex_indices in %s, %s";
  const char* invalidCornerOverride = "Invalid polygon_vertex_indices in %s, %s";
  const char* overridePolygonOutOfRange = "polygon_vertex_indices ip out of range in %s, %s";
  const char* overrideVertexOutOfRange = "polygon_vertex_indices iv out of range in %s, %s";
  const char* overrideUVOutOfRange = "polygon_vertex_indices ivt out of range in %s, %s";
  // Takes an int, so LoadUVSets casts the size of its set. It is a warning only: the import goes
  // on with the geometry's default UV set.
  const char* severalUVSets = "This object contains %d UV sets and is not supported.\nOnly one UV set per object is supported.";
  // Morphs
  const char* importingFile = "Importing the file %s";
  // The second text is the wanted morph id, empty when all morphs were asked for.
  const char* noModifierLibrary = "Cannot find modifier_library in %s, %s";
  const char* noVertexCount = "Cannot find vertex_count in %s";
  const char* vertexCountMismatch = "Vertex counts do not match ( wrong character? ) in %s ";
  const char* noDeltas = "Cannot find deltas in %s";
  // Serves two cases in LoadMorphs: no "values" node, and an array reader that could not start at
  // its offset.
  const char* noDeltaValues = "Cannot find values in %s";
  const char* loadingMorph = "Loading morph %s";
  const char* invalidDelta = "Invalid delta(s) in %s";
  // The numbers are the index and the vertex count. Index 500 in a mesh of 500 vertices shows "(
  // 500, 500 )", since 499 is the last valid one.
  const char* deltaVertexOutOfRange = "Vertex out of range in %s ( %d, %d )";
  // Rows read first, then rows announced.
  const char* deltaCountOutOfSync = "Delta count out of sync in %s ( %d, %d )";
  const char* noMorphLoaded = "No morph could be loaded from %s";
  // Scenes
  const char* noScene = "Cannot find 'scene' in %s";
  const char* noNodes = "Cannot find 'nodes' in %s";
  const char* noGeometryId = "Cannot find 'geometriesIDNode' in %s";
  const char* noGeometryUrl = "Cannot find 'geometriesURLNode' in %s";
  // Shared by geometry, morph and UV files. The first text is the reference as written, or
  // "(none)" for an empty geometry URL, and the second the file that names it.
  const char* cannotLocate = "Cannot locate the file %s named in %s";
  const char* geometryFailed = "Error loading the file";
  const char* materialsFailed = "Error loading materials for %s in %s";
  // Materials
  const char* unmatchedMaterial = "Could not find a match for material %s ( unsupported case )";
  const char* noSceneNode = "Cannot find the node 'scene'";
  const char* noAnimations = "Cannot find the node 'animations'";
  // The mark in brackets, from (a) to (c), tells apart messages that otherwise read alike.
  const char* badColourBrace = "Bad formatting detected for %s, %s (a)";
  const char* badColour = "Bad formatting detected for %s, %s (b-1)";
  const char* badStrength = "Bad formatting detected for %s, %s (b-2)";
  const char* badImageFile = "Bad formatting detected for %s, %s (c)";
  const char* cannotLocateImage = "Cannot locate the image file %s named in %s";
};

// Being inline, this is one object shared by all sources that include the header.
inline constexpr QTV_DazTexts kDazText{};

// Interface texts the DAZ imports show.
constexpr int kDazNoMaterialMatchText = 1034;  // "Cannot find a match for the material "%s""
constexpr int kDazNoCurrentObjectText = 1943;  // "Please choose a current object in the manager ..."
