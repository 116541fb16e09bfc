// The driver of the program's test build. It is installed when
// TERNVALE_TEST_AUTOCLOSE is set: boxes are answered from a script (standard
// error shows them), reports go to standard output, and a step file drives
// the program through the toolkit's input simulator.
#include <GL/gl.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/progdlg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "app/QTV_AppDriver.h"
#include "app/QTV_AppInternal.h"
#include "driver/QTV_DriverX11.h"
#include "driver/QTV_TestDriver.h"
#include "app/QTV_DialogWindows.h"
#include "app/QTV_MenuFrame.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "engine/QTV_SearchPaths.h"
#include "files/QTV_SafeFileWriter.h"
#include "frame/QTV_GLCanvas.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_OverlayWindow.h"
#include "frame/QTV_SplashWindow.h"
#include "hotkeys/QTV_HotkeyManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "events/QTV_InterfaceEvents.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_RenderPathChoice.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "selections/QTV_SelectionManager.h"
#include "widgets/QTV_GenericDialogWindow.h"
#include "widgets/QTV_PanelBase.h"
#include "framework/QTV_Tools.h"
#include "framework/QTV_ToolManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "widgets/QTV_ComboBox.h"
#include "frame/QTV_SidePanels.h"
#include "panels/QTV_LayerPanels.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "panels/QTV_PanelSupport.h"
#include "panels/QTV_PreferencesWindow.h"
#include "panels/QTV_ToolPanel.h"
#include "varnock/QTV_VarnockWizard.h"
#include "varnock/QTV_WizardWindow.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_FloatSpinCtrl.h"

namespace QTV::GUI {

namespace {

// Chooses the item in the box as the user's choice would, with the box's
// choice event; the item's place in the list, or wxNOT_FOUND (nothing sent).
int ChooseListed(ComboBox* box, const wxString& item) {
  const int index = box->GetItems().Index(item);
  if (index == wxNOT_FOUND) return index;
  box->SetValue(item);
  wxCommandEvent choice(wxEVT_COMBOBOX, box->GetId());
  choice.SetEventObject(box);
  choice.SetInt(index);
  box->GetEventHandler()->ProcessEvent(choice);
  return index;
}

std::string g_closeTrigger;
std::deque<std::string> g_answers;
std::deque<std::string> g_script;
std::deque<std::string> g_fileAnswers;
QTV_OS::TextHandler g_messageHandler = nullptr;
QTV_OS::TextHandler g_warningHandler = nullptr;

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Every message line of the run, for "waitmessage".
std::vector<std::string> g_messages;

void EchoMessage(const QTV_String& text) {
  QTV_TestReport("Message: %s", text.GetData());
  g_messages.emplace_back(text.GetData());
  if (g_messageHandler) g_messageHandler(text);
}

void EchoWarning(const QTV_String& text) {
  QTV_TestReport("Warning: %s", text.GetData());
  if (g_warningHandler) g_warningHandler(text);
}

// File dialogs answered from TERNVALE_TEST_FILE_ANSWERS in turn; with none
// left the dialog counts as cancelled.
bool AnswerFileDialog(const QTV_FileDialogRequest& request, QTV_String& outPath) {
  const bool answered = !g_fileAnswers.empty();
  if (answered) {
    outPath = g_fileAnswers.front().c_str();
    g_fileAnswers.pop_front();
  }
  fprintf(stderr, "File dialog [%s]: %s\n", request.message ? request.message : "", answered ? outPath.c_str() : "(cancelled)");
  fflush(stderr);
  return answered;
}

// Each shown viewport's rectangle on the screen (left, top, width, height)
// and its camera's scene-to-normalised matrix (projection times view, column
// by column), one line each.
void ReportViewports() {
  wxWindow* canvas = GetCanvasWindow();
  if (!canvas) return;
  const wxPoint origin = canvas->ClientToScreen(wxPoint(0, 0));
  const wxSize size = canvas->GetClientSize();
  QTV_TestReport("Canvas at %d %d size %d %d", origin.x, origin.y, size.x, size.y);
  // The shown windows that float over the canvas: panel holders, toggles, overlays, dialogs.
  for (wxWindow* window : wxTopLevelWindows) {
    if (!window->IsShown() || window == wxGetTopLevelParent(canvas)) continue;
    const wxRect r = window->GetScreenRect();
    QTV_TestReport("Window over the canvas at %d %d size %d %d", r.x, r.y, r.width, r.height);
  }
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  for (int32_t i = 0; i < 4; ++i) {
    int32_t rect[4] = {};
    QTV_Viewport* viewport = viewports.GetShownViewport(i, rect);
    QTV_ViewportCamera camera;
    if (!viewport || !viewports.GetViewportCamera(viewport, camera)) continue;
    std::string matrix;
    for (int column = 0; column < 4; ++column)
      for (int row = 0; row < 4; ++row) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += static_cast<double>(camera.projection[k * 4 + row]) * camera.view[column * 4 + k];
        char number[32];
        snprintf(number, sizeof(number), " %.9g", sum);
        matrix += number;
      }
    QTV_TestReport("Viewport %d at %d %d size %d %d matrix%s", i, origin.x + rect[0], origin.y + rect[1], rect[2],
                   rect[3], matrix.c_str());
  }
}

// Whether the canvas and every shown viewport have their size (under a
// window manager the frame gets its size after it shows, and the viewports
// and the windows over them follow on a later event).
bool ViewportsLaidOut() {
  wxWindow* canvas = GetCanvasWindow();
  if (!canvas || !canvas->IsShownOnScreen() || canvas->GetClientSize().x <= 0 || canvas->GetClientSize().y <= 0)
    return false;
  // A size given to the frame reaches the canvas with the frame's relayout.
  if (MainWindow* main = MainWindow::Get(); main && main->GetResizeStopwatch().IsRunning()) return false;
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  bool any = false;
  for (int32_t i = 0; i < 4; ++i) {
    int32_t rect[4] = {};
    if (!viewports.GetShownViewport(i, rect)) continue;
    if (rect[2] <= 0 || rect[3] <= 0) return false;
    any = true;
  }
  return any;
}

// What a top-level window of the program is, in the words of the tests.
const char* WindowRole(App* app, wxWindow* window) {
  if (app && window == app->GetMainFrame()) return "main window";
  if (app && window == app->GetMenuFrame()) return "menu frame";
  if (app && window == app->GetImportWindow()) return "import window";
  if (app && window == app->GetExportWindow()) return "export window";
  if (app && window == app->GetSplashScreenWindow()) return "splash window";
  if (dynamic_cast<OverlayWindow*>(window)) return "overlay";
  if (dynamic_cast<GenericDialogWindow*>(window)) return "dialog window";
  if (dynamic_cast<WizardWindow*>(window)) return "wizard page";
  if (dynamic_cast<wxProgressDialog*>(window)) return "progress dialog";
  return "other";
}

int KeyCodeOf(const std::string& name) {
  static const struct {
    const char* name;
    int code;
  } kNamed[] = {{"ESCAPE", WXK_ESCAPE}, {"SPACE", WXK_SPACE},   {"SHIFT", WXK_SHIFT},   {"CONTROL", WXK_CONTROL},
                {"ALT", WXK_ALT},       {"BACK", WXK_BACK},     {"RETURN", WXK_RETURN}, {"F4", WXK_F4},
                {"F5", WXK_F5},         {"F9", WXK_F9},         {"F1", WXK_F1}};
  for (const auto& k : kNamed)
    if (name == k.name) return k.code;
  return name.size() == 1 ? static_cast<unsigned char>(name[0]) : 0;
}

// A dialog window with a text field and a button, to type into and click.
class ScriptDialog : public GenericDialogWindow {
 public:
  wxTextCtrl* text = nullptr;
  wxButton* button = nullptr;

 protected:
  bool BuildContents() override {
    text = new wxTextCtrl(GetPanel(), wxID_ANY, wxEmptyString, wxPoint(10, 10), wxSize(200, 24));
    button = new wxButton(GetPanel(), wxID_ANY, "Button", wxPoint(10, 50), wxSize(100, 30));
    button->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { QTV_TestReport("Button clicked"); });
    text->Bind(wxEVT_MOUSEWHEEL, [](wxMouseEvent&) { QTV_TestReport("Wheel reached the text field"); });
    return true;
  }

 public:
  // Moves the window 60 pixels to the right every 5 ms, `moves` times, as a
  // window manager that places a new window late moves it after it shows.
  void Drift(int moves) {
    driftLeft_ = moves;
    if (drift_.GetOwner() != this) {
      drift_.SetOwner(this);
      Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (driftLeft_ <= 0) {
          drift_.Stop();
          return;
        }
        --driftLeft_;
        Move(GetPosition() + wxPoint(60, 0));
      }, drift_.GetId());
    }
    if (moves > 0) drift_.Start(5);
  }

 private:
  wxTimer drift_;
  int driftLeft_ = 0;
};

// Throws from an action handler run through the application, as a named action would.
class ScriptHandler : public wxEvtHandler {
 public:
  explicit ScriptHandler(const char* text) : text_(text) {}
  void Throw(wxCommandEvent&) { throw std::runtime_error(text_); }
  // A write through a null pointer: the processor's fault, not an exception.
  void Fault(wxCommandEvent&) { Crash(); }
  static void Crash() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  }

 private:
  const char* text_;
};

void RunThrowingAction(const char* text) {
  App* app = App::Get();
  if (!app) return;
  ScriptHandler handler(text);
  wxCommandEvent event(wxEVT_BUTTON);
  app->HandleEvent(&handler, wxCommandEventHandler(ScriptHandler::Throw), event);
}

void SetOption(App& app, const std::string& name, bool on) {
  if (name == "doPromptforHotkeyAssignment") app.SetDoPromptforHotkeyAssignment(on);
  if (name == "showHoverHints") app.SetShowHoverHints(on);
  if (name == "canToggleLeftPanel") app.SetCanToggleLeftPanel(on);
  if (name == "canToggleRightPanel") app.SetCanToggleRightPanel(on);
  if (name == "canToggleTopPanel") app.SetCanToggleTopPanel(on);
  if (name == "canToggleBottomPanel") app.SetCanToggleBottomPanel(on);
}

std::string Rgb(const wxColour& c) {
  return std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue());
}

// ---- The conversion program's steps ("varnock <what> [argument]") ----

std::string g_folderAnswer;
bool AnswerFolderOnce(const char*, const char*, QTV_String& outFolder) {
  if (g_folderAnswer.empty()) return false;
  outFolder = g_folderAnswer.c_str();
  g_folderAnswer.clear();
  return true;
}

void ReportTools() {
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (!tools) {
    QTV_TestReport("%s", "Tools none");
    return;
  }
  const struct {
    const char* name;
    QTV_ToolList* list;
  } lists[] = {{"Selection", tools->SelectionTools},         {"Deformation", tools->DeformationTools},
               {"Utility", tools->UtilityTools},             {"Hair", tools->HairTools},
               {"Paint", tools->PaintTools},                 {"NavigateAndTransform", tools->NavigateAndTransformTools},
               {"Transformation", tools->TransformationTools}, {"Navigation", tools->NavigationTools},
               {"ObjectTransform", tools->ObjectTransformTools}};
  std::string counts;
  for (const auto& l : lists) counts += std::string(" ") + l.name + "=" + std::to_string(l.list ? l.list->size() : 0);
  QTV_Tool* current = tools->GetCurrentTool();
  const bool isMoveView = current && current == tools->MoveViewTool;
  QTV_TestReport("Tools current %s%s recent %d lists%s", current ? current->GetName().c_str() : "none",
                 isMoveView ? " (move-view)" : "", static_cast<int>(tools->RecentTools.size()), counts.c_str());
}

// The wizard's pages are driven by the "wizard..." steps; these are the rest.
void RunVarnockStep(App* app, const std::string& what, const std::string& argument) {
  PreferencesWindow* preferences = app ? app->GetPreferencesWindow() : nullptr;
  if (what == "tools") {
    ReportTools();
  } else if (what == "filter") {
    // "varnock filter <percent>": the Output Options page's filter strength.
    VarnockWizardWindow_AdditionalOptions* options = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
      if ((options = dynamic_cast<VarnockWizardWindow_AdditionalOptions*>(window))) break;
    wxSpinCtrl* spin = options ? options->GetFilterSpin() : nullptr;
    // Typed as the user types it: the control takes the text's value.
    if (spin) spin->SetValue(wxString::FromUTF8(argument));
    QTV_TestReport("Filter %s", spin ? std::to_string(spin->GetValue()).c_str() : "not found");
  } else if (what == "prefs") {
    if (preferences && !preferences->HasContent()) preferences->Rebuild();
    std::string tabs;
    Notebook* notebook = preferences ? preferences->GetNotebook() : nullptr;
    for (size_t i = 0; notebook && i < notebook->GetPageCount(); ++i)
      tabs += std::string(i ? "|" : "") + notebook->GetPageText(i).utf8_string();
    QTV_TestReport("Preferences %s tabs %s", preferences && preferences->IsShown() ? "shown" : "hidden",
                   tabs.empty() ? "none" : tabs.c_str());
  } else if (what == "addsearchpath" && preferences) {
    if (!preferences->HasContent()) preferences->Rebuild();
    SearchPathsPreferencesPanel* folders = preferences->GetContentFoldersPage();
    if (!folders) return;
    g_folderAnswer = argument;
    const QTV_OS::FolderDialogHandler previous = QTV_OS::GetFolderDialogHandler();
    QTV_OS::SetFolderDialogHandler(&AnswerFolderOnce);
    wxCommandEvent event(wxEVT_BUTTON);
    folders->AddSearchPath(event);
    QTV_OS::SetFolderDialogHandler(previous);
    std::string listed;
    if (QTV_Engine* engine = QTV_Engine::GetInstance(); engine && engine->savedSearchPaths)
      for (auto queue = engine->savedSearchPaths->GetParsingQueue<QTV_SearchPath>(); !queue.empty(); queue.pop_front())
        listed += " " + std::string(static_cast<QTV_SearchPath*>(queue)->folder.c_str());
    QTV_TestReport("Search paths:%s", listed.c_str());
  }
}

// The theme in force as the windows and the engine have it.
void ReportTheme(App& app) {
  const ColorTheme& theme = app.GetColorTheme(app.GetCurrentColorTheme());
  std::string engineColours;
  if (QTV_Engine* engine = QTV_Engine::GetInstance())
    for (const float* rgb : {engine->defaultBackgroundColours[0], engine->defaultBackgroundColours[1],
                             engine->backgroundColours[0], engine->backgroundColours[1]})
      engineColours += " " + std::to_string(std::lround(rgb[0] * 255)) + "," + std::to_string(std::lround(rgb[1] * 255)) +
                       "," + std::to_string(std::lround(rgb[2] * 255));
  wxWindow* main = app.GetMainFrame();
  QTV_TestReport("Theme chosen %d current %d panel %s caption %s entry %s window %s engine%s", app.GetChosenColorTheme(),
                 app.GetCurrentColorTheme(), Rgb(theme.colours[1]).c_str(), Rgb(theme.colours[5]).c_str(),
                 Rgb(theme.colours[3]).c_str(), main ? Rgb(main->GetBackgroundColour()).c_str() : "",
                 engineColours.c_str());
}

// "Interface slots empty: <names>" (or "none"): the slots of the interface
// events that nothing fills.
void ReportEmptyInterfaceSlots() {
  const QTV_InterfaceSlots& s = QTV_GetInterfaceSlots();
  const struct {
    const char* name;
    bool filled;
  } slots[] = {
      {"showRightPanelPage", bool(s.showRightPanelPage)},
      {"flashMessageBar", bool(s.flashMessageBar)},
      {"rebuildToolPage", bool(s.rebuildToolPage)},
      {"updateInterface", bool(s.updateInterface)},
      {"rebuildItemInspector", bool(s.rebuildItemInspector)},
      {"rebuildLayerRows", bool(s.rebuildLayerRows)},
      {"updateViewportLayout", bool(s.updateViewportLayout)},
      {"updateViewportOverlays", bool(s.updateViewportOverlays)},
      {"rebuildExportWindow", bool(s.rebuildExportWindow)},
      {"rebuildImportWindow", bool(s.rebuildImportWindow)},
      {"refreshMapThumbnails", bool(s.refreshMapThumbnails)},
      {"showItemInspector", bool(s.showItemInspector)},
      {"showImportWindowModal", bool(s.showImportWindowModal)},
      {"runActionByName", bool(s.runActionByName)},
      {"countObjects", bool(s.countObjects)},
      {"countMapSources", bool(s.countMapSources)},
      {"openConversionWizard", bool(s.openConversionWizard)},
  };
  static_assert(sizeof(QTV_InterfaceSlots) == sizeof(slots) / sizeof(slots[0]) * sizeof(std::function<void()>),
                "every slot of QTV_InterfaceSlots is listed here");
  std::string empty;
  for (const auto& slot : slots)
    if (!slot.filled) empty += std::string(empty.empty() ? "" : " ") + slot.name;
  QTV_TestReport("Interface slots empty: %s", empty.empty() ? "none" : empty.c_str());
}

// The main window's engine pump passes, counted as its pump timer fires
// (the handler passes the event on to the pump itself).
int PumpPasses() {
  static int passes = 0;
  static wxWindow* counted = nullptr;
  if (MainWindow* frame = MainWindow::Get(); frame && frame != counted) {
    counted = frame;
    frame->Bind(wxEVT_TIMER, [](wxTimerEvent& event) {
      ++passes;
      event.Skip();
    }, MainWindow::kPumpTimerId);
  }
  return passes;
}

// Whether every shown top-level window is mapped on the X server (the
// toolkit has had word of it), so that input sent to it reaches it.
bool EveryShownWindowMapped() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (!window->IsShown()) continue;
    GtkWidget* widget = window->GetHandle();
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdk || (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_WITHDRAWN)) return false;
  }
  return true;
}

// The Pause key a script sends after its input to learn when that input has
// been handled ("waitinput"). The filter stands in front of every other one
// and takes the key out while marks are on their way.
class InputMark : public wxEventFilter {
 public:
  // Sends one mark and answers the count of marks that will have arrived
  // once it has.
  static int Send(wxUIActionSimulator& sim) {
    InputMark& mark = Get();
    // What the program asked of the X server (a raise, a focus) is done
    // before the mark is on its way.
    gdk_display_sync(gdk_display_get_default());
    ++mark.sent_;
    sim.KeyDown(WXK_PAUSE);
    sim.KeyUp(WXK_PAUSE);
    return mark.sent_;
  }
  static int Arrived() { return Get().arrived_; }

  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (arrived_ >= sent_ ||
        (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_DOWN && type != wxEVT_CHAR && type != wxEVT_KEY_UP))
      return Event_Skip;
    if (static_cast<wxKeyEvent&>(event).GetKeyCode() != WXK_PAUSE) return Event_Skip;
    if (type == wxEVT_KEY_UP) ++arrived_;
    return Event_Processed;
  }

 private:
  // Made once and kept to the end: the toolkit's filter chain holds it.
  static InputMark& Get() {
    static InputMark* mark = [] {
      auto* made = new InputMark;
      wxEvtHandler::AddFilter(made);
      return made;
    }();
    return *mark;
  }
  int sent_ = 0;
  int arrived_ = 0;
};

// The windows a click reached, as the toolkit hands them the press (the
// program's buttons act on the press itself), and the button and check box
// events: the presses look here to learn whether their click was taken. It
// only watches; every event goes on as before.
class ClickWatch : public wxEventFilter {
 public:
  // How many were seen so far: a press notes it before its click.
  static size_t Seen() { return Get().seen_.size(); }
  // Whether a click reached `control` (or a window inside it) after the first `since`.
  static bool SawOn(const wxObject* control, size_t since) {
    const std::vector<Click>& seen = Get().seen_;
    for (size_t i = since; i < seen.size(); ++i)
      if (std::find(seen[i].chain.begin(), seen[i].chain.end(), control) != seen[i].chain.end()) return true;
    return false;
  }
  // The label of the first control outside `control` that acts on a click
  // (a button, a check box) and that a click reached after the first
  // `since`; empty for none. A press on nothing that acts changes nothing.
  static std::string OtherThan(const wxObject* control, size_t since) {
    const std::vector<Click>& seen = Get().seen_;
    for (size_t i = since; i < seen.size(); ++i)
      if (seen[i].acts && std::find(seen[i].chain.begin(), seen[i].chain.end(), control) == seen[i].chain.end())
        return seen[i].label.empty() ? std::string("(unlabelled)") : seen[i].label;
    return std::string();
  }

  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_LEFT_DOWN && type != wxEVT_BUTTON && type != wxEVT_CHECKBOX) return Event_Skip;
    // An event passed on to the parents may come again: the questions asked above do not mind.
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    Click click;
    click.acts = type != wxEVT_LEFT_DOWN;
    for (wxWindow* w = window; w; w = w->IsTopLevel() ? nullptr : w->GetParent()) {
      click.chain.push_back(w);
      click.acts |= dynamic_cast<wxAnyButton*>(w) || dynamic_cast<wxCheckBox*>(w) || dynamic_cast<CheckBox*>(w);
    }
    if (window) click.label = window->GetLabel().utf8_string();
    seen_.push_back(std::move(click));
    return Event_Skip;
  }

  // Made before the first click and kept to the end: the toolkit's filter chain holds it.
  static ClickWatch& Get() {
    static ClickWatch* watch = [] {
      auto* made = new ClickWatch;
      wxEvtHandler::AddFilter(made);
      return made;
    }();
    return *watch;
  }

 private:
  struct Click {
    std::vector<const wxObject*> chain;  // the window and the windows around it, up to its top-level window
    bool acts = false;
    std::string label;
  };
  std::vector<Click> seen_;
};

// Whether the toolkit shows the button lit by the pointer over it: it had the
// pointer's crossing into the button from the X server.
bool ButtonUnderPointer(wxWindow* window) {
  GtkWidget* widget = dynamic_cast<wxButton*>(window) ? window->GetHandle() : nullptr;
  return widget && (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_PRELIGHT);
}

class ScriptRunner : public wxTimer {
 public:
  explicit ScriptRunner(wxFrame* frame) : frame_(frame) {}

  static constexpr int kStepMs = 10;

  void Notify() override {
    // A wait sleeps until its end rather than looking every step: an idle
    // program under a script stays idle.
    const auto now = std::chrono::steady_clock::now();
    if (now < waitUntil_) {
      Start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(waitUntil_ - now).count()));
      return;
    }
    if (GetInterval() != kStepMs) Start(kStepMs);
    // A wait for a condition looks at every step until it holds or its limit
    // passes: a busy machine takes longer, never a different path.
    if (until_) {
      if (!until_() && now < untilLimit_) return;
      if (!until_()) {
        const std::string why = untilWhy_ ? untilWhy_() : std::string();
        QTV_TestReport("Waited for %s: not within %ld ms%s%s", untilWhat_.c_str(), untilMs_,
                       why.empty() ? "" : "; last seen: ", why.c_str());
      }
      until_ = nullptr;
      untilWhy_ = nullptr;
    }
    // A step whose input the toolkit delivers at once (a simulated click on a
    // dialog window's button) may run the event loop: the next steps wait
    // for this one instead of running inside it.
    if (runningStep_) return;
    while (!g_script.empty()) {
      const std::string line = g_script.front();
      g_script.pop_front();
      runningStep_ = true;
      const bool goOn = RunStep(line);
      runningStep_ = false;
      if (!goOn) return;  // a wait: go on at a later tick
    }
    if (!g_closeTrigger.empty() && !FileExists(g_closeTrigger)) return;
    if (closeRequested_ || !frame_ || !frame_->IsShown()) return;
    closeRequested_ = true;
    Stop();
    frame_->Close();
  }

 private:
  wxPoint Centre(wxWindow* window) const {
    const wxRect r = window->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
  }

  // Motion events over the script panel, which does nothing with them: with
  // the filter chain in front, and with the toolkit's dispatch alone (the
  // chain switched off by the timer-work flag). One line per round.
  void RunFilterBench(App& app, int events, int rounds) {
    QTV_LogLevelScope quiet(0);
    panel_->Bind(wxEVT_MOTION, [](wxMouseEvent&) {});
    auto run = [&] {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < events; ++i) {
        wxMouseEvent motion(wxEVT_MOTION);  // a fresh event each time: a processed one is not filtered again
        motion.SetEventObject(panel_);
        motion.m_x = i & 63;
        panel_->GetEventHandler()->ProcessEvent(motion);
      }
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int r = 0; r < rounds; ++r) {
      const double ours = run();
      app.SetTimerWorkEnabled(false);
      const double ref = run();
      app.SetTimerWorkEnabled(true);
      QTV_TestReport("Filter bench %.9f %.9f", ours, ref);
    }
  }

  // The selection of the scene's meshes: "all", "clear", "preset <name>" (the
  // selection stored as a preset, which is left highlighted), "unhighlight"
  // (no preset highlighted) and "count" (the selected vertices reported).
  static void RunSelectionStep(const std::string& what, std::istringstream& in) {
    QTV_SelectionManager* selections = QTV_GetSelectionManager();
    if (!selections) return;
    if (what == "all") {
      selections->SelectAll();
    } else if (what == "clear") {
      selections->ClearSelection();
    } else if (what == "preset") {
      std::string name;
      in >> name;
      selections->CreateSelectionPreset(name.c_str());
    } else if (what == "unhighlight") {
      selections->ClearHighlightsExcept(nullptr);
    } else if (what == "count") {
      selections->RecountSelectedVertices();
      int highlighted = 0;
      for (QTV_BaseClass* preset : selections->GetPresetTree()->GetMembers())
        highlighted += preset && preset->IsHighlighted();
      QTV_TestReport("Selected vertices: %d, highlighted presets: %d", selections->GetSelectedVertexCount(), highlighted);
    }
  }

  // Answers false when the script waits.
  bool RunStep(const std::string& line) {
    std::istringstream in(line);
    std::string verb, arg;
    in >> verb >> arg;
    App* app = App::Get();
    if (verb == "wait") {
      const long ms = std::max(1L, std::atol(arg.c_str()));
      waitUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      Start(static_cast<int>(ms));
      return false;
    }
    if (verb == "waitfor") {
      // "waitfor <condition> [limit ms]": the next steps run once the
      // condition holds ("thawed": the script panel is no longer frozen;
      // "laidout": the canvas and its viewports have their size;
      // "gone": the script panel's children are deleted; "dialog": a dialog
      // window shows; "nodialog": none shows; "resting": the main window's
      // repaint tick has stopped for want of work; "mapped": every shown
      // top-level window is mapped on the X server; any other word names a file,
      // which the test makes once what it does outside the program is done),
      // or after the limit, which is reported.
      long limit = 0;
      in >> limit;
      std::function<bool()> condition;
      if (arg == "thawed")
        condition = [this] { return !panel_ || !panel_->IsFrozen(); };
      else if (arg == "gone")
        condition = [this] {
          for (auto& child : children_)
            if (child) return false;
          return true;
        };
      else if (arg == "dialog")
        condition = [] { return AnyDialogShown(); };
      else if (arg == "nodialog")
        condition = [] { return !AnyDialogShown(); };
      else if (arg == "laidout")  // the canvas and its viewports have their size
        condition = [] { return ViewportsLaidOut(); };
      else if (arg == "canvasfocus")  // the keys are on the canvas
        condition = [] {
          wxWindow* canvas = GetCanvasWindow();
          return canvas && wxWindow::FindFocus() == canvas;
        };
      else if (arg == "resting")
        condition = [] { return MainWindow::Get() && MainWindow::Get()->IsRepaintTickResting(); };
      else if (arg == "mapped")
        condition = [] { return EveryShownWindowMapped(); };
      else
        condition = [arg] { return FileExists(arg); };
      WaitUntil(arg, std::move(condition), limit);
      return false;
    }
    if (verb == "xwindows") {
      // Every shown top-level window with its window on the X server, for the
      // tests that look at what the window manager made of them.
      for (wxWindow* window : wxTopLevelWindows) {
        if (!window->IsShown()) continue;
        if (const unsigned long id = GetX11WindowOf(window)) QTV_TestReport("X window 0x%lx %s", id, WindowRole(app, window));
      }
      return true;
    }
    if (verb == "waitwindow") {
      // "waitwindow <role>": the script goes on once a window of that role shows.
      std::string rest;
      std::getline(in, rest);
      const std::string role = arg + rest;
      for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShown() && role == WindowRole(app, window)) return true;
      g_script.push_front(line);
      waitUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepMs);
      Start(kStepMs);
      return false;
    }
    if (verb == "focused") {
      // The window that has the keyboard focus: the canvas, another window of
      // the main window, a window of another top-level window, or none.
      wxWindow* focus = wxWindow::FindFocus();
      wxWindow* top = focus ? wxGetTopLevelParent(focus) : nullptr;
      const char* where = !focus ? "none"
                          : focus == GetCanvasWindow() ? "the canvas"
                          : top == frame_ ? "the main window"
                                          : "another window";
      QTV_TestReport("Focus: %s", where);
      return true;
    }
    if (verb == "dragready" || verb == "dragstep" || verb == "dragpaint") return RunDragStep(verb, arg, in);
    if (verb == "settled" || verb == "strokestep" || verb == "strokeup") return RunStrokeStep(verb, arg, in);
    if (verb == "highlightmap") return HighlightMap(arg, in);
    if (verb == "exportrebuilt") {
      // The next steps run once the export window was built again for the
      // type chosen in it.
      WaitUntil("the export window rebuilt", [] { return !QTV_IsEventPending(eEventRebuildExportWindow); }, 0);
      return false;
    }
    if (verb == "keydown" || verb == "keyup" || verb == "key") {
      int modifiers = 0;
      in >> modifiers;
      const int code = KeyCodeOf(arg);
      if (verb != "keyup") sim_.KeyDown(code, modifiers);
      if (verb != "keydown") sim_.KeyUp(code, modifiers);
    } else if (verb == "keypair") {
      // Two presses of the key `gap` ms apart, handed to the focused window in
      // one step (as the toolkit hands over key events), so that no repaint
      // comes between them. The gap is given to the hotkeys' repeat gate as
      // the time of the second press, whatever the first one took to run.
      int gap = 0;
      in >> gap;
      const int code = KeyCodeOf(arg);
      for (int press = 0; press < 2; ++press) {
        if (press) QTV_HotkeyManager::SetGateReadingForNextPress(static_cast<float>(gap) / 1000.0f);
        wxWindow* focus = wxWindow::FindFocus();
        if (!focus) break;
        for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP}) {
          wxKeyEvent key(type);
          key.m_keyCode = code;
          key.SetEventObject(focus);
          focus->GetEventHandler()->ProcessEvent(key);
        }
      }
      QTV_HotkeyManager::SetGateReadingForNextPress(-1.0f);
    } else if (verb == "focus") {
      wxWindow* target = arg == "dialogtext" && dialog_ ? static_cast<wxWindow*>(dialog_->text) : nullptr;
      wxWindow* top = arg == "main" ? static_cast<wxWindow*>(frame_) : static_cast<wxWindow*>(dialog_);
      if (!top) return true;
      top->Raise();
      sim_.MouseMove(Centre(top));
      if (target)
        target->SetFocus();
      else if (app)
        app->CreateHiddenFocusWidget(top);
    } else if (verb == "dialog") {
      dialog_ = new ScriptDialog;
      dialog_->ShowWindow();
    } else if (verb == "drift" && dialog_) {
      // "drift <moves>": the script dialog moves on its own for a while.
      dialog_->Drift(std::atoi(arg.c_str()));
    } else if (verb == "click" && dialog_) {
      // "click": the script dialog's button clicked (its handler reports "Button clicked").
      const PressEnd how = ClickAsTheUser(line, PressPlan{"the dialog's button",
                                                          [this]() -> wxWindow* { return dialog_ ? dialog_->button : nullptr; },
                                                          AimAtCentre, TakenByIt});
      if (how == PressEnd::kWaiting) return false;
      ReportPress("Clicked the dialog's button", how);
    } else if (verb == "print" && arg == "dialogtext" && dialog_) {
      QTV_TestReport("Dialog text: %s", dialog_->text->GetValue().utf8_str().data());
    } else if (verb == "arm") {
      ArmHotkeyAssignmentForCommand("", arg, -1, false);
    } else if (verb == "throw") {
      RunThrowingAction("scripted failure");
    } else if (verb == "holdwrite") {
      // "holdwrite <file>": a whole-file write of the file begins and stays
      // under way until the program ends, as a long save would.
      static std::vector<std::unique_ptr<QTV_SafeFileWriter>> held;
      auto writer = std::make_unique<QTV_SafeFileWriter>(arg.c_str());
      if (FILE* file = writer->File()) {
        fputs("an unfinished write", file);
        fflush(file);
      }
      QTV_TestReport("Writing %s", writer->File() ? writer->TemporaryPath().c_str() : writer->Error().c_str());
      held.push_back(std::move(writer));
    } else if (verb == "fault" && app) {
      // "fault": a handler run through the application faults; "fault worker": a worker thread does.
      if (arg == "worker") {
        std::thread(&ScriptHandler::Crash).join();
      } else {
        ScriptHandler handler("");
        wxCommandEvent event(wxEVT_BUTTON);
        app->HandleEvent(&handler, wxCommandEventHandler(ScriptHandler::Fault), event);
      }
    } else if (verb == "busytitle") {
      // The busy handler at each step of a busy period, then once after it.
      QTV_OS::StartBusy();
      for (int i = std::atoi(arg.c_str()); i > 0; --i) UpdateWindowTitle();
      QTV_OS::StopBusy();
      UpdateWindowTitle();
      UpdateWindowTitle();
    } else if (verb == "option" && app) {
      int value = 0;
      in >> value;
      SetOption(*app, arg, value != 0);
    } else if (verb == "options" && app) {
      QTV_TestReport("Options %d %d %d %d %d %d", app->GetDoPromptforHotkeyAssignment(), app->GetShowHoverHints(),
                     app->GetCanToggleLeftPanel(), app->GetCanToggleRightPanel(), app->GetCanToggleTopPanel(),
                     app->GetCanToggleBottomPanel());
    } else if (verb == "theme" && app) {
      app->OnColorThemeChanged(std::atoi(arg.c_str()));
    } else if (verb == "themeinfo" && app) {
      ReportTheme(*app);
    } else if (verb == "panel" && app) {
      // A program panel in the main window with two children, for the freeze cycle.
      panel_ = new PanelBase(frame_, wxPoint(40, 40), wxSize(120, 120));
      for (int i = 0; i < 2; ++i) children_.emplace_back(new PanelBase(panel_, wxPoint(10, 10 + 50 * i), wxSize(80, 40)));
      panel_->Show();
    } else if (verb == "updatetwice" && app && panel_) {
      app->UpdateInterface();
      app->UpdateInterface();
      QTV_TestReport("Frozen after two updates: %d", panel_->IsFrozen());
      app->ThawAllWindows();
      QTV_TestReport("Frozen after one thaw: %d", panel_->IsFrozen());
    } else if (verb == "update" && app && panel_) {
      app->UpdateInterface();
      QTV_TestReport("Frozen after an update: %d", panel_->IsFrozen());
    } else if (verb == "frozen" && panel_) {
      QTV_TestReport("Frozen: %d", panel_->IsFrozen());
    } else if (verb == "freezethread" && app && panel_) {
      std::thread([app] { app->FreezeAllWindows(); }).join();
      QTV_TestReport("Frozen from a worker: %d %d", app->HasFrozenWindows(), panel_->IsFrozen());
    } else if (verb == "stage" && app && panel_) {
      app->StageChildrenForDeletion(panel_);
      int shown = 0;
      for (auto& child : children_) shown += child && child->IsShown();
      QTV_TestReport("Staged, shown: %d", shown);
    } else if (verb == "alive") {
      int alive = 0;
      for (auto& child : children_) alive += child.get() != nullptr;
      QTV_TestReport("Alive: %d", alive);
    } else if (verb == "pointer") {
      strokePointerKnown_ = false;
      // The canvas at a quarter of its size from its top-left corner, clear of centred dialogs.
      wxWindow* target = arg == "panel" ? static_cast<wxWindow*>(panel_) : GetCanvasWindow();
      if (target && target == panel_) sim_.MouseMove(Centre(target));
      if (target && target != panel_) {
        // "pointer centre": the middle of the canvas.
        const int part = arg == "centre" ? 2 : 4;
        const wxRect r = target->GetScreenRect();
        sim_.MouseMove(r.x + r.width / part, r.y + r.height / part);
      }
    } else if (verb == "wheel" && dialog_) {
      // A wheel event at the dialog's text field, wherever the pointer is.
      wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
      wheel.SetEventObject(dialog_->text);
      wheel.m_wheelRotation = 120;
      wheel.m_wheelDelta = 120;
      const bool consumed = dialog_->text->GetEventHandler()->ProcessEvent(wheel);
      wxPoint at;
      wxWindow* under = wxFindWindowAtPointer(at);
      QTV_TestReport("Wheel processed: %d (under the pointer: %s)", consumed,
                     under == GetCanvasWindow() ? "the canvas" : under ? wxString(under->GetClassInfo()->GetClassName()).utf8_str().data() : "nothing");
    } else if (verb == "filterbench" && app && panel_) {
      int rounds = 1;
      in >> rounds;
      RunFilterBench(*app, std::atoi(arg.c_str()), rounds);
    } else if (verb == "mousedown") {
      sim_.MouseDown();
    } else if (verb == "mouseup") {
      sim_.MouseUp();
    } else if (verb == "menuframe" && app) {
      // The menu frame's place against the main window's client origin, whether it is on
      // screen, and the main window's own place (position + client-area origin) and size.
      wxFrame* menu = app->GetMenuFrame();
      const wxPoint origin = frame_->ClientToScreen(wxPoint(0, 0));
      const wxRect r = menu ? menu->GetRect() : wxRect();
      const wxPoint main = frame_->GetPosition() + frame_->GetClientAreaOrigin() - origin;
      QTV_TestReport("Menu frame %p at +%d+%d size %dx%d shown %d main at %+d%+d size %dx%d", static_cast<void*>(menu),
                     r.x - origin.x, r.y - origin.y, r.width, r.height, menu && menu->IsShownOnScreen(), main.x,
                     main.y, frame_->GetSize().x, frame_->GetSize().y);
    } else if (verb == "showmenuframe" && app) {
      app->UpdateInterfaceAndShowMenuFrame();
    } else if (verb == "recreatewindows" && app) {
      app->CreateAllWindows();
      QTV_TestReport("Windows made again, staged: %d", app->HasStagedWindows());
    } else if (verb == "action" && app && app->GetEventDispatch()) {
      int value = -1;
      in >> value;
      const bool ran = app->GetEventDispatch()->RunActionByName(arg.c_str(), value);
      QTV_TestReport("Action %s %s", arg.c_str(), ran ? "ran" : "unknown");
    } else if (verb == "menu" && frame_->GetMenuBar()) {
      // The item `label` of the top menu `arg` chosen as a click would choose it.
      std::string label;
      std::getline(in >> std::ws, label);
      wxMenuBar* bar = frame_->GetMenuBar();
      const int index = bar->FindMenu(wxString::FromUTF8(arg));
      wxMenu* menu = index == wxNOT_FOUND ? nullptr : bar->GetMenu(index);
      if (menu) {
        wxMenuEvent open(wxEVT_MENU_OPEN, 0, menu);
        open.SetEventObject(frame_);
        frame_->GetEventHandler()->ProcessEvent(open);
      }
      // Labels compare without mnemonics, accelerators and a trailing ellipsis.
      const auto bare = [](const wxString& text) {
        wxString stripped = wxStripMenuCodes(text);
        if (stripped.EndsWith("...")) stripped.RemoveLast(3);
        return stripped.Strip(wxString::both);
      };
      int item = wxNOT_FOUND;
      std::string labels;
      for (wxMenuItem* entry : menu ? menu->GetMenuItems() : wxMenuItemList()) {
        if (entry->IsSeparator()) continue;
        labels += " [" + std::string(entry->GetItemLabelText().utf8_str().data()) + "]";
        if (item == wxNOT_FOUND && bare(entry->GetItemLabel()) == bare(wxString::FromUTF8(label))) item = entry->GetId();
      }
      QTV_TestReport("Menu %s > %s %s%s", arg.c_str(), label.c_str(), item == wxNOT_FOUND ? "not found among" : "chosen",
                     item == wxNOT_FOUND ? labels.c_str() : "");
      if (item != wxNOT_FOUND) menu->SendEvent(item);
    } else if (verb == "selection") {
      RunSelectionStep(arg, in);
    } else if (verb == "viewports") {
      // A size the window manager gave the frame reaches the canvas and its
      // viewports with the frame's relayout a moment later: the report waits
      // for it, or it would give the sizes from before.
      const auto relayoutPending = [] {
        MainWindow* main = MainWindow::Get();
        return main && main->GetResizeStopwatch().IsRunning();
      };
      if (relayoutPending() && !pressWaited_) {
        pressWaited_ = true;
        g_script.push_front(line);
        WaitUntil("the frame's relayout", [relayoutPending] { return !relayoutPending(); }, 0);
        return false;
      }
      pressWaited_ = false;
      ReportViewports();
    } else if (verb == "slots") {
      ReportEmptyInterfaceSlots();
    // ---- Export and import windows: the shown dialog windows' texts, entries and buttons ----
    } else if (verb == "dialogshows") {
      // "dialogshows <text>": whether a shown dialog window shows the text.
      std::string rest;
      std::getline(in, rest);
      const std::string text = arg + rest;
      QTV_TestReport("Dialog shows %s: %s", text.c_str(), FindInShownDialogs<wxStaticText>(text) ? "yes" : "no");
    } else if (verb == "enter") {
      // "enter <row label>|<text>": the text into the entry (or number field) of that row.
      std::string rest;
      std::getline(in, rest);
      const std::string line = arg + rest;
      const size_t bar = line.find('|');
      wxWindow* field = bar == std::string::npos ? nullptr : FieldOfRow(line.substr(0, bar));
      if (field) static_cast<wxTextCtrl*>(field)->SetValue(wxString::FromUTF8(line.substr(bar + 1)));
      QTV_TestReport("Entered %s %s", line.c_str(), field ? "done" : "not found");
    } else if (verb == "press") {
      // "press <label>": a click on the shown dialog window's button.
      std::string rest;
      std::getline(in, rest);
      const std::string label = arg + rest;
      wxWindow* button = FindInShownDialogs<wxButton>(label);
      // A click under way goes on whatever it did to the dialog.
      const bool underWay = pressLine_ == line;
      // A dialog that is still on its way is waited for: the press runs
      // again once its button shows (or once the wait's limit has passed).
      if (!button && !pressWaited_ && !underWay) {
        pressWaited_ = true;
        g_script.push_front(line);
        WaitUntil("the button " + label, [label] { return FindInShownDialogs<wxButton>(label) != nullptr; },
                  kPressWaitLimitMs);
        return false;
      }
      pressWaited_ = false;
      PressEnd how = PressEnd::kGone;
      if (button || underWay) {
        how = ClickAsTheUser(line, PressPlan{"the button " + label,
                                             [label] { return FindInShownDialogs<wxButton>(label); }, AimAtCentre,
                                             TakenByIt});
        if (how == PressEnd::kWaiting) return false;
      }
      ReportPress("Pressed " + label, how);
    } else if (verb == "tick") {
      // "tick <label>": a click on the shown dialog window's check box of that label when it is not ticked.
      std::string rest;
      std::getline(in, rest);
      const std::string label = arg + rest;
      const auto titleOf = [label]() -> wxWindow* {
        wxWindow* title = FindInShownDialogs<wxStaticText>(label);
        return title && dynamic_cast<CheckBox*>(title->GetParent()) ? title : nullptr;
      };
      wxWindow* title = titleOf();
      auto* box = title ? static_cast<CheckBox*>(title->GetParent()) : nullptr;
      if (pressLine_ == line || (box && !box->GetValue())) {
        // Taken once the box shows the tick.
        const PressEnd how = ClickAsTheUser(line, PressPlan{"the check box " + label, titleOf, AimAtCentre,
                                                            [titleOf](const wxObject*, size_t) {
                                                              wxWindow* t = titleOf();
                                                              return t && static_cast<CheckBox*>(t->GetParent())->GetValue();
                                                            }});
        if (how == PressEnd::kWaiting) return false;
        ReportPress("Ticked " + label, how);
      } else {
        QTV_TestReport("Ticked %s %s", label.c_str(), !box ? "not found" : "already");
      }
    } else if (verb == "choose") {
      // "choose <row label>|<item>": the item chosen in that row's list, as its menu chooses it.
      std::string rest;
      std::getline(in, rest);
      const std::string line = arg + rest;
      const size_t bar = line.find('|');
      ComboBox* box = bar == std::string::npos ? nullptr : ControlOfRow<ComboBox>(line.substr(0, bar));
      const wxString item = bar == std::string::npos ? wxString() : wxString::FromUTF8(line.substr(bar + 1));
      const int index = box ? ChooseListed(box, item) : wxNOT_FOUND;
      QTV_TestReport("Chose %s %s", line.c_str(), index != wxNOT_FOUND ? "done" : "not found");
    } else if (verb == "objectbounds") {
      QTV_ObjectManager* objects = QTV_GetObjectManager();
      QTV_Object* object = objects ? static_cast<QTV_Object*>(objects->GetCurrentObject()) : nullptr;
      QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
      if (mesh) {
        const QTV_MeshBounds& b = mesh->GetBounds();
        QTV_TestReport("Object %s size %.6g %.6g %.6g", object->GetName().c_str(), b.maximum[0] - b.minimum[0],
                       b.maximum[1] - b.minimum[1], b.maximum[2] - b.minimum[2]);
      } else {
        QTV_TestReport("%s", "Object none");
      }
    // ---- end of the export and import windows ----
    } else if (verb == "varnock") {
      // "varnock <what> [argument]": the conversion program's own steps.
      std::string rest;
      std::getline(in, rest);
      rest.erase(0, rest.find_first_not_of(' '));
      RunVarnockStep(app, arg, rest);
    // ---- The conversion wizard ----
    } else if (verb == "tool") {
      // "tool <name>": the tool becomes current, as a press on its icon makes it.
      std::string rest;
      std::getline(in, rest);
      const std::string name = arg + rest;
      QTV_ToolManager* tools = QTV_ToolManager::GetActive();
      QTV_Tool* tool = tools ? tools->FindTool(name.c_str()) : nullptr;
      if (tool) tools->SetCurrentTool(tool->toolList, tool);
      QTV_TestReport("Tool %s %s", name.c_str(), tool ? "chosen" : "not found");
    } else if (verb == "wizard") {
      // "wizard": the shown page of the conversion wizard.
      WizardWindow* page = ShownWizardPage();
      QTV_TestReport("Wizard page %s", page ? page->GetTitle().utf8_string().c_str() : "none");
    } else if (verb == "wizardpress") {
      // "wizardpress <label>": a click on the shown wizard page's button.
      std::string rest;
      std::getline(in, rest);
      const std::string label = arg + rest;
      WizardWindow* page = ShownWizardPage();
      wxButton* button = page ? FindButton(page, label) : nullptr;
      QTV_TestReport("Wizard pressed %s %s", label.c_str(), button ? "done" : "not found");
      if (button) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
      }
    } else if (verb == "wizardenter") {
      // "wizardenter <text>": the text into the shown wizard page's path field.
      std::string rest;
      std::getline(in, rest);
      WizardWindow* page = ShownWizardPage();
      wxTextCtrl* field = page ? page->GetPathField() : nullptr;
      if (field) field->ChangeValue(wxString::FromUTF8(arg + rest));
      QTV_TestReport("Wizard entered %s", field ? "done" : "not found");
    } else if (verb == "wizardclose") {
      // "wizardclose": the close box of the shown wizard page.
      WizardWindow* page = ShownWizardPage();
      QTV_TestReport("Wizard closed %s", page ? "done" : "not found");
      if (page) page->Close();
    } else if (verb == "objectmaps") {
      // Every object of the scene with the map bound to its first material's Color channel.
      QTV_ObjectManager* objects = QTV_GetObjectManager();
      int count = 0;
      for (auto queue = objects ? objects->GetObjectQueue(0) : QTV_RootClassQueue<QTV_Object*>(); !queue.empty();
           queue.pop_front(), ++count) {
        QTV_Object* object = queue;
        QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
        QTV_Material* material = mesh && mesh->GetMaterialListCount() > 0 ? mesh->GetMaterialAt(0) : nullptr;
        auto* color = material ? static_cast<QTV_MaterialChannel*>(material->Color) : nullptr;
        QTV_MaterialMapSource* map = color ? color->GetBoundMapSource() : nullptr;
        QTV_TestReport("Object %s material %s Color %s %dx%d", object ? object->GetName().c_str() : "?",
                       material ? material->GetName().c_str() : "none", map ? map->GetName().c_str() : "none",
                       map ? map->GetWidth() : 0, map ? map->GetHeight() : 0);
      }
      QTV_TestReport("Objects %d", count);
    } else if (verb == "objectmorphs") {
      // The current object's vertex count and morphs.
      QTV_ObjectManager* objects = QTV_GetObjectManager();
      QTV_Object* object = objects ? static_cast<QTV_Object*>(objects->GetCurrentObject()) : nullptr;
      QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
      std::string names;
      for (auto queue = mesh ? mesh->GetMorphContainer().GetMorphQueue() : QTV_RootClassQueue<QTV_Morph*>();
           !queue.empty(); queue.pop_front())
        names += std::string(" ") + static_cast<QTV_Morph*>(queue)->GetName().c_str();
      QTV_TestReport("Object %s vertices %d morphs%s", object ? object->GetName().c_str() : "none",
                     mesh ? mesh->GetVertexCount() : 0, names.c_str());
    } else if (verb == "morphunions") {
      // Every union of the morph tree with the objects its live members belong to.
      QTV_MorphManager* morphs = QTV_GetMorphManager();
      QTV_List<QTV_MorphUnion*> unions;
      if (morphs) QTV_CollectMorphUnions(morphs->GetUnionTree(), false, unions);
      for (QTV_MorphUnion* morphUnion : unions) {
        std::string owners;
        for (uint32_t id : morphUnion->members)
          if (QTV_Morph* morph = QTV_MorphUnion::Resolve(id)) {
            QTV_Mesh* mesh = QTV_MeshFromID(morph->owningMeshID);
            QTV_Object* owner = mesh ? mesh->GetOwnerObject() : nullptr;
            owners += std::string(" ") + (owner ? owner->GetName().c_str() : "?");
          }
        QTV_TestReport("Morph union %s on%s", morphUnion->GetName().c_str(), owners.empty() ? " nothing" : owners.c_str());
      }
      QTV_TestReport("Morph unions %d", static_cast<int>(unions.size()));
    } else if (verb == "channelstrength" && app && app->GetEventDispatch()) {
      // "channelstrength <material>|<channel>|<percent>": that channel of the
      // scene's first material of that name highlighted alone, as a click on
      // its row of the manager tree leaves it, and its strength row set to
      // the value, as the row's number field hands it on.
      std::string rest;
      std::getline(in, rest);
      std::istringstream fields(arg + rest);
      std::string materialName, channelName, percent;
      std::getline(fields, materialName, '|');
      std::getline(fields, channelName, '|');
      std::getline(fields, percent);
      QTV_ObjectManager* objects = QTV_GetObjectManager();
      QTV_MaterialChannel* channel = nullptr;
      for (auto queue = objects ? objects->GetObjectQueue(0) : QTV_RootClassQueue<QTV_Object*>(); !queue.empty() && !channel;
           queue.pop_front()) {
        QTV_Object* object = queue;
        QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
        for (int32_t i = 0; mesh && !channel && i < mesh->GetMaterialListCount(); ++i) {
          QTV_Material* material = mesh->GetMaterialAt(i);
          if (material && materialName == material->GetName().c_str())
            channel = material->FindChannelByName(channelName.c_str());
        }
      }
      // The command the channel's strength row is bound to.
      const EventCommand action =
          ActionCommand("MaterialChannelStrengthChanged", channel ? static_cast<int32_t>(channel->GetID()) : -1);
      if (channel && !action.IsEmpty()) {
        if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->ClearHighlightsExcept(nullptr);
        channel->SetHighlighted(true);
        QTVwxFloatEvent value(QTVwxEVT_FLOAT, 0, static_cast<float>(std::atof(percent.c_str())));
        RunEventCommand(action, value, action.id);
      }
      QTV_TestReport("Channel strength %s|%s|%s %s, now %g", materialName.c_str(), channelName.c_str(), percent.c_str(),
                     !channel ? "channel not found" : action.IsEmpty() ? "row greyed" : "run",
                     channel ? channel->Strength * 100.0f : -1.0f);
    } else if (verb == "drop") {
      // "drop <file>[,<file>...]": the files handed to the canvas's drop target as a drop of them.
      std::string rest;
      std::getline(in, rest);
      std::istringstream list(arg + rest);
      wxArrayString names;
      for (std::string name; std::getline(list, name, ',');) names.Add(wxString::FromUTF8(name));
      wxWindow* canvas = GetCanvasWindow();
      auto* target = canvas ? dynamic_cast<ViewportDropTarget*>(canvas->GetDropTarget()) : nullptr;
      const bool accepted = target && target->OnDropFiles(0, 0, names);
      QTV_TestReport("Dropped %d files: %s", static_cast<int>(names.size()), accepted ? "accepted" : "refused");
    } else if (verb == "maps") {
      // Every map source of the map tree with its size and its mask's.
      QTV_MapManager* maps = QTV_GetMapManager();
      QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
      if (QTV_TreeGroup* tree = maps ? maps->GetMapTree() : nullptr) QTV_TreeGroup::CollectMapSources(tree, sources, false);
      int count = 0;
      for (; !sources.empty(); sources.pop_front(), ++count) {
        QTV_MaterialMapSource* source = sources;
        QTV_TestReport("Map %s %dx%d mask %dx%d", source->GetName().c_str(), source->GetWidth(), source->GetHeight(),
                       source->GetMask().GetWidth(), source->GetMask().GetHeight());
      }
      QTV_TestReport("Maps %d", count);
    // ---- Image layers: the rows of the layer page, and the canvas drawn ----
    } else if (verb == "layerrows") {
      // Every shown row of the image-layer page, top to bottom, as it shows its layer.
      std::vector<LayerPanel*> rows = ShownLayerRows();
      for (size_t i = 0; i < rows.size(); ++i) {
        LayerPanel* row = rows[i];
        ComboBox* blend = row->GetBlendTypeChooser();
        FloatSpinCtrl* strength = row->GetStrengthSpinner();
        const std::string value = strength ? std::to_string(static_cast<int>(std::lround(strength->GetValue()))) : "-";
        QTV_TestReport("Layer row %d %s|state %s|current %d|blend %s|strength %s", static_cast<int>(i),
                       row->GetNameLabel() ? row->GetNameLabel()->GetLabel().utf8_string().c_str() : "?",
                       row->GetStateIconName(), row->GetCurrentMarker() != nullptr,
                       blend ? blend->GetValue().utf8_string().c_str() : "-", value.c_str());
      }
      QTV_TestReport("Layer rows %d", static_cast<int>(rows.size()));
    } else if (verb == "layerblend" || verb == "layerstrength") {
      // "layerblend <layer>|<type name>": the type chosen in the row's list,
      // as its menu chooses it; "layerstrength <layer>|<percent>": the value
      // typed into the row's strength field.
      std::string rest;
      std::getline(in, rest);
      const std::string line = arg + rest;
      const size_t bar = line.find('|');
      const std::string name = line.substr(0, bar), value = bar == std::string::npos ? "" : line.substr(bar + 1);
      LayerPanel* row = nullptr;
      for (LayerPanel* each : ShownLayerRows())
        if (each->GetNameLabel() && each->GetNameLabel()->GetLabel().utf8_string() == name) row = each;
      bool done = false;
      if (ComboBox* box = row && verb == "layerblend" ? row->GetBlendTypeChooser() : nullptr) {
        const int index = box->GetItems().Index(wxString::FromUTF8(value));
        if (index != wxNOT_FOUND) {
          box->SetValue(wxString::FromUTF8(value));
          wxCommandEvent choice(wxEVT_COMBOBOX, box->GetId());
          choice.SetEventObject(box);
          choice.SetInt(index);
          box->GetEventHandler()->ProcessEvent(choice);
          done = true;
        }
      } else if (FloatSpinCtrl* spin = row && verb == "layerstrength" ? row->GetStrengthSpinner() : nullptr) {
        if (spin->GetTextCtrl()) {
          spin->GetTextCtrl()->SetValue(wxString::FromUTF8(value));
          done = true;
        }
      }
      QTV_TestReport("Layer %s %s %s", verb == "layerblend" ? "blend" : "strength", line.c_str(),
                     done ? "done" : "not found");
      if (done && verb == "layerstrength") {
        // The field hands its number on through the toolkit's queue: the
        // next steps run once the layer has it.
        const uint32_t id = static_cast<uint32_t>(row->GetLayerId());
        const float wanted = row->GetStrengthSpinner()->GetValue() * 0.01f;
        WaitUntil("the layer's strength", [id, wanted] {
          QTV_MapLayer* layer = QTV_MapLayer_FromId(id);
          return !layer || std::fabs(layer->GetStrength() - wanted) < 1e-4f;
        }, 0);
        return false;
      }
    // ---- Settled: the work a step set off done and drawn ----
    } else if (verb == "waitsettled") {
      // "waitsettled [limit ms]": the next steps run once the program is at
      // rest and the canvas shows it: no progress window up, timer work
      // running, no window frozen, no redraw asked for, every shown viewport
      // drawn whole, and since that state began at least two engine pump
      // passes (which run the events a step posted: an import's view reset,
      // a dialog window's rebuild) and a paint of the canvas. Anything that
      // breaks the rest (a posted event asking for a redraw) starts the wait
      // again. A dialog window may stay up ("waitfor nodialog" waits for it
      // to go).
      // The limit is the step's first word.
      const long limit = std::atol(arg.c_str());
      struct Rest {
        bool since = false;
        int32_t paints = 0;
        int pumps = 0;
        std::chrono::steady_clock::time_point askedAt;
        std::string why;
        int breaks = 0;  // rests that ended before they were drawn
      };
      auto rest = std::make_shared<Rest>();
      auto* canvas = dynamic_cast<QTV::GUI::GLCanvas*>(GetCanvasWindow());
      WaitUntil("the program settled and drawn", [rest, canvas] {
        App* now = App::Get();
        QTV_Engine* engine = QTV_Engine::GetInstance();
        const char* why = !now || !engine || !canvas ? "no program"
                          : !now->IsReady()               ? "not ready"
                          : !now->IsTimerWorkEnabled()    ? "timer work held"
                          : now->HasFrozenWindows()       ? "frozen windows"
                          : engine->IsRedrawRequested()   ? "a redraw asked for"
                                                          : nullptr;
        for (wxWindow* window : wxTopLevelWindows)
          if (!why && window->IsShown() && dynamic_cast<wxProgressDialog*>(window)) why = "a progress window";
        QTV_ViewportManager* viewports = QTV_GetViewportManager();
        for (int32_t i = 0; !why && viewports && i < QTV_ViewportManager::kViewportCount; ++i)
          if (QTV_Viewport* v = viewports->GetViewport(i); v && v->Shown && v->HasArea() && v->RedrawLevel > 0)
            why = "a viewport to draw";
        if (why) {
          if (rest->since) ++rest->breaks;
          rest->why = why;
          if (MainWindow* frame = MainWindow::Get(); frame && frame->IsRepaintTickResting())
            rest->why += " (repaint tick resting)";
          rest->since = false;
          return false;
        }
        const auto time = std::chrono::steady_clock::now();
        if (!rest->since) {
          rest->since = true;
          rest->paints = engine->repaintCounter;
          rest->pumps = PumpPasses();
          rest->askedAt = time;
          canvas->Refresh(false);
        }
        if (engine->repaintCounter > rest->paints && PumpPasses() >= rest->pumps + 2) return true;
        // A program at rest paints no more by itself: the paint is asked for
        // again now and then, as one asked for just before may be dropped.
        if (engine->repaintCounter == rest->paints && time - rest->askedAt > std::chrono::milliseconds(250)) {
          rest->askedAt = time;
          canvas->Refresh(false);
        }
        return false;
      }, limit);
      untilWhy_ = [rest] {
        QTV_Engine* engine = QTV_Engine::GetInstance();
        std::string seen = rest->since && engine ? "at rest, with " + std::to_string(engine->repaintCounter - rest->paints) +
                                                       " paints and " + std::to_string(PumpPasses() - rest->pumps) +
                                                       " pump passes since"
                                                 : rest->why;
        return seen + "; " + std::to_string(rest->breaks) + " rests broken";
      };
      return false;
    } else if (verb == "waitinput") {
      // "waitinput [limit ms]": the next steps run once the simulated input
      // sent so far has reached the program and the engine events it posted
      // have run. The requests the program made of the X server (a raise)
      // are done first; then a Pause key is sent the same way as the input,
      // and the X server hands one client's input on in order, so when that
      // key comes in everything before it has been handled. The key is taken
      // out before any window or hotkey sees it; two engine pump passes after
      // it run what the handled input posted (a hotkey's action).
      // The limit is the step's first word.
      const long limit = std::atol(arg.c_str());
      const int expected = InputMark::Send(sim_);
      auto since = std::make_shared<int>(-1);
      WaitUntil("the input handled", [expected, since] {
        if (InputMark::Arrived() < expected) return false;
        if (*since < 0) *since = PumpPasses();
        return PumpPasses() >= *since + 2;
      }, limit);
      return false;
    } else if (verb == "waitpage" || verb == "waitwizard") {
      // "waitpage <title>" (or "waitwizard"): the next steps run once the
      // conversion wizard shows a page whose title ends with the text (a page
      // that follows a long step, such as the one after the conversion's run).
      std::string rest;
      std::getline(in, rest);
      const std::string title = arg + rest;
      WaitUntil("the wizard page " + title, [title] {
        WizardWindow* page = ShownWizardPage();
        const std::string shown = page ? page->GetTitle().utf8_string() : std::string();
        return shown.size() >= title.size() && shown.compare(shown.size() - title.size(), title.size(), title) == 0;
      }, 0);
      return false;
    // ---- end of settled ----
    } else if (verb == "waitfile") {
      // "waitfile <path>": the next steps run once the file exists (a test
      // that reads the screen between steps makes it).
      std::string rest;
      std::getline(in, rest);
      const std::string path = arg + rest;
      WaitUntil("the file " + path, [path] {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
      }, 0);
      return false;
    // ---- end of the image layers ----
    // ---- The tool page: its rows as the user sees and uses them ----
    } else if (verb == "toolrows") {
      // Every row control of the right panel's tool page with its text and
      // whether the user can see it: shown, and its middle inside the page's
      // visible area and every window around it. A page on its way is waited for.
      if (ToolPageControls().empty() && !pressWaited_) {
        pressWaited_ = true;
        g_script.push_front(line);
        WaitUntil("the tool page", [] { return !ToolPageControls().empty(); }, kPressWaitLimitMs);
        return false;
      }
      pressWaited_ = false;
      int count = 0;
      for (wxWindow* control : ToolPageControls()) {
        const char* kind = dynamic_cast<wxButton*>(control)     ? "button"
                           : dynamic_cast<ComboBox*>(control)   ? "list"
                           : dynamic_cast<CheckBox*>(control)   ? "check box"
                           : dynamic_cast<FloatSpinCtrl*>(control) ? "number"
                           : dynamic_cast<wxStaticText*>(control)  ? "text"
                                                                 : nullptr;
        if (!kind) continue;
        wxPoint middle;
        const bool seen = SeenMiddle(control, middle);
        std::string text = control->GetLabel().utf8_string();
        if (auto* box = dynamic_cast<ComboBox*>(control)) text = box->GetValue().utf8_string();
        QTV_TestReport("Tool row %s %s|%s|%s", kind, text.c_str(), seen ? "seen" : "unseen",
                       control->IsEnabled() ? "enabled" : "greyed");
        ++count;
      }
      QTV_TestReport("Tool rows %d", count);
    } else if (verb == "toolchoose") {
      // "toolchoose <row label>|<item>": the item chosen in that row's list of
      // the tool page, as its menu chooses it; only a row the user can see.
      std::string rest;
      std::getline(in, rest);
      const std::string request = arg + rest;
      const size_t bar = request.find('|');
      const std::string row = request.substr(0, bar);
      ComboBox* box = bar == std::string::npos ? nullptr : ToolPageControlAfter<ComboBox>(row);
      wxPoint middle;
      const bool seen = box && SeenMiddle(box, middle) && box->IsEnabled();
      // A page on its way (rebuilt after the last choice) is waited for.
      if (!seen && !pressWaited_) {
        pressWaited_ = true;
        g_script.push_front(line);
        WaitUntil("the tool row " + row, [row] {
          wxPoint at;
          ComboBox* b = ToolPageControlAfter<ComboBox>(row);
          return b && SeenMiddle(b, at) && b->IsEnabled();
        }, kPressWaitLimitMs);
        return false;
      }
      pressWaited_ = false;
      const wxString item = bar == std::string::npos ? wxString() : wxString::FromUTF8(request.substr(bar + 1));
      const int index = seen ? ChooseListed(box, item) : wxNOT_FOUND;
      QTV_TestReport("Tool chose %s %s", request.c_str(),
                     !box ? "not found" : !seen ? "not seen" : index == wxNOT_FOUND ? "not listed" : "done");
    } else if (verb == "toolpress") {
      // "toolpress <label>": a click on the middle of the tool page's button,
      // once the page shows it where the user can see it.
      std::string rest;
      std::getline(in, rest);
      const std::string label = arg + rest;
      const auto find = [label]() -> wxButton* {
        for (wxWindow* control : ToolPageControls())
          if (auto* button = dynamic_cast<wxButton*>(control); button && button->GetLabel().utf8_string() == label)
            return button;
        return nullptr;
      };
      wxPoint middle;
      wxButton* button = find();
      const bool seen = button && SeenMiddle(button, middle) && button->IsEnabled();
      const bool underWay = pressLine_ == line;
      if (!seen && !pressWaited_ && !underWay) {
        pressWaited_ = true;
        g_script.push_front(line);
        WaitUntil("the tool button " + label, [find] {
          wxPoint at;
          wxButton* b = find();
          return b && SeenMiddle(b, at) && b->IsEnabled();
        }, kPressWaitLimitMs);
        return false;
      }
      pressWaited_ = false;
      const char* outcome = !button ? "not found" : "not seen";
      if (seen || underWay) {
        const PressEnd how = ClickAsTheUser(line, PressPlan{"the tool button " + label, [find]() -> wxWindow* { return find(); },
                                                            [](wxWindow* b, wxPoint& at) { return SeenMiddle(b, at) && b->IsEnabled(); },
                                                            TakenByIt});
        if (how == PressEnd::kWaiting) return false;
        outcome = PressOutcome(how);
        middle = pressAt_;
        if (how == PressEnd::kMissed) QTV_TestReport("The click on the tool button %s reached %s", label.c_str(), pressMissedBy_.c_str());
      }
      QTV_TestReport("Tool pressed %s %s at %d %d", label.c_str(), outcome, middle.x, middle.y);
    } else if (verb == "waitmessage") {
      // "waitmessage <text>[|<text>...]": the next steps run once a message
      // line of one of the texts has been shown since the last "waitmessage".
      std::string rest;
      std::getline(in, rest);
      const std::string texts = arg + rest;
      std::vector<std::string> wanted;
      std::istringstream list(texts);
      for (std::string text; std::getline(list, text, '|');) wanted.push_back(text);
      // Asked again once it holds: the first answer stays.
      auto found = std::make_shared<bool>(false);
      WaitUntil("the message " + texts, [wanted, found] {
        for (size_t i = 0; i < g_messages.size() && !*found; ++i)
          if (std::find(wanted.begin(), wanted.end(), g_messages[i]) != wanted.end()) {
            g_messages.erase(g_messages.begin(), g_messages.begin() + static_cast<long>(i) + 1);
            *found = true;
          }
        return *found;
      }, 0);
      return false;
    // ---- end of the tool page ----
    } else if (verb == "report") {
      std::string rest;
      std::getline(in, rest);
      QTV_TestReport("%s%s", arg.c_str(), rest.c_str());
    }
    return true;
  }

  // ---- Drags over the canvas ----
  // "dragready": the next steps run once a current mesh with polygons exists
  //   and the canvas painted after it; the drag steps that follow start from
  //   where the first of them finds the pointer.
  // "dragstep <dx> <dy>": the pointer moves by (dx, dy) pixels (a button held
  //   by "mousedown" makes it a drag) once the canvas painted the frame of
  //   the last motion; the next steps run once the current viewport's camera
  //   turned or zoomed and the last picture drew that camera. The picture
  //   then on the screen is reported by a checksum, with the path it was
  //   drawn on, whether GL is a software rasteriser and the time from the
  //   move to the report (an upper bound of the step, not a measure).
  // "dragpaint": the canvas painted once more at once; the time of its
  //   drawing is reported (what one step of a drag costs in the window).
  struct DragStepState {
    float camera[17] = {};
    std::chrono::steady_clock::time_point movedAt;
    bool moved = false;
    bool done = false;
  };
  static void DragCamera(const QTV_Viewport& v, float out[17]) {
    std::copy(v.RotationMatrix, v.RotationMatrix + 16, out);
    out[16] = v.Zoom;
  }
  static QTV_Viewport* DragViewport(QTV_ViewportManager& viewports) {
    QTV_Viewport* v = viewports.GetCurrentViewport();
    return v ? v : viewports.GetViewport(0);
  }
  // A checksum of the viewport's rectangle as the display shows it.
  static uint64_t ShownPictureChecksum(QTV::GUI::GLCanvas& canvas, const QTV_Viewport& v) {
    GdkWindow* window = canvas.GTKGetDrawingWindow();
    if (!window || v.ScreenWidth <= 0 || v.ScreenHeight <= 0) return 0;
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(window, v.ScreenX, v.ScreenY, v.ScreenWidth, v.ScreenHeight);
    if (!picture) return 0;
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const int row = gdk_pixbuf_get_width(picture) * gdk_pixbuf_get_n_channels(picture);
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y)
      for (int x = 0; x < row; ++x) hash = (hash ^ pixels[static_cast<size_t>(y) * stride + x]) * 1099511628211ull;
    g_object_unref(picture);
    return hash;
  }
  bool RunDragStep(const std::string& verb, const std::string& arg, std::istringstream& in) {
    auto* canvas = dynamic_cast<QTV::GUI::GLCanvas*>(GetCanvasWindow());
    QTV_ViewportManager* viewports = QTV_GetViewportManager();
    QTV_Engine* engine = QTV_Engine::GetInstance();
    if (!canvas || !viewports || !engine) {
      QTV_TestReport("Drag: no canvas");
      return true;
    }
    if (verb == "dragready") {
      dragPointerKnown_ = false;
      auto paintedAt = std::make_shared<int32_t>(-1);
      auto askedAt = std::make_shared<std::chrono::steady_clock::time_point>();
      WaitUntil("a mesh drawn", [engine, paintedAt, askedAt, canvas] {
        QTV_ObjectManager* objects = QTV_GetObjectManager();
        QTV_Mesh* mesh = objects ? objects->GetCurrentMesh() : nullptr;
        if (*paintedAt < 0) {
          if (!mesh || mesh->GetPolygonCount() == 0) return false;
          *paintedAt = engine->repaintCounter;
        }
        if (engine->repaintCounter > *paintedAt) return true;
        // A program at rest paints no more: a paint is asked for (again now
        // and then, as one asked for while a box was up may never come), so
        // that the wait sees the mesh drawn however the import ended.
        const auto now = std::chrono::steady_clock::now();
        if (now - *askedAt > std::chrono::milliseconds(250)) {
          *askedAt = now;
          canvas->Refresh(false);
        }
        return false;
      }, 0);
      return false;
    }
    if (verb == "dragpaint") {
      QTV_Viewport* v = DragViewport(*viewports);
      if (!canvas->MakeContextCurrent()) return true;
      const auto start = std::chrono::steady_clock::now();
      canvas->DrawViewports();
      glFinish();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      QTV_ViewportRenderData* rd = viewports->GetRenderData(v);
      QTV_TestReport("Drag paint %.1f ms, path %d, navigating %d", ms, rd ? rd->RenderPath : -1,
                     viewports->IsNavigating());
      return true;
    }
    int dx = std::atoi(arg.c_str()), dy = 0;
    in >> dy;
    // The canvas hands a tool one drag motion per painted frame: the pointer
    // moves once the last motion's frame is painted.
    auto state = std::make_shared<DragStepState>();
    WaitUntil("a painted drag step", [this, canvas, viewports, state, dx, dy] {
      if (state->done) return true;
      QTV_Viewport* v = DragViewport(*viewports);
      if (!state->moved) {
        if (!QTV::GUI::GLCanvas::IsFrameDrawn()) return false;
        DragCamera(*v, state->camera);
        // The toolkit's idea of the pointer may lag the simulated moves: the
        // steps add up from where the first one after "dragready" found it.
        if (!dragPointerKnown_) dragPointer_ = wxGetMousePosition();
        dragPointerKnown_ = true;
        dragPointer_ += wxPoint(dx, dy);
        sim_.MouseMove(dragPointer_);
        state->movedAt = std::chrono::steady_clock::now();
        state->moved = true;
        return false;
      }
      // The last picture drew the viewport's camera as it is now, which the
      // step changed.
      QTV_ViewportRenderData* rd = viewports->GetRenderData(v);
      if (!rd) return false;
      float now[17], drawn[17];
      DragCamera(*v, now);
      DragCamera(rd->Camera, drawn);
      if (std::equal(now, now + 17, state->camera) || !std::equal(now, now + 17, drawn)) return false;
      state->done = true;
      const uint64_t checksum = ShownPictureChecksum(*canvas, *v);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - state->movedAt).count();
      QTV_TestReport("Drag step picture %016llx, path %d, software GL %d, %.1f ms", static_cast<unsigned long long>(checksum),
                     rd->RenderPath, QTV_IsCurrentGLSoftwareRasterizer(), ms);
      return true;
    }, 0);
    return false;
  }
  // ---- end of the drags over the canvas ----

  // ---- Strokes of a tool over the canvas, and the picture at rest ----
  // "settled": the next steps run once the canvas painted twice more and
  //   every shown viewport is drawn whole; paints are asked for (again now
  //   and then), since a program at rest paints no more by itself.
  // "strokestep <dx> <dy>": the pointer moves by (dx, dy) pixels from where
  //   the last "strokestep" after "pointer" left it (a button held by
  //   "mousedown" makes it a stroke of the current tool) once the canvas
  //   painted the frame of the last motion; the next steps run once the
  //   canvas took the motion and painted its frame (at once for a move off
  //   the canvas). "strokestep <dx> <dy> shown": the same, and with a button
  //   held the picture then on the screen is reported by a checksum.
// "strokeup": the button held by "mousedown" released; the next steps run
//   once the canvas got the release (the stroke has ended).
  struct StrokeStepState {
    bool moved = false;
    bool done = false;
    long motions = 0;
  };
  bool RunStrokeStep(const std::string& verb, const std::string& arg, std::istringstream& in) {
    auto* canvas = dynamic_cast<QTV::GUI::GLCanvas*>(GetCanvasWindow());
    QTV_Engine* engine = QTV_Engine::GetInstance();
    if (!canvas || !engine) {
      QTV_TestReport("Stroke: no canvas");
      return true;
    }
    if (verb == "settled") {
      const int32_t from = engine->repaintCounter;
      auto askedAt = std::make_shared<std::chrono::steady_clock::time_point>();
      WaitUntil("the canvas at rest", [from, askedAt, canvas] {
        QTV_Engine* now = QTV_Engine::GetInstance();
        bool whole = now && now->repaintCounter >= from + 2;
        QTV_ViewportManager* viewports = QTV_GetViewportManager();
        for (int32_t i = 0; whole && viewports && i < QTV_ViewportManager::kViewportCount; ++i)
          if (QTV_Viewport* v = viewports->GetViewport(i); v && v->Shown && v->RedrawLevel > 0) whole = false;
        if (whole) return true;
        const auto time = std::chrono::steady_clock::now();
        if (time - *askedAt > std::chrono::milliseconds(250)) {
          *askedAt = time;
          canvas->Refresh(false);
        }
        return false;
      }, 0);
      return false;
    }
    if (!strokeWatching_) {
      // Every motion the canvas gets, before the canvas's own handler: the
      // paint count then, so that the step knows when its frame is painted.
      strokeWatching_ = true;
      canvas->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        ++strokeMotions_;
        if (QTV_Engine* now = QTV_Engine::GetInstance()) strokeMotionPaint_ = now->repaintCounter;
        event.Skip();
      });
      canvas->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        ++strokeReleases_;
        event.Skip();
      });
    }
    if (verb == "strokeup") {
      const long releases = strokeReleases_;
      sim_.MouseUp();
      WaitUntil("the stroke's release", [this, releases] { return strokeReleases_ > releases; }, 0);
      return false;
    }
    int dx = std::atoi(arg.c_str()), dy = 0;
    in >> dy;
    std::string shown;
    in >> shown;
    const bool report = shown == "shown";
    auto state = std::make_shared<StrokeStepState>();
    WaitUntil("a painted stroke step", [this, canvas, state, dx, dy, report] {
      if (state->done) return true;
      const bool drawn = QTV::GUI::GLCanvas::IsFrameDrawn();
      if (!state->moved) {
        if (!drawn) return false;
        if (!strokePointerKnown_) strokePointer_ = wxGetMousePosition();
        strokePointerKnown_ = true;
        strokePointer_ += wxPoint(dx, dy);
        state->motions = strokeMotions_;
        sim_.MouseMove(strokePointer_);
        state->moved = true;
        return false;
      }
      // Without a button held the canvas paints nothing for a motion; a move
      // off the canvas gives it none.
      if (!wxGetMouseState().LeftIsDown() && !canvas->GetScreenRect().Contains(strokePointer_)) return true;
      if (strokeMotions_ <= state->motions) return false;
      QTV_Engine* now = QTV_Engine::GetInstance();
      if (wxGetMouseState().LeftIsDown() && !(now && now->repaintCounter > strokeMotionPaint_ && drawn)) return false;
      // The picture the motion left on the screen, while a stroke is held.
      QTV_ViewportManager* viewports = QTV_GetViewportManager();
      if (report && wxGetMouseState().LeftIsDown() && viewports)
        QTV_TestReport("Stroke step picture %016llx",
                       static_cast<unsigned long long>(ShownPictureChecksum(*canvas, *DragViewport(*viewports))));
      state->done = true;
      return true;
    }, 0);
    return false;
  }
  // "highlightmap <name>": that map of the map tree highlighted alone, as a
  //   click on its row of the manager tree leaves it.
  static bool HighlightMap(const std::string& arg, std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    const std::string name = arg + rest;
    QTV_MapManager* maps = QTV_GetMapManager();
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    if (QTV_TreeGroup* tree = maps ? maps->GetMapTree() : nullptr) QTV_TreeGroup::CollectMapSources(tree, sources, false);
    QTV_MaterialMapSource* found = nullptr;
    for (; !sources.empty() && !found; sources.pop_front())
      if (name == static_cast<QTV_MaterialMapSource*>(sources)->GetName().c_str()) found = sources;
    if (found) {
      if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->ClearHighlightsExcept(nullptr);
      found->SetHighlighted(true);
      if (App* app = App::Get()) app->UpdateInterface();
    }
    QTV_TestReport("Map %s %s", name.c_str(), found ? "highlighted" : "not found");
    return true;
  }
  // ---- end of the strokes over the canvas ----

  // ---- Image layers ----
  // The shown rows of the main window's image-layer page, top to bottom.
  static std::vector<LayerPanel*> ShownLayerRows() {
    std::vector<LayerPanel*> rows;
    MainWindow* main = MainWindow::Get();
    RightPanel* right = main ? main->GetRightPanel() : nullptr;
    AllImageLayersPanel* page = right ? right->GetImageLayersPage() : nullptr;
    if (!page) return rows;
    for (wxWindow* child : page->GetChildren())
      if (auto* row = dynamic_cast<LayerPanel*>(child); row && row->IsShown()) rows.push_back(row);
    std::sort(rows.begin(), rows.end(), [](LayerPanel* a, LayerPanel* b) { return a->GetPosition().y < b->GetPosition().y; });
    return rows;
  }

  // ---- The tool page ----
  // The shown row controls of the right panel's tool page, in the order
  // made; none while the page is frozen or about to be rebuilt (a click then
  // could land on a row on its way out).
  static std::vector<wxWindow*> ToolPageControls() {
    std::vector<wxWindow*> controls;
    MainWindow* main = MainWindow::Get();
    RightPanel* right = main ? main->GetRightPanel() : nullptr;
    ToolPanel* page = right ? right->GetToolPage() : nullptr;
    if (page && !page->IsFrozen() && !QTV_IsEventPending(eEventRebuildToolPage) &&
        !QTV_IsEventPending(eEventUpdateInterface))
      for (wxWindow* child : page->GetChildren())
        if (child->IsShown()) controls.push_back(child);
    return controls;
  }
  // The control of class T placed after the tool page's text `label`.
  template <class T>
  static T* ToolPageControlAfter(const std::string& label) {
    bool after = false;
    for (wxWindow* control : ToolPageControls()) {
      if (auto* text = dynamic_cast<wxStaticText*>(control); text && !after) {
        std::string shown = text->GetLabel().utf8_string();
        shown.erase(0, shown.find_first_not_of(' '));
        after = shown == label;
        continue;
      }
      if (after)
        if (auto* found = dynamic_cast<T*>(control)) return found;
    }
    return nullptr;
  }
  // Whether the user can see the window: shown, of a size, and its middle
  // inside the visible area of every window around it (answered in `middle`,
  // on the screen).
  static bool SeenMiddle(wxWindow* window, wxPoint& middle) {
    if (!window || !window->IsShownOnScreen()) return false;
    wxRect visible = window->GetScreenRect();
    if (visible.width <= 0 || visible.height <= 0) return false;
    for (wxWindow* around = window->GetParent(); around; around = around->GetParent()) {
      const wxPoint origin = around->ClientToScreen(wxPoint(0, 0));
      visible.Intersect(wxRect(origin, around->GetClientSize()));
      if (visible.IsEmpty()) return false;
      if (around->IsTopLevel()) break;
    }
    middle = wxPoint(visible.x + visible.width / 2, visible.y + visible.height / 2);
    // Nothing of another window lies over its middle: not another of the
    // program's windows, nor (on the X server) another top-level window.
    bool under = false;
    for (wxWindow* top = wxFindWindowAtPoint(middle); top && !under; top = top->GetParent()) under = top == window;
    return under && IsOnTopAt(wxGetTopLevelParent(window), middle.x, middle.y);
  }

  // ---- The conversion wizard ----
  static WizardWindow* ShownWizardPage() {
    VarnockWizardWindow_Main* main = GetConversionWizard();
    if (!main) return nullptr;
    for (VarnockWizardWindow_Base* page : main->GetPages())
      if (page->IsShown()) return page;
    return nullptr;
  }
  static wxButton* FindButton(wxWindow* root, const std::string& label) {
    for (wxWindow* child : root->GetChildren()) {
      if (auto* button = dynamic_cast<wxButton*>(child); button && button->IsShown() && button->GetLabel().utf8_string() == label)
        return button;
      if (wxButton* inner = FindButton(child, label)) return inner;
    }
    return nullptr;
  }

  // ---- Export and import windows ----
  static void CollectShown(wxWindow* root, std::vector<wxWindow*>& out) {
    for (wxWindow* child : root->GetChildren()) {
      if (!child->IsShown()) continue;
      out.push_back(child);
      CollectShown(child, out);
    }
  }
  static bool AnyDialogShown() {
    for (GenericDialogWindow* w = GenericDialogWindow::GetFirstOpenWindow(); w; w = GenericDialogWindow::GetNextOpenWindow())
      if (w->IsShown()) return true;
    return false;
  }
  static std::vector<wxWindow*> ShownDialogChildren() {
    std::vector<wxWindow*> out;
    for (GenericDialogWindow* w = GenericDialogWindow::GetFirstOpenWindow(); w; w = GenericDialogWindow::GetNextOpenWindow())
      if (w->IsShown()) CollectShown(w, out);
    return out;
  }
  template <class T>
  static wxWindow* FindInShownDialogs(const std::string& label) {
    for (wxWindow* window : ShownDialogChildren()) {
      if (!dynamic_cast<T*>(window)) continue;
      std::string text = window->GetLabel().utf8_string();
      text.erase(0, text.find_first_not_of(' '));
      if (text == label) return window;
    }
    return nullptr;
  }
  // The control of class T in the row labelled `label`: the first one placed after the label.
  template <class T>
  static T* ControlOfRow(const std::string& label) {
    wxWindow* title = FindInShownDialogs<wxStaticText>(label);
    if (!title || !title->GetParent()) return nullptr;
    bool after = false;
    for (wxWindow* sibling : title->GetParent()->GetChildren()) {
      if (sibling == title) {
        after = true;
        continue;
      }
      if (!after) continue;
      std::vector<wxWindow*> inside{sibling};
      CollectShown(sibling, inside);
      for (wxWindow* window : inside)
        if (auto* control = dynamic_cast<T*>(window)) return control;
    }
    return nullptr;
  }
  // The entry of the row labelled `label`.
  static wxWindow* FieldOfRow(const std::string& label) { return ControlOfRow<wxTextCtrl>(label); }
  // ---- end of the export and import windows ----

  // ---- A click as the user makes it ----
  // A click lands where the control is on the screen when the X server has
  // it: a window that the window manager is still placing, or that has not
  // shown yet, takes it somewhere else. So a press goes in turns, each a run
  // of the step's line at a later tick: it waits until the control's window
  // is viewable and nothing of it has moved for a few looks, moves the
  // pointer there and waits until the pointer is over the control, clicks,
  // and waits until the control took the click, or the click's release came
  // to the program and was handed out. A click that reached nothing while the
  // control stayed as it was is made once more; one that reached another
  // control that acts on clicks is not.
  struct PressPlan {
    std::string what;                                   // "the button OK", for the reports
    std::function<wxWindow*()> find;                    // the control, or null
    std::function<bool(wxWindow*, wxPoint&)> aim;       // where it is clicked; false when it cannot be
    std::function<bool(const wxObject*, size_t)> taken;  // whether the click on it was taken, the clicks seen before it given
  };
  enum class PressEnd { kWaiting, kTaken, kMissed, kNotTaken, kGone };
  enum class PressTurn { kStart, kAtRest, kOver, kClicked };

  // What a press's control looked like at one look: the same for a few looks in a row is at rest.
  struct PressLook {
    bool ready = false;
    const wxWindow* control = nullptr;
    int frame[4] = {0, 0, 0, 0};
    wxRect rect;
    wxPoint at;
    std::string missing;
    bool operator==(const PressLook& o) const {
      return ready == o.ready && control == o.control && std::equal(frame, frame + 4, o.frame) && rect == o.rect &&
             at == o.at;
    }
  };
  static constexpr int kLooksAtRest = 3;

  static PressLook LookAt(const PressPlan& plan) {
    PressLook look;
    wxWindow* control = plan.find();
    wxWindow* top = control ? wxGetTopLevelParent(control) : nullptr;
    if (!control || !top) {
      look.missing = "not found";
    } else if (!control->IsShownOnScreen() || !control->IsEnabled()) {
      look.missing = "hidden or greyed";
    } else if (!GetViewableFrame(top, look.frame)) {
      look.missing = "its window not viewable";
    } else if (!plan.aim(control, look.at)) {
      look.missing = "its middle not seen";
    } else {
      bool under = false;
      for (wxWindow* hit = wxFindWindowAtPoint(look.at); hit && !under; hit = hit->GetParent()) under = hit == control;
      if (!under || !IsOnTopAt(top, look.at.x, look.at.y)) look.missing = "another window over its middle";
    }
    look.control = control;
    if (control) look.rect = control->GetScreenRect();
    look.ready = look.missing.empty();
    return look;
  }

  void WaitForRest(const std::string& line, const PressPlan& plan) {
    g_script.push_front(line);
    struct Looks {
      PressLook last;
      int same = 0;
    };
    auto looks = std::make_shared<Looks>();
    WaitUntil(plan.what + " at rest", [plan, looks] {
      const PressLook now = LookAt(plan);
      if (!now.ready || !(now == looks->last)) {
        looks->last = now;
        looks->same = now.ready ? 1 : 0;
        return false;
      }
      return ++looks->same >= kLooksAtRest;
    }, kPressWaitLimitMs);
    untilWhy_ = [looks] {
      const PressLook& l = looks->last;
      if (!l.ready) return l.missing;
      return "still moving, last at " + std::to_string(l.rect.x) + " " + std::to_string(l.rect.y) + " in a frame at " +
             std::to_string(l.frame[0]) + " " + std::to_string(l.frame[1]);
    };
  }

  // Whether the pointer is at `at` over the control, as the X server and the toolkit have it.
  static bool PointerOver(const PressPlan& plan, const wxObject* target, const wxPoint& at) {
    wxWindow* control = plan.find();
    wxWindow* top = control ? wxGetTopLevelParent(control) : nullptr;
    wxPoint now;
    int x = 0, y = 0;
    if (!control || control != target || !top || !plan.aim(control, now) || now != at) return false;
    if (!GetPointerOnScreen(x, y) || x != at.x || y != at.y || !IsOnTopAt(top, at.x, at.y)) return false;
    // A button is lit once the toolkit had the pointer's crossing into it.
    return !dynamic_cast<wxButton*>(control) || ButtonUnderPointer(control);
  }

  // The middle of the control's rectangle on the screen.
  static bool AimAtCentre(wxWindow* control, wxPoint& at) {
    const wxRect r = control->GetScreenRect();
    at = wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    return r.width > 0 && r.height > 0;
  }
  // A click taken by the control itself: the press reached it.
  static bool TakenByIt(const wxObject* control, size_t since) { return ClickWatch::SawOn(control, since); }
  // "<what> done" (or "missed", "not taken", "not found"), and what a missed click reached.
  void ReportPress(const std::string& what, PressEnd how) {
    QTV_TestReport("%s %s", what.c_str(), PressOutcome(how));
    if (how == PressEnd::kMissed) QTV_TestReport("The click of %s reached %s", what.c_str(), pressMissedBy_.c_str());
  }

  // One turn of the press of the step `line`: kWaiting while it goes on (the
  // line runs again), else how it ended.
  PressEnd ClickAsTheUser(const std::string& line, const PressPlan& plan) {
    if (pressLine_ != line) {
      pressLine_ = line;
      pressTurn_ = PressTurn::kStart;
      pressAimedAgain_ = false;
      pressClickedAgain_ = false;
    }
    const auto end = [this](PressEnd how) {
      pressLine_.clear();
      pressTurn_ = PressTurn::kStart;
      return how;
    };
    switch (pressTurn_) {
      case PressTurn::kStart:
        ClickWatch::Get();
        pressTurn_ = PressTurn::kAtRest;
        WaitForRest(line, plan);
        return PressEnd::kWaiting;
      case PressTurn::kAtRest: {
        wxWindow* control = plan.find();
        wxPoint at;
        if (!control || !plan.aim(control, at)) return end(PressEnd::kGone);
        pressTarget_ = control;
        pressAt_ = at;
        sim_.MouseMove(at);
        pressTurn_ = PressTurn::kOver;
        g_script.push_front(line);
        WaitUntil(plan.what + " under the pointer",
                  [plan, target = pressTarget_, at] { return PointerOver(plan, target, at); }, kPressWaitLimitMs);
        return PressEnd::kWaiting;
      }
      case PressTurn::kOver: {
        wxWindow* control = plan.find();
        if (!control) return end(PressEnd::kGone);
        // Moved or made again while the pointer went there: aimed again, once.
        if (!PointerOver(plan, pressTarget_, pressAt_) && !pressAimedAgain_) {
          pressAimedAgain_ = true;
          pressTurn_ = PressTurn::kAtRest;
          WaitForRest(line, plan);
          return PressEnd::kWaiting;
        }
        pressTarget_ = control;
        pressSeen_ = ClickWatch::Seen();
        const unsigned long releases = LeftReleasesSeen();
        sim_.MouseClick();
        pressTurn_ = PressTurn::kClicked;
        g_script.push_front(line);
        // Taken, or the click's release came to the program and everything
        // that came with it has been handed out (a key sent after the click
        // to learn that could go where the click sent the keys, or nowhere).
        // Once it holds it stays: the runner asks again.
        struct Seen {
          bool released = false, over = false;
        };
        auto seen = std::make_shared<Seen>();
        WaitUntil(plan.what + " taking the click", [plan, target = pressTarget_, since = pressSeen_, releases, seen] {
          if (seen->over || plan.taken(target, since)) return seen->over = true;
          if (!seen->released) {
            seen->released = LeftReleasesSeen() > releases;
            return false;  // handed out at a later tick
          }
          return seen->over = !EventsWaiting();
        }, kPressWaitLimitMs);
        return PressEnd::kWaiting;
      }
      case PressTurn::kClicked:
        break;
    }
    if (plan.taken(pressTarget_, pressSeen_)) return end(PressEnd::kTaken);
    pressMissedBy_ = ClickWatch::OtherThan(pressTarget_, pressSeen_);
    if (!pressMissedBy_.empty()) return end(PressEnd::kMissed);
    // Nothing took it and the control is as it was: the user clicks again.
    if (!pressClickedAgain_ && plan.find() == pressTarget_) {
      pressClickedAgain_ = true;
      QTV_TestReport("Clicking %s again: the click reached nothing", plan.what.c_str());
      pressTurn_ = PressTurn::kAtRest;
      WaitForRest(line, plan);
      return PressEnd::kWaiting;
    }
    return end(PressEnd::kNotTaken);
  }
  // How a press ended, for its report line.
  static const char* PressOutcome(PressEnd how) {
    switch (how) {
      case PressEnd::kTaken:
        return "done";
      case PressEnd::kMissed:
        return "missed";
      case PressEnd::kNotTaken:
        return "not taken";
      default:
        return "not found";
    }
  }

  // Runs the next steps once `condition` holds, looking at every step; 0 ms
  // takes the default limit, long enough for a machine many times slower.
  void WaitUntil(std::string what, std::function<bool()> condition, long ms) {
    untilMs_ = ms > 0 ? ms : kDefaultWaitLimitMs;
    untilWhat_ = std::move(what);
    untilWhy_ = nullptr;
    until_ = std::move(condition);
    untilLimit_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(untilMs_);
  }
  // Under the test runner's own limit for the whole program (120 s), so that a
  // wait that never ends is reported before the program is stopped.
  static constexpr long kDefaultWaitLimitMs = 100000;
  // A press waits less: a script may press a button of a window that does
  // not come (it reports "not found" then).
  static constexpr long kPressWaitLimitMs = 20000;

  wxFrame* frame_;
  bool runningStep_ = false;
  std::function<bool()> until_;
  std::chrono::steady_clock::time_point untilLimit_;
  std::string untilWhat_;
  // What a wait that timed out last saw standing in its way, when it says.
  std::function<std::string()> untilWhy_;
  long untilMs_ = 0;
  bool pressWaited_ = false;
  // The press under way: its step's line, its turn, whether it aimed or clicked again, its control
  // (compared, never used: the click may have taken it away), where it was
  // clicked and how many clicks had been seen before.
  std::string pressLine_;
  PressTurn pressTurn_ = PressTurn::kStart;
  bool pressAimedAgain_ = false;
  bool pressClickedAgain_ = false;
  const wxWindow* pressTarget_ = nullptr;
  wxPoint pressAt_;
  size_t pressSeen_ = 0;
  std::string pressMissedBy_;
  ScriptDialog* dialog_ = nullptr;
  PanelBase* panel_ = nullptr;
  std::vector<wxWeakRef<wxWindow>> children_;
  wxUIActionSimulator sim_;
  wxPoint dragPointer_;
  bool dragPointerKnown_ = false;
  wxPoint strokePointer_;
  bool strokePointerKnown_ = false;
  bool strokeWatching_ = false;
  long strokeMotions_ = 0;
  long strokeReleases_ = 0;
  int32_t strokeMotionPaint_ = 0;
  std::chrono::steady_clock::time_point waitUntil_;
  bool closeRequested_ = false;
};

ScriptRunner* g_runner = nullptr;

long AnswerBox(const QTV_String& text, const char* caption, long style) {
  fprintf(stderr, "Box [%s]: %s\n", caption ? caption : "", text.GetData());
  fflush(stderr);
  // "Throw" among the answers: an action fails while this box is up, as one
  // that the box's own event loop ran would; the next answer then closes it.
  while (!g_answers.empty() && g_answers.front() == "Throw") {
    g_answers.pop_front();
    QTV_TestReport("Failing again while a box is up");
    RunThrowingAction("second scripted failure");
    QTV_TestReport("The second failure returned");
  }
  if (!g_answers.empty()) {
    const std::string answer = g_answers.front();
    g_answers.pop_front();
    if (answer == "Cancel") return QTV_Box::Cancel;
    if (answer == "No") return QTV_Box::No;
    if (answer == "Yes") return QTV_Box::Yes;
    return QTV_Box::Ok;
  }
  return (style & QTV_Box::Yes) ? QTV_Box::Yes : QTV_Box::Ok;
}

// The driver of a test run: report lines on standard output, boxes and file
// dialogs answered from the run's lists through QTV_OS's slots, the step
// file run once the program is ready, and the close when it is done.
class TestDriver : public AppDriver {
 public:
  void Report(const char* line) override {
    static const auto start = std::chrono::steady_clock::now();
    printf("[%lld] %s\n",
           static_cast<long long>(
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()),
           line);
    fflush(stdout);
  }

  void HandlersInstalled() override { QTV_OS::SetBoxHandler(&AnswerBox); }

  void AddStartupMessages(std::vector<std::string>& messages) override {
    if (const char* text = getenv("TERNVALE_TEST_STARTUP_MESSAGE")) messages.push_back(text);
  }

  void MessagesStarting() override {
    if (g_messageHandler == &EchoMessage) return;
    QTV_OS::Handlers handlers = QTV_OS::GetHandlers();
    g_messageHandler = handlers.messageHandler;
    g_warningHandler = handlers.warningHandler;
    QTV_OS::SetMessageHandler(&EchoMessage);
    QTV_OS::SetWarningHandler(&EchoWarning);
  }

  void Ready(wxFrame* mainFrame) override {
    if (g_runner) return;
    printf("Ternvale ready: %s\n", mainFrame->GetTitle().utf8_str().data());
    fflush(stdout);
    if (getenv("TERNVALE_TEST_FILE_ANSWERS")) QTV_OS::SetFileDialogHandler(&AnswerFileDialog);
    g_runner = new ScriptRunner(mainFrame);
    g_runner->Start(ScriptRunner::kStepMs);
  }

  void RecoveryOffered() override {
    // A worker that logs must get through while the recovery dialogue runs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([done] {
      QTV_LogLocation("Logger probe", 0, 1);
      done->store(true);
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done->load() && std::chrono::steady_clock::now() < limit) wxMilliSleep(5);
    if (done->load()) {
      worker.join();
      QTV_TestReport("Logger free during recovery");
    } else {
      worker.detach();
      QTV_TestReport("Logger held during recovery");
    }
  }
};

}  // namespace

bool InstallTestDriver() {
  const char* autoClose = getenv("TERNVALE_TEST_AUTOCLOSE");
  if (!autoClose || !*autoClose) return false;
  if (autoClose[0] == '/') g_closeTrigger = autoClose;
  if (const char* answers = getenv("TERNVALE_TEST_ANSWERS")) {
    std::istringstream in(answers);
    for (std::string a; std::getline(in, a, ',');) g_answers.push_back(a);
  }
  if (const char* files = getenv("TERNVALE_TEST_FILE_ANSWERS")) {
    std::istringstream in(files);
    for (std::string a; std::getline(in, a, ',');) g_fileAnswers.push_back(a);
  }
  if (const char* script = getenv("TERNVALE_TEST_SCRIPT")) {
    std::ifstream in(script);
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') g_script.push_back(line);
  }
  static TestDriver driver;
  SetAppDriver(&driver);
  return true;
}

}  // namespace QTV::GUI

namespace {
// The test build links this file beside the program's own main: the driver
// goes into the application's seam before main runs, so before the toolkit
// starts. Defined after every variable above, which are made first.
[[maybe_unused]] const bool g_driverInstalled = QTV::GUI::InstallTestDriver();
}  // namespace
