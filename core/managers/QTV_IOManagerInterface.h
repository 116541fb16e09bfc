// The input/output manager's interface: project files, import and export.
// Its operations are what other subsystems call; the io library derives the
// real manager (QTV_IOManager) from it. Without that library they do nothing
// or answer the neutral value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_CR2TreeNode;
class QTV_MaterialChannel;
class QTV_MaterialMapBinding;
class QTV_MaterialMapSource;
class QTV_Mesh;
class QTV_Object;

// Where an imported object comes from: the importer's source kind and the
// source file.
struct QTV_ImportSource {
  enum Kind : int32_t {
    eImportSource_Raw = 0,
    eImportSource_CR2 = 1,
    eImportSource_OBJ = 2,
    eImportSource_FBX = 3,
    eImportSource_PP2 = 4,
    eImportSource_HR2 = 5,
    eImportSource_DSF = 6,
  };
  int32_t kind = eImportSource_Raw;
  std::string path;
};

// The manager's operations whose availability the menus and panels ask
// before they offer them.
enum class QTV_IOOperation : int32_t {
  NewProject,
  LoadProject,
  SaveProject,
  SaveProjectAs,
  SaveProjectMaps,
  ExportTemplate,
  ImportImageMap,      // a new map from an image file the user chooses
  ImportMapIntoLayer,  // an image file into a map's current layer
  ExportImageMaps,     // maps and layer copies written as image files
  ExportMorph,         // a morph of the current object written as an OBJ file
  // Sets, brush sets and rigging
  ImportDisplayGroupSet,
  ImportMorphSet,
  ImportSelectionSet,
  ImportTemplate,
  ExportDisplayGroupSet,
  ExportMorphSet,
  ExportSelectionSet,
  // Figure-host and DAZ Studio exports
  ExportMorphInjectionPose,
  WriteFigurioMaterialCollection,
  ExportFigurioMaterials,
  ExportCR2File,
  ExportDufMaterialPreset,
  ExportDufMaterials,
  ExportDsfMorphs,
};

class QTV_IOManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_IOManagerInterface& Get() { return QTV_Managers::Get<QTV_IOManagerInterface>(QTV_Managers::eIO); }

  QTV_IOManagerInterface() = default;
  ~QTV_IOManagerInterface() override = default;

  // ---- Brush shapes (QTV_IOManagerInterfaceBrushShapes.cpp) ----
  // Loads a picture file as the brush shape: the brush shape manager's
  // picture (grey, rows bottom first) and its outline mask. On failure shows
  // "Error loading the image %s" and answers false, the shape unchanged. The
  // least form reads the picture kinds the brush shape manager reads.
  virtual bool LoadBrushShape(const char* path);

  // ---- Objects and their files ----
  // The import kind of a file, by its name. Neutral: 0 (none).
  virtual int32_t GetImportKindFromFileName(const char* path) { return 0; }
  // Imports the geometry file: without an object as new objects, with one
  // into that object's mesh (its reload); true on success. Neutral: false
  // (nothing imported).
  virtual bool ImportGeometryFile(QTV_Object* object, const char* path, int32_t kind) { return false; }
  // Registers an object that an import or a tool built, as an imported
  // object. False when nothing registered it (neutral): the caller then only
  // updates the object's shape.
  virtual bool RegisterImportedObject(QTV_Object* object) { return false; }
  // The same for an object made current since its mesh was last changed:
  // its displayed shape, bounds and normals were worked out then, and the
  // manager need not work them out again. Neutral: RegisterImportedObject.
  virtual bool RegisterImportedObjectMadeCurrent(QTV_Object* object) { return RegisterImportedObject(object); }
  // Between the two (nested calls count), the registrations of one file's
  // objects leave the rebuild of the per-object groups to the end, once for
  // all of them. Neutral: nothing.
  virtual void BeginRegisteringObjects() {}
  virtual void EndRegisteringObjects() {}
  // The manager's steps after objects were loaded or built. Neutral: nothing.
  virtual void ProcessAfterLoad() {}
  // A new map source loaded from the image file (null: one the user
  // chooses in a dialog), or null. Neutral: null.
  virtual QTV_MaterialMapSource* ImportImageMap(const char* path) { return nullptr; }
  // New map sources from image files dropped together, imported as one: the
  // question about their transparency is asked once for all of them. The
  // first map loaded, or null. Neutral: ImportImageMap of each in turn.
  virtual QTV_MaterialMapSource* ImportImageMaps(const std::vector<std::string>& paths);
  // "Import Textures": an imported object's materials load and bind the
  // image files they name. Neutral: false (no image file can be imported).
  virtual bool IsImportTexturesOn() { return false; }
  // Saves the map / its copy for the current image layer to a file the user
  // chooses (asking before an existing file is replaced). Neutral: a warning
  // that exporting is not available, nothing written.
  virtual void ExportImageMaps(QTV_MaterialMapSource* source);
  virtual void ExportImageMapLayer(QTV_MaterialMapSource* source);
  // Loads the image file into the map's copy for the current image layer.
  // Neutral: a warning that importing is not available, nothing changed.
  virtual void ImportMapIntoLayer(QTV_MaterialMapSource* source, const char* path);
  // "Export Morph": for each morph union in turn a save dialog, and the
  // union's morph of the current object written as an OBJ file. Neutral:
  // nothing (the menus grey it).
  virtual void ExportMorph() {}
  // The file-dialog filter of the importable image kinds. Neutral: "*.*".
  virtual std::string GetImageFileDialogDescription() { return "*.*"; }
  // What a material channel read from a file adds to its "TextureIndex"
  // (unless -1): the manager's "INPUT_MAP_INDEX_OFFSET", 0 when not set.
  virtual int32_t GetInputMapIndexOffset() { return GetCustomPropertyInt("INPUT_MAP_INDEX_OFFSET"); }

  // ---- Brush image ----
  // Loads the picture file as the brush image and keeps its path as the brush
  // image's name; false (no brush image left, the name empty) on failure.
  // An empty name clears the brush image (false). Neutral: the brush tile
  // manager reads the file.
  virtual bool SetBrushImageFromFile(const char* path);
  // Makes the map source the brush image and keeps its name. Neutral: the
  // brush tile manager takes its pixels.
  virtual bool SetBrushImageFromMapSource(QTV_MaterialMapSource* source);
  // Makes the map source's pixels the brush shape. Neutral: false, the shape
  // unchanged.
  virtual bool SetBrushShapeFromMapSource(QTV_MaterialMapSource* source) { return false; }
  // The name of the last brush image loaded: a file path, a map source's
  // name, or empty.
  virtual std::string GetBrushImageName() { return brushImageName_; }

  // ---- Opening and importing files ----
  // The file kind of a path's extension (0 image, 1 OBJ, 2 template, 3
  // selection set, 4 morph set, 5 display-group set, 6 character file, 7 prop
  // file, 8 hair file, 9 DUF, 10 DSF, 11 FBX), -1 for an unknown extension.
  // Neutral: -1.
  virtual int32_t GetFileKindForExtension(const char* path) { return -1; }
  // Opens one file by its kind (a dropped file, the start-up argument).
  // Neutral: a warning that opening files is not available.
  virtual void OpenFile(const char* path);
  // Imports the file by its kind at once. Neutral: a warning that importing
  // is not available, nothing changed.
  virtual void ImportFileByKind(const char* path);
  // Imports every mesh of an FBX file as an object; true when the file was
  // read. Neutral: a warning that importing is not available, false.
  virtual bool ImportFbxFile(const char* path);
  // Asks for an FBX file and writes the project into it with the manager's
  // FBX export settings; true when it was written. Neutral: a warning that
  // exporting is not available, false.
  virtual bool ExportFbx();
  // Asks for a file to import; true (and the file kept as the pending import
  // path) when a file of a known kind was chosen. Neutral: a warning, false.
  virtual bool ImportDialog();
  // The file the last import dialog chose. Neutral: empty.
  virtual std::string GetPendingImportPath() { return std::string(); }
  // Whether an import window exists that shows the options of the kinds
  // having them: then a dropped file or one named at start-up of such a kind
  // opens that window instead of being imported at once. Neutral: nothing.
  virtual void SetImportWindowShowsOptions(bool shows) {}

  // ---- Projects ----
  // Writes the open project to `path`; false after warning 1100 "Error saving
  // the project". Neutral: that warning, false.
  virtual bool SaveProjectToFile(const char* path);
  // Whether the operation can run. Neutral: false (the menus grey it).
  virtual bool IsOperationAvailable(QTV_IOOperation operation) { return false; }
  // Empties the scene for a new project (asking first when it holds
  // anything). Neutral: a warning that projects are not available.
  virtual void NewProject();
  // Asks for a project file and opens it. Neutral: that warning.
  virtual void LoadProjectDialog();
  // Saves to the project's file, asking for a name when it has none (and,
  // with confirm, whether to save). Neutral: that warning.
  virtual void SaveProjectWithDialog(bool confirm);
  // Asks for a name and saves the project there. Neutral: that warning.
  virtual void SaveProjectAs();
  // Saves every map source (or the highlighted ones) to image files the user
  // names. Neutral: that warning.
  virtual void SaveProjectMaps(bool onlyHighlighted);
  // Writes the map source's composed image to `path` (its extension chooses
  // the format); true when written. Neutral: a warning, false.
  virtual bool SaveMapSourceToFile(QTV_MaterialMapSource* source, const char* path, bool deleteFirst);

  // ---- Imports ----
  // A new object for an importer, recording where it came from (not yet in
  // the objects tree). Neutral: null (nothing can be imported).
  virtual QTV_Object* CreateImportedObject(const QTV_ImportSource& source) { return nullptr; }
  // The end of every geometry import: the new objects' maps bound, then the
  // after-load step. Neutral: nothing.
  virtual void FinishGeometryImport(const char* fileName) {}

  // ---- Exports ----
  // The export path defaults restored (new project, project load, a
  // conversion run). Neutral: nothing.
  virtual void SetDefaultExportProperties() {}
  // The defaults, an empty scene and default viewports, before and after a
  // conversion run. Neutral: nothing.
  virtual void ResetForConversion() {}
  // Whether a map binding takes part in the material exports. Neutral: true.
  virtual bool IsMapIncludedInExport(QTV_MaterialMapBinding* binding) { return binding != nullptr; }
  // The channel when it takes part in the material exports, else null.
  // Neutral: the channel.
  virtual QTV_MaterialChannel* GetChannelIfExported(QTV_MaterialChannel* channel) { return channel; }
  // Whether an export run may write `path`: asks once per run (`ask` is the
  // run's flag) before the first existing file is overwritten; on No prints
  // `noMessage` (when given) and answers false. Neutral: true only when no
  // file is there.
  virtual bool ConfirmOverwriteOnce(const char* path, bool& ask, const char* noMessage);
  // Writes the current object's materials as a DUF material preset. Neutral:
  // a warning, false.
  virtual bool ExportDufMaterialPreset(const char* path);
  // Writes the current object's materials as a material file of the given
  // kind (14: material pose). Neutral: a warning, false.
  virtual bool WriteFigurioMaterialCollection(const char* path, int32_t kind);

  // Exports
  // The OBJ export of the highlighted (else the current) objects, asking for
  // each file. Neutral: false, nothing written.
  virtual bool ExportObjectsDialog() { return false; }
  // Asks for a template file and writes the template there. Neutral: false.
  virtual bool ExportTemplateDialog() { return false; }
  // Writes the template (what the export marks tick) to `path`; false when
  // the file could not be written. Neutral: false.
  virtual bool ExportTemplate(const char* path) { return false; }
  // The export window's chosen kind (0 image maps, 1 OBJ, 2 template, ...).
  // Neutral: 0.
  virtual int32_t GetCurrentExportKind() { return 0; }
  // The file being imported. Neutral: empty.
  virtual std::string GetImportFilePath() { return std::string(); }

  // Importing files
  // Whether the file is a Figurio character, pose or material-collection
  // file (by its extension). Neutral: false.
  virtual bool IsFigurioMaterialFile(const char* path) { return false; }

  // ---- Engine ----
  // Clears the flag that marks binary data written by a project save (the idle pass).
  virtual void ClearBinaryDataFlag() {}

  // ---- Figure-host material files ----
  // Applies the material blocks of a material file (plain or compressed) to
  // the object's materials. Neutral: false (nothing read).
  virtual bool LoadFigurioMaterialCollection(const char* path, QTV_Object* object) { return false; }

  // DAZ Studio content
  // Applies a DUF material preset to the current object's materials; true
  // when it was applied. Neutral: false (nothing read).
  virtual bool ImportDufMaterials(const char* path) { return false; }

  // ---- Sets, brush sets and rigging ----
  // Set files carry the display groups, morphs or selections of the current
  // object to an object of the same counts; their count lines come first and
  // are checked before anything changes. Neutral: nothing read or written.
  virtual void ImportDisplayGroupSet(const char* path) {}
  virtual void ImportMorphSet(const char* path, bool merge) {}
  virtual void ImportSelectionSet(const char* path, bool merge) {}
  // Merges a project file into the open project; true when it was read.
  virtual bool ImportTemplate(const char* path) { return false; }
  // The current object's set written to `path` (the previous file kept when
  // writing fails); false after a warning. Neutral: false.
  virtual bool ExportDisplayGroupSet(const char* path) { return false; }
  virtual bool ExportMorphSet(const char* path) { return false; }
  virtual bool ExportSelectionSet(const char* path) { return false; }
  // The sculpted-prim export's result. Neutral: false.
  virtual bool ExportSculptedPrim() { return false; }
  // Moves the joints of a character file's node tree from the mesh's base
  // shape to its deformed shape. Neutral: nothing.
  virtual void AutoRigCR2File(QTV_Mesh* mesh, QTV_CR2TreeNode* root) {}

  // ---- Export and import windows ----
  // The options the export and import panels show and store: the manager's
  // fields of those names.
  enum class WindowOption : int32_t {
    ExportVerticesOnly,
    ExportGroups,
    UseInternalNameforGroups,
    ExportGroupsAsSeparateFiles,
    ExportChangedGroups,
    ExportMorphs,
    ExportFbxTextures,
    UseTransparencyColor,
    InjectIntoSourceFbx,
    CR2AutoRig,
    CR2SaveNewOBJ,
    CR2SetupFullBodyMorphs,
    SculptedPrimDoubleSize,
    ImportMorphs,
    ImportMaps,
    FlipNormalsOnImport,
    FlipUVsHorizontallyOnImport,
    FlipUVsVerticallyOnImport,
    ScaleOnImport,
    CenterOnImport,
    ImportImageAsReferenceObject,
    MergeMorphSet,
    MergeSelectionSet,
  };
  // Neutral: false, nothing stored.
  virtual bool GetWindowOption(WindowOption option) { return false; }
  virtual void SetWindowOption(WindowOption option, bool on) {}
  // The import's scale factor (1 is the file's size). Neutral: 1, nothing stored.
  virtual float GetImportScaleFactor() { return 1.0f; }
  virtual void SetImportScaleFactor(float factor) {}
  // The FBX writer format the export uses (its description). Neutral: empty.
  virtual std::string GetFbxWriterFormat() { return std::string(); }
  virtual void SetFbxWriterFormat(const std::string& format) {}
  // The descriptions of the FBX writer formats, in the writer's order.
  // Neutral: none.
  virtual void GetWriterFormats(std::vector<std::string>& list) {}
  // The export window's kind list: its length, the chooser text and kind
  // number of an entry (empty / -1 outside the list) and the chosen entry
  // (-1: none). Neutral: an empty list.
  virtual int32_t GetExportKindCount() { return 0; }
  virtual std::string GetExportKindDescription(int32_t index) { return std::string(); }
  virtual int32_t GetExportKindNumber(int32_t index) { return -1; }
  virtual int32_t GetCurrentExportIndex() { return -1; }
  virtual void SetCurrentExportIndex(int32_t index) {}
  // Whether the export of a kind number, or the import of a file kind, can
  // run now (the panels grey their OK otherwise). Neutral: false.
  virtual bool IsExportKindAvailable(int32_t kind) { return false; }
  virtual bool IsImportKindAvailable(int32_t kind) { return false; }
  // The description of the file's import kind record, empty when it has
  // none. Neutral: empty.
  virtual std::string GetImportKindDescription(const char* path) { return std::string(); }
  // The exports of the panels that have no operation above. Neutral: false,
  // nothing written.
  virtual bool ExportMorphInjectionPose(const char* path, const char* channel, int32_t flags) { return false; }
  virtual bool ExportCR2File(const char* path) { return false; }
  // Mode 0 a character file package, 1 a material pose package.
  virtual bool ExportFigurioMaterials(const char* first, const char* second, int32_t mode) { return false; }
  virtual bool ExportDufMaterials(int32_t unused, const char* text, int32_t mode) { return false; }
  virtual bool ExportDsfMorphs() { return false; }
  // The imports of the panels that have no operation above. Neutral: false,
  // nothing read.
  virtual bool ImportMorphFile(const char* path) { return false; }
  // Whether ImportMorphFile can run now. Neutral: false.
  virtual bool IsMorphImportAvailable() { return false; }
  virtual bool ImportDsfMorphs(const char* path) { return false; }
  // ---- end of the export and import windows ----

 protected:
  std::string brushImageName_;
};
