// The input/output manager: everything that crosses the program's boundary
// as a file. It knows the file kinds by extension, keeps the import and
// export options the panels edit and the project saves, opens and imports
// files, writes and reads the project file, fits imported objects into the
// scene and brings the scene back into a consistent state after every load.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/QTV_Lifetime.h"
#include "base/QTV_Lists.h"
#include "managers/QTV_IOManagerInterface.h"

class QTV_CR2TreeNode;
class QTV_Material;
class QTV_MaterialChannel;
class QTV_MaterialMapBinding;
class QTV_Mesh;
class QTV_String;
class QTV_MaterialMapSource;
class QTV_Morph;
class QTV_MorphUnion;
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
  eFileKind_SculptedPrim = 12,     // export only
  eFileKind_MorphInjection = 13,   // export only
  eFileKind_MaterialInjection = 14,  // export only
};

// One file kind the program reads or writes. The texts are the program's
// own constants; the records of the manager's lists are its own copies.
struct QTV_ImportExportInfo {
  int32_t kind;
  const char* extension;    // without the dot
  const char* description;  // a filter entry reads "<description> Files|*.<extension>"
  const char* displayName;  // the export window's chooser, an import panel's title
  bool hasPanel;            // imported through the import window's options
};

// A list of file kinds with the entry chosen in it (-1: none).
class QTV_FileKindList : public QTV_List<QTV_ImportExportInfo*> {
 public:
  int32_t currentIndex = -1;
};

class QTV_IOManager : public QTV_IOManagerInterface {
 public:
  QTV_IOManager();
  ~QTV_IOManager() override;

  // ---- Load preparation --------------------------------------------------
  // Resets the bookkeeping of a load: display-group index and counts, the
  // map sources in load order (refilled with those present), the load
  // warnings and "import/viewportsRead", and "LOAD_FILE_MAJOR_VERSION" to 4.
  void PrepareForLoad();
  // The map sources a load can refer to by number: those present before it,
  // then the targets of the file's "map" blocks (null where a number was
  // not read).
  static std::vector<QTV_SafePtr<QTV_MaterialMapSource>>& LoadOrderMapSources();

  // Keeps ImportMaps and ImportMorphs while armed and writes both back when
  // it ends, however it ends.
  class ImportOptionGuard {
   public:
    explicit ImportOptionGuard(QTV_IOManager* manager);  // null: unarmed
    ~ImportOptionGuard();
    ImportOptionGuard(const ImportOptionGuard&) = delete;
    ImportOptionGuard& operator=(const ImportOptionGuard&) = delete;

   private:
    QTV_IOManager* manager_;
    bool importMaps_ = false;
    bool importMorphs_ = false;
  };

  // ---- File kinds ----------------------------------------------------------
  // The extension of a path: the text after its last '.', empty when a folder
  // separator follows that '.' or the path has none.
  static std::string GetFileExtension(const char* path);
  // The first record of AllImportKinds whose extension is the path's
  // (without case), or null.
  const QTV_ImportExportInfo* GetImportExportInfoForFile(const char* path) const;
  // "*.<extension>" with each letter a class of both its cases ("*.[oO][bB][jJ]"):
  // the toolkit's file dialog matches its patterns case-sensitively, and
  // files come with their extensions in any case.
  static std::string GetAnyCasePattern(const char* extension);
  // A file dialog's filter of the kinds: one entry "<description> Files|<pattern>"
  // each, headed by "<allLabel>|<pattern>;<pattern>;...;" joining them when
  // allLabel is neither null nor empty. Every pattern matches its extension
  // in any case. The preferred export kind (GetPreferredExportKind), when it
  // lies within the list, comes first and is not repeated; the heading lists
  // every kind in list order (io/export).
  static std::string GetFileDialogDescription(const QTV_List<QTV_ImportExportInfo*>& kinds, const char* allLabel);
  // The open dialog's filter of every importable kind, headed "All Supported
  // Files".
  std::string GetImportFileDialogDescription() const;
  int32_t GetFileKindForExtension(const char* path) override;

  // ---- Opening and importing -----------------------------------------------
  // Opens one file by its kind: a project (asking first), or an import.
  void OpenFile(const char* path) override;
  // The import window for a kind with options, else a direct import.
  void OpenImportFile(const char* path);
  // Imports the file by its kind at once.
  void ImportFileByKind(const char* path) override;
  bool ImportDialog() override;
  std::string GetPendingImportPath() override { return ImportFilePath; }
  void SetImportFilePath(std::string path) { ImportFilePath = std::move(path); }

  // Reads the OBJ file into a new object with the current import options,
  // makes it the current object and frames it in every viewport. On failure
  // warns "Error importing the file %s" (text 1992), keeps no object and
  // answers null.
  QTV_Object* ImportObjFile(const char* path);
  // The FBX import with the manager's "Import Textures", "Import Morphs" and
  // "Use TransparencyColor" options; maps of the new objects follow.
  bool ImportFbxFile(const char* path) override;
  // The save dialog for the FBX file, then the write-back export with
  // "Export Textures", "Export Morphs", "Use TransparencyColor", "Inject
  // changes back into original FBX file" and the writer format.
  bool ExportFbx() override;

  // ---- Image maps ------------------------------------------------------------
  // The image file (none: asked for in the import folder) as a new map
  // source of the map manager's tree, named after the file (a name in use
  // takes a numbered variant, with warning 1221), its path kept as
  // "fixedAsset/path"; it becomes the only highlighted map. Null, with
  // nothing added, when no file was chosen or it cannot be read as a picture.
  QTV_MaterialMapSource* ImportImageMap(const char* path) override;
  // The files as the pending list of one ImportImageMap call.
  QTV_MaterialMapSource* ImportImageMaps(const std::vector<std::string>& paths) override;
  // "All Image Files" and one entry per image kind, every pattern matching
  // its extension in any case.
  std::string GetImageFileDialogDescription() override;
  // "Import Textures": ImportMaps.
  bool IsImportTexturesOn() override { return ImportMaps; }

  // ---- Export path defaults ----------------------------------------------------
  void SetDefaultExportProperties() override;
  void ResetForConversion() override;

  // ---- Imported objects ----------------------------------------------------------
  QTV_Object* CreateImportedObject(const QTV_ImportSource& source) override;
  void SetFixedAssetPath(QTV_Object* object, const char* path, int32_t kind);
  bool RegisterImportedObject(QTV_Object* object) override;
  bool RegisterImportedObjectMadeCurrent(QTV_Object* object) override;
  void BeginRegisteringObjects() override;
  void EndRegisteringObjects() override;
  void FinishGeometryImport(const char* fileName) override;

  // ---- After a load ----------------------------------------------------------------
  void ProcessAfterLoad() override;
  void AfterLoadOrNewProject();
  // Set by the project reader for its after-load: the meshes it read keep
  // the normals and octrees their rebuild made where nothing moved them.
  bool keepMeshFitsAfterLoad = false;

  // ---- Project writer ----------------------------------------------------------------
  // The project file's text: everything but the last "}" line.
  bool SaveToStream_Text(FILE* file, bool withBlock) override { return WriteProject(file, withBlock); }
  bool WriteProject(FILE* file, bool withBlock);
  void SetNormalSaveFlags();

  // ---- Project reader ------------------------------------------------------------------
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;
  // Reads one file into the current scene; false when it could not be
  // opened, had no project header or broke off (what was read stays).
  bool LoadProject_v2(const char* path);
  // The open-project operation. An unreadable file or one without a project
  // header is refused with a warning naming it, before the scene is touched.
  bool LoadProjectFromFile(const char* path);
  // The "map" block numbered `number` whose key line was just read: into an
  // existing map source of the same file or name, a fixed asset's file or a
  // new source, placed in the load-order list at INPUT_MAP_INDEX_OFFSET + number.
  bool ReadMapBlock(FILE* file, const char* number);

  // ---- Project saving ----------------------------------------------------------------------
  // Writes the project to `path` through a temporary file beside it that
  // replaces the file only once it is complete: false, with the previous file
  // as it was and no temporary file left, when anything failed (the reason in
  // GetLastSaveError). With rememberPath a successful save keeps `path` as the
  // project path. Shows no message.
  bool SaveProject_v2(const char* path, bool rememberPath);
  void SaveProjectWithDialog(bool confirm) override;
  void SaveProjectAs() override;
  // "Saved the project %s" (1099) after success, else warning 1100 with the
  // file and the reason.
  bool SaveProjectToFile(const char* path) override;
  void SaveProjectMaps(bool onlyHighlighted) override;
  bool SaveMapSourceWithDialog(QTV_MaterialMapSource* source, bool deleteFirst);
  bool SaveMapSourceToFile(QTV_MaterialMapSource* source, const char* path, bool deleteFirst) override;
  const std::string& GetLastSaveError() const { return lastSaveError_; }

  // ---- Opening projects, new project -------------------------------------------------------
  void LoadProjectDialog() override;
  // Empties the scene (asking 388 when it holds anything); the project path
  // is forgotten, so the next plain save asks for a name.
  void NewProject() override;
  bool IsOperationAvailable(QTV_IOOperation operation) override;
  // Whether the import window shows the options panels of the kinds that have
  // one: then OpenImportFile hands those files to it (event 3016). While it
  // does not, every file is imported at once.
  bool ImportWindowShowsOptions = false;
  void SetImportWindowShowsOptions(bool shows) override { ImportWindowShowsOptions = shows; }

  // ---- Export inclusion marking ---------------------------------------------------------------
  void MarkItemsForSaving();
  void ClearTemporaryProperties();
  void ClearSaveFlags();
  bool IsMapIncludedInExport(QTV_MaterialMapBinding* binding) override;
  QTV_MaterialChannel* GetChannelIfExported(QTV_MaterialChannel* channel) override;
  static bool GetUseBinaryData();
  static void SetUseBinaryData(bool use);
  void ClearBinaryDataFlag() override { SetUseBinaryData(false); }

  // ---- Export file guards -------------------------------------------------------------------------
  bool ConfirmOverwriteOnce(const char* path, bool& ask, const char* noMessage) override;
  bool EnsureSubFolder(std::string& result, const char* parent, const char* name);

  // DAZ Studio export (io/daz/QTV_DazExport.cpp) -------------------------------------------------
  // The block every DUF and DSF file opens with: "{", "file_version" and
  // "asset_info" (id "/<file name>", the asset type, an empty contributor,
  // "modified" as UTC "%Y-%m-%dT%H:%M:%SZ"). Leaves the root object open and
  // the counter one higher than on entry.
  static void WriteDazFileHeader(FILE* file, const QTV_String& path, const QTV_String& assetType, int32_t& depth);
  // Tests read "modified" from `seconds` (since the epoch) instead of the
  // system clock; null returns to the clock.
  static void SetDazClockForTests(const int64_t* seconds);
  // One DSF morph asset per flagged union of the current object, below
  // "<content>/<folder of fixedAsset/path>/Morphs/<sub-path>/". True when
  // every flagged union with a morph on the object was written.
  bool ExportDsfMorphs() override;
  // The current object's materials as a DUF material preset at `path`, the
  // program's icon beside it. True when the preset was written.
  bool ExportDufMaterialPreset(const char* path) override;
  // The content-folder export: the mesh's maps into the texture sub-path,
  // each map named after its copy once that is written, then the preset.
  // True when every file was written.
  bool ExportDufMaterials(int32_t unused, const char* text, int32_t mode) override;

  // ---- Figure-host export (io/figurio) --------------------------------------------------------------
  // The current morph of the current object as a pose that adds it to the
  // figure: a dial in BODY:1 and a target in every actor (group) it moves.
  // Written through the safe writer, the program's icon copied beside it.
  // False after warning 259 / 1019 (nothing touched) or 1021 naming the file
  // (the previous file kept).
  bool ExportMorphInjectionPose(const char* path, const char* channel, int32_t flags) override;
  // The current object's materials as a material pose (any kind) or a
  // material collection (kind 15): values, map lines and shader trees, with
  // message 1087 and the icon beside it. False, after warning 1020 naming
  // the file and with the previous file kept, when it could not be written;
  // false without a current object.
  bool WriteFigurioMaterialCollection(const char* path, int32_t kind) override;
  // A content package (mode 0 character file, 1 material pose) from the
  // kind's "export/CR2/..." or "export/Mat/..." settings: the bound maps
  // saved once each below "Runtime/Textures/<sub-path>/" and pointed at
  // their new files once written, then the library file below
  // "Runtime/Libraries/Character|Pose/<sub-path>/". One overwrite question
  // per run. False when a setting or name is refused, a folder or a file
  // could not be made, the user said No, or the library file's writer failed.
  bool ExportFigurioMaterials(const char* first, const char* second, int32_t mode) override;
  // The current object written back into a copy of its source character file
  // (InjectMorphsIntoCR2File) after the option questions; `path` null: the
  // target is asked for. False when the user stopped, the source was not
  // found or the injection failed.
  bool ExportCR2File(const char* path) override;
  // Whether every morph's strength, and every stored delta component, is
  // zero (|v| <= 2^-23); one morph's deltas in memory at a time.
  static void SummarizeMorphDeformations(QTV_Mesh* mesh, bool& allStrengthsZero, bool& allDeltasZero);
  // The image-map node at a given position (WriteShaderImageMapNode draws it).
  bool WriteShaderImageMapNodeAt(FILE* file, const char* imageNodeName, QTV_MaterialChannel* channel, int32_t x,
                                 int32_t y);
  // The seed of the material writer's own node-position generator; 0: a
  // fresh seed for every file.
  uint32_t MaterialNodeSeed = 0;

  // ---- Members (the project file's keys where they are saved) ------------------------------------
  int32_t DisplayGroupLoadIndex = 0;
  bool DisplayGroupLimitWarned = false;  // one warning a load for display groups past the limit
  std::string LoadingFilePath;           // the file being loaded, for its warnings
  std::string ImportFilePath;
  std::map<std::string, int32_t> FileKindByExtension;  // lower-case extension to file kind
  QTV_FileKindList ImageExportKinds;  // owns its records
  QTV_FileKindList ImageImportKinds;  // owns its records
  QTV_FileKindList ExportKinds;       // owns its records; the current entry is the chosen export
  QTV_FileKindList ImportKinds;       // owns its records
  QTV_FileKindList AllImportKinds;    // ImportKinds then ImageImportKinds; owns nothing
  std::string ProjectFileName;
  std::string BrushImageFileName;
  QTV_List<std::string> ImageImportFileNames;
  bool ExportVerticesOnly = false;
  bool ExportGroups = true;
  bool ExportGroupsAsSeparateFiles = false;
  bool ExportChangedGroups = true;
  bool ExportMorphs = true;
  bool ExportTextures = true;
  bool ImportImageAsReferenceObject = false;
  bool UseInternalNameforGroups = false;
  bool ScaleOnImport = false;
  bool FlipNormalsOnImport = false;
  bool FlipUVsHorizontallyOnImport = false;
  bool FlipUVsVerticallyOnImport = false;
  float ScaleFactor = 1.0f;
  bool CenterOnImport = false;
  // "Import Textures" (on by default): an OBJ's material library sets the
  // channels' map files, and the import loads and binds them.
  bool ImportMaps = true;
  bool ImportMorphs = false;
  bool UseTransparencyColor = false;
  std::string FbxWriterFormat;
  bool InjectIntoOriginalFile = true;
  bool MergeSelectionSet = true;
  bool MergeMorphSet = true;
  bool CR2AutoRig = false;
  bool CR2SaveNewOBJ = false;
  bool CR2SetupFullBodyMorphs = true;
  bool SculptedPrimDoubleSize = true;

  // Exports
  // ---- Exports (io/export) -------------------------------------------------------------------------
  // The OBJ export of the highlighted objects (without any, the current one):
  // a save dialog per object, then the whole object or one file per group as
  // the options ask. True when some object was exported.
  bool ExportObjectsDialog() override;
  // The object's mesh brought up to date, then written whole (ExportObjectFile
  // with ExportVerticesOnly and ExportGroups); the scene refreshed after.
  bool ExportSingleObject(QTV_Object* object, const char* path);
  // One file "<base>_<group>.OBJ" per group (only the changed groups with
  // ExportChangedGroups) and the material library "<base>.mtl", all in the
  // chosen file's folder. False for a null object or one without a mesh, and
  // when a group's file could not be written (warning 1020 naming it).
  bool ExportGroupsAsSeparateObjects(QTV_Object* object, const char* path);
  // "Export Morph": a save dialog per morph union of the tree, each union's
  // morph of the current object written at full strength.
  void ExportMorph() override { ExportMorphAsObjectDialog(); }
  void ExportMorphAsObjectDialog();
  void ExportMorphAsObject(const char* path, QTV_MorphUnion* morphUnion);
  // The whole map (composited, its mask as alpha), after which the map is
  // named after the written file; the map's copy for the current image layer.
  void ExportImageMaps(QTV_MaterialMapSource* source) override;
  void ExportImageMapLayer(QTV_MaterialMapSource* source) override;
  // The template: a project file holding what the export marks tick.
  bool ExportTemplateDialog() override;
  bool ExportTemplate(const char* path) override;
  // The position, in any kind list, of the kind every file-dialog filter
  // offers first (-1: none); the whole-map image export sets it.
  static int32_t GetPreferredExportKind();
  static void SetPreferredExportKind(int32_t index);
  // The chosen export kind's number (0 without any); repairs the index.
  int32_t GetCurrentExportKind() override;
  std::string GetImportFilePath() override { return ImportFilePath; }
  // The folder the template dialog last chose (the program's run).
  static std::string& TemplateFolder();

  // ---- Figure-host content: names, content paths, material blocks (io/figurio) ---------------------
  // Figure names that agree, without case, up to their first ':' (any length).
  static bool CR2NamesMatch(const char* a, const char* b);
  // Turns a path read from a content file (`path`, 1000 characters, rewritten)
  // into a file on disk: quotes removed and trimmed, "GetStringRes(t,i)" made
  // the stock name, a ":runtime:" path's colons and every '\' made '/',
  // "NO_MAP" made empty. Looked up under the content-roots rule from
  // `baseFolder` (QTV_ContentPaths.h). Not found: the reference's file name
  // alone, never a path outside the roots. An empty base folder accepts an
  // existing path as it is (the program's own records). True when found.
  static bool ResolveContentFilePath(char* path, const char* baseFolder);
  // The channel's imported map file name resolved in place against the folder.
  static void ResolveChannelMapPath(QTV_MaterialChannel* channel, const char* baseFolder);
  // One input of the host's surface node into the channel: its value line
  // (colour or strength; Displacement divided by 103.2 and the mesh's
  // diagonal) and the map of the image node it links to.
  static void ReadSurfaceInput(QTV_Mesh* mesh, const QTV_CR2TreeNode* shaderTree, const QTV_CR2TreeNode* surfaceNode,
                               const char* inputName, QTV_MaterialChannel* channel, const char* baseFolder,
                               bool isColour);
  // Rewrites the lines of a character file's material block from the
  // channel; false (nothing changed) when the material has no such channel.
  static bool WriteChannelToMaterialBlock(QTV_Material* material, const char* channelName, const char* mapKey,
                                          QTV_CR2TreeNode* materialNode);
  // out = the path from its "/Runtime/" (with that case) on; the folder up to
  // it is learned as a content folder. Without it, out = the whole path.
  void GetRuntimeRelativePath(QTV_String& out, const QTV_String& path);
  // The geometry file a character file names: beside the character file, its
  // compressed copy there, the compressed copy where the reference leads,
  // the reference itself; else the user may locate it. True when found.
  bool FindReferencedFile(QTV_String& path, const QTV_String& characterFilePath);
  bool LoadFigurioMaterialCollection(const char* path, QTV_Object* object) override;
  void LoadFigurioMaterials(const QTV_CR2TreeNode* node, const char* path, QTV_Object* object);
  static void LoadFigurioMaterialBlock(QTV_Material* material, const QTV_CR2TreeNode* block, QTV_Object* object,
                                       const char* folder);
  static void LoadFigurioShaderTree(QTV_Material* material, const QTV_CR2TreeNode* block, QTV_Object* object,
                                    const char* folder);
  // Writes the image node of a channel's bound map; nothing (false) without one.
  bool WriteShaderImageMapNode(FILE* file, const char* imageNodeName, QTV_MaterialChannel* channel);

  // DAZ Studio content
  // ---- DAZ Studio content (io/daz) --------------------------------------------------------------------
  // Every morph of the DSF file onto the current object's mesh (strength 0),
  // then the after-load step; warning 1943 without a current object, one
  // warning naming the file when no morph could be loaded. True when some was.
  bool ImportDsfMorphs(const char* path) override;
  // The DUF material preset applied to the current object's materials, its
  // image files loaded whatever "Import Textures" says; the after-load step
  // on success. False, after one warning, otherwise.
  bool ImportDufMaterials(const char* path) override;

  // ---- Sets, brush sets and rigging (io/sets, io/brushes, io/figurio) -------------------------------
  // The set readers: the count lines are checked first; a display-group set
  // refuses (nothing changed) until the layer manager reads display groups.
  void ImportDisplayGroupSet(const char* path) override;
  void ImportMorphSet(const char* path, bool merge) override;
  void ImportSelectionSet(const char* path, bool merge) override;
  // Merges the project file into the open one (map references shifted past
  // the maps present); the template mode ends with the import.
  bool ImportTemplate(const char* path) override;
  // The set writers, through the safe file writer: the count lines, then the
  // blocks; on failure warning 1020 naming the file, the previous file kept.
  bool ExportDisplayGroupSet(const char* path) override;
  bool ExportMorphSet(const char* path) override;
  bool ExportSelectionSet(const char* path) override;
  // The sculpted-prim images of the chosen objects (QTV_SculptedPrimCB) under the busy cursor.
  bool ExportSculptedPrim() override;
  // An ".abr" brush set goes to QTV_ImportAbrBrushSet, any other picture to
  // the brush shape manager.
  bool LoadBrushShape(const char* path) override;
  // The actors from the second section of the first actor on, each mapped
  // from its group's box in the base positions to its box in the deformed
  // ones (the base with every morph at its strength, the placement aside);
  // warning 1031 for an actor without a group, BODY excepted.
  void AutoRigCR2File(QTV_Mesh* mesh, QTV_CR2TreeNode* root) override;
  // A set or template file imported by its kind (the sets with the manager's
  // "Merge Set" options); false for a file of any other kind.
  bool ImportSetFileByKind(const char* path);
  // Whether one of the operations above can run: 1 or 0; -1 for any other.
  static int32_t SetsOperationAvailability(QTV_IOOperation operation);

  // ---- Export and import windows (QTV_IOWindowOptions.cpp) ------------------------------------------
  bool GetWindowOption(WindowOption option) override;
  void SetWindowOption(WindowOption option, bool on) override;
  float GetImportScaleFactor() override { return ScaleFactor; }
  void SetImportScaleFactor(float factor) override { ScaleFactor = factor; }
  std::string GetFbxWriterFormat() override { return FbxWriterFormat; }
  void SetFbxWriterFormat(const std::string& format) override { FbxWriterFormat = format; }
  void GetWriterFormats(std::vector<std::string>& list) override;
  int32_t GetExportKindCount() override { return static_cast<int32_t>(ExportKinds.size()); }
  std::string GetExportKindDescription(int32_t index) override;
  int32_t GetExportKindNumber(int32_t index) override;
  int32_t GetCurrentExportIndex() override { return ExportKinds.currentIndex; }
  void SetCurrentExportIndex(int32_t index) override { ExportKinds.currentIndex = index; }
  bool IsExportKindAvailable(int32_t kind) override;
  bool IsImportKindAvailable(int32_t kind) override;
  std::string GetImportKindDescription(const char* path) override;
  // The import window's morph import: the OBJ file as a morph target of the
  // current object (ImportMorph).
  bool ImportMorphFile(const char* path) override { return ImportMorph(path) != nullptr; }
  bool IsMorphImportAvailable() override { return true; }
  // ---- end of the export and import windows ----
  // Importing files
  // ---- Importing files (io/import, io/figurio) -------------------------------------------------------
  // The import source of a geometry import: a file the user imports, or a
  // project reloading an existing object's mesh from its file.
  enum QTV_GeometryImportSource : int32_t { eImportSource_Raw = 0, eImportSource_FixedAsset = 1 };
  // The import-source kinds beyond QTV_ImportSource's: a DSF file's UV set
  // and a DUF scene.
  static constexpr int32_t kImportSourceKind_DSFUVSet = 7;
  static constexpr int32_t kImportSourceKind_DUF = 8;
  // How a geometry file is read back into an object, by its name (a DSF
  // reference's "#id" cut off): 1 character file, 2 OBJ ("obj", "obz"), 4
  // prop, 5 hair, 6 DSF; 0 for anything else.
  static int32_t GetImportSourceKindForFile(const char* name);
  int32_t GetImportKindFromFileName(const char* path) override { return GetImportSourceKindForFile(path); }
  // Character files, pose files and material collections, plain and compressed.
  bool IsFigurioMaterialFile(const char* path) override;
  // One geometry file into objects by its import-source kind. Raw: the
  // readers create their objects (none may be passed); a failed import
  // removes them. FixedAsset: the object's mesh is read anew, replaced only
  // when the read succeeded, with "Import Textures" and "Import Morphs" off.
  bool ImportGeometryFile(QTV_Object* object, const char* path, int32_t kind, int32_t source);
  // Without an object a user's import (the import window's panels), with one
  // the project's reload of that object's mesh (a fixed asset).
  bool ImportGeometryFile(QTV_Object* object, const char* path, int32_t kind) override {
    return ImportGeometryFile(object, path, kind, object ? eImportSource_FixedAsset : eImportSource_Raw);
  }
  // Records the file as the pending import; a kind with an options panel
  // goes to the import window (event 3016) when there is one, any other file
  // is imported at once with the current options.
  void ImportFileByName(const char* path);
  // The pending import of a kind without a panel: templates and
  // display-group sets; DSF morphs wait for the DAZ Studio readers.
  void ImportFileWithoutPanel();
  // Reads the OBJ file into a new mesh that replaces the object's only when
  // the read succeeded (the old mesh is kept otherwise).
  bool LoadObject(const char* path, QTV_Object* object, bool ignoreInternalNames);
  // The flips, centring and scaling of the OBJ import options, in that order.
  void ApplyObjImportOptions(QTV_Mesh* mesh);
  // Character files: the first figure whose geometry loads becomes one
  // object with its materials and (with "Import Morphs") its morph targets.
  // False only when the file cannot be read as a node tree, or when every
  // object it made had to be removed again.
  bool LoadCR2File(const char* path);
  QTV_Object* LoadFigureResFile(const QTV_CR2TreeNode* figureNode, const char* characterFilePath);
  // The morph targets of the character file's actors into the object's mesh,
  // parts of one full-body dial joined. False without a mesh or a file.
  bool LoadCR2Morphs(const char* path, QTV_Object* object);
  // Writes the current object's morph targets (ExportMorphs), a new geometry
  // file (CR2SaveNewOBJ), fitted joints (CR2AutoRig) and its material lines
  // into a copy of the character file at `outputPath` (which may be the
  // source), the program's icon beside it as its preview. The file is
  // replaced only once written whole; false, with a warning, when nothing
  // was written.
  bool InjectMorphsIntoCR2File(const char* sourcePath, const char* outputPath);
  // The morph step on a tree the caller owns: the number of targets written.
  int32_t InjectMorphsIntoCR2Tree(QTV_Mesh* mesh, QTV_CR2TreeNode* root);
  // The image file into the map's copy for the current image layer (the map
  // itself without image layers), resampled to the map's size; the copy's
  // previous pixels go to the undo list. A file that cannot be read is named.
  void ImportMapIntoLayer(QTV_MaterialMapSource* source, const char* path) override;
  // An OBJ file of the current object as a new morph target of its mesh
  // (the file's positions less the base positions), named after the file;
  // null, the user told, when no object is current, the file cannot be read
  // or it holds fewer vertices (more: only when the user agrees).
  QTV_Morph* ImportMorph(const char* path);
  // The picture file as the brush picture; false, and warning 1021 for a file
  // that exists but cannot be read.
  bool LoadBrushImage(const char* path);
  // The map's picture as the brush shape, grey, faded by its mask where the
  // mask has the picture's size.
  bool SetBrushShapeFromMapSource(QTV_MaterialMapSource* source) override;
  // The objects present that an import did not make, by their mark.
  static void MarkObjectsAsPreviouslyLoaded();
  static void RemoveObjectsOfFailedImport();

 private:
  bool RegisterImported(QTV_Object* object, bool shapeWorkedOut);
  int32_t registeringObjects_ = 0;    // BeginRegisteringObjects calls not yet ended
  bool objectGroupsPending_ = false;  // a registration among them left the groups' rebuild
  void InitializeFileKinds();
  bool AskProjectFileName(std::string& path);
  std::vector<std::string> ImageExportExtensions() const;

  std::string lastSaveError_;
};

// Registers the manager's factory for its slot.
void QTV_RegisterIOManager();
