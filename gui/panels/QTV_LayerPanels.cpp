/*
 * Builds two pages of rows, one row per image layer and one per display group, and handles the
 * mouse on them. RebuildRows stages the old rows, makes a new panel for each item, calls its
 * BuildRow and stacks the rows from y 0. Each row keeps its item's id and looks the item up again,
 * so a click acts on what the engine holds at that moment. Click handlers change the current item,
 * the highlights or the state through the managers, then ask for an interface update. Within a row
 * the order of building counts, since later parts use the size and position of earlier ones.
 */
#include "panels/QTV_LayerPanels.h"

#include <wx/menu.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/QTV_App.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "frame/QTV_UTF8.h"
#include "graphics/QTV_GL_Textures.h"
#include "layers/QTV_DisplayGroup.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "menus/QTV_MenuDispatch.h"
#include "panels/QTV_DropTexts.h"
#include "panels/QTV_ManagerMenu.h"
#include "panels/QTV_PanelSupport.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_FloatSpinCtrl.h"
#include "widgets/QTV_ImagePanel.h"

namespace QTV::GUI {

namespace {

// The tooltip of this text is the next id, 1641, so the two texts have to stay neighbours.
constexpr int kEmptyLayersText = 1640;
constexpr int kStrengthHelpText = 1891;
constexpr int kStateButtonX = 10;
constexpr int kBlendChooserX = 170;
// Equal to kRowHeight: the second line starts where an ordinary row ends, so it needs the 80-pixel
// row. The spinner then covers y 40 to 62.
constexpr int kSecondLineY = 40;
constexpr int kSpinHeight = 22;

// Can be null; the callers test it before they use it.
QTV_LayerGroup* ImageLayerTree() { return QTV_MapManagerInterface::Get().GetImageLayerGroup(); }

// Without an app the children are destroyed at once, so on that path the call must not come from
// an event handler of one of them.
void StageChildren(wxWindow* panel) {
  if (App* app = App::Get())
    app->StageChildrenForDeletion(panel);
  else
    panel->DestroyChildren();
}

// Null means that no item is spared. Callers set their own highlight after this call, as it would
// be wiped otherwise. Without an engine or its managers nothing happens.
void ClearAllHighlights() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers) engine->managers->ClearHighlightsExcept(nullptr);
}

void UpdateInterface() {
  if (App* app = App::Get()) app->UpdateInterface();
}

// The pixels per scroll unit, each at least 1.
int ScrollUnitY(PanelBase* page) {
  // The page stores row positions as y / unit, so the lower bound of 1 keeps a page with no scroll
  // step from dividing by zero.
  int x = 0, y = 0;
  page->GetScrollPixelsPerUnit(&x, &y);
  return std::max(y, 1);
}

QTV_LayerManagerInterface& Layers() { return QTV_LayerManagerInterface::Get(); }

// The state menu of a layer or display-group row: Visible, Locked, Hidden,
// each running the row's state handler with its number.
template <class Row>
void PopupStateMenu(Row* row, void (Row::*handler)(wxCommandEvent&)) {
  // PopupMenu returns after the menu has closed, so the menu can live on the stack.
  wxMenu menu;
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ConnectMenuEvents(&menu);
  // The order is part of the contract: the index becomes the event id that OnStateChanged passes
  // to the layer manager, so "Hidden" has to stay at 2.
  const char* labels[] = {"Visible", "Locked", "Hidden"};
  for (int state = 0; state < 3; ++state)
    dispatch.AppendCommandItem(wxITEM_NORMAL, &menu, labels[state], "",
                               MakeEventCommand("OnStateChanged", row, handler, state), true, false);
  row->PopupMenu(&menu);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pages

AllImageLayersPanel::AllImageLayersPanel(wxWindow* parent) : PanelBase(parent) {
  Bind(wxEVT_RIGHT_DOWN, &AllImageLayersPanel::OnRightDown, this);
  EnableVerticalScrolling();
}

// The scroll offset is saved before the new rows go in and restored after the virtual size is
// known. Members of the tree that are not map layers get no row.
void AllImageLayersPanel::RebuildRows() {
  StageChildren(this);
  SaveScrollPosition();
  const int unit = ScrollUnitY(this);
  QTV_LayerGroup* tree = ImageLayerTree();
  std::vector<QTV_MapLayer*> layers;
  if (tree)
    for (auto members = tree->GetMembers().GetParsingQueue<QTV_BaseClass>(); !members.empty(); members.pop_front())
      if (auto* layer = dynamic_cast<QTV_MapLayer*>(static_cast<QTV_BaseClass*>(members))) layers.push_back(layer);
  // Tests the tree's members, not the collected layers: a tree holding nothing but other kinds of
  // member shows neither rows nor this text.
  if (!tree || tree->GetMembers().empty()) {
    if (StaticText* text = CreateStaticText(this, -1, UIText(kEmptyLayersText), wxPoint(4, 4), wxDefaultSize)) {
      QTV::GUI::SetToolTip(text, UIText(kEmptyLayersText + 1));
      // Mouse events do not travel up to the parent window in wxWidgets, so the text needs its own
      // binding to open the page's menu.
      text->Bind(wxEVT_RIGHT_DOWN, &AllImageLayersPanel::OnRightDown, this);
    }
  }
  int y = 0;
  // Walks backwards to put the last layer on top. With layers A, B, C and C current, C is at y 0
  // with height 80, B at 80 and A at 120.
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    // The page is the parent and so owns the row; nothing here deletes it.
    auto* row = new LayerPanel(this, static_cast<int>((*layer)->GetID()));
    // A separate call after construction, because a virtual call from the base constructor would
    // not reach LayerPanel's overrides.
    row->BuildRow();
    row->Move(0, y);
    (*layer)->SetCustomPropertyInt("SCROLL_POSITION_Y", y / unit);
    y += row->GetSize().y;
  }
  // The content's size first, so that the scroll position fits into it.
  UpdateVirtualSize();
  RestoreScrollPosition();
}

void AllImageLayersPanel::OnRightDown(wxMouseEvent&) { ShowManagerContextMenu(this, ImageLayerTree()); }

AllDisplayGroupsPanel::AllDisplayGroupsPanel(wxWindow* parent) : PanelBase(parent) {
  Bind(wxEVT_RIGHT_DOWN, &AllDisplayGroupsPanel::OnRightDown, this);
  EnableVerticalScrolling();
}

// The manager's lists are rebuilt first, before the shown groups are read from them. Rows follow
// the list from top to bottom, unlike the image layers, which are reversed.
void AllDisplayGroupsPanel::RebuildRows() {
  Layers().RebuildLayerLists();
  StageChildren(this);
  SaveScrollPosition();
  const int unit = ScrollUnitY(this);
  std::vector<QTV_DisplayGroup*> groups;
  Layers().GetShownDisplayGroups(groups);
  int y = 0;
  for (QTV_DisplayGroup* group : groups) {
    auto* row = new PolygonLayerPanel(this, static_cast<int>(group->GetID()));
    row->BuildRow();
    row->Move(0, y);
    // Stored in scroll units, not pixels: with a unit of 10 the second row, at y 40, stores 4.
    group->SetCustomPropertyInt("SCROLL_POSITION_Y", y / unit);
    y += row->GetSize().y;
  }
  UpdateVirtualSize();
  RestoreScrollPosition();
}

void AllDisplayGroupsPanel::OnRightDown(wxMouseEvent&) {
  // With no "All Polygons" the menu shows nothing.
  ShowManagerContextMenu(this, Layers().GetAllPolygonsGroup());
}

// ---------------------------------------------------------------------------
// Rows

GenericLayerPanel::GenericLayerPanel(wxWindow* parent, int layerId) : PanelBase(parent), layerId_(layerId) {}

QTV_LayerDefinition* GenericLayerPanel::GetLayerDefinition() const {
  // An id of 0 or less gives null without a lookup. Callers test for null, since an item can be
  // gone while its row still stands.
  return layerId_ > 0 ? QTV_LayerDefinition::FromID(static_cast<uint32_t>(layerId_)) : nullptr;
}

// With no item the row stays bare and the child pointers stay null, which is why the derived
// BuildRow methods test them.
void GenericLayerPanel::BuildRow() {
  QTV_LayerDefinition* item = GetLayerDefinition();
  if (!item) return;
  SetWindowStyleFlag(GetWindowStyleFlag() | wxBORDER_RAISED);
  const bool current = IsCurrentItem();
  // The second line exists on the current row alone, and display-group rows refuse it through
  // AllowsTallRow.
  const int height = current && AllowsTallRow() ? kTallRowHeight : kRowHeight;
  SetSize(GetParent()->GetSize().x, height);
  nameLabel_ = CreateStaticText(this, -1, item->GetName().c_str(), wxPoint(GetNameLabelX(), 0), wxDefaultSize);
  // Has to follow the name label, which LayerPanel's override makes a drag source too.
  SetUpDragAndDrop();
  AddStateButton();
  if (current) {
    // As high as the row and 8 wide, so it ends just left of the state button at x 10.
    currentMarker_ = CreatePanel(this, wxPoint(0, 0), wxSize(kMarkerWidth, height));
    SetWindowBackgroundColour(currentMarker_, wxColour(255, 0, 0));
  }
}

void GenericLayerPanel::AddStateButton() {
  QTV_LayerDefinition* item = GetLayerDefinition();
  if (!item) return;
  // Locked is tested first, so an item that is both locked and hidden shows the lock.
  const char* name = item->IsLocked() ? "Lock_icon" : item->IsHidden() ? "noVis" : "Vis";
  // Points at a string literal, so the pointer stays valid for the life of the row.
  stateIconName_ = name;
  // Without the graphic in the pack the button shows the picture the manager
  // tree shows for the same state (its image list: visible, locked, hidden).
  QTV_GL_Texture* texture = QTV_GL_FindTexture(name);
  if (texture) {
    stateButton_ = new ImagePanel(this, texture->pixels, texture->width, texture->height, texture->hasAlpha);
  } else {
    constexpr int kTreeLayerVisibleIcon = 8;
    // Gives 8 for visible, 9 for locked and 10 for hidden, the same precedence as the name above.
    const int index = kTreeLayerVisibleIcon + (item->IsLocked() ? 1 : item->IsHidden() ? 2 : 0);
    // Mirror(false) flips the picture top to bottom.
    const wxImage picture = TreeIconPicture(index).Mirror(false);  // the panel's rows run bottom-up
    // With no usable picture either, an empty panel takes the place, so the button exists and can
    // still take clicks.
    stateButton_ = picture.IsOk() ? new ImagePanel(this, picture.GetData(), picture.GetWidth(), picture.GetHeight(), false)
                                  : new ImagePanel(this);
    if (picture.IsOk()) stateButton_->SetSize(picture.GetWidth(), picture.GetHeight());
  }
  QTV::GUI::SetToolTip(stateButton_, item->GetHint().c_str());
  stateButton_->SetQTVID(layerId_);
  if (texture) stateButton_->SetSize(texture->width, texture->height);
  stateButton_->SetPressedLook(true);
  // The display-group row places its colour swatch by this button's position and size, so both
  // must be set by the time this method returns.
  stateButton_->Move(kStateButtonX, 0);
}

// ---- Image layers ----

bool LayerPanel::IsCurrentItem() const {
  auto* layer = dynamic_cast<QTV_MapLayer*>(GetLayerDefinition());
  QTV_LayerGroup* tree = ImageLayerTree();
  // The test for a layer comes first, so a tree without a current layer cannot match a row whose
  // layer is missing.
  return layer && tree && QTV_LayerGroup::GetCurrentMapLayer(tree) == layer;
}

void LayerPanel::SetUpDragAndDrop() {
  // The window takes ownership of the drop target.
  SetDropTarget(new LayerDropTarget(layerId_));
  // The row and its label carry the same text, because the label covers part of the row and gets
  // the mouse there itself.
  const std::string text = MakeLayerDragText(static_cast<uint32_t>(layerId_));
  for (BaseWindowCommon* source : {static_cast<BaseWindowCommon*>(this), static_cast<BaseWindowCommon*>(nameLabel_)})
    if (source) {
      source->SetDragSource(true);
      source->SetDragText(text);
    }
}

// The base row comes first, then the chooser, then the strength line, which copies the chooser's
// width.
void LayerPanel::BuildRow() {
  GenericLayerPanel::BuildRow();
  if (!GetLayerDefinition()) return;
  if (stateButton_) {
    stateButton_->SetLeftClickCommand(MakeEventCommand("OnStateButtonClicked", this, &LayerPanel::OnStateButtonClicked,
                                                       layerId_));
    stateButton_->SetRightClickCommand(
        MakeEventCommand("OnStateButtonRightClicked", this, &LayerPanel::OnStateButtonRightClicked, layerId_));
  }
  AddBlendTypeChooser();
  if (IsCurrentItem()) AddStrengthSpinner();
  // Each window gets the handlers itself, as mouse events on a child do not reach the row. The
  // marker is null except on the current row. The state button is left out because it has click
  // commands of its own.
  for (wxWindow* window : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(nameLabel_),
                           static_cast<wxWindow*>(currentMarker_)})
    if (window) {
      window->Bind(wxEVT_LEFT_DOWN, &LayerPanel::OnRowLeftDown, this);
      window->Bind(wxEVT_RIGHT_DOWN, &LayerPanel::OnRowRightDown, this);
    }
}

void LayerPanel::AddBlendTypeChooser() {
  QTV_LayerDefinition* layer = GetLayerDefinition();
  blendTypeChooser_ = CreateComboBox(this, -1, wxPoint(kBlendChooserX, 0), wxDefaultSize);
  if (!blendTypeChooser_ || !layer) return;
  // An empty command means that the action cannot run now; the chooser is still filled and shows
  // the type, but is disabled at the end.
  const EventCommand command = ActionCommand("ImageMapLayerBlendTypeSelected", layerId_);
  blendTypeChooser_->BindCommand(wxEVT_COMBOBOX, command, true);
  blendTypeChooser_->SetQTVID(layerId_);
  // The layer manager names the types; without it Normal is the one type.
  const int32_t count = Layers().GetLayerTypeCount(layer);
  // Types are appended in number order, so an entry's position is its type number.
  for (int32_t type = 0; type < count; ++type)
    blendTypeChooser_->AppendItem(Layers().GetLayerTypeName(layer, type).c_str());
  const std::string current = count > 0 ? Layers().GetLayerTypeName(layer, layer->GetTypeIndex()) : std::string("Normal");
  if (count <= 0) blendTypeChooser_->AppendItem(current.c_str());
  // Selects by name, not by index. With a count of 0 the list holds the single entry "Normal",
  // which is then the one selected.
  blendTypeChooser_->SetValue(FromUTF8(current.c_str()));
  QTV::GUI::SetToolTip(blendTypeChooser_, current.c_str());
  blendTypeChooser_->Enable(!command.IsEmpty());
}

void LayerPanel::AddStrengthSpinner() {
  QTV_LayerDefinition* layer = GetLayerDefinition();
  // The chooser must exist already, since the spinner takes its width.
  if (!layer || !blendTypeChooser_) return;
  if (StaticText* label = CreateStaticText(this, -1, "Strength", wxPoint(GetNameLabelX() + 10, kSecondLineY),
                                           wxDefaultSize))
    QTV::GUI::SetToolTip(label, UIText(kStrengthHelpText));
  // Strength is kept as a fraction and shown as a percentage: 0.25 appears as 25, within 0 to 100.
  strengthSpinner_ = new FloatSpinCtrl(this, layerId_, layer->Strength * 100.0f, 0.0f, 100.0f,
                                       wxPoint(kBlendChooserX, kSecondLineY),
                                       wxSize(blendTypeChooser_->GetSize().x, kSpinHeight));
  const EventCommand command = ActionCommand("ImageMapLayerStrengthChanged", layerId_);
  BindEventCommand(strengthSpinner_, QTVwxEVT_FLOAT, command);
  strengthSpinner_->Enable(!command.IsEmpty());
}

// The old highlights are cleared before the new one is set, and the interface is updated last,
// when the current layer and the highlights are both final.
void LayerPanel::OnRowLeftDown(wxMouseEvent&) {
  QTV_LayerDefinition* layer = GetLayerDefinition();
  QTV_LayerGroup* tree = ImageLayerTree();
  if (!layer || !tree) return;
  QTV_LayerGroup::SetCurrentLayer(tree, layer);
  ClearAllHighlights();
  layer->SetHighlighted(true);
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  UpdateInterface();
}

// The layer is made current and highlighted before the menu is built, because the menu enables its
// delete entry by the highlights in the tree. The update follows once the menu call returns.
void LayerPanel::OnRowRightDown(wxMouseEvent&) {
  QTV_LayerDefinition* layer = GetLayerDefinition();
  QTV_LayerGroup* tree = ImageLayerTree();
  if (!layer || !tree) return;
  ClearAllHighlights();
  layer->SetHighlighted(true);
  QTV_LayerGroup::SetCurrentLayer(tree, layer);
  ShowManagerContextMenu(this, layer);
  UpdateInterface();
}

void LayerPanel::OnStateButtonClicked(wxCommandEvent&) {
  auto* layer = dynamic_cast<QTV_MapLayer*>(GetLayerDefinition());
  if (!layer) return;
  // The highlight flag tells the manager whether the other highlighted layers go along. The
  // refresh is posted as an event, where the row's other handlers call UpdateInterface.
  Layers().CycleLayerState(layer, layer->IsHighlighted());
  QTV_PostEvent(eEventUpdateInterface);
}

void LayerPanel::OnStateButtonRightClicked(wxCommandEvent&) {
  // Opens no menu for a layer that no longer exists.
  if (!GetLayerDefinition()) return;
  PopupStateMenu(this, &LayerPanel::OnStateChanged);
}

void LayerPanel::OnStateChanged(wxCommandEvent& event) {
  auto* layer = dynamic_cast<QTV_MapLayer*>(GetLayerDefinition());
  // The id is the number PopupStateMenu gave the entry, so choosing "Locked" arrives here as 1.
  const int state = event.GetId();
  if (!layer || state < 0 || state > 2) return;
  Layers().SetLayerState(layer, state);
  UpdateInterface();
}

// ---- Display groups ----

QTV_DisplayGroup* PolygonLayerPanel::GetDisplayGroup() const {
  // Null both for a missing item and for an id that belongs to another kind of item.
  return dynamic_cast<QTV_DisplayGroup*>(GetLayerDefinition());
}

bool PolygonLayerPanel::IsCurrentItem() const {
  QTV_LayerDefinition* item = GetLayerDefinition();
  QTV_LayerGroup* group = item ? item->GetLayerGroup() : nullptr;
  // Asks the group that holds the item, where LayerPanel asks the map manager's tree. A null group
  // also covers a missing item.
  return group && QTV_LayerGroup::GetCurrentLayer(group) == item;
}

void PolygonLayerPanel::BuildRow() {
  GenericLayerPanel::BuildRow();
  QTV_DisplayGroup* group = GetDisplayGroup();
  if (!group) return;
  if (stateButton_) {
    stateButton_->SetLeftClickCommand(
        MakeEventCommand("OnStateButtonClicked", this, &PolygonLayerPanel::OnStateButtonClicked, layerId_));
    stateButton_->SetRightClickCommand(
        MakeEventCommand("OnStateButtonRightClicked", this, &PolygonLayerPanel::OnStateButtonRightClicked, layerId_));
  }
  // The colour swatch beside the state button; a click chooses the current
  // group's colour.
  const wxPoint at = stateButton_ ? stateButton_->GetPosition() : wxPoint(kStateButtonX, 0);
  const wxSize size = stateButton_ ? stateButton_->GetSize() : wxSize(0, 0);
  // As large as the button, with a gap of 2. A button 20 wide at x 10 puts the swatch at x 32,
  // ending at 52. The name starts at x 60, so an icon wider than 24 would make the swatch run
  // under it.
  colourSwatch_ = CreatePanel(this, wxPoint(at.x + size.x + 2, at.y), size);
  if (colourSwatch_) {
    // The clamp comes before the conversion, because a float outside the range of the byte has no
    // defined result. 0.5 gives 127, as the fraction is cut off, and 1.5 gives 255.
    const auto byte = [](float value) { return static_cast<unsigned char>(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
    SetWindowBackgroundColour(colourSwatch_, wxColour(byte(group->Color[0]), byte(group->Color[1]), byte(group->Color[2])));
    const EventCommand command = ActionCommand("DisplayGroupColorChanged", -1);
    BindEventCommand(colourSwatch_, wxEVT_LEFT_DOWN, command);
    colourSwatch_->AttachHotkeyAssignment(command);
  }
  // The swatch is not in this list: its left click runs the colour command instead of choosing the
  // row.
  for (wxWindow* window : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(nameLabel_),
                           static_cast<wxWindow*>(currentMarker_)})
    if (window) {
      window->Bind(wxEVT_LEFT_DOWN, &PolygonLayerPanel::OnRowLeftDown, this);
      window->Bind(wxEVT_RIGHT_DOWN, &PolygonLayerPanel::OnRowRightDown, this);
    }
}

void PolygonLayerPanel::OnRowLeftDown(wxMouseEvent&) {
  QTV_DisplayGroup* group = GetDisplayGroup();
  if (!group) return;
  // The current group is set through the layer manager, not on a tree as in LayerPanel.
  Layers().SetCurrentDisplayGroup(group, true);
  ClearAllHighlights();
  group->SetHighlighted(true);
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  UpdateInterface();
}

void PolygonLayerPanel::OnRowRightDown(wxMouseEvent&) {
  QTV_DisplayGroup* group = GetDisplayGroup();
  if (!group) return;
  ClearAllHighlights();
  group->SetHighlighted(true);
  // Must come before the menu, which reads the manager's current group to decide which editing
  // entries are enabled.
  Layers().SetCurrentDisplayGroup(group, true);
  ShowManagerContextMenu(this, group);
  UpdateInterface();
}

void PolygonLayerPanel::OnStateButtonClicked(wxCommandEvent&) {
  QTV_DisplayGroup* group = GetDisplayGroup();
  if (!group) return;
  Layers().CycleLayerState(group, group->IsHighlighted());
  QTV_PostEvent(eEventUpdateInterface);
}

void PolygonLayerPanel::OnStateButtonRightClicked(wxCommandEvent&) {
  if (!GetDisplayGroup()) return;
  PopupStateMenu(this, &PolygonLayerPanel::OnStateChanged);
}

void PolygonLayerPanel::OnStateChanged(wxCommandEvent& event) {
  QTV_DisplayGroup* group = GetDisplayGroup();
  const int state = event.GetId();
  if (!group || state < 0 || state > 2) return;
  // Display groups have their own setter in the manager; LayerPanel uses SetLayerState.
  Layers().SetDisplayGroupState(group, state);
  UpdateInterface();
}

bool LayerDropTarget::OnDropText(wxCoord, wxCoord, const wxString& text) {
  // Read the text all the same: a malformed one is refused like any other.
  const std::string utf8 = ToUTF8String(text);
  uint32_t dropped = 0;
  (void)ParseLayerDragText(utf8.data(), utf8.size(), dropped);
  // False tells wxWidgets that the data was not accepted, whatever the text held.
  return false;
}

}  // namespace QTV::GUI
