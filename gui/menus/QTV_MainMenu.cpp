/*
 * Fills the application's menu bar from tables of text numbers and action names, and greys or
 * ticks items from the current state. The constructor makes the lasting top menus and tool
 * submenus, and UpdateContents fills them; RefillOnOpen refills a single menu whose state may have
 * changed. A builder clears its menu and appends anew. Command turns an action name into the
 * registered command, or into an empty one that AddItem and AddCheckItem grey. The viewport
 * submenus are recreated with the Viewports menu, so their pointers change or become null.
 */
#include "menus/QTV_MainMenu.h"

#include <wx/frame.h>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "base/QTV_String.h"
#include "base/QTV_Utilities.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "maps/QTV_Material.h"
#include "menus/QTV_MenuDispatch.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_NavigationManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace QTV::GUI {

namespace {

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// Viewport shading flags shown as check items.
constexpr uint32_t kSmooth = 64, kFilter = 128, kWireFrameOverlay = 256, kVertexOverlay = 512, kUseLighting = 1024;

QTV_Viewport* CurrentViewport() {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  return viewports ? viewports->GetCurrentViewport() : nullptr;
}

// A separator row of a menu table.
constexpr MainMenu::Row kSeparator = {0, 0, nullptr};

}  // namespace

MainMenu::MainMenu(wxFrame* mainWindow, EventDispatch* actions) : actions_(actions) {
  MenuDispatch& dispatch = GetMenuDispatch();
  fileMenu_ = dispatch.AppendTopMenu(this, Text(1), Text(2));
  editMenu_ = dispatch.AppendTopMenu(this, Text(13), Text(14));
  viewportsMenu_ = dispatch.AppendTopMenu(this, Text(51), Text(52));
  // This menu is made directly instead of by AppendTopMenu, so its events are connected by an
  // explicit call.
  toolsMenu_ = new wxMenu();
  Append(toolsMenu_, "Tools");
  dispatch.ConnectMenuEvents(toolsMenu_);
  helpMenu_ = dispatch.AppendTopMenu(this, Text(69), Text(70));

  navigateToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, Text(1558), Text(1559));
  selectionToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, Text(35), Text(36));
  dispatch.AppendSeparator(toolsMenu_);
  paintToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, Text(1562), Text(1563));
  deformationToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, Text(37), Text(38));
  dispatch.AppendSeparator(toolsMenu_);
  utilityToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, Text(1403), Text(1404));
  hairToolsMenu_ = dispatch.AppendSubmenu(toolsMenu_, "Hair Tools", "Hair Tools");

  if (mainWindow) mainWindow->SetMenuBar(this);
  // Handles wx's stock exit id, which the macOS application menu's Quit item sends; the File
  // menu's own exit row uses the "ExitRequested" action instead.
  Bind(wxEVT_MENU, &MainMenu::OnExitCommand, this, wxID_EXIT);
}

// The fallback is looked up at each call, not stored, so a menu made without a dispatch finds the
// application's one as soon as it exists.
EventDispatch* MainMenu::Actions() const {
  if (actions_) return actions_;
  App* app = App::Get();
  return app ? app->GetEventDispatch() : nullptr;
}

// Looks up the action and returns a copy, so setting the id leaves the registered command
// unchanged. That lets one action serve many items: the tool menus pass a tool's ID with
// "SetCurrentTool". An unknown name, or no dispatch at all, gives a command with just the name,
// which the callers show greyed.
EventCommand MainMenu::Command(const char* name, int32_t id) const {
  EventDispatch* actions = Actions();
  // An action whose subsystem is absent is greyed like an unknown name.
  const EventCommand* registered = actions && actions->IsActionAvailable(name) ? actions->FindAction(name) : nullptr;
  EventCommand command = registered ? *registered : EventCommand{name};
  command.id = id;
  return command;
}

// Both conditions must hold: Undo, for example, is greyed when there is nothing to undo and also
// when its action is not registered.
void MainMenu::AddItem(wxMenu* menu, int label, int help, const char* name, bool enabled) {
  const EventCommand command = Command(name);
  GetMenuDispatch().AppendItem(menu, Text(label), Text(help), command, enabled && !command.IsEmpty());
}

// The tick shows the state at the time of the build, so the menu must be filled again to follow a
// change made elsewhere.
void MainMenu::AddCheckItem(wxMenu* menu, int label, int help, const char* name, bool checked, bool enabled) {
  const EventCommand command = Command(name);
  GetMenuDispatch().AppendCheckItem(menu, Text(label), Text(help), command, checked, enabled && !command.IsEmpty());
}

// A row without an action becomes a separator. The suffix is joined to the action name of each
// other row: "FrameViewport_Object" with "_All" looks up "FrameViewport_Object_All".
template <size_t N>
void MainMenu::AddRows(wxMenu* menu, const Row (&rows)[N], const char* suffix) {
  for (const Row& row : rows) {
    if (row.action)
      AddItem(menu, row.label, row.help, (std::string(row.action) + suffix).c_str());
    else
      GetMenuDispatch().AppendSeparator(menu);
  }
}

// Refills the whole bar. Without an active tool manager the tool menus get a null list, which
// leaves them empty instead of showing stale tools.
void MainMenu::UpdateContents() {
  BuildFileMenu();
  BuildEditMenu();
  BuildHelpMenu();
  BuildViewportsMenu();
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  BuildToolListMenu(navigateToolsMenu_, tools ? tools->NavigateAndTransformTools : nullptr);
  BuildToolListMenu(selectionToolsMenu_, tools ? tools->SelectionTools : nullptr);
  BuildToolListMenu(paintToolsMenu_, tools ? tools->PaintTools : nullptr);
  BuildToolListMenu(deformationToolsMenu_, tools ? tools->DeformationTools : nullptr);
  BuildToolListMenu(utilityToolsMenu_, tools ? tools->UtilityTools : nullptr);
  BuildToolListMenu(hairToolsMenu_, tools ? tools->HairTools : nullptr);
}

// Refills one menu and tells whether it did. The null test must come first: without a viewport the
// submenu pointers are null, so a null menu would match one of them. File, Help and the tool menus
// return false and keep what UpdateContents put there; so do the two submenus inside the framing
// menu, which are renewed with their parent.
bool MainMenu::RefillOnOpen(wxMenu* menu) {
  if (!menu) return false;
  if (menu == editMenu_) {
    BuildEditMenu();
  } else if (menu == configurationMenu_) {
    BuildConfigurationMenu();
  } else if (menu == displayModeMenu_) {
    BuildDisplayModeMenu();
  } else if (menu == shadingOptionsMenu_) {
    BuildShadingOptionsMenu();
  } else if (menu == framingMenu_) {
    BuildFramingMenu();
  } else if (menu == generalMenu_) {
    BuildGeneralMenu();
  } else {
    return false;
  }
  return true;
}

void MainMenu::OnExitCommand(wxCommandEvent& event) {
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->ExitRequested();
}

// ---- File, Edit, Help ----

void MainMenu::BuildFileMenu() {
  // A row holds the label's text number, the help's text number and the action name: Import shows
  // text 3 with help 4.
  static const Row kRows[] = {{386, 387, "NewProject"},
                              {268, 269, "LoadProject"},
                              {270, 271, "SaveProject"},
                              {281, 282, "SaveProjectAs"},
                              kSeparator,
                              {3, 4, "Import"},
                              {5, 6, "Export"},
                              kSeparator,
                              {1761, 1762, "OnSelectSecondaryMenu_Preferences"},
                              kSeparator,
                              {11, 12, "ExitRequested"}};
  GetMenuDispatch().ClearMenu(fileMenu_);
  AddRows(fileMenu_, kRows);
}

void MainMenu::BuildEditMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ClearMenu(editMenu_);
  // Whether undo and redo are possible is read now, which is why RefillOnOpen builds this menu
  // again. A missing manager counts as nothing to undo.
  QTV_UndoManager* undo = QTV_UndoManager::GetInstance();
  QTV_NavigationManager* navigation = QTV_GetNavigationManager();
  AddItem(editMenu_, 15, 16, "Undo", undo && undo->HasUndo());
  AddItem(editMenu_, 327, 328, "Redo", undo && undo->HasRedo());
  dispatch.AppendSeparator(editMenu_);
  AddItem(editMenu_, 961, 962, "UndoNavigation", navigation && navigation->CanUndo());
  AddItem(editMenu_, 963, 964, "RedoNavigation", navigation && navigation->CanRedo());
  dispatch.AppendSeparator(editMenu_);
  // This submenu is deleted with the other items at the next clear, so a new one is made here and
  // no pointer to it is kept.
  BuildSelectMenu(dispatch.AppendSubmenu(editMenu_, Text(167), Text(168)));
  static const Row kTail[] = {kSeparator,        {23, 24, "HideSelection"}, {25, 26, "ShowAll"}, kSeparator,
                              {27, 28, "LockSelection"}, {29, 30, "UnlockAll"}};
  AddRows(editMenu_, kTail);
}

void MainMenu::BuildSelectMenu(wxMenu* menu) {
  static const Row kRows[] = {{17, 18, "SelectAll"},         {19, 20, "SelectNone"},
                              {31, 32, "SoftenSelection"},   {33, 34, "HardenSelection"},
                              {1174, 1175, "GrowSelection"}, {1176, 1177, "ShrinkSelection"},
                              {771, 772, "NormalizeSelection"}, kSeparator,
                              {1917, 1918, "InvertPolygonSelection"}, {21, 22, "InvertSelection"}};
  GetMenuDispatch().ClearMenu(menu);
  AddRows(menu, kRows);
}

void MainMenu::BuildHelpMenu() {
  static const Row kRows[] = {{252, 253, "HelpLink"}, {496, 497, "TutorialsLink"}, kSeparator,
                              {550, 551, "ShowSplashScreen"}};
  GetMenuDispatch().ClearMenu(helpMenu_);
  AddRows(helpMenu_, kRows);
}

// ---- Viewports ----

void MainMenu::BuildViewportsMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  // Clearing deletes the submenus with their items.
  configurationMenu_ = displayModeMenu_ = shadingOptionsMenu_ = framingMenu_ = generalMenu_ = nullptr;
  dispatch.ClearMenu(viewportsMenu_);
  QTV_Viewport* viewport = CurrentViewport();
  // Leaves the menu empty and the submenu pointers null, so RefillOnOpen cannot match a deleted
  // submenu.
  if (!viewport) return;

  const QTV_String current = QTV_String::Format(Text(119), viewport->GetName().c_str());
  dispatch.AppendItem(viewportsMenu_, current.c_str(), current.c_str(), Command("DummyEvent"),
                      !Command("DummyEvent").IsEmpty());
  dispatch.AppendSeparator(viewportsMenu_);
  // The pointer must be set before the builder runs, because the builder fills the menu through
  // that member. The same holds for the four submenus below.
  configurationMenu_ = dispatch.AppendSubmenu(viewportsMenu_, Text(506), Text(507));
  BuildConfigurationMenu();
  displayModeMenu_ = dispatch.AppendSubmenu(viewportsMenu_, Text(137), Text(138));
  BuildDisplayModeMenu();
  shadingOptionsMenu_ = dispatch.AppendSubmenu(viewportsMenu_, Text(667), Text(668));
  BuildShadingOptionsMenu();
  framingMenu_ = dispatch.AppendSubmenu(viewportsMenu_, Text(1377), Text(1378));
  BuildFramingMenu();
  generalMenu_ = dispatch.AppendSubmenu(viewportsMenu_, Text(1379), Text(1379));
  BuildGeneralMenu();
  static const Row kTail[] = {kSeparator,
                              {136, 509, "SetActionPanelMode_ViewportRenderOptions"},
                              kSeparator,
                              {965, 966, "CopyViewport"},
                              {967, 968, "PasteViewport"},
                              {969, 970, "CopyAllViewports"},
                              {971, 972, "PasteAllViewports"}};
  AddRows(viewportsMenu_, kTail);
}

void MainMenu::BuildConfigurationMenu() {
  static const Row kRows[] = {{510, 511, "ChangeViewportSetup_FourViewportsB"},
                              kSeparator,
                              {512, 513, "ChangeViewportSetup_OneViewport"},
                              {514, 515, "ChangeViewportSetup_TwoViewportsTall"},
                              {516, 517, "ChangeViewportSetup_TwoViewportsWide"},
                              {518, 519, "ChangeViewportSetup_ThreeViewports"},
                              {520, 521, "ChangeViewportSetup_FourViewports"}};
  GetMenuDispatch().ClearMenu(configurationMenu_);
  AddRows(configurationMenu_, kRows);
}

void MainMenu::BuildDisplayModeMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  wxMenu* menu = displayModeMenu_;
  dispatch.ClearMenu(menu);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  QTV_Viewport* viewport = CurrentViewport();
  if (!viewport) return;
  // The manager needs no test, since the current viewport was obtained from it.
  const int32_t special = viewports->GetEffectiveSpecialDisplayMode();
  const int32_t mode = viewport->DisplayMode;
  const bool brushImage = QTV_BrushTileManagerInterface::Get().GetBrushImage() != nullptr;
  // The special modes are compared separately from DisplayMode, so one of these can be ticked
  // together with an item further down.
  AddCheckItem(menu, 1588, 1589, "SetViewportHotSelection", special == 1);
  AddCheckItem(menu, 1481, 1482, "SetViewportBrushTile", special == 2, brushImage);
  AddCheckItem(menu, 1717, 1718, "SetViewportResolutionVisualizer", special == 4);
  AddCheckItem(menu, 1657, 1658, "SetViewportQuickRender", special == 3);
  dispatch.AppendSeparator(menu);
  // One item per channel of a new material, each with the number registered for its name.
  for (const char* channel : QTV_Material::kChannelNames) {
    // Label and help are composed from the channel name, so these items cannot go through
    // AddCheckItem, which takes text numbers.
    const QTV_String label = QTV_String::Format("%s %s", QTV_Engine::GetChannelDisplayName(channel), Text(1126));
    const QTV_String help = QTV_String::Format(Text(140), label.c_str(), label.c_str());
    const EventCommand command = Command("SetViewportDisplayTextureChannel", QTV_GetIdForName(channel));
    // A channel is ticked just in mode 3, and there the viewport's channel name decides which one,
    // without regard to case. In another mode no channel is ticked, whatever name the viewport
    // holds.
    const bool shown = mode == 3 && StrCmpNoCase(viewport->MaterialChannelName.c_str(), channel) == 0;
    dispatch.AppendCheckItem(menu, label.c_str(), help.c_str(), command, shown, !command.IsEmpty());
  }
  dispatch.AppendSeparator(menu);
  AddCheckItem(menu, 1133, 141, "SetViewportDisplayMode_LayerColors", mode == 1);
  AddCheckItem(menu, 1134, 142, "SetViewportDisplayMode_MaterialColors", mode == 2);
  AddCheckItem(menu, 1135, 143, "SetViewportDisplayMode_SimpleGrey", mode == 4);
  AddCheckItem(menu, 1806, 1807, "SetViewportDisplayMode_ConcaveShading", mode == 5);
}

void MainMenu::BuildShadingOptionsMenu() {
  wxMenu* menu = shadingOptionsMenu_;
  GetMenuDispatch().ClearMenu(menu);
  QTV_Viewport* viewport = CurrentViewport();
  if (!viewport) return;
  // The flags are independent bits, so several items can be ticked: 1088 is 1024 + 64 and ticks
  // lighting and smooth.
  const uint32_t flags = viewport->GetShadingFlags();
  AddCheckItem(menu, 718, 719, "SetViewportShadingOption_Smooth", (flags & kSmooth) != 0);
  AddCheckItem(menu, 724, 725, "SetViewportShadingOption_WireFrameOverlay", (flags & kWireFrameOverlay) != 0);
  AddCheckItem(menu, 726, 727, "SetViewportShadingOption_VertexOverlay", (flags & kVertexOverlay) != 0);
  AddCheckItem(menu, 1216, 1217, "SetViewportShadingOption_UseLighting", (flags & kUseLighting) != 0);
  AddCheckItem(menu, 728, 729, "SetViewportShadingOption_Filter", (flags & kFilter) != 0);
}

void MainMenu::BuildFramingMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ClearMenu(framingMenu_);
  // Both submenus have the same rows; the second adds "_All" to the action names. Clearing the
  // parent removed the previous pair, so they are made again.
  BuildFramingCurrentMenu(
      dispatch.AppendSubmenu(framingMenu_, "Current", "Current\n\nApply the action to the current viewport"));
  BuildFramingAllMenu(dispatch.AppendSubmenu(framingMenu_, "All", "All\n\nApply the action to all viewports"));
}

void MainMenu::BuildFramingCurrentMenu(wxMenu* menu) { AddFramingItems(menu, ""); }

void MainMenu::BuildFramingAllMenu(wxMenu* menu) { AddFramingItems(menu, "_All"); }

void MainMenu::AddFramingItems(wxMenu* menu, const char* suffix) {
  static const Row kRows[] = {{45, 46, "FrameViewport_Selection"}, {47, 48, "FrameViewport_Object"},
                              {49, 50, "FrameViewport_Project"},   kSeparator,
                              {126, 988, "CentreViewport_X"},      {127, 988, "CentreViewport_Y"},
                              {128, 988, "CentreViewport_Z"},      kSeparator,
                              {129, 990, "ZeroViewport_X"},        {130, 990, "ZeroViewport_Y"},
                              {131, 990, "ZeroViewport_Z"}};
  GetMenuDispatch().ClearMenu(menu);
  if (CurrentViewport()) AddRows(menu, kRows, suffix);
}

void MainMenu::BuildGeneralMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  wxMenu* menu = generalMenu_;
  dispatch.ClearMenu(menu);
  if (!CurrentViewport()) return;
  static const Row kRows[] = {{1218, 1219, "ChangeBackgroundColor1"},   {1273, 1219, "ChangeBackgroundColor2"},
                              {1698, 1699, "ChangeBothBackgroundColors"}, {1700, 1701, "RevertBackgroundColors"},
                              {759, 760, "ChangeWireframeColor"},        kSeparator};
  AddRows(menu, kRows);
  // The tick follows ShowOrigin as it is now, so this menu is among those that RefillOnOpen builds
  // again.
  AddCheckItem(menu, 981, 982, "SetShowOrigin", ShowOrigin);
}

// ---- Tools ----

void MainMenu::BuildToolListMenu(wxMenu* menu, QTV_ToolList* list) {
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ClearMenu(menu);
  // The menu is already cleared at this point, so a null list leaves it empty.
  if (!menu || !list) return;
  for (QTV_RootClassQueue<QTV_Tool*> queue = list->GetParsingQueue_AllowNull<QTV_Tool>(); !queue.empty();
       queue.pop_front()) {
    QTV_Tool* tool = queue;
    // A null entry in the list marks a separator, so the queue must let nulls through. The
    // continue still runs pop_front in the loop header.
    if (!tool) {
      dispatch.AppendSeparator(menu);
      continue;
    }
    // The tool menus share one action, and the tool's ID in the command tells which tool to
    // select.
    const EventCommand command = Command("SetCurrentTool", static_cast<int32_t>(tool->GetID()));
    dispatch.AppendItem(menu, tool->GetName(), tool->GetHint(), command, !command.IsEmpty());
  }
}

}  // namespace QTV::GUI
