// The input/output manager: the file kinds it knows by extension, opening a
// file by its kind and importing it. OBJ files are imported as new objects
// with the default options; the other kinds, projects and export come with
// their own readers and writers.
#pragma once

#include <cstdint>
#include <string>

#include "managers/QTV_IOManagerInterface.h"

class QTV_MaterialMapSource;
class QTV_Object;

// File kinds (the values of the extension map).
enum QTV_FileKind : int32_t {
  eFileKind_ImageMap = 0,
  eFileKind_OBJ = 1,
  eFileKind_Template = 2,
  eFileKind_SelSet = 3,
  eFileKind_MorSet = 4,
  eFileKind_DisplayGroupSet = 5,
  eFileKind_CR2 = 6,
  eFileKind_PP2 = 7,
  eFileKind_HR2 = 8,
  eFileKind_DUF = 9,
  eFileKind_DSF = 10,
  eFileKind_FBX = 11,
};

// One importable kind of file.
struct QTV_ImportExportInfo {
  int32_t kind;
  const char* extension;    // without the dot
  const char* description;  // a filter entry reads "<description> Files|*.<extension>"
  const char* displayName;
  bool hasPanel;            // imported through the import window's options
};

class QTV_IOManager : public QTV_IOManagerInterface {
 public:
  QTV_IOManager();

  // The extension of a path: the text after its last '.', empty when a folder
  // separator follows that '.' or the path has none.
  static std::string GetFileExtension(const char* path);
  // The record of the path's extension among the importable kinds (without
  // case), or null.
  static const QTV_ImportExportInfo* GetImportExportInfoForFile(const char* path);
  // "*.<extension>" with each letter a class of both its cases ("*.[oO][bB][jJ]"):
  // the toolkit's file dialog matches its patterns case-sensitively, and
  // files come with their extensions in any case.
  static std::string GetAnyCasePattern(const char* extension);
  // The open dialog's filter of every importable kind, headed "All Supported
  // Files"; every pattern matches its extension in any case.
  static std::string GetImportFileDialogDescription();

  int32_t GetFileKindForExtension(const char* path) override;
  // A project file: not readable yet (a warning). Any other file of a known
  // kind: imported by its kind. A missing file or an unknown extension: a
  // warning, nothing changed.
  void OpenFile(const char* path) override;
  // Keeps the path as the pending import path; an OBJ file becomes a new
  // current object framed in every viewport, other kinds are refused with a
  // warning.
  void ImportFileByKind(const char* path) override;
  bool ImportDialog() override;
  std::string GetPendingImportPath() override { return pendingImportPath_; }

  // ---- Image maps ----
  // The image file (none: asked for in the import folder) as a new map
  // source of the map manager's tree, named after the file (a name in use
  // takes a numbered variant, with warning 1221), its path kept as
  // "fixedAsset/path"; it becomes the only highlighted map. Null, with
  // nothing added, when no file was chosen or it cannot be read as a picture.
  QTV_MaterialMapSource* ImportImageMap(const char* path) override;
  // "All Image Files" and one entry per image kind, every pattern matching
  // its extension in any case.
  std::string GetImageFileDialogDescription() override;
  // "Import Textures": ImportMaps.
  bool IsImportTexturesOn() override { return ImportMaps; }

  // Reads the OBJ file into a new object with the default import options,
  // makes it the current object and frames it in every viewport. On failure
  // warns "Error importing the file %s" (text 1992), keeps no object and
  // answers null.
  QTV_Object* ImportObjFile(const char* path);

  // "Import Textures" (on by default): an OBJ's material library sets the
  // channels' map files, and the import loads and binds them.
  bool ImportMaps = true;

 private:
  std::string pendingImportPath_;
};

// Registers the manager's factory for its slot.
void QTV_RegisterIOManager();
