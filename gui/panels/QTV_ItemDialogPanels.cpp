/*
 * Fills three dialog windows for the first inspected item and carries out OK and Cancel for two of
 * them. A BuildContents sizes the window's panel, makes the content panel inside it, hands over
 * the item count and then calls BuildForItem; false means that no content panel was made. The OK
 * handlers work on the state at the click: the rename looks its item up by id, and the resize
 * takes the maps highlighted then. After a success they hide the frame and update the interface.
 */
#include "panels/QTV_ItemDialogPanels.h"

#include <algorithm>
#include <memory>
#include <string>

#include <wx/weakref.h>

#include "app/QTV_App.h"
#include "app/QTV_DialogWindows.h"
#include "engine/QTV_SceneChanges.h"
#include "frame/QTV_UTF8.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "menus/QTV_ItemPanelFactory.h"
#include "objects/QTV_TreeGroup.h"
#include "panels/QTV_ManagerTree.h"
#include "panels/QTV_PanelSupport.h"
#include "platform/QTV_OS.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_FloatSpinCtrl.h"

namespace QTV::GUI {

namespace {

constexpr int kNameInUseText = 1215;
constexpr int kNewMapText = 1065;
// The width the panels of these windows lay their rows out for: a panel
// takes its parent's size when it is made.
constexpr int kPanelWidth = 330;
constexpr int kPanelHeight = 400;

// Call this before making the content panel; sizing the parent afterwards would come too late for
// the rows.
void SizeContentPanel(GenericDialogWindow* window) {
  window->GetPanel()->SetSize(kPanelWidth, kPanelHeight);
}

// The first live inspected item and how many there are.
QTV_BaseClass* FirstInspectedItem(int& count) {
  int32_t others = 0, groups = 0, total = 0;
  // Only the total is passed on; the separate counts of groups and other items are dropped.
  QTV_BaseClass* item = QTV_UtilityManagerInterface::Get().CountInspectedItems(others, groups, total);
  count = total;
  return item;
}

int HighlightedMapCount() {
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_TreeGroup* tree = maps ? maps->GetMapTree() : nullptr;
  if (!tree) return 0;
  // The collected list belongs to the caller, and the unique_ptr frees it on return.
  std::unique_ptr<QTV_List<QTV_BaseClass*>> highlighted(QTV_TreeGroup::CollectNodes(tree, false, true, true));
  int count = 0;
  // A null list is replaced by an empty one, so the loop simply does not run. Only intact map
  // sources count; other nodes from the tree are passed over.
  for (QTV_BaseClass* item : highlighted ? *highlighted : QTV_List<QTV_BaseClass*>())
    if (item && item->IsIntact() && dynamic_cast<QTV_MaterialMapSource*>(item)) ++count;
  return count;
}

void UpdateInterface() {
  if (App* app = App::Get()) app->UpdateInterface();
}

}  // namespace

// ---------------------------------------------------------------------------
// Item inspector

bool ItemInspectorWindow::CanInspect(QTV_BaseClass* item) {
  // Null, tree groups, materials and map layers are turned away; the inspector shows everything
  // else for which the factory makes a panel.
  return item && !dynamic_cast<QTV_TreeGroup*>(item) && !dynamic_cast<QTV_Material*>(item) &&
         !dynamic_cast<QTV_MapLayer*>(item);
}

bool ItemInspectorWindow::BuildContents() {
  int count = 0;
  QTV_BaseClass* item = FirstInspectedItem(count);
  if (!CanInspect(item)) {
    // A window still open from an earlier item is hidden here, so it does not stay up for an item
    // that cannot be inspected.
    HideWindow(this);
    return false;
  }
  SizeContentPanel(this);
  BaseWindowUtilitiesPanel* panel = CreateItemPanel(item, GetPanel());
  if (!panel) return false;
  panel->ResetLayout();
  // Set before BuildForItem, because a panel may already read the count there, as
  // ResizeImageMapPanel does for its heading.
  panel->inspectedCount = count;
  panel->BuildForItem(item);
  panel->Refresh();
  panel->OnResize();
  panel->FitToChildren();
  return true;
}

// ---------------------------------------------------------------------------
// Rename

bool RenameBaseClassWindow::BuildContents() {
  int count = 0;
  QTV_BaseClass* item = FirstInspectedItem(count);
  // The property must both exist and be true to block the window: an item that carries it as false
  // can still be renamed.
  if (!item || (item->HasCustomProperty("manager/noRename") && item->GetCustomPropertyBool("manager/noRename")))
    return false;
  SizeContentPanel(this);
  auto* panel = new RenameBaseClassPanel(GetPanel());
  panel->inspectedCount = count;
  panel->BuildForItem(item);
  panel->FitToChildren();
  return true;
}

void RenameBaseClassPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddHeading(this, "Rename Item", "Rename Item", 92);
  // The field has an empty command, so typing changes nothing; the text is read when OK is
  // clicked.
  nameEntry_ = AddTextField(this, "Name", "", EventCommand{}, item ? item->GetName().c_str() : "", true, -1);
  AddSeparator(this, nullptr);
  AddButtonPair(this, "OK", "", "Cancel", "", MakeEventCommand("OnOkClicked", this, &RenameBaseClassPanel::OnOkClicked),
                MakeEventCommand("OnCancelClicked", this, &RenameBaseClassPanel::OnCancelClicked));
  AddSeparator(this, nullptr);
}

void RenameBaseClassPanel::OnCancelClicked(wxCommandEvent&) { HideParentFrame(this); }

void RenameBaseClassPanel::OnOkClicked(wxCommandEvent&) {
  // The window can outlive the item, so the item is found anew by id and not through a kept
  // pointer. Ids of 0 or less mean no item; without that test -1 would be cast to 4294967295 and
  // looked up.
  QTV_BaseClass* item = currentItemId > 0 ? QTV_BaseClassA::GetByID(static_cast<uint32_t>(currentItemId)) : nullptr;
  NameCheck check = NameCheck::kNone;
  if (!item || !nameEntry_ || !GetNameCheckForItem(item, check)) {
    HideParentFrame(this);
    return;
  }
  const std::string name = ToUTF8String(nameEntry_->wxTextCtrl::GetValue());
  QTV_String message;
  // The check may supply its own message, shown through "%s" so that a percent sign in it is plain
  // text. If it leaves the message empty, the general text is shown with the typed name filled in.
  if (!RunNameCheck(check, name.c_str(), item, &message)) {
    if (message.Length() > 0)
      QTV_OS::ShowMessage("%s", message.c_str());
    else
      QTV_OS::ShowMessage(UIText(kNameInUseText), name.c_str());
    return;
  }
  // The typed text is the name, never a format.
  item->SetName("%s", name.c_str());
  HideParentFrame(this);
  UpdateInterface();
}

// ---------------------------------------------------------------------------
// New and resized image maps

bool ResizeImageWindow::BuildContents() {
  // Named by what it does, whatever its first heading shows.
  SetTitle(GetMode() == 0 ? "Create New Image Map" : "Resize Image Map(s)");
  SizeContentPanel(this);
  auto* panel = new ResizeImageMapPanel(GetPanel());
  // The mode has to be set before BuildForItem, which chooses the rows by it.
  panel->SetMode(GetMode());
  panel->ResetLayout();
  int count = 0;
  QTV_BaseClass* item = FirstInspectedItem(count);
  // A map's heading counts the maps the resize acts on (the highlighted
  // ones), not the other items highlighted with it (the new image layer).
  if (dynamic_cast<QTV_MaterialMapSource*>(item)) count = std::max(1, HighlightedMapCount());
  // Three highlighted maps inspected together with a layer give a count of 4, which is corrected
  // to 3. A map inspected without being highlighted in the tree would give 0 and is raised to 1.
  panel->inspectedCount = count;
  panel->BuildForItem(item);
  panel->FitToChildren();
  // Once shown, the keys go to the first field with its text selected: a
  // typed name or size replaces the one proposed.
  wxTextCtrl* first = panel->GetNameEntry();
  // Mode 1 has no name field, so the width field is used. A panel that shows only a heading has
  // neither, and no focus is set.
  if (!first && panel->GetWidthSpin()) first = panel->GetWidthSpin()->GetTextCtrl();
  if (first)
    CallAfter([field = wxWeakRef<wxTextCtrl>(first)] {
      // The call runs later from the event loop, when the window may have been rebuilt or hidden.
      // The weak reference turns null if the field is destroyed first.
      if (!field || !field->IsShownOnScreen()) return;
      field->SetFocus();
      field->SelectAll();
    });
  return true;
}

void ResizeImageMapPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  // Cleared first because the early return below leaves without making the fields; OnOkClicked and
  // the focus code recognise such a panel by the null pointers.
  nameEntry_ = nullptr;
  width_ = height_ = nullptr;
  // These sizes stay for a new map and for a resize without an item; otherwise the first inspected
  // map's size replaces them, even if several maps are to be resized.
  float width = kDefaultSize, height = kDefaultSize;
  if (mode_ == 0) {
    AddHeading(this, "Create New Image Map", "Create New Image Map", 92);
    // Only a proposal: the name is made unique when the panel is built, and the user may type
    // another before OK.
    const std::string name = QTV_MapManagerInterface::Get().MakeUniqueMapFileName(UIText(kNewMapText), nullptr);
    nameEntry_ = AddTextField(this, "Name", "", EventCommand{}, name.c_str(), true, -1);
  } else {
    AddItemHeading(item, inspectedCount);
    // Another kind of item: only its heading. Without any item the rows stay,
    // so that OK can say that no map is highlighted.
    auto* source = dynamic_cast<QTV_MaterialMapSource*>(item);
    if (item && !source) return;
    AddHeading(this, "Resize Image Map(s)", "Resize Image Map(s)", 92);
    if (source) {
      width = static_cast<float>(source->GetWidth());
      height = static_cast<float>(source->GetHeight());
    }
  }
  AddSeparator(this, nullptr);
  width_ = AddFloatSpin(this, "Width", "", -1, EventCommand{}, width, kMinimumSize, kMaximumSize, true, -1);
  height_ = AddFloatSpin(this, "Height", "", -1, EventCommand{}, height, kMinimumSize, kMaximumSize, true, -1);
  AddSeparator(this, nullptr);
  AddButtonPair(this, "OK", "", "Cancel", "", MakeEventCommand("OnOkClicked", this, &ResizeImageMapPanel::OnOkClicked),
                MakeEventCommand("OnCancelClicked", this, &ResizeImageMapPanel::OnCancelClicked));
  AddSeparator(this, nullptr);
}

void ResizeImageMapPanel::OnCancelClicked(wxCommandEvent&) { HideParentFrame(this); }

void ResizeImageMapPanel::OnOkClicked(wxCommandEvent&) {
  if (!width_ || !height_) return;
  // The cast cuts off the fraction and does not round: 512.9 becomes 512.
  const auto width = static_cast<int32_t>(width_->GetValue());
  const auto height = static_cast<int32_t>(height_->GetValue());
  QTV_MapManager* maps = QTV_GetMapManager();
  if (!maps) return;
  bool done = false;
  if (mode_ == 0) {
    // The name field exists only in a panel built in mode 0; without it an empty name is passed
    // on.
    const std::string name = nameEntry_ ? ToUTF8String(nameEntry_->wxTextCtrl::GetValue()) : std::string();
    done = maps->CreateNewImageMap(name.c_str(), width, height) != nullptr;
    if (done) QTV_SceneChanges::Note();  // a new map records no undo step
  } else {
    done = maps->ResizeHighlightedMaps(width, height);
  }
  // On failure the window stays open with the typed values, so they can be changed and tried
  // again.
  if (!done) return;
  HideParentFrame(this);
  UpdateInterface();
}

}  // namespace QTV::GUI
