// Prop and hair files of the figure host (pp2, ppz, hr2, hrz) into one scene
// object: geometry written into the file or the OBJ file it names, the prop's
// name, and, as the import options ask, its morph targets and materials. The
// geometry and the deltas are read back from the open file at the offsets of
// their nodes.
#pragma once

#include <string>

#include "content/QTV_GenericTreeImporter.h"

class QTV_Object;

// The base of the figure-host importers: the vertex, texture-vertex and face
// lines of embedded geometry never become nodes.
class FigurioFileImporter : public GenericTreeImporter {
 public:
  FigurioFileImporter();
  // While set, a prop block does not name the object (a reload keeps its name).
  bool keepObjectName = false;

 protected:
  bool AcceptLine(const char* word) override;
};

class PP2FileImporter : public FigurioFileImporter {
 public:
  PP2FileImporter();

  // A new import: true when an object exists at the end. A failed block
  // stops the reading; the caller removes what it made.
  bool LoadProp(const char* path);
  // A reload of the prop block named `propName` (up to its first ':', without
  // case) into `object`; false when there is no such block or it failed.
  bool LoadProp(QTV_Object* object, const char* path, const char* propName);
  bool LoadPropNode(QTV_CR2TreeNode* node);
  bool LoadGeoCustom(QTV_CR2TreeNode* node);
  bool LoadObjFileGeom(QTV_CR2TreeNode* node);
  // The morph targets of the prop's "channels": each "targetGeom"'s deltas
  // are read from its "deltas" line up to the block's "}".
  bool LoadMorphs(QTV_CR2TreeNode* propNode, QTV_Object* object);

  QTV_Object* GetObject() const { return object; }

 protected:
  bool AcceptOpenedFile() override;

 private:
  bool FinishObject();
  void SetPaths(const char* path);

  QTV_Object* object = nullptr;
  std::string filePath;
  std::string fileFolder;
  bool objectGiven = false;
};
