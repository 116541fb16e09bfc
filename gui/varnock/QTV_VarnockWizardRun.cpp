// The Final page's run: for every located source file the source figure is
// loaded (optionally over a fresh copy of the master figure), then the
// destination, and the transfer engine converts and writes the maps behind
// the modal progress dialog. The switches the run changes are put back on
// every way out, and the wizard moves on only after a completed run.
#include <wx/button.h>
#include <wx/panel.h>

#include <cstdio>

#include "app/QTV_App.h"
#include "app/QTV_ProgramVariant.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "files/QTV_FileHandling.h"
#include "frame/QTV_ProgressDialog.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "platform/QTV_OS.h"
#include "varnock/QTV_VarnockWizard.h"

namespace QTV::GUI {

namespace {

using Option = QTV_IOManagerInterface::WindowOption;

constexpr const char* kTagImportedMaps = "utility/tagImportedMaps";
constexpr const char* kExportTaggedMapsOnly = "export/VK/exportTaggedMapsOnly";

VarnockConversionJob& Job() { return QTV_GetVarnockConversionJob(); }
QTV_IOManagerInterface& IO() { return QTV_IOManagerInterface::Get(); }

void SetTagSwitches(bool on) {
  IO().SetCustomPropertyBool(kTagImportedMaps, on, 0);
  IO().SetCustomPropertyBool(kExportTaggedMapsOnly, on, 0);
}

void SetOverlapTests(bool on) {
  if (QTV_MapManager* maps = QTV_GetMapManager()) {
    maps->SetTestForOverlapDefault(on);
    maps->SetOverlapTestEnabled(on);
  }
}

// Every live map source of the map manager's tree.
template <class Fn>
void ForEachMapSource(Fn fn) {
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_TreeGroup* tree = maps ? maps->GetMapTree() : nullptr;
  if (!tree) return;
  QTV_RootClassQueue<QTV_MaterialMapSource*> queue(true);
  QTV_TreeGroup::CollectMapSources(tree, queue, false);
  for (; !queue.empty(); queue.pop_front())
    if (QTV_MaterialMapSource* source = queue) fn(source);
}

void ResetScene() {
  IO().ResetForConversion();
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ResetScene();
}

// The current object, when one is there.
QTV_Object* CurrentObject() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  return objects ? objects->GetCurrentObject().Raw() : nullptr;
}

bool IsInScene(QTV_Object* object) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!object || !objects) return false;
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front())
    if (static_cast<QTV_Object*>(queue) == object) return true;
  return false;
}

std::string FileNameWithoutExtension(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// The configuration's dummy source geometry: "source.OBJ", or "source.obj"
// as the pack writer names it (pack members are looked up with their case);
// empty when neither can be opened.
std::string DummySourcePath(const VarnockConfiguration* configuration) {
  for (const char* name : {"source.OBJ", "source.obj"}) {
    const std::string path = configuration->folder + name;
    if (FILE* file = QTV_fopen(path.c_str(), "rb")) {
      QTV_fclose(file);
      return path;
    }
  }
  return std::string();
}

// Imports an OBJ file of the configuration as a new object. A member of a
// pack is read through a temporary copy: the geometry import takes plain
// files only.
bool ImportConfigurationGeometry(const std::string& path) {
  if (QTV_OS::FileExists(path.c_str()))
    return QTV_IOManagerInterface::Get().ImportGeometryFile(nullptr, path.c_str(), QTV_ImportSource::eImportSource_OBJ);
  char copy[1000] = "";
  FILE* in = QTV_fopen(path.c_str(), "rb");
  if (!in) return false;
  FILE* out = QTV_OS::MakeTempFileName(copy, "obj") ? fopen(copy, "wb") : nullptr;
  bool written = out != nullptr;
  char buffer[65536];
  size_t n = 0;
  while (out && (n = fread(buffer, 1, sizeof buffer, in)) > 0) written = written && fwrite(buffer, 1, n, out) == n;
  QTV_fclose(in);
  if (out && fclose(out) != 0) written = false;
  const bool imported = written && QTV_IOManagerInterface::Get().ImportGeometryFile(
                                       nullptr, copy, QTV_ImportSource::eImportSource_OBJ);
  if (copy[0]) QTV_OS::DeleteFile(copy, false);
  return imported;
}

// The general folders of the settings file.
std::vector<QTV_String*> FolderSettings(QTV_Engine& engine) {
  return {&engine.importFolder, &engine.exportFolder, &engine.imagesFolder, &engine.projectsFolder};
}

// The files an export wrote for the source before a cancel stopped it (its
// material file comes last, so a cancel always leaves it unwritten).
std::string WrittenBeforeCancelText(const std::string& source, const std::vector<std::string>& files) {
  if (files.empty()) return "\n\nNo file was written for " + source + ".";
  std::string text = "\n\nThe files written for " + source + " before the cancel:";
  for (const std::string& file : files) text += "\n" + file;
  return text + "\n\nIts material file was not written.";
}

bool IsDuf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  return dot != std::string::npos && StrCmpNoCase(path.c_str() + dot + 1, "DUF") == 0;
}

}  // namespace

// The engine's progress reaches the dialog; false after Cancel.
class VarnockWizardWindow_Final::Progress : public QTV_VarnockProgress {
 public:
  explicit Progress(VarnockWizardWindow_Final* page) : page_(page) {}
  bool OnProgress(int percent) override { return page_->OnEngineProgress(percent); }

 private:
  VarnockWizardWindow_Final* page_;
};

VarnockWizardWindow_Final::VarnockWizardWindow_Final() : timer_(this) {
  Bind(wxEVT_TIMER, &VarnockWizardWindow_Final::OnAdvanceTimer, this, timer_.GetId());
  timer_.Start(1000);
}

VarnockWizardWindow_Final::~VarnockWizardWindow_Final() { timer_.Stop(); }

void VarnockWizardWindow_Final::BuildContents() {
  WizardWindow::BuildContents();
  SetSuppressThemeColours(true);
  transform_ = new wxButton(panel_, wxID_ANY, "Transform", nextButton_->GetPosition(),
                            wxSize(kWizardButtonWidth, kWizardButtonHeight), wxBU_EXACTFIT);
  transform_->Bind(wxEVT_BUTTON, &VarnockWizardWindow_Final::RunTransformation, this);
  SetSuppressThemeColours(false);
}

void VarnockWizardWindow_Final::OnAdvanceTimer(wxTimerEvent&) {
  if (!advancePending_) return;
  advancePending_ = false;
  wxCommandEvent next(wxEVT_BUTTON);
  OnNextClicked(next);
}

bool VarnockWizardWindow_Final::OnEngineProgress(int percent) { return Progress_Update(percent); }

bool VarnockWizardWindow_Final::PrepareRun() {
  sourceObject_ = nullptr;
  destObject_ = nullptr;
  sourceMesh_ = nullptr;
  destMesh_ = nullptr;
  configuration_ = nullptr;
  // Only the first file's save counts: the values from before the run.
  if (!savedImportOptions_) {
    savedImportMaterials_ = IO().GetWindowOption(Option::ImportMaps);
    savedImportMorphs_ = IO().GetWindowOption(Option::ImportMorphs);
    savedImportOptions_ = true;
  }
  VarnockConversionJob& job = Job();
  noDestination_ = job.destinationFile.empty();
  configuration_ = job.currentConfiguration;
  if (configuration_) return true;
  QTV_OS::ShowError("Current configuration has not been set");
  return false;
}

void VarnockWizardWindow_Final::RunTransformation(wxCommandEvent&) {
  QTV_TRACE("QTV::GUI::VarnockWizardWindow_Final::RunTransformation", 1);
  if (running_) return;
  running_ = true;
  advancePending_ = false;
  VarnockLastRunWrittenFiles().clear();
  ResetScene();
  engine_ = std::make_unique<QTV_VarnockTransferEngine>();
  progress_ = std::make_unique<Progress>(this);
  savedImportOptions_ = false;
  savedMessageHandler_ = QTV_OS::GetHandlers().messageHandler;
  SaveFolderSettings();
  HideWindow(this);
  Progress_Start("Transforming...", "Please wait while the textures are being transformed...");
  engine_->SetProgressCallback(progress_.get());
  engine_->ReportProgress(0);

  VarnockConversionJob& job = Job();
  const std::vector<std::string> files = job.sourceFiles;
  const int n = static_cast<int>(files.size());
  const bool master = VarnockFirstFileIsMaster() && n > 1;
  const std::string masterFile = n > 0 ? files.front() : std::string();
  bool prepared = true;
  bool failed = false;
  std::string unconverted;  // the source file of which nothing was converted
  for (int i = 1; i <= n; ++i) {
    if (master && VarnockSkipMasterFile() && i == 1) continue;
    if (n > 1) {
      char message[64];
      snprintf(message, sizeof message, "Transforming (%d of %d )", i, n);
      Progress_SetMessage(message);
    }
    job.sourceFile = files[static_cast<size_t>(i - 1)];
    if (engine_->cancelled) break;
    if (!PrepareRun()) {
      prepared = false;
      break;
    }
    if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->SetCustomPropertyBool("autoWrapUVs", true, 0);
    QTV_OS::SetMessageHandler(nullptr);
    engine_->clientMode = job.clientMode;
    if (job.clientMode) SetOverlapTests(false);
    SetTagSwitches(false);
    bool loaded = false;
    if (master && i > 1) {
      // Another file's materials over a fresh copy of the master figure: only
      // the maps they bring are tagged, and only tagged maps are converted.
      loaded = LoadSource(masterFile);
      if (loaded) {
        ForEachMapSource([](QTV_MaterialMapSource* source) { source->SetCustomPropertyBool("utility/tagItem", false); });
        SetTagSwitches(true);
        loaded = LoadSourceMaterials(job.sourceFile);
      }
    } else {
      loaded = LoadSource(job.sourceFile);
    }
    if (!loaded) {
      failed = true;
      break;
    }
    engine_->ReportProgress(10);
    if (engine_->cancelled) break;
    if (!LoadDestination()) {
      failed = true;
      break;
    }
    engine_->ReportProgress(20);
    if (engine_->cancelled) break;
    RunTransfer();
    VarnockLastRunWrittenFiles().insert(VarnockLastRunWrittenFiles().end(), engine_->writtenFiles.begin(),
                                        engine_->writtenFiles.end());
    // A failed stage (a file that could not be written among them) ends the
    // run: the next file's set-up would clear the engine's error.
    if (engine_->GetError() != 0) {
      failed = true;
      break;
    }
    if (!engine_->cancelled && engine_->nothingConverted) {
      // The engine wrote nothing for this file: the run ends as a failure.
      unconverted = job.sourceFile;
      failed = true;
      break;
    }
  }

  // The progress dialog goes before the outcome's boxes: a box shown while
  // it is still up is drawn as an empty black rectangle.
  Progress_Stop();
  bool completed = false;
  if (!prepared) {
    // No outcome: what earlier files loaded goes, and nothing stays switched.
    ResetScene();
    RestoreAfterRun();
  } else if (failed || engine_->GetError() != 0 || engine_->cancelled) {
    if (!unconverted.empty())
      QTV_OS::ShowError("Nothing was converted from the file %s: none of its maps could be read, or none of its "
                        "materials matches the materials of the conversion.\n\nNo preset file was written for it.",
                        unconverted.c_str());
    // A cancel between the files of an export: what it wrote stays, and the
    // outcome says which they are.
    std::string written;
    if (engine_->cancelled && engine_->cancelledWhileWriting)
      written = WrittenBeforeCancelText(engine_->sourceMaterialPath, engine_->writtenFiles);
    completed = OnRunCancelled(written);
  } else {
    completed = OnRunCompleted();
  }
  // Only a completed run moves on; after a failure or a cancel the Final page stays.
  advancePending_ = completed;
  progress_.reset();
  running_ = false;
}

bool VarnockWizardWindow_Final::LoadSource(const std::string& path) {
  IO().SetWindowOption(Option::ImportMorphs, false);
  IO().SetWindowOption(Option::ImportMaps, true);
  if (configuration_->useDummySourceObject) {
    const std::string geometry = DummySourcePath(configuration_);
    if (geometry.empty() || !ImportConfigurationGeometry(geometry)) {
      QTV_OS::ShowError("Error loading the source character ( source.OBJ not found )");
      return false;
    }
    sourceObject_ = CurrentObject();
    if (!sourceObject_.Raw()) {
      QTV_OS::ShowError("Error loading the source character ( b )");
      return false;
    }
    if (!LoadSourceMaterials(path)) return false;
    const std::string& second = Job().secondMaterialFile;
    if (configuration_->secondMaterialFileSupported && !second.empty() && QTV_OS::FileExists(second.c_str()) &&
        !LoadSourceMaterials(second))
      return false;
  } else {
    IO().ImportGeometryFile(nullptr, path.c_str(), QTV_ImportSource::eImportSource_CR2);
  }
  sourceObject_ = CurrentObject();
  if (QTV_Object* object = sourceObject_.Raw()) {
    sourceMesh_ = object->GetMesh();
    return true;
  }
  QTV_OS::ShowError("Error loading the source character");
  return false;
}

bool VarnockWizardWindow_Final::LoadSourceMaterials(const std::string& path) {
  if (IO().IsFigurioMaterialFile(path.c_str())) {
    if (IO().LoadFigurioMaterialCollection(path.c_str(), sourceObject_.Raw())) return true;
    QTV_OS::ShowError("Error loading the source character ( c )");
    return false;
  }
  if (!IsDuf(path)) {
    QTV_OS::ShowError("Error loading the source character ( e )");
    return false;
  }
  if (IO().ImportDufMaterials(path.c_str())) return true;
  QTV_OS::ShowError("Error loading the source character ( d )");
  return false;
}

bool VarnockWizardWindow_Final::LoadDestination() {
  const std::string geometry = configuration_->folder + "a01.dat";
  FILE* file = QTV_fopen(geometry.c_str(), "rb");
  if (!file) {
    QTV_OS::ShowError("This transformation pack appears to be out of date.\n\nPlease download and install the latest "
                      "Texture Transformation package(s).\n\nError #%d",
                      1);
    return false;
  }
  QTV_fclose(file);
  if (noDestination_) {
    if (!ImportConfigurationGeometry(geometry)) {
      QTV_OS::ShowError("Error loading the destination character");
      return false;
    }
  } else {
    IO().SetWindowOption(Option::ImportMaps, false);
    IO().ImportGeometryFile(nullptr, Job().destinationFile.c_str(), QTV_ImportSource::eImportSource_CR2);
  }
  destObject_ = CurrentObject();
  QTV_Object* object = destObject_.Raw();
  // A destination import that left the source current loaded nothing new.
  if (object && object != sourceObject_.Raw()) {
    destMesh_ = object->GetMesh();
    return true;
  }
  QTV_OS::ShowError("Error loading the destination character");
  return false;
}

bool VarnockWizardWindow_Final::RunTransfer() {
  VarnockConversionJob& job = Job();
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    engine->conversionContentFolder = job.outputFolder.c_str();
    engine->conversionPresetPattern = job.materialFilePath.c_str();
    engine->conversionOutputPattern = job.textureFilesPath.c_str();
  }
  // The format's name ("PNG", "JPG") becomes the written files' extension in
  // lower case, as the files of a content folder are named here.
  std::string extension = job.imageFormat;
  for (char& c : extension) c = static_cast<char>(ToLowerChar(static_cast<unsigned char>(c)));
  engine_->SetUp(configuration_, sourceMesh_, destMesh_, job.outputFolder.c_str(), job.filePrefix.c_str(),
                 extension.c_str(), job.outputSize);
  engine_->sourceMaterialPath = job.sourceFile;
  job.sourceName = FileNameWithoutExtension(job.sourceFile);
  engine_->sourceName = job.sourceName;
  engine_->textureFilesPath = job.textureFilesPath;
  engine_->materialFilePath = job.materialFilePath;
  engine_->materialFormat = job.materialFormat;
  engine_->enhancedFilterStrength = job.enhancedFilterStrength;
  engine_->Run();
  return !engine_->cancelled;
}

bool VarnockWizardWindow_Final::OnRunCompleted() {
  if (noDestination_ || QTV_IsVarnockProgram()) {
    // Varnock shows nothing: its scene is never seen.
    if (!QTV_IsVarnockProgram())
      QTV_OS::ShowMessage("%s", "The transformation has been completed.\n\nThe textures and the preset file have been "
                                "saved.\n\nThe character will not appear in the Ternvale viewport because a "
                                "destination file was not specified.");
    ResetScene();
  } else {
    RemoveTextureTransferMorph();
    QTV_Object* source = sourceObject_.Raw();
    if (IsInScene(source)) {
      if (QTV_Managers* managers = QTV_Managers::GetCurrent()) managers->ClearHighlightsExcept(nullptr);
      source->SetHighlighted(true);
      if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
        objects->DeleteHighlighted(false);
        objects->OnShapeChanged(true, true, true);
      }
    }
    SetOverlapTests(true);
    ForEachMapSource([](QTV_MaterialMapSource* map) { map->SetCustomPropertyBool("OVERDRAW_MAP_RENDERED", false); });
    if (QTV_MapManager* maps = QTV_GetMapManager()) maps->OnMapBindingsChanged();
  }
  RestoreAfterRun();
  return true;
}

bool VarnockWizardWindow_Final::RemoveTextureTransferMorph() {
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  if (!morphs) return false;
  morphs->RebuildMorphUnions();
  QTV_List<QTV_MorphUnion*> unions;
  QTV_CollectMorphUnions(morphs->GetUnionTree(), false, unions);
  for (QTV_MorphUnion* morphUnion : unions)
    if (morphUnion) morphUnion->SetHighlighted(StrCmpNoCase(morphUnion->GetName().c_str(), "TextureTransferMorph") == 0);
  return morphs->DeleteHighlighted(false);
}

bool VarnockWizardWindow_Final::OnRunCancelled(const std::string& written) {
  ResetScene();
  RestoreAfterRun();
  QTV_OS::ShowError("Texture Transformation cancelled%s", written.c_str());
  return false;
}

void VarnockWizardWindow_Final::RestoreAfterRun() {
  QTV_TRACE("QTV::GUI::VarnockWizardWindow_Final::RestoreAfterRun", 1);
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->SetCustomPropertyBool("autoWrapUVs", false, 0);
  SetTagSwitches(false);
  SetOverlapTests(true);
  if (savedImportOptions_) {
    IO().SetWindowOption(Option::ImportMaps, savedImportMaterials_);
    IO().SetWindowOption(Option::ImportMorphs, savedImportMorphs_);
  }
  QTV_PostEvent(eEventResetAllViewports);
  QTV_PostEvent(eEventUpdateInterface);
  QTV_OS::SetMessageHandler(savedMessageHandler_);
  RestoreFolderSettings();
  engine_.reset();
  ShowWindow(this);
}

// The user's folders: the run imports from the pack's temporary copies, and
// none of that is the user's choice of folder.
void VarnockWizardWindow_Final::SaveFolderSettings() {
  savedFolders_.clear();
  if (QTV_Engine* engine = QTV_Engine::GetInstance())
    for (QTV_String* folder : FolderSettings(*engine)) savedFolders_.emplace_back(folder->GetData());
}

void VarnockWizardWindow_Final::RestoreFolderSettings() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  const std::vector<QTV_String*> folders = FolderSettings(*engine);
  if (savedFolders_.size() != folders.size()) return;
  for (size_t i = 0; i < folders.size(); ++i) *folders[i] = savedFolders_[i].c_str();
}

}  // namespace QTV::GUI
