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

}  // namespace

MainMenu::MainMenu(wxFrame* mainWindow, EventDispatch* actions) : actions_(actions) {
  MenuDispatch& dispatch = GetMenuDispatch();
  fileMenu_ = dispatch.AppendTopMenu(this, Text(1), Text(2));
  editMenu_ = dispatch.AppendTopMenu(this, Text(13), Text(14));
  viewportsMenu_ = dispatch.AppendTopMenu(this, Text(51), Text(52));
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
  Bind(wxEVT_MENU, &MainMenu::OnExitCommand, this, wxID_EXIT);
}

EventDispatch* MainMenu::Actions() const {
  if (actions_) return actions_;
  App* app = App::Get();
  return app ? app->GetEventDispatch() : nullptr;
}

EventCommand MainMenu::Command(const char* name, int32_t id) const {
  EventDispatch* actions = Actions();
  const EventCommand* registered = actions ? actions->FindAction(name) : nullptr;
  EventCommand command = registered ? *registered : EventCommand{name};
  command.id = id;
  return command;
}

void MainMenu::AddItem(wxMenu* menu, int label, int help, const char* name, bool enabled) {
  const EventCommand command = Command(name);
  GetMenuDispatch().AppendItem(menu, Text(label), Text(help), command, enabled && !command.IsEmpty());
}

void MainMenu::AddCheckItem(wxMenu* menu, int label, int help, const char* name, bool checked, bool enabled) {
  const EventCommand command = Command(name);
  GetMenuDispatch().AppendCheckItem(menu, Text(label), Text(help), command, checked, enabled && !command.IsEmpty());
}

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
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ClearMenu(fileMenu_);
  AddItem(fileMenu_, 386, 387, "NewProject");
  AddItem(fileMenu_, 268, 269, "LoadProject");
  AddItem(fileMenu_, 270, 271, "SaveProject");
  AddItem(fileMenu_, 281, 282, "SaveProjectAs");
  dispatch.AppendSeparator(fileMenu_);
  AddItem(fileMenu_, 3, 4, "Import");
  AddItem(fileMenu_, 5, 6, "Export");
  dispatch.AppendSeparator(fileMenu_);
  AddItem(fileMenu_, 1761, 1762, "OnSelectSecondaryMenu_Preferences");
  dispatch.AppendSeparator(fileMenu_);
  AddItem(fileMenu_, 11, 12, "ExitRequested");
}

void MainMenu::BuildEditMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ClearMenu(editMenu_);
  QTV_UndoManager* undo = QTV_UndoManager::GetInstance();
  QTV_NavigationManager* navigation = QTV_GetNavigationManager();
  AddItem(editMenu_, 15, 16, "Undo", undo && undo->HasUndo());
  AddItem(editMenu_, 327, 328, "Redo", undo && undo->HasRedo());
  dispatch.AppendSeparator(editMenu_);
  AddItem(editMenu_, 961, 962, "UndoNavigation", navigation && navigation->CanUndo());
  AddItem(editMenu_, 963, 964, "RedoNavigation", navigation && navigation->CanRedo());
  dispatch.AppendSeparator(editMenu_);
  BuildSelectMenu(dispatch.AppendSubmenu(editMenu_, Text(167), Text(168)));
  dispatch.AppendSeparator(editMenu_);
  AddItem(editMenu_, 23, 24, "HideSelection");
  AddItem(editMenu_, 25, 26, "ShowAll");
  dispatch.AppendSeparator(editMenu_);
  AddItem(editMenu_, 27, 28, "LockSelection");
  AddItem(editMenu_, 29, 30, "UnlockAll");
}

void MainMenu::BuildSelectMenu(wxMenu* menu) {
  GetMenuDispatch().ClearMenu(menu);
  AddItem(menu, 17, 18, "SelectAll");
  AddItem(menu, 19, 20, "SelectNone");
  AddItem(menu, 31, 32, "SoftenSelection");
  AddItem(menu, 33, 34, "HardenSelection");
  AddItem(menu, 1174, 1175, "GrowSelection");
  AddItem(menu, 1176, 1177, "ShrinkSelection");
  AddItem(menu, 771, 772, "NormalizeSelection");
  GetMenuDispatch().AppendSeparator(menu);
  AddItem(menu, 1917, 1918, "InvertPolygonSelection");
  AddItem(menu, 21, 22, "InvertSelection");
}

void MainMenu::BuildHelpMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ClearMenu(helpMenu_);
  AddItem(helpMenu_, 252, 253, "HelpLink");
  AddItem(helpMenu_, 496, 497, "TutorialsLink");
  dispatch.AppendSeparator(helpMenu_);
  AddItem(helpMenu_, 550, 551, "ShowSplashScreen");
}

// ---- Viewports ----

void MainMenu::BuildViewportsMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  // Clearing deletes the submenus with their items.
  configurationMenu_ = displayModeMenu_ = shadingOptionsMenu_ = framingMenu_ = generalMenu_ = nullptr;
  dispatch.ClearMenu(viewportsMenu_);
  QTV_Viewport* viewport = CurrentViewport();
  if (!viewport) return;

  const QTV_String current = QTV_String::Format(Text(119), viewport->GetName().c_str());
  dispatch.AppendItem(viewportsMenu_, current.c_str(), current.c_str(), Command("DummyEvent"),
                      !Command("DummyEvent").IsEmpty());
  dispatch.AppendSeparator(viewportsMenu_);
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
  dispatch.AppendSeparator(viewportsMenu_);
  AddItem(viewportsMenu_, 136, 509, "SetActionPanelMode_ViewportRenderOptions");
  dispatch.AppendSeparator(viewportsMenu_);
  AddItem(viewportsMenu_, 965, 966, "CopyViewport");
  AddItem(viewportsMenu_, 967, 968, "PasteViewport");
  AddItem(viewportsMenu_, 969, 970, "CopyAllViewports");
  AddItem(viewportsMenu_, 971, 972, "PasteAllViewports");
}

void MainMenu::BuildConfigurationMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ClearMenu(configurationMenu_);
  AddItem(configurationMenu_, 510, 511, "ChangeViewportSetup_FourViewportsB");
  dispatch.AppendSeparator(configurationMenu_);
  AddItem(configurationMenu_, 512, 513, "ChangeViewportSetup_OneViewport");
  AddItem(configurationMenu_, 514, 515, "ChangeViewportSetup_TwoViewportsTall");
  AddItem(configurationMenu_, 516, 517, "ChangeViewportSetup_TwoViewportsWide");
  AddItem(configurationMenu_, 518, 519, "ChangeViewportSetup_ThreeViewports");
  AddItem(configurationMenu_, 520, 521, "ChangeViewportSetup_FourViewports");
}

void MainMenu::BuildDisplayModeMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  wxMenu* menu = displayModeMenu_;
  dispatch.ClearMenu(menu);
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  QTV_Viewport* viewport = CurrentViewport();
  if (!viewport) return;
  const int32_t special = viewports->GetEffectiveSpecialDisplayMode();
  const int32_t mode = viewport->DisplayMode;
  const bool brushImage = QTV_BrushTileManagerInterface::Get().GetBrushImage() != nullptr;
  AddCheckItem(menu, 1588, 1589, "SetViewportHotSelection", special == 1);
  AddCheckItem(menu, 1481, 1482, "SetViewportBrushTile", special == 2, brushImage);
  AddCheckItem(menu, 1717, 1718, "SetViewportResolutionVisualizer", special == 4);
  AddCheckItem(menu, 1657, 1658, "SetViewportQuickRender", special == 3);
  dispatch.AppendSeparator(menu);
  // One item per channel of a new material, each with the number registered for its name.
  for (const char* channel : QTV_Material::kChannelNames) {
    const QTV_String label = QTV_String::Format("%s %s", QTV_Engine::GetChannelDisplayName(channel), Text(1126));
    const QTV_String help = QTV_String::Format(Text(140), label.c_str(), label.c_str());
    const EventCommand command = Command("SetViewportDisplayTextureChannel", QTV_GetIdForName(channel));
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
  BuildFramingCurrentMenu(
      dispatch.AppendSubmenu(framingMenu_, "Current", "Current\n\nApply the action to the current viewport"));
  BuildFramingAllMenu(dispatch.AppendSubmenu(framingMenu_, "All", "All\n\nApply the action to all viewports"));
}

void MainMenu::BuildFramingCurrentMenu(wxMenu* menu) { AddFramingItems(menu, ""); }

void MainMenu::BuildFramingAllMenu(wxMenu* menu) { AddFramingItems(menu, "_All"); }

void MainMenu::AddFramingItems(wxMenu* menu, const char* suffix) {
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ClearMenu(menu);
  if (!CurrentViewport()) return;
  struct Row {
    int label, help;
    const char* action;  // null: a separator
  };
  static const Row kRows[] = {
      {45, 46, "FrameViewport_Selection"}, {47, 48, "FrameViewport_Object"}, {49, 50, "FrameViewport_Project"},
      {0, 0, nullptr},                     {126, 988, "CentreViewport_X"},    {127, 988, "CentreViewport_Y"},
      {128, 988, "CentreViewport_Z"},      {0, 0, nullptr},                   {129, 990, "ZeroViewport_X"},
      {130, 990, "ZeroViewport_Y"},        {131, 990, "ZeroViewport_Z"},
  };
  for (const Row& row : kRows) {
    if (!row.action) {
      dispatch.AppendSeparator(menu);
      continue;
    }
    AddItem(menu, row.label, row.help, (std::string(row.action) + suffix).c_str());
  }
}

void MainMenu::BuildGeneralMenu() {
  MenuDispatch& dispatch = GetMenuDispatch();
  wxMenu* menu = generalMenu_;
  dispatch.ClearMenu(menu);
  if (!CurrentViewport()) return;
  AddItem(menu, 1218, 1219, "ChangeBackgroundColor1");
  AddItem(menu, 1273, 1219, "ChangeBackgroundColor2");
  AddItem(menu, 1698, 1699, "ChangeBothBackgroundColors");
  AddItem(menu, 1700, 1701, "RevertBackgroundColors");
  AddItem(menu, 759, 760, "ChangeWireframeColor");
  dispatch.AppendSeparator(menu);
  AddCheckItem(menu, 981, 982, "SetShowOrigin", ShowOrigin);
}

// ---- Tools ----

void MainMenu::BuildToolListMenu(wxMenu* menu, QTV_ToolList* list) {
  MenuDispatch& dispatch = GetMenuDispatch();
  dispatch.ClearMenu(menu);
  if (!menu || !list) return;
  for (QTV_RootClassQueue<QTV_Tool*> queue = list->GetParsingQueue_AllowNull<QTV_Tool>(); !queue.empty();
       queue.pop_front()) {
    QTV_Tool* tool = queue;
    if (!tool) {
      dispatch.AppendSeparator(menu);
      continue;
    }
    const EventCommand command = Command("SetCurrentTool", static_cast<int32_t>(tool->GetID()));
    dispatch.AppendItem(menu, tool->GetName(), tool->GetHint(), command, !command.IsEmpty());
  }
}

}  // namespace QTV::GUI
