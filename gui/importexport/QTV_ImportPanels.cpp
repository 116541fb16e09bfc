/*
 * Builds the option rows for a chosen file, stores the choices in the IO manager and runs the
 * import on OK. CreateImportPanel picks the panel by file kind. OK first passes
 * ImportPanelBase::OnOK, which checks CanImport and hides the window; the derived panel then
 * stores its boxes as window options and imports path_. The geometry panels share this sequence in
 * ImportPanel_GeoCommon and differ in ImportFile and the Has... hooks. The options and the import
 * type of ImportPanel_DUF outlive a panel, so a rebuilt one starts from them.
 */
#include "importexport/QTV_ImportPanels.h"

#include <cmath>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "app/QTV_MenuFrame.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_ObjectManager.h"
#include "importexport/QTV_PanelHelpers.h"
#include "panels/QTV_PanelSupport.h"
#include "selections/QTV_SelectionManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_GenericDialogWindow.h"
#include "widgets/QTV_Rows.h"

namespace QTV::GUI {

namespace {

using Option = QTV_IOManagerInterface::WindowOption;

// These are numbers in the UI text table. A label's help text is usually the next number: 1169 is
// the label of the morphs box and 1170 its help. The two flip labels break the pattern, since 1411
// + 1 is already the vertical label, so both take 1413.
constexpr int kImportText = 3;
constexpr int kImportMorphsText = 1169;
constexpr int kImportTexturesText = 1225;
constexpr int kFixedAssetsText = 1932;
constexpr int kUseTransparencyText = 1898;
constexpr int kAsMorphTargetText = 1211;
constexpr int kFlipNormalsText = 1213;
constexpr int kFlipHorizontallyText = 1411;
constexpr int kFlipVerticallyText = 1412;
constexpr int kFlipHelpText = 1413;
constexpr int kScaleText = 206;
constexpr int kCenterText = 210;
constexpr int kInternalNamesText = 1696;
constexpr int kManagerMenu = 1012;
constexpr int kSelectedItemPanelMode = 2;
constexpr float kSingleEpsilon = 1.1920929e-7f;

constexpr const char* kMeshFixedAsset = "INPUT_MESH_FIXED_ASSET";
constexpr const char* kMorphsFixedAsset = "INPUT_MORPHS_FIXED_ASSET";
constexpr const char* kTexturesFixedAsset = "INPUT_TEXTURES_FIXED_ASSET";

// The import-source kinds of the geometry import.
constexpr int32_t kSourceCharacter = 1;
// Source numbers are not file kinds: an OBJ file has kind 1 in CreateImportPanel but source 2
// here, and FBX has kind 11 but source 3.
constexpr int32_t kSourceObj = 2;
constexpr int32_t kSourceFbx = 3;
constexpr int32_t kSourceProp = 4;
constexpr int32_t kSourceDufScene = 8;

// Kept outside the panel because changing the type builds a new panel, which must read the choice
// back.
int32_t gDufImportType = 0;  // 0 Scene, 1 Materials: the run's choice

QTV_IOManagerInterface& IO() { return QTV_IOManagerInterface::Get(); }



void EnableBox(CheckBox* box, bool on) {
  if (box) box->Enable(on);
}


bool GeometryImport(const std::string& path, int32_t source) {
  return IO().ImportGeometryFile(nullptr, path.c_str(), source);
}

void MarkTreeOpen(QTV_BaseClassA* tree) {
  if (tree) tree->SetCollapsed(false);
}

void MarkObjectTreeOpen() {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) MarkTreeOpen(objects->GetObjectTree());
}

// The file kind of the panel's file.
int32_t FileKindOf(const std::string& path) { return IO().GetFileKindForExtension(path.c_str()); }

}  // namespace

// ---------------------------------------------------------------------------
// Base

ImportPanelBase::ImportPanelBase(wxWindow* parent, std::string path) : DialogPanel(parent), path_(std::move(path)) {}

void ImportPanelBase::AddTypeChooser() {
  std::string heading = UIText(kImportText);
  const std::string description = IO().GetImportKindDescription(path_.c_str());
  if (!description.empty()) heading += " " + description;
  AddHeading(this, heading.c_str(), UIText(kImportText + 1), 92, 0);
  AddSeparator(this, nullptr);
}

void ImportPanelBase::Cancel() { HideParentFrame(this); }

bool ImportPanelBase::CanImport() { return IO().IsImportKindAvailable(FileKindOf(path_)); }

// Derived OnOK methods call this first and stop on false. They go on to read path_ and their boxes
// after the window is hidden, so hiding must leave the panel alive.
bool ImportPanelBase::OnOK() {
  if (!CanImport()) return false;
  HideParentFrame(this);
  return true;
}

void ImportPanelBase::AddOkCancelRow() {
  DialogPanel::AddOkCancelRow();
  // The buttons must exist before the search for OK. The state set here is a snapshot, which is
  // why OnOK asks CanImport again.
  okButton_ = DefaultOkButton(this);
  if (okButton_) okButton_->Enable(CanImport());
}

void ImportPanelBase::ShowManagerPage() {
  App* app = App::Get();
  if (!app) return;
  app->FreezeAllWindows();
  if (MenuFrame* menu = app->GetMenuFrame()) menu->SetSecondaryMenu(kManagerMenu);
  app->SetActionPanelMode(kSelectedItemPanelMode);
}

// ---------------------------------------------------------------------------
// Geometry panels

void ImportPanel_GeoCommon::AddOptionRows() {
  // The Has... hooks decide which boxes exist, and OnOK asks the same hooks. They must agree: a
  // box that was never made reads as unticked and would overwrite the stored option with false.
  QTV_IOManagerInterface& io = IO();
  if (HasImportMorphsOption())
    importMorphs_ = AddCheckBox(this, UIText(kImportMorphsText), UIText(kImportMorphsText + 1), UnboundCommand("ImportMorphs"),
                                io.GetWindowOption(Option::ImportMorphs), true, 0);
  if (HasImportTexturesOption())
    importTextures_ = AddCheckBox(this, UIText(kImportTexturesText), UIText(kImportTexturesText + 1),
                                  UnboundCommand("ImportTextures"), io.GetWindowOption(Option::ImportMaps), true, 0);
  if (HasFixedAssetOptions()) {
    AddSeparatorLine(this, UIText(kFixedAssetsText), true);
    // Unlike the two boxes above, this one runs a command, because in ImportPanel_OBJ its tick
    // greys other options.
    meshFixedAsset_ = AddCheckBox(this, "Mesh", UIText(kFixedAssetsText + 1),
                                  MakeEventCommand("RefreshEnabledStatesCB", this,
                                                   &ImportPanel_GeoCommon::OnRefreshEnabledStates),
                                  io.GetCustomPropertyBool(kMeshFixedAsset), true, 0);
    morphsFixedAsset_ = nullptr;
    texturesFixedAsset_ = nullptr;
    AddSeparatorLine(this, nullptr, true);
  }
}

// Calls the virtual method, so a command bound to this base class handler reaches the override in
// ImportPanel_OBJ.
void ImportPanel_GeoCommon::OnRefreshEnabledStates(wxCommandEvent&) { RefreshEnabledStates(); }

// Options are stored before ImportFile because the geometry import call gets just the path and the
// source kind. The return value says that the panel was accepted, not that the file was read: the
// result of ImportFile is not passed on.
bool ImportPanel_GeoCommon::OnOK() {
  if (!ImportPanelBase::OnOK()) return false;
  QTV_IOManagerInterface& io = IO();
  if (HasImportMorphsOption()) io.SetWindowOption(Option::ImportMorphs, IsBoxTicked(importMorphs_));
  if (HasImportTexturesOption()) io.SetWindowOption(Option::ImportMaps, IsBoxTicked(importTextures_));
  if (HasFixedAssetOptions()) {
    io.SetCustomPropertyBool(kMeshFixedAsset, IsBoxTicked(meshFixedAsset_));
    // Without a box the stored value must stay as it is; IsBoxTicked(nullptr) would give false and
    // clear it.
    if (morphsFixedAsset_) io.SetCustomPropertyBool(kMorphsFixedAsset, IsBoxTicked(morphsFixedAsset_));
    if (texturesFixedAsset_) io.SetCustomPropertyBool(kTexturesFixedAsset, IsBoxTicked(texturesFixedAsset_));
  }
  ImportFile(path_);
  QTV_PostEvent(eEventResetAllViewports);
  QTV_PostEvent(eEventUpdateInterface);
  MarkObjectTreeOpen();
  return true;
}

bool ImportPanel_CR2::ImportFile(const std::string& path) { return GeometryImport(path, kSourceCharacter); }

bool ImportPanel_PP2::ImportFile(const std::string& path) { return GeometryImport(path, kSourceProp); }

int32_t ImportPanel_DUF::GetImportType() { return gDufImportType; }
void ImportPanel_DUF::SetImportType(int32_t type) { gDufImportType = type; }

// Types 0 and 1 both follow the base check; another value, which SetImportType would accept, makes
// OK unavailable.
bool ImportPanel_DUF::CanImport() {
  if (gDufImportType == 1) return ImportPanelBase::CanImport();
  return gDufImportType == 0 && ImportPanelBase::CanImport();
}

void ImportPanel_DUF::AddOptionRows() {
  wxArrayString none;
  fileType_ = AddComboBox(this, "File Type", nullptr, UnboundCommand("FileType"), none, -1, true, -1);
  if (fileType_) {
    fileType_->Bind(wxEVT_COMBOBOX, &ImportPanel_DUF::OnFileTypeChanged, this);
    // OnFileTypeChanged stores the selected index as the type, so the order here must stay Scene =
    // 0, Materials = 1.
    fileType_->AppendItem("Scene");
    fileType_->AppendItem("Materials");
    if (gDufImportType == 0) fileType_->SetValue("Scene");
    if (gDufImportType == 1) fileType_->SetValue("Materials");
  }
  // The materials import shows no geometry options. Their boxes then stay null, which is why OnOK
  // does not go through ImportPanel_GeoCommon for type 1.
  if (gDufImportType != 0) return;
  AddSeparatorLine(this, nullptr, true);
  ImportPanel_GeoCommon::AddOptionRows();
}

void ImportPanel_DUF::OnFileTypeChanged(wxCommandEvent& event) {
  // The type is stored before the rebuild, since the new panel chooses its rows from it.
  // ImportWindow keeps its path, so the rebuilt panel is for the same file.
  gDufImportType = event.GetInt();
  RebuildDialogWindowOf(this);
}

bool ImportPanel_DUF::OnOK() {
  switch (gDufImportType) {
    case 0:
      return ImportPanel_GeoCommon::OnOK();
    case 1:
      // Goes straight to the base: the geometry version would store the missing boxes as false
      // options, and it would also open the object tree.
      if (!ImportPanelBase::OnOK()) return false;
      ImportFile(path_);
      QTV_PostEvent(eEventResetAllViewports);
      QTV_PostEvent(eEventUpdateInterface);
      return true;
    default:
      return false;
  }
}

bool ImportPanel_DUF::ImportFile(const std::string& path) {
  if (gDufImportType == 1) return IO().ImportDufMaterials(path.c_str());
  return GeometryImport(path, kSourceDufScene);
}

void ImportPanel_FBX::AddOptionRows() {
  ImportPanel_GeoCommon::AddOptionRows();
  transparency_ = AddCheckBox(this, UIText(kUseTransparencyText), UIText(kUseTransparencyText + 1),
                              UnboundCommand("UseTransparencyColor"), IO().GetWindowOption(Option::UseTransparencyColor), true,
                              0);
}

bool ImportPanel_FBX::ImportFile(const std::string& path) {
  // ImportPanel_GeoCommon::OnOK does not know this box, so it is stored here, just before the
  // import.
  IO().SetWindowOption(Option::UseTransparencyColor, IsBoxTicked(transparency_));
  return GeometryImport(path, kSourceFbx);
}

// ---------------------------------------------------------------------------
// OBJ

void ImportPanel_OBJ::AddOptionRows() {
  QTV_IOManagerInterface& io = IO();
  const EventCommand refresh =
      MakeEventCommand("RefreshEnabledStatesCB", static_cast<ImportPanel_GeoCommon*>(this),
                       &ImportPanel_GeoCommon::OnRefreshEnabledStates);
  // Starts unticked for each new panel; unlike the other boxes it is not stored as an option.
  morphTarget_ = AddCheckBox(this, UIText(kAsMorphTargetText), UIText(kAsMorphTargetText + 1), refresh, false, true, 0);
  AddSeparatorLine(this, nullptr, true);
  flipNormals_ = AddCheckBox(this, UIText(kFlipNormalsText), UIText(kFlipNormalsText + 1), refresh,
                             io.GetWindowOption(Option::FlipNormalsOnImport), true, 0);
  flipHorizontally_ = AddCheckBox(this, UIText(kFlipHorizontallyText), UIText(kFlipHelpText), refresh,
                                  io.GetWindowOption(Option::FlipUVsHorizontallyOnImport), true, 0);
  flipVertically_ = AddCheckBox(this, UIText(kFlipVerticallyText), UIText(kFlipHelpText), refresh,
                                io.GetWindowOption(Option::FlipUVsVerticallyOnImport), true, 0);
  // The field shows percent while the manager keeps a factor: a stored 2.5 appears as 250.
  scale_ = AddFloatSpin(this, UIText(kScaleText), UIText(kScaleText + 1), -1, EventCommand{},
                        io.GetImportScaleFactor() * 100.0f, 0.00000001f, 1e30f, true, -1);
  center_ = AddCheckBox(this, UIText(kCenterText), UIText(kCenterText + 1), refresh,
                        io.GetWindowOption(Option::CenterOnImport), true, 0);
  internalNames_ = AddCheckBox(this, UIText(kInternalNamesText), UIText(kInternalNamesText + 1), refresh,
                               io.GetWindowOption(Option::UseInternalNameforGroups), true, 0);
  AddSeparatorLine(this, nullptr, true);
  ImportPanel_GeoCommon::AddOptionRows();
  AddSeparatorLine(this, nullptr, true);
  // Must come after the base rows: it reads the mesh box they make, which can start ticked from
  // its stored property.
  RefreshEnabledStates();
}

// Ticking the morph target greys the geometry options, the scale and the fixed-asset boxes. A
// ticked mesh box greys the options but stays enabled itself, so it can be unticked again. OK is
// updated too, because the morph tick changes which check CanImport uses.
void ImportPanel_OBJ::RefreshEnabledStates() {
  const bool morph = IsBoxTicked(morphTarget_);
  const bool fixed = HasFixedAssetOptions() && IsBoxTicked(meshFixedAsset_);
  const bool options = !morph && !fixed;
  for (CheckBox* box : {flipNormals_, flipHorizontally_, flipVertically_, center_, internalNames_})
    EnableBox(box, options);
  if (scale_) scale_->Enable(options);
  EnableBox(meshFixedAsset_, !morph);
  EnableBox(morphsFixedAsset_, !morph);
  EnableBox(texturesFixedAsset_, !morph);
  if (GetOkButton()) GetOkButton()->Enable(CanImport());
}

bool ImportPanel_OBJ::CanImport() {
  // A morph goes through a different import call with its own availability, so the file kind is
  // not asked.
  if (IsBoxTicked(morphTarget_)) return IO().IsMorphImportAvailable();
  return ImportPanelBase::CanImport();
}

bool ImportPanel_OBJ::ImportFile(const std::string& path) {
  QTV_IOManagerInterface& io = IO();
  bool done = false;
  if (IsBoxTicked(morphTarget_)) {
    done = io.ImportMorphFile(path.c_str());
  } else {
    io.SetWindowOption(Option::FlipNormalsOnImport, IsBoxTicked(flipNormals_));
    io.SetWindowOption(Option::FlipUVsHorizontallyOnImport, IsBoxTicked(flipHorizontally_));
    io.SetWindowOption(Option::FlipUVsVerticallyOnImport, IsBoxTicked(flipVertically_));
    // Percent back to a factor: 250 gives 2.5. Without the field the stored factor is kept.
    const float factor = scale_ ? scale_->GetValue() * 0.01f : io.GetImportScaleFactor();
    io.SetImportScaleFactor(factor);
    // Scaling is switched on just for a factor that differs from 1: a field of 100 gives 1 and
    // turns it off, 250 gives 2.5 and turns it on.
    io.SetWindowOption(Option::ScaleOnImport, std::fabs(factor - 1.0f) > kSingleEpsilon);
    io.SetWindowOption(Option::UseInternalNameforGroups, IsBoxTicked(internalNames_));
    io.SetWindowOption(Option::CenterOnImport, IsBoxTicked(center_));
    done = GeometryImport(path, kSourceObj);
    QTV_PostEvent(eEventResetAllViewports);
    QTV_PostEvent(eEventUpdateInterface);
  }
  MarkObjectTreeOpen();
  ShowManagerPage();
  return done;
}

// ---------------------------------------------------------------------------
// Image maps and sets

void ImportPanel_ImageMap::AddOptionRows() {
  reference_ = AddCheckBox(this, "As Reference Object", "", UnboundCommand("AsReferenceObject"),
                           IO().GetWindowOption(Option::ImportImageAsReferenceObject), true, 0);
}

bool ImportPanel_ImageMap::OnOK() {
  if (!ImportPanelBase::OnOK()) return false;
  QTV_IOManagerInterface& io = IO();
  const bool reference = IsBoxTicked(reference_);
  io.SetWindowOption(Option::ImportImageAsReferenceObject, reference);
  if (reference) {
    QTV_ObjectManager* objects = QTV_GetObjectManager();
    QTV_ViewportManager* viewports = QTV_GetViewportManager();
    QTV_Viewport* viewport = viewports ? viewports->GetCurrentViewport() : nullptr;
    if (objects && viewport) {
      // The position passed is the middle of the current viewport, 600 and 400 for one of 1200 by
      // 800.
      objects->ImportImageAsReferenceObject(viewport, path_.c_str(), viewport->ScreenWidth / 2,
                                            viewport->ScreenHeight / 2);
      // With no objects there is nothing to frame. The viewport manager needs no test here, as the
      // non-null viewport was obtained from it.
      if (objects->GetObjectCount() > 0)
        for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i)
          if (QTV_Viewport* shown = viewports->GetViewport(i)) shown->FrameObjects(nullptr, 2);
    }
  } else {
    io.ImportImageMap(path_.c_str());
  }
  MarkTreeOpen(QTV_MapManagerInterface::Get().GetMapTree());
  ShowManagerPage();
  return true;
}

void ImportPanel_MorSet::AddOptionRows() {
  merge_ = AddCheckBox(this, "Merge Set", "", UnboundCommand("MergeSet"), IO().GetWindowOption(Option::MergeMorphSet), true, 0);
}

bool ImportPanel_MorSet::OnOK() {
  if (!ImportPanelBase::OnOK()) return false;
  QTV_IOManagerInterface& io = IO();
  // The tick is stored so the next panel starts with it, and also passed directly to the import.
  io.SetWindowOption(Option::MergeMorphSet, IsBoxTicked(merge_));
  io.ImportMorphSet(path_.c_str(), IsBoxTicked(merge_));
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) MarkTreeOpen(morphs->GetUnionTree());
  ShowManagerPage();
  return true;
}

void ImportPanel_SelSet::AddOptionRows() {
  merge_ =
      AddCheckBox(this, "Merge Set", "", UnboundCommand("MergeSet"), IO().GetWindowOption(Option::MergeSelectionSet), true, 0);
}

bool ImportPanel_SelSet::OnOK() {
  if (!ImportPanelBase::OnOK()) return false;
  QTV_IOManagerInterface& io = IO();
  io.SetWindowOption(Option::MergeSelectionSet, IsBoxTicked(merge_));
  io.ImportSelectionSet(path_.c_str(), IsBoxTicked(merge_));
  if (QTV_SelectionManager* selections = QTV_GetSelectionManager()) MarkTreeOpen(selections->GetPresetTree());
  ShowManagerPage();
  return true;
}

// ---------------------------------------------------------------------------

ImportPanelBase* CreateImportPanel(wxWindow* parent, int32_t fileKind, const std::string& path) {
  // Kinds 2, 5 and 10 have no case because ImportWindow::BuildContents imports them itself before
  // asking for a panel. Kinds 7 and 8 share one panel. A null result makes the window hide itself.
  switch (fileKind) {
    case 0: return new ImportPanel_ImageMap(parent, path);
    case 1: return new ImportPanel_OBJ(parent, path);
    case 3: return new ImportPanel_SelSet(parent, path);
    case 4: return new ImportPanel_MorSet(parent, path);
    case 6: return new ImportPanel_CR2(parent, path);
    case 7:
    case 8: return new ImportPanel_PP2(parent, path);
    case 9: return new ImportPanel_DUF(parent, path);
    case 11: return new ImportPanel_FBX(parent, path);
    default: return nullptr;
  }
}

}  // namespace QTV::GUI
