// The main window: construction, layout of the canvas and the side panels,
// the panel toggles, the engine pump and the repaint tick, the file drop and
// the tool popup.
#include "frame/QTV_MainWindow.h"

#include "frame/QTV_SidePanels.h"
#include "panels/QTV_LayerPanels.h"
#include "panels/QTV_MapPanels.h"

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/QTV_App.h"
#include "app/QTV_TabletGtk.h"
#include "base/QTV_Lists.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "frame/QTV_BottomPanel.h"
#include "frame/QTV_GLCanvas.h"
#include "frame/QTV_OverlayWindow.h"
#include "frame/QTV_UTF8.h"
#include "actions/QTV_WX_EventDispatch.h"
#include "framework/QTV_ToolList.h"
#include "graphics/QTV_GL_Textures.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "menus/QTV_MainMenu.h"
#include "menus/QTV_MenuDispatch.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "platform/QTV_Tablet.h"
#include "widgets/QTV_DialogPanels.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportHoverManager.h"
#include "viewports/QTV_ViewportManager.h"
#include "widgets/QTV_ImagePanel.h"
#include "widgets/QTV_PanelBase.h"

namespace QTV::GUI {

namespace {

// Quiet time after the last size event before the side panels are laid out again. OnSize restarts
// the stopwatch, so a continuous resize keeps pushing the work back.
constexpr float kRelayoutDelaySeconds = 0.25f;
// Written into the stopwatch by RequestRelayout. It only has to exceed kRelayoutDelaySeconds, so
// that the next repaint tick sees the delay as already over.
constexpr float kForcedRelayoutSeconds = 1000.0f;
constexpr float kMinimumFrameSeconds = 0.008333334f;  // 1/120 s
// Ticks in a row without work before the repaint tick rests: half a second,
// so that it keeps its rhythm through the pauses of an interaction.
constexpr int kQuietTicksBeforeRest = 30;
// Shared by the three caption items of the tool popup. It has no entry in toolMenuMap_, so
// choosing a caption does nothing.
constexpr int kToolMenuHeaderId = 1;
// Tool ids count up from here, which keeps them clear of the caption id.
constexpr int kFirstToolMenuId = 2;
constexpr int kBottomHolderHoverAlpha = 128;
// The bottom holder at rest while the bottom panel is collapsed.
constexpr int kCollapsedBottomHolderAlpha = 160;
// Only a starting height: SizePanels changes the bottom panel's width and keeps whatever height it
// has by then.
constexpr int kInitialBottomPanelHeight = 130;
constexpr int32_t kRelayoutEvent = 3011;
constexpr int32_t kImageFileKind = 0;

// Set at the start of the constructor and cleared by the destructor, so Get returns null when
// there is no frame.
MainWindow* g_mainWindow = nullptr;
// While set, ShowToolPopupMenu stores the finished menu in g_capturedToolMenu instead of popping
// it up.
bool g_captureToolMenus = false;
std::unique_ptr<wxMenu> g_capturedToolMenu;

// Every overlay window, in creation order.
template <class Visit>
void ForEachOverlayWindow(Visit visit) {
  // The count is read again on each pass and empty slots are skipped, so a visitor is handed no
  // null pointer.
  for (int32_t i = 0; i < GetOverlayWindowCount(); ++i)
    if (OverlayWindow* overlay = GetOverlayWindowAt(i)) visit(overlay);
}

// Geometry of the first display, whichever display the frame is on. It includes the display's
// origin, which need not be (0, 0).
wxRect DisplayGeometry() { return wxDisplay(static_cast<unsigned>(0)).GetGeometry(); }

}  // namespace

// ---------------------------------------------------------------------------
// Drops on the canvas

const wxDataFormat& GetManagerItemsDataFormat() {
  // Built on first use and then shared. The drop target registers this format and OnData compares
  // against it, so both must come from here.
  static const wxDataFormat format("application/x-ternvale-manager-items");
  return format;
}

// Ownership passes along a chain: the composite owns the two data objects added to it, and the
// drop target owns the composite after SetDataObject. The members composite_ and files_ are plain
// pointers for later reading and must not be deleted here.
ViewportDropTarget::ViewportDropTarget()
    : composite_(new wxDataObjectComposite), files_(new wxFileDataObject) {
  // The flag makes file names the preferred format when a drag offers both.
  composite_->Add(files_, true);
  composite_->Add(new wxCustomDataObject(GetManagerItemsDataFormat()));
  SetDataObject(composite_);
}

wxDragResult ViewportDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult defaultResult) {
  // GetData has to come first: it copies the dropped data into the composite, and only then do the
  // received format and the file names mean anything.
  if (!GetData()) return wxDragNone;
  const bool done = composite_->GetReceivedFormat() == GetManagerItemsDataFormat()
                        ? OnDropManagerItems(x, y)
                        : OnDropFiles(x, y, files_->GetFilenames());
  return done ? defaultResult : wxDragNone;
}

// Gathers the map sources from the map tree and applies them at the drop position. The drop counts
// as accepted even when there is no map manager or nothing was gathered.
bool ViewportDropTarget::OnDropManagerItems(wxCoord x, wxCoord y) {
  QTV_MapManager* maps = QTV_GetMapManager();
  if (!maps) return true;
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(maps->GetMapTree(), sources, true);
  if (!sources.empty()) maps->ApplyDroppedMap(sources, x, y);
  return true;
}

// The first name decides for the whole drop, and the drop position is not used. One image goes to
// OpenFile; three files starting with an image go to ImportImageMaps together; three files
// starting with another kind lead to OpenFile for the first one.
bool ViewportDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) {
  if (names.empty()) return false;
  const std::string first = names[0].utf8_string();
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  if (io.GetFileKindForExtension(first.c_str()) != kImageFileKind || names.size() == 1) {
    io.OpenFile(first.c_str());
    return true;
  }
  // Several images: every one becomes an image map, in one import.
  std::vector<std::string> paths;
  for (const wxString& name : names) paths.push_back(name.utf8_string());
  io.ImportImageMaps(paths);
  return true;
}

// ---------------------------------------------------------------------------
// Construction

wxBEGIN_EVENT_TABLE(MainWindow, wxFrame)
  EVT_LEFT_DOWN(MainWindow::OnMouseOrKey)
  EVT_ERASE_BACKGROUND(MainWindow::OnEraseBackground)
  EVT_CLOSE(MainWindow::OnClose)
  EVT_SHOW(MainWindow::OnShow)
  EVT_IDLE(MainWindow::OnIdle)
  EVT_MOVE(MainWindow::OnMove)
  EVT_SIZE(MainWindow::OnSize)
  EVT_CHAR(MainWindow::OnMouseOrKey)
  EVT_TIMER(MainWindow::kPumpTimerId, MainWindow::OnPumpTimer)
  EVT_TIMER(MainWindow::kRepaintTimerId, MainWindow::OnRepaintTimer)
wxEND_EVENT_TABLE()

MainWindow* MainWindow::Get() { return g_mainWindow; }

bool MainWindow::IsEngineReady() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->applicationReady;
}

bool MainWindow::IsTimerWorkEnabled() {
  App* app = App::Get();
  return app && app->IsTimerWorkEnabled();
}

// The engine test comes first, and a minimised frame counts as not usable. Both timer ticks and
// the idle handler rely on this before they touch the canvas.
bool MainWindow::IsFrameUsable() { return IsEngineReady() && g_mainWindow && !g_mainWindow->IsIconized(); }

// Builds the frame in order of dependency: the canvas before the overlays that take it, the
// holders and panels after that, then the menu. Key handlers are bound last, because the walk
// reaches only windows that exist by then.
MainWindow::MainWindow() {
  QTV_TRACE("QTV::GUI::MainWindow::MainWindow", 1);
  g_mainWindow = this;
  Create(nullptr, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame");
  // The ids must match the EVT_TIMER entries in the event table, which is how each timer finds its
  // handler.
  pumpTimer_.SetOwner(this, kPumpTimerId);
  repaintTimer_.SetOwner(this, kRepaintTimerId);
  HideWindow(this);
  if (App* app = App::Get()) app->ApplyThemeToWindow(this);
  SetMinSize(wxSize(kMinimumWidth, kMinimumHeight));
  // Both timers run from here on, before the engine is ready. Their ticks return early until
  // IsEngineReady and IsTimerWorkEnabled hold.
  pumpTimer_.Start(kPumpIntervalMs);
  repaintTimer_.Start(kRepaintIntervalMs);
  Bind(wxEVT_DESTROY, &MainWindow::IgnoreEvent, this);
  // A provisional size, so that the children have a client area to start in. FinalizeLayout sets
  // the real one from the display.
  SetClientSize(800, 600);
  CreateCanvas();
  // The pen's pressure comes from the canvas's own pointer events.
  if (QTV_IsTabletEnabled()) {
    // A backend that is already installed is kept; the GTK one is only the fallback.
    if (!QTV_GetTabletBackend()) QTV_InstallGtkTabletBackend();
    QTV_StartTablet(canvas_->GetHandle());
  }
  overlays_ = std::make_unique<ViewportOverlays>(this, canvas_);
  CreatePanels();
  mainMenu_ = new MainMenu(this);
  GetMenuDispatch().ConnectFrameMenuEvents(this);
  BindKeyDownRecursively(this);
}

MainWindow::~MainWindow() {
  // The timers are stopped before the members they work on go away, so no tick can reach a
  // half-destroyed frame.
  pumpTimer_.Stop();
  repaintTimer_.Stop();
  if (g_mainWindow == this) g_mainWindow = nullptr;
}

void MainWindow::CreateCanvas() {
  // The starting size is already a multiple of 16 both ways (45 * 16 by 28 * 16), the same rule
  // SizePanels applies later. The window takes over the drop target set on it next.
  canvas_ = new GLCanvas(this, wxID_ANY, wxPoint(0, 0), wxSize(720, 448), 0, "GLCanvas");
  canvas_->SetDropTarget(new ViewportDropTarget);
  canvas_->Bind(wxEVT_RIGHT_DOWN, &MainWindow::ShowToolPopupMenu, this);
  canvas_->Show();
  canvas_->Refresh(false);
  // Four plain panels that cover the strips left around the canvas when its size is rounded down.
  // The loop variable is a reference to the pointer, so the array itself is filled.
  for (wxWindow*& margin : margins_) margin = CreatePanel(this, wxDefaultPosition, wxDefaultSize);
}

namespace {

// A toggle's one image button: the interface graphic, running the named action.
void AddToggleButton(ToggleFrameOverlay* toggle, const char* graphic, const char* action) {
  auto* panel = new BaseWindowUtilitiesPanel(toggle);
  EventCommand command;
  // If the application, its dispatch or the named action is absent, the command stays
  // default-constructed and the button is still made.
  if (App* app = App::Get())
    if (EventDispatch* actions = app->GetEventDispatch())
      if (const EventCommand* found = actions->FindAction(action)) command = *found;
  ImagePanel* image = panel->AddImage(panel, QTV_GL_FindTexture(graphic), "", "Toggle Panel Visibility", command);
  // Without an image the toggle has no button, which is why SizePanels tests GetButton before
  // moving it.
  if (!image) return;
  image->Move(0, 0);
  toggle->SetButton(image);
}

}  // namespace

void MainWindow::CreatePanels() {
  // The holders come first because each panel below is created as a child of its holder. The right
  // panel must also exist before its drag bar is fetched.
  rightHolder_ = new OverlayWindow(this);
  leftHolder_ = new OverlayWindow(this);
  topHolder_ = new OverlayWindow(this);
  bottomHolder_ = new OverlayWindow(this);
  bottomHolder_->SetHoverAlpha(kBottomHolderHoverAlpha);
  leftToggle_ = new ToggleFrameOverlay(this);
  rightToggle_ = new ToggleFrameOverlay(this);
  topToggle_ = new ToggleFrameOverlay(this);
  AddToggleButton(leftToggle_, "toggleFrameRight", "ToggleLeftPanel");
  AddToggleButton(rightToggle_, "toggleFrameLeft", "ToggleRightPanel");
  AddToggleButton(topToggle_, "toggleFrameDown", "ToggleTopPanel");
  bottomPanel_ = QTV::GUI::GetBottomPanel(bottomHolder_);
  bottomPanel_->SetSize(0, 0, kMinimumWidth - kTopPanelInset, kInitialBottomPanelHeight);
  // The right, top and left panels.
  topPanel_ = new TopPanel(topHolder_);
  leftPanel_ = new LeftPanel(leftHolder_);
  rightPanel_ = new RightPanel(rightHolder_);
  // The bar between the right panel's upper and lower areas.
  rightDragBar_ = rightPanel_->GetDragBar();
  // The bar on top of the bottom panel drags the bottom holder's top edge.
  bottomDragBar_ = new DragBar(bottomPanel_);
  bottomDragBar_->Move(0, 0);
  bottomDragBar_->moveFrame = true;
  bottomDragBar_->topLimit = kBottomBarTopLimit;
  bottomDragBar_->bottomLimit = kBottomBarBottomLimit;
  bottomDragBar_->leftLimit = kLeftPanelWidth;
  bottomDragBar_->rightLimit = kRightPanelWidth;
  // The holders come up with the frame; the toggles only for collapsed panels.
  for (OverlayWindow* holder : {rightHolder_, leftHolder_, topHolder_, bottomHolder_}) hiddenByMainWindow_.insert(holder);
}

// Walks the tree of children as it stands now; a window added later does not get this handler by
// itself.
void MainWindow::BindKeyDownRecursively(wxWindow* window) {
  window->Bind(wxEVT_KEY_DOWN, &MainWindow::IgnoreEvent, this);
  for (wxWindow* child : window->GetChildren()) BindKeyDownRecursively(child);
}

// ---------------------------------------------------------------------------
// Layout

void MainWindow::FinalizeLayout() {
  QTV_TRACE("QTV::GUI::MainWindow::FinalizeLayout", 1);
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) SetTitle(wxString::FromUTF8(engine->GetWindowTitle().c_str()));
  const wxRect display = DisplayGeometry();
  // Four fifths of the display each way, multiplied before dividing to keep the precision: 1920 by
  // 1080 gives 1536 by 864.
  SetSize(display.GetWidth() * 8 / 10, display.GetHeight() * 8 / 10);
  // Measured from the client height, so it has to follow SetSize.
  rightDragBar_->Move(0, GetClientSize().GetHeight() - kRightBarBottomOffset);
  SizePanels();
  UpdateViewportOverlays();
  UpdateViewportOverlays();
}

void MainWindow::CentreOnDisplay() {
  const wxRect display = DisplayGeometry();
  const wxSize size = GetSize();
  // Centres the frame but keeps its top left corner on the display. At 1920 wide, a 1536 wide
  // frame lands at x = 192, while a 2000 wide one would give -40 and is held at the display's left
  // edge.
  const int x = std::max(display.GetX(), display.GetX() + (display.GetWidth() - size.GetWidth()) / 2);
  const int y = std::max(display.GetY(), display.GetY() + (display.GetHeight() - size.GetHeight()) / 2);
  Move(x, y);
  UpdateViewportOverlays();
}

// Sets the sizes of the panels, toggles, canvas and margins inside the client area. Screen
// positions of the holders are left to LayoutPanels, which reads the sizes set here and so has to
// run afterwards.
void MainWindow::SizePanels() {
  const wxSize client = GetClientSize();
  const int W = client.GetWidth(), H = client.GetHeight();
  // Rounds the canvas down to multiples of 16. A client area of 1001 by 700 gives 992 by 688, with
  // dx = 4 and dy = 6; the right margin takes the odd pixel and is 5 wide.
  const int W16 = W / 16 * 16, H16 = H / 16 * 16;
  // Held at zero, since a client area narrower than the inset would give a negative width.
  const int bandWidth = std::max(W - kTopPanelInset, 0);

  topPanel_->SetSize(0, 0, bandWidth, kTopPanelHeight);
  leftPanel_->SetSize(0, 0, kLeftPanelWidth, H);
  rightPanel_->SetSize(0, 0, kRightPanelWidth, H);
  leftHolder_->SetSize(leftPanel_->GetSize());
  rightHolder_->SetSize(rightPanel_->GetSize());
  wxWindow* rightButton = rightToggle_->GetButton();
  // With the top panel collapsed the side toggles shrink to a square, and the right button goes to
  // x = 0 because nothing else fits. Otherwise they span the top band, and the right button is
  // pushed against the outer edge.
  if (IsTopPanelCollapsed()) {
    leftToggle_->SetSize(kToggleSize, kToggleSize);
    rightToggle_->SetSize(kToggleSize, kToggleSize);
    if (rightButton) rightButton->Move(0, rightButton->GetPosition().y);
  } else {
    leftToggle_->SetSize(kLeftPanelWidth, kTopPanelHeight);
    rightToggle_->SetSize(kRightPanelWidth, kTopPanelHeight);
    if (rightButton) rightButton->Move(kRightPanelWidth - rightButton->GetSize().GetWidth(), rightButton->GetPosition().y);
  }
  topToggle_->SetSize(kToggleSize, kToggleSize);

  canvas_->SetSize(W16, H16);
  // Runs the canvas's size steps directly, so the layout does not depend on a size event arriving.
  canvas_->OnResized();
  const int dx = (W - W16) / 2, dy = (H - H16) / 2;
  canvas_->Move(dx, dy);
  // A margin the canvas leaves no room for is hidden: the toolkit takes no
  // size of nothing, and the strip it had would stay drawn over the canvas
  // after the frame grew (as when the window manager maximises it).
  const wxRect margins[4] = {{0, dy, dx, H16}, {dx + W16, dy, W - W16 - dx, H16}, {0, 0, W, dy},
                             {0, dy + H16, W, H - H16 - dy}};
  for (int side = 0; side < 4; ++side) {
    const wxRect& r = margins[side];
    const bool room = r.GetWidth() > 0 && r.GetHeight() > 0;
    margins_[side]->SetSize(r);
    if (margins_[side]->IsShown() != room) margins_[side]->Show(room);
  }

  // From here on only widths change. The heights are read back from the windows, so a height the
  // user dragged survives the layout.
  bottomDragBar_->SetSize(bandWidth, bottomDragBar_->GetSize().GetHeight());
  rightDragBar_->SetSize(kRightPanelWidth, rightDragBar_->GetSize().GetHeight());
  bottomPanel_->SetSize(0, 0, bandWidth, bottomPanel_->GetSize().GetHeight());
  for (BaseWindowUtilitiesPanel* panel : {static_cast<BaseWindowUtilitiesPanel*>(topPanel_),
                                          static_cast<BaseWindowUtilitiesPanel*>(rightPanel_),
                                          static_cast<BaseWindowUtilitiesPanel*>(leftPanel_)})
    panel->OnResize();
  // Contents are arranged last because they depend on the panel sizes set above.
  rightPanel_->LayoutContents();
  topPanel_->LayoutContents();
  leftPanel_->LayoutControls();
  bottomPanel_->LayoutControls();
}

void MainWindow::RelayoutPanels() {
  SizePanels();
  UpdateViewportOverlays();
}

// Places the holders and toggles in screen coordinates, so it has to run again whenever the frame
// moves. Each toggle is placed from its holder's new rectangle or from the same origin, which
// makes the order within each pair matter.
void MainWindow::LayoutPanels() {
  if (!IsEngineReady()) return;
  overlays_->SetSideHolders({leftHolder_, topHolder_, rightHolder_});
  overlays_->LayoutOverlays();
  const wxPoint origin = ClientToScreen(wxPoint(0, 0));
  const int H = GetClientSize().GetHeight();

  const wxRect canvas = canvas_->GetRect();
  // GetRight is the last pixel inside the rectangle, hence the + 1. A canvas at x = 4 and 992 wide
  // has GetRight 995, so the holder's right edge falls at 996 from the client origin.
  rightHolder_->Move(origin.x + canvas.GetRight() + 1 - rightPanel_->GetSize().GetWidth(), origin.y);
  rightToggle_->Move(rightHolder_->GetRect().GetRight() + 1 - rightToggle_->GetSize().GetWidth(), origin.y);
  leftHolder_->Move(origin);
  leftToggle_->Move(origin);
  // Sits right of the left panel's width and ends at the client's bottom edge: with H = 700 and a
  // panel 130 high, its top is 570 below the origin.
  bottomHolder_->SetSize(origin.x + kLeftPanelWidth, origin.y + H - bottomPanel_->GetSize().GetHeight(),
                         bottomPanel_->GetSize().GetWidth(), bottomPanel_->GetSize().GetHeight());
  topHolder_->SetSize(origin.x + leftPanel_->GetSize().GetWidth(), origin.y, topPanel_->GetSize().GetWidth(),
                      topPanel_->GetSize().GetHeight());
  topToggle_->Move(topHolder_->GetRect().GetRight() + 1 - topToggle_->GetSize().GetWidth(), origin.y);
}

void MainWindow::UpdateViewportOverlays() {
  if (!IsEngineReady()) return;
  // The freeze is lifted at the end of a repaint tick. Frozen windows count as work in
  // HasRepaintWork, so a resting tick is woken for them.
  if (App* app = App::Get()) app->FreezeAllWindows();
  if (!QTV_GetViewportManager()) return;
  overlays_->LayoutOverlays();
  overlays_->RefreshMenus();
}

// Makes the delay look expired, so the next working tick lays the panels out once the left button
// is up. It does not wake a resting tick itself; OnIdle does that, because a running stopwatch
// counts as repaint work.
void MainWindow::RequestRelayout() {
  resizeStopwatch_.Start();
  resizeStopwatch_.SetElapsed(kForcedRelayoutSeconds);
}

// ---------------------------------------------------------------------------
// Panels

bool MainWindow::IsCollapsed(wxWindow* panel) const {
  // Windows with shared properties keep the state in a flag there, others in the collapsed_ set.
  // SetCollapsed makes the same choice, and the two must agree or a state would be written in one
  // place and read from another.
  if (BaseWindowCommon* common = GetWindowProperties(panel)) return common->GetWindowFlag(kFlagCollapsed);
  return collapsed_.count(panel) != 0;
}

void MainWindow::SetCollapsed(wxWindow* panel, bool collapsed) {
  if (BaseWindowCommon* common = GetWindowProperties(panel)) {
    common->SetWindowFlag(kFlagCollapsed, collapsed);
  } else if (collapsed) {
    collapsed_.insert(panel);
  } else {
    collapsed_.erase(panel);
  }
}

bool MainWindow::IsLeftPanelCollapsed() const { return IsCollapsed(leftPanel_); }
bool MainWindow::IsRightPanelCollapsed() const { return IsCollapsed(rightPanel_); }
bool MainWindow::IsTopPanelCollapsed() const { return IsCollapsed(topPanel_); }
bool MainWindow::IsBottomPanelCollapsed() const { return IsCollapsed(bottomPanel_); }

// Holder and toggle are opposites: one fades in as the other fades out. The collapsed state is
// read here, so callers must set it first.
void MainWindow::ShowPanelHolder(OverlayWindow* holder, ToggleFrameOverlay* toggle, wxWindow* panel) {
  if (IsCollapsed(panel)) {
    holder->FadeOut();
    toggle->FadeIn();
  } else {
    holder->FadeIn();
    toggle->FadeOut();
    holder->SetSize(panel->GetSize());
  }
}

void MainWindow::UpdateOverlaysCollapsed() {
  // The viewport overlays keep their own copy of the flag, which has to follow the top panel's
  // state before their visibility is worked out.
  overlays_->SetCustomPropertyBool(kFlagCollapsed, IsTopPanelCollapsed());
  overlays_->UpdateVisibility();
}

void MainWindow::FinishToggle() {
  // Sizes first, positions last: LayoutPanels aligns right edges from the sizes just set.
  SizePanels();
  UpdateViewportOverlays();
  LayoutPanels();
}

void MainWindow::ToggleLeftPanel() {
  SetCollapsed(leftPanel_, !IsLeftPanelCollapsed());
  ShowPanelHolder(leftHolder_, leftToggle_, leftPanel_);
  FinishToggle();
}

void MainWindow::ToggleRightPanel() {
  SetCollapsed(rightPanel_, !IsRightPanelCollapsed());
  ShowPanelHolder(rightHolder_, rightToggle_, rightPanel_);
  FinishToggle();
}

void MainWindow::ToggleTopPanel() {
  SetCollapsed(topPanel_, !IsTopPanelCollapsed());
  UpdateOverlaysCollapsed();
  ShowPanelHolder(topHolder_, topToggle_, topPanel_);
  FinishToggle();
}

void MainWindow::ToggleAllPanels() {
  App* app = App::Get();
  // Without an application nothing may be toggled: the states stay as they are and only the layout
  // runs.
  const bool left = app && app->GetCanToggleLeftPanel(), right = app && app->GetCanToggleRightPanel();
  const bool top = app && app->GetCanToggleTopPanel(), bottom = app && app->GetCanToggleBottomPanel();
  int enabled = 0, collapsed = 0;
  const auto count = [&](bool on, bool isCollapsed) {
    if (!on) return;
    ++enabled;
    if (isCollapsed) ++collapsed;
  };
  count(left, IsLeftPanelCollapsed());
  count(right, IsRightPanelCollapsed());
  count(top, IsTopPanelCollapsed());
  // The top switch covers both the top panel and the viewport overlays, so it counts twice.
  count(top, overlays_->GetCustomPropertyBool(kFlagCollapsed));
  count(bottom, IsBottomPanelCollapsed());
  if (enabled > 0) {
    // One open part is enough to collapse everything enabled; only when all are collapsed do they
    // open again. With the bottom switch off and only the left panel collapsed, enabled is 4 and
    // collapsed is 1, so the rest collapse too.
    const bool collapse = collapsed < enabled;
    if (left) SetCollapsed(leftPanel_, collapse);
    if (right) SetCollapsed(rightPanel_, collapse);
    if (top) SetCollapsed(topPanel_, collapse);
    if (top) overlays_->SetCustomPropertyBool(kFlagCollapsed, collapse);
    if (bottom) SetCollapsed(bottomPanel_, collapse);
  }
  SizePanels();
  LayoutPanels();
  // The bottom holder has no toggle and is not faded out; it stays on screen with a lower resting
  // alpha instead.
  bottomHolder_->SetRestingAlpha(IsBottomPanelCollapsed() ? kCollapsedBottomHolderAlpha : OverlayWindow::kOpaque);
  ShowPanelHolder(topHolder_, topToggle_, topPanel_);
  overlays_->UpdateVisibility();
  ShowPanelHolder(leftHolder_, leftToggle_, leftPanel_);
  ShowPanelHolder(rightHolder_, rightToggle_, rightPanel_);
  FinishToggle();
}

void MainWindow::RebuildPanels() {
  // Every page is made: nothing requested is left to do.
  requestedPages_ = 0;
  leftPanel_->Rebuild();
  rightPanel_->Rebuild();
  topPanel_->ShowCurrentPage();
  UpdateViewportOverlays();
}
void MainWindow::RebuildDisplayGroupPanels() { rightPanel_->RebuildDisplayGroupRows(); }
void MainWindow::RebuildImageLayerPanels() { rightPanel_->RebuildImageLayerRows(); }
void MainWindow::RebuildToolPage() {
  // Drops the waiting request for this page, so the queued pass does not build it a second time.
  requestedPages_ &= ~kToolPage;
  rightPanel_->RebuildToolPage();
}
void MainWindow::RefreshImageMapPanel() { rightPanel_->RefreshMapIcons(); }

void MainWindow::RequestPanelRebuild(unsigned pages) {
  // The pages join those already waiting: one call makes them all.
  requestedPages_ |= pages;
  // A call already queued will pick up the bits just added, so a second one is not posted.
  if (!requestedPages_ || rebuildQueued_ || IsBeingDeleted()) return;
  rebuildQueued_ = true;
  // Runs once the toolkit has handled what is in its queue now; the frame's
  // destruction drops the call with it.
  CallAfter([this] {
    // Cleared before the work, so that a request made while the pages are being built can queue a
    // new call.
    rebuildQueued_ = false;
    RebuildRequestedPanels();
  });
}

void MainWindow::RebuildRequestedPanels() {
  // The requests are copied and cleared before anything is built. Those raised during the build
  // are then kept for the next pass instead of being wiped at the end.
  const unsigned pages = requestedPages_;
  if (!pages || IsBeingDeleted()) return;
  requestedPages_ = 0;
  // Frozen as an update that made them at once froze them; the repaint tick thaws them.
  if (App* app = App::Get()) app->FreezeAllWindows();
  // The full rebuild includes the tool page and the rows, so the narrower bits need no look after
  // it.
  if (pages & kAllPanelPages) {
    RebuildPanels();
    return;
  }
  if (pages & kToolPage) rightPanel_->RebuildToolPage();
  if (pages & kLayerRows) {
    rightPanel_->RebuildImageLayerRows();
    rightPanel_->RebuildDisplayGroupRows();
  }
}

// The three panel getters first make the pages still waiting, so a caller does not get a panel
// with outdated contents. The cost is that a const call may rebuild pages and freeze windows.
LeftPanel* MainWindow::GetLeftPanel() const {
  const_cast<MainWindow*>(this)->RebuildRequestedPanels();
  return leftPanel_;
}
RightPanel* MainWindow::GetRightPanel() const {
  const_cast<MainWindow*>(this)->RebuildRequestedPanels();
  return rightPanel_;
}
TopPanel* MainWindow::GetTopPanel() const {
  const_cast<MainWindow*>(this)->RebuildRequestedPanels();
  return topPanel_;
}

void MainWindow::FlashMessageBar() { bottomPanel_->FlashMessageLine(); }

void MainWindow::HighlightNextHoverText() { bottomPanel_->HighlightNextHint(); }

void MainWindow::OnPointerMoved(const wxPoint& screenPosition) {
  // The pointer comes in screen coordinates, so the client area is converted to match. Positions
  // outside it or above the top holder change nothing.
  const wxRect client(ClientToScreen(wxPoint(0, 0)), GetClientSize());
  if (!client.Contains(screenPosition) || screenPosition.y < topHolder_->GetPosition().y) return;
  ForEachOverlayWindow([&](OverlayWindow* overlay) { overlay->UpdateHoverAlpha(screenPosition.x, screenPosition.y); });
}

void MainWindow::RestoreOverlayTransparency() {
  ForEachOverlayWindow([](OverlayWindow* overlay) { overlay->SetTargetAlpha(overlay->GetRestingAlpha()); });
}

// ---------------------------------------------------------------------------
// Pump and repaint

void MainWindow::OnPumpTimer(wxTimerEvent&) { RunPumpTick(); }

void MainWindow::OnRepaintTimer(wxTimerEvent&) { RunRepaintTick(); }

void MainWindow::RunPumpTick() {
  App* app = App::Get();
  // The application pointer needs no test of its own: IsTimerWorkEnabled is false without one, and
  // it is checked before the pointer is used.
  if (!IsEngineReady() || !IsTimerWorkEnabled() || !IsFrameUsable() || !app->IsReady()) return;
  bottomPanel_->UpdateColours();
  // Expensive engine work waits while a button is held.
  if (QTV_OS::IsMouseButtonDown()) return;
  QTV_CheckLogSize();
  app->DestroyStagedWindows();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  const int32_t pressed = viewports ? viewports->pressedIndex : -1;
  // No viewport is pressed, which is also assumed when there is no viewport manager.
  if (pressed == -1) engine->OnIdleOrPassive();
  engine->EndStaleStroke();
  QTV_ProcessEvents();
  // The pages the events asked for, once for the whole pass.
  RebuildRequestedPanels();
  // Hover information is refreshed only with the pointer over the canvas and none of the viewports
  // 0 to 3 pressed.
  if (canvas_->IsPointerInside() && (pressed < 0 || pressed > 3))
    if (QTV_ViewportHoverManager* hover = QTV_GetViewportHoverManager()) hover->UpdateHoverInfo();
}

void MainWindow::RunRepaintTick() {
  if (!IsEngineReady() || !IsTimerWorkEnabled() || !IsFrameUsable()) return;
  // One fade step per tick, so the tick rate sets the speed of every fade.
  ForEachOverlayWindow([](OverlayWindow* overlay) { overlay->FadeStep(); });
  canvas_->UpdateCurrentViewportCursor();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine->IsRedrawRequested()) {
    if (!QTV_CanvasPaintTimer.IsRunning()) QTV_CanvasPaintTimer.Start();
    // While every viewport must be drawn again, at most 120 paints a second.
    bool allNeedRedraw = true;
    // A single viewport with redraw level 0 lifts the frame limit. The limit applies only when the
    // whole canvas has to be drawn.
    if (QTV_ViewportManager* viewports = QTV_GetViewportManager())
      for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i)
        if (QTV_Viewport* viewport = viewports->GetViewport(i); viewport && viewport->RedrawLevel == 0)
          allNeedRedraw = false;
    // The request is cleared only together with the refresh. A paint held back by the limit stays
    // requested and is tried again on the next tick.
    if (!allNeedRedraw || QTV_CanvasPaintTimer.GetSeconds() >= kMinimumFrameSeconds) {
      canvas_->Refresh(false);
      engine->ClearRedrawRequest();
    }
  }
  // A held left button postpones the layout, so it does not run in the middle of a drag however
  // much time has passed.
  if (resizeStopwatch_.IsRunning() && !wxGetMouseState().LeftIsDown()) {
    // Leaving here also skips the thaw and the rest count below: frozen windows stay frozen until
    // the new layout is in place.
    if (resizeStopwatch_.GetSeconds() <= kRelayoutDelaySeconds) return;
    RelayoutPanels();
    LayoutPanels();
    QTV_PostEvent(kRelayoutEvent);
    resizeStopwatch_.Stop();
  }
  // Pages still to be made are made before the frozen windows show again.
  RebuildRequestedPanels();
  if (App* app = App::Get()) app->ThawFrozenWindows();
  // Only a running timer rests: a tick run by hand leaves the timer as it is.
  quietRepaintTicks_ = HasRepaintWork() ? 0 : quietRepaintTicks_ + 1;
  if (quietRepaintTicks_ >= kQuietTicksBeforeRest && repaintTimer_.IsRunning()) {
    repaintTimer_.Stop();
    // Marks that the tick stopped itself. WakeRepaintTick restarts the timer only when this is
    // set.
    repaintResting_ = true;
  }
}

bool MainWindow::HasRepaintWork() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if ((engine && engine->IsRedrawRequested()) || resizeStopwatch_.IsRunning()) return true;
  if (App* app = App::Get(); app && app->HasFrozenWindows()) return true;
  bool fading = false;
  ForEachOverlayWindow([&](OverlayWindow* overlay) {
    // An overlay that cannot be made transparent is left out, since its alpha might stay short of
    // the target and keep the tick from ever resting.
    fading = fading || (overlay->GetCurrentAlpha() != overlay->GetTargetAlpha() && overlay->CanSetTransparent());
  });
  return fading;
}

// ---------------------------------------------------------------------------
// Frame events

void MainWindow::PassOnWhileWorking(wxEvent& event) {
  // Skip hands the event on to the next handler. Without it the input ends here, which blocks it
  // during start-up and while timer work is off.
  if (IsEngineReady() && IsTimerWorkEnabled()) event.Skip();
}

void MainWindow::OnMouseOrKey(wxMouseEvent& event) { PassOnWhileWorking(event); }

void MainWindow::OnMouseOrKey(wxKeyEvent& event) { PassOnWhileWorking(event); }

void MainWindow::OnClose(wxCloseEvent& event) {
  // Returning without Skip keeps the default handler, which would destroy the frame, from running.
  if (!IsEngineReady() || !IsTimerWorkEnabled()) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  // On confirmation the exit sequence ends the process.
  if (!QTV_Engine::GetInstance()->ExitRequested() && event.CanVeto()) {
    event.Veto();
    return;
  }
  event.Skip();
}

void MainWindow::OnShow(wxShowEvent& event) {
  // Laid out before the overlays are hidden: the viewport overlays' own
  // placement shows them.
  LayoutPanels();
  if (!event.IsShown()) {
    // Remembers just the overlays visible at this moment, so that showing the frame again does not
    // bring up those already hidden. For the first show the set holds the four holders put there
    // by CreatePanels.
    hiddenByMainWindow_.clear();
    ForEachOverlayWindow([&](OverlayWindow* overlay) {
      if (!overlay->IsShown()) return;
      overlay->Hide();
      hiddenByMainWindow_.insert(overlay);
    });
  } else {
    ForEachOverlayWindow([&](OverlayWindow* overlay) {
      if (hiddenByMainWindow_.count(overlay)) overlay->Show();
    });
    LayoutPanels();
  }
  event.Skip();
}

void MainWindow::OnIdle(wxIdleEvent& event) {
  ReleaseUTF8Texts();
  // The events just handled may have changed the tool's cursor or given the
  // repaint tick work (a redraw request, a fade, a size, frozen windows): the
  // cursor is kept here, and a resting tick woken. The tick is woken even
  // while timer work waits (a progress window is up): it keeps ticking
  // without resting until the work may run, so that a redraw asked for
  // during an import is drawn once the import's window is gone.
  if (IsFrameUsable()) {
    if (IsTimerWorkEnabled()) canvas_->UpdateCurrentViewportCursor();
    // Needed because a resting timer no longer looks for work itself.
    if (repaintResting_ && HasRepaintWork()) WakeRepaintTick();
  }
  event.Skip();
}

void MainWindow::WakeRepaintTick() {
  if (!repaintResting_) return;
  repaintResting_ = false;
  // Starts the count afresh, so the woken tick runs through a full quiet period before it rests
  // again.
  quietRepaintTicks_ = 0;
  repaintTimer_.Start(kRepaintIntervalMs);
}

void MainWindow::OnMove(wxMoveEvent& event) {
  // The holders are placed in screen coordinates and would stay behind if they were not moved with
  // the frame.
  LayoutPanels();
  event.Skip();
}

void MainWindow::OnSize(wxSizeEvent& event) {
  // Only restarts the stopwatch; the layout itself is done by RunRepaintTick once the size has
  // settled.
  resizeStopwatch_.Start();
  event.Skip();
}

// ---------------------------------------------------------------------------
// Tool popup menu

void MainWindow::AppendToolItem(wxMenu* menu, QTV_Tool* tool, int& nextId) {
  // The id is passed by reference through the whole menu, so ids do not repeat. With two
  // navigators taking 2 and 3, the first recent tool gets 4.
  menu->Append(nextId, wxString::FromUTF8(tool->GetName().c_str()));
  toolMenuMap_[nextId++] = tool;
}

// A null entry in the list stands for a separator, and a null list adds no submenu. The parent
// menu owns the submenu once it is appended.
void MainWindow::AppendToolListSubmenu(wxMenu* menu, QTV_ToolList* list, int& nextId) {
  if (!list) return;
  auto* submenu = new wxMenu;
  for (QTV_Tool* tool : *list) {
    if (tool) {
      AppendToolItem(submenu, tool, nextId);
    } else {
      submenu->AppendSeparator();
    }
  }
  submenu->Bind(wxEVT_MENU, &MainWindow::OnToolMenuCommand, this);
  menu->AppendSubMenu(submenu, wxString::FromUTF8(list->GetName().c_str()));
}

void MainWindow::ShowToolPopupMenu(wxMouseEvent&) {
  // The popup opens only while the canvas is idle, so it cannot cut into a drag or another button
  // mode.
  if (!IsEngineReady() || !IsTimerWorkEnabled() || !canvas_->IsIdle()) return;
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (!tools) return;
  auto menu = std::make_unique<wxMenu>();
  // Ids start over for each menu, so entries of the previous one must go or an id could lead to
  // the wrong tool.
  toolMenuMap_.clear();
  int nextId = kFirstToolMenuId;
  menu->Append(kToolMenuHeaderId, "- Navigation Tools -");
  if (QTV_ToolList* list = tools->NavigateAndTransformTools)
    for (QTV_Tool* tool : *list)
      if (tool && tool->IsNavigator()) AppendToolItem(menu.get(), tool, nextId);
  menu->AppendSeparator();
  menu->Append(kToolMenuHeaderId, "- Recent Tools -");
  menu->AppendSeparator();
  for (QTV_Tool* tool : tools->RecentTools) {
    if (tool) {
      AppendToolItem(menu.get(), tool, nextId);
    } else {
      menu->AppendSeparator();
    }
  }
  menu->AppendSeparator();
  menu->Append(kToolMenuHeaderId, "- Tool Categories -");
  menu->AppendSeparator();
  for (QTV_ToolList* list : {tools->NavigateAndTransformTools, tools->SelectionTools, tools->PaintTools,
                             tools->DeformationTools, tools->UtilityTools, tools->HairTools})
    AppendToolListSubmenu(menu.get(), list, nextId);
  menu->Bind(wxEVT_MENU, &MainWindow::OnToolMenuCommand, this);
  if (g_captureToolMenus) {
    // toolMenuMap_ is kept, so a command sent through the captured menu still finds its tool until
    // the next menu is built.
    g_capturedToolMenu = std::move(menu);
    return;
  }
  // PopupMenu returns only after the menu is dismissed, so the local pointer keeps it alive long
  // enough.
  canvas_->PopupMenu(menu.get());
}

void MainWindow::SetToolMenuCapture(bool on) {
  g_captureToolMenus = on;
  // Switching capture off also discards a menu that nobody has taken.
  if (!on) g_capturedToolMenu.reset();
}

// Hands over ownership and leaves null behind, so a second call without a new menu returns null.
std::unique_ptr<wxMenu> MainWindow::TakeCapturedToolMenu() { return std::move(g_capturedToolMenu); }

void MainWindow::OnToolMenuCommand(wxCommandEvent& event) {
  if (!IsEngineReady() || !IsTimerWorkEnabled()) return;
  auto found = toolMenuMap_.find(event.GetId());
  if (found == toolMenuMap_.end()) return;
  QTV_Tool* tool = found->second;
  // The list comes from the tool itself, not from the submenu it was picked in. A tool listed
  // under both the recent tools and a category is therefore selected the same way from either.
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) tools->SetCurrentTool(tool->toolList, tool);
}

}  // namespace QTV::GUI
