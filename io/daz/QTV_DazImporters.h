// DAZ Studio content: DUF scenes and material presets, DSF geometry, UV sets
// and morphs. The documents are read as the JSON they are (plain or
// compressed, in any layout) into the generic tree importer's node tree
// (daz/QTV_DazJson.h), and the loaders walk that tree. The large arrays of
// DSF files never become nodes: a DsfFileImporter keeps only the position of
// each "values" and "polygon_vertex_indices" array, and the loaders read the
// elements from the document's text straight into the mesh.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "content/QTV_GenericTreeImporter.h"

class QTV_Material;
class QTV_MaterialChannel;
class QTV_Mesh;
class QTV_Object;

class DAZFileImporter : public GenericTreeImporter {
 public:
  DAZFileImporter();
  ~DAZFileImporter() override;

  // Reads the file (inflated first when compressed) as a JSON document into
  // a new tree: its root "TOP_NODE" (owned by the importer), or null with
  // the reason recorded (the file named, and where a malformed document
  // goes wrong). Replaces the tree and text of a file read before.
  QTV_CR2TreeNode* ImportTree(const char* path);
  QTV_CR2TreeNode* GetRoot() const { return tree_.get(); }
  // The path of the file read last, as the caller named it (never the
  // inflated copy of a compressed file).
  std::string GetFileName() const { return path_; }
  // The document read last; node offsets are positions in it.
  std::string_view GetText() const { return text_; }

  void AddOptionFlags(int32_t bits) { optionFlags_ |= bits; }
  int32_t GetOptionFlags() const { return optionFlags_; }

  // Adds a group "group" and a material "material" (every polygon using
  // them) to a mesh that has none; the two lists are tested apart.
  static void EnsureDefaultGroupAndMaterial(QTV_Mesh* mesh);

  // The "count" of an array object, checked before anything is allocated from
  // it: a negative count, or one whose elements could not fit in the bytes of
  // the document after `valuesOffset` at `shortestElement` bytes each, is
  // refused with a message naming the file and the key. False when refused.
  bool ReadCheckedCount(const QTV_CR2TreeNode* object, const char* key, int64_t valuesOffset, int shortestElement,
                        int32_t& count);

  // Whether the node's value was written as a JSON string (not a number, a
  // literal or a block); for nodes of this importer's tree.
  bool IsStringNode(const QTV_CR2TreeNode* node) const;

 protected:
  // Whether the "values" and "polygon_vertex_indices" arrays stay out of
  // the tree (read in place by the DSF loaders).
  virtual bool LeavesOutArrays() const { return false; }

  int32_t optionFlags_ = 0;

 private:
  std::unique_ptr<QTV_CR2TreeNode> tree_;
  std::string text_;
  std::string path_;
};

class DsfFileImporter : public DAZFileImporter {
 public:
  DsfFileImporter();

  // Builds a new mesh for the object from the "geometry_library" entry whose
  // "id" begins with `geometryId`. The mesh is not rebuilt (AfterRawBuild).
  bool LoadGeometry(const char* path, const char* geometryId, QTV_Object* object);
  bool LoadPolygonMaterialGroups(QTV_Mesh* mesh, const QTV_CR2TreeNode* node);
  bool LoadPolygonGroups(QTV_Mesh* mesh, const QTV_CR2TreeNode* node);
  bool LoadVertices(QTV_Mesh* mesh, const QTV_CR2TreeNode* node);
  bool LoadPolygons(QTV_Mesh* mesh, const QTV_CR2TreeNode* node);
  // The texture vertices of the "uv_set_library" entry named `uvSetId`: first
  // every corner takes the texture vertex of its own vertex (-1 where there
  // is none), then the entry's "polygon_vertex_indices" override corners.
  bool LoadUVSet(QTV_Mesh* mesh, const char* path, const char* uvSetId);
  // The morphs of "modifier_library" (all, or the first of id `morphId`),
  // each as a morph target of the mesh and a morph union of the same unique
  // name with `strength`. A morph whose deltas fail leaves neither behind.
  // True when some morph was loaded.
  bool LoadMorphs(QTV_Mesh* mesh, const char* path, const char* morphId, float strength);

  const std::string& GetDefaultUVSet() const { return defaultUVSet_; }

 protected:
  bool LeavesOutArrays() const override { return true; }

 private:
  // The names of a "polygon_groups" or "polygon_material_groups" list;
  // false (reported) when the list is not whole.
  bool LoadNames(const QTV_CR2TreeNode* node, const char* key, bool groups, QTV_Mesh* mesh);

  std::string defaultUVSet_;
};

class DufFileImporter : public DAZFileImporter {
 public:
  DufFileImporter();

  void SetLoadImageFiles(bool on) { loadImageFiles_ = on; }
  void SetLoadMorphs(bool on) { loadMorphs_ = on; }

  // Imports every scene node with geometry as an object. On failure every
  // object (and morph union) this call created is removed again.
  bool LoadScene(const char* path);

  // The material steps of a scene object, its one UV set and the mesh's rebuild.
  bool LoadUVSets(QTV_Mesh* mesh, const char* geometryId);
  void ImportMaterialLibrary(QTV_Mesh* mesh);
  void MatchMaterialsToGeometry(QTV_Mesh* mesh, const char* instanceId);
  void ImportMaterialChannels(QTV_Material* material, const QTV_CR2TreeNode* entry);
  void ReadChannelValue(QTV_MaterialChannel* channel, const QTV_CR2TreeNode* container);
  static void AdjustTransparencyInversion(QTV_Material* material, const char* marker);
  // A material preset read into this importer's tree applied to the mesh's
  // materials; the closing transparency pass runs on every exit.
  bool ImportMaterials(QTV_Mesh* mesh);
  QTV_MaterialChannel* FindMaterialChannel(QTV_Material* material, const char* dazChannelName) const;

  // Scene state of the object being loaded (set by LoadScene; tests set it).
  std::string defaultUVSet;
  std::string geometryFilePath;
  std::string geometryFolder;
  const QTV_CR2TreeNode* sceneNode = nullptr;
  const QTV_CR2TreeNode* materialLibraryNode = nullptr;
  int32_t geometryInstanceNumber = 0;
  std::map<std::string, std::string> uvSetReferences;
  // The preset's own path: its image files are looked up from there first.
  std::string presetPath;

 private:
  bool LoadSceneNode(const char* path, const QTV_CR2TreeNode* node, QTV_Object*& created);
  bool ImportPresetKey(QTV_Mesh* mesh, const char* url, const QTV_CR2TreeNode* keys);
  void InitChannelNames();

  std::map<std::string, std::string> channelNames_;
  bool loadImageFiles_ = true;
  bool loadMorphs_ = false;
};

// A DAZ reference made a file path: percent escapes decoded, '\' made '/',
// then found through the content resolver (content/QTV_ContentResolver.h):
// from the start (the referring file or folder) up to its library root and in
// the content roots, never outside them; a drive form ("/C:/Content/a.jpg")
// is looked up by its part from "Runtime" or "data" on, else its name. A
// reference of 1000 or more characters is never found. True when `path` now
// names an existing file; false with `path` the decoded reference.
bool ResolveDazFilePath(std::string& path, const char* start);
// The name ("/data/Figure/base.dsf") joined onto the start's folder and each
// ancestor up to the library root (the nearest holding "data" or "Runtime");
// true with `name` the found file.
bool QTV_FindFileInParentFolders(std::string& name, const char* start);
// The number after the last '-' of an id when it is non-zero, else 0; with
// `cut`, a numeric suffix is taken off the id.
int32_t QTV_DazInstanceNumber(std::string& id, bool cut);
