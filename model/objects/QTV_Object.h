// A scene object: one member of the object manager's "objects" tree. It owns
// at most one polygon mesh, remembers the files it came from and carries two
// display switches. Every tool, import and export reaches geometry through an
// object and its mesh.
//
// Saved as an "object" block (settings and mesh) or an "objectReference"
// block (stands in for an object that is not written in full); see the .cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "object/QTV_BaseClass.h"
#include "base/QTV_String.h"

class QTV_Mesh;

class QTV_Object : public virtual QTV_UserAsset {
 public:
  // Named "New Object", no mesh, both file names empty, RenderDoubleSided
  // false, SymmetryEnabled true, bool property "isFixedAsset" false (not saved).
  QTV_Object();
  // Deletes the mesh, then empties the member lists of the material and
  // utility managers' group trees.
  ~QTV_Object() override;

  // Writes the "object" block, or the "objectReference" block when a template
  // asks for references; nothing (false) with "excludeFromSaving".
  bool SaveToStream_Text(FILE* file, bool writeBlockLines) override;
  // The object's own keys; "mesh" and "meshReference" read the mesh block.
  // A fixed asset ("meshReference") whose geometry cannot be imported again
  // ends without a mesh, after one warning naming the object and the file.
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // Names object and mesh alike. The text is a name, never a format; ':', '\',
  // '/' and '%' become '_'. (The common name operation names the object only.)
  void SetName(const char* text);

  // After geometry or morphs changed: resolves the morphs again and sets the
  // mesh's world box to the box of its visible vertices as stored (zero when
  // none is visible). Nothing without a mesh.
  void UpdateShape(bool flag);

  // The reference form: common keys, properties with "vcount", "vtcount" and
  // "pcount", and the mesh's "meshReference" block (empty without a mesh).
  bool SaveReferenceToStream_Text(FILE* file, bool writeBlockLines);

  QTV_Mesh* GetMesh() const { return mesh; }
  // Takes ownership of `newMesh`; a different mesh it held is deleted.
  void SetMesh(QTV_Mesh* newMesh);
  // Deletes the mesh (if any); the object has none afterwards.
  void DeleteMesh();

  // ---- Fields, in declaration order ----
  QTV_String FileName;     // file the object was imported from
  QTV_String OBJFileName;  // OBJ file a figure file referred to; written only when not empty
  bool RenderDoubleSided = false;
  bool SymmetryEnabled = true;
  QTV_Mesh* mesh = nullptr;  // owned

 private:
  bool ReadMeshBlock(FILE* file, bool reference);
  bool ImportFixedAsset();
};

// Resolves a path recorded in a project or content file. A path inside a zip
// pack is copied unchanged (true). Otherwise the engine's locator looks for it
// and may ask the user; true when found (out then holds the found path),
// false with out holding the unchanged path.
bool ResolveFilePath(const char* path, QTV_String& out);
// As ResolveFilePath for "path#fragment": the text after the last '#' goes to
// fragment (cut at its last '-'), the path is resolved without it.
bool ResolveAssetPath(const char* path, QTV_String& out, QTV_String& fragment);
