// Exchanging geometry with FBX files: every mesh node of a file becomes one
// scene object with its polygons, groups, texture coordinates, materials and
// morphs; each object keeps the file's path ("ORIGINAL_FBX_FILE") so that a
// later export can write the changes back into that file.
//
// The file is read into an FBX document (QTV_FbxDocument.h) and its objects
// and connections are indexed as a scene: models form the node tree under the
// root (id 0), a model's mesh is the "Mesh" geometry connected to it, its
// materials the materials connected to it in connection order. Progress and
// error texts go to standard output; why a file was refused is kept for the
// caller's warning (FailureReason).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fbx/QTV_FbxDocument.h"

class QTV_FbxScene;
class QTV_Material;
class QTV_Morph;
class QTV_MaterialChannel;
class QTV_Object;

// A mesh's arrays inflated straight into the arrays its import takes, while
// the file is read (each by a read task of its own), by the array of the
// file: doubles as they lie, and 32-bit indices.
class QTV_FbxMeshArrays {
 public:
  // An array of doubles is held as floats, each the double made a float
  // as it inflates: the import takes them so, and the doubles themselves
  // never need room of their own.
  struct Entry {
    std::unique_ptr<QTV_FbxArray<float>> floats;
    std::unique_ptr<QTV_FbxArray<int32_t>> ints;
    bool done = false;  // the array inflated to its count
  };
  // A new entry for the array (null when it has one): of doubles (held as
  // floats) or of indices.
  Entry* Add(const QTV_FbxProperty* array, bool doubles);
  // The array's elements moved into `floats` or `ints` (whichever its entry
  // holds), the entry let go; false when the array has no done entry of that kind.
  bool Take(const QTV_FbxProperty* array, QTV_FbxArray<float>* floats, QTV_FbxArray<int32_t>* ints);
  void Clear() { entries_.clear(); }

 private:
  std::unordered_map<const QTV_FbxProperty*, Entry> entries_;
};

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
  // meshes; false (FailureReason set) when it cannot be read, is damaged or
  // protected by a password (nothing is created), or needs more memory than
  // there is (the objects made before are left to the caller's clean-up of a
  // failed import). The objects are in the scene and registered; the
  // caller's finishing step runs the after-load step once for the whole file.
  bool ImportFile(const std::string& path);
  // Reads the file into Scene and records its version; with `keepDecoded`
  // the compressed arrays keep their inflated bytes (for the import, which
  // lets go of each array once it has taken it). False with FailureReason
  // set when the file cannot be read, is damaged or protected by a
  // password, or a record the exchange needs holds values of an unknown type.
  bool LoadScene(const std::string& path, bool keepDecoded = false,
                 QTV_FbxReadPlanner* planner = nullptr);
  // Why the last ImportFile or LoadScene failed, as a sentence naming the
  // file ("The file … is damaged: …"); empty after a success.
  const std::string& FailureReason() const { return failure_; }
  // What the last ImportFile did not take as the file has it, one sentence
  // naming the file a line (further texture-coordinate sets left unused,
  // polygons split, a node loop broken, no mesh at all); each line was also
  // given to the user as a warning and written to standard output.
  const std::vector<std::string>& ImportSummary() const { return summary_; }

  // What an imported object records of its node besides "ORIGINAL_FBX_FILE"
  // and "ORIGINAL_FBX_NODE", for the write-back (all saved with the project):
  //  - kUvSetProperty: with two or more "LayerElementUV" records in the
  //    mesh, the position among them (in record order, from 0) of the one
  //    whose coordinates the object took; the other records are the file's
  //    as they were. Absent: the first (or only) set, or none.
  //  - kSplitFacesProperty: the file's polygons of more than
  //    QTV_Polygon::MaxCorners corners, each split into a fan of pieces that
  //    all start at its first corner: piece k holds that corner and the
  //    file's corners 1 + 997k up to 998 + 997k (the last piece ends at its
  //    last corner), and the pieces follow one another where the polygon
  //    stood. Written as "polygon:pieces" pairs (the polygon's position in
  //    the file's "PolygonVertexIndex", from 0) parted by blanks; absent when
  //    no polygon was split.
  static constexpr const char* kUvSetProperty = "ORIGINAL_FBX_UV_SET";
  static constexpr const char* kSplitFacesProperty = "ORIGINAL_FBX_SPLIT_FACES";
  static constexpr int32_t kSplitPieceStep = 997;  // file corners a piece adds after the first
  // The pairs of kSplitFacesProperty's text, in order; empty when there are
  // none or the text is not such a list.
  static std::vector<std::pair<int64_t, int32_t>> ParseSplitFaces(const std::string& text);
  // The number of pieces a polygon of `corners` corners is split into (1
  // for one the mesh can hold).
  static int32_t SplitPieces(int64_t corners);

  // ---- Export ----
  void SetWriterFormat(const std::string& format) { WriterFormat = format; }
  void SetInjectIntoOriginalFile(bool on) { InjectIntoOriginalFile = on; }
  void SetExportTextures(bool on) { ExportTextures = on; }
  void SetExportMorphs(bool on) { ExportMorphs = on; }
  void SetUseTransparencyColorForExport(bool on) { UseTransparencyColorForExport = on; }
  // Writes the project to `exportPath` (through a temporary file; the
  // previous file stays when anything fails). With InjectIntoOriginalFile the
  // scene of the objects' original file (asked for when it is missing) is read
  // whole and the objects' texture coordinates, materials and morphs are
  // written into their nodes; objects without a node become new nodes. Else a
  // new scene of every object. With ExportTextures every map is saved into
  // "Textures/" beside the export first. True when the file was written.
  bool ExportToOriginalFile(const std::string& exportPath);
  // The writer formats the export offers: "FBX binary (*.fbx)" (the native
  // one, version 7400) and "FBX ascii (*.fbx)".
  static void ListWriterFormats(std::vector<std::string>& list);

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
  bool ImportScene(const std::string& path);
  // The nodes the walk starts from: the root's children, then a node of
  // every loop of nodes that the root does not reach and that holds a mesh.
  std::vector<int64_t> WalkRoots();
  // Writes the summary's lines (summary_) to the user and standard output.
  void ReportSummary(const std::string& path);
  void ImportNode(int64_t model, int depth);
  void ImportMesh(int64_t model, int64_t geometryId, const QTV_FbxNode& geometry);
  void BeginMeshObject(int64_t model, const QTV_FbxNode& geometry);
  void ImportPolygons(const QTV_FbxNode& geometry);
  void ImportMaterials(int64_t model);
  void ImportPhong(int64_t id, const QTV_FbxNode& material);
  void ImportLambert(int64_t id, const QTV_FbxNode& material);
  void ImportChannelColor(QTV_MaterialChannel* channel, int64_t material, const QTV_FbxNode& node, const char* name);
  void ImportChannelTextures(QTV_MaterialChannel* channel, int64_t material, const char* name);
  // The picture a texture's "Video" embeds, written once into a private
  // folder of the temporary files under the name part of `file`; "" when
  // the texture embeds none or it cannot be written.
  std::string EmbeddedMedia(int64_t texture, const std::string& file);
  void ImportBlendShapes(int64_t geometryId, const QTV_FbxNode& geometry);
  // The mesh records the node walk from `model` on imports and the shape
  // records it reads for them, each counted in imports_ once a read
  // (ImportNode's walk, without importing).
  void CountImports(int64_t model, int depth, std::unordered_set<int64_t>& reached);
  // A mesh record, or a shape record of its channels, read once more: its
  // arrays are let go when the walk reads it no more, before the mesh's
  // own lookups are made.
  void DoneReading(const QTV_FbxNode& record);
  void FinishMeshObject();
  // Every mesh of the scene checked before anything is created: corner and
  // UV indices within their arrays, arrays that decode. The decoded arrays
  // are kept for the import (decoded_).
  bool CheckMeshes(std::string& why);

  std::string FindOriginalFile();
  void WriteTextures(const std::string& exportPath);
  void SetCurrentObject(QTV_Object* object);
  bool FindMeshNodeByName(int64_t model, const std::string& name, int depth, int64_t& foundModel,
                          int64_t& foundGeometry);
  bool WriteBackObjects();
  bool WriteUVs(int64_t geometryId);
  void CreateUVElement(QTV_FbxNode& geometry, const std::vector<int32_t>& cornerIndices);
  void AddObjectToScene(QTV_Object* object);
  int64_t ChannelTexture(QTV_MaterialChannel* channel);
  void ConnectChannelTexture(QTV_MaterialChannel* channel, int64_t material, const char* property);
  void WriteChannelColor(QTV_MaterialChannel* channel, int64_t material, const char* property);
  void WriteTransparency(QTV_MaterialChannel* channel, int64_t material);
  void WritePhong(int64_t id, QTV_Material* material, bool phong);
  void WriteMaterials(int64_t model);
  struct MaterialUse;  // an object's material that goes into a material of the file
  void CollectMaterialUses(int64_t model, std::map<int64_t, std::vector<MaterialUse>>& uses, std::vector<int64_t>& order);
  void WriteSharedMaterial(int64_t id, const std::vector<MaterialUse>& uses);
  void AddMaterials(int64_t model, int64_t geometryId, const std::vector<int32_t>& polygonMaterials);
  bool IsShaderMaterialId(int64_t material) const;
  bool FindBlendShapeChannel(int64_t geometryId, const std::string& name, int64_t& blendShape, int64_t& channel);
  bool IsShapeUnchanged(int64_t channel, QTV_Morph* morph, const std::vector<double>& base);
  int64_t AddChannelShape(int64_t channel, QTV_Morph* morph, const std::vector<double>& base);
  int64_t AddChannel(int64_t blendShape, QTV_Morph* morph, const std::vector<double>& base);
  int64_t AddMorpher(int64_t geometryId);
  bool WriteMorphs(int64_t geometryId);
  void AddMorphs(int64_t geometryId);

  // The write-back's objects in their nodes, and what each changes in a
  // geometry: a geometry several nodes share is written as their objects
  // differ (QTV_FbxExport.cpp).
  struct Placement {
    QTV_Object* object;
    int64_t model;
    int64_t geometry;
  };
  struct GeometryChange;
  GeometryChange ChangeOf(QTV_Object* object, int64_t model, int64_t geometryId);
  // A copy of the geometry with its deformers and shapes, which the nodes
  // `models` take instead of it.
  int64_t CopyGeometry(int64_t geometryId, const std::vector<int64_t>& models);
  void SeparateSharedGeometries(std::vector<Placement>& placed);
  // Whether the current object's UV layout is one of the geometry's sets.
  bool UVsUnchanged(const QTV_FbxNode& geometry);
  int64_t writtenModel_ = 0;  // the node the current object is written into

  std::unique_ptr<QTV_FbxScene> Scene;
  std::unordered_map<const QTV_FbxNode*, int32_t> imports_;
  // The imported materials' positions in the mesh's list by the model's FBX
  // material number (-1 for a material that was skipped).
  std::vector<int32_t> materialTable_;
  // The mesh being imported, decoded once: its control points, and its
  // polygons as the vertex of each corner and each polygon's first corner
  // (one past the last at the end).
  QTV_FbxArray<double> points_;
  QTV_FbxArray<float> pointFloats_;  // the control points as floats instead, when they inflated so
  QTV_FbxArray<int32_t> corners_;
  QTV_FbxArray<int64_t> firstCorner_;
  // With polygons split (more corners than a mesh polygon holds): the file's
  // corner of each of the mesh's corners and the file's polygon of each of
  // its polygons; empty when every polygon is the file's own.
  QTV_FbxArray<int64_t> cornerFile_;
  std::vector<int64_t> polygonFile_;
  int64_t FileCorner(int64_t corner) const { return cornerFile_.empty() ? corner : cornerFile_[corner]; }
  int64_t FilePolygon(int64_t polygon) const {
    return polygonFile_.empty() ? polygon : polygonFile_[static_cast<size_t>(polygon)];
  }
  // Splits the polygons of more than QTV_Polygon::MaxCorners corners into
  // fans (corners_, firstCorner_ and the maps above); answers the file
  // polygons split, with their pieces.
  std::vector<std::pair<int64_t, int32_t>> SplitLargePolygons();
  // A mesh's arrays as decoded once: control points, "PolygonVertexIndex",
  // and the first texture-coordinate set's coordinates and indices (the
  // points and indices move to points_ and corners_ when its import begins).
  // The control points and coordinates are held either as doubles or, when
  // they inflated while the file was read (QTV_FbxMeshArrays), as the floats
  // the mesh takes: the others are then empty.
  struct DecodedMesh {
    QTV_FbxArray<double> points;
    QTV_FbxArray<float> pointFloats;
    QTV_FbxArray<int32_t> indices;  // as uvIndices
    QTV_FbxArray<double> uvs;
    QTV_FbxArray<float> uvFloats;
    QTV_FbxArray<int32_t> uvIndices;  // as the file has them when 32-bit, else narrowed (NarrowIndices)
    size_t PointValues() const { return pointFloats.empty() ? points.size() : pointFloats.size(); }
    size_t UvValues() const { return uvFloats.empty() ? uvs.size() : uvFloats.size(); }
  };
  std::unordered_map<const QTV_FbxNode*, DecodedMesh> decoded_;  // by geometry record, until its import
  DecodedMesh& DecodedOf(const QTV_FbxNode& geometry);
  // The texture-coordinate set each mesh takes, by geometry record: its
  // position among the sets that hold coordinates (0 without a choice).
  std::unordered_map<const QTV_FbxNode*, size_t> uvSetOf_;
  size_t UvSetOf(const QTV_FbxNode& geometry) const;
  // The walk's nodes from the walk's start down to the node being walked
  // (a node met again below itself closes a loop and is not walked again).
  std::vector<int64_t> path_;
  int64_t meshNodesLeft_ = 0;  // the mesh nodes the walk has still to import
  std::vector<std::string> loops_;  // the loops met, as the names of their nodes
  // The import's notes, gathered for its summary: meshes that left sets
  // unused (as "'mesh' took 'set' and left 'other'"), and the polygons split.
  std::vector<std::string> unusedSets_;
  int64_t splitPolygons_ = 0;
  std::vector<std::string> splitMeshes_;
  std::vector<std::string> summary_;
  // Plans the check of every shape of the scene's meshes as tasks of the
  // reader (Scene is indexed).
  void PlanShapes(QTV_FbxReadTasks& tasks);
  // Plans the inflation of the meshes' arrays into early_ as tasks of the
  // reader, for CheckMeshes to take.
  void PlanMeshArrays(QTV_FbxReadTasks& tasks);
  QTV_FbxMeshArrays early_;
  std::map<std::string, int64_t> textures_;  // one texture object per file in one export
  std::map<std::string, std::string> copiedFrom_;  // a map's copy in the texture folder -> its file before
  std::vector<QTV_Object*> created_;  // the objects this import made, in order
  bool currentInScene_ = false;        // CurrentObject has joined the scene's tree
  std::string mediaFolder_;            // the embedded media written by this import, and by video id
  std::map<int64_t, std::string> media_;
  std::string failure_;

 public:
  const std::vector<QTV_Object*>& CreatedObjects() const { return created_; }
};
