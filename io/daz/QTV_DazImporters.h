// DAZ Studio content: DUF scenes and material presets, DSF geometry, UV sets
// and morphs. The JSON documents are not parsed as JSON: the DAZ line reader
// turns every line into one node of the generic tree importer's tree (arrays
// and objects both become brace blocks), and the loaders walk that tree. The
// large numeric arrays of DSF files never become nodes: a DsfFileImporter
// keeps only the position of each "values" line and the loaders read the
// array lines from the file straight into the mesh.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "content/QTV_GenericTreeImporter.h"

class QTV_LineSource;
struct DazElement;
class QTV_Material;
class QTV_MaterialChannel;
class QTV_Mesh;
class QTV_Object;

// The line reader: structural brackets become braces (so arrays nest as
// blocks), punctuation is stripped from both ends of the first word and of
// the rest. Brackets, braces and quotes inside quoted strings stay text: they
// neither open nor close blocks and come back as written, with the JSON
// escapes (\" \\ \/ \b \f \n \r \t \uXXXX) decoded. A line longer than 999
// characters comes back with an empty value.
//
// Lines can also come from a QTV_LineSource (the long arrays): a line without
// strings or control characters is then read in place, any other is copied
// and cleaned as ReadLine cleans it.
class DSFFileReadLineBuffer : public TextFileReadLineBuffer {
 public:
  using TextFileReadLineBuffer::TextFileReadLineBuffer;

  // Takes lines from the source up to the one that closes a block `open`
  // levels deep, counting braces as the tree does.
  void SkipBlock(QTV_LineSource& source, int64_t open);
  // Takes the next line from the source; false when none is left.
  bool Take(QTV_LineSource& source, DazElement& out);
  // Takes lines up to the next one with a value; false when none is left.
  bool TakeValue(QTV_LineSource& source, DazElement& out);

 protected:
  void CleanLine() override;
  void CleanName() override;
  void CleanValue() override;

 private:
  // A line of the source made this reader's line, name and value.
  void TakeLine(const char* text, size_t length, bool cut);

  bool inString_ = false;  // a string still open where the previous (cut) line ended
  bool cut_ = false;       // the line was longer than the reader takes
  int knownCut_ = -1;      // whether the line taken was cut (-1: ask the file)
};

class DAZFileImporter : public GenericTreeImporter {
 public:
  DAZFileImporter();
  ~DAZFileImporter() override = default;

  void AddOptionFlags(int32_t bits) { optionFlags_ |= bits; }
  int32_t GetOptionFlags() const { return optionFlags_; }

  // Adds a group "group" and a material "material" (every polygon using
  // them) to a mesh that has none; the two lists are tested apart.
  static void EnsureDefaultGroupAndMaterial(QTV_Mesh* mesh);

  // The "count" of an array object, checked before anything is allocated from
  // it: a negative count, or one whose elements could not fit in the bytes of
  // the file after `valuesOffset` at `shortestLine` bytes each, is refused
  // with a message naming the file and the key. False when refused.
  bool ReadCheckedCount(const QTV_CR2TreeNode* object, const char* key, int64_t valuesOffset, int shortestLine,
                        int32_t& count);

 protected:
  TextFileReadLineBuffer* CreateLineReader() override;
  void OnNodeAdded(QTV_CR2TreeNode* node) override;

  // The size of the open file in bytes (0 without one).
  int64_t OpenFileSize() const;

  int32_t optionFlags_ = 0;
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
  bool AcceptChildBlock(const char* word) override;
  void SkipRefusedBlock(bool opening) override;

 private:
  DSFFileReadLineBuffer* DazReader() const;
  // Seeks to the "values" node's line and reads it; false when it cannot.
  bool SeekToValues(const QTV_CR2TreeNode* values);
  // Reads the next line with a name: false at the end of the file.
  bool NextName();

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
  bool ImportPresetKey(QTV_Mesh* mesh, const char* url, const char* keys);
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
