#include "frame/QTV_SidePanels.h"

#include <gtk/gtk.h>
#include <wx/dcmemory.h>
#include <wx/notebook.h>
#include <wx/combo.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/QTV_App.h"
#include "app/QTV_AppInternal.h"
#include "app/QTV_DialogWindows.h"
#include "base/QTV_Memory.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_ToolList.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_MiniBrushTip.h"
#include "graphics/QTV_GL_Textures.h"
#include "panels/QTV_LayerPanels.h"
#include "panels/QTV_ManagerTree.h"
#include "panels/QTV_MapPanels.h"
#include "panels/QTV_PanelSupport.h"
#include "panels/QTV_ToolPanel.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_ImagePanel.h"

namespace QTV::GUI {

namespace {

constexpr const char* kToggleHelp = "Toggle Panel Visibility";
constexpr int kDarkestTheme = 4;

int ChosenTheme() {
  App* app = App::Get();
  return app ? app->GetChosenColorTheme() : -1;
}

// A notebook never gets less than its tabs need: a smaller one makes GTK
// complain on every allocation. The panel around it clips the rest. The size
// a window was last given stays its size request, which would keep the
// notebook from ever shrinking again, and its pages at the size they were
// made with: those requests are dropped before the notebook's need is measured.
void SizeNotebook(wxWindow* notebook, int x, int y, int width, int height) {
  GtkRequisition minimum = {0, 0};
  if (auto* widget = static_cast<GtkWidget*>(notebook->GetHandle())) {
    GList* pages = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* page = pages; page; page = page->next) gtk_widget_set_size_request(GTK_WIDGET(page->data), -1, -1);
    g_list_free(pages);
    gtk_widget_set_size_request(widget, -1, -1);
    gtk_widget_get_preferred_size(widget, &minimum, nullptr);
  }
  notebook->SetSize(x, y, std::max(width, minimum.width), std::max(height, minimum.height));
}

// The picture of a tool whose own one the graphics pack lacks, when the pack
// has no warning picture either: a tile with the initials of the tool's name
// (up to three), made once per name and kept with the other graphics.
QTV_GL_Texture* NamedStandInIcon(const char* name) {
  const std::string label = name ? name : "";
  if (label.empty()) return nullptr;
  // Kept under a name the graphics list keeps as it is given.
  std::string key = "ToolIconStandIn_" + label;
  std::replace_if(key.begin(), key.end(), [](char c) { return c == ':' || c == '\\' || c == '/' || c == '%'; }, '_');
  if (QTV_GL_Texture* made = QTV_GL_FindTexture(key.c_str())) return made;
  std::string initials;
  bool wordStart = true;
  for (char c : label) {
    const bool letter = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (letter && wordStart && initials.size() < 3) initials += c;
    wordStart = !letter;
  }
  constexpr int kSize = 28;
  wxBitmap bitmap(kSize, kSize, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(72, 76, 92)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(150, 156, 176)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, kSize, kSize);
    wxFont font(wxFontInfo(initials.size() > 2 ? 7 : 9).Bold());
    dc.SetFont(font);
    dc.SetTextForeground(wxColour(236, 238, 244));
    const wxSize text = dc.GetTextExtent(wxString::FromUTF8(initials));
    dc.DrawText(wxString::FromUTF8(initials), (kSize - text.x) / 2, (kSize - text.y) / 2);
  }
  const wxImage image = bitmap.ConvertToImage();
  auto* pixels = static_cast<unsigned char*>(QTV_Malloc(static_cast<uint64_t>(kSize) * kSize * 3));
  if (!pixels) return nullptr;
  // Graphics keep their rows bottom-up.
  for (int y = 0; y < kSize; ++y)
    std::copy_n(image.GetData() + static_cast<size_t>(kSize - 1 - y) * kSize * 3, kSize * 3,
                pixels + static_cast<size_t>(y) * kSize * 3);
  QTV_GL_Texture* texture = QTV_GL_CreateTexture(key.c_str(), pixels, kSize, kSize, false);
  if (!texture) QTV_Free(pixels);
  return texture;
}

// What reads a page sees it as the last interface update left it.
void MakeRequestedPages() {
  if (MainWindow* main = MainWindow::Get()) main->RebuildRequestedPanels();
}

void StageChildren(wxWindow* panel) {
  if (App* app = App::Get())
    app->StageChildrenForDeletion(panel);
  else
    panel->DestroyChildren();
}

// A window a user types into: a text field (not a hidden focus widget) or
// a combo box's own entry.
wxTextEntry* AsTypingField(wxWindow* window) {
  if (auto* field = wxDynamicCast(window, wxTextCtrl)) return IsHiddenFocusWidget(field) ? nullptr : field;
  return wxDynamicCast(window, wxComboCtrl);
}

// The shown typing fields of a page, in the order the page made them.
void CollectTypingFields(wxWindow* window, std::vector<wxWindow*>& fields) {
  for (wxWindow* child : window->GetChildren()) {
    if (!child->IsShown() || child->IsBeingDeleted()) continue;
    if (AsTypingField(child)) fields.push_back(child);
    CollectTypingFields(child, fields);
  }
}

// What tells a typing field from the page's others across a rebuild: the
// help of its row (the tool tip of the field or of the control around it).
wxString FieldHelp(wxWindow* field, wxWindow* page) {
  for (wxWindow* window = field; window && window != page; window = window->GetParent())
    if (const wxString tip = window->GetToolTipText(); !tip.empty()) return tip;
  return wxString();
}

// The field of `fields` with the help, the `occurrence`th of those with it.
wxWindow* FieldWithHelp(const std::vector<wxWindow*>& fields, wxWindow* page, const wxString& help, size_t occurrence) {
  for (wxWindow* field : fields)
    if (FieldHelp(field, page) == help && occurrence-- == 0) return field;
  return nullptr;
}

// Where the keyboard focus is as a page is made again: in one of its typing
// fields (which goes with the page's windows, and with it what the user was
// typing); in another of its windows, which go too; in a window the rebuild
// leaves alone and that keeps it (any other window of the page's own frame,
// its hidden focus widget among them, a typing field elsewhere, a window of
// a frame other than the main window); or in none of those (no window, a
// window of the main window, another frame's hidden focus widget).
struct PageFocus {
  enum Where { kNone, kPageField, kPage, kKept };
  Where where = kNone;
  // The field's place among the page's typing fields and their number; its
  // help and its place among the fields with that help.
  size_t index = 0, count = 0, occurrence = 0;
  wxString help;
  wxString text;
  long from = 0, to = 0, insertion = 0;
  bool modified = false;

  static PageFocus Of(wxWindow* page) {
    PageFocus focus;
    wxWindow* window = wxWindow::FindFocus();
    // Only the frame the user works in (shown and active) keeps the keys; a
    // focus the toolkit still names in a frame gone or left is none.
    auto* top = window ? wxDynamicCast(wxGetTopLevelParent(window), wxTopLevelWindow) : nullptr;
    if (!top || !top->IsShown() || !top->IsActive()) return focus;
    wxTextEntry* entry = AsTypingField(window);
    if (window != page && !page->IsDescendant(window)) {
      if (top == wxGetTopLevelParent(page) || entry || (top != MainWindow::Get() && !IsHiddenFocusWidget(window)))
        focus.where = kKept;
      return focus;
    }
    focus.where = kPage;
    if (!entry) return focus;
    std::vector<wxWindow*> fields;
    CollectTypingFields(page, fields);
    const auto found = std::find(fields.begin(), fields.end(), window);
    if (found == fields.end()) return focus;
    focus.where = kPageField;
    focus.index = static_cast<size_t>(found - fields.begin());
    focus.count = fields.size();
    focus.help = FieldHelp(window, page);
    if (!focus.help.empty())
      for (auto field = fields.begin(); field != found; ++field) focus.occurrence += FieldHelp(*field, page) == focus.help;
    focus.text = entry->GetValue();
    entry->GetSelection(&focus.from, &focus.to);
    focus.insertion = entry->GetInsertionPoint();
    auto* field = wxDynamicCast(window, wxTextCtrl);
    focus.modified = field && field->IsModified();
    return focus;
  }

  // The field made again in place of the focused one takes the keys, with
  // the text typed into it so far and its selection: the one with its help
  // (the same of those with it), or for a field with none the one at its
  // place among as many fields; false when the page holds no such field now.
  bool GiveBackIn(wxWindow* page) const {
    if (where != kPageField) return false;
    std::vector<wxWindow*> fields;
    CollectTypingFields(page, fields);
    wxWindow* window = nullptr;
    if (!help.empty())
      window = FieldWithHelp(fields, page, help, occurrence);
    else if (fields.size() == count && index < fields.size())
      window = fields[index];
    if (!window) return false;
    wxTextEntry* entry = AsTypingField(window);
    if (auto* field = wxDynamicCast(window, wxTextCtrl); field && modified && field->GetValue() != text) {
      field->ChangeValue(text);
      field->MarkDirty();
    }
    window->SetFocus();
    if (from != to)
      entry->SetSelection(from, to);
    else
      entry->SetInsertionPoint(insertion);
    return true;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Right panel

void RightDragBar::OnLeftUp(wxMouseEvent& event) {
  DragBar::OnLeftUp(event);
  QTV_PostEvent(eEventUpdateInterfaceNow);
}

RightPanel::RightPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {
  // Made at a size their tabs fit in; the layout sizes them to the panel.
  upper_ = CreateNotebook(this, -1, wxPoint(0, 0), wxSize(350, 500));
  toolPage_ = new ToolPanel(upper_);
  // The manager tree, the map thumbnails and the layer rows are pages of their own panels.
  managerPage_ = new ManagerTreePanel(upper_);
  mapsPage_ = new ImageMapsPanel(upper_);
  upper_->AddPage(toolPage_, "Tool", false);
  upper_->AddPage(managerPage_, "Manager", false);
  upper_->AddPage(mapsPage_, "Maps", false);
  upper_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &RightPanel::OnUpperPageChanged, this);
  upper_->Bind(wxEVT_RIGHT_DOWN, &RightPanel::OnUpperRightDown, this);

  lower_ = CreateNotebook(this, -1, wxPoint(0, 520), wxSize(350, 300));
  imageLayersPage_ = new AllImageLayersPanel(lower_);
  displayGroupsPage_ = new AllDisplayGroupsPanel(lower_);
  lower_->AddPage(imageLayersPage_, "Image Map Layers", false);
  lower_->AddPage(displayGroupsPage_, "Display Groups", false);
  lower_->Bind(wxEVT_RIGHT_DOWN, &RightPanel::OnLowerRightDown, this);

  dragBar_ = new RightDragBar(this);
  dragBar_->topLimit = kDragBarTopLimit;
  dragBar_->bottomLimit = kDragBarBottomLimit;
  dragBar_->Move(0, 500);
  dragBar_->Show();
  for (Notebook* book : {upper_, lower_}) {
    book->ChangeSelection(1);
    book->ChangeSelection(0);
  }
}

void RightPanel::Rebuild() {
  if (!toggle_) {
    const EventCommand command = ActionCommand("ToggleRightPanel");
    toggle_ = AddImage(this, QTV_GL_FindTexture("toggleFrameRight"), "", kToggleHelp, command);
  }
  if (toggle_) {
    toggle_->Move(GetSize().x - toggle_->GetSize().x, 0);
    toggle_->Raise();
  }
  RebuildToolPage();
  StageChildren(managerPage_);
  managerPage_->Refresh();
  mapsPage_->RebuildIcons();
  // Each layer page's rows once per rebuild.
  imageLayersPage_->RebuildRows();
  displayGroupsPage_->RebuildRows();
  if (App* app = App::Get())
    if (GenericDialogWindow* inspector = app->GetItemInspectorWindow()) inspector->Rebuild();
}

void RightPanel::RebuildToolPage() {
  App* app = App::Get();
  if (app) app->FreezeAllWindows();
  const PageFocus focus = PageFocus::Of(toolPage_);
  StageChildren(toolPage_);
  toolPage_->SaveScrollPosition();
  toolPage_->BuildForItem(nullptr);
  toolPage_->UpdateVirtualSize();
  toolPage_->RestoreScrollPosition();
  UpdateVirtualSizes(toolPage_);
  // A user typing into one of the page's fields keeps the keys in it. The
  // keys of another window the rebuild took away would be lost: they go to
  // the hidden widget of the page's frame, as hotkeys, and the frame stays
  // the active one. A window the rebuild left keeps them: a focus given to a
  // window of the main window would activate it and take them from the
  // frame the user works in. Keys nowhere go to the main window's hidden widget.
  if (focus.GiveBackIn(toolPage_) || focus.where == PageFocus::kKept || !app) return;
  if (focus.where != PageFocus::kNone)
    app->CreateHiddenFocusWidget(wxGetTopLevelParent(toolPage_));
  else if (MainWindow::Get())
    app->CreateHiddenFocusWidget(MainWindow::Get());
}

void RightPanel::RebuildImageLayerRows() { imageLayersPage_->RebuildRows(); }
void RightPanel::RebuildDisplayGroupRows() { displayGroupsPage_->RebuildRows(); }
void RightPanel::RefreshMapIcons() { mapsPage_->RefreshIcons(); }

ToolPanel* RightPanel::GetToolPage() const {
  MakeRequestedPages();
  return toolPage_;
}
ManagerTreePanel* RightPanel::GetManagerPage() const {
  MakeRequestedPages();
  return managerPage_;
}
ImageMapsPanel* RightPanel::GetMapsPage() const {
  MakeRequestedPages();
  return mapsPage_;
}
AllImageLayersPanel* RightPanel::GetImageLayersPage() const {
  MakeRequestedPages();
  return imageLayersPage_;
}
AllDisplayGroupsPanel* RightPanel::GetDisplayGroupsPage() const {
  MakeRequestedPages();
  return displayGroupsPage_;
}

void RightPanel::LayoutContents() {
  const wxSize size = GetSize();
  dragBar_->FollowParentResize();
  const wxPoint bar = dragBar_->GetPosition();
  const int barHeight = dragBar_->GetSize().y;
  dragBar_->SetSize(size.x, barHeight);
  SizeNotebook(upper_, 0, 0, size.x, bar.y);
  SizeNotebook(lower_, 0, bar.y + barHeight, size.x, size.y - (bar.y + barHeight));
  if (toggle_) toggle_->Move(size.x - toggle_->GetSize().x, 0);
  UpdateVirtualSizes(this);
}

void RightPanel::ShowUpperPage(int page) {
  if (page < 0 || page >= static_cast<int>(upper_->GetPageCount()) || upper_->GetSelection() == page) return;
  // The toolkit gives the page it shows the keyboard focus, and with it
  // activates this panel's holder: keys typed into another window of the
  // program (the canvas after a tool switch) stay where they were.
  wxWindow* focus = wxWindow::FindFocus();
  upper_->ChangeSelection(page);
  if (focus && wxGetTopLevelParent(focus) != wxGetTopLevelParent(this) && focus->IsShownOnScreen()) focus->SetFocus();
}

void RightPanel::OnUpperPageChanged(wxBookCtrlEvent& event) {
  event.Skip();
  if (event.GetSelection() == 2) mapsPage_->RefreshIcons();
}

void RightPanel::OnUpperRightDown(wxMouseEvent& event) {
  const int tab = upper_->HitTest(event.GetPosition());
  if (tab == wxNOT_FOUND) return;
  upper_->ChangeSelection(tab);
  // Away from any item: the pages open the menu of their first item.
  wxMouseEvent copy(event);
  copy.SetPosition(wxPoint(-1000, -1000));
  if (tab == 0)
    if (MainWindow* main = MainWindow::Get()) main->ShowToolPopupMenu(copy);
  if (tab == 1) managerPage_->OnRightDown(copy);
  if (tab == 2) mapsPage_->OnRightDown(copy);
}

void RightPanel::OnLowerRightDown(wxMouseEvent& event) {
  const int tab = lower_->HitTest(event.GetPosition());
  if (tab == wxNOT_FOUND) return;
  lower_->ChangeSelection(tab);
  if (tab == 0) imageLayersPage_->OnRightDown(event);
  if (tab == 1) displayGroupsPage_->OnRightDown(event);
}

// ---------------------------------------------------------------------------
// Top panel

TopPanel::TopPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {
  modes_ = CreateNotebook(this, -1, wxPoint(0, 0), wxSize(400, 40));
  for (const char* label : {"Paint", "Morph", "Utilities", "Hair"})
    modes_->AddPage(CreatePanel(modes_, wxDefaultPosition, wxDefaultSize), label, false);
  modes_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &TopPanel::OnModePageChanged, this);
  toggle_ = AddImage(this, QTV_GL_FindTexture("toggleFrameUp"), "", kToggleHelp, ActionCommand("ToggleTopPanel"));
  if (toggle_) toggle_->Move(GetSize().x - toggle_->GetSize().x, 0);
  ShowCurrentPage();
}

void TopPanel::ShowCurrentPage() {
  App* app = App::Get();
  if (!app) return;
  const int page = app->GetTopPanelPage();
  if (page >= 0 && page <= 3 && modes_->GetSelection() != page) modes_->ChangeSelection(page);
}

void TopPanel::LayoutContents() {
  const wxSize size = GetSize();
  const int w = toggle_ ? toggle_->GetSize().x : 0;
  SizeNotebook(modes_, 0, 0, size.x - w, size.y);
  if (toggle_) toggle_->Move(size.x - w, 0);
}

void TopPanel::OnModePageChanged(wxBookCtrlEvent& event) {
  event.Skip();
  App* app = App::Get();
  if (!app) return;
  const int page = event.GetSelection();
  if (page >= 0 && page <= 3) app->SetTopPanelPage(page);
  app->UpdateInterface();
}

// ---------------------------------------------------------------------------
// Left panel

void LightenTexture(QTV_GL_Texture* texture) {
  static std::set<const QTV_GL_Texture*> lightened;
  if (!texture || !texture->pixels || !lightened.insert(texture).second) return;
  const int channels = texture->hasAlpha ? 4 : 3;
  const size_t count = static_cast<size_t>(texture->width) * texture->height;
  auto light = [](int k) { return std::clamp((k - 50) * 255 / 50, 0, 255); };
  for (size_t i = 0; i < count; ++i) {
    unsigned char* p = texture->pixels + i * channels;
    const int d = ((255 - light(p[0])) + (255 - light(p[1])) + (255 - light(p[2]))) / 3;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(p[c] + (255 - p[c]) * d / 255);
  }
}

ToolIconPanel::ToolIconPanel(wxWindow* parent, QTV_ToolList* list) : BaseWindowUtilitiesPanel(parent) {
  if (list)
    for (QTV_Tool* tool : *list) AddTool(tool);
  FitToIcons();
}

void ToolIconPanel::AddTool(QTV_Tool* tool) {
  if (tool) {
    const EventCommand command = ActionCommand("SetCurrentTool", static_cast<int32_t>(tool->GetID()));
    AddToolIcon(tool->iconTexture, command, tool->GetName().c_str(), tool->GetHint().c_str());
    return;
  }
  x = horizontalGap;
  y = count == 0 ? y + 4 : y + rowHeight + verticalGap + 4;
  rowHeight = defaultRowHeight;
  count = 0;
  StaticLine* line = CreateStaticLine(this, -1, wxPoint(0, y), wxDefaultSize, wxLI_HORIZONTAL);
  line->SetSize(GetSize().x, line->GetSize().y);
  y += line->GetSize().y + 4;
}

ImagePanel* ToolIconPanel::AddToolIcon(QTV_GL_Texture* texture, const EventCommand& command, const char* name,
                                       const char* help) {
  if (!texture) texture = QTV_GL_FindTexture("Attention_Icon");
  if (!texture) texture = NamedStandInIcon(name);
  if (!texture) return nullptr;
  if (ChosenTheme() == kDarkestTheme) LightenTexture(texture);
  ImagePanel* image = AddImage(this, texture, name, help, command);
  if (!image) return nullptr;
  image->SetLeftClickCommand(command);
  image->SetPressedLook(true);
  image->Enable(!command.IsEmpty());
  image->Move(x, y);
  const wxSize size = image->GetSize();
  maxRight = std::max(maxRight, x + size.x);
  maxBottom = std::max(maxBottom, y + size.y);
  x += horizontalGap + size.x;
  rowHeight = std::max(rowHeight, size.y);
  if (++count >= columns) {
    x = horizontalGap;
    y += verticalGap + rowHeight;
    rowHeight = defaultRowHeight;
    count = 0;
  }
  return image;
}

void AllToolIconsPanel::Update() {
  nextY = 4;
  gap = 4;
  const int W = GetSize().x;
  ResetLayout();
  if (ImagePanel* arrow = AddImage(this, QTV_GL_FindTexture("toggleFrameLeft"), "", kToggleHelp,
                                   ActionCommand("ToggleLeftPanel")))
    arrow->Move(0, 0);
  if (QTV_GL_Texture* logo = QTV_GL_FindTexture("logoMark")) {
    if (ChosenTheme() == kDarkestTheme) LightenTexture(logo);
    if (ImagePanel* image = AddImage(this, logo, "", UIText(557), ActionCommand("ClickApplicationName"))) {
      image->Move((W - image->GetSize().x) / 2, nextY);
      nextY += gap + image->GetSize().y;
    }
  }
  AddSeparatorLine();
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (!tools) return;
  auto* navigation = new ToolIconPanel(this, tools->NavigationTools);
  navigation->AddToolIcon(QTV_GL_FindTexture("Refresh"), ActionCommand("RefreshAllViewports"), UIText(1630),
                          UIText(1631));
  navigation->AddToolIcon(QTV_GL_FindTexture("ResetButton_Current"), ActionCommand("ResetCurrentViewport"),
                          UIText(65), UIText(66));
  navigation->AddToolIcon(QTV_GL_FindTexture("ResetButton_All"), ActionCommand("ResetAllViewports"), UIText(49),
                          UIText(152));
  navigation->FitToIcons();
  AddToolIconPanel(navigation);
  AddSeparatorLine();
  AddToolIconPanel(new ToolIconPanel(this, tools->ObjectTransformTools));
  AddSeparatorLine();
  AddToolIconPanel(new ToolIconPanel(this, tools->SelectionTools));
  AddSeparatorLine();
  App* app = App::Get();
  QTV_ToolList* groups[] = {tools->PaintTools, tools->DeformationTools, tools->UtilityTools, tools->HairTools};
  const int group = app ? app->GetToolGroup() : 0;
  if (group >= 0 && group < 4) {
    AddToolIconPanel(new ToolIconPanel(this, groups[group]));
    AddSeparatorLine();
  } else {
    AddSeparatorLine();
  }
}

std::vector<const void*> AllToolIconsPanel::Contents() const {
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  App* app = App::Get();
  const intptr_t width = GetSize().x, theme = ChosenTheme(), group = app ? app->GetToolGroup() : 0;
  std::vector<const void*> contents = {tools, reinterpret_cast<const void*>(width), reinterpret_cast<const void*>(theme),
                                       reinterpret_cast<const void*>(group)};
  if (!tools) return contents;
  QTV_ToolList* groups[] = {tools->PaintTools, tools->DeformationTools, tools->UtilityTools, tools->HairTools};
  for (QTV_ToolList* list : {tools->NavigationTools, tools->ObjectTransformTools, tools->SelectionTools,
                             group >= 0 && group < 4 ? groups[group] : nullptr}) {
    contents.push_back(list);
    if (list)
      for (QTV_Tool* tool : *list) {
        contents.push_back(tool);
        if (!tool) continue;
        contents.push_back(reinterpret_cast<const void*>(static_cast<intptr_t>(tool->GetID())));
        contents.push_back(tool->iconTexture);
      }
  }
  return contents;
}

void AllToolIconsPanel::AddSeparatorLine() {
  StaticLine* line = CreateStaticLine(this, -1, wxPoint(0, nextY), wxDefaultSize, wxLI_HORIZONTAL);
  line->SetSize(GetSize().x, line->GetSize().y);
  nextY += gap + line->GetSize().y;
}

void AllToolIconsPanel::AddToolIconPanel(ToolIconPanel* panel) {
  panel->Move(10, nextY);
  nextY += gap + panel->GetSize().y;
}

LeftPanel::LeftPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {
  SetWindowStyleFlag(wxBORDER_RAISED);
  miniBrushTip_ = new MiniBrushTipPanel(this);
  HideWindow(miniBrushTip_);
  icons_ = new AllToolIconsPanel(this);
}

void LeftPanel::Rebuild() {
  miniBrushTip_->Update();
  // The interface is rebuilt after most edits; the icons are made again only
  // when they would show something else. An icon made again takes no click
  // until the toolkit has placed it, and a click on a tool just after an
  // edit (an import's end) went to the panel beneath it and was lost.
  std::vector<const void*> contents = icons_->Contents();
  if (contents == iconsShown_ && !icons_->GetChildren().empty()) return;
  iconsShown_ = std::move(contents);
  StageChildren(icons_);
  icons_->Update();
}

AllToolIconsPanel* LeftPanel::GetToolIcons() const {
  MakeRequestedPages();
  return icons_;
}
MiniBrushTipPanel* LeftPanel::GetMiniBrushTip() const {
  MakeRequestedPages();
  return miniBrushTip_;
}

void LeftPanel::LayoutControls() {
  const wxSize size = GetSize();
  miniBrushTip_->SetSize(0, size.y - 100, 68, 100);
  miniBrushTip_->Show();
  icons_->SetSize(0, 0, size.x, std::max(0, size.y - 100));
}

}  // namespace QTV::GUI
