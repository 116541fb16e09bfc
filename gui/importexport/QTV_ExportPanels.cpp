/*
 * Builds the panels of the export dialog, one class per export kind, and starts the matching
 * export when OK is pressed. CreateExportPanel turns a kind number into a panel, whose rows are
 * filled from options and properties held by the IO manager. OnOK runs down the class chain: the
 * base checks that the kind is available and hides the window, then the derived panel reads its
 * controls, stores them and calls the manager. Kinds that can write into a content folder share
 * ExportPackageBase, which checks and stores their path entries before the window hides. Settings
 * that affect other rows are stored first and the window rebuilt from them.
 */
#include "importexport/QTV_ExportPanels.h"

#include <wx/font.h>

#include <cstring>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "export/QTV_ExportPackagePaths.h"
#include "frame/QTV_UTF8.h"
#include "importexport/QTV_ExportTree.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_MaterialManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_TreeGroup.h"
#include "importexport/QTV_PanelHelpers.h"
#include "panels/QTV_PanelSupport.h"
#include "platform/QTV_OS.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_GenericDialogWindow.h"
#include "widgets/QTV_Rows.h"

namespace QTV::GUI {

namespace {

using Option = QTV_IOManagerInterface::WindowOption;

// Interface text numbers. A label's help text is the number after it, so 1812 is the package box's
// label and 1813 its help. The content folder chooser's caption, 1952, is used without a help
// text.
constexpr int kExportText = 5;
constexpr int kPackageText = 1812;
constexpr int kFileNameText = 1970;
constexpr int kTextureSubPathText = 1966;
constexpr int kSubPathText = 1972;
constexpr int kContentPathText = 1974;
constexpr int kChooseContentFolderText = 1952;
constexpr int kMorphGroupText = 1955;
constexpr int kDoubleSizeText = 1712;
constexpr int kUseTransparencyText = 1898;
constexpr int kInjectText = 1900;
constexpr size_t kPathCapacity = 1000;  // the dialogs' path buffers

constexpr int kPackageWidth = 410;
constexpr int kTreeWidth = 400;
constexpr int kTreeHeight = 150;

QTV_IOManagerInterface& IO() { return QTV_IOManagerInterface::Get(); }


// The qualified call reads the toolkit's own value, past any GetValue of TextCtrl. A row that was
// not made has a null entry and gives the empty text.
std::string EntryText(TextCtrl* entry) { return entry ? ToUTF8String(entry->wxTextCtrl::GetValue()) : std::string(); }



// The refusal goes in as an argument, not as the format, so a percent sign in it is shown as it
// stands.
void ShowRefusal(const std::string& refusal) { QTV_OS::ShowError("%s", refusal.c_str()); }

}  // namespace

// ---------------------------------------------------------------------------
// Export panel base

ExportPanelBase::ExportPanelBase(wxWindow* parent, int32_t kind) : DialogPanel(parent), kind_(kind) {}

void ExportPanelBase::AddTypeChooser() {
  if (StaticText* heading = AddHeading(this, UIText(kExportText), UIText(kExportText + 1), 90, 0)) {
    wxFont font = heading->GetFont();
    font.MakeBold();
    heading->SetFont(font);
  }
  AddSeparatorLine(this, nullptr, true);
  QTV_IOManagerInterface& io = IO();
  const int32_t count = io.GetExportKindCount();
  wxArrayString items;
  for (int32_t i = 0; i < count; ++i) items.Add(FromUTF8(io.GetExportKindDescription(i).c_str()));
  int32_t index = io.GetCurrentExportIndex();
  // A kept index outside the list, such as 5 with five kinds, becomes -1. The manager is told too,
  // so it and the chooser agree that nothing is chosen.
  if (index < 0 || index >= count) {
    index = -1;
    io.SetCurrentExportIndex(-1);
  }
  chooser_ = AddComboBox(this, "Type", "", MakeEventCommand("OnExportTypeChanged", this, &ExportPanelBase::OnExportTypeChanged),
                         items, index, true, 200);
  AddSeparatorLine(this, nullptr, true);
}

// The position is stored before the event is posted, so whoever rebuilds the window finds the new
// choice. A position outside the list, such as -1 for no selection, changes nothing.
void ExportPanelBase::OnExportTypeChanged(wxCommandEvent& event) {
  const int position = event.GetInt();
  QTV_IOManagerInterface& io = IO();
  if (position < 0 || position >= io.GetExportKindCount()) return;
  io.SetCurrentExportIndex(position);
  QTV_PostEvent(eEventRebuildExportWindow);
}

void ExportPanelBase::Cancel() { HideParentFrame(this); }

bool ExportPanelBase::CanExport() { return IO().IsExportKindAvailable(kind_); }

// Derived panels call this first and stop on false, in which case the window is still open. On
// true the window is hidden but the panel still exists, which lets the derived OnOK read its boxes
// and entries afterwards.
bool ExportPanelBase::OnOK() {
  if (!CanExport()) return false;
  HideParentFrame(this);
  return true;
}

// The button can be looked up once the base class has made the row. Its state is set here alone,
// when the row is built; OnOK asks CanExport again, so a kind that became unavailable since then
// is still refused.
void ExportPanelBase::AddOkCancelRow() {
  DialogPanel::AddOkCancelRow();
  okButton_ = DefaultOkButton(this);
  if (okButton_) okButton_->Enable(CanExport());
}

// The box has no handler of its own: a click changes nothing but the tick, and the panel reads it
// in OnOK. Boxes that must act at once are made with AddCheckBox and a bound command instead.
CheckBox* ExportPanelBase::AddOptionBox(const char* label, const char* help, bool state) {
  return AddCheckBox(this, label, help, UnboundCommand(label), state, true, 0);
}

// Asks for the file to write, starting in the engine's export folder. `path` and that folder
// change only when the dialog is accepted; after a cancel both keep their old values.
bool ExportPanelBase::AskSavePath(const char* caption, const char* extension, const char* defaultName,
                                  std::string& path) {
  char chosen[kPathCapacity] = "";
  char folder[kPathCapacity] = "";
  QTV_Engine* engine = QTV_Engine::GetInstance();
  // The text and its terminating NUL must fit the buffer, so 999 characters is the longest folder
  // copied. A longer one is passed over and the dialog gets an empty start folder.
  if (engine && static_cast<size_t>(engine->exportFolder.Length()) < kPathCapacity)
    std::strcpy(folder, engine->exportFolder.c_str());
  if (!QTV_OS::SaveFileDialogForExtension(chosen, folder, caption, extension, defaultName, true)) return false;
  if (engine) engine->exportFolder = folder;
  path = chosen;
  return true;
}

// ---------------------------------------------------------------------------
// Package base

ExportPackageBase::ExportPackageBase(wxWindow* parent, int32_t kind, const char* contentPathKey,
                                     const char* contentFolderKey, const char* subPathKey,
                                     const char* textureSubPathKey, const char* fileNameKey)
    : ExportPanelBase(parent, kind),
      contentPathKey_(contentPathKey),
      contentFolderKey_(contentFolderKey),
      subPathKey_(subPathKey),
      textureSubPathKey_(textureSubPathKey),
      fileNameKey_(fileNameKey) {
  SetWidth(kPackageWidth);
}

// Reads the stored property, not the box. The two stay in step because
// OnExportToContentFolderChanged stores each click.
bool ExportPackageBase::IsOptionSet() { return IO().GetCustomPropertyBool(contentFolderKey_); }

bool ExportPackageBase::ArePathRowsEnabled() { return IO().GetCustomPropertyBool(contentFolderKey_); }

// The order of these calls is the order of the rows on the panel. AddExtraRows and AddExportTree
// are the places where a kind adds its own rows and fills its tree.
void ExportPackageBase::AddOptionRows() {
  AddContentFolderRow();
  AddExtraRows();
  AddExportTree();
}

// Makes the package box and the path rows this kind has. With the option off the rows are still
// shown, filled from their properties, but disabled. CollectEntries later goes by which entry
// pointers are set, so a row left out here is neither checked nor stored.
void ExportPackageBase::AddContentFolderRow() {
  QTV_IOManagerInterface& io = IO();
  const bool on = io.GetCustomPropertyBool(contentFolderKey_);
  const bool editable = ArePathRowsEnabled();
  packageBox_ = AddCheckBox(this, UIText(kPackageText), UIText(kPackageText + 1),
                            MakeEventCommand("ExportToContentFolderChanged", this,
                                             &ExportPackageBase::OnExportToContentFolderChanged),
                            on, true, 0);
  if (HasFileNameRow())
    fileNameEntry_ = AddTextField(this, UIText(kFileNameText), UIText(kFileNameText + 1), UnboundCommand("FileName"),
                                  io.GetCustomPropertyString(fileNameKey_).c_str(), editable, 0);
  if (HasTextureSubPathRow())
    textureSubPathEntry_ =
        AddTextField(this, UIText(kTextureSubPathText), UIText(kTextureSubPathText + 1), UnboundCommand("TextureSubPath"),
                     io.GetCustomPropertyString(textureSubPathKey_).c_str(), editable, 0);
  if (HasSubPathRow())
    subPathEntry_ = AddTextField(this, UIText(kSubPathText), UIText(kSubPathText + 1), UnboundCommand("SubPath"),
                                 io.GetCustomPropertyString(subPathKey_).c_str(), editable, 0);
  contentPathEntry_ = AddTextField(this, UIText(kContentPathText), UIText(kContentPathText + 1), UnboundCommand("ContentPath"),
                                   io.GetCustomPropertyString(contentPathKey_).c_str(), editable, 0);
  UndoRow();
  AddButton(this, "Locate", "Locate Content Path",
            MakeEventCommand("LocateContentPath", this, &ExportPackageBase::OnLocateContentPath), editable, 60);
  NewRow();
}

// The option must be stored before the rebuild: the new rows take both their tick and their
// enabled state from the property, so rebuilding first would bring the old state back.
void ExportPackageBase::OnExportToContentFolderChanged(wxCommandEvent& event) {
  IO().SetCustomPropertyBool(contentFolderKey_, event.GetInt() != 0,
                             CustomPropertyFlag_Saved | CustomPropertyFlag_ExportDefault);
  RebuildDialogWindowOf(this);
}

// The chooser starts from the text now in the entry, even if it was typed and not yet stored; a
// text of 1000 characters or more is dropped and the start is empty. The chosen folder is stored
// at once, without waiting for OK, so cancelling the export dialog afterwards does not take it
// back.
void ExportPackageBase::OnLocateContentPath(wxCommandEvent&) {
  char chosen[kPathCapacity] = "";
  char start[kPathCapacity] = "";
  const std::string current = EntryText(contentPathEntry_);
  if (current.size() < kPathCapacity) std::strcpy(start, current.c_str());
  if (!QTV_OS::ChooseFolder(chosen, start, UIText(kChooseContentFolderText), false)) return;
  IO().SetCustomPropertyString(contentPathKey_.c_str(), chosen,
                               CustomPropertyFlag_Saved | CustomPropertyFlag_ExportDefault);
  // ChangeValue, unlike SetValue, sends no text event, so filling the entry from code does not
  // look like typing.
  if (contentPathEntry_) contentPathEntry_->wxTextCtrl::ChangeValue(FromUTF8(chosen));
}

// Appends one record per existing row: the property to store it in, the label, the typed text and
// the kind of check it needs. It adds to `entries` without clearing it, which lets a derived class
// call it and then append its own rows. Both sub-paths share one kind of check.
void ExportPackageBase::CollectEntries(std::vector<QTV_ExportEntry>& entries, bool withContentFolder) {
  if (withContentFolder && contentPathEntry_)
    entries.push_back({contentPathKey_, UIText(kContentPathText), EntryText(contentPathEntry_),
                       QTV_ExportEntryKind::ContentFolder});
  if (fileNameEntry_)
    entries.push_back({fileNameKey_, UIText(kFileNameText), EntryText(fileNameEntry_), QTV_ExportEntryKind::FileName});
  if (subPathEntry_)
    entries.push_back({subPathKey_, UIText(kSubPathText), EntryText(subPathEntry_), QTV_ExportEntryKind::SubPath});
  if (textureSubPathEntry_)
    entries.push_back({textureSubPathKey_, UIText(kTextureSubPathText), EntryText(textureSubPathEntry_),
                       QTV_ExportEntryKind::SubPath});
}

// Starts no export itself: it checks the entries and stores them, and OnOK goes on from there.
// With the package option off it returns true without looking at the entries. On false the reason
// has already been shown to the user.
bool ExportPackageBase::ValidateAndExport() {
  if (!IsOptionSet()) return true;
  std::vector<QTV_ExportEntry> entries;
  CollectEntries(entries, true);
  std::string refusal;
  if (QTV_StoreExportEntries(IO(), entries, refusal)) return true;
  ShowRefusal(refusal);
  return false;
}

// Like ValidateAndExport, but without regard to the option and with the content folder left out,
// so an unusable folder cannot stop an export that does not write there.
bool ExportPackageBase::StoreEntriesWithoutFolder() {
  std::vector<QTV_ExportEntry> entries;
  CollectEntries(entries, false);
  std::string refusal;
  if (QTV_StoreExportEntries(IO(), entries, refusal)) return true;
  ShowRefusal(refusal);
  return false;
}

// The entries are checked while the window still shows them: a refusal keeps
// everything typed, and the window hides only when the export starts.
bool ExportPackageBase::OnOK() {
  // The base OnOK tests this again, but only after the entries are stored. Testing it here as well
  // keeps an unavailable kind from storing anything.
  if (!CanExport()) return false;
  if (!ValidateAndExport()) return false;
  return ExportPanelBase::OnOK();
}

// Makes an empty tree and leaves roots and property names to the derived class, which calls this
// first. A kind without a tree returns before making one, so derived code must allow for a null
// exportTree_. As a child window, the tree is deleted together with the panel.
void ExportPackageBase::AddExportTree() {
  if (!HasExportTree()) return;
  exportTree_ = new ExportTreeCtrl(this, -1, GetCursor(), wxSize(kTreeWidth, kTreeHeight));
  AdvancePast(exportTree_);
  NewRow();
  exportTree_->Enable(ArePathRowsEnabled());
}

// ---------------------------------------------------------------------------
// Image maps, OBJ, template, FBX, sculpted prim

ExportPanel_ImageMaps::ExportPanel_ImageMaps(wxWindow* parent) : ExportPanelBase(parent, 0) {}

// The box's first state comes from the map tree, not from a stored option: with three highlighted
// images it starts ticked, with none it starts clear.
void ExportPanel_ImageMaps::AddOptionRows() {
  QTV_RootClassQueue<QTV_MaterialMapSource*> highlighted;
  QTV_TreeGroup::CollectMapSources(QTV_MapManagerInterface::Get().GetMapTree(), highlighted, true);
  highlighted_ = AddOptionBox("Export Highlighted Images Only", "", !highlighted.empty());
}

bool ExportPanel_ImageMaps::OnOK() {
  if (!ExportPanelBase::OnOK()) return false;
  IO().SaveProjectMaps(IsBoxTicked(highlighted_));
  return true;
}

namespace {

struct OptionRow {
  int text;  // the label's interface text; the help is the next one
  Option option;
};
// Row i belongs to boxes_[i], both when the boxes are made and when OnOK reads them. The first row
// shows text 191 with text 192 as its help. A new option needs just a new row here.
constexpr OptionRow kObjRows[] = {
    {191, Option::ExportVerticesOnly},          {193, Option::ExportGroups},
    {1696, Option::UseInternalNameforGroups},  {195, Option::ExportGroupsAsSeparateFiles},
    {197, Option::ExportChangedGroups},
};

}  // namespace

ExportPanel_OBJ::ExportPanel_OBJ(wxWindow* parent) : ExportPanelBase(parent, 1) {}

void ExportPanel_OBJ::AddOptionRows() {
  // Without the clear, a second call would append new boxes behind the old ones, and OnOK would
  // pair the table's rows with the old pointers.
  boxes_.clear();
  for (const OptionRow& row : kObjRows)
    boxes_.push_back(AddOptionBox(UIText(row.text), UIText(row.text + 1), IO().GetWindowOption(row.option)));
}

// The ticks are stored once the base has accepted, so a refused OK leaves the options alone. They
// must be stored before the export call, which is given no options.
bool ExportPanel_OBJ::OnOK() {
  if (!ExportPanelBase::OnOK()) return false;
  QTV_IOManagerInterface& io = IO();
  for (size_t i = 0; i < boxes_.size() && i < std::size(kObjRows); ++i)
    io.SetWindowOption(kObjRows[i].option, IsBoxTicked(boxes_[i]));
  return io.ExportObjectsDialog();
}

ExportPanel_Template::ExportPanel_Template(wxWindow* parent) : ExportPanelBase(parent, 2) {}

// The tree is given its roots and property names before Update. The two names say under which
// properties the marked and the open groups are kept, so the panel holds no list of its own and
// OnOK passes none on.
void ExportPanel_Template::AddOptionRows() {
  tree_ = new ExportTreeCtrl(this, -1, GetCursor(), wxSize(kTreeWidth, kTreeHeight));
  AdvancePast(tree_);
  NewRow();
  tree_->AddAllAssetRoots();
  tree_->SetSelectedPropertyName("export/Template/doExport");
  tree_->SetExpandedPropertyName("export/Template/groupExpanded");
  tree_->SetMarkTopGroups(true);
  tree_->Update();
}

bool ExportPanel_Template::OnOK() {
  if (!ExportPanelBase::OnOK()) return false;
  return IO().ExportTemplateDialog();
}

namespace {

// Kept outside the panel, so the choice outlasts the window it was made in. It is a position, not
// a name, and has a meaning only together with a list of formats; it must go through
// ClampedFormatIndex before it is used as an index.
int32_t gFbxFormatIndex = 0;  // the run's chosen writer format

std::vector<std::string> WriterFormats() {
  std::vector<std::string> formats;
  IO().GetWriterFormats(formats);
  return formats;
}

// The kept position within a freshly fetched list (0 for an empty one).
int32_t ClampedFormatIndex(size_t count) {
  // Examples: a kept 5 with three formats gives 2, a kept -1 gives 0, and a kept 1 stays 1. The 0
  // for an empty list is no valid index, so callers test for an empty list themselves.
  if (count == 0) return 0;
  if (gFbxFormatIndex < 0) return 0;
  if (static_cast<size_t>(gFbxFormatIndex) >= count) return static_cast<int32_t>(count - 1);
  return gFbxFormatIndex;
}

constexpr int kFbxBoxCount = 4;

}  // namespace

int32_t ExportPanel_FBX::GetFormatIndex() { return gFbxFormatIndex; }
void ExportPanel_FBX::SetFormatIndex(int32_t index) { gFbxFormatIndex = index; }

ExportPanel_FBX::ExportPanel_FBX(wxWindow* parent) : ExportPanelBase(parent, 11) {}

// Without a writer format there is nothing to write with. The base class calls this for the state
// of the OK button and again in OnOK, so both follow the extra condition.
bool ExportPanel_FBX::CanExport() { return ExportPanelBase::CanExport() && !WriterFormats().empty(); }

void ExportPanel_FBX::AddOptionRows() {
  QTV_IOManagerInterface& io = IO();
  // The order here must match kOptions in OnOK, which pairs them by position. Braces evaluate
  // their items from left to right, so the boxes also appear on the panel in this order.
  boxes_ = {AddOptionBox("Export Textures", "", io.GetWindowOption(Option::ExportFbxTextures)),
            AddOptionBox("Export Morphs", "", io.GetWindowOption(Option::ExportMorphs)),
            AddOptionBox(UIText(kUseTransparencyText), UIText(kUseTransparencyText + 1),
                         io.GetWindowOption(Option::UseTransparencyColor)),
            AddOptionBox(UIText(kInjectText), UIText(kInjectText + 1), io.GetWindowOption(Option::InjectIntoSourceFbx))};
  const std::vector<std::string> formats = WriterFormats();
  gFbxFormatIndex = ClampedFormatIndex(formats.size());
  wxArrayString items;
  for (const std::string& format : formats) items.Add(FromUTF8(format.c_str()));
  // With no formats the chooser gets -1, nothing selected, although the kept position is 0.
  format_ = AddComboBox(this, "Format", "", MakeEventCommand("OnFormatChanged", this, &ExportPanel_FBX::OnFormatChanged),
                        items, formats.empty() ? -1 : gFbxFormatIndex, true, -1);
}

void ExportPanel_FBX::OnFormatChanged(wxCommandEvent& event) { gFbxFormatIndex = event.GetInt(); }

// Stores the four options, then fetches the formats afresh instead of trusting the list the
// chooser was filled with. The kept position is clamped to this new list: if it was 4 and three
// formats remain, the format at 2 is used and the indexing stays in range.
bool ExportPanel_FBX::OnOK() {
  if (!ExportPanelBase::OnOK()) return false;
  QTV_IOManagerInterface& io = IO();
  constexpr Option kOptions[kFbxBoxCount] = {Option::ExportFbxTextures, Option::ExportMorphs,
                                             Option::UseTransparencyColor, Option::InjectIntoSourceFbx};
  for (size_t i = 0; i < boxes_.size() && i < kFbxBoxCount; ++i) io.SetWindowOption(kOptions[i], IsBoxTicked(boxes_[i]));
  const std::vector<std::string> formats = WriterFormats();
  if (formats.empty()) return false;
  gFbxFormatIndex = ClampedFormatIndex(formats.size());
  io.SetFbxWriterFormat(formats[static_cast<size_t>(gFbxFormatIndex)]);
  return io.ExportFbx();
}

ExportPanel_SculptedPrim::ExportPanel_SculptedPrim(wxWindow* parent) : ExportPanelBase(parent, 12) {}

void ExportPanel_SculptedPrim::AddOptionRows() {
  doubleSize_ = AddOptionBox(UIText(kDoubleSizeText), UIText(kDoubleSizeText + 1),
                             IO().GetWindowOption(Option::SculptedPrimDoubleSize));
}

// The option is stored before the export call, which takes no arguments.
bool ExportPanel_SculptedPrim::OnOK() {
  if (!ExportPanelBase::OnOK()) return false;
  IO().SetWindowOption(Option::SculptedPrimDoubleSize, IsBoxTicked(doubleSize_));
  return IO().ExportSculptedPrim();
}

// ---------------------------------------------------------------------------
// Set files

ExportPanel_SetFile::ExportPanel_SetFile(wxWindow* parent, int32_t kind) : ExportPanelBase(parent, kind) {}

// These three classes differ in their kind number alone; ExportPanel_SetFile::OnOK picks the file
// type and the manager's call by it.
ExportPanel_SelectionSet::ExportPanel_SelectionSet(wxWindow* parent) : ExportPanel_SetFile(parent, 3) {}
ExportPanel_MorphSet::ExportPanel_MorphSet(wxWindow* parent) : ExportPanel_SetFile(parent, 4) {}
ExportPanel_DisplayGroupSet::ExportPanel_DisplayGroupSet(wxWindow* parent) : ExportPanel_SetFile(parent, 5) {}

// The window is already hidden when the save dialog opens. Cancelling that dialog skips the export
// but still returns true; false means that the kind is unavailable or is not 3, 4 or 5.
bool ExportPanel_SetFile::OnOK() {
  if (!ExportPanelBase::OnOK()) return false;
  std::string path;
  QTV_IOManagerInterface& io = IO();
  switch (GetKind()) {
    case 3:
      if (AskSavePath("Selection Set Files", "SelSet", nullptr, path)) io.ExportSelectionSet(path.c_str());
      break;
    case 4:
      if (AskSavePath("Morph Set Files", "MorSet", nullptr, path)) io.ExportMorphSet(path.c_str());
      break;
    case 5:
      if (AskSavePath("Display Group Set Files", "DisplayGroupSet", nullptr, path))
        io.ExportDisplayGroupSet(path.c_str());
      break;
    default:
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// MOR injection

ExportPanel_MOR::ExportPanel_MOR(wxWindow* parent) : ExportPanelBase(parent, 13) {}

// The heading names the morph that is current while the rows are being built. The channel starts
// from the same fixed text each time, since what the user types is handed to the export and not
// stored.
void ExportPanel_MOR::AddOptionRows() {
  std::string heading = "( None Selected )";
  if (QTV_MorphManager* morphs = QTV_GetMorphManager())
    if (QTV_MorphUnion* current = morphs->GetCurrentMorphUnion()) heading = "Name: " + current->GetName();
  AddHeading(this, heading.c_str(), nullptr, 92, 0);
  channel_ = AddTextField(this, "Channel", "", UnboundCommand("Channel"), "PBMCC_01", true, 0);
}

// A cancelled save dialog ends here with false and exports nothing. The channel is read after the
// window is hidden, which works because the entry still exists.
bool ExportPanel_MOR::OnOK() {
  if (!ExportPanelBase::OnOK()) return false;
  std::string path;
  if (!AskSavePath("MOR Files", "pz2", "", path)) return false;
  return IO().ExportMorphInjectionPose(path.c_str(), EntryText(channel_).c_str(), 0);
}

// ---------------------------------------------------------------------------
// CR2

namespace {

// Tied to boxes_ by position, like kObjRows. The last row has no text number, so AddOptionRows
// must single it out by its option; otherwise it would show texts 0 and 1.
constexpr OptionRow kCr2Rows[] = {
    {581, Option::CR2AutoRig},
    {583, Option::CR2SaveNewOBJ},
    {640, Option::ExportMorphs},
    {0, Option::CR2SetupFullBodyMorphs},  // "Setup Full Body Morphs", no help
};

}  // namespace

ExportPanel_CR2::ExportPanel_CR2(wxWindow* parent)
    : ExportPackageBase(parent, 6, "export/CR2/contentPath", "export/CR2/exportToContentFolder", "export/CR2/subPath",
                        "export/CR2/textureSubPath", "export/CR2/fileName") {}

void ExportPanel_CR2::AddOptionRows() {
  QTV_IOManagerInterface& io = IO();
  // One handler serves all the boxes, because a click on one can change whether another is
  // enabled.
  const EventCommand changed = MakeEventCommand("OnSettingChanged", this, &ExportPanel_CR2::OnSettingChanged);
  boxes_.clear();
  for (const OptionRow& row : kCr2Rows) {
    if (row.option == Option::ExportMorphs) AddSeparator(this, nullptr);
    const bool fullBody = row.option == Option::CR2SetupFullBodyMorphs;
    // The full body box can be used only while the morph export option is on. With that option off
    // it is disabled but still shows its stored tick, so turning morphs on again brings the
    // earlier choice back.
    boxes_.push_back(AddCheckBox(this, fullBody ? "Setup Full Body Morphs" : UIText(row.text),
                                 fullBody ? "" : UIText(row.text + 1), changed, io.GetWindowOption(row.option),
                                 !fullBody || io.GetWindowOption(Option::ExportMorphs), 0));
  }
  AddSeparator(this, nullptr);
  ExportPackageBase::AddOptionRows();
}

// Stores every box, the disabled one included. It runs on each click and once more from OnOK.
void ExportPanel_CR2::StoreSettings() {
  QTV_IOManagerInterface& io = IO();
  for (size_t i = 0; i < boxes_.size() && i < std::size(kCr2Rows); ++i)
    io.SetWindowOption(kCr2Rows[i].option, IsBoxTicked(boxes_[i]));
}

// Storing comes first because the rebuild makes the boxes from the stored options; the other way
// round, the click would be lost.
void ExportPanel_CR2::OnSettingChanged(wxCommandEvent&) {
  StoreSettings();
  RebuildDialogWindowOf(this);
}

// The base has checked and stored the path entries by now. The stored package option then decides
// between the content folder export and a single CR2 file. The last argument, 0 here, is what sets
// this call apart from the MAT panel's, which passes 1.
bool ExportPanel_CR2::OnOK() {
  if (!ExportPackageBase::OnOK()) return false;
  StoreSettings();
  QTV_IOManagerInterface& io = IO();
  if (io.GetCustomPropertyBool("export/CR2/exportToContentFolder")) return io.ExportFigurioMaterials("", "", 0);
  return io.ExportCR2File(nullptr);
}

// ---------------------------------------------------------------------------
// MAT and DUF materials

namespace {

// The material group of the current object as the tree's one root, open.
void FillMaterialTree(ExportTreeCtrl* tree, const char* selected, const char* expanded) {
  // Accepts the null tree of a kind that has none. Without a material manager or a current group
  // the tree still gets its property names and its update, but no root.
  if (!tree) return;
  QTV_MaterialManager* materials = QTV_GetMaterialManager();
  QTV_TreeGroup* root = materials ? materials->GetCurrentObjectMaterialGroup() : nullptr;
  if (root) {
    tree->AddRootNode(root);
    // Set on each filling, so the root is open whenever the panel is built, even if it was closed
    // the last time.
    root->SetCustomPropertyBool(expanded, true);
  }
  tree->SetSelectedPropertyName(selected);
  tree->SetExpandedPropertyName(expanded);
  tree->Update();
}

}  // namespace

ExportPanel_MAT::ExportPanel_MAT(wxWindow* parent)
    : ExportPackageBase(parent, 14, "export/Mat/contentPath", "export/Mat/exportToContentFolder",
                        "export/Mat/matSubPath", "export/Mat/textureSubPath", "export/Mat/matFileName") {}

// The base call comes first since it makes the tree that is filled here.
void ExportPanel_MAT::AddExportTree() {
  ExportPackageBase::AddExportTree();
  FillMaterialTree(exportTree_, "export/Mat/doExport", "export/Mat/groupExpanded");
}

// With the package option on, the files go by the stored path entries and no save dialog appears.
// With it off, the user picks a file; 14 is this panel's own kind number.
bool ExportPanel_MAT::OnOK() {
  if (!ExportPackageBase::OnOK()) return false;
  QTV_IOManagerInterface& io = IO();
  if (io.GetCustomPropertyBool("export/Mat/exportToContentFolder")) return io.ExportFigurioMaterials("", "", 1);
  std::string path;
  if (!AskSavePath("MAT Files", "pz2", "", path)) return false;
  io.WriteFigurioMaterialCollection(path.c_str(), 14);
  return true;
}

ExportPanel_DUF_MAT::ExportPanel_DUF_MAT(wxWindow* parent)
    : ExportPackageBase(parent, 9, "export/DufMat/contentPath", "export/DufMat/exportToContentFolder",
                        "export/DufMat/dufSubPath", "export/DufMat/textureSubPath", "export/DufMat/dufFileName") {}

// Looks at the box itself instead of the property. OnOK below chooses its export by the property,
// and the two agree because each click on the box is stored at once.
bool ExportPanel_DUF_MAT::IsOptionSet() { return IsBoxTicked(packageBox_); }

void ExportPanel_DUF_MAT::AddExportTree() {
  ExportPackageBase::AddExportTree();
  FillMaterialTree(exportTree_, "export/DufMat/doExport", "export/DufMat/groupExpanded");
}

// With the option off, StoreEntriesWithoutFolder does the checking and ValidateAndExport in the
// base then returns at once, so the entries are not stored twice. With it on, the base checks them
// together with the content folder. Availability is tested first so that a refused kind stores
// nothing.
bool ExportPanel_DUF_MAT::OnOK() {
  if (!CanExport()) return false;
  // The three entries are kept with the package option off too; they are
  // checked all the same, since the next package export joins them.
  if (!IsOptionSet() && !StoreEntriesWithoutFolder()) return false;
  if (!ExportPackageBase::OnOK()) return false;
  QTV_IOManagerInterface& io = IO();
  if (io.GetCustomPropertyBool("export/DufMat/exportToContentFolder")) return io.ExportDufMaterials(0, "", 1);
  std::string path;
  if (!AskSavePath("DUF Files", "DUF", "", path)) return false;
  io.ExportDufMaterialPreset(path.c_str());
  return true;
}

// ---------------------------------------------------------------------------
// DSF morphs

ExportPanel_DSF_Morph::ExportPanel_DSF_Morph(wxWindow* parent)
    : ExportPackageBase(parent, 10, "export/DSF/contentPath", "export/DSF/exportToContentFolder",
                        "export/DSF/fileSubPath", "", "") {}

// Called between the content path row and the tree, so the morph group appears there. It is
// enabled and disabled together with the path rows.
void ExportPanel_DSF_Morph::AddExtraRows() {
  morphGroup_ = AddTextField(this, UIText(kMorphGroupText), UIText(kMorphGroupText + 1), UnboundCommand("MorphGroup"),
                             IO().GetCustomPropertyString("export/DSF/morphGroupPath").c_str(), ArePathRowsEnabled(), 0);
}

// Adding the group to the same list means one check covers it: if any entry is refused, the window
// stays open with all of them. It is marked as plain text, not as a file name or sub-path.
void ExportPanel_DSF_Morph::CollectEntries(std::vector<QTV_ExportEntry>& entries, bool withContentFolder) {
  ExportPackageBase::CollectEntries(entries, withContentFolder);
  if (morphGroup_)
    entries.push_back({"export/DSF/morphGroupPath", UIText(kMorphGroupText), EntryText(morphGroup_),
                       QTV_ExportEntryKind::Text});
}

// The morph manager's union tree is the one root, opened on each build. Without a morph manager
// the tree stays empty but still gets its property names.
void ExportPanel_DSF_Morph::AddExportTree() {
  ExportPackageBase::AddExportTree();
  if (!exportTree_) return;
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) {
    exportTree_->AddRootNode(morphs->GetUnionTree());
    morphs->GetUnionTree()->SetCustomPropertyBool("export/DSF/groupExpanded", true);
  }
  exportTree_->SetSelectedPropertyName("export/DSF/doExport");
  exportTree_->SetExpandedPropertyName("export/DSF/groupExpanded");
  exportTree_->Update();
}

// Unlike the MAT and DUF panels, this one has no branch for a single file: the same call is made
// with the package option on or off, and no save dialog is shown.
bool ExportPanel_DSF_Morph::OnOK() {
  if (!ExportPackageBase::OnOK()) return false;
  return IO().ExportDsfMorphs();
}

// ---------------------------------------------------------------------------

ExportPanelBase* CreateExportPanel(wxWindow* parent, int32_t kind) {
  // Each number must equal the one the panel's constructor hands to its base, because availability
  // is checked by that one. The numbers have gaps: 7 and 8, for example, give null, which the
  // caller must allow for. The new panel is a child of `parent`, which deletes it.
  switch (kind) {
    case 0: return new ExportPanel_ImageMaps(parent);
    case 1: return new ExportPanel_OBJ(parent);
    case 2: return new ExportPanel_Template(parent);
    case 11: return new ExportPanel_FBX(parent);
    case 12: return new ExportPanel_SculptedPrim(parent);
    case 3: return new ExportPanel_SelectionSet(parent);
    case 4: return new ExportPanel_MorphSet(parent);
    case 5: return new ExportPanel_DisplayGroupSet(parent);
    case 13: return new ExportPanel_MOR(parent);
    case 6: return new ExportPanel_CR2(parent);
    case 14: return new ExportPanel_MAT(parent);
    case 9: return new ExportPanel_DUF_MAT(parent);
    case 10: return new ExportPanel_DSF_Morph(parent);
    default: return nullptr;
  }
}

}  // namespace QTV::GUI
